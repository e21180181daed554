/*
 * Keeps one chat stream open, turns its text into JSON objects for a handler and watches that it
 * stays alive. openConnection dials through the controller and parks the result in m_opened;
 * keepConnection makes it m_connection, starts the ping and renewal timers and hands over texts
 * that arrived in between. From then on text goes through hear and chatFrame to the handler.
 * Timers and waiting tasks carry the generation they began with, so one left from an earlier
 * connection cannot touch the present one. Every connection given up goes through letGo, which
 * closes it apart from the link's own lifetime.
 */
#include "kelvaro_workspace/core/chat/chat_link.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/server/socket_send.h"
#include "kelvaro_workspace/core/server/socket_caps.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

namespace dez {

namespace {
// 1 s doubled per failure since the last connect, at most five times, never above 30 s.
constexpr StreamBackoff kChatBackoff{5, 30000, 700};
constexpr int kStaleRetryMs = 100; // a connection that opened for a stopped attempt
} // namespace

NativeChatConnection::NativeChatConnection(WebSocketHandle socket, QObject *parent)
    : ChatConnection(parent)
    , m_socket(std::move(socket))
{
    // Binary data is passed on only as a sign of life, without its content. An error and a
    // disconnect both report the end, so `ended` can come twice for one socket.
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &ChatConnection::textReceived);
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, [this] { Q_EMIT otherReceived(); });
    connect(m_socket.get(), &QWebSocket::disconnected, this, &ChatConnection::ended);
    connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { Q_EMIT ended(); });
}

// The socket is destroyed after this body, and a signal it sends while closing would otherwise
// reach a half-destroyed object.
NativeChatConnection::~NativeChatConnection()
{
    if (m_socket)
        m_socket->disconnect(this);
}

bool NativeChatConnection::send(const QString &text)
{
    return sendSocketText(m_socket.get(), text);
}

QCoro::Task<> NativeChatConnection::close()
{
    return closeSocketGracefully(m_socket.get());
}

// Binds the socket's byte cap to the text length accepted below, so changing one without the other
// stops the build.
static_assert(kChatIncomingBytes == incomingBytesFor(kLongestChatFrame));

// The length is checked in UTF-16 units before any decoding. Valid JSON that is not an object,
// such as [1], gives none, just like broken text.
std::optional<QJsonObject> chatFrame(const QString &text)
{
    if (text.size() > kLongestChatFrame)
        return std::nullopt;
    const std::optional<QJsonValue> decoded = api::decodeJson(text.toUtf8());
    if (!decoded || !decoded->isObject())
        return std::nullopt;
    return decoded->toObject();
}

ChatLink::ChatLink(ChatController *controller, QString path, FrameHandler onFrame, std::function<void()> onOpen,
                   ChatLinkTiming timing, QObject *parent)
    : StreamPipe(kChatBackoff, kStaleRetryMs, timing.waitScale, timing.random, false, parent)
    , m_controller(controller)
    , m_path(std::move(path))
    , m_onFrame(std::move(onFrame))
    , m_onOpen(std::move(onOpen))
    , m_timing(std::move(timing))
{
    m_ping.setInterval(m_timing.pingMs);
    m_renew.setInterval(m_timing.renewMs);
}

ChatLink::~ChatLink()
{
    letGo(std::move(m_opened));
    letGo(std::move(m_connection));
}

// Does nothing while the controller forbids links. Otherwise it lifts an earlier release(), starts
// the link on the first call, or asks a link already started to connect now.
void ChatLink::open()
{
    if (disposed() || !m_controller || !m_controller->mayConnect())
        return;
    if (!allowed()) {
        allow(true); // connects at once once started
        if (!hasStarted())
            addListener();
        return;
    }
    if (!hasStarted()) {
        addListener();
        return;
    }
    startDetached(connectNow()); // it handles every failure itself
}

// Can be undone by open(), unlike close(), which disposes the link for good. Both read the
// connected state first, because it is gone after the next step.
void ChatLink::release()
{
    if (disposed())
        return;
    const bool had = isConnected();
    allow(false); // ends the connection, its timers and any retry
    if (had)
        Q_EMIT connectionChanged();
}

void ChatLink::close()
{
    if (disposed())
        return;
    const bool had = isConnected();
    dispose();
    if (had)
        Q_EMIT connectionChanged();
}

// False means that there is no connection or that the connection refused; the frame is not kept
// for later.
bool ChatLink::send(const QJsonObject &frame)
{
    if (!m_connection)
        return false;
    return m_connection->send(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

QCoro::Task<bool> ChatLink::openConnection()
{
    QPointer<ChatLink> self(this);
    if (!m_controller)
        co_return false;
    std::unique_ptr<ChatConnection> opened;
    try {
        auto dialing = m_controller->dial(m_path);
        opened = co_await std::move(dialing);
    } catch (const std::exception &) {
        // Refused, no session, too slow or no network: retried with back-off, nothing is shown.
    }
    // The link may have been destroyed during the dial. No member may be used then, and the new
    // connection is closed here because nobody else holds it.
    if (!self) {
        letGo(Connection(opened.release()));
        co_return false;
    }
    if (!opened)
        co_return false;
    m_opened = Connection(opened.release());
    m_opened->setParent(this);
    listen(m_opened.get());
    co_return true;
}

// The handlers compare pointers because a connection has two stages: text is stored while it is in
// m_opened and handled once it is m_connection. A connection in neither place is ignored.
void ChatLink::listen(ChatConnection *c)
{
    connect(c, &ChatConnection::textReceived, this, [this, c](const QString &text) {
        if (m_connection.get() == c)
            hear(text);
        else if (m_opened.get() == c)
            m_early.append(text);
    });
    connect(c, &ChatConnection::otherReceived, this, [this, c] {
        if (m_connection.get() == c)
            hear(std::nullopt);
    });
    connect(c, &ChatConnection::ended, this, [this, c] {
        if (m_connection.get() == c)
            dropped(generation());
    });
}

void ChatLink::keepConnection()
{
    m_connection = std::move(m_opened);
    resetAttempts();
    m_lastHeard = deviceNowMillis();
    const qint64 g = generation();
    // Without this, each reconnect would add one more handler to both timers.
    m_ping.disconnect(this);
    m_renew.disconnect(this);
    connect(&m_ping, &QTimer::timeout, this, [this, g] { beat(g); });
    connect(&m_renew, &QTimer::timeout, this, [this, g] { fresh(g); });
    m_ping.start();
    m_renew.start();
    QPointer<ChatLink> self(this);
    if (m_onOpen)
        m_onOpen();
    // The callback may have closed, reopened or destroyed the link, so both are checked before
    // going on, and again for each early text.
    if (!self || generation() != g)
        return;
    Q_EMIT connectionChanged();
    // Frames that came with the opening, in order, as long as the connection lasts.
    const QStringList early = std::exchange(m_early, {});
    for (const QString &text : early) {
        if (!self || generation() != g)
            return;
        hear(text);
    }
}

// For a connection that opened but was not kept; dropConnection is its counterpart for one in use.
void ChatLink::discardConnection()
{
    m_early.clear();
    letGo(std::move(m_opened));
}

void ChatLink::dropConnection()
{
    m_ping.stop();
    m_renew.stop();
    m_early.clear();
    letGo(std::move(m_connection));
}

// Signals are cut first, so nothing from the closing connection comes back to the link. Without a
// parent it also survives the link's destruction until the close is done.
void ChatLink::letGo(Connection connection)
{
    if (!connection)
        return;
    ChatConnection *c = connection.release();
    c->disconnect();
    c->setParent(nullptr);
    const QPointer<ChatConnection> kept(c);
    // The target is a parameter and not a capture: a coroutine's frame keeps its parameters, while
    // captures would end with the lambda.
    auto closing = [](QPointer<ChatConnection> target) -> QCoro::Task<> {
        if (target)
            co_await target->close();
        if (target)
            target->deleteLater();
    };
    startDetached(closing(kept)); // a failure of the close changes nothing
}

// The time is noted before the text is looked at, so binary data and unreadable frames count as
// life too.
void ChatLink::hear(const std::optional<QString> &text)
{
    m_lastHeard = deviceNowMillis();
    if (!text)
        return;
    const std::optional<QJsonObject> frame = chatFrame(*text);
    if (frame && m_onFrame)
        m_onFrame(*frame);
}

void ChatLink::dropped(qint64 g)
{
    if (g != generation() || disposed())
        return;
    lost(); // releases the connection and waits for the back-off, when it may connect
    Q_EMIT connectionChanged();
}

// With silenceMs at 45000, a gap of 45000 still sends a ping and 45001 drops the connection. The
// gap is looked at only when the timer fires, so a loss can be noticed up to one ping interval
// later.
void ChatLink::beat(qint64 g)
{
    if (g != generation() || !m_connection)
        return;
    if (deviceNowMillis() - m_lastHeard <= m_timing.silenceMs)
        send(QJsonObject{{QStringLiteral("t"), QStringLiteral("ping")}});
    else
        dropped(g);
}

void ChatLink::fresh(qint64 g)
{
    if (g != generation() || !m_connection)
        return;
    startDetached(renew(QPointer(this), g)); // it handles every failure itself
}

// Runs without a wait up to the request, so `self` is alive at the start and needs checking only
// afterwards.
QCoro::Task<> ChatLink::renew(QPointer<ChatLink> self, qint64 g)
{
    if (!self->m_controller || !self->m_controller->store())
        co_return;
    // The path may carry a query: "/x?room=a%20b" becomes the path "/x" with room "a b", and renew
    // "1" is added.
    const QUrl address(self->m_path);
    DezQuery query;
    for (const auto &item : QUrlQuery(address).queryItems(QUrl::FullyDecoded))
        query.insert(item.first, item.second);
    query.insert(QStringLiteral("renew"), QStringLiteral("1"));
    DezApi *api = self->m_controller->store()->api();
    QJsonObject answer;
    try {
        auto reading = api->get(address.path(), query);
        answer = co_await std::move(reading);
    } catch (const DezApiError &error) {
        if (self && (error.status() == 401 || error.status() == 403))
            self->dropped(g); // the grant was refused
        co_return; // any other failure: the next renewal comes at its time
    } catch (const std::exception &) {
        co_return;
    }
    // A grant that arrives after a reconnect must not be sent over the newer connection.
    if (!self || self->generation() != g)
        co_return;
    const QJsonValue grant = answer.value(u"grant");
    if (grant.isString())
        self->send(QJsonObject{{QStringLiteral("t"), QStringLiteral("renew")}, {QStringLiteral("grant"), grant}});
}

} // namespace dez

#include "moc_chat_link.cpp"
