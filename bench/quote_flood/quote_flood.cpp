// A quote flood through the running terminal: the server double (a child process of this
// program) sends 1,000 quote frames a second, each with 400 open positions, plus one chart-price
// frame a second, over real web sockets on 127.0.0.1 to a signed-in member whose compact terminal
// page and hosted workspace Terminal tab are open offscreen on the same account, while a 1 ms
// timer on the UI thread records how late it fires. Then it checks that both screens show the
// newest frame's prices and positions, that neither stream applied a frame out of order, that
// the UI thread's longest stall stays under 16 ms and its 99th percentile under 4 ms, and that
// the resident memory after the flood is within 10 % of the memory after 5 seconds.
// --seconds N (60), --rate N frames a second (1,000); --short: only the order and newest-frame
// checks, for a sanitized build.
#include "bench/bench_child_double.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/terminal/compact_terminal_page_state.h"
#include "kelvaro_dez_next/terminal/terminal_api.h"
#include "kelvaro_dez_next/terminal/terminal_page.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/terminal/chart_trade_dock_state.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/ui/terminal/chart_trade_dock.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"
#include "platform/dez_origin.h"
#include "testing/routes/api_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace dez;
using namespace dez::testing;

namespace {

int kFramesPerSecond = 1000;
constexpr int kPositions = 400;
const QString kMember = QStringLiteral("m1");

int floodArgument(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

// The bid of frame `sequence`.
double floodBid(qint64 sequence)
{
    return 2900.0 + double(sequence % 1000) / 100.0;
}

// The profit of the first position in frame `sequence`.
double floodProfit(qint64 sequence)
{
    return double(sequence % 300 - 150) / 10.0;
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
                                {QStringLiteral("profit"), floodProfit(sequence + i)}});
    }
    return list;
}

// The server double's side: the member's account for both terminals (the compact terminal's
// routes, the hosted workspace's chart, documents and one chart-price frame a second, and the
// trading state both read), then a flood on every quote socket opened.
int serveFlood(int seconds)
{
    ApiServerDouble server;
    TerminalRoutes terminal(server, kMember);
    terminal.addAccount(kTradingAccount, kTradingLogin, kTradingServer);
    addWorkspaceChartDemo(server, terminal);
    // A later route wins: both screens read this trading state and its stream grant.
    TicketRoutes desk(server);
    desk.addAccount(kTradingAccount, kTradingLogin, kTradingServer);
    desk.generation = terminal.generation;
    if (!server.start())
        return 1;
    std::printf("origin %s\n", qPrintable(server.origin()));
    std::fflush(stdout);

    qint64 sent = 0;
    QList<QString> positionTexts(300);
    QElapsedTimer clock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    qint64 opened = 0;
    // The flood starts when the member's side says its screens have loaded.
    bool go = false;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &server, [&] {
        char line[64] = {};
        go = go || (::read(0, line, sizeof line - 1) > 0 && QByteArray(line).startsWith("flood"));
    });
    QObject::connect(&tick, &QTimer::timeout, &server, [&] {
        if (!go)
            return;
        // Every quote socket of the account; the execution-only channel takes no quotes.
        QList<DoubleSocket *> open;
        const QList<DoubleSocket *> sockets = server.sockets(kTradingStreamPath);
        for (DoubleSocket *socket : sockets) {
            if (socket->isOpen() && !socket->handshake().query.hasQueryItem(QStringLiteral("channel")))
                open.append(socket);
        }
        opened = std::max<qint64>(opened, open.size());
        // The flood's clock starts with the first socket; frames due while none is open are lost.
        if (!clock.isValid()) {
            if (open.isEmpty())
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
            if (open.isEmpty())
                continue;
            frame.insert(QStringLiteral("generation"), terminal.generation);
            QJsonObject market = frame.value(u"market").toObject();
            QJsonObject quote = market.value(u"quote").toObject();
            quote.insert(QStringLiteral("bid"), floodBid(sent));
            quote.insert(QStringLiteral("ask"), floodBid(sent) + 0.3);
            market.insert(QStringLiteral("quote"), quote);
            // The positions repeat every 300 frames; writing them once keeps the double ahead of the rate.
            market.insert(QStringLiteral("positions"), QStringLiteral("@positions@"));
            frame.insert(QStringLiteral("market"), market);
            QString &positions = positionTexts[int(sent % 300)];
            if (positions.isEmpty())
                positions = QString::fromUtf8(QJsonDocument(floodPositions(sent)).toJson(QJsonDocument::Compact));
            QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
            text.replace(QLatin1String("\"@positions@\""), positions);
            for (DoubleSocket *socket : std::as_const(open))
                socket->send(text);
        }
        if (sent >= total) {
            tick.stop();
            std::printf("sent %lld sockets %lld\n", static_cast<long long>(sent), static_cast<long long>(opened));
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

// What one screen's stream gave: a watcher beside the screen's own on the same pipe.
struct StreamTrack {
    qint64 applied = 0;
    qint64 last = 0;
    qint64 outOfOrder = 0;
    double lastBid = 0;
    qint64 lastPositions = 0;
    double lastProfit = 0;
    std::unique_ptr<QuoteWatch> watch;

    void follow(std::unique_ptr<QuoteWatch> next)
    {
        watch = std::move(next);
        QObject::connect(watch.get(), &QuoteWatch::quote, watch.get(), [this](const TradingQuoteFrame &frame) {
            const qint64 sequence = frame.sequence;
            if (sequence <= last)
                ++outOfOrder;
            last = sequence;
            ++applied;
            lastBid = frame.quote.value(u"bid").toDouble();
            const QJsonArray positions = frame.positions.value_or(QJsonArray());
            lastPositions = positions.size();
            lastProfit = positions.isEmpty() ? 0 : positions.first().toObject().value(u"profit").toDouble();
        });
    }
    bool newest(qint64 sent) const
    {
        return sent > 0 && last == sent && outOfOrder == 0 && lastPositions == kPositions && qFuzzyCompare(lastBid, floodBid(sent))
               && qFuzzyCompare(1000 + lastProfit, 1000 + floodProfit(sent));
    }
};

QuotePipe::ReadCounts readCountsOf(const TradingQuoteHub *hub)
{
    const QuotePipe *pipe = hub ? hub->pipe(kTradingInstrument, kTradingLogin, kTradingServer, kTradingSymbol) : nullptr;
    return pipe ? pipe->readCounts() : QuotePipe::ReadCounts{};
}

} // namespace

int main(int argc, char **argv)
{
    if (servesAsChild(argc, argv)) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        kFramesPerSecond = floodArgument(args, QStringLiteral("--rate"), 1000);
        return serveFlood(floodArgument(args, QStringLiteral("--seconds"), 60));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = floodArgument(args, QStringLiteral("--seconds"), 60);
    const bool quick = args.contains(QStringLiteral("--short"));
    kFramesPerSecond = floodArgument(args, QStringLiteral("--rate"), 1000);

    QProcess serverDouble;
    const QString origin = startChildDouble(serverDouble, {QStringLiteral("--seconds"), QString::number(seconds),
                                                           QStringLiteral("--rate"), QString::number(kFramesPerSecond)});
    if (origin.isEmpty()) {
        std::fprintf(stderr, "quote_flood: the server double did not start\n");
        return 1;
    }
    TempFolders folders;
    DezOrigin::set(origin);

    // The hosted workspace's Terminal tab over a signed-in store.
    DezApiOptions options;
    options.origin = origin;
    options.tradingVault = std::make_shared<MemoryVault>();
    auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options));
    TestStore store(std::move(api), std::make_shared<MemoryDevicePreferences>(), std::make_shared<NoResearchCache>());
    store.signIn(QJsonObject{{QStringLiteral("id"), kMember}, {QStringLiteral("email"), QStringLiteral("m1@example.com")}},
                 kTradingAccount);
    auto workspace = std::make_unique<TerminalPage>(&store, std::nullopt, true);
    workspace->resize(1280, 800);
    workspace->show();

    // The compact terminal page on the same account.
    NetworkHttpClient net;
    DezTransport transport(net);
    const auto session = std::make_shared<const AuthSession>(
        AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                    AuthIdentity{kMember, QStringLiteral("m1@example.com"), QString()}, QDateTime::currentDateTimeUtc().addDays(1)});
    terminal::DezTerminalApi terminalApi(transport, std::make_unique<terminal::FileTradeJournal>(),
                                         [&session](const AuthSession *s) { return s == session.get(); });
    const auto account = std::make_shared<const DezAccount>(
        DezAccount{kTradingAccount, kTradingLogin, kTradingServer, QStringLiteral("Kel"), true, true});
    auto compact = std::make_unique<terminal::TerminalPage>(terminalApi, session, AccountCatalog{kMember, {account}, true, false},
                                                            account, [] {}, [] {});
    compact->resize(1200, 900);
    compact->show();

    StreamTrack workspaceStream;
    workspaceStream.follow(tradingQuotes(store.api())->watch(kTradingInstrument, kTradingLogin, kTradingServer, kTradingSymbol));
    StreamTrack compactStream;
    QPointer<TradingQuoteHub> compactHub;

    // Both screens loaded and streaming, and a moment for their first paints: the flood starts.
    bool flooding = false;
    QElapsedTimer loading;
    loading.start();
    QElapsedTimer settled;
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, &app, [&] {
        const terminal::TerminalPageState *page = compact->state();
        const ChartTradeDockState *dock = workspace->tradeDock() ? workspace->tradeDock()->state() : nullptr;
        const auto open = [](const TradingQuoteHub *hub) {
            const QuotePipe *pipe = hub ? hub->pipe(kTradingInstrument, kTradingLogin, kTradingServer, kTradingSymbol) : nullptr;
            return pipe && pipe->state() == QuotePipe::State::connected;
        };
        const bool loaded = page && page->state() && page->chart() && !page->bookLoading() && dock
                            && !dock->trading().isEmpty() && open(tradingQuotes(store.api())) && open(compactHub);
        if (loaded && !settled.isValid())
            settled.start();
        if ((settled.isValid() && settled.elapsed() > 2000) || loading.elapsed() > 30000) {
            ready.stop();
            if (!loaded)
                std::fprintf(stderr, "quote_flood: the screens did not load in 30 s\n");
            flooding = true;
            serverDouble.write("flood\n");
        }
    });
    ready.start(50);

    // How late each 1 ms tick of the UI thread fires, once the flood has started.
    double memoryAt5 = 0; // 5 s into the flood, not into the program
    QElapsedTimer streaming;
    std::vector<double> late;
    late.reserve(size_t(seconds + 15) * 1000);
    QElapsedTimer since;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        // The compact terminal makes its hub when its stream opens: follow the newest.
        if (terminalApi.quotes() != compactHub) {
            compactHub = terminalApi.quotes();
            if (compactHub)
                compactStream.follow(compactHub->watch(kTradingInstrument, kTradingLogin, kTradingServer, kTradingSymbol));
        }
        if (!flooding)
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
    qint64 sockets = 0;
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
    // What each screen shows of the newest frame.
    const auto dockShowsNewest = [&] {
        const ChartTradeDockState *dock = workspace->tradeDock() ? workspace->tradeDock()->state() : nullptr;
        if (!dock)
            return false;
        const QJsonObject trading = dock->trading();
        const QJsonArray positions = trading.value(u"positions").toArray();
        return qFuzzyCompare(trading.value(u"quote").toObject().value(u"bid").toDouble(), floodBid(sent))
               && positions.size() == kPositions
               && qFuzzyCompare(1000 + positions.first().toObject().value(u"profit").toDouble(), 1000 + floodProfit(sent));
    };
    const auto compactShowsNewest = [&] {
        return compact->state() && qFuzzyCompare(compact->state()->liveQuote().value(u"bid").toDouble(), floodBid(sent));
    };
    // Done once the double has sent its last frame and both screens show it, or 10 s after.
    QElapsedTimer tail;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, &app, [&] {
        if (sent < 0)
            return;
        if (!tail.isValid())
            tail.start();
        if ((workspaceStream.newest(sent) && compactStream.newest(sent) && dockShowsNewest() && compactShowsNewest())
            || tail.elapsed() > 10000)
            app.quit();
    });
    done.start(50);
    app.exec();
    probe.stop();
    const double memoryAtEnd = residentMegabytes();
    const bool workspaceShown = dockShowsNewest();
    const bool compactShown = compactShowsNewest();
    const QuotePipe::ReadCounts workspaceReads = readCountsOf(tradingQuotes(store.api()));
    const QuotePipe::ReadCounts compactReads = readCountsOf(compactHub);
    const qint64 coalesced = workspaceReads.coalesced + compactReads.coalesced;
    const double mostWaiting = double(std::max(workspaceReads.mostWaitingChars, compactReads.mostWaitingChars)) * 2 / (1024.0 * 1024.0);
    serverDouble.kill();
    serverDouble.waitForFinished();

    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    const double longest = sorted.empty() ? 0 : sorted.back();
    const double p99 = sorted.empty() ? 0 : sorted.at(std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99)));
    const auto report = [sent](const char *name, const StreamTrack &track, bool shown) {
        std::printf("  %s: frames applied %lld, coalesced %lld, out of order %lld, newest %lld (bid %.2f, %lld positions), "
                    "the screen shows the newest: %s\n",
                    name, static_cast<long long>(track.applied), static_cast<long long>(std::max<qint64>(0, sent - track.applied)),
                    static_cast<long long>(track.outOfOrder), static_cast<long long>(track.last), track.lastBid,
                    static_cast<long long>(track.lastPositions), shown ? "yes" : "no");
    };
    std::printf("quote flood, %d s at %d frames/s with %d positions: frames sent %lld to %lld sockets, passed over by the readers %lld, most text waiting for a reader %.1f MB; "
                "UI thread longest stall %.2f ms, 99th percentile %.2f ms; resident memory at 5 s %.1f MB, at the end %.1f MB\n",
                seconds, kFramesPerSecond, kPositions, static_cast<long long>(sent), static_cast<long long>(sockets),
                static_cast<long long>(coalesced), mostWaiting, longest, p99, memoryAt5, memoryAtEnd);
    report("Terminal tab", workspaceStream, workspaceShown);
    report("compact terminal", compactStream, compactShown);
    bool ok = workspaceStream.newest(sent) && compactStream.newest(sent) && workspaceShown && compactShown;
    if (!quick) {
        const bool fast = longest < 16 && p99 < 4;
        const bool flat = memoryAt5 > 0 && memoryAtEnd <= memoryAt5 * 1.1;
        std::printf("  budgets: longest stall < 16 ms and 99th percentile < 4 ms: %s; memory within 10 %%: %s\n",
                    fast ? "met" : "missed", flat ? "met" : "missed");
        ok = ok && fast && flat;
    }
    std::printf("%s\n", ok ? "all checks passed" : "a check failed");
    compact.reset();
    workspace.reset();
    return ok ? 0 : 1;
}
