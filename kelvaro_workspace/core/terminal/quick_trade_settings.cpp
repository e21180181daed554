/*
 * Reads take-profit targets and stop distances from JSON settings and checks or converts them
 * against a live quote and contract. A target travels as one double: 0 means none is set and NaN
 * means the stored value is unusable, and the reader, the check and the text conversion share that
 * convention. The check returns an empty string when the target is acceptable, otherwise a message
 * for the user.
 */
#include "kelvaro_workspace/core/terminal/quick_trade_settings.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dez {

double quickTradeTarget(const QJsonObject &settings, const QString &side)
{
    QJsonValue value = settings.value(side == u"buy" ? QStringLiteral("buyTargetPrice") : QStringLiteral("sellTargetPrice"));
    // The shared price applies only when the side's own key is missing or null; an explicit 0
    // there still switches the target off.
    if (value.isUndefined() || value.isNull())
        value = settings.value(QStringLiteral("targetPrice"));
    if (value.isUndefined() || value.isNull())
        return 0;
    // Numeric text also ends up as NaN, so it is reported as an error instead of passing for "no
    // target".
    if (!value.isDouble())
        return std::numeric_limits<double>::quiet_NaN();
    return value.toDouble();
}

QString quickTradeTargetError(const QJsonObject &settings, const QString &side, const QJsonObject &quote,
                              const QJsonObject &contract)
{
    return quickTradeTargetError(quickTradeTarget(settings, side), side, quote, contract);
}

QString quickTradeTargetError(double target, const QString &side, const QJsonObject &quote, const QJsonObject &contract)
{
    const bool buy = side == u"buy";
    if (!std::isfinite(target) || target < 0)
        return QStringLiteral("Enter a valid ") + (buy ? QStringLiteral("Buy") : QStringLiteral("Sell")) + QStringLiteral(" TP price.");
    if (target == 0)
        return QString();
    const double point = number(contract.value(u"point")).value_or(0);
    // With neither tick size nor point, tick becomes 0 and the check below stops before dividing
    // by it.
    const double tick = number(contract.value(u"tickSize")).value_or(point);
    const std::optional<double> reference = number(quote.value(buy ? u"bid" : u"ask"));
    if (!reference || tick <= 0)
        return QStringLiteral("Waiting for your broker.");
    // Rounding serves this comparison only; callers never receive the rounded price.
    const double rounded = std::round(target / tick) * tick;
    // With point 0.01, tick 0.01 and stopsLevel 50 the minimum is 0.50, so at Bid 100 a Buy target
    // of 100.504 rounds to 100.50 and passes, while 100.49 fails.
    const double minimum = std::max(tick, number(contract.value(u"stopsLevel")).value_or(0) * point);
    const double distance = buy ? rounded - *reference : *reference - rounded;
    // The small allowance keeps floating-point error from rejecting a target exactly at the
    // minimum.
    if (distance >= minimum - 0.000000001)
        return QString();
    const int digits = int(number(contract.value(u"digits")).value_or(2));
    return QStringLiteral("Take profit for ") + (buy ? QStringLiteral("Buy must be above Bid") : QStringLiteral("Sell must be below Ask"))
        + QStringLiteral(" by at least ") + QString::number(minimum, 'f', std::clamp(digits, 0, 16)) + u'.';
}

std::optional<double> quickTradeStop(std::optional<double> distance, const QString &side, const QJsonObject &quote,
                                     const QJsonObject &contract)
{
    auto loose = [](const QJsonValue &value) -> std::optional<double> {
        if (const auto n = number(value))
            return n;
        bool ok = false;
        const double read = value.toString().trimmed().toDouble(&ok);
        return value.isString() && ok && std::isfinite(read) ? std::optional<double>(read) : std::nullopt;
    };
    const std::optional<double> point = loose(contract.value(u"point"));
    const std::optional<double> price = loose(quote.value(side == u"buy" ? u"ask" : u"bid"));
    if (!distance || !std::isfinite(*distance) || *distance <= 0 || !point || *point <= 0 || !price)
        return std::nullopt;
    // Distance counts points: Ask 1.1000, distance 200 and point 0.0001 give a Buy stop of 1.0800.
    const double stop = side == u"buy" ? *price - *distance * *point : *price + *distance * *point;
    if (!std::isfinite(stop) || stop <= 0)
        return std::nullopt;
    return stop;
}

QJsonObject quickTradeSettings(const QJsonObject &preferences, const QString &accountId)
{
    const QJsonObject own = object(object(preferences.value(u"manualAccounts")).value(accountId));
    // Account settings replace the shared ones whole, without merging keys.
    return own.isEmpty() ? object(preferences.value(u"manual")) : own;
}

QString quickTradeTargetText(double target)
{
    if (std::isnan(target))
        return QStringLiteral("NaN");
    if (target == 0)
        return QString();
    return realText(target);
}

} // namespace dez
