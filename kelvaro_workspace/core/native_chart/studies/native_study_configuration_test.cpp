/*
 * Tests how a study configuration is checked, filled with defaults, keyed and stored. The rule
 * tests go through failure(), which turns a thrown FormatError into its sentence, and compare that
 * text exactly, so a change of wording or of a range shows up here. The order tests put a study
 * into a chart layout and read the key order from the encoded text, because a QJsonObject sorts
 * its keys and would hide a mistake.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_configuration.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/native_chart/model/chart_document.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QtTest>

using namespace dez;
using namespace dez::chart;
using namespace Qt::StringLiterals;

namespace {

// An empty text means that the constructor accepted the arguments. Other exception types are not
// caught here, so they can't pass for a broken rule.
QString failure(const QString &id, const QString &name, const QJsonObject &inputs,
                const QHash<QString, NativePlotAppearance> &appearance = {})
{
    try {
        NativeStudyConfiguration(id, name, inputs, appearance);
    } catch (const FormatError &error) {
        return error.sentence();
    }
    return {};
}

} // namespace

// Qt Test runs the private slots and takes the one ending in _data as the table for the slot with
// the same stem.
class NativeStudyConfigurationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows must stream their values in the order of the columns, and the column names and
    // types must match the QFETCH calls in the slot below.
    void inputsAreCheckedAgainstTheCatalogue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("inputs");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sentence");
        const QString ma = u"Moving Average Weighted"_s;
        QTest::newRow("whole 9.0 passes") << ma << QJsonObject{{u"length"_s, 9.0}} << u"study-1"_s << QString();
        // Both bounds count as inside: length sits at its lowest value, offset at its highest.
        QTest::newRow("the minimum and maximum pass") << ma << QJsonObject{{u"length"_s, 1}, {u"offset"_s, 10000}} << u"study-1"_s << QString();
        // 9.5 lies within 1 to 10000, so it is the whole-number rule that fails; the sentence is
        // the same as for a value out of range.
        QTest::newRow("9.5 is not whole") << ma << QJsonObject{{u"length"_s, 9.5}} << u"study-1"_s
                                          << u"Length must be a whole number from 1.0 to 10000.0"_s;
        // The text "3" is not converted, although as a number it would be in range.
        QTest::newRow("a text for a number") << ma << QJsonObject{{u"offset"_s, u"3"_s}} << u"study-1"_s
                                             << u"Display offset must be a whole number from -10000.0 to 10000.0"_s;
        // 0.0005 is below the minimum of 0.001. The sentence for a decimal input says "a number"
        // instead of "a whole number".
        QTest::newRow("a decimal out of range") << u"Bollinger Bands"_s << QJsonObject{{u"multiplier"_s, 0.0005}} << u"study-1"_s
                                                << u"Deviation multiplier must be a number from 0.001 to 50.0"_s;
        QTest::newRow("a number for a choice") << ma << QJsonObject{{u"source"_s, 1}} << u"study-1"_s << u"Choose a valid Source"_s;
        QTest::newRow("a choice in another case") << ma << QJsonObject{{u"source"_s, u"Close"_s}} << u"study-1"_s
                                                  << u"Choose a valid Source"_s;
        QTest::newRow("an unknown input") << ma << QJsonObject{{u"colour"_s, 1}} << u"study-1"_s
                                          << u"Unknown study input; settings were not applied"_s;
        // Ichimoku has no definition, so a well-formed length is refused as well.
        QTest::newRow("inputs of a study without settings") << u"Ichimoku"_s << QJsonObject{{u"length"_s, 9}} << u"study-1"_s
                                                            << u"Typed settings for this study are not implemented yet"_s;
        // Both arguments are wrong here, length 0 and the blank in the id; the input's sentence
        // wins because the constructor tests the id last.
        QTest::newRow("a bad input is told before a bad id") << ma << QJsonObject{{u"length"_s, 0}} << u"bad id"_s
                                                             << u"Length must be a whole number from 1.0 to 10000.0"_s;
        QTest::newRow("an id with a blank") << ma << QJsonObject() << u"bad id"_s << u"Stable bounded study identity required"_s;
        // 100 and 101 characters stand on either side of the id's limit.
        QTest::newRow("an id of 100") << ma << QJsonObject() << QString(100, u'a') << QString();
        QTest::newRow("an id of 101") << ma << QJsonObject() << QString(101, u'a') << u"Stable bounded study identity required"_s;
        QTest::newRow("no id") << ma << QJsonObject() << QString() << u"Stable bounded study identity required"_s;
    }
    // Runs once per row; an empty sentence expects that nothing is thrown.
    void inputsAreCheckedAgainstTheCatalogue()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, inputs);
        QFETCH(QString, id);
        QFETCH(QString, sentence);
        QCOMPARE(failure(id, name, inputs), sentence);
    }

    void defaultsFillEveryInputInOrderAndWholeNumbersStayWhole()
    {
        // The length goes in as a double, and std::get<qint64> below would throw if it had stayed
        // one.
        const NativeStudyConfiguration c(u"study-1"_s, u"Moving Average Weighted"_s, QJsonObject{{u"length"_s, 21.0}});
        QCOMPARE(c.inputs().size(), 3);
        QCOMPARE(c.inputs()[0].first, u"length"_s);
        QCOMPARE(std::get<qint64>(c.inputs()[0].second), 21);
        QCOMPARE(c.options(), (QList<QPair<QString, QString>>{{u"source"_s, u"close"_s}}));
        QCOMPARE(c.numericInputs(), (QList<QPair<QString, double>>{{u"length"_s, 21}, {u"offset"_s, 0}}));
        // The key lists length, source, offset. Sorted keys would put offset before source, so
        // this also pins the definition's order.
        QCOMPARE(c.calculationKey(), u"[\"Moving Average Weighted\",{\"length\":21,\"source\":\"close\",\"offset\":0},false]"_s);
        const NativeStudyConfiguration bands(u"study-2"_s, u"Bollinger Bands"_s);
        QVERIFY(std::holds_alternative<double>(bands.inputs()[1].second)); // a decimal default of 2 becomes 2.0
    }

    void plotsGetTheirDefaultLooks()
    {
        const NativeStudyConfiguration macd(u"study-1"_s, u"MACD"_s);
        QCOMPARE(macd.appearance().size(), 3);
        QCOMPARE(macd.appearance()[0].second.color(), u"#536ac8"_s);
        QCOMPARE(macd.appearance()[1].second.color(), u"#a77216"_s);
        // The third colour of the cycle is #bd3453, so #007f73 shows that the histogram rule goes
        // before the cycle.
        QCOMPARE(macd.appearance()[2].second.color(), u"#007f73"_s);
        QCOMPARE(macd.appearance()[2].second.type(), NativePlotType::histogram);
        const NativeStudyConfiguration ma(u"study-2"_s, u"Moving Average"_s);
        QVERIFY(!ma.appearance()[1].second.visible()); // "Smoothed MA" starts hidden
        QVERIFY(ma.auxiliaryPlots());
        // The study's name alone turns on colorByChange, whatever its plot is called.
        const NativeStudyConfiguration ao(u"study-3"_s, u"Awesome Oscillator"_s);
        QVERIFY(ao.appearance()[0].second.colorByChange());
        QCOMPARE(ao.appearance()[0].second.type(), NativePlotType::histogram);

        // MACD's plot is called "Signal", so "Signal line" is unknown to it. For Ichimoku the same
        // look gets another sentence, as there is no plot list to compare it with.
        QHash<QString, NativePlotAppearance> wrong{{u"Signal line"_s, NativePlotAppearance()}};
        QCOMPARE(failure(u"s"_s, u"MACD"_s, {}, wrong), u"Unknown plot appearance"_s);
        QCOMPARE(failure(u"s"_s, u"Ichimoku"_s, {}, wrong), u"Appearance schema unavailable"_s);
    }

    // Without a definition the lists stay empty, yet the key keeps its three parts, so such
    // studies still differ by name.
    void anUnknownStudyWithoutSettingsIsValid()
    {
        const NativeStudyConfiguration c(u"study-9"_s, u"Ichimoku"_s);
        QVERIFY(!c.definition());
        QVERIFY(!c.auxiliaryPlots());
        QVERIFY(c.options().isEmpty() && c.numericInputs().isEmpty());
        QCOMPARE(c.calculationKey(), u"[\"Ichimoku\",{},false]"_s);
    }

    // Saved in a chart's layout, a study keeps its keys in their stored order and its inputs in the
    // definition's.
    void aSavedStudyKeepsItsKeyOrder()
    {
        // Just length is given; the other two inputs come from their defaults and must still be
        // written in their places.
        const NativeStudyConfiguration c(u"study-1"_s, u"Relative Strength Index"_s, QJsonObject{{u"length"_s, 7}});
        const NativeChartDocument layout(u"m1"_s, u"a1"_s, u"XAU_USD"_s, u"M5"_s, {}, {c.toJson()},
                                         NativeChartAppearance(), NativeDrawingPalette());
        const JsonKeyOrder written = JsonKeyOrder::read(layout.encode().toUtf8());
        QCOMPARE(written.keys(u"/studies/0"_s), (QStringList{u"schema"_s, u"id"_s, u"name"_s, u"inputs"_s, u"showLabel"_s,
                                                            u"visible"_s, u"appearance"_s}));
        // Sorted keys would put smoothingLength before smoothingLine, so a sorted object can't
        // meet this expectation by chance.
        QCOMPARE(written.keys(u"/studies/0/inputs"_s), (QStringList{u"length"_s, u"smoothingLine"_s, u"smoothingLength"_s}));
    }

    // Each plot's look is written in its own key order, the plots in the study's order; a layout
    // written with the looks' keys sorted, as before, still reads.
    void aSavedStudyWritesItsPlotLooksInOrder()
    {
        const NativeStudyConfiguration c(u"study-1"_s, u"MACD"_s, QJsonObject());
        const NativeChartDocument layout(u"m1"_s, u"a1"_s, u"XAU_USD"_s, u"M5"_s, {}, {c.toJson()},
                                         NativeChartAppearance(), NativeDrawingPalette());
        const QString text = layout.encode();
        const JsonKeyOrder written = JsonKeyOrder::read(text.toUtf8());
        // Sorted, Histogram would come first.
        QCOMPARE(written.keys(u"/studies/0/appearance"_s), (QStringList{u"MACD"_s, u"Signal"_s, u"Histogram"_s}));
        for (const QString &plot : {u"MACD"_s, u"Signal"_s, u"Histogram"_s})
            QCOMPARE(written.keys(u"/studies/0/appearance/"_s + plot), NativePlotAppearance::jsonKeys());

        // Rebuilds the saved study from plain objects, which gives a layout with sorted keys to
        // read back.
        QJsonObject sorted = c.toJson().object();
        QJsonObject looks;
        const QJsonObject given = sorted.value(u"appearance"_s).toObject();
        for (auto it = given.begin(); it != given.end(); ++it)
            looks.insert(it.key(), it.value().toObject()); // a plain object writes its keys sorted
        sorted.insert(u"appearance"_s, looks);
        const NativeChartDocument before(u"m1"_s, u"a1"_s, u"XAU_USD"_s, u"M5"_s, {}, {OrderedJson(sorted)},
                                         NativeChartAppearance(), NativeDrawingPalette());
        const NativeChartDocument back =
            NativeChartDocument::decode(before.encode(), u"a1"_s, u"m1"_s, u"XAU_USD"_s, u"M5"_s);
        // Comparing the ordered forms shows that reading restores the order: the constructor walks
        // the definition's plots, whatever order the text had.
        QCOMPARE(NativeStudyConfiguration::read(back.studies().first()).toJson(), c.toJson());
    }

    void storedFormRoundTripsAndHidingKeepsTheKey()
    {
        NativePlotAppearance::Fields look;
        look.color = u"#112233"_s;
        // showLabel is false, unlike the constructor's default, so a flag lost on the way would
        // change the stored form.
        const NativeStudyConfiguration c(u"study-1"_s, u"Relative Strength Index"_s, QJsonObject{{u"length"_s, 7}},
                                         {{u"RSI"_s, NativePlotAppearance(look)}}, false, true);
        const QJsonObject json = c.toJson().object();
        QCOMPARE(json.value(u"schema"_s), QJsonValue(1));
        QCOMPARE(json.value(u"inputs"_s).toObject().size(), 3); // every input, not only the changed one
        const NativeStudyConfiguration back = NativeStudyConfiguration::read(json);
        QCOMPARE(back.toJson().object(), json);
        const NativeStudyConfiguration hidden = back.copyWith();
        QVERIFY(!hidden.visible());
        // copyWith() sets the flag to false and does not toggle it, so a second call stays hidden.
        QVERIFY(!hidden.copyWith().visible());
        // The equal key is what lets the controller keep the curves when a study is hidden.
        QCOMPARE(hidden.calculationKey(), c.calculationKey());
        QCOMPARE(hidden.appearance(), c.appearance());

        // From here on a copy of the good object is broken in one place at a time, so the
        // exception can be traced to that change.
        QJsonObject noSchema = json;
        noSchema.insert(u"schema"_s, 2);
        QVERIFY_THROWS_EXCEPTION(FormatError, NativeStudyConfiguration::read(noSchema));
        QJsonObject badFlag = json;
        // toBool() would read this text as false, and the study would quietly be hidden if read()
        // did not test the type.
        badFlag.insert(u"visible"_s, u"yes"_s);
        QVERIFY_THROWS_EXCEPTION(NativeChartTypeError, NativeStudyConfiguration::read(badFlag));
        QJsonObject nullInput = json;
        // The constructor alone would replace the null with the default; read() must refuse it.
        nullInput.insert(u"inputs"_s, QJsonObject{{u"length"_s, QJsonValue::Null}});
        QVERIFY_THROWS_EXCEPTION(NativeChartTypeError, NativeStudyConfiguration::read(nullInput));
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file, not
// in a header.
DEZ_TEST_MAIN(NativeStudyConfigurationTest)
#include "native_study_configuration_test.moc"
