#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

namespace dez::testing {

// Feeds a screen an update every few milliseconds while a test waits for a condition: a part the
// screen puts off to a later turn must come within its time however fast the updates arrive, and
// stay once it has come.
class UpdateStream {
public:
    UpdateStream(qint64 everyMs, std::function<void()> update)
        : m_every(everyMs)
        , m_update(std::move(update))
    {
    }

    // Runs what the loop has due now: posted events and zero timers, layouts, paints, and the
    // widgets let go.
    static void runDue()
    {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // On a driven clock, the one the screen's waits are timed on: each step feeds an update, runs
    // what the loop has due, looks, and moves the clock on by the interval (what falls due fires
    // as it passes), for `forMs` of that clock. Gives the clock's milliseconds since the start at
    // the first look that found `done`, none if none did. Without `advance` (a screen that times
    // nothing) each step is a turn of the loop, counted as the interval.
    std::optional<qint64> drive(const std::function<void(qint64)> &advance, qint64 forMs, const std::function<bool()> &done)
    {
        std::optional<qint64> first;
        for (qint64 at = 0; at <= forMs; at += m_every) {
            m_update();
            ++m_fed;
            runDue();
            look(first, at, done);
            if (advance)
                advance(m_every);
        }
        return first;
    }

    // On Qt's own timers, for a screen whose wait is a Qt timer: a precise timer feeds `count`
    // updates while the loop runs, looking before each. Gives the updates fed before the first
    // look that found `done`, none if none did. The updates pace the wait: the loop runs until
    // the last is fed, however long a loaded machine takes for them.
    std::optional<qint64> run(int count, const std::function<bool()> &done)
    {
        std::optional<qint64> first;
        QEventLoop loop;
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        pace.setInterval(int(m_every));
        QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
            look(first, m_fed, done);
            if (m_fed >= count) {
                pace.stop();
                loop.quit();
                return;
            }
            m_update();
            ++m_fed;
        });
        pace.start();
        loop.exec();
        runDue();
        look(first, m_fed, done);
        return first;
    }

    // Updates fed so far.
    int fed() const { return m_fed; }
    // Whether every look after the first that found the condition found it too.
    bool kept() const { return m_kept; }

private:
    void look(std::optional<qint64> &first, qint64 at, const std::function<bool()> &done)
    {
        const bool now = done();
        if (now && !first)
            first = at;
        else if (!now && first)
            m_kept = false;
    }

    qint64 m_every;
    std::function<void()> m_update;
    int m_fed = 0;
    bool m_kept = true;
};

} // namespace dez::testing
