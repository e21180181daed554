#pragma once

#include "kelvaro_workspace/core/base/dez_session.h"
#include "kelvaro_workspace/core/order_flow/flow_frame_reader.h"
#include "kelvaro_workspace/core/order_flow/flow_hunt_study.h"
#include "kelvaro_workspace/core/order_flow/flow_large_trade_watch.h"
#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/flow_series.h"
#include "kelvaro_workspace/core/order_flow/flow_settings.h"
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/flow_time.h"
#include "kelvaro_workspace/core/order_flow/flow_walls.h"
#include "kelvaro_workspace/core/order_flow/flow_zone_memory.h"
#include "kelvaro_workspace/core/order_flow/order_flow_server.h"
#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

class QWebSocket;

namespace dez::flow {

// The data side of one order-flow chart: checks access, holds the order-flow socket (ping on
// silence, capped back-off, restriction), takes in the frames of both protocol versions, asks the
// server for the view the chart needs, and builds the series. Everything runs on the UI thread.
class OrderFlowController : public QObject {
    Q_OBJECT
public:
    static const QString kInstrument;
    static constexpr qsizetype kFrameLimit = 2000000;
    // A protocol-1 heat list with more price levels than this is read in a worker.
    static constexpr qsizetype kHeatLevelsOnThread = 100000;

    using CheckAccess = std::function<QCoro::Task<bool>()>;
    using OpenStream = std::function<QCoro::Task<std::unique_ptr<QWebSocket>>()>;
    using SessionCurrent = std::function<bool()>;
    // The present session of the server client, none when signed out.
    using PresentSession = std::function<std::optional<DezSession>()>;

    // Nothing is read, opened or timed until start. A null time base means Qt's timers.
    OrderFlowController(CheckAccess checkAccess, OpenStream openStream, std::shared_ptr<FlowPreferences> preferences,
                        SessionCurrent sessionCurrent, std::shared_ptr<FlowTimeBase> time = {},
                        QObject *parent = nullptr);
    ~OrderFlowController() override;

    // The controller of the signed-in member's chart; its settings file is named by workspace.
    static std::unique_ptr<OrderFlowController> member(std::shared_ptr<OrderFlowServer> server,
                                                       PresentSession presentSession, QString workspace,
                                                       std::shared_ptr<FlowTimeBase> time = {});

    // The collaborators, which the small linked charts share with the main one.
    const CheckAccess &checkAccess() const { return m_checkAccess; }
    const OpenStream &openStream() const { return m_openStream; }
    const SessionCurrent &sessionCurrent() const { return m_sessionCurrent; }

    FlowSettings &settings() { return m_settings; }
    const FlowSettings &settings() const { return m_settings; }
    // The merged snapshot. Its protocol-2 bars are not in it: the series holds them as read, and
    // snapshotBars() gives them as payload objects.
    const std::optional<QJsonObject> &snapshot() const { return m_snapshot; }
    // The snapshot's strong levels, read anew each time with how their text wrote them; the
    // unavailable context without a snapshot.
    FlowStrongContext strongContext() const;
    // The snapshot's bar list: the protocol-1 document's own, else the payload objects of the
    // series' window, decoded at this first asking. The screen reads the series instead.
    QJsonArray snapshotBars() const;
    // The start times of those bars, in order, without reading their payloads.
    QList<double> snapshotBarTimes() const;
    const QJsonObject &access() const { return m_access; }
    const QString &state() const { return m_state; }
    const QString &dataMode() const { return m_dataMode; }
    const std::optional<QString> &message() const { return m_message; }
    // The clock and timers the controller runs on; the screens over it time their own waits on them.
    const std::shared_ptr<FlowTimeBase> &time() const { return m_time; }
    const FlowSeries &series() const { return m_series; }
    const std::optional<FlowViewport> &viewport() const { return m_viewport; }
    void setViewport(std::optional<FlowViewport> viewport);
    std::optional<qint64> pinnedTo() const { return m_pinnedTo; }
    void setPinnedTo(std::optional<qint64> at) { m_pinnedTo = at; }
    std::optional<int> viewBarCount() const { return m_viewBarCount; }
    void setViewBarCount(std::optional<int> count) { m_viewBarCount = count; }
    std::optional<int> viewPriceRows() const { return m_viewPriceRows; }
    void setViewPriceRows(std::optional<int> rows) { m_viewPriceRows = rows; }
    bool viewRows() const { return m_viewRows; }
    void setViewRows(bool rows) { m_viewRows = rows; }
    int viewHeatColumns() const { return m_viewHeatColumns; }
    void setViewHeatColumns(int columns) { m_viewHeatColumns = columns; }
    int viewportRevision() const { return m_viewportRevision; }
    int priceRevision() const { return m_priceRevision; }
    bool isDisposed() const { return m_disposed; }
    // The bubble size in quantity steps from which the chart draws a bubble as large.
    double largeBubble() const { return m_largeBubble; }
    // The walls of resting liquidity at the pinned time, or at the live edge; worked out again only
    // when the series or the pin changed.
    const QList<FlowWall> &walls() const;
    // The stop-hunt study of the bars before the pin (or of all of them), with the remembered
    // areas when set-ups are on; worked out again only when its inputs changed.
    const FlowHuntStudy &hunt() const;
    // The remembered area in which the stops of a zone of this study were taken.
    std::optional<FlowZoneArea> zoneAreaOf(const FlowStopZone &zone, const FlowHuntStudy &study) const;
    QList<FlowZoneArea> zoneAreas() const { return m_zoneMemory.areas(); }
    bool isBusy() const { return m_busy; }

    // The time-and-sales rows, frozen while paused.
    QList<QJsonObject> tape() const;
    bool tapePaused() const { return m_tapePaused; }
    void toggleTape();
    const QList<FlowLargeTrade> &largeTrades() const { return m_largeTrades.trades(); }
    // Raised by each new large trade seen while alerting; the screen compares it with its own copy.
    int largeTradeAlerts() const { return m_largeTrades.alerts(); }
    // False within 30 s of the last alert sound on the device clock; otherwise records it.
    bool takeAlertSound();
    const std::optional<FlowBigTrade> &shownTrade() const { return m_shownTrade; }
    std::optional<double> shownPrice() const { return m_shownPrice; }

    // Chart actions of the screen.
    void setLargeTrade(double size);
    void setBubbleLarge(double size);
    void setTimeframe(qint64 milliseconds);
    void preset(const QString &name);
    void applyView(const QString &name);
    void reset();
    void live();
    void recenterChart();
    void showTrade(const FlowBigTrade &trade);
    void showPrice(double price);

    QCoro::Task<> start();
    bool applyAccess(const QJsonObject &answer);
    QString accessMessage() const;
    QCoro::Task<> connect();
    QCoro::Task<> refreshAccess();
    void restrict(std::optional<QString> message = std::nullopt);
    void checkQuiet();
    // Fails when the frame's payload cannot be applied.
    void accept(const QJsonObject &frame);
    // The same for a frame's text as the socket gives it; an unreadable text shows its sentence.
    void acceptText(const QString &text);
    void requestView();

    QString dataState() const;
    bool isRecent(qint64 at) const;
    // The server's present time in epoch milliseconds, as the data tells it.
    qint64 serverNow() const;

    void changed(bool query = true);
    QCoro::Task<> save();
    void dispose();

Q_SIGNALS:
    // Every change of the observable state.
    void updated();
    void viewportChanged();

private:
    void notify();
    void installSocket(std::unique_ptr<QWebSocket> socket);
    void dropSocket();
    void onMessage(QWebSocket *socket, const QString &text);
    void onUnreadable(QWebSocket *socket);
    void takeText(QWebSocket *socket, const QString &text);
    void unreadable(QWebSocket *socket);
    void onSocketEnd(QWebSocket *socket);
    void scheduleRetry();
    void tick();
    bool canSend() const;
    void send(const QString &text);
    void sendView();
    void acceptV1(const QString &type, const QJsonObject &frame);
    bool admitted();
    void acceptV2(const QString &type, const QJsonObject &frame);
    void acceptRead(FlowFrame frame);
    template<typename Apply>
    void takeV2(const QString &type, const FlowFrameHead &frame, const QJsonObject &data, const FlowTapeRead *tape,
                bool mayFail, Apply apply);
    bool instrumentRefused();
    static QCoro::Task<> applyV1Aside(QPointer<OrderFlowController> self, QJsonObject data, qint64 heatGroup,
                                      QJsonObject frame, quint64 generation);
    void takeWaitingFrames();
    void dropAside();
    void accepted(qint64 sequence, const QJsonValue &mode);
    // Quantity steps per XAU of the present snapshot, read again only when its instrument changed.
    double quantityUnits() const;
    void scanLargeTrades(bool silent);
    void takeLargeBubble();
    // The chart must move: to the live edge, or to the pin.
    void moveChart(bool query);
    void saveSoon();

    CheckAccess m_checkAccess;
    OpenStream m_openStream;
    std::shared_ptr<FlowPreferences> m_preferences;
    SessionCurrent m_sessionCurrent;
    std::shared_ptr<FlowTimeBase> m_time;

    FlowSettings m_settings;
    std::optional<QJsonObject> m_snapshot;
    FlowFrameReader m_frameReader;
    QJsonObject m_access;
    QString m_state = QStringLiteral("loading");
    QString m_dataMode;
    std::optional<QString> m_message;
    FlowSeries m_series;
    std::optional<FlowViewport> m_viewport;
    std::optional<qint64> m_pinnedTo;
    std::optional<int> m_viewBarCount;
    std::optional<int> m_viewPriceRows;
    bool m_viewRows = true;
    int m_viewHeatColumns = 360;
    int m_viewportRevision = 0;
    int m_priceRevision = 0;

    double m_largeBubble = std::numeric_limits<double>::infinity();
    struct WallsKey {
        int heatRevision = -1;
        int revision = -1;
        std::optional<qint64> pinnedTo;
        friend bool operator==(const WallsKey &, const WallsKey &) = default;
    };
    mutable WallsKey m_wallsKey;
    mutable QList<FlowWall> m_walls;
    struct HuntKey {
        int revision = 0;
        std::optional<qint64> pinnedBar;
        double largeBubble = 0;
        bool setups = false;
        int areas = 0;
        friend bool operator==(const HuntKey &, const HuntKey &) = default;
    };
    mutable std::optional<HuntKey> m_huntKey;
    mutable std::shared_ptr<const FlowHuntStudy> m_hunt = FlowHuntStudy::empty();

    bool m_tapePaused = false;
    QList<QJsonObject> m_frozenTape;
    std::optional<FlowBigTrade> m_shownTrade;
    std::optional<double> m_shownPrice;
    FlowLargeTradeWatch m_largeTrades;
    // The prints of the snapshot's tape, read once; none when they must be read again.
    std::optional<QList<FlowTapePrint>> m_tapePrints;
    mutable std::optional<std::pair<QJsonValue, double>> m_units;
    // Whether m_units holds the snapshot's instrument as it stands, without comparing the two.
    mutable bool m_unitsCurrent = false;
    FlowZoneMemory m_zoneMemory;

    bool m_disposed = false;
    bool m_busy = false;
    QWebSocket *m_socket = nullptr;
    qint64 m_lastSequence = 0;
    int m_attempts = 0;
    bool m_pingSent = false;
    FlowStopwatch m_frameClock;
    FlowStopwatch m_quietClock;
    FlowStopwatch m_accessClock;
    std::optional<qint64> m_accessBudget;
    FlowTimer m_accessTimer;
    FlowTimer m_reconnectTimer;
    FlowTimer m_ticker;
    FlowTimer m_saveTimer;
    FlowTimer m_viewTimer;
    WriteChain m_saveChain;
    // While a large heat list is read aside, later frames wait here, so they apply in order.
    bool m_aside = false;
    quint64 m_asideGeneration = 0;
    QList<std::pair<QJsonObject, JsonNumberTokens>> m_waitingFrames; // with how each wrote its levels
    // How the text of the frame being taken wrote its strong levels' numbers, and how the text
    // that gave the snapshot its levels did: Qt's readers keep 12.0 as 12, which the levels refuse.
    JsonNumberTokens m_incomingLevels;
    JsonNumberTokens m_levelsWritten;
};

} // namespace dez::flow
