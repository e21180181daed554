#pragma once

#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QDateTime>

#include <optional>

namespace dez {

// Tells the session gate when the application comes back after a long absence, so the session
// is checked again. Measured with the device clock: time in the background is device time.
class SessionAbsence {
public:
    using State = AppLifecycleState;

    static constexpr qint64 kLongAbsenceMs = 300000;

    // True on a return to the front after more than 300 seconds away.
    bool observe(State state, const QDateTime &now);
    const std::optional<QDateTime> &awaySince() const { return m_awaySince; }

private:
    std::optional<QDateTime> m_awaySince;
};

} // namespace dez
