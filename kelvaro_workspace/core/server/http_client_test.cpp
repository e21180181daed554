/*
 * Runs the network HTTP client against a local server double, or a raw TCP socket where the timing
 * of the bytes matters, and checks both answers and failures. Two helpers build a plain GET for a
 * path and turn the error of a failed request into its kind. Each test makes its own server and
 * client, so routes and logged requests do not carry over from one to the next. Routes are set
 * before the request goes out, and held answers are released at the end of the test that held
 * them.
 */
#include "kelvaro_workspace/core/server/http_client.h"

#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
HttpRequest get(const ServerDouble &server, const QString &path)
{
    HttpRequest r;
    r.url = QUrl(server.origin() + path);
    return r;
}

// Runs the request to its end and gives the kind of the HttpError it throws. An answer of any
// status gives Kind(-1), which equals no enumerator, so a comparison with an expected kind fails
// instead of passing by chance.
HttpError::Kind failureKind(HttpClient &client, HttpRequest request)
{
    try {
        runTask(client.send(std::move(request)));
    } catch (const HttpError &e) {
        return e.kind();
    }
    return HttpError::Kind(-1);
}
} // namespace

class HttpClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answerWithHeadersAndBody()
    {
        // The arrival time is compared with this clock for exact equality, which real time passing
        // between the two readings would break.
        FakeClock clock;
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-in/email"),
                     DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}, 401)
                         .header("Set-Cookie", "a=1; Path=/")
                         .header("Set-Cookie", "b=2; Path=/; HttpOnly"));
        NetworkHttpClient client;
        HttpRequest request = get(server, QStringLiteral("/api/auth/sign-in/email"));
        request.method = "POST";
        request.body = R"({"email":"m@example.com"})";
        request.setHeader("Content-Type", "application/json");
        // The same header in another letter case: setHeader must replace the earlier value, and
        // the server is expected to see the one with the charset.
        request.setHeader("content-type", "application/json; charset=utf-8");
        const HttpResponse response = runTask(client.send(request));
        QCOMPARE(response.status, 401);
        // The two lines must come back as two values in the order sent. Joined with commas they
        // could not be split reliably, since a cookie's own attributes may contain commas.
        QCOMPARE(response.values("set-cookie"), (QList<QByteArray>{"a=1; Path=/", "b=2; Path=/; HttpOnly"}));
        QCOMPARE(response.headersAt, clock.now());
        const LoggedRequest &logged = server.requests().first();
        QCOMPARE(logged.body, request.body);
        QCOMPARE(logged.header("content-type"), QByteArrayLiteral("application/json; charset=utf-8"));
    }

    void keepsNoCookiesOfItsOwn()
    {
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/a"), DoubleReply::text("x").header("Set-Cookie", "s=1"));
        NetworkHttpClient client;
        runTask(client.send(get(server, QStringLiteral("/a"))));
        // The second request is the one that counts: a client with a cookie store would send back
        // s=1 from the first answer here.
        runTask(client.send(get(server, QStringLiteral("/a"))));
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(!server.requests().at(1).hasHeader("cookie"));
    }

    void redirectsAreNotFollowed()
    {
        ServerDouble server;
        QVERIFY(server.start());
        // The request leaves followRedirects at false, so the 302 itself has to come back as the
        // answer and its target is not contacted.
        server.route(QStringLiteral("GET"), QStringLiteral("/a"),
                     DoubleReply::text("", 302).header("Location", "http://127.0.0.1:1/elsewhere"));
        NetworkHttpClient client;
        QCOMPARE(runTask(client.send(get(server, QStringLiteral("/a")))).status, 302);
    }

    void failuresWithoutAnAnswer()
    {
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/held"), DoubleReply::text("late").held());
        server.route(QStringLiteral("GET"), QStringLiteral("/big"), DoubleReply::text(QByteArray(2000, 'x')));
        NetworkHttpClient client;

        HttpRequest slow = get(server, QStringLiteral("/held"));
        // The held route sends no answer, so the 200 ms wait for the headers is what runs out.
        slow.headersTimeoutMs = 200;
        QCOMPARE(failureKind(client, slow), HttpError::Kind::Timeout);

        HttpRequest big = get(server, QStringLiteral("/big"));
        // Tries both sides of the limit: a body of 2000 bytes fails at 1999 and passes at 2000, so
        // the limit is the largest size still accepted.
        big.maxBodyBytes = 1999;
        QCOMPARE(failureKind(client, big), HttpError::Kind::TooLarge);
        big.maxBodyBytes = 2000;
        QCOMPARE(runTask(client.send(big)).body.size(), 2000);

        HttpRequest refused;
        refused.url = QUrl(QStringLiteral("http://127.0.0.1:1/none"));
        QCOMPARE(failureKind(client, refused), HttpError::Kind::Network);

        client.close();
        // This route answered a moment ago, so the failure comes from the closed client and not
        // from the server.
        QCOMPARE(failureKind(client, get(server, QStringLiteral("/big"))), HttpError::Kind::Closed);
        server.releaseAll();
    }

    // A connection that breaks before any answer fails the request that changes something: Qt
    // would send it once more by itself, and the second answer would pass for the first.
    void aCutConnectionFailsAChangeAndSendsItOnce_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("POST") << QByteArrayLiteral("POST") << QByteArrayLiteral(R"({"action":"remove"})");
        QTest::newRow("PATCH") << QByteArrayLiteral("PATCH") << QByteArrayLiteral(R"({"name":"Dara"})");
        // Covers a change with nothing to upload, which must be sent once just like the others.
        QTest::newRow("POST without a body") << QByteArrayLiteral("POST") << QByteArray();
    }
    void aCutConnectionFailsAChangeAndSendsItOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        ServerDouble server;
        QVERIFY(server.start());
        const QString path = QStringLiteral("/api/accounts/removal");
        server.route(QString::fromLatin1(method), path, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        // The one-time route takes the first request and cuts the connection. The standing route
        // above would answer 200 to a silent repeat, which would then show as a missing failure
        // and a count of 2.
        server.routeOnce(QString::fromLatin1(method), path, DoubleReply().cutOff());
        NetworkHttpClient client;
        HttpRequest request = get(server, path);
        request.method = method;
        request.body = body;
        request.setHeader("Content-Type", "application/json");
        QCOMPARE(failureKind(client, request), HttpError::Kind::Network);
        QCOMPARE(server.count(QString::fromLatin1(method), path), 1);
        // The member's next try goes out whole and gets its answer.
        QCOMPARE(runTask(client.send(request)).status, 200);
        QCOMPARE(server.count(QString::fromLatin1(method), path), 2);
        QCOMPARE(server.requests(path).last().body, body);
    }

    // A client that ends (the run, a store) with a request still waiting ends that request as
    // closed: whoever waits for it goes on instead of waiting for ever.
    void aClientThatEndsEndsItsRequests()
    {
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/held"), DoubleReply::text("late").held());
        auto client = std::make_unique<NetworkHttpClient>();
        auto kind = std::make_shared<std::optional<HttpError::Kind>>();
        // The lambda captures nothing, because captures would belong to the lambda object, while
        // by-value parameters live in the coroutine's frame across the wait. The shared optional
        // stays empty until the request has ended one way or the other.
        auto waiting = [](HttpClient &client, HttpRequest request,
                          std::shared_ptr<std::optional<HttpError::Kind>> kind) -> QCoro::Task<> {
            try {
                co_await client.send(std::move(request));
                *kind = HttpError::Kind(-1);
            } catch (const HttpError &e) {
                *kind = e.kind();
            }
        };
        auto task = waiting(*client, get(server, QStringLiteral("/held")), kind);
        // Waits until the server holds the request, so the client is destroyed with a request in
        // flight and not before it was sent.
        QVERIFY(spinUntil([&] { return server.heldCount() == 1; }));
        client.reset();
        QVERIFY(spinUntil([&] { return kind->has_value(); }));
        QCOMPARE(**kind, HttpError::Kind::Closed);
        server.releaseAll();
    }

    void wholeBodyLimitCountsFromTheHeaders()
    {
        // A server that sends its headers and the first chunk, then trickles nothing more.
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> peers;
        connect(&raw, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *peer = raw.nextPendingConnection();
            peers.append(peer);
            connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                peer->readAll();
                // The headers promise 10 bytes and 3 follow, so the body starts but does not
                // complete.
                peer->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
            });
        });
        NetworkHttpClient client;
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(raw.serverPort()));
        // The idle limit is set far above the body limit of 150 ms, so only the latter can end the
        // request this soon.
        request.idleTimeoutMs = 60000;
        request.bodyTimeoutMs = 150;
        QCOMPARE(failureKind(client, request), HttpError::Kind::Timeout);
    }
};

DEZ_TEST_GUILESS_MAIN(HttpClientTest)
#include "http_client_test.moc"
