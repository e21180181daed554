/*
 * Checks the zone memory by feeding hand-made levels through remember() and comparing the areas
 * that come out, then checks names and the search around a hunt from data tables. The helpers fill
 * in just the fields these tests need. Expected areas are compared as whole structs, so each field
 * counts.
 */
#include "kelvaro_workspace/core/order_flow/flow_zone_memory.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez::flow;

namespace {
FlowStrongLevel level(const QString &id, double top, double bottom, bool bull, double confirmedAt = 1000,
                      int timeframeSeconds = 900)
{
    FlowStrongLevel l;
    l.id = id;
    l.top = top;
    l.bottom = bottom;
    l.bull = bull;
    l.confirmedAt = confirmedAt;
    l.from = confirmedAt;
    l.timeframeSeconds = timeframeSeconds;
    return l;
}

FlowStopZone takenZone(bool high, double extreme)
{
    FlowStopZone z;
    z.high = high;
    z.extreme = extreme;
    z.huntedAt = 3;
    return z;
}
} // namespace

class FlowZoneMemoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void areasOutliveTheirLevelsAndKeepTheirFirstConfirmation()
    {
        FlowZoneMemory memory;
        // The confirmation 999.6 is rounded, not cut, which is why 1000 is expected below.
        memory.remember({level(QStringLiteral("a"), 120, 100, true, 999.6), level(QStringLiteral("b"), 220, 200, false)},
                        5000);
        // Only b comes again, with new prices and a confirmation of 4000. Its prices and seenAt
        // must follow this document while its confirmation stays at 1000, and a must keep seenAt
        // 5000.
        memory.remember({level(QStringLiteral("b"), 225, 205, false, 4000)}, 6000);
        const QList<FlowZoneArea> areas = memory.areas();
        QCOMPARE(areas.size(), 2);
        QCOMPARE(areas.at(0), (FlowZoneArea{120, 100, true, 900, 1000, 5000})); // gone from the documents: kept
        QCOMPARE(areas.at(1), (FlowZoneArea{225, 205, false, 900, 1000, 6000})); // seen again: moved, first confirmation
    }

    void theEarliestAreaFallsOutPast80()
    {
        FlowZoneMemory memory;
        // Ids z0 to z80 make 81 areas, one over the limit, so z0 with top 100 falls out. The first
        // is then z1 with top 101 and the last is z80 with top 180.
        for (int i = 0; i < 81; ++i)
            memory.remember({level(QStringLiteral("z%1").arg(i), 100 + i, 90 + i, true)}, 1000 + i);
        QCOMPARE(memory.size(), 80);
        QCOMPARE(memory.areas().first().top, 101.0);
        QCOMPARE(memory.areas().last().top, 180.0);
        // A level already held keeps its place.
        memory.remember({level(QStringLiteral("z1"), 300, 290, true)}, 2000);
        // z1 took the new top without moving to the end of the list, so being seen again does not
        // protect an area from being the next to fall out.
        QCOMPARE(memory.areas().first().top, 300.0);
    }

    void names_data()
    {
        QTest::addColumn<bool>("bull");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("name");
        QTest::newRow("demand M15") << true << 900 << QStringLiteral("demand M15");
        QTest::newRow("supply H1") << false << 3600 << QStringLiteral("supply H1");
        QTest::newRow("supply M5") << false << 300 << QStringLiteral("supply M5");
    }

    void names()
    {
        QFETCH(bool, bull);
        QFETCH(int, seconds);
        QFETCH(QString, name);
        QCOMPARE((FlowZoneArea{1, 0, bull, seconds, 0, 0}.name()), name);
    }

    void theAreaAroundAHunt_data()
    {
        QTest::addColumn<bool>("high");
        QTest::addColumn<double>("extreme");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("area"); // index into the areas, -1 for none
        // Areas: demand 200..300 (margin 15), supply 200..300 (margin 15), supply 500..520 (margin 10).
        QTest::newRow("a high never matches demand") << true << 250.0 << qint64(2000) << 1;
        QTest::newRow("a low matches demand") << false << 250.0 << qint64(2000) << 0;
        QTest::newRow("15 above a 100-unit area") << true << 315.0 << qint64(2000) << 1;
        QTest::newRow("16 above a 100-unit area") << true << 316.0 << qint64(2000) << -1;
        // 15% of 20 is 3, so the minimum of 10 decides: 500 - 10 = 490 is still inside and 489 is
        // not.
        QTest::newRow("10 below a 20-unit area") << true << 490.0 << qint64(2000) << 2;
        QTest::newRow("11 below a 20-unit area") << true << 489.0 << qint64(2000) << -1;
        QTest::newRow("before the confirmation") << true << 250.0 << qint64(999) << -1;
        QTest::newRow("after the area was last seen") << true << 250.0 << qint64(5001) << -1;
        QTest::newRow("at both ends of its time") << true << 250.0 << qint64(5000) << 1;
    }

    void theAreaAroundAHunt()
    {
        QFETCH(bool, high);
        QFETCH(double, extreme);
        QFETCH(qint64, at);
        QFETCH(int, area);
        const QList<FlowZoneArea> areas{{300, 200, true, 900, 1000, 5000},
                                        {300, 200, false, 900, 1000, 5000},
                                        {520, 500, false, 900, 1000, 5000}};
        const auto found = flowAreaAround(areas, takenZone(high, extreme), at);
        // The expected index -1 means no area; the struct is compared only when one was found, so
        // that an empty optional is never dereferenced.
        QCOMPARE(found.has_value(), area >= 0);
        if (found)
            QCOMPARE(*found, areas.at(area));
    }
};

DEZ_TEST_GUILESS_MAIN(FlowZoneMemoryTest)
#include "flow_zone_memory_test.moc"
