#pragma once

#include <QObject>

namespace dez {

// The application's lifecycle states as the screens and streams see them.
enum class LifecycleState { resumed, inactive, hidden, paused, detached };

// Whether the workspace's reads and streams may run: on the desktop in every state but detached,
// so they go on while the window is hidden in the tray.
bool workspaceReadsAllowed(LifecycleState state);

// The process-wide source of lifecycle notifications. Every notification reaches the observers,
// also one that repeats the current state.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle &instance();

    LifecycleState state() const { return m_state; }
    // Notifications of a state other than resumed since the start of the run; a stopwatch that
    // must not span an absence from the front compares it.
    qint64 interruptions() const { return m_interruptions; }

    void notify(LifecycleState state);
    // Back to a resumed start without telling anyone, as at the start of a run (tests).
    void reset();

Q_SIGNALS:
    void changed(dez::LifecycleState state);

private:
    AppLifecycle() = default;

    LifecycleState m_state = LifecycleState::resumed;
    qint64 m_interruptions = 0;
};

// The state of the desktop application from its main window: resumed while the window is shown
// and not minimised, focused or not; hidden while it is minimised or hidden in the tray; detached
// once the application quits. Keyboard focus (Qt::WindowActive) plays no part, so clicking another
// program changes nothing.
LifecycleState desktopLifecycleState(bool shown, Qt::WindowStates states, bool quitting);

// Feeds AppLifecycle from the facts of the main window. The window code reports its visibility
// and window states (QWindow::visibleChanged, QWindow::windowStateChanged); the application's
// quitting is heard by itself. Activation changes are not reported: they are no lifecycle change.
// A notification goes out only when the derived state changes.
class DesktopLifecycle : public QObject {
    Q_OBJECT
public:
    explicit DesktopLifecycle(AppLifecycle &target = AppLifecycle::instance(), QObject *parent = nullptr);

    void setShown(bool shown);
    void setWindowStates(Qt::WindowStates states);
    void setQuitting();
    LifecycleState state() const { return m_state; }

private:
    void update();

    AppLifecycle &m_target;
    bool m_shown = true;
    Qt::WindowStates m_states = Qt::WindowNoState;
    bool m_quitting = false;
    LifecycleState m_state = LifecycleState::resumed;
};

} // namespace dez
