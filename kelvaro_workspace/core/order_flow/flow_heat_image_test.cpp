/*
 * Checks the heat palettes, the depth text and the drawn image against values worked out by hand.
 * The image tests build a source directly, without a series, draw it with a palette from
 * flowHeatColours and compare the geometry, the byte range or single pixels. The palette cache is
 * static and outlives a single test, so its test must hold whatever tables earlier ones left
 * behind.
 */
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez::flow;

namespace {
struct Rgba {
    int r, g, b, a;
    friend bool operator==(const Rgba &, const Rgba &) = default;
};
Rgba unpack(quint32 v)
{
    return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}
// Reads the four bytes in stored order, R, G, B, alpha, so the result compares directly with an
// unpacked palette entry. The caller keeps x and y inside the image.
Rgba pixelAt(const FlowHeatPixels &p, int x, int y)
{
    const auto *d = reinterpret_cast<const uchar *>(p.pixels.constData()) + (x + p.width * y) * 4;
    return {d[0], d[1], d[2], d[3]};
}

// One column holding the bytes 1..100 in the rows 0..99 of one tick each.
FlowHeatSource hundredCells()
{
    FlowHeatSource source;
    source.span = 1000;
    source.heatGroup = 1;
    QByteArray levels;
    for (int b = 1; b <= 100; ++b)
        levels.append(char(b));
    source.columns.append(FlowHeatColumn{5000, 0, levels});
    return source;
}
} // namespace

class FlowHeatImageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colourTableOfEachTheme()
    {
        const auto dark = flowHeatColours(true, 1, 1);
        const auto light = flowHeatColours(false, 1, 1);
        QCOMPARE((*dark)[0], 0u);
        QCOMPARE((*light)[0], 0u);
        QCOMPARE(unpack((*dark)[255]), (Rgba{255, 250, 232, 255}));
        QCOMPARE(unpack((*dark)[26]), (Rgba{8, 18, 37, 87}));
        QCOMPARE(unpack((*light)[255]), (Rgba{8, 26, 82, 255}));
        // Compares the shared pointers, so the cache must return the same table and not an equal
        // copy.
        QCOMPARE(flowHeatColours(true, 1, 1), dark);
        // Intensity scales the alpha only: a strong entry saturates, and its colour is the mix at full alpha.
        const auto strong = flowHeatColours(true, 1, 3);
        QCOMPARE(unpack((*strong)[255]), (Rgba{255, 250, 232, 255}));
        // Entry 26 has an alpha of about 0.342, which intensity 3 lifts past 1. It is held at 1,
        // and the colour is stored undimmed.
        QCOMPARE(unpack((*strong)[26]), (Rgba{24, 54, 108, 255}));
    }

    void tenthTableEmptiesTheCache()
    {
        // Nine more keys follow this one. The cache holds nine at most, so it must be cleared
        // along the way, however full it was at the start. Keeping `first` alive also stops a new
        // table from reusing its address.
        const auto first = flowHeatColours(true, 0.3, 0.5);
        for (int i = 1; i < 10; ++i)
            flowHeatColours(true, 0.3 + i * 0.01, 0.5);
        QVERIFY(flowHeatColours(true, 0.3, 0.5) != first);
    }

    void xauText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("just under 100") << 99.996 << "100.0";
        QTest::newRow("just under 10") << 9.999 << "10.00";
        QTest::newRow("150") << 150.0 << "150";
        QTest::newRow("12.345") << 12.345 << "12.3";
        QTest::newRow("nothing") << 0.0 << "0.00";
    }
    void xauText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(flowXau(value), text);
    }

    void windowWidthAndRows()
    {
        FlowHeatSource source;
        source.span = 1000;
        source.heatGroup = 2;
        for (qint64 at = 90000; at <= 160000; at += 1000)
            source.columns.append(FlowHeatColumn{at, 1000, QByteArray(20, char(50))});
        // The window opens inside the slot at 92000 and the last column is at 160000, giving 68
        // steps and 69 columns. Prices 950 and 1150 are rows 475 and 575 before the margin is
        // added.
        const auto pixels = flowHeatPixels(source, 92500, 161000, 950, 1150, 0, *flowHeatColours(true, 1, 1));
        QVERIFY(pixels);
        QCOMPARE(pixels->from, qint64(92000));
        QCOMPARE(pixels->width, 69);
        QCOMPARE(pixels->lowRow, qint64(473));
        QCOMPARE(pixels->height, 104);
        QCOMPARE(pixels->pixels.size(), qsizetype(69 * 104 * 4));
    }

    void strengthIsCutAtSixtyAndNinetyNineAndAHalfPercent()
    {
        const auto table = flowHeatColours(true, 1, 1);
        // Prices 2 and 98 with the margin cover rows 0 to 99, so the whole column is counted.
        const auto pixels = flowHeatPixels(hundredCells(), 5000, 6000, 2, 98, 0, *table);
        QVERIFY(pixels);
        QCOMPARE(pixels->lowRow, qint64(0));
        QCOMPARE(pixels->height, 100);
        QCOMPARE(pixels->lowByte, 60);
        QCOMPARE(pixels->highByte, 100);
        // Row r holds byte r + 1 and sits at y = 99 - r.
        QCOMPARE(pixelAt(*pixels, 0, 99 - 58), (Rgba{0, 0, 0, 0}));
        QCOMPARE(pixelAt(*pixels, 0, 99 - 59), unpack((*table)[1]));
        // Byte 80 lies halfway between 60 and 100, which gives 0.5 * 254 + 1 = 128.
        QCOMPARE(pixelAt(*pixels, 0, 99 - 79), unpack((*table)[128]));
        QCOMPARE(pixelAt(*pixels, 0, 99 - 99), unpack((*table)[255]));
    }

    void depthFloorHidesWeakerCells()
    {
        const double floorXau = flowHeatXau(120);
        // The floor of byte 120 beats the 60 percent cut and lies above the strongest cell, 100.
        // An image still comes back, wholly transparent, because the check for resting depth runs
        // before the floor applies.
        const auto pixels = flowHeatPixels(hundredCells(), 5000, 6000, 2, 98, floorXau, *flowHeatColours(true, 1, 1));
        QVERIFY(pixels);
        QCOMPARE(pixels->lowByte, 120);
        QCOMPARE(pixels->highByte, 121);
        QCOMPARE(pixels->pixels.count('\0'), pixels->pixels.size());
    }

    void liveColumnStandsForItsStep()
    {
        FlowHeatSource source;
        source.span = 1000;
        source.heatGroup = 1;
        source.columns = {FlowHeatColumn{159000, 0, QByteArray(4, char(10))}, FlowHeatColumn{160000, 0, QByteArray(4, char(90))},
                          FlowHeatColumn{161000, 0, QByteArray(4, char(90))}};
        // Rounds down to the step at 160000, so it replaces the stored column there and also
        // removes the one at 161000.
        source.live = FlowHeatColumn{160400, 0, QByteArray(4, char(200))};
        const auto table = flowHeatColours(true, 1, 1);
        const auto pixels = flowHeatPixels(source, 159000, 162000, 2, 2, 0, *table);
        QVERIFY(pixels);
        QCOMPARE(pixels->width, 2); // 159 000 and the live step at 160 000
        // Four cells hold 10 and four hold 200. The 60 percent cut needs 4.8 of the 8, so it lands
        // on 200 and the older column turns transparent.
        QCOMPARE(pixels->lowByte, 200);
        QCOMPARE(pixelAt(*pixels, 1, pixels->height - 1 - 2), unpack((*table)[1]));
        QCOMPARE(pixelAt(*pixels, 0, pixels->height - 1 - 2), (Rgba{0, 0, 0, 0}));
    }

    void nothingRestingGivesNoImage()
    {
        FlowHeatSource source;
        source.span = 1000;
        source.heatGroup = 2;
        // Zero bytes are not counted, so a column full of them leaves nothing to scale the colours
        // by.
        source.columns.append(FlowHeatColumn{1000, 0, QByteArray(50, '\0')});
        QVERIFY(!flowHeatPixels(source, 0, 5000, 0, 100, 0, *flowHeatColours(true, 1, 1)));
        source.heatGroup = 0;
        QVERIFY(!flowHeatPixels(source, 0, 5000, 0, 100, 0, *flowHeatColours(true, 1, 1)));
    }
};

DEZ_TEST_GUILESS_MAIN(FlowHeatImageTest)
#include "flow_heat_image_test.moc"
