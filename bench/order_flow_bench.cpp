// The order-flow engine's hot paths, all of which run on the UI thread: a large snapshot, one
// sequenced update, the heat columns of a deep book, and the studies the chart reads at least once a
// second. The controller's own frame reader is measured beside Qt's reader, which it replaced, on
// the same texts; it is held to 2.5 ms for the 2 MB snapshot and 15 us for an update. The studies,
// measured beside one plain pass over the same heat bytes or bars, are held to the 8 ms of UI work
// a frame may take; so is a fresh run of the stop-hunt study over the 600 bars it looks at, and one
// update on each of the three streams that Multi-chart opens, beside the same work on one stream.
// From the 2 MB snapshot to the first frame of the chart and its two strips is held to the 16 ms of
// a screen's first paint, beside the same with every bar decoded again by Qt's reader, as the
// screen once did.
#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/order_flow/flow_lasting_walls.h"
#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/flow_walls.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/ui/order_flow/flow_chart.h"
#include "kelvaro_workspace/ui/order_flow/flow_cursor.h"
#include "kelvaro_workspace/ui/order_flow/flow_strips.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QVBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebSocket>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace dez;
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

namespace {
// The chart and its two strips as the studio places them, on a controller of their own.
struct FirstFrame {
    std::unique_ptr<OrderFlowController> c = controller();
    FlowCursor cursor;
    QWidget host;
    FlowChart *chart = new FlowChart(c.get(), &cursor);
    QImage frame;
    FirstFrame()
    {
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(chart, 1);
        auto *cvd = new FlowCvd(c.get(), &cursor);
        cvd->setFixedHeight(78);
        column->addWidget(cvd);
        auto *imbalance = new FlowImbalance(c.get(), &cursor);
        imbalance->setFixedHeight(56);
        column->addWidget(imbalance);
        host.resize(1400, 800);
        host.show();
        frame = QImage(host.size(), QImage::Format_ARGB32_Premultiplied);
    }
};

// Each round takes the snapshot anew and paints the first frame after it; the median and the
// slowest round are shown beside the mean.
void firstFrame(benchmark::State &state, bool decodeAgain)
{
    const QString &text = bigSnapshot();
    FirstFrame x;
    std::vector<double> rounds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        x.c->acceptText(text);
        if (decodeAgain)
            benchmark::DoNotOptimize(x.c->snapshotBars().size());
        x.chart->rebuild();
        x.host.render(&x.frame);
        rounds.push_back(double(clock.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(x.frame.constBits());
    }
    if (!x.chart->painter() || x.c->series().bars().empty()) {
        state.SkipWithError("the snapshot was not drawn");
        return;
    }
    std::sort(rounds.begin(), rounds.end());
    state.counters["median_ms"] = rounds[rounds.size() / 2];
    state.counters["slowest_ms"] = rounds.back();
}
} // namespace

static void BM_SnapshotToFirstFrame2M(benchmark::State &state)
{
    firstFrame(state, false);
}
BENCHMARK(BM_SnapshotToFirstFrame2M)->Unit(benchmark::kMillisecond);

static void BM_SnapshotToFirstFrameDecodingBarsAgain2M(benchmark::State &state)
{
    firstFrame(state, true);
}
BENCHMARK(BM_SnapshotToFirstFrameDecodingBarsAgain2M)->Unit(benchmark::kMillisecond);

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
// 5000 heat columns of 400 rows with a quote each, and 5000 bars of three bubbles, as the studies
// meet them on a deep book: random resting sizes, with ten rows that turn heavy for five minutes at
// a time.
const FlowSeries &deepSeries()
{
    static const FlowSeries series = [] {
        QRandomGenerator random(19);
        QJsonArray columns;
        QJsonArray quotes;
        QJsonArray bars;
        for (int c = 0; c < 5000; ++c) {
            const qint64 at = kStart + c * 1000;
            QByteArray levels(400, '\0');
            for (int r = 0; r < 400; ++r)
                levels[r] = char(random.bounded(200));
            for (int k = 0; k < 10; ++k) {
                if ((c / 300) % 2 == k % 2)
                    levels[(k * 37 + 20) % 400] = char(250);
            }
            columns.append(QJsonArray{at, 264000 + (c / 500) * 20, QString::fromLatin1(levels.toBase64())});
            quotes.append(QJsonArray{at, 264400 + (c / 500) * 20, 264402 + (c / 500) * 20});
            QJsonArray bubbles;
            for (int b = 0; b < 3; ++b)
                bubbles.append(QJsonArray{b * 300, 264400 + random.bounded(40), random.bounded(50000), b % 2});
            bars.append(QJsonObject{{QStringLiteral("at"), at}, {QStringLiteral("open"), 264400},
                                    {QStringLiteral("high"), 264420}, {QStringLiteral("low"), 264380},
                                    {QStringLiteral("close"), 264410}, {QStringLiteral("bubbles"), bubbles}});
        }
        FlowSeries s;
        s.applyV2(QJsonObject{{QStringLiteral("timeframe"), 1000},
                              {QStringLiteral("group"), 10},
                              {QStringLiteral("from"), kStart},
                              {QStringLiteral("at"), kStart + 4999 * 1000},
                              {QStringLiteral("bars"), bars},
                              {QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), 1000},
                                                                   {QStringLiteral("group"), 2},
                                                                   {QStringLiteral("columns"), columns},
                                                                   {QStringLiteral("quotes"), quotes}}}},
                  true);
        return s;
    }();
    return series;
}
} // namespace

static void BM_PlainPassOverTheHeat(benchmark::State &state)
{
    // The floor of any study over the heat: every byte of the 5000 columns looked at once.
    const FlowSeries &series = deepSeries();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const auto &[at, column] : series.columns()) {
            for (const char byte : column.levels)
                sum += quint8(byte);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainPassOverTheHeat)->Unit(benchmark::kMillisecond);

static void BM_Walls(benchmark::State &state)
{
    const FlowSeries &series = deepSeries();
    for (auto _ : state)
        benchmark::DoNotOptimize(flowWalls(series, series.at(), std::nullopt));
    state.counters["walls"] = double(flowWalls(series, series.at(), std::nullopt).size());
}
BENCHMARK(BM_Walls)->Unit(benchmark::kMicrosecond);

static void BM_LastingWalls5000Columns(benchmark::State &state)
{
    const FlowSeries &series = deepSeries();
    for (auto _ : state)
        benchmark::DoNotOptimize(flowLastingWalls(series, kStart, kStart + 5000 * 1000));
    state.counters["walls"] = double(flowLastingWalls(series, kStart, kStart + 5000 * 1000).second.size());
}
BENCHMARK(BM_LastingWalls5000Columns)->Unit(benchmark::kMillisecond);

static void BM_PlainPassOverTheBubbles(benchmark::State &state)
{
    const FlowSeries &series = deepSeries();
    for (auto _ : state) {
        double sum = 0;
        for (const auto &[at, bar] : series.bars()) {
            for (const FlowBubble &bubble : bar.bubbles)
                sum += bubble.quantity;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainPassOverTheBubbles)->Unit(benchmark::kMicrosecond);

static void BM_BigTrades5000Bars(benchmark::State &state)
{
    const FlowSeries &series = deepSeries();
    // A size most bubbles pass, so that the 120 largest are sorted out of thousands.
    for (auto _ : state)
        benchmark::DoNotOptimize(flowBigTrades(series, 10000));
}
BENCHMARK(BM_BigTrades5000Bars)->Unit(benchmark::kMicrosecond);

namespace {
// The strong levels of a document at `at` ms: two demand and two supply areas of M5 near the price.
QJsonObject benchStrongLevels(qint64 at)
{
    QJsonArray levels;
    for (int k = 0; k < 4; ++k) {
        const qint64 bottom = 264900 + k * 120;
        levels.append(QJsonObject{{QStringLiteral("instrumentId"), QStringLiteral("wx_6t9319q4")},
                                  {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
                                  {QStringLiteral("id"), QStringLiteral("area-%1").arg(k)},
                                  {QStringLiteral("bull"), k < 2},
                                  {QStringLiteral("timeframeSeconds"), 300},
                                  {QStringLiteral("top"), bottom + 100},
                                  {QStringLiteral("bottom"), bottom},
                                  {QStringLiteral("from"), kStart / 1000},
                                  {QStringLiteral("confirmedAt"), kStart / 1000},
                                  {QStringLiteral("confluenceTimeframes"), QJsonArray{300}},
                                  {QStringLiteral("reasons"), QJsonArray{QStringLiteral("Fresh zone")}}});
    }
    return QJsonObject{{QStringLiteral("enabled"), true},
                       {QStringLiteral("instrumentId"), QStringLiteral("wx_6t9319q4")},
                       {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
                       {QStringLiteral("mode"), QStringLiteral("scalping")},
                       {QStringLiteral("state"), QStringLiteral("ready")},
                       {QStringLiteral("asOf"), at / 1000},
                       {QStringLiteral("levels"), levels},
                       {QStringLiteral("coverage"),
                        QJsonArray{QJsonObject{{QStringLiteral("timeframeSeconds"), 300},
                                               {QStringLiteral("completedBars"), 300},
                                               {QStringLiteral("state"), QStringLiteral("ready")}}}}};
}

// A controller holding 700 one-second footprint bars of 30 rows and their strong areas.
std::unique_ptr<OrderFlowController> huntingController()
{
    QRandomGenerator random(23);
    QJsonArray bars;
    for (int i = 0; i < 700; ++i) {
        // Volumes that swing, so that some hunts burst and end as set-ups.
        QJsonObject b = bar(random, kStart + i * 1000, 30);
        b.insert(QStringLiteral("buy"), 200 + random.bounded(3000));
        b.insert(QStringLiteral("sell"), 200 + random.bounded(3000));
        bars.append(b);
    }
    const qint64 at = kStart + 700 * 1000;
    const QJsonObject data{{QStringLiteral("instrument"), instrument()},
                           {QStringLiteral("at"), at},
                           {QStringLiteral("timeframe"), 1000},
                           {QStringLiteral("group"), 10},
                           {QStringLiteral("from"), kStart},
                           {QStringLiteral("bars"), bars},
                           {QStringLiteral("tape"), QJsonArray()},
                           {QStringLiteral("strongLevels"), benchStrongLevels(at)}};
    auto c = controller();
    c->accept(QJsonObject{{QStringLiteral("type"), QStringLiteral("snapshot")},
                          {QStringLiteral("protocol"), 2},
                          {QStringLiteral("sequence"), 1},
                          {QStringLiteral("data"), data}});
    return c;
}
} // namespace

static void BM_PlainPassOverTheHuntedBars(benchmark::State &state)
{
    // The floor of the study: every footprint row of the last 600 bars looked at once.
    auto c = huntingController();
    const auto &bars = c->series().bars();
    for (auto _ : state) {
        double sum = 0;
        for (auto it = std::next(bars.begin(), qsizetype(bars.size()) - 600); it != bars.end(); ++it) {
            for (const FlowRow &row : it->second.rows)
                sum += row.bid + row.ask;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainPassOverTheHuntedBars)->Unit(benchmark::kMicrosecond);

static void BM_HuntStudy600Bars(benchmark::State &state)
{
    // Each read asks for a pin in another bar beyond the last one, so the cached study is worked
    // out again over the same 600 bars, as when the chart is moved or a bar arrives.
    auto c = huntingController();
    qint64 pin = kStart + 800 * 1000;
    for (auto _ : state) {
        pin += 1000;
        c->setPinnedTo(pin);
        benchmark::DoNotOptimize(c->hunt().setups.size());
    }
    state.counters["bars"] = double(c->hunt().bars.size());
    state.counters["zones"] = double(c->hunt().above.size() + c->hunt().below.size() + c->hunt().completed.size()
                                     + c->hunt().broken.size());
    state.counters["setups"] = double(c->hunt().setups.size());
    if (c->hunt().bars.size() != 600)
        state.SkipWithError("the study did not look at 600 bars");
}
BENCHMARK(BM_HuntStudy600Bars)->Unit(benchmark::kMillisecond);

namespace {
// Multi-chart runs three streams on the UI thread: each update is taken in, then the chart of that
// stream reads the walls and the hunt study, which are worked out again for the new data.
void streamRound(benchmark::State &state, int streams)
{
    constexpr int kRing = 512;
    QRandomGenerator random(23);
    QList<QString> updates;
    for (int k = 0; k < kRing; ++k)
        updates.append(updateText(random, k + 1, k == 0 ? kRing : k));
    QJsonObject snapshot = decode(bigSnapshot());
    snapshot.insert(QStringLiteral("sequence"), kRing);
    const QString first = frameText(snapshot);
    std::vector<std::unique_ptr<OrderFlowController>> controllers;
    for (int i = 0; i < streams; ++i) {
        controllers.push_back(controller());
        controllers.back()->acceptText(first);
    }
    int next = 0;
    for (auto _ : state) {
        for (auto &c : controllers) {
            c->acceptText(updates.at(next));
            benchmark::DoNotOptimize(c->walls().size());
            benchmark::DoNotOptimize(c->hunt().bars.size());
        }
        next = (next + 1) % kRing;
    }
    for (auto &c : controllers) {
        if (c->state() != u"ready")
            state.SkipWithError("an update was not accepted");
    }
}
} // namespace

static void BM_OneStreamRound(benchmark::State &state)
{
    streamRound(state, 1);
}
BENCHMARK(BM_OneStreamRound)->Unit(benchmark::kMicrosecond);

static void BM_ThreeStreamsRound(benchmark::State &state)
{
    streamRound(state, 3);
}
BENCHMARK(BM_ThreeStreamsRound)->Unit(benchmark::kMicrosecond);

namespace {
// A chart history page of 5000 candles, as the server answers an older page.
const QByteArray &historyPage()
{
    static const QByteArray text = [] {
        QRandomGenerator random(29);
        QJsonArray candles;
        double close = 2650;
        for (int i = 0; i < 5000; ++i) {
            const double open = close;
            close = open + (random.bounded(200) - 100) / 100.0;
            candles.append(Bar{1773014400.0 + i * 60, open, std::max(open, close) + 0.35, std::min(open, close) - 0.4,
                               close, double(random.bounded(5000))}
                               .json());
        }
        return QJsonDocument(QJsonObject{{QStringLiteral("candles"), candles}}).toJson(QJsonDocument::Compact);
    }();
    return text;
}
} // namespace

static void BM_HistoryPageQtReader(benchmark::State &state)
{
    // What the chart does with an older page today: Qt's reader, then the candles out of the document.
    const QByteArray &text = historyPage();
    for (auto _ : state) {
        const auto decoded = api::decodeJson(text);
        benchmark::DoNotOptimize(chartBars(decoded ? decoded->toObject() : QJsonObject()).size());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_HistoryPageQtReader)->Unit(benchmark::kMicrosecond);

static void BM_HistoryPageSimdjson(benchmark::State &state)
{
    // The least an On-Demand reader of the page could spend in the chart's place: every candle's
    // numbers straight into bars, and the page document that the merge and the archive keep, with
    // each candle's map as Qt's reader would give it. None of the tolerant readers' cases (numeric
    // texts, other keys, the studies' series) are read, so this is a floor for the move.
    const QByteArray &text = historyPage();
    simdjson::padded_string padded(text.constData(), size_t(text.size()));
    simdjson::ondemand::parser parser;
    const QLatin1StringView names[] = {QLatin1StringView("time"), QLatin1StringView("open"),
                                       QLatin1StringView("high"), QLatin1StringView("low"),
                                       QLatin1StringView("close"), QLatin1StringView("volume")};
    for (auto _ : state) {
        std::vector<Bar> bars;
        bars.reserve(5000);
        QJsonArray candles;
        auto document = parser.iterate(padded);
        for (auto candle : document.find_field("candles").get_array()) {
            QJsonObject map;
            double values[6] = {};
            for (auto field : candle.get_object()) {
                const std::string_view key = field.unescaped_key();
                const QLatin1StringView name(key.data(), qsizetype(key.size()));
                if (name == QLatin1StringView("complete")) {
                    map.insert(name, bool(field.value().get_bool()));
                    continue;
                }
                const double value = double(field.value());
                for (int k = 0; k < 6; ++k) {
                    if (name == names[k])
                        values[k] = value;
                }
                map.insert(name, value);
            }
            candles.append(map);
            bars.push_back(Bar{values[0], values[1], values[2], values[3], values[4], values[5]});
        }
        const QJsonObject page{{QStringLiteral("candles"), candles}};
        benchmark::DoNotOptimize(bars.size());
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_HistoryPageSimdjson)->Unit(benchmark::kMicrosecond);

static void BM_HistoryPageSimdjsonBarsAlone(benchmark::State &state)
{
    // The bars alone, without the page document: what a reader would spend if nothing kept the page.
    const QByteArray &text = historyPage();
    simdjson::padded_string padded(text.constData(), size_t(text.size()));
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        std::vector<Bar> bars;
        bars.reserve(5000);
        auto document = parser.iterate(padded);
        for (auto candle : document.find_field("candles").get_array()) {
            auto object = candle.get_object();
            Bar bar;
            bar.time = double(object.find_field_unordered("time"));
            bar.open = double(object.find_field_unordered("open"));
            bar.high = double(object.find_field_unordered("high"));
            bar.low = double(object.find_field_unordered("low"));
            bar.close = double(object.find_field_unordered("close"));
            bar.volume = double(object.find_field_unordered("volume"));
            bars.push_back(bar);
        }
        benchmark::DoNotOptimize(bars.size());
    }
}
BENCHMARK(BM_HistoryPageSimdjsonBarsAlone)->Unit(benchmark::kMicrosecond);

namespace {
// Another large answer moves to simdjson only when it gains at least this much over Qt's reader.
constexpr double kMoveGain = 3;
struct Comparison {
    const char *qt;
    const char *simdjson;
    const char *what;
    // False for a figure shown beside the others that cannot stand for the move.
    bool decides = true;
};
const Comparison kComparisons[] = {
    {"BM_HistoryPageQtReader", "BM_HistoryPageSimdjson", "history page"},
    // The chart keeps the page's document, so bars alone are no reader it could move to.
    {"BM_HistoryPageQtReader", "BM_HistoryPageSimdjsonBarsAlone", "bars alone", false},
};

struct Budget {
    const char *baseline;
    const char *own;
    double seconds;
    const char *what;
};
const Budget kBudgets[] = {
    {"BM_DecodeAndApplySnapshot2M", "BM_ReadAndApplySnapshot2M", 2.5e-3, "2 MB snapshot"},
    {"BM_SnapshotToFirstFrameDecodingBarsAgain2M", "BM_SnapshotToFirstFrame2M", 16e-3, "first frame"},
    {"BM_DecodeAndApplyUpdate50Levels", "BM_ReadAndApplyUpdate50Levels", 15e-6, "update"},
    {"BM_PlainPassOverTheHeat", "BM_Walls", 8e-3, "walls"},
    {"BM_PlainPassOverTheHeat", "BM_LastingWalls5000Columns", 8e-3, "lasting walls"},
    {"BM_PlainPassOverTheBubbles", "BM_BigTrades5000Bars", 8e-3, "big trades"},
    {"BM_PlainPassOverTheHuntedBars", "BM_HuntStudy600Bars", 8e-3, "hunt study"},
    // One update on each of the three streams of Multi-chart within the UI work of one frame.
    {"BM_OneStreamRound", "BM_ThreeStreamsRound", 8e-3, "three streams"},
};

// Keeps the best time of each benchmark and prints it beside its baseline (Qt's reader for the frame
// reader, a plain pass for the studies) and its budget.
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
        std::printf("\n%-14s %14s %14s %10s %8s %s\n", "work", "baseline us", "us", "budget us", "x base", "goal");
        for (const Budget &b : kBudgets) {
            const auto qt = m_best.find(b.baseline);
            const auto own = m_best.find(b.own);
            if (own == m_best.end())
                continue;
            const bool met = own->second <= b.seconds;
            m_missed = m_missed || !met;
            const double qtTime = qt == m_best.end() ? 0 : qt->second;
            std::printf("%-14s %14.1f %14.1f %10.1f %8.2f %s\n", b.what, qtTime * 1e6, own->second * 1e6,
                        b.seconds * 1e6, qtTime > 0 ? own->second / qtTime : 0.0, met ? "met" : "MISSED");
        }
        // Readers of other large answers stay on Qt's reader unless simdjson gains the move's factor.
        std::printf("\n%-14s %14s %14s %8s %s\n", "answer", "Qt us", "simdjson us", "gain", "reader");
        for (const Comparison &c : kComparisons) {
            const auto qt = m_best.find(c.qt);
            const auto fast = m_best.find(c.simdjson);
            if (qt == m_best.end() || fast == m_best.end() || fast->second <= 0)
                continue;
            const double gain = qt->second / fast->second;
            std::printf("%-14s %14.1f %14.1f %8.2f %s\n", c.what, qt->second * 1e6, fast->second * 1e6, gain,
                        !c.decides ? "-" : gain >= kMoveGain ? "worth moving" : "stays on Qt");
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
    // The first frame is painted by the screen's own widgets, off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The structural pass runs on the kernel chosen at run time; the On-Demand walk, the frame
    // reader's own code, on the one the headers chose for these compiler flags.
    std::printf("simdjson %d.%d.%d: structural pass %s, On-Demand walk %s\n", int(simdjson::SIMDJSON_VERSION_MAJOR),
                int(simdjson::SIMDJSON_VERSION_MINOR), int(simdjson::SIMDJSON_VERSION_REVISION),
                simdjson::get_active_implementation()->name().c_str(), SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION));
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.missed() ? 1 : 0;
}
