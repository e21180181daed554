/*
 * Pins the catalogue's contents: the names and their order, sample rows with panes, levels and
 * input bounds, and the texts of the input types. It reads the table through definition and input,
 * so the lookups are checked along with the data. A deliberate change to a row covered here has to
 * be made in both places.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_catalogue.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez::chart;

class NativeStudyCatalogueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sixteenStudiesInTheirOfferedOrder()
    {
        // The whole list is compared, so an added, dropped or moved study fails here. The extra
        // brackets keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(NativeStudyCatalogue::names(),
                 (QStringList{QStringLiteral("Moving Average"), QStringLiteral("Moving Average Exponential"),
                              QStringLiteral("Moving Average Weighted"), QStringLiteral("Bollinger Bands"),
                              QStringLiteral("MACD"), QStringLiteral("Relative Strength Index"),
                              QStringLiteral("Average True Range"), QStringLiteral("Standard Deviation"),
                              QStringLiteral("Awesome Oscillator"), QStringLiteral("Arnaud Legoux Moving Average"),
                              QStringLiteral("Commodity Channel Index"), QStringLiteral("On Balance Volume"),
                              QStringLiteral("Momentum"), QStringLiteral("Rate Of Change"),
                              QStringLiteral("Stochastic"), QStringLiteral("Stochastic RSI")}));
        // One name differs from a real one only in case, the other is not in the catalogue; both
        // must give null.
        QVERIFY(!NativeStudyCatalogue::definition(u"moving average"));
        QVERIFY(!NativeStudyCatalogue::definition(u"VWAP"));
    }

    void rowsCarryTheirPaneAndInputs()
    {
        const NativeStudyDefinition *rsi = NativeStudyCatalogue::definition(u"Relative Strength Index");
        // Ends the case on a missing row before the pointer is used below.
        QVERIFY(rsi);
        QCOMPARE(rsi->plots, (QStringList{QStringLiteral("RSI"), QStringLiteral("Smoothed MA")}));
        QVERIFY(!rsi->overlay);
        QVERIFY(rsi->auxiliaryPlots);
        QCOMPARE(rsi->fixedRange, std::make_optional(std::make_pair(0.0, 100.0)));
        QCOMPARE(rsi->levels, (QList<double>{30, 70}));
        // Tighter than the 10000 a definition has by default, so this shows that the row's own
        // bound came through.
        QCOMPARE(rsi->input(u"length")->max, 2000.0);

        const NativeStudyDefinition *cci = NativeStudyCatalogue::definition(u"Commodity Channel Index");
        QCOMPARE(cci->levels, (QList<double>{-100, 100}));
        QCOMPARE(cci->input(u"smoothingLength")->defaultValue, NativeInputValue(qint64(20)));

        const NativeStudyDefinition *stochRsi = NativeStudyCatalogue::definition(u"Stochastic RSI");
        QStringList keys;
        for (const auto &i : stochRsi->inputs)
            keys.append(i.key);
        // Compared in order, because the list order is the settings order.
        QCOMPARE(keys, (QStringList{QStringLiteral("rsiLength"), QStringLiteral("length"), QStringLiteral("smoothK"),
                                    QStringLiteral("smoothD")}));
        // The study has two lengths, so the label of the plain "length" key must say which one it
        // is.
        QCOMPARE(stochRsi->input(u"length")->label, QStringLiteral("Stochastic length"));

        // Real inputs keep the form of their stored defaults.
        const NativeStudyDefinition *bands = NativeStudyCatalogue::definition(u"Bollinger Bands");
        // Variants are equal only when they hold the same alternative, so a default stored as 2.0
        // would fail here although the number is the same.
        QCOMPARE(bands->input(u"multiplier")->defaultValue, NativeInputValue(qint64(2)));
        QVERIFY(bands->input(u"multiplier")->type == NativeInputType::decimal);
        QCOMPARE(bands->input(u"multiplier")->min, 0.001);
        // Display offsets may be negative; the offset of the Arnaud Legoux average shares the key
        // but is a fraction with other bounds.
        QCOMPARE(bands->input(u"offset")->min, -10000.0);
        const NativeStudyDefinition *alma = NativeStudyCatalogue::definition(u"Arnaud Legoux Moving Average");
        QCOMPARE(alma->input(u"offset")->defaultValue, NativeInputValue(0.85));
        QCOMPARE(alma->input(u"sigma")->defaultValue, NativeInputValue(qint64(6)));
        // The calculator takes offsets from 0 to 1 only, so the setting stops there too.
        QCOMPARE(std::make_pair(alma->input(u"offset")->min, alma->input(u"offset")->max), std::make_pair(0.0, 1.0));

        // Choice inputs carry the bounds 1 and 10,000 and their texts.
        const NativeInputDefinition *source = NativeStudyCatalogue::definition(u"Momentum")->input(u"source");
        QVERIFY(source->type == NativeInputType::choice);
        QCOMPARE(source->defaultValue, NativeInputValue(QStringLiteral("close")));
        QCOMPARE(source->choices.size(), 7);
        QCOMPARE(std::make_pair(source->min, source->max), std::make_pair(1.0, 10000.0));
        // A study without settings still has a row, with an empty input list.
        QVERIFY(NativeStudyCatalogue::definition(u"Awesome Oscillator")->inputs.isEmpty());
    }

    void inputTypeText()
    {
        QCOMPARE(toString(NativeInputType::integer), QStringLiteral("NativeInputType.integer"));
        QCOMPARE(toString(NativeInputType::decimal), QStringLiteral("NativeInputType.decimal"));
        QCOMPARE(toString(NativeInputType::choice), QStringLiteral("NativeInputType.choice"));
    }
};

DEZ_TEST_APPLESS_MAIN(NativeStudyCatalogueTest)
#include "native_study_catalogue_test.moc"
