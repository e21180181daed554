/*
 * Drives the terminal page state against a fake server to check how older candles are downloaded,
 * archived, shown and retried. A sync test builds a HistoryPage, which sets how many older candles
 * the server has and how many it sends at once, adds routes or folders of its own, and then calls
 * open(), which sets the background sync going. Request counts are taken after complete() holds,
 * because the sync goes on by itself while the event loop turns. From then on older() moves stored
 * candles into the chart. Time passes only through clock.advance(), so retry times can be compared
 * exactly.
 */
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/chart_data/chart_history_archive.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/fake_clock.h"
#include "testing/routes/chart_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/routes/workspace_terminal_fixture.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <memory>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kChartPath = QStringLiteral("/api/mobile/chart");
// Candle times are in seconds, so neighbouring M5 candles lie 300 apart.
constexpr qint64 kStep = 300; // M5

// A signed-in store of account "acc-1"; the history waits are shrunk.
struct HistoryPage : WorkspaceTerminalFixture {
    explicit HistoryPage(int olderCandles = 90, int page = 50)
    {
        chart.historyPage = page;
        // The snapshot ends at the candle of now and holds 60 candles.
        const double last = double(clock.nowMillis() / 1000 / kStep * kStep);
        // Counts the 59 steps back to the snapshot's first candle plus the older ones. With 90
        // older candles the server holds 150 in all, the oldest 149 steps before the last.
        chart.historyStart = last - (59 + olderCandles) * double(kStep);
        start();
        state->setTiming(TerminalTiming{5, 5, 20000});
    }
    QList<QJsonObject> historyBodies() const { return chartBodies(true); }
    // The archive is null until the page has opened one, so it is tested first. The sync must also
    // have come to rest, or a request still under way could change a count taken next.
    bool complete() const { return state->archive() && state->archive()->complete() && !state->historySyncing(); }
};

} // namespace

class TerminalHistoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, a failed one included, so state left in the
    // lifecycle singleton does not reach the next test.
    void cleanup() { AppLifecycle::instance().reset(); }

    void theSyncDownloadsOlderPagesUntilTheServerHasNone()
    {
        HistoryPage x;
        x.open();
        QTRY_VERIFY(x.complete());
        const QList<QJsonObject> bodies = x.historyBodies();
        // 50 and 40 older candles, then a page without any ends the history.
        QCOMPARE(bodies.size(), 3);
        // The sync fills the archive and leaves the chart alone, so the chart's first candle is
        // still the snapshot's. Each request names the oldest candle held so far: first, then 50
        // steps earlier, then 90 steps earlier after the page of 40.
        const double first = chartBars(x.state->chart()).first().time;
        QCOMPARE(bodies[0].value("before").toInteger(), qint64(first));
        QCOMPARE(bodies[1].value("before").toInteger(), qint64(first) - 50 * kStep);
        QCOMPARE(bodies[2].value("before").toInteger(), qint64(first) - 90 * kStep);
        QCOMPARE(bodies[0].value("instrument").toString(), QStringLiteral("XAU_USD"));
        QCOMPARE(bodies[0].value("timeframe").toString(), QStringLiteral("M5"));
        QCOMPARE(bodies[0].value("theme").toString(), QStringLiteral("light"));
        QVERIFY(bodies[0].value("before").isDouble());
        QCOMPARE(x.state->archive()->oldest(), std::optional<double>(first - 90 * kStep));
        QCOMPARE(x.state->historyFailures(), 0);
    }

    // The finished sync has stored 150 candles, so older() can serve pages of 50 and 40 from the
    // archive: 60 + 50 = 110, then 110 + 40 = 150.
    void olderPagesComeFromTheArchiveWithoutARequest()
    {
        HistoryPage x;
        x.open();
        QTRY_VERIFY(x.complete());
        // Counts all chart requests, not just those for history, so an extra snapshot would be
        // noticed below as well.
        const qsizetype sent = x.f.server.requests(kChartPath).size();
        runTask(x.state->older());
        QCOMPARE(chartBars(x.state->chart()).size(), 110);
        runTask(x.state->older());
        QCOMPARE(chartBars(x.state->chart()).size(), 150);
        // The second page was short, 40 instead of 50, yet a short page from the archive does not
        // end the history. That takes the server's empty answer further down.
        QVERIFY(!x.state->olderExhausted());
        QCOMPARE(x.f.server.requests(kChartPath).size(), sent);
        QVERIFY(!x.state->olderLoading());
        // The refresh goes on after an older page while the chart is not browsed.
        QVERIFY(x.state->refreshTimer().isActive());
        // Nothing older is stored: the server is asked, and its empty page ends the history.
        runTask(x.state->older());
        // Three requests came from the sync and the fourth from this last older().
        QCOMPARE(x.historyBodies().size(), 4);
        QVERIFY(x.state->olderExhausted());
    }

    void aPanToTheOldestCandleAsksForOlderCandlesWhenTheFingerLifts()
    {
        HistoryPage x;
        x.open();
        QTRY_VERIFY(x.complete());
        x.state->setVisibleBars(20);
        const QSizeF area(800, 600);
        // Rebuilt on each call, because the drag changes the right offset and the end of the
        // gesture has to be judged by the position reached, not by the one it started from.
        auto geometry = [&x, area] {
            return ChartGeometry(chartBars(x.state->chart()), area, x.state->visibleBars(), x.state->rightOffset(),
                                 std::nullopt);
        };
        const ChartGeometry g = geometry();
        x.state->pointerDown(QPointF(300, 300));
        x.state->scaleStart(g, QPointF(300, 300), 1);
        // Far enough to the right that the oldest of the 60 candles comes into view.
        x.state->scaleUpdate(g, QPointF(300 + 60 * g.step(), 300), 1);
        // With 20 bars in view, the offset must lie within 20 candles of its maximum, which is the
        // zone where the oldest candle is close enough to ask for more.
        QVERIFY(x.state->rightOffset()
                >= ChartGeometry::maximumOffset(60, area, x.state->visibleBars()) - x.state->visibleBars());
        QVERIFY(!x.state->olderLoading()); // nothing while the finger moves
        x.state->scaleEnd(geometry());
        // Asked for as the finger lifts: still on its way, or already in when the answer was quick.
        QVERIFY(x.state->olderLoading() || chartBars(x.state->chart()).size() == 110);
        QTRY_COMPARE(chartBars(x.state->chart()).size(), 110);
    }

    // Counterpart of the test above: with 20 of 60 candles in view, a drag of 5 leaves about 35
    // older ones still hidden on the left, so lifting the finger has no reason to load.
    void aShortPanAsksForNothingOlder()
    {
        HistoryPage x;
        x.open();
        QTRY_VERIFY(x.complete());
        x.state->setVisibleBars(20);
        const ChartGeometry g(chartBars(x.state->chart()), QSizeF(800, 600), 20, 0, std::nullopt);
        x.state->pointerDown(QPointF(300, 300));
        x.state->scaleStart(g, QPointF(300, 300), 1);
        x.state->scaleUpdate(g, QPointF(300 + 5 * g.step(), 300), 1);
        x.state->scaleEnd(g);
        QVERIFY(!x.state->olderLoading());
        QCOMPARE(chartBars(x.state->chart()).size(), 60);
    }

    void olderWhileTheSyncWaitsForAPageFetchesNothing()
    {
        // With no older candles on the server the archive ends at the snapshot, so older() could
        // not be served from disk and would have to send a request.
        HistoryPage x(0);
        x.open();
        QTRY_VERIFY(x.complete());
        QSignalSpy notices(x.state.get(), &TerminalPageState::notice);
        const qsizetype sent = x.f.server.requests(kChartPath).size();
        // Puts the state in the position of a sync whose page is on its way, without needing a
        // slow server. older() then tells the member so instead of sending a second request.
        x.state->setHistoryRequestActive(true);
        runTask(x.state->older());
        QCOMPARE(x.f.server.requests(kChartPath).size(), sent);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(1).toString(), TerminalPageState::kPageDownloading);
    }

    void aFirstCandleAtTimeOneEndsTheHistory()
    {
        HistoryPage x;
        // The oldest candle is at second 1, so there is no room for a further page: the sync
        // completes and older() reports the end, both without a request.
        x.chart.candles = [](const QJsonObject &) { return chartDocument({1, 301, 601}, 2000); };
        x.open();
        QTRY_VERIFY(x.complete());
        QCOMPARE(x.historyBodies().size(), 0);
        runTask(x.state->older());
        QVERIFY(x.state->olderExhausted());
        QCOMPARE(x.historyBodies().size(), 0);
    }

    // An older page that takes the chart over its bound cuts the newest candles; the painted
    // chart then browses history and stays on the candles it showed.
    void anOlderPageOverTheBoundCutsTheNewestCandles()
    {
        constexpr int kOver = 10;
        // The server holds 60 + (kMergedChartCandles - 60 + 10) candles, ten more than the chart
        // may keep. The largest page size lets three calls of older() reach the bound.
        HistoryPage x(kMergedChartCandles - 60 + kOver, ChartArchive::kMostCandlesPerPage);
        x.open();
        // Downloading this many candles may outlast the default wait of five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(x.complete(), 60000);
        const QList<Bar> before = chartBars(x.state->chart());
        // Noted before the pages are added, since only a chart without a native identity is
        // expected to switch to browsing.
        const bool painted = !x.state->nativeIdentity().has_value();
        // Larger than kOver, so the offset is still above zero once the ten newest candles are
        // gone.
        x.state->setRightOffset(25);
        runTask(x.state->older());
        runTask(x.state->older());
        QCOMPARE(chartBars(x.state->chart()).size(), 60 + 2 * ChartArchive::kMostCandlesPerPage);
        QCOMPARE(x.state->rightOffset(), 25.0);
        runTask(x.state->older());
        const QList<Bar> after = chartBars(x.state->chart());
        QCOMPARE(after.size(), kMergedChartCandles);
        // The first candle is now the oldest the server has, kMergedChartCandles - 1 + 10 steps
        // before the old last one. The last candle is the one that stood ten places before the
        // end.
        QCOMPARE(after.first().time, before.last().time - double(kMergedChartCandles - 1 + kOver) * kStep);
        QCOMPARE(after.last().time, before[before.size() - 1 - kOver].time);
        QCOMPARE(x.state->browsingHistory(), painted);
        // The offset counts candles from the newest end. Ten were cut there, so 25 becomes 15 and
        // the same candles stay in view.
        QCOMPARE(x.state->rightOffset(), 25.0 - kOver);
        QVERIFY(!x.state->olderExhausted());
    }

    void failuresPauseTheSync_data()
    {
        QTest::addColumn<int>("failuresBefore");
        QTest::addColumn<int>("seconds");
        // The pause doubles from 30 seconds with each failure and is capped at 300: four earlier
        // failures would give 480, which becomes 300.
        QTest::newRow("first") << 0 << 30;
        QTest::newRow("second") << 1 << 60;
        QTest::newRow("third") << 2 << 120;
        QTest::newRow("fourth") << 3 << 240;
        QTest::newRow("fifth") << 4 << 300;
        QTest::newRow("sixth") << 5 << 300;
    }
    void failuresPauseTheSync()
    {
        QFETCH(int, failuresBefore);
        QFETCH(int, seconds);
        // The argument counts the failures before the present one, so the first failure passes 0.
        QCOMPARE(TerminalPageState::historyRetrySeconds(failuresBefore), seconds);
    }

    // A full archive or a refused member ends the sync: it is not tried again later.
    void failuresThatEndTheSync_data()
    {
        QTest::addColumn<int>("status"); // 0: the page does not fit the archive
        QTest::addColumn<bool>("denied");
        QTest::newRow("full archive") << 0 << false;
        QTest::newRow("401") << 401 << true;
        QTest::newRow("402") << 402 << true;
        QTest::newRow("403") << 403 << true;
    }
    void failuresThatEndTheSync()
    {
        QFETCH(int, status);
        QFETCH(bool, denied);
        // The chart's archive key, as a page that has read its preferences gives it.
        QString key;
        // The small archive has to lie in the very folder the page will use, and that folder is
        // named by the page's key. A first page is opened just to learn it.
        if (status == 0) {
            HistoryPage probe(0);
            probe.open();
            key = probe.state->archiveKey();
        }
        // The snapshot of 60 candles fits the small archive; a history page of 5,000 does not.
        HistoryPage x(status == 0 ? 5000 : 90, status == 0 ? 5000 : 50);
        std::shared_ptr<ChartArchive> small;
        if (status == 0) {
            // Acquired before x.open(), so the page is handed this same object with its limit of
            // 200000 instead of opening one with the usual limit. The comparison with archive()
            // below relies on that.
            small = runTask(ChartArchive::acquire(QDir(ChartArchive::rootFolder()).filePath(key), 200000));
        } else {
            // Refuses history requests only. The snapshot is passed on to the normal route, so the
            // page opens and the sync gets as far as its first page.
            x.f.server.route("POST", kChartPath, [status](const LoggedRequest &request) {
                if (request.json().value(u"historical").toBool())
                    return DoubleReply::json(QJsonObject{{"error", "Refused."}}, status);
                return DoubleReply::passedOn();
            });
        }
        QSignalSpy notices(x.state.get(), &TerminalPageState::notice);
        x.open();
        QTRY_VERIFY(x.state->historyStopped());
        QTRY_VERIFY(!x.state->historySyncing());
        QCOMPARE(x.state->chartAccessDenied(), denied);
        // Ending is kept apart from pausing: no failure is counted and no time for a retry is set.
        QCOMPARE(x.state->historyFailures(), 0);
        QVERIFY(!x.state->historyRetryAt());
        if (!denied) {
            QCOMPARE(x.state->archiveKey(), key);
            QCOMPARE(x.state->archive(), small);
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().at(1).toString(), ChartArchiveFull::kSentence);
        }
        const qsizetype asked = x.historyBodies().size();
        QCOMPARE(asked, 1);
        // 400 seconds, longer than the longest pause of 300, so a sync that was merely paused
        // would ask again at the next load.
        x.clock.advance(400000);
        runTask(x.state->load());
        QCOMPARE(x.historyBodies().size(), asked);
        // Null in the rows with a refused member, which acquire no archive themselves.
        if (small)
            ChartArchive::forget(small->directory());
    }

    void aFailedPageTellsTheMemberAndWaitsBeforeTheNextTry()
    {
        HistoryPage x;
        x.f.server.route("POST", kChartPath, [](const LoggedRequest &request) {
            if (request.json().value(u"historical").toBool())
                return DoubleReply::json(QJsonObject{{"error", "The history service is busy."}}, 503);
            return DoubleReply::passedOn();
        });
        QSignalSpy notices(x.state.get(), &TerminalPageState::notice);
        x.open();
        QTRY_COMPARE(x.state->historyFailures(), 1);
        QTRY_VERIFY(!x.state->historySyncing());
        QCOMPARE(notices.size(), 1);
        // Checks the start of the sentence only, as more text follows the full stop.
        QVERIFY2(notices.first().at(1).toString().startsWith(QStringLiteral("History paused \u00B7 retrying in 30 seconds. ")),
                 qPrintable(notices.first().at(1).toString()));
        QCOMPARE(x.state->historyRetryAt(), std::optional<QDateTime>(x.clock.now().addSecs(30)));
        // A snapshot inside the pause does not start the sync; one after it does.
        runTask(x.state->load());
        QCOMPARE(x.historyBodies().size(), 1);
        // One second past the pause of 30 seconds.
        x.clock.advance(31000);
        runTask(x.state->load());
        QTRY_COMPARE(x.state->historyFailures(), 2);
        QCOMPARE(x.historyBodies().size(), 2);
        // The second pause is 60 seconds and counts from the second failure, not from the first.
        QCOMPARE(x.state->historyRetryAt(), std::optional<QDateTime>(x.clock.now().addSecs(60)));
    }

    // Another market starts its own download at once: the pause after the old one's failures is
    // not carried over.
    void aNewMarketDoesNotWaitOutTheOldPause()
    {
        HistoryPage x;
        x.f.server.route("POST", kChartPath, [](const LoggedRequest &request) {
            // Only gold is refused, so the download for the other market can finish on the same
            // server.
            const QJsonObject body = request.json();
            if (body.value(u"historical").toBool() && body.value(u"instrument").toString() == u"XAU_USD")
                return DoubleReply::json(QJsonObject{{"error", "The history service is busy."}}, 503);
            return DoubleReply::passedOn();
        });
        x.open();
        QTRY_COMPARE(x.state->historyFailures(), 1);
        QTRY_VERIFY(!x.state->historySyncing());
        // Brings on a second failure, which makes the pause 60 seconds. The clock is not moved
        // again, so the change of market falls inside that pause.
        x.clock.advance(31000);
        runTask(x.state->load());
        QTRY_COMPARE(x.state->historyFailures(), 2);
        QTRY_VERIFY(!x.state->historySyncing());

        x.state->setInstrument(QStringLiteral("EUR_USD"));
        runTask(x.state->load({.changed = true}));
        // constLast() needs a list that is not empty; the two refused requests for gold are
        // already in it.
        QTRY_VERIFY(x.historyBodies().constLast().value("instrument").toString() == u"EUR_USD");
        QTRY_VERIFY(x.complete());
        QCOMPARE(x.state->historyFailures(), 0);
        QVERIFY(!x.state->historyRetryAt());
    }

    // Opening a chart keeps its own archive, the most recently used other one and those held open
    // elsewhere. Of the folders aged 3, 2 and 1 days, "previous" stays as the latest, "held"
    // because it is in use, and "oldest" goes.
    void cleanUpKeepsTheLastOtherChartAndWhatOthersHoldOpen()
    {
        HistoryPage x(0);
        QDir root(ChartArchive::rootFolder());
        QVERIFY(root.mkpath(QStringLiteral(".")));
        auto makeDir = [&root](const QString &name, int daysAgo) {
            QVERIFY(root.mkpath(name));
            QFile marker(root.filePath(name + QStringLiteral("/index.json")));
            QVERIFY(marker.open(QIODevice::WriteOnly));
            marker.write("{}");
            marker.close();
            // Set last, because creating the file inside would move the folder's own time to the
            // present.
            std::filesystem::last_write_time(root.filePath(name).toStdString(),
                                             std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo));
        };
        makeDir(QStringLiteral("oldest"), 3);
        makeDir(QStringLiteral("held"), 2);
        makeDir(QStringLiteral("previous"), 1);
        // A link to a folder outside: neither followed nor removed.
        QTemporaryDir outside;
        QFile kept(QDir(outside.path()).filePath(QStringLiteral("keep.txt")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QVERIFY(QFile::link(outside.path(), root.filePath(QStringLiteral("linked"))));
        // Another page shows the chart of "held".
        const std::shared_ptr<ChartArchive> held = runTask(ChartArchive::acquire(root.filePath(QStringLiteral("held"))));

        x.open();
        QTRY_VERIFY(x.state->archive());
        QVERIFY(root.exists(x.state->archiveKey()));
        QVERIFY(root.exists(QStringLiteral("previous")));
        QVERIFY(root.exists(QStringLiteral("held")));
        QVERIFY(!root.exists(QStringLiteral("oldest")));
        // Looks at the link itself, while the file checked next shows that the folder behind it
        // was not emptied.
        QVERIFY(QFileInfo(root.filePath(QStringLiteral("linked"))).isSymLink());
        QVERIFY(QFile::exists(kept.fileName()));
        ChartArchive::forget(root.filePath(QStringLiteral("held")));
    }

    // Removal has two steps: the old folder loses its name while the page opens, and its files are
    // deleted later by the cleaner's thread. Holding that thread back makes the state in between
    // visible.
    void oldArchivesAreRemovedOffTheUiThread()
    {
        HistoryPage x(0);
        QDir root(ChartArchive::rootFolder());
        for (const QString &name : {QStringLiteral("oldest"), QStringLiteral("previous")}) {
            QVERIFY(root.mkpath(name));
            QFile page(root.filePath(name + QStringLiteral("/left-over.json")));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("{}");
        }
        // Two days old, while "previous" has just been written and so counts as the latest other
        // chart.
        std::filesystem::last_write_time(root.filePath(QStringLiteral("oldest")).toStdString(),
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
        // Searches the whole tree, hidden folders included, so a page is still counted after its
        // folder has been given another name.
        auto pagesOnDisk = [&root] {
            int pages = 0;
            QDirIterator it(root.path(), {QStringLiteral("left-over.json")}, QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                ++pages;
            }
            return pages;
        };
        // The worker is busy: the page opens its chart all the same, and the old folder waits.
        auto release = std::make_shared<QSemaphore>();
        // A failed check returns from the test at once; without this guard the worker would stay
        // blocked. The semaphore is shared, so it lives as long as either side needs it. After a
        // normal run the second release leaves a permit that nobody takes.
        const auto unblock = qScopeGuard([release] { release->release(); });
        QThreadPool *cleaner = TerminalPageState::archiveCleaner();
        // Started before open(), so the removal queued by the page has to wait behind it.
        cleaner->start([release] { release->acquire(); });
        x.open();
        QTRY_VERIFY(x.state->archive());
        QVERIFY(!root.exists(QStringLiteral("oldest")));
        QVERIFY(root.exists(QStringLiteral("previous")));
        // The name "oldest" is gone, yet both files are still below the root: the folder was moved
        // aside, not yet deleted.
        QCOMPARE(pagesOnDisk(), 2);
        release->release();
        QTRY_COMPARE(pagesOnDisk(), 1);
        // The file disappears before its folder does, so the folders are counted only once the
        // worker is idle.
        QVERIFY(cleaner->waitForDone(30000));
        QCOMPARE(root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2); // the chart's and "previous"
    }

    // The key names the archive folder, so charts drawn with other studies or another theme must
    // not share one.
    void aNewArchiveKeyFollowsTheStudiesAndTheTheme()
    {
        HistoryPage x;
        x.open();
        const QString key = x.state->archiveKey();
        QCOMPARE(key.size(), 64);
        QJsonObject prefs = x.state->prefs();
        prefs.insert(QStringLiteral("darevidOnChart"), true);
        x.state->setPrefs(prefs);
        // Serves as the base for the theme check, so that only the theme can account for the
        // second change.
        const QString studies = x.state->archiveKey();
        QVERIFY(studies != key);
        x.f.store->toggleTheme();
        QVERIFY(x.state->archiveKey() != studies);
    }
};

DEZ_TEST_MAIN(TerminalHistoryTest)
#include "workspace_terminal_history_test.moc"
