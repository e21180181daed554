#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace dez {

// The wording of the billing, account-slot and connection cards. None of these fails on decoded
// JSON: a mistyped field reads as missing.

// An epoch-milliseconds date at UTC+7, "9 Mar 2026 · 14:06 UTC+7"; "Not available" without one.
QString membershipDate(const QJsonValue &value);
// "0 slots", "1 slot", "3 slots" (fraction dropped).
QString slotCountLabel(const QJsonValue &value);
// The status of a checkout invoice; a checkout still being created reads as unconfirmed once it
// carries a message or has expired by `now` (epoch milliseconds).
QString membershipInvoiceLabel(const QJsonObject &invoice, qint64 now);
// The plan of an invoice, given as a map or as JSON text; an empty map otherwise.
QJsonObject invoicePlan(const QJsonObject &invoice);
QString connectionStateLabel(const QJsonValue &state);
// The kind and expiry of the slot that holds the account, from the billing answer.
QString accountSlotDetails(const QJsonObject &account, const QJsonObject &billing);

// A member whose access comes from a referred trading account, without a paid plan, gets the
// chart-only terminal.
bool terminalChartOnly(const std::optional<QJsonObject> &summary);
// How a paid feature becomes free under the referral membership.
QString freeWithReferralText(const QString &feature);

} // namespace dez
