#pragma once

#include "kelvaro_workspace/core/terminal/native_trade_ticket_state.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace dez {

// Bounds of the full form's numbers beyond "a finite number": a risk above 0 (at most 10 % of
// the balance or equity), a commission from 0 to 1000 per lot, whole slippage points from 0 to 1000.
inline constexpr double kMostRiskPercent = 10;

// A finite number in decimal notation (sign, point and exponent allowed); none otherwise.
std::optional<double> ticketNumber(const QString &text);

// The sentence under a field of the full form, or the empty text when it passes.
QString fullFieldError(TicketField field, const QString &text, bool quick, const QString &sizing);
// The sentence under a field of the compact quick-trade form.
QString compactFieldError(TicketField field, const QString &text, bool optional, const QString &sizing);
// The close share of a partial close: above 0 and up to 100 percent.
QString closeShareError(const QString &text);

// A quote price with the symbol's decimals (spec.digits, 2 when none, kept within 0..8); "—" for none.
QString ticketPrice(const QJsonObject &quote, const QString &key, const QJsonValue &digits);
// The confirm button of a review: the prefix, the seconds and " s", or "Review expired".
QString confirmText(const QString &prefix, int secondsLeft);
// A value as the ticket shows it: a non-empty text, a finite number's text, else "—".
QString ticketText(const QJsonValue &value);

} // namespace dez
