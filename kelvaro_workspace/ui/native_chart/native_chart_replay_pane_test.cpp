/*
 * Drives the replay pane through its public calls and checks the outcome in three places: the
 * shared replay, the parameters handed to the chart, and the text and state of the controls. A
 * Pane fixture builds the widget around generated candles and a recording indicator source.
 * Controls are looked up by object name or button text, so those strings are part of what the
 * tests hold fixed. Most cases call choose first, because practice and playback start from a
 * chosen candle. Results that arrive through the event loop are awaited with spinUntil.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_replay_pane.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace dez;
using namespace dez::testing;

namespace {

// Builds two lists that match by index, so knownBefore().at(i) belongs to candle i. A bar with
// time 1000 gets 1300; the cast comes before the addition so that the sum is computed in 64 bits.
std::shared_ptr<NativeChartReplay> replayOf(int candles)
{
    QList<Bar> bars = chartBars(candles);
    QList<qint64> knownBefore;
    for (const Bar &bar : bars)
        knownBefore.append(qint64(bar.time) + 300);
    return std::make_shared<NativeChartReplay>(bars, knownBefore);
}

// The indicator source: records what it was asked and answers data, or none for the listed candles.
struct Indicators {
    QList<qint64> asked;
    QList<qint64> failFor;

    // Takes the source as a plain pointer, so the source must outlive the coroutine. The request
    // is recorded before the failure check, which means failed requests count in asked too.
    static QCoro::Task<std::shared_ptr<const NativeCompanyChartData>> answer(Indicators *source, qint64 knownBefore,
                                                                            QList<Bar> bars)
    {
        source->asked.append(knownBefore);
        if (source->failFor.contains(knownBefore))
            co_return std::shared_ptr<const NativeCompanyChartData>();
        co_return std::make_shared<const NativeCompanyChartData>(NativeCompanyChartData::read(QJsonObject(), bars));
    }
};

// Members are destroyed in reverse order, so the widget goes before the indicators and exits its
// callbacks refer to. Those callbacks capture this, so a Pane has to stay where it was
// constructed; each test keeps it as a local.
struct Pane {
    std::shared_ptr<NativeChartReplay> replay;
    Indicators indicators;
    int exits = 0;
    std::unique_ptr<NativeChartReplayPane> pane;

    explicit Pane(int candles = 2, const QString &instrument = QStringLiteral("XAU_USD"))
        : replay(replayOf(candles))
    {
        NativeChartReplayPane::Inputs in(replay, NativeChartIdentity(QStringLiteral("member-1"), QStringLiteral("acct-9"),
                                                                     instrument, QStringLiteral("M5"), QStringLiteral("1:1")));
        in.exit = [this] { ++exits; };
        in.indicators = [this](qint64 knownBefore, QList<Bar> bars) {
            return Indicators::answer(&indicators, knownBefore, std::move(bars));
        };
        pane = std::make_unique<NativeChartReplayPane>(std::move(in));
        pane->resize(900, 700);
        pane->show();
    }
    // Yields null when no child has that name and type. The callers dereference the result
    // directly, so a renamed control crashes the test instead of failing a comparison.
    template <typename T = QLabel>
    T *child(const QString &name) const
    {
        return pane->findChild<T *>(name);
    }
    QString progress() const { return child(QStringLiteral("native-replay-progress"))->text(); }
    // Searches push buttons only; the play and step controls are tool buttons and are found by
    // name through child.
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *b : pane->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    // Lets pane->x reach the widget while pane.x reaches the fixture, a difference that runs
    // through all the tests below.
    NativeChartReplayPane *operator->() { return pane.get(); }
};

} // namespace

class NativeChartReplayPaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this after every test function and every data row. The lifecycle object is
    // shared by the whole process, so a hidden state would otherwise carry over into the next
    // case.
    void cleanup() { AppLifecycle::instance().reset(); }

    void aTapOnTheChartPicksTheStartCandle()
    {
        Pane pane(4);
        QCOMPARE(pane.progress(), QStringLiteral("Choose a start candle on the chart. Replay uses loaded history."));
        QVERIFY(pane->picking());
        QVERIFY(pane->chart()->state().params().onPickReplayBar);
        QCOMPARE(pane->chart()->state().params().bars.size(), 4);
        // Calls the chart's callback directly in place of a real tap. The wait that follows allows
        // the pane to react through the event loop.
        pane->chart()->state().params().onPickReplayBar(1);
        QVERIFY(spinUntil([&] { return !pane->picking(); }));
        // Indexes count from zero while the display counts from one: candle 1 means two bars on
        // the chart and "2/4" in the progress line.
        QCOMPARE(pane.replay->current(), std::optional(1));
        QCOMPARE(pane->chart()->state().params().bars.size(), 2);
        QCOMPARE(pane->chart()->state().params().dataRevision, QStringLiteral("bar-replay:1"));
        QVERIFY(!pane->chart()->state().params().onPickReplayBar);
        QVERIFY(pane.progress().startsWith(QStringLiteral("Through ")));
        QVERIFY(pane.progress().contains(QStringLiteral(" · 2/4")));
    }

    void aStepToTheLastCandleEndsPlayback()
    {
        // With two candles, choosing 0 leaves exactly one step, so the first step reaches the end.
        Pane pane(2);
        pane->choose(0);
        auto *play = pane.child<QToolButton>(QStringLiteral("native-replay-play"));
        auto *step = pane.child<QToolButton>(QStringLiteral("native-replay-step"));
        QVERIFY(play->isEnabled() && step->isEnabled());
        pane->togglePlay();
        QVERIFY(pane->playing());
        QCOMPARE(play->toolTip(), QStringLiteral("Pause replay"));
        // Passing true asks for playback to go on, which shows that the end of history wins over
        // that request.
        pane->step(true);
        QVERIFY(pane.progress().contains(QStringLiteral(" · End of loaded history")));
        QVERIFY(!play->isEnabled() && !step->isEnabled());
        QVERIFY(!pane->playing());
    }

    void theSpeedSetsThePeriodAndRestartsPlayback()
    {
        // Ten candles leave room ahead, so playback found stopped later is not due to reaching the
        // end.
        Pane pane(10);
        pane->choose(0);
        pane->togglePlay();
        pane->setSpeed(4);
        // One second divided by the speed: 1000 / 4 is 250, and 1000 / 0.5 is 2000 below.
        QCOMPARE(pane->playInterval(), 250);
        QVERIFY(pane->playing());
        pane->setSpeed(0.5);
        QCOMPARE(pane->playInterval(), 2000);
        // Leaving the front pauses; coming back does not resume.
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        QVERIFY(!pane->playing());
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(!pane->playing());
    }

    // An empty message marks the row whose order must be accepted; the test derives both the
    // expected position and the visibility of the error line from it.
    void aPracticeOrderShowsWhyItIsRefused_data()
    {
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("message");
        QTest::newRow("units in letters") << "one" << "" << "Enter a quantity from above zero through one billion units.";
        QTest::newRow("stop in letters") << "1" << "low" << "Enter a numeric SL or TP.";
        // The order is a buy, whose protective stop lies below the price, so a stop far above it
        // is refused.
        QTest::newRow("stop on the wrong side") << "1" << "999999" << "Place the stop on the protective side of the current price.";
        QTest::newRow("no stop or target") << "1" << "" << "";
    }
    void aPracticeOrderShowsWhyItIsRefused()
    {
        QFETCH(QString, units);
        QFETCH(QString, stop);
        QFETCH(QString, message);
        Pane pane(5);
        pane->choose(2);
        pane.child<QLineEdit>(QStringLiteral("native-replay-Units"))->setText(units);
        pane.child<QLineEdit>(QStringLiteral("native-replay-Stop (optional)"))->setText(stop);
        pane->order(NativeReplaySide::buy);
        QCOMPARE(pane->error().value_or(QString()), message);
        QCOMPARE(pane.replay->position().has_value(), message.isEmpty());
        // isVisibleTo asks whether the label would show if the pane were shown, so the result does
        // not depend on the window itself being on screen.
        QCOMPARE(pane.child(QStringLiteral("native-replay-error"))->isVisibleTo(pane.pane.get()), !message.isEmpty());
    }

    void thePositionAndEquityLinesTellThePractice_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<int>("digits");
        QTest::newRow("XAU_USD") << "XAU_USD" << 3;
        QTest::newRow("EUR_USD") << "EUR_USD" << 5;
    }
    void thePositionAndEquityLinesTellThePractice()
    {
        QFETCH(QString, instrument);
        QFETCH(int, digits);
        Pane pane(5, instrument);
        pane->choose(1);
        QCOMPARE(pane.child(QStringLiteral("native-replay-equity"))->text(),
                 QStringLiteral("Practice equity 10000.00 ") + NativeChartReplayPane::quoteCurrency(instrument)
                     + QStringLiteral(" · Realized P&L +0.00 · Open P&L +0.00 · 0 closed"));
        pane->order(NativeReplaySide::buy);
        // A practice order fills at the close of the current candle, here candle 1. No units were
        // typed, so the "1.0" in the line below comes from the field's initial content.
        const double entry = pane.replay->bars().at(1).close;
        QCOMPARE(pane.child(QStringLiteral("native-replay-position"))->text(),
                 QStringLiteral("BUY 1.0 at ") + QString::number(entry, 'f', digits));
        QVERIFY(pane.button(QStringLiteral("Close practice position"))->isVisibleTo(pane.pane.get()));
        QVERIFY(!pane.button(QStringLiteral("Practice Buy"))->isVisibleTo(pane.pane.get()));
        // Choosing another candle closes the position at market.
        pane->selectCandle();
        // The position is still open while picking, and the progress line warns about it. Only
        // choose(3) closes it, after which the line reports the last exit.
        QVERIFY(pane.progress().endsWith(QStringLiteral(" Choosing a candle closes your open practice position at that close.")));
        pane->choose(3);
        QVERIFY(pane.child(QStringLiteral("native-replay-position"))->text().startsWith(QStringLiteral("Last exit · market at ")));
    }

    void keepThisCandleReturnsWithoutRevealing()
    {
        Pane pane(6);
        pane->choose(2);
        pane->togglePlay();
        pane->selectCandle();
        QVERIFY(!pane->playing());
        QVERIFY(pane->picking());
        // All six bars return while picking. Keeping candle 2 cuts the chart back to three, the
        // bars 0 to 2.
        QCOMPARE(pane->chart()->state().params().bars.size(), 6);
        pane->keepCandle();
        QCOMPARE(pane.replay->current(), std::optional(2));
        QCOMPARE(pane->chart()->state().params().bars.size(), 3);
    }

    // Choosing candle 0 makes one request and nine steps make nine more, so candles 0 to 9 account
    // for ten. Room for eight would leave 2 to 9, which is why 5 needs no request and 0 does.
    void indicatorsFollowTheCandleAndStayCachedForEight()
    {
        Pane pane(12);
        pane->choose(0);
        QVERIFY(spinUntil([&] { return pane.indicators.asked.size() == 1; }));
        QVERIFY(spinUntil([&] { return pane->chart()->state().params().companyData != nullptr; }));
        QVERIFY(!pane.progress().contains(QStringLiteral("Kelvaro")));
        for (int k = 0; k < 9; ++k) {
            pane->step();
            // Waiting on every step lets each candle issue its own request before the next one is
            // revealed: k = 0 expects 2 and k = 8 expects 10.
            QVERIFY(spinUntil([&] { return pane.indicators.asked.size() == k + 2; }));
        }
        // Back to candle 5: cached. Back to candle 0: the oldest of the nine, asked again.
        pane->choose(5);
        // Checked without spinning: the count has not moved from ten, and the data is already on
        // the chart.
        QCOMPARE(pane.indicators.asked.size(), 10);
        QVERIFY(pane->chart()->state().params().companyData != nullptr);
        pane->choose(0);
        QVERIFY(spinUntil([&] { return pane.indicators.asked.size() == 11; }));

        // A candle whose data does not load says so and is not asked again.
        pane.indicators.failFor.append(pane.replay->knownBefore().at(11));
        pane->choose(11);
        QVERIFY(spinUntil([&] {
            return pane.progress().endsWith(QStringLiteral(" · Kelvaro indicators did not load for this candle"));
        }));
        // Taken after the failure note appears, so it already includes the failed request; any
        // growth from here would be a repeat.
        const int asked = int(pane.indicators.asked.size());
        pane->togglePlay();
        pane->togglePlay();
        QCOMPARE(pane.indicators.asked.size(), asked);
    }
};

// The test class has Q_OBJECT inside a source file, so its moc output has to be included here,
// after the class definition.
DEZ_TEST_MAIN(NativeChartReplayPaneTest)
#include "native_chart_replay_pane_test.moc"
