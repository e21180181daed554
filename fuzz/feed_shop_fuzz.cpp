// The decorations shop answer, read from any JSON value. A read shop holds items with distinct ids,
// prices within whole cents 0..100000000, no worn item that is not owned, sets whose pieces are all
// among its items, a tag limit of 1 to 5, and basket sums that never overflow.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/shop/feed_shop.h"

#include <QSet>

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const auto value = api::decodeJson(fuzz::bytes(data, size));
    if (!value)
        return 0;
    const auto shop = FeedShop::of(*value);
    if (!shop)
        return 0;
    QSet<QString> ids;
    QStringList basket;
    for (const FeedShopItem &item : shop->items) {
        fuzz::expect(!ids.contains(item.look.id), "two items with one id");
        ids.insert(item.look.id);
        fuzz::expect(item.priceCents >= 0 && item.priceCents <= 100000000, "a price out of range");
        fuzz::expect(item.owned || !item.worn, "worn without being owned");
        basket.append(item.look.id);
    }
    for (const FeedShopSet &set : shop->sets) {
        fuzz::expect(set.priceCents > 0 && !set.items.isEmpty(), "a set without price or pieces");
        for (const QString &piece : set.items)
            fuzz::expect(ids.contains(piece), "a set piece the shop does not sell");
        basket = feedBasketToggle(*shop, basket, set.id);
        fuzz::expect(basket.size() <= 12, "a basket of more than 12");
    }
    fuzz::expect(shop->maxTags >= 1 && shop->maxTags <= 5, "a tag limit out of range");
    fuzz::expect(!shop->canPay || !shop->terms.isEmpty(), "payments without terms");
    const auto [count, cents] = feedBasketTotal(*shop, basket);
    fuzz::expect(count >= 0 && cents >= 0, "a negative basket");
    fuzz::expect(feedShopMoney(cents).startsWith(u'$'), "money without its sign");
    return 0;
}
