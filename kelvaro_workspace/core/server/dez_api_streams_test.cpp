/*
 * Runs the live sockets, the research stream and the part uploads of DezApi against a server
 * double in the same process. Each test builds a Fixture, which starts the double, gives the api a
 * session and prepares the socket routes; run() then drives one task to its end and turns its
 * answer or exception into an Outcome. The tests compare the sentence and status in that Outcome,
 * and afterwards what the double logged: path, query, headers and body. Where a call must be
 * refused early, the empty log proves that nothing was sent.
 */
#include "kelvaro_workspace/core/server/dez_api.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/server/dez_socket_opener.h"
#include "kelvaro_workspace/core/server/socket_caps.h"
#include "platform/dez_origin.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// What one call came to: an answer or a socket on success, otherwise one of the errors. A socket
// in here stays open as long as the Outcome lives, so tests that go on using the connection keep
// the variable.
struct Outcome {
    std::optional<QJsonObject> answer;
    WebSocketHandle socket;
    std::optional<DezApiError> apiError;
    std::optional<SocketOpenError> socketError;
    std::optional<HttpError> httpError;
    QString other;

    // Gives "<answered>" when no failure was recorded, so a comparison with an expected sentence
    // fails with a readable text if the call succeeds by surprise.
    QString text() const
    {
        if (apiError)
            return apiError->message();
        if (socketError)
            return socketError->sentence();
        if (httpError)
            return httpError->sentence();
        return other.isEmpty() ? QStringLiteral("<answered>") : other;
    }
    // -1 means that there was no DezApiError at all. That is different from 0, which a DezApiError
    // has when it was thrown without a server status.
    int status() const { return apiError ? apiError->status() : -1; }
};

// The result type decides which field is filled: a JSON object goes to answer, anything else is
// taken as a socket. The waiting is bounded by 10000 ms, so a task that hangs does not block the
// whole test program.
template<typename T>
Outcome run(QCoro::Task<T> task)
{
    Outcome out;
    try {
        if constexpr (std::is_same_v<T, QJsonObject>)
            out.answer = runTask(std::move(task), 10000);
        else
            out.socket = runTask(std::move(task), 10000);
    } catch (const DezApiError &e) {
        out.apiError = e;
    } catch (const SocketOpenError &e) {
        out.socketError = e;
    } catch (const HttpError &e) {
        out.httpError = e;
    } catch (const Failure &e) {
        // Failures without a field of their own end here as plain text. The FormatError of a
        // malformed research line is one of them, so tests find its sentence in other and get -1
        // as the status.
        out.other = e.sentence();
    }
    return out;
}

// One server and one signed-in api per test or data row, so routes, logs and sessions do not leak
// from one row into the next.
class Fixture {
public:
    explicit Fixture(DezApiLimits limits = {}, QString origin = {})
    {
        // A constructor cannot fail a test, so the result is only stored; tests check started
        // before they rely on the server.
        started = server.start();
        DezApiOptions options;
        // A given origin sends the api to a different server, as the stalled case does. The double
        // of this fixture is still started but then receives nothing.
        options.origin = origin.isEmpty() ? server.origin() : origin;
        options.tradingVault = std::make_shared<MemoryVault>();
        options.limits = limits;
        api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options));
        api->setSession(validSession());
        // Each of these paths accepts a socket by default. A test that wants another behaviour
        // sets the route again, as the refused case does.
        for (const char *path : {"/api/trading/stream", "/api/market/stream", "/api/chat/socket", "/api/chat/channel",
                                 "/api/order-flow/stream", "/api/trading/commands"})
            server.socketRoute(QString::fromLatin1(path), SocketScript{});
    }

    // The request that opened the newest socket, or null while there is none. Tests first wait for
    // the expected number of sockets, as the client may know about the connection before the
    // double has listed it.
    const LoggedRequest *handshake() const
    {
        const auto sockets = server.sockets();
        return sockets.isEmpty() ? nullptr : &sockets.last()->handshake();
    }

    bool started = false;
    ApiServerDouble server;
    // Declared after the server and therefore destroyed before it, so the api lets go of its
    // connections while the double still exists.
    std::unique_ptr<DezApi> api;
};

// Fully decoded, so the expected lists can be written as plain text; the order of the items is
// kept and compared too.
QList<QPair<QString, QString>> items(const QUrlQuery &query)
{
    return query.queryItems(QUrl::FullyDecoded);
}

using Items = QList<QPair<QString, QString>>;
} // namespace

class DezApiStreamsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each test function and each data row, so every one of them starts
    // with the same time source setting.
    void init() { setTimeSource({}); }

    // Each row breaks one rule and keeps the other argument valid, so a row that passes by mistake
    // points to a single rule. The lengths sit right next to the allowed range of 2 to 40: one
    // character and 41.
    void quoteStreamNeedsAnExactSymbol_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("lower-case instrument") << QStringLiteral("eur_usd") << QStringLiteral("EURUSD");
        QTest::newRow("instrument without separator") << QStringLiteral("EURUSD") << QStringLiteral("EURUSD");
        QTest::newRow("one-letter symbol") << QStringLiteral("EUR_USD") << QStringLiteral("A");
        QTest::newRow("symbol with a space") << QStringLiteral("EUR_USD") << QStringLiteral("EUR USD");
        QTest::newRow("symbol of 41 characters") << QStringLiteral("EUR_USD") << QString(41, u'E');
        // Guards the whole-text match: a pattern that merely ended in $ would accept this symbol.
        QTest::newRow("symbol with a line end") << QStringLiteral("EUR_USD") << QStringLiteral("EURUSD\n");
    }
    void quoteStreamNeedsAnExactSymbol()
    {
        QFETCH(QString, instrument);
        QFETCH(QString, symbol);
        Fixture f;
        QVERIFY(f.started);
        const Outcome out = run(f.api->openQuoteStream(instrument, symbol));
        QCOMPARE(out.text(), QStringLiteral("Select an exact broker symbol."));
        // The refusal was made on this side, so there is no server status in it.
        QCOMPARE(out.status(), 0);
        QVERIFY(f.server.requests().isEmpty());
    }

    void liveSocketsCarryTheSessionAndTheirQuery()
    {
        Fixture f;
        QVERIFY(f.started);
        // The "#" is the interesting part: unencoded it would begin a fragment, and the server
        // would see "EURUSD.m".
        Outcome quote = run(f.api->openQuoteStream(QStringLiteral("EUR_USD"), QStringLiteral("EURUSD.m#")));
        QVERIFY2(quote.socket, qPrintable(quote.text()));
        QCOMPARE(quote.socket->state(), QAbstractSocket::ConnectedState);
        // The open socket on the client side does not mean that the double has already logged it,
        // hence the wait before handshake() is read.
        QVERIFY(spinUntil([&] { return f.server.sockets().size() == 1; }));
        QCOMPARE(f.handshake()->path, QStringLiteral("/api/trading/stream"));
        // No accountId yet: it joins the query only after setAccountId() below.
        QCOMPARE(items(f.handshake()->query), (Items{{QStringLiteral("instrument"), QStringLiteral("EUR_USD")},
                                                     {QStringLiteral("symbol"), QStringLiteral("EURUSD.m#")},
                                                     {QStringLiteral("events"), QStringLiteral("1")}}));
        QCOMPARE(f.handshake()->header("cookie"), QByteArrayLiteral("better-auth.session_token=token-1"));
        QCOMPARE(f.handshake()->header("origin"), f.server.origin().toUtf8());

        f.api->setAccountId(QStringLiteral("acc-1"));
        // With the third argument true the channel is added, and it comes before the account in
        // the query.
        Outcome execution = run(f.api->openQuoteStream(QStringLiteral("XAU_USD"), QStringLiteral("XAUUSD"), true));
        QVERIFY(execution.socket);
        QVERIFY(spinUntil([&] { return f.server.sockets().size() == 2; }));
        QCOMPARE(items(f.handshake()->query), (Items{{QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                                                     {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                                     {QStringLiteral("events"), QStringLiteral("1")},
                                                     {QStringLiteral("channel"), QStringLiteral("execution")},
                                                     {QStringLiteral("accountId"), QStringLiteral("acc-1")}}));

        // Refused before a connection is made, so the next successful socket is number three, not
        // four.
        QCOMPARE(run(f.api->openChartPriceStream(QStringLiteral("XAUUSD"))).text(), QStringLiteral("Choose a supported market."));
        Outcome chart = run(f.api->openChartPriceStream(QStringLiteral("GBP_JPY")));
        QVERIFY(chart.socket);
        QVERIFY(spinUntil([&] { return f.server.sockets().size() == 3; }));
        QCOMPARE(f.handshake()->path, QStringLiteral("/api/market/stream"));
        QCOMPARE(items(f.handshake()->query), (Items{{QStringLiteral("instrument"), QStringLiteral("GBP_JPY")}}));

        Outcome flow = run(f.api->openOrderFlowStream());
        QVERIFY(flow.socket);
        QVERIFY(spinUntil([&] { return f.server.sockets().size() == 4; }));
        QCOMPARE(f.handshake()->path, QStringLiteral("/api/order-flow/stream"));
        QCOMPARE(items(f.handshake()->query), (Items{{QStringLiteral("instrument"), QStringLiteral("wx_6t9319q4")}}));
    }

    // The accepted rows show the three allowed forms: a bare path, a path with a query and the
    // full address of the same server. Each refused row then changes one thing about the address.
    void chatSocketsStayOnTheDezServer_data()
    {
        QTest::addColumn<QString>("path"); // {port} stands for the server's port
        QTest::addColumn<bool>("opens");
        QTest::newRow("socket") << QStringLiteral("/api/chat/socket") << true;
        QTest::newRow("channel with its query") << QStringLiteral("/api/chat/channel?room=r1&topic=a%20b") << true;
        QTest::newRow("same server written out") << QStringLiteral("http://127.0.0.1:{port}/api/chat/socket") << true;
        QTest::newRow("another chat path") << QStringLiteral("/api/chat/rooms") << false;
        // Begins like an allowed path but resolves to "/api/auth", so it tells whether the check
        // looks at the resolved path.
        QTest::newRow("dot segments") << QStringLiteral("/api/chat/socket/../../../api/auth") << false;
        // An address that starts with two slashes keeps the scheme and replaces the host, although
        // it looks like a path at first sight.
        QTest::newRow("another host by network path") << QStringLiteral("//evil.example/api/chat/socket") << false;
        QTest::newRow("another host") << QStringLiteral("http://evil.example/api/chat/socket") << false;
        QTest::newRow("another port") << QStringLiteral("http://127.0.0.1:1/api/chat/socket") << false;
        // Even the socket scheme is refused here: the address must have the scheme of the origin,
        // and the change to ws is made afterwards by the api itself.
        QTest::newRow("another scheme") << QStringLiteral("ws://127.0.0.1:{port}/api/chat/socket") << false;
        QTest::newRow("user information") << QStringLiteral("http://m@127.0.0.1:{port}/api/chat/socket") << false;
    }
    void chatSocketsStayOnTheDezServer()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        Fixture f;
        QVERIFY(f.started);
        // The port is known only once the server runs, so it cannot stand in the data rows.
        path.replace(QStringLiteral("{port}"), QString::number(f.server.port()));
        const Outcome out = run(f.api->openChatStream(path));
        if (!opens) {
            QCOMPARE(out.text(), QStringLiteral("Unsupported mobile request."));
            // The double is on the port that most of these addresses avoid, so the sentence above
            // is the main proof; the empty log adds that the cookie did not go out on the normal
            // way either.
            QVERIFY(f.server.requests().isEmpty());
            return;
        }
        QVERIFY2(out.socket, qPrintable(out.text()));
        QVERIFY(spinUntil([&] { return f.server.sockets().size() == 1; }));
        const QUrl asked(path);
        QCOMPARE(f.handshake()->path, asked.path());
        // Compared decoded on both sides, so "a%20b" may be written differently on the wire as
        // long as it means the same.
        QCOMPARE(f.handshake()->query.query(QUrl::FullyDecoded), QUrlQuery(asked).query(QUrl::FullyDecoded));
        QCOMPARE(f.handshake()->header("cookie"), QByteArrayLiteral("better-auth.session_token=token-1"));
    }

    // A faulty server or proxy can send a message of any length: each socket takes its own
    // stream's cap and closes on one byte more, without holding the rest.
    void everySocketTakesAtMostItsStreamsCap_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("quotes") << QStringLiteral("quote") << QStringLiteral("/api/trading/stream") << kQuoteStreamIncomingBytes;
        QTest::newRow("chart price") << QStringLiteral("chart") << QStringLiteral("/api/market/stream") << kChartPriceIncomingBytes;
        QTest::newRow("chat") << QStringLiteral("chat") << QStringLiteral("/api/chat/socket") << kChatIncomingBytes;
        QTest::newRow("chat channel") << QStringLiteral("channel") << QStringLiteral("/api/chat/channel") << kChatIncomingBytes;
        QTest::newRow("order flow") << QStringLiteral("flow") << QStringLiteral("/api/order-flow/stream") << kOrderFlowIncomingBytes;
        // This path has no method among the streams of DezApi; the row goes through
        // dezSocketOpener() to hold that way of opening to its cap as well.
        QTest::newRow("commands, through the opener") << QStringLiteral("opener") << QStringLiteral("/api/trading/commands")
                                                      << kCommandChannelIncomingBytes;
    }
    void everySocketTakesAtMostItsStreamsCap()
    {
        QFETCH(QString, stream);
        QFETCH(QString, path);
        QFETCH(qint64, cap);
        Fixture f;
        QVERIFY(f.started);
        Outcome out;
        if (stream == u"quote")
            out = run(f.api->openQuoteStream(QStringLiteral("EUR_USD"), QStringLiteral("EURUSD")));
        else if (stream == u"chart")
            out = run(f.api->openChartPriceStream(QStringLiteral("EUR_USD")));
        else if (stream == u"chat")
            out = run(f.api->openChatStream(path));
        else if (stream == u"channel")
            out = run(f.api->openChatStream(path + QStringLiteral("?room=r1")));
        else if (stream == u"flow")
            out = run(f.api->openOrderFlowStream());
        // The opener takes its server from this global setting. The guard puts the default back
        // even when a failed check leaves the function early, so later tests are not sent to a
        // server that is gone.
        DezOrigin::set(f.server.origin());
        const auto restoreOrigin = qScopeGuard([] { DezOrigin::set(DezOrigin::kDefault); });
        if (stream == u"opener") {
            const DezSocketOpener open = dezSocketOpener([] { return std::optional<DezSession>(*validSession()); });
            std::unique_ptr<QWebSocket> opened = open(path, QUrlQuery{{QStringLiteral("accountId"), QStringLiteral("acc-1")}});
            // The opener returns a socket that is still connecting, unlike the api calls, which
            // return it open.
            QVERIFY(runTask(dezSocketOpened(opened.get()), 10000));
            // Ownership moves into the Outcome, so the rest of the test is the same for all rows.
            out.socket.reset(opened.release());
        }
        QList<qsizetype> heard;
        bool ended = false;
        QVERIFY2(out.socket, qPrintable(out.text()));
        connect(out.socket.get(), &QWebSocket::textMessageReceived, out.socket.get(),
                [&heard](const QString &text) { heard.append(text.size()); });
        connect(out.socket.get(), &QWebSocket::disconnected, out.socket.get(), [&ended] { ended = true; });
        QVERIFY(spinUntil([&] { return f.server.sockets(path).size() == 1; }));
        DoubleSocket *server = f.server.sockets(path).constFirst();

        // "x" takes one byte in UTF-8, so the number of characters equals the number of bytes. A
        // message of exactly the cap must arrive whole and leave the socket open.
        server->send(QString(cap, u'x'));
        QVERIFY(spinUntil([&] { return heard.size() == 1; }));
        QCOMPARE(heard.constFirst(), qsizetype(cap));
        QVERIFY(!ended);

        // One byte more must close the socket, and the count of heard messages staying at 1 shows
        // that nothing of it was delivered.
        server->send(QString(cap + 1, u'x'));
        QVERIFY(spinUntil([&] { return ended; }));
        QCOMPARE(heard.size(), 1);
        QVERIFY(spinUntil([&] { return !server->isOpen(); }));
        // The server sees the standard close code for a message that is too big, so the reason is
        // known on both ends.
        QCOMPARE(server->closeCode(), 1009); // too much data
    }

    void socketsThatDoNotOpen()
    {
        SilentServer silent;
        QVERIFY(silent.start());
        DezApiLimits limits;
        // Both limits are shortened because the two calls below use different ones: chat takes
        // chatSocketOpenMs, the chart price takes socketOpenMs. They also cover both ways of
        // giving up a slow socket.
        limits.socketOpenMs = 200;
        limits.chatSocketOpenMs = 200;
        Fixture stalled(limits, silent.origin());
        const Outcome chat = run(stalled.api->openChatStream(QStringLiteral("/api/chat/socket")));
        QVERIFY(chat.socketError);
        QVERIFY(chat.socketError->timedOut());
        const Outcome quote = run(stalled.api->openChartPriceStream(QStringLiteral("EUR_USD")));
        QVERIFY(quote.socketError);
        QVERIFY(quote.socketError->timedOut());

        Fixture refused;
        QVERIFY(refused.started);
        refused.server.socketRoute(QStringLiteral("/api/market/stream"), SocketScript{{}, {}, {}, true, {}});
        const Outcome out = run(refused.api->openChartPriceStream(QStringLiteral("EUR_USD")));
        QVERIFY(out.socketError);
        // A refused handshake must be reported as a failure of its own, not be waited out until
        // the time limit.
        QVERIFY(!out.socketError->timedOut());
    }

    // The arguments are well formed throughout, so the sign-in sentence can only come from the
    // session check. Both logs are looked at in the end, as plain and streamed requests are kept
    // apart.
    void everyStreamNeedsASession()
    {
        Fixture f;
        QVERIFY(f.started);
        f.api->setSession(nullptr);
        const QString signIn = QStringLiteral("Please sign in to Kelvaro Dez.");
        QCOMPARE(run(f.api->openQuoteStream(QStringLiteral("EUR_USD"), QStringLiteral("EURUSD"))).status(), 401);
        QCOMPARE(run(f.api->openChartPriceStream(QStringLiteral("EUR_USD"))).text(), signIn);
        QCOMPARE(run(f.api->openChatStream(QStringLiteral("/api/chat/socket"))).text(), signIn);
        QCOMPARE(run(f.api->openOrderFlowStream()).text(), signIn);
        QCOMPARE(run(f.api->research(QJsonObject(), {})).text(), signIn);
        QCOMPARE(run(f.api->uploadChatPart(QStringLiteral("u1"), QStringLiteral("1"), "x")).status(), 401);
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(f.server.streamed().isEmpty());
    }

    // The rows describe the answer as pieces, since the places where it is cut are what many of
    // them test. A failing row may still expect progress, namely that of the lines before the bad
    // one.
    void researchStream_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("report");  // JSON text of the report, or empty
        QTest::addColumn<QString>("failure"); // the sentence, when it fails
        QTest::addColumn<QStringList>("progress");
        const QByteArray r1 = "{\"type\":\"result\",\"result\":{\"net\":1}}";
        const QByteArray r2 = "{\"type\":\"result\",\"result\":{\"net\":2}}";
        // The cuts fall inside a key and between "\r" and "\n", so the splitter has to carry both
        // an unfinished line and half a line end into the next piece.
        QTest::newRow("lines split across chunks")
            << QList<QByteArray>{"{\"type\":\"progress\",\"step\":\"a\"}" "\n" "{\"ty", "pe\":\"progress\",\"step\":\"b\"}" "\r",
                                 "\n" + r1 + "\n"}
            << QStringLiteral("{\"net\":1}") << QString() << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("every kind of line end, last line without one")
            << QList<QByteArray>{"{\"type\":\"progress\",\"step\":\"a\"}" "\r" "{\"type\":\"progress\",\"step\":\"b\"}" "\r\n" + r2}
            << QStringLiteral("{\"net\":2}") << QString() << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // C3 and A9 together are one "é". Decoding piece by piece would spoil it; decoding whole
        // lines does not.
        QTest::newRow("text split inside a character")
            << QList<QByteArray>{"{\"type\":\"progress\",\"step\":\"\xC3", "\xA9\"}\n" + r1}
            << QStringLiteral("{\"net\":1}") << QString() << QStringList{QStringLiteral("\u00e9")};
        // At the start of a text U+FEFF may be taken for a byte order mark and dropped. Inside a
        // JSON value it is content and has to survive.
        QTest::newRow("a step that begins with U+FEFF")
            << QList<QByteArray>{"{\"type\":\"progress\",\"step\":\"\xEF\xBB\xBF" "a\"}\n" + r1}
            << QStringLiteral("{\"net\":1}") << QString() << QStringList{QStringLiteral("\uFEFFa")};
        QTest::newRow("a later result replaces an earlier one") << QList<QByteArray>{r1 + "\n" + r2 + "\n"}
                                                                << QStringLiteral("{\"net\":2}") << QString() << QStringList();
        // The result is already known when the error arrives, and the run must fail all the same.
        QTest::newRow("an error after a result")
            << QList<QByteArray>{r1 + "\n" "{\"type\":\"error\",\"message\":\"The period has no trades.\"}" "\n"} << QString()
            << QStringLiteral("The period has no trades.") << QStringList();
        QTest::newRow("an error without a message") << QList<QByteArray>{"{\"type\":\"error\"}"} << QString()
                                                    << QStringLiteral("Research did not complete.") << QStringList();
        QTest::newRow("progress only") << QList<QByteArray>{"{\"type\":\"progress\",\"step\":\"a\"}" "\n"} << QString()
                                       << QStringLiteral("Research ended before the complete result arrived. Please try again.")
                                       << QStringList{QStringLiteral("a")};
        QTest::newRow("a result that is no object") << QList<QByteArray>{"{\"type\":\"result\",\"result\":[1]}"} << QString()
                                                    << QStringLiteral("Invalid research response. Please try again.") << QStringList();
        QTest::newRow("another type") << QList<QByteArray>{"{\"kind\":\"result\"}"} << QString()
                                      << QStringLiteral("Invalid research response. Please try again.") << QStringList();
        // The valid result after it does not help: the first bad line ends the run.
        QTest::newRow("a line that is no object") << QList<QByteArray>{"[1]\n" + r1} << QString()
                                                  << QStringLiteral("Invalid research event.") << QStringList();
        // C3 announces a second byte that 28 cannot be, so the line is no valid UTF-8 and is
        // refused before it is parsed; no progress is reported.
        QTest::newRow("malformed utf-8") << QList<QByteArray>{"{\"type\":\"progress\",\"step\":\"\xC3\x28\"}\n" + r1} << QString()
                                         << QStringLiteral("Invalid research response. Please try again.") << QStringList();
        // The limit of these rows is 100 characters.
        QTest::newRow("blank lines count nothing")
            << QList<QByteArray>{"\n\n" + r1 + "\r\n\r\n" + QByteArray("{\"type\":\"progress\",\"s\":\"") + QByteArray(100 - 37 - 26, 'x') + "\"}\n\n"}
            << QStringLiteral("{\"net\":1}") << QString() << QStringList{QString()};
        // 26 characters around 75 times "x" make 101, one over the limit. The length is checked
        // before the line is decoded, so its progress is not reported either.
        QTest::newRow("one line over the limit")
            << QList<QByteArray>{QByteArray("{\"type\":\"progress\",\"s\":\"") + QByteArray(100 - 26 + 1, 'x') + "\"}\n" + r1} << QString()
            << QStringLiteral("This research report is too large. Choose a shorter period.") << QStringList();
    }
    void researchStream()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, report);
        QFETCH(QString, failure);
        QFETCH(QStringList, progress);
        DezApiLimits limits;
        // Holds for every row, also those that are not about length. The first row already uses 30
        // + 30 + 36 = 96 characters, so longer texts there would fail for the wrong reason.
        limits.researchMaxChars = 100;
        Fixture f(limits);
        QVERIFY(f.started);
        QList<StreamPiece> stream;
        for (const QByteArray &piece : pieces)
            stream.append(StreamPiece{30, piece});
        f.server.streamRoute(QStringLiteral("POST"), QStringLiteral("/api/mobile/research"), StreamReply::ndjson(stream));
        QStringList seen;
        const QJsonObject body{{QStringLiteral("strategy"), QStringLiteral("breakout")}};
        // An event without a "step" adds an empty text to the list, which is what the row with
        // blank lines expects.
        const Outcome out = run(f.api->research(body, [&seen](const QJsonObject &event) {
            seen.append(event.value(QStringLiteral("step")).toString());
        }));
        if (failure.isEmpty()) {
            QVERIFY2(out.answer, qPrintable(out.text()));
            QCOMPARE(QString::fromUtf8(QJsonDocument(*out.answer).toJson(QJsonDocument::Compact)), report);
        } else {
            QCOMPARE(out.text(), failure);
            QVERIFY(!out.answer);
        }
        // Checked for failing rows too: it shows that events were passed on in order and that none
        // came after the failure.
        QCOMPARE(seen, progress);

        const LoggedRequest &asked = f.server.streamed().first();
        QCOMPARE(asked.header("accept"), QByteArrayLiteral("application/x-ndjson"));
        QCOMPARE(asked.header("content-type"), QByteArrayLiteral("application/json"));
        QCOMPARE(asked.header("cookie"), QByteArrayLiteral("better-auth.session_token=token-1"));
        QCOMPARE(asked.header("origin"), f.server.origin().toUtf8());
        QCOMPARE(asked.json(), body);
    }

    // One server and one set of limits serve all cases in turn; each case sets the route anew
    // before its call, except the abort, which reuses the silent stream before it.
    void researchRefusedOrCut()
    {
        DezApiLimits limits;
        limits.researchIdleMs = 300;
        limits.maxAnswerBytes = 2000;
        Fixture f(limits);
        QVERIFY(f.started);
        const QString path = QStringLiteral("/api/mobile/research");
        f.server.routeOnce(QStringLiteral("POST"), path,
                           DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Research is paused for upkeep.")}}, 503));
        Outcome out = run(f.api->research(QJsonObject(), {}));
        QCOMPARE(out.text(), QStringLiteral("Research is paused for upkeep."));
        QCOMPARE(out.status(), 503);
        f.server.routeOnce(QStringLiteral("POST"), path, DoubleReply::text("<html>502</html>", 502, "text/html"));
        out = run(f.api->research(QJsonObject(), {}));
        // Read from other, not just text(): an HTML body gives a FormatError, so no DezApiError
        // with status 502 exists here.
        QCOMPARE(out.other, QStringLiteral("Research is unavailable."));

        // A refusal's body is held only up to the answer cap: one past it ends the request at once.
        const QByteArray endless = QByteArray("{\"error\":\"") + QByteArray(limits.maxAnswerBytes, 'x');
        f.server.streamRoute(QStringLiteral("POST"), path, StreamReply{503, {}, {{0, endless}}, StreamReply::End::StayOpen});
        out = run(f.api->research(QJsonObject(), {}));
        QCOMPARE(out.text(), QStringLiteral("Research is unavailable."));
        // The 10 characters of the opening and 2000 times "x" make 2010 bytes, over the cap of
        // 2000, and the connection stays open. Ending by timeout would give an HttpError, so the
        // DezApiError with 503 shows that the cap ended it.
        QCOMPARE(out.status(), 503);

        const QByteArray progress = "{\"type\":\"progress\"}" "\n";
        // After one progress line the server keeps silent with the connection open, so the idle
        // limit of 300 ms is what ends the run.
        f.server.streamRoute(QStringLiteral("POST"), path,
                             StreamReply{200, {}, {{0, progress}}, StreamReply::End::StayOpen});
        int seen = 0;
        out = run(f.api->research(QJsonObject(), [&seen](const QJsonObject &) { ++seen; }));
        QCOMPARE(out.text(), QStringLiteral("Research stopped receiving data. Please retry when the connection recovers."));
        QCOMPARE(seen, 1);

        AbortTrigger abort;
        // Fires at 100 ms, well before the idle limit of 300 ms, so the stop and not the timeout
        // must be reported.
        QTimer::singleShot(100, &abort, &AbortTrigger::trigger);
        out = run(f.api->research(QJsonObject(), {}, &abort));
        QVERIFY(out.httpError);
        QCOMPARE(out.httpError->kind(), HttpError::Kind::Closed);

        // The stream breaks in the middle of a line. The half line must not be treated as a last
        // event, which would give a format error in place of the network failure.
        f.server.streamRoute(QStringLiteral("POST"), path,
                             StreamReply{200, {}, {{0, progress}, {50, "{\"type\":\"res"}}, StreamReply::End::BreakOff});
        out = run(f.api->research(QJsonObject(), {}));
        QVERIFY(out.httpError);
        QCOMPARE(out.httpError->kind(), HttpError::Kind::Network);
    }

    // failureStatus 0 stands for an error without a server status, so the rows also fix which
    // failures keep the status and which do not.
    void uploadParts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("failureStatus");
        QTest::newRow("accepted") << 200 << QByteArray("{\"etag\":\"e-2\"}") << QString() << 0;
        // An empty body is no JSON, yet the status 200 decides: the call succeeds with an empty
        // object.
        QTest::newRow("accepted without a body") << 200 << QByteArray() << QString() << 0;
        QTest::newRow("too large, in html") << 413 << QByteArray("<html>Too large</html>")
                                            << QStringLiteral("This attachment could not be sent.") << 413;
        const qint64 cap = DezApiLimits{}.uploadAnswerBytes;
        const QByteArray answer("{\"etag\":\"e-3\"}");
        // Spaces after the object are still valid JSON, so the answer can be filled up to exactly
        // the cap and must be accepted; the next row adds one byte.
        QTest::newRow("answer at the cap") << 200 << answer + QByteArray(cap - answer.size(), ' ') << QString() << 0;
        QTest::newRow("answer over the cap") << 200 << answer + QByteArray(cap + 1 - answer.size(), ' ')
                                             << QStringLiteral("This attachment could not be sent.") << 0;
        QTest::newRow("server sentence") << 507 << QByteArray("{\"error\":\"Media storage is full.\"}")
                                         << QStringLiteral("Media storage is full.") << 507;
    }
    void uploadParts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        QFETCH(int, failureStatus);
        Fixture f;
        QVERIFY(f.started);
        f.server.route(QStringLiteral("PUT"), QStringLiteral("/api/chat/media"), DoubleReply::text(body, status, "application/json"));
        // The length is given because the first byte is zero and would end the text at once: 3 raw
        // bytes and the 8 of "part two" make 11. It shows that the part is sent as bytes, not as
        // text.
        const QByteArray bytes("\x00\x01\xFFpart two", 11);
        const Outcome out = run(f.api->uploadChatPart(QStringLiteral("up&1"), QStringLiteral("2"), bytes));
        const LoggedRequest &sent = f.server.requests().first();
        QCOMPARE(sent.body, bytes);
        // The "&" in the upload name has to come back as part of one value and must not start a
        // new parameter.
        QCOMPARE(items(sent.query), (Items{{QStringLiteral("upload"), QStringLiteral("up&1")}, {QStringLiteral("part"), QStringLiteral("2")}}));
        QCOMPARE(sent.header("content-type"), QByteArrayLiteral("application/octet-stream"));
        QCOMPARE(sent.header("accept"), QByteArrayLiteral("application/json"));
        QCOMPARE(sent.header("cookie"), QByteArrayLiteral("better-auth.session_token=token-1"));
        if (failure.isEmpty()) {
            QVERIFY2(out.answer, qPrintable(out.text()));
            QCOMPARE(*out.answer, QJsonDocument::fromJson(body).object());
        } else {
            QCOMPARE(out.text(), failure);
            QCOMPARE(out.status(), failureStatus);
        }
    }

    void uploadsThatBreakOff()
    {
        Fixture f;
        QVERIFY(f.started);
        // The headers promise 100 bytes with status 200, but 8 arrive before the break. A good
        // status must not make a cut answer count as a success.
        f.server.streamRoute(QStringLiteral("PUT"), QStringLiteral("/api/kelvaro-feed/media"),
                             StreamReply{200, {{"Content-Length", "100"}}, {{0, "{\"etag\":"}}, StreamReply::End::BreakOff});
        Outcome out = run(f.api->uploadFeedPart(QStringLiteral("u1"), QStringLiteral("thumb"), "jpeg"));
        QCOMPARE(out.text(), QStringLiteral("The upload was interrupted. Check your connection."));
        QCOMPARE(out.status(), 0);
        // A part may have a name as well as a number, and it reaches the query unchanged.
        QCOMPARE(f.server.streamed().first().query.queryItemValue(QStringLiteral("part")), QStringLiteral("thumb"));
    }

    // Apart from the break-off: its short limit would time out a busy machine's answer too.
    void uploadsThatStall()
    {
        DezApiLimits limits;
        limits.uploadHeadersMs = 200;
        Fixture f(limits);
        QVERIFY(f.started);
        // The answer is held back until releaseAll(), so the 200 ms limit for the headers is sure
        // to pass first, and the sentence must be the one for slowness, not for an interruption.
        f.server.route(QStringLiteral("PUT"), QStringLiteral("/api/chat/media"), DoubleReply::json(QJsonObject()).held());
        const Outcome out = run(f.api->uploadChatPart(QStringLiteral("u1"), QStringLiteral("1"), "x"));
        QCOMPARE(out.text(), QStringLiteral("The upload is taking too long. Check your connection."));
        f.server.releaseAll();
    }
};

DEZ_TEST_GUILESS_MAIN(DezApiStreamsTest)
#include "dez_api_streams_test.moc"
