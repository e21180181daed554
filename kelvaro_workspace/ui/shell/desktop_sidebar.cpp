/*
 * Builds the navigation column at the left of the desktop layout: grouped page entries, the
 * account selector and a row of footer buttons. DesktopSidebar::setInputs() is the way in: it
 * compares a signature of what the content shows with the one last built, then either rebuilds
 * everything or merely moves the selection mark, and finally sets or animates the width. Clicks
 * leave through the callbacks in the inputs, through WorkspaceNavigation, or straight to the store
 * for account, theme and refresh. The sidebar does not flip its own collapsed state or selection;
 * both change when its owner passes new inputs.
 */
#include "kelvaro_workspace/ui/shell/desktop_sidebar.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/selected_trading_account.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/shell/desktop_chrome.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMenu>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace dez {

namespace {

constexpr char32_t kSidebarLockGlyph = 0xE10B;
constexpr char32_t kSidebarAccountGlyph = 0xE204;
constexpr char32_t kSidebarCheckGlyph = 0xE226;
constexpr char32_t kSidebarDotGlyph = 0xE076;
constexpr char32_t kSidebarDownGlyph = 0xE211;
constexpr quint32 kConnectedTone = 0xFF087D74;
// Serves both as the text shown for a missing value and as the mark of an account without a usable
// id, which the account functions below compare against.
const QString kSidebarNoValue = QStringLiteral("—");

int sidebarRowHeight()
{
    return desktopPointer() ? 36 : 44;
}

// A text or a finite number; "—" for anything else.
QString sidebarValue(const QJsonValue &value)
{
    return textValue(value, kSidebarNoValue);
}

// Looks the navigation up from the widget's place in the tree, so `context` has to sit inside the
// shell. Where no navigation is found, the call does nothing.
void sidebarOpen(const QWidget *context, const QString &title, const QString &path)
{
    if (auto *navigation = WorkspaceNavigation::maybeOf(context))
        navigation->openPage(title, path);
}

// The parent owns the button. An empty `action` is allowed and makes the click do nothing, which
// covers a sidebar given no toggle callback.
QToolButton *sidebarFooterButton(QWidget *parent, const QString &tip, char32_t glyph, QColor colour,
                          std::function<void()> action)
{
    auto *button = new QToolButton(parent);
    const int side = desktopPointer() ? 36 : 44;
    button->setFixedSize(side, side);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph, 17, colour));
    button->setIconSize(QSize(17, 17));
    button->setToolTip(tip);
    QObject::connect(button, &QToolButton::clicked, button, [action] {
        if (action)
            action();
    });
    return button;
}

} // namespace

// ---- entry

DesktopSidebarEntry::DesktopSidebarEntry(const QString &label, char32_t glyph, bool materialGlyph, bool selected,
                                         bool collapsed, bool locked, QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
    , m_icon(new DezIcon(glyph, 18, materialGlyph ? IconFont::material : IconFont::lucide, this))
{
    // DesktopSidebar::entry() finds entries by this name, so the prefix has to stay the same in
    // both places.
    setObjectName(QStringLiteral("sidebar-") + label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(sidebarRowHeight());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const DezTheme &theme = dezThemeOf(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(collapsed ? 0 : 12, 0, 8, 0);
    row->setSpacing(11);
    if (selected)
        m_icon->setColour(theme.primary());
    else
        m_icon->setMuted(true);
    // The icon, text and lock let the mouse through, so that clicks and hovering reach the button
    // as a whole.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A collapsed entry ends here with its icon centred and no text; setSelected() therefore
    // checks m_text before using it.
    if (collapsed) {
        row->addStretch();
        row->addWidget(m_icon);
        row->addStretch();
        return;
    }
    row->addWidget(m_icon);
    m_text = new DezText(label, TextStyle{12, selected ? 600 : 400}, this);
    m_text->setFit(DezText::Fit::elide);
    if (selected)
        m_text->setColour(theme.primary());
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_text, 1);
    if (locked) {
        // The layout already puts 11 px between text and lock. The spacer of -5 takes that down to
        // 6, so the lock sits closer to its label.
        row->addSpacing(6 - 11);
        auto *lock = new DezIcon(kSidebarLockGlyph, 13, IconFont::lucide, this);
        lock->setObjectName(QStringLiteral("sidebar-lock-") + label);
        lock->setMuted(true);
        lock->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(lock);
    }
}

// Lets the sidebar move the mark without rebuilding. It has to set the same colours, muting and
// weight as the constructor, or an entry would look different depending on how it came to be
// selected.
void DesktopSidebarEntry::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    const QColor primary = dezThemeOf(this).primary();
    if (selected)
        m_icon->setColour(primary);
    else
        m_icon->clearColour();
    m_icon->setMuted(!selected);
    if (m_text) {
        m_text->setWeight(selected ? 600 : 400);
        if (selected)
            m_text->setColour(primary);
        else
            m_text->clearColour();
    }
    update();
}

QSize DesktopSidebarEntry::sizeHint() const
{
    return {QAbstractButton::sizeHint().width(), sidebarRowHeight()};
}

void DesktopSidebarEntry::paintEvent(QPaintEvent *)
{
    // The icon and text are child widgets that paint themselves, so an entry neither selected nor
    // hovered has nothing to draw here. For a selected entry the selection tint wins over the
    // hover tint.
    if (!m_selected && !underMouse())
        return;
    const DezTheme &theme = dezThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? withOpacity(theme.primary(), 0.09) : withOpacity(theme.textColour(), 0.04));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// ---- account selector

QList<DesktopAccountChoice> desktopAccountChoices(DezStore *store)
{
    // Without a store, or before the billing data has arrived, the list is empty and the menu
    // offers just the manage row.
    QList<DesktopAccountChoice> choices;
    if (!store)
        return choices;
    const QJsonObject selected = selectedTradingAccount(store);
    const std::optional<QJsonObject> &billing = store->resource(QStringLiteral("billing"))->data();
    const QList<QJsonObject> accounts = objects(billing.value_or(QJsonObject()).value(u"accounts"));
    for (const QJsonObject &account : accounts) {
        DesktopAccountChoice choice;
        choice.value = sidebarValue(account.value(u"id"));
        choice.title = sidebarValue(account.value(u"login")) + QStringLiteral(" · ") + sidebarValue(account.value(u"broker"));
        choice.subtitle = sidebarValue(account.value(u"server"));
        // Both ids pass through sidebarValue(). The first test keeps accounts without an id from
        // counting as current: with no account selected both sides would be "—" and match.
        choice.current = choice.value != kSidebarNoValue && choice.value == sidebarValue(selected.value(u"id"));
        choices.append(choice);
    }
    return choices;
}

// Puts the broker first, while the titles in the menu put the login first. The text is also part
// of the sidebar's signature, so a change of it rebuilds the content.
QString desktopAccountLabel(DezStore *store)
{
    const QJsonObject selected = store ? selectedTradingAccount(store) : QJsonObject();
    if (selected.isEmpty())
        return QStringLiteral("Connect an account");
    return sidebarValue(selected.value(u"broker")) + QStringLiteral(" · ") + sidebarValue(selected.value(u"login"));
}

bool desktopAccountConnected(DezStore *store)
{
    if (!store)
        return false;
    const QJsonValue connected = selectedTradingAccount(store).value(u"connected");
    // Accepts both a JSON true and the number 1 as connected.
    return connected == QJsonValue(true) || number(connected) == 1.0;
}

void chooseDesktopAccount(DezStore *store, const QString &value, const QWidget *context)
{
    // Checked before the store, since opening the accounts page works without one. The word is the
    // data that buildMenu() gives its last row.
    if (value == u"manage") {
        sidebarOpen(context, QStringLiteral("Trading Accounts"), QStringLiteral("/app/accounts"));
        return;
    }
    // An account without a readable id cannot be switched to: "—" is no account's id.
    if (!store || value.isEmpty() || value == kSidebarNoValue)
        return;
    store->setAccount(value);
}

DesktopAccountSelector::DesktopAccountSelector(DezStore *store, bool collapsed, QWidget *parent)
    : QAbstractButton(parent)
    , m_store(store)
    , m_collapsed(collapsed)
{
    setObjectName(QStringLiteral("desktop-account-selector"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Switch trading account"));
    setFixedHeight(36);
    connect(this, &QAbstractButton::clicked, this, &DesktopAccountSelector::openMenu);
}

QSize DesktopAccountSelector::sizeHint() const
{
    return {m_collapsed ? 36 : 200, 36};
}

void DesktopAccountSelector::paintEvent(QPaintEvent *)
{
    const DezTheme &theme = dezThemeOf(this);
    // The label and state are read from the store at each paint and not kept here. A change of
    // either alters the sidebar's signature, which brings a fresh selector.
    const bool connected = desktopAccountConnected(m_store);
    const QColor tone = dezTone(this, argb(kConnectedTone));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_collapsed) {
        paintGlyph(painter, QRectF(rect()), kSidebarAccountGlyph, 18, connected ? tone : theme.mutedColour());
        return;
    }
    // The half-pixel inset puts the 1 px outline on pixel centres, so it is drawn sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.outlineColour(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 6, 6);
    double x = 10;
    paintGlyph(painter, QRectF(x, 0, 16, height()), kSidebarAccountGlyph, 16, theme.mutedColour());
    x += 16 + 8;
    // From here the space is used up from the right edge inwards. At a width of 207 the arrow
    // takes 183 to 197, the dot 170 to 177, and the label gets 34 to 164; without a connection the
    // label reaches 177.
    double right = width() - 10;
    paintGlyph(painter, QRectF(right - 14, 0, 14, height()), kSidebarDownGlyph, 14, theme.mutedColour());
    right -= 14 + 6;
    if (connected) {
        paintGlyph(painter, connectedDot(), kSidebarDotGlyph, 7, tone);
        right -= 7 + 6;
    }
    QFont font = TextStyle{12, 500}.font();
    painter.setFont(font);
    painter.setPen(theme.textColour());
    // On a very narrow selector the remaining width could turn negative, so it is held at zero.
    const QRectF label(x, 0, std::max(0.0, right - x), height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(desktopAccountLabel(m_store), Qt::ElideRight, label.width()));
}

// Gives paintEvent() and the tooltip one common place for the dot. The rectangle is empty when no
// dot is drawn, that is when collapsed or not connected.
QRectF DesktopAccountSelector::connectedDot() const
{
    if (m_collapsed || !desktopAccountConnected(m_store))
        return QRectF();
    // Repeats the steps paintEvent() takes from the right edge (10 of margin, 14 of arrow, 6 of
    // gap), so the two must be changed together.
    const double right = width() - 10 - 14 - 6;
    return QRectF(right - 7, 0, 7, height());
}

bool DesktopAccountSelector::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QRectF dot = connectedDot();
        // The dot's region is a little wider than its 7 pixels, so that a pointer can rest on it.
        const QRect region = dot.adjusted(-3, 0, 3, 0).toAlignedRect();
        // The emptiness test uses the dot before widening, because an empty rectangle widened by 3
        // on both sides would have a width of 6. Elsewhere the base class shows the selector's
        // ordinary tooltip.
        if (!dot.isEmpty() && region.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Account connected"), this, region);
            return true;
        }
    }
    return QAbstractButton::event(event);
}

// Builds the menu from the store as it is now, one row for each account with the id as the
// action's data, so that a single handler serves them all. The selector is the menu's parent;
// openMenu() arranges its deletion on closing.
QMenu *DesktopAccountSelector::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("desktop-account-menu"));
    menu->setToolTip(QStringLiteral("Switch trading account"));
    // A collapsed selector is just an icon wide, so the menu has a minimum of its own.
    menu->setMinimumWidth(std::max(320, width()));
    menu->setMaximumWidth(440);
    const DezTheme &theme = dezThemeOf(this);
    const QList<DesktopAccountChoice> choices = desktopAccountChoices(m_store);
    // The handler holds guarded pointers, which turn null when the store or the selector is
    // deleted.
    QPointer<DezStore> store = m_store;
    QPointer<DesktopAccountSelector> self(this);
    for (const DesktopAccountChoice &choice : choices) {
        auto *action = new QWidgetAction(menu);
        action->setData(choice.value);
        action->setText(choice.title);
        auto *row = new QToolButton(menu);
        row->setObjectName(QStringLiteral("desktop-account-") + choice.value);
        row->setAutoRaise(true);
        row->setFixedHeight(48);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 4, 12, 4);
        line->setSpacing(12);
        auto *icon = new DezIcon(choice.current ? kSidebarCheckGlyph : kSidebarAccountGlyph, 18, IconFont::lucide, row);
        if (choice.current)
            icon->setColour(theme.primary());
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = new DezText(choice.title, TextRole::bodyMedium, row);
        title->setFit(DezText::Fit::elide);
        auto *server = new DezText(choice.subtitle, TextRole::bodySmall, row);
        server->setFit(DezText::Fit::elide);
        server->setMuted(true);
        texts->addWidget(title);
        texts->addWidget(server);
        line->addLayout(texts, 1);
        // Without this the icon and texts could take the click before the row's button does.
        for (QWidget *part : row->findChildren<QWidget *>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The button set as the action's widget handles the mouse itself, so its click has to be
        // passed on to the action for QMenu::triggered to fire.
        connect(row, &QToolButton::clicked, action, &QAction::trigger);
        action->setDefaultWidget(row);
        menu->addAction(action);
    }
    if (!choices.isEmpty())
        menu->addSeparator();
    // The doubled ampersand shows as a single one; alone it would mark a keyboard mnemonic.
    QAction *manage = menu->addAction(QStringLiteral("Manage accounts && slots"));
    manage->setData(QStringLiteral("manage"));
    connect(menu, &QMenu::triggered, this, [store, self, menu](QAction *action) {
        // A click on an embedded button does not close the menu, so it is closed here. This comes
        // before the choice, because a new account can rebuild the sidebar and with it the
        // selector that owns the menu. Deletion on close is deferred, so `action` can still be
        // read below.
        menu->close();
        if (self)
            chooseDesktopAccount(store, action->data().toString(), self);
    });
    return menu;
}

void DesktopAccountSelector::openMenu()
{
    QMenu *menu = buildMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opens upwards, with the menu's lower edge at the selector's top, since the selector stands
    // near the bottom of the window. popup() returns at once, hence the deletion on close set
    // above.
    menu->popup(mapToGlobal(QPoint(0, -menu->sizeHint().height())));
}

// ---- footer

DesktopSidebarFooter::DesktopSidebarFooter(DezStore *store, bool collapsed, std::function<void()> toggle, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("desktop-sidebar-footer"));
    const DezTheme &theme = dezThemeOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new DesktopAccountSelector(store, collapsed, this));
    QPointer<DezStore> kept(store);
    QPointer<DesktopSidebarFooter> self(this);
    // Read once for the icon and tooltip. The theme is part of the sidebar's signature, so a
    // switch builds a new footer with the opposite pair.
    const bool dark = store && store->dark();
    m_updates = sidebarFooterButton(this, QStringLiteral("App updates"), 0xE0B2, theme.mutedColour(), [self] {
        if (self)
            sidebarOpen(self, QStringLiteral("App updates"), QStringLiteral("/app/updates"));
    });
    m_updates->setObjectName(QStringLiteral("sidebar-updates"));
    // The order matters: it is the order on screen, and the names below are given by index.
    QList<QToolButton *> buttons{
        m_updates,
        sidebarFooterButton(this, QStringLiteral("Refresh workspace"), 0xE145, theme.mutedColour(), [kept] {
            // Each view keeps its own failure; the button waits for none of them.
            if (kept)
                startDetached(kept->refresh());
        }),
        sidebarFooterButton(this, dark ? QStringLiteral("Light appearance") : QStringLiteral("Dark appearance"),
                     dark ? 0xE178 : 0xE11E, theme.mutedColour(), [kept] {
                         if (kept)
                             kept->toggleTheme();
                     }),
        sidebarFooterButton(this, QStringLiteral("My account"), 0xE468, theme.mutedColour(), [self] {
            if (self)
                sidebarOpen(self, QStringLiteral("My Account"), QStringLiteral("/app/account"));
        }),
        sidebarFooterButton(this, collapsed ? QStringLiteral("Expand sidebar") : QStringLiteral("Collapse sidebar"),
                     collapsed ? 0xE21D : 0xE21C, theme.mutedColour(), toggle),
    };
    buttons[1]->setObjectName(QStringLiteral("sidebar-refresh"));
    buttons[2]->setObjectName(QStringLiteral("sidebar-theme"));
    buttons[3]->setObjectName(QStringLiteral("sidebar-account"));
    buttons[4]->setObjectName(QStringLiteral("sidebar-toggle"));
    // The narrow rail has no room for five buttons side by side, so they are stacked there.
    if (collapsed) {
        for (QToolButton *button : buttons)
            column->addWidget(button, 0, Qt::AlignHCenter);
    } else {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < buttons.size(); ++i) {
            // Stretch goes between the buttons but not at the ends, so the first and last line up
            // with the edges of the column.
            if (i > 0)
                row->addStretch();
            row->addWidget(buttons[i]);
        }
        column->addLayout(row);
    }
    // Must come after m_updates is created, since it sets that button's icon and tooltip.
    followUpdater();
}

// Runs once from the constructor and again at each change the updater reports, so a pending update
// recolours the button in place without a rebuild. With no updater the button keeps its ordinary
// look.
void DesktopSidebarFooter::followUpdater()
{
    AppUpdater *updater = desktopUpdater(this);
    const bool available = updater && updater->pending().has_value();
    const DezTheme &theme = dezThemeOf(this);
    m_updates->setToolTip(available ? QStringLiteral("Update available") : QStringLiteral("App updates"));
    m_updates->setIcon(glyphIcon(0xE0B2, 17, available ? theme.primary() : theme.mutedColour()));
    // Connects a single time. As this method is also the slot, connecting without the check would
    // add one more connection at each change.
    if (updater && !m_updater)
        m_updater = connect(updater, &AppUpdater::changed, this, &DesktopSidebarFooter::followUpdater);
}

// ---- sidebar

DesktopSidebar::DesktopSidebar(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("desktop-sidebar"));
    m_animation->setDuration(180);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the width reached and announces it, so that whoever places the
    // sidebar can follow along.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_width = value.toInt();
        Q_EMIT widthChanged();
    });
}

// The width the sidebar is heading for, as opposed to m_width, which is where the animation
// stands.
int DesktopSidebar::targetWidth() const
{
    return m_in.collapsed ? kCollapsedWidth : kExpandedWidth;
}

void DesktopSidebar::setInputs(DesktopSidebarInputs inputs)
{
    // Taken before the inputs are replaced, since targetWidth() reads them; afterwards the old
    // target would be lost.
    const int before = targetWidth();
    const bool first = m_content == nullptr;
    m_in = std::move(inputs);
    // signature() reads the inputs just stored and the store's current state, so a store change
    // that affects the content is picked up by this call even when the inputs are the same.
    if (signature() != m_built)
        rebuild();
    else
        markSelected(); // a page chosen changes only which entry is marked
    const int target = targetWidth();
    // The first pass has no earlier width to move from, and reduced motion asks for none, so the
    // width jumps straight to its target.
    if (first || platformAccessibility().reducedMotion) {
        m_animation->stop();
        m_width = target;
        Q_EMIT widthChanged();
    } else if (target != before) {
        m_animation->stop();
        // Starts from the width reached so far, so a toggle in mid-course turns round smoothly: on
        // the way from 232 to 64 and now at 150, it goes from 150 back to 232. A pass with the
        // same target leaves a running animation alone.
        m_animation->setStartValue(m_width);
        m_animation->setEndValue(target);
        m_animation->start();
    }
}

// Everything the content shows but the chosen entry, so that a pass that changes none of it keeps
// the widgets.
QString DesktopSidebar::signature() const
{
    DezStore *store = m_in.store;
    // The labels count because the entries' tooltips show them. What goes into the content and can
    // change belongs in this list, or the old widgets would stay.
    QStringList parts{m_in.collapsed ? QStringLiteral("c") : QStringLiteral("e"), m_in.labels.join(u'|')};
    if (store) {
        parts << (desktopFundOffered(store) ? QStringLiteral("m") : QStringLiteral("-"))
              << (store->fundLocked() ? QStringLiteral("l") : QStringLiteral("o"))
              << (store->dark() ? QStringLiteral("d") : QStringLiteral("b")) << desktopAccountLabel(store)
              << (desktopAccountConnected(store) ? QStringLiteral("y") : QStringLiteral("n"));
        // The ids are enough here: titles and servers appear in the menu alone, which reads them
        // afresh when it opens.
        for (const DesktopAccountChoice &choice : desktopAccountChoices(store))
            parts << choice.value;
    }
    return parts.join(u'\n');
}

// Searches by object name, so "Dashboard" finds "sidebar-Dashboard"; null when there is no such
// entry. A rebuild deletes the entries, so the result should not be kept across setInputs().
DesktopSidebarEntry *DesktopSidebar::entry(const QString &label) const
{
    return findChild<DesktopSidebarEntry *>(QStringLiteral("sidebar-") + label);
}

namespace {

// An entry stands either for a tab or for a path. A tab counts as chosen only while no extra page
// covers it. A path is compared without its query, so "/app/smart-calendar?event=e1" marks the
// entry for "/app/smart-calendar".
bool sidebarChosen(const DesktopSidebarInputs &in, const std::optional<int> &tab, const QString &path)
{
    if (tab)
        return !in.extraPath && in.tab == *tab;
    return in.extraPath && QUrl(*in.extraPath).path() == path;
}

} // namespace

void DesktopSidebar::markSelected()
{
    for (const Pick &pick : std::as_const(m_picks)) {
        if (pick.entry)
            pick.entry->setSelected(sidebarChosen(m_in, pick.tab, pick.path));
    }
}

void DesktopSidebar::rebuild()
{
    m_built = signature();
    // The picks refer to entries inside the old content, so they are dropped before it is deleted
    // and filled again as item() makes the new ones.
    m_picks.clear();
    delete m_content;
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("desktop-sidebar-content"));
    const bool collapsed = m_in.collapsed;
    DezStore *store = m_in.store;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(collapsed ? 8 : 12, 4, collapsed ? 8 : 12, 10);
    column->setSpacing(0);

    auto *list = new QWidget;
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(2);
    // The jump list's table, less its "App" group, whose "Getting started" stands below the groups.
    auto item = [&](const DesktopDestination &row) {
        const QString label = row.title;
        const QString path = row.route.value_or(QString());
        // The same rule as in markSelected(), so a rebuild and a mere re-marking agree on the
        // chosen entry.
        const bool selected = sidebarChosen(m_in, row.page, path);
        // The lock is a mark on the entry and does not disable it: a click still opens the page.
        const bool locked = path == u"/app/fund" && store && store->fundState() != u"active";
        auto *entry = new DesktopSidebarEntry(label, row.icon.code, row.icon.font == IconFont::material, selected,
                                              collapsed, locked, list);
        m_picks.append({entry, row.page, path});
        if (row.page)
            entry->setToolTip(m_in.labels.value(*row.page) + QStringLiteral(" · ") + QString::number(*row.page + 1));
        else
            entry->setToolTip(label);
        // The callbacks are copied into the connection at build time. A later setInputs() that
        // merely moves the mark leaves these copies in place, so the functions passed in must keep
        // working from one pass to the next.
        const auto select = m_in.select;
        const auto open = m_in.open;
        const std::optional<int> tab = row.page;
        connect(entry, &QAbstractButton::clicked, this, [select, open, tab, label, path] {
            if (tab) {
                if (select)
                    select(*tab);
            } else if (open) {
                open(label, path);
            }
        });
        return entry;
    };
    QString group;
    std::optional<DesktopDestination> gettingStarted;
    for (const DesktopDestination &row : desktopDestinations(store)) {
        if (row.group == u"App") {
            // Held back to be added below the scrolling list; the other rows of this group are
            // skipped.
            if (row.route == std::optional<QString>(QStringLiteral("/app/setup")))
                gettingStarted = row;
            continue;
        }
        // A heading is placed wherever the group differs from the previous row's, so the rows of
        // one group must follow each other in the table or the heading would appear twice.
        if (row.group != group) {
            group = row.group;
            entries->addSpacing(14);
            // The rail is too narrow for a heading, so a line separates the groups instead.
            if (collapsed) {
                entries->addWidget(new KitDivider(KitInk::outline, 1, list));
            } else {
                auto *title = new DezText(group.toUpper(), TextStyle{10, 600, 1.4}, list);
                title->setMuted(true);
                entries->addWidget(title);
            }
            entries->addSpacing(7);
        }
        entries->addWidget(item(row));
    }
    entries->addSpacing(16);
    // Takes up the spare height, keeping the entries together at the top.
    entries->addStretch();
    QScrollArea *scroll = transparentScrollArea(list, m_content);
    // Both bars are hidden so that they take no width from the entries; a list taller than the
    // sidebar is still scrolled with the wheel.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    column->addWidget(new KitDivider(KitInk::outline, 1, m_content));
    column->addSpacing(4);
    // item() makes the entry as a child of the list, and adding it to this column moves it to the
    // content. It is recorded in m_picks like the others, so it gets marked too.
    if (gettingStarted)
        column->addWidget(item(*gettingStarted));
    column->addSpacing(8);
    column->addWidget(new DesktopSidebarFooter(store, collapsed, m_in.toggle, m_content));
    // Laid out at the width it heads for and clipped while the width moves.
    m_content->setGeometry(0, 0, targetWidth() - 1, height());
    // A child created after its parent is already visible stays hidden until shown, which is the
    // case at each rebuild but the first.
    m_content->show();
}

void DesktopSidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the height follows the resize. The width stays at the target, so the animation does not
    // lay the entries out again at every step.
    if (m_content)
        m_content->setGeometry(0, 0, targetWidth() - 1, height());
}

void DesktopSidebar::paintEvent(QPaintEvent *)
{
    const DezTheme &theme = dezThemeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.surface());
    // The outline takes the last pixel column, which the content leaves free by being one pixel
    // narrower than the target width.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), theme.outlineColour());
}

} // namespace dez

#include "moc_desktop_sidebar.cpp"
