#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace dez {

// The strategy that "kelvaro-premium" names; any other strategy id is the Tressane strategy.
inline const QString kDarevidStrategyId = QStringLiteral("kelvaro-premium");

// The texts the research views show of a back-test result. The result stays the JSON object the
// server sent; every view reads it through the tolerant readers, so a mistyped value shows "—".

// A finite number with exactly two decimals, else "—".
QString researchNum(const QJsonValue &value);
// A price with 3 decimals for gold and yen markets, 5 for the others, else "—". The market is
// the one chosen on the page, not the result's.
QString researchPrice(const QJsonValue &value, const QString &instrument);
// Epoch seconds as the UTC+7 time "d MMM yyyy · HH:mm"; "—" when not a number.
QString researchStamp(const QJsonValue &value);
// The value as the server wrote it: a whole number plainly, a real in its shortest form, with a
// point and zero when it is whole and `writtenAsReal` (2.0), true or false, a text unchanged;
// "null" when absent.
QString researchRaw(const QJsonValue &value, bool writtenAsReal = false);
// The value at `place` of the result (a JSON pointer: "/report/wins") shown raw as the server
// wrote it; `reals` are the places of the result's whole reals (the page state's).
QString researchRawAt(const QJsonValue &value, const JsonNumberTokens &reals, const QString &place);
// The place of `element` in `list`, the list at `listPlace` of the result: that of its first equal
// element; none when the list does not hold it. A view that is handed one trade or one day finds
// with it the places of its figures.
std::optional<QString> researchPlaceIn(const QJsonArray &list, const QString &listPlace, const QJsonObject &element);
// "Kelvaro Darevid Strategy" or "Kelvaro Tressane For Life".
QString researchStrategyName(const QString &companyStrategy);

// The service's day: now in UTC plus 7 hours, as a date.
QDate researchToday();
// The day n months before `today` in that month, or the month's last day when it is shorter.
QDate researchMonthsAgo(const QDate &today, int months);
// "yyyy-MM-dd".
QString researchDay(const QDate &date);

} // namespace dez
