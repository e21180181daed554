#pragma once

#include "kelvaro_dez_next/terminal/chart_painter.h"

#include <QPointF>
#include <QWidget>

#include <optional>

class QTimer;

namespace dez {
class DezText;
}

namespace dez::terminal {

class TerminalPageState;

// Whether a named layer of the frame is drawn: "custom:" layers never; Velmora layers while that
// study is shown and on the chart; strategy, trade and review-order layers always; any other
// layer belongs to the Kelvaro Concept study and follows its two flags.
// A study counts as shown while it is both shown and on the chart.
bool visibleLayer(QStringView name, bool kelvaroShown, bool velmoraShown);
bool visibleLayer(const TerminalPageState &state, QStringView name);
// The frame's data with only the shapes (by "group") that are drawn, and without its overlays,
// which the painter takes as they were read when the frame arrived.
QJsonObject shownLayers(const TerminalPageState &state);
// The frame's overlays that are drawn (by "key").
QList<dez::ChartOverlay> shownOverlays(const TerminalPageState &state);
// What the painter gets of the page: the shown layers, the study switches, the positions in the
// terminal's symbol and the market's decimals.
NativeChartPainter chartPainter(const TerminalPageState &state, QSizeF size, QJsonObject shown,
                                QList<dez::ChartOverlay> overlays);

// The chart view of the terminal page: paints the current frame through a new painter on every
// layout (a crosshair move over the picture it kept) and answers the member's gestures (wheel and
// pinch zoom, drag to scroll, hover and long press for the crosshair). Without a chart it shows a
// short sentence instead.
class ChartCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit ChartCanvas(TerminalPageState *state, QWidget *parent = nullptr);

    // A new painter from the page state; repaints only when the picture may differ.
    void rebuild();
    const std::optional<NativeChartPainter> &painter() const { return m_painter; }
    // The sentence shown while there is no chart, else empty.
    QString placeholder() const;
    // How many times the picture was asked to repaint.
    int repaints() const { return m_repaints; }
    // The labels and the picture beneath the crosshair kept between paints.
    const ChartPaintCache &paintCache() const { return m_paintCache; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void press(QPointF at);
    void dragTo(QPointF at);
    void release();
    void pinch(double scale);

    TerminalPageState *m_state;
    std::optional<NativeChartPainter> m_painter;
    DezText *m_placeholder;
    QTimer *m_longPress;
    std::optional<QPointF> m_last; // the focal point of the gesture in progress
    QPointF m_pressedAt;
    double m_pinchStart = 0;       // distance between the first two fingers when they met
    double m_gestureScale = 1;     // a touchpad pinch's scale so far
    bool m_crosshairMode = false;  // a long press holds the crosshair until it ends
    // The shown layers of the last frame: a pointer move must not filter 15,000 overlays again.
    // The frame's bar list is held, so a new frame can never share its address.
    struct Shown {
        QList<Bar> frame;
        bool kelvaro = false;
        bool velmora = false;
        QJsonObject chart;
        QList<dez::ChartOverlay> overlays;
    };
    Shown m_shown;
    ChartPaintCache m_paintCache;
    int m_repaints = 0;
};

} // namespace dez::terminal
