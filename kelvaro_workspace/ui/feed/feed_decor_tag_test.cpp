/*
 * Checks name tags in two ways. Effects are painted straight into an image at a chosen time, or
 * with no time for the still pose, and single pixels are compared. Tags in shown windows are
 * checked for their size in the layout, a halo that reaches past it, the number of layer paints,
 * and the clock they take from the scope around them.
 */
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_decor_spill.h"
#include "testing/test_main.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;

namespace {
// In the 240 by 80 image this leaves 20 transparent pixels on every side, so whatever shows there
// was painted beyond the pill.
const QRectF kPill(20, 20, 200, 40);

FeedLook tagLook(const QString &effect, const QString &text = QStringLiteral("PRO"))
{
    FeedLook look;
    look.id = QStringLiteral("t1");
    look.effect = effect;
    look.text = text;
    look.colors = {QColor(0x20, 0x20, 0xA0), QColor(0x20, 0x20, 0x60), QColor(0xFF, 0xFF, 0xFF)};
    return look;
}

QImage paintTagAt(const QString &effect, std::optional<double> t)
{
    QImage image(240, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    FeedDecorTag::paintTag(painter, kPill, effect, tagLook(effect), true, t);
    return image;
}
} // namespace

class FeedDecorTagTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blankTextTakesNoRoom()
    {
        // Text made only of spaces is trimmed to nothing, and the glow effect must not bring any
        // size back.
        FeedDecorTag tag(tagLook(QStringLiteral("glow"), QStringLiteral("   ")), false);
        QCOMPARE(tag.sizeHint(), QSize(0, 0));
        FeedDecorTag words(tagLook(QStringLiteral("glow"), QStringLiteral(" PRO ")), true);
        QCOMPARE(words.text(), QStringLiteral("PRO"));
        QVERIFY(words.sizeHint().width() > 26); // 13 of padding each side
    }

    void haloFollowsTheEffect()
    {
        // A still glow has no halo; flame has its blurred halo still or moving.
        QCOMPARE(paintTagAt(QStringLiteral("glow"), std::nullopt).pixelColor(120, 16).alpha(), 0);
        QVERIFY(paintTagAt(QStringLiteral("flame"), std::nullopt).pixelColor(120, 16).alpha() > 0);
        QVERIFY(paintTagAt(QStringLiteral("flame"), 0.7).pixelColor(120, 16).alpha() > 0);
        // 0.75 is half of the glow's cycle of 1.5. The probe at (120, 16) lies 4 pixels above the
        // pill's top edge.
        QVERIFY(paintTagAt(QStringLiteral("glow"), 0.75).pixelColor(120, 16).alpha() > 0); // at the swell's top
    }

    // On screen the halo reaches past the pill while the layout gives the tag only the pill.
    void aShownHaloReachesPastThePill_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("halo");
        QTest::newRow("flame") << QStringLiteral("flame") << true;
        // A tag without a halo is the control: it shows that the probes outside the pill see the
        // ground when nothing spills there.
        QTest::newRow("plain") << QStringLiteral("plain") << false;
    }
    void aShownHaloReachesPastThePill()
    {
        QFETCH(QString, effect);
        QFETCH(bool, halo);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(40, 40, 40, 40);
        auto *tag = new FeedDecorTag(tagLook(effect), true);
        layout->addWidget(tag, 0, Qt::AlignCenter);
        window.resize(320, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The tag is centred in the layout, so it should get exactly its hint, with no room added
        // for the halo.
        QTRY_COMPARE(tag->size(), tag->sizeHint());
        const QImage picture = window.grab().toImage();
        const QColor ground = picture.pixelColor(2, 2);
        // Both probes sit three pixels outside the tag, above the middle of its top side and left
        // of the middle of its left side.
        const QPoint above = tag->mapTo(&window, QPoint(tag->width() / 2, -3));
        const QPoint beside = tag->mapTo(&window, QPoint(-3, tag->height() / 2));
        QCOMPARE(picture.pixelColor(above) != ground, halo);
        QCOMPARE(picture.pixelColor(beside) != ground, halo);
        QVERIFY(picture.pixelColor(tag->geometry().center()) != ground); // the pill itself
    }

    // A still tag is painted once: its layer must not ask for another paint each time the tag under
    // it is painted, which would repaint the page at every frame.
    void aStillHaloIsPaintedOnlyWhenItChanges()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(40, 40, 40, 40);
        auto *tag = new FeedDecorTag(tagLook(QStringLiteral("flame")), true);
        layout->addWidget(tag, 0, Qt::AlignCenter);
        window.resize(320, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(tag->size(), tag->sizeHint());
        auto *spill = window.findChild<FeedDecorSpill *>();
        QVERIFY(spill && spill->isVisible());
        // An event filter counts the paint events as they reach the layer and returns false, so
        // painting goes on as usual.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                count += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } paints;
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents(); // what showing it asked for
        // The counter is installed only after the paints caused by showing the window have been
        // worked off, so any paint counted next was asked for without a cause.
        spill->installEventFilter(&paints);
        for (int pass = 0; pass < 20; ++pass)
            QCoreApplication::processEvents();
        QCOMPARE(paints.count, 0);
        tag->update(); // painted again for its own reasons: the layer above is painted with it, once
        for (int pass = 0; pass < 20; ++pass)
            QCoreApplication::processEvents();
        // One paint is allowed because the layer lies over the tag and may be redrawn with it;
        // more would mean that the two keep waking each other.
        QVERIFY(paints.count <= 1);
    }

    void glitchShowsOnlyTheLowerPartLate_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("topShown");
        QTest::newRow("ordinary pill") << 0.0 << true;
        // 0.92 of the 2.6 cycle falls between 0.90 and 0.94, where only the lower part of the pill
        // is drawn.
        QTest::newRow("state 3") << 0.92 * 2.6 << false;
    }
    void glitchShowsOnlyTheLowerPartLate()
    {
        QFETCH(double, t);
        QFETCH(bool, topShown);
        const QImage image = paintTagAt(QStringLiteral("glitch"), t);
        // In state 3 the clip starts at 20 + 0.38 * 40 = 35.2, so y = 24 stays empty while y = 54
        // is painted in both rows.
        QCOMPARE(image.pixelColor(60, 24).alpha() > 0, topShown);
        QVERIFY(image.pixelColor(60, 54).alpha() > 0);
    }

    void stillShineLiesOverTheLeftOfThePill()
    {
        const QImage shine = paintTagAt(QStringLiteral("shine"), std::nullopt);
        const QImage plain = paintTagAt(QStringLiteral("plain"), std::nullopt);
        // The still band is 0.4 * 200 = 80 wide and runs from x = 20 to x = 100, so x = 60 is its
        // brightest column and x = 180 lies well outside it.
        QVERIFY(shine.pixelColor(60, 26).lightness() > plain.pixelColor(60, 26).lightness() + 40);
        QCOMPARE(shine.pixelColor(180, 26), plain.pixelColor(180, 26));
    }

    void aStillTagTakesNoClock()
    {
        FeedDecorMotion scope;
        auto *layout = new QVBoxLayout(&scope);
        auto *plain = new FeedDecorTag(tagLook(QStringLiteral("plain")), false);
        auto *moving = new FeedDecorTag(tagLook(QStringLiteral("glitch")), false);
        layout->addWidget(plain);
        layout->addWidget(moving);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        // The binding is told whether the look moves; a plain tag must stay without a clock even
        // inside a scope that has one.
        QVERIFY(!plain->clock());
        QCOMPARE(moving->clock(), scope.clock());
        // The glitch tag alone is enough to keep the shared clock running.
        QTRY_VERIFY(scope.clock()->running());
    }
};

DEZ_TEST_MAIN(FeedDecorTagTest)
#include "feed_decor_tag_test.moc"
