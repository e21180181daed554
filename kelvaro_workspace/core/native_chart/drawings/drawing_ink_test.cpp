/*
 * Checks the ink choice from a table of colour, canvas and expected ink, covering colours that are
 * kept and both replacement inks.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_ink.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

class DrawingInkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void inkStandsOutFromTheCanvas_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("canvas");
        QTest::addColumn<QColor>("ink");
        const QColor dark(0x13, 0x17, 0x22);
        // This blue has a luminance of about 0.219, between the two canvases: roughly 4.6 to 1
        // against the dark one and 3.9 to 1 against white. It therefore passes the threshold of 3
        // on both and must come back unchanged.
        QTest::newRow("blue on dark kept") << QColor(0x56, 0x79, 0xEF) << dark << QColor(0x56, 0x79, 0xEF);
        QTest::newRow("blue on white kept") << QColor(0x56, 0x79, 0xEF) << QColor(Qt::white) << QColor(0x56, 0x79, 0xEF);
        QTest::newRow("yellow on white") << QColor(0xFF, 0xFF, 0x00) << QColor(Qt::white) << QColor(0x11, 0x18, 0x20);
        // Both luminances are below 0.02, giving a ratio near 1.1, and the dark canvas selects the
        // light ink.
        QTest::newRow("near-black on dark") << QColor(0x22, 0x22, 0x22) << dark << QColor(0xE8, 0xED, 0xF5);
        // Mid grey: too close to either, light enough (luminance 0.216) for the dark ink.
        QTest::newRow("grey on grey") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << QColor(0x11, 0x18, 0x20);
    }
    void inkStandsOutFromTheCanvas()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, canvas);
        QFETCH(QColor, ink);
        QCOMPARE(nativeDrawingInk(colour, canvas), ink);
    }
};

DEZ_TEST_GUILESS_MAIN(DrawingInkTest)
#include "drawing_ink_test.moc"
