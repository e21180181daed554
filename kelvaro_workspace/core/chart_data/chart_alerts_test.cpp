/*
 * Checks how chart alerts are read from a server report, carried into the workspace and put into
 * words. A report moves the caller's cursors and yields holds, watched ids and events; the events
 * then switch off rules that do not repeat and go to the head of the history, while banners,
 * notices and status lines are worded from such results. The tests share no state: inputs are
 * built from literals and small helpers, and where the present time matters it is passed in as a
 * number, so no result depends on the clock.
 */
#include "kelvaro_workspace/core/chart_data/chart_alerts.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

// Text that does not parse gives an empty object instead of a failure, so a typo in a literal
// shows up as a mismatch further on.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QJsonArray array(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// Event number i has the id "e" plus i and belongs to rule "r" plus i, so events(3) fires r0, r1
// and r2. The message is padded with spaces because texts() expects the banner without them.
QList<QJsonObject> events(int n)
{
    QList<QJsonObject> list;
    for (int i = 0; i < n; ++i)
        list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("e%1").arg(i)},
                                {QStringLiteral("ruleId"), QStringLiteral("r%1").arg(i)},
                                {QStringLiteral("message"), QStringLiteral("  EUR/USD crossed 1.1  ")}});
    return list;
}

} // namespace

class ChartAlertsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportKeepsCursorsHoldsAndFires()
    {
        // readChartAlerts changes this map in place, so it starts with an entry that the reset has
        // to remove.
        QHash<QString, QJsonObject> cursors{{QStringLiteral("gone"), QJsonObject{{QStringLiteral("time"), 5}}}};
        const ChartAlertReading reading = readChartAlerts(
            array(R"([
                {"id":"gone","reset":true,"hold":"Paused by the server","message":"fired?"},
                {"id":7,"cursor":{"time":1000.9},"message":"Crossed","price":1.08},
                {"id":"quiet","hold":""},
                {"id":"late","cursor":"no object","message":"No time"},
                "not an entry"])"),
            cursors, QStringLiteral("EUR_USD"), 1700000000123LL);

        // A reset fires nothing and drops the cursor, but its hold still counts.
        QVERIFY(!cursors.contains(QStringLiteral("gone")));
        QCOMPARE(reading.holds.value(QStringLiteral("gone")), QStringLiteral("Paused by the server"));
        // An empty hold is neither held nor watched.
        QVERIFY(!reading.holds.contains(QStringLiteral("quiet")));
        // The numeric id 7 is watched under the text "7"; "gone" is missing here because a held
        // alert is not watched.
        QCOMPARE(reading.watching, (QSet<QString>{QStringLiteral("7"), QStringLiteral("late")}));
        QCOMPARE(cursors.value(QStringLiteral("7")), json(R"({"time":1000.9})"));
        QCOMPARE(cursors.value(QStringLiteral("late")), QJsonObject());

        // Two of the five entries fire: "gone" has a message but is reset, "quiet" has no message,
        // and the plain string is skipped.
        QCOMPARE(reading.events.size(), 2);
        const QJsonObject fired = reading.events.at(0);
        // The event id joins the alert id and the cursor time cut to a whole number, so 1000.9
        // gives 1000 and not 1001. The rule id keeps the JSON type it arrived with, here a number.
        QCOMPARE(fired.value(QStringLiteral("id")).toString(), QStringLiteral("7:1000"));
        QCOMPARE(fired.value(QStringLiteral("ruleId")), QJsonValue(7));
        QCOMPARE(fired.value(QStringLiteral("instrument")).toString(), QStringLiteral("EUR_USD"));
        QCOMPARE(fired.value(QStringLiteral("price")).toDouble(), 1.08);
        // The event's time is the present time handed in, not the cursor time that marks its id.
        QCOMPARE(fired.value(QStringLiteral("time")).toDouble(), 1700000000123.0);
        // Without a cursor time the event is marked by the present time.
        QCOMPARE(reading.events.at(1).value(QStringLiteral("id")).toString(), QStringLiteral("late:1700000000123"));
    }

    // A cursor time no whole number of milliseconds can hold is no time: the present marks the event.
    void aCursorTimeOutOfRangeMarksByThePresent_data()
    {
        QTest::addColumn<double>("time");
        // Both values are finite doubles far outside a 64-bit integer, which ends near 9.2e18, so
        // converting them directly would be undefined behaviour.
        QTest::newRow("far ahead") << 1e123;
        QTest::newRow("far behind") << -1e300;
    }
    void aCursorTimeOutOfRangeMarksByThePresent()
    {
        QFETCH(double, time);
        QHash<QString, QJsonObject> cursors;
        const ChartAlertReading reading = readChartAlerts(
            QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("far")},
                                   {QStringLiteral("cursor"), QJsonObject{{QStringLiteral("time"), time}}},
                                   {QStringLiteral("message"), QStringLiteral("Crossed")}}},
            cursors, QStringLiteral("EUR_USD"), 1700000000123LL);
        QCOMPARE(reading.events.size(), 1);
        QCOMPARE(reading.events.at(0).value(QStringLiteral("id")).toString(), QStringLiteral("far:1700000000123"));
    }

    void firedRulesAndHistory()
    {
        // One entry per case: r0 fires and goes off, r1 fires but repeats, the string is dropped,
        // and r9 has no event among e0 to e2.
        QJsonObject workspace = json(R"({"layout":"kept","rules":[
            {"id":"r0","enabled":true},{"id":"r1","enabled":true,"repeat":true},"junk",{"id":"r9","enabled":true}]})");
        QJsonArray history;
        // Entry 10 takes the id e1, which one of the new events also has, so there is a duplicate
        // to remove.
        for (int i = 0; i < 49; ++i)
            history.append(QJsonObject{{QStringLiteral("id"), i == 10 ? QStringLiteral("e1") : QStringLiteral("old%1").arg(i)}});
        workspace.insert(QStringLiteral("history"), history);

        const QJsonObject after = workspaceAfterAlerts(workspace, events(3));
        QCOMPARE(after.value(QStringLiteral("layout")).toString(), QStringLiteral("kept"));
        const QJsonArray rules = after.value(QStringLiteral("rules")).toArray();
        QCOMPARE(rules.size(), 3);
        QCOMPARE(rules.at(0).toObject().value(QStringLiteral("enabled")), QJsonValue(false));
        QCOMPARE(rules.at(1).toObject().value(QStringLiteral("enabled")), QJsonValue(true)); // repeats
        QCOMPARE(rules.at(2).toObject().value(QStringLiteral("enabled")), QJsonValue(true)); // did not fire

        const QJsonArray kept = after.value(QStringLiteral("history")).toArray();
        // Three new events and 49 old entries without the repeated e1 make 51. The limit of 50
        // cuts the last one, old48, which leaves old47 at the end.
        QCOMPARE(kept.size(), 50);
        QCOMPARE(kept.at(0).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("e0"));
        QCOMPARE(kept.at(3).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("old0"));
        QCOMPARE(kept.at(49).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("old47"));
        for (qsizetype i = 3; i < kept.size(); ++i)
            QVERIFY(kept.at(i).toObject().value(QStringLiteral("id")).toString() != u"e1");
    }

    void texts()
    {
        QCOMPARE(chartAlertBanner({}), QString());
        // The banner shows the first event's message and counts the others, so three events give
        // one message and "2 more".
        QCOMPARE(chartAlertBanner(events(1)), QStringLiteral("Chart alert · EUR/USD crossed 1.1"));
        QCOMPARE(chartAlertBanner(events(3)),
                 QStringLiteral("Chart alert · EUR/USD crossed 1.1\n+ 2 more in Chart alerts › History"));
        QCOMPARE(chartAlertHeldNotice({}), std::nullopt);
        // A single hold is shown with its reason; from two on the notice gives the count and
        // points to the place that lists them.
        QCOMPARE(chartAlertHeldNotice({{QStringLiteral("a"), QStringLiteral("Market closed")}}),
                 QStringLiteral("1 alert is not being watched: Market closed"));
        QCOMPARE(chartAlertHeldNotice({{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("b"), QStringLiteral("y")}}),
                 QStringLiteral("2 alerts are not being watched. Open Chart alerts to see why."));
        // The letter moves behind the number, and a bare D counts as one day. A code outside these
        // forms, such as W1, comes back unchanged.
        QCOMPARE(chartAlertFrame(QStringLiteral("D")), QStringLiteral("1D"));
        QCOMPARE(chartAlertFrame(QStringLiteral("H4")), QStringLiteral("4h"));
        QCOMPARE(chartAlertFrame(QStringLiteral("M15")), QStringLiteral("15m"));
        QCOMPARE(chartAlertFrame(QStringLiteral("W1")), QStringLiteral("W1"));
        QCOMPARE(chartAlertWatchMode(QStringLiteral("other")), QString());
    }

    void statusLines_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("watchMode");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("blocked");
        const QString served = QStringLiteral("Watched by Kelvaro, also with the app closed");
        // Enabled has to be the JSON value true: the text "yes" counts as off. A rule that is off
        // is not reported as blocked.
        QTest::newRow("off") << R"({"id":"w","enabled":"yes"})" << "" << true << "Off" << false;
        QTest::newRow("indicator elsewhere, server")
            << R"({"id":"x","enabled":true,"kind":"indicator","instrument":"GBP_USD","timeframe":"M15"})" << "server" << true
            << served << false;
        QTest::newRow("indicator elsewhere, no mode")
            << R"({"id":"x","enabled":true,"kind":"indicator","instrument":"GBP_USD","timeframe":"M15"})" << "" << true
            << "Watched only while the GBP/USD chart is open" << true;
        // The mode "repeat" covers rules that repeat; this one does not, so it still depends on
        // its own chart being open.
        QTest::newRow("repeat mode needs repeat")
            << R"({"id":"x","enabled":true,"kind":"indicator","instrument":"GBP_USD","timeframe":"M15"})" << "repeat" << true
            << "Watched only while the GBP/USD chart is open" << true;
        QTest::newRow("indicator other frame")
            << R"({"id":"x","enabled":true,"kind":"indicator","instrument":"EUR_USD","timeframe":"H4"})" << "" << true
            << "Watched only while the 4h chart is open" << true;
        // A price rule does not depend on candles of one timeframe, so H4 is watched from the M15
        // chart, unlike the indicator rule in the row above.
        QTest::newRow("price any frame")
            << R"({"id":"w","enabled":true,"kind":"price","instrument":"EUR_USD","timeframe":"H4"})" << "" << true
            << "Watching now" << false;
        QTest::newRow("not live") << R"({"id":"w","enabled":true,"kind":"price","instrument":"EUR_USD","timeframe":"M15"})"
                                  << "" << false << "Paused: the chart is not live" << true;
        // A rule the server watches is not blocked by a chart that has stopped, whereas the row
        // above it is.
        QTest::newRow("served not live")
            << R"({"id":"w","enabled":true,"kind":"indicator","repeat":true,"instrument":"EUR_USD","timeframe":"M15"})"
            << "repeat" << false << served << false;
        QTest::newRow("held") << R"({"id":"h","enabled":true,"instrument":"EUR_USD","timeframe":"M15"})" << "" << true
                              << "Not watching: Market closed" << true;
        QTest::newRow("watching served")
            << R"({"id":"w","enabled":true,"kind":"indicator","instrument":"EUR_USD","timeframe":"M15"})" << "server" << true
            << "Watching now, also with the app closed" << false;
        // The id "new" is neither watched nor held, the state before a report has named the rule.
        // It is not blocked.
        QTest::newRow("starting") << R"({"id":"new","enabled":true,"instrument":"EUR_USD","timeframe":"M15"})" << ""
                                  << true << QStringLiteral("Starting…") << false;
    }

    void statusLines()
    {
        QFETCH(QString, rule);
        QFETCH(QString, watchMode);
        QFETCH(bool, live);
        QFETCH(QString, line);
        QFETCH(bool, blocked);
        // Every row is judged against the same chart, EUR_USD on M15, with "w" watched and "h"
        // held, so a row picks its case through its id, instrument and timeframe.
        const ChartAlertStatus status(QStringLiteral("EUR_USD"), QStringLiteral("M15"), {QStringLiteral("w")},
                                      {{QStringLiteral("h"), QStringLiteral("Market closed")}}, watchMode);
        // The temporary UTF-8 bytes live until the end of this statement, and json() has copied
        // and parsed them by then.
        const QJsonObject object = json(rule.toUtf8().constData());
        QCOMPARE(status.describe(object, live), line);
        QCOMPARE(status.blocked(object, live), blocked);
    }

    void heldListsEnabledRulesInOrder()
    {
        // The holds are given as b, a, c and the rules as a, c, b. The result has to follow the
        // rules and leave out c, which is disabled.
        const ChartAlertStatus status({}, {}, {}, {{QStringLiteral("b"), QStringLiteral("B")}, {QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("c"), QStringLiteral("C")}}, {});
        const QList<QJsonObject> rules{json(R"({"id":"a","enabled":true})"), json(R"({"id":"c","enabled":false})"),
                                       json(R"({"id":"b","enabled":true})")};
        const QList<QPair<QString, QString>> expected{{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}};
        QCOMPARE(status.held(rules), expected);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in a source file and not
// in a header.
DEZ_TEST_GUILESS_MAIN(ChartAlertsTest)
#include "chart_alerts_test.moc"
