/*
 * Checks how a price zone with a buyer share is validated, turned into percentages, laid out and
 * painted. The layout tests hand plain rectangles to project; the painting tests go through paint,
 * whose simple time and price mapping lets expected pixels be worked out by hand. The placed list
 * is passed in and read back, because painting a label adds to it while the layout only reads it.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_order_block.h"

#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {

const QRectF kPlot(0, 0, 800, 400);
// One second is one pixel; a price p sits at y = 400 - p.
const std::function<double(double)> timeX = [](double t) { return t; };
const std::function<double(double)> priceY = [](double p) { return 400 - p; };

// The placed list belongs to the caller and grows with a painted label, so each check that needs
// an empty frame passes a new one.
QList<RecordedPaint> paint(const NativeOrderBlock &block, QList<QRectF> &placed, bool labels = true, bool dark = true)
{
    RecordingPaintDevice device(QSize(800, 400));
    {
        // Ends with its scope, before the device's calls are collected.
        QPainter p(&device);
        paintNativeOrderBlock(p, block, kPlot, dark, placed, labels, timeX, priceY);
    }
    return device.calls();
}

} // namespace

class NativeOrderBlockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharesRoundToWholePercentages_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<int>("buyers");
        QTest::addColumn<int>("sellers");
        QTest::addColumn<QString>("delta");
        QTest::newRow("even") << 0.5 << 50 << 50 << QStringLiteral("+0%");
        // 0.625 and 0.375 are exact in binary, so 62.5 and 37.5 are true halves and the rows test
        // the rounding direction itself.
        QTest::newRow("0.625 rounds up") << 0.625 << 63 << 37 << QStringLiteral("+26%");
        QTest::newRow("0.375 rounds up too") << 0.375 << 38 << 62 << QStringLiteral("\u221224%");
        QTest::newRow("all buyers") << 1.0 << 100 << 0 << QStringLiteral("+100%");
    }
    void sharesRoundToWholePercentages()
    {
        QFETCH(double, share);
        QFETCH(int, buyers);
        QFETCH(int, sellers);
        QFETCH(QString, delta);
        const NativeOrderBlock block(0, 60, 1, 2, share);
        QCOMPARE(block.buyerPercent(), buyers);
        QCOMPARE(block.sellerPercent(), sellers);
        QCOMPARE(block.deltaText(), delta);
    }

    void onlyFiniteOrderedZonesAreBlocks_data()
    {
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("share");
        // Start 0 and low 1 are fixed in the test below. Each row breaks one rule and keeps the
        // other values valid, so one missing check cannot hide behind another.
        QTest::newRow("end equal to start") << 0.0 << 2.0 << 0.5;
        QTest::newRow("high equal to low") << 60.0 << 1.0 << 0.5;
        QTest::newRow("share above 1") << 60.0 << 2.0 << 1.01;
        // NaN <= 1 is false, so the ordering check alone would accept this row; the check for
        // finite values has to refuse it.
        QTest::newRow("not a number") << 60.0 << qQNaN() << 0.5;
    }
    void onlyFiniteOrderedZonesAreBlocks()
    {
        QFETCH(double, end);
        QFETCH(double, high);
        QFETCH(double, share);
        try {
            NativeOrderBlock(0, end, 1, high, share);
            QFAIL("a bad zone was accepted");
        } catch (const NativeChartArgumentError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Finite ordered company zone and proportions required"));
        }
    }

    void aLabelFitsTheVisibleZone_data()
    {
        QTest::addColumn<QRectF>("zone");
        QTest::addColumn<double>("bandHeight");
        QTest::addColumn<double>("labelWidth"); // 0: no label
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("abbreviated");
        // The label is 240 - 12 = 228 px wide, at least 220 and so not compact. The 10 px zone
        // gets the minimum band of 46.
        QTest::newRow("240 wide, 10 tall") << QRectF(100, 100, 240, 10) << 46.0 << 228.0 << false << false;
        // 188 lies between 164 and 220: the smaller font, but still full words.
        QTest::newRow("200 wide, 80 tall") << QRectF(100, 100, 200, 80) << 80.0 << 188.0 << true << false;
        QTest::newRow("150 wide") << QRectF(100, 100, 150, 20) << 46.0 << 138.0 << true << true;
        // 100 px is under the 104 a label needs. Without a label, compact and abbreviated are both
        // false, so the font size stays at 11.
        QTest::newRow("100 wide: no label") << QRectF(100, 100, 100, 20) << 46.0 << 0.0 << false << false;
        // The zone runs from -100 to 120, so 120 px are visible and the label gets 120 - 12 = 108.
        QTest::newRow("half outside: the visible part counts") << QRectF(-100, 100, 220, 20) << 46.0 << 108.0 << true << true;
    }
    void aLabelFitsTheVisibleZone()
    {
        QFETCH(QRectF, zone);
        QFETCH(double, bandHeight);
        QFETCH(double, labelWidth);
        QFETCH(bool, compact);
        QFETCH(bool, abbreviated);
        const auto layout = NativeOrderBlockLayout::project(zone, kPlot, {});
        QCOMPARE(layout.band.height(), bandHeight);
        QCOMPARE(layout.labelRect.has_value(), labelWidth > 0);
        if (layout.labelRect) {
            QCOMPARE(layout.labelRect->width(), labelWidth);
            QCOMPARE(layout.labelRect->height(), 40.0);
        }
        QCOMPARE(layout.compact(), compact);
        QCOMPARE(layout.abbreviated(), abbreviated);
        QCOMPARE(layout.fontSize(), compact ? 10.0 : 11.0);
        // This plot ends at y 40, above the zones in the rows, and is lower than the 42 px a label
        // needs, so no width can earn one.
        QVERIFY(!NativeOrderBlockLayout::project(zone, QRectF(0, 0, 800, 40), {}).labelRect);
    }

    void laterLabelsMoveAsideThenGiveUp_data()
    {
        // The zone's spots: centre 175 … 425, left 106 … 356, right 244 … 494.
        QTest::addColumn<QList<QRectF>>("placed");
        QTest::addColumn<double>("left"); // -1: no label
        QTest::newRow("the centre is free") << QList<QRectF>{QRectF(600, 100, 40, 40)} << 175.0;
        // The centre spot ends at 425. The other rectangle, grown by 6, starts at 431 - 6 = 425
        // and only touches it.
        QTest::newRow("6 px of room is enough") << QList<QRectF>{QRectF(431, 100, 40, 40)} << 175.0;
        // Grown to 364 … 416 it cuts into the centre spot, while the left spot ends at 356.
        QTest::newRow("centre taken: the left spot") << QList<QRectF>{QRectF(370, 100, 40, 40)} << 106.0;
        // Grown to 194 … 226 it lies in both the centre and the left spot; the right one starts at
        // 244.
        QTest::newRow("centre and left taken: the right spot") << QList<QRectF>{QRectF(200, 100, 20, 40)} << 244.0;
        // The first rectangle blocks the centre and the right spot, the second the left one.
        QTest::newRow("all three taken") << QList<QRectF>{QRectF(370, 100, 40, 40), QRectF(200, 100, 20, 40)} << -1.0;
    }
    void laterLabelsMoveAsideThenGiveUp()
    {
        QFETCH(QList<QRectF>, placed);
        QFETCH(double, left);
        const auto layout = NativeOrderBlockLayout::project(QRectF(100, 100, 400, 40), kPlot, placed);
        QCOMPARE(layout.labelRect.has_value(), left >= 0);
        if (layout.labelRect)
            QCOMPARE(layout.labelRect->left(), left);
    }

    void aBlockIsPaintedWithItsLabelLines()
    {
        // 600 … 900 s wide is cut to 600 … 800 visible; prices 100 … 140
        const NativeOrderBlock block(600, 900, 260, 300, 0.625);
        QList<QRectF> placed;
        const auto calls = paint(block, placed);
        QCOMPARE(placed.size(), qsizetype(1));
        QStringList texts;
        for (const auto &c : calls) {
            if (c.kind == RecordedPaint::Text)
                texts.append(c.text);
        }
        // 200 visible px give a label of 188. That is compact, so the delta line takes the short
        // prefix, but wide enough to keep the full words.
        QCOMPARE(texts, (QStringList{QStringLiteral("Buyers 63%"), QStringLiteral("Sellers 37%"), QStringLiteral("\u2248\u0394 +26%")}));
        int sides = 0;
        for (const auto &c : calls)
            sides += c.kind == RecordedPaint::Line;
        // The two uprights are whole, but the zone's top and bottom fall on the label's edges at y
        // 100 and 140 and are drawn in pieces, so only a lower bound is checked.
        QVERIFY(sides >= 4);

        QList<QRectF> none;
        const auto unlabelled = paint(block, none, false);
        QVERIFY(none.isEmpty());
        int lines = 0, textCalls = 0;
        for (const auto &c : unlabelled) {
            lines += c.kind == RecordedPaint::Line;
            textCalls += c.kind == RecordedPaint::Text;
        }
        // With no label to make room for, the outline is exactly its four sides.
        QCOMPARE(lines, 4);
        QCOMPARE(textCalls, 0);

        QList<QRectF> outside;
        // The zone starts at x 900, past the plot's right edge at 800, so neither the canvas nor
        // the list is touched.
        QVERIFY(paint(NativeOrderBlock(900, 1000, 260, 300, 0.5), outside).isEmpty());
        QVERIFY(outside.isEmpty());
    }

    void aFullShareLeavesTheOtherTrackEmpty()
    {
        QList<QRectF> placed;
        // The light theme draws no glow, which leaves the track and the fill as the shapes to
        // count in each colour.
        const auto calls = paint(NativeOrderBlock(100, 400, 260, 300, 1), placed, true, false);
        const QColor seller = nativeOrderBlockSellerColor(false);
        int sellerFills = 0, sellerTracks = 0;
        for (const auto &c : calls) {
            if (c.kind != RecordedPaint::Path || c.brush.style() == Qt::NoBrush)
                continue;
            const QColor color = c.brush.color();
            // rgb() leaves the alpha out, so track and fill both match here; the alpha then tells
            // them apart, the fill being opaque.
            if (color.rgb() == seller.rgb())
                (color.alpha() == 255 ? sellerFills : sellerTracks) += 1;
        }
        // The seller row gets 1 - 1 = 0: its track is drawn and its fill is skipped.
        QCOMPARE(sellerTracks, 1);
        QCOMPARE(sellerFills, 0);
    }
};

DEZ_TEST_MAIN(NativeOrderBlockTest)
#include "native_order_block_test.moc"
