/*
 * Checks the Tressane workspace model from JSON answers built in place. The form tests follow the
 * settings from an answer into text fields with `fill`, through the error methods, and out again
 * as a body from `payload` or `latestTressaneConfiguration`. The action test hands what
 * `tressaneActionBody` builds to `tressaneActionBodyAllowed`, and the view tests compare the texts
 * read from a status. Where key order counts, bodies are compared as compact JSON bytes, because a
 * QJsonObject sorts its keys and would hide a wrong order. Each test builds its own objects, so
 * none depends on another having run.
 */
#include "kelvaro_workspace/core/tressane/tressane_workspace_model.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {
// Wraps a strategy in the shape that an answer uses in two places: as its `savedStrategy` and as
// the `preferences` inside its `configuration`. The fixed instrument and timeframe come back in
// the first rule row as "XAU_USD · M5".
QJsonObject savedRules(const QJsonObject &strategy)
{
    return QJsonObject{{u"instrument"_s, u"XAU_USD"_s}, {u"timeframe"_s, u"M5"_s}, {u"strategy"_s, strategy}};
}

using Advanced = TressaneSettingsForm::Advanced;
} // namespace

// Makes the enum known to Qt's metatype system, which the `field` column needs in addColumn and
// QFETCH. The macro specialises a Qt template, so it stands outside every namespace.
Q_DECLARE_METATYPE(Advanced)

class TressaneWorkspaceModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without a `configuration`, the risk comes from the saved rules, but an amount is carried
    // over for USD and not for USC.
    void aFormWithoutSavedConfigurationStartsFromTheAccountsCurrency()
    {
        TressaneSettingsForm usd;
        // The answer names no daily loss, so amount and 30 remain as in a new form. The struct
        // gives `symbol` no default, so XAUUSD has to come from `fill`.
        usd.fill(QJsonObject{{u"currency"_s, u"USD"_s},
                             {u"savedStrategy"_s, savedRules({{u"riskMode"_s, u"amount"_s}, {u"riskAmount"_s, 50}})}});
        QCOMPARE(usd.riskMode, u"amount"_s);
        QCOMPARE(usd.risk, u"50"_s);
        QCOMPARE(usd.dailyLossMode, u"amount"_s);
        QCOMPARE(usd.dailyLoss, u"30"_s);
        QCOMPARE(usd.symbol, u"XAUUSD"_s);

        // With neither configuration nor saved rules, the risk ends as the struct's own default, 1
        // percent.
        TressaneSettingsForm bare;
        bare.fill(QJsonObject{{u"currency"_s, u"USD"_s}});
        QCOMPARE(bare.riskMode, u"percent"_s);
        QCOMPARE(bare.risk, u"1"_s);

        TressaneSettingsForm usc;
        // The same rules as in the first case, with only the currency changed: the amount mode
        // gives way to percent, and the daily loss becomes 5 percent instead of the amount 30.
        usc.fill(QJsonObject{{u"currency"_s, u"USC"_s},
                             {u"savedStrategy"_s, savedRules({{u"riskMode"_s, u"amount"_s}, {u"riskAmount"_s, 50}})}});
        QCOMPARE(usc.riskMode, u"percent"_s);
        QCOMPARE(usc.dailyLossMode, u"percent"_s);
        QCOMPARE(usc.dailyLoss, u"5"_s);
    }

    void aSavedConfigurationFillsEveryField()
    {
        TressaneSettingsForm form;
        // The risk sits deeper than the other values, in `preferences.strategy.riskPercent`; the
        // rest lie directly in the configuration. Numbers must arrive as short text, so 0.5
        // becomes "0.5" and 300 becomes "300", ready for an input field.
        form.fill(QJsonObject{
            {u"currency"_s, u"USD"_s},
            {u"configuration"_s,
             QJsonObject{{u"symbol"_s, u"GOLD#"_s},
                         {u"dailyLossMode"_s, u"percent"_s},
                         {u"dailyLoss"_s, 2.5},
                         {u"maxSpreadPoints"_s, 300},
                         {u"deviationPoints"_s, 15},
                         {u"maxDriftR"_s, 0.3},
                         {u"commissionPerLot"_s, QJsonValue::Null},
                         {u"preferences"_s, savedRules({{u"riskMode"_s, u"percent"_s}, {u"riskPercent"_s, 0.5}})}}}});
        QCOMPARE(form.risk, u"0.5"_s);
        QCOMPARE(form.symbol, u"GOLD#"_s);
        QCOMPARE(form.dailyLossMode, u"percent"_s);
        QCOMPARE(form.dailyLoss, u"2.5"_s);
        QCOMPARE(form.maxSpread, u"300"_s);
        QCOMPARE(form.deviation, u"15"_s);
        QCOMPARE(form.maxDrift, u"0.3"_s);
        QCOMPARE(form.commission, u"0"_s); // null keeps the default
    }

    // QtTest pairs this function with the test of the same name by the `_data` suffix and runs
    // that test once for each row. Values in a row must follow the order and types of the columns.
    void theMainFieldsKeepToTheirBounds_data()
    {
        QTest::addColumn<QString>("riskMode");
        QTest::addColumn<QString>("risk");
        QTest::addColumn<QString>("dailyMode");
        QTest::addColumn<QString>("daily");
        QTest::addColumn<bool>("riskOk");
        QTest::addColumn<bool>("dailyOk");
        QTest::newRow("10 % and 100 %") << "percent" << "10" << "percent" << "100" << true << true;
        // Each value lies just above its limit: 10 percent for the risk, 100 percent for the daily
        // loss.
        QTest::newRow("10.5 % and 100.01 %") << "percent" << "10.5" << "percent" << "100.01" << false << false;
        QTest::newRow("500 as an amount") << "amount" << "500" << "amount" << "500" << true << true;
        QTest::newRow("below a cent") << "amount" << "0.005" << "amount" << "0.005" << false << false;
        // Amounts have no upper limit here, and "1e9" shows that exponent notation is read as a
        // number.
        QTest::newRow("above 100,000,000") << "amount" << "100000000.5" << "amount" << "1e9" << true << true;
        QTest::newRow("not a number") << "percent" << "one" << "percent" << "" << false << false;
    }
    void theMainFieldsKeepToTheirBounds()
    {
        QFETCH(QString, riskMode);
        QFETCH(QString, risk);
        QFETCH(QString, dailyMode);
        QFETCH(QString, daily);
        QFETCH(bool, riskOk);
        QFETCH(bool, dailyOk);
        TressaneSettingsForm form;
        form.riskMode = riskMode;
        form.risk = risk;
        form.dailyLossMode = dailyMode;
        form.dailyLoss = daily;
        const std::optional<QString> riskError = form.riskError(u"USC"_s);
        QCOMPARE(!riskError, riskOk);
        // An empty optional means the text is good, so the message may only be read when there is
        // one. It names the currency passed to `riskError`, and it is the same text in percent
        // mode and in amount mode.
        if (riskError)
            QCOMPARE(*riskError, u"Enter 0.01–10% or a positive USC amount"_s);
        QCOMPARE(!form.dailyError(), dailyOk);
    }

    void theAdvancedFieldsNeedAValue_data()
    {
        QTest::addColumn<Advanced>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // none when the value is good
        const QString invalid = u"Enter a valid value"_s;
        // Blanks around the text do not count, so this row is good, while the lone blank in the
        // next row is the same as an empty field.
        QTest::newRow("symbol with a suffix") << Advanced::symbol << " XAUUSD.m " << QString();
        QTest::newRow("empty symbol") << Advanced::symbol << " " << invalid;
        // The broker names its own symbols; the server judges the values.
        QTest::newRow("symbol of one letter") << Advanced::symbol << "X" << QString();
        QTest::newRow("symbol with a blank") << Advanced::symbol << "XAU USD" << QString();
        QTest::newRow("symbol that reads as a number") << Advanced::symbol << "1234" << QString();
        QTest::newRow("empty spread") << Advanced::maxSpread << "  " << invalid;
        QTest::newRow("spread as words") << Advanced::maxSpread << "wide" << invalid;
        QTest::newRow("spread below a point") << Advanced::maxSpread << "0.5" << QString();
        QTest::newRow("deviation 0") << Advanced::deviation << "0" << QString();
        QTest::newRow("deviation in part points") << Advanced::deviation << "20.5" << QString();
        QTest::newRow("deviation 1001") << Advanced::deviation << "1001" << QString();
        QTest::newRow("empty drift") << Advanced::maxDrift << "" << invalid;
        QTest::newRow("drift 0") << Advanced::maxDrift << "0" << QString();
        QTest::newRow("commission as words") << Advanced::commission << "none" << invalid;
        QTest::newRow("commission 1000.5") << Advanced::commission << "1000.5" << QString();
    }
    // An empty field, or a number field without a number, says so.
    void theAdvancedFieldsNeedAValue()
    {
        QFETCH(Advanced, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TressaneSettingsForm form;
        // A new form has an empty symbol, which would be an error by itself; the other four
        // advanced fields start with a value.
        form.symbol = u"XAUUSD"_s;
        switch (field) {
        case Advanced::symbol: form.symbol = typed; break;
        case Advanced::maxSpread: form.maxSpread = typed; break;
        case Advanced::deviation: form.deviation = typed; break;
        case Advanced::maxDrift: form.maxDrift = typed; break;
        case Advanced::commission: form.commission = typed; break;
        }
        // No error turns into the empty text, which is what the good rows carry as their message.
        QCOMPARE(form.advancedError(field).value_or(QString()), message);
    }

    void thePayloadCarriesRealNumbersInItsOrder()
    {
        TressaneSettingsForm form;
        // Only these three fields are typed. The other values in the expected body are the
        // struct's defaults, such as 500 for the spread and 0.25 for the drift.
        form.symbol = u" XAUUSD "_s;
        form.risk = u"0.75"_s;
        form.deviation = u"20.5"_s;
        const OrderedJson payload
            = form.payload(QJsonObject{{u"login"_s, u"5001"_s}, {u"server"_s, u"Kel-Live"_s}}, u"USD"_s);
        // The bytes fix both the key order and the types: the typed text "0.75" leaves as the
        // number 0.75 without quotes, and the symbol loses its blanks. Login and server come from
        // the status, the currency from the argument.
        QCOMPARE(payload.compactJson(),
                 QByteArray(R"({"accountCurrency":"USD","login":"5001","server":"Kel-Live","symbol":"XAUUSD",)"
                            R"("liveRiskMode":"percent","liveRiskValue":0.75,"dailyLoss":30,"dailyLossMode":"amount",)"
                            R"("maxSpreadPoints":500,"deviationPoints":20.5,"maxDriftR":0.25,"commissionPerLot":0})"));
        // Never cut to a whole number.
        QCOMPARE(payload.value(u"deviationPoints"_s).toDouble(), 20.5);
    }

    // The form holds an amount of 40 and the saved rules hold 1.5 percent, so the result shows
    // which source was used: the rules for USD, the form for USC.
    void latestRulesTakeTheRulesRiskOnlyForUsd()
    {
        const QJsonObject configuration{{u"login"_s, u"5001"_s}, {u"server"_s, u"Kel-Live"_s}, {u"dailyLoss"_s, 2}};
        const QJsonObject saved = savedRules({{u"riskMode"_s, u"percent"_s}, {u"riskPercent"_s, 1.5}});
        TressaneSettingsForm form;
        form.riskMode = u"amount"_s;
        form.risk = u"40"_s;
        const OrderedJson usd = *latestTressaneConfiguration(configuration, saved, u"USD"_s, form);
        // Keys that the configuration lacks, such as `symbol`, are sent as null and not left out.
        // `dailyLossMode` is missing too, yet goes out as amount.
        QCOMPARE(usd.compactJson(),
                 QByteArray(R"({"login":"5001","server":"Kel-Live","symbol":null,"dailyLoss":2,"maxSpreadPoints":null,)"
                            R"("deviationPoints":null,"maxDriftR":null,"commissionPerLot":null,"accountCurrency":"USD",)"
                            R"("dailyLossMode":"amount","liveRiskMode":"percent","liveRiskValue":1.5})"));
        QCOMPARE(usd.value(u"liveRiskMode"_s), QJsonValue(u"percent"_s));
        QCOMPARE(usd.value(u"liveRiskValue"_s), QJsonValue(1.5));
        QCOMPARE(usd.value(u"accountCurrency"_s), QJsonValue(u"USD"_s));
        QCOMPARE(usd.value(u"dailyLossMode"_s), QJsonValue(u"amount"_s));
        QVERIFY(usd.value(u"symbol"_s).isNull());
        const OrderedJson usc = *latestTressaneConfiguration(configuration, saved, u"USC"_s, form);
        QCOMPARE(usc.value(u"liveRiskMode"_s), QJsonValue(u"amount"_s));
        QCOMPARE(usc.value(u"liveRiskValue"_s), QJsonValue(40));
        // For USC the typed risk is needed, so a text that is no number gives no body at all.
        form.risk = u"forty"_s;
        QVERIFY(!latestTressaneConfiguration(configuration, saved, u"USC"_s, form));
    }

    void actionBodiesAndWhatTheClientRefuses()
    {
        const QJsonObject status{{u"login"_s, u"5001"_s}, {u"server"_s, u"Kel-Live"_s}, {u"revision"_s, 7}, {u"strategyRevision"_s, 4}};
        // A pause carries the account and the revision only. Start and configure add `confirm` and
        // `strategyRevision`, with `confirm` true for start alone.
        const OrderedJson pause = tressaneActionBody(u"pause"_s, status);
        QCOMPARE(pause.compactJson(), QByteArray(R"({"action":"pause","login":"5001","server":"Kel-Live","revision":7})"));
        QVERIFY(tressaneActionBodyAllowed(pause.object()));
        const OrderedJson start = tressaneActionBody(u"start"_s, status);
        QCOMPARE(start.compactJson(), QByteArray(R"({"action":"start","login":"5001","server":"Kel-Live","revision":7,)"
                                                 R"("confirm":true,"strategyRevision":4})"));
        QVERIFY(tressaneActionBodyAllowed(start.object()));
        // The configuration keeps its own order, `symbol` before `dailyLoss`; sorted keys would
        // swap them.
        const OrderedJson configure = tressaneActionBody(u"configure"_s, status, OrderedJson{{u"symbol"_s, 1}, {u"dailyLoss"_s, 2}});
        QCOMPARE(configure.compactJson(), QByteArray(R"({"action":"configure","login":"5001","server":"Kel-Live","revision":7,)"
                                                     R"("confirm":false,"strategyRevision":4,"config":{"symbol":1,"dailyLoss":2}})"));
        QVERIFY(tressaneActionBodyAllowed(tressaneActionBody(u"retry-confirmation"_s, status).object()));
        // An empty object still fills the optional, so it counts as a configuration, and this
        // action is refused with one.
        QVERIFY(!tressaneActionBodyAllowed(tressaneActionBody(u"retry-confirmation"_s, status, QJsonObject{}).object()));
        QVERIFY(!tressaneActionBodyAllowed(tressaneActionBody(u"remove"_s, status).object()));
        // The same action passed with revision 7, so the 0 alone causes the refusal.
        QJsonObject first = status;
        first.insert(u"revision"_s, 0);
        QVERIFY(!tressaneActionBodyAllowed(tressaneActionBody(u"retry-confirmation"_s, first).object()));
        // A revision must be a whole number: 7 passed for the pause above, 7.5 does not.
        QJsonObject partial = status;
        partial.insert(u"revision"_s, 7.5);
        QVERIFY(!tressaneActionBodyAllowed(tressaneActionBody(u"pause"_s, partial).object()));
        // The login must be text: "5001" passed above, the number 5001 does not.
        QJsonObject numbered = status;
        numbered.insert(u"login"_s, 5001);
        QVERIFY(!tressaneActionBodyAllowed(tressaneActionBody(u"pause"_s, numbered).object()));
    }

    void theStatusCardsReadings_data()
    {
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("connection");
        // The reconnect state wins over `enabled`, which alone would read as waiting for a
        // connection.
        QTest::newRow("reconnect") << QJsonObject{{u"connectionState"_s, u"reconnect"_s}, {u"enabled"_s, true}}
                                   << "Connection needed" << "Reconnect Bot";
        // While an answer is pending, `enabled` tells the direction: true reads as starting, and a
        // missing key counts as false and reads as pausing.
        QTest::newRow("starting") << QJsonObject{{u"pending"_s, true}, {u"enabled"_s, true}} << "Starting…"
                                  << "Awaiting Bot confirmation";
        QTest::newRow("pausing") << QJsonObject{{u"pending"_s, true}} << "Pausing…" << "Awaiting Bot confirmation";
        // The installed engine moves the advice on to the next step, saving settings; without that
        // key the last row asks for the engine first.
        QTest::newRow("paused without setup") << QJsonObject{{u"engineInstalled"_s, true}} << "Paused" << "Save settings";
        QTest::newRow("on") << QJsonObject{{u"enabled"_s, true}, {u"ready"_s, true}} << "Auto trading on" << "Ready";
        QTest::newRow("waiting") << QJsonObject{{u"enabled"_s, true}, {u"blocked"_s, true}} << "Waiting for connection"
                                 << "Needs review";
        QTest::newRow("no engine") << QJsonObject{{u"enabled"_s, false}} << "Paused" << "Install Trade Engine";
    }
    void theStatusCardsReadings()
    {
        QFETCH(QJsonObject, status);
        QFETCH(QString, state);
        QFETCH(QString, connection);
        const TressaneWorkspaceView view(status);
        QCOMPARE(view.stateLine(), state);
        QCOMPARE(view.botConnection(), connection);
    }

    void anEmptySignalErrorCountsAsNone()
    {
        QJsonObject status{{u"signalError"_s, u""_s}, {u"status"_s, QJsonObject{{u"code"_s, u"PAUSED"_s}}}};
        // This only rules out the unavailable message for an empty error; it leaves open which
        // line appears instead.
        QVERIFY(TressaneWorkspaceView(status).signalLine() != u"Signal history is unavailable. New entries wait automatically."_s);
        status.insert(u"signalError"_s, u"timeout"_s);
        // A view keeps its own copy of the answer, so a new one is built after the status changes.
        QCOMPARE(TressaneWorkspaceView(status).signalLine(), u"Signal history is unavailable. New entries wait automatically."_s);
    }

    void theRulesRowsReadTheSavedConfiguration()
    {
        const QJsonObject status{
            {u"currency"_s, u"USD"_s},
            {u"configuration"_s,
             QJsonObject{{u"dailyLoss"_s, 2},
                         {u"dailyLossMode"_s, u"percent"_s},
                         {u"preferences"_s,
                          savedRules({{u"riskMode"_s, u"percent"_s},
                                      {u"riskPercent"_s, 0.5},
                                      {u"rr"_s, 3},
                                      {u"nearATR"_s, 0.5},
                                      {u"partialEnabled"_s, true},
                                      {u"partialLevels"_s, QJsonArray{QJsonObject{{u"percent"_s, 50}, {u"rr"_s, 1.5}}}}})}}}};
        const TressaneWorkspaceView view(status);
        QCOMPARE(view.rulesHeading(), u"Saved rules for this account"_s);
        // Rows are read by position, so moving a row in `ruleRows` breaks these checks even when
        // its text stays the same.
        const QList<QPair<QString, QString>> rows = view.ruleRows();
        QCOMPARE(rows.at(0).second, u"XAU_USD · M5"_s);
        QCOMPARE(rows.at(2).second, u"0.5% of live balance"_s);
        // Built from the single partial level: `percent` 50 and `rr` 1.5.
        QCOMPARE(rows.at(4).second, u"50% at 1.5R"_s);
        QCOMPARE(rows.at(5).second, u"2% of day-start balance"_s);
        QCOMPARE(rows.at(6).second, u"Off"_s);
        // The start message words the same limit differently from the row above, naming the time
        // zone of the day start.
        QVERIFY(view.startMessage().contains(u"Daily loss limit 2% of UTC+7 day-start balance."_s));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output is included after it; without
// that include its meta-object code would be missing at link time.
DEZ_TEST_MAIN(TressaneWorkspaceModelTest)
#include "tressane_workspace_model_test.moc"
