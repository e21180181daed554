/*
 * Checks the scripted test server from the outside, as an HTTP and WebSocket client meets it. The
 * tests install routes on a server of their own, reach it through a coroutine fetch or a blocking
 * socket conversation, and then check the answers and, in some tests, the server's log. Routes are
 * asked from the newest to the oldest, so the order in which a test installs them decides the
 * answers it expects.
 */
#include "testing/server_double.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray date;
};

// The URL and cookie are taken by value because they must live in the coroutine's frame across the
// wait; references to a caller's temporaries could dangle. The manager is only pointed to and must
// outlive the task.
QCoro::Task<Answer> fetch(QNetworkAccessManager *net, QUrl url, QByteArray cookie)
{
    QNetworkRequest request(url);
    request.setRawHeader("Cookie", cookie);
    // The reply is released with deleteLater because the coroutine can resume from inside the
    // reply's own finished signal, where deleting it at once would destroy the sender.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(net->get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    // An HTTP error also finishes the reply, so a 404 or 503 is returned like a 200; with no HTTP
    // response at all the status attribute is invalid and toInt gives 0.
    co_return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                     reply->rawHeader("Date")};
}

// Opens a socket, reads the first frame, sends "ping", reads the answer and waits for the close.
QString talk(const QUrl &url)
{
    QWebSocket socket;
    QStringList frames;
    bool closed = false;
    // Both handlers are connected before open, so neither an early frame nor a refusal is missed.
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &t) { frames.append(t); });
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
    socket.open(url);
    // The closed flag is tested again after the wait because a refused attempt also ends it with a
    // true result.
    if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || closed; }) || closed)
        return QStringLiteral("not connected");
    // Waiting for the opening frame keeps it ahead of the answer to ping. A frame that does not
    // come is not reported here but is missing from the joined result.
    spinUntil([&] { return frames.size() == 1; });
    socket.sendTextMessage(QStringLiteral("ping"));
    spinUntil([&] { return closed; });
    return frames.join(u'|') + u'|' + QString::number(int(socket.closeCode()));
}
} // namespace

class ServerDoubleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void httpAnswerFeedsTheServerClock()
    {
        FakeClock clock;
        // The clock offset is static state, so a value learnt by an earlier test is cleared first.
        DezClock::reset();
        ServerDouble server;
        QVERIFY(server.start());
        const QDateTime serverTime = clock.now().addSecs(120);
        server.route(QStringLiteral("GET"), QStringLiteral("/api/account"),
                     DoubleReply::json(QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}).date(serverTime));
        QNetworkAccessManager net;
        const Answer answer = runTask(fetch(&net, QUrl(server.origin() + QStringLiteral("/api/account?x=1")),
                                            QByteArrayLiteral("better-auth.session_token=abc")));
        QCOMPARE(answer.status, 200);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value(u"id").toString(), QStringLiteral("m1"));
        // The plain network manager does not feed the clock, so the test passes the header on by
        // hand.
        DezClock::observe(QString::fromLatin1(answer.date), clock.now());
        QCOMPARE(DezClock::offsetMillis(), 121000LL);

        QCOMPARE(server.requests().size(), 1);
        const LoggedRequest &logged = server.requests().first();
        QCOMPARE(logged.method, QStringLiteral("GET"));
        QCOMPARE(logged.query.queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
        QCOMPARE(logged.header("cookie"), QByteArrayLiteral("better-auth.session_token=abc"));
    }

    void aRouteCanLeaveARequestToTheRoutesBeforeIt()
    {
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/api/x"), DoubleReply::text("first"));
        server.route(QStringLiteral("GET"), QStringLiteral("/api/x"), DoubleReply::text("offer"),
                     QUrlQuery{{QStringLiteral("offer"), QStringLiteral("1")}});
        // Asked first as the newest route: mine=1 is answered here, offer=1 is passed on to the
        // query route, and a request with neither falls through both to the oldest.
        server.route(QStringLiteral("GET"), QStringLiteral("/api/x"), [](const LoggedRequest &r) {
            return r.query.hasQueryItem(QStringLiteral("mine")) ? DoubleReply::text("mine") : DoubleReply::passedOn();
        });
        server.route(QStringLiteral("GET"), QStringLiteral("/api/y"), [](const LoggedRequest &) { return DoubleReply::passedOn(); });
        QNetworkAccessManager net;
        const auto body = [&](const QString &path) {
            return runTask(fetch(&net, QUrl(server.origin() + path), {}));
        };
        QCOMPARE(body(QStringLiteral("/api/x?mine=1")).body, QByteArrayLiteral("mine"));
        QCOMPARE(body(QStringLiteral("/api/x?offer=1")).body, QByteArrayLiteral("offer"));
        QCOMPARE(body(QStringLiteral("/api/x")).body, QByteArrayLiteral("first"));
        QCOMPARE(body(QStringLiteral("/api/y")).status, 404); // nobody before it
    }


    // Routes installed in a scope answer only the requests it admits; the others reach the routes
    // before them, and routes installed after the scope ended are not narrowed.
    void aScopedRouteAnswersOnlyTheRequestsItAdmits()
    {
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/api/x"), DoubleReply::text("everyone"));
        {
            // The guard needs a name and its own block: it narrows the routes installed until the
            // closing brace, and an unnamed temporary would end at once.
            RouteScope scope(server, [](const LoggedRequest &r) { return r.header("cookie") == "m=2"; });
            server.route(QStringLiteral("GET"), QStringLiteral("/api/x"), DoubleReply::text("second"));
            server.route(QStringLiteral("GET"), QStringLiteral("/api/z"), DoubleReply::text("second only"));
        }
        server.route(QStringLiteral("GET"), QStringLiteral("/api/y"), DoubleReply::text("after"));
        QNetworkAccessManager net;
        const auto body = [&](const QString &path, const QByteArray &cookie) {
            return runTask(fetch(&net, QUrl(server.origin() + path), cookie));
        };
        QCOMPARE(body(QStringLiteral("/api/x"), "m=2").body, QByteArrayLiteral("second"));
        QCOMPARE(body(QStringLiteral("/api/x"), "m=1").body, QByteArrayLiteral("everyone"));
        QCOMPARE(body(QStringLiteral("/api/z"), "m=1").status, 404);
        QCOMPARE(body(QStringLiteral("/api/z"), "m=2").body, QByteArrayLiteral("second only"));
        QCOMPARE(body(QStringLiteral("/api/y"), "m=1").body, QByteArrayLiteral("after"));
    }
    void heldAnswersWaitForTheTest()
    {
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/api/x"), DoubleReply::json(QJsonObject{}).held());
        // Installed last, so it takes the first request and is then used up; the second request
        // reaches the held route.
        server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/x"), DoubleReply::text("once", 503));
        QNetworkAccessManager net;
        const Answer first = runTask(fetch(&net, QUrl(server.origin() + QStringLiteral("/api/x")), {}));
        QCOMPARE(first.status, 503);
        QCOMPARE(first.body, QByteArrayLiteral("once"));
        bool done = false;
        // The lambda captures nothing because its closure dies at the end of this statement, while
        // the pointers and URL passed as parameters are kept in the coroutine's frame.
        auto task = [](QNetworkAccessManager *n, QUrl u, bool *flag) -> QCoro::Task<> {
            co_await fetch(n, u, {});
            *flag = true;
        }(&net, QUrl(server.origin() + QStringLiteral("/api/x")), &done);
        // The request must have reached the server before the next checks, or there would be no
        // held answer to overtake or release.
        QVERIFY(spinUntil([&] { return server.heldCount() == 1; }));
        // A later request is answered while the held one still waits.
        QCOMPARE(runTask(fetch(&net, QUrl(server.origin() + QStringLiteral("/api/none")), {})).status, 404);
        QVERIFY(!done);
        QVERIFY(server.releaseOne());
        QVERIFY(spinUntil([&] { return done; }));
        const Answer missing = runTask(fetch(&net, QUrl(server.origin() + QStringLiteral("/api/none")), {}));
        QCOMPARE(missing.status, 404);
    }

    void webSocketScriptAndLog()
    {
        ServerDouble server;
        QVERIFY(server.start());
        SocketScript script;
        script.framesOnOpen = {QStringLiteral("{\"type\":\"hello\"}")};
        // The answer is sent before the close, so the client has it when the close code arrives.
        script.onMessage = [](DoubleSocket *socket, const QString &text) {
            socket->send(QStringLiteral("pong:") + text);
            socket->close(4001, QStringLiteral("bye"));
        };
        server.socketRoute(QStringLiteral("/api/trading/stream"), script);
        const QString result =
            talk(QUrl(server.webSocketOrigin() + QStringLiteral("/api/trading/stream?account=a1")));
        QCOMPARE(result, QStringLiteral("{\"type\":\"hello\"}|pong:ping|4001"));
        // The socket stays listed after its close, and its path is matched without the query,
        // which the handshake keeps.
        QCOMPARE(server.sockets(QStringLiteral("/api/trading/stream")).size(), 1);
        auto *socket = server.sockets().first();
        QCOMPARE(socket->received(), QStringList{QStringLiteral("ping")});
        QCOMPARE(socket->handshake().query.queryItemValue(QStringLiteral("account")), QStringLiteral("a1"));
        QVERIFY(socket->handshake().webSocket);
    }

    void unscriptedSocketPathIsRefused()
    {
        ServerDouble server;
        QVERIFY(server.start());
        const QString result = talk(QUrl(server.webSocketOrigin() + QStringLiteral("/api/chat/socket")));
        QCOMPARE(result, QStringLiteral("not connected"));
    }
};

// The .moc include must follow because the Q_OBJECT class is defined in a source file.
DEZ_TEST_GUILESS_MAIN(ServerDoubleTest)
#include "server_double_test.moc"
