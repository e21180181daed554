/*
 * Turns the server's shop answer into a FeedShop and works out baskets, worn tags and money text.
 * FeedShop::of reads the items before the sets, because a set is kept only if all its pieces are
 * among the items kept. A bad item or set is dropped without failing the shop; the answer itself
 * is refused when it has no items list. The basket functions work on plain ids and return new
 * values, leaving the shop and the given basket unchanged.
 */
#include "kelvaro_workspace/core/shop/feed_shop.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Inclusive: $1,000,000.00 is the highest price accepted.
constexpr double kShopMostCents = 100000000;
constexpr int kShopMostInBasket = 12;

// Whole, finite cents within the shop's range; text is refused.
std::optional<qint64> shopCents(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double v = value.toDouble();
    // 150.0 passes and 99.5 fails. The range is checked before the cast, which is undefined for a
    // double that qint64 cannot hold.
    if (!std::isfinite(v) || std::round(v) != v || v < 0 || v > kShopMostCents)
        return std::nullopt;
    return qint64(v);
}

int shopTagLimit(const QJsonValue &value)
{
    if (!value.isDouble())
        return 1;
    const double v = value.toDouble();
    if (!std::isfinite(v) || std::round(v) != v)
        return 1;
    // Clamping comes before the cast to int, so a huge number is harmless: 9 gives 5 and 0 gives
    // 1, while 2.5 has already left as 1. The upper bound equals FeedWear::kMaxTags and has to
    // move with it.
    return int(std::clamp(v, 1.0, 5.0));
}

QString shopText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

std::optional<FeedShopItem> FeedShopItem::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    // The look's fields lie in the same map as the item's own.
    const auto look = FeedLook::of(map);
    const auto kind = feedDecorKindOf(map.value(u"kind"));
    if (!look || !kind)
        return std::nullopt;
    // FeedLook::of lets blank text through because a frame or a skin needs no words; a tag does.
    if (*kind == FeedDecorKind::tag && look->text.trimmed().isEmpty())
        return std::nullopt;
    FeedShopItem item;
    item.look = *look;
    item.kind = *kind;
    // Nothing but a JSON true counts, so 1 and "true" mean not owned.
    item.owned = map.value(u"owned") == QJsonValue(true);
    const auto price = shopCents(map.value(u"priceCents"));
    // Without a usable price an item on sale would look free, so it is dropped; an owned one
    // stays, at 0.
    if (!price && !item.owned)
        return std::nullopt;
    item.priceCents = price.value_or(0);
    item.line = shopText(map.value(u"line"));
    const QJsonValue animated = map.value(u"animated");
    // The server's boolean wins. Without one the effect decides: a frame with "ring" is still, one
    // with "flame" moves.
    item.animated = animated.isBool() ? animated.toBool() : look->movesAs(*kind);
    item.worn = item.owned && map.value(u"worn") == QJsonValue(true);
    return item;
}

std::optional<FeedShopSet> FeedShopSet::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    FeedShopSet set;
    set.id = shopText(map.value(u"id"));
    if (set.id.isEmpty() || !map.value(u"items").isArray())
        return std::nullopt;
    for (const QJsonValue &entry : map.value(u"items").toArray()) {
        // One bad piece refuses the whole set, since skipping it would put the set's price on
        // fewer pieces than the server listed.
        if (!entry.isString() || entry.toString().isEmpty())
            return std::nullopt;
        set.items.append(entry.toString());
    }
    if (set.items.isEmpty())
        return std::nullopt;
    const auto price = shopCents(map.value(u"priceCents"));
    // Unlike a single item, a set cannot be free.
    if (!price || *price <= 0)
        return std::nullopt;
    set.priceCents = *price;
    set.owned = shopText(map.value(u"owned"));
    // A missing value has become empty text by now and is refused too, so buyable() has three
    // words to tell apart.
    if (set.owned != u"none" && set.owned != u"some" && set.owned != u"all")
        return std::nullopt;
    set.name = shopText(map.value(u"name"));
    set.line = shopText(map.value(u"line"));
    set.fullCents = shopCents(map.value(u"fullCents")).value_or(0);
    return set;
}

std::optional<FeedShop> FeedShop::of(const QJsonValue &answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonObject map = answer.toObject();
    if (!map.value(u"items").isArray())
        return std::nullopt;
    FeedShop shop;
    QSet<QString> seen;
    for (const QJsonValue &entry : map.value(u"items").toArray()) {
        auto item = FeedShopItem::of(entry);
        if (!item || seen.contains(item->look.id))
            continue;
        // Ids enter here once their item is kept. A refused entry therefore does not block a later
        // good one with the same id, and a set that names it is dropped.
        seen.insert(item->look.id);
        shop.items.append(std::move(*item));
    }
    if (map.value(u"sets").isArray()) {
        for (const QJsonValue &entry : map.value(u"sets").toArray()) {
            auto set = FeedShopSet::of(entry);
            if (!set)
                continue;
            const bool whole = std::all_of(set->items.cbegin(), set->items.cend(),
                                           [&seen](const QString &id) { return seen.contains(id); });
            if (whole)
                shop.sets.append(std::move(*set));
        }
    }
    shop.terms = shopText(map.value(u"terms"));
    // Terms must be read first: without them paying stays off, whatever the server says.
    shop.canPay = map.value(u"canPay") == QJsonValue(true) && !shop.terms.isEmpty();
    shop.maxTags = shopTagLimit(map.value(u"maxTags"));
    shop.wear = FeedWear::of(map.value(u"wear"));
    shop.open = FeedShopPayment::of(map.value(u"open"));
    return shop;
}

// The pointer leads into this shop's list, so it must not outlive the shop or a change to its
// items.
const FeedShopItem *FeedShop::item(const QString &id) const
{
    for (const FeedShopItem &entry : items)
        if (entry.look.id == id)
            return &entry;
    return nullptr;
}

const FeedShopSet *FeedShop::set(const QString &id) const
{
    for (const FeedShopSet &entry : sets)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

QStringList FeedShop::wornTags() const
{
    // The worn set gives the order, and worn tags it lacks follow in shop order: a set of a with
    // worn items b, a gives a, b.
    QStringList ids;
    if (wear)
        for (const FeedLook &tag : wear->tags)
            ids.append(tag.id);
    for (const FeedShopItem &entry : items)
        if (entry.kind == FeedDecorKind::tag && entry.worn && !ids.contains(entry.look.id))
            ids.append(entry.look.id);
    return ids;
}

FeedShop FeedShop::withOpen(std::optional<FeedShopPayment> payment) const
{
    FeedShop copy = *this;
    copy.open = std::move(payment);
    return copy;
}

QString feedShopMoney(qint64 cents)
{
    const QString dollars = QString::number(cents / 100);
    QString grouped;
    for (qsizetype i = 0; i < dollars.size(); ++i) {
        // A comma goes in when the digits still to come are a multiple of three: 1234567 has six
        // left at index 1 and three at index 4, giving 1,234,567.
        if (i > 0 && (dollars.size() - i) % 3 == 0)
            grouped.append(u',');
        grouped.append(dollars.at(i));
    }
    // Cents are padded to two digits, so 5 gives "$0.05".
    return u'$' + grouped + u'.' + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

std::pair<int, qint64> feedBasketTotal(const FeedShop &shop, const QStringList &basket)
{
    int count = 0;
    qint64 cents = 0;
    for (const QString &id : basket) {
        // A set counts its pieces but costs its own price: three pieces at 500 plus an item at 199
        // make 4 and 699.
        if (const FeedShopSet *set = shop.set(id)) {
            count += int(set->items.size());
            cents += set->priceCents;
            continue;
        }
        // An id the shop does not know still counts as one decoration and adds no cents.
        count += 1;
        if (const FeedShopItem *item = shop.item(id))
            cents += item->priceCents;
    }
    return {count, cents};
}

QStringList feedBasketToggle(const FeedShop &shop, const QStringList &basket, const QString &id)
{
    QStringList next;
    if (basket.contains(id)) {
        next = basket;
        // Takes out the first match alone; a repeated id keeps its later copy.
        next.removeAt(next.indexOf(id));
        return next;
    }
    const FeedShopSet *set = shop.set(id);
    for (const QString &entry : basket)
        if (!set || !set->items.contains(entry))
            next.append(entry);
    next.append(id);
    // New ids go to the end, so cutting from the front drops the oldest. A set takes one of the
    // twelve places.
    if (next.size() > kShopMostInBasket)
        next = next.mid(next.size() - kShopMostInBasket);
    return next;
}

QString feedDecorationCount(int n)
{
    return n == 1 ? QStringLiteral("One decoration") : QString::number(n) + QStringLiteral(" decorations");
}

} // namespace dez
