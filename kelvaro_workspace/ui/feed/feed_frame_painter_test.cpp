/*
 * Renders effects into transparent images through paintAt and samples pixels at positions given in
 * frame units. Passing the time in directly makes the animations repeatable without a running
 * clock. The tests cover the still pose, chosen moments of an animation, and the case of an area
 * with no width.
 */
#include "kelvaro_workspace/ui/feed/feed_frame_painter.h"

#include "testing/test_main.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

using namespace dez;

namespace {
// Pure red, blue and green let a pixel reveal which of the three colours drew it; isAccent looks
// for the third.
const decor::Colours kFrameColours{QColor(0xFF, 0x00, 0x00), QColor(0x00, 0x00, 0xFF), QColor(0x00, 0xFF, 0x00)};

QImage paintFrame(const QString &effect, std::optional<double> t, QSize size = QSize(200, 200))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    FeedFramePainter::paintAt(painter, size, effect, kFrameColours, t);
    return image;
}

// The pixel at a frame unit position (100 by 100 units over the image).
QColor frameAt(const QImage &image, double x, double y)
{
    // On the 200 pixel image one unit is two pixels, so (50, 9.2) reads pixel (100, 18).
    return image.pixelColor(int(x * image.width() / 100), int(y * image.height() / 100));
}

bool isAccent(const QColor &colour)
{
    return colour.green() > 200 && colour.red() < 60 && colour.alpha() > 200;
}

QPointF framePolar(double angle, double radius)
{
    const double a = angle * M_PI / 180;
    return {50 + radius * std::sin(a), 50 - radius * std::cos(a)};
}
} // namespace

class FeedFramePainterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyEffectDrawsAroundTheFaceOnly_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("still");
        // "unknown" matches no effect name and must still draw, because the painter falls back to
        // the plain ring.
        for (const char *effect : {"ring", "unknown", "scope", "bolt", "pulse", "ticker", "candles", "frost", "shimmer", "flame"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 still").arg(QLatin1String(effect)))) << QString::fromLatin1(effect) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 at 3.7 s").arg(QLatin1String(effect)))) << QString::fromLatin1(effect) << false;
        }
    }
    void everyEffectDrawsAroundTheFaceOnly()
    {
        QFETCH(QString, effect);
        QFETCH(bool, still);
        const QImage image = paintFrame(effect, still ? std::nullopt : std::optional(3.7));
        QCOMPARE(frameAt(image, 50, 50).alpha(), 0); // the face covers the middle
        int drawn = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                drawn += image.pixelColor(x, y).alpha() > 0;
        // Sampling at every fourth pixel looks at 50 by 50 points, so the effect must touch more
        // than 2% of them.
        QVERIFY(drawn > 50);
    }

    void plainRingStretchesWithTheArea()
    {
        const QImage wide = paintFrame(QStringLiteral("ring"), std::nullopt, QSize(400, 200));
        // The ring has radius 36.5, so its top is at 50 - 36.5 = 13.5. Its stroke ends near 11.7,
        // which leaves the point at height 5 empty.
        QVERIFY(frameAt(wide, 50, 13.5).alpha() > 200); // top of the ring
        QVERIFY(frameAt(wide, 86.5, 50).alpha() > 200); // right end, stretched
        QCOMPARE(frameAt(wide, 50, 5).alpha(), 0);
        // Top-left runs into colour 0, bottom-right into colour 1.
        const QColor topLeft = frameAt(wide, 50 - 25.8, 50 - 25.8);
        QVERIFY(topLeft.red() > topLeft.blue());
        const QColor bottomRight = frameAt(wide, 50 + 25.8, 50 + 25.8);
        QVERIFY(bottomRight.blue() > bottomRight.red());
        QCOMPARE(paintFrame(QStringLiteral("ring"), 1.0), paintFrame(QStringLiteral("ring"), std::nullopt)); // never moves
    }

    void boltPastItsFlashDrawsNothing()
    {
        // The first odd point of the zigzag lies 9 degrees past the start. The ring ends at radius
        // 38, so at 44.5 only a bolt can colour the pixel.
        const QPointF tip = framePolar(-34 + 9, 44.5); // a tip of bolt 0, outside the ring
        QVERIFY(frameAt(paintFrame(QStringLiteral("bolt"), std::nullopt), tip.x(), tip.y()).alpha() > 200);
        QVERIFY(frameAt(paintFrame(QStringLiteral("bolt"), 0.0), tip.x(), tip.y()).alpha() > 200);
        // At 0.9 s bolt 0 is at phase 0.6: gone.
        QCOMPARE(frameAt(paintFrame(QStringLiteral("bolt"), 0.9), tip.x(), tip.y()).alpha(), 0);
    }

    void scopeSweepTurnsOnceInFiveSeconds()
    {
        const QImage still = paintFrame(QStringLiteral("scope"), std::nullopt);
        QVERIFY(isAccent(frameAt(still, 50, 9.2)));
        // A quarter of the 5 s turn moves the dot, 40.8 units from the centre, from the top to
        // (90.8, 50) on the right.
        const QImage quarter = paintFrame(QStringLiteral("scope"), 1.25);
        QVERIFY(!isAccent(frameAt(quarter, 50, 9.2)));
        QVERIFY(isAccent(frameAt(quarter, 90.8, 50)));
        QCOMPARE(paintFrame(QStringLiteral("scope"), 5.0), paintFrame(QStringLiteral("scope"), 0.0));
    }

    void emptyAreaDrawsNothing()
    {
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // One zero side is enough to draw nothing, even though the height is 10. The null clock
        // would otherwise select the still pose, which does draw.
        FeedFramePainter(QStringLiteral("flame"), kFrameColours, nullptr).paint(painter, QSizeF(0, 10));
        painter.end();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);
    }
};

DEZ_TEST_MAIN(FeedFramePainterTest)
#include "feed_frame_painter_test.moc"
