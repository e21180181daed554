#pragma once

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/web_socket_handle.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace dez {

// One open command socket as the command channel sees it.
class CommandConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // One text frame; false when it could not be sent.
    virtual bool send(const QString &text) = 0;
    // Completes when the socket is closed.
    virtual QCoro::Task<> close() = 0;

Q_SIGNALS:
    void textReceived(const QString &text);
    // The socket failed or ended; it carries nothing more.
    void ended();
};

// The command connection the server client opens: one web socket.
class NativeCommandConnection : public CommandConnection {
    Q_OBJECT
public:
    explicit NativeCommandConnection(WebSocketHandle socket, QObject *parent = nullptr);
    ~NativeCommandConnection() override;

    bool send(const QString &text) override;
    QCoro::Task<> close() override;
    QWebSocket *socket() const { return m_socket.get(); }

private:
    WebSocketHandle m_socket;
};

// The server refused a command.
class CommandFailure : public Failure {
public:
    CommandFailure(QString message, qint64 status)
        : Failure(std::move(message))
        , m_status(status)
    {
    }
    const QString &message() const { return sentence(); }
    qint64 status() const { return m_status; }

private:
    qint64 m_status;
};

// The result of a command is unknown: it may or may not have reached the broker.
class CommandUncertain : public Failure {
public:
    CommandUncertain();
};

// The trading command channel of one broker account, as the server client uses it. The channel
// itself (readiness, grants, pings, reconnection) lives behind this interface.
class TradingCommandChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Not disposed and bound to the account the owner has selected.
    virtual bool enabled() const = 0;
    // The engine generation of the last accepted readiness frame; empty before it.
    virtual QString generation() const = 0;
    virtual void warm(const QString &accountId, const QString &login, const QString &server) = 0;
    // Nothing when the channel cannot take the request now; the caller then sends it another way.
    // The result is {"order", "_timing"}, or CommandFailure, or CommandUncertain.
    virtual std::optional<QCoro::Task<QJsonObject>> send(const QJsonObject &request) = 0;
    // Only the first call acts; the channel is not enabled afterwards.
    virtual void dispose() = 0;

Q_SIGNALS:
    // Every accepted execution frame, whole.
    void execution(const QJsonObject &frame);
    // The channel was disposed: no execution frame follows.
    void ended();
};

// What the channel asks of its owner.
struct CommandChannelHooks {
    std::function<QCoro::Task<std::unique_ptr<CommandConnection>>(QString accountId)> openConnection;
    std::function<QString()> currentAccount;
    std::function<QCoro::Task<QString>(QString accountId)> renewGrant;
};

using CommandChannelFactory = std::function<std::unique_ptr<TradingCommandChannel>(CommandChannelHooks)>;

} // namespace dez
