// The chart's pointer, wheel and key events: recognised here as taps, drags, long presses and
// scrolls, and handed to the chart state in chart points.

#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/base/failure.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTextEdit>
#include <QWheelEvent>

namespace dez {

namespace {
// Pointer id under which the chart state knows the mouse. The first finger of a touch borrows it,
// and touchPointer keeps the other fingers off it.
constexpr int kMousePointer = 0;

// Walks from the widget up through its parents, because focus can sit on an inner child, such as
// the line edit inside a spin box. A combo box counts only when it is editable, and a null widget
// gives false.
bool editsText(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
            || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
            || (qobject_cast<const QComboBox *>(w) && static_cast<const QComboBox *>(w)->isEditable()))
            return true;
    }
    return false;
}
} // namespace

// Builds the geometry afresh from the current bars, view and plot size on each call, so an event
// is measured against the view as it stands now. Callers must handle nullopt, which means an empty
// plot or bars that cannot be drawn.
std::optional<NativeViewGeometry> NativeChartCandidate::pointerGeometry() const
{
    const QRectF main = paneLayout().main;
    if (main.isEmpty())
        return std::nullopt;
    const NativeChartCandidateParams &params = m_state->params();
    try {
        return NativeViewGeometry(params.bars, m_state->view(), main.size(), renderingAppearance(), params.precision);
    } catch (const Failure &) {
        return std::nullopt; // the chart shows why it cannot be drawn; there is no plot to point at
    }
}

void NativeChartCandidate::pressPointer(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && beginPress(event->position()))
        event->accept();
}

// Shared by the mouse and the first finger. When it returns false nothing has changed: no press,
// no pointer sent to the state, no timer. On success m_pressAt stays in widget coordinates, since
// the drag threshold, the price scale test and the menu position are all worked out from it.
bool NativeChartCandidate::beginPress(QPointF at)
{
    const std::optional<NativeViewGeometry> geometry = pointerGeometry();
    if (!geometry || !paneLayout().main.contains(at))
        return false;
    m_press = Press::pressed;
    m_pressAt = at;
    m_state->pointerDown(kMousePointer, NativeChartCandidateState::chartPoint(canvasPoint(m_pressAt), *geometry));
    m_longPressTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    return true;
}

void NativeChartCandidate::mousePressEvent(QMouseEvent *event)
{
    pressPointer(event);
    if (!event->isAccepted())
        QWidget::mousePressEvent(event);
}

void NativeChartCandidate::startLongPress()
{
    // Only a press that has neither moved into a drag nor ended can become a long press.
    if (m_press != Press::pressed)
        return;
    // The price scale takes its own long press: its menu, as a secondary click there opens.
    if (onPriceAxis(m_pressAt)) {
        // The menu takes the pointer from here: the press ends now.
        m_press = Press::none;
        // With m_press already none, mouseReleaseEvent passes the later mouse release to QWidget,
        // so this is where the state learns that the mouse pointer is up.
        m_state->pointerUp(kMousePointer);
        showPriceScaleMenu(mapToGlobal(m_pressAt).toPoint());
        return;
    }
    const std::optional<NativeViewGeometry> geometry = pointerGeometry();
    if (!geometry)
        return;
    m_press = Press::longPress;
    m_state->longPressStart(NativeChartCandidateState::chartPoint(canvasPoint(m_pressAt), *geometry),
                            mapToGlobal(m_pressAt), *geometry);
}

void NativeChartCandidate::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    movePress(event->position(), event->globalPosition());
}

// Moves whatever m_press says is under way, for the mouse and for a lone finger alike. With no
// press it is a hover.
void NativeChartCandidate::movePress(QPointF position, QPointF global)
{
    const std::optional<NativeViewGeometry> geometry = pointerGeometry();
    // m_press is kept here, so the release still ends the gesture through endPress.
    if (!geometry) {
        m_state->setCrosshair(std::nullopt);
        return;
    }
    const QPointF at = NativeChartCandidateState::chartPoint(canvasPoint(position), *geometry);
    switch (m_press) {
    case Press::none:
        if (!paneLayout().main.contains(position)) {
            m_state->exitHover();
            return;
        }
        m_state->hover(at, *geometry);
        setCursor(m_state->cursorShape());
        return;
    case Press::pressed: {
        // Measured from where the press began, not from the last event, so slow movement adds up.
        // With a drag distance of 10, a move of (6, 3) has length 9 and is still a press, while
        // (6, 4) reaches 10 and starts the drag.
        const QPointF moved = position - m_pressAt;
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return;
        m_longPressTimer->stop();
        m_press = Press::dragging;
        // A drag is a scale gesture with one pointer and a scale fixed at 1. It starts at the
        // point where the threshold was crossed, not at m_pressAt.
        m_state->scaleStart(at, global, 1, *geometry);
        m_state->scaleUpdate(at, global, 1, 1, 1);
        return;
    }
    case Press::dragging:
        m_state->scaleUpdate(at, global, 1, 1, 1);
        return;
    case Press::longPress:
        m_state->longPressMove(at, global);
        return;
    // touch() drives a pinch itself, and the finger left over from one has nothing to move.
    case Press::pinching:
    case Press::spent:
        return;
    }
}

void NativeChartCandidate::mouseReleaseEvent(QMouseEvent *event)
{
    // While fingers are down the press belongs to them, and touch() or cancelTouch() ends it, not
    // a mouse release.
    if (event->button() != Qt::LeftButton || m_press == Press::none || !m_touchIds.isEmpty()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    endPress(event->position());
}

void NativeChartCandidate::endPress(QPointF position)
{
    m_longPressTimer->stop();
    // m_press is cleared before the state is told, so anything those calls set off already finds
    // no press.
    const Press press = std::exchange(m_press, Press::none);
    if (press == Press::dragging) {
        m_state->scaleEnd();
    } else if (press == Press::longPress) {
        m_state->longPressEnd();
    } else if (press == Press::pressed) {
        // Still pressed means it neither moved far enough nor was held long enough, so it is a
        // tap, at the point of release. Without a geometry the tap is dropped, but the pointer
        // still goes up below.
        if (const std::optional<NativeViewGeometry> geometry = pointerGeometry())
            m_state->tapUp(NativeChartCandidateState::chartPoint(canvasPoint(position), *geometry), *geometry);
    }
    m_state->pointerUp(kMousePointer);
}

bool NativeChartCandidate::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        touch(static_cast<QTouchEvent *>(event));
        // An ignored TouchBegin returns false, which lets Qt offer the touch elsewhere or turn it
        // into mouse events.
        return event->isAccepted();
    case QEvent::TouchCancel:
        event->accept();
        cancelTouch();
        return true;
    case QEvent::NativeGesture:
        nativeGesture(static_cast<QNativeGestureEvent *>(event));
        return event->isAccepted() || QWidget::event(event);
    default:
        return QWidget::event(event);
    }
}

// Registers new fingers, then acts on how many are still down: none ends the gesture, one behaves
// like the mouse, two or more pinch. Fingers that lifted while others stay are reported last.
void NativeChartCandidate::touch(QTouchEvent *event)
{
    const QList<QEventPoint> &points = event->points();
    if (event->type() == QEvent::TouchBegin) {
        // A touch that lands on a control of the chart is the control's, as a mouse press.
        const QPointF first = points.isEmpty() ? QPointF() : points.first().position();
        if (points.isEmpty() || m_press != Press::none || !paneLayout().main.contains(first)
            || childAt(first.toPoint())) {
            event->ignore();
            return;
        }
    }
    event->accept();
    const std::optional<NativeViewGeometry> geometry = pointerGeometry();
    QList<QPointF> down;
    QPointF global;
    for (const QEventPoint &point : points) {
        if (point.state() == QEventPoint::Released)
            continue;
        down.append(point.position());
        global += point.globalPosition();
    }
    const int count = int(down.size());
    // Taken before new fingers are added and while lifted ones are still listed, so comparing it
    // with count shows a change. When one of three fingers lifts, before is 3 and count is 2.
    const int before = int(m_touchIds.size());
    for (const QEventPoint &point : points) {
        if (point.state() != QEventPoint::Pressed || m_touchIds.contains(point.id()))
            continue;
        // Two fingers landing in the same event leave m_firstTouch unset: both go down here as
        // extra pointers, and the pinch starts without a press.
        if (m_touchIds.isEmpty() && count == 1)
            m_firstTouch = point.id(); // its press goes down with beginPress below
        else if (geometry)
            m_state->pointerDown(touchPointer(point.id()),
                                 NativeChartCandidateState::chartPoint(canvasPoint(point.position()), *geometry));
        m_touchIds.append(point.id());
    }
    if (count == 0) {
        const QPointF last = points.isEmpty() ? m_pressAt : points.first().position();
        // A spent press already had its scaleEnd when the pinch fell to one finger, so only a
        // running pinch gets one here.
        if (m_press == Press::pinching)
            m_state->scaleEnd();
        if (m_press == Press::pinching || m_press == Press::spent)
            m_press = Press::none;
        else if (m_press != Press::none)
            endPress(last);
        for (int id : std::exchange(m_touchIds, {}))
            m_state->pointerUp(touchPointer(id));
        // Must come after the loop, because touchPointer reads m_firstTouch to map the first
        // finger to the mouse's id.
        m_firstTouch.reset();
        return;
    }
    QPointF focal;
    for (const QPointF &p : down)
        focal += p;
    focal /= count;
    global /= count;
    // spread is the mean distance from the middle on each axis, span the mean straight distance.
    // Fingers at (100, 50) and (180, 50) have their middle at (140, 50), a spread of (40, 0) and a
    // span of 40.
    QPointF spread;
    double span = 0;
    for (const QPointF &p : down) {
        spread += QPointF(std::abs(p.x() - focal.x()), std::abs(p.y() - focal.y()));
        span += QLineF(p, focal).length();
    }
    spread /= count;
    span /= count;

    if (count == 1 && before <= 1) {
        // The before test limits beginPress to the event that lands the finger. After a long press
        // has opened the price scale menu m_press is none too, and the same finger moving on must
        // not press again.
        if (m_press == Press::none && before == 0)
            beginPress(focal);
        else
            movePress(focal, global);
    } else if (count >= 2 && geometry) {
        const QPointF at = NativeChartCandidateState::chartPoint(canvasPoint(focal), *geometry);
        if (m_press != Press::pinching) {
            m_longPressTimer->stop();
            if (m_press == Press::longPress)
                m_state->longPressCancel();
            // A drag under way goes on as the pinch: the chart drops what a second finger ends.
            if (m_press != Press::dragging)
                m_state->scaleStart(at, global, count, *geometry);
            m_press = Press::pinching;
            m_pinchBase = QPointF(1, 1);
            m_pinchSpread = spread;
            m_pinchSpan = span;
        } else if (count != before) {
            // Another finger down or up: the scale goes on from where it stood.
            m_pinchBase = m_pinchScale;
            m_pinchSpread = spread;
            m_pinchSpan = span;
        }
        // Horizontal scale follows the whole span, vertical scale only the vertical spread. A span
        // going from 40 to 80 on a level line gives (2, 1): the starting vertical spread is 0, so
        // that factor stays 1 instead of dividing by zero.
        m_pinchScale = QPointF(m_pinchBase.x() * (m_pinchSpan > 0 ? span / m_pinchSpan : 1),
                               m_pinchBase.y() * (m_pinchSpread.y() > 0 ? spread.y() / m_pinchSpread.y() : 1));
        m_state->scaleUpdate(at, global, m_pinchScale.x(), m_pinchScale.y(), count);
    } else if (count == 1 && m_press == Press::pinching) {
        // One finger left of a pinch: the pinch ends, and that finger moves nothing until it lifts.
        m_state->scaleEnd();
        m_press = Press::spent;
    }
    // removeOne is true only for a finger being tracked, and it keeps m_touchIds right as the next
    // event's before.
    for (const QEventPoint &point : points) {
        if (point.state() == QEventPoint::Released && m_touchIds.removeOne(point.id()))
            m_state->pointerUp(touchPointer(point.id()));
    }
}

int NativeChartCandidate::touchPointer(int id) const
{
    // The first finger of a touch stands for the mouse's pointer; the others never meet it.
    if (m_firstTouch == id)
        return kMousePointer;
    // Shifting by one keeps ids distinct and off 0: finger 0 becomes 1 and finger 3 becomes 4,
    // while negative ids stay as they are.
    return id >= kMousePointer ? id + 1 : id;
}

// Sends neither a tap nor scaleEnd. Ending a drag or pinch is left to pointerCancel.
void NativeChartCandidate::cancelTouch()
{
    m_longPressTimer->stop();
    if (m_press == Press::longPress)
        m_state->longPressCancel();
    m_press = Press::none;
    for (int id : std::exchange(m_touchIds, {}))
        m_state->pointerCancel(touchPointer(id));
    m_firstTouch.reset();
}

void NativeChartCandidate::nativeGesture(QNativeGestureEvent *event)
{
    switch (event->gestureType()) {
    case Qt::ZoomNativeGesture: {
        event->accept();
        const std::optional<NativeViewGeometry> geometry = pointerGeometry();
        // m_padScale holds a value exactly while a pad pinch runs. A new one does not start during
        // a press, since both would drive the same scale gesture.
        if (!geometry || (!m_padScale && m_press != Press::none))
            return;
        const QPointF at = NativeChartCandidateState::chartPoint(canvasPoint(event->position()), *geometry);
        const QPointF global = event->globalPosition();
        if (!m_padScale) {
            m_padScale = 1;
            m_state->scaleStart(at, global, 2, *geometry);
        }
        // Each event carries the change since the last; the pinch's scale is their product.
        m_padScale = std::clamp(*m_padScale * (1 + event->value()), 0.01, 100.0);
        m_state->scaleUpdate(at, global, *m_padScale, *m_padScale, 2);
        return;
    }
    case Qt::EndNativeGesture:
        event->accept();
        // An end with no zoom before it finds m_padScale empty and sends no scaleEnd.
        if (std::exchange(m_padScale, std::nullopt))
            m_state->scaleEnd();
        return;
    default:
        event->ignore();
        return;
    }
}

void NativeChartCandidate::wheelEvent(QWheelEvent *event)
{
    const std::optional<NativeViewGeometry> geometry = pointerGeometry();
    if (!geometry || !paneLayout().main.contains(event->position())) {
        QWidget::wheelEvent(event);
        return;
    }
    // The chart takes the scroll, so a page around it does not scroll as well.
    event->accept();
    // Pixel deltas are used when the device gives them. Otherwise the wheel's angle is passed on
    // unscaled, so a notch of -120 reaches the chart as 120.
    QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) : QPointF(event->pixelDelta());
    // Qt reports a wheel turned down as a negative delta; the chart counts it positive.
    delta = -delta;
    m_state->scrollChart(NativeChartCandidateState::chartPoint(canvasPoint(event->position()), *geometry), delta,
                         event->modifiers().testFlag(Qt::ShiftModifier), *geometry);
}

void NativeChartCandidate::keyPressEvent(QKeyEvent *event)
{
    NativeChartCandidateState::Key key;
    key.key = event->key();
    key.modifiers = event->modifiers();
    key.repeat = event->isAutoRepeat();
    const QWidget *modal = QApplication::activeModalWidget();
    // A modal dialog blocks the chart's keys unless it is the chart's own window; an open popup
    // always does.
    key.pageCurrent = (!modal || modal == window()) && !QApplication::activePopupWidget();
    key.inTextField = editsText(QApplication::focusWidget());
    if (m_state->handleKey(key)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace dez
