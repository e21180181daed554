/*
 * Checks the series functions against short inputs with results worked out by hand and, for
 * several windowed functions, against long noisy inputs where byWindow recomputes each window from
 * scratch. The functions under test carry sums, means or block extremes from bar to bar, while
 * byWindow carries nothing, so drift or a gap that lingers too long shows up as a difference. Both
 * sides share the usable test for what counts as a gap. Expected series are as long as the input,
 * with NaN where no value is defined. The test methods share no state and need no order.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_series.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_test_support.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez::chart;
using namespace dez::chart::series;
using dez::chart::testing::seriesDifference;

namespace {
const double N = kNaN;
using S = SeriesBuffer;

// Random values with gaps (NaN and an infinity), to compare the one-pass functions with windows
// summed the slow way.
std::vector<double> noisy(std::size_t count, unsigned seed)
{
    // A given seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-50, 50);
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i) {
        // NaN lands at 13, 110, 207 and so on, infinity at 7, 218, 429 and so on; usable rejects
        // both, so either must blank its windows.
        if (i % 97 == 13)
            out.push_back(N);
        else if (i % 211 == 7)
            out.push_back(std::numeric_limits<double>::infinity());
        else
            out.push_back(100 + value(random));
    }
    return out;
}

// Reference result for a window of n: f sees only full windows without a gap, and the other
// positions stay NaN. With n above the length of x the loop never runs and the result is all NaN.
template <typename F>
std::vector<double> byWindow(const std::vector<double> &x, std::size_t n, F f)
{
    std::vector<double> out(x.size(), N);
    for (std::size_t i = n - 1; i < x.size(); ++i) {
        // The window ends at bar i and includes it: for n = 3 and i = 4 it holds bars 2, 3 and 4.
        std::vector<double> window(x.begin() + std::ptrdiff_t(i + 1 - n), x.begin() + std::ptrdiff_t(i + 1));
        if (std::all_of(window.begin(), window.end(), usable))
            out[i] = f(window);
    }
    return out;
}
} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test; a slot ending
// in _data supplies rows to the one it is named after.
class NativeStudySeriesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void periodBounds_data()
    {
        QTest::addColumn<double>("period");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << 0.0 << false;
        QTest::newRow("1") << 1.0 << true;
        QTest::newRow("10000") << 10000.0 << true;
        QTest::newRow("10001") << 10001.0 << false;
        // NaN fails both comparisons in checkPeriod, so it is rejected like a number out of range.
        QTest::newRow("NaN") << N << false;
    }
    void periodBounds()
    {
        QFETCH(double, period);
        QFETCH(bool, accepted);
        try {
            checkPeriod(period);
            // Reached only when checkPeriod did not throw, so a row that expects rejection fails
            // here.
            QVERIFY(accepted);
        } catch (const NativeStudyArgumentError &e) {
            QVERIFY(!accepted);
            QCOMPARE(e.name(), QStringLiteral("period"));
            QVERIFY(e.value().has_value());
        }
        // Every function with a period checks it before anything else, even on no values.
        QCOMPARE(accepted, [&] {
            try {
                // Converting NaN to an integer is undefined, so 0 takes its place; it is rejected
                // too, which keeps the expected outcome.
                sma(SeriesBuffer(), qint64(std::isnan(period) ? 0 : period));
                return true;
            } catch (const NativeStudyArgumentError &) {
                return false;
            }
        }());
    }

    void simpleAverageBlanksEveryWindowHoldingAGap()
    {
        COMPARE_SERIES(sma(S{1, 2, 3, 4}, 2), (std::vector<double>{N, 1.5, 2.5, 3.5}));
        // The gap at bar 1 lies in the windows ending at bars 1 and 2; bar 3 averages 3 and 4
        // again.
        COMPARE_SERIES(sma(S{1, N, 3, 4}, 2), (std::vector<double>{N, N, N, 3.5}));
        // A period longer than the series never fills a window.
        COMPARE_SERIES(rollingSum(S{1, 2, 3}, 5), (std::vector<double>{N, N, N}));
        const auto x = noisy(600, 1);
        COMPARE_SERIES(rollingSum(SeriesBuffer(SeriesView(x)), 7), byWindow(x, 7, [](const std::vector<double> &w) {
                           return std::accumulate(w.begin(), w.end(), 0.0);
                       }));
    }

    void exponentialSeedsWithTheMeanAndRestartsAfterAGap()
    {
        // The mean of 1, 2, 3 seeds the average with 2; alpha is 2 / (3 + 1), so 4 moves it to 3
        // and 5 to 4.
        COMPARE_SERIES(exponential(S{1, 2, 3, 4, 5}, 3), (std::vector<double>{N, N, 2, 3, 4}));
        COMPARE_SERIES(exponential(S{1, 2, 3, 4, 5}, 3, kWilder),
                       (std::vector<double>{N, N, 2, 2 + 2.0 / 3, 2 + 2.0 / 3 + (5 - (2 + 2.0 / 3)) / 3}));
        // After the gap, 4 only warms up; 4 and 6 then seed a new average of 5, with nothing kept
        // from 1.5.
        COMPARE_SERIES(exponential(S{1, 2, N, 4, 6, 8, 10}, 2), (std::vector<double>{N, 1.5, N, N, 5, 7, 9}));
        // One value at a time gives the same numbers.
        const auto x = noisy(300, 2);
        ExponentialStep step(5, kWilder);
        std::vector<double> stepped;
        for (const double v : x)
            stepped.push_back(step(v));
        // exponential runs the same ExponentialStep, so even the last bits must agree.
        COMPARE_SERIES_EXACT(exponential(SeriesBuffer(SeriesView(x)), 5, kWilder), stepped);
    }

    void weightedAverage()
    {
        COMPARE_SERIES(wma(S{1, 2, 3}, 3), (std::vector<double>{N, N, 14.0 / 6}));
        // The newest value weighs most: (1 * 1 + 2 * 2) / 3 first, then (1 * 2 + 2 * 3) / 3 once
        // the window slides.
        COMPARE_SERIES(wma(S{1, 2, 3, 4}, 2), (std::vector<double>{N, 5.0 / 3, 8.0 / 3, 11.0 / 3}));
        const auto x = noisy(600, 3);
        COMPARE_SERIES(wma(SeriesBuffer(SeriesView(x)), 6), byWindow(x, 6, [](const std::vector<double> &w) {
                           double s = 0;
                           for (std::size_t k = 0; k < w.size(); ++k)
                               s += double(k + 1) * w[k];
                           // 21 is the sum of the weights 1 to 6.
                           return s / 21;
                       }));
    }

    void extremes()
    {
        COMPARE_SERIES(extreme(S{3, N, 5}, 1), (std::vector<double>{3, N, 5}));
        COMPARE_SERIES(extreme(S{3, 4, 5}, 4), (std::vector<double>{N, N, N}));
        // The blocks are [3, 1, 2] and [5, 4], so the window ending at bar 3 joins the tail 1, 2
        // of the first with the head 5 of the second.
        COMPARE_SERIES(extreme(S{3, 1, 2, 5, 4}, 3), (std::vector<double>{N, N, 3, 5, 5}));
        COMPARE_SERIES(extreme(S{3, 1, 2, 5, 4}, 3, kLowest), (std::vector<double>{N, N, 1, 1, 2}));
        // NaNs lie 97 bars apart, so at period 100 each window holds a gap and both sides are all
        // NaN; the shorter periods also compare real extremes.
        for (const qint64 n : {2, 5, 16, 100}) {
            const auto x = noisy(700, unsigned(n));
            // An extreme is one of the inputs, picked without arithmetic, so there is no rounding
            // to allow for.
            COMPARE_SERIES_EXACT(extreme(SeriesBuffer(SeriesView(x)), n),
                                 byWindow(x, std::size_t(n), [](const std::vector<double> &w) {
                                     return *std::max_element(w.begin(), w.end());
                                 }));
            COMPARE_SERIES_EXACT(extreme(SeriesBuffer(SeriesView(x)), n, kLowest),
                                 byWindow(x, std::size_t(n), [](const std::vector<double> &w) {
                                     return *std::min_element(w.begin(), w.end());
                                 }));
        }
    }

    void deviationPopulationAndSample()
    {
        // The mean is 5 and the squared distances add up to 32: 32 / 8 gives a deviation of 2, and
        // the sample form divides by 7.
        const SeriesBuffer x{2, 4, 4, 4, 5, 5, 7, 9};
        QCOMPARE(deviation(x, 8)[7], 2.0);
        QVERIFY(std::abs(deviation(x, 8, kSample)[7] - std::sqrt(32.0 / 7)) < 1e-12);
        // One value leaves a sample divisor of 0, hence NaN, while the population form gives 0.
        COMPARE_SERIES(deviation(S{1, 2, 3}, 1, kSample), (std::vector<double>{N, N, N}));
        COMPARE_SERIES(deviation(S{1, 2, 3}, 1), (std::vector<double>{0, 0, 0}));
        // Sliding windows with gaps, against the two-pass formula.
        const auto values = noisy(900, 4);
        for (const bool sample : {false, true}) {
            COMPARE_SERIES(deviation(SeriesBuffer(SeriesView(values)), 9, sample),
                           byWindow(values, 9, [sample](const std::vector<double> &w) {
                               const double mean = std::accumulate(w.begin(), w.end(), 0.0) / double(w.size());
                               double squares = 0;
                               for (const double v : w)
                                   squares += (v - mean) * (v - mean);
                               return std::sqrt(squares / double(w.size() - (sample ? 1 : 0)));
                           }));
        }
    }

    void regressionFollowsALine()
    {
        // The line rises by 3 per bar, so each fit returns the newest value itself and a slope of
        // 3.
        const SeriesBuffer line{5, 8, 11, 14, 17, 20};
        COMPARE_SERIES(regression(line, 3), (std::vector<double>{N, N, 11, 14, 17, 20}));
        COMPARE_SERIES(regression(line, 3, kSlope), (std::vector<double>{N, N, 3, 3, 3, 3}));
        // Period 1 takes its own path, as one point fixes no slope: the input comes back, or 0 at
        // each usable bar for the slope.
        COMPARE_SERIES(regression(S{1, N, 3}, 1), (std::vector<double>{1, N, 3}));
        COMPARE_SERIES(regression(S{1, N, 3}, 1, kSlope), (std::vector<double>{0, N, 0}));
        // A bent series: the fitted value at the newest bar of [1, 4, 9] is 26/3.
        COMPARE_SERIES(regression(S{1, 4, 9}, 3), (std::vector<double>{N, N, 26.0 / 3}));
    }

    void changesTotalsAndTrueRange()
    {
        // One gap blanks two changes: its own bar and the next, which would subtract it.
        COMPARE_SERIES(change(S{1, 4, N, 10}, 1), (std::vector<double>{N, 3, N, N}));
        COMPARE_SERIES(change(S{1, 4, 9, 16}, 2), (std::vector<double>{N, N, 8, 12}));
        COMPARE_SERIES(cumulative(S{1, N, 2}), (std::vector<double>{1, N, 3}));
        // The first bar has no previous close, so its range is high minus low. Braces matter: S{5}
        // holds the value 5, S(5) would be five unset values.
        COMPARE_SERIES(trueRange(S{5}, S{3}, S{4}), (std::vector<double>{2}));
        // At bar 2 the span is only 1, but the high of 9 is 3.5 above the previous close of 5.5.
        COMPARE_SERIES(trueRange(S{5, 6, 9}, S{3, 5, 8}, S{4, 5.5, 8.5}), (std::vector<double>{2, 2, 3.5}));
        QVERIFY_THROWS_EXCEPTION(NativeStudyArgumentError, trueRange(S{1, 2}, S{1}, S{1, 2}));
        QVERIFY_THROWS_EXCEPTION(NativeStudyArgumentError, zipSeries(SeriesBuffer{1}, SeriesBuffer{1, 2}, std::plus<>()));
    }

    void relativeStrength()
    {
        // The first change exists at bar 1, so two changes are complete only at bar 2. Without
        // losses the result is 100.
        COMPARE_SERIES(rsi(S{1, 2, 3, 4, 5}, 2), (std::vector<double>{N, N, 100, 100, 100}));
        // Flat prices leave both averages at 0, a case given the middle value 50 instead of
        // dividing 0 by 0.
        COMPARE_SERIES(rsi(S{7, 7, 7, 7}, 2), (std::vector<double>{N, N, 50, 50}));
        // Gains 1 and 2 then a loss of 1: Wilder averages 1.5 / 0 then 0.75 / 0.5.
        COMPARE_SERIES(rsi(S{1, 2, 4, 3}, 2), (std::vector<double>{N, N, 100, 100 - 100 / (0.75 / 0.5 + 1)}));
    }

    void mappingSkipsUnusableValues()
    {
        int calls = 0;
        const SeriesBuffer out = mapSeries(SeriesBuffer{1, N, std::numeric_limits<double>::infinity()},
                                           [&calls](double v) {
                                               ++calls;
                                               return v * 2;
                                           });
        // The count proves that f is skipped for NaN and infinity, which the output alone could
        // not show, as doubling either would still be unusable.
        QCOMPARE(calls, 1);
        COMPARE_SERIES(out, (std::vector<double>{2, N, N}));
    }
};

// The .moc include below holds the meta-object code for the Q_OBJECT class defined in this source
// file; the test does not link without it.
DEZ_TEST_APPLESS_MAIN(NativeStudySeriesTest)
#include "native_study_series_test.moc"
