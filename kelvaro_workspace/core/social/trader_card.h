#pragma once

#include "kelvaro_workspace/core/base/performance.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace dez {

// One calendar day of a card's month.
struct TraderDay {
    QDate date;
    int trades = 0;
    int result = 0; // 1 green, -1 red, 0 flat or no trades

    friend bool operator==(const TraderDay &, const TraderDay &) = default;
};

struct TraderMarket {
    QString symbol;
    int trades = 0;
    double share = 0.0;
    std::optional<double> winRate;

    friend bool operator==(const TraderMarket &, const TraderMarket &) = default;
};

struct TraderBadge {
    QString id;
    QString title;
    QString rule;
    bool earned = false;
};

struct TraderCardBalance {
    double balance = 0.0;
    std::optional<double> equity;
    QString currency;
};

struct TraderCardPnl {
    std::optional<double> month;
    std::optional<double> today;
    QString currency;
};

// One broker account's trading month, either worked out here from its closed trades or read from
// the card the server publishes for a member. A card never mixes the two sources and never changes.
class TraderCard {
public:
    TraderCard(Performance performance, QDate month);
    static TraderCard published(const QJsonObject &map);
    static bool readable(const QJsonValue &value);
    // The first day of the current month of the service's UTC+7 calendar, by the server-corrected
    // clock: the month a card of this month's trades is built for.
    static QDate currentMonth();

    const std::optional<Performance> &performance() const { return m_performance; }
    const QJsonObject &map() const { return m_map; }
    QDate month() const { return m_month; }

    int trades() const;
    int winners() const;
    int losers() const;
    std::optional<double> winRate() const;
    std::optional<double> profitFactor() const;
    std::optional<double> payoff() const;
    std::optional<QString> style() const;
    QString broker() const;
    bool real() const;
    // When the server last read the account, as a UTC+7 wall-clock time.
    std::optional<QDateTime> checkedAt() const;
    bool showsMarkets() const;
    bool showsCurve() const;
    bool showsActivity() const;

    const QList<TraderDay> &days() const;
    int tradingDays() const;
    int greenDays() const;
    int redDays() const;
    int bestStreak() const;
    int currentStreak() const;
    const QList<TraderMarket> &markets() const;
    std::optional<double> automatedShare() const;
    std::optional<double> buyShare() const;
    const QList<int> &hours() const;
    std::optional<int> busiestHour() const;
    const std::optional<QList<double>> &curve() const;
    const std::optional<TraderCardPnl> &pnl() const;
    const std::optional<TraderCardBalance> &balance() const;

    // The nine badges, earned first; days since joining are counted on the server-corrected clock.
    QList<TraderBadge> badges(std::optional<QDateTime> joinedAt, int posts) const;

private:
    struct Derived;
    TraderCard(std::optional<Performance> performance, QJsonObject map, QDate month);
    const Derived &derived() const;

    std::optional<Performance> m_performance;
    QJsonObject m_map;
    QDate m_month;
    std::shared_ptr<Derived> m_derived;
};

} // namespace dez
