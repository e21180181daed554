#pragma once

#include "kelvaro_workspace/core/server/stream_pipe.h"
#include "kelvaro_workspace/core/server/web_socket_handle.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/trading/trading_frame.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class DezApi;
struct QuoteReader;

// One open socket of the trading stream as a pipe sees it.
class QuoteConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // One text frame; false when it could not be sent.
    virtual bool send(const QString &text) = 0;
    // Completes when the socket is closed.
    virtual QCoro::Task<> close() = 0;

Q_SIGNALS:
    void textReceived(const QString &text);
    // The socket failed or ended.
    void ended();
};

// The trading-stream connection the server client opens: one web socket.
class NativeQuoteConnection : public QuoteConnection {
    Q_OBJECT
public:
    explicit NativeQuoteConnection(WebSocketHandle socket, QObject *parent = nullptr);
    ~NativeQuoteConnection() override;

    bool send(const QString &text) override;
    QCoro::Task<> close() override;

private:
    WebSocketHandle m_socket;
};

// Connections are let go from the event loop: a pipe may drop one inside its own signal.
using QuoteConnectionHandle = std::unique_ptr<QuoteConnection, DeleteLater>;

// What one pipe watches.
struct QuoteStreamKey {
    QString login;
    QString server;
    QString instrument;
    QString symbol;

    QString text() const { return login + u'|' + server + u'|' + instrument + u'|' + symbol; }
};

// Frames longer than this are dropped before they are decoded.
constexpr int kLongestTradingFrame = 67000;
// The most text that may wait for the reader's worker; past it the socket counts as lost, so a
// stream the worker cannot keep up with starts again from the newest state instead of piling up.
constexpr qint64 kMostWaitingTradingChars = 16 * 1024 * 1024;

// The waits of a pipe. Tests shrink them; the system uses the defaults.
struct QuoteStreamTiming {
    int pingMs = 10000;
    int renewEveryMs = 240000; // a grant lasts this long from a connect or a renewal
    int renewRetryMs = 10000;  // after a failed renewal
    int grantLimitMs = 10000;
    int reopenMs = 100;        // after an open that ended without a connection and without a loss
    int inlineDecodeChars = 4096; // longer frames are decoded on a worker
    int handOverMs = 16;          // the worker's frames reach the watchers at most this often
    qint64 waitingCharsLimit = kMostWaitingTradingChars;
    double waitScale = 1.0;    // multiplies every back-off wait
    std::function<int(int bound)> random; // a whole number from 0 to bound - 1; the system's when empty
};

// The two users of the pipes differ in a few rules.
enum class QuoteHubKind {
    // The hosted workspace: quotes judged by DezTime, the last execution kept, runs in every
    // lifecycle state but detached.
    workspace,
    // The compact terminal: quotes judged by DezClock, no last execution, runs only while resumed.
    terminal,
};

// One socket of the trading stream for one login, server, instrument and symbol, shared by
// every watcher of those four values: open from its first watcher to its last, acknowledging
// each accepted frame, pinging, renewing its grant and reopening with capped back-off.
class QuotePipe : public StreamPipe {
    Q_OBJECT
public:
    using Opener = std::function<QCoro::Task<QuoteConnectionHandle>(QString instrument, QString symbol)>;
    using GrantReader = std::function<QCoro::Task<QString>(QString instrument, QString symbol)>;

    QuotePipe(Opener opener, GrantReader grantReader, QuoteStreamKey key, QuoteStreamTiming timing, QuoteHubKind kind,
              QObject *parent = nullptr);
    ~QuotePipe() override;

    const QuoteStreamKey &key() const { return m_key; }
    bool live() const { return m_live; }
    qint64 sequence() const { return m_sequence; }
    const std::optional<TradingExecutionFrame> &lastExecution() const { return m_lastExecution; }
    const std::optional<QDateTime> &renewalDue() const { return m_renewalDue; }
    // What the worker has read so far: frames passed over for a newer accepted quote of the same
    // run, and the most text that waited for it at once.
    struct ReadCounts {
        qint64 coalesced = 0;
        qint64 mostWaitingChars = 0;
    };
    ReadCounts readCounts() const;

    // The pipe's one lifecycle observer operation.
    void lifecycleChanged(AppLifecycleState state);

Q_SIGNALS:
    // An accepted quote whose time is fresh; one record for all watchers.
    void quote(const dez::TradingQuoteFrame &frame);
    // An accepted execution.
    void execution(const dez::TradingExecutionFrame &frame);
    // Whether quotes are live: false after each connect and at every ping tick while quotes
    // stay stale (so it repeats), true with the first fresh quote.
    void connectedChanged(bool connected);
    void disposedFor(dez::QuotePipe *pipe);

private:
    QCoro::Task<bool> openConnection() override;
    void keepConnection() override;
    void discardConnection() override;
    void dropConnection() override;
    bool connectionInUse() const override { return bool(m_connection); }
    void started() override;
    void disposing() override;

    void receive(const QString &text, qint64 epoch);
    void handOver();
    void handleDecoded(const TradingFrame &decoded);
    void pingTick();
    QCoro::Task<> renew(qint64 epoch);
    void giveState(bool connected);
    QDateTime correctedNow() const;

    Opener m_opener;
    GrantReader m_grantReader;
    QuoteStreamKey m_key;
    QuoteStreamTiming m_timing;
    QuoteHubKind m_kind;
    std::optional<TradingExecutionFrame> m_lastExecution;
    qint64 m_sequence = 0;
    std::optional<QDateTime> m_renewalDue;
    bool m_renewing = false;
    // Long frames are read on a worker; the screens get what it read once per frame of the screen.
    std::shared_ptr<QuoteReader> m_reader;
    QTimer m_handOver;
    QuoteConnectionHandle m_connection;
    QuoteConnectionHandle m_opened; // open, not yet kept
    QTimer m_ping;
    std::optional<qint64> m_lastQuoteMs;
    bool m_live = false;
};

// One watcher of a pipe. Destroying it leaves the stream; the last to leave closes the socket.
class QuoteWatch : public StreamWatch {
    Q_OBJECT
public:
    // Without a pipe the stream has already ended.
    explicit QuoteWatch(QuotePipe *pipe);

Q_SIGNALS:
    // The pipe's records, shared by every watcher: read them, never keep a reference into them.
    void quote(const dez::TradingQuoteFrame &frame);
    void execution(const dez::TradingExecutionFrame &frame);
    void connectedChanged(bool connected);
};

// The quote and execution pipes of one server client, one per watched login, server,
// instrument and symbol.
class TradingQuoteHub : public QObject {
    Q_OBJECT
public:
    using Opener = QuotePipe::Opener;
    using GrantReader = QuotePipe::GrantReader;

    TradingQuoteHub(Opener opener, GrantReader grantReader, QuoteStreamTiming timing = {},
                    QuoteHubKind kind = QuoteHubKind::workspace, QObject *parent = nullptr);
    ~TradingQuoteHub() override;

    // A watcher of the accepted frames and live states of those four values; the pipe is made on
    // the first watch and opens its socket at once.
    std::unique_ptr<QuoteWatch> watch(const QString &instrument, const QString &login, const QString &server,
                                      const QString &symbol);
    // The last accepted execution frame of that pipe; none without a pipe or before one.
    std::optional<TradingExecutionFrame> latestExecution(const QString &login, const QString &server, const QString &instrument,
                                               const QString &symbol) const;
    // Ends every pipe; their watchers see the stream end. Only the first call acts.
    void dispose();
    bool disposed() const { return m_disposed; }

    QuotePipe *pipe(const QString &instrument, const QString &login, const QString &server, const QString &symbol) const;
    int pipeCount() const { return int(m_pipes.size()); }

private:
    Opener m_opener;
    GrantReader m_grantReader;
    QuoteStreamTiming m_timing;
    QuoteHubKind m_kind;
    bool m_disposed = false;
    QHash<QString, QPointer<QuotePipe>> m_pipes;
};

// The opener and grant reader of a server client's trading stream; the execution-only channel
// when asked.
QuotePipe::Opener tradingStreamOpener(DezApi *api, bool executionOnly);
QuotePipe::GrantReader tradingStreamGrants(DezApi *api, bool executionOnly);

// The quote hub of a server client, made on first use; it goes with the client.
TradingQuoteHub *tradingQuotes(DezApi *api);
// The execution-only hub of a server client, made on first use; it goes with the client.
TradingQuoteHub *tradingActivity(DezApi *api);
// Closes the client's command channel and disposes both of its hubs; the next call makes new ones.
void resetTradingQuotes(DezApi *api);

} // namespace dez
