// The store's device preferences: one map, written whole after every change.
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// This key holds one object per member id. The three keys below differ in scope: the layout and
// the trade panel lie at the top level and belong to the device, while the presets lie inside a
// member's entry.
const QString kMembers = QStringLiteral("members");
const QString kDesktopLayout = QStringLiteral("desktopLayout");
const QString kChartTradePanel = QStringLiteral("chartTradePanel");
const QString kBotPresets = QStringLiteral("botPresets");
// Used when no number is kept. It lies inside the 0.25 to 0.65 that kept shares are clamped to.
constexpr double kDefaultStudioShare = 0.42;
// Five minutes. noteChartAlert drops entries older than this, and chartAlertShownHere wants them
// strictly younger, so an entry aged exactly 300000 ms is still held but no longer counts.
constexpr qint64 kChartAlertMemoryMs = 300000;

// The arguments are taken by value because the coroutine's frame has to own them across the
// suspension. The change is applied to the map that update hands in, not to the one this store
// last saw.
QCoro::Task<> writePreferences(std::shared_ptr<DevicePreferences> preferences, QJsonObject before, QJsonObject after)
{
    auto writing = preferences->update([before, after](QJsonObject stored) {
        return mergePreferenceChanges(std::move(stored), before, after);
    });
    co_await std::move(writing);
}

// Lets a caller wait for the end of a task without having to handle its outcome.
QCoro::Task<> withoutFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Swallowed on purpose: the next change writes the store's whole map again.
    }
}

// For functions that return a task without being coroutines themselves and find nothing to do, as
// savePushConfig does.
QCoro::Task<> completed()
{
    co_return;
}

QString text(const QJsonValue &value)
{
    return textValue(value, QString());
}

// The map with `key` set in the owner's entry of "members".
void setMemberValue(QJsonObject &map, const QString &owner, const QString &key, const QJsonValue &value)
{
    // QJsonObject hands out copies, so the members and the entry are taken out, changed and put
    // back from the inside outwards. Leaving out either of the last inserts would lose the change.
    // Other members and other keys of the entry stay.
    QJsonObject members = object(map.value(kMembers));
    QJsonObject entry = object(members.value(owner));
    entry.insert(key, value);
    members.insert(owner, entry);
    map.insert(kMembers, members);
}

// Product and name alone identify a preset. Two presets that differ in any other field count as
// the same one, which is what lets a save replace an older copy.
bool samePreset(const QJsonObject &a, const QJsonObject &b)
{
    return sameJson(a.value(QStringLiteral("product")), b.value(QStringLiteral("product")))
        && sameJson(a.value(QStringLiteral("name")), b.value(QStringLiteral("name")));
}

QList<QJsonObject> presetsWithout(QList<QJsonObject> presets, const QJsonObject &preset)
{
    presets.removeIf([&preset](const QJsonObject &kept) { return samePreset(kept, preset); });
    return presets;
}

// The ids that botInUse may report. Any other id, the empty one included, counts as no bot in use.
bool hostedBot(const QString &id)
{
    return id == u"tavio-quick-scalp" || id == u"tavio-semi-auto" || id == u"tressane";
}

// A fraction from 0 to 1, as the chart trade panel keeps its place.
std::optional<double> fraction(const QJsonValue &value)
{
    // Both ends are allowed. A value outside is refused and not clamped: 1.5 gives nothing, not 1.
    const std::optional<double> n = number(value);
    if (!n || *n < 0 || *n > 1)
        return std::nullopt;
    return n;
}

// Anything but a readable string gives nothing, and restoreMemberPreferences then leaves m_month
// as it was.
std::optional<QDate> storedMonth(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (time.isValid())
        return time.date(); // the date as written, whatever its offset
    const QDate date = QDate::fromString(value.toString(), Qt::ISODate);
    if (date.isValid())
        return date;
    return std::nullopt;
}

} // namespace

// Returns a copy, empty while nobody is signed in. Changing it does not touch the store;
// setMemberValue does that.
QJsonObject DezStore::memberPreferences() const
{
    const QString who = owner();
    if (who.isEmpty())
        return QJsonObject();
    return object(object(m_preferenceMap.value(kMembers)).value(who));
}

// The map is a snapshot taken at the call, so later changes wait for their own write. The base
// moves on before the write runs, so the next queued write compares with this map. If the base has
// glassLevel 1 and the map adds dark, only dark is merged, and a glassLevel stored by another
// store meanwhile survives.
QCoro::Task<> DezStore::queuePreferenceWrite(QJsonObject map)
{
    if (m_disposed)
        co_return; // a store that was let go changes nothing any more
    QPointer<DezStore> self(this);
    // Only what this store changed is written: other stores change the same entry.
    const QJsonObject before = std::exchange(m_preferenceBase, map);
    // The lambda captures this pointer and the two maps but not the store, so the write itself
    // touches no member.
    auto preferences = m_preferences;
    auto queued = m_preferenceWrite.run<void>([preferences, before, map] { return writePreferences(preferences, before, map); });
    try {
        co_await std::move(queued);
    } catch (...) {
        if (self)
            self->m_preferenceBase = QJsonObject(); // the next write carries every key again
        throw;
    }
}

// Copies the fields into m_preferenceMap and must run before a write is queued, since the write
// takes the map as it is then. Keys not named here stay as they are. While signed out, just the
// device-wide keys are refreshed.
void DezStore::fillPreferenceMap()
{
    m_preferenceMap.insert(QStringLiteral("dark"), m_dark);
    m_preferenceMap.insert(QStringLiteral("glassLevel"), m_glassLevel);
    m_preferenceMap.insert(QStringLiteral("sounds"), m_sounds);
    m_preferenceMap.insert(QStringLiteral("soundVoice"), m_soundVoice);
    const QString who = owner();
    if (who.isEmpty())
        return;
    QJsonObject members = object(m_preferenceMap.value(kMembers));
    QJsonObject entry = object(members.value(who));
    entry.insert(QStringLiteral("accountId"), m_accountId);
    entry.insert(QStringLiteral("assistantLanguage"), m_assistantLanguage);
    entry.insert(QStringLiteral("period"), reviewPeriodName(m_homePeriod));
    entry.insert(QStringLiteral("selectedBot"), m_selectedBot);
    // One bot is remembered per account. The plain selectedBot above serves as the fallback for an
    // account without a bot of its own.
    QJsonObject accountBots = object(entry.value(QStringLiteral("accountBots")));
    if (!m_accountId.isEmpty())
        accountBots.insert(m_accountId, m_selectedBot);
    entry.insert(QStringLiteral("accountBots"), accountBots);
    entry.insert(QStringLiteral("month"), m_month.toString(Qt::ISODate));
    members.insert(who, entry);
    m_preferenceMap.insert(kMembers, members);
}

// Setters change their field or map key first and then call this, because the map is copied here.
// It returns without waiting for the write.
void DezStore::persistPreferences()
{
    fillPreferenceMap();
    // A failed write is dropped on purpose: the next change writes the whole map again.
    startDetached(queuePreferenceWrite(m_preferenceMap));
}

// The map is filled and copied before the task is handed back. Awaiting it tells that the write
// has ended, not that it succeeded.
QCoro::Task<> DezStore::persistAndWait()
{
    fillPreferenceMap();
    return withoutFailure(queuePreferenceWrite(m_preferenceMap));
}

void DezStore::restoreSounds()
{
    // Sounds are on unless a JSON false is kept, so a missing or mistyped value leaves them on.
    m_sounds = m_preferenceMap.value(QStringLiteral("sounds")) != QJsonValue(false);
    setDezSoundsOn(m_sounds);
    const QJsonValue voice = m_preferenceMap.value(QStringLiteral("soundVoice"));
    const bool chosen = m_preferenceMap.value(QStringLiteral("soundVoiceChosen")) == QJsonValue(true);
    // English is honoured only once the member chose it; older maps kept it as a default.
    m_soundVoice = voice == QJsonValue(QStringLiteral("en")) && chosen ? QStringLiteral("en") : QStringLiteral("km");
    setDezSoundVoice(m_soundVoice);
}

void DezStore::restoreMemberPreferences()
{
    const QJsonObject entry = memberPreferences();
    // The account has to be selected first, because the bot lookup below uses m_accountId as its
    // key.
    selectAccountId(text(entry.value(QStringLiteral("accountId"))));
    m_assistantLanguage = entry.value(QStringLiteral("assistantLanguage")) == QJsonValue(QStringLiteral("km"))
        ? QStringLiteral("km")
        : QStringLiteral("en");
    // No bot is kept for no account (see fillPreferenceMap): an empty key is not the member's.
    QString bot = m_accountId.isEmpty() ? QString()
                                        : text(object(entry.value(QStringLiteral("accountBots"))).value(m_accountId));
    if (bot.isEmpty())
        bot = text(entry.value(QStringLiteral("selectedBot")));
    m_selectedBot = bot.isEmpty() ? kDefaultBot : bot;
    // An unknown or missing period name falls back to the month.
    m_homePeriod = reviewPeriodNamed(text(entry.value(QStringLiteral("period")))).value_or(ReviewPeriod::month);
    // Whatever day was kept, the month becomes local midnight on its first day: a kept 17th turns
    // into the 1st.
    if (const std::optional<QDate> month = storedMonth(entry.value(QStringLiteral("month"))))
        m_month = QDateTime(QDate(month->year(), month->month(), 1), QTime(0, 0), Qt::LocalTime);
}

// --- Appearance and sounds ---

void DezStore::toggleTheme()
{
    m_dark = !m_dark;
    persistPreferences();
    notify();
}

void DezStore::setGlassLevel(qint64 level)
{
    // Levels run from 0 to 2; a 7 is kept as 2.
    m_glassLevel = std::clamp<qint64>(level, 0, 2);
    persistPreferences();
    notify();
}

void DezStore::setSounds(bool on)
{
    m_sounds = on;
    // The sound module has a switch of its own, which must be on before the sound at the end is
    // asked for. Turning sounds off asks for none.
    setDezSoundsOn(on);
    persistPreferences();
    notify();
    if (on)
        playDezSound(DezSound::notification);
}

void DezStore::setSoundVoice(const QString &voice)
{
    // An unknown voice or the current one changes nothing, so neither a write nor a notification
    // follows.
    if ((voice != u"en" && voice != u"km") || voice == m_soundVoice)
        return;
    m_soundVoice = voice;
    setDezSoundVoice(voice);
    // Without this mark restoreSounds would turn a kept "en" back into "km". It is set before
    // persistPreferences, which copies the map.
    m_preferenceMap.insert(QStringLiteral("soundVoiceChosen"), true);
    persistPreferences();
    notify();
    resetDezSoundGaps(); // the new voice is heard at once
    playDezSound(DezSound::notification);
}

// --- Desktop layout ---

QJsonObject DezStore::desktopLayout() const
{
    return object(m_preferenceMap.value(kDesktopLayout));
}

// Changes one key in memory and leaves the rest of the layout alone. The caller has to persist
// afterwards.
void DezStore::setDesktopLayoutValue(const QString &key, const QJsonValue &value)
{
    QJsonObject layout = desktopLayout();
    layout.insert(key, value);
    m_preferenceMap.insert(kDesktopLayout, layout);
}

bool DezStore::desktopTerminalStudioVisible() const
{
    return desktopLayout().value(QStringLiteral("terminalStudio")) == QJsonValue(true);
}

double DezStore::desktopTerminalStudioShare() const
{
    // Clamped on reading too, since the kept map can hold any number: 0.9 reads as 0.65.
    const std::optional<double> share = number(desktopLayout().value(QStringLiteral("terminalStudioShare")));
    return share ? std::clamp(*share, 0.25, 0.65) : kDefaultStudioShare;
}

// An argument without a value leaves its kept setting alone. The write and the notification follow
// in either case.
void DezStore::setDesktopTerminalStudio(std::optional<double> share, std::optional<bool> visible)
{
    if (visible)
        setDesktopLayoutValue(QStringLiteral("terminalStudio"), *visible);
    if (share && std::isfinite(*share)) // JSON keeps no NaN or infinity
        setDesktopLayoutValue(QStringLiteral("terminalStudioShare"), std::clamp(*share, 0.25, 0.65));
    persistPreferences();
    notify();
}

bool DezStore::desktopSidebarCollapsed(bool terminal) const
{
    const QJsonValue kept = desktopLayout().value(terminal ? QStringLiteral("terminalRail") : QStringLiteral("rail"));
    // The default is the argument itself: the terminal's rail starts collapsed, the other one
    // open.
    return kept.isBool() ? kept.toBool() : terminal;
}

void DezStore::setDesktopSidebarCollapsed(bool collapsed, bool terminal)
{
    setDesktopLayoutValue(terminal ? QStringLiteral("terminalRail") : QStringLiteral("rail"), collapsed);
    persistPreferences();
    notify();
}

bool DezStore::desktopOrderDockVisible() const
{
    // Shown unless a JSON false is kept, the opposite default to the terminal studio.
    return desktopLayout().value(QStringLiteral("orderDock")) != QJsonValue(false);
}

void DezStore::setDesktopOrderDockVisible(bool visible)
{
    // Written without a notification, so watchers of the store are not told.
    setDesktopLayoutValue(QStringLiteral("orderDock"), visible);
    persistPreferences();
}

QJsonObject DezStore::chartTradePanelLayout() const
{
    return object(m_preferenceMap.value(kChartTradePanel));
}

void DezStore::setChartTradePanelLayout(const QJsonObject &layout)
{
    // Built anew and not merged into the kept layout: unknown keys fall away, and an axis that is
    // missing or out of range is forgotten even if an earlier layout had it.
    QJsonObject kept{{QStringLiteral("collapsed"), layout.value(QStringLiteral("collapsed")) == QJsonValue(true)}};
    for (const QString &axis : {QStringLiteral("x"), QStringLiteral("y")}) {
        if (const std::optional<double> at = fraction(layout.value(axis)))
            kept.insert(axis, *at);
    }
    m_preferenceMap.insert(kChartTradePanel, kept);
    persistPreferences();
}

// --- Notifications and push ---

bool DezStore::notificationAsked() const
{
    return m_preferenceMap.value(QStringLiteral("notificationsAsked")) == QJsonValue(true);
}

QCoro::Task<> DezStore::saveNotificationAsked()
{
    m_preferenceMap.insert(QStringLiteral("notificationsAsked"), true);
    return persistAndWait();
}

QCoro::Task<> DezStore::saveNotificationEnabled(bool enabled)
{
    m_preferenceMap.insert(QStringLiteral("notificationsEnabled"), enabled);
    // Turning notifications on cancels a pending forget; turning them off leaves the mark in
    // place.
    if (enabled)
        m_preferenceMap.remove(QStringLiteral("pushForgetPending"));
    return persistAndWait();
}

QCoro::Task<> DezStore::saveNotificationDevice(QString id)
{
    m_preferenceMap.insert(QStringLiteral("notificationDeviceId"), id);
    return persistAndWait();
}

QCoro::Task<> DezStore::savePushConfig(QJsonObject config)
{
    // An equal config costs no write, and the caller gets a task that has already ended.
    if (sameJson(m_preferenceMap.value(QStringLiteral("pushConfig")), QJsonValue(config)))
        return completed();
    m_preferenceMap.insert(QStringLiteral("pushConfig"), config);
    return persistAndWait();
}

QSet<QString> DezStore::chatPushTopics(const QString &owner) const
{
    QSet<QString> topics;
    // The topics count only for the owner they were saved for; anyone else gets an empty set.
    if (text(m_preferenceMap.value(QStringLiteral("chatPushTopicsOf"))) != owner)
        return topics;
    for (const QJsonValue &topic : m_preferenceMap.value(QStringLiteral("chatPushTopics")).toArray()) {
        if (topic.isString())
            topics.insert(topic.toString());
    }
    return topics;
}

QCoro::Task<> DezStore::saveChatPushTopics(QSet<QString> topics, QString owner)
{
    // A QSet has no fixed order. Sorting gives equal sets equal arrays, so an unchanged set does
    // not look like a change when maps are compared.
    QStringList sorted = topics.values();
    sorted.sort();
    m_preferenceMap.insert(QStringLiteral("chatPushTopics"), QJsonArray::fromStringList(sorted));
    if (owner.isEmpty())
        m_preferenceMap.remove(QStringLiteral("chatPushTopicsOf"));
    else
        m_preferenceMap.insert(QStringLiteral("chatPushTopicsOf"), owner);
    return persistAndWait();
}

// --- Private fund ---

QString DezStore::fundState() const
{
    return text(memberPreferences().value(QStringLiteral("fundState")));
}

bool DezStore::fundLocked() const
{
    // Locked unless the state is exactly "active", so an unknown state or a signed-out member
    // counts as locked.
    return fundState() != u"active";
}

void DezStore::noteFundState(const QString &state)
{
    const QString who = owner();
    // The comparison with the kept state stops a repeated report from writing and notifying again.
    if (m_disposed || m_preview || who.isEmpty() || state == fundState())
        return;
    setMemberValue(m_preferenceMap, who, QStringLiteral("fundState"), state);
    persistPreferences();
    notify();
}

// --- Bots ---

void DezStore::selectBot(const QString &id)
{
    // From here on shownBot gives the member's choice and showsBotCatalog is false, whatever bot
    // is in use.
    m_followBotInUse = false;
    m_selectedBot = id;
    persistPreferences();
    notify();
}

void DezStore::openBots()
{
    const std::optional<QString> inUse = botInUse();
    // With a bot in use the page shows that bot and stops following. Without one it keeps
    // following, so the catalogue shows until a bot comes into use.
    m_followBotInUse = !inUse;
    m_catalogForced = false;
    if (inUse)
        m_selectedBot = *inUse; // follows the server, so it is not the member's choice to keep
    notify();
}

void DezStore::showBotCatalog()
{
    m_followBotInUse = true;
    // Forcing keeps the catalogue up even while a bot is in use; selectBot or openBots ends that.
    m_catalogForced = true;
    notify();
}

std::optional<QString> DezStore::botInUse() const
{
    // Read without resource(): asking would reorder the table and could evict a view.
    const auto bots = std::find_if(m_resources.begin(), m_resources.end(),
                                   [](const ResourceEntry &entry) { return entry.first == u"bots"; });
    if (bots == m_resources.end() || !bots->second->m_data)
        return std::nullopt;
    // The first suite of the current account decides. If its bot is not a hosted one the answer is
    // nothing, even when a later suite of the same account has one.
    for (const QJsonObject &suite : objects(bots->second->m_data->value(QStringLiteral("suites")))) {
        if (text(suite.value(QStringLiteral("accountId"))) != m_accountId)
            continue;
        const QString selected = text(suite.value(QStringLiteral("selected")));
        if (hostedBot(selected))
            return selected;
        return std::nullopt;
    }
    return std::nullopt;
}

QString DezStore::shownBot() const
{
    if (m_followBotInUse && !m_catalogForced)
        return botInUse().value_or(m_selectedBot);
    return m_selectedBot;
}

bool DezStore::showsBotCatalog() const
{
    if (!m_followBotInUse)
        return false;
    if (!m_catalogForced && botInUse())
        return false;
    return true;
}

QList<QJsonObject> DezStore::botPresets() const
{
    return objects(memberPreferences().value(kBotPresets));
}

QCoro::Task<> DezStore::saveBotPreset(QJsonObject preset)
{
    const QString who = owner();
    if (who.isEmpty())
        throw StateError(QStringLiteral("Sign in before saving a preset."));
    // The older copy goes before the count is checked, so saving one of thirty presets again
    // leaves 29 and passes, while a new one finds 30 and is refused. The saved preset moves to the
    // end.
    QList<QJsonObject> presets = presetsWithout(botPresets(), preset);
    if (presets.size() >= kMostBotPresets)
        throw StateError(QStringLiteral("Keep up to 30 personal presets. Remove an older preset first."));
    presets.append(preset);
    auto saving = saveBotPresets(who, presets);
    co_await std::move(saving);
}

QCoro::Task<> DezStore::removeBotPreset(QJsonObject preset)
{
    // While signed out the owner is empty, and saveBotPresets throws.
    auto saving = saveBotPresets(owner(), presetsWithout(botPresets(), preset));
    co_await std::move(saving);
}

QCoro::Task<> DezStore::saveBotPresets(QString forOwner, QList<QJsonObject> presets)
{
    // The empty check is needed as well: while signed out owner() is empty too, and two empty
    // names would match.
    if (forOwner.isEmpty() || forOwner != owner())
        throw StateError(QStringLiteral("Your signed-in workspace changed."));
    QJsonArray list;
    for (const QJsonObject &preset : presets)
        list.append(preset);
    setMemberValue(m_preferenceMap, forOwner, kBotPresets, list);

    QPointer<DezStore> self(this);
    // The failure is kept until the watchers have been told, then thrown on to the caller, unlike
    // in persistAndWait. After the await the store is reached through `self`, as it may be gone by
    // then.
    std::exception_ptr failure;
    try {
        auto writing = queuePreferenceWrite(m_preferenceMap);
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The store holds the new list either way (the next write keeps it), so its watchers hear of it.
    if (self && self->owner() == forOwner)
        self->notify();
    if (failure)
        std::rethrow_exception(failure);
}

// --- Chart alerts ---

void DezStore::noteChartAlert(const QString &ruleId)
{
    const QDateTime now = deviceNow();
    // Old entries are cleared on each note, which keeps the table from growing. An empty rule id
    // does just this clearing.
    m_chartAlertsShown.removeIf(
        [&now](const QHash<QString, QDateTime>::iterator it) { return it.value().msecsTo(now) > kChartAlertMemoryMs; });
    if (!ruleId.isEmpty())
        m_chartAlertsShown.insert(ruleId, now);
}

bool DezStore::chartAlertShownHere(const QString &notificationKey) const
{
    static const QString marker = QStringLiteral(":chart-alert:");
    const qsizetype at = notificationKey.indexOf(marker);
    if (at < 0)
        return false;
    // From "acc-1:chart-alert:rule-1:1700000000" this takes "rule-1:1700000000", and cutting at
    // the last colon leaves "rule-1". A rest without a colon is used whole.
    QString ruleId = notificationKey.mid(at + marker.size());
    const qsizetype lastColon = ruleId.lastIndexOf(u':');
    if (lastColon >= 0)
        ruleId.truncate(lastColon);
    const auto noted = m_chartAlertsShown.constFind(ruleId);
    return noted != m_chartAlertsShown.constEnd() && noted->msecsTo(deviceNow()) < kChartAlertMemoryMs;
}

} // namespace dez
