#pragma once

#include <QString>

namespace dez {

// The sections of the Dez workspace.
enum class DezSection {
    home, trade, features, terminal, strategy, history, analytics, calendar, smartCalendar,
    journal, positions, accounts, connection, billing, profile, notifications, updates, fund,
};

// "DezSection." followed by the value's name.
QString dezSectionText(DezSection section);

} // namespace dez
