/*
 * Drives real stores against a server double and a temporary folder, to check that month views
 * come back from disk after a restart and pass in memory from one store to the next. A test sets
 * an answer, loads the month, then either spins until the timer has written the file or runs
 * saveReadViews itself. Reading back goes through a separate SavedReadViews, so the checks see the
 * disk and not what the store remembers. The fake clock is created before the fixture in each
 * test, and views age only when the test advances it.
 */
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/saved_read_views.h"

#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace std::chrono_literals;

namespace {

const QString kGet = QStringLiteral("GET");
const QString kReview = QStringLiteral("/api/mobile/review");

// The month is not padded here: month 3 of a1 gives "history:2026-3:a1". The key only names the
// resource, while the request carries monthText.
QString monthKey(int month, const QString &account = QStringLiteral("a1"))
{
    return QStringLiteral("history:2026-%1:").arg(month) + account;
}

QString monthText(int month)
{
    // Padded to two digits, so 3 gives "2026-03". Both answer and load use it, which is what makes
    // the routed query match the requested one.
    return QStringLiteral("2026-%1").arg(month, 2, 10, QLatin1Char('0'));
}

// A minimal answer whose number tells which reply a view came from.
QJsonObject net(int value)
{
    return QJsonObject{{QStringLiteral("net"), value}};
}

// A store with disk copies over the server double, signed in as m1 on a chosen account.
struct ViewsFixture {
    // The order of these members matters. They are initialised from top to bottom, so the folder
    // and the running server exist before the constructor builds a store that needs the origin,
    // and the store is destroyed before either of them.
    TempFolders folders;
    ApiServerDouble server;
    bool started = server.start();
    std::shared_ptr<SavedReadViews> saved = diskViews();
    std::unique_ptr<TestStore> store;
    int notifications = 0;

    explicit ViewsFixture(const QString &account = QStringLiteral("a1")) { store = newStore(account); }

    std::shared_ptr<SavedReadViews> diskViews() const
    {
        // The callback holds the fixture, so a SavedReadViews made here must not be used after the
        // fixture is gone.
        return std::make_shared<SavedReadViews>([this] { return folders.support(); }, SavedReadViews::Clock());
    }

    // Without views the store shares the fixture's SavedReadViews, as a second store in one
    // process would. Passing a new one from diskViews stands for a restart.
    std::unique_ptr<TestStore> newStore(const QString &account, std::shared_ptr<SavedReadViews> views = {})
    {
        DezApiOptions options;
        options.origin = server.origin();
        auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                            std::move(options));
        DezStoreOptions storeOptions;
        storeOptions.savedViews = views ? views : saved;
        auto made = std::make_unique<TestStore>(std::move(api), std::make_shared<MemoryDevicePreferences>(),
                                                std::make_shared<NoResearchCache>(), std::move(storeOptions));
        // With no delay the save is due as soon as the event loop runs, so tests need not wait in
        // real time.
        made->setSavedViewsDelay(0ms);
        made->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, account);
        // Connected after the sign-in, so signals sent during it are not counted. The counter is
        // shared by all stores of the fixture, which is why tests compare it with a value taken
        // just before the step they check.
        QObject::connect(made.get(), &DezStore::changed, [this] { ++notifications; });
        return made;
    }

    // The name depends on member and account, so each account of m1 has its own file.
    QString file(const QString &account = QStringLiteral("a1")) const
    {
        return QDir(folders.support())
            .filePath(QStringLiteral("dez-read-views-v1/") + SavedReadViews::fileName(QStringLiteral("m1"), account));
    }

    // The month's history answers with this data from now on.
    void answer(int month, const QJsonObject &data, int status = 200)
    {
        server.route(kGet, kReview, DoubleReply::json(data, status), QUrlQuery{{QStringLiteral("month"), monthText(month)}});
    }

    void load(TestStore &on, int month)
    {
        DezLoadOptions options;
        // Forced, so that loading the same month again reaches the server and picks up a changed
        // answer.
        options.force = true;
        options.query = DezQuery{{QStringLiteral("month"), monthText(month)}};
        runTask(on.load(monthKey(month, on.accountId()), kReview, options));
    }

    // What a fresh process reads back.
    SavedReadViewSet readBack(const QString &account = QStringLiteral("a1")) const
    {
        // A new SavedReadViews has nothing in memory, so the result can only come from the file.
        return runTask(diskViews()->read(QStringLiteral("m1"), account));
    }
};

} // namespace

class DezStoreReadViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writtenThenRestoredAsStaleAfterARestart()
    {
        FakeClock clock;
        const QDateTime loadedAt = clock.now();
        ViewsFixture f;
        QVERIFY(f.started);
        QJsonObject first = net(5);
        first.insert(QStringLiteral("trades"), QJsonArray{QJsonObject{{QStringLiteral("id"), 1}}});
        first.insert(QStringLiteral("balance"), 1000); // not a kept key
        f.answer(3, first);
        f.load(*f.store, 3);
        // The save runs from a timer, so the event loop has to turn before the file can appear.
        QVERIFY(spinUntil([&] { return QFileInfo::exists(f.file()); }));
        // Pins the name made from m1 and a1. If it changed, copies already on disk would no longer
        // be found.
        QCOMPARE(QFileInfo(f.file()).fileName(), QStringLiteral("bTEKYTE.gz"));

        // A failed load over older data keeps that data, and it is what stays on disk.
        clock.advance(1000);
        // Status 500 is not one of the refused ones, so the view must still be saved. The clock
        // has moved by a second, which lets the later check on loadedAt tell the first load from
        // this failed one.
        f.answer(3, QJsonObject{{QStringLiteral("error"), QStringLiteral("down")}}, 500);
        f.load(*f.store, 3);
        QVERIFY(f.store->resource(monthKey(3))->error());
        runTask(f.store->saveReadViews());

        // The first store goes before the next one is made, so nothing can pass between them
        // except the file.
        f.store.reset();
        std::unique_ptr<TestStore> next = f.newStore(QStringLiteral("a1"), f.diskViews());
        const int before = f.notifications;
        next->restoreSavedReadViews(f.readBack());
        // One notification for the whole set, however many views it fills.
        QCOMPARE(f.notifications, before + 1);
        const auto restored = next->resource(monthKey(3));
        // The restored view is the first answer without the key that is not kept, plus the stale
        // mark.
        QJsonObject expected = first;
        expected.remove(QStringLiteral("balance"));
        expected.insert(QStringLiteral("stale"), true);
        QCOMPARE(restored->data(), std::optional(expected));
        QVERIFY(restored->stale());
        QCOMPARE(restored->loadedAt(), std::optional(loadedAt));
        QVERIFY(!restored->error());

        // Shown as saved until the first answer replaces it.
        f.answer(3, net(7));
        // Not forced, yet the server is asked although the resource has data. The answer replaces
        // the copy as a whole, so the "stale" key disappears along with the flag.
        runTask(next->load(monthKey(3), kReview, DezLoadOptions{false, false, {}, DezQuery{{QStringLiteral("month"), monthText(3)}}}));
        QCOMPARE(restored->data(), std::optional(net(7)));
        QVERIFY(!restored->stale());
    }

    void viewsOlderThanThreeDaysAreDropped_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("kept");
        // 3 × 24 × 3600 × 1000 = 259200000 ms. The limit itself is still kept, and one second more
        // is not.
        QTest::newRow("3 days") << 259200000LL << true;
        QTest::newRow("3 days and 1 s") << 259201000LL << false;
    }

    void viewsOlderThanThreeDaysAreDropped()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, kept);
        FakeClock clock;
        ViewsFixture f;
        QVERIFY(f.started);
        f.answer(3, net(5));
        f.load(*f.store, 3);
        QVERIFY(spinUntil([&] { return QFileInfo::exists(f.file()); }));

        clock.advance(ageMs);
        // Reading applies the age limit on its own, before any new save has touched the file.
        QCOMPARE(f.readBack().views.size(), kept ? 1 : 0);
        runTask(f.store->saveReadViews());
        QCOMPARE(QFileInfo::exists(f.file()), kept); // nothing left to keep removes the file
    }

    void severalChangesGiveOneWrite()
    {
        FakeClock clock;
        ViewsFixture f;
        QVERIFY(f.started);
        // An hour's delay cannot run out during the test, so these loads only restart the wait and
        // no file may appear.
        f.store->setSavedViewsDelay(1h);
        for (int month = 1; month <= 3; ++month) {
            f.answer(month, net(month));
            f.load(*f.store, month);
        }
        QVERIFY(!QFileInfo::exists(f.file()));

        // Each change starts the wait again; the write that ends it takes every view.
        f.store->setSavedViewsDelay(0ms);
        // The months are asked in the order 1, 2, 3 and then 2 again, so month 2 moves to the
        // front and the saved order is 2, 3, 1.
        f.answer(2, net(20));
        f.load(*f.store, 2);
        QVERIFY(spinUntil([&] { return QFileInfo::exists(f.file()); }));
        const SavedReadViewSet set = f.readBack();
        QStringList keys;
        for (const auto &view : set.views)
            keys.append(view.first);
        QCOMPARE(keys, (QStringList{monthKey(2), monthKey(3), monthKey(1)})); // most recently asked first
        QCOMPARE(set.views[0].second.data, net(20));
    }

    // The spacing is worked out from the fake clock, but the timer itself counts real time. The
    // test therefore reads the timer's remaining time instead of waiting for it.
    void aLargeWriteSpacesOutTheNext()
    {
        FakeClock clock;
        ViewsFixture f;
        QVERIFY(f.started);
        f.store->setLargeSavedViewsEvery(120s);
        QJsonArray trades;
        // The rows have to push the write over kLargeWriteChars and still fit the limits for one
        // view and for the total, or there would be no spacing or no file. The notes alone make up
        // 4000 × 60 = 240000 characters of the answer.
        for (int i = 0; i < 4000; ++i)
            trades.append(QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                      {QStringLiteral("note"), QString(60, u'n')}});
        f.answer(1, QJsonObject{{QStringLiteral("trades"), trades}});
        f.load(*f.store, 1);
        QVERIFY(spinUntil([&] { return QFileInfo::exists(f.file()); }));
        // The timer is created as a child of the store at the first save request, so it can be
        // found here only after a load.
        auto *timer = f.store->findChild<QTimer *>();
        QVERIFY(timer);

        const auto changeMonth2 = [&f](int value) {
            f.answer(2, net(value));
            f.load(*f.store, 2);
        };
        // The fake clock has not moved since the large write, so the whole 120 s remain.
        changeMonth2(1);
        QVERIFY(timer->isActive());
        // A coarse timer may move by 5 %.
        QVERIFY(qAbs(timer->remainingTime() - 120000) <= 6000);
        clock.advance(60000);
        changeMonth2(2);
        // 60 s of the 120 s have passed, so the restarted timer waits for the other 60 s; 5 % of
        // that is 3 s.
        QVERIFY(qAbs(timer->remainingTime() - 60000) <= 3000);
        clock.advance(60000);
        // The file exists already, so its appearance proves nothing. Its size changes once the
        // small second view is added to it.
        const qint64 sizeBefore = QFileInfo(f.file()).size();
        // All 120 s are over, so the remaining time is zero and the save runs at the next turn of
        // the event loop.
        changeMonth2(3);
        QVERIFY(spinUntil([&] { return QFileInfo(f.file()).size() != sizeBefore; }));
        const SavedReadViewSet set = f.readBack();
        QCOMPARE(set.views.size(), 2);
        QCOMPARE(set.views[0].second.data, net(3));
    }

    void restoreLeavesAnsweredResourcesAlone_data()
    {
        QTest::addColumn<int>("status"); // of a load before the copy arrives; 0 for none
        QTest::addColumn<bool>("filled");
        QTest::newRow("nothing loaded yet") << 0 << true;
        QTest::newRow("already loaded") << 200 << false;
        QTest::newRow("already failed") << 500 << false;
        QTest::newRow("already refused") << 403 << false;
    }

    // Restoring may fill only a resource that has neither data nor an error. The rows cover both
    // ways of being answered, with a plain failure and a refusal tried separately.
    void restoreLeavesAnsweredResourcesAlone()
    {
        QFETCH(int, status);
        QFETCH(bool, filled);
        FakeClock clock;
        ViewsFixture f;
        QVERIFY(f.started);
        if (status != 0) {
            f.answer(3, net(9), status);
            f.load(*f.store, 3);
        }
        const auto res = f.store->resource(monthKey(3));
        // The state before restoring is recorded rather than assumed, so one set of checks serves
        // the loaded, failed and refused rows.
        const std::optional<QJsonObject> dataBefore = res->data();
        const bool failedBefore = bool(res->error());
        // An hour before now, so that loadedAt shows whether the copy's own time was used or the
        // time of restoring.
        const QDateTime savedAt = clock.now().addSecs(-3600);
        QJsonObject savedData = net(1);
        // A key that is not kept, placed in the set by hand: restoring has to filter it even
        // though it did not come through a save.
        savedData.insert(QStringLiteral("balance"), 7);
        const SavedReadViewSet ofAccount{QStringLiteral("m1"), QStringLiteral("a1"), {{monthKey(3), {savedAt, savedData}}}};

        // A copy of another account or member is never shown.
        const int before = f.notifications;
        // Each of these two sets differs from the store in one field only, first the account and
        // then the member, so both comparisons are tested.
        f.store->restoreSavedReadViews(SavedReadViewSet{QStringLiteral("m1"), QStringLiteral("a2"), ofAccount.views});
        f.store->restoreSavedReadViews(SavedReadViewSet{QStringLiteral("m2"), QStringLiteral("a1"), ofAccount.views});
        QCOMPARE(res->data(), dataBefore);

        f.store->restoreSavedReadViews(ofAccount);
        // The count was taken before the two foreign sets, so this also proves that they caused no
        // notification.
        QCOMPARE(f.notifications, before + (filled ? 1 : 0));
        if (filled) {
            QJsonObject expected = net(1);
            expected.insert(QStringLiteral("stale"), true);
            QCOMPARE(res->data(), std::optional(expected));
            QVERIFY(res->stale());
            QCOMPARE(res->loadedAt(), std::optional(savedAt));
        } else {
            QCOMPARE(res->data(), dataBefore);
            QCOMPARE(bool(res->error()), failedBefore);
            QVERIFY(!res->stale());
        }
    }

    void presentationMovesToTheNextStoreOfTheAccount()
    {
        FakeClock clock;
        const QDateTime loadedAt = clock.now();
        ViewsFixture f;
        QVERIFY(f.started);
        f.answer(3, net(5));
        f.load(*f.store, 3);
        clock.advance(300000); // exactly 300 seconds old is still handed over
        const QJsonObject chart{{QStringLiteral("candles"), QJsonArray{QJsonObject{{QStringLiteral("t"), 1}}}}};
        // Terminal views travel in the same snapshot but are kept apart from the resources, so
        // they are checked separately below.
        f.store->terminalViews().remember(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("chart"), chart);
        const std::optional<ReadPresentationSnapshot> snapshot = f.store->captureReadPresentation();
        QVERIFY(snapshot);
        QCOMPARE(snapshot->views.size(), 1);

        std::unique_ptr<TestStore> other = f.newStore(QStringLiteral("a2"));
        other->restoreReadPresentation(*snapshot);
        // Asked before any call to resource on this store, so the check shows that the foreign
        // snapshot did not add an entry.
        QVERIFY(other->resourceKeys().isEmpty());
        QVERIFY(!other->terminalViews().read(QStringLiteral("m1"), QStringLiteral("a2"), QStringLiteral("chart")));
        // The chart must not arrive under its original account either, where it would wait for a
        // later switch to a1.
        QVERIFY(!other->terminalViews().read(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("chart")));

        std::unique_ptr<TestStore> next = f.newStore(QStringLiteral("a1"));
        const int before = f.notifications;
        next->restoreReadPresentation(*snapshot);
        QCOMPARE(f.notifications, before); // the caller shows the store afterwards
        const auto res = next->resource(monthKey(3));
        QJsonObject expected = net(5);
        expected.insert(QStringLiteral("stale"), true);
        QCOMPARE(res->data(), std::optional(expected));
        QVERIFY(res->stale());
        // The load time is handed over unchanged, so the view is already 300 s old in the new
        // store.
        QCOMPARE(res->loadedAt(), std::optional(loadedAt));
        QCOMPARE(next->terminalViews().read(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("chart")),
                 std::optional(chart));

        // Views older than 300 seconds are not handed over.
        clock.advance(1000);
        // At 301 s the view is left out, but a snapshot is still made because member and account
        // are known.
        QCOMPARE(f.store->captureReadPresentation()->views.size(), 0);
        // Signing in without an account leaves nothing to tie a snapshot to, so none is made.
        f.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, QString());
        QVERIFY(!f.store->captureReadPresentation());
    }

    void aClearStopsStoresMadeBeforeIt()
    {
        FakeClock clock;
        ViewsFixture f;
        QVERIFY(f.started);
        // The fixture's store already exists at this point, so the clear falls between its
        // creation and its first save.
        runTask(f.saved->clear());
        f.answer(3, net(5));
        f.load(*f.store, 3);
        // Run directly and awaited, so the missing file means the write was turned down and not
        // that it is still waiting.
        runTask(f.store->saveReadViews());
        QVERIFY(!QFileInfo::exists(f.file()));

        // Made after the clear from the same SavedReadViews, so writing works again: the clear
        // holds back older stores, not the folder.
        std::unique_ptr<TestStore> later = f.newStore(QStringLiteral("a1"));
        f.load(*later, 3);
        runTask(later->saveReadViews());
        QVERIFY(QFileInfo::exists(f.file()));
    }
};

// The test class is declared in a .cpp file, so the moc output is included after it to supply the
// code behind Q_OBJECT.
DEZ_TEST_GUILESS_MAIN(DezStoreReadViewsTest)
#include "dez_store_read_views_test.moc"
