#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace dez {

// The Dez app's server-corrected clock, learnt from the Date header of the server's answers.
class DezClock {
public:
    DezClock() = delete;

    static void observe(const std::optional<QString> &dateHeader, const QDateTime &localTime);
    static QDateTime now();
    static qint64 nowMillis();
    static qint64 offsetMillis();
    // Forgets the offset, as at the start of a run.
    static void reset();
    // Whether a server time stamp (whole epoch milliseconds) is at most 5 s ahead of this clock
    // and younger than the window; any other value is not recent.
    static bool recent(const QJsonValue &stamp, qint64 windowMs);
};

} // namespace dez
