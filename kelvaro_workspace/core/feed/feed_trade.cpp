/*
 * Reads the JSON trade of a feed post into a FeedTrade and turns its numbers into display text.
 * FeedTrade::of checks the input once, so shownMove can divide by the entry price without a check
 * of its own. The formatting functions take plain values and keep no state apart from constant
 * regular expressions. The trade card takes its cell texts from feedPrice, feedAmount and
 * feedHeld, and the tone of an open trade from shownMove.
 */
#include "kelvaro_workspace/core/feed/feed_trade.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace dez {

namespace {

// Zero and negative numbers count as missing, so a "stop" of 0 reads as no stop rather than as a
// price level.
std::optional<double> positive(const QJsonValue &value)
{
    const auto x = number(value);
    if (x && *x > 0)
        return x;
    return std::nullopt;
}

std::optional<qint64> whole(const QJsonValue &value)
{
    const auto x = number(value);
    if (!x)
        return std::nullopt;
    // The clamp comes before the cast because converting a double outside the qint64 range is
    // undefined; 9.0e18 lies just inside it. The fraction is cut towards zero, so 59.9 gives 59.
    return qint64(std::trunc(std::clamp(*x, -9.0e18, 9.0e18)));
}

// Sign, magnitude with fixed decimals and suffix; no sign when the magnitude reads as zero.
QString signedFixed(double x, int decimalsFromTen, int decimalsBelowTen, QStringView suffix)
{
    const double magnitude = std::abs(x);
    const QString digits = QString::number(magnitude, 'f', magnitude >= 10 ? decimalsFromTen : decimalsBelowTen);
    QString sign;
    // The sign depends on the rounded digits, not on x: -0.004 with two decimals reads "0.00", and
    // a minus there would show a loss that the digits do not.
    if (digits.toDouble() != 0)
        sign = x > 0 ? QStringLiteral("+") : QStringLiteral("-");
    return sign + digits + suffix;
}

} // namespace

std::optional<FeedTrade> FeedTrade::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    const QJsonValue state = map.value(QStringLiteral("state"));
    const QJsonValue side = map.value(QStringLiteral("side"));
    const auto open = positive(map.value(QStringLiteral("open")));
    if ((state != QStringLiteral("open") && state != QStringLiteral("closed"))
        || (side != QStringLiteral("buy") && side != QStringLiteral("sell")) || !open)
        return std::nullopt;
    FeedTrade trade;
    trade.isOpen = state == QStringLiteral("open");
    // Only a JSON true sets the flag; the number 1 or the text "true" leaves it false. The same
    // holds for "stale".
    trade.linked = map.value(QStringLiteral("linked")) == QJsonValue(true);
    trade.buy = side == QStringLiteral("buy");
    trade.symbol = textValue(map.value(QStringLiteral("symbol")), QString());
    trade.open = *open;
    trade.stop = positive(map.value(QStringLiteral("stop")));
    trade.target = positive(map.value(QStringLiteral("target")));
    trade.price = positive(map.value(QStringLiteral("price")));
    trade.close = positive(map.value(QStringLiteral("close")));
    const QString result = textValue(map.value(QStringLiteral("result")), QString());
    // An unknown word leaves the result empty, so feedTradeKey and feedTradeBandWord can build
    // their text straight from it.
    if (result == QStringLiteral("win") || result == QStringLiteral("loss") || result == QStringLiteral("even"))
        trade.result = result;
    trade.move = number(map.value(QStringLiteral("move")));
    trade.r = number(map.value(QStringLiteral("r")));
    trade.heldSeconds = whole(map.value(QStringLiteral("heldSeconds")));
    trade.net = number(map.value(QStringLiteral("net")));
    trade.currency = textValue(map.value(QStringLiteral("currency")), QString());
    trade.real = textValue(map.value(QStringLiteral("account")), QString()) != QStringLiteral("demo");
    trade.broker = textValue(map.value(QStringLiteral("broker")), QString());
    // A missing time becomes 0, which feedSince answers with "a while ago".
    trade.checkedAt = whole(map.value(QStringLiteral("checkedAt"))).value_or(0);
    trade.stale = map.value(QStringLiteral("stale")) == QJsonValue(true);
    return trade;
}

std::optional<double> FeedTrade::shownMove() const
{
    // A move sent with the trade wins over the prices, even when it is 0.
    if (move)
        return move;
    const auto reference = isOpen ? price : close;
    if (!reference)
        return std::nullopt;
    // The difference is turned round for a sell: from 100 down to 99 gives (100 - 99) / 100 * 100
    // = 1, a gain. The entry must not be 0 here, which FeedTrade::of ensures.
    return (buy ? *reference - open : open - *reference) / open * 100;
}

QString FeedTrade::seal() const
{
    QStringList parts{QStringLiteral("Verified by Kelvaro Dez")};
    if (!broker.isEmpty())
        parts.append(broker);
    parts.append(real ? QStringLiteral("Real account") : QStringLiteral("Demo account"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString feedMove(double percent)
{
    return signedFixed(percent, 1, 2, u"%");
}

QString feedMultiple(double r)
{
    return signedFixed(r, 0, 1, u"R");
}

QString feedPrice(double price)
{
    const double magnitude = std::abs(price);
    const int decimals = magnitude >= 1000 ? 2 : magnitude >= 10 ? 3 : 5;
    QString text = QString::number(price, 'f', decimals);
    // Zeros go first and a bare point after them: 100 is "100.000", then "100.", then "100".
    // Without a point, the zeros would belong to the whole number and must stay.
    if (text.contains(u'.')) {
        static const QRegularExpression zeros(QStringLiteral("0+$"));
        static const QRegularExpression point(QStringLiteral("\\.$"));
        text.remove(zeros);
        text.remove(point);
    }
    // A value that rounds to nothing keeps no minus sign of its own ("-0").
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

QString feedAmount(double value, const QString &currency)
{
    const QString sign = value > 0 ? QStringLiteral("+") : value < 0 ? QStringLiteral("-") : QString();
    QString text = sign + QString::number(std::abs(value), 'f', 2);
    if (!currency.isEmpty())
        text += u' ' + currency;
    return text;
}

// Shows at most two units and cuts the rest: 5400 gives "1h 30m" and 90000 gives "1d 1h". From one
// day on, minutes are dropped; a negative time reads "0s".
QString feedHeld(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 60)
        return QString::number(seconds) + u's';
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    const qint64 hours = seconds / 3600;
    if (hours < 24) {
        QString text = QString::number(hours) + u'h';
        if (minutes % 60 != 0)
            text += u' ' + QString::number(minutes % 60) + u'm';
        return text;
    }
    QString text = QString::number(seconds / 86400) + u'd';
    if (hours % 24 != 0)
        text += u' ' + QString::number(hours % 24) + u'h';
    return text;
}

QString feedMarketOf(const QString &symbol)
{
    // The match is case-sensitive and stops at the first other character: "EURUSD.m" gives
    // "EURUSD", while "eurusd.m" does not match and comes back whole as "EURUSD.M".
    static const QRegularExpression market(QStringLiteral("^[A-Z0-9]{3,12}"));
    const auto match = market.match(symbol);
    return match.hasMatch() ? match.captured(0) : symbol.toUpper();
}

QColor feedSealTone(bool dark)
{
    return QColor::fromRgba(dark ? 0xFFA3ABFF : 0xFF4B4FE0);
}

} // namespace dez
