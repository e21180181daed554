/*
 * Derives the desktop lifecycle state from whether the window holding a widget is visible or
 * minimised, and signals each change. Events of the widget and of its window lead to follow(),
 * which picks the window, and to update(), which computes the state anew; set() drops repeats.
 */
#include "kelvaro_dez_next/signin/window_lifecycle.h"

#include <QCoreApplication>
#include <QEvent>

namespace dez {

WindowLifecycle::WindowLifecycle(QWidget *watched)
    : QObject(watched)
    , m_watched(watched)
{
    watched->installEventFilter(this);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        m_detached = true;
        update();
    });
    follow();
}

void WindowLifecycle::follow()
{
    QWidget *window = m_watched ? m_watched->window() : nullptr;
    if (window == m_window)
        return;
    // When the widget was its own window its filter stays, because later parent changes are
    // noticed through it.
    if (m_window && m_window != m_watched)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window && m_window != m_watched)
        m_window->installEventFilter(this);
    update();
}

void WindowLifecycle::update()
{
    // After the window is destroyed the last state is kept, but quitting is still reported.
    if (!m_window && !m_detached)
        return;
    const bool shown = m_window && m_window->isVisible();
    const bool minimised = m_window && (m_window->windowState() & Qt::WindowMinimized);
    set(desktopLifecycleState(shown, minimised, m_detached));
}

void WindowLifecycle::set(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed(state);
}

bool WindowLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A widget learns its final window when it is placed or shown.
    if (watched == m_watched && (type == QEvent::ParentChange || type == QEvent::Show))
        follow();
    if (watched == m_window && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange))
        update();
    return QObject::eventFilter(watched, event);
}

} // namespace dez

#include "moc_window_lifecycle.cpp"
