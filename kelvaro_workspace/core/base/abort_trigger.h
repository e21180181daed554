#pragma once

#include <QObject>

namespace dez {

// Lets a caller stop a long request it started: trigger() once, and the request ends.
class AbortTrigger : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void trigger()
    {
        if (m_triggered)
            return;
        m_triggered = true;
        Q_EMIT triggered();
    }
    bool isTriggered() const { return m_triggered; }

Q_SIGNALS:
    void triggered();

private:
    bool m_triggered = false;
};

} // namespace dez
