#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace dez {

// An HTTP/1.1 date in any of its three forms (RFC 1123, RFC 850, asctime), as UTC.
std::optional<QDateTime> parseHttpDate(const QString &text);

} // namespace dez
