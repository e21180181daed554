/*
 * Renders single skin layers into transparent pictures and compares alpha values at chosen points,
 * so no reference images are needed. paintSkin() calls the static paintAt() with an explicit time,
 * which keeps the results independent of a running clock. alphaAt() then reads pixels in the
 * card's own coordinates. The tail function and the inset glow are also tested directly.
 */
#include "kelvaro_workspace/ui/feed/feed_skin_painter.h"

#include "testing/test_main.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace dez;

namespace {
const decor::Colours kSkinColours{QColor(0xFF, 0x00, 0x00), QColor(0x00, 0x00, 0xFF), QColor(0x00, 0xFF, 0x00)};
const QSize kSkinCard(200, 100);
constexpr int kSkinMargin = 40;

// The layer painted over a card placed kSkinMargin inside a larger picture, so a glow may spill out.
QImage paintSkin(const QString &effect, FeedSkinPart part, std::optional<double> t)
{
    // A 200 by 100 card gives a picture of 280 by 180, with the card's corner at (40, 40).
    QImage image(kSkinCard + QSize(2 * kSkinMargin, 2 * kSkinMargin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(kSkinMargin, kSkinMargin);
    FeedSkinPainter::paintAt(painter, kSkinCard, effect, kSkinColours, t, 16, part);
    return image;
}

int alphaAt(const QImage &image, int x, int y)
{
    // Negative coordinates reach the margin outside the card: y = -14 reads row 26 of the picture.
    // Anything below -40 would miss the picture.
    return image.pixelColor(x + kSkinMargin, y + kSkinMargin).alpha();
}
} // namespace

class FeedSkinPainterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tailIsTheNormalUpperTail_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        QTest::newRow("0") << 0.0 << 0.5;
        QTest::newRow("1") << 1.0 << 0.158655;
        QTest::newRow("-1") << -1.0 << 0.841345;
        QTest::newRow("3") << 3.0 << 0.00135;
    }
    void tailIsTheNormalUpperTail()
    {
        QFETCH(double, x);
        QFETCH(double, expected);
        QVERIFY(qAbs(decor::tail(x) - expected) < 1e-4);
    }

    void neonGlowSwellsWithTheClock()
    {
        // Still: blur 18, growth -7; at t = 1.2 the swell is full: blur 22, growth -4, reaching further out.
        const QImage still = paintSkin(QStringLiteral("neon"), FeedSkinPart::around, std::nullopt);
        const QImage full = paintSkin(QStringLiteral("neon"), FeedSkinPart::around, 1.2);
        QVERIFY(alphaAt(still, 100, 50) > 200);
        // This point is 21 above the still glow's rectangle, which starts at y = 7, but only 18
        // above the swollen one, which starts at y = 4 and is blurred more widely.
        QVERIFY(alphaAt(full, 100, -14) > alphaAt(still, 100, -14));
        // 2.4 is the neon period, so a whole cycle must lead back to the same picture.
        QCOMPARE(paintSkin(QStringLiteral("neon"), FeedSkinPart::around, 2.4), paintSkin(QStringLiteral("neon"), FeedSkinPart::around, 0.0));
    }

    void insideGlowFollowsTheKey()
    {
        // Ember glows up from the bottom edge only; ice on all four sides.
        const QImage ember = paintSkin(QStringLiteral("ember"), FeedSkinPart::inside, std::nullopt);
        QVERIFY(alphaAt(ember, 100, 98) > 0);
        // Ember's band is 29.2 deep and starts at y = 70.8, so both the top row and the middle of
        // the left side stay clear.
        QCOMPARE(alphaAt(ember, 100, 1), 0);
        QCOMPARE(alphaAt(ember, 1, 50), 0);
        // The painter has no branch named "ice"; this key exercises the default look.
        const QImage ice = paintSkin(QStringLiteral("ice"), FeedSkinPart::inside, std::nullopt);
        QVERIFY(alphaAt(ice, 100, 1) > 0);
        QVERIFY(alphaAt(ice, 1, 50) > 0);
        QCOMPARE(alphaAt(ice, 100, 50), 0); // depth 16.2 from each edge
        QCOMPARE(alphaAt(ember, 0, -5), 0); // nothing outside the card
    }

    void insetGlowDepthIsCappedAtHalfTheShorterSide()
    {
        QImage image(60, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // 2.4 * 13 - 2 = 29.2 > half of 20: the bottom band covers the whole height.
        decor::insetGlow(painter, QRectF(0, 0, 60, 20), 0, Qt::red, 2, 13, false);
        painter.end();
        QVERIFY(image.pixelColor(30, 1).alpha() < 6); // the band's far end is transparent
        QVERIFY(image.pixelColor(30, 19).alpha() > image.pixelColor(30, 10).alpha());
        // The depth is capped at 10, so the centre of row 10 lies 9.5 from the bottom edge, just
        // before the fade reaches zero.
        QVERIFY(image.pixelColor(30, 10).alpha() > 0);
    }

    void edgeIsAStrokedBorder()
    {
        // Three keys have their own border branch and "ice" takes the default one, so all four
        // gradients are covered.
        for (const char *key : {"ember", "foil", "neon", "ice"}) {
            const QImage edge = paintSkin(QString::fromLatin1(key), FeedSkinPart::edge, 1.0);
            // The stroke straddles the outline, so row 0 is covered, while the unfilled middle
            // must stay transparent.
            QVERIFY2(alphaAt(edge, 100, 0) > 100, key);
            QVERIFY2(alphaAt(edge, 100, 50) == 0, key);
        }
        const QImage ember0 = paintSkin(QStringLiteral("ember"), FeedSkinPart::edge, 0.0);
        QVERIFY(ember0 != paintSkin(QStringLiteral("ember"), FeedSkinPart::edge, 1.0)); // the sweep turns
    }
};

DEZ_TEST_MAIN(FeedSkinPainterTest)
#include "feed_skin_painter_test.moc"
