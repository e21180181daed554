/*
 * Builds bars and turns results into text, so a study test can state its input in a line and read
 * a failure without a debugger. The generators fill in bars that go straight into the study
 * engine; the comparison returns an empty string for agreement, and the macros at the end hand
 * that string to QCOMPARE, which prints it when a series differs. Failures of a calculation are
 * likewise reduced to one string that a test can compare.
 */
#pragma once

// Shared by the study tests: bars from closes, random histories and series comparison.

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_series.h"

#include <QString>
#include <QtTest>

#include <random>
#include <vector>

namespace dez::chart::testing {

inline std::vector<Bar> barsFromCloses(const std::vector<double> &closes, double volume = 1)
{
    // The times start at 1000 and step by 60, so closes {5, 6, 7} give bars at 1000, 1060 and
    // 1120. Open, high and low equal the close, which leaves each bar without a range.
    std::vector<Bar> out;
    for (std::size_t i = 0; i < closes.size(); ++i)
        out.push_back(Bar{1000.0 + 60.0 * double(i), closes[i], closes[i], closes[i], closes[i], volume});
    return out;
}

// A random walk with wicks; a few bars without volume.
inline std::vector<Bar> randomBars(std::size_t count, unsigned seed = 3)
{
    // The generator is local and seeded by the caller, so repeated calls with one seed return the
    // same bars.
    std::mt19937_64 random(seed);
    std::normal_distribution<double> step(0, 0.8);
    std::uniform_real_distribution<double> wick(0, 0.7);
    std::uniform_real_distribution<double> lots(0, 500);
    std::vector<Bar> out;
    double price = 100;
    for (std::size_t i = 0; i < count; ++i) {
        // A bar opens at the close before it, so the walk has no gaps.
        const double open = price;
        // The floor of 1 keeps prices positive: a wick is shorter than 0.7, so a low stays above
        // 0.3.
        const double close = std::max(1.0, open + step(random));
        // Braces evaluate left to right, which fixes the order of the draws: upper wick, lower
        // wick, volume. Positions 5, 42, 79 and so on have no volume and skip that draw, so
        // changing the 37 or the 5 changes the bars that follow too.
        out.push_back(Bar{1.7e9 + 60.0 * double(i), open, std::max(open, close) + wick(random),
                          std::min(open, close) - wick(random), close, i % 37 == 5 ? 0.0 : lots(random)});
        price = close;
    }
    return out;
}

// Equal where both are NaN or both lie within the tolerance; the message names the first position
// that differs.
inline QString seriesDifference(SeriesView actual, const std::vector<double> &expected, double tolerance = 1e-9)
{
    if (actual.size() != expected.size())
        return QStringLiteral("length %1, expected %2").arg(actual.size()).arg(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double a = actual[i], e = expected[i];
        // The tolerance is relative above 1 and absolute below it: with 1e-9, an expected 2000
        // allows 2e-6 and an expected 0.01 allows 1e-9. A NaN on one side only counts as a
        // difference.
        const bool same = (std::isnan(a) && std::isnan(e))
            || (!std::isnan(a) && !std::isnan(e) && std::abs(a - e) <= tolerance * std::max(1.0, std::abs(e)));
        // Seventeen significant digits tell any two different doubles apart.
        if (!same)
            return QStringLiteral("position %1: %2, expected %3").arg(i).arg(a, 0, 'g', 17).arg(e, 0, 'g', 17);
    }
    return {};
}

inline std::vector<double> values(SeriesView s)
{
    // Copies the numbers, so the result no longer depends on what the view points at.
    return {s.begin(), s.end()};
}

// The failure of a calculation as text: "argument: <message or name=value>", "unavailable: <message>"
// or "" when it succeeds.
inline QString studyFailure(const QString &name,
                            const std::vector<Bar> &bars,
                            const NativeNumericInputs &inputs = {},
                            const NativeStudyOptions &options = {},
                            bool auxiliary = false)
{
    try {
        // The result is dropped, since only success or failure matters here. An exception of
        // another type passes through to the test.
        NativeStudyEngine().calculate(name, bars, auxiliary, inputs, options);
        return {};
    } catch (const NativeStudyArgumentError &e) {
        // An error with a name must also carry a value, because it is dereferenced here; one
        // without a name is told by its message.
        if (!e.name().isEmpty())
            return QStringLiteral("argument: ") + e.name() + u'=' + QString::number(*e.value());
        return QStringLiteral("argument: ") + e.message();
    } catch (const NativeStudyUnavailable &e) {
        return QStringLiteral("unavailable: ") + e.message();
    }
}

} // namespace dez::chart::testing

// A macro rather than a function, so that QCOMPARE reports the line of the test and returns from
// the test itself.
#define COMPARE_SERIES(actual, expected) QCOMPARE(dez::chart::testing::seriesDifference((actual), (expected)), QString())
// With a tolerance of 0 the numbers must be equal, though two NaNs still match.
#define COMPARE_SERIES_EXACT(actual, expected)                                                                       \
    QCOMPARE(dez::chart::testing::seriesDifference((actual), (expected), 0.0), QString())
