/*
 * Builds the whole preview widget on its fictional candles and checks it from the outside: through
 * the form fields, the panel's text by key and the parameters the chart currently holds. A Review
 * fixture owns the candles and a shown widget, so each test works on its own live window. Panel
 * text is compared right after a keystroke, while chart parameters are awaited with QTRY macros
 * because the chart is updated later, from the event loop. Tests that need the starting values
 * rely on the form's defaults, which derive from the last close of the candles.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_planning_review.h"

#include "kelvaro_workspace/core/native_chart/studies/native_profile_controller.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "testing/test_main.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

using namespace dez;

namespace {

// Holds one shown review together with the candles it was built from, so a test can compare the
// widget with its input. The window has to be shown because the layout tests read real geometry
// and the visible range is reported by a live chart.
struct Review {
    // The default size is wider than kNarrowWidth (800), so the panel stands beside the chart
    // unless a test asks for a smaller window.
    explicit Review(QSize size = QSize(1200, 760))
        : data(NativeChartReviewData::fictional())
        , review(data.chartBars, false, data.sourceBars)
    {
        review.resize(size);
        review.show();
    }
    QLineEdit *field(const char *key) const { return review.findChild<QLineEdit *>(QLatin1String(key)); }
    // Replaces a field's content by real key presses, so the widget reacts once per character as
    // it would for a user. Typing "101" therefore passes through "1" and "10" first, and only the
    // state after the last key is checked.
    void type(const char *key, const QString &text)
    {
        QLineEdit *edit = field(key);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // keyClicks with an empty text sends no key and would leave the old value selected but
        // present, so Backspace deletes the selection.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
    }
    // Reads what the chart last received, not what the review would send now; right after an edit
    // it may still hold the earlier values.
    const NativeChartCandidateParams &chartParams() { return review.chart()->state().params(); }

    // Must stay declared before review: members are initialised in declaration order, and the
    // review's constructor reads these lists.
    NativeChartReviewData data;
    NativeChartPlanningReview review;
};

} // namespace

class NativeChartPlanningReviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row. The lifecycle object is shared
    // by the whole process, so a state left in it would reach the next test.
    void cleanup() { AppLifecycle::instance().reset(); }

    void theFictionalBarsAreFixed()
    {
        const NativeChartReviewData data = NativeChartReviewData::fictional();
        QCOMPARE(data.sourceBars.size(), 450);
        QCOMPARE(data.chartBars.size(), 90);
        const Bar &first = data.sourceBars.first();
        // The first candle's opening time in whole seconds. The 90th five-minute candle opens 89 ×
        // 300 = 26700 seconds later, which gives the 1793172300 checked below.
        QCOMPARE(first.time, 1793145600.0);
        QCOMPARE(first.open, 4182.0);
        QCOMPARE(first.close, 4182.0);
        QCOMPARE(first.high, 4182.12);
        QCOMPARE(first.low, 4181.88);
        QCOMPARE(first.volume, 20.0);
        QCOMPARE(data.chartBars.last().time, 1793172300.0);
        // The expected close is written to four decimals only, so it is compared with a tolerance
        // instead of exactly.
        QVERIFY(std::abs(data.chartBars.last().close - 4190.0089) < 0.0001);
        // Made once: a second call gives the very same candles.
        const NativeChartReviewData again = NativeChartReviewData::fictional();
        QCOMPARE(again.chartBars.last().close, data.chartBars.last().close);

        Review x;
        // The range ends at the last second covered, not at the last opening time: 1793172300 +
        // 300 - 1 = 1793172599.
        QCOMPARE(x.review.bounds(), NativeChartTimeRange(1793145600, 1793172599));
        QCOMPARE(x.review.source().start(), qint64(1793145600));
        QCOMPARE(x.review.source().end(), qint64(1793172599));
        // The revision carries the fixture counter, which is 0 until other bars are set.
        QCOMPARE(x.review.source().revision(), QStringLiteral("fixture-0"));
    }

    void theFormStartsAtTheLastCloseWithItsEstimate()
    {
        Review x;
        // The close of about 4190.0089 rounded to two decimals. The stop lies 3.00 below it and
        // the target 7.50 above it, so the ratio is 7.50 / 3.00 = 2.50.
        QCOMPARE(x.field("plan-entry")->text(), QStringLiteral("4190.01"));
        QCOMPARE(x.field("plan-stop")->text(), QStringLiteral("4187.01"));
        QCOMPARE(x.field("plan-target")->text(), QStringLiteral("4197.51"));
        QCOMPARE(x.field("plan-equity")->text(), QStringLiteral("10000"));
        QCOMPARE(x.field("plan-risk")->text(), QStringLiteral("1"));
        QCOMPARE(x.review.panelText(QStringLiteral("plan-rr")), QStringLiteral("R:R  2.50"));
        // 3.00 is 300 ticks of 0.01, and 3.00 / 4190.01 is 0.07 percent of the entry.
        QCOMPARE(x.review.panelText(QStringLiteral("plan-sl")), QStringLiteral("SL  3.00 · 0.07% · 300 ticks"));
        QCOMPARE(x.review.panelText(QStringLiteral("plan-tp")), QStringLiteral("TP  7.50 · 0.18% · 750 ticks"));
        // One percent of 10000 puts 100 at risk. A full unit loses 3.00 × 100 = 300 at the stop,
        // so 100 / 300 = 0.333 is cut to 0.33.
        QCOMPARE(x.review.panelText(QStringLiteral("plan-quantity")), QStringLiteral("Scenario quantity  0.33"));
        // Worked from the rounded quantity, not from the requested 100: 0.33 × 300 = 99.00 and
        // 0.33 × 750 = 247.50.
        QCOMPARE(x.review.panelText(QStringLiteral("plan-money")), QStringLiteral("Risk  $99.00  ·  Reward  $247.50"));
        QCOMPARE(x.review.panelText(QStringLiteral("plan-error")), QString());
        QCOMPARE(x.review.panelText(QStringLiteral("profile-summary")), QStringLiteral("Visible range · 24 rows · 70% value area"));
        // The plan reaches the chart after the constructor returns, so the test waits for it
        // before reading its entry.
        QTRY_VERIFY(x.chartParams().positionPlan);
        QCOMPARE(x.chartParams().positionPlan->entry(), 4190.01);
        QCOMPARE(x.chartParams().instrument, QStringLiteral("XAU_USD"));
        QCOMPARE(x.chartParams().login, QStringLiteral("0"));
        // Without a layout repository the preview's chart is given nowhere to store its drawings
        // or settings.
        QVERIFY(!x.chartParams().layoutRepository);
    }

    void choosingShortMovesStopAndTargetAcross()
    {
        Review x;
        x.review.findChild<QPushButton *>(QStringLiteral("plan-side-short"))->click();
        QCOMPARE(x.review.side(), NativePlanSide::Short);
        // The distances of 3.00 and 7.50 are kept and only change sides: 4190.01 + 3.00 and
        // 4190.01 - 7.50.
        QCOMPARE(x.field("plan-stop")->text(), QStringLiteral("4193.01"));
        QCOMPARE(x.field("plan-target")->text(), QStringLiteral("4182.51"));
        QTRY_VERIFY(x.chartParams().positionPlan && x.chartParams().positionPlan->side() == NativePlanSide::Short);

        // Without an entry the choice is ignored.
        x.type("plan-entry", QStringLiteral("x"));
        x.review.findChild<QPushButton *>(QStringLiteral("plan-side-long"))->click();
        QCOMPARE(x.review.side(), NativePlanSide::Short);
        // The click has already toggled the buttons by the time the choice is refused, so the
        // checked state must be put back to match side().
        QVERIFY(x.review.findChild<QPushButton *>(QStringLiteral("plan-side-short"))->isChecked());
        QVERIFY(!x.review.findChild<QPushButton *>(QStringLiteral("plan-side-long"))->isChecked());
    }

    // Each row breaks one rule from valid defaults, so the error can only come from that field.
    // The stop of 4191 is a valid number but lies above the long entry of 4190.01.
    void aBrokenFieldShowsTheErrorAndRemovesThePlan_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("risk 0") << QByteArray("plan-risk") << QStringLiteral("0");
        QTest::newRow("risk 101") << QByteArray("plan-risk") << QStringLiteral("101");
        QTest::newRow("equity -5") << QByteArray("plan-equity") << QStringLiteral("-5");
        QTest::newRow("empty entry") << QByteArray("plan-entry") << QString();
        QTest::newRow("long stop above entry") << QByteArray("plan-stop") << QStringLiteral("4191");
    }

    void aBrokenFieldShowsTheErrorAndRemovesThePlan()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, text);
        Review x;
        // Waits until a plan is on the chart; otherwise its absence at the end could just mean
        // that it had not arrived yet.
        QTRY_VERIFY(x.chartParams().positionPlan);
        x.type(field.constData(), text);
        QCOMPARE(x.review.panelText(QStringLiteral("plan-error")),
                 QStringLiteral("Enter positive values with SL and TP on the correct side of entry."));
        // The estimates are emptied along with the error, so no figures from the last valid form
        // stay beside it.
        QCOMPARE(x.review.panelText(QStringLiteral("plan-rr")), QString());
        // Removal from the chart is asserted for the price fields only. The risk and equity rows
        // check the panel alone.
        if (field != "plan-risk" && field != "plan-equity")
            QTRY_VERIFY(!x.chartParams().positionPlan);
    }

    void theQuantityIsBoundedWithoutAnError_data()
    {
        QTest::addColumn<QString>("equity");
        QTest::addColumn<QString>("risk");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("money");
        // One percent of 10 is 0.10, and 0.10 / 300 is about 0.0003, less than the smallest step
        // of 0.01, so the quantity becomes zero and the money follows it.
        QTest::newRow("below one step") << QStringLiteral("10") << QStringLiteral("1") << QStringLiteral("Scenario quantity  0.00")
                                        << QStringLiteral("Risk  $0.00  ·  Reward  $0.00");
        // All of 1000000 at risk would give about 3333 units, which is held at 100. The money then
        // follows the bounded quantity: 100 × 300 and 100 × 750.
        QTest::newRow("the largest") << QStringLiteral("1000000") << QStringLiteral("100")
                                     << QStringLiteral("Scenario quantity  100.00")
                                     << QStringLiteral("Risk  $30000.00  ·  Reward  $75000.00");
    }

    void theQuantityIsBoundedWithoutAnError()
    {
        QFETCH(QString, equity);
        QFETCH(QString, risk);
        QFETCH(QString, quantity);
        QFETCH(QString, money);
        Review x;
        x.type("plan-equity", QStringLiteral(" ") + equity + QStringLiteral(" ")); // blanks around a number pass
        x.type("plan-risk", risk);
        QCOMPARE(x.review.panelText(QStringLiteral("plan-error")), QString());
        QCOMPARE(x.review.panelText(QStringLiteral("plan-quantity")), quantity);
        QCOMPARE(x.review.panelText(QStringLiteral("plan-money")), money);
    }

    void theOrderBlocksSpanTheWholeChart()
    {
        Review x;
        QTRY_COMPARE(x.chartParams().orderBlocks.size(), 2);
        for (const NativeOrderBlock &block : x.chartParams().orderBlocks) {
            // The zones run from the opening time of the first candle to the opening time of the
            // last, not to the end of the last candle.
            QCOMPARE(block.start(), x.data.chartBars.first().time);
            QCOMPARE(block.end(), x.data.chartBars.last().time);
        }
        QCOMPARE(x.chartParams().orderBlocks.at(0).buyerShare(), 0.76);
        QCOMPARE(x.chartParams().orderBlocks.at(1).buyerShare(), 0.28);
        // The two price ranges do not touch: the first zone ends below the start of the second.
        QVERIFY(x.chartParams().orderBlocks.at(0).high() < x.chartParams().orderBlocks.at(1).low());
    }

    void aNarrowWindowPutsThePanelBelowTheChart()
    {
        // One pixel below kNarrowWidth, the widest window that still stacks the panel under the
        // chart.
        Review x(QSize(799, 900));
        auto *panel = x.review.findChild<QScrollArea *>(QStringLiteral("planning-review-panel"));
        QTRY_VERIFY(panel->geometry().top() >= x.review.chart()->geometry().bottom());
        // Resizing the same widget checks that the arrangement changes on a live window, not just
        // at construction.
        x.review.resize(1000, 700);
        QTRY_VERIFY(panel->geometry().left() > x.review.chart()->geometry().right());
        QCOMPARE(panel->width(), 320);
    }

    // The plan's fields flow into as many lines as the panel's width needs, each inside it.
    void thePlanFieldsFlowByThePanelsWidth_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("oneLine");
        // The side panel is 320 wide and each field needs at least 100, so five fields cannot
        // share a line there.
        QTest::newRow("the side panel") << QSize(1200, 760) << false;
        QTest::newRow("full width below the chart") << QSize(799, 900) << true;
    }
    void thePlanFieldsFlowByThePanelsWidth()
    {
        QFETCH(QSize, window);
        QFETCH(bool, oneLine);
        Review x(window);
        auto *panel = x.review.findChild<QScrollArea *>(QStringLiteral("planning-review-panel"));
        // Gives a field's rectangle in the viewport's coordinates, so the left edge and the width
        // show directly whether the field is cut off sideways.
        const auto place = [&](const char *key) {
            QLineEdit *edit = x.field(key);
            return QRect(edit->mapTo(panel->viewport(), QPoint(0, 0)), edit->size());
        };
        const QList<const char *> keys{"plan-entry", "plan-stop", "plan-target", "plan-equity", "plan-risk"};
        // Waits for the layout to settle, using two fields that share a line in both window sizes.
        QTRY_VERIFY(place("plan-entry").top() == place("plan-stop").top());
        for (const char *key : keys) {
            QVERIFY2(place(key).left() >= 0 && place(key).right() < panel->viewport()->width(), key);
            QVERIFY2(place(key).width() >= 100, key);
        }
        QCOMPARE(place("plan-risk").top() == place("plan-entry").top(), oneLine);
        // Holds for both rows: the risk field is on the target's line or on a later one, never
        // above it.
        QVERIFY(place("plan-risk").top() >= place("plan-target").top());
    }

    void theProfileFollowsTheChartAndItsSwitch()
    {
        Review x;
        // The key stays empty until the profile has been calculated, which happens after the chart
        // has reported a visible range.
        QTRY_VERIFY(!x.review.panelText(QStringLiteral("profile-ready")).isEmpty());
        QVERIFY(x.review.panelText(QStringLiteral("profile-ready")).startsWith(QStringLiteral("Profile ready · ")));
        QVERIFY(x.review.visibleRange());
        QTRY_VERIFY(x.chartParams().profile);

        // Searched without a name, so this takes the first check box found in the widget tree;
        // another one placed ahead of it would change what the test clicks.
        x.review.findChild<QCheckBox *>()->click(); // "Show profile" off
        QVERIFY(!x.review.findChild<QCheckBox *>()->isChecked());
        QTRY_VERIFY(!x.chartParams().profile);
        x.review.setShowProfile(true);
        QTRY_VERIFY(x.chartParams().profile);
    }

    void newBarsStartTheProfileAgainWithItsSettings()
    {
        Review x;
        QTRY_VERIFY(x.review.visibleRange());
        // The first 60 of the 90 candles end on a different close, so an entry field refilled from
        // the new bars would no longer read 4190.01.
        QList<Bar> shorter = x.data.chartBars.mid(0, 60);
        x.review.setInputs(shorter, true, x.data.sourceBars);
        QCOMPARE(x.review.fixtureRevision(), 1);
        QCOMPARE(x.review.source().revision(), QStringLiteral("fixture-1"));
        QCOMPARE(x.field("plan-entry")->text(), QStringLiteral("4190.01")); // the form keeps its values
        // The chart gets the new revision later than the review itself, which already reports it
        // on the line above the form check.
        QTRY_COMPARE(x.chartParams().dataRevision, QStringLiteral("fixture-1"));
        QVERIFY(x.chartParams().dark);
        // The same lists again change nothing.
        x.review.setInputs(shorter, true, x.data.sourceBars);
        // The counter moves only when the lists differ, so repeated calls with equal input do not
        // restart the profile.
        QCOMPARE(x.review.fixtureRevision(), 1);
    }
};

DEZ_TEST_MAIN(NativeChartPlanningReviewTest)
#include "native_chart_planning_review_test.moc"
