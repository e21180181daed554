/*
 * Tests flowWalls and flowKeyLevels on small hand-made heat columns. rows and run build the bytes
 * of a column, and series wraps the columns, quotes, bars and sessions in a protocol-2 document
 * and applies it to a FlowSeries. The wall tests then check where runs start and end, which side
 * they are on, how many are kept and how long they held. The key-level test passes its walls in
 * directly, so it does not depend on how walls are found.
 */
#include "kelvaro_workspace/core/order_flow/flow_walls.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez::flow;

namespace {
// base is the price in ticks of the first byte's row; each byte after it is one heat group higher.
struct Column {
    qint64 at;
    qint64 base;
    QByteArray bytes;
};

// Heat rows of byte 10 with the given rows set to other bytes.
QByteArray rows(int height, std::initializer_list<std::pair<int, int>> set, char filler = 10)
{
    QByteArray bytes(height, filler);
    for (const auto &[row, byte] : set)
        bytes[row] = char(byte);
    return bytes;
}

// Sets the rows from up to, not including, to. bytes is a copy, so calls can be nested or chained
// to place several runs in one column.
QByteArray run(QByteArray bytes, int from, int to, int byte)
{
    for (int r = from; r < to; ++r)
        bytes[r] = char(byte);
    return bytes;
}

// A protocol-2 series with one-second heat columns, a quote per column and the given bars.
FlowSeries series(const QList<Column> &columns, std::optional<std::pair<qint64, qint64>> quote, qint64 group = 1,
                  const QJsonArray &bars = {}, const QJsonArray &sessions = {})
{
    QJsonArray cells;
    QJsonArray quotes;
    for (const Column &c : columns) {
        cells.append(QJsonArray{c.at, c.base, QString::fromLatin1(c.bytes.toBase64())});
        // The same bid and ask are given at each column's time; without a quote the list stays
        // empty and flowWalls has to use its fallback price.
        if (quote)
            quotes.append(QJsonArray{c.at, quote->first, quote->second});
    }
    // The outer group of 10 is separate from the heat's own group, which is the one that sets the
    // height of a wall's rows.
    QJsonObject data{{QStringLiteral("timeframe"), 1000},
                     {QStringLiteral("group"), 10},
                     {QStringLiteral("from"), 1000},
                     {QStringLiteral("at"), columns.isEmpty() ? 0 : columns.last().at},
                     {QStringLiteral("bars"), bars},
                     {QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), 1000},
                                                          {QStringLiteral("group"), group},
                                                          {QStringLiteral("columns"), cells},
                                                          {QStringLiteral("quotes"), quotes}}}};
    // The key is left out altogether when a test gives no sessions.
    if (!sessions.isEmpty())
        data.insert(QStringLiteral("sessions"), sessions);
    FlowSeries s;
    s.applyV2(data, true);
    return s;
}

QList<bool> sides(const QList<FlowWall> &walls)
{
    QList<bool> out;
    for (const FlowWall &w : walls)
        out.append(w.bid);
    return out;
}
} // namespace

class FlowWallsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void thinHeatGivesNoWall()
    {
        // Seven rows only, however strong.
        const FlowSeries s = series({{1000, 0, QByteArray(7, char(250))}}, std::pair<qint64, qint64>{100, 102});
        // At least eight filled rows are needed, so this ends before any cut is worked out.
        QVERIFY(flowWalls(s, 1000, std::nullopt).isEmpty());
        // No quote and no stand-in price.
        const FlowSeries unpriced = series({{1000, 0, run(rows(60, {}), 30, 41, 200)}}, std::nullopt);
        QVERIFY(flowWalls(unpriced, 1000, std::nullopt).isEmpty());
        // The fallback puts the price in row 35, inside the run 30..40, so the run counts as two
        // walls.
        QCOMPARE(flowWalls(unpriced, 1000, 35.0).size(), 2);
        // A column too old for the time looked at.
        QVERIFY(flowWalls(unpriced, 60000, 35.0).isEmpty());
    }

    void aRunThroughTheMidRowSplits()
    {
        // Mid (100 + 71) / 2 = 35.5: row 35 ends the bid wall 30..34 and starts nothing.
        const FlowSeries s = series({{1000, 0, run(rows(60, {}), 30, 41, 200)}}, std::pair<qint64, qint64>{0, 71});
        // Of the 60 rows 49 are weak, short of the 94% share (56.4), so the cut is 200 and just
        // the rows of the run reach it. The ask wall is first because its peak is higher.
        const QList<FlowWall> walls = flowWalls(s, 1000, std::nullopt);
        QCOMPARE(walls.size(), 2);
        QCOMPARE(walls.at(0).low, 36);
        QCOMPARE(walls.at(0).high, 41);
        QVERIFY(!walls.at(0).bid);
        QCOMPARE(walls.at(1).low, 30);
        QCOMPARE(walls.at(1).high, 35);
        QVERIFY(walls.at(1).bid);
        // The wall adds up its five rows one by one; QCOMPARE allows doubles a tiny relative
        // difference, so the product can stand for that sum.
        QCOMPARE(walls.at(1).quantity, 5 * flowHeatXau(200));
        QCOMPARE(walls.at(1).since, 1000); // no older column
    }

    void theMidRowOutsideTheColumn_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("bid");
        // Row -50 is below the column and row 500 is above its last row 59. Neither takes a row
        // out of a run, so both runs stay whole and share one side.
        QTest::newRow("below: all asks") << -50.0 << false;
        QTest::newRow("above: all bids") << 500.0 << true;
    }

    void theMidRowOutsideTheColumn()
    {
        QFETCH(double, price);
        QFETCH(bool, bid);
        const FlowSeries s = series({{1000, 0, run(run(rows(60, {}), 10, 14, 200), 40, 44, 200)}}, std::nullopt);
        const QList<FlowWall> walls = flowWalls(s, 1000, price);
        QCOMPARE(sides(walls), (QList<bool>{bid, bid}));
    }

    void theLowerOfTwoEqualPeaks()
    {
        // Heat group 2 on a column whose base is 100: rows are 2 ticks high.
        const FlowSeries s = series({{1000, 100, rows(40, {{20, 230}, {21, 240}, {22, 240}, {23, 230}})}},
                                    std::nullopt, 2);
        // The base of 100 is row 50. The wall covers rows 20 to 23 of the column, so low is (50 +
        // 20) * 2 = 140 and high is (50 + 24) * 2 = 148. The price of 0 is far below, which keeps
        // the mid row out of the run.
        const QList<FlowWall> walls = flowWalls(s, 1000, 0.0);
        QCOMPARE(walls.size(), 1);
        QCOMPARE(walls.first().peak, 100 + 21 * 2);
        QCOMPARE(walls.first().low, 140);
        QCOMPARE(walls.first().high, 148);
    }

    void threeOfEachSideByQuantity()
    {
        // Eight ask walls of rising strength above the price, two bid walls below it.
        QByteArray bytes = rows(400, {}); // enough weak rows that every wall passes the cut
        // Each wall is two rows high, from bytes of 200 at row 100 to 235 at row 170, so the
        // largest asks are also the highest ones. With 380 of 400 rows weak, the 94% share is met
        // at byte 10 and the cut is 10 + 22 = 32.
        for (int k = 0; k < 8; ++k)
            bytes = run(bytes, 100 + k * 10, 102 + k * 10, 200 + k * 5);
        bytes = run(bytes, 10, 12, 220);
        bytes = run(bytes, 30, 32, 220);
        const FlowSeries s = series({{1000, 0, bytes}}, std::pair<qint64, qint64>{90, 90});
        const QList<FlowWall> walls = flowWalls(s, 1000, std::nullopt);
        QList<qint64> lows;
        for (const FlowWall &w : walls)
            lows.append(w.low);
        // The three strongest asks remain, and both bids, since each side has its own limit. The
        // result runs from the highest peak down, not by quantity.
        QCOMPARE(lows, (QList<qint64>{170, 160, 150, 30, 10}));
    }

    void heldSinceBridgesOneMissingColumn_data()
    {
        QTest::addColumn<QList<qint64>>("holding");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<qint64>("since");
        // The wall's own column is at 10,000; older columns hold it where listed.
        QTest::newRow("held throughout") << QList<qint64>{7000, 8000, 9000} << QList<qint64>{7000, 8000, 9000} << qint64(7000);
        // The column at 8000 misses once, then 7000 holds and clears the count.
        QTest::newRow("one miss bridged") << QList<qint64>{7000, 9000} << QList<qint64>{7000, 8000, 9000} << qint64(7000);
        // The columns at 8000 and 7000 both miss, so the walk stops before it sees that 6000
        // holds.
        QTest::newRow("two misses end it") << QList<qint64>{6000, 9000} << QList<qint64>{6000, 7000, 8000, 9000} << qint64(9000);
        // From 9000 to 5000 is 4000 ms, over three spans of 1000, so the older column is not even
        // looked at.
        QTest::newRow("a hole of over three spans") << QList<qint64>{5000, 9000} << QList<qint64>{5000, 9000} << qint64(9000);
        QTest::newRow("three spans exactly") << QList<qint64>{6000, 9000} << QList<qint64>{6000, 9000} << qint64(6000);
    }

    void heldSinceBridgesOneMissingColumn()
    {
        QFETCH(QList<qint64>, holding);
        QFETCH(QList<qint64>, times);
        QFETCH(qint64, since);
        // The peak is 200 over three rows. The older columns hold it with row 31 alone, as one row
        // that is strong enough will do.
        const QByteArray wall = run(rows(60, {}), 30, 33, 200);
        QList<Column> columns;
        for (const qint64 at : times) {
            // About half the peak (200 - 11) still holds; much less does not.
            columns.append({at, 0, holding.contains(at) ? run(rows(60, {}), 31, 32, 189) : rows(60, {})});
        }
        columns.append({10000, 0, wall});
        // The quote of 0 puts the price in row 0, below the wall, so the run 30..32 stays in one
        // piece as an ask.
        const FlowSeries s = series(columns, std::pair<qint64, qint64>{0, 0});
        const QList<FlowWall> walls = flowWalls(s, 10000, std::nullopt);
        QCOMPARE(walls.size(), 1);
        QCOMPARE(walls.first().since, since);
    }

    void keyLevels()
    {
        // The newer bar has a close but no VWAP, so the last price comes from it while the VWAP of
        // 111 comes from the older bar.
        const QJsonArray bars{
            QJsonObject{{QStringLiteral("at"), 1000}, {QStringLiteral("open"), 100}, {QStringLiteral("high"), 130},
                        {QStringLiteral("low"), 90}, {QStringLiteral("close"), 120}, {QStringLiteral("vwap"), 111}},
            QJsonObject{{QStringLiteral("at"), 2000}, {QStringLiteral("open"), 120}, {QStringLiteral("high"), 125},
                        {QStringLiteral("low"), 95}, {QStringLiteral("close"), 150}}};
        // The open is text, so no "Session open" level is expected; the profile's val of "x" is
        // left out in the same way.
        const QJsonArray oneSession{QJsonObject{{QStringLiteral("high"), 160}, {QStringLiteral("low"), 80},
                                                {QStringLiteral("open"), QStringLiteral("85")}}};
        // The heat matters here for its group of 4 alone, as the walls are given by hand.
        const FlowSeries s = series({{1000, 0, QByteArray(1, 1)}}, std::nullopt, 4, bars, oneSession);
        const QJsonObject snapshot{{QStringLiteral("group"), 10},
                                   {QStringLiteral("profile"), QJsonObject{{QStringLiteral("vah"), 140},
                                                                           {QStringLiteral("poc"), 115},
                                                                           {QStringLiteral("val"), QStringLiteral("x")}}}};
        // The zone's top equals the last close of 150, which sets up the tie in the sort.
        FlowStrongLevel demand;
        demand.bull = true;
        demand.bottom = 140;
        demand.top = 150;
        demand.confluenceTimeframes = {300, 900};
        const QList<FlowWall> walls{FlowWall{60, 64, 60, 3.5, true, 1000}};
        const QList<FlowKeyLevel> levels = flowKeyLevels(snapshot, s, {demand}, walls);
        QStringList seen;
        for (const FlowKeyLevel &level : levels)
            seen.append(level.label + u'@' + QString::number(level.top.value_or(level.price)));
        // Equal at 150: the last price comes first. The wall's row is 4 ticks, so its level is 2 above.
        QCOMPARE(seen, (QStringList{QStringLiteral("Session high@160"), QStringLiteral("Last price@150"),
                                    QStringLiteral("Demand@150"), QStringLiteral("VA high@145"),
                                    QStringLiteral("POC@120"), QStringLiteral("VWAP@111"),
                                    QStringLiteral("Session low@80"), QStringLiteral("Bid wall@62")}));
        const auto found = std::find_if(levels.begin(), levels.end(), [](const FlowKeyLevel &l) { return l.kind == u"demand"; });
        QCOMPARE(found->context, std::optional<QString>(QStringLiteral("M5/M15")));
        // The zone is sorted by its top of 150, but its price stays the bottom edge.
        QCOMPARE(found->price, 140.0);
        QCOMPARE(levels.last().quantity, std::optional<double>(3.5));

        // Two sessions add the prior ones; with a heat group of 2 a wall's level is at its peak.
        const QJsonArray twoSessions{QJsonObject{{QStringLiteral("close"), 70}}, oneSession.first()};
        // The older session has just a close, so it adds one prior level, and the empty snapshot
        // adds no profile levels.
        const FlowSeries t = series({{1000, 0, QByteArray(1, 1)}}, std::nullopt, 2, bars, twoSessions);
        const QList<FlowKeyLevel> more = flowKeyLevels(QJsonObject(), t, {}, walls);
        QCOMPARE(more.last().label, QStringLiteral("Bid wall"));
        QCOMPARE(more.last().price, 60.0);
        // The prior close of 70 lies between the session low of 80 and the wall at 60.
        QCOMPARE(more.at(more.size() - 2).label, QStringLiteral("Prior close"));
    }
};

// The .moc include must follow, as FlowWallsTest has Q_OBJECT and is declared in a .cpp.
DEZ_TEST_GUILESS_MAIN(FlowWallsTest)
#include "flow_walls_test.moc"
