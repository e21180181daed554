#pragma once

#include "kelvaro_workspace/core/order_flow/flow_layout.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace dez::flow {

class OrderFlowController;

// The main order-flow chart: follows the newest bar or stays pinned to older ones, pans and zooms
// in time, and asks its controller for the bars its width needs. It paints the frame of the chart
// (background, plot and price column); the market layers are drawn over it by the flow painter.
class FlowChart : public QWidget {
    Q_OBJECT
public:
    explicit FlowChart(OrderFlowController *controller, bool compact = false, QWidget *parent = nullptr);

    // The layout of the last build.
    const std::optional<FlowLayout> &layout() const { return m_layout; }
    void rebuild();

    double barWidthFor(double plotWidth) const;
    double depthWidthFor(double plotWidth) const;
    double liveGapFor(double plotWidth) const;
    qint64 liveRightAt(double barWidth, double plotWidth) const;
    qint64 rightAt(double barWidth, double plotWidth) const;
    void panTime(double dx, double barWidth, double plotWidth);
    void zoom(double factor, double width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void request(const FlowLayout &layout);

    QPointer<OrderFlowController> m_controller;
    bool m_compact = false;
    std::optional<FlowLayout> m_layout;
    double m_priceOffset = 0;
    double m_priceStretch = 1;
    int m_priceRevision = -1;
    std::optional<qint64> m_lastPin;
    bool m_firstRequest = true;
    std::optional<QPointF> m_dragFrom;
    bool m_dragScale = false;
};

} // namespace dez::flow
