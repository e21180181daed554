// Every study the engine computes itself, on a full chart history, measured against one plain pass
// that sums the close series over the same bars. Prints one row per study and the total.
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

constexpr std::size_t kBars = NativeStudyEngine::kMaximumBars;
const std::string kSumName = "close sum";

// A minute chart: a random walk with wicks and volume; every fifth hundred bars the volume dries up.
const std::vector<Bar> &bars()
{
    static const std::vector<Bar> history = [] {
        std::mt19937_64 random(7);
        std::normal_distribution<double> step(0, 0.6);
        std::uniform_real_distribution<double> wick(0, 0.8);
        std::uniform_real_distribution<double> lots(0, 2000);
        std::vector<Bar> out;
        out.reserve(kBars);
        double price = 2315.45;
        for (std::size_t i = 0; i < kBars; ++i) {
            const double open = price;
            const double close = std::max(1.0, open + step(random));
            const double high = std::max(open, close) + wick(random);
            const double low = std::min(open, close) - wick(random);
            const double volume = i % 500 < 3 ? 0.0 : lots(random);
            out.push_back(Bar{1.7e9 + 60.0 * double(i), open, high, low, close, volume});
            price = close;
        }
        return out;
    }();
    return history;
}

const std::vector<double> &closes()
{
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
        benchmark::DoNotOptimize(sum);
    }
}

void calculate(benchmark::State &state, const QString &name)
{
    const NativeStudyEngine engine;
    const dez::chart::NativeNumericInputs inputs;
    const dez::chart::NativeStudyOptions options;
    for (auto _ : state) {
        auto result = engine.calculate(name, bars(), false, inputs, options);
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

// Collects the best time of each benchmark over its repetitions and prints the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            const std::string name = run.run_name.function_name;
            auto found = m_best.find(name);
            if (found == m_best.end()) {
                m_order.push_back(name);
                m_best[name] = seconds;
            } else {
                found->second = std::min(found->second, seconds);
            }
        }
    }

    void Finalize() override
    {
        const double base = m_best.at(kSumName);
        const NativeStudyEngine engine;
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
        for (const auto &name : m_order) {
            if (name == kSumName)
                continue;
            const double t = m_best.at(name);
            total += t;
            const std::size_t plots = plotCounts.at(name);
            const bool windowed = kWindowed.count(name) > 0;
            char reference[32] = "";
            bool met = true;
            if (windowed) {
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
        std::printf("\nall %zu studies together: %.1f us = %.1f x the sum pass (goal under 300) %s\n", m_order.size() - 1,
                    total * 1e6, total / base, total / base < 300 ? "met" : "MISSED");
        std::printf("goals: one-pass within 10x the sum pass; windowed within 3x of the one-pass study with the "
                    "same plot count (1: %s, 2: %s, 3: %s); studies missing a goal: %d\n",
                    kOnePassReference.at(1).c_str(), kOnePassReference.at(2).c_str(),
                    kOnePassReference.at(3).c_str(), missed);
        std::fflush(stdout);
    }

private:
    std::vector<std::string> m_order;
    std::map<std::string, double> m_best;
};

} // namespace

int main(int argc, char **argv)
{
    bars();
    closes();
    benchmark::RegisterBenchmark(kSumName.c_str(), sumCloses)->MinTime(0.1)->Repetitions(7);
    for (const QString &name : NativeStudyEngine::engineStudyNames()) {
        benchmark::RegisterBenchmark(name.toStdString().c_str(), calculate, name)->MinTime(0.1)->Repetitions(7);
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
