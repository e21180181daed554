/*
 * Holds the trades of one answer with figures worked out while it is read, so the accessors just
 * return stored values. An empty optional means that the record is incomplete or that the figure
 * has nothing to divide by, which is not the same as 0.
 */
#pragma once

#include "kelvaro_workspace/core/base/trade.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace dez {

// The statistics of one answer that holds trades. Immutable once read.
class Performance {
public:
    using Day = QPair<QString, QList<Trade>>;

    static Performance fromJson(const QJsonObject &map);

    const QList<Trade> &trades() const { return m_trades; }
    bool reportedComplete() const { return m_reportedComplete; }
    const QString &currency() const { return m_currency; }
    const QString &warning() const { return m_warning; }

    // Reported complete, and every trade has a result.
    bool complete() const { return m_complete; }
    std::optional<double> net() const { return m_net; }
    // Winners and losers are filled even when the record is incomplete. A result of exactly 0 is
    // in neither list.
    const QList<Trade> &winners() const { return m_winners; }
    const QList<Trade> &losers() const { return m_losers; }
    // In percent of all trades, zero results included: 2 winners among 4 trades give 50.
    std::optional<double> winRate() const { return m_winRate; }
    std::optional<double> averageWinner() const { return m_averageWinner; }
    // Negative, as it is the mean of the losing results.
    std::optional<double> averageLoss() const { return m_averageLoss; }
    std::optional<double> payoff() const { return m_payoff; }
    std::optional<double> breakEven() const { return m_breakEven; }
    std::optional<double> profitFactor() const { return m_profitFactor; }
    // The largest fall from a peak of the running total, as a positive amount.
    std::optional<double> drawdown() const { return m_drawdown; }
    // Broker days (yyyy-MM-dd) in the order of their first trade.
    const QList<Day> &days() const { return m_days; }

private:
    // Appends to the lists and doesn't clear them, so it must run once, after the trades and the
    // reported flag are set.
    void computeStatistics();

    QList<Trade> m_trades;
    bool m_reportedComplete = false;
    QString m_currency;
    QString m_warning;

    bool m_complete = false;
    std::optional<double> m_net;
    QList<Trade> m_winners;
    QList<Trade> m_losers;
    std::optional<double> m_winRate;
    std::optional<double> m_averageWinner;
    std::optional<double> m_averageLoss;
    std::optional<double> m_payoff;
    std::optional<double> m_breakEven;
    std::optional<double> m_profitFactor;
    std::optional<double> m_drawdown;
    QList<Day> m_days;
};

} // namespace dez
