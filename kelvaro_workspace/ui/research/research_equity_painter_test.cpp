/*
 * Paints the equity curve onto a transparent image and judges it by single pixels: opaque blue is
 * the line, faint colour the area, zero alpha nothing at all. A data table gives the points as
 * JSON with one pixel to test for each of these. The repaint rule is checked apart from that,
 * without drawing.
 */
#include "kelvaro_workspace/ui/research/research_equity_painter.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "testing/test_main.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QtTest>

using namespace dez;

namespace {

// At a height of 100 the curve runs between y = 90 for the lowest value and y = 10 for the
// highest, which the pixel positions in the table rely on.
constexpr int kW = 200;
constexpr int kH = 100;

ResearchEquityPainter::Points points(const char *json)
{
    // Every call makes a new list object, even for the same text; the repaint test depends on
    // that.
    return std::make_shared<const QList<QJsonObject>>(objects(QJsonDocument::fromJson(json).array()));
}

QImage painted(const ResearchEquityPainter &painter)
{
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, and blank() needs untouched pixels to have an alpha of
    // 0.
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(kW, kH));
    // Painting must have ended before the image is returned, as the painter is still active on it.
    canvas.end();
    return image;
}

// The line's blue, drawn opaque over nothing.
bool onLine(const QImage &image, int x, int y)
{
    // The area's opacity is at most 0.23, an alpha of about 59, so the limit of 150 can't mistake
    // it for the line.
    const QRgb pixel = image.pixel(x, y);
    return qAlpha(pixel) > 150 && qBlue(pixel) > qRed(pixel) + 60;
}

bool blank(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

} // namespace

class ResearchEquityPainterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawsTheCurveOverTheGrid_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QPoint>("line");  // a pixel on the line, or (-1, -1) for no line
        QTest::addColumn<QPoint>("under"); // a pixel of the area under it
        QTest::addColumn<QPoint>("empty"); // a pixel nothing covers
        const QPoint none(-1, -1);
        // (100, 50) lies between the grid lines at 33.3 and 66.7, so only a curve could colour it.
        QTest::newRow("no points") << QByteArray("[]") << none << none << QPoint(100, 50);
        QTest::newRow("one usable point") << QByteArray(R"([{"time":1,"value":5},{"time":2,"value":"6"}])") << none << none
                                          << QPoint(100, 50);
        // From (0, 90) to (200, 10): the middle lies at (100, 50), the area fills below it.
        QTest::newRow("two points") << QByteArray(R"([{"time":100,"value":1},{"time":200,"value":2}])") << QPoint(100, 50)
                                    << QPoint(100, 56) << QPoint(100, 20);
        // Read as 9, the text would lift the middle of the curve to y = 10, and the area would
        // cover (100, 20).
        QTest::newRow("a text value left out")
            << QByteArray(R"([{"time":100,"value":1},{"time":150,"value":"9"},{"time":200,"value":2}])") << QPoint(100, 50)
            << QPoint(100, 56) << QPoint(100, 20);
        // With no spread the height is (1 - 0) * (100 - 20) + 10 = 90.
        QTest::newRow("one value throughout: 10 px above the bottom")
            << QByteArray(R"([{"time":1,"value":7},{"time":2,"value":7},{"time":3,"value":7}])") << QPoint(100, 90)
            << QPoint(100, 96) << QPoint(100, 50);
        // Every point on the left edge: the area runs from there to the bottom right corner.
        QTest::newRow("one time throughout: all at the left edge")
            << QByteArray(R"([{"time":5,"value":1},{"time":5,"value":2}])") << QPoint(0, 50) << QPoint(100, 80) << QPoint(100, 20);
    }
    void drawsTheCurveOverTheGrid()
    {
        QFETCH(QByteArray, json);
        QFETCH(QPoint, line);
        QFETCH(QPoint, under);
        QFETCH(QPoint, empty);
        // The grid lines lie at 0, 33.3, 66.7 and 100. The last is on the image's lower edge, so
        // only its upper half shows, in pixel row 99.
        const QImage image = painted(ResearchEquityPainter(points(json.constData()), Qt::black));
        // The four grid lines stand in every case.
        for (int y : {0, 33, 66, 99})
            QVERIFY2(qAlpha(image.pixel(150, y)) > 0, qPrintable(QString::number(y)));
        QVERIFY(blank(image, empty.x(), empty.y()));
        // A negative x marks the rows without a line. Both pixels lie where a drawn curve could
        // pass: the middle of a rising one and the height of a flat one.
        if (line.x() < 0) {
            QVERIFY(blank(image, 100, 50));
            QVERIFY(blank(image, 100, 90));
            return;
        }
        QVERIFY(onLine(image, line.x(), line.y()));
        // The fading area, not the line's full blue.
        const QRgb area = image.pixel(under);
        QVERIFY(qAlpha(area) > 0 && qAlpha(area) < 100);
    }

    void repaintsForANewListOrColour()
    {
        // Two painters share this one list, so they count as equal; the same JSON read again is
        // another list and asks for a repaint.
        const auto list = points(R"([{"time":1,"value":1},{"time":2,"value":2}])");
        const ResearchEquityPainter old(list, Qt::gray);
        QVERIFY(!ResearchEquityPainter(list, Qt::gray).shouldRepaint(old));
        QVERIFY(ResearchEquityPainter(points(R"([{"time":1,"value":1},{"time":2,"value":2}])"), Qt::gray).shouldRepaint(old));
        QVERIFY(ResearchEquityPainter(list, Qt::black).shouldRepaint(old));
    }
};

DEZ_TEST_MAIN(ResearchEquityPainterTest)
#include "research_equity_painter_test.moc"
