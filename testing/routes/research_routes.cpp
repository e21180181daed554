/*
 * Stands in for the research service: it invents a backtest or a trade's candles from the request
 * and streams them as the service's answers. ResearchRoutes installs one POST route that checks
 * the session cookie, then either returns a review as a single JSON document or sends progress
 * lines followed by the result. The figures are drawn from a generator seeded with the request or
 * its trade, so the same input gives the same answer. The order of the draws is therefore part of
 * the result: one more draw changes everything after it. Times are seconds since the epoch, while
 * days and months are counted in the service's own day.
 */
#include "testing/routes/research_routes.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace dez::testing {

namespace {

// Seconds by which the service's day runs ahead of UTC, seven hours. serviceDay adds it to name a
// day, and demoResearchResult subtracts it to find where a day begins.
constexpr qint64 kServiceOffset = 25200;

// A small deterministic generator, so a demo run can be repeated.
class Dice {
public:
    // The first eight bytes of the hash form the starting state, so seeds that differ in one
    // character give unrelated sequences.
    explicit Dice(const QByteArray &seed)
    {
        const QByteArray hash = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        for (int i = 0; i < 8; ++i)
            m_state = (m_state << 8) | quint8(hash.at(i));
    }
    // The state wraps at 64 bits, which is defined for unsigned numbers. The top 53 bits fill a
    // double exactly, so the result can be 0 but stays below 1.
    double next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(m_state >> 11) / double(1ULL << 53);
    }

private:
    quint64 m_state = 0;
};

// "D" gives 1440, "H4" gives 240 and "M15" gives 15. A missing, zero or unreadable number gives 5,
// so the result is always above zero and callers may divide by it.
int frameMinutes(const QString &frame)
{
    if (frame == u"D")
        return 1440;
    const int n = frame.mid(1).toInt();
    if (n <= 0)
        return 5;
    return frame.startsWith(u'H') ? n * 60 : n;
}

// Gold's level doubles as the answer for an instrument not listed here, an empty name included.
double basePrice(const QString &instrument)
{
    if (instrument == u"EUR_USD")
        return 1.0850;
    if (instrument == u"GBP_USD")
        return 1.2710;
    if (instrument == u"USD_JPY")
        return 151.40;
    return 2350.0;
}

// The shift is added and the sum is then formatted as UTC: 17:30 UTC comes out as 00:30 of the
// next day, so a trade closed then counts for that day.
QString serviceDay(qint64 seconds, const char *pattern)
{
    return QDateTime::fromSecsSinceEpoch(seconds + kServiceOffset, QTimeZone::utc()).toString(QString::fromLatin1(pattern));
}

// Halves go away from zero: 0.125 gives 0.13 and -0.125 gives -0.13.
double rounded(double value, int decimals = 2)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonObject errorLine(const QString &message)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// Compact JSON holds no raw line break, since one inside a string is escaped, so the newline added
// here marks the end of the record.
QByteArray ndjson(const QJsonObject &line)
{
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

// Spreads invented trades over the range, books them one after another on a running balance, and
// gathers the totals, the equity curve and the day and month groups in the same pass. Both dates
// must be valid and in order, which the route checks before it calls.
QJsonObject demoResearchResult(const QJsonObject &request)
{
    const QString instrument = textValue(request.value(QStringLiteral("instrument")), QStringLiteral("XAU_USD"));
    const QString frame = textValue(request.value(QStringLiteral("timeframe")), QStringLiteral("M5"));
    const QDate startDay = QDate::fromString(request.value(QStringLiteral("start")).toString(), Qt::ISODate);
    const QDate endDay = QDate::fromString(request.value(QStringLiteral("end")).toString(), Qt::ISODate);
    const QJsonObject strategy = object(request.value(QStringLiteral("strategy")));
    const double balance = number(strategy.value(QStringLiteral("balance"))).value_or(10000);
    // The floor of 0.5 also keeps a win apart from a break-even, because the code below tells them
    // apart by whether r is above zero.
    const double rr = std::max(0.5, number(strategy.value(QStringLiteral("rr"))).value_or(2));
    const double riskPercent = number(strategy.value(QStringLiteral("riskPercent"))).value_or(1);

    // Midnight of the service's day in UTC seconds: a start of 4 March begins at 17:00 UTC on 3
    // March. The end is 23:55 of the last day, so start and end may be the same date.
    const qint64 first = QDateTime(startDay, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() - kServiceOffset;
    const qint64 last = QDateTime(endDay, QTime(23, 55), QTimeZone::utc()).toSecsSinceEpoch() - kServiceOffset;
    const qint64 minutes = frameMinutes(frame);
    // Only reported; no candles are made here. One day of M5 covers 86100 seconds and counts 287.
    const qint64 count = std::clamp<qint64>((last - first) / (minutes * 60), 1, 250000);
    const qint64 span = std::max<qint64>(last - first, 3600);

    // A QJsonObject keeps its keys sorted, so the order in which the client wrote them does not
    // change the seed.
    Dice dice(QJsonDocument(request).toJson(QJsonDocument::Compact));
    const double price = basePrice(instrument);
    // A scale for distances rather than a market's pip: at 2350 it is 3.525, and stops lie between
    // 0.6 and 1.6 times that from the entry.
    const double pip = price * 0.0015;
    // About one trade in five days, between 6 and 180: a range of 365 days gives 72, a single day
    // still 6.
    const int tradeCount = int(std::clamp<qint64>(span / (86400 * 5), 6, 180));

    QJsonArray trades;
    QJsonArray equity{QJsonObject{{QStringLiteral("time"), double(first)}, {QStringLiteral("value"), balance}}};
    // The keys are ISO dates, so the map's sorting by text is also sorting by time, and the lists
    // at the end need no sort.
    QMap<QString, QJsonObject> days;
    QMap<QString, QJsonObject> months;
    double realized = 0, grossWin = 0, grossLoss = 0, peak = balance, maxDrawdown = 0, maxDrawdownPercent = 0, costsTotal = 0;
    double rSum = 0, barsSum = 0, unrealized = 0;
    int wins = 0, losses = 0, evens = 0, streakWin = 0, streakLoss = 0, bestWin = 0, worstLoss = 0, ambiguous = 0;
    struct Side { int count = 0; int wins = 0; double net = 0; } longSide, shortSide;

    for (int i = 0; i < tradeCount; ++i) {
        // Each trade starts in the first six tenths of its own slice of the range, so entry times
        // rise with i.
        const qint64 time = first + qint64((i + dice.next() * 0.6) * span / tradeCount);
        const bool bull = dice.next() > 0.45;
        const double entry = price * (1 + (dice.next() - 0.5) * 0.06);
        const double stopDistance = pip * (0.6 + dice.next());
        const double stop = bull ? entry - stopDistance : entry + stopDistance;
        const double target = bull ? entry + stopDistance * rr : entry - stopDistance * rr;
        // Risk follows the balance realized so far, so results compound: 10000 at 1 percent risks
        // 100, and after a profit of 197 the next trade risks 101.97.
        const double riskCash = rounded((balance + realized) * riskPercent / 100.0);
        const double units = rounded(riskCash / stopDistance, 2);
        const int bars = 3 + int(dice.next() * 40);
        const qint64 exitTime = time + bars * minutes * 60;
        // Only the last trade can be left open, and only when its exit would fall after the end of
        // the range.
        const bool open = i == tradeCount - 1 && exitTime > last;
        const double roll = dice.next();
        // One roll decides the outcome: 42 percent reach the target, 10 percent break even and 48
        // percent are stopped.
        double r = roll < 0.42 ? rr : roll < 0.52 ? 0.0 : -1.0;
        QString outcome = r > 0 ? QStringLiteral("Target") : r == 0 ? QStringLiteral("Break-even") : QStringLiteral("Stop");
        // Costs are 3 percent of the risk and come off every outcome. With 100 at risk and a ratio
        // of 2, a target brings 197, a break-even -3 and a stop -103.
        const double costs = rounded(riskCash * 0.03);
        const double gross = rounded(r * riskCash);
        double pnl = rounded(gross - costs);
        const bool odd = dice.next() < 0.08;
        // A braced list is evaluated from left to right, so the draws inside it have a fixed
        // order. Moving a field that draws changes the figures of this trade and the later ones.
        QJsonObject trade{
            {QStringLiteral("time"), double(time)},
            {QStringLiteral("bull"), bull},
            {QStringLiteral("signal"), bull ? QStringLiteral("Bullish order block") : QStringLiteral("Bearish order block")},
            {QStringLiteral("entry"), entry},
            {QStringLiteral("entryFill"), entry + (bull ? pip * 0.02 : -pip * 0.02)},
            {QStringLiteral("stop"), stop},
            {QStringLiteral("target"), target},
            {QStringLiteral("riskCash"), riskCash},
            {QStringLiteral("units"), units},
            {QStringLiteral("bars"), bars},
            {QStringLiteral("buyers"), rounded(50 + (bull ? 1 : -1) * dice.next() * 30, 1)},
            {QStringLiteral("sellers"), rounded(50 - (bull ? 1 : -1) * dice.next() * 30, 1)},
            {QStringLiteral("delta"), rounded((bull ? 1 : -1) * (200 + dice.next() * 900), 0)},
            {QStringLiteral("stopSource"), QStringLiteral("Order block edge")},
            {QStringLiteral("ambiguous"), odd},
            {QStringLiteral("bottom"), bull ? stop : entry - pip * 0.4},
            {QStringLiteral("top"), bull ? entry + pip * 0.4 : stop},
            {QStringLiteral("contactTime"), double(time - minutes * 60)},
            {QStringLiteral("partials"), QJsonArray()},
            {QStringLiteral("ruleTrace"), QJsonArray()},
            {QStringLiteral("axSignals"), QJsonArray{QJsonObject{{QStringLiteral("signal"), bull ? QStringLiteral("AX buy") : QStringLiteral("AX sell")},
                                                                 {QStringLiteral("time"), double(time)},
                                                                 {QStringLiteral("delta"), rounded((bull ? 1 : -1) * (300 + dice.next() * 600), 0)}}}},
        };
        // An open trade is listed, but the continue keeps it out of the counts, the realized sum
        // and the day and month groups. Its floating result, from -0.4 to 0.6 of the risk, reaches
        // only "unrealized" and the last equity point.
        if (open) {
            const double floating = rounded((dice.next() - 0.4) * riskCash);
            trade.insert(QStringLiteral("outcome"), QStringLiteral("Open"));
            trade.insert(QStringLiteral("pnl"), floating);
            trade.insert(QStringLiteral("remainingUnits"), units);
            trade.insert(QStringLiteral("activeStop"), stop);
            trade.insert(QStringLiteral("realized"), 0.0);
            unrealized = floating;
            trades.append(trade);
            continue;
        }
        const double exitFill = r > 0 ? target : r == 0 ? entry : stop;
        trade.insert(QStringLiteral("outcome"), outcome);
        trade.insert(QStringLiteral("exitTime"), double(exitTime));
        trade.insert(QStringLiteral("exitFill"), exitFill);
        trade.insert(QStringLiteral("pnl"), pnl);
        trade.insert(QStringLiteral("gross"), gross);
        trade.insert(QStringLiteral("costs"), costs);
        // Measured after costs, so a target at a ratio of 2 shows 1.97. The floor of 0.01 avoids a
        // division by zero when the risk rounds to nothing.
        trade.insert(QStringLiteral("r"), rounded(pnl / std::max(riskCash, 0.01)));
        trade.insert(QStringLiteral("realized"), pnl);
        trade.insert(QStringLiteral("remainingUnits"), 0);
        trade.insert(QStringLiteral("activeStop"), r == 0 ? entry : stop);
        if (r == 0)
            trade.insert(QStringLiteral("breakevenTime"), double(time + (bars / 2) * minutes * 60));
        trades.append(trade);

        realized += pnl;
        costsTotal += costs;
        rSum += pnl / std::max(riskCash, 0.01);
        barsSum += bars;
        ambiguous += odd ? 1 : 0;
        Side &side = bull ? longSide : shortSide;
        ++side.count;
        side.net += pnl;
        // pnl is tested before r, and the day's counters below use the same order, so their sums
        // agree with the report. A run of wins ends only at a loss, and a run of losses only at a
        // win.
        if (pnl > 0) {
            ++wins;
            ++side.wins;
            grossWin += pnl;
            streakLoss = 0;
            bestWin = std::max(bestWin, ++streakWin);
        } else if (r == 0) {
            // A break-even trade leaves both streaks as they are. Its pnl is the costs alone, and
            // that goes into grossLoss, which is kept as a positive sum.
            ++evens;
            grossLoss -= std::min(pnl, 0.0);
        } else {
            ++losses;
            grossLoss -= pnl;
            streakWin = 0;
            worstLoss = std::max(worstLoss, ++streakLoss);
        }
        const double value = balance + realized;
        // The peak is raised before the drawdown is taken, so a drawdown is never negative. From a
        // peak of 10197, a value of 10094 is a drawdown of 103, about 1.01 percent.
        peak = std::max(peak, value);
        maxDrawdown = std::max(maxDrawdown, peak - value);
        maxDrawdownPercent = std::max(maxDrawdownPercent, (peak - value) / peak * 100);
        equity.append(QJsonObject{{QStringLiteral("time"), double(exitTime)}, {QStringLiteral("value"), rounded(value)}});

        // Grouped by the day of the exit, when the money is booked, not by the entry. Days without
        // a closed trade get no group.
        const QString dayKey = serviceDay(exitTime, "yyyy-MM-dd");
        QJsonObject day = days.value(dayKey, QJsonObject{{QStringLiteral("day"), dayKey}, {QStringLiteral("net"), 0.0},
                                                         {QStringLiteral("trades"), 0}, {QStringLiteral("wins"), 0},
                                                         {QStringLiteral("losses"), 0}, {QStringLiteral("breakeven"), 0}});
        day.insert(QStringLiteral("net"), rounded(day.value(u"net").toDouble() + pnl));
        day.insert(QStringLiteral("trades"), day.value(u"trades").toInt() + 1);
        const char *kind = pnl > 0 ? "wins" : r == 0 ? "breakeven" : "losses";
        day.insert(QLatin1String(kind), day.value(QLatin1String(kind)).toInt() + 1);
        // value() gave a copy, so the changed group must be put back or the trade would be lost
        // from it. The month below works the same way.
        days.insert(dayKey, day);
        const QString monthKey = serviceDay(exitTime, "yyyy-MM");
        QJsonObject month = months.value(monthKey, QJsonObject{{QStringLiteral("month"), monthKey}, {QStringLiteral("trades"), 0},
                                                               {QStringLiteral("wins"), 0}, {QStringLiteral("pnl"), 0.0}});
        month.insert(QStringLiteral("trades"), month.value(u"trades").toInt() + 1);
        month.insert(QStringLiteral("wins"), month.value(u"wins").toInt() + (pnl > 0 ? 1 : 0));
        month.insert(QStringLiteral("pnl"), rounded(month.value(u"pnl").toDouble() + pnl));
        months.insert(monthKey, month);
    }
    // Closes the curve at the end of the range. This is the one point that includes the open
    // trade's floating result.
    equity.append(QJsonObject{{QStringLiteral("time"), double(last)}, {QStringLiteral("value"), rounded(balance + realized + unrealized)}});

    const int closed = wins + losses + evens;
    const auto sideJson = [](const Side &side) {
        return QJsonObject{{QStringLiteral("count"), side.count},
                           {QStringLiteral("winRate"), side.count ? rounded(100.0 * side.wins / side.count, 1) : 0.0},
                           {QStringLiteral("net"), rounded(side.net)}};
    };
    // Divisions by a count or by the gross loss are guarded, so a run without closed trades gives
    // zeros instead of NaN. When nothing was lost, the profit factor is 0 and
    // "profitFactorInfinite" says why. "skipped" takes one more draw, after those of the trades.
    QJsonObject report{
        {QStringLiteral("net"), rounded(realized)},
        {QStringLiteral("returnPercent"), rounded(realized / balance * 100, 2)},
        {QStringLiteral("winRate"), closed ? rounded(100.0 * wins / closed, 1) : 0.0},
        {QStringLiteral("profitFactor"), grossLoss > 0 ? rounded(grossWin / grossLoss) : 0.0},
        {QStringLiteral("profitFactorInfinite"), grossLoss == 0 && grossWin > 0},
        {QStringLiteral("closedCount"), closed},
        {QStringLiteral("expectancy"), closed ? rounded(rSum / closed) : 0.0},
        {QStringLiteral("maxDrawdown"), rounded(maxDrawdown)},
        {QStringLiteral("maxDrawdownPercent"), rounded(maxDrawdownPercent)},
        {QStringLiteral("averageWin"), wins ? rounded(grossWin / wins) : 0.0},
        {QStringLiteral("averageLoss"), losses ? rounded(-grossLoss / losses) : 0.0},
        {QStringLiteral("balance"), rounded(balance + realized)},
        {QStringLiteral("unrealized"), unrealized},
        {QStringLiteral("costs"), rounded(costsTotal)},
        {QStringLiteral("partialCloses"), 0},
        {QStringLiteral("partialRealized"), 0.0},
        {QStringLiteral("breakevenMoves"), evens},
        {QStringLiteral("breakevenExits"), evens},
        {QStringLiteral("wins"), wins},
        {QStringLiteral("losses"), losses},
        {QStringLiteral("breakeven"), evens},
        {QStringLiteral("maxWinStreak"), bestWin},
        {QStringLiteral("maxLossStreak"), worstLoss},
        {QStringLiteral("ambiguous"), ambiguous},
        {QStringLiteral("skipped"), int(dice.next() * 12)},
        {QStringLiteral("averageBars"), closed ? rounded(barsSum / closed) : 0.0},
        {QStringLiteral("long"), sideJson(longSide)},
        {QStringLiteral("short"), sideJson(shortSide)},
        {QStringLiteral("equity"), equity},
        {QStringLiteral("trades"), trades},
    };
    QJsonArray dayList;
    for (const QJsonObject &day : std::as_const(days))
        dayList.append(day);
    QJsonArray monthList;
    for (const QJsonObject &month : std::as_const(months))
        monthList.append(month);
    return QJsonObject{
        {QStringLiteral("report"), report},
        {QStringLiteral("count"), double(count)},
        {QStringLiteral("warmup"), 500},
        {QStringLiteral("first"), double(first)},
        {QStringLiteral("last"), double(last)},
        {QStringLiteral("instrument"), instrument},
        {QStringLiteral("timeframe"), frame},
        {QStringLiteral("days"), dayList},
        {QStringLiteral("months"), monthList},
    };
}

// Makes candles that fit a trade already reported, without looking the trade up: what it needs
// comes from the request. The trade is the seed, so opening the same one again shows the same
// chart.
QJsonObject demoResearchReview(const QJsonObject &request)
{
    const QJsonObject trade = object(request.value(QStringLiteral("trade")));
    const QString frame = textValue(request.value(QStringLiteral("timeframe")), QStringLiteral("M5"));
    const qint64 step = frameMinutes(frame) * 60;
    // Floored to the start of its candle, so entry and exit fall on the times the loop steps
    // through: with M5, 1000 becomes 900.
    const qint64 entry = qint64(number(trade.value(QStringLiteral("time"))).value_or(0)) / step * step;
    // An open trade has no exit time and is given one 20 candles after the entry, with the entry
    // price standing in for its exit fill.
    const qint64 exit = qint64(number(trade.value(QStringLiteral("exitTime"))).value_or(double(entry + 20 * step))) / step * step;
    const double entryPrice = number(trade.value(QStringLiteral("entryFill"))).value_or(basePrice(textValue(request.value(u"instrument"), QString())));
    const double stop = number(trade.value(QStringLiteral("stop"))).value_or(entryPrice * 0.998);
    const double target = number(trade.value(QStringLiteral("target"))).value_or(entryPrice * 1.004);
    const double exitPrice = number(trade.value(QStringLiteral("exitFill"))).value_or(entryPrice);
    const qint64 first = entry - 60 * step;
    // The chart runs from 60 candles before the entry to 30 after the exit. An exit in the entry's
    // own candle is counted as one candle later. An exit 20 candles on gives 111 candles.
    const qint64 last = std::max(exit, entry + step) + 30 * step;
    // The floor keeps the candles from going flat when stop and target coincide.
    const double swing = std::max(std::fabs(target - stop), entryPrice * 0.0005);
    QJsonArray candles;
    double close = entryPrice - swing * 0.3;
    Dice dice(QJsonDocument(trade).toJson(QJsonDocument::Compact));
    for (qint64 time = first; time <= last; time += step) {
        // The walk heads for the entry, then for the exit, so the setup reads on the chart.
        const double goal = time < entry ? entryPrice : time <= exit ? exitPrice : exitPrice + (dice.next() - 0.5) * swing;
        const double open = close;
        // Each candle covers 12 percent of the way left, so about 28 percent of the gap remains
        // after ten. The noise is at most 6 percent of the swing either way, so the price comes
        // near its goal without landing on it exactly.
        close = open + (goal - open) * 0.12 + (dice.next() - 0.5) * swing * 0.12;
        // Highs and lows are built outward from open and close, so a candle's body never sticks
        // out of its range.
        candles.append(QJsonObject{{QStringLiteral("time"), double(time)},
                                   {QStringLiteral("open"), open},
                                   {QStringLiteral("high"), std::max(open, close) + dice.next() * swing * 0.05},
                                   {QStringLiteral("low"), std::min(open, close) - dice.next() * swing * 0.05},
                                   {QStringLiteral("close"), close},
                                   {QStringLiteral("volume"), std::round(100 + dice.next() * 900)}});
    }
    // The focus frames the trade from 12 candles before the entry to 6 after the exit, and its
    // price range takes in stop, target and entry for either direction.
    return QJsonObject{
        {QStringLiteral("candles"), candles},
        {QStringLiteral("timeframe"), frame},
        {QStringLiteral("instrument"), request.value(QStringLiteral("instrument"))},
        {QStringLiteral("focus"), QJsonObject{{QStringLiteral("from"), double(entry - 12 * step)},
                                              {QStringLiteral("to"), double(exit + 6 * step)},
                                              {QStringLiteral("low"), std::min({stop, target, entryPrice})},
                                              {QStringLiteral("high"), std::max({stop, target, entryPrice})}}},
        {QStringLiteral("trade"), trade},
    };
}

ResearchRoutes::ResearchRoutes(ApiServerDouble &server, int stepMs)
{
    m_state->stepMs = stepMs;
    // The route holds its own share of the state, so it goes on working after this object is gone.
    // The handler reads the fields at each request, so a change made between two requests affects
    // the second.
    std::shared_ptr<State> state = m_state;
    server.streamRoute(QStringLiteral("POST"), QStringLiteral("/api/mobile/research"), [state](const LoggedRequest &request) {
        // An empty sessionCookie turns the check off. Otherwise the whole Cookie header must be
        // equal to it, so a request with a second cookie is refused.
        if (!state->sessionCookie.isEmpty() && request.header("cookie") != state->sessionCookie) {
            StreamReply refused;
            refused.status = 401;
            refused.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
            refused.pieces.append(StreamPiece{0, QJsonDocument(QJsonObject{{QStringLiteral("error"),
                                                                             QStringLiteral("Please sign in to Kelvaro Dez.")}})
                                                     .toJson(QJsonDocument::Compact)});
            return refused;
        }
        const QJsonObject body = request.json();
        if (body.value(QStringLiteral("action")) == QJsonValue(QStringLiteral("review"))) {
            StreamReply answer;
            answer.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
            QJsonObject json = demoResearchReview(body);
            // A status other than zero replaces the candles with the configured error, under the
            // same delay.
            if (state->reviewStatus) {
                answer.status = state->reviewStatus;
                json = QJsonObject{{QStringLiteral("error"), state->reviewError}};
            }
            answer.pieces.append(StreamPiece{state->reviewDelayMs, QJsonDocument(json).toJson(QJsonDocument::Compact)});
            return answer;
        }
        QList<StreamPiece> pieces;
        const QDate start = QDate::fromString(body.value(QStringLiteral("start")).toString(), Qt::ISODate);
        const QDate end = QDate::fromString(body.value(QStringLiteral("end")).toString(), Qt::ISODate);
        // Equal dates are allowed. The refusal is sent as an error line of the stream, in the form
        // a client reading a run already expects, and no progress comes before it.
        if (!start.isValid() || !end.isValid() || start > end) {
            pieces.append(StreamPiece{state->stepMs, ndjson(errorLine(QStringLiteral("Choose a start date on or before the end date.")))});
            return StreamReply::ndjson(pieces);
        }
        // Five steps of 22 percent show 0, 22, 44, 66 and 88. A sixth would show 110, so a change
        // to this list needs a change to the step as well.
        const char *steps[] = {"Downloading provider history…", "Establishing indicators on warm-up candles…",
                               "Simulating completed candles…", "Simulating completed candles…", "Compiling the report…"};
        int percent = 0;
        for (const char *step : steps) {
            pieces.append(StreamPiece{state->stepMs, ndjson(QJsonObject{{QStringLiteral("type"), QStringLiteral("progress")},
                                                                        {QStringLiteral("percent"), percent},
                                                                        {QStringLiteral("message"), QString::fromUtf8(step)}})});
            percent += 22;
        }
        // The whole result is worked out while the reply is being built; the delays only space out
        // the sending. It comes last, after all the progress lines.
        pieces.append(StreamPiece{state->stepMs, ndjson(QJsonObject{{QStringLiteral("type"), QStringLiteral("result")},
                                                                    {QStringLiteral("result"), demoResearchResult(body)}})});
        return StreamReply::ndjson(pieces);
    });
}

void addResearchDemo(ApiServerDouble &server)
{
    // The route keeps its state; the object itself is not needed afterwards.
    ResearchRoutes routes(server);
}

} // namespace dez::testing
