#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// One closed broker trade of a history answer.
struct Trade {
    QString ticket;
    QString symbol;
    QString side;
    QString day;
    QString closedAt;
    std::optional<double> lots;
    std::optional<double> profit;
    std::optional<double> commission;
    std::optional<double> swap;
    std::optional<double> magic;

    static Trade fromJson(const QJsonObject &map);

    // Profit plus commission plus swap, when all three are known.
    std::optional<double> result() const;
    bool hasResult() const { return result().has_value(); }
    bool automated() const { return magic.has_value() && *magic != 0; }
    QString source() const;

    friend bool operator==(const Trade &, const Trade &) = default;
};

// A stable copy ordered by closedAt, compared as text.
QList<Trade> chronologicalTrades(const QList<Trade> &trades);
// 0 followed by the running sum of results; none when any trade has no result.
std::optional<QList<double>> realizedCurve(const QList<Trade> &trades);
// The server's notice that the broker history is still loading.
bool isHistorySyncNotice(const QString &text);

} // namespace dez
