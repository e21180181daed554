/*
 * Exercises the trade helpers on small hand-written trades: filtering, paging, CSV export, the
 * review request with its setup, and the search for trades closed on a day. Trades are built from
 * JSON text, wrapped into a report where the helper needs one, and recognised afterwards by their
 * "signal" text alone. Most expectations therefore cover both which trades come back and in what
 * order.
 */
#include "kelvaro_workspace/core/research/research_trades.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

// Text that is not a JSON object yields an empty object instead of an error, so a typo in a
// literal shows up as missing fields in the test that uses it.
QJsonObject parsed(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QJsonObject reportOf(const QList<QJsonObject> &trades)
{
    QJsonArray list;
    for (const QJsonObject &trade : trades)
        list.append(trade);
    return QJsonObject{{QStringLiteral("trades"), list}};
}

// The signal serves as each trade's identity, so tests give the trades of one report different
// signals.
QStringList signalsOf(const QList<QJsonObject> &trades)
{
    QStringList out;
    for (const QJsonObject &trade : trades)
        out << trade.value(QStringLiteral("signal")).toString();
    return out;
}

// The cell indexes in the CSV tests count along this row from 0: signal is 2, pnl is 12,
// stopSource is 20. Inserting a column shifts them and changes the expected count of 26.
const QString kHeader = QStringLiteral(
    "time,bull,signal,entry,entryFill,stop,target,riskCash,units,outcome,exitTime,exitFill,pnl,gross,costs,r,bars,buyers,"
    "sellers,delta,stopSource,ambiguous,realized,remainingUnits,activeStop,breakevenTime");

} // namespace

// Qt Test runs each private slot as a test, and one with a _data twin once per row. Q_OBJECT in a
// .cpp needs the generated .moc included after the class.
class ResearchTradesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filtersListTheLastTradeFirst_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("all") << "All" << QStringList{"d", "c", "b", "a"};
        QTest::newRow("long") << "Long" << QStringList{"a"};
        // A missing or textual "bull" is a short trade.
        QTest::newRow("short") << "Short" << QStringList{"d", "c", "b"};
        // The outcome is matched exactly: "d" has "open" in lower case, so it is listed as closed
        // and not here.
        QTest::newRow("open") << "Open" << QStringList{"c"};
        QTest::newRow("closed") << "Closed" << QStringList{"d", "b", "a"};
    }
    void filtersListTheLastTradeFirst()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, listed);
        // The report runs from a to d, so every expected list above is in reverse order.
        const QJsonObject report = reportOf({parsed(R"({"signal":"a","bull":true,"outcome":"Target"})"),
                                             parsed(R"({"signal":"b","bull":"true","outcome":"Stop"})"),
                                             parsed(R"({"signal":"c","outcome":"Open"})"),
                                             parsed(R"({"signal":"d","bull":false,"outcome":"open"})")});
        QCOMPARE(signalsOf(researchListedTrades(report, filter)), listed);
    }

    void pages_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("no trades") << 0 << 0 << 1 << 0 << 0 << 0;
        // Pages are asked for from 0. With twenty to a page, 41 trades fill 20, 20 and 1, so page
        // 2 starts at index 40 and holds one trade.
        QTest::newRow("41 trades, third page") << 41 << 2 << 3 << 2 << 40 << 1;
        QTest::newRow("a page past the end") << 41 << 9 << 3 << 2 << 40 << 1;
        // Twenty trades do not open an empty second page, so asking for page 1 falls back to page
        // 0.
        QTest::newRow("exactly one page") << 20 << 1 << 1 << 0 << 0 << 20;
    }
    void pages()
    {
        QFETCH(int, listed);
        QFETCH(int, asked);
        const ResearchTradePage page = researchTradePage(listed, asked);
        QTEST(page.pageCount, "pageCount");
        QTEST(page.shown, "shown");
        QTEST(page.first, "first");
        QTEST(page.count, "count");
    }

    void csvQuotesEveryCellAndKeepsRawValues()
    {
        QJsonObject trade = parsed(R"({"time":1709647800,"bull":true,"entry":2345.123456789,
            "ambiguous":false,"pnl":-12.5,"r":2.0,"stopSource":null,"extra":"not a column"})");
        trade.insert(QStringLiteral("signal"), QStringLiteral("Block \"A\""));
        const QString csv = researchCsv({trade, QJsonObject()});
        // Header plus one line for each of the two trades; a trailing newline would add a fourth,
        // empty piece.
        const QStringList lines = csv.split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), kHeader);
        // Splitting on the quotes around each comma strips them from the inner cells, but the
        // first cell keeps its opening quote, as the check of cell 0 shows.
        const QStringList cells = lines.at(1).split(QStringLiteral("\",\""));
        QCOMPARE(cells.size(), 26);
        QCOMPARE(cells.at(0), QStringLiteral("\"1709647800"));
        QCOMPARE(cells.at(1), QStringLiteral("true"));
        // Quotes inside a text are doubled, as CSV requires.
        QCOMPARE(cells.at(2), QStringLiteral("Block \"\"A\"\""));
        QCOMPARE(cells.at(3), QStringLiteral("2345.123456789"));
        // A negative number stays a number; a missing or null value is an empty cell.
        QCOMPARE(cells.at(12), QStringLiteral("-12.5"));
        QCOMPARE(cells.at(20), QString());
        QCOMPARE(cells.at(21), QStringLiteral("false"));
        // A trade without any fields still fills all 26 columns, so the rows stay aligned with the
        // header.
        QCOMPARE(lines.at(2), QStringList(26, QStringLiteral("\"\"")).join(u','));
        QVERIFY(!csv.endsWith(u'\n'));
        QCOMPARE(researchCsv({}), kHeader);
    }

    // A spreadsheet would run a text cell that starts like a formula.
    void csvDefusesFormulaTexts_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("cell");
        QTest::newRow("equals") << "=HYPERLINK(\"x\")" << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("plus") << "+1+2" << "\"'+1+2\"";
        // The text "-1" gets the mark, while the number -12.5 in the test above does not: the JSON
        // type decides, not the look of the value.
        QTest::newRow("minus") << "-1" << "\"'-1\"";
        QTest::newRow("at") << "@SUM(A1)" << "\"'@SUM(A1)\"";
        QTest::newRow("tab") << "\tx" << "\"'\tx\"";
        QTest::newRow("plain text") << "Order block" << "\"Order block\"";
        QTest::newRow("sign inside") << "a=b" << "\"a=b\"";
    }
    void csvDefusesFormulaTexts()
    {
        QFETCH(QString, signal);
        QFETCH(QString, cell);
        const QString line = researchCsv({QJsonObject{{QStringLiteral("signal"), signal}}}).section(u'\n', 1);
        // Cutting at plain commas finds the third column only because no signal in the rows
        // contains a comma.
        QCOMPARE(line.section(u',', 2, 2), cell);
    }

    void reviewRequestAndSetup()
    {
        const QJsonObject result = parsed(R"({"instrument":"EUR_USD","timeframe":"H1"})");
        const QJsonObject trade = parsed(R"({"time":5,"signal":"x"})");
        QCOMPARE(researchReviewRequest(result, trade, true),
                 parsed(R"({"action":"review","instrument":"EUR_USD","timeframe":"H1","theme":"dark","trade":{"time":5,"signal":"x"}})"));
        QCOMPARE(researchReviewRequest(result, trade, false).value(u"theme"), QJsonValue(QStringLiteral("light")));
        // The answer's own instrument and name are overwritten, while its other entries, here the
        // candles, pass through.
        const QJsonObject setup = researchReviewSetup(parsed(R"({"candles":[],"instrument":"XAU_USD","name":"server"})"),
                                                      parsed(R"({"instrument":"GBP_USD"})"), QStringLiteral("Kelvaro Darevid Strategy"));
        QCOMPARE(setup, parsed(R"({"candles":[],"instrument":"GBP_USD","name":"Kelvaro Darevid Strategy"})"));
    }

    // Days are UTC+7: 17:30 UTC on 1 March is 2 March there.
    void aTradeClosesOnItsExitDayAndOnItsPartialDays()
    {
        // In UTC+7, "a" exits on 2 March at 00:30 and has a partial on 29 February at 15:00; its
        // partial without a time adds no day. "b" has its time as text and matches no day. "c"
        // exits exactly at midnight, which already belongs to 1 March.
        const QJsonObject report = reportOf({
            parsed(R"({"signal":"a","exitTime":1709314200,"partials":[{"time":1709193600},{"rr":2}]})"),
            parsed(R"({"signal":"b","exitTime":"1709314200"})"),
            parsed(R"({"signal":"c","exitTime":1709226000})"),
            // Times beyond any calendar close on no day.
            parsed(R"({"signal":"d","exitTime":1e300,"partials":[{"time":-1e300}]})"),
        });
        QCOMPARE(signalsOf(researchTradesClosedOn(report, QDate(2024, 3, 2))), QStringList{"a"});
        QCOMPARE(signalsOf(researchTradesClosedOn(report, QDate(2024, 2, 29))), QStringList{"a"});
        QCOMPARE(signalsOf(researchTradesClosedOn(report, QDate(2024, 3, 1))), QStringList{"c"});
        QVERIFY(researchTradesClosedOn(report, QDate(2024, 3, 3)).isEmpty());
    }
};

DEZ_TEST_MAIN(ResearchTradesTest)
#include "research_trades_test.moc"
