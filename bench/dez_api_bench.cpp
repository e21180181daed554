// The decoding of a server answer at the size limit: on the calling thread, and through the
// background worker the server client uses above 400,000 bytes, with the turns the event loop
// still makes while the worker decodes.
#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {
// A review-history answer of exactly 4,000,000 bytes.
QByteArray largestAnswer()
{
    const QByteArray head = R"({"trades":[)";
    const QByteArray tail = R"(],"pad":""})";
    QByteArray trades;
    for (int i = 0;; ++i) {
        const QByteArray trade = QJsonDocument(QJsonObject{
            {QStringLiteral("ticket"), 900000000 + i},
            {QStringLiteral("symbol"), i % 3 ? QStringLiteral("XAUUSD") : QStringLiteral("EURUSD")},
            {QStringLiteral("side"), i % 2 ? QStringLiteral("buy") : QStringLiteral("sell")},
            {QStringLiteral("closedAt"), QStringLiteral("2026-03-09T10:%1:00.000Z").arg(i % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("lots"), 0.01 * (1 + i % 50)},
            {QStringLiteral("profit"), (i % 400 - 190) / 10.0},
            {QStringLiteral("commission"), -0.35},
            {QStringLiteral("comment"), QStringLiteral("desktop close %1").arg(i)},
        }).toJson(QJsonDocument::Compact);
        if (head.size() + trades.size() + trade.size() + 1 + tail.size() > 4000000)
            break;
        if (!trades.isEmpty())
            trades += ',';
        trades += trade;
    }
    QByteArray text = head + trades + tail;
    text.insert(text.size() - 2, QByteArray(4000000 - text.size(), 'x'));
    return text;
}

const QByteArray &answer()
{
    static const QByteArray a = largestAnswer();
    return a;
}

QCoro::Task<> decodeOnce(QByteArray body, bool *done, qsizetype *size)
{
    auto decoding = dez::api::decodeAnswer(std::move(body));
    const std::optional<QJsonValue> value = co_await std::move(decoding);
    *size = value ? value->toObject().value(QStringLiteral("trades")).toArray().size() : -1;
    *done = true;
}
} // namespace

static void BM_DecodeOnCallingThread(benchmark::State &state)
{
    state.counters["bytes"] = double(answer().size());
    for (auto _ : state) {
        const auto value = dez::api::decodeJson(answer());
        benchmark::DoNotOptimize(value->toObject().size());
    }
}
BENCHMARK(BM_DecodeOnCallingThread)->Unit(benchmark::kMillisecond);

// The whole road through the worker, while a 1 ms timer stands for the screens: the longest gap
// between two of its ticks is how long the calling thread was held.
static void BM_DecodeInWorker(benchmark::State &state)
{
    const QByteArray body = answer();
    QElapsedTimer sinceTick;
    double longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    for (auto _ : state) {
        bool done = false;
        qsizetype size = 0;
        sinceTick.start();
        ticker.start();
        decodeOnce(body, &done, &size);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ticker.stop();
        benchmark::DoNotOptimize(size);
        // The answer of this round is freed with the future's watcher; not part of the next round.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(answer().size());
    state.counters["longestTickGapMs"] = longestGapMs;
}
BENCHMARK(BM_DecodeInWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
