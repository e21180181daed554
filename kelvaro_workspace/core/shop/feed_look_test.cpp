/*
 * Checks how looks and worn sets are read from JSON, resolved per kind, written back and compared.
 * The helper tagJson writes one tag as text, and wearJson parses text into the value handed to
 * FeedLook::of or FeedWear::of. Colours, refused looks and tag lists run as table rows; the other
 * tests take one look through the three kinds and send worn sets through toJson and back.
 */
#include "kelvaro_workspace/core/shop/feed_look.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// Wrapping the text in a list lets a row hold a bare string or list as well as an object. Text
// that does not parse yields an undefined value, which the readers refuse too, so a row that
// expects a refusal must be valid JSON to prove anything.
QJsonValue wearJson(const QByteArray &text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// The id and the words go in unescaped, so they must not contain quotes or backslashes.
QString tagJson(const QString &id, const QString &text = QStringLiteral("Pro"))
{
    // Written without a raw string: moc misreads a '#' inside one.
    return QString::fromUtf8("{\"id\":\"%1\",\"effect\":\"glow\",\"colors\":[\"#ff0000\"],\"text\":\"%2\"}").arg(id, text);
}
} // namespace

class FeedLookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsColours_data()
    {
        QTest::addColumn<QByteArray>("colours");
        QTest::addColumn<QStringList>("read");
        // kFallbackColour without its alpha, in the lower case form that toJson writes.
        const QString fallback = QStringLiteral("#5a5cf0");
        QTest::newRow("one red") << QByteArray("[\"#FF0000\"]") << QStringList{"#ff0000", fallback, fallback};
        QTest::newRow("empty") << QByteArray("[]") << QStringList{fallback, fallback, fallback};
        // Three digits and a leading space fall short of the pattern and eight digits overrun it;
        // each position takes the fallback on its own.
        QTest::newRow("three digits, alpha, space, number")
            << QByteArray("[\"#f00\",\"#ff000080\",\" #ff0000\"]") << QStringList{fallback, fallback, fallback};
        // The number in second place does not shift the rest: "#00ff00" stays third, and the
        // fourth colour is never read.
        QTest::newRow("mixed case, fourth ignored")
            << QByteArray("[\"#aBcDeF\",2,\"#00ff00\",\"#0000ff\"]") << QStringList{"#abcdef", fallback, "#00ff00"};
        // The JSON escape parses to a real line break, so this row fails if the pattern stops
        // covering the whole text.
        QTest::newRow("line break after") << QByteArray("[\"#ff0000\\n\"]") << QStringList{fallback, fallback, fallback};
    }
    void readsColours()
    {
        QFETCH(QByteArray, colours);
        QFETCH(QStringList, read);
        // The empty effect is accepted, since the reader asks only that it is text.
        const auto look = FeedLook::of(wearJson(R"({"id":"a","effect":"","colors":)" + colours + "}"));
        QVERIFY(look);
        const QJsonObject written = look->toJson();
        QCOMPARE(written.value(QStringLiteral("colors")).toArray().toVariantList(), QVariantList(read.begin(), read.end()));
        QCOMPARE(written.keys(), (QStringList{"colors", "effect", "id", "name", "text"}));
        // A missing name is written as empty text, neither null nor left out.
        QCOMPARE(written.value(QStringLiteral("name")), QJsonValue(QString()));
    }

    void rejectsLooks_data()
    {
        // Apart from the last row, each look has one required part missing or wrong and the others
        // in order, so that part alone causes the refusal.
        QTest::addColumn<QByteArray>("look");
        QTest::newRow("colors missing") << QByteArray(R"({"id":"a","effect":"ring"})");
        QTest::newRow("colors not a list") << QByteArray("{\"id\":\"a\",\"effect\":\"ring\",\"colors\":\"#ff0000\"}");
        QTest::newRow("effect missing") << QByteArray(R"({"id":"a","colors":[]})");
        QTest::newRow("effect a number") << QByteArray(R"({"id":"a","effect":1,"colors":[]})");
        QTest::newRow("empty id") << QByteArray(R"({"id":"","effect":"ring","colors":[]})");
        QTest::newRow("an array") << QByteArray(R"([1])");
    }
    void rejectsLooks()
    {
        QFETCH(QByteArray, look);
        QVERIFY(!FeedLook::of(wearJson(look)));
        // The id is not trimmed, so a single space counts as one. The rest equals the "empty id"
        // row, which shows that the empty id alone is refused there.
        QVERIFY(FeedLook::of(wearJson(R"({"id":" ","effect":"ring","colors":[]})")));
    }

    void effectsResolvePerKind()
    {
        // "glow" is in the tag list alone, so one look shows both outcomes: kept for a tag,
        // replaced by the first effect for a frame or a skin.
        const auto look = FeedLook::of(wearJson(tagJson(QStringLiteral("a")).toUtf8()));
        QCOMPARE(look->effectAs(FeedDecorKind::frame), QStringLiteral("ring"));
        QVERIFY(!look->movesAs(FeedDecorKind::frame));
        QCOMPARE(look->effectAs(FeedDecorKind::tag), QStringLiteral("glow"));
        QVERIFY(look->movesAs(FeedDecorKind::tag));
        QCOMPARE(look->effectAs(FeedDecorKind::skin), QStringLiteral("ice"));
        QVERIFY(look->movesAs(FeedDecorKind::skin));
        QCOMPARE(feedDecorKindOf(QStringLiteral("tag")), std::optional(FeedDecorKind::tag));
        QVERIFY(!feedDecorKindOf(QStringLiteral("Frame")));
        QVERIFY(!feedDecorKindOf(QStringLiteral(" tag")));
        // 2 is the underlying value of FeedDecorKind::skin, yet a number is never read as a kind.
        QVERIFY(!feedDecorKindOf(2));
    }

    void readsTags_data()
    {
        QTest::addColumn<QString>("wear");
        QTest::addColumn<QStringList>("ids"); // empty: no worn set at all
        QStringList seven;
        for (int i = 0; i < 7; ++i)
            seven.append(tagJson(QString::number(i)));
        QTest::newRow("seven keep five") << QString::fromUtf8(R"({"tags":[%1]})").arg(seven.join(u','))
                                         << QStringList{"0", "1", "2", "3", "4"};
        // The ids alone are compared, so this row shows that one entry is left, not whose words it
        // has.
        QTest::newRow("same id twice") << QString::fromUtf8(R"({"tags":[%1,%2]})").arg(tagJson("a", "x"), tagJson("a", "y"))
                                       << QStringList{"a"};
        // The refused blank tag comes first and five good ones follow. If the limit counted
        // entries read instead of tags kept, "4" would be lost.
        QTest::newRow("blank text not counted")
            << QString::fromUtf8(R"({"tags":[%1,%2,%3,%4,%5,%6]})")
                   .arg(tagJson("b", "  "), seven[0], seven[1], seven[2], seven[3], seven[4])
            << QStringList{"0", "1", "2", "3", "4"};
        // The empty list outranks the good tag beside it, which leaves nothing to wear.
        QTest::newRow("empty tags hide tag") << QString::fromUtf8(R"({"tags":[],"tag":%1})").arg(tagJson("a")) << QStringList{};
        QTest::newRow("tag alone") << QString::fromUtf8(R"({"tag":%1})").arg(tagJson("a")) << QStringList{"a"};
        // Text under "tags" sends the reader to the "tag" key, which is missing here.
        QTest::newRow("nothing wearable") << QString::fromUtf8(R"({"frame":null,"skin":3,"tags":"x"})") << QStringList{};
        QTest::newRow("a list") << QStringLiteral("[]") << QStringList{};
        QTest::newRow("a string") << QString::fromUtf8(R"("wear")") << QStringList{};
    }
    void readsTags()
    {
        QFETCH(QString, wear);
        QFETCH(QStringList, ids);
        const auto read = FeedWear::of(wearJson(wear.toUtf8()));
        QCOMPARE(bool(read), !ids.isEmpty());
        if (!read)
            return;
        QStringList kept;
        for (const FeedLook &tag : read->tags)
            kept.append(tag.id);
        QCOMPARE(kept, ids);
        QCOMPARE(read->tag()->id, ids.first());
    }

    void writesWornSets()
    {
        const auto two = FeedWear::of(wearJson(QString::fromUtf8(R"({"tags":[%1,%2]})").arg(tagJson("a"), tagJson("b")).toUtf8()));
        const QJsonObject written = two->toJson();
        QCOMPARE(written.value(QStringLiteral("tag")), QJsonValue(two->tags.first().toJson()));
        QCOMPARE(written.value(QStringLiteral("tags")).toArray().size(), 2);
        // Reading the written form back must not count the first tag twice, although it stands
        // under both keys.
        QCOMPARE(FeedWear::of(written), two);

        // The look carries a tag effect and is still read as a skin, because reading does not
        // check the effect against the kind.
        const auto skin = FeedWear::of(wearJson(QString::fromUtf8(R"({"skin":%1})").arg(tagJson("s")).toUtf8()));
        const QJsonObject skinOnly = skin->toJson();
        QVERIFY(skinOnly.value(QStringLiteral("frame")).isNull());
        QVERIFY(skinOnly.value(QStringLiteral("tag")).isNull());
        // Without tags the list is written empty, while an absent frame or tag is null.
        QCOMPARE(skinOnly.value(QStringLiteral("tags")), QJsonValue(QJsonArray()));
        QCOMPARE((*skin)[FeedDecorKind::skin]->id, QStringLiteral("s"));

        // The placeholders are swapped, so the same two looks arrive as b, a. The order counts
        // because tag() returns the first.
        const auto swapped = FeedWear::of(wearJson(QString::fromUtf8(R"({"tags":[%2,%1]})").arg(tagJson("a"), tagJson("b")).toUtf8()));
        QVERIFY(!(*swapped == *two));
        // Unequal sets may share a hash in general; this pins that the tag order takes part in it.
        QVERIFY(qHash(*swapped) != qHash(*two));
    }
};

DEZ_TEST_GUILESS_MAIN(FeedLookTest)
#include "feed_look_test.moc"
