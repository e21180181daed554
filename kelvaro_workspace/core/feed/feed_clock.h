#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>

namespace dez {

// The one animation clock of the feed's moving pictures. Its value grows 0.04 per 40 ms tick while
// it runs; it stops while the application is not in front, while its owner forbids motion and, for a
// resting clock, 13 ticks after the last drawer said it had drawn from it.
class FeedClock : public QObject {
    Q_OBJECT
public:
    // Starts a periodic timer calling `tick` every `ms`; destroying the returned object cancels it.
    using StartTimer = std::function<std::unique_ptr<QObject>(int ms, std::function<void()> tick)>;

    explicit FeedClock(bool rests = false, StartTimer startTimer = {}, QObject *parent = nullptr);
    ~FeedClock() override;

    double value() const { return m_value; }
    bool rests() const { return m_rests; }
    bool running() const { return m_timer != nullptr; }

    void run(bool moving);
    void seen();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void check();
    void tick();

    const bool m_rests;
    StartTimer m_startTimer;
    double m_value = 0;
    bool m_wanted = false;
    int m_idleTicks = 0;
    bool m_inTick = false;
    bool m_disposed = false;
    std::unique_ptr<QObject> m_timer;
    QMetaObject::Connection m_life;
};

} // namespace dez
