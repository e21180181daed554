/*
 * Reads trades from JSON and derives their result, source, order and running sum. Fields that
 * cannot be read become empty optionals or fallback texts, and result() passes such a gap on, so
 * realizedCurve gives no curve rather than a wrong one.
 */
#include "kelvaro_workspace/core/base/trade.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <algorithm>

namespace dez {

namespace {
// Accepts text, numbers and booleans; null, objects, arrays and a missing key give an empty
// ticket.
QString ticketText(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isString() || value.isDouble())
        return textValue(value, QString());
    return QString();
}
} // namespace

Trade Trade::fromJson(const QJsonObject &map)
{
    Trade t;
    t.ticket = ticketText(map.value(u"ticket"));
    t.symbol = textValue(map.value(u"symbol"));
    t.side = textValue(map.value(u"side"));
    t.day = textValue(map.value(u"day"), QString());
    t.closedAt = textValue(map.value(u"closedAt"), QString());
    t.lots = number(map.value(u"lots"));
    t.profit = number(map.value(u"profit"));
    t.commission = number(map.value(u"commission"));
    t.swap = number(map.value(u"swap"));
    t.magic = number(map.value(u"magic"));
    return t;
}

std::optional<double> Trade::result() const
{
    // An absent part is unknown, not 0, so no partial sum is given.
    if (!profit || !commission || !swap)
        return std::nullopt;
    return *profit + *commission + *swap;
}

QString Trade::source() const
{
    if (!magic)
        return QStringLiteral("Unclassified");
    return automated() ? QStringLiteral("Automated") : QStringLiteral("Manual");
}

QList<Trade> chronologicalTrades(const QList<Trade> &trades)
{
    QList<Trade> sorted = trades;
    // Stable, so trades closed at the same time keep the order in which they came.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Trade &a, const Trade &b) {
        // Matches the order in time only while all close times are written in the same format.
        return a.closedAt < b.closedAt; // code-unit order
    });
    return sorted;
}

std::optional<QList<double>> realizedCurve(const QList<Trade> &trades)
{
    QList<double> curve;
    curve.reserve(trades.size() + 1);
    curve.append(0.0);
    for (const Trade &t : chronologicalTrades(trades)) {
        const auto r = t.result();
        if (!r)
            return std::nullopt;
        // Results 10 and -5 give 0, 10, 5: one point more than there are trades.
        curve.append(curve.last() + *r);
    }
    return curve;
}

bool isHistorySyncNotice(const QString &text)
{
    const QString lower = text.toLower();
    return lower.contains(u"loading complete trading history") || lower.contains(u"waiting for broker history")
        || lower.contains(u"updating broker history") || lower.startsWith(u"loading history");
}

} // namespace dez
