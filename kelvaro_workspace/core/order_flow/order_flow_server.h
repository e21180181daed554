#pragma once

#include "kelvaro_workspace/core/base/failure.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <memory>

class QWebSocket;

namespace dez::flow {

// A failed call to the Dez server, with the HTTP status (0 when there was none). The controller
// takes 401 and 403 as a refusal of access.
class OrderFlowServerError : public Failure {
public:
    explicit OrderFlowServerError(QString sentence, int status = 0)
        : Failure(std::move(sentence))
        , m_status(status)
    {
    }
    int status() const { return m_status; }

private:
    int m_status;
};

// What the order-flow engine needs of the Dez server client.
class OrderFlowServer {
public:
    virtual ~OrderFlowServer() = default;
    // The decoded JSON object of a GET; fails with a Failure carrying the member-facing sentence
    // (an OrderFlowServerError when the status matters).
    virtual QCoro::Task<QJsonObject> get(QString path, QUrlQuery query = {}) = 0;
    // An open web socket to the order-flow stream of the gold instrument.
    virtual QCoro::Task<std::unique_ptr<QWebSocket>> openOrderFlowStream() = 0;
};

} // namespace dez::flow
