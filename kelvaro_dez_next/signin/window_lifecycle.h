#pragma once

#include "kelvaro_dez_next/auth/session_absence.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace dez {

// The application's lifecycle as the desktop has it, read from the window that holds a widget:
// resumed while that window is shown and not minimised (focused or not), hidden while it is
// minimised or hidden, detached once the application is quitting. Keyboard focus plays no part.
class WindowLifecycle : public QObject {
    Q_OBJECT
public:
    using State = SessionAbsence::State;

    explicit WindowLifecycle(QWidget *watched);

    State state() const { return m_state; }

Q_SIGNALS:
    // Each change of state, once.
    void changed(dez::SessionAbsence::State state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void update();
    void set(State state);

    QPointer<QWidget> m_watched;
    QPointer<QWidget> m_window;
    State m_state = State::Resumed;
    bool m_detached = false;
};

} // namespace dez
