#pragma once

#include "kelvaro_workspace/core/order_flow/order_flow_server.h"

#include <QPointer>

namespace dez {
class DezApi;
}

namespace dez::flow {

// The order-flow engine's view of the workspace server client.
class DezApiOrderFlowServer : public OrderFlowServer {
public:
    explicit DezApiOrderFlowServer(DezApi *api);

    // A DezApiError becomes an OrderFlowServerError with the same sentence and status.
    QCoro::Task<QJsonObject> get(QString path, QUrlQuery query = {}) override;
    QCoro::Task<std::unique_ptr<QWebSocket>> openOrderFlowStream() override;

private:
    QPointer<DezApi> m_api;
};

} // namespace dez::flow
