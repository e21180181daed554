/*
 * Turns a timeframe, the current time and a candle's start into the text of the time left. The
 * pattern yields unit and count, their product is the period in seconds, and a text results only
 * while the elapsed time lies from zero up to, but not including, that period.
 */
#include "kelvaro_workspace/core/native_chart/model/countdown.h"

#include <QRegularExpression>

#include <cmath>

namespace dez {

namespace {
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

std::optional<QString> nativeCandleCountdown(QStringView timeframe, const QDateTime &now, double barTime)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("([MH])([0-9]+)")));
    const auto match = pattern.match(timeframe);
    if (!match.hasMatch() || !std::isfinite(barTime))
        return std::nullopt;
    const double count = match.captured(2).toDouble();
    const double period = count * (match.captured(1) == u"M" ? 60 : 3600);
    if (period == 0)
        return std::nullopt;
    const double elapsed = double(now.toMSecsSinceEpoch()) / 1000 - barTime;
    if (elapsed < 0 || elapsed >= period)
        return std::nullopt;
    // Whole seconds left; hours stay a real so an absurd period cannot overflow.
    const double r = std::ceil(period - elapsed);
    const int seconds = int(std::fmod(r, 60));
    // Exactly 3600 seconds takes the hour form, so a just-opened H1 candle shows 1:00:00 and not
    // 60:00.
    if (r < 3600)
        return twoDigits(qint64(r) / 60) + u':' + twoDigits(seconds);
    const int minutes = int(std::fmod(r, 3600) / 60);
    return QString::number(std::floor(r / 3600), 'f', 0) + u':' + twoDigits(minutes) + u':' + twoDigits(seconds);
}

} // namespace dez
