/*
 * Reads a JSON answer into trades and works out all statistics in one pass over them, in time
 * order, as the running total and the days depend on it. Winners, losers and days are filled in
 * any case, while the figures are set only for a complete record.
 */
#include "kelvaro_workspace/core/base/performance.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace dez {

Performance Performance::fromJson(const QJsonObject &map)
{
    Performance p;
    const QList<QJsonObject> entries = objects(map.value(u"trades"));
    QList<Trade> trades;
    trades.reserve(entries.size());
    for (const QJsonObject &entry : entries)
        trades.append(Trade::fromJson(entry));
    p.m_trades = chronologicalTrades(trades);
    // Only a JSON true counts; a missing key, 1 or "true" gives false.
    p.m_reportedComplete = map.value(u"complete") == QJsonValue(true);
    p.m_currency = textValue(map.value(u"currency"), QStringLiteral("USD"));
    p.m_warning = textValue(map.value(u"warning"), QString());
    p.computeStatistics();
    return p;
}

void Performance::computeStatistics()
{
    // The record never changes once read, so every statistic is worked out once, here.
    m_complete = m_reportedComplete
        && std::all_of(m_trades.cbegin(), m_trades.cend(), [](const Trade &t) { return t.hasResult(); });

    double sumAll = 0.0;
    double sumWin = 0.0;
    double sumLoss = 0.0;
    double running = 0.0;
    double peak = 0.0;
    double largest = 0.0;
    static const QRegularExpression dayForm(QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")));
    QHash<QString, qsizetype> dayIndex;

    for (const Trade &t : std::as_const(m_trades)) {
        // A trade without a result counts as 0 here, but it also makes the record incomplete, so
        // no sum with it gets out.
        const double r = t.result().value_or(0.0);
        if (r > 0) {
            m_winners.append(t);
            sumWin += r;
        } else if (r < 0) {
            m_losers.append(t);
            sumLoss += r;
        }
        sumAll += r;
        running += r;
        // The peak starts at 0, so a loss at the start counts: results of -50 and 30 give a
        // drawdown of 50.
        peak = std::max(peak, running);
        largest = std::max(largest, peak - running);

        // A trade whose day has another form is missing from the days but still counts in the
        // sums.
        if (dayForm.match(t.day).hasMatch()) {
            const auto found = dayIndex.constFind(t.day);
            if (found == dayIndex.constEnd()) {
                dayIndex.insert(t.day, m_days.size());
                m_days.append(Day(t.day, {t}));
            } else {
                m_days[*found].second.append(t);
            }
        }
    }

    if (!m_complete)
        return;
    m_net = sumAll;
    m_drawdown = largest;
    if (!m_trades.isEmpty())
        m_winRate = double(m_winners.size()) / double(m_trades.size()) * 100.0;
    if (!m_winners.isEmpty())
        m_averageWinner = sumWin / double(m_winners.size());
    if (!m_losers.isEmpty()) {
        m_averageLoss = sumLoss / double(m_losers.size());
        // With losers and no winners this is 0; with no losers it stays empty.
        m_profitFactor = sumWin / std::abs(sumLoss);
    }
    if (m_averageWinner && m_averageLoss) {
        m_payoff = *m_averageWinner / std::abs(*m_averageLoss);
        // With a payoff of 2 this gives 100 / 3, about 33.3 percent of trades that must win.
        m_breakEven = 100.0 / (*m_payoff + 1.0);
    }
}

} // namespace dez
