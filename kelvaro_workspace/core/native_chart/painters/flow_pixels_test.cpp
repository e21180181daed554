/*
 * Checks that pixels written straight into an image match those Qt's painter lays there. The shape
 * tests build random shapes and hand a drawing function to drawBoth, which runs it once through
 * FlowPixels and once on the bare painter over copies of one background; largestGap then gives the
 * largest channel difference. The blend test draws its two images itself, and the first test looks
 * at active() and clip() without drawing. The generators have fixed seeds, so a shape number in a
 * failure message names the same shape on the next run.
 */
#include "kelvaro_workspace/core/native_chart/painters/flow_pixels.h"

#include "testing/test_main.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace dez::flow;

namespace {
// The largest difference of one channel, alpha included, over two images of one size.
int largestGap(const QImage &a, const QImage &b, QPoint *where = nullptr)
{
    // Compares the stored premultiplied bytes, so 0xFF102030 against 0xFF112030 gives 1. The size
    // is taken from a, and b must be at least as large.
    int gap = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = rowA[x];
            const QRgb q = rowB[x];
            if (p == q)
                continue;
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                                    std::abs(qAlpha(p) - qAlpha(q))});
            // The strict comparison keeps the first pixel, in row order, that shows the largest
            // gap. When the images are equal, where is left as it was.
            if (d > gap) {
                gap = d;
                if (where)
                    *where = QPoint(x, y);
            }
        }
    }
    return gap;
}

// One picture drawn twice on copies of one background: through the pixels and by the painter.
struct Pair {
    QImage straight;
    QImage painted;
};

Pair drawBoth(double ratio, const std::optional<QRectF> &clip, const std::function<void(const FlowPixels &, bool)> &draw)
{
    // The size is in device pixels: a ratio of 1.5 gives 180 by 210, while the painter still works
    // in 120 by 140 logical units.
    QImage background(QSize(120, 140) * ratio, QImage::Format_ARGB32_Premultiplied);
    background.setDevicePixelRatio(ratio);
    background.fill(QColor::fromRgba(0xFF18202C));
    Pair pair{background.copy(), background.copy()};
    // FlowPixels keeps the clip as a stored rectangle, so the painter's clip must be set before it
    // is made. The painter ends with each turn of the loop, before the pair is returned.
    for (QImage *image : {&pair.straight, &pair.painted}) {
        QPainter canvas(image);
        canvas.setRenderHint(QPainter::Antialiasing, true);
        if (clip)
            canvas.setClipRect(*clip);
        const FlowPixels pixels(canvas);
        draw(pixels, image == &pair.straight);
    }
    return pair;
}
} // namespace

// Qt Test finds the slots by name: one ending in _data fills a table, and the slot without that
// ending runs once per row of it.
class FlowPixelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesOnlyWhereItLandsAsThePainter_data()
    {
        // Each row after the first changes one condition that active() depends on, so a failing
        // row points to its condition.
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("opaque");
        QTest::addColumn<bool>("fractionalClip");
        QTest::addColumn<bool>("active");
        QTest::newRow("premultiplied image") << "premultiplied" << true << false << true;
        QTest::newRow("straight-alpha image") << "argb" << true << false << false;
        QTest::newRow("half opacity") << "premultiplied" << false << false << false;
        QTest::newRow("clip between pixels") << "premultiplied" << true << true << false;
    }
    void writesOnlyWhereItLandsAsThePainter()
    {
        QFETCH(QString, format);
        QFETCH(bool, opaque);
        QFETCH(bool, fractionalClip);
        QFETCH(bool, active);
        // The image is left unfilled because nothing here draws on it or reads its pixels.
        QImage image(40, 40, format == u"argb" ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
        QPainter canvas(&image);
        if (!opaque)
            canvas.setOpacity(0.5);
        // At a ratio of 1 a left edge of 2.5 cuts through the middle of a pixel column, which a
        // whole-pixel rectangle cannot express; 2 to 32 falls on pixel edges.
        canvas.setClipRect(fractionalClip ? QRectF(2.5, 2, 30, 30) : QRectF(2, 2, 30, 30));
        const FlowPixels pixels(canvas);
        QCOMPARE(pixels.active(), active);
        if (active)
            QCOMPARE(pixels.clip(), QRect(2, 2, 30, 30));
    }

    void blendsAsTheRasterEngine()
    {
        // Every alpha over every kind of background, against the painter laying the same picture.
        QRandomGenerator random(11);
        QImage picture(67, 9, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Row 0 is wholly transparent and must leave the background alone, row 1 is opaque
                // and must replace it, and the other seven mix random alphas.
                const int alpha = y == 0 ? 0 : y == 1 ? 255 : int(random.bounded(256));
                picture.setPixel(x, y, qPremultiply(qRgba(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)), alpha)));
            }
        }
        QImage background(80, 12, QImage::Format_ARGB32_Premultiplied);
        // The background has random alphas too; qPremultiply keeps its colours at or below alpha,
        // as the format requires.
        for (int y = 0; y < background.height(); ++y) {
            for (int x = 0; x < background.width(); ++x)
                background.setPixel(x, y, qPremultiply(random.generate()));
        }
        // A run of a translucent colour at full coverage, in a row of its own.
        const QColor colour(200, 40, 90, 140);
        QImage straight = background.copy();
        QImage painted = background.copy();
        {
            QPainter canvas(&straight);
            const FlowPixels pixels(canvas);
            QVERIFY(pixels.active());
            // The picture covers rows 1 to 9, so row 11 is free for the run. The colour is
            // premultiplied at 16 bits a channel and then narrowed: red 200 at alpha 140 becomes
            // 110. Its alpha is already in the colour, so the coverage is the full 255.
            pixels.blend(1, 11, 70, qPremultiply(colour.rgba64()).toArgb32(), 255);
            for (int y = 0; y < picture.height(); ++y)
                pixels.blend(3, y + 1, reinterpret_cast<const quint32 *>(picture.constScanLine(y)), picture.width());
        }
        {
            QPainter canvas(&painted);
            // The same run and picture in the same places: the point (3, 1) matches x 3 and y + 1
            // above.
            canvas.fillRect(QRect(1, 11, 70, 1), colour);
            canvas.drawImage(QPoint(3, 1), picture);
        }
        QPoint where;
        const int gap = largestGap(straight, painted, &where);
        // Blending has to agree exactly; the one step of tolerance the straight shapes get does
        // not apply here.
        QVERIFY2(gap == 0, qPrintable(QStringLiteral("%1 at %2,%3").arg(gap).arg(where.x()).arg(where.y())));
    }

    void straightShapesLandAsThePainterDrawsThem_data()
    {
        // A ratio of 1.5 puts a whole logical coordinate such as 3 at 4.5 device pixels, so edges
        // there need partial coverage.
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("clipped");
        QTest::newRow("one device pixel a pixel") << 1.0 << false;
        QTest::newRow("one device pixel a pixel, clipped") << 1.0 << true;
        QTest::newRow("two device pixels a pixel") << 2.0 << false;
        QTest::newRow("two device pixels a pixel, clipped") << 2.0 << true;
        QTest::newRow("one and a half device pixels a pixel") << 1.5 << false;
    }
    void straightShapesLandAsThePainterDrawsThem()
    {
        QFETCH(double, ratio);
        QFETCH(bool, clipped);
        // Vertical and horizontal lines thin and wide, square and flat ended, and rectangles wide
        // and narrower than a pixel, anywhere in or across the image and its clip.
        QRandomGenerator random(5);
        const std::optional<QRectF> clip = clipped ? std::optional(QRectF(10, 12, 90, 100)) : std::nullopt;
        for (int k = 0; k < 400; ++k) {
            // The place across a line runs in tenths from -5 to 124.9 and its ends from -5 to
            // 144.9, so shapes can start or end outside the image.
            const double at = random.bounded(1300) / 10.0 - 5;
            const double from = random.bounded(1500) / 10.0 - 5;
            const double to = random.bounded(1500) / 10.0 - 5;
            const double width = (random.bounded(30) + 1) / 10.0;
            QColor colour = QColor::fromRgba(random.generate());
            // Replaces the random alpha with 0 to 0.99, so a shape may be wholly transparent but
            // is not opaque.
            colour.setAlphaF(random.bounded(100) / 100.0);
            // The added 0.1 keeps the rectangle from being empty when from equals to.
            const QRectF rect(QPointF(at, from), QSizeF((random.bounded(200) + 1) / 10.0, std::abs(to - from) + 0.1));
            QPen pen(colour, width);
            // A QPen starts with square caps. As 5 and 3 share no factor, flat caps reach vertical
            // lines (k = 0) and horizontal ones (k = 10) alike; for rectangles (k = 5) the pen is
            // not used.
            if (k % 5 == 0)
                pen.setCapStyle(Qt::FlatCap);
            const int kind = k % 3;
            const auto draw = [&](const FlowPixels &pixels, bool straight) {
                QPainter &canvas = pixels.canvas();
                const QLineF line = kind == 0 ? QLineF(QPointF(at, from), QPointF(at, to)) : QLineF(QPointF(from, at), QPointF(to, at));
                if (kind < 2 && straight) {
                    pixels.line(line, pen);
                } else if (kind < 2) {
                    canvas.setPen(pen);
                    canvas.drawLine(line);
                } else if (straight) {
                    pixels.fill(rect, colour);
                } else {
                    canvas.fillRect(rect, colour);
                }
            };
            const Pair pair = drawBoth(ratio, clip, draw);
            QPoint where;
            // A shape cut by the clip may round its last row one step apart.
            const int gap = largestGap(pair.straight, pair.painted, &where);
            // QFAIL leaves the test function, so the first shape out of tolerance is the one
            // reported.
            if (gap > 1)
                QFAIL(qPrintable(QStringLiteral("shape %1 differs by %2 at %3,%4").arg(k).arg(gap).arg(where.x()).arg(where.y())));
        }
    }

    void shapesDrawnInBandsLandAsOneWholeDrawing_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("clipped");
        QTest::newRow("one device pixel a pixel") << 1.0 << false;
        QTest::newRow("one device pixel a pixel, clipped") << 1.0 << true;
        QTest::newRow("two device pixels a pixel") << 2.0 << false;
        QTest::newRow("one and a half device pixels a pixel") << 1.5 << false;
        QTest::newRow("one and a half device pixels a pixel, clipped") << 1.5 << true;
    }
    void shapesDrawnInBandsLandAsOneWholeDrawing()
    {
        QFETCH(double, ratio);
        QFETCH(bool, clipped);
        // Cards as the chart's captions draw them: shadows, a rounded fill and its outline, taller
        // and shorter than a band, anywhere in or across the image and its clip.
        QRandomGenerator random(7);
        // At a ratio of 1.5 this clip becomes 135 by 150 device pixels from (15, 18), still whole
        // pixels, as direct writing requires.
        const std::optional<QRectF> clip = clipped ? std::optional(QRectF(10, 12, 90, 100)) : std::nullopt;
        int mostBands = 0;
        for (int k = 0; k < 60; ++k) {
            const QRectF card(QPointF(random.bounded(1300) / 10.0 - 20, random.bounded(1500) / 10.0 - 20),
                              QSizeF(random.bounded(900) / 10.0 + 4, random.bounded(1100) / 10.0 + 4));
            const QColor fill = QColor::fromRgba(random.generate());
            const QColor border = QColor::fromRgba(random.generate());
            // inBands may call this several times for one card, so it sets its pens afresh and
            // carries nothing from one call to the next.
            const auto shapes = [&](QPainter &canvas) {
                canvas.setPen(Qt::NoPen);
                for (int i = 3; i >= 1; --i) {
                    QPainterPath shade;
                    shade.addRoundedRect(card.translated(0, 2).adjusted(-i, -i, i, i), 6 + i, 6 + i);
                    canvas.fillPath(shade, QColor(0, 0, 0, 6));
                }
                QPainterPath path;
                path.addRoundedRect(card, 6, 6);
                canvas.fillPath(path, fill);
                // The brush is still the default, none, so drawPath adds the outline without
                // filling the card a second time.
                canvas.setPen(QPen(border, 1));
                canvas.drawPath(path);
            };
            const Pair pair = drawBoth(ratio, clip, [&](const FlowPixels &pixels, bool straight) {
                int bands = 0;
                // The bounds must hold what shapes lays. The widest shade reaches 3 past the
                // sides, 1 above and 5 below the card, so margins of 4, 4 and 6 leave at least one
                // unit to spare.
                if (straight)
                    pixels.inBands(card.adjusted(-4, -4, 4, 6), [&] {
                        ++bands;
                        shapes(pixels.canvas());
                    });
                else
                    shapes(pixels.canvas());
                // The painter's own pass leaves bands at 0 and cannot raise the maximum.
                mostBands = std::max(mostBands, bands);
            });
            QPoint where;
            const int gap = largestGap(pair.straight, pair.painted, &where);
            if (gap > 0)
                QFAIL(qPrintable(QStringLiteral("card %1 differs by %2 at %3,%4").arg(k).arg(gap).arg(where.x()).arg(where.y())));
        }
        // A single uncut drawing would give equal images as well, so this makes sure that some
        // card was split into three bands or more.
        QVERIFY(mostBands > 2);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a source file instead
// of a header.
DEZ_TEST_MAIN(FlowPixelsTest)
#include "flow_pixels_test.moc"
