/*
 * Builds the page frame once, in the constructor: a bar with the back button and title, and below
 * it a scrolling column with the account card followed by the page's own widgets. setAccount() is
 * the one place that writes the two account lines; the constructor calls it, and a page calls it
 * again when its account changes.
 */
#include "kelvaro_dez_next/setup/setup_scaffold.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr char32_t kBackGlyph = 0xE5C4;    // material "arrow_back"
constexpr char32_t kAccountGlyph = 0xE84F; // material "account_balance"
} // namespace

SetupScaffold::SetupScaffold(QString title, DezAccountRef account, std::function<void()> onBack,
                             QList<QWidget *> children, bool ownCards, QWidget *parent)
    : QWidget(parent)
    , m_back(new QToolButton(this))
{
    // Installed first, because the back icon below takes its colour from the theme of this widget.
    installDezTheme(this, dezTheme(false, nativeDesktop()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    m_back->setIcon(glyphIcon(kBackGlyph, 22, dezThemeOf(this).textColour(), IconFont::material));
    m_back->setToolTip(QStringLiteral("Back to account"));
    m_back->setAccessibleName(QStringLiteral("Back to account"));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, [onBack] {
        // The callback may be empty; a click then does nothing, where calling it would throw.
        if (onBack)
            onBack();
    });
    barRow->addWidget(m_back);
    barRow->addWidget(new DezText(title, TextRole::titleLarge, bar), 1);
    outer->addWidget(bar);

    // Made without a parent; the layout that takes it in at the end gives it one.
    auto *column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    m_content = new QVBoxLayout(column);
    m_content->setContentsMargins(16, 8, 16, 24);
    m_content->setSpacing(16);

    auto *accountRow = new QWidget;
    auto *row = new QHBoxLayout(accountRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto *mark = new DezIcon(kAccountGlyph, 26, IconFont::material, accountRow);
    mark->setColour(argb(tone::accentBlue), true);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    m_accountLine = new DezText(QString(), TextRole::titleSmall, accountRow);
    m_serverLine = new DezText(QString(), TextRole::bodySmall, accountRow);
    m_serverLine->setMuted(true);
    lines->addWidget(m_accountLine);
    lines->addWidget(m_serverLine);
    row->addLayout(lines, 1);
    m_content->addWidget(new GlassCard(accountRow));
    // Has to come after both text widgets exist, as it writes to them.
    setAccount(account);

    // With ownCards the children go straight into the column, one below the other. Otherwise they
    // share a single card, and an empty list makes no card at all.
    if (ownCards) {
        for (QWidget *child : children)
            m_content->addWidget(child);
    } else if (!children.isEmpty()) {
        auto *together = new QWidget;
        auto *stack = new QVBoxLayout(together);
        stack->setContentsMargins(0, 0, 0, 0);
        for (QWidget *child : children)
            stack->addWidget(child);
        m_content->addWidget(new GlassCard(together));
    }
    // A widget added later through content() comes after this stretch.
    m_content->addStretch(1);

    auto *centred = new QWidget;
    auto *centre = new QHBoxLayout(centred);
    centre->setContentsMargins(0, 0, 0, 0);
    // The column stays at the top and in the middle. In an area 1400 wide it takes at most 1120,
    // which leaves at least 140 on each side.
    centre->addWidget(column, 1, Qt::AlignHCenter | Qt::AlignTop);
    outer->addWidget(new Aurora(transparentScrollArea(centred)), 1);
}

void SetupScaffold::setAccount(const DezAccountRef &account)
{
    // A null account clears both lines.
    m_accountLine->setText(account ? account->broker + QStringLiteral(" · ") + account->login : QString());
    m_serverLine->setText(account ? account->server : QString());
}

} // namespace dez
