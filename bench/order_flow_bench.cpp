// The order-flow engine's hot paths, all of which run on the UI thread: a large snapshot, one
// sequenced update, and the heat columns of a deep book. The controller's own frame reader is
// measured beside Qt's reader, which it replaced, on the same texts; it is held to 2.5 ms for the
// 2 MB snapshot and 15 us for an update.
#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace dez::flow;

namespace {
constexpr qint64 kStart = 1773014400000;

QCoro::Task<bool> granted()
{
    co_return true;
}

QCoro::Task<std::unique_ptr<QWebSocket>> noSocket()
{
    co_return std::unique_ptr<QWebSocket>();
}

std::unique_ptr<OrderFlowController> controller()
{
    return std::make_unique<OrderFlowController>([] { return granted(); }, [] { return noSocket(); },
                                                 std::make_shared<MemoryFlowPreferences>(), [] { return true; },
                                                 std::make_shared<ManualFlowTime>());
}

QJsonObject instrument()
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("wx_6t9319q4")},
                       {QStringLiteral("tickSize"), 0.01},
                       {QStringLiteral("quantityStep"), 0.001}};
}

QJsonArray footprintRows(QRandomGenerator &random, qint64 low, int count)
{
    QJsonArray rows;
    for (int r = 0; r < count; ++r)
        rows.append(QJsonArray{low + r * 10, random.bounded(5000) / 10.0, random.bounded(5000) / 10.0, r % 16});
    return rows;
}

QJsonObject bar(QRandomGenerator &random, qint64 at, int rows)
{
    const qint64 low = 265000 + random.bounded(200);
    return QJsonObject{{QStringLiteral("at"), at},
                       {QStringLiteral("open"), low + 40},
                       {QStringLiteral("high"), low + rows * 10},
                       {QStringLiteral("low"), low},
                       {QStringLiteral("close"), low + 80},
                       {QStringLiteral("buy"), 1520.5},
                       {QStringLiteral("sell"), 1490.25},
                       {QStringLiteral("cvd"), 10250.75},
                       {QStringLiteral("cvdOpen"), 10220.5},
                       {QStringLiteral("vwap"), low + 55.5},
                       {QStringLiteral("poc"), low + 50},
                       {QStringLiteral("final"), true},
                       {QStringLiteral("rows"), footprintRows(random, low, rows)},
                       {QStringLiteral("bubbles"), QJsonArray{QJsonValue(QJsonArray{120, low + 30, 25000, 1})}}};
}

QString heatLevels(QRandomGenerator &random, int levels)
{
    QByteArray bytes(levels, '\0');
    for (int i = 0; i < levels; ++i)
        bytes[i] = char(random.bounded(256));
    return QString::fromLatin1(bytes.toBase64());
}

QJsonArray tape(qint64 firstId, qint64 at, int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonArray{firstId - i, at - i * 40, 265100 + i % 7, 1500 + i, i % 2});
    return rows;
}

QString frameText(const QJsonObject &frame)
{
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// A protocol-2 snapshot of 120 bars and a deep heat map, padded to exactly 2,000,000 characters.
const QString &bigSnapshot()
{
    static const QString text = [] {
        QRandomGenerator random(9);
        QJsonArray bars;
        for (int i = 0; i < 120; ++i)
            bars.append(bar(random, kStart + i * 5000, 40));
        QJsonArray columns;
        QJsonArray quotes;
        const qint64 at = kStart + 120 * 5000;
        QString text;
        for (int c = 0;; ++c) {
            columns.append(QJsonArray{at - (3000 - c) * 1000, 264000, heatLevels(random, 400)});
            quotes.append(QJsonArray{at - (3000 - c) * 1000, 265100, 265102});
            if (c % 50 != 0)
                continue;
            const QJsonObject data{{QStringLiteral("instrument"), instrument()},
                                   {QStringLiteral("at"), at},
                                   {QStringLiteral("tradeState"), QStringLiteral("live")},
                                   {QStringLiteral("bookReady"), true},
                                   {QStringLiteral("timeframe"), 5000},
                                   {QStringLiteral("group"), 10},
                                   {QStringLiteral("from"), kStart},
                                   {QStringLiteral("bars"), bars},
                                   {QStringLiteral("tape"), tape(100000, at, 100)},
                                   {QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), 1000},
                                                                        {QStringLiteral("group"), 2},
                                                                        {QStringLiteral("columns"), columns},
                                                                        {QStringLiteral("quotes"), quotes}}}};
            const QString next = frameText(QJsonObject{{QStringLiteral("type"), QStringLiteral("snapshot")},
                                                       {QStringLiteral("protocol"), 2},
                                                       {QStringLiteral("sequence"), 1},
                                                       {QStringLiteral("data"), data}});
            if (next.size() > OrderFlowController::kFrameLimit)
                break;
            text = next;
        }
        return QString(text + QString(OrderFlowController::kFrameLimit - text.size(), u' '));
    }();
    return text;
}

QJsonObject decode(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// One sequenced update: the live bar with 50 price levels, two trades, a live heat column and a quote.
QString updateText(QRandomGenerator &random, qint64 sequence, qint64 base)
{
    const qint64 at = kStart + 120 * 5000 + sequence * 100;
    const QJsonObject data{
        {QStringLiteral("at"), at},
        {QStringLiteral("timeframe"), 5000},
        {QStringLiteral("group"), 10},
        {QStringLiteral("from"), kStart + 5000},
        {QStringLiteral("bars"), QJsonArray{bar(random, kStart + 120 * 5000, 50)}},
        {QStringLiteral("tape"), tape(200000 + sequence * 2, at, 2)},
        {QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), 1000},
                                             {QStringLiteral("group"), 2},
                                             {QStringLiteral("quotes"), QJsonArray{QJsonValue(QJsonArray{at, 265100, 265102})}},
                                             {QStringLiteral("live"), QJsonArray{at, 264000, heatLevels(random, 400)}}}},
    };
    return frameText(QJsonObject{{QStringLiteral("type"), QStringLiteral("update")},
                                 {QStringLiteral("protocol"), 2},
                                 {QStringLiteral("sequence"), sequence},
                                 {QStringLiteral("base"), base},
                                 {QStringLiteral("data"), data}});
}
// A protocol-1 payload of 5000 heat columns of 400 raw levels each.
QJsonObject protocolOneHeat()
{
    QRandomGenerator random(17);
    QJsonArray heat;
    for (int c = 0; c < 5000; ++c) {
        QJsonArray levels;
        for (int l = 0; l < 400; ++l)
            levels.append(QJsonArray{264000 + l * 2, random.bounded(200000), l < 200 ? QStringLiteral("bid") : QStringLiteral("ask")});
        heat.append(QJsonObject{{QStringLiteral("at"), kStart + c * 1000}, {QStringLiteral("levels"), levels}});
    }
    const QJsonObject data{{QStringLiteral("timeframe"), 5000},
                           {QStringLiteral("group"), 10},
                           {QStringLiteral("bars"), QJsonArray()},
                           {QStringLiteral("heat"), heat}};
    return data;
}
} // namespace

static void BM_DecodeAndApplySnapshot2M(benchmark::State &state)
{
    const QString &text = bigSnapshot();
    auto c = controller();
    state.counters["characters"] = double(text.size());
    for (auto _ : state) {
        c->accept(decode(text));
        benchmark::DoNotOptimize(c->series().revision());
    }
    state.counters["columns"] = double(c->series().columns().size());
}
BENCHMARK(BM_DecodeAndApplySnapshot2M)->Unit(benchmark::kMillisecond);

static void BM_ReadAndApplySnapshot2M(benchmark::State &state)
{
    const QString &text = bigSnapshot();
    auto c = controller();
    for (auto _ : state) {
        c->acceptText(text);
        benchmark::DoNotOptimize(c->series().revision());
    }
    if (c->state() != u"ready" || c->series().columns().empty())
        state.SkipWithError("the snapshot was not taken");
}
BENCHMARK(BM_ReadAndApplySnapshot2M)->Unit(benchmark::kMillisecond);

static void BM_DecodeAndApplyUpdate50Levels(benchmark::State &state)
{
    // A ring of updates whose bases follow each other, so the sequence never breaks.
    constexpr int kRing = 512;
    QRandomGenerator random(11);
    QList<QString> updates;
    for (int k = 0; k < kRing; ++k)
        updates.append(updateText(random, k + 1, k == 0 ? kRing : k));
    auto c = controller();
    QJsonObject snapshot = decode(bigSnapshot());
    snapshot.insert(QStringLiteral("sequence"), kRing);
    c->accept(snapshot);
    int next = 0;
    for (auto _ : state) {
        c->accept(decode(updates.at(next)));
        next = (next + 1) % kRing;
    }
    if (c->state() != u"ready")
        state.SkipWithError("an update was not accepted");
}
BENCHMARK(BM_DecodeAndApplyUpdate50Levels)->Unit(benchmark::kMicrosecond);

static void BM_ReadAndApplyUpdate50Levels(benchmark::State &state)
{
    constexpr int kRing = 512;
    QRandomGenerator random(11);
    QList<QString> updates;
    for (int k = 0; k < kRing; ++k)
        updates.append(updateText(random, k + 1, k == 0 ? kRing : k));
    auto c = controller();
    QJsonObject snapshot = decode(bigSnapshot());
    snapshot.insert(QStringLiteral("sequence"), kRing);
    c->acceptText(frameText(snapshot));
    int next = 0;
    for (auto _ : state) {
        c->acceptText(updates.at(next));
        next = (next + 1) % kRing;
    }
    if (c->state() != u"ready")
        state.SkipWithError("an update was not accepted");
}
BENCHMARK(BM_ReadAndApplyUpdate50Levels)->Unit(benchmark::kMicrosecond);

static void BM_ApplyDecodedUpdate50Levels(benchmark::State &state)
{
    // The same ring, decoded beforehand: what the controller itself spends.
    constexpr int kRing = 512;
    QRandomGenerator random(11);
    QList<QJsonObject> updates;
    for (int k = 0; k < kRing; ++k)
        updates.append(decode(updateText(random, k + 1, k == 0 ? kRing : k)));
    auto c = controller();
    QJsonObject snapshot = decode(bigSnapshot());
    snapshot.insert(QStringLiteral("sequence"), kRing);
    c->accept(snapshot);
    int next = 0;
    for (auto _ : state) {
        c->accept(updates.at(next));
        next = (next + 1) % kRing;
    }
    if (c->state() != u"ready")
        state.SkipWithError("an update was not accepted");
}
BENCHMARK(BM_ApplyDecodedUpdate50Levels)->Unit(benchmark::kMicrosecond);

static void BM_HeatColumns5000x400Protocol2(benchmark::State &state)
{
    QRandomGenerator random(13);
    QJsonArray columns;
    for (int c = 0; c < 5000; ++c)
        columns.append(QJsonArray{kStart + c * 1000, 264000, heatLevels(random, 400)});
    const QJsonObject data{{QStringLiteral("timeframe"), 5000},
                           {QStringLiteral("group"), 10},
                           {QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), 1000},
                                                                {QStringLiteral("group"), 2},
                                                                {QStringLiteral("columns"), columns}}}};
    for (auto _ : state) {
        FlowSeries series;
        series.applyV2(data, true);
        benchmark::DoNotOptimize(series.columns().size());
    }
}
BENCHMARK(BM_HeatColumns5000x400Protocol2)->Unit(benchmark::kMillisecond);

static void BM_HeatColumns5000x400Protocol1(benchmark::State &state)
{
    // Protocol 1 sends raw levels, so every byte is computed on the heat scale.
    const QJsonObject data = protocolOneHeat();
    for (auto _ : state) {
        FlowSeries series;
        series.applyV1(data, 2);
        benchmark::DoNotOptimize(series.columns().size());
    }
}
BENCHMARK(BM_HeatColumns5000x400Protocol1)->Unit(benchmark::kMillisecond);

static void BM_HeatColumns5000x400Protocol1OnTheUiThread(benchmark::State &state)
{
    // The controller reads a heat list this deep in a worker; the window only counts its levels
    // and takes in the columns.
    const QJsonObject data = protocolOneHeat();
    const QJsonArray heat = data.value(u"heat").toArray();
    const FlowHeatV1 read = flowReadHeatV1(heat, 2);
    for (auto _ : state) {
        FlowSeries series;
        benchmark::DoNotOptimize(flowHeatV1Levels(heat));
        series.applyV1(data, 2, read);
        benchmark::DoNotOptimize(series.columns().size());
    }
}
BENCHMARK(BM_HeatColumns5000x400Protocol1OnTheUiThread)->Unit(benchmark::kMillisecond);

namespace {
struct Budget {
    const char *qt;
    const char *own;
    double seconds;
    const char *what;
};
const Budget kBudgets[] = {
    {"BM_DecodeAndApplySnapshot2M", "BM_ReadAndApplySnapshot2M", 2.5e-3, "2 MB snapshot"},
    {"BM_DecodeAndApplyUpdate50Levels", "BM_ReadAndApplyUpdate50Levels", 15e-6, "update"},
};

// Keeps the best time of each benchmark and prints Qt's reader beside the frame reader.
class BudgetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
                continue;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            auto [it, fresh] = m_best.emplace(run.run_name.function_name, seconds);
            if (!fresh)
                it->second = std::min(it->second, seconds);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-14s %14s %14s %10s %8s %s\n", "frame", "Qt reader us", "own reader us", "budget us",
                    "gain", "goal");
        for (const Budget &b : kBudgets) {
            const auto qt = m_best.find(b.qt);
            const auto own = m_best.find(b.own);
            if (own == m_best.end())
                continue;
            const bool met = own->second <= b.seconds;
            m_missed = m_missed || !met;
            const double qtTime = qt == m_best.end() ? 0 : qt->second;
            std::printf("%-14s %14.1f %14.1f %10.1f %7.1fx %s\n", b.what, qtTime * 1e6, own->second * 1e6,
                        b.seconds * 1e6, qtTime > 0 ? qtTime / own->second : 0.0, met ? "met" : "MISSED");
        }
        std::fflush(stdout);
    }

    bool missed() const { return m_missed; }

private:
    std::map<std::string, double> m_best;
    bool m_missed = false;
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.missed() ? 1 : 0;
}
