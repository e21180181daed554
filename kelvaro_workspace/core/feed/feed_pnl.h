#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// A broker-verified profit-and-loss summary of one account for a day, a month or all time.
struct FeedPnl {
    QString period; // "day", "month" or "all"
    QString fromDay;
    QString throughDay;
    qint64 trades = 0;
    qint64 wins = 0;
    qint64 losses = 0;
    std::optional<double> winRate;
    std::optional<double> profitFactor;
    QString result; // "profit", "loss" or "even"
    std::optional<double> net;
    QString currency;
    std::optional<bool> real;
    QString broker;
    qint64 checkedAt = 0;

    // None unless the value is a map with a known period and a result, sent or read from net.
    static std::optional<FeedPnl> of(const QJsonValue &value, const QString &broker = QString());
    // The periods in the order the picker offers them, with their labels.
    static const QList<std::pair<QString, QString>> &periods();

    FeedPnl withAmount(bool show) const;
    std::optional<double> shownWinRate() const;
    QString summary() const;
    QString standing() const;
    QString headline() const;
    QString through() const;
    QString asOf() const;
    QString seal() const;
    // "DAILY P&L", "MONTHLY P&L" or "ALL-TIME P&L".
    QString title() const;

    friend bool operator==(const FeedPnl &, const FeedPnl &) = default;
};

QString feedPnlAmount(double value, const QString &currency);
QString feedPnlShare(double percent);
QString feedPnlFactor(double factor);

} // namespace dez
