/*
 * Runs the adapter through a real DezApi and NetworkHttpClient against a local server double. One
 * test reads a route and then opens the stream, the other checks how a 403 comes out. In both, the
 * routes are registered and the session is set before the adapter makes its first request.
 */
#include "kelvaro_workspace/core/order_flow/dez_api_order_flow_server.h"

#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"

#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
// Connects the listener in the same step that receives the socket, before control goes back to the
// event loop, so a frame delivered right after the open is not missed. The lambda keeps the bare
// pointer, so the list must outlive the socket; the caller declares it first for that reason of
// lifetime.
QCoro::Task<std::unique_ptr<QWebSocket>> openAndListen(OrderFlowServer *flow, QStringList *frames)
{
    auto socket = co_await flow->openOrderFlowStream();
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [frames](const QString &t) { frames->append(t); });
    co_return socket;
}
} // namespace

class DezApiOrderFlowServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAndOpensThroughTheWorkspaceClient()
    {
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/api/order-flow"),
                     DoubleReply::json(QJsonObject{{QStringLiteral("canOpen"), true}}));
        SocketScript script;
        script.framesOnOpen = {QStringLiteral("{\"type\":\"hello\"}")};
        server.socketRoute(QStringLiteral("/api/order-flow/stream"), script);
        DezApiOptions options;
        options.origin = server.origin();
        options.tradingVault = std::make_shared<MemoryVault>();
        DezApi api(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options));
        api.setSession(validSession());
        DezApiOrderFlowServer flow(&api);

        QUrlQuery query;
        query.addQueryItem(QStringLiteral("instrument"), QStringLiteral("XAUUSD"));
        const QJsonObject answer = runTask(flow.get(QStringLiteral("/api/order-flow"), query));
        QCOMPARE(answer.value(u"canOpen").toBool(), true);
        const LoggedRequest logged = server.requests(QStringLiteral("/api/order-flow")).first();
        // Shows that the session set on the client travels with a request made through the
        // adapter.
        QVERIFY(logged.header("cookie").contains("token-1"));

        // The frame sent with the handshake reaches a listener that connects as soon as the open ends.
        QStringList frames;
        auto socket = runTask(openAndListen(&flow, &frames));
        QVERIFY(socket);
        // The frame is delivered by the event loop, which has to run before the list can fill.
        QVERIFY(spinUntil([&] { return !frames.isEmpty(); }));
        QCOMPARE(frames.first(), QStringLiteral("{\"type\":\"hello\"}"));
    }

    void refusalKeepsItsStatus()
    {
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/api/order-flow"),
                     DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("No access")}}, 403));
        DezApiOptions options;
        options.origin = server.origin();
        options.tradingVault = std::make_shared<MemoryVault>();
        DezApi api(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options));
        api.setSession(validSession());
        DezApiOrderFlowServer flow(&api);
        try {
            runTask(flow.get(QStringLiteral("/api/order-flow")));
            // Reached only when get() returns normally, since an OrderFlowServerError jumps to the
            // handler.
            QFAIL("a 403 must fail");
        } catch (const OrderFlowServerError &e) {
            QCOMPARE(e.status(), 403);
            // The wording is left open; only the status is fixed, and some sentence must be there.
            QVERIFY(!e.sentence().isEmpty());
        }
    }
};

DEZ_TEST_GUILESS_MAIN(DezApiOrderFlowServerTest)
#include "dez_api_order_flow_server_test.moc"
