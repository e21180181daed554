#pragma once

#include "kelvaro_workspace/core/base/time_source.h"

#include <QDateTime>
#include <QTimeZone>

namespace dez::testing {

// Stands in for the device clock while it lives; time moves only when the test says so.
class FakeClock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC))
        : m_now(std::move(start))
    {
        setTimeSource([this] { return m_now; });
    }
    ~FakeClock() { setTimeSource({}); }
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    QDateTime now() const { return m_now; }
    qint64 nowMillis() const { return m_now.toMSecsSinceEpoch(); }
    void set(const QDateTime &time) { m_now = time; }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

} // namespace dez::testing
