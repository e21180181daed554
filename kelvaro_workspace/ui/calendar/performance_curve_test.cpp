/*
 * Checks the chart of realized results and its painter against values worked out by hand. A helper
 * builds the trades, the chart is driven by mouse events on its plot area or by direct calls, and
 * painting goes to a recording device whose list of calls is examined instead of pixels. The
 * numbers chain together: the trades give the curve, the curve and the width give the place of
 * each point, and the place of the pointer gives the headline and caption that are compared.
 */
#include "kelvaro_workspace/ui/calendar/performance_curve.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {
// The first ten characters of closedAt become the day, so a bare date works as well as a full
// time. Commission is fixed at 0, which leaves profit plus swap as the whole result; passing
// nullopt as swap makes the result incomplete.
Trade trade(const QString &ticket, double profit, const QString &closedAt, std::optional<double> swap = 0.0)
{
    Trade t;
    t.ticket = ticket;
    t.symbol = QStringLiteral("XAUUSD");
    t.day = closedAt.left(10);
    t.closedAt = closedAt;
    t.profit = profit;
    t.commission = 0.0;
    t.swap = swap;
    return t;
}

// The dashed zero line: short segments of length 3 on one height.
int zeroDashes(const PerformanceCurvePainter &painter, QSize size)
{
    RecordingPaintDevice device(size);
    QPainter p(&device);
    painter.paint(p, size);
    // Painting is closed before the recorded calls are read.
    p.end();
    int dashes = 0;
    for (const RecordedPaint &call : device.calls(RecordedPaint::Line)) {
        // Only level strokes of length 3 count, so longer level lines drawn by the same painter
        // are left out. The length is a computed floating-point value and is compared with a
        // tolerance.
        if (qFuzzyCompare(call.line.length(), 3.0) && call.line.dy() == 0)
            ++dashes;
    }
    return dashes;
}
} // namespace

class PerformanceCurveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inspectionReadsOneTrade()
    {
        // Given out of order: the chart orders them by close time.
        EquityChart chart({trade(QStringLiteral("22"), -30, QStringLiteral("2026-03-05T09:15:00")),
                           trade(QStringLiteral("21"), 50, QStringLiteral("2026-03-04T14:05:00")),
                           trade(QStringLiteral("23"), 10, QStringLiteral("2026-03-06"))},
                          QStringLiteral("USD"), QStringLiteral("Month"), false);
        chart.resize(454, 320); // a plot 400 wide, from x = 2
        chart.show();
        QCoreApplication::processEvents();
        // The curve starts at 0 and adds the trades by close time: 50, then 50 - 30 = 20, then 20
        // + 10 = 30. Three trades therefore give four points, and index n belongs to the n-th
        // trade.
        QCOMPARE(chart.curve(), std::optional(QList<double>{0, 50, 20, 30}));
        QCOMPARE(chart.headline(), QStringLiteral("$30.00"));
        QCOMPARE(chart.caption(), QStringLiteral("Cumulative net P&L · Month"));

        // Four points over 400 pixels lie about 133.3 apart, at x = 2, 135.3, 268.7 and 402. So 3
        // is nearest to point 0, 140 to point 1, and 440 is held at the last point, 3.
        QTest::mousePress(chart.chartArea(), Qt::LeftButton, {}, QPoint(3, 90));
        QCOMPARE(chart.inspected(), std::optional(0));
        QCOMPARE(chart.caption(), QStringLiteral("Period starting point"));
        QTest::mouseMove(chart.chartArea(), QPoint(140, 90));
        QCOMPARE(chart.inspected(), std::optional(1));
        QCOMPARE(chart.caption(), QStringLiteral("4 Mar · 14:05 · #21"));
        QCOMPARE(chart.headline(), QStringLiteral("$50.00"));
        QTest::mouseMove(chart.chartArea(), QPoint(440, 90)); // past the end
        QCOMPARE(chart.inspected(), std::optional(3));
        QCOMPARE(chart.caption(), QStringLiteral("6 Mar ·  · #23")); // a close time without its clock
        QTest::mouseRelease(chart.chartArea(), Qt::LeftButton, {}, QPoint(440, 90));
        // Letting go ends the inspection, and the caption goes back to the period.
        QCOMPARE(chart.inspected(), std::nullopt);
        QCOMPARE(chart.caption(), QStringLiteral("Cumulative net P&L · Month"));
    }

    void compactShowsTheHeadlineOnlyWhileInspecting()
    {
        EquityChart chart({trade(QStringLiteral("1"), 12, QStringLiteral("2026-03-04T10:00:00"))}, QStringLiteral("EUR"),
                          QStringLiteral("Week"), true);
        chart.resize(400, 300);
        chart.show();
        QVERIFY(!chart.headlineShown());
        // x = 2 is the starting point, before the one trade, so the headline reads zero although
        // the trade made 12.
        chart.inspect(QPointF(2, 10));
        QVERIFY(chart.headlineShown());
        QCOMPARE(chart.headline(), QStringLiteral("EUR 0.00"));
        // An amount that rounds to zero must not show a minus sign.
        QCOMPARE(chart.cash(-0.004), QStringLiteral("EUR 0.00"));
    }

    void noCurveWithoutEveryResult()
    {
        // One unknown swap leaves the total unknown, so there is no curve at all rather than one
        // with a gap.
        EquityChart chart({trade(QStringLiteral("1"), 12, QStringLiteral("2026-03-04T10:00:00"), std::nullopt)},
                          QStringLiteral("USD"), QStringLiteral("Month"), false);
        // isVisible is true only once the parents are shown too, so the chart has to be shown
        // before the empty text is checked.
        chart.show();
        QCOMPARE(chart.curve(), std::nullopt);
        QCOMPARE(chart.findChild<QWidget *>(QStringLiteral("equity-chart-empty"))->isVisible(), true);
        QCOMPARE(chart.painter().points.size(), 0);
    }

    void paintsTheZeroLineOnlyInsideTheRange()
    {
        PerformanceCurvePainter painter{{0, 12}, Qt::blue, Qt::gray, Qt::darkGray, QString(), std::nullopt};
        QVERIFY(zeroDashes(painter, QSize(454, 180)) > 0);
        // From 100 to 120 even the padded range stays above zero, so no dash may appear.
        painter.points = {100, 120};
        QCOMPARE(zeroDashes(painter, QSize(454, 180)), 0);
        // Equal points: padded by half a unit each way, nothing divides by zero.
        painter.points = {0, 0};
        QCOMPARE(painter.range(), std::make_pair(-0.5, 0.5));
        // Zero is the middle of -0.5 to 0.5 and lands at half of the height, 180 / 2 = 90.
        QCOMPARE(painter.y(0, 180), 90.0);
        // Too narrow or too few points: nothing at all.
        RecordingPaintDevice device(QSize(54, 180));
        QPainter p(&device);
        painter.paint(p, QSizeF(54, 180));
        p.end();
        QVERIFY(device.calls().isEmpty());
    }

    void compactLabels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // One decimal is kept below ten of the unit, as in 1.2K and 4.1M, and dropped from ten on,
        // as in 35K and 920. The sign stays in front.
        QTest::newRow("thousands") << 1234.0 << QStringLiteral("1.2K");
        QTest::newRow("tens of thousands") << -35400.0 << QStringLiteral("-35K");
        QTest::newRow("millions") << 4100000.0 << QStringLiteral("4.1M");
        QTest::newRow("hundreds") << 920.4 << QStringLiteral("920");
        QTest::newRow("a fraction") << -0.5 << QStringLiteral("-0.5");
    }
    void compactLabels()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(compactNumber(value), text);
    }
};

DEZ_TEST_MAIN(PerformanceCurveTest)
#include "performance_curve_test.moc"
