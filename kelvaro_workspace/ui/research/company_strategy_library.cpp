/*
 * Shows the company strategies as cards and opens the chosen one in a research page inside the
 * same widget. The card table feeds buildLibrary(), which makes one card per entry; each card's
 * button passes its key to select(). That method puts a return button and a new ResearchPage on
 * the stacked layout, and the return button calls it again without a key. The library page is
 * built once and kept, while an opened strategy is built anew each time.
 */
#include "kelvaro_workspace/ui/research/company_strategy_library.h"

#include "kelvaro_workspace/core/research/research_report.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"
#include "kelvaro_workspace/ui/research/research_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace dez {

namespace {
namespace strategylibrary {

// Material icons.
constexpr char32_t kTressaneGlyph = 0xE6E1;  // show_chart
constexpr char32_t kDarevidGlyph = 0xE922;   // timeline
constexpr char32_t kReturnGlyph = 0xE5C4;    // arrow_back

// Describes one card. The key also names the card's widgets and goes unchanged to ResearchPage, so
// it has to be an id which that page understands. The accent is a colour with alpha in its top
// byte.
struct StrategyCard {
    QString key;
    quint32 accent;
    QString chip;
    QString title;
    QString description;
    QStringList chips;
    char32_t glyph;
};

// The order here is the order on screen, left to right or top to bottom.
QList<StrategyCard> strategyCards()
{
    return {
        {QStringLiteral("tressane"), 0xFF2864ED, QStringLiteral("Company \u00B7 Default"), QStringLiteral("Kelvaro Tressane For Life"),
         QStringLiteral("Confirmed order blocks with AX momentum, buyer/seller pressure and a timed entry confirmation."),
         {QStringLiteral("M5"), QStringLiteral("Delta 800"), QStringLiteral("0.25 ATR"), QStringLiteral("2R \u00B7 1%")}, kTressaneGlyph},
        {kDarevidStrategyId, 0xFF8157C8, QStringLiteral("Company \u00B7 New"), QStringLiteral("Kelvaro Darevid Strategy"),
         QStringLiteral("Bollinger and RSI reversals with an ATR stop and three take-profit exits."),
         {QStringLiteral("RSI + Bollinger"), QStringLiteral("ATR \u00D7 2"), QStringLiteral("3R final"), QStringLiteral("1% research risk")},
         kDarevidGlyph},
    };
}

// The strategy's icon on a rounded square of its accent.
class StrategyBadge : public QWidget {
public:
    StrategyBadge(char32_t glyph, QColor accent)
        : m_glyph(glyph)
        , m_accent(accent)
    {
        setFixedSize(50, 50);
    }

protected:
    // The 26 px icon starts at 12 because (50 - 26) / 2 = 12, which centres it in the fixed 50 px
    // square. Changing one of these sizes means changing the others. The icon's tone is worked out
    // on each paint and not stored.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_accent, 0.12));
        p.drawRoundedRect(rect(), 14, 14);
        glyphIcon(m_glyph, 26, dezTone(this, m_accent), IconFont::material).paint(&p, QRect(12, 12, 26, 26));
    }

private:
    char32_t m_glyph;
    QColor m_accent;
};

} // namespace strategylibrary
} // namespace

// Expects the width of the whole page with its side margins, not the width left for the cards. 880
// itself already counts as wide enough.
bool strategyCardsSideBySide(double pageWidth)
{
    using namespace strategylibrary;
    return pageWidth >= 880;
}

// The store pointer is only kept here and handed to each ResearchPage later, so the store has to
// outlive this widget. The library needs no setCurrentWidget() call, since the first widget added
// to a stacked layout becomes the current one.
CompanyStrategyLibrary::CompanyStrategyLibrary(DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("company-strategy-library"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_library = buildLibrary();
    m_stack->addWidget(m_library);
}

// Returns the scroll area without a parent; adding it to the stacked layout gives it one.
QWidget *CompanyStrategyLibrary::buildLibrary()
{
    using namespace strategylibrary;
    const bool desktop = isDesktopPlatform(runningPlatform());
    const QMargins padding = desktop ? QMargins(18, 18, 18, 28) : QMargins(16, 16, 16, 110);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(padding);
    column->setSpacing(12);
    column->addWidget(new DezText(QStringLiteral("Kelvaro Strategy Dez"), TextStyle{26, 700}));
    auto *intro = new DezText(QStringLiteral("Two company strategies. Explore the rules, inspect every setup and test your own dates."),
                              TextRole::bodyMedium);
    intro->setMuted(true);
    column->addWidget(intro);

    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("strategy-cards"));
    auto *rows = new RowsLayout(cards);
    QList<QWidget *> built;
    QList<QPointer<DezText>> descriptions;
    QPointer<CompanyStrategyLibrary> self(this);
    for (const StrategyCard &strategy : strategyCards()) {
        auto *body = new QWidget;
        auto *inner = new QVBoxLayout(body);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(10);
        auto *top = new QHBoxLayout;
        top->addWidget(new StrategyBadge(strategy.glyph, argb(strategy.accent)));
        top->addStretch(1);
        top->addWidget(new Pill(strategy.chip, argb(strategy.accent)), 0, Qt::AlignTop);
        inner->addLayout(top);
        inner->addWidget(new DezText(strategy.title, TextStyle{21, 700}));
        auto *description = new DezText(strategy.description, TextStyle{14, 400, 0, 1.5, true});
        description->setObjectName(QStringLiteral("strategy-description"));
        inner->addWidget(description);
        // Kept so that the planner below can adjust the description heights whenever the width
        // changes.
        descriptions.append(description);
        auto *chipRow = new QHBoxLayout;
        chipRow->setSpacing(6);
        for (const QString &chip : strategy.chips)
            chipRow->addWidget(new Pill(chip, argb(strategy.accent)));
        chipRow->addStretch(1);
        inner->addLayout(chipRow);
        inner->addWidget(new DezText(QStringLiteral("Overview  \u00B7  P&L calendar  \u00B7  Trades  \u00B7  Rule settings"), TextStyle{12, 400}));
        auto *open = new QPushButton(QStringLiteral("Open strategy workspace"));
        open->setObjectName(QStringLiteral("strategy-open:") + strategy.key);
        // The table is a temporary that ends with the loop, so the click handler needs its own
        // copy of the key and not a reference to the entry.
        const QString key = strategy.key;
        connect(open, &QPushButton::clicked, this, [self, key] {
            if (self)
                self->select(key);
        });
        inner->addWidget(open, 0, Qt::AlignLeft);
        inner->addWidget(new DezText(QStringLiteral("Research only. Your live account keeps its reviewed rules."), TextStyle{11, 400, 0, 0, true}));
        auto *card = new GlassCard(body);
        card->setObjectName(QStringLiteral("strategy-card:") + strategy.key);
        card->setParent(cards);
        rows->addWidget(card);
        built.append(card);
    }
    const int horizontal = padding.left() + padding.right();
    // The planner runs after buildLibrary() has returned, hence the captures by value. It gets the
    // width inside the margins.
    rows->setPlanner([built, descriptions, horizontal](double width) {
        QList<LayoutRow> plan;
        // The margins are added back to get the page width. On desktop they are 18 + 18 = 36, so
        // cards go side by side from 844 px of inner width, as 844 + 36 = 880. The minimum heights
        // below are written only when they differ, because changing one asks for another layout
        // pass.
        const bool sideBySide = strategyCardsSideBySide(width + horizontal);
        // Side by side, a short description still takes 48 px, so both cards line up.
        for (const QPointer<DezText> &description : descriptions)
            if (description && description->minimumHeight() != (sideBySide ? 48 : 0))
                description->setMinimumHeight(sideBySide ? 48 : 0);
        if (sideBySide) {
            // For an inner width of 964 px each card gets (964 - 20) / 2 = 472 px. The second
            // starts at 472 + 20 = 492 and ends exactly at 964. Halving the width fits two cards;
            // a third would run past the edge.
            const double each = (width - 20) / 2;
            LayoutRow row;
            row.equalHeights = true;
            for (int i = 0; i < built.size(); ++i)
                row.cells.append(RowCell{built.at(i), i * (each + 20), each});
            plan.append(row);
        } else {
            for (int i = 0; i < built.size(); ++i) {
                LayoutRow row;
                // The gap belongs above a row, so the first one gets none and the block starts
                // flush with its top.
                row.gapBefore = i ? 20 : 0;
                row.cells.append(RowCell{built.at(i), 0, width});
                plan.append(row);
            }
        }
        return plan;
    });
    column->addWidget(cards);
    column->addWidget(new DezText(QStringLiteral("Company indicators are optional in Terminal \u2192 Indicators. They remain off until you add them."),
                                  TextStyle{12, 400, 0, 0, true}));
    column->addStretch(1);
    auto *scroll = transparentScrollArea(content);
    scroll->setObjectName(QStringLiteral("strategy-library-scroll"));
    return scroll;
}

ResearchPage *CompanyStrategyLibrary::researchPage() const
{
    return m_research;
}

// The single way to switch between the library and a strategy; no key means the library. The old
// page is dropped first, then either the library is shown or a new page is built.
void CompanyStrategyLibrary::select(std::optional<QString> key)
{
    using namespace strategylibrary;
    // Choosing what is already shown changes nothing, so an open research page isn't rebuilt. Two
    // empty keys are equal as well, which makes a return from the library harmless.
    if (key == m_selected)
        return;
    // The argument is moved from here, so the code below reads m_selected and not key.
    m_selected = std::move(key);
    if (m_opened) {
        // Returning, or opening the other strategy, drops the research page; it saves its view.
        QWidget *old = m_opened;
        // The call can come from the return button, which is a child of the old page. Deleting
        // that page at once would destroy the button while its clicked() signal is still running,
        // so the page is hidden now and deleted once control is back in the event loop.
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (!m_selected) {
        m_stack->setCurrentWidget(m_library);
        return;
    }
    auto *opened = new QWidget;
    opened->setObjectName(QStringLiteral("strategy-opened:") + *m_selected);
    auto *column = new QVBoxLayout(opened);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *back = new QPushButton(QStringLiteral("Company strategies"));
    back->setObjectName(QStringLiteral("strategy-return"));
    back->setFlat(true);
    back->setIcon(glyphIcon(kReturnGlyph, 18, dezThemeOf(this).mutedColour(), IconFont::material));
    QPointer<CompanyStrategyLibrary> self(this);
    connect(back, &QPushButton::clicked, this, [self] {
        if (self)
            self->select(std::nullopt);
    });
    column->addWidget(back, 0, Qt::AlignLeft);
    m_research = new ResearchPage(m_store, *m_selected);
    // The stretch gives the research page all the height the return button leaves.
    column->addWidget(m_research, 1);
    m_opened = opened;
    // Adding a page to a stack that already has one doesn't show it, and setCurrentWidget()
    // accepts only a widget that is in the layout. Both calls are needed, in this order.
    m_stack->addWidget(opened);
    m_stack->setCurrentWidget(opened);
}

} // namespace dez

#include "moc_company_strategy_library.cpp"
