/*
 * Checks the exact bytes OrderedJson writes, row by row, and then that its plain form equals the
 * same text parsed by Qt. The second check ignores key order, so a row that fails only the first
 * has a wrong order or number form, not a wrong value. A separate test covers lookups and the
 * change of a value's kind.
 */
#include "kelvaro_workspace/core/base/ordered_json.h"

#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;

// Lets QTest carry an OrderedJson in a data column, which is stored by meta type; it has to stand
// outside any namespace.
Q_DECLARE_METATYPE(dez::OrderedJson)

namespace {
// A text that doesn't parse, or isn't an object, gives an empty object and no error.
QJsonObject parsed(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

class OrderedJsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writtenInTheGivenOrder_data()
    {
        QTest::addColumn<OrderedJson>("json");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("keys as given") << OrderedJson{{"b", 1}, {"a", "x"}} << QByteArray(R"({"b":1,"a":"x"})");
        // The third pair finds b at the first place and changes 1 to 3 there; a stays second.
        QTest::newRow("a key given again keeps its place")
            << OrderedJson{{"b", 1}, {"a", 2}, {"b", 3}} << QByteArray(R"({"b":3,"a":2})");
        QTest::newRow("a nested object keeps its order")
            << OrderedJson(OrderedJson{{"z", 1}}.insert(QStringLiteral("in"), OrderedJson{{"y", 1}, {"x", 2}}))
            << QByteArray(R"({"z":1,"in":{"y":1,"x":2}})");
        QTest::newRow("a list of ordered objects")
            << OrderedJson(OrderedJson().insert(QStringLiteral("l"), QList<OrderedJson>{OrderedJson{{"y", 1}, {"x", 2}}, OrderedJson{{"b", true}, {"a", QJsonValue()}}}))
            << QByteArray(R"({"l":[{"y":1,"x":2},{"b":true,"a":null}]})");
        QTest::newRow("a plain nested object is sorted")
            << OrderedJson{{"o", QJsonObject{{"y", 1}, {"x", 2}}}} << QByteArray(R"({"o":{"x":2,"y":1}})");
        // Both numbers are whole. Only the one given to insertReal is marked, so only it is
        // written with a point.
        QTest::newRow("a whole real keeps its point")
            << OrderedJson(OrderedJson().insertReal(QStringLiteral("r"), 10).insert(QStringLiteral("n"), 10.0))
            << QByteArray(R"({"r":10.0,"n":10})");
        QTest::newRow("a real with a fraction") << OrderedJson(OrderedJson().insertReal(QStringLiteral("r"), 20.5))
                                                << QByteArray(R"({"r":20.5})");
        // The listed key "none" isn't in the object and leaves no trace. The object under b stays
        // sorted, as a key list speaks for the top level only.
        QTest::newRow("listed keys first, the rest sorted")
            << OrderedJson::ordered(parsed(R"({"c":1,"a":2,"b":{"y":1,"x":2}})"), QStringList{"b", "none", "c"})
            << QByteArray(R"({"b":{"x":2,"y":1},"c":1,"a":2})");
        // Every object with two keys has them in unsorted order (s before a, m before c, q before
        // p, k before j, z before b), so a level that fell back to sorting would show. The 3 is a
        // list item that isn't an object.
        const QByteArray written = R"({"s":[{"m":1,"c":{"q":1,"p":[{"k":1,"j":2}]}},3],"a":{"z":1,"b":2}})";
        QTest::newRow("every object as its text wrote it")
            << OrderedJson::ordered(parsed(written), JsonKeyOrder::read(written)) << written;
        // The order text gives m's place, not its value: m comes first but keeps 3, not 0.
        QTest::newRow("keys the text did not show follow sorted")
            << OrderedJson::ordered(QJsonObject{{"x", 1}, {"b", 2}, {"m", 3}}, JsonKeyOrder::read(R"({"m":0})"))
            << QByteArray(R"({"m":3,"b":2,"x":1})");
        QTest::newRow("an undefined value takes the key out")
            << OrderedJson(OrderedJson{{"a", 1}, {"b", 2}}.insert(QStringLiteral("a"), QJsonValue(QJsonValue::Undefined)))
            << QByteArray(R"({"b":2})");
        QTest::newRow("an escaped key") << OrderedJson{{"a\"\n", 1}} << QByteArray("{\"a\\\"\\n\":1}");
    }

    void writtenInTheGivenOrder()
    {
        QFETCH(OrderedJson, json);
        QFETCH(QByteArray, text);
        QCOMPARE(json.compactJson(), text);
        // The plain form holds the same values.
        QCOMPARE(json.object(), parsed(text));
    }

    void readsAsItsValues()
    {
        OrderedJson json{{"b", 1}};
        json.insert(QStringLiteral("in"), OrderedJson{{"y", 1}, {"x", 2}});
        QCOMPARE(json.keys(), (QStringList{"b", "in"}));
        QVERIFY(json.contains(QStringLiteral("in")));
        // The key x exists only inside the nested object, and lookups don't descend.
        QVERIFY(!json.contains(QStringLiteral("x")));
        QCOMPARE(json.value(QStringLiteral("in")), QJsonValue(QJsonObject{{"x", 2}, {"y", 1}}));
        QVERIFY(json.value(QStringLiteral("none")).isUndefined());
        // The number must displace the nested object entirely; a pointer left behind would win
        // over the plain value when written.
        json.insert(QStringLiteral("in"), 5);
        QCOMPARE(json.compactJson(), QByteArray(R"({"b":1,"in":5})"));
    }
};

DEZ_TEST_GUILESS_MAIN(OrderedJsonTest)
#include "ordered_json_test.moc"
