/*
 * Turns a broker's open positions and closed trades into JSON overlay maps that hold a key, type,
 * points and properties. Raw fields pass through small readers that yield nothing for an unusable
 * value, and nativeBookOverlays then skips the level, position or trade concerned instead of
 * failing. What remains is built from point, line and label, with a line map followed at once by
 * its text map at the same spot. Positions come first in the result, history after them. Colours
 * are fixed here, so the maps carry finished styling.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/native_book_overlays.h"

#include "kelvaro_workspace/core/base/iso_instant.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace dez {

namespace {
const QString kEntry = QStringLiteral("#3987ef");
const QString kLoss = QStringLiteral("#bd3453");
const QString kWin = QStringLiteral("#007f73");

QJsonObject point(double time, double price)
{
    return QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("price"), price}};
}

QJsonObject line(const QString &key, const QString &type, const QJsonArray &points, const QString &colour)
{
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("points"), points},
                       {QStringLiteral("properties"),
                        QJsonObject{{QStringLiteral("linecolor"), colour}, {QStringLiteral("linewidth"), 1}}}};
}

QJsonObject label(const QString &key, const QString &text, const QJsonObject &at, const QString &colour)
{
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("type"), QStringLiteral("text")},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("points"), QJsonArray{at}},
                       {QStringLiteral("properties"),
                        QJsonObject{{QStringLiteral("color"), colour}, {QStringLiteral("fontsize"), 10}}}};
}

// Broker data may hold 0 for a level that is not set, so zero and negative prices count as absent,
// like values that number cannot read. NaN fails the comparison and is dropped as well.
std::optional<double> above0(const QJsonValue &value)
{
    const auto n = number(value);
    return n && *n > 0 ? n : std::nullopt;
}

// Upper-cases the text so "buy", "Buy" and "BUY" are one side. Other text becomes an empty string,
// which nativeBookOverlays uses as its signal to skip the entry.
QString side(const QJsonObject &entry)
{
    const QString s = textValue(entry.value(u"side"), QString()).toUpper();
    return s == u"BUY" || s == u"SELL" ? s : QString();
}
} // namespace

std::optional<double> brokerTradeTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // The length limit applies to the text as received, before a "Z" may be added below, so 60
    // characters still pass.
    QString text = value.toString();
    if (text.isEmpty() || text.size() > 60)
        return std::nullopt;
    // The text ends in a zone designator.
    static const QRegularExpression zone(
        QRegularExpression::anchoredPattern(QStringLiteral(".*(?:[Zz]|[+-]\\d\\d:\\d\\d)")));
    // The pattern must cover the whole text and needs the colon in the offset.
    // "2024-03-01T10:00:00+0700" therefore gains a "Z" and is then refused by the parser rather
    // than read as an offset.
    if (!zone.match(text).hasMatch())
        text.append(u'Z');
    const auto micros = isoInstantMicros(text);
    if (!micros)
        return std::nullopt;
    // Cuts to whole milliseconds, then scales to seconds: 1709287200123456 microseconds give
    // 1709287200.123. floor rounds towards the earlier instant, also for times before 1970.
    return double(std::floor(double(*micros) / 1000)) / 1000;
}

QList<QJsonObject> nativeBookOverlays(const QList<Bar> &bars, const QList<QJsonObject> &positions,
                                      const QList<QJsonObject> &history)
{
    QList<QJsonObject> out;
    if (bars.isEmpty())
        return out;
    const double newest = bars.last().time;
    // The limit counts positions looked at, not drawn, so a skipped entry still uses up one of the
    // 25 places. The history loop below counts its 100 in the same way.
    for (qsizetype i = 0; i < std::min<qsizetype>(positions.size(), 25); ++i) {
        const QJsonObject &position = positions[i];
        const QString ticket = textValue(position.value(u"ticket"), QString());
        const QString s = side(position);
        if (ticket.isEmpty() || s.isEmpty())
            continue;
        // The colour is held by reference, which works because it is bound to the file's
        // constants; a temporary string here would dangle.
        struct Level {
            QStringView key;
            QString text;
            const QString &colour;
        };
        const std::array<Level, 3> levels{{{u"openPrice", QStringLiteral("Broker ") + s, kEntry},
                                           {u"stopLoss", QStringLiteral("Broker SL"), kLoss},
                                           {u"takeProfit", QStringLiteral("Broker TP"), kWin}}};
        for (const Level &level : levels) {
            const auto price = above0(position.value(level.key));
            if (!price)
                continue;
            const QString key = QStringLiteral("broker:") + ticket + u':' + level.key.toString();
            const QJsonObject at = point(newest, *price);
            out.append(line(key, QStringLiteral("horizontal_line"), QJsonArray{at}, level.colour));
            out.append(label(key + QStringLiteral("label"), level.text, at, level.colour));
        }
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(history.size(), 100); ++i) {
        const QJsonObject &trade = history[i];
        const auto openAt = brokerTradeTime(trade.value(u"openAt"));
        const auto closedAt = brokerTradeTime(trade.value(u"closedAt"));
        const auto open = above0(trade.value(u"open"));
        const auto close = above0(trade.value(u"close"));
        const QString ticket = textValue(trade.value(u"ticket"), QString());
        const QString s = side(trade);
        // Equal open and close times are accepted; only a close before the open is refused. The
        // trade's times are not compared with the bars, so trades outside the loaded range are
        // returned too.
        if (!openAt || !closedAt || *closedAt < *openAt || !open || !close || ticket.isEmpty() || s.isEmpty())
            continue;
        // A tie is decided by side: opened and closed at 2000, a buy counts as won and a sell as
        // lost. NativeChartPainter::paintClosedTrades applies the same rule, so change both
        // together.
        const bool won = s == u"BUY" ? *close >= *open : *close < *open;
        const QString &colour = won ? kWin : kLoss;
        const QString key = QStringLiteral("broker-history:") + ticket;
        const QJsonObject exit = point(*closedAt, *close);
        out.append(line(key, QStringLiteral("trend_line"), QJsonArray{point(*openAt, *open), exit}, colour));
        out.append(label(key + QStringLiteral("label"), QStringLiteral("Closed ") + s, exit, colour));
    }
    return out;
}

} // namespace dez
