/*
 * Passes order-flow requests on to a DezApi held through a QPointer, which turns null once the
 * client is destroyed. Both calls test that pointer before anything else and throw
 * OrderFlowServerError, so users of the interface see a closed connection as an ordinary failure.
 */
#include "kelvaro_workspace/core/order_flow/dez_api_order_flow_server.h"

#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"

#include <QWebSocket>

namespace dez::flow {

namespace {
const QString kClientGone = QStringLiteral("The Dez connection of this workspace has closed.");
} // namespace

DezApiOrderFlowServer::DezApiOrderFlowServer(DezApi *api)
    : m_api(api)
{
}

QCoro::Task<QJsonObject> DezApiOrderFlowServer::get(QString path, QUrlQuery query)
{
    if (!m_api)
        throw OrderFlowServerError(kClientGone);
    // Stays nullopt for an empty query, so the client is given no query at all rather than one
    // without items.
    std::optional<DezQuery> items;
    if (!query.isEmpty()) {
        items.emplace();
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            items->insert(key, value);
    }
    try {
        QJsonObject answer = co_await m_api->get(path, items);
        co_return answer;
    } catch (const DezApiError &e) {
        throw OrderFlowServerError(e.sentence(), e.status());
    }
}

QCoro::Task<std::unique_ptr<QWebSocket>> DezApiOrderFlowServer::openOrderFlowStream()
{
    if (!m_api)
        throw OrderFlowServerError(kClientGone);
    WebSocketHandle socket = co_await m_api->openOrderFlowStream();
    co_return std::unique_ptr<QWebSocket>(socket.release());
}

} // namespace dez::flow
