#include "kelvaro_workspace/core/order_flow/flow_lasting_walls.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace dez::flow;

namespace {
// Columns of one second from time 0 with heat rows one tick high; byteAt gives row r of column c.
FlowSeries heat(int columns, int height, const std::function<int(int c, int r)> &byteAt, const QJsonArray &bars = {})
{
    QJsonArray cells;
    for (int c = 0; c < columns; ++c) {
        QByteArray bytes(height, '\0');
        for (int r = 0; r < height; ++r)
            bytes[r] = char(byteAt(c, r));
        cells.append(QJsonArray{c * 1000, 0, QString::fromLatin1(bytes.toBase64())});
    }
    FlowSeries series;
    series.applyV2(QJsonObject{{QStringLiteral("timeframe"), 1000},
                               {QStringLiteral("group"), 10},
                               {QStringLiteral("from"), 0},
                               {QStringLiteral("bars"), bars},
                               {QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), 1000},
                                                                    {QStringLiteral("group"), 1},
                                                                    {QStringLiteral("columns"), cells}}}},
                   true);
    return series;
}

// Nine quiet rows of byte 10 under row 9, which carries wall(c).
FlowSeries oneRow(int columns, const std::function<int(int c)> &wall, const QJsonArray &bars = {})
{
    return heat(columns, 10, [&wall](int c, int r) { return r == 9 ? wall(c) : 10; }, bars);
}

auto window(const FlowSeries &series)
{
    return flowLastingWalls(series, 0, 1000000000);
}
} // namespace

class FlowLastingWallsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aThinWindowHasNone()
    {
        const auto three = window(heat(3, 100, [](int, int) { return 200; }));
        QVERIFY(std::isinf(three.first));
        QVERIFY(three.second.isEmpty());
        // Four columns with 199 bytes of liquidity among them.
        const auto sparse = window(heat(4, 100, [](int c, int r) { return c * 100 + r < 199 ? 200 : 0; }));
        QVERIFY(std::isinf(sparse.first));
        QVERIFY(!std::isinf(window(heat(4, 100, [](int c, int r) { return c * 100 + r < 200 ? 200 : 0; })).first));
    }

    void theCut_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("cut");
        // 97 of 100 rows at the low byte, 3 at the high one.
        QTest::newRow("most bytes low: the median plus 22") << 10 << 20 << 32;
        QTest::newRow("the 98th percentile above that") << 10 << 100 << 100;
        QTest::newRow("never past 255") << 250 << 250 << 255;
    }

    void theCut()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, cut);
        const auto found = window(heat(5, 100, [low, high](int, int r) { return r < 97 ? low : high; }));
        QCOMPARE(found.first, flowHeatXau(cut));
    }

    void aWallLastsAMinute_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("walls");
        QTest::newRow("59 seconds") << 59 << 0;
        QTest::newRow("60 seconds") << 60 << 1;
    }

    void aWallLastsAMinute()
    {
        QFETCH(int, columns);
        QFETCH(int, walls);
        // One quiet column after the wall, so the window is the same length both times.
        const auto found = window(oneRow(61, [columns](int c) { return c < columns ? 200 : 10; }));
        QCOMPARE(found.second.size(), walls);
        if (walls) {
            const FlowLastingWall &wall = found.second.first();
            QCOMPARE(wall.start, 0);
            QCOMPARE(wall.end, 60000);
            QCOMPARE(wall.price, 9.5);
            QCOMPARE(wall.size, flowHeatXau(200));
            QVERIFY(wall.active); // seen in the second-last column
            QVERIFY(!wall.touched);
        }
    }

    void weakBytesKeepAWallOpenWithoutExtendingIt()
    {
        // Row 9 holds 200 for 70 s, then 5 for 10 s, then 200 again. Price trades at it just
        // before the first wall's end.
        const QJsonArray bars{QJsonObject{{QStringLiteral("at"), 69000}, {QStringLiteral("open"), 10},
                                          {QStringLiteral("high"), 12}, {QStringLiteral("low"), 9}, {QStringLiteral("close"), 11}}};
        const auto found = window(oneRow(160, [](int c) { return c < 70 || c >= 80 ? 200 : 5; }, bars));
        QCOMPARE(found.second.size(), 2);
        const FlowLastingWall &later = found.second.at(0);
        const FlowLastingWall &first = found.second.at(1);
        QCOMPARE(first.start, 0);
        QCOMPARE(first.end, 70000); // the weak bytes did not lengthen it
        QVERIFY(!first.active);
        QVERIFY(first.touched);
        QCOMPARE(later.start, 80000);
        QCOMPARE(later.end, 160000);
        QVERIFY(later.active);
        QVERIFY(!later.touched);
    }

    void aGapOfOverTwoSpansStartsANewWall_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("walls");
        QTest::newRow("two spans bridge") << 1 << 1;
        QTest::newRow("three spans split") << 3 << 2;
    }

    void aGapOfOverTwoSpansStartsANewWall()
    {
        QFETCH(int, gap);
        QFETCH(int, walls);
        // Empty columns between: no byte, so nothing closes the wall until the next byte comes.
        const auto found = window(oneRow(160, [gap](int c) { return c >= 70 && c < 70 + gap ? 0 : 200; }));
        QCOMPARE(found.second.size(), walls);
        qint64 earliest = found.second.first().start;
        for (const FlowLastingWall &wall : found.second)
            earliest = std::min(earliest, wall.start);
        QCOMPARE(earliest, 0);
    }

    void theLargestThirtyFourRemain()
    {
        // 2000 quiet rows and 40 walls of rising strength above them.
        const auto found = window(heat(61, 2040, [](int, int r) { return r < 2000 ? 10 : 100 + (r - 2000); }));
        QCOMPARE(found.second.size(), 34);
        QCOMPARE(found.second.first().price, 2039.5);
        double lowest = 1e9;
        for (const FlowLastingWall &wall : found.second)
            lowest = std::min(lowest, wall.price);
        QCOMPARE(lowest, 2006.5);
    }
};

DEZ_TEST_GUILESS_MAIN(FlowLastingWallsTest)
#include "flow_lasting_walls_test.moc"
