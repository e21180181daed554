/*
 * Turns mouse events anywhere in one window into moves and resizes of that window. An
 * application-wide filter finds the edge under the pointer, shows the matching cursor and starts a
 * resize on a left press; a move is started from outside through startMove(). Both ask the window
 * system first. If it declines, the starting pointer and geometry are stored, and each later drag
 * event computes the new geometry from them until stop().
 */
#include "runner/window_edges.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace dez {

WindowEdges::WindowEdges(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    // Installed on the application because the content's widgets cover the edge band and receive
    // its mouse events; a filter on the window alone would miss them.
    qApp->installEventFilter(this);
}

WindowEdges::~WindowEdges()
{
    // The override cursor is an application-wide stack, so an entry left here would outlive this
    // object.
    if (m_cursorOverridden)
        QGuiApplication::restoreOverrideCursor();
}

Qt::Edges WindowEdges::edgesAt(QPoint point) const
{
    if (!m_window || m_window->isMaximized() || m_window->isFullScreen())
        return {};
    const int t = kThickness;
    const int w = m_window->width();
    const int h = m_window->height();
    // Corners reach 16 pixels along the top and bottom, twice the band, to be easier to hit. In a
    // window 900 wide, (12, 3) gives top and left, (12, 300) gives nothing and (5, 300) gives
    // left.
    Qt::Edges side;
    if (point.x() < 2 * t)
        side = Qt::LeftEdge;
    else if (point.x() >= w - 2 * t)
        side = Qt::RightEdge;
    if (point.y() < t)
        return Qt::TopEdge | side;
    if (point.y() >= h - t)
        return Qt::BottomEdge | side;
    if (point.x() < t)
        return Qt::LeftEdge;
    if (point.x() >= w - t)
        return Qt::RightEdge;
    return {};
}

void WindowEdges::startMove()
{
    if (!m_window)
        return;
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QWindow *window = m_window->windowHandle();
    // When the system takes over, nothing is stored, so following() stays false and the filter
    // leaves the drag alone.
    if (window && window->startSystemMove())
        return;
    m_moving = true;
    m_startPointer = QCursor::pos();
    m_startGeometry = m_window->geometry();
}

void WindowEdges::startResize(Qt::Edges edges)
{
    QWindow *window = m_window->windowHandle();
    if (window && window->startSystemResize(edges))
        return;
    m_edges = edges;
    m_startPointer = QCursor::pos();
    m_startGeometry = m_window->geometry();
}

void WindowEdges::follow(QPointF global)
{
    // Measured from the start of the drag, not from the last event, so rounding and the size limit
    // below never add up.
    const QPoint delta = (global - m_startPointer).toPoint();
    if (m_moving) {
        m_window->move(m_startGeometry.topLeft() + delta);
        return;
    }
    QRect next = m_startGeometry;
    const QSize least = m_window->minimumSize();
    // QRect's right() is left + width - 1, hence the 1 in these limits: with right 999 and a least
    // width of 900, left stops at 100. The opposite edge stays put.
    if (m_edges & Qt::LeftEdge)
        next.setLeft(qMin(next.left() + delta.x(), next.right() - least.width() + 1));
    if (m_edges & Qt::RightEdge)
        next.setRight(qMax(next.right() + delta.x(), next.left() + least.width() - 1));
    if (m_edges & Qt::TopEdge)
        next.setTop(qMin(next.top() + delta.y(), next.bottom() - least.height() + 1));
    if (m_edges & Qt::BottomEdge)
        next.setBottom(qMax(next.bottom() + delta.y(), next.top() + least.height() - 1));
    m_window->setGeometry(next);
}

void WindowEdges::stop()
{
    m_moving = false;
    m_edges = {};
}

void WindowEdges::showCursorFor(Qt::Edges edges)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Corners are compared whole and first, since the looser tests below would also match them.
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    if (edges == Qt::Edges()) {
        if (m_cursorOverridden)
            QGuiApplication::restoreOverrideCursor();
        m_cursorOverridden = false;
        return;
    }
    // Only the first shape is pushed and later ones replace it, so a single restore is enough.
    if (m_cursorOverridden)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
    m_cursorOverridden = true;
}

bool WindowEdges::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (!m_window || (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease))
        return false;
    // Qt also sends mouse events to the QWindow; the cast drops those, and the window test drops
    // dialogs and popups.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF global = mouse->globalPosition();

    if (following()) {
        if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
            follow(global);
            return true;
        }
        // A move without the button (Qt makes such moves when a window moves under the pointer)
        // does not end it; the release does, and a new press stands for a lost release.
        if (type == QEvent::MouseButtonRelease) {
            stop();
            return true;
        }
        // A press ends the old drag and is then handled below as a fresh one; a move without the
        // button goes on to the content.
        if (type == QEvent::MouseButtonPress)
            stop();
        else
            return false;
    }

    // The event's own position is relative to the widget that received it, so the global one is
    // mapped to the window.
    const Qt::Edges edges = edgesAt(m_window->mapFromGlobal(global).toPoint());
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        showCursorFor(edges);
        return false;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges != Qt::Edges()) {
        startResize(edges);
        // Later moves are measured with event positions, so the start uses the press's own
        // position too; the cursor may have moved since.
        if (following())
            m_startPointer = global;
        return true;
    }
    return false;
}

} // namespace dez

#include "moc_window_edges.cpp"
