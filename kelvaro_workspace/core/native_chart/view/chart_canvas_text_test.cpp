/*
 * Paints labels onto a recording device and compares the text that arrives with what Qt's own font
 * metrics would show. The same label is painted twice, and the counter of measured texts has to
 * stand still the second time. A second test checks that remembered widths are kept apart by font.
 */
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordingPaintDevice;

class ChartCanvasTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A label is cut with "…" only when it is wider than its room; painted again in the next
    // frame, it is not measured again.
    void aLabelIsCutOnlyWhenWiderAndMeasuredOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("room");
        QTest::addColumn<bool>("whole");
        QTest::newRow("a price in a wide room") << "2,345.67 · H1 room" << 400.0 << true;
        QTest::newRow("a study name in a narrow room") << "Volume weighted average price, narrow" << 60.0 << false;
        // A room of 0 means no limit, so the text must come out whole.
        QTest::newRow("no room given") << "Unlimited label text here" << 0.0 << true;
    }
    void aLabelIsCutOnlyWhenWiderAndMeasuredOnce()
    {
        QFETCH(QString, text);
        QFETCH(double, room);
        QFETCH(bool, whole);
        const QFont font = nativeChartFont(12);
        const QString expected = whole ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, room);
        // Guards the table itself: a text meant to be cut must really be too wide in the font at
        // hand, or the row would prove nothing.
        QVERIFY(whole || expected != text);
        for (int frame = 0; frame < 2; ++frame) {
            // The counter runs for the whole process, so only its change within one frame says
            // anything.
            const qint64 measured = nativeChartTextMeasures();
            RecordingPaintDevice device;
            {
                // The inner scope ends the painter before the recorded texts are read.
                QPainter canvas(&device);
                paintNativeChartText(canvas, text, QPointF(4, 4), font, Qt::black, room);
            }
            QCOMPARE(device.texts().join(QString()), expected);
            if (frame > 0)
                QCOMPARE(nativeChartTextMeasures(), measured);
        }
    }

    // What the width is remembered by: the same text in another font is measured for that font.
    void aWidthIsTheFontsOwn()
    {
        const QString text = QStringLiteral("1,234.5 in two sizes");
        const double small = nativeChartTextWidth(text, nativeChartFont(10));
        // Same text at twice the size: a width remembered by text alone would return the small one
        // here.
        const double large = nativeChartTextWidth(text, nativeChartFont(20));
        QCOMPARE(small, QFontMetricsF(nativeChartFont(10)).horizontalAdvance(text));
        QCOMPARE(large, QFontMetricsF(nativeChartFont(20)).horizontalAdvance(text));
        QVERIFY(large > small);
    }
};

DEZ_TEST_MAIN(ChartCanvasTextTest)
#include "chart_canvas_text_test.moc"
