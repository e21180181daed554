// A quote flood through the trading stream: the server double sends 1,000 quote frames a second,
// each with 400 open positions, over a real web socket on 127.0.0.1, to the quote hub of a
// signed-in server client, while a 1 ms timer on the UI thread records how late it fires. Then
// it checks that the newest frame was the last one applied, that no frame was applied out of
// order, that the UI thread's longest stall stays under 16 ms and its 99th percentile under 4 ms,
// and that the resident memory after the flood is within 10 % of the memory after 5 seconds.
// --seconds N (60), --rate N frames a second (1,000); --short: only the order and newest-frame
// checks, for a sanitized build.
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "testing/routes/api_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/server_double.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace dez;
using namespace dez::testing;

namespace {

int kFramesPerSecond = 1000;
constexpr int kPositions = 400;

int floodArgument(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

QJsonArray floodPositions(qint64 sequence)
{
    QJsonArray list;
    for (int i = 0; i < kPositions; ++i) {
        list.append(QJsonObject{{QStringLiteral("ticket"), 880000000 + i},
                                {QStringLiteral("symbol"), kTradingSymbol},
                                {QStringLiteral("side"), i % 2 ? QStringLiteral("buy") : QStringLiteral("sell")},
                                {QStringLiteral("volume"), 0.01 * (1 + i % 20)},
                                {QStringLiteral("price"), 2900.0 + i * 0.1},
                                {QStringLiteral("profit"), double((sequence + i) % 300 - 150) / 10.0}});
    }
    return list;
}

// The server double's side: answers the stream grant, then floods every socket opened.
int serveFlood(int seconds)
{
    ApiServerDouble server;
    server.route(QStringLiteral("GET"), kTradingStreamPath, [](const LoggedRequest &) {
        return DoubleReply::json(QJsonObject{{QStringLiteral("grant"), QStringLiteral("grant-flood")}});
    });
    server.socketRoute(kTradingStreamPath, SocketScript{});
    if (!server.start())
        return 1;
    std::printf("origin %s\n", qPrintable(server.origin()));
    std::fflush(stdout);

    qint64 sent = 0;
    QList<QString> positionTexts(300);
    QElapsedTimer clock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &server, [&] {
        const QList<DoubleSocket *> sockets = server.sockets(kTradingStreamPath);
        DoubleSocket *open = sockets.isEmpty() || !sockets.last()->isOpen() ? nullptr : sockets.last();
        // The flood's clock starts with the first socket; frames due while none is open are lost.
        if (!clock.isValid()) {
            if (!open)
                return;
            clock.start();
        }
        // Catches up when a tick comes late, so the rate holds.
        const qint64 total = qint64(seconds) * kFramesPerSecond;
        const qint64 due = std::min<qint64>(clock.elapsed() * kFramesPerSecond / 1000, total);
        // At most a tick's worth of catching up at once: the socket only writes once the loop is back.
        const qint64 limit = sent + std::max<qint64>(kFramesPerSecond / 20, 1);
        while (sent < due && sent < limit) {
            QJsonObject frame = quoteFrame(++sent, QDateTime::currentMSecsSinceEpoch());
            if (!open)
                continue;
            QJsonObject market = frame.value(u"market").toObject();
            QJsonObject quote = market.value(u"quote").toObject();
            quote.insert(QStringLiteral("bid"), 2900.0 + double(sent % 1000) / 100.0);
            quote.insert(QStringLiteral("ask"), 2900.3 + double(sent % 1000) / 100.0);
            market.insert(QStringLiteral("quote"), quote);
            // The positions repeat every 300 frames; writing them once keeps the double ahead of the rate.
            market.insert(QStringLiteral("positions"), QStringLiteral("@positions@"));
            frame.insert(QStringLiteral("market"), market);
            QString &positions = positionTexts[int(sent % 300)];
            if (positions.isEmpty())
                positions = QString::fromUtf8(QJsonDocument(floodPositions(sent)).toJson(QJsonDocument::Compact));
            QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
            text.replace(QLatin1String("\"@positions@\""), positions);
            open->send(text);
        }
        if (sent >= total) {
            tick.stop();
            std::printf("sent %lld sockets %lld\n", static_cast<long long>(sent), static_cast<long long>(sockets.size()));
            std::fflush(stdout);
        }
    });
    tick.start(1);
    return QCoreApplication::exec();
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = floodArgument(args, QStringLiteral("--seconds"), 60);
    const bool quick = args.contains(QStringLiteral("--short"));
    kFramesPerSecond = floodArgument(args, QStringLiteral("--rate"), 1000);
    if (args.contains(QStringLiteral("--serve")))
        return serveFlood(seconds);

    QProcess serverDouble;
    serverDouble.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serverDouble.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), QStringLiteral("--seconds"), QString::number(seconds),
                                                             QStringLiteral("--rate"), QString::number(kFramesPerSecond)});
    QString origin;
    while (origin.isEmpty() && serverDouble.waitForReadyRead(10000)) {
        const QString line = QString::fromUtf8(serverDouble.readLine()).trimmed();
        if (line.startsWith(u"origin "))
            origin = line.mid(7);
    }
    if (origin.isEmpty()) {
        std::fprintf(stderr, "quote_flood: the server double did not start\n");
        return 1;
    }

    DezApiOptions options;
    options.origin = origin;
    options.tradingVault = std::make_shared<MemoryVault>();
    auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options));
    api->setSession(validSession());
    api->setAccountId(kTradingAccount);

    qint64 applied = 0;
    qint64 last = 0;
    qint64 outOfOrder = 0;
    double lastBid = 0;
    qint64 lastPositions = 0;
    qint64 losses = 0;
    bool wasConnected = false;
    bool opened = false;
    qint64 sockets = 0;
    auto watch = tradingQuotes(api.get())->watch(kTradingInstrument, kTradingLogin, kTradingServer, kTradingSymbol);
    QObject::connect(watch.get(), &QuoteWatch::frame, watch.get(), [&](const QJsonObject &map) {
        if (map.value(u"type") == QJsonValue(QStringLiteral("stream"))) {
            // Live and then not again: the quotes shown went stale, or the socket was lost.
            const bool connected = map.value(u"connected").toBool();
            if (!connected && wasConnected)
                ++losses;
            wasConnected = connected;
            opened = true;
            return;
        }
        const qint64 sequence = map.value(u"sequence").toInteger();
        if (sequence <= last)
            ++outOfOrder;
        last = sequence;
        ++applied;
        const QJsonObject market = map.value(u"market").toObject();
        lastBid = market.value(u"quote").toObject().value(u"bid").toDouble();
        lastPositions = market.value(u"positions").toArray().size();
    });

    // How late each 1 ms tick of the UI thread fires, once the stream has opened.
    double memoryAt5 = 0; // 5 s into the stream, not into the program
    QElapsedTimer streaming;
    std::vector<double> late;
    late.reserve(size_t(seconds + 15) * 1000);
    QElapsedTimer since;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        if (!opened)
            return;
        if (!streaming.isValid())
            streaming.start();
        else if (memoryAt5 == 0 && streaming.elapsed() >= 5000)
            memoryAt5 = residentMegabytes();
        if (since.isValid())
            late.push_back(std::max(0.0, double(since.nsecsElapsed()) / 1e6 - 1.0));
        since.start();
    });
    probe.start(1);

    qint64 sent = -1;
    QObject::connect(&serverDouble, &QProcess::readyReadStandardOutput, &app, [&] {
        while (serverDouble.canReadLine()) {
            const QString line = QString::fromUtf8(serverDouble.readLine()).trimmed();
            if (line.startsWith(u"sent ")) {
                const QStringList parts = line.split(u' ');
                sent = parts.value(1).toLongLong();
                sockets = parts.value(3).toLongLong();
            }
        }
    });
    // Done once the double has sent its last frame and the hub has let it through, or 10 s after.
    QElapsedTimer tail;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, &app, [&] {
        if (sent < 0)
            return;
        if (!tail.isValid())
            tail.start();
        if (last >= sent || tail.elapsed() > 10000)
            app.quit();
    });
    done.start(50);
    app.exec();
    probe.stop();
    const double memoryAtEnd = residentMegabytes();
    watch.reset();
    serverDouble.kill();
    serverDouble.waitForFinished();

    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    const double longest = sorted.empty() ? 0 : sorted.back();
    const double p99 = sorted.empty() ? 0 : sorted.at(std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99)));
    std::printf("quote flood, %d s at %d frames/s with %d positions: frames sent %lld, applied %lld, coalesced %lld, "
                "out of order %lld, newest %lld (bid %.2f, %lld positions), sockets opened %lld, stale or lost %lld; UI thread longest stall %.2f ms, 99th "
                "percentile %.2f ms; resident memory at 5 s %.1f MB, at the end %.1f MB\n",
                seconds, kFramesPerSecond, kPositions, static_cast<long long>(sent), static_cast<long long>(applied),
                static_cast<long long>(std::max<qint64>(0, sent - applied)), static_cast<long long>(outOfOrder),
                static_cast<long long>(last), lastBid, static_cast<long long>(lastPositions), static_cast<long long>(sockets),
                static_cast<long long>(losses), longest, p99, memoryAt5,
                memoryAtEnd);
    const double expectedBid = 2900.0 + double(sent % 1000) / 100.0;
    bool ok = sent > 0 && last == sent && outOfOrder == 0 && lastPositions == kPositions && qFuzzyCompare(lastBid, expectedBid);
    if (!quick)
        ok = ok && longest < 16 && p99 < 4 && memoryAt5 > 0 && memoryAtEnd <= memoryAt5 * 1.1;
    std::printf("%s\n", ok ? "all checks passed" : "a check failed");
    return ok ? 0 : 1;
}
