/*
 * Derives one lifecycle state from the main window's visibility, window states and quitting, and
 * passes a changed result on to the process-wide AppLifecycle, which counts interruptions and
 * emits the signal.
 */
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include <QCoreApplication>

namespace dez {

AppLifecycle &AppLifecycle::instance()
{
    static AppLifecycle *lifecycle = new AppLifecycle; // lives as long as the process
    return *lifecycle;
}

void AppLifecycle::notify(AppLifecycleState state)
{
    m_state = state;
    if (state != AppLifecycleState::resumed)
        ++m_interruptions;
    Q_EMIT changed(state);
}

void AppLifecycle::reset()
{
    // m_interruptions is left alone: an ExecutionClock compares it for equality, and a lowered
    // count could later match an old one.
    m_state = AppLifecycleState::resumed;
}

DesktopLifecycle::DesktopLifecycle(AppLifecycle &target, QObject *parent)
    : QObject(parent)
    , m_target(target)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DesktopLifecycle::setQuitting);
}

void DesktopLifecycle::setShown(bool shown)
{
    m_shown = shown;
    update();
}

void DesktopLifecycle::setWindowStates(Qt::WindowStates states)
{
    m_states = states;
    update();
}

void DesktopLifecycle::setQuitting()
{
    m_quitting = true;
    update();
}

void DesktopLifecycle::update()
{
    const AppLifecycleState next = desktopLifecycleState(m_shown, m_states.testFlag(Qt::WindowMinimized), m_quitting);
    if (next == m_state)
        return;
    // Stored before notifying, so a slot that calls back into update finds no change.
    m_state = next;
    m_target.notify(next);
}

} // namespace dez
