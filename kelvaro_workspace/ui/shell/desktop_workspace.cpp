/*
 * Provides the desktop frame's header, its clock and search button, the table of destinations and
 * the jump list that searches it. desktopDestinations lists the pages the store's state allows,
 * desktopJumpMatches filters them by the typed words, DesktopJumpList shows the result, and
 * showDesktopJump sends the choice to a tab or a route. The header keeps its callbacks in m_in and
 * reads them at the moment of a click, so setInputs can replace them without connecting anything
 * again. Its arrange step runs after each change of inputs or size and decides by width what is
 * shown.
 */
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "kelvaro_workspace/ui/chat/chat_header_button.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_count_badge.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/shell/desktop_chrome.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace dez {

namespace {

constexpr char32_t kHeaderBackGlyph = 0xE048;     // arrow-left
constexpr char32_t kHeaderSearchGlyph = 0xE151;   // search
constexpr char32_t kHeaderClockGlyph = 0xE087;    // clock
constexpr char32_t kHeaderBellGlyph = 0xE059;     // bell
constexpr char32_t kHeaderTerminalGlyph = 0xE4A8; // the terminal's own

// Decides only how the shortcut is written, as Cmd or Ctrl; the shortcuts themselves are bound
// elsewhere.
bool headerMacLike(const QWidget *view)
{
    return dezThemeOf(view).reportedPlatform() == DezPlatform::macOS;
}

// Pads to two digits in base ten, so 7 gives "07".
QString headerTwoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// The lookup needs the exact title. A title changed in desktopDestinations but not here falls back
// to the glyph that "All features" also uses. Rows that name no font take the default one of
// DesktopGlyph.
DesktopGlyph desktopScreenGlyph(const QString &title)
{
    static const QHash<QString, DesktopGlyph> glyphs{
        {QStringLiteral("Dashboard"), {0xE1C1}},
        {QStringLiteral("Positions"), {0xE460}},
        {QStringLiteral("History"), {0xE1F5}},
        {QStringLiteral("Analytics"), {0xE60C}},
        {QStringLiteral("Journal"), {0xE596}},
        {QStringLiteral("Terminal"), {0xE4A8}},
        {QStringLiteral("Order Flow Studio"), {0xE1B8, IconFont::material}}, // graphic_eq
        {QStringLiteral("Kelvaro Feed"), {0xE116}},
        {QStringLiteral("Kelvaro Strategy Dez"), {0xE0D5}},
        {QStringLiteral("Smart Calendar"), {0xE2B9}},
        {QStringLiteral("P&L Calendar"), {0xE2B9}},
        {QStringLiteral("Academy"), {0xE234}},
        {QStringLiteral("Trading Accounts"), {0xE204}},
        {QStringLiteral("Trading Bots"), {0xE1BB}},
        {QStringLiteral("Scale Up"), {0xE2A5}},
        {QStringLiteral("MT5 Connection"), {0xE4E3}},
        {QStringLiteral("Plans & Billing"), {0xE0AA}},
        {QStringLiteral("Private fund"), {0xE58F}},
        {QStringLiteral("My Account"), {0xE468}},
        {QStringLiteral("All features"), {0xE0FF}},
        {QStringLiteral("Getting started"), {0xE082}},
        {QStringLiteral("App updates"), {0xE0B2}},
        {QStringLiteral("Notifications"), {kHeaderBellGlyph}},
    };
    return glyphs.value(title, DesktopGlyph{0xE0FF});
}

// ---- destinations and matching

bool desktopFundOffered(const DezStore *store)
{
    // A null store counts as not offered. The answer decides on the feed and the academy as well
    // as the fund.
    return store && !store->preview() && store->signedIn();
}

// Gives 23 rows to a signed-in member outside the preview and 20 to everyone else. The order here
// is the order the jump list shows.
QList<DesktopDestination> desktopDestinations(const DezStore *store)
{
    const bool member = desktopFundOffered(store);
    QList<DesktopDestination> rows;
    // A tab row carries a page number and no route, a path row the reverse; showDesktopJump relies
    // on one of them being set. Page numbers are what select receives and do not follow the order
    // of the rows: Trading Bots is 4 but comes after Terminal, which is 5.
    auto tab = [&rows](const char *group, const char *title, int page) {
        const QString name = QString::fromUtf8(title);
        rows.append({QString::fromUtf8(group), desktopScreenGlyph(name), page, std::nullopt, name});
    };
    auto path = [&rows](const char *group, const char *title, const char *route, bool shown = true) {
        if (!shown)
            return;
        const QString name = QString::fromUtf8(title);
        rows.append({QString::fromUtf8(group), desktopScreenGlyph(name), std::nullopt, QString::fromUtf8(route), name});
    };
    tab("Workspace", "Dashboard", 0);
    tab("Workspace", "Positions", 1);
    tab("Workspace", "History", 2);
    tab("Workspace", "Analytics", 3);
    path("Workspace", "Journal", "/app/journal");
    tab("Research", "Terminal", 5);
    path("Research", "Order Flow Studio", "/app/order-flow");
    path("Research", "Kelvaro Feed", "/app/feed", member);
    tab("Research", "Kelvaro Strategy Dez", 6);
    path("Research", "Smart Calendar", "/app/smart-calendar");
    path("Research", "P&L Calendar", "/app/calendar");
    path("Research", "Academy", "/app/academy", member);
    path("Trading", "Trading Accounts", "/app/accounts");
    tab("Trading", "Trading Bots", 4);
    path("Trading", "Scale Up", "/app/scale-up");
    path("Trading", "MT5 Connection", "/app/automation");
    path("Membership", "Plans & Billing", "/app/billing");
    path("Membership", "Private fund", "/app/fund", member);
    path("Membership", "My Account", "/app/account");
    tab("Membership", "All features", 7);
    path("App", "Notifications", "/app/notifications");
    path("App", "App updates", "/app/updates");
    path("App", "Getting started", "/app/setup");
    return rows;
}

// A row matches when each word occurs somewhere in its title or group, in any order and also in
// the middle of a word. "cal res" finds both calendars through their Research group. An empty
// query has no words to fail on, so it returns every row.
QList<DesktopDestination> desktopJumpMatches(const QList<DesktopDestination> &all, const QString &query)
{
    // Only the space separates words: a tab stays inside its word.
    const QStringList words = query.toLower().split(u' ', Qt::SkipEmptyParts);
    QList<DesktopDestination> found;
    for (const DesktopDestination &row : all) {
        const QString text = (row.title + u' ' + row.group).toLower();
        bool every = true;
        for (const QString &word : words)
            every = every && text.contains(word);
        if (every)
            found.append(row);
    }
    return found;
}

// Digits 1 to 8 choose tabs 0 to 7, so 6 opens the Terminal, page 5. Each action holds its own
// copy of select, and an empty one makes the key do nothing.
DesktopShortcuts desktopNavigationShortcuts(std::function<void(int tab)> select)
{
    DesktopShortcuts map;
    for (int n = 1; n <= 8; ++n) {
        const auto key = Qt::Key(Qt::Key_0 + n);
        auto action = [select, n] {
            if (select)
                select(n - 1);
        };
        // On macOS Qt reports Command as the control modifier and Control as the meta modifier, so
        // binding both accepts either key there.
        map.insert(QKeyCombination(Qt::ControlModifier, key).toCombined(), action);
        map.insert(QKeyCombination(Qt::MetaModifier, key).toCombined(), action);
    }
    return map;
}

// ---- clock

QString desktopClockText(const QDateTime &now)
{
    return cambodiaClock(now) + QStringLiteral(" UTC+7");
}

// Converts to UTC itself, whatever zone the given time is in: 14:05 in Phnom Penh shows as UTC
// 07:05.
QString desktopClockTooltip(const QDateTime &now)
{
    const QTime utc = now.toUTC().time();
    return QStringLiteral("Cambodia time (Phnom Penh) · UTC ") + headerTwoDigits(utc.hour()) + u':' + headerTwoDigits(utc.minute());
}

DesktopHeaderClock::DesktopHeaderClock(QWidget *parent)
    : QWidget(parent)
    , m_text(new DezText(QString(), TextRole::labelLarge, this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("desktop-clock"));
    setAttribute(Qt::WA_TransparentForMouseEvents); // a press here drags the window
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(6);
    auto *icon = new DezIcon(kHeaderClockGlyph, 14, IconFont::lucide, this);
    icon->setMuted(true);
    row->addWidget(icon);
    m_text->setFit(DezText::Fit::elide);
    row->addWidget(m_text);
    // Three ticks a minute keep the shown minute at most about 20 seconds behind. The timer is
    // only set up here; showEvent starts it.
    m_timer->setInterval(20000);
    connect(m_timer, &QTimer::timeout, this, &DesktopHeaderClock::tick);
    // Fills the text before the first show, so the layout has a real width to work with.
    tick();
}

QString DesktopHeaderClock::text() const
{
    return m_text->text();
}

bool DesktopHeaderClock::ticking() const
{
    return m_timer->isActive();
}

void DesktopHeaderClock::tick()
{
    // One reading of the time serves both text and tooltip, so they cannot fall on different
    // minutes.
    const QDateTime now = QDateTime::currentDateTime();
    m_text->setText(desktopClockText(now));
    setToolTip(desktopClockTooltip(now));
}

void DesktopHeaderClock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The clock stood still while hidden, and the first timeout is 20 seconds away, so it is
    // brought up to date at once. The header hides and shows it again as the window's width
    // changes.
    tick();
    m_timer->start();
}

void DesktopHeaderClock::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden clock needs no wake-ups.
    m_timer->stop();
}

// ---- search button

DesktopHeaderSearch::DesktopHeaderSearch(std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent)
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("desktop-search"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
    // setWide returns early when the form stays the same, so the first width limit is given here.
    setMaximumWidth(360);
    // The shortcut is mentioned only where desktopPointer() holds; the chip in paintEvent follows
    // the same rule.
    const bool desktop = desktopPointer();
    const QString key = headerMacLike(this) ? QStringLiteral("Cmd") : QStringLiteral("Ctrl");
    setToolTip(desktop ? QStringLiteral("Search every screen · ") + key + QStringLiteral(" K")
                       : QStringLiteral("Search every screen"));
}

void DesktopHeaderSearch::setWide(bool wide)
{
    // The header calls this at every step of a resize, so an unchanged form must cost no new
    // layout.
    if (m_wide == wide)
        return;
    m_wide = wide;
    setMaximumWidth(wide ? 360 : 32);
    setMinimumWidth(wide ? 120 : 32);
    updateGeometry();
    update();
}

QSize DesktopHeaderSearch::sizeHint() const
{
    return {m_wide ? 360 : 32, 32};
}

// Draws from both ends: the icon at the left, the shortcut chip at the right, and the hint in what
// remains. At a width of 360 with a chip 50 wide, the chip starts at 302 and the hint runs from 32
// to 296.
void DesktopHeaderSearch::paintEvent(QPaintEvent *)
{
    const DezTheme &theme = dezThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel outline on whole pixels and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.outlineColour(), 1));
    painter.setBrush(withOpacity(theme.textColour(), 0.035));
    painter.drawRoundedRect(box, 8, 8);
    const QRectF icon(m_wide ? 8 : 0, 0, m_wide ? 18 : width(), height());
    paintGlyph(painter, icon, kHeaderSearchGlyph, 15, theme.mutedColour());
    // The narrow form is the icon alone, centred in the full width.
    if (!m_wide)
        return;
    double right = width() - 8;
    if (desktopPointer()) {
        const QString chip = (headerMacLike(this) ? QStringLiteral("⌘") : QStringLiteral("Ctrl")) + QStringLiteral(" K");
        QFont font = theme.text(TextRole::labelSmall).font();
        painter.setFont(font);
        const double w = QFontMetricsF(font).horizontalAdvance(chip) + 10;
        const QRectF chipBox(right - w, 7, w, 18);
        painter.setPen(QPen(theme.outlineColour(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(chipBox, 4, 4);
        painter.setPen(theme.mutedColour());
        painter.drawText(chipBox, Qt::AlignCenter, chip);
        right = chipBox.left() - 6;
    }
    QFont font = theme.text(TextRole::bodySmall).font();
    painter.setFont(font);
    painter.setPen(theme.mutedColour());
    // The limit of zero keeps the box from getting a negative width when the chip takes all the
    // room.
    const QRectF hint(32, 0, std::max(0.0, right - 32), height());
    painter.drawText(hint, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(QStringLiteral("Search or jump to…"), Qt::ElideRight, hint.width()));
}

// Acts on release and only inside the button, so a press can still be called off by moving away
// before letting go.
void DesktopHeaderSearch::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
        m_onOpen();
}

// ---- header

DesktopWorkspaceHeader::DesktopWorkspaceHeader(MemberActivity *activity, QWidget *botPanel, QWidget *parent)
    : QWidget(parent)
    , m_activity(activity)
{
    setObjectName(QStringLiteral("desktop-workspace-header"));
    // The drag area lies beneath everything else and outside the layout, so buttons take their
    // presses first and the free space between them moves the window. arrange keeps it at the
    // header's full size.
    m_drag = desktopDragArea();
    m_drag->setParent(this);
    m_drag->setObjectName(QStringLiteral("desktop-drag-area"));
    m_drag->lower();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(6);
    // Needs the row layout to be in place already, because the brand is inserted as its first
    // item.
    replaceBrand(true);
    auto *rule = new KitDivider(KitInk::outline, 1, this, Qt::Vertical);
    rule->setFixedHeight(18);
    row->addWidget(rule);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("desktop-back"));
    m_back->setAutoRaise(true);
    m_back->setIcon(glyphIcon(kHeaderBackGlyph, 17, dezThemeOf(this).textColour()));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setFixedSize(32, 32);
    // The callback is looked up at the click, not captured now, since m_in is still empty at this
    // point and changes later.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_in.onBack)
            m_in.onBack();
    });
    row->addWidget(m_back);

    m_title = new DezText(QString(), TextRole::titleSmall, this);
    m_title->setObjectName(QStringLiteral("desktop-title"));
    m_title->setFit(DezText::Fit::elide);
    // Like the clock, the title lets presses through to what lies behind it.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_title);

    m_search = new DesktopHeaderSearch([this] {
        if (m_in.onJump)
            m_in.onJump();
    }, this);
    row->addWidget(m_search, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // Keeps everything added after this at the right end.
    row->addStretch();

    // Without a panel there is no holder, and arrange takes that as a sign that the row has more
    // room.
    if (botPanel) {
        // The selected bot's switch, drawn slim as the header asks.
        m_botHolder = new BotPowerSwitchDensity(this);
        m_botHolder->setObjectName(QStringLiteral("desktop-bot-power"));
        auto *holderRow = new QHBoxLayout(m_botHolder);
        holderRow->setContentsMargins(0, 0, 0, 0);
        // Adding the panel to this layout makes the holder its parent, and so its owner.
        holderRow->addWidget(botPanel);
        row->addWidget(m_botHolder);
    }

    m_clock = new DesktopHeaderClock(this);
    row->addWidget(m_clock);

    auto *chat = new ChatHeaderButton([this] { openChatList(this); }, 18, this);
    chat->setObjectName(QStringLiteral("desktop-chat"));
    row->addWidget(chat);

    m_bell = new QToolButton(this);
    m_bell->setObjectName(QStringLiteral("desktop-notifications"));
    m_bell->setAutoRaise(true);
    m_bell->setFixedSize(36, 36);
    m_bell->setIcon(glyphIcon(kHeaderBellGlyph, 18, dezThemeOf(this).textColour()));
    connect(m_bell, &QToolButton::clicked, this, [this] {
        if (m_in.onNotifications)
            m_in.onNotifications();
    });
    // The same badge as the chat button's beside it.
    m_badge = new KitCountBadge(0, m_bell);
    m_badge->setObjectName(QStringLiteral("desktop-notifications-badge"));
    // The badge covers a corner of the bell, and a press there must still reach the bell.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_bell);
    if (m_activity)
        connect(m_activity, &MemberActivity::changed, this, &DesktopWorkspaceHeader::showUnread);
    // Sets the first count, since the signal reports only later changes. Without an activity
    // object the count stays 0 and the badge hidden.
    showUnread();

    m_terminal = new QToolButton(this);
    m_terminal->setObjectName(QStringLiteral("desktop-open-terminal"));
    m_terminal->setIcon(glyphIcon(kHeaderTerminalGlyph, 16, dezThemeOf(this).primary()));
    m_terminal->setText(QStringLiteral("Open Terminal"));
    connect(m_terminal, &QToolButton::clicked, this, [this] {
        if (m_in.onOpenTerminal)
            m_in.onOpenTerminal();
    });
    row->addWidget(m_terminal);

    // A null result means there are no caption buttons to add, and the terminal button ends the
    // row.
    if (QWidget *caption = desktopCaptionButtons()) {
        caption->setParent(this);
        row->addWidget(caption);
    }
    // Comes last because it touches the title, search, clock and terminal button, which must all
    // exist.
    arrange();
}

// Builds the brand anew only when the name has to appear or disappear, as arrange asks at every
// step of a resize. The first call inserts it, later ones put the new one in the old one's place.
void DesktopWorkspaceHeader::replaceBrand(bool showName)
{
    if (m_brand && m_wordMark == showName)
        return;
    m_wordMark = showName;
    QWidget *brand = desktopBrand([this] {
        if (m_in.onMenu)
            m_in.onMenu();
    }, QStringLiteral("Kelvaro menu · notifications and features"), showName);
    brand->setObjectName(QStringLiteral("desktop-brand"));
    // The cast holds because the constructor installs a horizontal layout before the first call.
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (m_brand) {
        row->replaceWidget(m_brand, brand);
        // Deleted later, not at once, so a click of the old brand that led here can still return.
        m_brand->deleteLater();
    } else {
        brand->setParent(this);
        row->insertWidget(0, brand);
    }
    m_brand = brand;
}

void DesktopWorkspaceHeader::setInputs(DesktopHeaderInputs inputs)
{
    m_in = std::move(inputs);
    m_title->setText(m_in.title);
    // Whether onBack and onOpenTerminal are set decides if their buttons show, so new inputs need
    // a new arrangement even at the same width.
    arrange();
}

void DesktopWorkspaceHeader::showUnread()
{
    const int n = m_activity ? m_activity->unread() : 0;
    m_badge->setCount(n);
    m_badge->setVisible(n > 0);
    // Resized before it is moved, because the position depends on the width the new count needs. A
    // badge 16 wide ends up at x = 20 on the 36-pixel bell; one wider than the bell starts at 0.
    m_badge->resize(m_badge->sizeHint());
    m_badge->move(std::max(0, m_bell->width() - m_badge->width()), 0);
    m_bell->setToolTip(n < 1 ? QStringLiteral("Notifications") : QString::number(n) + QStringLiteral(" unread notifications"));
}

void DesktopWorkspaceHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// The limits are higher with a bot panel, which takes its share of the row. At a width of 1000
// without one, the brand's name, the wide search and the labelled terminal button show, but not
// the clock, which needs 1100. With a panel the name just fits and the terminal button is a bare
// icon.
void DesktopWorkspaceHeader::arrange()
{
    const int w = width();
    const bool bot = m_botHolder != nullptr;
    replaceBrand(w >= (bot ? 1000 : 760));
    m_back->setVisible(bool(m_in.onBack));
    // A long title is elided at about a quarter of the header, 260 pixels at a width of 1000, so
    // it cannot push the controls out.
    m_title->setMaximumWidth(std::max(0, int(0.26 * w)));
    m_search->setWide(w >= 860);
    m_clock->setVisible(w >= (bot ? 1440 : 1100));
    m_terminal->setVisible(bool(m_in.onOpenTerminal));
    const bool labelled = w >= (bot ? 1280 : 960);
    m_terminal->setToolButtonStyle(labelled ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    m_terminal->setAutoRaise(!labelled);
    // The labelled form is a compact filled button; the narrow one a plain icon button. A sheet set
    // again styles the button again, at every page opened and every step of a resize.
    const QString sheet = labelled ? QStringLiteral("QToolButton { background: %1; color: white; border: none;"
                                                    " border-radius: 8px; padding: 4px 10px; font-weight: 600; }")
                                         .arg(dezThemeOf(this).primary().name())
                                   : QString();
    if (m_terminal->styleSheet() != sheet)
        m_terminal->setStyleSheet(sheet);
    // White on the filled button, the primary colour on the plain one, where white could not stand
    // out from the header in a light theme.
    m_terminal->setIcon(glyphIcon(kHeaderTerminalGlyph, 16, labelled ? QColor(Qt::white) : dezThemeOf(this).primary()));
    m_terminal->setToolTip(labelled ? QString() : QStringLiteral("Open Terminal"));
    // The drag area is in no layout, so it follows the size here. It is lowered again because a
    // new brand may have joined the children.
    m_drag->setGeometry(rect());
    m_drag->lower();
}

// ---- jump list

DesktopJumpList::DesktopJumpList(QWidget *window, const DezStore *store,
                                 std::function<void(const DesktopDestination &)> choose, DesktopJumpRelay *relay)
    : QWidget(window)
    , m_store(store)
    , m_choose(std::move(choose))
    , m_relay(relay)
{
    setObjectName(QStringLiteral("desktop-jump"));
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("desktop-jump-card"));
    m_card->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(14, 10, 14, 10);
    auto *icon = new DezIcon(kHeaderSearchGlyph, 18, IconFont::lucide, m_card);
    icon->setMuted(true);
    fieldRow->addWidget(icon);
    m_field = new QLineEdit(m_card);
    m_field->setObjectName(QStringLiteral("desktop-jump-field"));
    m_field->setPlaceholderText(QStringLiteral("Search every screen"));
    m_field->setFrame(false);
    // The filter sees the arrows, Enter and Escape before the field does, so the list can be
    // steered while the focus stays in the text.
    m_field->installEventFilter(this);
    fieldRow->addWidget(m_field, 1);
    column->addLayout(fieldRow);
    column->addWidget(new KitDivider(KitInk::outline, 1, m_card));
    m_rows = new QWidget;
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(8, 8, 8, 0);
    m_rowLayout->setSpacing(2);
    // Made once and kept for the life of the list; rebuildRows shows it or hides it.
    m_empty = new DezText(QString(), TextRole::bodyMedium, m_rows);
    m_empty->setObjectName(QStringLiteral("desktop-jump-empty"));
    m_empty->setMuted(true);
    QScrollArea *scroll = transparentScrollArea(m_rows, m_card);
    scroll->setMaximumHeight(380);
    column->addWidget(scroll);
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        // The old index belonged to the old matches, so a new text starts again at the first row.
        m_selected = 0;
        rebuildRows();
    });
    // Watches the window so that the list can follow its size.
    window->installEventFilter(this);
    // The rows come before place, which fits the card's height to its content.
    rebuildRows();
    place();
    show();
    raise();
    m_field->setFocus();
}

// Worked out anew from the store and the field at each call, so no stored list can fall behind
// either of them.
QList<DesktopDestination> DesktopJumpList::matches() const
{
    return desktopJumpMatches(desktopDestinations(m_store), m_field->text());
}

std::optional<int> DesktopJumpList::highlighted() const
{
    const qsizetype m = matches().size();
    if (m == 0)
        return std::nullopt;
    // The matches may have become fewer since m_selected was set: an index of 5 with three matches
    // gives 2.
    return std::clamp<int>(m_selected, 0, int(m - 1));
}

void DesktopJumpList::move(int step)
{
    const int m = int(matches().size());
    if (m == 0)
        return;
    // Wraps at both ends. In C++ the remainder of a negative number is not positive, hence the
    // added m: with four matches, up from 0 gives (-1 + 4) % 4 = 3, and down from 3 gives 0.
    m_selected = ((m_selected + step) % m + m) % m;
    rebuildRows();
}

void DesktopJumpList::chooseHighlighted()
{
    const auto at = highlighted();
    if (!at)
        return; // nothing matches: the dialog stays
    // The matches are worked out again, but neither store nor text changed since highlighted(), so
    // the index still fits.
    choose(matches().at(*at));
}

// The list closes before the action runs, so the chosen page does not open underneath it. The
// action is copied first, to be independent of the list from then on.
void DesktopJumpList::choose(const DesktopDestination &destination)
{
    const auto action = m_choose;
    dismiss();
    if (action)
        action(destination);
}

// dismiss sets m_closed, so the relay is told from here only when the list goes away without it,
// for example together with its window.
DesktopJumpList::~DesktopJumpList()
{
    // Whoever waits for the dialog hears of it also when the window takes it away, once this
    // destruction is over.
    if (!m_closed && m_relay)
        QMetaObject::invokeMethod(m_relay, &DesktopJumpRelay::done, Qt::QueuedConnection);
}

void DesktopJumpList::dismiss()
{
    if (m_closed)
        return;
    // Set before the signals, so a handler that calls dismiss again returns at once and nobody is
    // told twice.
    m_closed = true;
    hide();
    Q_EMIT closed();
    if (m_relay)
        Q_EMIT m_relay->done();
    // The call may come from the field's key filter or from a row's click, both still running, so
    // the list must outlive it.
    deleteLater();
}

QString DesktopJumpList::emptyText() const
{
    // Asks whether the text would show if its container did, so the answer does not depend on the
    // window being on screen.
    return m_empty->isVisibleTo(m_rows) ? m_empty->text() : QString();
}

// Empties the layout and fills it again from the current matches, with the highlighted row drawn
// differently. It runs after each change of text and each step of the highlight.
void DesktopJumpList::rebuildRows()
{
    while (QLayoutItem *item = m_rowLayout->takeAt(0)) {
        // The stretch at the end has no widget, and the empty text is used again, so neither is
        // deleted as a row.
        if (item->widget() && item->widget() != m_empty)
            item->widget()->deleteLater();
        // takeAt hands the layout item over to the caller, so it is freed separately from its
        // widget.
        delete item;
    }
    const QList<DesktopDestination> found = matches();
    const auto at = highlighted();
    const DezTheme &theme = dezThemeOf(this);
    m_empty->setVisible(found.isEmpty());
    if (found.isEmpty()) {
        m_empty->setText(QStringLiteral("No screen matches “") + m_field->text() + QStringLiteral("”."));
        m_rowLayout->addWidget(m_empty);
    }
    for (int i = 0; i < found.size(); ++i) {
        // A copy, because the click handler below keeps it after the list of matches is gone.
        const DesktopDestination row = found.at(i);
        const bool lit = at && *at == i;
        auto *button = new QToolButton(m_rows);
        button->setObjectName(QStringLiteral("desktop-jump-") + row.title);
        button->setProperty("highlighted", lit);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Rows are taller where desktopPointer() does not hold, to give a larger target.
        button->setFixedHeight(desktopPointer() ? 36 : 44);
        button->setToolTip(row.title);
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(10, 0, 12, 0);
        line->setSpacing(10);
        auto *glyph = new DezIcon(row.icon.code, 17, row.icon.font, button);
        if (lit)
            glyph->setColour(theme.primary());
        else
            glyph->setMuted(true);
        auto *title = new DezText(row.title, TextRole::bodyMedium, button);
        title->setFit(DezText::Fit::elide);
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *group = new DezText(row.group, TextRole::labelSmall, button);
        group->setMuted(true);
        group->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // These parts lie on top of the button; letting the mouse through makes the whole row one
        // target for hovering and clicking.
        for (QWidget *part : {static_cast<QWidget *>(glyph), static_cast<QWidget *>(title), static_cast<QWidget *>(group)})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(glyph);
        line->addWidget(title, 1);
        line->addWidget(group);
        // The colour is written with its alpha in front, as the plain form of the name would drop
        // it and paint the row in full primary colour.
        if (lit)
            button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; }")
                                      .arg(withOpacity(theme.primary(), 0.09).name(QColor::HexArgb)));
        connect(button, &QToolButton::clicked, this, [this, row] { choose(row); });
        m_rowLayout->addWidget(button);
    }
    // Takes up the spare height, so a few matches stay at the top.
    m_rowLayout->addStretch();
}

// The card is 540 wide at most and leaves 16 pixels on each side of a small window: 1280 gives 540
// at x = 370, and 400 gives 368 at x = 16. The width is fixed before adjustSize, which then
// settles the height.
void DesktopJumpList::place()
{
    QWidget *window = parentWidget();
    setGeometry(window->rect());
    const int w = std::min(540, std::max(0, window->width() - 32));
    m_card->setFixedWidth(w);
    m_card->adjustSize();
    m_card->move((window->width() - w) / 2, 84);
}

bool DesktopJumpList::eventFilter(QObject *watched, QEvent *event)
{
    // The window already has its new size when this event arrives. The event is passed on
    // afterwards, so the window still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            move(1);
            // Returning true keeps the key from the field; keys not handled here go on to it as
            // ordinary typing.
            return true;
        case Qt::Key_Up:
            move(-1);
            return true;
        // Return is the main key and Enter the one on the number pad.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            chooseHighlighted();
            return true;
        case Qt::Key_Escape:
            dismiss();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopJumpList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Dims the window behind the card with black at an alpha of 71 out of 255.
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.28 * 255)));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(m_card->geometry()), 12, 12);
    painter.fillPath(card, dezThemeOf(this).surface());
}

void DesktopJumpList::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        dismiss(); // a click on the barrier closes without choosing
}

// Finishes once the list is closed, whether by a choice, by Escape, by a click beside the card or
// because the window went away. The arguments are taken by value where they must outlast the
// caller, and the context is used only before the wait.
QCoro::Task<> showDesktopJump(QWidget *context, std::function<void(const QString &, const QString &)> open,
                              std::function<void(int)> select, const DezStore *store)
{
    auto choose = [open, select](const DesktopDestination &destination) {
        // A destination with a page goes to select and any other to open; an empty callback leaves
        // the choice without effect.
        if (destination.page) {
            if (select)
                select(*destination.page);
        } else if (open && destination.route) {
            open(destination.title, *destination.route);
        }
    };
    // The relay lives in the coroutine's own frame, so the wait does not depend on the list, which
    // may be destroyed first.
    auto relay = std::make_unique<DesktopJumpRelay>();
    // The window becomes the parent and owner, and the list deletes itself when dismissed, so no
    // pointer is kept here.
    new DesktopJumpList(context->window(), store, std::move(choose), relay.get());
    co_await qCoro(relay.get(), &DesktopJumpRelay::done);
}

} // namespace dez

#include "moc_desktop_workspace.cpp"
