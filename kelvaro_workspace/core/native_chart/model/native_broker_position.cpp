/*
 * Turns a broker's JSON map into a position tied to one chart identity, or into nothing when any
 * check fails. Reading validates the map once and then stores it as it came, so the accessors
 * parse the stored JSON again at each call and normalise there. Freshness is worked out from the
 * stored observation time at the moment of asking, while the terms text flattens the position so
 * that two readings can be compared as strings.
 */
#include "kelvaro_workspace/core/native_chart/model/native_broker_position.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace dez {

namespace {

// A missing key gives an empty string, which the checks below treat as absent. Numbers come back
// as text, so a login sent as 5001 equals the identity's "5001".
QString text(const QJsonObject &map, const QString &key)
{
    return textValue(map.value(key), QString());
}

// A protection or size value: absent or null passes; otherwise a finite number from 0 to 10^12.
bool usableIfPresent(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    const auto n = number(value);
    return n && *n >= 0 && *n <= 1e12;
}

} // namespace

std::optional<NativeBrokerPosition> NativeBrokerPosition::read(const QJsonObject &map,
                                                               const NativeChartIdentity &identity)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,30}")));
    if (!identity.hasLiveScope())
        return std::nullopt;
    if (text(map, QStringLiteral("login")) != identity.login())
        return std::nullopt;
    // Compared as JSON values, so the type counts too: unlike the login, a number here never
    // equals the identity's string.
    if (map.value(QStringLiteral("server")) != QJsonValue(identity.server())
        || map.value(QStringLiteral("chartInstrument")) != QJsonValue(identity.instrument()))
        return std::nullopt;
    if (text(map, QStringLiteral("identifier")).isEmpty())
        return std::nullopt;
    // The whole text must be digits, so "-88120" fails. Thirty digits are more than a qint64
    // holds, which is why the ticket stays text throughout.
    if (!digits.match(text(map, QStringLiteral("ticket"))).hasMatch())
        return std::nullopt;
    const QString side = text(map, QStringLiteral("side")).toLower();
    if (side != QStringLiteral("buy") && side != QStringLiteral("sell"))
        return std::nullopt;
    if (text(map, QStringLiteral("symbol")).isEmpty())
        return std::nullopt;
    // The fallback of 0 makes a missing or non-numeric entry or volume fail exactly like a zero
    // one. Stop and target are left out here because a position may have neither.
    if (number(map.value(QStringLiteral("openPrice"))).value_or(0) <= 0
        || number(map.value(QStringLiteral("volume"))).value_or(0) <= 0)
        return std::nullopt;
    // Adds the upper limit for entry and volume and the whole range for protection: a stop of 0 or
    // null passes, a target of -1 does not.
    for (const char *key : {"openPrice", "volume", "stopLoss", "takeProfit"}) {
        if (!usableIfPresent(map, QString::fromLatin1(key)))
            return std::nullopt;
    }
    return NativeBrokerPosition(identity, map); // a value copy: later changes of the map stay out
}

QString NativeBrokerPosition::ticket() const
{
    return text(m_values, QStringLiteral("ticket"));
}

QString NativeBrokerPosition::side() const
{
    return text(m_values, QStringLiteral("side")).toLower();
}

double NativeBrokerPosition::entry() const
{
    return number(m_values.value(QStringLiteral("openPrice"))).value_or(0);
}

double NativeBrokerPosition::volume() const
{
    return number(m_values.value(QStringLiteral("volume"))).value_or(0);
}

double NativeBrokerPosition::stop() const
{
    return number(m_values.value(QStringLiteral("stopLoss"))).value_or(0);
}

double NativeBrokerPosition::target() const
{
    return number(m_values.value(QStringLiteral("takeProfit"))).value_or(0);
}

std::optional<double> NativeBrokerPosition::tick() const
{
    return number(m_values.value(QStringLiteral("tickSize")));
}

qint64 NativeBrokerPosition::observedAt() const
{
    const auto at = number(m_values.value(QStringLiteral("chartBookObservedAt")));
    // The limit lies just under the largest qint64, about 9.22e18, because converting a double
    // beyond that range is undefined. The 0 returned instead makes the position count as stale.
    if (!at || std::abs(*at) > 9.2e18)
        return 0;
    return qint64(std::trunc(*at));
}

QString NativeBrokerPosition::currency() const
{
    return text(m_values, QStringLiteral("currency"));
}

bool NativeBrokerPosition::fresh() const
{
    return freshAt(DezClock::nowMillis());
}

bool NativeBrokerPosition::freshAt(qint64 nowMillis) const
{
    const qint64 observed = observedAt();
    // Without this an unknown time would be taken as the epoch and used in the subtraction.
    if (observed <= 0)
        return false;
    const qint64 age = nowMillis - observed;
    // The lower bound is included and the upper is not: ages of -5000 and 19999 are fresh, -5001
    // and 20000 are not.
    return age >= -5000 && age < 20000;
}

// Ticket, side and numbers go in through the accessors, so "BUY" and "buy", or a missing stop and
// a stop of 0, give the same text. The observation time is left out, otherwise each new reading of
// an unchanged position would look like a change. The order of the parts belongs to the result.
QString NativeBrokerPosition::terms() const
{
    const auto tickSize = tick();
    const QJsonArray parts{m_values.value(QStringLiteral("identifier")),
                           ticket(),
                           m_values.value(QStringLiteral("symbol")),
                           side(),
                           entry(),
                           volume(),
                           stop(),
                           target(),
                           tickSize ? QJsonValue(*tickSize) : QJsonValue(QJsonValue::Null)};
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
}

QString nativeProtectionLevelName(NativeProtectionLevel level)
{
    return level == NativeProtectionLevel::stopLoss ? QStringLiteral("stopLoss") : QStringLiteral("takeProfit");
}

} // namespace dez
