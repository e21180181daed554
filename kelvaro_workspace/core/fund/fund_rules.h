#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace dez {

// The fund's typed money, contacts, days of its fixed UTC+7 calendar, percentages and money
// arithmetic. All pure.

// Cents of a typed amount ("$1,250.5", "1 000"); none when the text is not an amount.
std::optional<qint64> fundCentsOf(const QString &text);
bool fundPhoneValid(const QString &text);
// A Telegram user name (with or without "@") or a phone number.
bool fundTelegramValid(const QString &text);

// The calendar day a yyyy-mm-dd text names; none for anything else, such as 2025-02-30.
std::optional<QDate> fundDate(const QString &text);
// "Mon 3 Mar"; a text that is no day unchanged, an empty one "—".
QString fundDay(const QString &text, bool weekday = true, bool year = false);
// "3 Mar 2025".
QString fundLongDay(const QString &text);
// "3 Mar 2025, 14:05" of a moment; "—" for none or a moment not above 0.
QString fundMoment(std::optional<qint64> moment);
// "3 Mar" (with the year when asked) of a moment; "—" for none or not above 0.
QString fundMomentDay(std::optional<qint64> moment, bool year = false);
// The UTC+7 day of a moment as yyyy-mm-dd; empty for a moment not above 0.
QString fundDateOf(qint64 moment);
// "March" for a key of the form yyyy-mm; any other key unchanged.
QString fundMonthName(const QString &key);
// The day moved by whole months, its day of the month cut to the target month's last day.
QString fundAddMonths(const QString &day, qint64 months);
QString fundAddDays(const QString &day, qint64 days);

// "+1.25%", "−0.05%", "0.00%".
QString fundPercent(qint64 bps);
// "20%", "10.5%", "10.05%".
QString fundShare(qint64 bps);

// The balance under which a contract ends. Exact for every input: the product is formed in 128 bits
// and a result outside 64 bits is held at the nearest limit.
qint64 fundEndsUnder(qint64 investedCents, qint64 lossLimitBps);
// Sums and differences of server amounts, held at the nearest 64-bit limit instead of wrapping.
qint64 fundSum(qint64 a, qint64 b);
qint64 fundDifference(qint64 a, qint64 b);
// The invested amount left after a take-out, in proportion when the account is at a loss.
qint64 fundStaysInvested(qint64 takeOutCents, qint64 balanceCents, qint64 investedCents);

} // namespace dez
