/*
 * Drives a TerminalPageState through replay and history jumps while a scripted chart route answers
 * its requests. ReplayDesk serves M5 candles up to the device's present time and returns once the
 * first snapshot is loaded. The tests then run the page's coroutines to their end with runTask and
 * look at the state, the notices and the request bodies. Those about history first wait for the
 * archive, which is not there as soon as the snapshot is.
 */
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/routes/chart_routes.h"
#include "testing/routes/workspace_terminal_fixture.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

using namespace dez;
using namespace dez::testing;

namespace {

constexpr qint64 kReplayStep = 300; // M5

// Snapshots whose candles are all complete but the newest, `count` of them.
struct ReplayDesk : WorkspaceTerminalFixture {
    explicit ReplayDesk(int count = 60)
    {
        // count is captured by value, because the route answers requests long after the
        // constructor has returned.
        chart.candles = [count](const QJsonObject &request) {
            // Rounds down to the start of the running candle: a clock at 1000 s gives 900. That
            // candle has i = 0 and is therefore the incomplete one.
            const qint64 last = deviceNowMillis() / 1000 / kReplayStep * kReplayStep;
            QJsonArray candles;
            for (int i = count - 1; i >= 0; --i) {
                QJsonObject candle = chartCandle(double(last - i * kReplayStep), 2000);
                candle.insert(QStringLiteral("complete"), i > 0);
                candles.append(candle);
            }
            // The requested timeframe is echoed, so the snapshot matches the page's selection and
            // canStartReplay can pass. The spacing stays at five minutes whatever was asked.
            return QJsonObject{{QStringLiteral("timeframe"), request.value(u"timeframe")}, {QStringLiteral("candles"), candles}};
        };
        start(true);
        state->setTiming(TerminalTiming{5, 5, 20000});
        open();
        // Without this wait m_loading would still block canStartReplay in the tests.
        QTRY_VERIFY(!state->loading() && !chartBars(state->chart()).isEmpty());
    }
};

} // namespace

class TerminalReplayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lifecycle is one object for the whole process, so a state left by one test would reach
    // the next.
    void cleanup() { AppLifecycle::instance().reset(); }

    void aReplayTakesTheCompletedCandlesAndEndsOnce()
    {
        ReplayDesk x;
        QVERIFY(x.state->canStartReplay());
        // Compared below: starting must raise the generation, so that work begun for the live
        // chart can be recognised as outdated.
        const qint64 generation = x.state->loadGeneration();
        runTask(x.state->startReplay());
        QVERIFY(x.state->replaying());
        QCOMPARE(x.state->replay()->replay->bars().size(), 59); // the forming candle stays out
        QVERIFY(x.state->loadGeneration() > generation);
        QVERIFY(!x.state->canStartReplay());
        x.state->exitReplay();
        QVERIFY(!x.state->replaying());
        // Taken after the first exit, which raises the generation itself; a second exit that got
        // past its guard would raise it again.
        const qint64 after = x.state->loadGeneration();
        x.state->exitReplay(); // a second exit does nothing
        QCOMPARE(x.state->loadGeneration(), after);
    }

    void oneCompletedCandleIsNotEnoughForAReplay()
    {
        // Two candles, of which the newest is still forming, leave one bar, below the minimum of
        // two.
        ReplayDesk x(2);
        QSignalSpy notices(x.state.get(), &TerminalPageState::notice);
        runTask(x.state->startReplay());
        QVERIFY(!x.state->replaying());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(1).toString(), QStringLiteral("Bar Replay needs two loaded, completed candles."));
        QCOMPARE(notices.first().at(2).toInt(), 4000); // not the terminal's 12 s of its other notices
    }

    void aSnapshotOfAnotherTimeframeBlocksTheStart()
    {
        ReplayDesk x;
        // The selection moves to M15 while the loaded snapshot still names the former timeframe,
        // so the comparison in canStartReplay fails.
        x.state->setTimeframe(QStringLiteral("M15"));
        QVERIFY(!x.state->canStartReplay());
    }

    // The server is asked for the values known before the candle's end; an answer that reaches
    // past the replayed candle is never used.
    void replayIndicatorsNeverSeeALaterCandle_data()
    {
        QTest::addColumn<int>("reach");
        QTest::addColumn<bool>("given");
        QTest::newRow("known before the next candle") << 0 << true;
        QTest::newRow("asked three candles later") << 3 << false;
    }
    void replayIndicatorsNeverSeeALaterCandle()
    {
        QFETCH(int, reach);
        QFETCH(bool, given);
        ReplayDesk x;
        runTask(x.state->startReplay());
        // A reference into the replay that the page owns, good as long as that replay is not
        // ended.
        const NativeChartReplay &replay = *x.state->replay()->replay;
        // Bars 0 to 29, so the current candle is index 29, and knownBefore at the same index is
        // the moment belonging to it.
        const QList<Bar> upTo = replay.bars().mid(0, 30);
        // A reach of 3 asks 3 * 300 = 900 s later. The answer then extends past bar 29 and is
        // refused; a reach of 0 stops at it.
        const qint64 before = replay.knownBefore().at(29) + reach * kReplayStep;
        const std::shared_ptr<const NativeCompanyChartData> data = runTask(x.state->replayIndicators(before, upTo));
        QCOMPARE(bool(data), given);
        // The refusal depends on the answer, so a request goes out in both rows and its body can
        // be checked in both.
        const QJsonObject body = x.chartBodies(true).last();
        QCOMPARE(body.value(u"before").toInteger(), before);
        QCOMPARE(body.value(u"instrument").toString(), QStringLiteral("XAU_USD"));
    }

    void anEndedReplayGetsNoIndicators()
    {
        ReplayDesk x;
        runTask(x.state->startReplay());
        // Copied, because exitReplay drops the page's replay and the values are still needed for
        // the call after it.
        const NativeChartReplay replay = *x.state->replay()->replay;
        x.state->exitReplay();
        QVERIFY(!runTask(x.state->replayIndicators(replay.knownBefore().at(5), replay.bars().mid(0, 6))));
    }

    void goToTimeFindsTheArchivedCandle_data()
    {
        QTest::addColumn<double>("offset"); // seconds from the newest candle's start
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("anchorBack"); // candles before the newest
        // newest + 299 lies inside the last candle. The first lookup misses it, the second asks
        // for 299 - 300 + 1 = 0 seconds from the newest start and finds it.
        QTest::newRow("one second before the end") << double(kReplayStep - 1) << true << 0;
        QTest::newRow("the end itself") << double(kReplayStep) << false << 0;
        // At newest - 150 both neighbours are 150 s away, and the tie goes to the earlier, one
        // candle back.
        QTest::newRow("halfway between two") << -double(kReplayStep) / 2 << true << 1;
    }
    void goToTimeFindsTheArchivedCandle()
    {
        QFETCH(double, offset);
        QFETCH(bool, found);
        QFETCH(int, anchorBack);
        ReplayDesk x;
        QTRY_VERIFY(x.state->archive() && x.state->archive()->newest());
        const double newest = *x.state->archive()->newest();
        const bool moved = runTask(x.state->goToNativeChartTime(newest + offset));
        QCOMPARE(moved, found);
        // A refused jump must also leave the page on its live candles.
        QCOMPARE(x.state->browsingHistory(), found);
        if (found)
            QCOMPARE(x.state->historyAnchor()->time, newest - anchorBack * kReplayStep);
    }

    void goToTimeRefusesATimeThatIsNoTime_data()
    {
        QTest::addColumn<double>("time");
        QTest::newRow("negative") << -1.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    }
    void goToTimeRefusesATimeThatIsNoTime()
    {
        QFETCH(double, time);
        ReplayDesk x;
        // Without an archive the jump returns false for that reason alone, and the test would say
        // nothing about the time.
        QTRY_VERIFY(x.state->archive());
        QVERIFY(!runTask(x.state->goToNativeChartTime(time)));
        QVERIFY(!x.state->browsingHistory());
    }

    void aChosenDayShowsItsArchivedPage()
    {
        ReplayDesk x;
        QTRY_VERIFY(x.state->archive() && x.state->archive()->newest());
        const QDate today = QDateTime::fromSecsSinceEpoch(qint64(*x.state->archive()->newest())).date();
        // Picks today only if the offered range ends there. Otherwise the invalid date becomes no
        // choice, browseHistory returns quietly and the check below fails.
        x.state->chooseHistoryDate = [today](QDate, QDate last) -> QCoro::Task<std::optional<QDate>> {
            return pickDay(last == today ? today : QDate());
        };
        runTask(x.state->browseHistory());
        QVERIFY(x.state->browsingHistory());
        QVERIFY(x.state->historyAnchor());
        QCOMPARE(QDateTime::fromSecsSinceEpoch(qint64(x.state->historyAnchor()->time)).date(), today);
        // Switching the timeframe goes back to live candles.
        runTask(x.state->frame(QStringLiteral("M15")));
        QTRY_VERIFY(!x.state->browsingHistory());
    }

    void aDayWithoutCandlesSaysSo()
    {
        ReplayDesk x;
        QTRY_VERIFY(x.state->archive() && x.state->archive()->newest());
        // Midday of that day is clamped up to the oldest candle, whose page holds nothing from the
        // chosen day, so the notice follows.
        const QDate past = QDateTime::fromSecsSinceEpoch(qint64(*x.state->archive()->oldest())).date().addDays(-3);
        x.state->chooseHistoryDate = [past](QDate, QDate) -> QCoro::Task<std::optional<QDate>> { return pickDay(past); };
        QSignalSpy notices(x.state.get(), &TerminalPageState::notice);
        runTask(x.state->browseHistory());
        QVERIFY(!x.state->browsingHistory());
        // Other notices may be emitted as well, so the whole list is searched instead of its first
        // entry.
        bool told = false;
        for (const QList<QVariant> &notice : notices)
            told = told || notice.at(1).toString() == QStringLiteral("No downloaded candles on this date.");
        QVERIFY(told);
    }

private:
    // A coroutine of its own with day by value keeps the date in its frame. A capturing lambda
    // that was itself a coroutine would read its captures from the lambda object after a
    // suspension.
    static QCoro::Task<std::optional<QDate>> pickDay(QDate day)
    {
        co_return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
    }
};

DEZ_TEST_GUILESS_MAIN(TerminalReplayTest)
#include "workspace_terminal_replay_test.moc"
