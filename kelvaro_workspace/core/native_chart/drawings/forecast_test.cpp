/*
 * Checks how forecasts are scored and how the result appears on the chart. The outcomes tests call
 * the evaluator with bars and an optional clock; the label and stamp tests go through
 * projectNativeDrawing and read the resulting primitives. NaN in a table's clock column stands for
 * no clock and is turned into an absent value before use.
 */
#include "kelvaro_workspace/core/native_chart/drawings/forecast.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_test_viewport.h"

#include <QtTest>

#include <algorithm>

using namespace dez;
using namespace dez::testing;

// Table columns travel through QVariant, which needs these types declared. The macro has to stand
// at global scope, ahead of the first use as a column type.
Q_DECLARE_METATYPE(dez::NativeForecastBar)
Q_DECLARE_METATYPE(dez::NativeForecastOutcome)

namespace {
// Minute bars from time 0: reaching 110, 120 and 118.
const QList<NativeForecastBar> kBars{{0, 60, 110, 90, 100}, {60, 120, 120, 95, 115}, {120, 180, 118, 100, 105}};

NativeDrawing forecast(NativeAnchor start, NativeAnchor target)
{
    return testDrawing(QStringLiteral("forecast"), {start, target});
}
} // namespace

class ForecastTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<QList<NativeAnchor>>("anchors");
        QTest::addColumn<QList<NativeForecastBar>>("bars");
        QTest::addColumn<double>("now"); // NaN: no clock
        QTest::addColumn<NativeForecastOutcome>("outcome");
        const double none = qQNaN();
        const QList<NativeAnchor> from{{0, 100}};
        const auto to = [&](double t, double p) { return from + QList<NativeAnchor>{{t, p}}; };
        using O = NativeForecastOutcome;
        QTest::newRow("one anchor") << from << kBars << none << O::unavailable;
        // Three ways to be invalid: no duration, a close of 120 above the high of 110, and an
        // infinite high.
        QTest::newRow("no valid bars") << to(30, 105)
                                       << QList<NativeForecastBar>{{0, 0, 1, 1, 1}, {0, 60, 110, 90, 120}, {0, 60, qInf(), 90, 100}}
                                       << none << O::unavailable;
        QTest::newRow("target ahead of the bars and the clock") << to(500, 130) << kBars << 400.0 << O::pending;
        QTest::newRow("target ahead of the bars, no clock") << to(500, 130) << kBars << none << O::pending;
        QTest::newRow("target passed after the last bar") << to(300, 130) << kBars << 400.0 << O::unavailable;
        // The bars cover 0 to 60 and 120 to 180, so time 90 lies within the history but in no bar.
        QTest::newRow("target in a gap") << to(90, 105) << QList<NativeForecastBar>{kBars[0], kBars[2]} << none
                                         << O::unavailable;
        QTest::newRow("rise reached in its bar") << to(70, 120) << kBars << none << O::success;
        // The target equals the start price, so the bar's low of 95 is what meets it.
        QTest::newRow("level target succeeds on the low") << to(70, 100) << kBars << none << O::success;
        QTest::newRow("fall missed") << to(70, 90) << kBars << none << O::failure;
        // Time 10 belongs to the first bar, whose high is 110; the 120 of the next bar does not
        // count.
        QTest::newRow("reached only in a later bar") << to(10, 115) << kBars << none << O::failure;
        // The last bar peaks at 118, below 119. It stays pending even with the clock at 1000, long
        // past its end at 180.
        QTest::newRow("missed in the last bar, reached before it") << to(130, 119) << kBars << 1000.0 << O::pending;
        QTest::newRow("missed, its bar not over") << to(70, 121) << kBars << 100.0 << O::pending;
        // The clock stands exactly on the bar's end, which already counts as over.
        QTest::newRow("missed, its bar over") << to(70, 121) << kBars << 120.0 << O::failure;
    }
    void outcomes()
    {
        QFETCH(QList<NativeAnchor>, anchors);
        QFETCH(QList<NativeForecastBar>, bars);
        QFETCH(double, now);
        QFETCH(NativeForecastOutcome, outcome);
        const NativeDrawing d = testDrawing(QStringLiteral("forecast"), anchors);
        const std::optional<double> clock = std::isnan(now) ? std::nullopt : std::optional<double>(now);
        // Comparing the texts makes a mismatch print outcome names.
        QCOMPARE(nativeForecastOutcomeText(evaluateNativeForecast(d, bars, clock)), nativeForecastOutcomeText(outcome));
        // The starts differ in the tables with several valid bars, so reversing the input must not
        // change the result.
        std::reverse(bars.begin(), bars.end());
        QCOMPARE(nativeForecastOutcomeText(evaluateNativeForecast(d, bars, clock)), nativeForecastOutcomeText(outcome));
    }

    void statusLabel_data()
    {
        QTest::addColumn<NativeAnchor>("target");
        QTest::addColumn<double>("startPrice");
        QTest::addColumn<double>("now");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        const double none = qQNaN();
        // Durations are cut to whole units: 70 seconds reads as 1m and 3570 seconds as 59m.
        QTest::newRow("success") << NativeAnchor{70, 120} << 100.0 << none << "SUCCESS\n20.000 (20.00%) in 1m" << "positive";
        QTest::newRow("failure") << NativeAnchor{70, 121} << 100.0 << none << "FAILURE\n21.000 (21.00%) in 1m" << "negative";
        QTest::newRow("pending, 59 minutes 30 seconds")
            << NativeAnchor{3570, 99} << 100.0 << none << "PENDING\n-1.000 (-1.00%) in 59m" << "pending";
        // A percentage of a zero start price is undefined, so the label leaves it out. 90000
        // seconds is 25 hours, written as 1d 1h.
        QTest::newRow("from price zero, 25 hours") << NativeAnchor{90000, 5} << 0.0 << none << "PENDING\n5.000 in 1d 1h"
                                                    << "pending";
        QTest::newRow("two hours, history passed")
            << NativeAnchor{7200, 100} << 100.0 << 10000.0 << "HISTORY UNAVAILABLE\n0.000000 (0.00%) in 2h 0m" << "muted";
    }
    void statusLabel()
    {
        QFETCH(NativeAnchor, target);
        QFETCH(double, startPrice);
        QFETCH(double, now);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        NativeDrawingViewport v = identityViewport();
        v.forecastBars = kBars;
        if (!std::isnan(now))
            v.nowSeconds = now;
        // The forecast starts at time 0, so the target's time is also the duration shown.
        const auto out = projectNativeDrawing(forecast({0, startPrice}, target), v);
        QCOMPARE(out.last().style.text, text);
        QCOMPARE(out.last().style.tone, std::optional<QString>(tone));
        // The status box comes right before its text, and both must carry the same tone.
        QCOMPARE(out[out.size() - 2].kind, QStringLiteral("polygon"));
        QCOMPARE(out[out.size() - 2].style.tone, std::optional<QString>(tone));
        // the curve ends in an arrow head at the target
        QCOMPARE(out[0].points.last(), QPointF(target.time, target.price));
        QCOMPARE(out[1].points.first(), QPointF(target.time, target.price));
    }

    void anchorStamps_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << 0.0 << "100.000\n1970-01-01 00:00 UTC";
        QTest::newRow("minutes cut, not rounded") << 1700000000.0 << "100.000\n2023-11-14 22:13 UTC";
        // 8.64e12 seconds is 100,000,000 days after the epoch, the upper limit of the ECMAScript
        // date range. Beyond it the stamp still shows the price but no time.
        QTest::newRow("the last date") << 8.64e12 << "100.000\n275760-09-13 00:00 UTC";
        QTest::newRow("beyond dates") << 9e12 << "100.000\nTime unavailable";
    }
    void anchorStamps()
    {
        QFETCH(double, time);
        QFETCH(QString, text);
        const auto out = projectNativeDrawing(forecast({time, 100}, {time + 60, 110}), identityViewport());
        // The start anchor's stamp is the first text. These times lie far off the plot, and the
        // label is still expected.
        QCOMPARE(primitiveTexts(out).first(), text);
    }
};

DEZ_TEST_MAIN(ForecastTest)
#include "forecast_test.moc"
