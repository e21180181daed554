#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/core/shop/feed_shop_payment.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace dez {

// One decoration on sale, owned or free.
struct FeedShopItem {
    FeedLook look;
    FeedDecorKind kind = FeedDecorKind::frame;
    QString line;
    qint64 priceCents = 0; // 0: free, or owned without a price
    bool animated = false;
    bool owned = false;
    bool worn = false; // never without owned

    static std::optional<FeedShopItem> of(const QJsonValue &value);
    // The look's name, or its words when it has none.
    QString displayName() const { return look.name.isEmpty() ? look.text : look.name; }

    friend bool operator==(const FeedShopItem &, const FeedShopItem &) = default;
};

// Several items sold together at one price.
struct FeedShopSet {
    QString id;
    QString name;
    QString line;
    QStringList items;
    qint64 priceCents = 0;
    qint64 fullCents = 0; // 0: the server gave no price before the discount
    QString owned;        // "none", "some" or "all"

    static std::optional<FeedShopSet> of(const QJsonValue &value);
    bool buyable() const { return owned == u"none"; }

    friend bool operator==(const FeedShopSet &, const FeedShopSet &) = default;
};

// The shop as the server describes it to one member.
struct FeedShop {
    QList<FeedShopItem> items;
    QList<FeedShopSet> sets;
    std::optional<FeedWear> wear;
    int maxTags = 1;
    QString terms;
    bool canPay = false;
    std::optional<FeedShopPayment> open;

    // None unless the answer is an object with an "items" list; never throws.
    static std::optional<FeedShop> of(const QJsonValue &answer);
    const FeedShopItem *item(const QString &id) const;
    const FeedShopSet *set(const QString &id) const;
    QStringList wornTags() const;
    FeedShop withOpen(std::optional<FeedShopPayment> payment) const;

    friend bool operator==(const FeedShop &, const FeedShop &) = default;
};

// "$1,234.56" of whole cents.
QString feedShopMoney(qint64 cents);
// The number of decorations and the total in cents of a basket of item and set ids.
std::pair<int, qint64> feedBasketTotal(const FeedShop &shop, const QStringList &basket);
// The basket with the id taken out, or put in (its set's pieces leave); at most the newest 12.
QStringList feedBasketToggle(const FeedShop &shop, const QStringList &basket, const QString &id);
QString feedDecorationCount(int n);

} // namespace dez
