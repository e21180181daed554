/*
 * Checks the founder's marks by their pixels, sizes and names. The seal is painted straight onto a
 * transparent image and the avatar is grabbed from its widget, after which single pixels show
 * where the shape reaches and where it stops.
 */
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"

#include "testing/test_main.h"

#include <QHBoxLayout>
#include <QtTest>

using namespace dez;

namespace {
// A pixel counts as painted when it is more than about half opaque, so faint antialiased edges do
// not count.
bool painted(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).alpha() > 128;
}
} // namespace

class FeedOwnerMarksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sealFillsTheShorterSideCentred()
    {
        QImage image(40, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintFeedOwnerSeal(painter, QRectF(0, 0, 40, 24));
        // The painter is ended before the image is read, so the drawing is complete.
        painter.end();
        // The rosette spans 24 pixels around x = 20: the scallops reach the top and bottom middle,
        // nothing lies left of x = 8 or right of x = 32.
        QVERIFY(painted(image, 20, 1));
        QVERIFY(painted(image, 20, 22));
        QVERIFY(!painted(image, 6, 12));
        QVERIFY(!painted(image, 34, 12));
        // One scallop points straight left and touches x = 8 at mid-height, so the pixel at 9 is
        // already covered.
        QVERIFY(painted(image, 9, 12));
        // The tick is white.
        const QColor tick = image.pixelColor(18, 15);
        QVERIFY(tick.red() > 200 && tick.green() > 200 && tick.blue() > 200);
    }

    void sealWithoutSizeFillsItsParent()
    {
        QWidget box;
        auto *layout = new QHBoxLayout(&box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *seal = new FeedOwnerSeal;
        layout->addWidget(seal);
        box.resize(40, 24);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The whole box is given to the seal although its sizeHint() is square, because a seal
        // without a size expands both ways.
        QCOMPARE(seal->size(), QSize(40, 24));
        QCOMPARE(FeedOwnerSeal(15).size(), QSize(15, 15));
    }

    void badgeCarriesTheFounderTip()
    {
        FeedOwnerBadge badge;
        QCOMPARE(badge.toolTip(), QStringLiteral("Verified \u00B7 Founder of Kelvaro Dez"));
        QVERIFY(badge.findChild<QWidget *>(QStringLiteral("feed-founder-badge")));
        auto *seal = badge.findChild<FeedOwnerSeal *>();
        QCOMPARE(seal->size(), QSize(17, 17));
        QCOMPARE(seal->accessibleName(), QStringLiteral("Verified"));
    }

    void avatarShowsInitialsOrAPerson()
    {
        // Leading, repeated and trailing spaces are skipped and the third word is ignored.
        FeedOwnerAvatar named(40, QStringLiteral("  ann   bo lee "));
        QCOMPARE(named.initials(), QStringLiteral("AB"));
        FeedOwnerAvatar single(40, QStringLiteral("kelvaro"));
        QCOMPARE(single.initials(), QStringLiteral("K"));
        FeedOwnerAvatar blank(40, QStringLiteral("   "));
        QCOMPARE(blank.initials(), QString());
        // The person icon is white in the middle of the gradient disc.
        const QImage picture = blank.grab().toImage();
        bool white = false;
        // The icon's exact outline depends on the font, so a single nearly white pixel anywhere in
        // the middle 16 by 16 is enough.
        for (int y = 12; y < 28 && !white; ++y) {
            for (int x = 12; x < 28 && !white; ++x) {
                const QColor c = picture.pixelColor(x, y);
                white = c.red() > 230 && c.green() > 230 && c.blue() > 230;
            }
        }
        QVERIFY(white);
        QVERIFY(painted(picture, 20, 2)); // the disc reaches the top
        // The middle of this pixel lies about 26 from the centre, well outside the radius of 20.
        QVERIFY(!painted(picture, 1, 1)); // and is round
    }
};

DEZ_TEST_MAIN(FeedOwnerMarksTest)
#include "feed_owner_marks_test.moc"
