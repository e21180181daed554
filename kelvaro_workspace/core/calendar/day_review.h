#pragma once

#include "kelvaro_workspace/core/base/trade.h"

#include <QList>
#include <QString>

#include <optional>

namespace dez {

// What one broker day of closed trades adds up to, and the words the day review says about it.
// Every value is worked out from the trades when asked.
class DayReview {
public:
    // Complete only when the caller says so and every trade has profit, commission and swap.
    DayReview(QList<Trade> trades, bool complete);

    const QList<Trade> &trades() const { return m_trades; }
    bool complete() const { return m_complete; }

    std::optional<double> net() const;
    bool winning() const;
    bool losing() const;
    int wins() const;
    int losses() const;
    int flat() const;
    std::optional<double> winRate() const;
    // Does not wait for completeness: the lots are known without the fees.
    std::optional<double> volume() const;
    QString title() const;
    QString message() const;
    // The next step for the member's review; empty for an incomplete or empty day.
    QString focus() const;

private:
    QList<Trade> m_trades;
    bool m_complete;
};

} // namespace dez
