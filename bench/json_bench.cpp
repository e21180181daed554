// The tolerant readers and the trade statistics over a large trading-history answer; then the
// readers of how an answer's numbers and keys were written, beside Qt's decode of the same bytes
// in the same run, over two shapes: a flat answer of about 374 KB and one of about 3 MB nested 500
// deep (inside the client's answer bound).
// Budgets: on the flat answer each reader takes at most half of Qt's decode; on the deep one at
// most Qt's decode, and at its peak at most 4 times the text's bytes in memory. Each time is the
// quickest of its passes; the program exits non-zero when a figure is over budget.
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/performance.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>

#include <malloc.h>

// The memory figure counts every block the process takes from the allocator while a reader runs.
// Under a sanitizer the allocator is the sanitizer's own, and the figure is left out.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define DEZ_BENCH_NO_COUNTING 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DEZ_BENCH_NO_COUNTING 1
#endif

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void counted(void *block, long long sign)
{
#ifndef DEZ_BENCH_NO_COUNTING
    if (!block || !g_counting.load(std::memory_order_relaxed))
        return;
    const long long size = sign * (long long)malloc_usable_size(block);
    const long long now = g_live.fetch_add(size) + size;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
#else
    (void)block;
    (void)sign;
#endif
}
} // namespace

#ifndef DEZ_BENCH_NO_COUNTING
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);

void *malloc(size_t size)
{
    void *block = __libc_malloc(size);
    counted(block, 1);
    return block;
}

void *calloc(size_t count, size_t size)
{
    void *block = __libc_calloc(count, size);
    counted(block, 1);
    return block;
}

void *realloc(void *block, size_t size)
{
    counted(block, -1);
    void *moved = __libc_realloc(block, size);
    counted(moved ? moved : block, 1);
    return moved;
}

void free(void *block)
{
    counted(block, -1);
    __libc_free(block);
}
}
#endif

namespace {
QByteArray historyAnswer(int trades)
{
    QRandomGenerator random(7);
    QJsonArray list;
    for (int i = 0; i < trades; ++i) {
        const int day = 1 + i % 28;
        list.append(QJsonObject{
            {QStringLiteral("ticket"), 900000000 + i},
            {QStringLiteral("symbol"), i % 3 ? QStringLiteral("XAUUSD") : QStringLiteral("EURUSD")},
            {QStringLiteral("side"), i % 2 ? QStringLiteral("buy") : QStringLiteral("sell")},
            {QStringLiteral("day"), QStringLiteral("2026-03-%1").arg(day, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("closedAt"), QStringLiteral("2026-03-%1T%2:%3:00.000Z")
                                             .arg(day, 2, 10, QLatin1Char('0'))
                                             .arg(i % 24, 2, 10, QLatin1Char('0'))
                                             .arg(i % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("lots"), 0.01 * (1 + i % 50)},
            {QStringLiteral("profit"), (random.bounded(20000) - 9500) / 100.0},
            {QStringLiteral("commission"), -0.35 * (1 + i % 3)},
            {QStringLiteral("swap"), i % 5 ? 0.0 : -1.25},
            {QStringLiteral("magic"), i % 4 ? 0 : 20260309},
            {QStringLiteral("comment"), QStringLiteral("desktop close %1").arg(i)},
            {QStringLiteral("openPrice"), 2315.45 + i % 100},
            {QStringLiteral("closePrice"), 2316.05 + i % 100},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("trades"), list},
                                     {QStringLiteral("complete"), true},
                                     {QStringLiteral("currency"), QStringLiteral("USD")}})
        .toJson(QJsonDocument::Compact);
}

const QByteArray &answer()
{
    static const QByteArray a = historyAnswer(20000);
    return a;
}

// One trade as a server writes it: some whole figures with their point (2316.0), keys unsorted.
void appendTrade(QByteArray &out, int i)
{
    out += "{\"ticket\":" + QByteArray::number(900000000 + i) + ",\"symbol\":\"" + (i % 3 ? "XAUUSD" : "EURUSD")
        + "\",\"side\":\"" + (i % 2 ? "buy" : "sell") + "\",\"closedAt\":\"2026-03-"
        + QByteArray::number(10 + i % 18) + "T10:" + QByteArray::number(10 + i % 50)
        + ":00.000Z\",\"lots\":0.0" + QByteArray::number(1 + i % 9) + ",\"profit\":" + QByteArray::number(i % 200 - 95)
        + '.' + QByteArray::number(i % 10) + "5,\"commission\":-0.35,\"swap\":" + (i % 5 ? "0.0" : "-1.25")
        + ",\"openPrice\":2315.45,\"closePrice\":" + QByteArray::number(2300 + i % 40) + ".0"
        + ",\"comment\":\"desktop close " + QByteArray::number(i) + "\"}";
}

QByteArray flatAnswer()
{
    QByteArray out("{\"trades\":[");
    for (int i = 0; out.size() < 374000; ++i) {
        if (i > 0)
            out += ',';
        appendTrade(out, i);
    }
    return out + "],\"complete\":true,\"currency\":\"USD\"}";
}

// Levels of an object nested in the one before, each with its bars, 500 deep.
QByteArray deepAnswer()
{
    constexpr int kLevels = 500;
    constexpr int kBarsPerLevel = 86;
    QByteArray out;
    out.reserve(3200000);
    int bar = 0;
    for (int level = 0; level < kLevels; ++level) {
        out += "{\"level\":" + QByteArray::number(level) + ",\"price\":2316.0,\"bars\":[";
        for (int i = 0; i < kBarsPerLevel; ++i, ++bar) {
            if (i > 0)
                out += ',';
            out += "{\"t\":" + QByteArray::number(1700000000 + bar * 60) + ",\"o\":2315.5,\"h\":"
                + QByteArray::number(2316 + bar % 7) + ".0,\"l\":2314.25,\"c\":" + QByteArray::number(2315 + bar % 3)
                + ".0,\"v\":" + QByteArray::number(100 + bar % 50) + '}';
        }
        out += "],\"next\":";
    }
    out += "null";
    for (int level = 0; level < kLevels; ++level)
        out += '}';
    return out;
}

// Keeps the quickest pass in best, in milliseconds.
template<typename Body>
void timeQuickest(double &best, Body body)
{
    QElapsedTimer clock;
    clock.start();
    body();
    best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
}

struct Figures {
    double qtMs = std::numeric_limits<double>::max();
    double tokensMs = std::numeric_limits<double>::max();
    double keysMs = std::numeric_limits<double>::max();
};

Figures timeReaders(const QByteArray &text, int passes)
{
    Figures f;
    for (int i = 0; i < passes; ++i) {
        timeQuickest(f.qtMs, [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(text).isObject()); });
        timeQuickest(f.tokensMs, [&] { benchmark::DoNotOptimize(dez::JsonNumberTokens::read(text).isEmpty()); });
        timeQuickest(f.keysMs, [&] { benchmark::DoNotOptimize(dez::JsonKeyOrder::read(text).isEmpty()); });
    }
    return f;
}

// The most the read held at once beyond what was held before it, in bytes; -1 when not counted.
long long peakBytes(const std::function<void()> &read)
{
#ifdef DEZ_BENCH_NO_COUNTING
    read();
    return -1;
#else
    g_live = 0;
    g_peak = 0;
    g_counting = true;
    read();
    g_counting = false;
    return g_peak.load();
#endif
}

bool within(const char *what, double figure, double budget, const char *unit)
{
    const bool held = figure <= budget;
    std::printf("  %-34s %10.2f %s (budget %.2f %s)%s\n", what, figure, unit, budget, unit, held ? "" : "  OVER");
    return held;
}

bool readersWithinBudget()
{
    const QByteArray flat = flatAnswer();
    const QByteArray deep = deepAnswer();
    if (!QJsonDocument::fromJson(flat).isObject() || !QJsonDocument::fromJson(deep).isObject()) {
        std::fprintf(stderr, "json_bench: a shape is not JSON that Qt reads\n");
        return false;
    }
    const Figures f = timeReaders(flat, 30);
    std::printf("flat answer, %lld bytes: Qt's decode %.2f ms\n", (long long)flat.size(), f.qtMs);
    bool held = within("number tokens", f.tokensMs, f.qtMs / 2, "ms");
    held = within("key order", f.keysMs, f.qtMs / 2, "ms") && held;

    const Figures d = timeReaders(deep, 5);
    std::printf("answer nested 500 deep, %lld bytes: Qt's decode %.2f ms\n", (long long)deep.size(), d.qtMs);
    held = within("number tokens", d.tokensMs, d.qtMs, "ms") && held;
    held = within("key order", d.keysMs, d.qtMs, "ms") && held;
    const double bound = 4.0 * double(deep.size()) / 1e6;
    const long long tokensPeak = peakBytes([&] { benchmark::DoNotOptimize(dez::JsonNumberTokens::read(deep).isEmpty()); });
    const long long keysPeak = peakBytes([&] { benchmark::DoNotOptimize(dez::JsonKeyOrder::read(deep).isEmpty()); });
    if (tokensPeak >= 0) {
        held = within("number tokens, memory at its peak", double(tokensPeak) / 1e6, bound, "MB") && held;
        held = within("key order, memory at its peak", double(keysPeak) / 1e6, bound, "MB") && held;
    }
    return held;
}
} // namespace

static void BM_DecodeAndPerformance(benchmark::State &state)
{
    state.counters["bytes"] = double(answer().size());
    for (auto _ : state) {
        const auto p = dez::Performance::fromJson(dez::object(QJsonDocument::fromJson(answer()).object()));
        benchmark::DoNotOptimize(p.drawdown());
    }
}
BENCHMARK(BM_DecodeAndPerformance)->Unit(benchmark::kMillisecond);

static void BM_PerformanceOnly(benchmark::State &state)
{
    const QJsonObject decoded = QJsonDocument::fromJson(answer()).object();
    for (auto _ : state) {
        const auto p = dez::Performance::fromJson(decoded);
        benchmark::DoNotOptimize(p.profitFactor());
    }
}
BENCHMARK(BM_PerformanceOnly)->Unit(benchmark::kMillisecond);

static void BM_TextValues(benchmark::State &state)
{
    const QJsonArray trades = QJsonDocument::fromJson(answer()).object().value(u"trades").toArray();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const auto &t : dez::objects(trades))
            total += dez::textValue(t.value(u"lots")).size() + dez::textValue(t.value(u"symbol")).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_TextValues)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return readersWithinBudget() ? 0 : 1;
}
