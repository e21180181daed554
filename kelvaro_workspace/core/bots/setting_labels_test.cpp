/*
 * Pins the wording members read for Bot settings, one label function at a time. The data-driven
 * tests come in pairs: a slot ending in _data fills a table of inputs and expected texts, and Qt
 * Test runs the slot of the same name once per row. The other tests call the functions directly,
 * since they check lists, objects or optionals. The tests share no state, so their order does not
 * matter.
 */
#include "kelvaro_workspace/core/bots/setting_labels.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>

using namespace dez;

// Q_OBJECT in a .cpp file needs the matching .moc include at the end of the file, or the
// meta-object code for these slots is not built in.
class SettingLabelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        // A table entry wins over the spelling rules: splitting at capitals alone would give
        // "Disaster Stop" here.
        QTest::newRow("table: DisasterStop") << "DisasterStop" << "Broker stop at the basket stop";
        QTest::newRow("table: ATRPeriod") << "ATRPeriod" << "ATR length";
        QTest::newRow("camel case") << "fastLength" << "Fast Length";
        QTest::newRow("underscores") << "signal_period" << "Signal period";
        // A leading "period" is set apart by a middle dot, after a space as well as an underscore.
        // At the end of a key, as in the row above, it stays a plain word.
        QTest::newRow("leading period") << "period fast" << "Period · fast";
        QTest::newRow("leading period from underscores") << "period_slow" << "Period · slow";
        QTest::newRow("capital start") << "EnableBuy" << "Enable Buy";
        QTest::newRow("no overlap") << "aBcD" << "A Bc D";
        // The capital follows a digit, not a small letter, so no space is put in and just the
        // first letter changes.
        QTest::newRow("digits are no letters") << "tp1Value" << "Tp1Value";
        QTest::newRow("empty") << "" << "";
    }
    void labels()
    {
        QFETCH(QString, key);
        QFETCH(QString, label);
        QCOMPARE(settingLabel(key), label);
    }

    void plainNumbers_data()
    {
        QTest::addColumn<double>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.0100") << 0.01 << "0.01";
        QTest::newRow("whole") << 2.0 << "2";
        // Trailing zeros may go from the decimals but not from the whole part: 100 must not shrink
        // to "1".
        QTest::newRow("hundred keeps its zeros") << 100.0 << "100";
        // The test passes no decimals argument, so the default of 4 applies and 1.23456 rounds up
        // to 1.2346.
        QTest::newRow("rounded to 4") << 1.23456 << "1.2346";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("infinity") << qInf() << "Infinity";
        QTest::newRow("not a number") << std::nan("") << "NaN";
    }
    void plainNumbers()
    {
        QFETCH(double, n);
        QFETCH(QString, text);
        QCOMPARE(plainBotNumber(n), text);
    }

    void valueTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("disaster stop on") << "DisasterStop" << QJsonValue(true) << "At the basket stop";
        QTest::newRow("disaster stop off") << "DisasterStop" << QJsonValue(false) << "Off";
        // For this setting null reads as switched off, while null for GridStepPips below reads
        // "Not set".
        QTest::newRow("disaster stop null") << "DisasterStop" << QJsonValue(QJsonValue::Null) << "Off";
        QTest::newRow("a switch") << "EnableBuy" << QJsonValue(true) << "On";
        QTest::newRow("choice by integer") << "TP_Mode" << QJsonValue(3) << "% of balance";
        // Choices are keyed by double, so 3 and 3.0 must find the same entry.
        QTest::newRow("choice by real") << "TP_Mode" << QJsonValue(3.0) << "% of balance";
        // A number outside the list falls back to its plain digits, so the member still sees what
        // is stored.
        QTest::newRow("no such choice") << "TP_Mode" << QJsonValue(7) << "7";
        QTest::newRow("choice of a real not listed") << "SL_Mode" << QJsonValue(1.25) << "1.25";
        QTest::newRow("choice as text") << "TP_Mode" << QJsonValue(QStringLiteral("1")) << "1";
        // Timeframe values are codes, not minutes: H1 is 16385, H4 is 16388 and MN1 is 49153.
        QTest::newRow("gate timeframe H4") << "p_G02" << QJsonValue(16388) << "H4";
        QTest::newRow("gate timeframe MN1") << "p_G02" << QJsonValue(49153) << "MN1";
        QTest::newRow("whole number") << "GridStepPips" << QJsonValue(150) << "150";
        QTest::newRow("real number") << "GridLotMultiplier" << QJsonValue(1.25) << "1.25";
        QTest::newRow("null") << "GridStepPips" << QJsonValue(QJsonValue::Null) << "Not set";
        QTest::newRow("text") << "AsiaSessionLocal" << QJsonValue(QStringLiteral("07:00-15:00")) << "07:00-15:00";
    }
    void valueTexts()
    {
        QFETCH(QString, name);
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(botSettingValueText(name, value), text);
    }

    void choicesAreExactAndOrdered()
    {
        const auto gate = botSettingChoices(QStringLiteral("p_G02"));
        // Has to come before the dereferences below: QVERIFY leaves the test on failure, so an
        // empty optional is not read.
        QVERIFY(gate);
        QCOMPARE(gate->first(), (QPair<double, QString>{0, QStringLiteral("Chart timeframe")}));
        // The index is checked along with the value because the list is the dropdown order.
        QCOMPARE(gate->at(12), (QPair<double, QString>{16385, QStringLiteral("H1")}));
        QCOMPARE(gate->last(), (QPair<double, QString>{49153, QStringLiteral("MN1")}));
        QCOMPARE(botSettingChoices(QStringLiteral("PipStepMode"))->at(5).second, QStringLiteral("Hybrid · ATR or Bollinger"));
        // Names match by exact case: TP_Mode has choices, tp_mode has none.
        QVERIFY(!botSettingChoices(QStringLiteral("tp_mode")));
        QVERIFY(!botSettingChoices(QStringLiteral("GridStepPips")));
    }

    void groupTitles_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("title");
        QTest::newRow("table") << "Optional grid" << "Layers";
        // The table replaces the whole heading; recasing alone could not turn "SESSION FILTER"
        // into "Trading hours".
        QTest::newRow("table in capitals") << "SESSION FILTER (Cambodia Timezone)" << "Trading hours (Cambodia time)";
        QTest::newRow("capitals to sentence case") << "NEWS FILTER" << "News filter";
        QTest::newRow("mixed case stays") << "Risk" << "Risk";
        QTest::newRow("empty stays") << "" << "";
    }
    void groupTitles()
    {
        QFETCH(QString, group);
        QFETCH(QString, title);
        QCOMPARE(botGroupTitle(group), title);
    }

    void chartCalculationKeepsOnlyChartInputs()
    {
        const QJsonObject chart{{QStringLiteral("length"), 14}, {QStringLiteral("source"), QStringLiteral("close")}};
        QCOMPARE(chartCalculationSettings(chart), chart);
        // Starts as a copy of the two chart inputs, so equality with chart shows both that the
        // three added keys go and that length and source survive.
        QJsonObject mixed = chart;
        mixed.insert(QStringLiteral("riskPercent"), 1);
        mixed.insert(QStringLiteral("partialLevels"), QJsonArray());
        mixed.insert(QStringLiteral("breakevenRR"), 1);
        QCOMPARE(chartCalculationSettings(mixed), chart);
        QVERIFY(chartCalculationSettings(QJsonObject{{QStringLiteral("rr"), 3}, {QStringLiteral("symbols"), QJsonArray()}}).isEmpty());
    }

    void semiAutoLabelsByName()
    {
        QCOMPARE(semiAutoLabel(QStringLiteral("StartingLots")), std::optional(QStringLiteral("Starting lot")));
        QCOMPARE(semiAutoLabel(QStringLiteral("ShowDashboard")), std::optional(QStringLiteral("Show MT5 dashboard")));
        // No label is made up for a name outside this list, unlike settingLabel, which builds one
        // from the key's spelling.
        QVERIFY(!semiAutoLabel(QStringLiteral("GridStepPips")));
    }
};

DEZ_TEST_GUILESS_MAIN(SettingLabelsTest)
#include "setting_labels_test.moc"
