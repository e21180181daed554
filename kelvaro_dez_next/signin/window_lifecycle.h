#pragma once

#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace dez {

// The application's lifecycle as the desktop has it (desktopLifecycleState), read from the window
// that holds a widget rather than from the main window.
class WindowLifecycle : public QObject {
    Q_OBJECT
public:
    using State = AppLifecycleState;

    explicit WindowLifecycle(QWidget *watched);

    State state() const { return m_state; }

Q_SIGNALS:
    // Each change of state, once.
    void changed(dez::AppLifecycleState state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void update();
    void set(State state);

    QPointer<QWidget> m_watched;
    QPointer<QWidget> m_window;
    State m_state = State::resumed;
    bool m_detached = false;
};

} // namespace dez
