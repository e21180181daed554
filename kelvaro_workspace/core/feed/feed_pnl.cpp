/*
 * Reads one JSON value into a checked profit-and-loss record and words that record for display.
 * FeedPnl::of is the gate: it refuses a value without a known period or a usable result, so the
 * text methods can treat any period other than "day" and "month" as all time, and any result other
 * than profit and loss as flat. withAmount strips the money where it must not be shown, and
 * summary and standing pick an amount or a word by whether net is present. Days stay as text in
 * the record and are parsed only when worded, with "today" taken from cambodiaNow.
 */
#include "kelvaro_workspace/core/feed/feed_pnl.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QDate>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

QLocale pnlLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Checks the shape only. "2025-5-01" is dropped for its one-digit month, while "2025-02-31" passes
// here and becomes an invalid QDate in pnlDate, which headline and through test for.
QString pnlDay(const QJsonValue &value)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")));
    const QString text = textValue(value, QString());
    return form.match(text).hasMatch() ? text : QString();
}

// A missing, non-numeric or negative count becomes 0, and a fraction is cut, so 3.9 gives 3. The
// cap stays below the qint64 maximum of about 9.22e18, because converting a larger double is
// undefined.
qint64 pnlCount(const QJsonValue &value)
{
    const auto x = number(value);
    if (!x || *x < 0)
        return 0;
    return qint64(std::trunc(std::min(*x, 9.0e18)));
}

QDate pnlDate(const QString &day)
{
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
}

} // namespace

std::optional<FeedPnl> FeedPnl::of(const QJsonValue &value, const QString &broker)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    FeedPnl pnl;
    pnl.period = textValue(map.value(QStringLiteral("period")), QString());
    if (pnl.period != u"day" && pnl.period != u"month" && pnl.period != u"all")
        return std::nullopt;
    pnl.net = number(map.value(QStringLiteral("net")));
    const QString result = textValue(map.value(QStringLiteral("result")), QString());
    // A known result that was sent wins over the sign of net: "profit" with net -5 stays "profit".
    // An unknown word such as "big" is ignored and net decides, with 0 giving "even".
    if (result == u"profit" || result == u"loss" || result == u"even")
        pnl.result = result;
    else if (pnl.net)
        pnl.result = *pnl.net > 0 ? QStringLiteral("profit") : *pnl.net < 0 ? QStringLiteral("loss") : QStringLiteral("even");
    else
        return std::nullopt;
    pnl.fromDay = pnlDay(map.value(QStringLiteral("fromDay")));
    pnl.throughDay = pnlDay(map.value(QStringLiteral("throughDay")));
    pnl.trades = pnlCount(map.value(QStringLiteral("trades")));
    pnl.wins = pnlCount(map.value(QStringLiteral("wins")));
    pnl.losses = pnlCount(map.value(QStringLiteral("losses")));
    pnl.winRate = number(map.value(QStringLiteral("winRate")));
    pnl.profitFactor = number(map.value(QStringLiteral("profitFactor")));
    pnl.currency = textValue(map.value(QStringLiteral("currency")), QString());
    const QString account = textValue(map.value(QStringLiteral("account")), QString());
    // The match is exact. Any other text, "Real" included, leaves the flag unset, and seal then
    // names no account kind.
    if (account == u"real")
        pnl.real = true;
    else if (account == u"demo")
        pnl.real = false;
    pnl.broker = textValue(map.value(QStringLiteral("broker")), broker);
    const auto checked = number(map.value(QStringLiteral("checkedAt")));
    // Clamped on both sides for the same reason as the counts. Negative times are kept here, but
    // asOf words nothing below 1.
    pnl.checkedAt = checked ? qint64(std::trunc(std::clamp(*checked, -9.0e18, 9.0e18))) : 0;
    return pnl;
}

const QList<std::pair<QString, QString>> &FeedPnl::periods()
{
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("day"), QStringLiteral("Today")},
        {QStringLiteral("month"), QStringLiteral("This month")},
        {QStringLiteral("all"), QStringLiteral("All time")},
    };
    return list;
}

FeedPnl FeedPnl::withAmount(bool show) const
{
    if (show)
        return *this;
    // Works on a copy, so the record itself keeps its amount. The result stays, which lets summary
    // still say "Profit" once net is gone.
    FeedPnl hidden = *this;
    hidden.net.reset();
    hidden.currency.clear();
    return hidden;
}

std::optional<double> FeedPnl::shownWinRate() const
{
    // A sent rate wins even when it is 0. Otherwise 2 wins in 3 trades give 66.67, and the test
    // for at least one trade prevents a division by zero. The value is not limited here;
    // feedPnlShare does that.
    if (winRate)
        return winRate;
    if (trades >= 1)
        return double(wins) / double(trades) * 100;
    return std::nullopt;
}

QString FeedPnl::summary() const
{
    QStringList parts;
    if (net)
        parts << feedPnlAmount(*net, currency);
    else
        parts << (result == u"profit" ? QStringLiteral("Profit") : result == u"loss" ? QStringLiteral("Loss") : QStringLiteral("Flat"));
    parts << (trades == 1 ? QStringLiteral("1 trade") : QString::number(trades) + QStringLiteral(" trades"));
    if (const auto rate = shownWinRate())
        parts << feedPnlShare(*rate) + QStringLiteral(" won");
    return parts.join(QStringLiteral(" · "));
}

QString FeedPnl::standing() const
{
    if (net)
        return feedPnlAmount(*net, currency);
    return result == u"profit" ? QStringLiteral("PROFIT") : result == u"loss" ? QStringLiteral("LOSS") : QStringLiteral("FLAT");
}

QString FeedPnl::headline() const
{
    // The first day names the period; the last day stands in only when the first is empty.
    const QString day = fromDay.isEmpty() ? throughDay : fromDay;
    const QDate date = day.isEmpty() ? QDate() : pnlDate(day);
    if (period == u"day") {
        if (!date.isValid())
            return QStringLiteral("One day");
        if (date == cambodiaNow().date())
            return QStringLiteral("Today, ") + pnlLocale().toString(date, QStringLiteral("d MMM"));
        return pnlLocale().toString(date, QStringLiteral("d MMM yyyy"));
    }
    if (period == u"month")
        return date.isValid() ? pnlLocale().toString(date, QStringLiteral("MMMM yyyy")) : QStringLiteral("One month");
    return QStringLiteral("All time");
}

QString FeedPnl::through() const
{
    const QDate date = throughDay.isEmpty() ? QDate() : pnlDate(throughDay);
    if (!date.isValid() || period == u"day")
        return QString();
    if (period == u"month") {
        // A month read up to its last day is complete and needs no note: 30 January gives "through
        // 30 Jan", 31 January gives nothing. The year is left out because the month's headline
        // carries it.
        if (date.day() >= date.daysInMonth())
            return QString();
        return QStringLiteral("through ") + pnlLocale().toString(date, QStringLiteral("d MMM"));
    }
    return QStringLiteral("through ") + pnlLocale().toString(date, QStringLiteral("d MMM yyyy"));
}

QString FeedPnl::asOf() const
{
    if (checkedAt < 1)
        return QString();
    // The reading and today both come from the Cambodia clock, so the comparison of their dates
    // does not depend on the machine's time zone.
    const QDateTime reading = cambodiaFromMillis(double(checkedAt));
    const QDate today = cambodiaNow().date();
    const QString clock = pnlLocale().toString(reading.time(), QStringLiteral("HH:mm"));
    if (reading.date() == today)
        return QStringLiteral("As of ") + clock;
    const QString date = pnlLocale().toString(reading.date(), reading.date().year() == today.year()
                                                                ? QStringLiteral("d MMM")
                                                                : QStringLiteral("d MMM yyyy"));
    return QStringLiteral("As of ") + date + QStringLiteral(", ") + clock;
}

QString FeedPnl::seal() const
{
    QStringList parts{QStringLiteral("Verified by Kelvaro Dez")};
    if (!broker.isEmpty())
        parts << broker;
    if (real)
        parts << (*real ? QStringLiteral("Real account") : QStringLiteral("Demo account"));
    return parts.join(QStringLiteral(" · "));
}

QString FeedPnl::title() const
{
    if (period == u"day")
        return QStringLiteral("DAILY P&L");
    if (period == u"month")
        return QStringLiteral("MONTHLY P&L");
    return QStringLiteral("ALL-TIME P&L");
}

QString feedPnlAmount(double value, const QString &currency)
{
    // The sign comes from the value before rounding, so -0.001 reads "-0.00", and 0 has no sign.
    // The number is formatted from its absolute value to keep a second minus out.
    const QString sign = value > 0 ? QStringLiteral("+") : value < 0 ? QStringLiteral("-") : QString();
    QString text = sign + pnlLocale().toString(std::abs(value), 'f', 2);
    if (!currency.isEmpty())
        text += u' ' + currency;
    return text;
}

QString feedPnlShare(double percent)
{
    QString text = QString::number(std::clamp(percent, 0.0, 100.0), 'f', 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text + u'%';
}

// Decimals shrink as the factor grows: 1.5 gives "1.50", 12.34 gives "12.3" and 150 gives "150".
QString feedPnlFactor(double factor)
{
    return QString::number(factor, 'f', factor >= 100 ? 0 : factor >= 10 ? 1 : 2);
}

} // namespace dez
