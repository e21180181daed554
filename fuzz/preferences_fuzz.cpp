// The workspace store's device preference map as it finds it on attaching a session: the shared
// keys and each member's entry under "members". The input is the stored map. What the store reads
// must stay in its bounds; its next write must keep every key it does not own, every other member's
// entry and the unknown keys of its own; a second store over what was written reads the same.
#include "fuzz/fuzz_input.h"
#include "fuzz/offline_store.h"
#include "testing/run_task.h"

#include <QJsonArray>
#include <QSet>

using namespace dez;

namespace {
// The one member signed in here; storeOver attaches its session and the checks below look up the
// same id under "members", so both must use this constant.
const QString kOwner = QStringLiteral("m1");

// The store shares the caller's preferences object instead of a copy, so what one store writes is
// what the next one built over it reads.
std::unique_ptr<DezStore> storeOver(const std::shared_ptr<MemoryDevicePreferences> &preferences)
{
    auto store = fuzz::offlineStore(preferences);
    // Attaching is a task that reads the map, so it is run to its end before the store is handed
    // out; a getter called earlier would not reflect the input.
    testing::runTask(store->attachPresentationSession({}, QJsonObject{{QStringLiteral("id"), kOwner}}, QString(),
                                                      testing::validSession()));
    return store;
}

// Everything the screens read from the map.
QJsonObject shown(const DezStore &store)
{
    const double share = store.desktopTerminalStudioShare();
    fuzz::expect(store.glassLevel() >= 0 && store.glassLevel() <= 2, "a glass level outside 0 to 2");
    fuzz::expect(share >= 0.25 && share <= 0.65, "a studio share outside its bounds");
    QJsonArray presets;
    for (const QJsonObject &preset : store.botPresets())
        presets.append(preset);
    // Arrays compare by position, so the topics are sorted to let two stores with the same topics
    // give equal results.
    QStringList topics = store.chatPushTopics(kOwner).values();
    topics.sort();
    // This object is the whole basis of the comparison between the two stores: a preference
    // missing here could change on re-reading unnoticed.
    return QJsonObject{
        {QStringLiteral("dark"), store.dark()},
        {QStringLiteral("glass"), store.glassLevel()},
        {QStringLiteral("sounds"), store.sounds()},
        {QStringLiteral("voice"), store.soundVoice()},
        {QStringLiteral("account"), store.accountId()},
        {QStringLiteral("bot"), store.selectedBot()},
        {QStringLiteral("language"), store.assistantLanguage()},
        {QStringLiteral("period"), int(store.homePeriod())},
        {QStringLiteral("month"), store.month().toString(Qt::ISODate)},
        {QStringLiteral("studio"), store.desktopTerminalStudioVisible()},
        {QStringLiteral("share"), share},
        {QStringLiteral("rail"), store.desktopSidebarCollapsed(false)},
        {QStringLiteral("terminalRail"), store.desktopSidebarCollapsed(true)},
        {QStringLiteral("dock"), store.desktopOrderDockVisible()},
        {QStringLiteral("panel"), store.chartTradePanelLayout()},
        {QStringLiteral("asked"), store.notificationAsked()},
        {QStringLiteral("topics"), QJsonArray::fromStringList(topics)},
        {QStringLiteral("fund"), store.fundState()},
        {QStringLiteral("research"), store.researchView()},
        {QStringLiteral("presets"), presets},
    };
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &stored = *parsed;
    auto preferences = std::make_shared<MemoryDevicePreferences>();
    // The map must be filled before storeOver runs, because attaching the session reads it.
    preferences->stored = stored;
    QJsonObject first;
    {
        // The block ends the first store's life before the written map is examined and the second
        // store is built; only `first` outlives it.
        const auto store = storeOver(preferences);
        (void)store->fundLocked();
        (void)store->shownBot();
        first = shown(*store);
        // This save is the write whose result is checked below. `first` was taken before it, so
        // "asked" is then set to true by hand; an input that read false would otherwise differ
        // from the second store.
        testing::runTask(store->saveNotificationAsked());
        first.insert(QStringLiteral("asked"), true);
    }
    const QJsonObject written = preferences->stored;
    // Keys whose value the store may rewrite. "members" is exempt as a whole only because its
    // entries are compared one by one further down.
    static const QSet<QString> owned{QStringLiteral("dark"),   QStringLiteral("glassLevel"), QStringLiteral("sounds"),
                                     QStringLiteral("soundVoice"), QStringLiteral("notificationsAsked"),
                                     QStringLiteral("members")};
    // The walk goes over the input's keys, so keys the write adds pass, while a dropped key is
    // looked up as undefined. With {"dark": 1, "x": [2]}, "dark" is skipped and "x" must still be
    // [2].
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!owned.contains(it.key()))
            fuzz::expect(sameJson(written.value(it.key()), it.value()), "the store's write changed a key it does not own");
    }
    const QJsonObject membersBefore = object(stored.value(QStringLiteral("members")));
    const QJsonObject membersAfter = object(written.value(QStringLiteral("members")));
    for (auto it = membersBefore.begin(); it != membersBefore.end(); ++it) {
        if (it.key() != kOwner)
            fuzz::expect(sameJson(membersAfter.value(it.key()), it.value()), "the store's write changed another member's entry");
    }
    // The same exemption inside the member's own entry. A key not listed, such as "research", must
    // come through the write unchanged.
    static const QSet<QString> ownedEntry{QStringLiteral("accountId"), QStringLiteral("assistantLanguage"),
                                          QStringLiteral("period"), QStringLiteral("selectedBot"),
                                          QStringLiteral("accountBots"), QStringLiteral("month")};
    const QJsonObject entryBefore = object(membersBefore.value(kOwner));
    const QJsonObject entryAfter = object(membersAfter.value(kOwner));
    for (auto it = entryBefore.begin(); it != entryBefore.end(); ++it) {
        if (!ownedEntry.contains(it.key()))
            fuzz::expect(sameJson(entryAfter.value(it.key()), it.value()), "the store's write changed a key of the member it does not own");
    }
    const auto again = storeOver(preferences);
    // Values corrected on reading must stay put: a stored glass level of 9 shows as something from
    // 0 to 2, and the second store must show that same level.
    fuzz::expect(shown(*again) == first, "a second store reads other preferences than the first wrote");
    return 0;
}
