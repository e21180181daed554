#include "kelvaro_workspace/core/terminal/terminal_controls.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QStringList labels(const QList<TerminalOption> &options)
{
    QStringList out;
    for (const TerminalOption &option : options)
        out.append(option.label);
    return out;
}
} // namespace

class TerminalControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void customTimeframeAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("code"); // "" for no change
        QTest::newRow("90") << "90" << "M90";
        QTest::newRow("120") << "120" << "H2";
        QTest::newRow("300 is not a listed hour count") << "300" << "M300";
        QTest::newRow("720") << "720" << "H12";
        QTest::newRow("1440") << "1440" << "D";
        QTest::newRow("1") << "1" << "M1";
        QTest::newRow("0") << "0" << "";
        QTest::newRow("1441") << "1441" << "";
        QTest::newRow("no number") << "ten" << "";
        QTest::newRow("a fraction") << "7.5" << "";
        QTest::newRow("negative") << "-5" << "";
        QTest::newRow("empty") << "" << "";
    }
    void customTimeframeAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, code);
        QCOMPARE(customTimeframeCode(answer).value_or(QString()), code);
    }

    void timeframeLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("day") << "D" << "1D";
        QTest::newRow("custom hours") << "H2" << "2h";
        QTest::newRow("custom minutes") << "M7" << "7m";
        QTest::newRow("listed") << "M15" << "15m";
    }
    void timeframeLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(terminalTimeframeLabel(code), label);
    }

    void pricesHaveTheInstrumentsDigits_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<double>("price"); // NaN for no candle
        QTest::addColumn<QString>("text");
        QTest::newRow("yen") << "USD_JPY" << 151.2 << "151.200";
        QTest::newRow("euro") << "EUR_USD" << 1.1 << "1.10000";
        QTest::newRow("gold") << "XAU_USD" << 2400.5 << "2400.500";
        QTest::newRow("no candle") << "EUR_USD" << qQNaN() << "\u2014";
    }
    void pricesHaveTheInstrumentsDigits()
    {
        QFETCH(QString, instrument);
        QFETCH(double, price);
        QFETCH(QString, text);
        QCOMPARE(terminalPriceText(instrument, qIsNaN(price) ? std::nullopt : std::optional<double>(price)), text);
    }

    void theDocumentKeepsOtherAccountsSettings_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("accounts");
        QTest::newRow("account A survives B's save")
            << QByteArray(R"({"manualAccounts":{"A":{"lots":0.2}}})") << QByteArray(R"({"A":{"lots":0.2},"B":{"lots":1}})");
        QTest::newRow("not a map: only the current account")
            << QByteArray(R"({"manualAccounts":[1,2]})") << QByteArray(R"({"B":{"lots":1}})");
        QTest::newRow("B's old entry is replaced")
            << QByteArray(R"({"manualAccounts":{"B":{"lots":9}}})") << QByteArray(R"({"B":{"lots":1}})");
    }
    void theDocumentKeepsOtherAccountsSettings()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, accounts);
        TerminalPreferencesInputs in;
        in.prefs = json(R"({"manual":{"lots":1},"kelvaroOnChart":false,"chart":{"zoom":2},"tressaneOnChart":"yes"})");
        in.stored = json(stored.constData());
        in.accountId = QStringLiteral("B");
        in.instrument = QStringLiteral("EUR_USD");
        in.timeframe = QStringLiteral("H1");
        in.dark = true;
        in.nativeDrawings = {json(R"({"id":"d1"})")};
        const QJsonObject document = terminalPreferencesDocument(in);
        QCOMPARE(document.value("manualAccounts").toObject(), json(accounts.constData()));
        QCOMPARE(document.value("instrument").toString(), QStringLiteral("EUR_USD"));
        QCOMPARE(document.value("timeframe").toString(), QStringLiteral("H1"));
        QCOMPARE(document.value("theme").toString(), QStringLiteral("dark"));
        QCOMPARE(document.value("kelvaroOnChart"), QJsonValue(false));
        // Only true counts for the Tressane switch.
        QCOMPARE(document.value("tressaneOnChart"), QJsonValue(false));
        QCOMPARE(document.value("chart").toObject(), json(R"({"zoom":2,"nativeDrawings":[{"id":"d1"}]})"));
    }

    void theMenuOffersEntriesByChartKind()
    {
        TerminalOptionInputs native;
        native.identity = true;
        QCOMPARE(labels(terminalOptions(native)),
                 (QStringList{"Chart settings", "Load older candles", "Hide Quick Trade panel", "Reset trade panel position",
                              "Hide open trades", "Hide history trades on chart", "Chart alerts", "Full chart"}));
        TerminalOptionInputs painted;
        painted.tradeDockVisible = false;
        painted.manual = json(R"({"showPositions":false})");
        QCOMPARE(labels(terminalOptions(painted)),
                 (QStringList{"Undo drawing", "Reset chart view", "Load older candles", "Focus open trades",
                              "Show Quick Trade panel", "Reset trade panel position", "Show open trades",
                              "Hide history trades on chart", "Go to chart date", "Saved layouts", "Chart alerts",
                              "Full chart"}));
    }

    void menuEntriesAreEnabledByState_data()
    {
        QTest::addColumn<bool>("olderLoading");
        QTest::addColumn<bool>("olderExhausted");
        QTest::addColumn<bool>("positions");
        QTest::addColumn<bool>("olderEnabled");
        QTest::addColumn<bool>("focusEnabled");
        QTest::newRow("idle, no trades") << false << false << false << true << false;
        QTest::newRow("older loading") << true << false << true << false << true;
        QTest::newRow("history reached") << false << true << true << false << true;
    }
    void menuEntriesAreEnabledByState()
    {
        QFETCH(bool, olderLoading);
        QFETCH(bool, olderExhausted);
        QFETCH(bool, positions);
        QFETCH(bool, olderEnabled);
        QFETCH(bool, focusEnabled);
        TerminalOptionInputs in;
        in.olderLoading = olderLoading;
        in.olderExhausted = olderExhausted;
        in.hasOpenPositions = positions;
        bool older = false;
        bool focus = false;
        for (const TerminalOption &option : terminalOptions(in)) {
            if (option.value == u"older-candles")
                older = option.enabled;
            if (option.value == u"focus-trades")
                focus = option.enabled;
        }
        QCOMPARE(older, olderEnabled);
        QCOMPARE(focus, focusEnabled);
    }

    void manualSwitchesReadOnUnlessOff()
    {
        QVERIFY(manualShows(QJsonObject(), "showPositions"));
        const QJsonObject once = manualFlipped(QJsonObject(), "showPositions");
        QCOMPARE(once.value("showPositions"), QJsonValue(false));
        QCOMPARE(manualFlipped(once, "showPositions").value("showPositions"), QJsonValue(true));
    }

    void familySwitchesFollowTheirReadingRule_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("onChart");
        QTest::addColumn<bool>("shown");
        QTest::newRow("core, absent") << QByteArray("{}") << "kelvaro" << true << true;
        QTest::newRow("core, off") << QByteArray(R"({"velmoraOnChart":false})") << "velmora" << false << true;
        QTest::newRow("optional, absent") << QByteArray("{}") << "darevid" << false << true;
        QTest::newRow("optional, on and hidden")
            << QByteArray(R"({"darevidOnChart":true,"darevidEnabled":false})") << "darevid" << true << false;
    }
    void familySwitchesFollowTheirReadingRule()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(QString, family);
        QFETCH(bool, onChart);
        QFETCH(bool, shown);
        QCOMPARE(familyOnChart(json(prefs.constData()), family), onChart);
        QCOMPARE(familyShown(json(prefs.constData()), family), shown);
    }

    void aCalculationCountsOnlyWithTheSameSettings_data()
    {
        QTest::addColumn<QByteArray>("inputs");
        QTest::addColumn<bool>("calculated");
        QTest::newRow("same settings")
            << QByteArray(R"({"darevid":{"len":20},"darevidOnChart":true,"darevidEnabled":true})") << true;
        QTest::newRow("other settings")
            << QByteArray(R"({"darevid":{"len":14},"darevidOnChart":true,"darevidEnabled":true})") << false;
        QTest::newRow("computed hidden")
            << QByteArray(R"({"darevid":{"len":20},"darevidOnChart":true,"darevidEnabled":false})") << false;
        QTest::newRow("computed without it") << QByteArray(R"({"darevid":{"len":20}})") << false;
    }
    void aCalculationCountsOnlyWithTheSameSettings()
    {
        QFETCH(QByteArray, inputs);
        QFETCH(bool, calculated);
        const QJsonObject wanted = json(R"({"darevid":{"len":20},"darevidOnChart":true,"darevidEnabled":true})");
        QCOMPARE(familyCalculated(json(inputs.constData()), wanted, "darevid"), calculated);
    }

    void familiesKnowTheirAlertsAndOrder()
    {
        QStringList legend;
        for (const TerminalIndicatorFamily &family : terminalLegendFamilies())
            legend.append(family.key);
        QCOMPARE(legend, (QStringList{"kelvaro", "velmora", "darevid", "toolkit", "oscillator", "sideway"}));
        QVERIFY(!terminalIndicatorFamily("toolkit")->alerts);
        QVERIFY(terminalIndicatorFamily("sideway")->alerts);
        QVERIFY(!terminalIndicatorFamily("strategy"));
    }

    void controlsWidthIsClamped()
    {
        QCOMPARE(indicatorControlsWidth(80), 100);
        QCOMPARE(indicatorControlsWidth(300), 284);
        QCOMPARE(indicatorControlsWidth(1000), 360);
    }
};

DEZ_TEST_GUILESS_MAIN(TerminalControlsTest)
#include "terminal_controls_test.moc"
