/*
 * Checks chart geometry, bar widths, strong-level matching and visible time spans against fixed
 * numbers. Helpers turn a few bars into a FlowSeries and a size into layout inputs; a test then
 * adjusts single inputs, calls FlowLayout::compute and compares the bands, price range or mapping
 * it returns. The later tests call the free functions with settings or JSON directly. No state
 * passes from one test to the next.
 */
#include "kelvaro_workspace/core/order_flow/flow_layout.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez::flow;

namespace {
QJsonObject bar(qint64 at, double low, double high, double close)
{
    return QJsonObject{{QStringLiteral("at"), at},     {QStringLiteral("open"), close}, {QStringLiteral("high"), high},
                       {QStringLiteral("low"), low}, {QStringLiteral("close"), close}};
}

// The bars go through applyV2 as one snapshot, by default with a timeframe of 1000 ms and rows of
// 10 ticks. The margins expected below rest on that group: two rows are 20 ticks.
FlowSeries seriesOf(const QJsonArray &bars, qint64 timeframe = 1000, qint64 group = 10)
{
    FlowSeries series;
    series.applyV2(QJsonObject{{QStringLiteral("timeframe"), timeframe},
                               {QStringLiteral("group"), group},
                               {QStringLiteral("at"), 0},
                               {QStringLiteral("from"), 0},
                               {QStringLiteral("bars"), bars}},
                   true);
    return series;
}

// Whatever is not set here keeps the default of Inputs: not compact, no rows mode, nothing to fit,
// offset 0 and stretch 1. The right edge is a time in the same unit as the bars.
FlowLayout::Inputs inputs(QSizeF size, double barWidth, qint64 right)
{
    FlowLayout::Inputs in;
    in.size = size;
    in.barWidth = barWidth;
    in.right = right;
    return in;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the rows for the slot of
// the same name, and its column names and types must match the QFETCH calls there.
class FlowLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bandsAroundThePlot_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("barWidth");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QRectF>("plot");
        QTest::addColumn<double>("footer");
        // The plot loses the 64 px price column, the 18 px time strip and the footer: 1064 - 64 =
        // 1000 wide and 400 - 18 - 58 = 324 high. With the 30 px footer 352 remain, with none 382.
        QTest::newRow("wide bar, tall footer") << QSizeF(1064, 400) << 96.0 << false << QRectF(0, 0, 1000, 324) << 58.0;
        QTest::newRow("narrow bar, short footer") << QSizeF(1064, 400) << 40.0 << false << QRectF(0, 0, 1000, 352) << 30.0;
        QTest::newRow("300 px high has no footer") << QSizeF(1064, 300) << 96.0 << false << QRectF(0, 0, 1000, 282) << 0.0;
        QTest::newRow("compact has no footer") << QSizeF(1064, 400) << 96.0 << true << QRectF(0, 0, 1000, 382) << 0.0;
        // 90 - 64 would leave 26 px, so the plot is held at its minimum of 40.
        QTest::newRow("90 px wide keeps 40 px") << QSizeF(90, 400) << 96.0 << false << QRectF(0, 0, 40, 324) << 58.0;
    }
    void bandsAroundThePlot()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, barWidth);
        QFETCH(bool, compact);
        QFETCH(QRectF, plot);
        QFETCH(double, footer);
        FlowLayout::Inputs in = inputs(size, barWidth, 10000);
        in.compact = compact;
        const FlowLayout layout = FlowLayout::compute(in, seriesOf({}), FlowSettings());
        QCOMPARE(layout.plot, plot);
        QCOMPARE(layout.footer.height(), footer);
        // The time strip lies between plot and footer, and the position holds even for a footer of
        // height 0. QRectF::bottom() is exactly top plus height, unlike QRect::bottom().
        QCOMPARE(layout.footer.top(), plot.bottom() + 18);
        QCOMPARE(layout.viewport.right, plot.width());
    }

    void rangeWithoutPricedBars()
    {
        FlowLayout::Inputs in = inputs(QSizeF(1064, 400), 96, 100000);
        // Nothing priced at all: -100..100 before the margin of two rows of 10 ticks.
        FlowLayout empty = FlowLayout::compute(in, seriesOf({}), FlowSettings());
        QCOMPARE(empty.low, -120.0);
        QCOMPARE(empty.high, 120.0);
        // The window lies after the last trade: the newest priced bar's range is widened by 100.
        const FlowLayout after = FlowLayout::compute(in, seriesOf({bar(1000, 500, 520, 510)}), FlowSettings());
        // Widening comes first, the margin second: 500 - 100 - 20 and 520 + 100 + 20. The margin
        // is two rows because 8 percent of the widened 220 ticks is only 17.6.
        QCOMPARE(after.low, 380.0);
        QCOMPARE(after.high, 640.0);
    }

    void nearPricesWidenTheRange_data()
    {
        QTest::addColumn<double>("wall");
        QTest::addColumn<bool>("rowsMode");
        QTest::addColumn<double>("hi");
        // The bar spans 1000..1020. A price at 1050 is near enough to become the new top; one at
        // 1220 is left out, so a distant price cannot squash the bars.
        QTest::newRow("30 ticks above") << 1050.0 << false << 1050.0;
        QTest::newRow("200 ticks away") << 1220.0 << false << 1020.0;
        QTest::newRow("rows mode ignores it") << 1050.0 << true << 1020.0;
    }
    void nearPricesWidenTheRange()
    {
        QFETCH(double, wall);
        QFETCH(bool, rowsMode);
        QFETCH(double, hi);
        FlowLayout::Inputs in = inputs(QSizeF(1064, 400), 96, 2000);
        in.rowsMode = rowsMode;
        const FlowSeries series = seriesOf({bar(1000, 1000, 1020, 1010)});
        const FlowLayout plain = FlowLayout::compute(in, series, FlowSettings());
        in.fit = {wall};
        const FlowLayout layout = FlowLayout::compute(in, series, FlowSettings());
        if (rowsMode) {
            QCOMPARE(layout.low, plain.low);
            QCOMPARE(layout.high, plain.high);
            return;
        }
        // The larger of two rows and 8 percent of the span. Two rows win in both cases that get
        // here: spans of 50 and 20 ticks give only 4 and 1.6, so the ranges are 980..1070 and
        // 980..1040.
        const double pad = std::max(20.0, (hi - 1000) * 0.08);
        QCOMPARE(layout.high, hi + pad);
        QCOMPARE(layout.low, 1000 - pad);
    }

    void rowsFollowTheLiveClose_data()
    {
        QTest::addColumn<double>("closeAbove");
        QTest::addColumn<qint64>("right");
        QTest::addColumn<bool>("moves");
        // The range reaches 250 ticks either side of its centre, so a close 220 away recentres the
        // view before it would leave the range, while one 200 away leaves it still.
        QTest::newRow("220 ticks above moves the centre") << 220.0 << qint64(5000) << true;
        QTest::newRow("200 ticks above does not") << 200.0 << qint64(5000) << false;
        // The window ends at 1000, before the newest bar at 5000, so the live close must not pull
        // the view away from the older bars.
        QTest::newRow("pinned to older bars never moves") << 220.0 << qint64(1000) << false;
    }
    void rowsFollowTheLiveClose()
    {
        QFETCH(double, closeAbove);
        QFETCH(qint64, right);
        QFETCH(bool, moves);
        // 776 px less the 58 px footer and the 18 px time strip leaves a 700 px plot; the bars span
        // 1000..1010 around a centre of 1005 while the newest close lies far above.
        const QJsonArray bars{QJsonValue(bar(1000, 1000, 1010, 1005)), QJsonValue(bar(5000, 1000, 1010, 1005 + closeAbove))};
        FlowLayout::Inputs in = inputs(QSizeF(1064, 776), 96, right);
        in.rowsMode = true;
        FlowSeries series = seriesOf(bars);
        const FlowLayout layout = FlowLayout::compute(in, series, FlowSettings());
        QCOMPARE(layout.plot.height(), 700.0);
        // Rows mode takes its zoom from the plot height, not from the 10 ticks the bars span: 500
        // ticks are 50 rows of 10, each 14 px high on 700 px.
        QCOMPARE(layout.high - layout.low, 500.0);
        const double centre = (layout.high + layout.low) / 2;
        if (moves)
            QCOMPARE(centre, 1005 + closeAbove);
        else
            QCOMPARE(centre, 1005.0);
    }

    void pricesAndPixelsMapBothWays()
    {
        FlowLayout::Inputs in = inputs(QSizeF(1064, 400), 96, 2000);
        const FlowSeries series = seriesOf({bar(1000, 1000, 1100, 1050)});
        const FlowLayout layout = FlowLayout::compute(in, series, FlowSettings());
        QCOMPARE(layout.y(layout.low), layout.plot.bottom());
        QCOMPARE(layout.y(layout.high), layout.plot.top());
        // 2000 lies outside the range of 980..1120, so the mapping has to continue in a straight
        // line past the plot instead of clamping.
        for (double p : {1000.0, 1033.25, 2000.0})
            QCOMPARE(layout.priceAt(layout.y(p)), p);

        // Stretch scales the span about its middle: 140 ticks become 280, from 910 to 1190. The
        // two ends add up to twice the centre, so an equal sum shows that the centre stayed at
        // 1050.
        in.stretch = 2;
        const FlowLayout stretched = FlowLayout::compute(in, series, FlowSettings());
        QCOMPARE(stretched.high - stretched.low, 2 * (layout.high - layout.low));
        QCOMPARE(stretched.high + stretched.low, layout.high + layout.low);
        // Stretch is reset so that the pan is measured alone. An offset of 162 px, half the plot,
        // raises the low by half the range, from 980 to 1050.
        in.stretch = 1;
        in.offset = layout.plot.height() / 2;
        const FlowLayout panned = FlowLayout::compute(in, series, FlowSettings());
        QCOMPARE(panned.low, layout.low + (layout.high - layout.low) / 2);
    }

    void barWidthStaysInAValidRange_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("plotWidth");
        QTest::addColumn<double>("width");
        QTest::newRow("default footprint") << QStringLiteral("footprint") << 96.0 << 1000.0 << 96.0;
        QTest::newRow("default shrinks when narrow") << QStringLiteral("footprint") << 96.0 << 500.0 << 68.0;
        QTest::newRow("heat default shrinks") << QStringLiteral("heatmap") << 10.0 << 500.0 << 7.0;
        // Only the exact default shrinks: 96 became 68 at this plot width, while 97 counts as
        // chosen and is kept.
        QTest::newRow("chosen width stays") << QStringLiteral("footprint") << 97.0 << 500.0 << 97.0;
        QTest::newRow("upper bound") << QStringLiteral("footprint") << 500.0 << 1000.0 << 240.0;
        QTest::newRow("lower bound") << QStringLiteral("heatmap") << 1.0 << 2800.0 << 10.0;
        // The lower bound grows with the plot, which is how a stored 10 ends at 240. It has to
        // stop at the upper bound, or the range would be left without a valid width.
        QTest::newRow("very wide plot keeps the upper bound") << QStringLiteral("heatmap") << 10.0 << 100000.0 << 240.0;
    }
    void barWidthStaysInAValidRange()
    {
        QFETCH(QString, mode);
        QFETCH(double, stored);
        QFETCH(double, plotWidth);
        QFETCH(double, width);
        FlowSettings settings;
        settings.mode = mode;
        settings.setWidthFor(mode, stored);
        QCOMPARE(flowBarWidthFor(plotWidth, settings), width);
    }

    void fixedRangeFillsThePlot()
    {
        FlowSettings settings;
        settings.timeframe = 1000;
        // 10000 ms hold ten bars of 1000 ms, so each gets 100 of the 1000 px. A range of one bar
        // would give it all 900 px, but the result stops at 300, which is still above the 240 px
        // bound of stored widths.
        QCOMPARE(flowBarWidthFor(1000, settings, std::pair{0.0, 10000.0}), 100.0);
        QCOMPARE(flowBarWidthFor(900, settings, std::pair{0.0, 1000.0}), 300.0);
    }

    void strongLevelSelection_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QList<qint64>>("levels");
        QTest::addColumn<qint64>("chart");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("covered");
        QTest::addColumn<bool>("matches");
        const QList<qint64> intraday{900000, 3600000};
        QTest::newRow("intraday covering both") << QStringLiteral("Intraday") << intraday << qint64(60000)
                                                << QStringLiteral("intraday") << QList<int>{900, 3600} << true;
        // Levels are in milliseconds and coverage in seconds, so 900000 pairs with 900. The two
        // sets have to be equal: the extra 300 alone breaks the match.
        QTest::newRow("one coverage too many") << QStringLiteral("Intraday") << intraday << qint64(60000)
                                               << QStringLiteral("intraday") << QList<int>{300, 900, 3600} << false;
        QTest::newRow("other style") << QStringLiteral("Intraday") << intraday << qint64(60000)
                                     << QStringLiteral("scalping") << QList<int>{900, 3600} << false;
        // The 300000 ms level is finer than the 900000 ms chart and drops out of the selection, so
        // coverage of 900 alone is complete.
        QTest::newRow("level below the chart timeframe") << QStringLiteral("Scalping") << QList<qint64>{300000, 900000}
                                                         << qint64(900000) << QStringLiteral("scalping")
                                                         << QList<int>{900} << true;
    }
    void strongLevelSelection()
    {
        QFETCH(QString, preset);
        QFETCH(QList<qint64>, levels);
        QFETCH(qint64, chart);
        QFETCH(QString, mode);
        QFETCH(QList<int>, covered);
        QFETCH(bool, matches);
        FlowSettings settings;
        settings.preset = preset;
        settings.levelTimeframes = levels;
        FlowStrongContext context;
        context.state = QStringLiteral("ready");
        context.mode = mode;
        for (int s : covered)
            context.coverage.append(FlowLevelCoverage{s, 100, QStringLiteral("ready")});
        QCOMPARE(flowLevelSelectionMatches(context, QJsonObject{{QStringLiteral("timeframe"), chart}}, settings), matches);
    }

    void visibleTimeRange()
    {
        const QJsonObject three{{QStringLiteral("timeframe"), 5000},
                                {QStringLiteral("bars"), QJsonArray{QJsonValue(QJsonObject{{QStringLiteral("at"), 0}}),
                                                                    QJsonValue(QJsonObject{{QStringLiteral("at"), 5000}}),
                                                                    QJsonValue(QJsonObject{{QStringLiteral("at"), 10000}})}}};
        QCOMPARE(flowVisibleTimeRange(three, 2), std::optional(std::pair{5000.0, 15000.0}));
        // A count beyond the three bars is cut to what exists, and the count of 0 below still
        // yields the newest bar.
        QCOMPARE(flowVisibleTimeRange(three, 10), std::optional(std::pair{0.0, 15000.0}));
        QCOMPARE(flowVisibleTimeRange(three), std::optional(std::pair{0.0, 15000.0}));
        QCOMPARE(flowVisibleTimeRange(three, 0), std::optional(std::pair{10000.0, 15000.0}));
        const QJsonObject one{{QStringLiteral("timeframe"), 5000},
                              {QStringLiteral("bars"), QJsonArray{QJsonValue(QJsonObject{{QStringLiteral("at"), 0}})}}};
        QCOMPARE(flowVisibleTimeRange(one, 2), std::optional(std::pair{0.0, 5000.0}));
        QCOMPARE(flowVisibleTimeRange(QJsonObject{{QStringLiteral("bars"), QJsonArray()}}), std::nullopt);
        QCOMPARE(flowVisibleTimeRange(std::nullopt), std::nullopt);
    }
};

DEZ_TEST_GUILESS_MAIN(FlowLayoutTest)
#include "flow_layout_test.moc"
