/*
 * Checks the volume profile with small grids whose rows can be worked out by hand. The value area
 * tests give one volume per row and read back the band; others cover the split of a bar over rows,
 * the choice of the grid, and ranges that hold no bar or no volume. The refusal table runs each
 * bad input through a helper that turns the exception into its sentence, so a row fails both when
 * nothing is thrown and when the wrong rule answers.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_volume_profile.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/native_chart/studies/native_study_failures.h"

#include <QtTest>

#include <limits>
#include <vector>

// Lets the refusal table hold a vector of bars as a column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::vector<dez::Bar>)

using namespace dez;
using namespace dez::chart;

namespace {

Bar bar(double time, double open, double high, double low, double close, double volume)
{
    return Bar{time, open, high, low, close, volume};
}

// One bar per row, each sitting inside its row of a grid from 0 to the row count.
std::vector<Bar> rowsOf(const QList<double> &volumes)
{
    // These bars have no range, so each gives its whole volume to one row and nothing is split.
    // Their times run from 0 to the number of volumes, which must stay inside the range the test
    // asks for.
    std::vector<Bar> bars;
    for (int i = 0; i < volumes.size(); ++i)
        bars.push_back(bar(i, i + 0.5, i + 0.5, i + 0.5, i + 0.5, volumes[i]));
    // The grid spans 0 to n: one bar touching both ends carries no volume.
    bars.push_back(bar(volumes.size(), 0.5, volumes.size(), 0, 0.5, 0));
    return bars;
}

QString failure(std::span<const Bar> bars, qint64 start, qint64 end, int rows, double area,
                std::optional<double> step = std::nullopt)
{
    // An accepted input gives an empty string, so it can't match an expected sentence. Other
    // exceptions are not caught and reach the test.
    try {
        NativeVolumeProfile::calculate(bars, start, end, rows, area, NativeVolumeKind::chart, step);
    } catch (const NativeStudyArgumentError &error) {
        return error.sentence();
    }
    return {};
}

} // namespace

class NativeVolumeProfileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theValueAreaGrowsFromThePointOfControl_data()
    {
        QTest::addColumn<QList<double>>("volumes");
        QTest::addColumn<double>("area");
        QTest::addColumn<int>("poc");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        // The total is 15 and the target 10.5. From 5 the band takes 3 and then 2 for 10; the next
        // 4 would make 14, so row 4 stays out and the band ends below its target.
        QTest::newRow("an overshooting neighbour ends it") << QList<double>{1, 5, 3, 2, 4} << 0.7 << 1 << 1 << 3;
        // The tie here is for the point of control: rows 0 and 2 both hold 4. Share 0 keeps the
        // band from growing and hiding which was chosen.
        QTest::newRow("a tie goes to the lower row") << QList<double>{4, 1, 4} << 0.0 << 0 << 0 << 0;
        QTest::newRow("share 0 is the point of control") << QList<double>{1, 5, 3} << 0.0 << 1 << 1 << 1;
        // The target is the full 8. Rows 0 and 2 are both empty, the tie goes up, and row 2 joins
        // with nothing; row 3 then completes the sum, so row 0 is never needed.
        QTest::newRow("share 1 takes an empty row on the way") << QList<double>{0, 5, 0, 3} << 1.0 << 1 << 1 << 3;
        // Up to 10, down to 11, up to 12; the last row below would pass the target.
        QTest::newRow("equal neighbours: up first, then alternating") << QList<double>{1, 1, 9, 1, 1} << 0.99 << 2 << 1 << 4;
    }
    void theValueAreaGrowsFromThePointOfControl()
    {
        QFETCH(QList<double>, volumes);
        QFETCH(double, area);
        QFETCH(int, poc);
        QFETCH(int, low);
        QFETCH(int, high);
        const std::vector<Bar> bars = rowsOf(volumes);
        // As many rows as volumes on a grid from 0 to that number makes each row 1 high, so bar i
        // lands in row i. The kind is set to tick, not the default, to show that it is carried
        // into the result.
        const NativeVolumeProfile p = NativeVolumeProfile::calculate(bars, 0, 100, int(volumes.size()), area,
                                                                     NativeVolumeKind::tick);
        QCOMPARE(p.rows.size(), volumes.size());
        for (int i = 0; i < volumes.size(); ++i)
            QCOMPARE(p.rows[i].volume(), volumes[i]);
        QCOMPARE(p.pointOfControl, std::optional<int>(poc));
        QCOMPARE(p.valueAreaLow, std::optional<int>(low));
        QCOMPARE(p.valueAreaHigh, std::optional<int>(high));
        QCOMPARE(p.kind, NativeVolumeKind::tick);
    }

    // Row 0 gets 2 up from the doji and 4 down, row 1 gets 3 up from the flat bar and 4 down. That
    // is 6 against 7, so the point of control is row 1.
    void volumeSpreadsByOverlapAndSide()
    {
        // Rows 100-102, 102-104; the down bar spans both, the doji counts as up.
        const std::vector<Bar> bars{bar(10, 103, 104, 100, 101, 8), bar(20, 101, 101.5, 100.5, 101, 2),
                                    bar(30, 104, 104, 104, 104, 3), bar(40, 1, 1, 1, 1, 50)};
        // The end at 35 leaves out the bar at 40. Counted, its price of 1 would stretch the grid
        // far below 100 and its volume of 50 would outweigh the rest.
        const NativeVolumeProfile p = NativeVolumeProfile::calculate(bars, 0, 35, 2, 0.7, NativeVolumeKind::chart);
        QCOMPARE(p.rows.size(), 2);
        QCOMPARE(p.rows[0], (NativeProfileRow{100, 102, 2, 4}));
        QCOMPARE(p.rows[1], (NativeProfileRow{102, 104, 3, 4})); // a flat bar on the top goes to the last row
        QCOMPARE(p.total(), 13.0);
        QCOMPARE(p.pointOfControl, std::optional<int>(1));
        QCOMPARE(p.start, 0);
        QCOMPARE(p.end, 35);
    }

    // Neither the 24 rows nor the step of 0.5 applies when the highest and lowest price are the
    // same.
    void oneSinglePriceIsOneRow()
    {
        const std::vector<Bar> bars{bar(1, 5, 5, 5, 5, 2), bar(2, 5, 5, 5, 5, 3)};
        const NativeVolumeProfile p = NativeVolumeProfile::calculate(bars, 0, 10, 24, 0.7, NativeVolumeKind::chart, 0.5);
        // The row runs from price 5 to price 5, and its up volume is 2 + 3, since a close equal to
        // the open counts as up.
        QCOMPARE(p.rows, (QList<NativeProfileRow>{NativeProfileRow{5, 5, 5, 0}}));
        QCOMPARE(p.pointOfControl, std::optional<int>(0));
        QCOMPARE(p.valueAreaHigh, std::optional<int>(0));
    }

    void rowsAlignToTheStep()
    {
        // The low of 10.2 is 20.4 steps and goes down to 20, the high of 11.9 is 23.8 steps and
        // goes up to 24. The 4 rows between them replace the 3 that are asked for.
        const std::vector<Bar> bars{bar(1, 10.3, 11.9, 10.2, 11.1, 1)};
        const NativeVolumeProfile p = NativeVolumeProfile::calculate(bars, 0, 10, 3, 0.7, NativeVolumeKind::chart, 0.5);
        QCOMPARE(p.rows.size(), 4); // 10.0 to 12.0 in steps of 0.5
        QCOMPARE(p.rows.first().low, 10.0);
        QCOMPARE(p.rows.last().high, 12.0);
    }

    void emptyRangesAndSilentBars()
    {
        const std::vector<Bar> bars{bar(1, 1, 2, 1, 2, 0), bar(2, 2, 3, 2, 3, 0)};
        // Both bars are earlier than 5, so there are no prices to build a grid from.
        const NativeVolumeProfile none = NativeVolumeProfile::calculate(bars, 5, 9, 10, 0.7, NativeVolumeKind::chart);
        QVERIFY(none.rows.isEmpty());
        QVERIFY(!none.pointOfControl);
        // Here the bars are in the range but carry no volume: the grid of 10 rows stays, while the
        // point of control and the value area are unset.
        const NativeVolumeProfile silent = NativeVolumeProfile::calculate(bars, 0, 9, 10, 0.7, NativeVolumeKind::chart);
        QCOMPARE(silent.rows.size(), 10);
        QCOMPARE(silent.total(), 0.0);
        QVERIFY(!silent.pointOfControl && !silent.valueAreaLow && !silent.valueAreaHigh);
    }

    void refusesWhatBreaksTheRules_data()
    {
        QTest::addColumn<std::vector<Bar>>("bars");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("area");
        QTest::addColumn<double>("step"); // 0: none
        QTest::addColumn<QString>("sentence");
        // Sound bars for the rows about arguments, so that only the argument can be at fault.
        const std::vector<Bar> good{bar(1, 1, 2, 1, 2, 1), bar(2, 2, 3, 2, 3, 1)};
        const QString range = QStringLiteral("Bounded ordered profile range and rows required");
        const QString bad = QStringLiteral("Finite unique ordered OHLCV bars required");
        constexpr double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("no rows") << good << 0LL << 9LL << 0 << 0.7 << 0.0 << range;
        QTest::newRow("501 rows") << good << 0LL << 9LL << 501 << 0.7 << 0.0 << range;
        QTest::newRow("a share above 1") << good << 0LL << 9LL << 10 << 1.01 << 0.0 << range;
        QTest::newRow("start after end") << good << 9LL << 0LL << 10 << 0.7 << 0.0 << range;
        QTest::newRow("a negative step") << good << 0LL << 9LL << 10 << 0.7 << -1.0 << range;
        // The bars out of order are at 2 and 1, long before the range starts at 40, and the bar
        // inside it is sound. The row fails if only bars in the range are checked.
        QTest::newRow("an unordered bar before the range")
            << std::vector<Bar>{bar(2, 1, 2, 1, 2, 1), bar(1, 1, 2, 1, 2, 1), bar(50, 1, 2, 1, 2, 1)} << 40LL << 60LL
            << 10 << 0.7 << 0.0 << bad;
        QTest::newRow("a high below the close") << std::vector<Bar>{bar(1, 1, 1.5, 1, 2, 1)} << 0LL << 9LL << 10 << 0.7
                                                << 0.0 << bad;
        QTest::newRow("negative volume") << std::vector<Bar>{bar(1, 1, 2, 1, 2, -1)} << 0LL << 9LL << 10 << 0.7 << 0.0 << bad;
        // An infinite high is above the open and close, so only the check for finite numbers can
        // refuse it.
        QTest::newRow("an endless price") << std::vector<Bar>{bar(1, 1, inf, 1, 2, 1)} << 0LL << 9LL << 10 << 0.7 << 0.0 << bad;
        // A span of 1000 in steps of 0.01 asks for 100000 rows, well past the limit of 500.
        QTest::newRow("a step of 100000 rows") << std::vector<Bar>{bar(1, 1, 1001, 1, 2, 1)} << 0LL << 9LL << 10 << 0.7
                                               << 0.01 << QStringLiteral("Use a larger row price increment; maximum 500 rows.");
        // Each volume is finite, but together they pass the largest double, about 1.8e308.
        QTest::newRow("volume past the numeric range")
            << std::vector<Bar>{bar(1, 1, 2, 1, 2, 1e308), bar(2, 1, 2, 1, 2, 1e308)} << 0LL << 9LL << 1 << 0.7 << 0.0
            << QStringLiteral("Volume exceeds numeric range");
    }
    void refusesWhatBreaksTheRules()
    {
        QFETCH(std::vector<Bar>, bars);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(int, rows);
        QFETCH(double, area);
        QFETCH(double, step);
        QFETCH(QString, sentence);
        // A step of 0 in the table means none is given, while a negative one must be passed on so
        // that the calculation can refuse it.
        QCOMPARE(failure(bars, start, end, rows, area, step > 0 || step < 0 ? std::optional<double>(step) : std::nullopt),
                 sentence);
    }
};

DEZ_TEST_MAIN(NativeVolumeProfileTest)
#include "native_volume_profile_test.moc"
