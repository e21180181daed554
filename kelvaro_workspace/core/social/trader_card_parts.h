#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// An optional part of a published trader card, as the server and the card map name it.
struct TraderCardPart {
    QString key;
    char32_t icon; // Material Icons code point
    QString title;
    QString detail;
    QString noun;  // the word of the panel's sentence
    bool money;    // in "Money and broker", else in "Also show"
};

// The six parts in their fixed order.
const QList<TraderCardPart> &traderCardParts();

// The part keys a list names; anything but a list names none.
QSet<QString> traderCardShown(const QJsonValue &value);
// "curve", "curve and P&L", "curve, activity and P&L".
QString traderCardListed(const QStringList &nouns);

// What the sharing panel tells of the card: the server's answer to the panel's last save while
// there is one, else the member's trader record.
bool traderCardPublished(const QJsonObject &trader, const std::optional<QJsonObject> &saved);
QSet<QString> traderCardShows(const QJsonObject &trader, const std::optional<QJsonObject> &saved);
QString traderCardSentence(bool published, const QSet<QString> &shows);

// The member's choice on the card settings page against the settings the server gave.
struct TraderCardChoice {
    QJsonObject settings;
    QString accountId; // the account open in the workspace; empty for none
    bool published = false;
    QSet<QString> shows;

    // The settings' entry of the open account; none when the server cannot read it.
    std::optional<QJsonObject> account() const;
    // The card is published now.
    bool was() const;
    // The card is published now for another account than the open one.
    bool elsewhere() const;
    bool changed() const;
    QString saveLabel() const;
    bool savable(bool saving) const;
    // The parts sent: those the server offers, in its order, that the member chose.
    QJsonArray sentShow() const;
    QJsonObject body() const;
};

} // namespace dez
