#pragma once

#include "kelvaro_workspace/core/server/dez_socket_opener.h"
#include "kelvaro_workspace/core/server/stream_pipe.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace dez {

class DezApi;

// The bid and ask of one instrument at one time, from the chart-price stream.
struct ChartPriceTick {
    QString instrument;
    double bid = 0;
    double ask = 0;
    double time = 0; // seconds since 1970 UTC, with the microseconds as a fraction

    // A tick from a decoded "price" frame of the instrument's stream, or none.
    static std::optional<ChartPriceTick> read(const QJsonObject &frame, const QString &instrument);
    friend bool operator==(const ChartPriceTick &, const ChartPriceTick &) = default;
};

// Seconds since 1970 UTC of an ISO 8601 time text of at most 40 characters, or none.
std::optional<double> chartPriceTime(const QJsonValue &value);

// The waits of a pipe. Tests shrink them; the system uses the defaults.
struct ChartPriceTiming {
    int connectLimitMs = 10000;            // a socket not open by then is a failed attempt
    int livenessMs = 5000;                 // a silent connection is dropped at the third tick
    double waitScale = 1.0;                // multiplies every retry wait
    std::function<int(int bound)> random;  // a whole number from 0 to bound - 1; the system's when empty
};

class ChartPriceWatch;

// The one socket of an instrument: open while someone listens and background reads are allowed,
// dropped after three silent liveness ticks, reopened with capped back-off.
class ChartPricePipe : public StreamPipe {
    Q_OBJECT
public:
    // Starts opening the instrument's socket (see DezSocketOpener); throws when it may not.
    using Connect = std::function<std::unique_ptr<QWebSocket>(const QString &instrument)>;

    static constexpr int kLongestFrame = 2000;

    ChartPricePipe(Connect connect, QString instrument, ChartPriceTiming timing, bool allowed,
                   QObject *parent = nullptr);
    ~ChartPricePipe() override;

    const QString &instrument() const { return m_instrument; }
    int attempts() const { return int(StreamPipe::attempts()); }
    // Liveness ticks since the connection was last heard from.
    int misses() const { return m_misses; }

    // Whether background reads are allowed in the present lifecycle state: closing without a retry
    // when they stop, connecting at once when they start again.
    void setAllowed(bool allowed);

Q_SIGNALS:
    void tick(const dez::ChartPriceTick &tick);
    void disposedFor(const QString &instrument);

private:
    QCoro::Task<bool> openConnection() override;
    void keepConnection() override;
    void discardConnection() override;
    void dropConnection() override;
    bool connectionInUse() const override { return bool(m_socket); }
    void disposing() override;

    void listen(QWebSocket *socket, qint64 generation);
    void message(const QString &text);

    Connect m_connect;
    QString m_instrument;
    ChartPriceTiming m_timing;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<QWebSocket> m_opened;  // open, not yet kept
    QWebSocket *m_pending = nullptr; // opening; its frames wait in m_early until it is kept
    QStringList m_early;
    QTimer m_liveness;
    int m_misses = 0;
};

// One listener of an instrument's ticks. Destroying it leaves the stream; the last to leave
// closes the socket.
class ChartPriceWatch : public StreamWatch {
    Q_OBJECT
public:
    explicit ChartPriceWatch(ChartPricePipe *pipe);

Q_SIGNALS:
    void tick(const dez::ChartPriceTick &tick);
};

// The chart-price pipes of one server client, one per instrument.
class ChartPriceHub : public QObject {
    Q_OBJECT
public:
    using Connect = ChartPricePipe::Connect;

    explicit ChartPriceHub(Connect connect, ChartPriceTiming timing = {}, QObject *parent = nullptr);
    ~ChartPriceHub() override;

    // A listener of the instrument's ticks; the instrument's pipe is made on its first listener.
    std::unique_ptr<ChartPriceWatch> watch(const QString &instrument);
    // Ends every pipe; their listeners see the stream end.
    void dispose();

    // Follows the workspace's lifecycle rule for background reads.
    void setReadsAllowed(bool allowed);
    bool readsAllowed() const { return m_allowed; }

    ChartPricePipe *pipe(const QString &instrument) const;
    int pipeCount() const;

private:
    Connect m_connect;
    ChartPriceTiming m_timing;
    bool m_allowed = true;
    QHash<QString, QPointer<ChartPricePipe>> m_pipes;
};

// The connect function of the chart-price stream: an instrument such as "XAU_USD" only
// ("Choose a supported market." otherwise), on "/api/market/stream" with the query key "instrument".
ChartPriceHub::Connect chartPriceStreamConnect(DezSocketOpener opener);

// The hub of a server client, made on first use with that connect function; it goes with the client.
ChartPriceHub *chartPrices(QObject *api, const ChartPriceHub::Connect &connect);
// The hub of a workspace's server client: its sockets open with the client's session cookie.
ChartPriceHub *chartPrices(DezApi *api);
// Disposes the hub of a server client, if it has one, and forgets it.
void resetChartPrices(QObject *api);

} // namespace dez
