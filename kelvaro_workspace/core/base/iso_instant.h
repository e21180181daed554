#pragma once

#include <QString>

#include <optional>

namespace dez {

// Microseconds since 1970 UTC of an ISO 8601 date and time in extended form
// (2026-03-09T10:07:30.123456Z, a blank instead of T, seconds and fraction optional, Z or an
// offset such as +07:00). A text without a zone designator is local time. None when the text is
// not such a time or names a day or hour that does not exist.
std::optional<qint64> isoInstantMicros(const QString &text);

} // namespace dez
