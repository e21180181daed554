/*
 * Builds study panes and crosshairs over 40 synthetic bars, ten of them visible, and checks their
 * results without a window. The fixture owns the camera that the panes, the crosshairs and the
 * expected geometry share, so expected pixel positions come from the same view as the tested ones.
 * Value tests call the range, scale, badge and label methods directly. Drawing tests paint into a
 * recording device and inspect the calls it collected, such as lines of a given pen width or the
 * texts drawn.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_pane_painters.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Prices are the same in every bar, so they don't depend on which bars are in view; just the time
// moves on, by 300 per bar.
QList<Bar> paneBars(int count)
{
    QList<Bar> bars;
    for (int i = 0; i < count; ++i)
        bars.append(Bar{1700000100 + 300.0 * i, 10, 12, 9, 11, 1});
    return bars;
}

NativePlotAppearance plotLook(NativePlotType type)
{
    NativePlotAppearance::Fields f;
    f.type = type;
    return NativePlotAppearance(f);
}

// One plot name keys the look, the series and the offset, so the three belong to the same plot.
// The instance starts without a result and gets it once the maps are filled.
chart::NativeStudyInstance study(const QString &name, const QString &plot, std::vector<double> values,
                                 NativePlotType type = NativePlotType::line, int offset = 0)
{
    chart::NativeStudyInstance out{
        chart::NativeStudyConfiguration(QStringLiteral("s1"), name, {}, {{plot, plotLook(type)}}), std::nullopt,
        std::nullopt, false, std::nullopt};
    chart::NativeStudyMap<chart::NativeSeries> series;
    series.insert(plot, chart::NativeSeries(chart::SeriesView{values.data(), values.size()}));
    chart::NativeStudyMap<int> offsets;
    offsets.insert(plot, offset);
    out.result = chart::NativeStudyResult(name, series, false, false, offsets);
    return out;
}

// The last 10 of 40 bars fill the plot: bars 30 to 39 are visible.
struct PaneFixture {
    NativeView camera;
    PaneFixture() { camera.update(40, 10, 0, false); }
    NativePane pane(chart::NativeStudyInstance s, NativeChartAppearance appearance = NativeChartAppearance())
    {
        // The pane holds a pointer to this fixture's camera, so the fixture has to outlive the
        // panes it hands out.
        return NativePane(std::move(s), paneBars(40), &camera, false, std::move(appearance), 3);
    }
    // The default size equals the one used for recording, so a range asked here and a recorded
    // paint see the same pane.
    NativeViewGeometry geometry(QSizeF size = {600, 160})
    {
        return NativeViewGeometry(paneBars(40), camera, size, NativeChartAppearance(), 3);
    }
};

std::vector<double> ramp(int count, double from)
{
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(from + i);
    return out;
}

QList<RecordedPaint> record(const NativePane &pane, QSize size = QSize(600, 160))
{
    RecordingPaintDevice device(size);
    {
        // The inner scope ends the painter before the calls are read and before the device goes
        // away; a paint device must outlive its active painter.
        QPainter p(&device);
        pane.paint(p, QSizeF(size));
    }
    return device.calls();
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data, and fails the row,
// not the whole slot, when a check fails.
class NativePanePaintersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aHistogramScaleStartsAtZero_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("lower");
        QTest::newRow("histogram") << int(NativePlotType::histogram) << 0.0;
        QTest::newRow("line") << int(NativePlotType::line) << 130.0;
    }
    void aHistogramScaleStartsAtZero()
    {
        // The ramp starts at 100, so visible bars 30 to 39 hold 130 to 139. A line scales to
        // exactly that span, while a histogram reaches down to 0 because its columns grow from
        // there.
        QFETCH(int, type);
        QFETCH(double, lower);
        PaneFixture f;
        const NativePane pane = f.pane(study(QStringLiteral("Average True Range"), QStringLiteral("ATR"), ramp(40, 100),
                                             NativePlotType(type)));
        const std::optional<NativePaneRange> range = pane.range(f.geometry());
        QVERIFY(range);
        QCOMPARE(range->lower, lower);
        QCOMPARE(range->upper, 139.0);
    }

    void onlyTheVisibleWindowWidensTheScale()
    {
        // With an offset of 2, values 28 to 37 belong to the visible bars 30 to 39.
        std::vector<double> values(40, 5.0);
        // Index 27 lands on bar 29 and index 38 on bar 40, one step outside each end of the
        // window. If the offset were ignored or a bound were off by one, 1000 or -1000 would show
        // up in the range.
        values[27] = 1000;
        values[38] = -1000;
        // These two sit on the first and last visible bars, 30 and 39, so both ends of the window
        // must count to get 4 to 6 rather than a flat 5.
        values[28] = 6;
        values[37] = 4;
        values[39] = 50; // off screen, yet the badge shows it
        PaneFixture f;
        const NativePane pane = f.pane(
            study(QStringLiteral("Average True Range"), QStringLiteral("ATR"), values, NativePlotType::line, 2));
        const NativeViewGeometry g = f.geometry();
        QCOMPARE(g.start(), 30);
        const std::optional<NativePaneRange> range = pane.range(g);
        QCOMPARE(range->lower, 4.0);
        QCOMPARE(range->upper, 6.0);
        const QList<NativeChartAxisBadge> badges = pane.badges(g, *range, 160);
        QCOMPARE(badges.size(), qsizetype(1));
        // The badge text has two decimals although the pane is built with a precision of 3.
        QCOMPARE(badges.first().lines.last(), QStringLiteral("50.00"));
        QCOMPARE(badges.first().key, QStringLiteral("ATR"));
        QCOMPARE(badges.first().priority, 0);
    }

    void aFixedRangeKeepsItsScaleAndLevels()
    {
        PaneFixture f;
        std::vector<double> values(40);
        // The visible bars hold 50 to 59, so a range of 0 to 100 can't come from the values
        // themselves.
        for (int i = 0; i < 40; ++i)
            values[std::size_t(i)] = 40 + (i % 20);
        const NativePane pane = f.pane(study(QStringLiteral("Relative Strength Index"), QStringLiteral("RSI"), values));
        const std::optional<NativePaneRange> range = pane.range(f.geometry());
        QCOMPARE(range->lower, 0.0);
        QCOMPARE(range->upper, 100.0);
        // The 30 and 70 levels are dashed: 4 px every 8 px, faint and thin.
        int levelDashes = 0;
        // At one dash every 8 px, a level across 600 px has at most 75 dashes. More than 100
        // therefore needs both levels, and solid levels would give just two lines.
        for (const RecordedPaint &call : record(pane)) {
            if (call.kind == RecordedPaint::Line && qFuzzyCompare(call.pen.widthF(), 0.6))
                ++levelDashes;
        }
        QVERIFY(levelDashes > 2 * 50);
    }

    void theScaleShowsTopMiddleAndBottomAtMost_data()
    {
        QTest::addColumn<int>("labels");
        QTest::addColumn<QStringList>("texts");
        // A single label takes the middle of the range, two take the ends, and more than three
        // still give three.
        QTest::newRow("one") << 1 << QStringList{QStringLiteral("50.0")};
        QTest::newRow("two") << 2 << QStringList{QStringLiteral("100.0"), QStringLiteral("0.0")};
        QTest::newRow("five") << 5 << QStringList{QStringLiteral("100.0"), QStringLiteral("50.0"), QStringLiteral("0.0")};
    }
    void theScaleShowsTopMiddleAndBottomAtMost()
    {
        QFETCH(int, labels);
        QFETCH(QStringList, texts);
        QStringList got;
        for (const auto &value : NativePane::scaleValues({0, 100}, labels))
            got.append(value.second);
        QCOMPARE(got, texts);
    }

    void aStudyWithoutValuesShowsOnlyItsTitle()
    {
        PaneFixture f;
        const NativePane pane =
            f.pane(study(QStringLiteral("Average True Range"), QStringLiteral("ATR"), std::vector<double>(40, kNaN)));
        QVERIFY(!pane.range(f.geometry()));
        const QList<RecordedPaint> calls = record(pane);
        QStringList texts;
        for (const RecordedPaint &call : calls) {
            if (call.kind == RecordedPaint::Text)
                texts.append(call.text);
            // Without a finite value there is no curve to stroke, and the exact text list below
            // also rules out scale texts.
            QVERIFY(call.kind != RecordedPaint::Path);
        }
        QCOMPARE(texts, QStringList{QStringLiteral("Average True Range")});
    }

    void aStudyStillCalculatingIsNamedAfterItsConfiguration()
    {
        PaneFixture f;
        chart::NativeStudyInstance loading = study(QStringLiteral("Average True Range"), QStringLiteral("ATR"), {1});
        // With the result gone, the name must come from the configuration and the series map must
        // be empty.
        loading.result.reset();
        loading.loading = true;
        QCOMPARE(f.pane(loading).study().name(), QStringLiteral("Average True Range"));
        QVERIFY(f.pane(loading).study().series().empty());
    }

    void theCrosshairShowsOnlyOverThePlot_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("shown");
        QTest::newRow("inside") << QPointF(100, 100) << true;
        QTest::newRow("price axis") << QPointF(790, 100) << false;
        QTest::newRow("time strip") << QPointF(100, 490) << false;
        QTest::newRow("left of the plot") << QPointF(-1, 100) << false;
    }
    void theCrosshairShowsOnlyOverThePlot()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, shown);
        PaneFixture f;
        // The crosshair keeps the address of this optional, not its value, so it must live as long
        // as the crosshair.
        const std::optional<QPointF> at = point;
        const NativeCrosshair crosshair(&at, false, NativeChartAppearance(), paneBars(40), &f.camera, 3);
        QCOMPARE(crosshair.labels(QSizeF(800, 500)).has_value(), shown);
        RecordingPaintDevice device(QSize(800, 500));
        {
            QPainter p(&device);
            crosshair.paint(p, QSizeF(800, 500));
        }
        // Labels and painting have to agree: a point off the plot leaves no calls at all, not even
        // a line.
        QCOMPARE(device.calls().isEmpty(), !shown);
    }

    void theCrosshairLabelsStayInsideTheirStrips()
    {
        PaneFixture f;
        std::optional<QPointF> at;
        const NativeCrosshair crosshair(&at, false, NativeChartAppearance(), paneBars(40), &f.camera, 3);
        const NativeViewGeometry g(paneBars(40), f.camera, QSizeF(800, 500), NativeChartAppearance(), 3);
        const double ts = NativeChartAppearance().textSize();
        // The point is set after the crosshair is built, which works because it is read through
        // the pointer at each call. One px from the top and right edges, both labels must be held
        // inside: the price box at 0, the time box 20 text sizes before the plot's right edge.
        at = QPointF(g.plotWidth() - 1, 1);
        const auto labels = crosshair.labels(QSizeF(800, 500));
        QCOMPARE(labels->first.box.top(), 0.0);
        QCOMPARE(labels->first.box.left(), g.axisX() + 2);
        QCOMPARE(labels->second.box.left(), g.plotWidth() - 20 * ts);
        QCOMPARE(labels->second.box.top(), g.plotHeight() + 3);
        QCOMPARE(labels->first.text, g.formatPrice(3, g.price(1)));

        NativeChartAppearance::Settings left;
        left.scalePlacement = QStringLiteral("left");
        const NativeCrosshair onLeft(&at, false, NativeChartAppearance(left), paneBars(40), &f.camera, 3);
        // Both crosshairs watch the same point, so moving it here needs no new object. Plot
        // coordinates start at the plot's left edge, which makes an axis on the left negative.
        at = QPointF(50, 50);
        const auto leftLabels = onLeft.labels(QSizeF(800, 500));
        QVERIFY(leftLabels->first.box.left() < 0); // in the strip left of the plot
    }
};

DEZ_TEST_MAIN(NativePanePaintersTest)
#include "native_pane_painters_test.moc"
