#pragma once

#include <QString>

#include <optional>

namespace dez {

// An amount in the en_US currency form "¤#,##0.00": "$" for USD, else the code and a space;
// the minus before the symbol; "—" for no value.
QString money(std::optional<double> value, const QString &currency = QStringLiteral("USD"));
// One decimal and "%", no plus sign and no grouping; "—" for no value.
QString percent(std::optional<double> value);

} // namespace dez
