/*
 * Turns the terminal page state into a painted chart, and mouse, wheel, touch and touchpad input
 * back into changes of that state. Gesture handlers do not change the painter: they set zoom,
 * scroll offset or crosshair on the state, whose viewChanged signal leads to rebuild(), which
 * makes a new painter and asks for a repaint if the picture differs. Mouse and one-finger touch
 * share press(), dragTo() and release(); both kinds of pinch share pinch(). The free functions
 * that read the chart's data need state.chart() to be set, which rebuild() checks first.
 */
#include "kelvaro_dez_next/terminal/chart_canvas.h"

#include "kelvaro_dez_next/terminal/compact_terminal_page_state.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QJsonArray>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <cmath>

namespace dez::terminal {

namespace {
constexpr quint32 kGrey = 0xFF6A6D78;
constexpr double kSlop = 8; // movement that turns a press into a drag

QJsonArray layers(const TerminalPageState &state, const QJsonValue &list, QStringView field)
{
    QJsonArray kept;
    for (const QJsonObject &item : objects(list)) {
        if (visibleLayer(state, textValue(item.value(field), QString())))
            kept.append(item);
    }
    return kept;
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
} // namespace

bool visibleLayer(QStringView name, bool kelvaroShown, bool velmoraShown)
{
    // The prefixes are tried in this order and the first match decides. A name that matches none
    // of them, an empty one included, falls through to the Kelvaro switch.
    if (name.startsWith(u"custom:"))
        return false;
    if (name.startsWith(u"velmora"))
        return velmoraShown;
    if (name.startsWith(u"strategy") || name.startsWith(u"trade") || name.startsWith(u"reviewOrders"))
        return true;
    return kelvaroShown;
}

bool visibleLayer(const TerminalPageState &state, QStringView name)
{
    return visibleLayer(name, state.kelvaroVisible() && state.kelvaroEnabled(),
                        state.velmoraVisible() && state.velmoraEnabled());
}

QJsonObject shownLayers(const TerminalPageState &state)
{
    QJsonObject chart = state.chart()->data();
    chart.remove(QStringLiteral("overlays"));
    chart.insert(QStringLiteral("shapes"), layers(state, chart.value(u"shapes"), u"group"));
    return chart;
}

QList<dez::ChartOverlay> shownOverlays(const TerminalPageState &state)
{
    const QList<dez::ChartOverlay> &all = state.chart()->overlays();
    const bool kelvaro = state.kelvaroVisible() && state.kelvaroEnabled();
    const bool velmora = state.velmoraVisible() && state.velmoraEnabled();
    QList<dez::ChartOverlay> shown;
    shown.reserve(all.size());
    for (const dez::ChartOverlay &overlay : all) {
        if (visibleLayer(overlay.key, kelvaro, velmora))
            shown.append(overlay);
    }
    // Every layer shown: the frame's own list, shared.
    return shown.size() == all.size() ? all : shown;
}

NativeChartPainter chartPainter(const TerminalPageState &state, QSizeF size, QJsonObject shown,
                                QList<dez::ChartOverlay> overlays)
{
    const ChartFrame &frame = *state.chart();
    QJsonObject studies;
    studies.insert(QStringLiteral("kelvaro"), state.kelvaroSettings());
    studies.insert(QStringLiteral("velmora"), state.velmoraSettings());
    studies.insert(QStringLiteral("kelvaroEnabled"), state.kelvaroVisible() && state.kelvaroEnabled());
    studies.insert(QStringLiteral("velmoraEnabled"), state.velmoraVisible() && state.velmoraEnabled());
    const bool threeDecimals = state.instrument() == u"XAU_USD" || state.instrument() == u"USD_JPY";
    QList<QJsonObject> positions;
    if (state.state()) {
        for (const QJsonObject &position : objects(state.state()->trading().value(u"positions"))) {
            if (position.value(u"symbol") == QJsonValue(state.state()->symbol()))
                positions.append(position);
        }
    }
    return NativeChartPainter(ChartGeometry(frame.bars(), size, state.visibleBars(), state.rightOffset()),
                              std::move(shown), std::move(overlays), std::move(studies), state.crosshair(),
                              threeDecimals ? 3 : 5,
                              std::move(positions));
}

ChartCanvas::ChartCanvas(TerminalPageState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_placeholder(new DezText(QString(), TextStyle{13, 400}, this))
    , m_longPress(new QTimer(this))
{
    setObjectName(QStringLiteral("native-terminal-chart"));
    // Without mouse tracking, moves arrive only while a button is held, and hovering would show no
    // crosshair.
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_placeholder->setColour(QColor::fromRgba(kGrey));
    m_placeholder->setAlignment(Qt::AlignCenter);
    column->addWidget(m_placeholder, 1, Qt::AlignCenter);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_crosshairMode = true;
        m_state->setCrosshair(m_pressedAt);
    });
    connect(m_state, &TerminalPageState::viewChanged, this, &ChartCanvas::rebuild);
    rebuild();
}

void ChartCanvas::rebuild()
{
    if (!m_state->chart()) {
        m_placeholder->setText(m_state->chartError() ? QStringLiteral("Chart unavailable. Refresh to try again.")
                                                     : QStringLiteral("Loading completed chart history\u2026"));
        m_placeholder->show();
        // The first call after a chart goes away repaints; later calls without a chart find no
        // painter and leave the counter alone.
        if (m_painter) {
            m_painter.reset();
            ++m_repaints;
            update();
        }
        return;
    }
    m_placeholder->hide();
    const Shown key{m_state->chart()->bars(), m_state->kelvaroVisible() && m_state->kelvaroEnabled(),
                    m_state->velmoraVisible() && m_state->velmoraEnabled(), {}};
    // Compares the bar lists by the address of their shared data, not by content, which costs the
    // same at any length. While the frame and both switches stay the same, the filtered layers are
    // reused, so zooming or scrolling does not filter them again.
    if (key.frame.constData() != m_shown.frame.constData() || key.kelvaro != m_shown.kelvaro
        || key.velmora != m_shown.velmora) {
        m_shown = key;
        m_shown.chart = shownLayers(*m_state);
        m_shown.overlays = shownOverlays(*m_state);
    }
    NativeChartPainter next = chartPainter(*m_state, QSizeF(size()), m_shown.chart, m_shown.overlays);
    // The comparison needs the old painter, so it comes before the move. The new one is kept even
    // when nothing is repainted, so that gestures read the current geometry.
    const bool differs = !m_painter || next.shouldRepaint(*m_painter);
    m_painter = std::move(next);
    if (differs) {
        ++m_repaints;
        update();
    }
}

// isHidden() asks about the label's own flag, not whether the page is on screen, so the sentence
// can be read before the window is shown.
QString ChartCanvas::placeholder() const { return m_placeholder->isHidden() ? QString() : m_placeholder->text(); }

void ChartCanvas::paintEvent(QPaintEvent *)
{
    if (!m_painter)
        return;
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), 10, 10);
    canvas.setClipPath(corners);
    m_paintCache.paint(canvas, *m_painter, QSizeF(size()), devicePixelRatioF());
}

void ChartCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void ChartCanvas::wheelEvent(QWheelEvent *event)
{
    // Scrolling down (the wheel towards the member) zooms out; no vertical movement zooms in.
    const bool down = event->angleDelta().y() < 0;
    // The factors apply to what is visible now: from 90 bars, a step down asks for 100.8 and a
    // step up for 79.2.
    m_state->setVisibleBars(m_state->visibleBars() * (down ? 1.12 : 0.88));
    event->accept();
}

void ChartCanvas::press(QPointF at)
{
    m_state->setScaleStartBars(m_state->visibleBars());
    m_last = at;
    m_pressedAt = at;
    m_crosshairMode = false;
    m_longPress->start();
}

void ChartCanvas::dragTo(QPointF at)
{
    if (!m_last)
        return;
    if (m_crosshairMode) {
        m_state->setCrosshair(at);
        return;
    }
    // While the long press may still come, movement under 8 pixels is ignored and m_last stays at
    // the press, so the first scroll covers the whole way since then. Reaching 8 pixels stops the
    // timer, and the press can no longer turn into a crosshair.
    if (m_longPress->isActive() && distance(at, m_pressedAt) < kSlop)
        return;
    m_longPress->stop();
    if (!m_painter)
        return;
    // Dragging to the right brings older bars in.
    const double moved = (at.x() - m_last->x()) / m_painter->geometry().step();
    const double most = ChartGeometry::maximumOffset(m_state->chart()->bars().size(), QSizeF(size()), m_state->visibleBars());
    // With a step of 8 pixels, 20 pixels to the right add 2.5 bars to the offset. The clamp holds
    // it between 0 and the maximum offset; m_last moves on even at a limit, so turning back
    // scrolls at once.
    m_state->setRightOffset(std::clamp(m_state->rightOffset() + moved, 0.0, most));
    m_last = at;
}

void ChartCanvas::release()
{
    m_longPress->stop();
    m_last.reset();
    if (m_crosshairMode) {
        m_crosshairMode = false;
        m_state->setCrosshair(std::nullopt);
    }
}

void ChartCanvas::pinch(double scale)
{
    // Scales the count stored when the gesture began, not the current one, so repeated updates do
    // not compound: from 90 bars, fingers going from 100 to 150 pixels apart give a scale of 1.5
    // and 60 bars. Zero, negative, infinite or NaN scales are ignored.
    if (scale > 0 && std::isfinite(scale))
        m_state->setVisibleBars(m_state->scaleStartBars() / scale);
}

void ChartCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    press(event->position());
}

void ChartCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->position());
    else
        m_state->setCrosshair(event->position());
}

void ChartCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        release();
}

void ChartCanvas::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // A gesture in progress keeps its crosshair when the pointer leaves; release() clears it.
    if (!m_last)
        m_state->setCrosshair(std::nullopt);
}

bool ChartCanvas::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *touch = static_cast<QTouchEvent *>(event);
        const QList<QEventPoint> &points = touch->points();
        if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel) {
            release();
            m_pinchStart = 0;
        } else if (points.size() >= 2) {
            m_longPress->stop();
            const double apart = distance(points[0].position(), points[1].position());
            // Zero marks that no pinch is under way. The first event with two fingers only records
            // their distance and the visible bars; scaling starts with the next one.
            if (m_pinchStart <= 0) {
                m_pinchStart = apart;
                m_state->setScaleStartBars(m_state->visibleBars());
            } else {
                pinch(apart / m_pinchStart);
            }
            // The pair's middle is where a one-finger drag would go on from.
            m_last = (points[0].position() + points[1].position()) / 2;
        } else if (!points.isEmpty()) {
            if (event->type() == QEvent::TouchBegin)
                press(points[0].position());
            else if (m_pinchStart > 0) {
                // One finger lifted: the other goes on as a drag.
                m_pinchStart = 0;
                // Restarting from the remaining finger avoids a jump by the distance between it
                // and the middle of the pair.
                m_last = points[0].position();
            } else {
                dragTo(points[0].position());
            }
        }
        // An accepted touch is not delivered again as synthesised mouse events, which would run
        // the same handlers twice.
        event->accept();
        return true;
    }
    case QEvent::NativeGesture: {
        // A touchpad pinch: its steps add up to the gesture's scale.
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            m_gestureScale = 1;
            m_state->setScaleStartBars(m_state->visibleBars());
            break;
        case Qt::ZoomNativeGesture:
            // The steps multiply: two of 0.1 give 1.21, so 90 bars become about 74. The floor of
            // 0.01 keeps the scale above zero; from zero, later steps could not raise it again.
            m_gestureScale = std::max(m_gestureScale * (1 + gesture->value()), 0.01);
            pinch(m_gestureScale);
            break;
        default:
            break;
        }
        event->accept();
        return true;
    }
    default:
        // The base class hands the other events to the mouse, wheel, paint and resize handlers
        // above.
        return QWidget::event(event);
    }
}

} // namespace dez::terminal

#include "moc_chart_canvas.cpp"
