#pragma once

#include <QColor>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace dez {

// One broker-verified trade carried by a feed post, read from the post's "trade" value.
struct FeedTrade {
    bool isOpen = false;
    bool linked = false;
    bool buy = false;
    QString symbol;
    double open = 0;
    std::optional<double> stop;
    std::optional<double> target;
    std::optional<double> price;
    std::optional<double> close;
    QString result; // "win", "loss", "even" or empty
    std::optional<double> move;
    std::optional<double> r;
    std::optional<qint64> heldSeconds;
    std::optional<double> net;
    QString currency;
    bool real = true;
    QString broker;
    qint64 checkedAt = 0;
    bool stale = false;

    // None unless the value is a map with a known state and side and an entry price above 0.
    static std::optional<FeedTrade> of(const QJsonValue &value);
    // The percent move that views show; a positive move is always a gain for the trader.
    std::optional<double> shownMove() const;
    QString seal() const;

    friend bool operator==(const FeedTrade &, const FeedTrade &) = default;
};

QString feedMove(double percent);
QString feedMultiple(double r);
QString feedPrice(double price);
QString feedAmount(double value, const QString &currency);
QString feedHeld(qint64 seconds);
QString feedMarketOf(const QString &symbol);
// The tone of every verified and founder mark.
QColor feedSealTone(bool dark);

} // namespace dez
