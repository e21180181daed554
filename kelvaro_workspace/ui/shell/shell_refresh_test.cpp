/*
 * Checks when ShellRefresh reads the server and how its timer behaves. The Refreshing fixture
 * signs an account in against a server double and starts the refresh. pass() then fires the
 * timer's signal by hand, so no test waits the 30 seconds. The tests compare the requests the
 * double has logged, by way of readsOf(), and the timer's interval and active state afterwards.
 * What a pass reads depends on the onShow value, which a test sets before it calls pass().
 */
#include "kelvaro_workspace/ui/shell/shell_refresh.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "testing/fake_clock.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

Q_DECLARE_METATYPE(dez::DezPage)
Q_DECLARE_METATYPE(dez::DezPlatform)

namespace {

const QString kAccount = QStringLiteral("acc-1");

// The reads a pass sent, by name: tressane, live, month, all, home, bots.
QStringList readsOf(const ServerDouble &server)
{
    QStringList names;
    for (const LoggedRequest &request : server.requests()) {
        const QString mode = request.query.queryItemValue(QStringLiteral("mode"));
        if (request.path == QStringLiteral("/api/tressane"))
            names << QStringLiteral("tressane");
        else if (request.path == QStringLiteral("/api/bots"))
            names << QStringLiteral("bots");
        else if (request.path == QStringLiteral("/api/account-insights"))
            names << (mode == QStringLiteral("live") ? QStringLiteral("live") : QStringLiteral("home"));
        else if (request.path == QStringLiteral("/api/mobile/review"))
            names << (request.query.hasQueryItem(QStringLiteral("month")) ? QStringLiteral("month") : QStringLiteral("all"));
    }
    // Sorting takes the order of the requests out of the comparison, so the expected lists in the
    // data rows have to be written alphabetically.
    names.sort();
    return names;
}

// The member order matters. The routes are built on fixture.server and refresh is built on the
// fixture's store and onShow, so refresh is declared last and destroyed first.
struct Refreshing {
    Refreshing()
    {
        // The lifecycle object is shared by the whole process. Without this reset a test could
        // start in the hidden state that another one left.
        AppLifecycle::instance().reset();
        accounts.addAccount(kAccount, QStringLiteral("5100231"), QStringLiteral("KelvaroMarkets-Live"));
        fixture.signIn(kAccount);
        refresh.start();
    }
    // Runs also when a failed QVERIFY leaves the test early, so the platform set by the lifecycle
    // test and the shared lifecycle state do not reach the next test.
    ~Refreshing()
    {
        refresh.dispose();
        AppLifecycle::instance().reset();
        setRunningPlatformForTesting(std::nullopt);
    }
    // Runs the pending pass to its end.
    void pass()
    {
        // A pass needs a running timer. Calling pass() therefore also checks that the step before
        // it left the timer active.
        QVERIFY(refresh.timer().isActive());
        const int before = refresh.passes();
        // QTimer::timeout is a private signal and cannot be emitted from here, so it is invoked by
        // name. The const_cast is needed because timer() is used here as a read-only view.
        QMetaObject::invokeMethod(const_cast<QTimer *>(&refresh.timer()), "timeout");
        // Turns the event loop until the pass has counted itself, which gives the replies it waits
        // for time to arrive.
        QTRY_COMPARE(refresh.passes(), before + 1);
    }
    ServerDouble &server() { return fixture.server; }

    FakeClock clock;
    StoreFixture fixture;
    AccountRoutes accounts{fixture.server, QStringLiteral("m1")};
    WorkspaceHostRoutes views{fixture.server, accounts};
    ShellOnShow onShow;
    // The lambda hands over onShow as it is at the time of the call, so a test may change the page
    // after the refresh has started.
    ShellRefresh refresh{fixture.store.get(), [this] { return onShow; }};
};

} // namespace

class ShellRefreshTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPassReadsWhatThePageOnShowNeeds_data();
    void aPassReadsWhatThePageOnShowNeeds();
    void viewsAreReadAgainOnlyOnceOlderThanTheirLimit_data();
    void viewsAreReadAgainOnlyOnceOlderThanTheirLimit();
    void aFailingJudgedViewStretchesTheIntervalUpTo300Seconds();
    void theSampleWorkspaceKeepsItsPassesAndReadsNothing();
    void aSignInAfterALapseStartsTheStoppedTimerAgain();
    void theLifecycleStopsAndResumesThePasses_data();
    void theLifecycleStopsAndResumesThePasses();
};

// Every row expects tressane, and every row but the bots page expects bots. The rest depends on
// the page, on an extra page over it and on desktop or phone.
void ShellRefreshTest::aPassReadsWhatThePageOnShowNeeds_data()
{
    QTest::addColumn<DezPage>("page");
    QTest::addColumn<QString>("extraPath");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("allHistory");
    QTest::addColumn<QStringList>("reads");
    const QString none;
    QTest::newRow("overview") << DezPage::dashboard << none << true << false
                              << QStringList{"bots", "live", "month", "tressane"};
    QTest::newRow("positions") << DezPage::positions << none << true << false << QStringList{"bots", "live", "tressane"};
    QTest::newRow("history, desktop") << DezPage::history << none << true << false
                                      << QStringList{"bots", "month", "tressane"};
    // The phone's history page reads its month itself.
    QTest::newRow("history, phone") << DezPage::history << none << false << false << QStringList{"bots", "tressane"};
    QTest::newRow("analytics of the month") << DezPage::analytics << none << true << false
                                            << QStringList{"bots", "month", "tressane"};
    // With all history chosen the review is asked for without a month, which readsOf() names
    // "all". It takes the place of "month" and does not come on top of it.
    QTest::newRow("analytics of all history") << DezPage::analytics << none << true << true
                                              << QStringList{"all", "bots", "tressane"};
    QTest::newRow("bots page reads its own bots") << DezPage::bots << none << true << false << QStringList{"tressane"};
    // An extra page decides in place of the page beneath it: positions alone would read live, but
    // under the calendar live drops out and month comes in.
    QTest::newRow("calendar extra page over positions") << DezPage::positions << QStringLiteral("/app/calendar") << true
                                                        << false << QStringList{"bots", "month", "tressane"};
    QTest::newRow("another extra page over the overview") << DezPage::dashboard << QStringLiteral("/app/fund") << true
                                                          << false << QStringList{"bots", "tressane"};
}

void ShellRefreshTest::aPassReadsWhatThePageOnShowNeeds()
{
    QFETCH(DezPage, page);
    QFETCH(QString, extraPath);
    QFETCH(bool, desktop);
    QFETCH(bool, allHistory);
    QFETCH(QStringList, reads);
    Refreshing x;
    // Stops here if the store did not start, as the list of reads would then say nothing about the
    // page.
    QVERIFY(x.fixture.started);
    x.fixture.store->setAnalyticsAllHistory(allHistory);
    // The second value is derived from extraPath, so a row cannot claim an extra page without
    // giving its path.
    x.onShow = ShellOnShow{page, !extraPath.isEmpty(), extraPath, desktop};
    x.pass();
    // The log was not cleared, so equality also proves that signing in and starting sent none of
    // the counted reads beyond these.
    QCOMPARE(readsOf(x.server()), reads);
}

// Rows come in pairs around a limit, one second below it and exactly on it: 120 s for all history,
// 20 s for the month, 60 s for bots. The last row shows live read again after a single second.
void ShellRefreshTest::viewsAreReadAgainOnlyOnceOlderThanTheirLimit_data()
{
    QTest::addColumn<DezPage>("page");
    QTest::addColumn<QString>("extraPath");
    QTest::addColumn<bool>("allHistory");
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("readAgain");
    const QString none;
    QTest::newRow("all history at 119 s") << DezPage::analytics << none << true << "all" << 119 << false;
    QTest::newRow("all history at 120 s") << DezPage::analytics << none << true << "all" << 120 << true;
    QTest::newRow("calendar month at 19 s") << DezPage::dashboard << QStringLiteral("/app/calendar") << false << "month"
                                            << 19 << false;
    QTest::newRow("calendar month at 20 s") << DezPage::dashboard << QStringLiteral("/app/calendar") << false << "month"
                                            << 20 << true;
    QTest::newRow("bots at 59 s") << DezPage::positions << none << false << "bots" << 59 << false;
    QTest::newRow("bots at 60 s") << DezPage::positions << none << false << "bots" << 60 << true;
    QTest::newRow("live on every pass") << DezPage::positions << none << false << "live" << 1 << true;
}

void ShellRefreshTest::viewsAreReadAgainOnlyOnceOlderThanTheirLimit()
{
    QFETCH(DezPage, page);
    QFETCH(QString, extraPath);
    QFETCH(bool, allHistory);
    QFETCH(QString, read);
    QFETCH(int, ageSeconds);
    QFETCH(bool, readAgain);
    Refreshing x;
    x.fixture.store->setAnalyticsAllHistory(allHistory);
    x.onShow = ShellOnShow{page, !extraPath.isEmpty(), extraPath, true};
    x.pass();
    // The view must have been read once by the first pass, or the count after the second pass
    // would prove nothing.
    QCOMPARE(readsOf(x.server()).count(read), 1);
    // The clock is moved in milliseconds, so 119 s becomes 119000.
    x.clock.advance(qint64(ageSeconds) * 1000);
    x.pass();
    // The log runs over both passes: a total of 2 means the second pass read the view again, 1
    // means it was still young enough.
    QCOMPARE(readsOf(x.server()).count(read), readAgain ? 2 : 1);
}

// The interval doubles from 30 s with each failing pass: 60, 120, 240, then 300 in place of 480.
// The last two passes show that it stays at that limit, and one good pass brings it straight back
// to 30 s.
void ShellRefreshTest::aFailingJudgedViewStretchesTheIntervalUpTo300Seconds()
{
    Refreshing x;
    x.onShow = ShellOnShow{DezPage::positions, false, QString(), true};
    x.views.failing.insert(kAccount);
    QCOMPARE(x.refresh.timer().interval(), 30000);
    QList<int> intervals;
    for (int i = 0; i < 6; ++i) {
        x.pass();
        intervals << x.refresh.timer().interval() / 1000;
    }
    QCOMPARE(intervals, (QList<int>{60, 120, 240, 300, 300, 300}));
    x.views.failing.clear();
    x.pass();
    QCOMPARE(x.refresh.timer().interval(), 30000);
}

void ShellRefreshTest::theSampleWorkspaceKeepsItsPassesAndReadsNothing()
{
    Refreshing x;
    x.fixture.store->startPreview();
    // Cleared after the preview has begun, so that only requests sent by the three passes below
    // could fail the test.
    x.server().clearLog();
    for (int i = 0; i < 3; ++i) {
        x.pass();
        QCOMPARE(x.refresh.timer().interval(), 30000);
    }
    QVERIFY(x.server().requests().isEmpty());
}

void ShellRefreshTest::aSignInAfterALapseStartsTheStoppedTimerAgain()
{
    Refreshing x;
    x.onShow = ShellOnShow{DezPage::positions, false, QString(), true};
    x.views.failing.insert(kAccount);
    x.pass();
    QCOMPARE(x.refresh.timer().interval(), 60000);
    runTask(x.fixture.store->clearSession());
    // The timer is still active after the session is cleared. It is this next pass that finds no
    // session and leaves the timer stopped.
    x.pass();
    QVERIFY(!x.refresh.timer().isActive());
    // The session comes back (a renewed sign-in): the workspace is read again from 30 s.
    x.views.failing.clear();
    x.fixture.signIn(kAccount);
    x.fixture.store->announce();
    // Nothing turns the event loop between announce() and this check, so the timer has to be
    // running by the time announce() returns.
    QVERIFY(x.refresh.timer().isActive());
    QCOMPARE(x.refresh.timer().interval(), 30000);
    x.server().clearLog();
    x.pass();
    QVERIFY(readsOf(x.server()).contains(QStringLiteral("live")));
}

void ShellRefreshTest::theLifecycleStopsAndResumesThePasses_data()
{
    QTest::addColumn<DezPlatform>("platform");
    QTest::addColumn<bool>("passesGoOn");
    QTest::newRow("phone in the background") << DezPlatform::android << false;
    QTest::newRow("desktop window in the tray") << DezPlatform::linuxOS << true;
}

void ShellRefreshTest::theLifecycleStopsAndResumesThePasses()
{
    QFETCH(DezPlatform, platform);
    QFETCH(bool, passesGoOn);
    // Set before the fixture is built, so the refresh is created and started under the platform
    // being tested.
    setRunningPlatformForTesting(platform);
    Refreshing x;
    // The phone's history page does not read live in a pass. A "live" in the log after the return
    // can therefore only come from the resume itself.
    x.onShow = ShellOnShow{DezPage::history, false, QString(), false};
    x.pass();
    x.server().clearLog();
    AppLifecycle::instance().notify(AppLifecycleState::hidden);
    QCOMPARE(x.refresh.timer().isActive(), passesGoOn);
    QCOMPARE(x.refresh.readsAllowed(), passesGoOn);
    AppLifecycle::instance().notify(AppLifecycleState::resumed);
    QVERIFY(x.refresh.timer().isActive());
    QCOMPARE(x.refresh.timer().interval(), 30000);
    if (passesGoOn) {
        // The desktop's passes were not interrupted, so coming back to the front sends nothing
        // extra.
        QVERIFY(x.server().requests().isEmpty());
    } else {
        // Back at the front: the live account at once, the next pass after 30 s.
        QTRY_COMPARE(readsOf(x.server()), QStringList{QStringLiteral("live")});
    }
}

DEZ_TEST_MAIN(ShellRefreshTest)
#include "shell_refresh_test.moc"
