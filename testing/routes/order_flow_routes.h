#pragma once

#include "kelvaro_workspace/core/base/dez_session.h"
#include "kelvaro_workspace/core/order_flow/order_flow_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {
class NetworkHttpClient;
}

namespace dez::testing {

class ServerDouble;

// The two server calls of the order-flow engine, made as the workspace server client makes them:
// on the configured origin only, with the session cookie and the Dez origin.
class DoubleOrderFlowServer : public flow::OrderFlowServer {
public:
    using PresentSession = std::function<std::optional<DezSession>()>;

    static const QString kStreamPath;

    explicit DoubleOrderFlowServer(PresentSession session);
    ~DoubleOrderFlowServer() override;

    QCoro::Task<QJsonObject> get(QString path, QUrlQuery query = {}) override;
    QCoro::Task<std::unique_ptr<QWebSocket>> openOrderFlowStream() override;

    int openTimeoutMs = 12000;

private:
    PresentSession m_session;
    std::unique_ptr<NetworkHttpClient> m_http;
};

// A session cookie that DezSession::valid accepts for a day of the device clock.
DezSession flowSession(const QString &value = QStringLiteral("flow-session-1"));

// An access answer that opens the studio for an hour; `changes` are written over it.
QJsonObject flowAccessAnswer(const QJsonObject &changes = {});
// Routes "/api/order-flow" to the answer.
void routeFlowAccess(ServerDouble &server, const QJsonObject &answer, int status = 200);

// A frame as the server sends it; protocol 0 leaves the key out.
QString flowFrame(const QString &type, int protocol, qint64 sequence, const QJsonObject &data,
                  std::optional<qint64> base = std::nullopt, const QString &mode = {});
// The instrument object of the gold stream, or of another one.
QJsonObject flowInstrument(const QString &id = QStringLiteral("wx_6t9319q4"));

// A protocol-2 document of one-second bars in groups of ten ticks, live, taken at a time.
QJsonObject flowDocument(qint64 at, const QJsonArray &bars = {}, const QJsonArray &tape = {});

// The demo's studio: open access for a day and a simulated gold stream whose snapshot holds the
// last 120 bars of five seconds up to now.
void addOrderFlowDemo(ServerDouble &server, qint64 nowMs);

} // namespace dez::testing
