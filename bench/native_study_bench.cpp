// Every study the engine computes, on a full chart history, measured against one plain pass that
// sums the close series over the same bars. Prints one row per study and the total, then each study
// of the fallback calculators against the engine study of the same kind.
#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using dez::Bar;
using dez::chart::NativeStudyEngine;

// The history length follows the engine's own constant. The goals below are ratios between times
// taken over these same bars, so they need no change when the count does.
constexpr std::size_t kBars = NativeStudyEngine::kMaximumBars;
// One string serves as the benchmark's registered name, the key of its time in m_best and the test
// that keeps it out of the study rows.
const std::string kSumName = "close sum";

// A minute chart: a random walk with wicks and volume; every fifth hundred bars the volume dries up.
const std::vector<Bar> &bars()
{
    // Built on the first call and shared by all the benchmarks, so each study reads the same bars.
    static const std::vector<Bar> history = [] {
        // The fixed seed gives the same walk on each run with the same standard library, which
        // keeps tables comparable.
        std::mt19937_64 random(7);
        std::normal_distribution<double> step(0, 0.6);
        std::uniform_real_distribution<double> wick(0, 0.8);
        std::uniform_real_distribution<double> lots(0, 2000);
        std::vector<Bar> out;
        out.reserve(kBars);
        double price = 2315.45;
        for (std::size_t i = 0; i < kBars; ++i) {
            const double open = price;
            // Closes are held at 1 or more. With wicks under 0.8, even the lowest low stays above
            // 0.2, so no price reaches zero or goes negative.
            const double close = std::max(1.0, open + step(random));
            const double high = std::max(open, close) + wick(random);
            const double low = std::min(open, close) - wick(random);
            // Bars 0, 1 and 2, then 500, 501 and 502, and so on, carry no volume, so volume
            // studies also meet zero sums in short windows.
            const double volume = i % 500 < 3 ? 0.0 : lots(random);
            out.push_back(Bar{1.7e9 + 60.0 * double(i), open, high, low, close, volume});
            // The next bar opens at this close, so the series has no gaps.
            price = close;
        }
        return out;
    }();
    return history;
}

const std::vector<double> &closes()
{
    // Copied out of the bars once, so the baseline pass walks a plain array of doubles and not
    // whole Bar records.
    static const std::vector<double> series = [] {
        std::vector<double> out;
        for (const Bar &b : bars())
            out.push_back(b.close);
        return out;
    }();
    return series;
}

void sumCloses(benchmark::State &state)
{
    const std::vector<double> &c = closes();
    for (auto _ : state) {
        double sum = 0;
        for (const double v : c)
            sum += v;
        // Marks the sum as used. Without it the compiler could drop the loop, and the unit the
        // other times are divided by would mean nothing.
        benchmark::DoNotOptimize(sum);
    }
}

void calculate(benchmark::State &state, const QString &name)
{
    // The engine and the default inputs and options are made outside the loop, so their
    // construction is not timed.
    const NativeStudyEngine engine;
    const dez::chart::NativeNumericInputs inputs;
    const dez::chart::NativeStudyOptions options;
    for (auto _ : state) {
        // The result is made and destroyed within each iteration, so the time includes allocating
        // and freeing its series.
        auto result = engine.calculate(name, bars(), false, inputs, options);
        // Reads the first plot through begin(), so a study registered here has to return at least
        // one series.
        benchmark::DoNotOptimize(result.series().begin()->second.data());
    }
}

// Studies built from sliding windows (running sums, weighted sums, deques, deviation, regression);
// the others are single recursive or element-wise passes.
const std::set<std::string> kWindowed = {
    "Moving Average", "Moving Average Weighted", "Hull Moving Average", "Least Squares Moving Average",
    "Linear Regression Curve", "Linear Regression Slope", "MA Cross", "MA with EMA Cross", "Bollinger Bands",
    "Bollinger Bands %B", "Bollinger Bands Width", "Donchian Channels", "Price Channel", "Envelopes", "VWMA",
    "Price Oscillator", "Awesome Oscillator", "Accelerator Oscillator", "Chande Momentum Oscillator",
    "Majority Rule", "Detrended Price Oscillator", "Coppock Curve", "Stochastic", "Stochastic RSI", "Williams %R",
    "Standard Deviation", "Choppiness Index", "Historical Volatility", "Volatility Close-to-Close",
    "Volatility Zero Trend Close-to-Close", "Mass Index", "Chaikin Money Flow", "Money Flow Index",
    "Ease of Movement",
};

// The one-pass study a windowed study of the same plot count is compared with.
const std::map<std::size_t, std::string> kOnePassReference = {
    {1, "Moving Average Exponential"},
    {2, "EMA Cross"},
    {3, "MACD"},
};

// The engine study each fallback study is measured against: the same kind of work (recursive
// averages, sliding sums or extremes, deviations, regressions, session days).
const std::map<std::string, std::string> kFallbackReference = {
    {"Arnaud Legoux Moving Average", "Moving Average Weighted"},
    {"Moving Average Hamming", "Moving Average Weighted"},
    {"Moving Average Adaptive", "Moving Average Exponential"},
    {"McGinley Dynamic", "Moving Average Exponential"},
    {"Guppy Multiple Moving Average", "EMA Cross"},
    {"Moving Average Multiple", "MA Cross"},
    {"Moving Average Channel", "MA Cross"},
    {"Aroon", "Donchian Channels"},
    {"Average Directional Index", "Keltner Channels"},
    {"Directional Movement", "Keltner Channels"},
    {"SuperTrend", "Keltner Channels"},
    {"Chande Kroll Stop", "Donchian Channels"},
    {"Ichimoku Cloud", "Donchian Channels"},
    {"Williams Alligator", "MACD"},
    {"Williams Fractal", "Price Channel"},
    {"52 Week High/Low", "Donchian Channels"},
    {"Pivot Points Standard", "VWAP"},
    {"Commodity Channel Index", "Standard Deviation"},
    {"Fisher Transform", "Stochastic"},
    {"Relative Vigor Index", "Stochastic"},
    {"Relative Volatility Index", "Relative Strength Index"},
    {"Standard Error", "Linear Regression Slope"},
    {"Standard Error Bands", "Bollinger Bands"},
    {"Trend Strength Index", "Linear Regression Slope"},
    {"Vortex Indicator", "Chaikin Money Flow"},
    {"Ultimate Oscillator", "Chaikin Money Flow"},
    {"Know Sure Thing", "Coppock Curve"},
    {"Klinger Oscillator", "Chaikin Oscillator"},
    {"Connors RSI", "Stochastic RSI"},
    {"Rank Correlation Index", "Linear Regression Slope"},
    {"Accumulative Swing Index", "Accumulation/Distribution"},
    {"Chop Zone", "Choppiness Index"},
    {"Volatility O-H-L-C", "Volatility Zero Trend Close-to-Close"},
    {"Volatility Index", "Average True Range"},
    {"Parabolic SAR", "Average True Range"},
};

// Collects the best time of each benchmark over its repetitions and prints the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    // The base method is not called, so the library's usual line per run is left out and only the
    // tables from Finalize show the times.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // With repetitions the library also reports aggregates such as mean and deviation,
            // which are not timings of their own. A run of zero iterations would divide by zero
            // below.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // The accumulated time covers all iterations of the run, in seconds: 0.12 s over 400
            // iterations gives 300 us each.
            const double seconds = run.real_accumulated_time / double(run.iterations);
            // The function name comes without the suffixes for minimum time and repetitions, so
            // all repetitions share one key, and that key matches the names in the reference
            // tables.
            const std::string name = run.run_name.function_name;
            auto found = m_best.find(name);
            if (found == m_best.end()) {
                m_order.push_back(name);
                m_best[name] = seconds;
            } else {
                // Interference from the rest of the machine mostly adds time, so the fastest
                // repetition is the steadiest figure to compare.
                found->second = std::min(found->second, seconds);
            }
        }
    }

    void Finalize() override
    {
        // Needs the sum benchmark among the runs: at() throws if a filter on the command line left
        // it out.
        const double base = m_best.at(kSumName);
        const NativeStudyEngine engine;
        // Each study is run once more, untimed, to count its plots. All counts are gathered before
        // any row is printed, because a row may need the count of another study.
        std::map<std::string, std::size_t> plotCounts;
        for (const auto &name : m_order) {
            if (name != kSumName)
                plotCounts[name] = engine.calculate(QString::fromStdString(name), bars(), false, {}, {}).series().size();
        }
        std::printf("\n%zu bars; one plain pass summing the close series: %.1f us\n\n", kBars, base * 1e6);
        std::printf("%-38s %5s %-9s %10s %8s %13s %s\n", "study", "plots", "kind", "time us", "x sum", "x one-pass",
                    "goal");
        double total = 0;
        int missed = 0;
        std::size_t engineStudies = 0;
        for (const auto &name : m_order) {
            // Fallback studies are kept out of this table and its total; reportFallbacks judges
            // them by their own rule.
            if (name == kSumName || kFallbackReference.count(name) > 0)
                continue;
            ++engineStudies;
            const double t = m_best.at(name);
            total += t;
            const std::size_t plots = plotCounts.at(name);
            const bool windowed = kWindowed.count(name) > 0;
            char reference[32] = "";
            bool met = true;
            if (windowed) {
                // A windowed study with one plot that takes 250 us against 100 us for its
                // reference gives 2.50 and meets the goal. The lookup throws for a plot count
                // without an entry in kOnePassReference, so a windowed study with four plots needs
                // one added.
                const double r = t / m_best.at(kOnePassReference.at(plots));
                std::snprintf(reference, sizeof reference, "%.2f", r);
                met = r <= 3.0;
            } else {
                met = t / base <= 10.0;
            }
            missed += !met;
            std::printf("%-38s %5zu %-9s %10.1f %8.2f %13s %s\n", name.c_str(), plots,
                        windowed ? "windowed" : "one-pass", t * 1e6, t / base, reference, met ? "met" : "MISSED");
        }
        // The total adds the best times of the engine studies alone. With a sum pass of 20 us the
        // goal is a total under 6,000 us.
        std::printf("\nall %zu studies together: %.1f us = %.1f x the sum pass (goal under 300) %s\n", engineStudies,
                    total * 1e6, total / base, total / base < 300 ? "met" : "MISSED");
        // The count covers the goals of single studies; missing the goal for the total does not
        // raise it.
        std::printf("goals: one-pass within 10x the sum pass; windowed within 3x of the one-pass study with the "
                    "same plot count (1: %s, 2: %s, 3: %s); studies missing a goal: %d\n",
                    kOnePassReference.at(1).c_str(), kOnePassReference.at(2).c_str(),
                    kOnePassReference.at(3).c_str(), missed);
        reportFallbacks(plotCounts);
        std::fflush(stdout);
    }

private:
    // Each fallback study against its engine study, allowing one reference time per reference plot.
    void reportFallbacks(const std::map<std::string, std::size_t> &plotCounts) const
    {
        std::printf("\n%-32s %5s %10s  %-36s %10s %7s %9s %s\n", "fallback study", "plots", "time us", "engine study",
                    "time us", "ratio", "per plot", "goal");
        double total = 0;
        int missed = 0, count = 0;
        for (const auto &name : m_order) {
            const auto reference = kFallbackReference.find(name);
            if (reference == kFallbackReference.end())
                continue;
            const double t = m_best.at(name);
            // The reference must have been timed in the same run, since at() throws on a missing
            // name.
            const double r = m_best.at(reference->second);
            const std::size_t plots = plotCounts.at(name);
            const std::size_t referencePlots = plotCounts.at(reference->second);
            // Extra plots earn extra time, but fewer plots are not held against a study. At 900 us
            // with 6 plots against 100 us with 2, the ratio 9 is divided by 3 and just meets the
            // goal. With 1 plot against 3 the divisor stays 1, not a third.
            const double perPlot = t / r / std::max(1.0, double(plots) / double(referencePlots));
            const bool met = perPlot <= 3.0;
            missed += !met;
            total += t;
            ++count;
            std::printf("%-32s %5zu %10.1f  %-36s %10.1f %7.2f %9.2f %s\n", name.c_str(), plots, t * 1e6,
                        reference->second.c_str(), r * 1e6, t / r, perPlot, met ? "met" : "MISSED");
        }
        std::printf("\n%d fallback studies together: %.1f us; goal: within 3x of the engine study of the same kind "
                    "per plot; studies missing it: %d\n",
                    count, total * 1e6, missed);
    }

    // Names in the order they were first reported, which the tables follow; the map below would
    // sort them alphabetically.
    std::vector<std::string> m_order;
    // Seconds per iteration of the fastest repetition, by study name.
    std::map<std::string, double> m_best;
};

} // namespace

int main(int argc, char **argv)
{
    // Both series are built here, before anything is timed, so the first benchmark does not pay
    // for them.
    bars();
    closes();
    // Seven repetitions of at least 0.1 s each give the reporter seven samples to take the fastest
    // from.
    benchmark::RegisterBenchmark(kSumName.c_str(), sumCloses)->MinTime(0.1)->Repetitions(7);
    for (const QString &name : NativeStudyEngine::engineStudyNames()) {
        // The registered benchmark keeps its own copy of the name, so it outlives this loop and is
        // still valid when the runs start.
        benchmark::RegisterBenchmark(name.toStdString().c_str(), calculate, name)->MinTime(0.1)->Repetitions(7);
    }
    // The studies refused with a reason have nothing to measure.
    for (const QString &name : NativeStudyEngine::fallbackStudyNames()) {
        // This test also ensures that each fallback study timed has a reference to be judged by. A
        // new one stays out of the table until it gets an entry in kFallbackReference.
        if (kFallbackReference.count(name.toStdString()) > 0)
            benchmark::RegisterBenchmark(name.toStdString().c_str(), calculate, name)->MinTime(0.1)->Repetitions(7);
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    // Passes the results to ReportRuns as they come and calls Finalize after the last one, which
    // prints both tables.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Missed goals show only in the tables; the exit code does not depend on them.
    return 0;
}
