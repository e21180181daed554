#include "kelvaro_workspace/core/app_lifecycle.h"

#include <QCoreApplication>

namespace dez {

bool workspaceReadsAllowed(LifecycleState state)
{
    // Every platform of this system is a desktop one.
    return state != LifecycleState::detached;
}

AppLifecycle &AppLifecycle::instance()
{
    static AppLifecycle *lifecycle = new AppLifecycle; // lives as long as the process
    return *lifecycle;
}

void AppLifecycle::notify(LifecycleState state)
{
    m_state = state;
    if (state != LifecycleState::resumed)
        ++m_interruptions;
    Q_EMIT changed(state);
}

void AppLifecycle::reset()
{
    m_state = LifecycleState::resumed;
}

LifecycleState desktopLifecycleState(bool shown, Qt::WindowStates states, bool quitting)
{
    if (quitting)
        return LifecycleState::detached;
    if (!shown || states.testFlag(Qt::WindowMinimized))
        return LifecycleState::hidden;
    return LifecycleState::resumed;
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
    const LifecycleState next = desktopLifecycleState(m_shown, m_states, m_quitting);
    if (next == m_state)
        return;
    m_state = next;
    m_target.notify(next);
}

} // namespace dez
