#pragma once

#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/base/dez_session.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/server/session_vault.h"
#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/server/trading_command_channel.h"
#include "kelvaro_workspace/core/server/web_socket_handle.h"
#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace dez {

class AbortTrigger;
class HttpClient;

// Query values of a request, in ascending key order.
using DezQuery = QMap<QString, QString>;

// Every wait and size limit of the client, so that tests need not wait for them.
struct DezApiLimits {
    int headersMs = 25000;
    int slowHeadersMs = 60000; // account insights, review windows, MT5
    int bodyMs = 25000;
    qint64 maxAnswerBytes = 4000000;
    qint64 workerDecodeAbove = 400000;
    int socketOpenMs = 10000;
    int chatSocketOpenMs = 12000;
    int researchHeadersMs = 25000;
    int researchBodyMs = 25000;
    int researchIdleMs = 360000;
    qint64 researchMaxChars = 16000000;
    int uploadHeadersMs = 120000;
    int uploadBodyMs = 25000;
    qint64 uploadAnswerBytes = 65536; // a part's answer is a small object with its etag
    qint64 tradingDenialMs = 60000;
    qint64 tradingDeadlineMs = 12000;
};

struct DezApiOptions {
    // Asked before account-changing actions; none (or an answer of none) allows them.
    std::function<std::optional<bool>()> actionAllowed;
    // The pending broker requests; a SecureTradingVault on the desktop keychain when not given.
    std::shared_ptr<SessionVault> tradingVault;
    // Makes the trading command channel of an account; the command hub when not given.
    CommandChannelFactory commandChannel;
    // The Dez server's origin; the run's setting when empty.
    QString origin;
    DezApiLimits limits;
};

struct DezRequestOptions {
    // Written with its keys in its own order (a plain object's sorted), for a peer that reads them so.
    std::optional<OrderedJson> body;
    QString challenge;
    std::optional<DezQuery> query;
    // When set, receives how the answer's numbers were written (the decoded answer keeps 2.0 as 2).
    std::shared_ptr<JsonNumberTokens> numberTokens;
};

// A socket that could not be opened: refused, broken or not open in time.
class SocketOpenError : public Failure {
public:
    SocketOpenError(QString sentence, bool timedOut)
        : Failure(std::move(sentence))
        , m_timedOut(timedOut)
    {
    }
    bool timedOut() const { return m_timedOut; }

private:
    bool m_timedOut;
};

// The one client of the Dez server for the workspace screens: allow-listed requests with the
// session cookie and the selected account, merged reads, guarded trading sends, the live
// sockets, the research stream and media uploads. A request fails with a DezApiError; a socket
// that does not open with a SocketOpenError, and the research run's transport with an HttpError.
class DezApi : public QObject {
    Q_OBJECT
public:
    DezApi(std::shared_ptr<HttpClient> client, std::shared_ptr<SessionVault> vault, DezApiOptions options = {},
           QObject *parent = nullptr);
    ~DezApi() override;

    QCoro::Task<QJsonObject> request(QString method, QString path, DezRequestOptions options = {});
    QCoro::Task<QJsonObject> get(QString path, std::optional<DezQuery> query = std::nullopt);
    QCoro::Task<QJsonObject> post(QString path, QJsonObject body);
    QCoro::Task<QJsonObject> put(OrderedJson body, DezQuery query);
    QCoro::Task<QJsonObject> patch(QString path, QJsonObject body);
    QCoro::Task<QJsonObject> authenticate(QString path, QJsonObject body, QString challenge);

    bool actionsAllowed() const;
    const QString &accountId() const { return m_accountId; }
    void setAccountId(const QString &accountId);
    // Compared by identity: a request keeps the cookie it refreshed only while it is still current.
    std::shared_ptr<const DezSession> session() const { return m_session; }
    void setSession(std::shared_ptr<const DezSession> session) { m_session = std::move(session); }
    const std::optional<QString> &pushDeviceId() const { return m_pushDeviceId; }
    void setPushDeviceId(std::optional<QString> id) { m_pushDeviceId = std::move(id); }
    void setOnActivity(std::function<void()> onActivity) { m_onActivity = std::move(onActivity); }
    // Where the session cookie is kept (shared with the client's creator).
    const std::shared_ptr<SessionVault> &vault() const { return m_vault; }
    qint64 generation() const { return m_generation; }
    const QString &origin() const { return m_origin; }
    void close();

    // Trading.
    void observeTradingExecution(const QJsonObject &answer, std::optional<QString> accountId = std::nullopt);
    void resetCommandChannel();
    // Forgets the remembered refusal of the trading read, so that the next read asks the server.
    void forgetTradingDenial() { m_tradingDenial.reset(); }
    // The source of the channel's execution frames; none while there is no channel. Its ended()
    // signal says that no frame follows.
    TradingCommandChannel *commandEvents() const { return m_commandHub; }
    // The unresolved broker request of each account, as far as it has been read.
    const QHash<QString, QJsonObject> &pendingTrading() const { return m_pendingTrading; }
    qint64 clockOffsetMs() const { return m_clockOffsetMs; }

    // Live sockets: open when given; the caller owns and closes them. The task ends inside the
    // socket's connected signal, so a caller that connects to it at once misses no frame.
    QCoro::Task<WebSocketHandle> openQuoteStream(QString instrument, QString symbol, bool executionOnly = false);
    QCoro::Task<WebSocketHandle> openChartPriceStream(QString instrument);
    QCoro::Task<WebSocketHandle> openChatStream(QString path);
    QCoro::Task<WebSocketHandle> openOrderFlowStream();

    // A research run streamed as lines of JSON; gives the last report. `numberTokens`, when given,
    // gets the places of the report's whole reals.
    QCoro::Task<QJsonObject> research(QJsonObject body, std::function<void(const QJsonObject &)> onProgress,
                                      QPointer<AbortTrigger> abort = {}, std::shared_ptr<JsonNumberTokens> numberTokens = {});
    QCoro::Task<QJsonObject> uploadFeedPart(QString upload, QString part, QByteArray bytes);
    QCoro::Task<QJsonObject> uploadChatPart(QString upload, QString part, QByteArray bytes);

private:
    struct TradingDenial {
        QDateTime at;
        DezApiError error;
        QString key;
    };
    struct PreparedSend {
        bool channel = false;
        QJsonObject sent;
        QElapsedTimer stopwatch;
    };

    QUrl address(const QString &path, const std::optional<DezQuery> &query) const;
    QString requestKey(const QString &path, const std::optional<DezQuery> &query) const;
    QCoro::Task<> refreshSession(QList<QByteArray> setCookies, std::shared_ptr<const DezSession> requestSession,
                                 bool publicRequest);

    QCoro::Task<QJsonObject> readTrading(std::optional<DezQuery> query);
    QCoro::Task<QJsonObject> postTrading(QJsonObject body);
    static QCoro::Task<PreparedSend> prepareSend(QPointer<DezApi> self, QJsonObject body, QString account);
    void dropPendingRecord(const QString &account);
    QCoro::Task<> loadPendingTrading();
    QCoro::Task<> readPendingTrading();
    QCoro::Task<> savePendingTrading();
    QCoro::Task<std::unique_ptr<CommandConnection>> openCommands(QString accountId);
    QCoro::Task<QString> renewCommandGrant(QString accountId);
    void createCommandHub();

    void requireSession() const;
    QUrl socketAddress(const QString &path, const QList<QPair<QString, QString>> &query) const;
    QCoro::Task<WebSocketHandle> openSocket(QUrl address, int timeoutMs, bool closeLate);
    QCoro::Task<QJsonObject> uploadPart(QString path, QString upload, QString part, QByteArray bytes);

    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<SessionVault> m_vault;
    std::shared_ptr<SessionVault> m_tradingVault;
    std::function<std::optional<bool>()> m_actionAllowed;
    CommandChannelFactory m_commandChannelFactory;
    QString m_origin;
    DezApiLimits m_limits;

    std::function<void()> m_onActivity;
    std::optional<QString> m_pushDeviceId;
    std::shared_ptr<const DezSession> m_session;
    QHash<QString, QString> m_commandGenerations;
    QHash<QString, SharedTask<QJsonObject>> m_pendingReads;
    qint64 m_generation = 0;
    QString m_accountId;
    std::optional<TradingDenial> m_tradingDenial;
    QPointer<TradingCommandChannel> m_commandHub;
    QHash<QString, QJsonObject> m_pendingTrading;
    bool m_pendingLoaded = false;
    SharedTask<void> m_pendingLoad;
    WriteChain m_pendingSave;
    // Trading sends of one account take turns until their record is written (or they are refused).
    QHash<QString, std::shared_ptr<WriteChain>> m_sendTurns;
    qint64 m_clockOffsetMs = 0;
};

// A refusal of a trading send by the server (4xx), which settles it: nothing reached the broker.
// An account change noticed only after the answer does not: the order may have gone through.
bool tradingSendRefused(const DezApiError &error);

} // namespace dez
