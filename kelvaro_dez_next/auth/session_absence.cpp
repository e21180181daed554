#include "kelvaro_dez_next/auth/session_absence.h"

namespace dez {

bool SessionAbsence::observe(State state, const QDateTime &now)
{
    // Inactive (another window in front) does not start an absence.
    const bool away = state == State::hidden || state == State::paused || state == State::detached;
    if (away && !m_awaySince)
        m_awaySince = now;
    if (state != State::resumed)
        return false;
    const std::optional<QDateTime> since = std::exchange(m_awaySince, std::nullopt);
    return since && since->msecsTo(now) > kLongAbsenceMs;
}

} // namespace dez
