/*
 * Checks the camera with numbers that can be worked out by hand: clamped time windows, anchored
 * zooms, pixel pans, price limits and refused input. Each slot builds its own camera, so no slot
 * depends on another having run. Where signals are counted, a QSignalSpy tells a real change from
 * a silent one. The wider cases come in pairs, in which a data slot supplies rows and its namesake
 * runs once for each.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/camera.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

using namespace dez;

namespace {
// In the data rows NaN means that a margin is left unset, because a plain double column has no
// empty value. Elsewhere it is passed on as unusable input.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

class CameraTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newCameraFollowsWithEmptySpace()
    {
        const NativeChartCamera camera;
        QCOMPARE(camera.visibleBars(), 100.0);
        // A negative offset is empty space: 18 bars' width to the right of the newest bar.
        QCOMPARE(camera.rightOffset(), -18.0);
        QVERIFY(camera.follow());
        QCOMPARE(camera.priceScaleMode(), QStringLiteral("regular"));
        QVERIFY(!camera.inverted());
        QVERIFY(!camera.priceRange());
        QVERIFY(!camera.transform());
    }

    void updateClamps_data()
    {
        QTest::addColumn<double>("bars");
        QTest::addColumn<double>("visible");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("marginBars");
        QTest::addColumn<double>("expectedVisible");
        QTest::addColumn<double>("expectedOffset");
        // The offset limits follow the clamped width of 10, not the 3 asked for, and 0 lies well
        // within them.
        QTest::newRow("at least 10 bars") << 500.0 << 3.0 << 0.0 << kNaN << 10.0 << 0.0;
        QTest::newRow("at most 5000 bars") << 500.0 << 9000.0 << 0.0 << kNaN << 5000.0 << 0.0;
        // The limit is min(1000 - 100 + 35, 999.5) = 935.
        QTest::newRow("oldest bar 35 % in") << 1000.0 << 100.0 << 2000.0 << kNaN << 100.0 << 935.0;
        QTest::newRow("35 % empty space") << 1000.0 << 100.0 << -100.0 << kNaN << 100.0 << -35.0;
        // The margin of 50 bars exceeds 35 % of the 100 in view, so the lower limit moves from -35
        // to -50.
        QTest::newRow("right margin wins") << 1000.0 << 100.0 << -100.0 << 50.0 << 100.0 << -50.0;
        QTest::newRow("no bars, lower") << 0.0 << 100.0 << -100.0 << kNaN << 100.0 << -35.0;
        // Without bars the upper limit is min(35, 0) = 0, so there is nothing older to move
        // toward.
        QTest::newRow("no bars, upper") << 0.0 << 100.0 << 100.0 << kNaN << 100.0 << 0.0;
        // Here the half-bar rule is the tighter one: min(0 + 35, 3 - 0.5) = 2.5.
        QTest::newRow("half a bar stays") << 3.0 << 100.0 << 50.0 << kNaN << 100.0 << 2.5;
    }
    void updateClamps()
    {
        QFETCH(double, bars);
        QFETCH(double, visible);
        QFETCH(double, offset);
        QFETCH(double, marginBars);
        QFETCH(double, expectedVisible);
        QFETCH(double, expectedOffset);
        NativeChartCamera camera;
        if (!std::isnan(marginBars))
            camera.setRightMarginBars(marginBars);
        QSignalSpy changed(&camera, &NativeChartCamera::changed);
        camera.update(bars, visible, offset);
        // The omitted follow argument is false while a new camera follows, so every row counts as
        // a change, whatever its numbers.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(camera.visibleBars(), expectedVisible);
        QCOMPARE(camera.rightOffset(), expectedOffset);
        QVERIFY(!camera.follow());
    }

    void anUpdateTellsOnlyAMove_data()
    {
        QTest::addColumn<double>("bars");
        QTest::addColumn<double>("visible");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<int>("told");
        // The camera stands at 1000 bars, 100 in view, following with 18 bars of space.
        QTest::newRow("the same view") << 1000.0 << 100.0 << -18.0 << true << 0;
        // The bar count is not stored; width, offset and follow come out the same, so nothing is
        // told.
        QTest::newRow("a bar more, still following") << 1001.0 << 100.0 << -18.0 << true << 0;
        // -90 is clamped to -35, which still differs from the -18 it stood at.
        QTest::newRow("more space than it may show") << 1000.0 << 100.0 << -90.0 << true << 1;
        QTest::newRow("no longer following") << 1000.0 << 100.0 << -18.0 << false << 1;
        // At 80 bars the lower limit is -28, so the offset stays at -18 and only the width
        // changes.
        QTest::newRow("fewer bars in view") << 1000.0 << 80.0 << -18.0 << true << 1;
        QTest::newRow("moved back") << 1000.0 << 100.0 << 40.0 << true << 1;
    }
    void anUpdateTellsOnlyAMove()
    {
        QFETCH(double, bars);
        QFETCH(double, visible);
        QFETCH(double, offset);
        QFETCH(bool, follow);
        QFETCH(int, told);
        NativeChartCamera camera;
        camera.update(1000, 100, -18, true);
        // Attached after the setup call, so only the update under test is counted.
        QSignalSpy changed(&camera, &NativeChartCamera::changed);
        camera.update(bars, visible, offset, follow);
        QCOMPARE(changed.size(), told);
    }

    void zoomTimeKeepsTheAnchoredPosition()
    {
        NativeChartCamera camera;
        camera.update(1000, 100, 0, true);
        camera.zoomTime(1000, 2, 0.5);
        QCOMPARE(camera.visibleBars(), 50.0);
        // At 50 bars in view the left edge must lie at 925 to keep 950 in the middle, and 1000 -
        // 50 - 925 = 25.
        QCOMPARE(camera.rightOffset(), 25.0); // position 950 stays in the middle
        // A time zoom calls update() without a follow value, which switches following off.
        QVERIFY(!camera.follow());
    }

    void panTimeMovesByPixels()
    {
        NativeChartCamera camera;
        camera.update(1000, 100, 0);
        camera.panTime(1000, 200, 800); // a quarter of the plot toward older bars
        QCOMPARE(camera.rightOffset(), 25.0);
    }

    void unusableGesturesChangeNothing()
    {
        NativeChartCamera camera;
        // Following is on so that a time gesture that slipped through would show, since zooming
        // and panning switch it off.
        camera.update(1000, 100, 0, true);
        const NativePriceRange range(100, 200);
        QSignalSpy changed(&camera, &NativeChartCamera::changed);
        camera.zoomTime(1000, 0, 0.5);
        camera.zoomTime(1000, kNaN, 0.5);
        camera.zoomTime(1000, 2, kNaN);
        camera.panTime(1000, 10, 0);
        camera.panTime(1000, kNaN, 100);
        // A negative bar count is refused as a whole; the otherwise valid width and offset are not
        // taken over.
        camera.update(-1, 100, 0);
        camera.update(1000, kNaN, 0);
        camera.zoomPrice(range, std::nullopt, -1, 0.5);
        camera.zoomPrice(range, std::nullopt, 2, kNaN);
        camera.panPrice(range, std::nullopt, 10, 0);
        camera.panPrice(range, std::nullopt, kNaN, 100);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(camera.visibleBars(), 100.0);
        QCOMPARE(camera.rightOffset(), 0.0);
        QVERIFY(camera.follow());
        QVERIFY(!camera.priceRange());
    }

    void fitUsesTheRightMargin_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("marginBars");
        QTest::addColumn<double>("offset");
        // Both margins are set here: the fraction wins, and 0.1 of the 100 fitted bars is 10.
        QTest::newRow("fraction") << 0.1 << 5.0 << -10.0;
        QTest::newRow("bars") << kNaN << 5.0 << -5.0;
        // With neither margin set, fit() falls back to 18 bars.
        QTest::newRow("neither") << kNaN << kNaN << -18.0;
    }
    void fitUsesTheRightMargin()
    {
        QFETCH(double, fraction);
        QFETCH(double, marginBars);
        QFETCH(double, offset);
        NativeChartCamera camera;
        if (!std::isnan(fraction))
            camera.setRightMarginFraction(fraction);
        if (!std::isnan(marginBars))
            camera.setRightMarginBars(marginBars);
        // Moves width, offset and follow away from the fitted values first, so the checks below
        // prove that fit() sets each of them.
        camera.update(1000, 300, 400);
        camera.setPrices(NativePriceRange(1, 2), NativePriceTransform(u"regular", 1, 2, false));
        camera.fit(1000);
        QCOMPARE(camera.visibleBars(), 100.0);
        QCOMPARE(camera.rightOffset(), offset);
        QVERIFY(camera.follow());
        QVERIFY(!camera.priceRange());
        QVERIFY(!camera.transform());
    }

    void zoomPriceKeepsTheAnchor()
    {
        NativeChartCamera camera;
        QSignalSpy changed(&camera, &NativeChartCamera::changed);
        // Factor 2 halves the span of 100 to 50. A quarter of it, 12.5, must lie above 175, which
        // puts the top at 187.5 and the low end at 137.5.
        camera.zoomPrice(NativePriceRange(100, 200), std::nullopt, 2, 0.25);
        QCOMPARE(changed.size(), 1);
        QVERIFY(camera.priceRange());
        // The price a quarter down from the top (175) stays a quarter down.
        QCOMPARE(camera.priceRange()->low(), 137.5);
        QCOMPARE(camera.priceRange()->high(), 187.5);
        QVERIFY(camera.transform());
        QCOMPARE(camera.transform()->project(175), 0.25);
        QCOMPARE(camera.transform()->project(187.5), 0.0);
    }

    void zoomPriceInvertedAndLog()
    {
        NativeChartCamera camera;
        camera.setInverted(true);
        // Measured from the high price the anchor becomes 0.75, so the range turns into 112.5 to
        // 162.5 and 125 lies a quarter of the span from the low end, now at the top.
        camera.zoomPrice(NativePriceRange(100, 200), std::nullopt, 2, 0.25);
        // Inverted: a quarter down from the top is 125, and it stays there.
        QCOMPARE(camera.transform()->project(125), 0.25);
        QVERIFY(camera.transform()->invertScale());

        NativeChartCamera logCamera;
        logCamera.setScaleMode(u"log");
        logCamera.zoomPrice(NativePriceRange(10, 1000), std::nullopt, 2, 0.5);
        QCOMPARE(logCamera.transform()->mode(), NativePriceScaleMode::log);
        // This is 100, ten times the low end and a tenth of the high one. The arithmetic midpoint,
        // 505, would move.
        const double middle = std::sqrt(10.0 * 1000); // the log midpoint stays in the middle
        QVERIFY(std::fabs(logCamera.transform()->project(middle) - 0.5) < 1e-3);
    }

    void panPriceMovesByPixels()
    {
        NativeChartCamera camera;
        // 40 of 400 pixels is a tenth of the span of 100, so both ends rise by 10.
        camera.panPrice(NativePriceRange(100, 200), std::nullopt, 40, 400);
        QCOMPARE(camera.priceRange()->low(), 110.0);
        QCOMPARE(camera.priceRange()->high(), 210.0);
        // The stored transform serves the next gesture.
        camera.panPrice(*camera.priceRange(), std::nullopt, -40, 400);
        QCOMPARE(camera.priceRange()->low(), 100.0);
        camera.setInverted(true);
        // The same 40 pixels now lower both ends by 10, because an inverted scale flips the sign
        // of the shift.
        camera.panPrice(*camera.priceRange(), std::nullopt, 40, 400);
        QCOMPARE(camera.priceRange()->low(), 90.0);
    }

    void zoomBeyondPriceLimitsChangesNothing()
    {
        NativeChartCamera camera;
        QSignalSpy changed(&camera, &NativeChartCamera::changed);
        camera.zoomPrice(NativePriceRange(9.5e14, 9.9e14), std::nullopt, 0.25, 1); // top would reach 1.05e15
        // 800 pixels on a 400 pixel plot shift the range by two spans of 1e14, so its high end
        // would be 1.1e15.
        camera.panPrice(NativePriceRange(8e14, 9e14), std::nullopt, 800, 400);
        camera.setScaleMode(u"log");
        changed.clear();
        // A factor below one widens the range: the log span grows a thousandfold, and its ends
        // leave the price limits.
        camera.zoomPrice(NativePriceRange(1, 1e14), std::nullopt, 1e-3, 0.5); // far beyond in log units
        QCOMPARE(changed.size(), 0);
        QVERIFY(!camera.priceRange());
    }

    void scaleModeAndInversion()
    {
        NativeChartCamera camera;
        camera.setPrices(NativePriceRange(1, 2), NativePriceTransform(u"regular", 1, 2, false));
        QSignalSpy changed(&camera, &NativeChartCamera::changed);
        camera.setInverted(true);
        QVERIFY(camera.transform()->invertScale());
        try {
            // The refusal comes before any member is assigned, so the old mode and the manual
            // range are still there afterwards.
            camera.setScaleMode(u"linear");
            QFAIL("accepted");
        } catch (const NativeChartArgumentError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Invalid scale mode"));
        }
        QCOMPARE(camera.priceScaleMode(), QStringLiteral("regular"));
        QVERIFY(camera.priceRange());
        camera.setScaleMode(u"percentage");
        QCOMPARE(camera.priceScaleMode(), QStringLiteral("percentage"));
        QVERIFY(!camera.priceRange());
        QVERIFY(!camera.transform());
        camera.resetPrice();
        // One signal each for the inversion, the change to percentage and the reset, which emits
        // even with nothing left to drop. The refused mode adds none.
        QCOMPARE(changed.size(), 3);
    }

    void priceRanges()
    {
        // In turn: equal ends, reversed ends, a non-finite end, and an end beyond 1e15.
        for (auto [low, high] : {std::pair{2.0, 2.0}, {3.0, 2.0}, {kNaN, 2.0}, {0.0, 2e15}}) {
            try {
                NativePriceRange(low, high);
                QFAIL("accepted");
            } catch (const NativeChartArgumentError &e) {
                QCOMPARE(e.sentence(), QStringLiteral("Invalid finite chart price range"));
            }
        }
    }
};

DEZ_TEST_GUILESS_MAIN(CameraTest)
#include "camera_test.moc"
