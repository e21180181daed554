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
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTextEdit>
#include <QWheelEvent>

namespace dez {

namespace {
constexpr int kMousePointer = 0;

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
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<NativeViewGeometry> geometry = pointerGeometry();
    if (!geometry || !paneLayout().main.contains(event->position()))
        return;
    event->accept();
    m_press = Press::pressed;
    m_pressAt = event->position();
    m_state->pointerDown(kMousePointer, NativeChartCandidateState::chartPoint(canvasPoint(m_pressAt), *geometry));
    m_longPressTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
}

void NativeChartCandidate::mousePressEvent(QMouseEvent *event)
{
    pressPointer(event);
    if (!event->isAccepted())
        QWidget::mousePressEvent(event);
}

void NativeChartCandidate::startLongPress()
{
    if (m_press != Press::pressed)
        return;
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
    const std::optional<NativeViewGeometry> geometry = pointerGeometry();
    if (!geometry) {
        m_state->setCrosshair(std::nullopt);
        return;
    }
    const QPointF at = NativeChartCandidateState::chartPoint(canvasPoint(event->position()), *geometry);
    const QPointF global = event->globalPosition();
    switch (m_press) {
    case Press::none:
        if (!paneLayout().main.contains(event->position())) {
            m_state->exitHover();
            return;
        }
        m_state->hover(at, *geometry);
        setCursor(m_state->cursorShape());
        return;
    case Press::pressed: {
        const QPointF moved = event->position() - m_pressAt;
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return;
        m_longPressTimer->stop();
        m_press = Press::dragging;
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
    }
}

void NativeChartCandidate::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_press == Press::none) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    m_longPressTimer->stop();
    const Press press = std::exchange(m_press, Press::none);
    if (press == Press::dragging) {
        m_state->scaleEnd();
    } else if (press == Press::longPress) {
        m_state->longPressEnd();
    } else if (const std::optional<NativeViewGeometry> geometry = pointerGeometry()) {
        m_state->tapUp(NativeChartCandidateState::chartPoint(canvasPoint(event->position()), *geometry), *geometry);
    }
    m_state->pointerUp(kMousePointer);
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
    key.pageCurrent = (!modal || modal == window()) && !QApplication::activePopupWidget();
    key.inTextField = editsText(QApplication::focusWidget());
    if (m_state->handleKey(key)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace dez
