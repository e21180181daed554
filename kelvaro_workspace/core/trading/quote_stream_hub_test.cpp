/*
 * Drives the quote hub against a server double and checks what its watchers are given, what it
 * sends back and when it opens a socket again. A typical test builds a hub over a TradingFixture,
 * attaches a Recorder, waits until both the pipe and the server see the socket, then sends frames
 * from the server's side. The Recorder holds what a watcher got, and the server's socket holds the
 * acks, pings and renewals. Time comes in two kinds: quote ages and renewal dates follow
 * FakeClock, moved by advance(), while pings, back-off waits and the grant limit run in real time,
 * which quick() shortens where a test would wait.
 */
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/routes/trading_frames.h"
#include "testing/test_main.h"

#include <algorithm>

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Everything one watcher was given, in order.
struct Recorder {
    // A set connected marks a live state, and the other fields then keep their defaults. Without
    // it the entry is a frame, and quote tells a quote from an execution.
    struct Given {
        std::optional<bool> connected; // a live state, or else a frame
        qint64 sequence = 0;
        bool quote = false;
        std::optional<QJsonArray> positions;
    };
    // The connections capture this, so a Recorder must stay at its address; that is why
    // watchDefault() hands it out on the heap. The watch is also their context object, so they end
    // with it.
    explicit Recorder(std::unique_ptr<QuoteWatch> w)
        : watch(std::move(w))
    {
        QObject::connect(watch.get(), &QuoteWatch::connectedChanged, watch.get(),
                         [this](bool connected) { given.append(Given{connected}); });
        QObject::connect(watch.get(), &QuoteWatch::quote, watch.get(), [this](const TradingQuoteFrame &frame) {
            // The frame is shared by every watcher and may not be referred to later, so the
            // sequence and positions are stored as values.
            given.append(Given{std::nullopt, frame.sequence, true, frame.positions});
        });
        QObject::connect(watch.get(), &QuoteWatch::execution, watch.get(), [this](const TradingExecutionFrame &frame) {
            given.append(Given{std::nullopt, frame.sequence, false, std::nullopt});
        });
        QObject::connect(watch.get(), &QuoteWatch::finished, watch.get(), [this] { finished = true; });
    }
    // Live states in the order given, repeats included: stale ping ticks show up as several false
    // in a row.
    QList<bool> states() const
    {
        QList<bool> out;
        for (const Given &g : given) {
            // Asks whether the entry is a live state at all, not whether that state is true; a
            // false state is kept as well.
            if (g.connected)
                out.append(*g.connected);
        }
        return out;
    }
    // Quotes and executions together in the order they came, since both draw on one run of
    // sequence numbers.
    QList<qint64> sequences() const
    {
        QList<qint64> out;
        for (const Given &g : given) {
            if (!g.connected)
                out.append(g.sequence);
        }
        return out;
    }
    // The positions of the given quote of that sequence, as the trading state keeps them.
    std::optional<QJsonArray> positionsOf(qint64 sequence) const
    {
        // The first match wins, and executions are passed over. The outer optional is empty when
        // no such quote was given.
        for (const Given &g : given) {
            if (!g.connected && g.quote && g.sequence == sequence)
                return g.positions;
        }
        return std::nullopt;
    }

    QList<Given> given;
    bool finished = false;
    // Declared last so that it is destroyed first: a signal sent while the watch goes away still
    // finds given and finished alive.
    std::unique_ptr<QuoteWatch> watch;
};

// Sequences the pipe acknowledged on this socket, in order of arrival. Pings and renewals are left
// out, so tests can compare the list exactly.
QList<qint64> acks(const DoubleSocket *socket)
{
    QList<qint64> out;
    for (const QJsonObject &frame : socket->receivedJson()) {
        if (frame.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("ack")))
            out.append(frame.value(QStringLiteral("sequence")).toInteger());
    }
    return out;
}

// Counts whole messages equal to the text, so key order and spacing must match what the pipe
// writes.
int countOf(const DoubleSocket *socket, const QString &text)
{
    return int(socket->received().count(text));
}

// Short real waits with exact results: a back-off of 1000 ms lasts 1 ms at this scale, and a
// random part of 0 makes the series of waits predictable. The renewal period keeps its default of
// 240000 ms, which tests cross by moving the fake clock.
QuoteStreamTiming quick()
{
    QuoteStreamTiming timing;
    timing.pingMs = 40;
    timing.grantLimitMs = 60000; // no test here waits it out
    timing.waitScale = 0.001;
    timing.random = [](int) { return 0; };
    return timing;
}

std::unique_ptr<Recorder> watchDefault(TradingQuoteHub &hub)
{
    return std::make_unique<Recorder>(hub.watch(kTradingInstrument, kTradingLogin, kTradingServer, kTradingSymbol));
}

// watch() and pipe() take instrument, login, server, symbol, but latestExecution() and
// QuoteStreamKey start with login and server. All are strings, so the compiler does not notice a
// mix-up. Null when the hub has no such pipe.
QuotePipe *defaultPipe(const TradingQuoteHub &hub)
{
    return hub.pipe(kTradingInstrument, kTradingLogin, kTradingServer, kTradingSymbol);
}

// The pipe's side only. The server may list its socket a little later, so tests that go on to use
// the socket wait for openSocket() too.
bool connected(const TradingQuoteHub &hub)
{
    const QuotePipe *p = defaultPipe(hub);
    return p && p->state() == QuotePipe::State::connected;
}

// Closed sockets stay in the server's list, so they must be skipped here; the same list also lets
// tests count how many were ever opened. With several hubs connected this returns just the first
// open one.
DoubleSocket *openSocket(const ServerDouble &server)
{
    const auto sockets = server.sockets(kTradingStreamPath);
    for (DoubleSocket *s : sockets) {
        if (s->isOpen())
            return s;
    }
    return nullptr;
}

// A quote carrying `count` positions, long enough to be read on the worker.
QJsonObject withPositions(QJsonObject frame, int count)
{
    QJsonArray positions;
    const qint64 sequence = frame.value(QStringLiteral("sequence")).toInteger();
    // Tickets carry their quote's sequence: quote 4 gets 4000, 4001 and so on. Positions can thus
    // be traced to the quote they came with, as long as count stays within 1000.
    for (int i = 0; i < count; ++i)
        positions.append(QJsonObject{{QStringLiteral("ticket"), sequence * 1000 + i}, {QStringLiteral("side"), QStringLiteral("buy")}});
    // value() gives a copy, so the changed market has to be put back into the frame.
    QJsonObject market = frame.value(QStringLiteral("market")).toObject();
    market.insert(QStringLiteral("positions"), positions);
    frame.insert(QStringLiteral("market"), market);
    return frame;
}

// Brings the frame's text to exactly length characters. The empty pad goes in first so that base
// already counts its key and quotes; each x then adds one character. With a base of 500, a length
// of 67000 takes 66500 of them. The length must not be below base.
QString padded(QJsonObject frame, int length)
{
    frame.insert(QStringLiteral("pad"), QString());
    const int base = int(frameText(frame).size());
    frame.insert(QStringLiteral("pad"), QString(length - base, u'x'));
    return frameText(frame);
}
// A quote hub over the double with one watcher; open() waits for its socket.
struct OpenHub {
    // Runs after the members are made in the order they are declared, not the order written here:
    // the hub needs the fixture's client and the screen needs the hub.
    explicit OpenHub(QuoteStreamTiming timing = quick())
        : hub(tradingStreamOpener(f.api.get(), false), tradingStreamGrants(f.api.get(), false), std::move(timing))
        , screen(watchDefault(hub))
    {
    }
    // Must return true before socket is used. The condition stores the socket as it checks it, and
    // a fixture that did not start ends the wait before it begins.
    bool open()
    {
        return f.started && spinUntil([&] { return connected(hub) && (socket = openSocket(f.server)); });
    }

    // The order matters both ways: the clock is in place before anything reads the time, and on
    // the way out the screen leaves its pipe before the hub goes, and the hub goes before the
    // client its opener points to.
    FakeClock clock;
    TradingFixture f;
    TradingQuoteHub hub;
    std::unique_ptr<Recorder> screen;
    DoubleSocket *socket = nullptr;
};

} // namespace

class QuoteStreamHubTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The time and the lifecycle
    // are shared by the whole process, so a state left by one test would otherwise reach the next.
    void init()
    {
        DezTime::reset();
        AppLifecycle::instance().reset();
    }

    // Each row gives a frame's text, the last accepted sequence and whether the frame passes. The
    // rows start from a quote with sequence 8 after 7, so a refusal comes from the one thing
    // changed.
    void frameRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<bool>("accepted");
        // A fixed time will do, because readTradingFrame() is given no current time. Freshness is
        // judged later, and a stale quote is still an accepted frame.
        const qint64 t = 1773014700000;
        QJsonObject otherLogin = quoteFrame(8, t);
        otherLogin.insert(QStringLiteral("login"), QStringLiteral("7"));
        QJsonObject otherServer = quoteFrame(8, t);
        otherServer.insert(QStringLiteral("server"), QStringLiteral("Live-2"));
        QJsonObject numberLogin = quoteFrame(8, t);
        // The row expects this to pass, so the number must have the same digits as kTradingLogin;
        // change the two together.
        numberLogin.insert(QStringLiteral("login"), 5001234);
        QJsonObject realSequence = quoteFrame(8, t);
        // 8.5 is above 7, so the order rule cannot be what refuses it: a sequence has to be a
        // whole number.
        realSequence.insert(QStringLiteral("sequence"), 8.5);
        QJsonObject textSequence = quoteFrame(8, t);
        textSequence.insert(QStringLiteral("sequence"), QStringLiteral("8"));
        QJsonObject ping = quoteFrame(8, t);
        ping.insert(QStringLiteral("type"), QStringLiteral("ping"));
        QJsonObject historyMap = streamExecutionFrame(8, {});
        // As empty as the history of the accepted row, but a map instead of a list, so only the
        // kind of value decides.
        historyMap.insert(QStringLiteral("execution"), QJsonObject{{QStringLiteral("history"), QJsonObject()}});

        QTest::newRow("a quote after 7") << frameText(quoteFrame(8, t)) << 7LL << true;
        QTest::newRow("a repeated sequence") << frameText(quoteFrame(7, t)) << 7LL << false;
        QTest::newRow("an older sequence") << frameText(quoteFrame(5, t)) << 7LL << false;
        // A last sequence of 0 stands for a new connection: the run may begin anywhere, here at
        // 93.
        QTest::newRow("any sequence after a connect") << frameText(quoteFrame(93, t)) << 0LL << true;
        QTest::newRow("a real sequence") << frameText(realSequence) << 7LL << false;
        QTest::newRow("a sequence as text") << frameText(textSequence) << 7LL << false;
        QTest::newRow("another login") << frameText(otherLogin) << 7LL << false;
        QTest::newRow("another server") << frameText(otherServer) << 7LL << false;
        QTest::newRow("the login as a number") << frameText(numberLogin) << 7LL << true;
        QTest::newRow("another type") << frameText(ping) << 7LL << false;
        QTest::newRow("a quote of another symbol") << frameText(quoteFrame(8, t, QStringLiteral("XAUUSD.m"))) << 7LL << false;
        QTest::newRow("an execution with an empty history") << frameText(streamExecutionFrame(8, {})) << 7LL << true;
        QTest::newRow("an execution whose history is a map") << frameText(historyMap) << 7LL << false;
        QTest::newRow("not JSON") << QStringLiteral("{\"type\":") << 0LL << false;
        QTest::newRow("a list") << QStringLiteral("[1,2]") << 0LL << false;
        // The two sides of kLongestTradingFrame: 67000 characters still pass, one more does not.
        QTest::newRow("67000 characters") << padded(quoteFrame(8, t), 67000) << 7LL << true;
        QTest::newRow("67001 characters") << padded(quoteFrame(8, t), 67001) << 7LL << false;
    }
    void frameRules()
    {
        QFETCH(QString, text);
        QFETCH(qint64, last);
        QFETCH(bool, accepted);
        const QuoteStreamKey key{kTradingLogin, kTradingServer, kTradingInstrument, kTradingSymbol};
        QCOMPARE(bool(readTradingFrame(text, key, last)), accepted);
    }

    // Uses the client's own hub with its default timing. Its first ping is due after 10 seconds,
    // so no stale tick adds a further false and the ack is the first message the server receives.
    void twoScreensShareOneSocket()
    {
        FakeClock clock;
        TradingFixture f;
        QVERIFY(f.started);
        TradingQuoteHub *hub = tradingQuotes(f.api.get());
        QCOMPARE(tradingQuotes(f.api.get()), hub);
        auto first = watchDefault(*hub);
        auto second = watchDefault(*hub);
        QVERIFY(spinUntil([&] { return connected(*hub) && openSocket(f.server); }));
        // The second watcher joined while the socket was still opening, and even so no second one
        // was opened.
        QCOMPARE(f.server.sockets(kTradingStreamPath).size(), 1);
        DoubleSocket *socket = openSocket(f.server);
        const QUrlQuery query = socket->handshake().query;
        QCOMPARE(query.queryItemValue(QStringLiteral("instrument")), kTradingInstrument);
        QCOMPARE(query.queryItemValue(QStringLiteral("symbol")), kTradingSymbol);
        QCOMPARE(query.queryItemValue(QStringLiteral("events")), QStringLiteral("1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("accountId")), kTradingAccount);
        QVERIFY(!query.hasQueryItem(QStringLiteral("channel")));

        socket->sendJson(quoteFrame(1, clock.nowMillis()));
        QVERIFY(spinUntil([&] { return second->sequences() == QList<qint64>{1}; }));
        // False comes with the connect and true with the first fresh quote, once each.
        QCOMPARE(first->states(), (QList<bool>{false, true}));
        QCOMPARE(second->states(), (QList<bool>{false, true}));
        QCOMPARE(first->sequences(), second->sequences());
        QVERIFY(spinUntil([&] { return !socket->received().isEmpty(); }));
        QCOMPARE(socket->received().first(), QStringLiteral(R"({"type":"ack","sequence":1})"));

        first.reset();
        QVERIFY(socket->pingAnswered()); // a close sent before it arrives first
        QVERIFY(socket->isOpen());
        second.reset();
        // The last watcher to leave closes the socket and takes the pipe out of the hub; a later
        // watch makes a new pipe and the server's second socket.
        QVERIFY(spinUntil([&] { return !socket->isOpen(); }));
        QCOMPARE(hub->pipeCount(), 0);

        auto third = watchDefault(*hub);
        QVERIFY(spinUntil([&] { return f.server.sockets(kTradingStreamPath).size() == 2 && connected(*hub); }));
    }

    void onlyAcceptedFramesAreAcknowledgedAndGiven()
    {
        FakeClock clock;
        TradingFixture f;
        QVERIFY(f.started);
        TradingQuoteHub hub(tradingStreamOpener(f.api.get(), false), tradingStreamGrants(f.api.get(), false), quick());
        auto screen = watchDefault(hub);
        QVERIFY(spinUntil([&] { return connected(hub) && openSocket(f.server); }));
        DoubleSocket *socket = openSocket(f.server);
        const qint64 now = clock.nowMillis();
        QJsonObject foreign = quoteFrame(8, now);
        foreign.insert(QStringLiteral("login"), QStringLiteral("42"));
        QJsonObject historyMap = streamExecutionFrame(9, {});
        historyMap.insert(QStringLiteral("execution"), QJsonObject{{QStringLiteral("history"), QJsonObject()}});
        const QJsonArray filled{orderRecord(QStringLiteral("r-1"), QStringLiteral("filled"))};
        // Traced in order: 7 is accepted; 5 is older; the foreign login is refused; 8 is accepted
        // but 15001 ms old, so it is acknowledged and not shown; 9 has a bad history; 10 is an
        // execution; 11 is 15000 ms ahead, which still counts as fresh. That leaves acks 7, 8, 10,
        // 11 and shown frames 7, 10, 11.
        for (const QJsonObject &frame : {quoteFrame(7, now), quoteFrame(5, now), foreign, quoteFrame(8, now - 15001), historyMap,
                                         streamExecutionFrame(10, filled), quoteFrame(11, now + 15000)})
            socket->sendJson(frame);
        QVERIFY(spinUntil([&] { return acks(socket) == QList<qint64>{7, 8, 10, 11}; }));
        QCOMPARE(screen->sequences(), (QList<qint64>{7, 10, 11}));
        const auto latest = hub.latestExecution(kTradingLogin, kTradingServer, kTradingInstrument, kTradingSymbol);
        QVERIFY(latest);
        QCOMPARE(latest->sequence, 10);
        // No pipe watches this symbol, so there is nothing to return, although the login, server
        // and instrument match.
        QVERIFY(!hub.latestExecution(kTradingLogin, kTradingServer, kTradingInstrument, QStringLiteral("EURUSD")));
    }

    // Short frames can be read at once while long ones go to the worker, so a short frame could
    // overtake a long one sent before it. Mixing both kinds checks that sequence order holds.
    void longFramesKeepTheirOrder()
    {
        OpenHub x;
        QVERIFY(x.open());
        const QJsonObject large = withPositions(quoteFrame(1, x.clock.nowMillis()), 300);
        const QJsonObject newest = withPositions(quoteFrame(4, x.clock.nowMillis()), 300);
        // Guards the test itself: at or below this length the frame would not go to the worker and
        // the test would prove nothing.
        QVERIFY(frameText(large).size() > QuoteStreamTiming().inlineDecodeChars);
        x.socket->sendJson(large);
        x.socket->sendJson(quoteFrame(2, x.clock.nowMillis()));
        x.socket->sendJson(large); // a repeat: dropped
        x.socket->sendJson(quoteFrame(3, x.clock.nowMillis()));
        x.socket->sendJson(newest);
        QVERIFY(spinUntil([&] { return !x.screen->sequences().isEmpty() && x.screen->sequences().last() == 4; }));
        // Quotes read together may stand for one another, but never out of their order.
        const QList<qint64> given = x.screen->sequences();
        // Sorted, together with no equal neighbours, means strictly rising. Gaps are allowed,
        // because a newer quote may stand for those read with it.
        QVERIFY(std::is_sorted(given.cbegin(), given.cend()));
        QVERIFY(std::ranges::adjacent_find(given) == given.cend());
        QVERIFY(spinUntil([&] { return !acks(x.socket).isEmpty() && acks(x.socket).last() == 4; }));
        const QList<qint64> acknowledged = acks(x.socket);
        // No neighbour is equal to or below the one before it, so no sequence is acknowledged
        // twice or late.
        QVERIFY(std::ranges::adjacent_find(acknowledged, std::greater_equal<qint64>()) == acknowledged.cend());
        // Compared in the form tradingPositions() gives, not as sent, because the frame carries
        // its positions already converted.
        QCOMPARE(x.screen->positionsOf(4),
                 tradingPositions(newest.value(QStringLiteral("market")).toObject().value(QStringLiteral("positions")).toArray()));
    }

    // Long quotes sent back to back, as the sequences of the row; a negative one is a quote of
    // another symbol, which the pipe refuses.
    void aBurstShowsWhatReadingInTurnWouldShowLast_data()
    {
        QTest::addColumn<QList<qint64>>("sent");
        QTest::addColumn<qint64>("shownLast");
        QTest::newRow("an older frame after a newer") << QList<qint64>{5, 3} << 5LL;
        // Passing over an older quote is right only for a newer one that is accepted: if the
        // refused 6 displaced 4, nothing would be shown.
        QTest::newRow("a refused newer frame after an older") << QList<qint64>{4, -6} << 4LL;
        QTest::newRow("a refused frame amid the burst") << QList<qint64>{4, -6, 5} << 5LL;
        QTest::newRow("a refused frame after two") << QList<qint64>{1, 2, -3} << 2LL;
        // Once 9 is accepted, 2 to 5 are older and must be dropped, even when they are read in the
        // same batch.
        QTest::newRow("the newest first") << QList<qint64>{9, 2, 3, 4, 5} << 9LL;
        QList<qint64> flood;
        for (qint64 sequence = 1; sequence <= 400; ++sequence)
            flood.append(sequence);
        QTest::newRow("400 in a row") << flood << 400LL;
        // The row above already holds its own copy of the list, so this adds the refused frame to
        // the next row only.
        flood.append(-401);
        QTest::newRow("400 in a row and a refused one") << flood << 400LL;
    }

    void aBurstShowsWhatReadingInTurnWouldShowLast()
    {
        QFETCH(QList<qint64>, sent);
        QFETCH(qint64, shownLast);
        OpenHub x;
        QVERIFY(x.open());
        QList<qint64> refused;
        for (const qint64 sequence : std::as_const(sent)) {
            const QString symbol = sequence < 0 ? QStringLiteral("XAUUSD.m") : kTradingSymbol;
            if (sequence < 0)
                refused.append(-sequence);
            x.socket->sendJson(withPositions(quoteFrame(std::abs(sequence), x.clock.nowMillis(), symbol), 200));
        }
        QVERIFY(frameText(withPositions(quoteFrame(1, x.clock.nowMillis()), 200)).size() > QuoteStreamTiming().inlineDecodeChars);
        // The wait can end early: 9 may be acknowledged while 2 to 5 still wait to be read. The
        // frame 1000 sent next settles it, since whatever the burst still gives must come before
        // it.
        QVERIFY(spinUntil([&] { return !acks(x.socket).isEmpty() && acks(x.socket).last() == shownLast; }));
        // A frame after the burst, read on its own: nothing of the burst may come after it.
        x.socket->sendJson(quoteFrame(1000, x.clock.nowMillis()));
        QVERIFY(spinUntil([&] { return !x.screen->sequences().isEmpty() && x.screen->sequences().last() == 1000; }));
        QList<qint64> given = x.screen->sequences();
        given.removeLast();
        QVERIFY(!given.isEmpty());
        QCOMPARE(given.last(), shownLast);
        QVERIFY(std::ranges::adjacent_find(given, std::greater_equal<qint64>()) == given.cend());
        for (const qint64 sequence : std::as_const(refused))
            QVERIFY(!given.contains(sequence));
        const QList<qint64> acknowledged = acks(x.socket);
        QVERIFY(std::ranges::adjacent_find(acknowledged, std::greater_equal<qint64>()) == acknowledged.cend());
        const std::optional<QJsonArray> shown = x.screen->positionsOf(shownLast);
        QVERIFY(shown && !shown->isEmpty());
        // Sent as ticket, read back as id after the conversion. The first position of quote 5 is
        // 5000, so a match shows that the positions belong to the quote shown and not to one it
        // replaced.
        QCOMPARE(shown->first().toObject().value(QStringLiteral("id")).toInteger(), shownLast * 1000);
    }

    // More text waiting for the worker than its limit never piles up: the socket is opened
    // again, and the newest quote of the fresh socket shows.
    void theTextWaitingForTheReaderStaysWithinItsLimit()
    {
        QuoteStreamTiming timing = quick();
        // Room for only a few of these long quotes, so a flood of 1000 can pass the limit quickly.
        timing.waitingCharsLimit = 60000;
        OpenHub x(timing);
        QVERIFY(x.open());
        // Measured on sequence 1000 because its tickets have the most digits, seven against four
        // for sequence 1, which makes it the longest frame of the flood.
        const int longest = int(frameText(withPositions(quoteFrame(1000, x.clock.nowMillis()), 200)).size());
        for (qint64 sequence = 1; sequence <= 1000; ++sequence)
            x.socket->sendJson(withPositions(quoteFrame(sequence, x.clock.nowMillis()), 200));
        // Either outcome is allowed, depending on the worker's speed: it kept up and the last
        // quote was acknowledged, or the limit was passed and the socket was given up.
        QVERIFY(spinUntil([&] { return (!acks(x.socket).isEmpty() && acks(x.socket).last() == 1000) || !x.socket->isOpen(); }));
        // The frame that passes the limit may itself be counted, so the peak may exceed the limit
        // by one frame but no more.
        QVERIFY(defaultPipe(x.hub)->readCounts().mostWaitingChars <= timing.waitingCharsLimit + longest);
        QVERIFY(spinUntil([&] { return connected(x.hub) && openSocket(x.f.server); }));
        const qint64 next = 2000;
        // Sends again on every pass, because a socket found open here may still be replaced.
        // Repeats on the same socket do no harm: 2000 is not above 2000, so they are dropped.
        QVERIFY(spinUntil([&] {
            if (DoubleSocket *open = openSocket(x.f.server))
                open->sendJson(withPositions(quoteFrame(next, x.clock.nowMillis()), 200));
            return !x.screen->sequences().isEmpty() && x.screen->sequences().last() == next;
        }));
        const QList<qint64> given = x.screen->sequences();
        // Also holds across the reopening: nothing read from the lost socket may come after the
        // newer quote.
        QVERIFY(std::ranges::adjacent_find(given, std::greater_equal<qint64>()) == given.cend());
    }

    void aFloodKeepsTheExecutionAndTheNewestQuote_data()
    {
        QTest::addColumn<int>("executionAfter"); // quotes sent before the execution
        QTest::newRow("execution amid the flood") << 150;
        QTest::newRow("execution first") << 0;
        QTest::newRow("execution last") << 300;
    }

    // Quotes may be passed over for newer ones, but an execution may not, wherever it falls among
    // them. Acks and shown frames must both include it.
    void aFloodKeepsTheExecutionAndTheNewestQuote()
    {
        QFETCH(int, executionAfter);
        FakeClock clock;
        TradingFixture f;
        QVERIFY(f.started);
        TradingQuoteHub hub(tradingStreamOpener(f.api.get(), false), tradingStreamGrants(f.api.get(), false), quick());
        auto screen = watchDefault(hub);
        QVERIFY(spinUntil([&] { return connected(hub) && openSocket(f.server); }));
        DoubleSocket *socket = openSocket(f.server);
        const int quotes = 300;
        const auto longQuote = [&](qint64 sequence) {
            QJsonArray positions;
            for (int i = 0; i < 300; ++i)
                positions.append(QJsonObject{{QStringLiteral("ticket"), sequence * 1000 + i}, {QStringLiteral("side"), QStringLiteral("buy")}});
            QJsonObject frame = quoteFrame(sequence, clock.nowMillis());
            QJsonObject market = frame.value(QStringLiteral("market")).toObject();
            market.insert(QStringLiteral("positions"), positions);
            frame.insert(QStringLiteral("market"), market);
            return frame;
        };
        const QJsonArray filled{orderRecord(QStringLiteral("r-1"), QStringLiteral("filled"))};
        // Each quote sent before it takes one number: after 150 quotes the execution is 151, and
        // sent first it is 1.
        const qint64 executionSequence = executionAfter + 1;
        qint64 sequence = 0;
        // Runs once more than there are quotes, so an execution due after all 300 still gets its
        // turn. Every row sends 301 frames, numbered 1 to 301.
        for (int sent = 0; sent <= quotes; ++sent) {
            if (sent == executionAfter)
                socket->sendJson(streamExecutionFrame(++sequence, filled));
            if (sent < quotes)
                socket->sendJson(longQuote(++sequence));
        }
        // The last frame is the newest quote unless the execution was sent last; then the quote is
        // 300 and the execution 301.
        const qint64 newestQuote = executionAfter == quotes ? sequence - 1 : sequence;
        QVERIFY(frameText(longQuote(newestQuote)).size() > QuoteStreamTiming().inlineDecodeChars);
        QVERIFY(spinUntil([&] { return !acks(socket).isEmpty() && acks(socket).last() == sequence; }));
        const QList<qint64> given = screen->sequences();
        QVERIFY(std::is_sorted(given.cbegin(), given.cend(), std::less_equal<qint64>()));
        QVERIFY(std::ranges::adjacent_find(given) == given.cend());
        QVERIFY(given.contains(executionSequence));
        QVERIFY(given.contains(newestQuote));
        const QList<qint64> acknowledged = acks(socket);
        QVERIFY(std::is_sorted(acknowledged.cbegin(), acknowledged.cend()));
        QVERIFY(acknowledged.contains(executionSequence));
        QCOMPARE(screen->positionsOf(newestQuote),
                 tradingPositions(longQuote(newestQuote).value(QStringLiteral("market")).toObject().value(QStringLiteral("positions")).toArray()));
        const auto latest = hub.latestExecution(kTradingLogin, kTradingServer, kTradingInstrument, kTradingSymbol);
        QVERIFY(latest);
        // The quotes that follow must not clear the kept execution.
        QCOMPARE(latest->sequence, executionSequence);
    }

    void silenceAndStaleQuotesShowAsNotLive()
    {
        FakeClock clock;
        TradingFixture f;
        QVERIFY(f.started);
        TradingQuoteHub hub(tradingStreamOpener(f.api.get(), true), tradingStreamGrants(f.api.get(), true), quick());
        auto screen = watchDefault(hub);
        QVERIFY(spinUntil([&] { return connected(hub) && openSocket(f.server); }));
        DoubleSocket *socket = openSocket(f.server);
        QCOMPARE(socket->handshake().query.queryItemValue(QStringLiteral("channel")), QStringLiteral("execution"));
        // No quote at all: every ping tick says so again.
        QVERIFY(spinUntil([&] { return screen->states().size() >= 4 && countOf(socket, QStringLiteral(R"({"type":"ping"})")) >= 3; }));
        QVERIFY(!screen->states().contains(true));

        socket->sendJson(quoteFrame(1, clock.nowMillis()));
        QVERIFY(spinUntil([&] { return defaultPipe(hub)->live(); }));
        QCOMPARE(screen->states().last(), true);
        const int given = int(screen->states().size());
        const int pings = countOf(socket, QStringLiteral(R"({"type":"ping"})"));
        QVERIFY(spinUntil([&] { return countOf(socket, QStringLiteral(R"({"type":"ping"})")) >= pings + 2; })); // two ticks
        // While the quote stays fresh the ticks still ping but give no state, neither a repeated
        // true nor a false.
        QCOMPARE(screen->states().size(), given); // fresh for 15 whole seconds
        // Only the age of the quote changes here. The next ping tick, which comes in real time,
        // compares it with the moved clock and gives false.
        clock.advance(16000);
        QVERIFY(spinUntil([&] { return !defaultPipe(hub)->live(); }));
        QCOMPARE(screen->states().last(), false);
    }

    void failedOpensBackOffUntilAFrameIsAccepted()
    {
        FakeClock clock;
        TradingFixture f;
        QVERIFY(f.started);
        f.server.socketRoute(kTradingStreamPath, SocketScript{{}, {}, {}, true, {}});
        TradingQuoteHub hub(tradingStreamOpener(f.api.get(), false), tradingStreamGrants(f.api.get(), false), quick());
        QList<int> waits;
        auto screen = watchDefault(hub);
        // Connected before the event loop runs again, so the first wait is not missed.
        connect(defaultPipe(hub), &QuotePipe::waiting, this, [&waits](int ms) { waits.append(ms); });
        QVERIFY(spinUntil([&] { return waits.size() >= 6; }));
        // Doubles from 1000 and stops at 15000, where the next step would be 16000. The signal
        // gives the waits before waitScale: these add up to 45 seconds but take about 45 ms.
        QCOMPARE(waits.mid(0, 6), (QList<int>{1000, 2000, 4000, 8000, 15000, 15000}));
        QVERIFY(!screen->states().contains(true));

        f.server.socketRoute(kTradingStreamPath, SocketScript{{frameText(quoteFrame(3, clock.nowMillis()))}, {}, {}, false, {}});
        QVERIFY(spinUntil([&] { return defaultPipe(hub)->live(); }));
        // It is an accepted frame that clears the count, so a server that accepts sockets and
        // drops them at once still meets growing waits.
        QCOMPARE(defaultPipe(hub)->attempts(), 0);
        // Emptied before the close, so the first entry is the wait after the loss: 1000 again
        // rather than the 15000 reached before.
        waits.clear();
        openSocket(f.server)->close(4001, QStringLiteral("restart"));
        QVERIFY(spinUntil([&] { return !waits.isEmpty(); }));
        QCOMPARE(waits.first(), 1000);
    }

    void theGrantIsRenewedOnTime()
    {
        FakeClock clock;
        TradingFixture f;
        QVERIFY(f.started);
        const QString grants = kTradingStreamPath;
        f.server.route(QStringLiteral("GET"), grants, DoubleReply::json(QJsonObject{{QStringLiteral("grant"), QStringLiteral("grant-2")}}));
        QuoteStreamTiming timing = quick();
        timing.grantLimitMs = 5000; // the late fetch below never comes in time; the others do
        TradingQuoteHub hub(tradingStreamOpener(f.api.get(), false), tradingStreamGrants(f.api.get(), false), timing);
        auto screen = watchDefault(hub);
        QVERIFY(spinUntil([&] { return connected(hub) && openSocket(f.server); }));
        DoubleSocket *socket = openSocket(f.server);
        const QString renew = QStringLiteral(R"({"type":"renew","grant":"grant-2"})");
        QVERIFY(socket->pingAnswered()); // a renew sent before it arrives first
        QCOMPARE(countOf(socket, renew), 0);

        // One millisecond past the 240000 that a grant lasts from the connect.
        clock.advance(240001);
        QVERIFY(spinUntil([&] { return countOf(socket, renew) == 1; }));
        const LoggedRequest asked = f.server.requests(grants).last();
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("instrument")), kTradingInstrument);
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("symbol")), kTradingSymbol);
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("events")), QStringLiteral("1"));
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("renew")), QStringLiteral("1"));
        // Counted from this renewal, not from the date that was due. The clock has not moved
        // since, so the times can be compared exactly.
        QCOMPARE(*defaultPipe(hub)->renewalDue(), clock.now().addMSecs(240000));

        // A failed fetch moves the next renewal 10 seconds on; the connection stays up.
        f.server.routeOnce(QStringLiteral("GET"), grants, DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("busy")}}, 503));
        clock.advance(240001);
        QVERIFY(spinUntil([&] { return *defaultPipe(hub)->renewalDue() == clock.now().addMSecs(10000); }));
        // So does a fetch that takes longer than its limit.
        f.server.routeOnce(QStringLiteral("GET"), grants, DoubleReply::json(QJsonObject{{QStringLiteral("grant"), QStringLiteral("late")}}).delayed(3600000));
        clock.advance(10001);
        const int asksBefore = int(f.server.requests(grants).size());
        // The old date cannot satisfy this: if the first failure was at T, the date was T + 10000,
        // and the clock now stands at T + 10001, so only a second failure gives T + 20001.
        QVERIFY(spinUntil([&] { return *defaultPipe(hub)->renewalDue() == clock.now().addMSecs(10000); }));
        QVERIFY(f.server.requests(grants).size() >= asksBefore);
        // Still the one renewal from before: neither the error nor the late grant led to a message
        // to the server.
        QCOMPARE(countOf(socket, renew), 1);
        QVERIFY(socket->isOpen());
        QCOMPARE(f.server.sockets(kTradingStreamPath).size(), 1);

        // Both one-time replies are used up, so the standing route answers with its grant again
        // and the retry succeeds.
        clock.advance(10001);
        QVERIFY(spinUntil([&] { return countOf(socket, renew) == 2; }));
    }

    // The hubs watch the same four values through one client, yet each has its own pipe and
    // socket, so the rules of the two kinds can be compared side by side.
    void minimisingKeepsTheWorkspacePipesRunning()
    {
        FakeClock clock;
        TradingFixture f;
        QVERIFY(f.started);
        TradingQuoteHub workspace(tradingStreamOpener(f.api.get(), false), tradingStreamGrants(f.api.get(), false), quick());
        TradingQuoteHub terminal(tradingStreamOpener(f.api.get(), false), tradingStreamGrants(f.api.get(), false), quick(),
                                 QuoteHubKind::terminal);
        auto inWorkspace = watchDefault(workspace);
        auto inTerminal = watchDefault(terminal);
        QVERIFY(spinUntil([&] { return connected(workspace) && connected(terminal); }));
        AppLifecycle &lifecycle = AppLifecycle::instance();
        const qint64 interruptions = lifecycle.interruptions();

        lifecycle.notify(AppLifecycleState::hidden);
        QCOMPARE(lifecycle.interruptions(), interruptions + 1);
        // Checked without waiting: the pipes react to a lifecycle change before notify() returns.
        QCOMPARE(defaultPipe(workspace)->state(), QuotePipe::State::connected);
        QCOMPARE(defaultPipe(terminal)->state(), QuotePipe::State::paused);
        // Asking for a retry must give no delay and, as the next check shows, must leave the pipe
        // paused.
        QVERIFY(!defaultPipe(terminal)->retryDelayMs()); // no retry while not allowed
        QCOMPARE(defaultPipe(terminal)->state(), QuotePipe::State::paused);

        lifecycle.notify(AppLifecycleState::resumed);
        QVERIFY(spinUntil([&] { return connected(terminal); }));
        // The one state that stops a workspace pipe too; the terminal's pipe stops in any state
        // but resumed.
        lifecycle.notify(AppLifecycleState::detached);
        QCOMPARE(defaultPipe(workspace)->state(), QuotePipe::State::paused);
        lifecycle.notify(AppLifecycleState::resumed);
        QVERIFY(spinUntil([&] { return connected(workspace) && connected(terminal); }));
        // Two at first, the terminal's again after the minimise, both again after the quit.
        QCOMPARE(f.server.sockets(kTradingStreamPath).size(), 5);
    }

    void resettingEndsBothHubsAndTheCommandChannel()
    {
        FakeClock clock;
        TradingFixture f;
        QVERIFY(f.started);
        f.server.socketRoute(kTradingCommandsPath, SocketScript{});
        QVERIFY(f.enableCommandChannel());
        // These pointers turn null when their objects are destroyed, which lets the test watch the
        // deletions after the reset.
        QPointer<TradingCommandHub> commands = f.hub();
        QPointer<TradingQuoteHub> quotes = tradingQuotes(f.api.get());
        QPointer<TradingQuoteHub> activity = tradingActivity(f.api.get());
        QVERIFY(quotes != activity);
        auto quoteScreen = watchDefault(*quotes);
        auto activityScreen = watchDefault(*activity);
        QVERIFY(spinUntil([&] { return connected(*quotes) && connected(*activity); }));

        resetTradingQuotes(f.api.get());
        // The watchers learn of the end during the reset itself, while the hubs may be deleted
        // later from the event loop; hence a plain check here and a wait further down.
        QVERIFY(quoteScreen->finished);
        QVERIFY(activityScreen->finished);
        QVERIFY(quoteScreen->watch->ended());
        QVERIFY(!f.api->commandEvents());
        QVERIFY(spinUntil([&] { return !quotes && !activity && !commands; }));
        // Looks at the sockets of every path, so the command channel's must close as well as those
        // of both hubs.
        QVERIFY(spinUntil([&] {
            for (DoubleSocket *s : f.server.sockets())
                if (s->isOpen())
                    return false;
            return true;
        }));
        TradingQuoteHub *fresh = tradingQuotes(f.api.get());
        QVERIFY(fresh);
        QCOMPARE(fresh->pipeCount(), 0);
    }

    // The screen outlives its hub here: the watch stays valid after its pipe has ended, and its
    // recorder can still be read and destroyed.
    void hubsGoWithTheirClient()
    {
        TradingFixture f;
        QVERIFY(f.started);
        auto screen = watchDefault(*tradingQuotes(f.api.get()));
        QVERIFY(spinUntil([&] { return openSocket(f.server); }));
        f.api.reset();
        // No wait is needed, since destroying the client ends its streams at once. The server sees
        // the close only after the event loop has run, so that is waited for.
        QVERIFY(screen->finished);
        QVERIFY(spinUntil([&] { return !openSocket(f.server); }));
    }
};

DEZ_TEST_GUILESS_MAIN(QuoteStreamHubTest)
#include "quote_stream_hub_test.moc"
