// The tolerant readers and the trade statistics over a large trading-history answer.
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/performance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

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

BENCHMARK_MAIN();
