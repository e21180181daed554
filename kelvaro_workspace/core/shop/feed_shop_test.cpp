/*
 * Checks how a shop answer is read and how worn tags, baskets and money text are worked out from
 * it. The helpers shopItem and shopSet build objects that the readers accept by default, and the
 * cases change them or add to them to reach one rule at a time. shopOf reads such objects into a
 * FeedShop for the tests that need a whole shop. Rows use an undefined value to stand for a
 * missing key.
 */
#include "kelvaro_workspace/core/shop/feed_shop.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {

// The defaults read as any of the three kinds: the text satisfies the rule for tags, and an empty
// colour list is allowed. Passing an undefined price leaves the key out.
QJsonObject shopItem(const QString &id, const QString &kind, QJsonValue price = 100)
{
    QJsonObject item{{u"id"_s, id}, {u"name"_s, id.toUpper()}, {u"effect"_s, u"ring"_s},
                     {u"colors"_s, QJsonArray{}}, {u"kind"_s, kind}, {u"text"_s, QString(u"Tag "_s + id)}};
    if (!price.isUndefined())
        item.insert(u"priceCents"_s, price);
    return item;
}

// The set is not owned and has no fullCents. An empty list or a price of 0 makes one that the
// reader refuses.
QJsonObject shopSet(const QString &id, const QStringList &items, qint64 price)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, QString(u"Set "_s + id)}, {u"items"_s, QJsonArray::fromStringList(items)},
                       {u"priceCents"_s, price}, {u"owned"_s, u"none"_s}};
}

// The surrounding list lets a row hold any JSON value, such as the bare list in the "a list" row.
QJsonValue parsed(const QByteArray &text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

FeedShop shopOf(const QJsonArray &items, const QJsonArray &sets = {})
{
    const auto shop = FeedShop::of(QJsonObject{{u"items"_s, items}, {u"sets"_s, sets}});
    // Stops the whole run, so a broken fixture is not mistaken for a failed expectation and the
    // empty optional is never dereferenced.
    if (!shop)
        qFatal("the fixture shop did not read");
    return *shop;
}

} // namespace

class FeedShopTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("items");
        // Sets alone do not make a shop; the items list is the one key that must be there.
        QTest::newRow("no items") << QByteArray(R"({"sets":[]})") << false << 0;
        QTest::newRow("items not a list") << QByteArray(R"({"items":{}})") << false << 0;
        QTest::newRow("a list") << QByteArray(R"([])") << false << 0;
        // An empty list is a shop with nothing in it, not a refused answer.
        QTest::newRow("empty items") << QByteArray(R"({"items":[]})") << true << 0;
    }
    void readsTheAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, read);
        QFETCH(int, items);
        const auto shop = FeedShop::of(parsed(answer));
        QCOMPARE(bool(shop), read);
        if (shop)
            QCOMPARE(shop->items.size(), items);
    }

    void readsItems_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("price");
        // The same 99.5 that refuses an item on sale is forgiven once the item is owned, and the
        // price then reads as 0.
        QJsonObject owned = shopItem(u"a"_s, u"frame"_s, 99.5);
        owned.insert(u"owned"_s, true);
        QJsonObject blankTag = shopItem(u"t"_s, u"tag"_s);
        blankTag.insert(u"text"_s, u"  "_s);
        // Counterpart of the blank tag: a frame needs no words, so this one is read at the default
        // 100 cents.
        QJsonObject emptyFrameText = shopItem(u"f"_s, u"frame"_s);
        emptyFrameText.insert(u"text"_s, u""_s);
        QTest::newRow("free") << shopItem(u"a"_s, u"frame"_s, 0) << true << qint64(0);
        // Whole means the value, not the way it is written: 150.0 is as good as 150.
        QTest::newRow("whole 150.0") << shopItem(u"a"_s, u"skin"_s, 150.0) << true << qint64(150);
        QTest::newRow("99.5") << shopItem(u"a"_s, u"frame"_s, 99.5) << false << qint64(0);
        QTest::newRow("negative") << shopItem(u"a"_s, u"frame"_s, -1) << false << qint64(0);
        // One cent past the limit; the next row sits exactly on it and passes.
        QTest::newRow("over the top") << shopItem(u"a"_s, u"frame"_s, 100000001) << false << qint64(0);
        QTest::newRow("at the top") << shopItem(u"a"_s, u"frame"_s, 100000000) << true << qint64(100000000);
        // Text is not converted, even when it holds a whole number.
        QTest::newRow("price as text") << shopItem(u"a"_s, u"frame"_s, u"150"_s) << false << qint64(0);
        QTest::newRow("no price") << shopItem(u"a"_s, u"frame"_s, QJsonValue::Undefined) << false << qint64(0);
        QTest::newRow("owned, bad price") << owned << true << qint64(0);
        QTest::newRow("unknown kind") << shopItem(u"a"_s, u"badge"_s) << false << qint64(0);
        QTest::newRow("blank tag") << blankTag << false << qint64(0);
        QTest::newRow("frame without text") << emptyFrameText << true << qint64(100);
    }
    void readsItems()
    {
        QFETCH(QJsonObject, item);
        QFETCH(bool, read);
        QFETCH(qint64, price);
        const auto got = FeedShopItem::of(item);
        QCOMPARE(bool(got), read);
        if (got)
            QCOMPARE(got->priceCents, price);
    }

    void readsFlags_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("worn");
        // The rows change an unowned frame with the "ring" effect, which does not move.
        QTest::newRow("ring still") << QJsonObject{} << false << false;
        QTest::newRow("flame moves") << QJsonObject{{u"effect"_s, u"flame"_s}} << true << false;
        // The server's false overrides the effect, which would move by itself.
        QTest::newRow("flame said still") << QJsonObject{{u"effect"_s, u"flame"_s}, {u"animated"_s, false}} << false << false;
        // The worn flag is dropped because the item is not owned; the next row adds ownership and
        // keeps it.
        QTest::newRow("worn, not owned") << QJsonObject{{u"worn"_s, true}} << false << false;
        QTest::newRow("worn and owned") << QJsonObject{{u"worn"_s, true}, {u"owned"_s, true}} << false << true;
    }
    void readsFlags()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(bool, animated);
        QFETCH(bool, worn);
        QJsonObject item = shopItem(u"a"_s, u"frame"_s);
        // Inserting an existing key replaces its value, so a row's effect takes the place of
        // "ring".
        for (auto it = changes.begin(); it != changes.end(); ++it)
            item.insert(it.key(), it.value());
        const auto got = FeedShopItem::of(item);
        QVERIFY(got);
        QCOMPARE(got->animated, animated);
        QCOMPARE(got->worn, worn);
    }

    void keepsTheFirstOfAnIdAndWholeSets()
    {
        // Of the seven sets s1 alone survives. s2 names x, which is not in the shop; s3 has no
        // pieces; s4 costs 0; s5 holds a number and s6 an empty id among its pieces; s7 has an
        // owned word outside "none", "some" and "all".
        const FeedShop shop = shopOf(
            {shopItem(u"a"_s, u"frame"_s, 100), shopItem(u"a"_s, u"skin"_s, 900), shopItem(u"b"_s, u"skin"_s, 200)},
            {shopSet(u"s1"_s, {u"a"_s, u"b"_s}, 250), shopSet(u"s2"_s, {u"a"_s, u"x"_s}, 250),
             shopSet(u"s3"_s, {}, 250), shopSet(u"s4"_s, {u"a"_s}, 0),
             QJsonObject{{u"id"_s, u"s5"_s}, {u"items"_s, QJsonArray{u"a"_s, 2}}, {u"priceCents"_s, 5}, {u"owned"_s, u"none"_s}},
             QJsonObject{{u"id"_s, u"s6"_s}, {u"items"_s, QJsonArray{u"a"_s, u""_s}}, {u"priceCents"_s, 5}, {u"owned"_s, u"none"_s}},
             QJsonObject{{u"id"_s, u"s7"_s}, {u"items"_s, QJsonArray{u"a"_s}}, {u"priceCents"_s, 5}, {u"owned"_s, u"most"_s}}});
        QCOMPARE(shop.items.size(), 2);
        // The first entry with the id wins, a frame at 100, and the later skin at 900 is ignored.
        QCOMPARE(shop.item(u"a"_s)->kind, FeedDecorKind::frame);
        QCOMPARE(shop.item(u"a"_s)->priceCents, 100);
        QCOMPARE(shop.sets.size(), 1);
        QCOMPARE(shop.sets.first().id, u"s1"_s);
        // The fixture gives no full price, which reads as 0 and does not refuse the set.
        QCOMPARE(shop.sets.first().fullCents, 0);
    }

    void readsTermsAndLimits_data()
    {
        QTest::addColumn<QJsonValue>("canPay");
        QTest::addColumn<QJsonValue>("terms");
        QTest::addColumn<QJsonValue>("maxTags");
        QTest::addColumn<bool>("pays");
        QTest::addColumn<int>("limit");
        QTest::newRow("pays") << QJsonValue(true) << QJsonValue(u"Final sale."_s) << QJsonValue(3.0) << true << 3;
        // Being allowed to pay is not enough without terms, and a limit of 0 is raised to 1.
        QTest::newRow("no terms") << QJsonValue(true) << QJsonValue(u""_s) << QJsonValue(0) << false << 1;
        // The text "true" is not a boolean, so paying stays off; the limit of 9 is lowered to 5.
        QTest::newRow("true as text") << QJsonValue(u"true"_s) << QJsonValue(u"T"_s) << QJsonValue(9) << false << 5;
        QTest::newRow("missing limit") << QJsonValue(false) << QJsonValue(u"T"_s) << QJsonValue(QJsonValue::Undefined) << false << 1;
        // 2.5 is not rounded but replaced by 1, and the bad limit leaves paying untouched.
        QTest::newRow("half a tag") << QJsonValue(true) << QJsonValue(u"T"_s) << QJsonValue(2.5) << true << 1;
    }
    void readsTermsAndLimits()
    {
        QFETCH(QJsonValue, canPay);
        QFETCH(QJsonValue, terms);
        QFETCH(QJsonValue, maxTags);
        QFETCH(bool, pays);
        QFETCH(int, limit);
        QJsonObject answer{{u"items"_s, QJsonArray{}}, {u"canPay"_s, canPay}, {u"terms"_s, terms}};
        // Leaving the key out is how a missing limit looks to the reader.
        if (!maxTags.isUndefined())
            answer.insert(u"maxTags"_s, maxTags);
        const auto shop = FeedShop::of(answer);
        QVERIFY(shop);
        QCOMPARE(shop->canPay, pays);
        QCOMPARE(shop->maxTags, limit);
    }

    void wornTagsPutTheWornSetFirst()
    {
        QJsonObject a = shopItem(u"a"_s, u"tag"_s);
        QJsonObject b = shopItem(u"b"_s, u"tag"_s);
        // Looping over pointers changes a and b themselves; a loop over values would mark copies.
        for (QJsonObject *tag : {&a, &b}) {
            tag->insert(u"owned"_s, true);
            tag->insert(u"worn"_s, true);
        }
        // The items list b before a, while the worn set holds a alone. The expected a, b shows
        // that the worn set leads, that b is added from the items and that a is not repeated.
        QJsonObject answer{{u"items"_s, QJsonArray{b, a}},
                           {u"wear"_s, QJsonObject{{u"tags"_s, QJsonArray{shopItem(u"a"_s, u"tag"_s)}}}}};
        const auto shop = FeedShop::of(answer);
        QVERIFY(shop && shop->wear);
        QCOMPARE(shop->wornTags(), (QStringList{u"a"_s, u"b"_s}));
    }

    void money_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"$0.00"_s;
        QTest::newRow("5") << qint64(5) << u"$0.05"_s;
        QTest::newRow("100") << qint64(100) << u"$1.00"_s;
        // This row and the next stand on either side of the first comma, and the last row needs
        // two commas.
        QTest::newRow("99999") << qint64(99999) << u"$999.99"_s;
        QTest::newRow("100000") << qint64(100000) << u"$1,000.00"_s;
        QTest::newRow("123456789") << qint64(123456789) << u"$1,234,567.89"_s;
    }
    void money()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QCOMPARE(feedShopMoney(cents), text);
    }

    void basketTotals()
    {
        const FeedShop shop = shopOf({shopItem(u"a"_s, u"frame"_s, 1), shopItem(u"b"_s, u"tag"_s, 1),
                                      shopItem(u"c"_s, u"skin"_s, 1), shopItem(u"d"_s, u"skin"_s, 199)},
                                     {shopSet(u"s"_s, {u"a"_s, u"b"_s, u"c"_s}, 500)});
        // The set adds its three pieces at 500, not at the 3 cents they cost one by one, and d
        // adds one at 199: 4 and 699.
        QCOMPARE(feedBasketTotal(shop, {u"s"_s, u"d"_s}), (std::pair<int, qint64>{4, 699}));
        // An id missing from the shop is counted but costs nothing.
        QCOMPARE(feedBasketTotal(shop, {u"gone"_s}), (std::pair<int, qint64>{1, 0}));
        QCOMPARE(feedDecorationCount(1), u"One decoration"_s);
        // The singular is for exactly 1, so 0 takes the plural.
        QCOMPARE(feedDecorationCount(0), u"0 decorations"_s);
        QCOMPARE(feedDecorationCount(4), u"4 decorations"_s);
    }

    void basketToggles()
    {
        const FeedShop shop = shopOf({shopItem(u"a"_s, u"frame"_s), shopItem(u"b"_s, u"tag"_s), shopItem(u"c"_s, u"skin"_s)},
                                     {shopSet(u"s"_s, {u"a"_s, u"b"_s}, 150)});
        const QStringList basket{u"a"_s, u"c"_s, u"b"_s};
        // Adding the set takes out its pieces a and b from both sides of c, which keeps its place
        // before the new entry.
        QCOMPARE(feedBasketToggle(shop, basket, u"s"_s), (QStringList{u"c"_s, u"s"_s}));
        QCOMPARE(basket.size(), 3); // the given basket stays as it was
        // With a repeated id the first copy goes and the second stays, so the result still holds
        // a.
        QCOMPARE(feedBasketToggle(shop, {u"a"_s, u"c"_s, u"a"_s}, u"a"_s), (QStringList{u"c"_s, u"a"_s}));
        QStringList twelve;
        for (int i = 0; i < 12; ++i)
            twelve.append(QString::number(i));
        // The twelve ids are unknown to the shop, which toggling does not mind. Adding c makes
        // thirteen, so the oldest, "0", falls out at the front.
        const QStringList thirteen = feedBasketToggle(shop, twelve, u"c"_s);
        QCOMPARE(thirteen.size(), 12);
        QCOMPARE(thirteen.first(), u"1"_s);
        QCOMPARE(thirteen.last(), u"c"_s);
    }

    void withOpenReplacesOnlyThePayment()
    {
        const FeedShop shop = shopOf({shopItem(u"a"_s, u"frame"_s)});
        // These four fields are all that a payment needs. An expiry of 5 is accepted because
        // reading asks for a positive number and does not compare it with the clock.
        const auto payment = FeedShopPayment::of(QJsonObject{{u"id"_s, u"p"_s}, {u"state"_s, u"pending"_s},
                                                             {u"amountCents"_s, 100}, {u"expiresAt"_s, 5}});
        QVERIFY(payment);
        const FeedShop opened = shop.withOpen(payment);
        QCOMPARE(opened.open, payment);
        QCOMPARE(opened.items, shop.items);
        // Passing none clears the payment in the returned copy; opened keeps its own.
        QVERIFY(!opened.withOpen(std::nullopt).open);
    }
};

// The moc output is included at the end because Q_OBJECT stands in a .cpp file and the generated
// code needs the complete class.
DEZ_TEST_GUILESS_MAIN(FeedShopTest)
#include "feed_shop_test.moc"
