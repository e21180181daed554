/*
 * A real hub talks to a server double over local sockets, so the tests can watch both ends:
 * handshakes and sockets on the double, states, waits and ticks on the pipe. Most tests build a
 * Stream, take a watch, which makes the pipe and starts its connection, and then spin the event
 * loop until a condition holds. The origin that sockets open against is shared by the whole
 * process, so it is pointed at the local server first and put back at the end. The waiting signal
 * reports the delay before waitScale is applied, which lets a test compare real back-off figures
 * while it runs on shrunk waits.
 */
#include "kelvaro_workspace/core/chart_data/live_chart_price_stream.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "platform/dez_origin.h"

#include "testing/routes/chart_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kGold = QStringLiteral("XAU_USD");

// The expiry is counted from the device clock and lies an hour ahead, so the session stays valid
// for the length of a test. The token comes back in the Cookie header that the handshake test
// compares.
DezSession signedIn()
{
    return DezSession{DezSession::kCookieName, QStringLiteral("tok-123"), deviceNow().addSecs(3600)};
}

// Waits shrunk 500 times, no randomness, and a liveness tick no test outlives: a silent line is
// dropped only in the tests of silence, however slow the machine.
ChartPriceTiming quickTiming(int livenessMs = 3600000)
{
    // With a scale of 0.002 a wait of 1000 ms lasts 2 ms, and a random part of 0 makes the
    // reported waits exact.
    return ChartPriceTiming{10000, livenessMs, 0.002, [](int) { return 0; }};
}

// A server double, the member's session and a hub on them.
struct Stream {
    ServerDouble server;
    // The opener's lambda reads this member at each attempt, so a test can sign the member out or
    // in between two attempts of the same pipe.
    std::optional<DezSession> session = signedIn();
    std::unique_ptr<ChartPriceHub> hub;

    explicit Stream(SocketScript script = {}, ChartPriceTiming timing = quickTiming())
    {
        QVERIFY(server.start());
        // The origin has to be set before anything is watched, because the first watch already
        // starts to connect.
        DezOrigin::set(server.origin());
        server.socketRoute(kChartPricePath, std::move(script));
        // The lambda holds this Stream's address, so a Stream must stay where it was built and its
        // hub must not outlive the session member.
        hub = std::make_unique<ChartPriceHub>(
            chartPriceStreamConnect(dezSocketOpener([this] { return session; })), std::move(timing));
    }
    ~Stream()
    {
        // The hub goes before the origin is restored; a pipe still alive after that could aim its
        // next retry at the default origin.
        hub.reset();
        DezOrigin::set(DezOrigin::kDefault);
    }
    // Closed sockets stay in this list, so its size counts the connections made so far;
    // openSockets() narrows it to those still open.
    QList<DoubleSocket *> sockets() const { return server.sockets(kChartPricePath); }
    QList<DoubleSocket *> openSockets() const
    {
        QList<DoubleSocket *> open;
        for (auto *s : sockets()) {
            if (s->isOpen())
                open.append(s);
        }
        return open;
    }
};

// Collects a watch's ticks in order of arrival. The connection captures this object's address, so
// it must not be copied or moved, and it ends with the watch, which is its context object.
struct Ticks {
    QList<ChartPriceTick> received;
    explicit Ticks(ChartPriceWatch *watch)
    {
        QObject::connect(watch, &ChartPriceWatch::tick, watch, [this](const ChartPriceTick &t) { received.append(t); });
    }
};

// Gives the sentence of the Failure that opening throws, or an empty text when it opens. A socket
// that does open is destroyed at once, and an exception of another type passes through to the
// test.
QString refusal(const std::function<std::unique_ptr<QWebSocket>()> &open)
{
    try {
        open();
    } catch (const Failure &f) {
        return f.sentence();
    }
    return {};
}
} // namespace

class LiveChartPriceStreamTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithTheSessionAndDeliversTicks()
    {
        SocketScript script;
        script.framesOnOpen = {chartFrame(chartPriceFrame(kGold, 2315.1, 2315.5, "2026-03-09T10:07:30.123456Z"))};
        Stream stream(script);
        auto watch = stream.hub->watch(kGold);
        Ticks ticks(watch.get());
        QVERIFY(spinUntil([&] { return !ticks.received.isEmpty(); }));

        // QTime holds milliseconds at most, so the whole seconds come from QDateTime and the
        // fraction 0.123456 is added as a double.
        const ChartPriceTick expected{kGold, 2315.1, 2315.5,
                                      QDateTime(QDate(2026, 3, 9), QTime(10, 7, 30), Qt::UTC).toSecsSinceEpoch() + 0.123456};
        QCOMPARE(ticks.received.front().time, expected.time); // microseconds survive
        QCOMPARE(ticks.received.front(), expected);
        // The rest is read from the server's side: the session travels as a cookie, and the
        // instrument is the one query item.
        const LoggedRequest &handshake = stream.sockets().front()->handshake();
        QCOMPARE(handshake.header("Cookie"), QByteArray("better-auth.session_token=tok-123"));
        QCOMPARE(handshake.header("Origin"), stream.server.origin().toUtf8());
        QCOMPARE(handshake.query.queryItems(), (QList<QPair<QString, QString>>{{"instrument", kGold}}));
        QCOMPARE(stream.hub->pipe(kGold)->state(), ChartPricePipe::State::connected);
    }

    void openerRefusals()
    {
        Stream stream;
        // Calling the connect function directly lets the test catch the exception that a pipe
        // would turn into a retry.
        const auto connect = chartPriceStreamConnect(dezSocketOpener([&stream] { return stream.session; }));
        QCOMPARE(refusal([&] { return connect(QStringLiteral("xau_usd")); }), QStringLiteral("Choose a supported market."));
        QCOMPARE(refusal([&] { return connect(QStringLiteral("XAU_USD&x=1")); }),
                 QStringLiteral("Choose a supported market."));
        // In many regular expressions "$" also matches before a final line break, so this text
        // gets a case of its own.
        QCOMPARE(refusal([&] { return connect(QStringLiteral("XAU_USD\n")); }),
                 QStringLiteral("Choose a supported market."));
        stream.session.reset();
        QCOMPARE(refusal([&] { return connect(kGold); }), QStringLiteral("Please sign in to Kelvaro Dez."));
        // A session that is held but past its expiry is refused with the same sentence as no
        // session.
        stream.session = DezSession{DezSession::kCookieName, "tok", deviceNow().addSecs(-1)}; // expired
        QCOMPARE(refusal([&] { return connect(kGold); }), QStringLiteral("Please sign in to Kelvaro Dez."));
        // A path that would carry the session to another host, or that is no path, is not opened.
        const DezSocketOpener open = dezSocketOpener([] { return std::optional<DezSession>(signedIn()); });
        QVERIFY(!refusal([&] { return open(QStringLiteral("@evil.example/x"), {}); }).isEmpty());
        QVERIFY(!refusal([&] { return open(QStringLiteral("evil"), {}); }).isEmpty());
        QVERIFY(!refusal([&] { return open(QStringLiteral("/x?a=1"), {}); }).isEmpty());
        // A good socket opened after them reaches the double after any they had opened.
        const std::unique_ptr<QWebSocket> later = open(kChartPricePath, {});
        QVERIFY(spinUntil([&] { return stream.openSockets().size() == 1; }));
        QCOMPARE(stream.server.requests().size(), 1);
        QCOMPARE(stream.sockets().size(), 1);

        // For a pipe a refusal is a loss: it waits and tries again, and listeners hear nothing.
        stream.session.reset();
        auto watch = stream.hub->watch(kGold);
        auto *pipe = stream.hub->pipe(kGold);
        // The refusal is thrown while the watch is being made, so the pipe is already waiting here
        // without a turn of the event loop.
        QCOMPARE(pipe->state(), ChartPricePipe::State::waiting);
        // This is the unscaled delay; with quickTiming the timer itself runs for 2 ms.
        QCOMPARE(pipe->retryDelayMs(), std::optional<int>(1000));
        // The retry needs the event loop, which does not run before the next line, so it finds the
        // member signed in again.
        stream.session = signedIn();
        QVERIFY(spinUntil([&] { return pipe->state() == ChartPricePipe::State::connected; }));
    }

    void screensOfOneInstrumentShareOneSocket()
    {
        Stream stream;
        auto first = stream.hub->watch(kGold);
        auto second = stream.hub->watch(kGold);
        Ticks a(first.get()), b(second.get());
        // Two watches were made before the loop ran, and still one socket arrives.
        QVERIFY(spinUntil([&] { return stream.openSockets().size() == 1; }));
        stream.openSockets().front()->sendJson(chartPriceFrame(kGold, 1, 2, "2026-03-09T10:00:00Z"));
        QVERIFY(spinUntil([&] { return a.received.size() == 1 && b.received.size() == 1; }));
        QCOMPARE(stream.sockets().size(), 1);

        first.reset();
        QVERIFY(stream.openSockets().front()->pingAnswered()); // a close sent before it arrives first
        QCOMPARE(stream.openSockets().size(), 1);
        second.reset();
        QVERIFY(spinUntil([&] { return stream.openSockets().isEmpty(); }));
        // The last watch to leave takes the pipe with it, so the hub counts none even though it
        // was asked for this instrument before.
        QCOMPARE(stream.hub->pipeCount(), 0);

        auto again = stream.hub->watch(kGold); // a new pipe
        QVERIFY(spinUntil([&] { return stream.openSockets().size() == 1; }));
        // Two connections in total: the closed one of the first pipe and the new one.
        QCOMPARE(stream.sockets().size(), 2);
    }

    void frames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("delivered");
        // The rows below each change one thing in this valid frame, so a rejection can be put down
        // to that change alone.
        const QJsonObject good = chartPriceFrame(kGold, 10, 10.5, "2026-03-09T10:00:00Z");
        auto with = [&good](const char *key, const QJsonValue &value) {
            QJsonObject f = good;
            f.insert(QString::fromLatin1(key), value);
            return chartFrame(f);
        };
        QJsonObject noTradeable = good;
        noTradeable.remove("tradeable");
        QTest::newRow("price") << chartFrame(good) << true;
        QTest::newRow("bid equals ask") << with("ask", 10) << true;
        // 17:00 at +07:00 is 10:00 UTC, the same moment as in the valid frame.
        QTest::newRow("zone offset") << with("time", "2026-03-09T17:00:00+07:00") << true;
        QTest::newRow("not tradeable") << with("tradeable", false) << false;
        QTest::newRow("tradeable missing") << chartFrame(noTradeable) << false;
        QTest::newRow("ask below bid") << with("ask", 9.99) << false;
        QTest::newRow("bid zero") << with("bid", 0) << false;
        QTest::newRow("bid as text") << with("bid", "10") << false;
        QTest::newRow("another instrument") << with("instrument", "EUR_USD") << false;
        QTest::newRow("time not a time") << with("time", "10:00") << false;
        QTest::newRow("time as number") << with("time", 1773050400) << false;
        QTest::newRow("time with a trailing line break") << with("time", "2026-03-09T10:00:00Z\n") << false;
        QTest::newRow("no such day") << with("time", "2026-02-30T10:00:00Z") << false;
        QTest::newRow("another type") << with("type", "quote") << false;
        QTest::newRow("not JSON") << QStringLiteral("{\"type\":\"price\",") << false;
        QTest::newRow("a list") << QStringLiteral("[1,2]") << false;
        QString padded = chartFrame(good);
        // Blanks after the opening brace are valid JSON, so the length is the sole difference. A
        // frame of 120 characters would get 1880 of them and reach exactly 2000, the value of
        // kLongestFrame.
        padded.insert(1, QString(2000 - padded.size(), u' '));
        QTest::newRow("2000 characters") << padded << true;
        // insert() changes padded itself, to 2001 characters. The row above has already stored its
        // own copy, so this line has to come second.
        QTest::newRow("2001 characters") << padded.insert(1, u' ') << false;
    }
    void frames()
    {
        QFETCH(QString, frame);
        QFETCH(bool, delivered);
        Stream stream;
        auto watch = stream.hub->watch(kGold);
        Ticks ticks(watch.get());
        QVERIFY(spinUntil([&] { return stream.openSockets().size() == 1; }));
        auto *socket = stream.openSockets().front();
        socket->send(frame);
        // A marker after it: frames arrive in order, so once it is here the frame was handled.
        socket->sendJson(chartPriceFrame(kGold, 99, 99, "2026-03-09T11:00:00Z"));
        // The tested frames carry a bid of 10, 0 or a text, so a bid of 99 can belong to the
        // marker alone.
        QVERIFY(spinUntil([&] { return !ticks.received.isEmpty() && ticks.received.back().bid == 99; }));
        // Two ticks are the frame and its marker; one is the marker by itself.
        QCOMPARE(ticks.received.size(), delivered ? 2 : 1);
    }

    void silenceDropsTheSocketAndBacksOff()
    {
        Stream stream({}, quickTiming(40)); // connects, then says nothing
        auto watch = stream.hub->watch(kGold);
        auto *pipe = stream.hub->pipe(kGold);
        QList<int> waits;
        SocketScript beating;
        beating.framesOnOpen = {chartBeatFrame()};
        // The signal comes before the retry opens its socket, so a script swapped at the third
        // wait is the one the fourth connection gets.
        connect(pipe, &ChartPricePipe::waiting, this, [&](int ms) {
            waits.append(ms);
            if (waits.size() == 3)
                stream.server.socketRoute(kChartPricePath, beating); // the next socket says it is alive
        });
        QVERIFY(spinUntil([&] { return waits.size() >= 4; }));
        // A beat proves the line alive: the next loss waits about a second again.
        QCOMPARE(waits.mid(0, 4), (QList<int>{1000, 2000, 4000, 1000}));
        const auto silent = stream.sockets().mid(0, 3);
        QVERIFY(spinUntil([&] { return std::none_of(silent.begin(), silent.end(), [](auto *s) { return s->isOpen(); }); }));
    }

    void traffic_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("keepsAlive");
        QTest::newRow("beat") << chartBeatFrame() << true;
        // Such a frame gives listeners no tick but still counts as a sign of life.
        QTest::newRow("price not tradeable")
            << chartFrame(chartPriceFrame(kGold, 1, 2, "2026-03-09T10:00:00Z", false)) << true;
        QTest::newRow("another type") << QStringLiteral("{\"type\":\"hello\"}") << false;
    }
    void traffic()
    {
        QFETCH(QString, frame);
        QFETCH(bool, keepsAlive);
        // A second between ticks leaves room to answer each one on a loaded machine.
        Stream stream({}, quickTiming(1000));
        auto watch = stream.hub->watch(kGold);
        auto *pipe = stream.hub->pipe(kGold);
        QVERIFY(spinUntil([&] { return stream.openSockets().size() == 1 && pipe->state() == ChartPricePipe::State::connected; }));
        auto *socket = stream.openSockets().front();
        if (keepsAlive) {
            // The frame answers each silent tick, three ticks in a row: the line is never lost.
            for (int tick = 0; tick < 3; ++tick) {
                // Sending just after a miss shows that the frame itself brings the count back to
                // 0. Without the reset, the third round would have reached the limit of three.
                QVERIFY(spinUntil([&] { return pipe->misses() == 1; }));
                socket->send(frame);
                QVERIFY(spinUntil([&] { return pipe->misses() == 0; }));
            }
            QCOMPARE(pipe->attempts(), 0);
            QCOMPARE(stream.sockets().size(), 1);
        } else {
            QVERIFY(spinUntil([&] { return pipe->misses() == 1; }));
            socket->send(frame);
            // Ignored frames are no sign of life: the third silent tick drops the line.
            QVERIFY(spinUntil([&] { return pipe->attempts() >= 1; }));
            // A second socket shows that the loss led to a new attempt.
            QVERIFY(spinUntil([&] { return stream.sockets().size() > 1; }));
        }
    }

    void backOffIsCappedAtAMinute()
    {
        SocketScript refused;
        refused.refuse = true;
        Stream stream(refused);
        // A second hub brings its own timing; the Stream lends its server, origin and session, and
        // its own hub stays idle.
        ChartPriceHub hub(chartPriceStreamConnect(dezSocketOpener([&stream] { return stream.session; })),
                          ChartPriceTiming{10000, 40, 0.001, [](int bound) { return bound - 1; }}); // the longest jitter
        auto watch = hub.watch(kGold);
        QList<int> waits;
        // Connecting after the watch loses nothing, since a refusal by the server can arrive only
        // once the loop runs.
        connect(hub.pipe(kGold), &ChartPricePipe::waiting, this, [&waits](int ms) { waits.append(ms); });
        QVERIFY(spinUntil([&] { return waits.size() == 8; }));
        // The random part is at most 2999 and is added after the cap: 1000 + 2999 = 3999, 2000 +
        // 2999 = 4999, and so on to 32000 + 2999 = 34999. The next step would be 64000, is held at
        // 60000 and gives 62999 from then on.
        QCOMPARE(waits, (QList<int>{3999, 4999, 6999, 10999, 18999, 34999, 62999, 62999}));
    }

    void aServerThatNeverAnswersTheOpeningIsALoss()
    {
        QTcpServer silent; // takes the connection, never answers the handshake
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        DezOrigin::set(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        // The 50 ms limit ends the attempt quickly, while a scale of 1000 stretches the 1000 ms
        // wait to over a quarter of an hour, so no second attempt disturbs the test.
        ChartPriceHub hub(chartPriceStreamConnect(dezSocketOpener([] { return std::optional<DezSession>(signedIn()); })),
                          ChartPriceTiming{50, 40, 1000, [](int) { return 0; }});
        auto watch = hub.watch(kGold);
        QList<int> waits;
        connect(hub.pipe(kGold), &ChartPricePipe::waiting, this, [&waits](int ms) { waits.append(ms); });
        QCOMPARE(hub.pipe(kGold)->state(), ChartPricePipe::State::connecting);
        QVERIFY(spinUntil([&] { return !waits.isEmpty(); }));
        QCOMPARE(waits.front(), 1000);
        QVERIFY(silent.hasPendingConnections()); // the attempt did reach it
        DezOrigin::set(DezOrigin::kDefault);
    }

    void theServerEndsTheStream()
    {
        SocketScript ending;
        ending.framesOnOpen = {chartEndFrame()};
        Stream stream(ending);
        auto watch = stream.hub->watch(kGold);
        QList<int> waits;
        connect(stream.hub->pipe(kGold), &ChartPricePipe::waiting, this, [&waits](int ms) { waits.append(ms); });
        QVERIFY(spinUntil([&] { return waits.size() >= 2; }));
        // An end announced by the server waits a flat 100 ms and does not count as a failure, so
        // the second wait equals the first.
        QCOMPARE(waits.mid(0, 2), (QList<int>{100, 100})); // soon again, not backed off
        QVERIFY(stream.sockets().size() >= 2);
    }

    void backgroundReadsFollowTheLifecycle()
    {
        Stream stream;
        auto watch = stream.hub->watch(kGold);
        auto *pipe = stream.hub->pipe(kGold);
        // The double sees the socket open before the pipe has finished connecting.
        QVERIFY(spinUntil([&] { return stream.openSockets().size() == 1 && pipe->state() == ChartPricePipe::State::connected; }));

        stream.hub->setReadsAllowed(false);
        // The pause takes effect inside the call; the close reaches the double a little later,
        // hence the spin that follows.
        QCOMPARE(pipe->state(), ChartPricePipe::State::paused);
        QVERIFY(spinUntil([&] { return stream.openSockets().isEmpty(); }));
        QVERIFY(!pipe->retryDelayMs()); // no retry is armed
        QCOMPARE(pipe->state(), ChartPricePipe::State::paused);
        QCOMPARE(stream.sockets().size(), 1);

        stream.hub->setReadsAllowed(true);
        QCOMPARE(pipe->state(), ChartPricePipe::State::connecting); // at once, no wait
        QVERIFY(spinUntil([&] { return stream.openSockets().size() == 1; }));
        QCOMPARE(pipe->attempts(), 0);

        // A pipe that starts while reads are not allowed waits for them.
        stream.hub->setReadsAllowed(false);
        auto other = stream.hub->watch(QStringLiteral("EUR_USD"));
        // The watch is handed out and its pipe exists, but it is paused from the start instead of
        // connecting.
        QCOMPARE(stream.hub->pipe(QStringLiteral("EUR_USD"))->state(), ChartPricePipe::State::paused);
    }

    void aClientsHubGoesWithItOrOnReset()
    {
        Stream stream;
        const auto connect = chartPriceStreamConnect(dezSocketOpener([&stream] { return stream.session; }));
        auto api = std::make_unique<QObject>();
        ChartPriceHub *hub = chartPrices(api.get(), connect);
        // The hub is tied to the client object, so a second call finds it instead of making
        // another.
        QCOMPARE(chartPrices(api.get(), connect), hub);

        auto watch = hub->watch(kGold);
        bool finished = false;
        QObject::connect(watch.get(), &ChartPriceWatch::finished, watch.get(), [&finished] { finished = true; });
        QVERIFY(spinUntil([&] { return stream.openSockets().size() == 1; }));
        resetChartPrices(api.get());
        // No loop has run since the reset, so the listeners are told within the call itself.
        QVERIFY(finished);
        QVERIFY(watch->ended());
        QVERIFY(spinUntil([&] { return stream.openSockets().isEmpty(); }));
        watch.reset(); // leaving an ended stream is harmless

        // A QPointer turns null when its object is destroyed, which is how the test sees the hub
        // go with its client.
        QPointer<ChartPriceHub> next = chartPrices(api.get(), connect);
        QVERIFY(next && next.data() != hub);
        auto later = next->watch(kGold);
        QVERIFY(spinUntil([&] { return stream.openSockets().size() == 1; }));
        api.reset();
        QVERIFY(!next);
        // The watch belongs to the test and outlives the hub; it stays valid and reports that its
        // stream has ended.
        QVERIFY(later->ended());
        QVERIFY(spinUntil([&] { return stream.openSockets().isEmpty(); }));
    }
};

DEZ_TEST_GUILESS_MAIN(LiveChartPriceStreamTest)
#include "live_chart_price_stream_test.moc"
