/*
 * Reads the signed-in member's inbox, filters it by category switch, raises a toast and a sound
 * for newly finished results, and schedules its own next read. A change of member in the store
 * leads to sessionChanged, which clears the former state and starts a debounced read. refresh
 * rearms a single-shot timer at its end, so polling is a chain of reads rather than a fixed tick.
 * A coroutine may resume after the member, the switches or the object itself has gone, so results
 * are checked against a QPointer, the owner and, for reads, a generation counter before they are
 * applied.
 */
#include "kelvaro_workspace/core/social/member_activity.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace dez {

namespace {

const QString kActivity = QStringLiteral("/api/activity");
const QString kPreferencesPath = QStringLiteral("/api/activity/preferences");
const QString kPushPath = QStringLiteral("/api/activity/push");
const QString kDelete = QStringLiteral("DELETE");
const QString kIdKey = QStringLiteral("id");

QJsonObject oneKey(const QString &key, const QJsonValue &value)
{
    QJsonObject object;
    object.insert(key, value);
    return object;
}
// Delay before a requested read. Each new request restarts it, so a burst of changes ends in one
// read.
constexpr int kDebounceMs = 500;
constexpr int kFreshToastMs = 6000;
constexpr int kLocalToastMs = 12000;
// Bound on the remembered revisions, not on the items shown. Past it the memory is rebuilt from
// the page just read.
constexpr int kMostSeen = 500;
constexpr int kMostMarked = 80;
// Five minutes. An item that stays in the working state without updates for longer no longer keeps
// the fast polling going.
constexpr qint64 kWorkingWindowMs = 300000;

// The whole part of a server number when it fits the type; none for a value outside it, which is
// read as if it were absent.
template<typename T>
std::optional<T> wholeNumber(const QJsonValue &value)
{
    // Fractions are cut towards zero, so an unread count of 2.7 is read as 2. A missing number and
    // one out of range both give none, which lets callers choose their fallback with value_or.
    const std::optional<double> n = number(value);
    if (!n)
        return std::nullopt;
    const double whole = std::trunc(*n);
    // The upper bound is tested as -lowest, exclusive, because the largest qint64 has no exact
    // double and would round up to 2^63. That value would then pass the test and overflow in the
    // cast. For int the accepted range is -2147483648 to 2147483647.
    constexpr double lowest = double(std::numeric_limits<T>::min()); // -2^k, exact as a double
    if (whole < lowest || whole >= -lowest)
        return std::nullopt;
    return T(whole);
}

// Falls back to 0, which is also what refresh assumes for an unseen id. An item without a readable
// revision is therefore never greater than what was seen and raises no toast.
qint64 revisionOf(const QJsonObject &item)
{
    return wholeNumber<qint64>(item.value(QLatin1StringView("revision"))).value_or(0);
}

QString idOf(const QJsonObject &item)
{
    return textValue(item.value(QLatin1StringView("id")));
}

QJsonObject markReadBody(const QList<QJsonObject> &items)
{
    // Both values go back exactly as the server sent them, without passing through revisionOf, so
    // a revision is not altered on the way. Of 120 items the first 80 are sent; mid also copes
    // with a shorter or empty list.
    QJsonArray marked;
    for (const QJsonObject &item : items.mid(0, kMostMarked))
        marked.append(QJsonObject{{QStringLiteral("id"), item.value(QLatin1StringView("id"))},
                                  {QStringLiteral("revision"), item.value(QLatin1StringView("revision"))}});
    return QJsonObject{{QStringLiteral("items"), marked}};
}

} // namespace

const QList<ActivityCategory> &activityCategories()
{
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid. The keys are matched against the server's category names and preference map,
    // while the titles and descriptions are only text.
    static const QList<ActivityCategory> categories{
        {QStringLiteral("trading"), QStringLiteral("Trade results"), QStringLiteral("Entries, closes and order results. Off by default."), false},
        {QStringLiteral("bots"), QStringLiteral("Bot status & settings"), QStringLiteral("Confirmed Start, Stop, selection and settings changes."), true},
        {QStringLiteral("setup"), QStringLiteral("Installation & removal"), QStringLiteral("Setup progress, completion and installation problems."), true},
        {QStringLiteral("connection"), QStringLiteral("Account connection"), QStringLiteral("Connection changes and reconnect problems."), true},
        {QStringLiteral("risk"), QStringLiteral("Risk & protection"), QStringLiteral("Risk Manager changes and protection warnings."), true},
        {QStringLiteral("billing"), QStringLiteral("Billing & membership"), QStringLiteral("Payments, membership and account slots."), true},
        {QStringLiteral("news_reminders"), QStringLiteral("News reminders"), QStringLiteral("USD news reminders 15 minutes before release."), true},
        {QStringLiteral("news_analysis"), QStringLiteral("News analysis ready"), QStringLiteral("Detailed XAUUSD impact analysis and conditional outlooks."), true},
        {QStringLiteral("account"), QStringLiteral("Account updates"), QStringLiteral("Account access and other workspace updates."), true},
        {QStringLiteral("social"), QStringLiteral("Followers, likes and replies"), QStringLiteral("Someone follows you, likes, answers, reposts or quotes your post, or mentions you."), true},
        {QStringLiteral("feed_posts"), QStringLiteral("New posts"), QStringLiteral("From the Kelvaro Team and from traders you follow."), true},
    };
    return categories;
}

namespace {
QHash<QString, bool> defaultPreferences()
{
    QHash<QString, bool> defaults;
    for (const ActivityCategory &category : activityCategories())
        defaults.insert(category.key, category.onByDefault);
    return defaults;
}

// Guards setNotificationPreference, so a key outside the catalogue is never sent to the server.
bool inCatalogue(const QString &key)
{
    for (const ActivityCategory &category : activityCategories())
        if (category.key == key)
            return true;
    return false;
}
} // namespace

MemberActivity::MemberActivity(DezStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_preferences(defaultPreferences())
{
    // Single shot, because refresh picks the next delay itself after each answer. A repeating
    // timer would ignore the back-off and fire during slow reads.
    m_refreshTimer.setSingleShot(true);
    m_toastTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { startDetached(refresh()); });
    connect(&m_toastTimer, &QTimer::timeout, this, &MemberActivity::dismissToast);
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &MemberActivity::didChangeAppLifecycleState);
    if (m_store) {
        connect(m_store, &DezStore::changed, this, &MemberActivity::sessionChanged);
        // The callback is held by the store's API object, which may outlive this one, so it
        // captures a guarded pointer instead of this.
        QPointer<MemberActivity> self(this);
        m_store->api()->setOnActivity([self] {
            if (self)
                self->refreshSoon();
        });
    }
    // Picks up a member who is already signed in, since no change signal will come for that. When
    // nobody is signed in the owner equals the initial empty one and the call returns without
    // emitting.
    sessionChanged();
}

DezStore *MemberActivity::store() const
{
    return m_store;
}

MemberActivity::~MemberActivity()
{
    dispose();
}

bool MemberActivity::phone() const
{
    // Background alerts exist on phones only; this program runs on the desktop.
    return !desktopPlatform();
}

void MemberActivity::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// Runs on every change of the store, not just on sign-in, so it must leave early when the owner is
// the same. Otherwise an unrelated change such as a theme switch would empty the inbox.
void MemberActivity::sessionChanged()
{
    if (m_disposed || !m_store)
        return;
    const QString owner = m_store->signedIn() ? m_store->owner() : QString();
    if (owner == m_owner)
        return;
    m_refreshTimer.stop();
    m_toastTimer.stop();
    m_toast.reset();
    m_owner = owner;
    // A read for the former member may still be waiting. Clearing the flag lets the new member's
    // read start at once, and the old one returns on the owner check without touching the flag
    // again.
    m_loading = false;
    m_pushMessage.clear();
    m_preferencesSaving = false;
    m_preferencesMessage.clear();
    // Also makes a pending read stale when the same member signs out and in again, a case in which
    // comparing owners alone would let the old answer through.
    ++m_generation;
    m_preferences = defaultPreferences();
    m_pushEnabled = false;
    m_pushToken.clear();
    m_items.clear();
    m_unread = 0;
    m_seenRevisions.clear();
    m_loadedOnce = false;
    m_error.reset();
    // The previous member's paging cursor, inbox state and offered categories are not the new one's.
    m_nextBefore.reset();
    m_enabled = true;
    m_offered.clear();
    if (!owner.isEmpty()) {
        refreshSoon();
        startDetached(restorePush()); // its failures only leave background alerts off
    }
    notify();
}

// Stops the polling while reads are not allowed and asks for a fresh page on return. Repeated
// states that give the same permission change nothing, so they don't postpone a read already
// scheduled.
void MemberActivity::didChangeAppLifecycleState(AppLifecycleState state)
{
    const bool allowed = workspaceReadsAllowed(state);
    if (allowed == m_readsAllowed || m_disposed)
        return;
    m_readsAllowed = allowed;
    m_refreshTimer.stop();
    if (allowed)
        refreshSoon();
}

void MemberActivity::refreshSoon()
{
    if (m_owner.isEmpty() || !m_readsAllowed || m_disposed)
        return;
    // start on a running timer begins it anew. The same timer carries the regular poll, so a
    // request made 2 seconds into a 15-second wait brings the next read forward to half a second
    // from now.
    m_refreshTimer.start(kDebounceMs);
}

bool MemberActivity::switchedOff(const QJsonObject &item) const
{
    return ActivityPage::switchedOff(m_preferences, item);
}

QHash<QString, bool> MemberActivity::preferencesFrom(const QJsonObject &answer) const
{
    return ActivityPage::switches(answer);
}

// A category the switches don't hold counts as on. An item of a kind this program does not know
// yet is thus shown rather than hidden.
bool ActivityPage::switchedOff(const QHash<QString, bool> &switches, const QJsonObject &item)
{
    const QString category = item.value(QLatin1StringView("category")).toString();
    return switches.contains(category) && !switches.value(category);
}

QHash<QString, bool> ActivityPage::switches(const QJsonObject &listed)
{
    QHash<QString, bool> built;
    for (const ActivityCategory &category : activityCategories()) {
        const QJsonValue value = listed.value(category.key);
        // Accepts a real boolean alone; a number, string or missing entry takes the default. Keys
        // outside the catalogue are dropped here but survive in the offered set.
        built.insert(category.key, value.isBool() ? value.toBool() : category.onByDefault);
    }
    return built;
}

ActivityPage ActivityPage::read(const QJsonObject &answer, const QHash<QString, bool> &current)
{
    ActivityPage page;
    const QJsonValue preferences = answer.value(QLatin1StringView("preferences"));
    if (preferences.isObject()) {
        const QJsonObject listed = preferences.toObject();
        const QStringList keys = listed.keys();
        page.offered = QSet<QString>(keys.cbegin(), keys.cend());
        page.preferences = switches(listed);
    }
    // Items are filtered with the switches of this same answer when it has them. Using the current
    // ones would show or hide the wrong items for one read after a change made on another device.
    const QHash<QString, bool> &inForce = page.preferences ? *page.preferences : current;
    for (const QJsonObject &item : objects(answer.value(QLatin1StringView("items"))))
        if (!switchedOff(inForce, item))
            page.items.append(item);
    const QJsonValue cursor = answer.value(QLatin1StringView("nextBefore"));
    page.nextBefore = cursor.isString() ? std::optional<QString>(cursor.toString()) : std::nullopt;
    page.unread = wholeNumber<int>(answer.value(QLatin1StringView("unread"))).value_or(0);
    // An absent or null flag is not equal to false, so the inbox counts as on unless the server
    // plainly says otherwise.
    page.enabled = answer.value(QLatin1StringView("enabled")) != QJsonValue(false);
    return page;
}

// Looks at the filtered items, so work in a switched-off category does not speed up the polling.
// An item without a readable update time doesn't count either.
bool ActivityPage::working(qint64 sinceMs) const
{
    for (const QJsonObject &item : items) {
        const std::optional<double> updated = number(item.value(QLatin1StringView("updated_at")));
        if (item.value(QLatin1StringView("state")).toString() == u"working" && updated && *updated > sinceMs)
            return true;
    }
    return false;
}

// Allows one read at a time. Its failures end up in m_error and never leave the coroutine, so
// callers such as the timer need no handling of their own.
QCoro::Task<> MemberActivity::refresh(bool older)
{
    if (m_loading || m_owner.isEmpty() || m_disposed || !m_readsAllowed || !m_store)
        co_return;
    QPointer<MemberActivity> self(this);
    const qint64 generation = m_generation;
    const QString owner = m_owner;
    m_loading = true;
    std::exception_ptr failure;
    try {
        std::optional<DezQuery> query;
        if (older && m_nextBefore)
            query = DezQuery{{QStringLiteral("before"), *m_nextBefore}};
        const QJsonObject answer = co_await m_store->api()->get(kActivity, query);
        // self comes first because the object may have been destroyed during the wait and no
        // member may be read then. A stale answer skips the whole block but still reaches the
        // common end below.
        if (self && !self->m_disposed && self->m_owner == owner && self->m_generation == generation) {
            ActivityPage read = ActivityPage::read(answer, m_preferences);
            if (read.preferences) {
                m_offered = read.offered;
                // Items of a category that was off were filtered out and never recorded as seen.
                // If it is now on, they would all look new, so this read only records them.
                if (*read.preferences != m_preferences)
                    m_loadedOnce = false; // changed switches: this read plays no sound
                m_preferences = *read.preferences;
            }
            const QList<QJsonObject> &page = read.items;
            if (!older && m_loadedOnce) {
                QList<QJsonObject> fresh;
                for (const QJsonObject &item : page) {
                    const QString state = item.value(QLatin1StringView("state")).toString();
                    const bool finished = state == u"success" || state == u"warning" || state == u"error";
                    // Compares with the last revision seen, or 0 for an unknown id. An item seen
                    // as working at revision 2 that comes back as a warning at revision 3 is
                    // fresh; the same item read again at 3 is not.
                    if (finished && revisionOf(item) > m_seenRevisions.value(idOf(item), 0)
                        && !m_store->chartAlertShownHere(idOf(item)))
                        fresh.append(item);
                }
                if (!fresh.isEmpty()) {
                    // One sound and one toast stand for the whole batch; the toast shows the first
                    // fresh item in page order. No notify is needed here, since the end of refresh
                    // sends it.
                    playDezSound(DezSound::notification);
                    startToast(fresh.first(), kFreshToastMs);
                }
            }
            // Must follow the comparison above, or nothing would ever be fresh. Older pages,
            // silent reads and unfinished items are recorded too, so they don't raise a toast
            // later at the same revision.
            for (const QJsonObject &item : page)
                m_seenRevisions.insert(idOf(item), revisionOf(item));
            if (m_seenRevisions.size() > kMostSeen) {
                m_seenRevisions.clear();
                for (const QJsonObject &item : page)
                    m_seenRevisions.insert(idOf(item), revisionOf(item));
            }
            if (older)
                m_items += page;
            else
                m_items = page;
            m_nextBefore = read.nextBefore;
            m_unread = read.unread;
            m_enabled = read.enabled;
            m_loadedOnce = true;
            m_error.reset();
            // updated_at is the server's time, so it is compared with the server-corrected clock.
            m_pollSeconds = read.working(DezTime::nowMillis() - kWorkingWindowMs) ? 3 : 15;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After a change of member the loading flag and the timer belong to the new member's read, so
    // this one leaves both alone.
    if (!self || self->m_owner != owner)
        co_return;
    if (failure && !m_disposed) {
        m_error = failureSentence(failure);
        // Starting from 15 the waits are 30, 60, 120 and then 120 again. From the fast pace of 3
        // the doubled 6 is raised to 15. The next applied answer sets the pace anew.
        m_pollSeconds = std::clamp(m_pollSeconds * 2, 15, 120);
    }
    m_loading = false;
    if (m_disposed)
        co_return;
    notify();
    m_refreshTimer.stop();
    // A generation that moved on means this answer was dropped, so the page is read again after
    // the short delay. A timer that ran out during the read found m_loading set and did nothing,
    // which is why the rearming has to happen here.
    if (m_readsAllowed)
        m_refreshTimer.start(m_generation == generation ? m_pollSeconds * 1000 : kDebounceMs);
}

QCoro::Task<> MemberActivity::markRead(QList<QJsonObject> items)
{
    if (!m_store)
        co_return;
    QPointer<MemberActivity> self(this);
    const QString owner = m_owner;
    const QJsonObject body = markReadBody(items);
    std::exception_ptr failure;
    try {
        co_await m_store->api()->patch(kActivity, body);
        // The server's answer is not used to change the items. The new unread count comes from
        // reading the inbox again, and only if the same member is still signed in.
        if (self && !self->m_disposed && self->m_owner == owner)
            co_await refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && !self->m_disposed && self->m_owner == owner) {
        m_error = failureSentence(failure);
        notify();
    }
}

bool MemberActivity::openConversation(const QJsonObject &data)
{
    // Both markers must be strings: the number 1 for "chat" does not match. Without either marker
    // a peer or room in the data is ignored.
    if (data.value(QLatin1StringView("chat")) != QJsonValue(QStringLiteral("1"))
        && data.value(QLatin1StringView("social")) != QJsonValue(QStringLiteral("mention")))
        return false;
    const QString peer = data.value(QLatin1StringView("peer")).toString();
    // A peer wins over a room, but a peer without a hook falls through to the room. False means
    // that nothing was opened and the caller may try another target.
    if (!peer.isEmpty() && onOpenPeer) {
        onOpenPeer(peer);
        return true;
    }
    const QString room = data.value(QLatin1StringView("room")).toString();
    if (!room.isEmpty() && onOpenRoom) {
        onOpenRoom(room);
        return true;
    }
    return false;
}

void MemberActivity::opened(const QJsonObject &data)
{
    if (openConversation(data))
        return;
    if (onOpenNotice && onOpenNotice(data))
        return;
    refreshSoon();
    if (onOpenInbox)
        onOpenInbox();
}

QCoro::Task<> MemberActivity::setNotificationPreference(QString category, bool on)
{
    if (m_disposed || m_preferencesSaving || m_owner.isEmpty() || !inCatalogue(category) || !m_store)
        co_return;
    QPointer<MemberActivity> self(this);
    const QString owner = m_owner;
    m_preferencesSaving = true;
    m_preferencesMessage.clear();
    // Announces the saving state before the wait, so views can block a second switch. Calls made
    // meanwhile return at once.
    notify();
    std::exception_ptr failure;
    try {
        const QJsonObject answer =
            co_await m_store->api()->patch(kPreferencesPath, oneKey(category, on));
        if (self && !self->m_disposed && self->m_owner == owner) {
            // The server has to repeat the requested value. If false was asked for and the answer
            // says true or leaves the category out, the throw ends in the handler below and
            // switches and items stay as they were.
            const QJsonValue preferences = answer.value(QLatin1StringView("preferences"));
            if (!preferences.isObject() || preferences.toObject().value(category) != QJsonValue(on))
                throw Failure(QStringLiteral("Notification preferences were not confirmed. Please retry."));
            ++m_generation; // a read in flight now applies nothing
            // Makes the next read silent, for a category just turned on brings items whose
            // revisions were never recorded.
            m_loadedOnce = false;
            m_preferences = preferencesFrom(preferences.toObject());
            // Hides the items of a category just turned off at once. Those of one turned on are
            // not held here and arrive with the read requested below.
            m_items.removeIf([this](const QJsonObject &item) { return switchedOff(item); });
            m_preferencesMessage = QStringLiteral("Saved across your devices.");
            refreshSoon();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After a change of member the saving flag was already reset and may now stand for the new
    // member's own request, so it is not touched.
    if (!self || self->m_disposed || self->m_owner != owner)
        co_return;
    if (failure)
        m_preferencesMessage = failureSentence(failure);
    m_preferencesSaving = false;
    notify();
}

// Nine categories are listed in any case. A server that names "social" but not "feed_posts" gives
// ten, still in catalogue order.
QList<ActivityCategory> MemberActivity::offeredChoices() const
{
    QList<ActivityCategory> offered;
    for (const ActivityCategory &category : activityCategories())
        if ((category.key != u"social" && category.key != u"feed_posts") || m_offered.contains(category.key))
            offered.append(category);
    return offered;
}

QCoro::Task<> MemberActivity::enablePush(bool requestPermission)
{
    Q_UNUSED(requestPermission);
    if (m_pushBusy || m_owner.isEmpty() || m_disposed)
        co_return;
    if (!phone()) {
        m_pushMessage = QStringLiteral("Use the iPhone, Android or web app for background alerts.");
        notify();
        co_return;
    }
    // No phone build exists: the registration with a phone push service is not part of this program.
}

QCoro::Task<> MemberActivity::disablePush()
{
    if (!m_store)
        co_return;
    QPointer<MemberActivity> self(this);
    // Held apart from this object, so the server registration is still removed if the activity is
    // destroyed during the first wait. Only the fields set afterwards need self.
    QPointer<DezStore> store = m_store;
    try {
        co_await store->saveNotificationEnabled(false);
        if (!store)
            co_return;
        if (const std::optional<QString> device = store->api()->pushDeviceId()) {
            const DezRequestOptions forget{oneKey(kIdKey, *device), {}, {}};
            co_await store->api()->request(kDelete, kPushPath, forget);
        }
        if (!self)
            co_return;
        m_pushEnabled = false;
        m_pushToken.clear();
        m_pushMessage = QStringLiteral("Background alerts disabled on this phone.");
    } catch (...) {
        if (self)
            m_pushMessage = failureSentence(std::current_exception());
    }
    if (self)
        notify();
}

QCoro::Task<> MemberActivity::restorePush()
{
    if (!m_store)
        co_return;
    QPointer<MemberActivity> self(this);
    const QString owner = m_owner;
    const QJsonObject preferences = co_await m_store->preferences()->read();
    if (!self || !m_store)
        co_return;
    const QString device = preferences.value(QLatin1StringView("notificationDeviceId")).toString();
    // The id belongs to the device rather than to a member, so it is handed over before the owner
    // is checked. What follows applies just to the member the read was started for.
    if (!device.isEmpty())
        m_store->api()->setPushDeviceId(device);
    if (m_disposed || m_owner != owner)
        co_return;
    if (!device.isEmpty()) {
        if (preferences.value(QLatin1StringView("notificationsEnabled")) != QJsonValue(false))
            co_await enablePush(false);
        co_return;
    }
    // Without a registration nothing starts on its own: on the desktop background alerts are
    // never started without the member.
    if (phone() && preferences.value(QLatin1StringView("notificationsAsked")) != QJsonValue(true)
        && !m_store->notificationAsked() && preferences.value(QLatin1StringView("notificationsEnabled")) != QJsonValue(false))
        co_await enablePush();
}

// Replaces a toast still on screen and starts its time anew. It emits nothing, so the caller has
// to notify.
void MemberActivity::startToast(QJsonObject toast, int ms)
{
    m_toast = std::move(toast);
    m_toastTimer.start(ms);
}

// Shows a message made by this program itself. It adds nothing to the items or the unread count,
// and the "local" mark lets views tell it from a server item.
void MemberActivity::announce(const QString &title, const QString &body)
{
    if (m_disposed)
        return;
    startToast(QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("body"), body}, {QStringLiteral("local"), true}},
               kLocalToastMs);
    notify();
}

void MemberActivity::dismissToast()
{
    if (m_disposed)
        return;
    m_toast.reset();
    notify();
}

// May be called more than once; the destructor calls it as well. The flag is set first so that
// coroutines still waiting apply nothing when they resume, while the last items stay readable.
void MemberActivity::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_refreshTimer.stop();
    m_toastTimer.stop();
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
    if (m_store) {
        disconnect(m_store, nullptr, this, nullptr);
        m_store->api()->setOnActivity({});
    }
}

} // namespace dez

#include "moc_member_activity.cpp"
