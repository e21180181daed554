#pragma once

#include "kelvaro_workspace/core/server/stream_pipe.h"
#include "kelvaro_workspace/core/server/web_socket_handle.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class ChatController;

// One opened chat web socket as its link sees it.
class ChatConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // One text frame; false when it could not be sent.
    virtual bool send(const QString &text) = 0;
    // Completes when the socket is closed.
    virtual QCoro::Task<> close() = 0;

Q_SIGNALS:
    void textReceived(const QString &text);
    // Data that is not text: it carries no frame, but the socket is alive.
    void otherReceived();
    // The socket failed or ended.
    void ended();
};

// The chat connection the server client opens: one web socket.
class NativeChatConnection : public ChatConnection {
    Q_OBJECT
public:
    explicit NativeChatConnection(WebSocketHandle socket, QObject *parent = nullptr);
    ~NativeChatConnection() override;

    bool send(const QString &text) override;
    QCoro::Task<> close() override;

private:
    WebSocketHandle m_socket;
};

// Longer frames are ignored before they are decoded.
inline constexpr qsizetype kLongestChatFrame = 400000;

// The frame a text carries: a JSON object of at most kLongestChatFrame characters; none otherwise.
std::optional<QJsonObject> chatFrame(const QString &text);

// The waits of a link. Tests shrink them; the system uses the defaults.
struct ChatLinkTiming {
    int pingMs = 25000;
    qint64 silenceMs = 55000; // measured on the device clock at each ping
    int renewMs = 480000;
    double waitScale = 1.0;                // multiplies every back-off wait
    std::function<int(int bound)> random;  // a whole number from 0 to bound - 1; the system's when empty
};

// One chat socket of a controller: the hub, the lobby or a room's channel. It connects only while
// its controller may connect, pings, treats silence as a drop, renews its short-lived grant and
// reconnects with capped back-off after every failure.
class ChatLink : public StreamPipe {
    Q_OBJECT
public:
    using FrameHandler = std::function<void(const QJsonObject &frame)>;

    ChatLink(ChatController *controller, QString path, FrameHandler onFrame, std::function<void()> onOpen,
             ChatLinkTiming timing, QObject *parent = nullptr);
    ~ChatLink() override;

    const QString &path() const { return m_path; }
    // Connects when it may; extra calls do nothing.
    void open();
    // The frame as one JSON text; false without a connection or when it could not be sent.
    bool send(const QJsonObject &frame);
    // Ends the connection; a later open() may connect again.
    void release();
    // Closed for good: it never opens again.
    void close();
    bool closed() const { return disposed(); }
    bool isConnected() const { return bool(m_connection); }
    qint64 lastHeard() const { return m_lastHeard; }

Q_SIGNALS:
    // Connected, or the connection dropped.
    void connectionChanged();

private:
    using Connection = std::unique_ptr<ChatConnection, DeleteLater>;

    QCoro::Task<bool> openConnection() override;
    void keepConnection() override;
    void discardConnection() override;
    void dropConnection() override;
    bool connectionInUse() const override { return bool(m_connection); }

    void listen(ChatConnection *connection);
    void hear(const std::optional<QString> &text);
    void dropped(qint64 generation);
    void beat(qint64 generation);
    void fresh(qint64 generation);
    static QCoro::Task<> renew(QPointer<ChatLink> self, qint64 generation);
    static void letGo(Connection connection);

    QPointer<ChatController> m_controller;
    QString m_path;
    FrameHandler m_onFrame;
    std::function<void()> m_onOpen;
    ChatLinkTiming m_timing;
    Connection m_connection;
    Connection m_opened; // open, not yet kept
    QStringList m_early; // frames that came with the opening
    QTimer m_ping;
    QTimer m_renew;
    qint64 m_lastHeard = 0;
};

} // namespace dez
