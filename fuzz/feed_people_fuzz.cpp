// The people and the payment of the feed as the screens read them: the traders of a search
// ("traders") and of a follower list ("items", whose posts' "authorFollowing" flags are learnt
// too), and the unpaid decoration payment of the shop ("payment"). A trader kept has an id, a name
// and a photo only under the creators' folder; the follow state learnt is the last flag the
// answer gave each id; a payment kept has a whole amount of 1 cent to $1,000,000, a time, and links
// that pass the checkout rules again.
#include "fuzz/fuzz_input.h"
#include "fuzz/offline_store.h"
#include "kelvaro_workspace/core/shop/feed_shop_payment.h"
#include "kelvaro_workspace/core/shop/membership_payment.h"
#include "kelvaro_workspace/core/social/trader_follows.h"

#include <QHash>

using namespace dez;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    (void)fuzz::processStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    TraderFollows *follows = TraderFollows::of(fuzz::processStore());
    QHash<QString, bool> last;
    for (const QJsonObject &entry : objects(input->value(u"traders")) + objects(input->value(u"items"))) {
        const auto brief = TraderBrief::of(entry);
        if (!brief)
            continue;
        fuzz::expect(!brief->id.isEmpty() && !brief->name.isEmpty(), "a trader without an id or a name");
        fuzz::expect(brief->photo.isEmpty() || brief->photo.startsWith(u"/api/creators/media/"), "a photo outside the creators' folder");
        fuzz::expect(TraderBrief::of(entry) == brief, "a second read differs");
        (void)brief->owner();
        follows->learn(brief->id, brief->following, 0);
        last.insert(brief->id, brief->following);
    }
    const QList<QJsonObject> posts = objects(input->value(u"items"));
    follows->learnAuthors(posts, 0);
    for (const QJsonObject &post : posts) {
        const QJsonValue id = post.value(u"authorId");
        if (post.value(u"authorFollowing").isBool() && id.isString() && !id.toString().isEmpty())
            last.insert(id.toString(), post.value(u"authorFollowing").toBool());
    }
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        fuzz::expect(follows->state(it.key()) == it.value(), "a follow state other than the answer's last");
    fuzz::expect(!follows->state(QString()), "a follow state for no one");

    if (const auto payment = FeedShopPayment::of(input->value(u"payment"))) {
        fuzz::expect(!payment->id.isEmpty() && payment->amountCents >= 1 && payment->amountCents <= 100000000
                         && payment->expiresAt > 0,
                     "a payment without its id, amount or time");
        fuzz::expect(!payment->items.contains(QString()), "a payment of an unnamed item");
        fuzz::expect(!payment->checkoutUrl || feedShopCheckout(*payment->checkoutUrl) == payment->checkoutUrl,
                     "a checkout address the rules refuse");
        fuzz::expect(!payment->deeplink || feedShopDeeplink(*payment->deeplink) == payment->deeplink,
                     "an app link the rules refuse");
        fuzz::expect(FeedShopPayment::of(input->value(u"payment")) == payment, "a second read differs");
        fuzz::tolerant([&] { (void)MembershipPayment::fromCheckout(payment->checkoutAnswer(), payment->amountCents); });
    }
    delete follows;
    return 0;
}
