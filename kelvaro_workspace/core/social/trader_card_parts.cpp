/*
 * Turns the optional parts of a trader card into the texts a member reads and the request body
 * that saves a choice. The table in traderCardParts() fixes the known keys and the order of the
 * nouns in the sentence. The panel functions read either a saved answer or the trader record,
 * never a mix of both. TraderCardChoice compares the member's picks with the settings it holds:
 * changed() and account() decide savable(), and sentShow() fills the list in body().
 */
#include "kelvaro_workspace/core/social/trader_card_parts.h"

#include "kelvaro_workspace/core/base/json_readers.h"

namespace dez {

const QList<TraderCardPart> &traderCardParts()
{
    static const QList<TraderCardPart> parts{
        {QStringLiteral("curve"), 0xE6E1, QStringLiteral("Result curve"),
         QStringLiteral("The shape of your month, trade by trade. No amounts."), QStringLiteral("curve"), false},
        {QStringLiteral("activity"), 0xEBCC, QStringLiteral("Activity and hours"),
         QStringLiteral("The calendar of your trading days and the hours your trades close."), QStringLiteral("activity"), false},
        {QStringLiteral("markets"), 0xE6C4, QStringLiteral("Markets"),
         QStringLiteral("What you trade most, and how often it won."), QStringLiteral("markets"), false},
        {QStringLiteral("pnl"), 0xEF63, QStringLiteral("P&L"),
         QStringLiteral("What this month and today came to, as an amount."), QStringLiteral("P&L"), true},
        {QStringLiteral("balance"), 0xE850, QStringLiteral("Balance"),
         QStringLiteral("Your account's balance and equity."), QStringLiteral("balance"), true},
        {QStringLiteral("broker"), 0xE0AF, QStringLiteral("Broker"), QStringLiteral("The name of your broker."),
         QStringLiteral("broker"), true},
    };
    return parts;
}

QSet<QString> traderCardShown(const QJsonValue &value)
{
    // Matching against the table drops unknown strings, and the set folds repeats:
    // ["pnl","nonsense",3,"pnl"] gives only pnl.
    QSet<QString> shown;
    if (!value.isArray())
        return shown;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isString())
            continue;
        for (const TraderCardPart &part : traderCardParts()) {
            if (part.key == entry.toString())
                shown.insert(part.key);
        }
    }
    return shown;
}

QString traderCardListed(const QStringList &nouns)
{
    // value(0) yields an empty string for an empty list, where last() below would need at least
    // one entry.
    if (nouns.size() < 2)
        return nouns.value(0);
    return nouns.mid(0, nouns.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + nouns.last();
}

bool traderCardPublished(const QJsonObject &trader, const std::optional<QJsonObject> &saved)
{
    return (saved ? *saved : trader).value(u"published").toBool();
}

QSet<QString> traderCardShows(const QJsonObject &trader, const std::optional<QJsonObject> &saved)
{
    // A saved answer without a list shows no parts; it does not fall back to the card.
    if (saved)
        return traderCardShown(saved->value(u"show"));
    const QJsonObject card = object(trader.value(u"card"));
    QSet<QString> shows;
    // The key alone counts for the curve, so even a null value shows it, while the other parts
    // need a value of the right kind.
    if (card.contains(u"curve"))
        shows.insert(QStringLiteral("curve"));
    if (card.value(u"days").isArray())
        shows.insert(QStringLiteral("activity"));
    if (card.value(u"markets").isArray())
        shows.insert(QStringLiteral("markets"));
    if (card.value(u"pnl").isObject())
        shows.insert(QStringLiteral("pnl"));
    if (card.value(u"balance").isObject())
        shows.insert(QStringLiteral("balance"));
    if (!textValue(card.value(u"broker"), QString()).isEmpty())
        shows.insert(QStringLiteral("broker"));
    return shows;
}

QString traderCardSentence(bool published, const QSet<QString> &shows)
{
    if (!published)
        return QStringLiteral("Only you see your trader card. Publish it to show it on your profile.");
    QStringList nouns;
    // Walking the table instead of the set gives a stable order, since QSet has none: pnl and
    // curve read "curve and P&L".
    for (const TraderCardPart &part : traderCardParts()) {
        if (shows.contains(part.key))
            nouns.append(part.noun);
    }
    QString sentence = QStringLiteral("Dez members see your trader card on your profile");
    if (!nouns.isEmpty())
        sentence += QStringLiteral(", with your ") + traderCardListed(nouns);
    return sentence + u'.';
}

std::optional<QJsonObject> TraderCardChoice::account() const
{
    if (accountId.isEmpty())
        return std::nullopt;
    for (const QJsonObject &entry : objects(settings.value(u"accounts"))) {
        if (entry.value(u"id").isString() && entry.value(u"id").toString() == accountId)
            return entry;
    }
    return std::nullopt;
}

bool TraderCardChoice::was() const
{
    return settings.value(u"published").toBool();
}

bool TraderCardChoice::elsewhere() const
{
    const QJsonValue published = settings.value(u"accountId");
    // A missing or empty stored id does not count as another account. With no account open, a
    // stored id does.
    return was() && published.isString() && !published.toString().isEmpty() && published.toString() != accountId;
}

bool TraderCardChoice::changed() const
{
    // Without settings there is nothing to compare with, and a preset choice would otherwise look
    // like an edit.
    if (settings.isEmpty())
        return false;
    if (published != was() || shows != traderCardShown(settings.value(u"show")))
        return true;
    // The account matters only for a card that is to be published, so opening another account
    // leaves a private card unchanged.
    if (!published)
        return false;
    return textValue(settings.value(u"accountId"), QString()) != accountId;
}

QString TraderCardChoice::saveLabel() const
{
    if (published)
        return was() ? QStringLiteral("Save changes") : QStringLiteral("Publish trader card");
    return was() ? QStringLiteral("Make private") : QStringLiteral("Save");
}

bool TraderCardChoice::savable(bool saving) const
{
    // Publishing needs the open account among the listed ones; making the card private does not,
    // so that stays possible for an unlisted account.
    return !saving && changed() && !(published && !account());
}

QJsonArray TraderCardChoice::sentShow() const
{
    // The order comes from the settings' parts, and taken keeps a part listed twice from being
    // sent twice.
    QJsonArray sent;
    QSet<QString> taken;
    for (const QJsonValue &entry : settings.value(u"parts").toArray()) {
        if (entry.isString() && shows.contains(entry.toString()) && !taken.contains(entry.toString())) {
            taken.insert(entry.toString());
            sent.append(entry);
        }
    }
    return sent;
}

QJsonObject TraderCardChoice::body() const
{
    // With no open account the key is still sent, as an explicit null.
    return QJsonObject{{QStringLiteral("action"), QStringLiteral("card-settings")},
                       {QStringLiteral("published"), published},
                       {QStringLiteral("account"), accountId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(accountId)},
                       {QStringLiteral("show"), sentShow()}};
}

} // namespace dez
