/*
 * Serves a member's decorations shop from one ShopState that the two handlers share with the test.
 * A GET renders that state through answer(); a POST is chosen by its "action" and either changes
 * the state or is refused with an error sentence. Take and wear reply with the whole shop again,
 * buy with the payment it leaves open, and check with that payment's status. A purchase therefore
 * runs buy, then check with the payment's id until it says paid, and only then do the pieces
 * become owned.
 */
#include "testing/routes/shop_routes.h"

#include "testing/routes/khqr_routes.h"
#include "testing/server_double.h"

#include <QJsonArray>
#include <QSet>
#include <QUuid>

namespace dez::testing {

namespace {

// Milliseconds, 900000 in all, added to the state's own clock to give a payment's "expiresAt".
constexpr qint64 kShopQrLifeMs = 15 * 60 * 1000;

// 409 is the default because most refusals here are about the shop's present state; malformed or
// unknown requests and a closed shop pass their own status.
DoubleReply shopRefusal(const QString &sentence, int status = 409)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}}, status);
}

// Cuts an item down to what is needed to draw it, for the "wear" part of the answer; price, kind
// and the owned and worn flags stay out. A key the item lacks stays absent, since inserting an
// undefined value into a QJsonObject adds nothing.
QJsonObject lookOnly(const QJsonObject &item)
{
    QJsonObject look;
    for (const char *key : {"id", "name", "effect", "colors", "text"})
        look.insert(QLatin1String(key), item.value(QLatin1String(key)));
    return look;
}

QString shopKind(const QJsonObject &item)
{
    return item.value(u"kind").toString();
}

} // namespace

// Builds an item as nobody's yet: callers set "owned", "worn" or an extra "line" on the result
// afterwards. A price of 0 is what lets the "take" action hand it out.
QJsonObject shopLook(const QString &id, const QString &name, const QString &kind, const QString &effect,
                     const QStringList &colours, qint64 priceCents, const QString &text)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("kind"), kind},
                       {QStringLiteral("effect"), effect},
                       {QStringLiteral("colors"), QJsonArray::fromStringList(colours)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("priceCents"), priceCents},
                       {QStringLiteral("owned"), false},
                       {QStringLiteral("worn"), false}};
}

ShopRoutes::ShopRoutes(ServerDouble &server, ShopState state)
    : m_state(std::make_shared<ShopState>(std::move(state)))
{
    // The handlers hold the state weakly, so it ends with its ShopRoutes. An expired pointer tells
    // them that the captured this is gone too, and they must test it before calling answer() or
    // item().
    const std::weak_ptr<ShopState> weak = m_state;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed/shop"), [this, weak](const LoggedRequest &) {
        if (weak.expired())
            return shopRefusal(QStringLiteral("The shop is closed."), 503);
        // Rendered anew for each request, so a change the test makes to the state shows in the
        // next read.
        return DoubleReply::json(answer());
    });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed/shop"), [this, weak](const LoggedRequest &request) {
        // The lock keeps the state alive until this request is answered.
        const auto state = weak.lock();
        if (!state)
            return shopRefusal(QStringLiteral("The shop is closed."), 503);
        const QJsonObject body = request.json();
        const QString action = body.value(u"action").toString();
        if (action == u"take") {
            QJsonObject *found = item(body.value(u"item").toString());
            // Three cases share this refusal: an unknown id, an item already owned and one with a
            // price. A missing "priceCents" reads as 0 and so counts as free.
            if (!found || found->value(u"owned").toBool() || found->value(u"priceCents").toInteger() != 0)
                return shopRefusal(QStringLiteral("This decoration is not free."));
            found->insert(QStringLiteral("owned"), true);
            return DoubleReply::json(answer());
        }
        if (action == u"wear") {
            // The kind names are also the body's keys. A kind the body leaves out keeps what is
            // worn, while an empty id takes that kind off: {"frame": ""} clears the frame and
            // leaves the skin alone.
            for (const QString kind : {QStringLiteral("frame"), QStringLiteral("tag"), QStringLiteral("skin")}) {
                if (!body.contains(kind))
                    continue;
                const QString id = body.value(kind).toString();
                if (!id.isEmpty() && !(item(id) && item(id)->value(u"owned").toBool()))
                    return shopRefusal(QStringLiteral("You do not own this decoration."));
                // Rewrites the flag on every item of the kind, so putting one on takes the former
                // one off in the same pass.
                for (QJsonObject &entry : state->items)
                    if (shopKind(entry) == kind)
                        entry.insert(QStringLiteral("worn"), !id.isEmpty() && entry.value(u"id").toString() == id);
            }
            // "tags" replaces the whole set of worn tags, unlike "tag", which leaves a single one.
            // An id that is not owned is passed over without a refusal.
            if (body.contains(u"tags")) {
                QStringList tags;
                for (const QJsonValue &tag : body.value(u"tags").toArray())
                    tags.append(tag.toString());
                // Counts the ids as sent, before ownership is looked at: with the demo's limit of
                // 3, a list of four is refused even if one of them is not owned.
                if (tags.size() > state->maxTags)
                    return shopRefusal(QStringLiteral("Take one tag off first."));
                for (QJsonObject &entry : state->items)
                    if (shopKind(entry) == u"tag")
                        entry.insert(QStringLiteral("worn"), entry.value(u"owned").toBool()
                                                                 && tags.contains(entry.value(u"id").toString()));
            }
            return DoubleReply::json(answer());
        }
        if (action == u"buy") {
            // One unpaid payment at a time: the state has room for a single open one, and a second
            // buy would overwrite it before it could be checked.
            if (state->open)
                return shopRefusal(QStringLiteral("Finish your unpaid payment first."));
            // "confirm" has to be the JSON value true, as the text "true" or the number 1 does not
            // compare equal to it. "terms" must repeat the shop's current text exactly, so a buy
            // made with older terms is refused.
            if (!state->canPay || body.value(u"confirm") != QJsonValue(true) || body.value(u"terms").toString() != state->terms)
                return shopRefusal(QStringLiteral("Accept the terms before paying."), 400);
            // Nothing in the state changes until the whole basket has been priced, so a refusal
            // halfway leaves the shop as it was.
            qint64 total = 0;
            QStringList bought;
            for (const QJsonValue &entry : body.value(u"items").toArray()) {
                const QString id = entry.toString();
                bool isSet = false;
                // Sets are looked up before items. A set adds its own price once and puts its
                // pieces, not its own id, on the bought list, because ownership is kept per item.
                // The demo's set adds 999 where its three pieces would add 499 + 249 + 599 = 1347.
                for (const QJsonObject &set : std::as_const(state->sets)) {
                    if (set.value(u"id").toString() != id)
                        continue;
                    isSet = true;
                    total += set.value(u"priceCents").toInteger();
                    for (const QJsonValue &piece : set.value(u"items").toArray())
                        bought.append(piece.toString());
                }
                if (isSet)
                    continue;
                const QJsonObject *found = item(id);
                if (!found || found->value(u"owned").toBool())
                    return shopRefusal(QStringLiteral("A decoration in your basket is no longer on sale."));
                total += found->value(u"priceCents").toInteger();
                bought.append(id);
            }
            // The caller must name the sum it showed the member. For the demo's flame and candles
            // that is 499 + 299 = 798; any other amount, or none, is refused before a payment
            // exists.
            if (body.value(u"amountCents").toInteger() != total)
                return shopRefusal(QStringLiteral("The price changed. Review the total before paying."));
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // priceShift is added only here, after the comparison above, so a test can have a buy
            // accepted at 798 and, with a shift of 100, get back a payment of 898. The expiry
            // counts from the state's "now", not from the device clock.
            QJsonObject payment{{QStringLiteral("id"), id},
                                {QStringLiteral("state"), QStringLiteral("pending")},
                                {QStringLiteral("amountCents"), total + state->priceShift},
                                {QStringLiteral("expiresAt"), state->now + kShopQrLifeMs},
                                {QStringLiteral("items"), QJsonArray::fromStringList(bought)}};
            // Without this part the payment still has its id, state, amount and expiry, so it can
            // be checked like any other. With it, the QR text and the page address both derive
            // from the payment id and differ from one payment to the next. The QR text takes the
            // first 15 of the id's 32 hex digits, which keeps that stretch at a fixed length.
            if (!state->linklessPayments) {
                payment.insert(QStringLiteral("payment"),
                               QJsonObject{{QStringLiteral("qr"), QString(QStringLiteral("00020101021229370016abaakhppxxx@abaa0115")
                                                                              + QString(id).remove(u'-').left(15)
                                                                              + QStringLiteral("5204599953038405802KH5912KELVARO DEZ6304C3D4"))},
                                           {QStringLiteral("checkoutUrl"), khqrCheckoutAddress(id)}});
            }
            // Starts the count afresh, or the checks of an earlier payment would bring this one to
            // paid too soon.
            state->checks = 0;
            state->open = payment;
            return DoubleReply::json(QJsonObject{{QStringLiteral("payment"), payment}});
        }
        if (action == u"check") {
            // Only the open payment can be checked. Once it has turned paid it is no longer open,
            // so a further check with the same id gets 404.
            if (!state->open || state->open->value(u"id").toString() != body.value(u"id").toString())
                return shopRefusal(QStringLiteral("Payment not found."), 404);
            ++state->checks;
            // With paidAfterChecks at 2, the first check counts 1 and answers pending, and the
            // second reaches 2 and goes on to paid. Zero or less stays pending however often it is
            // asked.
            if (state->paidAfterChecks <= 0 || state->checks < state->paidAfterChecks)
                return DoubleReply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}});
            // Hands over the pieces before the payment is dropped, since the list of them is
            // stored in it. A piece that is not among the items is skipped.
            for (const QJsonValue &piece : state->open->value(u"items").toArray())
                if (QJsonObject *found = item(piece.toString()))
                    found->insert(QStringLiteral("owned"), true);
            state->open.reset();
            return DoubleReply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("paid")}});
        }
        return shopRefusal(QStringLiteral("Unknown shop action."), 400);
    });
}

// Points into the state's own list, so writing through it changes the shop. The pointer holds only
// until the list is changed or copied over; null means no such id.
QJsonObject *ShopRoutes::item(const QString &id)
{
    for (QJsonObject &entry : m_state->items)
        if (entry.value(u"id").toString() == id)
            return &entry;
    return nullptr;
}

// Walks the items once to gather the list, the worn looks and the owned ids, then uses those ids
// to grade the sets. It changes nothing in the state.
QJsonObject ShopRoutes::answer() const
{
    const ShopState &state = *m_state;
    QJsonArray items;
    QJsonObject wear;
    QJsonArray tags;
    QSet<QString> owned;
    for (const QJsonObject &entry : state.items) {
        items.append(entry);
        if (entry.value(u"owned").toBool())
            owned.insert(entry.value(u"id").toString());
        if (!entry.value(u"worn").toBool())
            continue;
        // Several tags can be worn together, so they go into an array; any other kind has one
        // place under its own name, where a later worn item would replace an earlier one.
        if (shopKind(entry) == u"tag")
            tags.append(lookOnly(entry));
        else
            wear.insert(shopKind(entry), lookOnly(entry));
    }
    if (!tags.isEmpty())
        wear.insert(QStringLiteral("tags"), tags);
    QJsonArray sets;
    // Each set is taken by value, so the "owned" grade goes into the answer and never into the
    // state.
    for (QJsonObject set : state.sets) {
        int have = 0;
        const QJsonArray pieces = set.value(u"items").toArray();
        for (const QJsonValue &piece : pieces)
            have += owned.contains(piece.toString()) ? 1 : 0;
        // Graded by owned pieces: with the demo's set of three, owning only the flame gives "some"
        // and owning all three gives "all". Testing for zero first makes a set without pieces
        // "none".
        set.insert(QStringLiteral("owned"), have == 0 ? QStringLiteral("none")
                                                      : (have == pieces.size() ? QStringLiteral("all") : QStringLiteral("some")));
        sets.append(set);
    }
    QJsonObject answer{{QStringLiteral("items"), items},
                       {QStringLiteral("sets"), sets},
                       {QStringLiteral("terms"), state.terms},
                       {QStringLiteral("canPay"), state.canPay},
                       {QStringLiteral("maxTags"), state.maxTags}};
    // "wear" and "open" are left out when there is nothing to tell, rather than sent empty.
    if (!wear.isEmpty())
        answer.insert(QStringLiteral("wear"), wear);
    if (state.open)
        answer.insert(QStringLiteral("open"), *state.open);
    return answer;
}

// Covers the cases a shop view meets: a frame owned and worn, a free frame and a free tag still to
// take, priced items of all three kinds, and a set.
ShopState demoShop(qint64 nowMillis)
{
    ShopState shop;
    shop.now = nowMillis;
    shop.maxTags = 3;
    QJsonObject ring = shopLook(QStringLiteral("frame-ring"), QStringLiteral("Indigo ring"), QStringLiteral("frame"),
                                QStringLiteral("ring"), {QStringLiteral("#5a5cf0"), QStringLiteral("#8db5ff")}, 0);
    ring.insert(QStringLiteral("owned"), true);
    ring.insert(QStringLiteral("worn"), true);
    ring.insert(QStringLiteral("line"), QStringLiteral("A calm ring for every picture."));
    QJsonObject flame = shopLook(QStringLiteral("frame-flame"), QStringLiteral("Breakout flame"), QStringLiteral("frame"),
                                 QStringLiteral("flame"), {QStringLiteral("#f97316"), QStringLiteral("#facc15")}, 499);
    flame.insert(QStringLiteral("line"), QStringLiteral("Flames that climb with your streak."));
    QJsonObject frost = shopLook(QStringLiteral("frame-frost"), QStringLiteral("Frost"), QStringLiteral("frame"),
                                 QStringLiteral("frost"), {QStringLiteral("#68cabc"), QStringLiteral("#e0f2fe")}, 0);
    frost.insert(QStringLiteral("line"), QStringLiteral("Free for members."));
    QJsonObject candles = shopLook(QStringLiteral("frame-candles"), QStringLiteral("Green candles"), QStringLiteral("frame"),
                                   QStringLiteral("candles"), {QStringLiteral("#087d74"), QStringLiteral("#c3465b")}, 299);
    QJsonObject bull = shopLook(QStringLiteral("tag-bull"), QString(), QStringLiteral("tag"), QStringLiteral("glow"),
                                {QStringLiteral("#087d74")}, 199, QStringLiteral("Bull"));
    QJsonObject gold = shopLook(QStringLiteral("tag-gold"), QStringLiteral("Gold hunter"), QStringLiteral("tag"),
                                QStringLiteral("shine"), {QStringLiteral("#d4a017")}, 249, QStringLiteral("XAU hunter"));
    QJsonObject scalper = shopLook(QStringLiteral("tag-scalper"), QString(), QStringLiteral("tag"), QStringLiteral("plain"),
                                   {QStringLiteral("#5a5cf0")}, 0, QStringLiteral("Scalper"));
    QJsonObject ice = shopLook(QStringLiteral("skin-ice"), QStringLiteral("Ice"), QStringLiteral("skin"), QStringLiteral("ice"),
                               {QStringLiteral("#8db5ff"), QStringLiteral("#e0f2fe")}, 399);
    QJsonObject neon = shopLook(QStringLiteral("skin-neon"), QStringLiteral("Neon"), QStringLiteral("skin"),
                                QStringLiteral("neon"), {QStringLiteral("#c03a78"), QStringLiteral("#5a5cf0")}, 599);
    // The list takes copies, so the edits to the single items have to come before this line.
    shop.items = {ring, flame, frost, candles, bull, gold, scalper, ice, neon};
    shop.sets = {QJsonObject{{QStringLiteral("id"), QStringLiteral("set-gold-rush")},
                             {QStringLiteral("name"), QStringLiteral("Gold rush")},
                             {QStringLiteral("line"), QStringLiteral("A flame, a tag and a skin for gold days.")},
                             {QStringLiteral("items"), QJsonArray{QStringLiteral("frame-flame"), QStringLiteral("tag-gold"),
                                                                  QStringLiteral("skin-neon")}},
                             {QStringLiteral("priceCents"), 999},
                             {QStringLiteral("fullCents"), 1347}}};
    return shop;
}

void addShopRoutes(ServerDouble &server, ShopState state)
{
    // The routes live as long as their server.
    auto *routes = new ShopRoutes(server, std::move(state));
    // The routes are deleted when the server's QObject part goes, so the caller has nothing to
    // keep or free. The slot uses only the captured pointer, as the server is already partly
    // destroyed by then.
    QObject::connect(&server, &QObject::destroyed, [routes] { delete routes; });
}

} // namespace dez::testing
