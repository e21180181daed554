#pragma once

#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QObject>

namespace dez {

// The process-wide source of lifecycle notifications. Every notification reaches the observers,
// also one that repeats the current state.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle &instance();

    AppLifecycleState state() const { return m_state; }
    // Notifications of a state other than resumed since the start of the run; a stopwatch that
    // must not span an absence from the front compares it.
    qint64 interruptions() const { return m_interruptions; }

    void notify(AppLifecycleState state);
    // Back to a resumed start without telling anyone, as at the start of a run (tests).
    void reset();

Q_SIGNALS:
    void changed(dez::AppLifecycleState state);

private:
    AppLifecycle() = default;

    AppLifecycleState m_state = AppLifecycleState::resumed;
    qint64 m_interruptions = 0;
};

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
    AppLifecycleState state() const { return m_state; }

private:
    void update();

    AppLifecycle &m_target;
    bool m_shown = true;
    Qt::WindowStates m_states = Qt::WindowNoState;
    bool m_quitting = false;
    AppLifecycleState m_state = AppLifecycleState::resumed;
};

} // namespace dez
