/*
 * Holds one live order-flow session: it checks access, opens the socket, merges frames into a
 * snapshot and a bar series, and derives walls, hunts and large trades from them. start() restores
 * the settings, arms a one-second tick and calls connect(). Text frames run through takeText() to
 * acceptV1() or takeV2(), and both end in accepted(), which acknowledges the frame. Lost
 * connections come back through scheduleRetry(), while a restriction stands until refreshAccess().
 * Coroutines must check that the controller still exists after each wait before they touch its
 * members.
 */
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/flow_socket.h"
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/server/socket_caps.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QCoroFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWebSocket>
#include <QtConcurrent>

#include <chrono>
#include <cmath>

namespace dez::flow {

const QString OrderFlowController::kInstrument = QStringLiteral("wx_6t9319q4");

namespace {
const QString kLoading = QStringLiteral("loading");
const QString kReconnectingState = QStringLiteral("reconnecting");
const QString kReady = QStringLiteral("ready");
const QString kError = QStringLiteral("error");
const QString kRestricted = QStringLiteral("restricted");
// Serves both as the mode value looked for in a frame and as a result of dataState(). It is kept
// in m_dataMode and is never a value of m_state.
const QString kSimulated = QStringLiteral("simulated");

const QString kReconnecting = QStringLiteral("Gold market data is reconnecting.");
const QString kReviewSignIn = QStringLiteral("Studio access needs review. Sign in again or refresh your current access.");
const QString kReviewRefresh = QStringLiteral("Studio access needs review. Refresh to check your access.");
const QString kExpired = QStringLiteral("Your Studio access expired. Refresh to check your current access.");
const QString kRefreshFirst = QStringLiteral("Refresh your current Studio access before continuing.");
const QString kSignInAgain = QStringLiteral("Sign in again to check Studio access.");
const QString kUnreadable = QStringLiteral("Gold view could not be read. Reconnecting safely.");
const QString kUnavailable = QStringLiteral("This instrument is unavailable.");
const QString kLayoutNotRestored = QStringLiteral("Layout could not be restored.");
const QString kNotSaved = QStringLiteral("Workspace settings could not be saved on this device.");

constexpr qint64 kTickMs = 1000;
constexpr qint64 kPingAfterMs = 10000;
constexpr qint64 kDropAfterMs = 30000;
constexpr qint64 kSaveDelayMs = 300;
constexpr qint64 kViewDelayMs = 150;
constexpr int kCloseWaitMs = 3000;
constexpr int kCloseGiveUpMs = 5000;
constexpr int kKeptTape = 100;
constexpr int kKeptHeat = 120;
constexpr qsizetype kHuntBars = 600;

QString freeWithReferralText(const QString &feature)
{
    return feature
        + QStringLiteral(" is free once a trading account under our referral is approved. Add your account in "
                         "Trading Accounts, or choose a plan in ")
        + QStringLiteral("Plans & Billing") + QStringLiteral(".");
}

// For values from zero up: with a step of 20, 41 becomes 60 and 40 stays 40. A step of zero or
// less returns the value as it is, which also avoids a division by zero.
qint64 roundUp(qint64 value, qint64 step)
{
    if (step <= 0)
        return value;
    return (value + step - 1) / step * step;
}

// Closes a socket the controller no longer listens to; it is deleted once the close is done, or
// after a while when the peer never finishes it.
void retire(QWebSocket *socket, std::optional<int> code)
{
    // Without a connection there is no close handshake to wait for, so the socket is aborted and
    // its deletion is queued at once.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Whichever comes first, the end of the connection or the timeout, deletes the socket. The
    // timer has the socket as its context, so it does not fire on one already deleted.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kCloseGiveUpMs, socket, &QObject::deleteLater);
    if (code)
        socket->close(QWebSocketProtocol::CloseCode(*code));
    else
        socket->close();
}

QCoro::Task<> closeAndWait(QWebSocket *socket, int code)
{
    QPointer<QWebSocket> guard(socket);
    retire(socket, code);
    if (!guard)
        co_return;
    auto closed = waitForSocketEnd(socket, kCloseWaitMs);
    co_await std::move(closed);
}

// The session is checked before the request and again after it, because the member may sign out
// while the answer is on its way. An answer for a session that has ended is not applied, and the
// controller is reached only through a weak pointer for the same reason.
QCoro::Task<bool> memberAccess(QPointer<OrderFlowController> controller, std::shared_ptr<OrderFlowServer> server,
                               OrderFlowController::SessionCurrent current)
{
    if (!current())
        co_return false;
    auto read = server->get(QStringLiteral("/api/order-flow"), QUrlQuery());
    const QJsonObject answer = co_await std::move(read);
    if (!current() || !controller || controller->isDisposed())
        co_return false;
    co_return controller->applyAccess(answer);
}

QCoro::Task<std::unique_ptr<QWebSocket>> openThrough(std::shared_ptr<OrderFlowServer> server)
{
    auto opening = server->openOrderFlowStream();
    co_return co_await std::move(opening);
}

// Never throws across the thread: a heat list of the wrong structure comes back as nothing.
std::optional<FlowHeatV1> readHeatOrNothing(const QJsonArray &heat, qint64 heatGroup)
{
    try {
        return flowReadHeatV1(heat, heatGroup);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The prints of tape rows, each read as a map (flowRows) once.
QList<FlowTapePrint> tapePrints(const QJsonArray &rows)
{
    QList<FlowTapePrint> prints;
    prints.reserve(rows.size());
    for (const QJsonValue &row : rows)
        prints.append(flowTapePrint(flowObject(row)));
    return prints;
}

// Ends when a write already started has ended (its failure is rethrown here).
QCoro::Task<> writeLayout(std::shared_ptr<QCoro::Task<>> writing)
{
    co_await std::move(*writing);
}
} // namespace

// A null time base falls back to the real one. The clocks and timers are built from m_time because
// the parameter has been moved from by then, so m_time has to stay declared ahead of them in the
// class.
OrderFlowController::OrderFlowController(CheckAccess checkAccess, OpenStream openStream,
                                         std::shared_ptr<FlowPreferences> preferences, SessionCurrent sessionCurrent,
                                         std::shared_ptr<FlowTimeBase> time, QObject *parent)
    : QObject(parent)
    , m_checkAccess(std::move(checkAccess))
    , m_openStream(std::move(openStream))
    , m_preferences(std::move(preferences))
    , m_sessionCurrent(std::move(sessionCurrent))
    , m_time(time ? std::move(time) : FlowTimeBase::real())
    , m_frameClock(m_time)
    , m_quietClock(m_time)
    , m_accessClock(m_time)
    , m_accessTimer(m_time)
    , m_reconnectTimer(m_time)
    , m_ticker(m_time)
    , m_saveTimer(m_time)
    , m_viewTimer(m_time)
{
}

OrderFlowController::~OrderFlowController()
{
    dispose();
}

std::unique_ptr<OrderFlowController> OrderFlowController::member(std::shared_ptr<OrderFlowServer> server,
                                                                 PresentSession presentSession, QString workspace,
                                                                 std::shared_ptr<FlowTimeBase> time)
{
    // Bound to the session present now: a later sign-in, even of the same member, is another session.
    std::optional<QString> value;
    // With no session present the value stays empty, and the check below then answers false for
    // the whole life of this controller.
    if (const auto session = presentSession())
        value = session->value;
    SessionCurrent current = [presentSession, value] {
        if (!value)
            return false;
        const auto now = presentSession();
        return now && now->value == *value && now->valid();
    };
    OpenStream open = [server] { return openThrough(server); };
    auto controller = std::make_unique<OrderFlowController>(
        CheckAccess(), std::move(open), std::make_shared<FileFlowPreferences>(std::move(workspace)), current,
        std::move(time));
    // The access check needs the controller it belongs to, so it can be set only once the
    // controller exists. The weak pointer keeps the stored function from holding on to an object
    // that may be deleted during a request.
    QPointer<OrderFlowController> weak(controller.get());
    controller->m_checkAccess = [weak, server, current] { return memberAccess(weak, server, current); };
    return controller;
}

void OrderFlowController::setViewport(std::optional<FlowViewport> viewport)
{
    // Setting an equal viewport again emits nothing, so a view that writes back the value it was
    // just told does not set off another round.
    if (m_disposed || viewport == m_viewport)
        return;
    m_viewport = viewport;
    Q_EMIT viewportChanged();
}

void OrderFlowController::notify()
{
    if (!m_disposed)
        Q_EMIT updated();
}

QCoro::Task<> OrderFlowController::start()
{
    QPointer<OrderFlowController> self(this);
    try {
        auto reading = m_preferences->read();
        const QJsonObject stored = co_await std::move(reading);
        if (!self)
            co_return;
        // The stored layout is restored into a copy, so that an exception halfway through leaves
        // m_settings whole rather than partly changed.
        FlowSettings restored = m_settings;
        restored.restore(stored);
        m_settings = restored;
    } catch (const std::exception &) {
        if (!self)
            co_return;
        m_message = kLayoutNotRestored; // the settings keep what they had
    }
    if (m_disposed)
        co_return;
    // The tick starts only after the settings are read, and connect() comes last so that the first
    // view request already carries the restored settings. A disposed controller must not get this
    // far, since its timers have been stopped for good.
    m_ticker.start(kTickMs, [this] { tick(); });
    auto connecting = connect();
    co_await std::move(connecting);
}

bool OrderFlowController::applyAccess(const QJsonObject &answer)
{
    // The answer is kept even when it refuses access, because accessMessage() reads its state
    // field to choose the text.
    m_access = answer;
    m_accessTimer.stop();
    m_accessClock.stop();
    // The old budget goes before the new answer is judged, so a refusal leaves no earlier
    // allowance running.
    m_accessBudget.reset();
    // Every condition must hold on well-typed values: a missing field or a time sent as text
    // never opens the studio.
    const QJsonValue canOpen = answer.value(u"canOpen");
    const QJsonValue external = answer.value(u"external");
    const auto serverTime = flowJsonNumber(answer.value(u"serverTime"));
    const auto until = flowJsonNumber(answer.value(u"effectiveAccessUntil"));
    // external only has to be a boolean, either value passes, while canOpen has to be true. An end
    // equal to the server time is already expired.
    if (!canOpen.isBool() || !canOpen.toBool() || !external.isBool() || !serverTime || !until || !(*until > *serverTime))
        return false;
    // The budget is the difference of two server times, so a wrong device clock does not shift it:
    // server time 1000 and end 61000 give 60000 ms. The cap keeps a huge end within the range of
    // the integer conversion, and a fraction is rounded up.
    m_accessBudget = qint64(std::ceil(std::min(*until - *serverTime, 9.0e15)));
    m_accessClock.restart();
    m_accessTimer.start(*m_accessBudget, [this] { restrict(kExpired); });
    return true;
}

// Works on the answer last stored by applyAccess(). A state that matches none of the cases gets
// the general text at the end.
QString OrderFlowController::accessMessage() const
{
    const QString state = flowText(m_access.value(u"state"));
    if (state == u"membership_required")
        return freeWithReferralText(QStringLiteral("Order Flow Studio"));
    if (state == u"addon_required")
        return QStringLiteral("Studio access is not included in your current membership. It is free once a trading "
                              "account under our referral is approved.");
    if (state == u"payment_review" || state == u"receipt_review")
        return QStringLiteral("Your Studio payment needs verification. Your saved receipt is retained.");
    if (state == u"region_unavailable")
        return QStringLiteral("Studio is not available in your current region.");
    if (state == u"licensing_review" || state == u"unavailable")
        return QStringLiteral("Live Studio access is not available yet.");
    if (state == u"paid_term_scheduled")
        return QStringLiteral("Your Studio access is recorded and will open on its scheduled date.");
    return QStringLiteral("Studio access is unavailable. Refresh to check your current access.");
}

// m_busy lets one attempt run at a time, so every way out that leaves the controller alive has to
// clear it, or no later retry or refresh could start. The state is examined again after each wait,
// since a restriction, a disposal or a sign-out can happen in between.
QCoro::Task<> OrderFlowController::connect()
{
    if (m_disposed || m_busy || m_state == kRestricted)
        co_return;
    m_busy = true;
    QPointer<OrderFlowController> self(this);
    std::exception_ptr failure;
    try {
        auto checking = m_checkAccess();
        const bool open = co_await std::move(checking);
        if (!self)
            co_return;
        if (!open) {
            // Cleared before restrict(), which notifies: a listener that answers by calling
            // refreshAccess() would otherwise be turned away as busy.
            m_busy = false;
            // A refused check also ends a socket that is still live, as any restriction does.
            restrict();
            co_return;
        }
        // A restriction made while the check ran stands: only refreshAccess lifts it.
        if (m_disposed || m_state == kRestricted) {
            m_busy = false;
            notify();
            co_return;
        }
        // With a snapshot still held there is something to show, so the state says reconnecting;
        // without one it is a first load.
        m_state = m_snapshot ? kReconnectingState : kLoading;
        notify();
        m_reconnectTimer.stop();
        // The old socket goes before the new one is opened, so two streams never feed the same
        // snapshot.
        dropSocket();

        auto opening = m_openStream();
        std::unique_ptr<QWebSocket> socket = co_await std::move(opening);
        // The opened socket belongs to this coroutine until installSocket() takes it. With the
        // controller gone it has to be closed here, and nothing of the controller may be read any
        // more.
        if (!self) {
            retire(socket.release(), 4003);
            co_return;
        }
        if (m_disposed || m_state == kRestricted || !m_sessionCurrent()) {
            // m_busy stays set while the close is awaited, so no new attempt opens a stream before
            // this one has ended or the wait has run out.
            auto closing = closeAndWait(socket.release(), 4003);
            co_await std::move(closing);
            if (!self)
                co_return;
            m_busy = false;
            notify();
            co_return;
        }
        // Installing may already find the socket ended and clear m_socket again; requestView()
        // then does nothing and the retry set by onSocketEnd() takes over.
        installSocket(std::move(socket));
        requestView();
        m_busy = false;
        notify();
        co_return;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    if (m_disposed)
        co_return;
    // Stays 0 unless the server answered with its own error. 401 and 403 lead to a restriction
    // that waits for the member; any other status, and any transport failure, leads to an
    // automatic retry.
    int status = 0;
    try {
        std::rethrow_exception(failure);
    } catch (const OrderFlowServerError &e) {
        status = e.status();
    } catch (const std::exception &) {
        // any other failure is a transport failure
    }
    if (!m_sessionCurrent() || status == 401 || status == 403) {
        restrict(kReviewSignIn);
    } else if (m_state != kRestricted) {
        m_state = kReconnectingState;
        m_message = kReconnecting;
        scheduleRetry();
    }
    notify();
}

// Leaving the restricted state here is what lets connect() past its first check. While an attempt
// is running the call does nothing, so the state that attempt set is not overwritten.
QCoro::Task<> OrderFlowController::refreshAccess()
{
    if (m_disposed || m_busy)
        co_return;
    m_state = kLoading;
    m_message.reset();
    auto connecting = connect();
    co_await std::move(connecting);
}

// Without a message the text comes from the last access answer. Timers are stopped and the
// snapshot dropped before anyone is notified, so listeners do not see old market data under a
// restriction. It may be called again while already restricted, which replaces the message.
void OrderFlowController::restrict(std::optional<QString> message)
{
    if (m_disposed)
        return;
    m_reconnectTimer.stop();
    m_accessTimer.stop();
    m_viewTimer.stop();
    m_snapshot.reset();
    m_tapePrints.reset();
    m_unitsCurrent = false;
    // A heat list still being read for the dropped snapshot must not bring data back, and the
    // frames queued behind it belong to that snapshot too.
    dropAside();
    m_state = kRestricted;
    m_message = message ? *message : accessMessage();
    // The member is emptied and the signals are cut before the close, so that the close does not
    // come back through onSocketEnd() as a lost connection and schedule a retry.
    if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        retire(socket, 4003);
    }
    notify();
}

// Takes over ownership: from here the socket is a raw pointer that retire() deletes later.
// m_socket is set before the signals are connected, because each handler compares its own socket
// with it and ignores signals from one that has been replaced.
void OrderFlowController::installSocket(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket *socket = owned.release();
    socket->setParent(nullptr);
    m_socket = socket;
    // The snapshot may outlive the old connection, but its sequence does not. An update whose base
    // is not 0 will therefore ask for a resync until a snapshot has arrived.
    m_lastSequence = 0;
    m_pingSent = false;
    m_quietClock.restart();
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, socket](const QString &text) { onMessage(socket, text); });
    // The stream is expected to be text. A binary message still counts as a sign of life before it
    // is handled as unreadable.
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &) {
        if (socket != m_socket || m_disposed || m_state == kRestricted)
            return;
        m_pingSent = false;
        m_quietClock.restart();
        onUnreadable(socket);
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { onSocketEnd(socket); });
    // A failure may report both an error and a disconnect. The first report clears m_socket, so
    // the second finds another value there and does nothing.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError) { onSocketEnd(socket); });
    // A socket that ended before it was installed would never say so again.
    if (socket->state() != QAbstractSocket::ConnectedState)
        onSocketEnd(socket);
}

// Drops the socket without touching the state or scheduling anything; that is left to the caller.
// A pending view request is cancelled, as the next connection makes its own.
void OrderFlowController::dropSocket()
{
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    m_viewTimer.stop();
    QObject::disconnect(socket, nullptr, this, nullptr);
    retire(socket, std::nullopt);
}

void OrderFlowController::onSocketEnd(QWebSocket *socket)
{
    if (socket != m_socket || m_disposed)
        return;
    m_socket = nullptr;
    QObject::disconnect(socket, nullptr, this, nullptr);
    // Read before retire(), which may abort or close the socket. Code 4003 means access was
    // withdrawn, so it restricts instead of retrying.
    const int code = socket->closeCode();
    retire(socket, std::nullopt);
    if (code == 4003) {
        restrict(kReviewRefresh);
        return;
    }
    if (m_state == kRestricted)
        return;
    // The error state is notified on its own before the change to reconnecting, so listeners see
    // it once. Its message stays in place until a document is accepted or another message replaces
    // it.
    if (code == QWebSocketProtocol::CloseCodeTooMuchData) {
        // The socket refused a message over the stream's cap: an unreadable frame like any other.
        m_state = kError;
        m_message = kUnreadable;
        notify();
    }
    m_state = kReconnectingState;
    scheduleRetry();
    notify();
}

// Doubles the wait with each failure: 1, 2, 4, 8 and 16 seconds, then 30, because the sixth step
// of 32 is cut. m_attempts goes back to 0 only in accepted(), so a server that accepts connections
// but sends nothing usable is still retried more and more slowly.
void OrderFlowController::scheduleRetry()
{
    m_reconnectTimer.stop();
    const int n = std::clamp(m_attempts, 0, 5);
    ++m_attempts;
    const qint64 seconds = std::clamp<qint64>(qint64(1) << n, 1, 30);
    m_reconnectTimer.start(seconds * 1000, [this] {
        // connect reports every failure through the state; nothing is left to hear here.
        startDetached(connect());
    });
}

// Arms the next tick first, so one turn that ends early does not stop the rest. The notification
// each second lets values that depend on time, such as dataState(), go stale on screen even when
// no frame arrives.
void OrderFlowController::tick()
{
    m_ticker.start(kTickMs, [this] { tick(); });
    if (!m_sessionCurrent())
        restrict(kSignInAgain);
    checkQuiet();
    notify();
}

// Ten seconds without a message send one ping, and thirty seconds drop the socket and schedule a
// retry. Any message restarts the clock and allows a new ping. As this runs once a second, each
// limit is noticed up to about a second late. Simulated data is exempt once a snapshot is held.
void OrderFlowController::checkQuiet()
{
    if (m_disposed || !m_socket || m_state == kRestricted || (m_snapshot && m_dataMode == kSimulated))
        return;
    const qint64 quiet = m_quietClock.elapsed();
    if (quiet >= kDropAfterMs) {
        dropSocket();
        m_state = kReconnectingState;
        m_message = kReconnecting;
        scheduleRetry();
        notify();
    } else if (quiet >= kPingAfterMs && !m_pingSent) {
        m_pingSent = true;
        send(QStringLiteral(R"({"type":"ping"})"));
    }
}

bool OrderFlowController::canSend() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void OrderFlowController::send(const QString &text)
{
    // A failed send shows up as the socket's end; nothing else to do here.
    if (canSend())
        m_socket->sendTextMessage(text);
}

void OrderFlowController::onMessage(QWebSocket *socket, const QString &text)
{
    // Only refreshAccess leaves a restriction, never a message.
    if (socket != m_socket || m_disposed || m_state == kRestricted)
        return;
    // The clock restarts before the text is read, so even an unreadable message proves that the
    // peer is there.
    m_pingSent = false;
    m_quietClock.restart();
    takeText(socket, text);
}

// Takes a frame without a sending socket, so it leaves the quiet clock alone. m_socket may be null
// here, which unreadable() allows for.
void OrderFlowController::acceptText(const QString &text)
{
    if (m_disposed || m_state == kRestricted)
        return;
    takeText(m_socket, text);
}

// Ties the socket's own message cap to the frame limit: changing one without the other stops the
// build.
static_assert(kOrderFlowIncomingBytes == incomingBytesFor(OrderFlowController::kFrameLimit));

// Tries the direct frame reader first and falls back to general JSON decoding when that gives no
// result. The limit is compared with the number of UTF-16 units in the text, not with its bytes.
// Exceptions from either way end here as an unreadable frame.
void OrderFlowController::takeText(QWebSocket *socket, const QString &text)
{
    if (text.size() > kFrameLimit) {
        unreadable(socket);
        return;
    }
    // Frames that wait behind a heat list read aside keep their order through Qt's reader.
    std::optional<FlowFrame> read;
    if (!m_aside)
        read = m_frameReader.read(text);
    // The number tokens belong to this one frame. The guard clears them on every way out,
    // exceptions included, so a later frame without levels cannot pick them up; whoever needs them
    // longer makes a copy.
    const auto forget = qScopeGuard([this] { m_incomingLevels = JsonNumberTokens(); });
    try {
        if (read) {
            if (!read->strongLevels.isEmpty())
                m_incomingLevels = JsonNumberTokens::read(read->strongLevels);
            acceptRead(std::move(*read));
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        const std::optional<QJsonValue> decoded = api::decodeJson(utf8);
        if (!decoded) {
            unreadable(socket);
            return;
        }
        // Valid JSON that is no object (a list, a number) carries nothing to take in.
        const QJsonObject frame = decoded->isObject() ? decoded->toObject() : QJsonObject();
        if (flowObject(frame.value(u"data")).contains(u"strongLevels"))
            m_incomingLevels = JsonNumberTokens::read(utf8).under(QStringLiteral("/data/strongLevels"));
        accept(frame);
    } catch (const std::exception &) {
        // Taking in the frame may already have dropped or replaced the socket. An error from a
        // connection that is no longer current must not mark the new one as failed.
        if (socket == m_socket)
            unreadable(socket);
    }
}

void OrderFlowController::unreadable(QWebSocket *socket)
{
    if (socket) {
        onUnreadable(socket);
        return;
    }
    m_state = kError;
    m_message = kUnreadable;
    notify();
}

void OrderFlowController::onUnreadable(QWebSocket *socket)
{
    // The error state is set before the close, because the close may run onSocketEnd() at once;
    // set afterwards, it would overwrite the reconnecting state.
    m_state = kError;
    m_message = kUnreadable;
    notify();
    // The socket stays current, so that its end (which may come within the close) moves on to
    // reconnecting.
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
}

// Compares the elapsed time itself instead of relying on the access timer alone, so a frame
// handled after the time is up but before the timer has fired is still refused. On false the
// controller is restricted and the caller must stop.
bool OrderFlowController::admitted()
{
    if (!m_sessionCurrent() || (m_accessBudget && m_accessClock.elapsed() >= *m_accessBudget)) {
        restrict(kRefreshFirst);
        return false;
    }
    return true;
}

void OrderFlowController::accept(const QJsonObject &frame)
{
    if (m_disposed || m_state == kRestricted)
        return;
    if (m_aside) {
        // The level tokens are stored with the frame, since takeText() clears the member as soon
        // as this returns.
        m_waitingFrames.append({frame, m_incomingLevels});
        return;
    }
    if (!admitted())
        return;
    const QString type = frame.value(u"type").toString();
    if (type == u"pong")
        return;
    // A frame without a protocol number, or with one other than 2, is taken as the first protocol.
    const auto protocol = flowJsonNumber(frame.value(u"protocol"));
    if (protocol && *protocol == 2)
        acceptV2(type, frame);
    else
        acceptV1(type, frame);
}

void OrderFlowController::acceptRead(FlowFrame read)
{
    if (m_disposed || m_state == kRestricted || !admitted())
        return;
    const QString type = read.head.type.toString();
    if (type == u"pong")
        return;
    // The bars and heat are moved out inside the callback. That is sound because takeV2() calls it
    // at most once and before it returns, while the frame is still alive.
    takeV2(type, read.head, read.data, read.tape ? &*read.tape : nullptr, false, [this, &read](bool snapshot) {
        m_series.applyV2(read.data, std::move(read.bars), std::move(read.heat), snapshot);
    });
}

FlowStrongContext OrderFlowController::strongContext() const
{
    return m_snapshot ? FlowStrongContext::read(*m_snapshot, m_levelsWritten) : FlowStrongContext::unavailable();
}

// Protocol 2 removes the bars from the snapshot and keeps them in the series, so they are
// collected from there; in protocol 1 they are part of the snapshot.
QJsonArray OrderFlowController::snapshotBars() const
{
    if (!m_snapshot)
        return {};
    if (m_series.protocol() != 2)
        return m_snapshot->value(u"bars").toArray();
    QJsonArray bars;
    const auto [first, end] = m_series.windowBars();
    for (auto it = first; it != end; ++it)
        bars.append(it->second.raw.object());
    return bars;
}

QList<double> OrderFlowController::snapshotBarTimes() const
{
    QList<double> times;
    if (!m_snapshot)
        return times;
    if (m_series.protocol() != 2) {
        for (const QJsonObject &row : flowRows(m_snapshot->value(u"bars")))
            times.append(flowNum(row.value(u"at")));
        return times;
    }
    const auto [first, end] = m_series.windowBars();
    for (auto it = first; it != end; ++it)
        times.append(double(it->first));
    return times;
}

// An update is a difference against one exact document. With 7 as the last sequence, base 7 is
// merged, while base 9 means something was missed: a resync is requested and the held data stays
// as it is. A snapshot replaces everything.
void OrderFlowController::acceptV1(const QString &type, const QJsonObject &frame)
{
    const QJsonObject data = flowObject(frame.value(u"data"));
    if (type == u"update" && (!m_snapshot || flowNum(frame.value(u"base")) != double(m_lastSequence))) {
        send(QStringLiteral(R"({"type":"resync"})"));
        return;
    }
    m_tapePrints.reset();
    m_unitsCurrent = false;
    if (type == u"snapshot") {
        m_snapshot = data;
        m_levelsWritten = m_incomingLevels;
    } else if (type == u"update") {
        const QJsonObject old = *m_snapshot;
        QHash<double, QJsonObject> indexed;
        for (const QJsonObject &row : flowRows(snapshotBars()))
            indexed.insert(flowNum(row.value(u"at")), row);
        // Inserted after the old rows, so a bar sent again replaces the one with the same time.
        for (const QJsonObject &row : flowRows(data.value(u"bars")))
            indexed.insert(flowNum(row.value(u"at")), row);
        QJsonArray bars;
        // The update's list of times decides which bars remain and in what order. A bar not named
        // there is dropped, and a time with no known row is skipped.
        for (const QJsonValue &time : data.value(u"barTimes").toArray()) {
            const auto it = indexed.constFind(flowNum(time));
            if (it != indexed.constEnd())
                bars.append(*it);
        }
        const double heatFrom = flowNum(data.value(u"heatFrom"));
        QList<QJsonObject> heat;
        // Old rows come before new ones, so the cut below removes the oldest: 118 old rows in
        // range and 5 new ones make 123, and the first 3 go.
        for (const QJsonValue &rows : {old.value(u"heat"), data.value(u"heat")}) {
            for (const QJsonObject &row : flowRows(rows)) {
                if (flowNum(row.value(u"at")) >= heatFrom)
                    heat.append(row);
            }
        }
        QJsonArray keptHeat;
        for (qsizetype i = std::max<qsizetype>(0, heat.size() - kKeptHeat); i < heat.size(); ++i)
            keptHeat.append(heat.at(i));
        QJsonObject merged = old;
        for (auto it = data.begin(); it != data.end(); ++it)
            merged.insert(it.key(), it.value());
        // Written after the fields of the update, whose own bars and heat hold only the changed
        // part and would otherwise stand in for the merged lists.
        merged.insert(QStringLiteral("bars"), bars);
        merged.insert(QStringLiteral("heat"), keptHeat);
        m_snapshot = merged;
        // The tokens have to match the strongLevels inside the snapshot, so they change only when
        // the update brought new ones.
        if (data.contains(u"strongLevels"))
            m_levelsWritten = m_incomingLevels;
    } else {
        return;
    }
    if (instrumentRefused())
        return;
    // A deep book's heat would hold the window for a noticeable while: it is read in a worker.
    if (flowHeatV1Levels(m_snapshot->value(u"heat").toArray()) > kHeatLevelsOnThread) {
        // Set before the worker starts, so that frames arriving from now on queue up in accept()
        // instead of being merged out of order.
        m_aside = true;
        startDetached(applyV1Aside(QPointer<OrderFlowController>(this), *m_snapshot, m_settings.heatGroup, frame,
                                   m_asideGeneration));
        return;
    }
    m_series.applyV1(*m_snapshot, m_settings.heatGroup);
    accepted(flowInt(frame.value(u"sequence")), frame.value(u"mode"));
}

// Only the heat list and the group go to the worker; the controller's members are used after the
// wait. The arguments are held by value, because the snapshot and the settings can change in the
// meantime, and the generation tells whether the result is still wanted.
QCoro::Task<> OrderFlowController::applyV1Aside(QPointer<OrderFlowController> self, QJsonObject data,
                                                qint64 heatGroup, QJsonObject frame, quint64 generation)
{
    QFuture<std::optional<FlowHeatV1>> reading =
        QtConcurrent::run(readHeatOrNothing, data.value(u"heat").toArray(), heatGroup);
    co_await reading;
    if (!self || self->m_disposed || generation != self->m_asideGeneration)
        co_return; // restricted or gone meanwhile: what was read is no longer wanted
    // Has to be cleared before the waiting frames are taken, or accept() would only queue them
    // again.
    self->m_aside = false;
    std::optional<FlowHeatV1> heat = reading.result();
    if (!heat) {
        // The waiting frames build on the document that could not be read, so they go with it. The
        // unreadable socket is then closed and a new connection brings a fresh snapshot.
        self->m_waitingFrames.clear();
        if (self->m_socket)
            self->onUnreadable(self->m_socket);
        co_return;
    }
    self->m_series.applyV1(data, heatGroup, std::move(*heat));
    self->accepted(flowInt(frame.value(u"sequence")), frame.value(u"mode"));
    self->takeWaitingFrames();
}

// Stops when one of the waiting frames itself needs a worker. The rest stay queued in order, and
// the end of that worker calls this again.
void OrderFlowController::takeWaitingFrames()
{
    while (!m_aside && !m_waitingFrames.isEmpty() && !m_disposed) {
        const auto [frame, levels] = m_waitingFrames.takeFirst();
        m_incomingLevels = levels;
        const auto forget = qScopeGuard([this] { m_incomingLevels = JsonNumberTokens(); });
        try {
            accept(frame);
        } catch (const std::exception &) {
            m_waitingFrames.clear();
            if (m_socket)
                onUnreadable(m_socket);
        }
    }
}

// The worker itself is not interrupted. Raising the generation makes its result count as outdated
// when it arrives, even if another heat list is being read aside by then.
void OrderFlowController::dropAside()
{
    ++m_asideGeneration;
    m_aside = false;
    m_waitingFrames.clear();
}

void OrderFlowController::acceptV2(const QString &type, const QJsonObject &frame)
{
    const QJsonObject data = flowObject(frame.value(u"data"));
    takeV2(type, FlowFrameHead::of(frame), data, nullptr, true,
           [this, &data](bool snapshot) { m_series.applyV2(data, snapshot); });
}

// Shared by the fast reader and the general decoder: the first passes tape rows already read, the
// second passes null and has them read here. apply() hands bars and heat to the series, and it
// runs after the instrument check so that a refused document does not reach the series.
template<typename Apply>
void OrderFlowController::takeV2(const QString &type, const FlowFrameHead &frame, const QJsonObject &data,
                                 const FlowTapeRead *tapeRead, bool mayFail, Apply apply)
{
    const bool update = type == u"update";
    if (update
        && !(m_snapshot && flowNum(frame.base) == double(m_lastSequence) && m_series.protocol() == 2)) {
        send(QStringLiteral(R"({"type":"resync"})"));
        return;
    }
    if (!update && type != u"snapshot")
        return;
    // Newest rows first; an update's rows go on top of the kept ones (which are all maps, since
    // this controller wrote them). Read first: nothing has changed if they fail.
    const QJsonArray fresh = tapeRead ? tapeRead->rows : flowTapeRows(data.value(u"tape"));
    // The snapshot and its tape are taken over, not copied, for the few fields and rows an update
    // brings; nothing below fails before the new snapshot takes their place.
    QJsonObject document = update ? std::move(*m_snapshot) : QJsonObject();
    // Taken out before the loop below, which would otherwise overwrite the kept rows with the
    // update's own tape.
    QJsonArray tape = update ? document.take(u"tape").toArray() : QJsonArray();
    for (auto it = data.begin(); it != data.end(); ++it)
        document.insert(it.key(), it.value());
    QList<FlowTapePrint> prints;
    // An update that brings 100 rows or more leaves no room for a kept one, so it is treated like
    // a snapshot's tape.
    if (update && fresh.size() < kKeptTape) {
        // The prints of the kept rows stay read, so that the large-trade scan reads only the new ones.
        prints = m_tapePrints ? std::move(*m_tapePrints) : tapePrints(tape);
        const QList<FlowTapePrint> freshPrints = tapeRead ? tapeRead->prints : tapePrints(fresh);
        // Goes from the last new row to the first, because each is put in front: new rows c, b on
        // top of a give b, a and then c, b, a. The prints are built in the same order, so an index
        // means the same trade in both lists.
        for (qsizetype i = fresh.size() - 1; i >= 0; --i) {
            tape.prepend(fresh.at(i));
            prints.prepend(freshPrints.at(i));
        }
    } else {
        tape = fresh;
        prints = tapeRead ? tapeRead->prints : tapePrints(fresh);
    }
    while (tape.size() > kKeptTape)
        tape.removeLast();
    if (prints.size() > kKeptTape)
        prints.resize(kKeptTape);
    document.insert(QStringLiteral("tape"), tape);
    document.remove(QStringLiteral("heat"));
    // The bars stay in the series as they were read.
    document.remove(QStringLiteral("bars"));
    m_snapshot = std::move(document);
    // A snapshot replaces the tokens even when it has no levels; an update replaces them only when
    // it brings some.
    if (!update || data.contains(u"strongLevels"))
        m_levelsWritten = m_incomingLevels;
    m_tapePrints = std::move(prints);
    // An update without an instrument keeps the one whose quantity step was read.
    m_unitsCurrent = m_unitsCurrent && update && !data.contains(u"instrument");
    if (instrumentRefused())
        return;
    apply(!update);
    accepted(flowInt(frame.sequence), frame.mode);
}

// Needs a snapshot to be set. On true that snapshot is gone, so the caller has to return without
// using it.
bool OrderFlowController::instrumentRefused()
{
    if (flowObject(m_snapshot->value(u"instrument")).value(u"id").toString() == kInstrument)
        return false;
    m_snapshot.reset();
    m_tapePrints.reset();
    m_unitsCurrent = false;
    m_state = kError;
    m_message = kUnavailable;
    notify();
    // The socket stays current, so that its end reconnects with back-off.
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    return true;
}

// The common end of every document, run after the series has taken it in, since the bubble size is
// computed from the series' bars. Only here do the retry counter and the message start over: a
// connection counts as good once a document has been accepted, not when it opens.
void OrderFlowController::accepted(qint64 sequence, const QJsonValue &mode)
{
    m_frameClock.restart();
    m_lastSequence = sequence;
    m_attempts = 0;
    m_dataMode = mode.toString() == kSimulated ? kSimulated : QStringLiteral("live");
    m_state = kReady;
    m_message.reset();
    // The document's bar list is not needed here, so a protocol-2 snapshot is read as it stands; a
    // document whose levels are off holds none, which is told without reading them.
    if (flowObject(m_snapshot->value(u"strongLevels")).value(u"enabled") == QJsonValue(true))
        m_zoneMemory.remember(FlowStrongContext::read(*m_snapshot, m_levelsWritten).levels,
                              flowTruncateOrZero(flowNum(m_snapshot->value(u"at"))));
    scanLargeTrades(false);
    takeLargeBubble();
    // Sent after the document has been fully taken in, so the acknowledged sequence is one that
    // later updates can build on.
    if (canSend())
        send(QStringLiteral(R"({"type":"ack","sequence":)") + QString::number(m_lastSequence) + u'}');
    notify();
}

// Recomputes only when the heat, the bars or the pin changed. The returned reference is to a
// member that a later call may replace, so callers should not keep it across updates.
const QList<FlowWall> &OrderFlowController::walls() const
{
    const WallsKey key{m_series.heatRevision(), m_series.revision(), m_pinnedTo};
    if (key == m_wallsKey)
        return m_walls;
    std::optional<double> price;
    if (!m_pinnedTo) {
        if (const auto newest = m_series.newestPriced())
            price = newest->close;
    } else if (auto it = m_series.bars().lower_bound(*m_pinnedTo); it != m_series.bars().begin()) {
        // The last bar that begins before the pin: with bars at 3000, 4000 and 5000 and a pin at
        // 5000, it is the one at 4000. With no earlier bar the price stays empty.
        price = std::prev(it)->second.close;
    }
    m_walls = flowWalls(m_series, m_pinnedTo.value_or(m_series.at()), price);
    m_wallsKey = key;
    return m_walls;
}

// Has two levels of caching. The flag avoids even comparing the instrument while it is known to be
// unchanged; once the flag is cleared, the step is read again only if the instrument's JSON really
// differs.
double OrderFlowController::quantityUnits() const
{
    if (m_unitsCurrent && m_units)
        return m_units->second;
    const QJsonValue instrument = m_snapshot ? m_snapshot->value(u"instrument") : QJsonValue(QJsonValue::Undefined);
    if (!m_units || !sameJson(m_units->first, instrument))
        m_units = std::pair(instrument, flowQuantityUnits(m_snapshot));
    m_unitsCurrent = true;
    return m_units->second;
}

void OrderFlowController::scanLargeTrades(bool silent)
{
    if (!m_snapshot)
        return;
    // Protocol 1 clears the prints with each snapshot or update, so they are read here when
    // needed; protocol 2 has usually filled them already.
    if (!m_tapePrints)
        m_tapePrints = tapePrints(m_snapshot->value(u"tape").toArray());
    m_largeTrades.scan(*m_tapePrints, m_settings.largeTrade, quantityUnits(), silent);
}

void OrderFlowController::takeLargeBubble()
{
    const auto [first, end] = m_series.windowBars();
    m_largeBubble = flowLargeBubble(first, end, m_settings.bubbleLarge, quantityUnits());
}

// The study is kept until its key changes, and the returned reference holds until then. The
// timeframe of the loaded bars goes before the chosen one, because after a switch the old bars are
// still held until the server answers.
const FlowHuntStudy &OrderFlowController::hunt() const
{
    const qint64 tf = m_series.timeframe() != 0 ? m_series.timeframe() : m_settings.timeframe;
    std::optional<qint64> pinnedBar;
    // Pins that cut the bars at the same place share one key. For bars starting on multiples of
    // 60000, pins from 60001 to 120000 all give 1, so moving within a bar does not recompute. The
    // lower bound of 1 avoids a division by zero.
    if (m_pinnedTo)
        pinnedBar = (*m_pinnedTo - 1) / std::max<qint64>(tf, 1);
    const HuntKey key{m_series.revision(), pinnedBar, m_largeBubble, m_settings.setups, m_zoneMemory.size()};
    if (m_huntKey && *m_huntKey == key)
        return *m_hunt;
    const auto &held = m_series.bars();
    const auto end = m_pinnedTo ? held.lower_bound(*m_pinnedTo) : held.end();
    QList<FlowBar> bars;
    for (auto it = held.begin(); it != end; ++it) {
        const FlowBar &bar = it->second;
        // Bars lacking any of the four prices are left out before the cut below, so the 600 newest
        // are counted among complete bars.
        if (bar.open && bar.high && bar.low && bar.close)
            bars.append(bar);
    }
    if (bars.size() > kHuntBars)
        bars = bars.mid(bars.size() - kHuntBars);
    const QList<FlowZoneArea> areas = m_settings.setups ? m_zoneMemory.areas() : QList<FlowZoneArea>();
    m_hunt = flowHuntStudy(bars, areas, std::max<qint64>(m_series.group(), 1), tf, m_largeBubble);
    m_huntKey = key;
    return *m_hunt;
}

// A zone not yet hunted has no time to look up. Otherwise the hunt's bar index is turned into a
// time by the study it came from, so zone and study must belong together.
std::optional<FlowZoneArea> OrderFlowController::zoneAreaOf(const FlowStopZone &zone, const FlowHuntStudy &study) const
{
    if (!zone.huntedAt)
        return std::nullopt;
    return flowAreaAround(m_zoneMemory.areas(), zone, study.timeOf(*zone.huntedAt));
}

QList<QJsonObject> OrderFlowController::tape() const
{
    if (m_tapePaused)
        return m_frozenTape;
    return m_snapshot ? flowRows(m_snapshot->value(u"tape")) : QList<QJsonObject>();
}

void OrderFlowController::toggleTape()
{
    m_tapePaused = !m_tapePaused;
    // The rows are copied at the moment of pausing. New trades still enter the snapshot and are
    // still scanned for alerts; only what tape() returns stands still.
    if (m_tapePaused)
        m_frozenTape = m_snapshot ? flowRows(m_snapshot->value(u"tape")) : QList<QJsonObject>();
    notify();
}

bool OrderFlowController::takeAlertSound()
{
    return m_largeTrades.takeAlertSound(deviceNowMillis());
}

namespace {
// A member's size in XAU within 0..1000; what is no number counts as the lower bound.
double clampedSize(double size)
{
    // NaN is handled apart because every comparison with it is false, so the clamp would hand it
    // back. Otherwise -5 gives 0 and 2500 gives 1000.
    return std::isnan(size) ? 0 : std::clamp(size, 0.0, 1000.0);
}
} // namespace

void OrderFlowController::setLargeTrade(double size)
{
    m_settings.largeTrade = clampedSize(size);
    // Results for the old size are cleared first, then the tape already held is scanned again with
    // the silent flag set, unlike the scan that follows a new document.
    m_largeTrades.clear();
    scanLargeTrades(true);
    changed(false);
}

void OrderFlowController::setBubbleLarge(double size)
{
    m_settings.bubbleLarge = clampedSize(size);
    takeLargeBubble();
    changed(false);
}

void OrderFlowController::moveChart(bool query)
{
    ++m_viewportRevision;
    changed(query);
}

void OrderFlowController::setTimeframe(qint64 milliseconds)
{
    m_settings.timeframe = milliseconds;
    m_pinnedTo.reset();
    m_shownTrade.reset();
    moveChart(true);
}

void OrderFlowController::preset(const QString &name)
{
    m_shownTrade.reset();
    m_settings.applyPreset(name);
    // Set after the preset is applied, so it holds whatever the preset itself chooses.
    m_settings.fitStrongLevels = false;
    m_pinnedTo.reset();
    moveChart(true);
}

// Unlike preset(), this leaves the pinned time and the shown trade in place.
void OrderFlowController::applyView(const QString &name)
{
    m_settings.applyView(name);
    moveChart(true);
}

void OrderFlowController::reset()
{
    m_settings.restore(QJsonObject());
    m_pinnedTo.reset();
    m_shownTrade.reset();
    moveChart(true);
}

void OrderFlowController::live()
{
    m_pinnedTo.reset();
    m_shownTrade.reset();
    moveChart(true);
}

void OrderFlowController::recenterChart()
{
    moveChart(false);
}

// Pins the chart a third of its visible span after the trade, so the trade is not at the very
// edge. With a width of 1200, bars 12 wide and a timeframe of 60000 ms, 100 bars are visible, or
// 6000000 ms, and the pin lands 2000000 ms after the trade. Without a viewport, 40 bars are
// assumed.
void OrderFlowController::showTrade(const FlowBigTrade &trade)
{
    const qint64 tf = m_settings.timeframe;
    const double span = m_viewport ? std::round((m_viewport->right - m_viewport->left) / m_viewport->barWidth * double(tf))
                                   : 40.0 * double(tf);
    // A viewport without a usable width gives no span: the trade's own time is the candidate.
    qint64 candidate = 0;
    const bool fits = !__builtin_add_overflow(trade.at, flowTruncateOrZero(span / 3), &candidate);
    // A pin less than one bar behind the present would show nearly the live chart, so the chart
    // stays live; a sum that overflows does the same.
    if (fits && candidate < serverNow() - tf)
        m_pinnedTo = candidate;
    else
        m_pinnedTo.reset();
    m_shownTrade = trade;
    moveChart(true);
}

void OrderFlowController::showPrice(double price)
{
    m_shownPrice = price;
    ++m_priceRevision;
    notify();
}

// The options are read when the timer fires, not now, so changes made during the delay are already
// in the request.
void OrderFlowController::requestView()
{
    if (m_disposed || !m_socket)
        return;
    m_viewTimer.start(kViewDelayMs, [this] { sendView(); });
}

// Counts are rounded up, so small changes in size ask for the same view: 123 bars become 140 and
// 130 heat columns become 180. Limits that are unset are left out of the message.
void OrderFlowController::sendView()
{
    if (m_disposed || !m_socket)
        return;
    OrderedJson options = m_settings.serverOptions();
    if (m_viewBarCount)
        options.insert(QStringLiteral("barCount"), roundUp(*m_viewBarCount, 20));
    if (m_viewPriceRows)
        options.insert(QStringLiteral("priceRows"), roundUp(*m_viewPriceRows, 20));
    // Rounded up to the end of the bar that holds the pin: with a timeframe of 60000, 90000 is
    // sent as 120000. Without a pin the field is absent.
    if (m_pinnedTo)
        options.insert(QStringLiteral("to"), roundUp(*m_pinnedTo, m_settings.timeframe));
    options.insert(QStringLiteral("rows"), m_viewRows);
    options.insert(QStringLiteral("heatColumns"), roundUp(m_viewHeatColumns, 60));
    send(QString::fromUtf8(OrderedJson().insert(QStringLiteral("type"), QStringLiteral("view")).insert(QStringLiteral("options"), options).compactJson()));
}

// Continues the server's time from the last document: a document stamped 10000 and accepted 250 ms
// ago gives 10250. Only elapsed device time is added, so a wrong device date does no harm; without
// a snapshot the device's time is all there is.
qint64 OrderFlowController::serverNow() const
{
    if (!m_snapshot)
        return deviceNowMillis();
    return flowTruncateOrZero(flowNum(m_snapshot->value(u"at"))) + m_frameClock.elapsed();
}

bool OrderFlowController::isRecent(qint64 at) const
{
    return m_snapshot && serverNow() - at <= 8000;
}

// The order of the checks decides which problem is shown when several apply: connection first,
// then the trade feed, the age of the last document, and last the order book.
QString OrderFlowController::dataState() const
{
    if (m_state != kReady)
        return m_state;
    if (m_dataMode == kSimulated)
        return kSimulated;
    const QJsonObject snapshot = m_snapshot.value_or(QJsonObject());
    const QString trade = flowText(snapshot.value(u"tradeState"));
    if (trade == u"region_unavailable")
        return QStringLiteral("region");
    if (trade != u"live")
        return kReconnectingState;
    if (m_frameClock.elapsed() > 5000)
        return QStringLiteral("stale");
    if (snapshot.value(u"bookReady") != QJsonValue(true))
        return QStringLiteral("synchronizing");
    // Book data up to and including 5000 ms old counts as current. A pinned chart shows past data
    // even over a healthy feed, so it is called recorded.
    if (serverNow() - flowTruncateOrZero(flowNum(snapshot.value(u"lastBookReceivedAt"))) < 5001)
        return m_pinnedTo ? QStringLiteral("recorded") : QStringLiteral("live");
    return QStringLiteral("stale");
}

// With query set, the server is asked for a new view as well; settings that only affect local
// drawing or scanning skip that. The save waits 300 ms and writes the settings as they are at that
// time.
void OrderFlowController::changed(bool query)
{
    if (m_disposed)
        return;
    if (query)
        requestView();
    m_saveTimer.start(kSaveDelayMs, [this] { saveSoon(); });
    notify();
}

void OrderFlowController::saveSoon()
{
    QPointer<OrderFlowController> self(this);
    // The failure handler may run after the controller is gone, hence the weak pointer. A failed
    // save changes only the message, not the connection's state.
    startDetached(save(), [self](std::exception_ptr) {
        if (!self || self->m_disposed)
            return;
        self->m_message = kNotSaved;
        self->notify();
    });
}

QCoro::Task<> OrderFlowController::save()
{
    // The write starts now, not at the chain's turn, so a studio opened meanwhile reads after it
    // (the preferences keep the writes of one identity in order); the turn holds a quitting program.
    auto writing = std::make_shared<QCoro::Task<>>(m_preferences->write(m_settings.toStored().object()));
    // std::function needs something it can copy, and a task can only be moved, so the started
    // write is shared through a pointer.
    std::function<QCoro::Task<>()> step = [writing] { return writeLayout(writing); };
    auto turn = m_saveChain.run<void>(std::move(step));
    co_await std::move(turn);
}

// Runs once; the destructor calls it again for owners that did not. The flag is set first, so that
// anything triggered by the steps below returns early instead of starting timers or a new
// connection.
void OrderFlowController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    dropAside();
    m_accessTimer.stop();
    m_reconnectTimer.stop();
    m_viewTimer.stop();
    m_ticker.stop();
    m_saveTimer.stop();
    // The last settings go to the file; the controller is going away, so a failure has no one to tell.
    startDetached(save());
    if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        retire(socket, std::nullopt);
    }
    m_viewport.reset();
    // Cuts every listener from the controller's own signals, so nothing is told about it after
    // this point.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
}

} // namespace dez::flow
