/*
 * Supplies the look and arrangement of the studio screens: market badges and labels, a card grid,
 * a hero panel, a tab strip, a page backdrop and a gradient box. A symbol becomes a colour, mark
 * and names in marketIdentity(), which the badge calls once and the label then reads back from its
 * badge. The grid works out its columns anew for each width its layout plans. The tab strip only
 * reports clicks, and its owner moves the selection through setSelectedIndex(). Colours that
 * depend on the theme are looked up while painting.
 */
#include "kelvaro_workspace/ui/kit/studio_layout.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

struct KnownMarket {
    const char *key;
    quint32 color;
    const char16_t *mark;
    const char16_t *name;
    const char16_t *pair;
};

// Keys are compared with the start of a normalised symbol, so they must be upper case and free of
// "_", "/" and spaces, or they can never match. The first match wins.
const KnownMarket kMarkets[] = {
    {"XAUUSD", 0xFFA67416, u"Au", u"Gold · US Dollar", u"XAU/USD"},
    {"EURUSD", 0xFF2768E9, u"€", u"Euro · US Dollar", u"EUR/USD"},
    {"GBPUSD", 0xFF8157C8, u"£", u"Pound · US Dollar", u"GBP/USD"},
    {"USDJPY", 0xFF087D74, u"¥", u"US Dollar · Yen", u"USD/JPY"},
};

// A tab: its label with a 2 px line under it.
class StudioTab : public QAbstractButton {
public:
    StudioTab(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(nativeDesktop() ? 36 : 44);
    }
    QSize sizeHint() const override
    {
        // Measured at weight 700, the weight of the selected state, so a tab has room for its bold
        // label and need not change width when selected. The extra 24 px leave 12 on each side of
        // the centred text.
        const QFontMetrics m(TextStyle{12, 700}.font());
        return QSize(m.horizontalAdvance(text()) + 24, nativeDesktop() ? 36 : 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DezTheme &theme = dezThemeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        p.setFont(TextStyle{12, selected ? 700 : 500}.font());
        p.setPen(selected ? dezTone(theme.dark, argb(tone::accentBlue)) : theme.mutedColour());
        // The text area ends 2 px above the bottom, where the line goes, so the label sits at the
        // same height whether or not the tab is selected.
        p.drawText(rect().adjusted(0, 0, 0, -2), Qt::AlignCenter, text());
        if (selected)
            p.fillRect(QRectF(0, height() - 2, width(), 2), argb(tone::accentBlue));
    }
};

} // namespace

MarketIdentity marketIdentity(const QString &symbol)
{
    // Case and separators are dropped before a prefix match, so broker suffixes do no harm:
    // "xau_usd" becomes "XAUUSD", and "EURUSD.raw" becomes "EURUSD.RAW", which still starts with
    // "EURUSD". When nothing matches, the symbol is returned as it was written.
    QString normal = symbol.toUpper();
    normal.remove(u'_');
    normal.remove(u'/');
    normal.remove(u' ');
    for (const KnownMarket &m : kMarkets) {
        if (normal.startsWith(QLatin1String(m.key)))
            return {argb(m.color), QString::fromUtf16(m.mark), QString::fromUtf16(m.name), QString::fromUtf16(m.pair)};
    }
    // The first character as written; a character outside the basic plane keeps both halves.
    QString mark = QStringLiteral("·");
    if (!symbol.isEmpty())
        mark = symbol.at(0).isHighSurrogate() && symbol.size() > 1 ? symbol.left(2) : symbol.left(1);
    return {argb(0xFF65758B), mark, QStringLiteral("Broker contract"), symbol};
}

MarketBadge::MarketBadge(const QString &symbol, double size, QWidget *parent)
    : QWidget(parent)
    , m_identity(marketIdentity(symbol))
    , m_size(size)
{
    // sizeHint() reads m_size, which the initialiser list has set by now. A fractional size is
    // rounded up, so 26.5 gives a 27 px widget and the square is not cut off.
    setFixedSize(sizeHint());
}

QSize MarketBadge::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void MarketBadge::paintEvent(QPaintEvent *)
{
    const bool dark = dezThemeOf(this).dark;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, m_size, m_size);
    const QColor c = m_identity.color;
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, withOpacity(c, dark ? 0.25 : 0.14));
    g.setColorAt(1, withOpacity(c, 0.055));
    const double radius = 0.32 * m_size;
    p.setPen(QPen(withOpacity(c, 0.18), 1));
    p.setBrush(g);
    // The half pixel inset keeps the whole 1 px outline inside the square; on the bare edge, half
    // of it would be clipped.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    QFont font = TextStyle{0.43 * m_size, 700}.font();
    p.setFont(font);
    p.setPen(dark ? mixColours(c, Qt::white, 0.48) : c);
    p.drawText(r, Qt::AlignCenter, m_identity.mark);
}

MarketLabel::MarketLabel(const QString &symbol, bool compact, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    m_badge = new MarketBadge(symbol, compact ? 26 : 30);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    const MarketIdentity identity = m_badge->identity();
    m_pair = new DezText(identity.pair, TextStyle{compact ? 13.0 : 14.0, 700});
    m_pair->setFit(DezText::Fit::elide);
    column->addWidget(m_pair);
    // A compact label has no name line and m_name stays null, so users of nameText() must check
    // it.
    if (!compact) {
        m_name = new DezText(identity.name, TextRole::bodySmall);
        m_name->setSize(10);
        m_name->setFit(DezText::Fit::elide);
        column->addWidget(m_name);
    }
    row->addLayout(column, 1);
}

int studioGridColumns(double width, double minCardWidth, int maxColumns, int cards)
{
    if (cards <= 0)
        return 0;
    // n cards need n * minCardWidth + (n - 1) * 16 px, hence the 16 added on both sides of the
    // division. For a width of 1000 and cards of 240, 1016 / 256 is 3.97, so 3 columns fit.
    int columns = int(std::floor((width + 16) / (minCardWidth + 16)));
    // std::clamp needs its upper bound to be no less than its lower one, so a maximum of 0 or
    // below counts as 1. A width too small for even one card still gives one column.
    columns = std::clamp(columns, 1, std::max(1, maxColumns));
    columns = std::min(columns, cards);
    // Four cards in 3 columns would leave one alone, as 4 % 3 is 1, so they go 2 and 2. Two
    // columns are left as they are, since one less would be a plain list.
    if (columns > 2 && cards % columns == 1)
        --columns;
    return columns;
}

StudioCardGrid::StudioCardGrid(QList<QWidget *> cards, double minCardWidth, int maxColumns, QWidget *parent)
    : QWidget(parent)
    , m_cards(std::move(cards))
    , m_minCardWidth(minCardWidth)
    , m_maxColumns(maxColumns)
{
    m_layout = new RowsLayout(this);
    for (QWidget *card : std::as_const(m_cards))
        m_layout->addWidget(card);
    // The planner runs for whatever width the layout asks about, so it must depend only on that
    // width and the members. A width of 1000 with 3 columns gives cards of (1000 - 32) / 3 =
    // 322.67 px at 0, 338.67 and 677.33. A short last row keeps the same card width and is not
    // stretched.
    m_layout->setPlanner([this](double width) {
        QList<LayoutRow> rows;
        const int columns = columnsFor(width);
        // No columns means no cards; leaving here also avoids dividing by zero below.
        if (columns == 0)
            return rows;
        const double cardWidth = (width - (columns - 1) * 16.0) / columns;
        for (int i = 0; i < m_cards.size(); i += columns) {
            LayoutRow row;
            row.gapBefore = i == 0 ? 0 : 16;
            for (int c = 0; c < columns && i + c < m_cards.size(); ++c)
                row.cells << RowCell{m_cards[i + c], c * (cardWidth + 16), cardWidth};
            rows << row;
        }
        return rows;
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A narrower grid has fewer columns and so more rows, which is why its height has to follow
    // its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int StudioCardGrid::columnsFor(double width) const
{
    return studioGridColumns(width, m_minCardWidth, m_maxColumns, int(m_cards.size()));
}

int StudioCardGrid::heightForWidth(int width) const
{
    return m_layout->heightForWidth(width);
}

QSize StudioCardGrid::sizeHint() const
{
    return m_layout->sizeHint();
}

StudioHero::StudioHero(const QString &title, const QString &text, const QString &eyebrow, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("studio-hero"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 22, 24, 22);
    row->setSpacing(16);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *eyebrowText = new DezText(eyebrow, TextStyle{10, 400, 2.0});
    eyebrowText->setColour(argb(0xFFC4DDFF));
    auto *titleText = new DezText(title, TextStyle{27, 700});
    titleText->setColour(Qt::white);
    auto *bodyText = new DezText(text, TextStyle{12});
    bodyText->setColour(argb(0xFFDFEDFF));
    column->addWidget(eyebrowText);
    column->addWidget(titleText);
    column->addWidget(bodyText);
    row->addLayout(column, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
}

void StudioHero::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient is built from the current width at each paint, so the middle colour stays in
    // the centre after a resize.
    QLinearGradient g(QPointF(0, 0), QPointF(width(), 0));
    g.setColorAt(0, argb(0xFF194CAD));
    g.setColorAt(0.5, argb(0xFF267BC7));
    g.setColorAt(1, argb(0xFF299B9D));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(rect(), 20, 20);
}

StudioTabs::StudioTabs(const QStringList &labels, int selectedIndex, std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_selected(selectedIndex)
    , m_onSelect(std::move(onSelect))
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (int i = 0; i < labels.size(); ++i) {
        auto *tab = new StudioTab(labels[i], strip);
        tab->setAccessibleName(labels[i]);
        // A checkable button has already flipped its own check mark when clicked arrives, so the
        // old selection is put back first. The callback must come after that: if it calls
        // setSelectedIndex(i), the new selection then stands.
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            setSelectedIndex(m_selected);  // the selection is the caller's to change
            if (m_onSelect)
                m_onSelect(i);
        });
        row->addWidget(tab);
        m_tabs << tab;
    }
    row->addStretch(1);
    auto *scroll = transparentScrollArea(strip, this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    setFixedHeight((nativeDesktop() ? 36 : 44) + 2);
    setSelectedIndex(selectedIndex);
}

// An index outside the list leaves every tab unchecked. setChecked() does not emit clicked, so
// calling this from the owner never runs m_onSelect.
void StudioTabs::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setChecked(i == index);
}

Aurora::Aurora(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

QColor Aurora::backgroundColour() const
{
    return dezThemeOf(this).pageBackground;
}

void Aurora::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), backgroundColour());
}

QLinearGradient BoxDecoration::gradient(const QRectF &rect) const
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    for (int i = 0; i < colours.size(); ++i) {
        // Stops count only when there is one for each colour. Otherwise the colours are spread
        // evenly, three of them at 0, 0.5 and 1; a single colour goes to 0, which avoids dividing
        // by zero.
        const double at = stops.size() == colours.size() ? stops[i] : (colours.size() == 1 ? 0.0 : double(i) / (colours.size() - 1));
        g.setColorAt(at, colours[i]);
    }
    return g;
}

void BoxDecoration::paint(QPainter &painter, const QRectF &rect) const
{
    // The caller's pen, brush and render hints come back at restore(), so this can be used in the
    // middle of other painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(border ? QPen(*border, 1) : QPen(Qt::NoPen));
    painter.setBrush(gradient(rect));
    const QRectF r = border ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect;
    painter.drawRoundedRect(r, radius, radius);
    painter.restore();
}

BoxDecoration dashboardHeroDecoration()
{
    // The desktop box gives no stops, so gradient() spaces its colours evenly, while the other one
    // sets its middle colour at 0.55 and has no border.
    if (nativeDesktop())
        return {8, argb(0xFF487DCC), {argb(0xFF2052B8), argb(0xFF2864ED), argb(0xFF3D8CC1)}, {}};
    return {26, std::nullopt, {argb(0xFF16379F), argb(0xFF2864ED), argb(0xFF3A8BE8)}, {0, 0.55, 1}};
}

} // namespace dez

#include "moc_studio_layout.cpp"
