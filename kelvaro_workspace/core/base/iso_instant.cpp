/*
 * Matches the whole text against one pattern, checks the ranges the pattern leaves open, then adds
 * the fraction to a whole-second instant found through UTC, a written offset or the machine's
 * local zone.
 */
#include "kelvaro_workspace/core/base/iso_instant.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace dez {

std::optional<qint64> isoInstantMicros(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?"
        "(?:([Zz])|([+-])(\\d{2})(?::?(\\d{2}))?)?")));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    auto field = [&m](int n) { return m.capturedView(n).toInt(); };

    const QDate date(field(1), field(2), field(3));
    const int hour = field(4), minute = field(5), second = m.hasCaptured(6) ? field(6) : 0;
    // The pattern fixes only digit counts, so 24:00 and a leap second written as 60 are refused
    // here.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime clock(hour, minute, second);

    qint64 micros = 0;
    if (m.hasCaptured(7)) {
        // Digits past the sixth are cut, not rounded; shorter fractions are padded on the right,
        // so .5 gives 500000.
        QString fraction = m.captured(7).left(6);
        fraction = fraction.leftJustified(6, u'0');
        micros = fraction.toLongLong();
    }

    qint64 millis = 0;
    if (m.hasCaptured(8)) {
        millis = QDateTime(date, clock, Qt::UTC).toMSecsSinceEpoch();
    } else if (m.hasCaptured(9)) {
        const int offsetHours = field(10);
        const int offsetMinutes = m.hasCaptured(11) ? field(11) : 0;
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: -00:30 gives -1800 seconds.
        const int sign = m.capturedView(9) == u"-" ? -1 : 1;
        const qint64 offset = sign * (offsetHours * 3600 + offsetMinutes * 60);
        // Local time runs ahead by the offset, so 10:00+07:00 becomes 03:00 UTC.
        millis = QDateTime(date, clock, Qt::UTC).toMSecsSinceEpoch() - offset * 1000;
    } else {
        millis = QDateTime(date, clock, Qt::LocalTime).toMSecsSinceEpoch();
    }
    // The fraction counts forward even when millis is negative, before 1970.
    return millis * 1000 + micros;
}

} // namespace dez
