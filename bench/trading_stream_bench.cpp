// The work of one trading-stream frame against a trading state that holds 400 positions and
// 256 order rows, for a quote frame carrying 400 positions and an execution frame carrying 256
// order rows (the most a state keeps; both frames stay under the stream's 67,000-character
// limit): decode, checks and merge on one thread beside a bare parse of the same text, and the whole road from the socket's signal
// through the pipe (long frames decoded on a worker) to a watcher that merges the frame, where
// the CPU column is the UI thread's share.
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {
const QString kLogin = QStringLiteral("5001234");
const QString kServer = QStringLiteral("Kelvaro-Demo");
const QString kInstrument = QStringLiteral("XAU_USD");
const QString kSymbol = QStringLiteral("XAUUSD");
// The one moment used throughout: it is the time source during a run and the server time inside
// the frames, so a frame's age does not depend on when the benchmark runs.
const QDateTime kNow(QDate(2026, 3, 9), QTime(10, 7, 30), Qt::UTC);

// The rows depend only on the index, so the held state and the quote frame carry the same tickets,
// and a merge meets rows it already has. Volumes cycle from 0.01 to 0.20 and profits from -15.0 (i
// = 0) to 14.9 (i = 299).
QJsonArray positions(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        list.append(QJsonObject{
            {QStringLiteral("ticket"), 880000000 + i},
            {QStringLiteral("symbol"), kSymbol},
            {QStringLiteral("side"), i % 2 ? QStringLiteral("buy") : QStringLiteral("sell")},
            {QStringLiteral("volume"), 0.01 * (1 + i % 20)},
            {QStringLiteral("price"), 2900.0 + i * 0.1},
            {QStringLiteral("sl"), 2880},
            {QStringLiteral("tp"), 2960},
            {QStringLiteral("profit"), (i % 300 - 150) / 10.0},
        });
    }
    return list;
}

QJsonArray orders(int count, const QString &status)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        // The index becomes the first eight hex digits of the id: row 255 is
        // 000000ff-1111-4111-8111-111111111111. Calls with the same count therefore give the same
        // ids, and only the status passed in differs.
        list.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("%1-1111-4111-8111-111111111111").arg(i, 8, 16, QLatin1Char('0'))},
            {QStringLiteral("generation"), QStringLiteral("g1")},
            {QStringLiteral("status"), status},
            {QStringLiteral("phase"), QStringLiteral("send")},
            {QStringLiteral("updatedAt"), 1773050850000.0 + i},
            {QStringLiteral("symbol"), kSymbol},
            {QStringLiteral("result"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Buy 0.10 XAUUSD at 2931.80")}}},
        });
    }
    return list;
}

// The state a frame is merged into. Its orders are "submitted" while the execution frame brings
// the same ids as "filled", so that merge has a changed status in every row.
QJsonObject state()
{
    return QJsonObject{
        {QStringLiteral("login"), kLogin},
        {QStringLiteral("server"), kServer},
        {QStringLiteral("positions"), positions(400)},
        {QStringLiteral("history"), orders(256, QStringLiteral("submitted"))},
        {QStringLiteral("manual"), QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("commandChannel"), true}}},
        {QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("dailyLoss"), 50}}},
    };
}

// A frame with its sequence number last, so a run can give each frame a higher one cheaply.
struct FrameText {
    // JSON text that stops right after the sequence key's colon. text(7) adds 7 and the closing
    // brace, which completes the object without serialising hundreds of rows again.
    QString head;
    QString text(qint64 sequence) const { return head + QString::number(sequence) + u'}'; }
};

FrameText quoteText()
{
    const QJsonObject frame{
        {QStringLiteral("type"), QStringLiteral("quote")},
        {QStringLiteral("login"), kLogin},
        {QStringLiteral("server"), kServer},
        {QStringLiteral("serverTime"), kNow.toMSecsSinceEpoch()},
        {QStringLiteral("ready"), true},
        {QStringLiteral("transport"), QStringLiteral("websocket")},
        {QStringLiteral("market"),
         QJsonObject{
             {QStringLiteral("quote"), QJsonObject{{QStringLiteral("symbol"), kSymbol}, {QStringLiteral("bid"), 2931.5},
                                                   {QStringLiteral("ask"), 2931.8}, {QStringLiteral("time"), kNow.toString(Qt::ISODateWithMs)}}},
             {QStringLiteral("spec"), QJsonObject{{QStringLiteral("symbol"), kSymbol}, {QStringLiteral("digits"), 2}}},
             {QStringLiteral("account"), QJsonObject{{QStringLiteral("balance"), 10000}, {QStringLiteral("equity"), 10120.5}}},
             {QStringLiteral("positions"), positions(400)},
         }},
    };
    QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    // Removes the closing brace so that one more member can follow. This needs compact text, where
    // the brace is the last character, and an object with at least one member, since the added
    // text starts with a comma. A QJsonObject keeps its keys sorted, so a sequence put into it
    // would not come last.
    text.chop(1);
    return FrameText{text + QStringLiteral(",\"sequence\":")};
}

FrameText executionText()
{
    const QJsonObject frame{
        {QStringLiteral("type"), QStringLiteral("execution")},
        {QStringLiteral("login"), kLogin},
        {QStringLiteral("server"), kServer},
        {QStringLiteral("serverTime"), kNow.toMSecsSinceEpoch()},
        {QStringLiteral("execution"), QJsonObject{{QStringLiteral("history"), orders(256, QStringLiteral("filled"))},
                                                  {QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("locked"), false}}}}},
    };
    // Cut open in the same way as the quote text, so FrameText can finish both kinds.
    QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    text.chop(1);
    return FrameText{text + QStringLiteral(",\"sequence\":")};
}

// The login, server and symbol are the ones the frames carry. It has to stay below the constants
// it copies, because objects at namespace scope in one file are initialised in the order they are
// defined.
const dez::QuoteStreamKey kKey{kLogin, kServer, kInstrument, kSymbol};

void decodeAndMerge(benchmark::State &run, const FrameText &frame)
{
    dez::setTimeSource([] { return kNow; });
    // The held state and the text stay the same for the whole run, so every pass does equal work
    // and no merge builds on an earlier one.
    const QJsonObject held = state();
    const QString text = frame.text(1);
    run.counters["frame_chars"] = double(text.size());
    for (auto _ : run) {
        auto accepted = dez::readTradingFrame(text, kKey, 0);
        // A refused frame ends the run with an error; otherwise the figure would show the cost of
        // refusing, not of decoding and merging.
        if (!accepted) {
            run.SkipWithError("the pipe refused the frame");
            break;
        }
        auto merged = dez::mergeTradingFrame(held, *accepted);
        benchmark::DoNotOptimize(merged);
    }
    // The break above leaves only the loop, so the fixed clock is taken away after a refused frame
    // too.
    dez::setTimeSource({});
}

// The baseline: a bare JSON parse of the same text, the least any reading of it costs.
void bareParse(benchmark::State &run, const FrameText &frame)
{
    // The conversion to UTF-8 happens before the loop, so only the parse is timed.
    const QByteArray bytes = frame.text(1).toUtf8();
    for (auto _ : run) {
        auto doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
}

// A socket in memory: frames are handed straight to the pipe.
class MemoryConnection : public dez::QuoteConnection {
public:
    // Outgoing text is dropped and reported as sent, since nothing listens at the other end.
    bool send(const QString &) override { return true; }
    QCoro::Task<> close() override { co_return; }
    void deliver(const QString &text) { Q_EMIT textReceived(text); }
};

QCoro::Task<dez::QuoteConnectionHandle> openMemory(MemoryConnection **opened)
{
    // The handle receives the connection, and the caller keeps a plain pointer to the same object
    // only to call deliver on it. That pointer must not be used once the connection has been
    // closed and destroyed.
    auto *connection = new MemoryConnection;
    *opened = connection;
    co_return dez::QuoteConnectionHandle(connection);
}

QCoro::Task<QString> noGrant()
{
    co_return QString();
}
} // namespace

static void BM_QuoteFrameDecodeAndMerge(benchmark::State &run)
{
    decodeAndMerge(run, quoteText());
}
BENCHMARK(BM_QuoteFrameDecodeAndMerge)->Unit(benchmark::kMicrosecond);

static void BM_ExecutionFrameDecodeAndMerge(benchmark::State &run)
{
    decodeAndMerge(run, executionText());
}
BENCHMARK(BM_ExecutionFrameDecodeAndMerge)->Unit(benchmark::kMicrosecond);

static void BM_QuoteFrameBareParse(benchmark::State &run)
{
    bareParse(run, quoteText());
}
BENCHMARK(BM_QuoteFrameBareParse)->Unit(benchmark::kMicrosecond);

static void BM_ExecutionFrameBareParse(benchmark::State &run)
{
    bareParse(run, executionText());
}
BENCHMARK(BM_ExecutionFrameBareParse)->Unit(benchmark::kMicrosecond);

// From the socket's signal to the watcher's merged state; the loop turns until the watcher has it.
void throughPipe(benchmark::State &run, const FrameText &frame)
{
    dez::setTimeSource([] { return kNow; });
    // Declared before the hub because the opener writes through its address: locals are destroyed
    // in reverse order, so it outlives the hub. The first deliver counts on the opener having run
    // by then.
    MemoryConnection *connection = nullptr;
    dez::TradingQuoteHub hub([&connection](QString, QString) { return openMemory(&connection); },
                             [](QString, QString) { return noGrant(); });
    QJsonObject held = state();
    qint64 merged = 0;
    auto watch = hub.watch(kInstrument, kLogin, kServer, kSymbol);
    // The watch is also the context object, so the connection ends with it. The lambda refers to
    // held and merged, which are declared earlier and so outlive the watch.
    QObject::connect(watch.get(), &dez::QuoteWatch::quote, watch.get(), [&held, &merged](const dez::TradingQuoteFrame &frame) {
        if (auto next = dez::mergeTradingQuote(held, frame))
            held = std::move(*next);
        // Counted even when the merge returns nothing and held stays as it was, because the loop
        // below waits for this number.
        ++merged;
    });
    QObject::connect(watch.get(), &dez::QuoteWatch::execution, watch.get(),
                     [&held, &merged](const dez::TradingExecutionFrame &frame) {
                         if (auto next = dez::mergeTradingExecution(held, frame))
                             held = std::move(*next);
                         // Both handlers raise the same counter, so one wait serves quote and
                         // execution frames alike.
                         ++merged;
                     });
    qint64 sequence = 0;
    for (auto _ : run) {
        run.PauseTiming();
        // Building the text is kept out of the timing. Sequences run 1, 2, 3, ..., one higher for
        // each frame.
        const QString text = frame.text(++sequence);
        run.ResumeTiming();
        connection->deliver(text);
        // After the third deliver this waits until merged is 3, so at most one frame is under way.
        // WaitForMoreEvents lets the thread sleep while a worker decodes; a busy loop would add to
        // the CPU column, which stands for the UI thread's share.
        while (merged < sequence)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    watch.reset();
    // processEvents does not by itself deliver deferred deletes posted at this loop level, so they
    // are sent here, while the hub and the fixed clock still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dez::setTimeSource({});
}

static void BM_QuoteFrameThroughPipe(benchmark::State &run)
{
    throughPipe(run, quoteText());
}
// Wall time includes the wait for a worker's decoding, which the main thread's CPU time does not.
BENCHMARK(BM_QuoteFrameThroughPipe)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_ExecutionFrameThroughPipe(benchmark::State &run)
{
    throughPipe(run, executionText());
}
BENCHMARK(BM_ExecutionFrameThroughPipe)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the pipe's timers and deferred deletes need one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The hubs are locals of throughPipe, so each is gone before the application object is
    // destroyed on return.
    benchmark::Shutdown();
    return 0;
}
