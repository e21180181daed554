#pragma once

#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/server/trading_command_channel.h"
#include "kelvaro_workspace/core/server/web_socket_handle.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

// The waits of a command hub. Tests shrink them; the system uses the defaults.
struct CommandHubTiming {
    int readyLimitMs = 10000;    // from the open to the readiness frame
    int pingMs = 10000;
    qint64 quietLimitMs = 25000; // without readiness, renewal or pong frames
    int commandLimitMs = 10000;  // from a send to its result
    int grantLimitMs = 10000;
    int renewRetryMs = 10000;    // while the server has not confirmed a renewal
    double reconnectScale = 1.0; // multiplies the reconnect waits
    double lifetimeScale = 1.0;  // multiplies the timers of a grant's lifetime and its renewal
    std::function<int(int bound)> random; // a whole number from 0 to bound - 1; the system's when empty
    // The compact terminal keeps no last execution frame.
    bool keepLatestExecution = true;
};

// A frame the hub refuses to send: the request names another login or server than the account
// the hub serves.
constexpr qint64 kForeignCommandStatus = 409;

// The trading command channel of one broker account: one socket that waits for the server's
// readiness frame, keeps its short-lived grant renewed, pings, acknowledges the execution frames
// pushed on it, and matches each sent command to its result. A command without a result in time
// ends as uncertain and is never sent again.
class TradingCommandHub : public TradingCommandChannel {
    Q_OBJECT
public:
    using Opener = std::function<QCoro::Task<std::unique_ptr<CommandConnection>>(QString accountId)>;
    using AccountReader = std::function<QString()>;
    using GrantReader = std::function<QCoro::Task<QString>(QString accountId)>;

    static constexpr int kLongestFrame = 70000;
    static constexpr qint64 kLongestLifetimeMs = 300000;

    TradingCommandHub(Opener opener, AccountReader accountReader, GrantReader grantReader, CommandHubTiming timing = {},
                      QObject *parent = nullptr);
    TradingCommandHub(CommandChannelHooks hooks, CommandHubTiming timing = {}, QObject *parent = nullptr);
    ~TradingCommandHub() override;

    bool enabled() const override;
    QString generation() const override { return m_generation; }
    void warm(const QString &accountId, const QString &login, const QString &server) override;
    std::optional<QCoro::Task<QJsonObject>> send(const QJsonObject &request) override;
    // The same, the request written with its keys in its own order (a plain object's are sorted).
    std::optional<QCoro::Task<QJsonObject>> send(const OrderedJson &request);
    void dispose() override;

    const std::optional<QJsonObject> &latestExecution() const { return m_latestExecution; }
    bool isReady() const { return m_ready; }
    bool isConnected() const { return bool(m_connection); }
    bool isDisposed() const { return m_disposed; }
    bool isPaused() const { return m_paused; }
    const QString &accountId() const { return m_accountId; }
    const QString &login() const { return m_login; }
    const QString &server() const { return m_server; }
    qint64 attempts() const { return m_attempts; }
    int pendingCount() const { return int(m_pending.size()); }
    // The waits as chosen (before any scaling), while their timers run.
    std::optional<int> reconnectDelayMs() const;
    std::optional<qint64> renewalDelayMs() const;
    std::optional<qint64> expiryDelayMs() const;

    // The hub's one lifecycle observer operation.
    void lifecycleChanged(AppLifecycleState state);

Q_SIGNALS:
    // The next open comes after this wait (as the back-off chose it).
    void reconnectScheduled(int delayMs);

private:
    struct Outcome;
    struct PendingCommand {
        std::shared_ptr<Outcome> outcome;
        QTimer *timer = nullptr;
    };
    using ConnectionHandle = std::unique_ptr<CommandConnection, DeleteLater>;

    void open();
    QCoro::Task<> openNow();
    void keep(ConnectionHandle connection);
    void scheduleReconnect();
    void lose(const CommandConnection *connection);
    void stop();
    void handleFrame(const CommandConnection *connection, const QString &text);
    bool acceptLifetime(const QJsonObject &frame);
    QCoro::Task<> renew(qint64 connectionSerial);
    void pingTick();
    void startScaled(QTimer &timer, qint64 delayMs, double scale);
    int random(int bound) const;
    static QCoro::Task<QJsonObject> awaitOutcome(std::shared_ptr<Outcome> outcome);

    Opener m_opener;
    AccountReader m_accountReader;
    GrantReader m_grantReader;
    CommandHubTiming m_timing;
    QHash<QString, PendingCommand> m_pending;
    ConnectionHandle m_connection;
    QTimer m_reconnect;
    QTimer m_ping;
    QTimer m_readyTimer;
    QTimer m_renewal;
    QTimer m_expiry;
    std::optional<int> m_reconnectDelay;
    std::optional<qint64> m_renewalDelay;
    std::optional<qint64> m_expiryDelay;
    QElapsedTimer m_quiet;
    bool m_disposed = false;
    bool m_ready = false;
    bool m_opening = false;
    bool m_paused = false;
    QString m_accountId;
    QString m_login;
    QString m_server;
    QString m_generation;
    qint64 m_attempts = 0;
    qint64 m_sequence = 0;
    qint64 m_lifetimeCount = 0;
    qint64 m_connectionSerial = 0; // tells a renewal of an earlier connection apart
    std::optional<QJsonObject> m_latestExecution;
};

// The factory the server client makes its command hub with (DezApiOptions::commandChannel).
CommandChannelFactory tradingCommandHubs(CommandHubTiming timing = {});

} // namespace dez
