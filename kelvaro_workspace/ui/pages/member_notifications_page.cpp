/*
 * Turns the activity's items into a scrolling list of cards and carries out what a press on them
 * asks for. The free functions judge single items and billing data from their JSON alone; the page
 * adds the filter and the calls to the activity and the store. A filter choice, the preferences
 * button and the activity's changed signal each end in rebuild(), which reads the state afresh and
 * replaces the whole body of the scroll area. Requests are started detached, and the page redraws
 * when the activity reports a change. Both the activity and the store are held weakly, so handlers
 * test them before use.
 */
#include "kelvaro_workspace/ui/pages/member_notifications_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/pages/tap_card.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

// The pointer is a parameter because a coroutine keeps its parameters in its own frame, while a
// coroutine lambda's captures would live only as long as the lambda object. When the activity is
// already gone, the task simply finishes.
QCoro::Task<> refreshInbox(QPointer<MemberActivity> activity)
{
    if (activity)
        co_await activity->refresh();
}

constexpr char32_t kSettingsGlyph = 0xE8B8;     // Material "settings"
constexpr char32_t kMarkReadGlyph = 0xE877;     // Material "done_all"
constexpr char32_t kNotificationsGlyph = 0xE7F4; // Material "notifications"
constexpr char32_t kWorkingGlyph = 0xE863;      // Material "autorenew"
constexpr char32_t kAlertGlyph = 0xE002;        // Material "warning"
constexpr char32_t kDoneGlyph = 0xE86C;         // Material "check_circle"

const QString kOverview = QStringLiteral("/app/overview");

std::optional<double> revisionOf(const QJsonValue &value)
{
    return number(value);
}

// A state without a case of its own, such as "working" or an absent one, takes the accent blue.
QColor stateColour(const QString &state)
{
    if (state == u"error")
        return argb(tone::lossRed);
    if (state == u"warning")
        return argb(tone::orange);
    if (state == u"success")
        return argb(tone::gainGreen);
    return argb(tone::accentBlue);
}

DezText *line(const QString &text, TextRole role, const QString &name = {})
{
    auto *t = new DezText(text, role);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

} // namespace

// With own accounts acc-1 and acc-2 and acc-1 in use, an item naming acc-2 yields a switch, while
// acc-1, acc-9 or no account leaves target.account unset. The path is decided separately, so an
// item with an unusable href can still switch the account and then open the overview.
NoticeTarget noticeTarget(const QJsonObject &item, const QStringList &ownAccounts, const QString &currentAccount)
{
    NoticeTarget target;
    const QString account = item.value(u"account_id").toString();
    if (!account.isEmpty() && account != currentAccount && ownAccounts.contains(account))
        target.account = account;
    // Only a page of the workspace; anything else (another site, a file, a bare word) opens the
    // overview instead.
    const QString href = item.value(u"href").toString();
    target.path = isWorkspacePath(href) ? href : kOverview;
    return target;
}

// Entries whose id reads as empty are left out, so an item without an account can never match one
// of them. Billing data without accounts gives an empty list.
QStringList ownAccountIds(const QJsonObject &billing)
{
    QStringList ids;
    for (const QJsonObject &account : objects(billing.value(u"accounts"))) {
        const QString id = textValue(account.value(u"id"), QString());
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

// Any difference counts, not only a higher revision. Revision 3 with read revision 1 is unread,
// and so is revision 2 with no read revision, because an empty optional never equals a filled one.
// When both are missing they compare equal and the item counts as read.
bool noticeUnread(const QJsonObject &item)
{
    return revisionOf(item.value(u"revision")) != revisionOf(item.value(u"read_revision"));
}

// A filter name that is not recognised shows everything, just as "All" does. "Needs attention"
// looks at the state alone, so a warning stays listed after it has been read.
bool noticeShown(const QJsonObject &item, const QString &filter)
{
    if (filter == u"Unread")
        return noticeUnread(item);
    if (filter == u"Needs attention") {
        const QString state = item.value(u"state").toString();
        return state == u"warning" || state == u"error";
    }
    return true;
}

// The time is in milliseconds, and a missing one counts as 0, which reads "1/1 · 07:00" at UTC+7.
// Hour and minute are padded to two digits, month and day are not.
QString noticeTimeLine(const QJsonObject &item)
{
    const QDateTime at = cambodiaFromMillis(number(item.value(u"updated_at")).value_or(0));
    return QStringLiteral("%1/%2 · %3:%4  ·  View details")
        .arg(at.date().month())
        .arg(at.date().day())
        .arg(at.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(at.time().minute(), 2, 10, QLatin1Char('0'));
}

MemberNotificationsPage::MemberNotificationsPage(MemberActivity *activity, DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_activity(activity)
    , m_store(store)
{
    setObjectName(QStringLiteral("member-notifications"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 8, 24, 4);
    barRow->addStretch(1);
    auto *prefs = new QToolButton;
    prefs->setObjectName(QStringLiteral("notification-preferences"));
    prefs->setToolTip(QStringLiteral("Notification preferences"));
    prefs->setIcon(glyphIcon(kSettingsGlyph, 20, argb(tone::accentBlue), IconFont::material));
    prefs->setAutoRaise(true);
    // This button sits in the bar, outside the body that rebuild() replaces, so it may rebuild
    // directly from its own click.
    connect(prefs, &QToolButton::clicked, this, [this] { setCategoriesShown(!m_categories); });
    barRow->addWidget(prefs);
    m_markRead = new QPushButton;
    m_markRead->setObjectName(QStringLiteral("notification-mark-read"));
    m_markRead->setToolTip(QStringLiteral("Mark visible notifications read"));
    m_markRead->setIcon(glyphIcon(kMarkReadGlyph, 20, argb(tone::accentBlue), IconFont::material));
    m_markRead->setFlat(true);
    // The items are worked out at the moment of the press, so only those that pass the filter then
    // in force are marked.
    connect(m_markRead, &QPushButton::clicked, this, [this] {
        if (m_activity)
            startDetached(m_activity->markRead(visibleItems()));
    });
    barRow->addWidget(m_markRead);
    outer->addWidget(bar);
    m_scroll = transparentScrollArea(new QWidget, this);
    outer->addWidget(m_scroll, 1);
    // Attached to the scroll area itself, which stays for the life of the page while rebuild()
    // swaps the widget inside it.
    m_pull = new PullRefresh(m_scroll, [guarded = QPointer(activity)] { return refreshInbox(guarded); });
    if (activity) {
        // Connected before the first read so that no change it reports is missed. The mark-read
        // button and the scroll area must already exist here, since rebuild() uses both.
        connect(activity, &MemberActivity::changed, this, &MemberNotificationsPage::rebuild);
        startDetached(activity->refresh());
    }
    // Draws the first state without waiting for the read; with no activity the body stays empty
    // and the mark-read button is disabled.
    rebuild();
}

// Rebuilds even when the filter stays the same: pressing the chip already in use unchecks it, and
// the newly built chip gets its mark back.
void MemberNotificationsPage::setFilter(const QString &filter)
{
    m_filter = filter;
    rebuild();
}

void MemberNotificationsPage::setCategoriesShown(bool shown)
{
    m_categories = shown;
    rebuild();
}

// Keeps the activity's order. The list shown and the mark-read button both draw on this, so a
// press marks what the filter shows. It is empty once the activity is gone.
QList<QJsonObject> MemberNotificationsPage::visibleItems() const
{
    QList<QJsonObject> shown;
    if (!m_activity)
        return shown;
    for (const QJsonObject &item : m_activity->items()) {
        if (noticeShown(item, m_filter))
            shown.append(item);
    }
    return shown;
}

// The item is marked read first, wherever the press leads. Then the first taker ends the matter: a
// conversation, the onOpenNotice hook if one is set, and only after those a workspace page.
void MemberNotificationsPage::openItem(const QJsonObject &item)
{
    if (!m_activity)
        return;
    startDetached(m_activity->markRead({item}));
    const QJsonObject data = object(item.value(u"data"));
    if (m_activity->openConversation(data))
        return;
    if (m_activity->onOpenNotice && m_activity->onOpenNotice(item))
        return;
    if (!m_store)
        return;
    // Uses the billing data the store already holds and does not wait for a load. Without it the
    // list of own accounts is empty, so no switch can happen, but the page still opens.
    const std::optional<QJsonObject> billing = m_store->resource(QStringLiteral("billing"))->data();
    const NoticeTarget target = noticeTarget(item, billing ? ownAccountIds(*billing) : QStringList{}, m_store->accountId());
    // The switch comes before the page is opened, so that the page starts out under the account
    // the item belongs to.
    if (target.account)
        m_store->setAccount(*target.account);
    startDetached(openWorkspace(this, m_store, QStringLiteral("Account update"), target.path));
}

void MemberNotificationsPage::rebuild()
{
    const QList<QJsonObject> shown = visibleItems();
    // The button is not part of the body being rebuilt, so its state has to be brought up to date
    // here.
    m_markRead->setEnabled(!shown.isEmpty());
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 26);
    column->setSpacing(12);
    if (m_activity) {
        if (m_categories)
            column->addWidget(categoryCard());
        column->addWidget(alertsCard());
        QList<QWidget *> chipList;
        for (const QString &filter : {QStringLiteral("All"), QStringLiteral("Unread"), QStringLiteral("Needs attention")}) {
            auto *chip = new QPushButton(filter);
            chip->setObjectName(QStringLiteral("notification-filter-") + filter);
            chip->setCheckable(true);
            chip->setChecked(filter == m_filter);
            // setFilter() rebuilds the list and thereby deletes this chip. The queued call lets
            // the chip's own click finish first, and Qt drops it if the page is destroyed in the
            // meantime.
            connect(chip, &QPushButton::clicked, this, [this, filter] {
                QMetaObject::invokeMethod(this, [this, filter] { setFilter(filter); }, Qt::QueuedConnection);
            });
            chipList.append(chip);
        }
        // The chips wrap onto a further line when the page is narrow.
        column->addWidget(kitWrapRow(chipList, 6, 6));
        // The error card is added above the items and does not replace them, so what was read
        // earlier remains usable.
        if (m_activity->error()) {
            auto *retry = new QPushButton(QStringLiteral("Retry"));
            retry->setFlat(true);
            connect(retry, &QPushButton::clicked, this, [this] {
                if (m_activity)
                    startDetached(m_activity->refresh());
            });
            auto *errorBody = new QWidget;
            auto *errorRow = new QHBoxLayout(errorBody);
            errorRow->setContentsMargins(0, 0, 0, 0);
            errorRow->addWidget(line(*m_activity->error(), TextRole::bodyMedium, QStringLiteral("notification-error")), 1);
            errorRow->addWidget(retry);
            column->addWidget(new GlassCard(errorBody));
        }
        if (shown.isEmpty()) {
            auto *empty = new QWidget;
            empty->setObjectName(QStringLiteral("notification-empty"));
            auto *c = new QVBoxLayout(empty);
            c->setContentsMargins(0, 40, 0, 40);
            c->setSpacing(8);
            auto *icon = new DezIcon(kNotificationsGlyph, 34, IconFont::material);
            icon->setMuted(true);
            c->addWidget(icon, 0, Qt::AlignHCenter);
            // Loading takes precedence over the other two titles. The title for an enabled inbox
            // also appears when items exist but the filter hides them all, for example "Unread"
            // with everything read.
            const QString title = m_activity->loading()   ? QStringLiteral("Loading updates…")
                                  : m_activity->enabled() ? QStringLiteral("You’re all caught up")
                                                          : QStringLiteral("Notifications are getting ready");
            auto *t = line(title, TextRole::titleMedium, QStringLiteral("notification-empty-title"));
            t->setAlignment(Qt::AlignHCenter);
            c->addWidget(t);
            auto *more = line(QStringLiteral("Updates from your selected notification categories appear here."), TextRole::bodySmall);
            more->setAlignment(Qt::AlignHCenter);
            more->setMuted(true);
            c->addWidget(more);
            column->addWidget(empty);
        }
        for (const QJsonObject &item : shown)
            column->addWidget(itemCard(item));
        // Does not depend on the filter's result: even when no item passes, the button remains, so
        // further items can be fetched and may match.
        if (m_activity->nextBefore()) {
            auto *older = new QPushButton(QStringLiteral("Older updates"));
            older->setObjectName(QStringLiteral("notification-older"));
            older->setFlat(true);
            connect(older, &QPushButton::clicked, this, [this] {
                if (m_activity)
                    startDetached(m_activity->refresh(true));
            });
            column->addWidget(older, 0, Qt::AlignHCenter);
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    // Read before the swap, because setWidget() deletes the old body and the new one brings its
    // own range. setValue() keeps within the bar's range at that moment, so an offset beyond it is
    // cut to the maximum.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    m_scroll->setWidget(body); // the old list goes with it
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Unread shows in two ways, a heavier title and a dot at the right edge, both from the one
// noticeUnread() result.
QWidget *MemberNotificationsPage::itemCard(const QJsonObject &item)
{
    const QString state = item.value(u"state").toString();
    const QColor colour = stateColour(state);
    const bool unread = noticeUnread(item);
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *chip = new QWidget;
    chip->setFixedSize(34, 34);
    // Qt style sheets take alpha from 0 to 255 here, so 26 gives roughly a tenth of the state's
    // colour as a tint behind the icon.
    chip->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,26); border-radius: 9px;")
                            .arg(colour.red()).arg(colour.green()).arg(colour.blue()));
    auto *chipLayout = new QVBoxLayout(chip);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    // Only "working", "warning" and "error" have glyphs of their own. An unknown state therefore
    // shows the check mark in blue, while "success" shows it in green.
    auto *icon = new DezIcon(state == u"working" ? kWorkingGlyph
                             : state == u"warning" || state == u"error" ? kAlertGlyph
                                                                       : kDoneGlyph,
                             18, IconFont::material);
    icon->setColour(colour, true);
    chipLayout->addWidget(icon, 0, Qt::AlignCenter);
    row->addWidget(chip, 0, Qt::AlignTop);
    auto *lines = new QWidget;
    auto *c = new QVBoxLayout(lines);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(3);
    // A login marks the item as belonging to a trading account and gives a line such as "#1234 ·
    // Demo"; without one the server is not shown either.
    const QString login = item.value(u"login").toString();
    c->addWidget(line(login.isEmpty() ? QStringLiteral("Your workspace")
                                      : u'#' + login + QStringLiteral(" · ") + item.value(u"server").toString(),
                      TextRole::labelSmall));
    auto *title = line(item.value(u"title").toString(), TextRole::titleSmall, QStringLiteral("notification-title"));
    title->setWeight(unread ? 700 : 500);
    c->addWidget(title);
    c->addWidget(line(item.value(u"body").toString(), TextRole::bodySmall));
    auto *when = line(noticeTimeLine(item), TextRole::labelSmall);
    when->setColour(argb(tone::accentBlue), true);
    c->addWidget(when);
    row->addWidget(lines, 1);
    if (unread) {
        auto *dot = new QWidget;
        dot->setObjectName(QStringLiteral("notification-unread"));
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background: #2864ED; border-radius: 4px;"));
        row->addWidget(dot, 0, Qt::AlignVCenter);
    }
    // The card keeps its own copy of the item, so the press does not depend on the activity still
    // listing it. The call is queued because openItem() marks the item read, and the rebuild that
    // follows deletes this card.
    auto *card = new TapCard(body, [this, item] {
        QMetaObject::invokeMethod(this, [this, item] { openItem(item); }, Qt::QueuedConnection);
    });
    card->setObjectName(QStringLiteral("notification-item"));
    return card;
}

// Reads m_activity without a check, so it may be called only while the activity exists; rebuild()
// sees to that.
QWidget *MemberNotificationsPage::categoryCard()
{
    auto *body = new QWidget;
    auto *c = new QVBoxLayout(body);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    c->addWidget(line(QStringLiteral("Choose your notifications"), TextRole::titleMedium));
    auto *applies = line(QStringLiteral("Applies to your inbox and alerts on all devices. Trade history stays in Terminal and History."),
                         TextRole::bodySmall);
    applies->setMuted(true);
    c->addWidget(applies);
    // While a save is running all the switches are disabled, so a second choice cannot overtake
    // the first.
    const bool saving = m_activity->preferencesSaving();
    for (const ActivityCategory &category : m_activity->offeredChoices()) {
        auto *toggle = new QCheckBox(category.title);
        toggle->setObjectName(QStringLiteral("notification-choice-") + category.key);
        // Set before the handler is connected. In the other order, filling in a stored choice
        // would emit toggled and send a save on each rebuild. A category without a stored
        // preference counts as off.
        toggle->setChecked(m_activity->preferences().value(category.key, false));
        toggle->setEnabled(!saving);
        connect(toggle, &QCheckBox::toggled, this, [this, key = category.key](bool on) {
            if (m_activity)
                startDetached(m_activity->setNotificationPreference(key, on));
        });
        c->addWidget(toggle);
        auto *description = line(category.description, TextRole::bodySmall);
        description->setMuted(true);
        c->addWidget(description);
    }
    // One line serves three purposes: a running save comes first, then the activity's message, and
    // the standing hint only when there is neither.
    const QString closing = saving ? QStringLiteral("Saving…")
                            : m_activity->preferencesMessage().isEmpty()
                                ? QStringLiteral("Saves automatically. Trade results are off by default.")
                                : m_activity->preferencesMessage();
    c->addWidget(line(closing, TextRole::labelSmall, QStringLiteral("notification-preferences-line")));
    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("notification-category-settings"));
    return card;
}

// Needs a live activity, as categoryCard() does. Whether alerts are on decides both the "On" mark
// and which of the two buttons is built.
QWidget *MemberNotificationsPage::alertsCard()
{
    auto *body = new QWidget;
    auto *c = new QVBoxLayout(body);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(new DezIcon(kNotificationsGlyph, 20, IconFont::material));
    headRow->addWidget(line(QStringLiteral("Background alerts"), TextRole::titleMedium), 1);
    if (m_activity->pushEnabled())
        headRow->addWidget(line(QStringLiteral("On"), TextRole::labelLarge));
    c->addWidget(head);
    c->addWidget(line(QStringLiteral("Your selected notifications, even outside Dez."), TextRole::bodySmall));
    const bool busy = m_activity->pushBusy();
    QPushButton *button = nullptr;
    if (m_activity->pushEnabled()) {
        button = new QPushButton(QStringLiteral("Disable background alerts"));
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_activity)
                startDetached(m_activity->disablePush());
        });
    } else {
        // Only this branch changes its caption while busy; a busy disable button keeps its text
        // and is merely greyed out.
        button = new QPushButton(glyphIcon(kNotificationsGlyph, 18, argb(tone::accentBlue), IconFont::material),
                                 busy ? QStringLiteral("Setting up…") : QStringLiteral("Enable background alerts"));
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_activity)
                startDetached(m_activity->enablePush());
        });
    }
    // Both variants share one name, so a lookup finds the button whichever state the alerts are
    // in.
    button->setObjectName(QStringLiteral("notification-push"));
    button->setEnabled(!busy);
    c->addWidget(button, 0, Qt::AlignLeft);
    if (!m_activity->pushMessage().isEmpty())
        c->addWidget(line(m_activity->pushMessage(), TextRole::labelSmall, QStringLiteral("notification-push-message")));
    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("notification-alert-settings"));
    return card;
}

} // namespace dez

#include "moc_member_notifications_page.cpp"
