/*
 * Checks that NativeViewGeometry maps times and prices to the expected pixels for given cameras,
 * scales and appearances. Most tests use a 1078 × 636 pane, which leaves a 1000 × 600 plot after
 * axes of 78 and 36 pixels, so positions can be worked out by hand. The helpers build evenly
 * spaced bars, an appearance with a few edited settings and a placed camera. The last tests cover
 * the cache and the overlay geometry derived from a pane.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {

// Characters 6 pixels wide, lines 14.4 high, whatever the machine's fonts.
class FixedMeasurer final : public NativeChartTextMeasurer {
public:
    QSizeF measure(const QString &text, double size) const override
    {
        return {0.5 * size * double(text.size()), 1.2 * size};
    }
};
const FixedMeasurer kMeasurer;

constexpr double kT0 = 1'700'000'000;

// The close rises by 0.1 per bar and the high and low lie one above and below it, so bar i closes
// at firstClose + i / 10. Bars are 300 seconds apart, the default interval of NativeView.
QList<Bar> bars(int count, double firstClose = 100)
{
    QList<Bar> list;
    for (int i = 0; i < count; ++i) {
        const double c = firstClose + i * 0.1;
        list.append({kT0 + 300.0 * i, c, c + 1, c - 1, c, 1});
    }
    return list;
}

// The edit is a plain function pointer, so the lambdas passed by the tests must not capture
// anything.
NativeChartAppearance appearance(void (*edit)(NativeChartAppearance::Settings &) = nullptr)
{
    NativeChartAppearance::Settings s;
    if (edit)
        edit(s);
    return NativeChartAppearance(s);
}

void placeCamera(NativeView &view, int count, double visible, double offset, bool follow)
{
    view.update(count, visible, offset, follow);
}

} // namespace

class NativeViewGeometryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theCameraChoosesTheWindow()
    {
        NativeView view;
        // The window starts at 1000 - 100 + 18 = 918. It would end at 1018, past the data, so
        // end() stops at 1000 and 18 empty slots remain on the right.
        placeCamera(view, 1000, 100, -18, false);
        const NativeViewGeometry g(bars(1000), view, QSizeF(1078, 636), appearance(), 2, kMeasurer);
        QCOMPARE(g.firstIndex(), 918.0);
        QCOMPARE(g.start(), 918);
        QCOMPARE(g.end(), 1000);
        QCOMPARE(g.plotWidth(), 1000.0);
        QCOMPARE(g.plotHeight(), 600.0);
        // the automatic range covers bars 918 … 999, padded by the appearance's margins
        QVERIFY(g.low() < 100 + 91.8 - 1);
        QVERIFY(g.high() > 100 + 99.9 + 1);
        // The price range fills the plot exactly, with the high at the top because y grows
        // downwards.
        QCOMPARE(g.y(g.high()), 0.0);
        QCOMPARE(g.y(g.low()), 600.0);

        auto marginOfFive = [](NativeChartAppearance::Settings &s) {
            s.rightMarginMode = QStringLiteral("bars");
            s.rightMargin = 5;
        };
        // The offset of 30 would give 870 if it counted. Following uses the margin instead: 1000 -
        // 100 + 5 = 905.
        placeCamera(view, 1000, 100, 30, true);
        const NativeViewGeometry following(bars(1000), view, QSizeF(1078, 636), appearance(marginOfFive), 2,
                                           kMeasurer);
        QCOMPARE(following.firstIndex(), 905.0);
    }

    void timesAndIndicesMapBothWays()
    {
        NativeView view;
        placeCamera(view, 1000, 100, -18, false);
        const QList<Bar> data = bars(1000);
        const NativeViewGeometry g(data, view, QSizeF(1078, 636), appearance(), 2, kMeasurer);
        // Three intervals past the last bar, index 999, so the extrapolated index is 1002.
        const double later = data.last().time + 3 * 300;
        QCOMPARE(g.x(later), g.xIndex(1002));
        QCOMPARE(g.time(g.x(later)), later);
        QCOMPARE(g.xIndex(918), 0.5 * g.barSpacing());
        // One index before the data, one between two bars, one exactly on a bar and one after the
        // data, so each branch of x() and time() is passed.
        for (double i : {-5.5, 10.25, 950.0, 1003.7}) {
            const double back = g.barIndexAtTime(g.timeAtBarIndex(i));
            QVERIFY2(qAbs(back - i) < 1e-6, qPrintable(QString::number(back)));
        }
        QCOMPARE(g.price(g.y(190.0)), 190.0);
    }

    void aGapBetweenTwoBarsIsSpreadByItsOwnLength()
    {
        // The hole between 300 and 1200 is three intervals long but only one bar slot wide. Time
        // 600 is a third of the way through it.
        QList<Bar> data{{0, 1, 2, 0, 1, 0}, {300, 1, 2, 0, 1, 0}, {1200, 1, 2, 0, 1, 0}, {1500, 1, 2, 0, 1, 0}};
        NativeView view;
        placeCamera(view, 4, 10, 0, false);
        const NativeViewGeometry g(data, view, QSizeF(1078, 636), appearance(), 2, kMeasurer);
        QCOMPARE(g.x(600), g.xIndex(1 + 1.0 / 3));
        QCOMPARE(g.x(-600), g.xIndex(-2)); // before the data the interval extrapolates
    }

    void aPercentageScaleWithoutAReferenceFallsBackToRegular()
    {
        QList<Bar> data = bars(200, 0);
        // The window shows bars 100 to 199, so bar 100 supplies the reference price. Its close
        // would otherwise be 10.
        data[100].close = 0;
        NativeView view;
        placeCamera(view, 200, 100, 0, false);
        auto percentage = [](NativeChartAppearance::Settings &s) { s.priceScaleMode = QStringLiteral("percentage"); };
        const NativeViewGeometry g(data, view, QSizeF(1078, 636), appearance(percentage), 2, kMeasurer);
        QCOMPARE(g.start(), 100);
        QVERIFY(!g.validScaleReference());
        QCOMPARE(g.transform().mode(), NativePriceScaleMode::regular);
        QCOMPARE(g.formatPrice(2, 10.5), QStringLiteral("\u2014"));

        // With a reference of 10 a price of 15 is half as much again, hence 50.00%.
        data[100].close = 10;
        const NativeViewGeometry usable(data, view, QSizeF(1078, 636), appearance(percentage), 2, kMeasurer);
        QCOMPARE(usable.transform().mode(), NativePriceScaleMode::percentage);
        QCOMPARE(usable.formatPrice(2, 15), QStringLiteral("50.00%"));
    }

    void aDraggedLogAxisKeepsItsBase_data()
    {
        QTest::addColumn<double>("spread"); // price spread of every bar; 0 gives one flat level
        QTest::newRow("moving data") << 1.0;
        QTest::newRow("flat window") << 0.0;
    }
    // The camera holds a log transform from an earlier drag while the data sits around 55. The
    // geometry must take over that transform's base and still show the manual range of 50 … 60.
    void aDraggedLogAxisKeepsItsBase()
    {
        QFETCH(double, spread);
        auto log = [](NativeChartAppearance::Settings &s) { s.priceScaleMode = QStringLiteral("log"); };
        NativeView view;
        view.setScaleMode(u"log");
        placeCamera(view, 200, 100, 0, false);
        // Built from very small prices, far from those of the data, so the base comparison below
        // is made against a transform that belongs to another range.
        const NativePriceTransform dragged(NativePriceScaleMode::log, 0.001, 0.002, false);
        view.setPrices(NativePriceRange(50, 60), dragged);
        QList<Bar> data;
        // A spread of 0 makes the lowest and highest price both 55, which drives the constructor
        // through the branch that widens a flat window.
        for (int i = 0; i < 200; ++i)
            data.append({kT0 + 300.0 * i, 55, 55 + spread, 55 - spread, 55, 0});
        const NativeViewGeometry g(data, view, QSizeF(1078, 636), appearance(log), 2, kMeasurer);
        QCOMPARE(g.transform().mode(), NativePriceScaleMode::log);
        QCOMPARE(g.transform().logBase(), dragged.logBase());
        // The range goes through the logarithm and back, so a small rounding error is allowed.
        QVERIFY(qAbs(g.low() - 50) < 1e-9);
        QVERIFY(qAbs(g.high() - 60) < 1e-9);
    }

    void aManualRangeUnderALockedRatioKeepsItsCentre()
    {
        auto locked = [](NativeChartAppearance::Settings &s) {
            s.lockPriceToBarRatio = true;
            s.priceToBarRatio = 0.01;
        };
        NativeView view;
        placeCamera(view, 200, 100, 0, false);
        // The manual span of 10 must give way to the ratio's span of 0.6, while the centre of 55
        // stays.
        view.setPrices(NativePriceRange(50, 60), NativePriceTransform(NativePriceScaleMode::regular, 50, 60, false));
        const NativeViewGeometry g(bars(200), view, QSizeF(1078, 636), appearance(locked), 2, kMeasurer);
        // span = ratio × plot height / bar spacing = 0.01 × 600 / 10
        QCOMPARE(g.low(), 55 - 0.3);
        QCOMPARE(g.high(), 55 + 0.3);

        // The same camera without the lock shows the manual range as it is, without padding.
        const NativeViewGeometry free(bars(200), view, QSizeF(1078, 636), appearance(), 2, kMeasurer);
        QCOMPARE(free.low(), 50.0);
        QCOMPARE(free.high(), 60.0);
    }

    // axisX() is in plot coordinates, where 0 is the plot's left edge. An axis on the left
    // therefore starts at a negative x, and one on the right at the plot width.
    void theAxisMayStandLeftOfThePlot()
    {
        auto left = [](NativeChartAppearance::Settings &s) { s.scalePlacement = QStringLiteral("left"); };
        NativeView view;
        const NativeViewGeometry g(bars(200), view, QSizeF(1078, 636), appearance(left), 2, kMeasurer);
        QVERIFY(g.axisLeft());
        QCOMPARE(g.plotLeft(), g.metrics().axisWidth);
        QCOMPARE(g.axisX(), -g.metrics().axisWidth);
        const NativeViewGeometry right(bars(200), view, QSizeF(1078, 636), appearance(), 2, kMeasurer);
        QCOMPARE(right.plotLeft(), 0.0);
        QCOMPARE(right.axisX(), right.plotWidth());
    }

    void theAxesAreMeasuredFromThePanesOwnTexts()
    {
        // a price of twenty digits widens the axis beyond its 78 pixels
        QList<Bar> data = bars(10);
        data.last().close = 12'345'678.5;
        NativeView view;
        const NativeViewGeometry g(data, view, QSizeF(1078, 636), appearance(), 10, kMeasurer);
        // The last close at precision 10 has 19 characters, so the axis is 19 × 6 + 12 = 126 wide
        // and the plot keeps 952.
        QCOMPARE(g.metrics().axisWidth, 6.0 * QStringLiteral("12345678.5000000000").size() + 12);
        QCOMPARE(g.plotWidth(), 1078 - g.metrics().axisWidth);
    }

    // The bars and the appearance stay the same throughout, as the cache requires; just the camera
    // and the size vary.
    void theCacheKeepsOneGeometryPerCameraAndSize()
    {
        const QList<Bar> data = bars(500);
        const NativeChartAppearance look = appearance();
        NativeView view;
        placeCamera(view, 500, 100, 0, false);
        NativeViewGeometryCache cache;
        const NativeViewGeometry *first = &cache.resolve(data, view, QSizeF(800, 400), look, 2);
        // Copied as a value because the geometry lives inside the cache, where a rebuild would put
        // the new object at the same address.
        const double firstIndex = first->firstIndex();
        QCOMPARE(&cache.resolve(data, view, QSizeF(800, 400), look, 2), first);
        QCOMPARE(cache.resolve(data, view, QSizeF(800, 400), look, 2).firstIndex(), firstIndex);
        // Halving the visible bars changes the key, so the next call must rebuild. The wider pane
        // further down does the same through the size.
        placeCamera(view, 500, 50, 0, false);
        QCOMPARE(cache.resolve(data, view, QSizeF(800, 400), look, 2).visibleCount(), 50.0);
        QCOMPARE(cache.resolve(data, view, QSizeF(900, 400), look, 2).size(), QSizeF(900, 400));
    }

    // Overlays have to land on the candles of the pane, so the derived geometry must give the same
    // pixels for a time and a price. Bar 450 lies in the middle of the window 400 … 499, and 140
    // is the close of bar 400.
    void theCompanyGeometryLandsOnThePanesCandles()
    {
        NativeView view;
        placeCamera(view, 500, 100, 0, false);
        const QList<Bar> data = bars(500);
        const NativeViewGeometry pane(data, view, QSizeF(1078, 636), appearance(), 2, kMeasurer);
        const NativeCompanyGeometry company = nativeCompanyGeometry(pane);
        QCOMPARE(company.start(), pane.start());
        QCOMPARE(company.width(), pane.plotWidth());
        QCOMPARE(company.height(), pane.plotHeight());
        QCOMPARE(company.x(data[450].time), pane.x(data[450].time));
        QCOMPARE(company.y(140), pane.y(140));
        // The price range has to be the pane's padded one; the range of the bars alone would place
        // the overlays at other heights.
        QCOMPARE(company.prices(), (PriceRange{pane.low(), pane.high()}));
    }
};

DEZ_TEST_MAIN(NativeViewGeometryTest)
#include "native_view_geometry_test.moc"
