/*
 * Checks the tolerant JSON readers through tables of values and expected results, with one slot of
 * direct checks for the readers of maps. Most values are decoded from text by js(), so that
 * numbers get the kind Qt's decoder gives them. Values that JSON cannot write, or that come from
 * arithmetic, are built directly as QJsonValue.
 */
#include "kelvaro_workspace/core/base/json_readers.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace dez;

namespace {
// Decodes one JSON value the way the server's answers are decoded.
QJsonValue js(const char *text)
{
    // A document holds a list or a map at the top, so the wrapping lets a lone number or text be
    // decoded too. A text that does not parse leaves an empty list, and at(0) then gives an
    // undefined value instead of an error.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}
} // namespace

class JsonReadersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textValueOfAnyValue_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        const QString dash = QStringLiteral("\u2014");
        QTest::newRow("text") << js("\"EURUSD\"") << dash << "EURUSD";
        QTest::newRow("empty text") << js("\"\"") << dash << dash;
        QTest::newRow("integer 0") << js("0") << dash << "0";
        QTest::newRow("negative integer") << js("-3") << dash << "-3";
        QTest::newRow("integer 2") << js("2") << dash << "2";
        // Qt keeps any whole number that fits 64 bits as an integer, 2.0 included.
        QTest::newRow("decoded 2.0") << js("2.0") << dash << "2";
        QTest::newRow("real 0.1") << js("0.1") << dash << "0.1";
        QTest::newRow("real 12.5") << js("12.5") << dash << "12.5";
        QTest::newRow("real 1.5e21") << js("1.5e21") << dash << "1.5e+21";
        // This is the exact point where the exponent form begins; the next row, 1e20, is still
        // written out in full. Both are too large for 64 bits and so are kept as reals.
        QTest::newRow("real 1e21") << js("1e21") << dash << "1e+21";
        QTest::newRow("real 1e20") << QJsonValue(1e20) << dash << "100000000000000000000.0";
        // The lower switch: 1e-7 takes the exponent form, while 0.000001 in the next row is still
        // plain.
        QTest::newRow("real 1e-7") << js("1e-7") << dash << "1e-7";
        QTest::newRow("real 0.000001") << js("0.000001") << dash << "0.000001";
        QTest::newRow("negative real") << js("-0.25") << dash << "-0.25";
        // A fallback other than the default shows that the one passed in is used. A bool counts as
        // neither text nor number.
        QTest::newRow("true with fallback") << js("true") << "n/a" << "n/a";
        QTest::newRow("null") << js("null") << dash << dash;
        QTest::newRow("list") << js("[1]") << dash << dash;
        QTest::newRow("map") << js("{\"a\":1}") << dash << dash;
        // JSON text has no way to write an infinity, so this value cannot come from js().
        QTest::newRow("infinite") << QJsonValue(std::numeric_limits<double>::infinity()) << dash << dash;
    }
    void textValueOfAnyValue()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(textValue(value, fallback), expected);
    }

    // Numbers a member reads lose the binary tail of arithmetic, never a digit the answer wrote.
    void decimalTextCutsTheBinaryTail_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        // In doubles this sum is 2010.3999999999999, and 15 significant digits round it to 2010.4.
        QTest::newRow("sum of two prices") << QJsonValue(2010.35 + 0.05) << "2010.4";
        QTest::newRow("gold tick product") << QJsonValue(199535 * 0.01) << "1995.35";
        QTest::newRow("five-digit tick product") << QJsonValue(109103 * 0.00001) << "1.09103";
        QTest::newRow("sum of two volumes") << QJsonValue(0.1 + 0.2) << "0.3";
        QTest::newRow("negative sum") << QJsonValue(-0.1 - 0.2) << "-0.3";
        // A real that is whole after the cut shows without the ".0" that realText would give it.
        QTest::newRow("a product that is whole") << QJsonValue(0.1 * 3 * 10) << "3";
        QTest::newRow("decoded with its tail") << js("2010.3999999999999") << "2010.4";
        QTest::newRow("decoded as written") << js("2345.675") << "2345.675";
        // Seven digits before the point and eight after it use up the 15 digits exactly, so
        // nothing may be lost.
        QTest::newRow("fifteen digits") << js("1234567.89012345") << "1234567.89012345";
        QTest::newRow("integer") << js("2000") << "2000";
        QTest::newRow("exponent") << js("1.5e21") << "1.5e+21";
        QTest::newRow("small") << js("0.000001") << "0.000001";
        // A text is passed on as it is: its last zero stays, where the number 2010.40 would show
        // as 2010.4.
        QTest::newRow("text") << js("\"2010.40\"") << "2010.40";
        QTest::newRow("null") << js("null") << "\u2014";
        QTest::newRow("infinite") << QJsonValue(std::numeric_limits<double>::infinity()) << "\u2014";
    }
    void decimalTextCutsTheBinaryTail()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        // No fallback is passed, so the rows for null and infinity also check the default dash.
        QCOMPARE(decimalText(value), expected);
    }

    void numberOnlyForFiniteNumbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("expected");
        QTest::newRow("integer 3") << js("3") << true << 3.0;
        QTest::newRow("real") << js("-1.25") << true << -1.25;
        // A text is not converted even when it looks like a number. The 0.0 in the rows marked
        // false just fills the column and is not compared.
        QTest::newRow("numeric text") << js("\"3\"") << false << 0.0;
        QTest::newRow("null") << js("null") << false << 0.0;
        QTest::newRow("bool") << js("true") << false << 0.0;
        // An undefined value is what Qt returns when a missing key is looked up in an object.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false << 0.0;
        QTest::newRow("not a number") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << false << 0.0;
    }
    void numberOnlyForFiniteNumbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, present);
        QFETCH(double, expected);
        const auto n = number(value);
        QCOMPARE(n.has_value(), present);
        if (present)
            QCOMPARE(*n, expected);
    }

    void objectAndObjectsSkipWhatIsNotAMap()
    {
        QCOMPARE(object(js("[1]")), QJsonObject());
        QCOMPARE(object(js("{\"a\":1}")).value(u"a").toInt(), 1);
        // The 2 and the null are dropped and the maps close up, so {"b":2} moves from position 3
        // in the list to position 1 in the result. Positions in the result cannot be used to index
        // the list.
        const auto maps = objects(js("[{\"a\":1}, 2, null, {\"b\":2}]"));
        QCOMPARE(maps.size(), 2);
        QCOMPARE(maps[0].value(u"a").toInt(), 1);
        QCOMPARE(maps[1].value(u"b").toInt(), 2);
        // The list inside the map is not searched for: the value itself has to be the list.
        QVERIFY(objects(js("{\"a\":[1]}")).isEmpty());
        QVERIFY(objects(js("\"x\"")).isEmpty());
    }

    void sameJsonIsDeepEquality_data()
    {
        QTest::addColumn<QJsonValue>("a");
        QTest::addColumn<QJsonValue>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("maps holding equal lists") << js("{\"k\":[1,2]}") << js("{\"k\":[1,2]}") << true;
        QTest::newRow("lists of other lengths") << js("[1]") << js("[1,2]") << false;
        QTest::newRow("integer and real") << js("1") << js("1.0") << true;
        // Both maps have one entry, and a plain lookup of the missing key could pass for null. The
        // keys themselves have to be compared.
        QTest::newRow("other keys, null values") << js("{\"a\":null}") << js("{\"b\":null}") << false;
        QTest::newRow("nested difference") << js("{\"a\":{\"b\":[1,{\"c\":2}]}}") << js("{\"a\":{\"b\":[1,{\"c\":3}]}}")
                                           << false;
        QTest::newRow("map and list") << js("{}") << js("[]") << false;
        QTest::newRow("text and number") << js("\"1\"") << js("1") << false;
        // These are 2^53 + 1 and 2^53, which become the same double, so the row fails if integers
        // are compared as reals.
        QTest::newRow("large integers") << js("9007199254740993") << js("9007199254740992") << false;
    }
    void sameJsonIsDeepEquality()
    {
        QFETCH(QJsonValue, a);
        QFETCH(QJsonValue, b);
        QFETCH(bool, same);
        QCOMPARE(sameJson(a, b), same);
        // sameJson walks the keys of its first argument, so both directions are checked to show
        // that the order of the arguments does not matter.
        QCOMPARE(sameJson(b, a), same);
    }

    void stableJsonIgnoresKeyOrderOnly_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("stable");
        // The innermost map sits in a list inside a map, so the sorting has to carry on through
        // lists as well.
        QTest::newRow("keys sorted at every depth")
            << QByteArray("{\"b\":{\"z\":1,\"a\":[{\"y\":true,\"x\":null}]},\"a\":\"t\"}")
            << QByteArray("{\"a\":\"t\",\"b\":{\"a\":[{\"x\":null,\"y\":true}],\"z\":1}}");
        QTest::newRow("list order kept") << QByteArray("[3,1,2]") << QByteArray("[3,1,2]");
        // Keys are ordered by code unit, where B (0x42) comes before b (0x62), and not by the
        // rules of a language.
        QTest::newRow("upper case before lower case") << QByteArray("{\"b\":1,\"B\":2}") << QByteArray("{\"B\":2,\"b\":1}");
        // Decoding turns 500.0 into an integer, so settings that differ just in this writing
        // compare as equal.
        QTest::newRow("whole real as a whole number") << QByteArray("{\"n\":500.0}") << QByteArray("{\"n\":500}");
    }
    void stableJsonIgnoresKeyOrderOnly()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, stable);
        QCOMPARE(stableJson(js(text.constData())), stable);
    }
};

DEZ_TEST_GUILESS_MAIN(JsonReadersTest)
#include "json_readers_test.moc"
