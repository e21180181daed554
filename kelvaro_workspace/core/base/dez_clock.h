#pragma once

#include <QDateTime>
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
};

} // namespace dez
