/*
 * Checks what the readers of a JSON text's writing report: which whole numbers were written as
 * reals, and the order in which objects wrote their keys. Tables pair a text and a place, given as
 * a JSON pointer, with the expected answer, and the matching slot reads the text afresh for each
 * row. Other slots bound the work of a read, probe the nesting limit and look at parts taken with
 * under(). The round trip also decodes with QJsonDocument, because the readers tell how values
 * were written and not what they are.
 */
#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace dez;

namespace {
// The inner text inside objects nested `depth` deep under the key "a", and the place of that text.
QByteArray nested(int depth, const QByteArray &inner)
{
    // Depth 2 around the inner text 1 gives {"a":{"a":1}}, and depth 0 gives the inner text
    // unchanged. The inner text must be a JSON value itself, or the whole is not JSON.
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += R"({"a":)";
    return text + inner + QByteArray(depth, '}');
}

// The pointer that goes with nested(): depth 2 and "/x" give "/a/a/x". A depth smaller than the
// one the text was built with names an enclosing object, which the rows called "a level above"
// use.
QString nestedPlace(int depth, const QString &below)
{
    return QStringLiteral("/a").repeated(depth) + below;
}
} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. QFETCH finds a
// column by its name while the test runs, so the compiler does not notice when a column and its
// QFETCH differ in name or type.
class JsonNumberTokensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placesOfRealWrittenNumbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("real");
        QTest::newRow("integer") << QByteArray(R"({"a":2})") << "/a" << false;
        QTest::newRow("whole real") << QByteArray(R"({"a":2.0})") << "/a" << true;
        QTest::newRow("exponent") << QByteArray(R"({"a":2e0})") << "/a" << true;
        // This is -20, a whole number, so a sign, a capital E and an explicit plus must not hide
        // that it was written as a real.
        QTest::newRow("capital exponent") << QByteArray(R"({"a":-2E+1})") << "/a" << true;
        QTest::newRow("a fraction needs no telling") << QByteArray(R"({"a":2.5})") << "/a" << false;
        // The value lies beyond the range of a double, which ends near 1.8e308, so there is no
        // whole number to tell about although the token has a point and an exponent.
        QTest::newRow("too large for a real") << QByteArray(R"({"a":1.0e400})") << "/a" << false;
        QTest::newRow("in a list in an object") << QByteArray(R"({"t":[{"rr":1},{"rr":1.0}]})") << "/t/1/rr" << true;
        QTest::newRow("its neighbour") << QByteArray(R"({"t":[{"rr":1},{"rr":1.0}]})") << "/t/0/rr" << false;
        QTest::newRow("the text itself") << QByteArray(" 3.0 ") << "" << true;
        // In a JSON pointer ~1 stands for a slash and ~0 for a tilde, so this is one step to the
        // key a/b~c. Unescaped, the slash would split it into two steps.
        QTest::newRow("a key with a slash and a tilde") << QByteArray(R"({"a/b~c":1.0})") << "/a~1b~0c" << true;
        QTest::newRow("an escaped key") << QByteArray(R"({"\u00e9t\u00e9":1.0})") << QString::fromUtf8("/été") << true;
        // The later value replaces the earlier one, so the place answers for the integer 1 and the
        // mark left by 1.0 must go.
        QTest::newRow("the last of a repeated key") << QByteArray(R"({"a":1.0,"a":1})") << "/a" << false;
        // A repeated key with an escape, once a node was made for a neighbour: its name is compared
        // with those kept, from bytes that must still be there.
        QTest::newRow("an escaped key written again") << QByteArray(R"({"\naaa":1.0,"\naaa":1})") << "/\naaa" << false;
        // In the raw string \n is two characters, a JSON escape still to be decoded. In the place,
        // an ordinary literal, it is already a line break, so the two match only if the reader
        // decodes keys.
        QTest::newRow("an escaped key written again, as a real")
            << QByteArray(R"({"b":1.0,"\naaa":1,"\naaa":2.0})") << "/\naaa" << true;
        QTest::newRow("a real in a string is text") << QByteArray(R"({"a":"1.0"})") << "/a" << false;
        // The real has been passed by the time the stray comma shows that the text is not JSON, so
        // what was gathered before an error must be dropped as well.
        QTest::newRow("not JSON: nothing is told") << QByteArray(R"({"a":1.0,})") << "/a" << false;
        QTest::newRow("trailing text") << QByteArray(R"({"a":1.0} x)") << "/a" << false;
        // The error stands before the real here: 01.0 is not a JSON number, and the well-formed
        // 1.0 after it must not be told either.
        QTest::newRow("a leading zero") << QByteArray(R"({"b":01.0,"a":1.0})") << "/a" << false;
        QTest::newRow("a point without digits") << QByteArray(R"({"a":1.})") << "/a" << false;
        // Replacing a value takes away all that was below it: /a/x existed in the first object but
        // has no place under the integer 1.
        QTest::newRow("an object replaced by a later value") << QByteArray(R"({"a":{"x":1.0},"a":1})") << "/a/x" << false;
        QTest::newRow("a list replaced by a later one") << QByteArray(R"({"a":[1.0],"a":[2]})") << "/a/0" << false;
        // Keys written again and again among others: each keeps its own newest value.
        QByteArray repeated("{");
        // The keys k0 to k6 take turns, with 2.0 at odd i and 2 at even i. The last k5 comes at i
        // = 2994, which is even, so it ends as an integer; the last k6 comes at i = 2995 and ends
        // as a real. The key "a" is an integer throughout until the final 1.0.
        for (int i = 0; i < 3000; ++i)
            repeated += QByteArray(i ? "," : "") + "\"a\":1,\"k" + QByteArray::number(i % 7) + "\":" + (i % 2 ? "2.0" : "2");
        repeated += ",\"a\":1.0}";
        QTest::newRow("a key written 3000 times") << repeated << "/a" << true;
        QTest::newRow("a key written 3000 times, a neighbour") << repeated << "/k5" << false;
        QTest::newRow("a key written 3000 times, another") << repeated << "/k6" << true;
        QTest::newRow("in a list in a list") << QByteArray("[1,[2,3.0]]") << "/1/1" << true;
        QTest::newRow("an index is not a key") << QByteArray(R"({"0":1.0})") << "/0" << true;
        // A list index has no leading zeros in a JSON pointer, so "/00" must not be taken for
        // element 0.
        QTest::newRow("a key is not an index") << QByteArray("[1.0]") << "/00" << false;
        // Eighteen digits are more than a double holds exactly, yet the value fits 64 bits and
        // counts as a whole number written as a real.
        QTest::newRow("long digits whole") << QByteArray(R"({"a":123456789012345678.000})") << "/a" << true;
        // Doubles near 1234567 lie about 2.3e-10 apart, so the fraction of 1e-12 is lost and the
        // decoded value is whole. What counts is the value after rounding, not the digits of the
        // token.
        QTest::newRow("long digits rounded whole") << QByteArray(R"({"a":1234567.000000000001})") << "/a" << true;
        // The token has no point, but its value is 2.5. An exponent alone does not make a whole
        // real; compare 2e0 above.
        QTest::newRow("a fraction by its exponent") << QByteArray(R"({"a":25e-1})") << "/a" << false;
        // With the inner object and its list this makes 502 containers, still within kMostDepth
        // (512).
        QTest::newRow("nested 500 deep") << nested(500, R"({"x":[1,2.0],"y":3})") << nestedPlace(500, "/x/1") << true;
        QTest::newRow("nested 500 deep, its neighbour") << nested(500, R"({"x":[1,2.0],"y":3})") << nestedPlace(500, "/x/0")
                                                        << false;
        // The list sits below 500 keys. One level higher there is an object whose one key is "a",
        // so "/0" names nothing there.
        QTest::newRow("nested 500 deep, a level above") << nested(500, "[2.0]") << nestedPlace(499, "/0") << false;
    }

    void placesOfRealWrittenNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, place);
        QFETCH(bool, real);
        QCOMPARE(JsonNumberTokens::read(json).writtenAsReal(place), real);
    }

    // The read's work (slots of its table visited, bytes of keys copied) grows with the text alone,
    // whatever its shape: a reader that walks past every older value of a key written again and
    // again, or copies a key once per value below it, does work in the square of the text.
    void workFollowsTheText_data()
    {
        QTest::addColumn<QByteArray>("json");
        const auto times = [](const QByteArray &piece, int n) {
            QByteArray out;
            for (int i = 0; i < n; ++i)
                out += piece;
            return out;
        };
        // The repeated piece ends in a comma, so a last value without one must follow to keep the
        // text valid JSON. The other rows built with times() end in the same way.
        QTest::newRow("a list of whole reals") << QByteArray("[" + times("1.0,", 5000) + "1]");
        QByteArray keys("{");
        for (int i = 0; i < 5000; ++i)
            keys += "\"key" + QByteArray::number(i) + "\":{\"v\":2.0},";
        QTest::newRow("many keys") << QByteArray(keys + "\"z\":1}");
        // Walking past all older values here would take about 5000 * 5000 / 2 = 12.5 million
        // steps, while the bound for these 40007 bytes is 240042.
        QTest::newRow("a key written again and again") << QByteArray("{" + times(R"("a":1.0,)", 5000) + R"("a":1})");
        QTest::newRow("an escaped key written again and again") << QByteArray("{" + times(R"("\naaa":1.0,)", 5000) + R"("\naaa":1})");
        // Each new "o" replaces an object that holds a list with a real in it, so the cost of
        // dropping a whole subtree, 2000 times over, is part of what is measured.
        QTest::newRow("an object written again and again") << QByteArray("{" + times(R"("o":{"x":1.0,"y":[2.0]},)", 2000) + R"("o":1})");
        QTest::newRow("a key written again among others")
            << QByteArray("{" + times(R"("a":1.0,"k":2,"\u00e9":3.0,)", 2000) + R"("a":1})");
        // Each level holds a long key and a real beside the next level, as a deep answer does.
        const QByteArray level = R"({"bars":[1.0,2.5,3.0],"a_long_key_of_its_level":)";
        // The "bars" list of the innermost level is the deepest container, at 501, so the text
        // stays under the nesting limit and is really read.
        QTest::newRow("nested 500 deep") << QByteArray(times(level, 500) + "1.0" + QByteArray(500, '}'));
        QTest::newRow("objects in a list") << QByteArray("[" + times(R"({"t":1.0,"s":"x","q":{"r":2}},)", 2000) + "1]");
    }

    void workFollowsTheText()
    {
        QFETCH(QByteArray, json);
        // Measured: at most about 3 steps a byte on these shapes; the old readers took hundreds.
        constexpr qint64 kMostStepsPerByte = 6;
        // The bound grows with the text: the list of 5000 whole reals has 20003 bytes and may take
        // 120018 steps. Counting steps instead of time keeps the result independent of the
        // machine.
        const qint64 most = kMostStepsPerByte * json.size();
        const JsonNumberTokens tokens = JsonNumberTokens::read(json);
        // A text that was not read reports 0, which would pass the upper bound below without
        // having measured anything.
        QVERIFY(tokens.readWork() > 0);
        QVERIFY2(tokens.readWork() <= most, qPrintable(QStringLiteral("the number read took %1 steps for %2 bytes")
                                                           .arg(tokens.readWork()).arg(json.size())));
        const JsonKeyOrder order = JsonKeyOrder::read(json);
        QVERIFY2(order.readWork() <= most, qPrintable(QStringLiteral("the key-order read took %1 steps for %2 bytes")
                                                          .arg(order.readWork()).arg(json.size())));
    }

    void tooDeepIsNotRead()
    {
        // One bracket too many must be refused and exactly kMostDepth accepted. The 1.0 inside
        // matters: were the text read, it would leave a real-written place, so an empty result
        // shows the refusal.
        const QByteArray deep = QByteArray(JsonNumberTokens::kMostDepth + 1, '[') + "1.0" + QByteArray(JsonNumberTokens::kMostDepth + 1, ']');
        QVERIFY(JsonNumberTokens::read(deep).isEmpty());
        const QByteArray deepest = QByteArray(JsonNumberTokens::kMostDepth, '[') + "1.0" + QByteArray(JsonNumberTokens::kMostDepth, ']');
        QVERIFY(!JsonNumberTokens::read(deepest).isEmpty());
        // Lists have no keys to put in order, so the key-order reader is tested with nested
        // objects. The inner 1 is no container and adds no level.
        QVERIFY(JsonKeyOrder::read(nested(JsonNumberTokens::kMostDepth + 1, "1")).isEmpty());
        QVERIFY(!JsonKeyOrder::read(nested(JsonNumberTokens::kMostDepth, "1")).isEmpty());
    }

    void nothingKeptAfterAReplacementIsEmpty()
    {
        // Emptiness is judged by what is left at the end, not by whether a real was ever met. The
        // next check turns the order round, so that the real is the value that stays.
        QVERIFY(JsonNumberTokens::read(R"({"a":{"x":1.0},"a":1})").isEmpty());
        QVERIFY(!JsonNumberTokens::read(R"({"a":1,"a":1.0})").isEmpty());
        // A part taken at a place the text does not have is empty, even though the whole is not.
        QVERIFY(JsonKeyOrder::read(R"({"a":{"x":1}})").under(QStringLiteral("/b")).isEmpty());
    }

    void aPartIsNamedFromItself()
    {
        // The same key stands at two levels, a real in the inner object and an integer at the top.
        // A part that forgot its starting place would give the wrong one of the two answers.
        const JsonNumberTokens tokens = JsonNumberTokens::read(R"({"payment":{"amountCents":500.0},"amountCents":1})");
        const JsonNumberTokens payment = tokens.under(QStringLiteral("/payment"));
        QVERIFY(payment.writtenAsReal(QStringLiteral("/amountCents")));
        QVERIFY(!tokens.writtenAsReal(QStringLiteral("/amountCents")));
    }

    void keysInTheOrderWritten_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("the text itself") << QByteArray(R"({"b":1,"a":2,"c":3})") << "" << QStringList{"b", "a", "c"};
        QTest::newRow("an object inside")
            << QByteArray(R"({"z":{"profileBins":24,"ema":true,"caption":"x"},"a":1})") << "/z"
            << QStringList{"profileBins", "ema", "caption"};
        QTest::newRow("in a list") << QByteArray(R"([{"y":1,"x":2}])") << "/0" << QStringList{"y", "x"};
        // The order comes from the first writing and the value from the last: "b" stays in front
        // although its value is now 3.
        QTest::newRow("a repeated key keeps its first place") << QByteArray(R"({"b":1,"a":2,"b":3})") << ""
                                                              << QStringList{"b", "a"};
        // The keys of the second object must not be added to those of the first, or the answer
        // would be y, x, w.
        QTest::newRow("a repeated object is replaced") << QByteArray(R"({"o":{"y":1,"x":2},"o":{"w":1}})") << "/o"
                                                       << QStringList{"w"};
        QTest::newRow("an escaped key") << QByteArray(R"({"\u00e9":1,"a":2})") << "" << QStringList{QString::fromUtf8("é"), "a"};
        QTest::newRow("not JSON: no order") << QByteArray(R"({"b":1,"a":2,})") << "" << QStringList();
        QTest::newRow("no object there") << QByteArray(R"({"b":1})") << "/b" << QStringList();
        QTest::newRow("an object replaced by a later value") << QByteArray(R"({"o":{"y":1},"o":5})") << "/o" << QStringList();
        QTest::newRow("in a list in a list") << QByteArray(R"([[{"y":1,"x":2}]])") << "/0/0" << QStringList{"y", "x"};
        // The text holds both a key "a/b" and a key "b" inside "a". Mixing up the two places would
        // give "w" instead.
        QTest::newRow("a key with a slash")
            << QByteArray(R"({"a/b":{"y":1,"x":2},"a":{"b":{"w":1}}})") << "/a~1b" << QStringList{"y", "x"};
        // The two escapes are the surrogate halves of one character, U+1F600, whose UTF-8 bytes
        // are F0 9F 98 80. Decoding each half by itself would not give this key.
        QTest::newRow("an escaped pair is the character itself")
            << QByteArray(R"({"\ud83d\ude00":{"y":1,"x":2}})") << QString::fromUtf8("/\xF0\x9F\x98\x80") << QStringList{"y", "x"};
        QTest::newRow("nested 500 deep") << nested(500, R"({"z":1,"b":{"d":1,"c":2},"a":2})") << nestedPlace(500, "")
                                         << QStringList{"z", "b", "a"};
        QTest::newRow("nested 500 deep, below") << nested(500, R"({"z":1,"b":{"d":1,"c":2},"a":2})")
                                                << nestedPlace(500, "/b") << QStringList{"d", "c"};
        QTest::newRow("nested 500 deep, a level above") << nested(500, R"({"z":1})") << nestedPlace(499, "")
                                                        << QStringList{"a"};
    }

    void keysInTheOrderWritten()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, place);
        QFETCH(QStringList, keys);
        QCOMPARE(JsonKeyOrder::read(json).keys(place), keys);
    }

    void keysTheTextDidNotShowComeSortedAfter()
    {
        const JsonKeyOrder order = JsonKeyOrder::read(R"({"s":{"m":1,"c":2}})");
        // QJsonObject sorts its keys, so the order of this initializer has no effect. "b" and "z"
        // are the keys that the text did not show.
        const QJsonObject object{{QStringLiteral("c"), 2}, {QStringLiteral("m"), 1}, {QStringLiteral("b"), 0}, {QStringLiteral("z"), 0}};
        QCOMPARE(order.ordered(object, QStringLiteral("/s")), (QStringList{"m", "c", "b", "z"}));
        QCOMPARE(order.under(QStringLiteral("/s")).ordered(object), (QStringList{"m", "c", "b", "z"}));
        // Without an order for the place, the result is the plain sorted order and no key is lost.
        QCOMPARE(order.ordered(object, QStringLiteral("/none")), (QStringList{"b", "c", "m", "z"}));
    }

    // Written again, a text keeps its whole reals where they were, and nothing else changes.
    void writtenAgainKeepsTheReals_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("nested whole reals") << QByteArray("{\"a\":[1,2.0,{\"b\":3.0,\"c\":\"x\\\"y\"}],\"d\":4,\"e\":{\"f\":5.0}}");
        // 1e2 need not come back with the same characters. It is enough that the value is still
        // 100 and that /z/1 is still a real.
        QTest::newRow("a key to escape") << QByteArray("{\"a/b~c\":{\"k\\n\":2.0},\"z\":[0.5,1e2]}");
        QTest::newRow("no reals") << QByteArray("{\"a\":[1,2],\"b\":\"2.0\"}");
        // A number at the top has the empty pointer as its place, so this row exercises writing a
        // value that is inside no container.
        QTest::newRow("a real alone") << QByteArray("-7.0");
        QTest::newRow("a list of texts and reals") << QByteArray("[\"\\u0001\",true,null,10.0]");
    }
    void writtenAgainKeepsTheReals()
    {
        QFETCH(QByteArray, json);
        const JsonNumberTokens tokens = JsonNumberTokens::read(json);
        // QJsonDocument holds a list or an object at the top, so the value is wrapped in a list to
        // let a lone number such as -7.0 be decoded too.
        const QJsonValue value = QJsonDocument::fromJson('[' + json + ']').array().at(0);
        const QByteArray written = tokens.write(value);
        const QJsonValue again = QJsonDocument::fromJson('[' + written + ']').array().at(0);
        // Decoding gives 2 and 2.0 the same value, so this comparison cannot notice a lost point.
        // The comparison of places below does that.
        QCOMPARE(again, value);
        const JsonNumberTokens read = JsonNumberTokens::read(written);
        QCOMPARE(read.under(QString()).isEmpty(), tokens.isEmpty());
        // The list joins the places of all rows, and every row is asked about all of them. A place
        // that a text lacks, or that holds an integer such as /a/0 in the first row, must get the
        // same answer before and after.
        for (const QString &place : QStringList{QStringLiteral("/a/1"), QStringLiteral("/a/2/b"), QStringLiteral("/e/f"), QStringLiteral("/a~1b~0c/k\n"),
                                    QStringLiteral("/z/1"), QString(), QStringLiteral("/3"), QStringLiteral("/a/0"), QStringLiteral("/d")})
            QCOMPARE(read.writtenAsReal(place), tokens.writtenAsReal(place));
    }

    void textAsWritten_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole real") << QByteArray("2.0") << "2.0";
        QTest::newRow("whole real with an exponent") << QByteArray("25e-1") << "2.5";
        // The exponent is not kept: what shows is the value laid out with a point and a zero.
        QTest::newRow("hundred as an exponent") << QByteArray("1e2") << "100.0";
        QTest::newRow("negative whole real") << QByteArray("-3.00") << "-3.0";
        QTest::newRow("integer") << QByteArray("2") << "2";
        QTest::newRow("real") << QByteArray("0.125") << "0.125";
        QTest::newRow("text") << QByteArray("\"2.0\"") << "2.0";
        QTest::newRow("true") << QByteArray("true") << "true";
    }

    void textAsWritten()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        const QJsonValue value = QJsonDocument::fromJson('[' + json + ']').array().at(0);
        // The value comes from the wrapped text but the flag from the bare one, where the number
        // stands at the empty pointer. With the wrapped text its place would be "/0".
        QCOMPARE(writtenJsonText(value, JsonNumberTokens::read(json).writtenAsReal(QString())), text);
    }
};

DEZ_TEST_MAIN(JsonNumberTokensTest)
#include "json_number_tokens_test.moc"
