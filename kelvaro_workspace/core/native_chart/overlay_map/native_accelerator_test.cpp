/*
 * Paints the same card on an image and on a pixmap and demands equal pixels. Each data row sets
 * the device pixel ratio, the box's position and the side of the card, and the first differing
 * pixel ends the row with both values and its place.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/native_accelerator.h"

#include "testing/test_main.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

using namespace dez;

class NativeAcceleratorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardLandsAsThePainterDrawsItWhole_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("direction");
        QTest::newRow("on whole pixels, below its point") << 1.0 << QPointF(20, 40) << 1;
        // A direction of -1 also makes the caption and palette bearish, so this row covers the
        // other colours too.
        QTest::newRow("between pixels, above its point") << 1.0 << QPointF(20.4, 31.7) << -1;
        QTest::newRow("two device pixels a pixel") << 2.0 << QPointF(20.25, 36.5) << 1;
    }
    void cardLandsAsThePainterDrawsItWhole()
    {
        QFETCH(double, ratio);
        QFETCH(QPointF, at);
        QFETCH(int, direction);
        // A pixmap's painter draws on the same kind of memory, but the card is drawn on it whole.
        const QSize size = QSize(220, 120) * ratio;
        // Partly transparent, so the comparison also covers how the card blends into the
        // background's alpha.
        const QColor background = QColor::fromRgba(0xC018202C);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        // The size is in device pixels; the ratio set next makes both devices 220 by 120 in the
        // painter's units.
        QPixmap pixmap(size);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(background);
        const NativeAcceleratorPalette palette(direction > 0, true);
        const NativeAcceleratorText text =
            layOutAcceleratorText(NativeAcceleratorCaption{direction > 0, QStringLiteral("+"), QStringLiteral("\u0394 +1.2K")},
                                  palette, QStringLiteral("Roboto"));
        const QRectF bounds(at, QSizeF(150.5, 44.3));
        // The anchor is 14 pixels beyond the near edge. The connector starts 9 from it, which
        // leaves 5 pixels of line to compare.
        const QPointF anchor(at.x() + 40, direction > 0 ? at.y() - 14 : bounds.bottom() + 14);
        for (QPaintDevice *device : {static_cast<QPaintDevice *>(&image), static_cast<QPaintDevice *>(&pixmap)}) {
            // Lives for one pass, so painting on each device has ended before its pixels are read.
            QPainter canvas(device);
            paintAcceleratorCard(canvas, bounds, anchor, direction, palette, text, QStringLiteral("+"));
        }
        // Brought to the image's format, so that each pixel is one premultiplied 32-bit value on
        // both sides.
        const QImage whole = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The loops take their bounds from the image alone, so the sizes must agree before the
        // other's rows are read.
        QCOMPARE(whole.size(), image.size());
        for (int y = 0; y < image.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (a[x] != b[x])
                    QFAIL(qPrintable(QStringLiteral("%1 against %2 at %3,%4").arg(a[x], 8, 16).arg(b[x], 8, 16).arg(x).arg(y)));
            }
        }
    }
};

DEZ_TEST_MAIN(NativeAcceleratorTest)
#include "native_accelerator_test.moc"
