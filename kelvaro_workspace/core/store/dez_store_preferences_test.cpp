/*
 * Runs a DezStore against a recording double of the device preferences and checks the maps
 * written, the notifications sent, the sounds asked for and what the getters then return. Fixture
 * ties this together: it owns the double and builds stores on it, so two stores can share one
 * stored map. Setters that do not wait for their write are checked by spinning until the write
 * shows or a time limit passes, while saves that return a task are run to their end with runTask.
 * The sound switch, voice, gaps and player are shared by the whole process, so they are reset
 * around the cases.
 */
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <functional>

using namespace dez;
using namespace dez::testing;

namespace {

// Keeps every map written, in order; the next `failWrites` writes fail.
class RecordingPreferences : public DevicePreferences {
public:
    // Hands out a copy, so whatever a caller does to it leaves `stored` alone until a write.
    QCoro::Task<QJsonObject> read() override
    {
        QJsonObject copy = stored;
        co_return copy;
    }
    QCoro::Task<> write(QJsonObject map) override
    {
        // A failing write uses up one count and throws before anything is kept, so `written` holds
        // successful writes alone and its size can be compared directly.
        if (failWrites > 0) {
            --failWrites;
            throw StateError(QStringLiteral("The keyring is locked."));
        }
        stored = map;
        written.append(map);
        co_return;
    }

    // The latest map, while `written` keeps the history. Cases about a single change look here;
    // cases about order look there.
    QJsonObject stored;
    QList<QJsonObject> written;
    int failWrites = 0;
};

class RecordingSoundPlayer : public DezSoundPlayer {
public:
    QCoro::Task<> play(DezSound sound) override
    {
        // Notes the name and ends at once, so the order and number of sounds can be compared as
        // plain strings.
        played.append(sound.name());
        co_return;
    }
    QStringList played;
};

// The id is the key of this member's entry under "members", which Fixture::member() reads back.
const QJsonObject kMember{{QStringLiteral("id"), QStringLiteral("m1")}};

// A store that never reaches a server: these operations keep to the device.
struct Fixture {
    Fixture()
    {
        store = anotherStore();
        // Counts the notifications of the main store only; a store from anotherStore() is not
        // connected. The lambda holds `this`, so a Fixture must not be moved.
        QObject::connect(store.get(), &DezStore::changed, [this] { ++notifications; });
    }
    // A store of another account on the same device preferences.
    std::unique_ptr<TestStore> anotherStore() const
    {
        // Each store gets its own api and vaults but the same preferences object. That sharing is
        // what lets the two-store case see one store's write land beside the other's.
        DezApiOptions options;
        options.origin = QStringLiteral("http://127.0.0.1:9");
        options.tradingVault = std::make_shared<MemoryVault>();
        auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                            std::move(options));
        return std::make_unique<TestStore>(std::move(api), preferences, std::make_shared<NoResearchCache>());
    }
    bool written(int count) const
    {
        // Waits for at least this many writes, up to two seconds. A case that must rule out
        // further writes needs a check of its own afterwards.
        return spinUntil([this, count] { return preferences->written.size() >= count; }, 2000);
    }
    QJsonObject member() const
    {
        // Read from the stored map, not from the store, so it shows what really reached the
        // device. A missing entry gives an empty object.
        return object(object(preferences->stored.value(QStringLiteral("members"))).value(QStringLiteral("m1")));
    }

    // Set by its initialiser before the constructor's body runs, which already needs it to build
    // the first store.
    std::shared_ptr<RecordingPreferences> preferences = std::make_shared<RecordingPreferences>();
    std::unique_ptr<TestStore> store;
    int notifications = 0;
};

// The version is in neither the product nor the name, so two versions of a preset count as the
// same one and a replacement can be told from the original.
QJsonObject preset(const QString &product, const QString &name, int version = 1)
{
    return QJsonObject{{QStringLiteral("product"), product}, {QStringLiteral("name"), name}, {QStringLiteral("v"), version}};
}

QJsonObject suites(const QJsonArray &list)
{
    return QJsonObject{{QStringLiteral("suites"), list}};
}

QJsonObject suite(const QString &account, const QString &selected)
{
    return QJsonObject{{QStringLiteral("accountId"), account}, {QStringLiteral("selected"), selected}};
}

using Operation = std::function<void(DezStore &)>;

} // namespace

// Lets a data table hold an Operation as a column. The macro specialises a Qt template, so it has
// to stand outside the namespace above.
Q_DECLARE_METATYPE(Operation)

class DezStorePreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every case and every data row, so none inherits the switch, the
    // voice or a running sound gap from the one before.
    void init()
    {
        setDezSoundsOn(true);
        setDezSoundVoice(QStringLiteral("km"));
        resetDezSoundGaps();
    }
    // Lets go of the recording player, so that later cases do not play into it.
    void cleanup() { setDezSoundPlayer({}); }

    void writesFollowTheChangesInOrder()
    {
        Fixture f;
        f.store->signIn(kMember, QStringLiteral("acc-1"), QJsonObject{{QStringLiteral("extra"), 7}});
        // Only the write of toggleTheme fails. Of three changes two writes are recorded, so index
        // 0 belongs to setGlassLevel and index 1 to setSounds.
        f.preferences->failWrites = 1;
        f.store->toggleTheme();
        f.store->setGlassLevel(7);
        f.store->setSounds(false);
        QVERIFY(f.written(2));
        // Waiting for two would also pass with three, so a short spin shows that no further write
        // follows.
        QVERIFY(!spinUntil([&] { return f.preferences->written.size() > 2; }, 50));
        // The failed first write stopped none after it; each write holds the map of its own change.
        const QJsonObject second = f.preferences->written.at(0);
        QCOMPARE(second.value(QStringLiteral("glassLevel")).toInteger(), 2);
        // The theme's own write failed, yet its value arrives with the next one.
        QCOMPARE(second.value(QStringLiteral("dark")), QJsonValue(true));
        // Sounds were turned off before the test waited for any write. The value is still true
        // here because each write takes its map at the moment of its change.
        QCOMPARE(second.value(QStringLiteral("sounds")), QJsonValue(true));
        const QJsonObject third = f.preferences->written.at(1);
        QCOMPARE(third.value(QStringLiteral("sounds")), QJsonValue(false));
        QCOMPARE(third.value(QStringLiteral("extra")).toInteger(), 7); // keys the store does not know stay
        QCOMPARE(f.member().value(QStringLiteral("accountId")).toString(), QStringLiteral("acc-1"));
        QVERIFY(!dezSoundsOn());
    }

    void storesOfTwoAccountsKeepEachOthersChanges()
    {
        Fixture f;
        // Both stores sign in the same member with different accounts, so they change the same
        // entry of the same map.
        auto other = f.anotherStore();
        f.store->signIn(kMember, QStringLiteral("acc-1"));
        other->signIn(kMember, QStringLiteral("acc-2"));
        // One write from each store first, so that both have a base to compare with. After that a
        // write carries only what its own store changed.
        f.store->setGlassLevel(1);
        other->setGlassLevel(1);
        QVERIFY(f.written(2));
        // The two stores now change different keys. If the second wrote its whole map, it would
        // put back the theme it knew and undo the first store's toggle.
        f.store->toggleTheme();
        other->selectBot(QStringLiteral("tressane"));
        QVERIFY(f.written(4));
        QCOMPARE(f.preferences->stored.value(QStringLiteral("dark")), QJsonValue(true));
        QCOMPARE(object(f.member().value(QStringLiteral("accountBots"))).value(QStringLiteral("acc-2")).toString(),
                 QStringLiteral("tressane"));

        // A store that was let go writes nothing, not even a change asked of it afterwards.
        other->dispose();
        // The level asked for here is 0; the stored 1 at the end shows that it never arrived.
        other->setGlassLevel(0);
        other->persist();
        QVERIFY(!spinUntil([&] { return f.preferences->written.size() > 4; }, 50));
        QCOMPARE(f.preferences->stored.value(QStringLiteral("glassLevel")).toInteger(), 1);
    }

    void whatPersistsAndNotifies_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("persists");
        QTest::addColumn<bool>("notifies");
        QTest::newRow("theme") << Operation([](DezStore &s) { s.toggleTheme(); }) << true << true;
        QTest::newRow("terminal studio")
            << Operation([](DezStore &s) { s.setDesktopTerminalStudio(0.5, std::nullopt); }) << true << true;
        QTest::newRow("sidebar") << Operation([](DezStore &s) { s.setDesktopSidebarCollapsed(true, false); }) << true << true;
        // This row and the next write without notifying, unlike the other layout setters.
        QTest::newRow("order dock") << Operation([](DezStore &s) { s.setDesktopOrderDockVisible(false); }) << true << false;
        QTest::newRow("trade panel") << Operation([](DezStore &s) { s.setChartTradePanelLayout({}); }) << true << false;
        QTest::newRow("select bot") << Operation([](DezStore &s) { s.selectBot(QStringLiteral("tressane")); }) << true << true;
        // Opening the page or the catalogue only moves view flags, so watchers are told but
        // nothing is written.
        QTest::newRow("open bots") << Operation([](DezStore &s) { s.openBots(); }) << false << true;
        QTest::newRow("bot catalogue") << Operation([](DezStore &s) { s.showBotCatalog(); }) << false << true;
        QTest::newRow("unknown voice") << Operation([](DezStore &s) { s.setSoundVoice(QStringLiteral("fr")); }) << false << false;
        // "km" is the voice in use from the start, so asking for it again changes nothing.
        QTest::newRow("same voice") << Operation([](DezStore &s) { s.setSoundVoice(QStringLiteral("km")); }) << false << false;
        // Counts as a change because a newly signed-in member has no fund state yet.
        QTest::newRow("fund state") << Operation([](DezStore &s) { s.noteFundState(QStringLiteral("active")); }) << true << true;
    }
    void whatPersistsAndNotifies()
    {
        QFETCH(Operation, operation);
        QFETCH(bool, persists);
        QFETCH(bool, notifies);
        Fixture f;
        f.store->signIn(kMember);
        operation(*f.store);
        // Checked right after the call, without waiting: notifications are sent by the setter
        // itself and not by the write. The count is not reset after signIn, which sends none here.
        QCOMPARE(f.notifications, notifies ? 1 : 0);
        // An expected write gets two seconds to show, while its absence is judged after 50 ms to
        // keep the rows quick.
        QCOMPARE(spinUntil([&] { return !f.preferences->written.isEmpty(); }, persists ? 2000 : 50), persists);
    }

    void soundsAreHeardWhenTurnedOnOrRevoiced()
    {
        FakeClock clock;
        auto player = std::make_shared<RecordingSoundPlayer>();
        setDezSoundPlayer(player);
        Fixture f;
        f.store->signIn(kMember);
        // Turning sounds off must stay silent, so the list below holds a single entry, the one
        // from turning them on.
        f.store->setSounds(false);
        f.store->setSounds(true);
        QCOMPARE(player->played, QStringList{QStringLiteral("notification")});
        // A new voice is heard at once, whatever the sound's gap.
        f.store->setSoundVoice(QStringLiteral("en"));
        QCOMPARE(player->played.size(), 2);
        QCOMPARE(dezSoundVoice(), QStringLiteral("en"));
        QCOMPARE(f.store->soundVoice(), QStringLiteral("en"));
        // Three changes, three writes: off, on and the voice.
        QVERIFY(f.written(3));
        // The mark has to go out with the voice, or a restored store would fall back to "km".
        QCOMPARE(f.preferences->written.last().value(QStringLiteral("soundVoiceChosen")), QJsonValue(true));
        QCOMPARE(f.preferences->written.last().value(QStringLiteral("soundVoice")).toString(), QStringLiteral("en"));
    }

    void desktopLayoutDefaults_data()
    {
        QTest::addColumn<QJsonObject>("layout");
        QTest::addColumn<bool>("studio");
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("terminalRail");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<bool>("orderDock");
        // The defaults differ by setting: the studio is hidden, the terminal's rail collapsed, the
        // other rail open and the order dock shown.
        QTest::newRow("nothing kept") << QJsonObject() << false << 0.42 << true << false << true;
        QTest::newRow("kept")
            << QJsonObject{{QStringLiteral("terminalStudio"), true}, {QStringLiteral("terminalStudioShare"), 0.5},
                           {QStringLiteral("terminalRail"), false}, {QStringLiteral("rail"), true}, {QStringLiteral("orderDock"), false}}
            << true << 0.5 << false << true << false;
        QTest::newRow("wide share") << QJsonObject{{QStringLiteral("terminalStudioShare"), 0.9}} << false << 0.65 << true << false << true;
        // 0 is a valid number and is clamped up to 0.25. Only a missing or mistyped share gives
        // 0.42.
        QTest::newRow("narrow share") << QJsonObject{{QStringLiteral("terminalStudioShare"), 0}} << false << 0.25 << true << false << true;
        // Strings and numbers in place of booleans read as if nothing were kept. The order dock's
        // 0 is not a JSON false, so the dock stays shown.
        QTest::newRow("mistyped")
            << QJsonObject{{QStringLiteral("terminalStudio"), QStringLiteral("true")}, {QStringLiteral("terminalStudioShare"), QStringLiteral("0.5")},
                           {QStringLiteral("terminalRail"), 0}, {QStringLiteral("rail"), QStringLiteral("yes")}, {QStringLiteral("orderDock"), 0}}
            << false << 0.42 << true << false << true;
    }
    void desktopLayoutDefaults()
    {
        QFETCH(QJsonObject, layout);
        Fixture f;
        // The third argument of signIn seeds the store's map, so the getters are tested without
        // any setter or write.
        f.store->signIn(kMember, {}, QJsonObject{{QStringLiteral("desktopLayout"), layout}});
        QTEST(f.store->desktopTerminalStudioVisible(), "studio");
        QTEST(f.store->desktopTerminalStudioShare(), "share");
        QTEST(f.store->desktopSidebarCollapsed(true), "terminalRail");
        QTEST(f.store->desktopSidebarCollapsed(false), "rail");
        QTEST(f.store->desktopOrderDockVisible(), "orderDock");
    }

    void terminalStudioSetsWhatIsGiven()
    {
        Fixture f;
        f.store->signIn(kMember, {}, QJsonObject{{QStringLiteral("desktopLayout"), QJsonObject{{QStringLiteral("rail"), true}}}});
        // 0.1 is raised to 0.25, and the missing second argument leaves the studio hidden.
        f.store->setDesktopTerminalStudio(0.1, std::nullopt);
        QCOMPARE(f.store->desktopTerminalStudioShare(), 0.25);
        QVERIFY(!f.store->desktopTerminalStudioVisible());
        // The other way round: the visibility changes and the share from the first call stays.
        f.store->setDesktopTerminalStudio(std::nullopt, true);
        QVERIFY(f.store->desktopTerminalStudioVisible());
        QCOMPARE(f.store->desktopTerminalStudioShare(), 0.25);
        QVERIFY(f.store->desktopSidebarCollapsed(false)); // the rest of the layout stays
    }

    void chartTradePanelKeepsOnlyFractions_data()
    {
        QTest::addColumn<QJsonObject>("layout");
        QTest::addColumn<QJsonObject>("kept");
        // 0 and 1 are the two ends of the allowed range and are both kept, while the unknown "w"
        // falls away.
        QTest::newRow("whole")
            << QJsonObject{{QStringLiteral("collapsed"), true}, {QStringLiteral("x"), 0}, {QStringLiteral("y"), 1}, {QStringLiteral("w"), 3}}
            << QJsonObject{{QStringLiteral("collapsed"), true}, {QStringLiteral("x"), 0.0}, {QStringLiteral("y"), 1.0}};
        // 1.5 is dropped and not cut to 1, a string is no number, and only a JSON true counts as
        // collapsed.
        QTest::newRow("out of range and mistyped")
            << QJsonObject{{QStringLiteral("collapsed"), QStringLiteral("true")}, {QStringLiteral("x"), 1.5}, {QStringLiteral("y"), QStringLiteral("0.5")}}
            << QJsonObject{{QStringLiteral("collapsed"), false}};
        QTest::newRow("negative") << QJsonObject{{QStringLiteral("x"), -0.1}, {QStringLiteral("y"), 0.25}}
                                  << QJsonObject{{QStringLiteral("collapsed"), false}, {QStringLiteral("y"), 0.25}};
    }
    void chartTradePanelKeepsOnlyFractions()
    {
        QFETCH(QJsonObject, layout);
        QFETCH(QJsonObject, kept);
        Fixture f;
        // An x of 0.7 is kept beforehand. In the rows with a refused x it must be gone, which
        // shows that a new layout replaces the old one whole.
        f.store->signIn(kMember, {}, QJsonObject{{QStringLiteral("chartTradePanel"), QJsonObject{{QStringLiteral("x"), 0.7}}}});
        f.store->setChartTradePanelLayout(layout);
        QCOMPARE(f.store->chartTradePanelLayout(), kept);
        QVERIFY(f.written(1));
        QCOMPARE(object(f.preferences->stored.value(QStringLiteral("chartTradePanel"))), kept);
    }

    void notificationSavesEndWithTheirWrite()
    {
        Fixture f;
        // The pending mark is seeded so that the calls below can show which of them removes it.
        f.store->signIn(kMember, {}, QJsonObject{{QStringLiteral("pushForgetPending"), true}});
        QVERIFY(!f.store->notificationAsked());
        runTask(f.store->saveNotificationAsked());
        // Compared without spinning: the task ends only after its write has.
        QCOMPARE(f.preferences->written.size(), 1); // done when the task ended
        QVERIFY(f.store->notificationAsked());

        runTask(f.store->saveNotificationEnabled(false));
        // Turning notifications off keeps the mark; the next call, turning them on, removes it.
        QCOMPARE(f.preferences->stored.value(QStringLiteral("pushForgetPending")), QJsonValue(true));
        runTask(f.store->saveNotificationEnabled(true));
        QCOMPARE(f.preferences->stored.value(QStringLiteral("notificationsEnabled")), QJsonValue(true));
        QVERIFY(!f.preferences->stored.contains(QStringLiteral("pushForgetPending")));
        runTask(f.store->saveNotificationDevice(QStringLiteral("dev-1")));
        QCOMPARE(f.preferences->stored.value(QStringLiteral("notificationDeviceId")).toString(), QStringLiteral("dev-1"));

        const QJsonObject config{{QStringLiteral("apiKey"), QStringLiteral("k")}, {QStringLiteral("projectId"), QStringLiteral("p")}};
        runTask(f.store->savePushConfig(config));
        const int writes = f.preferences->written.size();
        // The same two pairs in the other order, to show that configs are compared by content.
        runTask(f.store->savePushConfig(QJsonObject{{QStringLiteral("projectId"), QStringLiteral("p")}, {QStringLiteral("apiKey"), QStringLiteral("k")}}));
        QCOMPARE(f.preferences->written.size(), writes); // the same config is not written again
        // None of these saves tells the store's watchers.
        QCOMPARE(f.notifications, 0);

        // A failed write never fails these saves.
        f.preferences->failWrites = 1;
        // runTask returns normally although the write throws, and the unchanged count below
        // confirms that the write did fail.
        runTask(f.store->saveNotificationDevice(QStringLiteral("dev-2")));
        QCOMPARE(f.preferences->written.size(), writes);
    }

    void chatPushTopicsBelongToTheirOwner()
    {
        Fixture f;
        f.store->signIn(kMember);
        // A set has no order of its own, so the array compared below must come out sorted.
        runTask(f.store->saveChatPushTopics(QSet<QString>{QStringLiteral("room-b"), QStringLiteral("room-a")}, QStringLiteral("m1")));
        QCOMPARE(f.preferences->stored.value(QStringLiteral("chatPushTopics")).toArray(),
                 (QJsonArray{QStringLiteral("room-a"), QStringLiteral("room-b")}));
        QCOMPARE(f.store->chatPushTopics(QStringLiteral("m1")), (QSet<QString>{QStringLiteral("room-a"), QStringLiteral("room-b")}));
        QVERIFY(f.store->chatPushTopics(QStringLiteral("m2")).isEmpty());
        // An empty owner removes the owner key, and after that "m1" no longer matches, so its
        // topics read as empty.
        runTask(f.store->saveChatPushTopics({}, QString()));
        QVERIFY(!f.preferences->stored.contains(QStringLiteral("chatPushTopicsOf")));
        QVERIFY(f.store->chatPushTopics(QStringLiteral("m1")).isEmpty());
    }

    void fundStateIsTheMembers()
    {
        Fixture f;
        // Neither this call nor the one in preview may leave a state behind, which the empty
        // fundState() after them shows.
        f.store->noteFundState(QStringLiteral("active")); // signed out: nobody to keep it for
        f.store->startPreview();
        f.store->noteFundState(QStringLiteral("active"));
        QCOMPARE(f.store->fundState(), QString());
        f.store->signIn(kMember);
        // Counting starts here, so that notifications from the preview or from signing in do not
        // matter.
        f.notifications = 0;
        QVERIFY(f.store->fundLocked());
        f.store->noteFundState(QStringLiteral("active"));
        QVERIFY(!f.store->fundLocked());
        // The same state again is ignored, so the count stays at 1.
        f.store->noteFundState(QStringLiteral("active"));
        QCOMPARE(f.notifications, 1);
        QVERIFY(f.written(1));
        QCOMPARE(f.member().value(QStringLiteral("fundState")).toString(), QStringLiteral("active"));
    }

    void botPageFollowsTheBotInUse_data()
    {
        QTest::addColumn<QJsonObject>("bots");
        QTest::addColumn<QString>("inUse");
        QTest::newRow("no bots view") << QJsonObject() << QString();
        // The first suite belongs to another account and is passed over. Of the two for acc-1 the
        // earlier one wins.
        QTest::newRow("suite of the account")
            << suites({suite(QStringLiteral("acc-2"), QStringLiteral("tressane")), suite(QStringLiteral("acc-1"), QStringLiteral("tavio-semi-auto")),
                       suite(QStringLiteral("acc-1"), QStringLiteral("tressane"))})
            << QStringLiteral("tavio-semi-auto");
        // The search ends at the account's first suite. Its bot is not a hosted one, so nothing is
        // in use, although the next suite names a hosted bot.
        QTest::newRow("not a hosted bot")
            << suites({suite(QStringLiteral("acc-1"), QStringLiteral("dar-udada-ziredo")), suite(QStringLiteral("acc-1"), QStringLiteral("tressane"))})
            << QString();
    }
    void botPageFollowsTheBotInUse()
    {
        QFETCH(QJsonObject, bots);
        QFETCH(QString, inUse);
        Fixture f;
        f.store->signIn(kMember, QStringLiteral("acc-1"));
        // With no data the resource is never made, so this row takes the path where the table has
        // no "bots" entry.
        if (!bots.isEmpty())
            f.store->updateResource(QStringLiteral("bots"), bots);
        // The lists are compared in order as well, so the check would also notice a lookup that
        // reordered the table.
        const QStringList keys = f.store->resourceKeys();
        QCOMPARE(f.store->botInUse().value_or(QString()), inUse);
        QCOMPARE(f.store->resourceKeys(), keys); // reading makes no resource

        // As constructed: the bot in use, else the catalogue.
        QCOMPARE(f.store->shownBot(), inUse.isEmpty() ? DezStore::kDefaultBot : inUse);
        // A new store follows the bot in use without being forced, so the catalogue shows only
        // when there is none.
        QCOMPARE(f.store->showsBotCatalog(), inUse.isEmpty());
        f.store->showBotCatalog();
        QVERIFY(f.store->showsBotCatalog());
        // Forcing the catalogue makes shownBot ignore the bot in use and fall back to the selected
        // one, still the default here.
        QCOMPARE(f.store->shownBot(), DezStore::kDefaultBot);

        f.store->selectBot(QStringLiteral("tavio-quick-scalp"));
        QVERIFY(!f.store->showsBotCatalog());
        QCOMPARE(f.store->shownBot(), QStringLiteral("tavio-quick-scalp"));

        f.store->openBots();
        QCOMPARE(f.store->followBotInUse(), inUse.isEmpty());
        QVERIFY(!f.store->catalogForced());
        // A bot in use replaces the selection made above; without one that selection stays.
        QCOMPARE(f.store->selectedBot(), inUse.isEmpty() ? QStringLiteral("tavio-quick-scalp") : inUse);
        QCOMPARE(f.store->shownBot(), f.store->selectedBot());
        QCOMPARE(f.store->showsBotCatalog(), inUse.isEmpty());
    }

    void presetsReplaceAndKeepAtMostThirty()
    {
        Fixture f;
        // Signed out, both calls throw. A save checks the owner itself, while a removal is stopped
        // in saveBotPresets.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(f.store->saveBotPreset(preset(QStringLiteral("a"), QStringLiteral("x")))));
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(f.store->removeBotPreset(preset(QStringLiteral("a"), QStringLiteral("x")))));
        f.store->signIn(kMember);
        runTask(f.store->saveBotPreset(preset(QStringLiteral("a"), QStringLiteral("x"))));
        runTask(f.store->saveBotPreset(preset(QStringLiteral("b"), QStringLiteral("x"))));
        // Same product and name with another version: it replaces the first copy and moves to the
        // end, behind "b".
        runTask(f.store->saveBotPreset(preset(QStringLiteral("a"), QStringLiteral("x"), 2)));
        QCOMPARE(f.store->botPresets(), (QList<QJsonObject>{preset(QStringLiteral("b"), QStringLiteral("x")), preset(QStringLiteral("a"), QStringLiteral("x"), 2)}));
        QCOMPARE(f.preferences->written.size(), 3); // each save waited for its write
        QCOMPARE(f.notifications, 3);
        // Given without a version, since product and name are enough to find a preset.
        runTask(f.store->removeBotPreset(QJsonObject{{QStringLiteral("product"), QStringLiteral("b")}, {QStringLiteral("name"), QStringLiteral("x")}}));
        QCOMPARE(f.store->botPresets().size(), 1);

        // One preset is left, so i from 1 to 29 adds 29 more and fills the list to exactly 30.
        for (int i = 1; i < DezStore::kMostBotPresets; ++i)
            runTask(f.store->saveBotPreset(preset(QStringLiteral("p"), QString::number(i))));
        QCOMPARE(f.store->botPresets().size(), 30);
        try {
            runTask(f.store->saveBotPreset(preset(QStringLiteral("p"), QStringLiteral("new"))));
            QFAIL("a 31st preset was kept");
        } catch (const StateError &error) {
            QCOMPARE(error.sentence(), QStringLiteral("Keep up to 30 personal presets. Remove an older preset first."));
        }
        // Saving one of the thirty again replaces it.
        runTask(f.store->saveBotPreset(preset(QStringLiteral("p"), QStringLiteral("1"), 9)));
        QCOMPARE(f.store->botPresets().last(), preset(QStringLiteral("p"), QStringLiteral("1"), 9));
        QCOMPARE(f.member().value(QStringLiteral("botPresets")).toArray().size(), 30);
    }

    void failedPresetWriteReachesTheCaller()
    {
        Fixture f;
        f.store->signIn(kMember);
        f.preferences->failWrites = 1;
        // Unlike the notification saves, a preset save hands the write's failure on to its caller.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(f.store->saveBotPreset(preset(QStringLiteral("a"), QStringLiteral("x")))));
        // Watchers are told in spite of the failure, because the store already holds the new list.
        QCOMPARE(f.notifications, 1);
        // Later writes still run, and keep what the store holds.
        runTask(f.store->saveBotPreset(preset(QStringLiteral("b"), QStringLiteral("x"))));
        // The preset whose write failed is stored along with the second one.
        QCOMPARE(f.member().value(QStringLiteral("botPresets")).toArray().size(), 2);
    }

    void chartAlertsAreRememberedFiveMinutes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("shown");
        QTest::newRow("with a stamp") << QStringLiteral("acc-1:chart-alert:rule-1:1700000000") << 0LL << true;
        QTest::newRow("without a stamp") << QStringLiteral("x:chart-alert:rule-1") << 0LL << true;
        // One millisecond below the limit still counts; the next row, exactly at 300000, does not.
        QTest::newRow("just in time") << QStringLiteral("x:chart-alert:rule-1:9") << 299999LL << true;
        QTest::newRow("too old") << QStringLiteral("x:chart-alert:rule-1:9") << 300000LL << false;
        QTest::newRow("another rule") << QStringLiteral("x:chart-alert:rule-2:9") << 0LL << false;
        // The marker begins with a colon, so a key that starts directly with "chart-alert" holds
        // no rule id.
        QTest::newRow("no marker") << QStringLiteral("chart-alert:rule-1:9") << 0LL << false;
    }
    void chartAlertsAreRememberedFiveMinutes()
    {
        QFETCH(QString, key);
        QFETCH(qint64, ageMs);
        FakeClock clock;
        Fixture f;
        // The rule is noted at the clock's start. Advancing by the row's age then gives exactly
        // that age at the lookup.
        f.store->noteChartAlert(QStringLiteral("rule-1"));
        clock.advance(ageMs);
        QTEST(f.store->chartAlertShownHere(key), "shown");
    }

    void oldChartAlertsAreDropped()
    {
        FakeClock clock;
        Fixture f;
        f.store->noteChartAlert(QStringLiteral("rule-1"));
        // One millisecond past the limit: an entry aged exactly 300000 would not be removed yet.
        clock.advance(300001);
        // An empty rule id adds nothing and only clears out old entries.
        f.store->noteChartAlert(QString());
        // Going back 200 seconds would make the entry 100001 ms old, young enough to count as
        // shown. The false below therefore proves that it was removed and not just judged too old.
        clock.set(clock.now().addSecs(-200)); // even a clock set back does not bring it back
        QVERIFY(!f.store->chartAlertShownHere(QStringLiteral("x:chart-alert:rule-1")));
    }
};

DEZ_TEST_GUILESS_MAIN(DezStorePreferencesTest)
#include "dez_store_preferences_test.moc"
