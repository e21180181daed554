#pragma once

#include "kelvaro_workspace/core/order_flow/flow_series.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace dez::flow {

class FlowCursor;
class OrderFlowController;

// The cumulative delta of the bars in view, as small candles or one line, on the chart's time axis.
class CvdPainter {
public:
    struct Inputs {
        const FlowSeries *series = nullptr;
        std::optional<FlowViewport> viewport;
        QColor text;
        QColor buy;
        QColor sell;
        QJsonObject snapshot;
        int barsRevision = 0;
        bool utc = false;
    };
    explicit CvdPainter(Inputs inputs) : m_in(std::move(inputs)) {}
    void paint(QPainter &canvas, QSizeF size, std::optional<double> cursor) const;
    bool shouldRepaint(const CvdPainter &previous) const;

private:
    Inputs m_in;
};

// How much heavier the resting bids are than the asks near the price, over the chart's time axis.
class ImbalancePainter {
public:
    struct Inputs {
        QList<QPair<qint64, double>> points; // oldest first, -1..+1
        // From the first bar of the snapshot to the end of its last; the time axis without a viewport.
        std::optional<std::pair<double, double>> barSpan;
        QColor text;
        QColor buy;
        QColor sell;
        QJsonObject snapshot;
        std::optional<FlowViewport> viewport;
    };
    explicit ImbalancePainter(Inputs inputs) : m_in(std::move(inputs)) {}
    void paint(QPainter &canvas, QSizeF size, std::optional<double> cursor) const;
    bool shouldRepaint(const ImbalancePainter &previous) const;

private:
    Inputs m_in;
};

// One strip under the main chart: rebuilt on every viewport change and controller notification,
// repainted on every cursor move.
class FlowStrip : public QWidget {
    Q_OBJECT
public:
    // The page gives the strip its height.
    FlowStrip(OrderFlowController *controller, FlowCursor *cursor, QWidget *parent = nullptr);

protected:
    // A hidden strip computes nothing: it rebuilds when it shows again.
    void refresh();
    void showEvent(QShowEvent *event) override;
    virtual void rebuild() = 0;
    OrderFlowController *controller() const { return m_controller; }
    std::optional<double> cursorTime() const;

    QPointer<OrderFlowController> m_controller;
    QPointer<FlowCursor> m_cursor;
};

class FlowCvd : public FlowStrip {
    Q_OBJECT
public:
    FlowCvd(OrderFlowController *controller, FlowCursor *cursor, QWidget *parent = nullptr);
    const CvdPainter *painter() const { return m_painter.get(); }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<CvdPainter> m_painter;
};

class FlowImbalance : public FlowStrip {
    Q_OBJECT
public:
    FlowImbalance(OrderFlowController *controller, FlowCursor *cursor, QWidget *parent = nullptr);
    const ImbalancePainter *painter() const { return m_painter.get(); }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<ImbalancePainter> m_painter;
};

} // namespace dez::flow
