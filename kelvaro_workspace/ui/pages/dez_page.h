#pragma once

#include <QString>

#include <optional>

namespace dez {

// The native pages of one account.
enum class DezPage { dashboard, positions, history, analytics, bots, terminal, strategy, more, calendar, journal, accounts };

// The page's value name as the enumeration spells it ("positions").
QString dezPageName(DezPage page);
// The workspace path of the five pages that have one of their own ("/app/positions"); else none.
std::optional<QString> dezPagePath(DezPage page);
// The page of such a path component; else none.
std::optional<DezPage> dezPageOfPath(const QString &path);

} // namespace dez
