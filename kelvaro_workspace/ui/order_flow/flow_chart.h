#pragma once

#include "kelvaro_workspace/core/order_flow/flow_lasting_walls.h"
#include "kelvaro_workspace/core/order_flow/flow_layout.h"
#include "kelvaro_workspace/core/order_flow/flow_settings.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"

#include <QImage>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QGestureEvent;
class QNativeGestureEvent;

namespace dez::flow {

class FlowCursor;
class FlowPainter;
class OrderFlowController;
struct FlowHeatImage;

// The interactive order-flow chart: follows the newest bar or stays pinned to older ones, pans and
// zooms in time, stretches and pans its price axis, keeps the crosshair and writes the time under the
// pointer into the shared cursor, and asks its controller for the bars its width needs. A linked
// small chart is compact and may show a fixed time range in a mode of its own.
class FlowChart : public QWidget {
    Q_OBJECT
    // Read by tools that look at the running program from outside (the tour).
    Q_PROPERTY(QString mode READ mode)
public:
    static constexpr double kPriceStrip = 64;

    // cursor may be null (no chart reads this one's time); range is (from, to) in epoch ms.
    explicit FlowChart(OrderFlowController *controller, FlowCursor *cursor = nullptr, bool compact = false,
                       std::optional<QString> mode = std::nullopt,
                       std::optional<std::pair<double, double>> range = std::nullopt, QWidget *parent = nullptr);
    ~FlowChart() override;

    // The layout of the last build, none before the first snapshot.
    const std::optional<FlowLayout> &layout() const { return m_layout; }
    void rebuild();
    // Its controller changed: builds again only when something the chart draws has changed, so a
    // notice that changes nothing (the controller's clock tick) draws nothing.
    void follow();
    // A linked small chart follows the page: the cursor it shares, the main mode, the linked range.
    void setView(FlowCursor *cursor, std::optional<QString> mode, std::optional<std::pair<double, double>> range);

    // The chart's own mode when given, else the settings' mode.
    QString mode() const;
    // The hunt overlay on a main heat-map chart that follows no fixed range.
    bool huntView() const;
    std::optional<QPointF> crosshair() const { return m_crosshair; }
    double priceOffset() const { return m_priceOffset; }
    double priceStretch() const { return m_priceStretch; }
    // A hash of the visual settings and the large-bubble size: the chart repaints when it changes.
    int look() const;

    double barWidthFor(double plotWidth) const;
    double depthWidthFor(double plotWidth) const;
    double liveGapFor(double plotWidth) const;
    qint64 liveRightAt(double barWidth, double plotWidth) const;
    qint64 rightAt(double barWidth, double plotWidth) const;
    void panTime(double dx, double barWidth, double plotWidth);
    void zoom(double factor, double width);
    // The pointer at a point of the chart: the crosshair there, and its time in the cursor.
    void point(QPointF position);

    // The heat image on show, none before the first one or when nothing rests in the window.
    const std::shared_ptr<const FlowHeatImage> &heatImage() const { return m_heatImage; }
    bool heatBusy() const { return m_heatBusy; }
    const QList<FlowLastingWall> &lasting() const { return m_lasting; }
    // The painter of the last build.
    const std::shared_ptr<FlowPainter> &painter() const { return m_painter; }
    // How many times the chart layer was drawn afresh rather than reused.
    int chartPaints() const { return m_chartPaints; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QList<double> fitPrices() const;
    void request(const FlowLayout &layout);
    void resetViewport();
    void leave();
    // The time at an x of the plot, without the plot's bound.
    std::optional<double> timeAt(double x) const;
    void cursorAtFocal(double x);
    void scaleStart();
    void scaleTo(double scale);
    void scaleEnd();
    void gesture(QGestureEvent *event);
    void nativeGesture(QNativeGestureEvent *event);
    void maybeHeat(const FlowLayout &layout, bool dark);
    void maybeLasting(const FlowLayout &layout);
    void buildPainter(const FlowLayout &layout, bool dark);

    QPointer<OrderFlowController> m_controller;
    QPointer<FlowCursor> m_cursor;
    bool m_compact = false;
    std::optional<QString> m_mode;
    std::optional<std::pair<double, double>> m_range;
    std::optional<FlowLayout> m_layout;
    // What the last build drew from.
    struct Drawn {
        bool snapshot = false;
        int revision = 0;
        int heatRevision = 0;
        FlowSettings settings;
        std::optional<qint64> pinnedTo;
        int priceRevision = 0;
        int viewportRevision = 0;
        double largeBubble = 0;
        std::optional<FlowBigTrade> shownTrade;
        QSize size;
        bool dark = false;
        friend bool operator==(const Drawn &, const Drawn &) = default;
    };
    Drawn drawn() const;
    std::optional<Drawn> m_drawn;
    double m_scaleStartWidth = 96;
    double m_nativeScale = 1;
    double m_priceOffset = 0;
    double m_priceStretch = 1;
    std::optional<QPointF> m_crosshair;
    int m_viewportRevision = 0;
    int m_priceRevision = 0;
    std::optional<qint64> m_lastPin;
    bool m_firstRequest = true;
    std::optional<QPointF> m_dragFrom;
    bool m_dragScale = false;
    // After a long press the pointer moves the crosshair instead of panning.
    bool m_longPress = false;

    std::shared_ptr<const FlowHeatImage> m_heatImage;
    QString m_heatKey;
    bool m_heatBusy = false;
    QList<FlowLastingWall> m_lasting;
    double m_lastingThreshold;
    QString m_lastingKey;
    std::shared_ptr<FlowPainter> m_painter;
    std::shared_ptr<FlowPainter> m_painted;
    QImage m_picture;
    int m_chartPaints = 0;
};

} // namespace dez::flow
