/*
 * Checks the decoration skin around a card with real widgets: which effects add an inner layer,
 * how far a glow shows past the card, what is left without a look, and whether a moving effect
 * keeps its scope's clock running. The _data functions pair an effect key with the expected
 * result, and the test of the same name runs once for each row.
 */
#include "kelvaro_workspace/ui/feed/feed_decor_skin.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "testing/test_main.h"

#include <QImage>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;

namespace {
FeedLook skinLook(const QString &effect)
{
    FeedLook look;
    look.id = QStringLiteral("s1");
    look.effect = effect;
    look.colors = {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)};
    return look;
}
} // namespace

class FeedDecorSkinTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layersFollowTheKey_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("inside");
        QTest::newRow("ice") << QStringLiteral("ice") << true;
        QTest::newRow("ember") << QStringLiteral("ember") << true;
        QTest::newRow("foil") << QStringLiteral("foil") << false;
        QTest::newRow("neon") << QStringLiteral("neon") << false;
        // The key lava matches none of the other rows, and it must still produce the inner layer
        // as ice does.
        QTest::newRow("unknown reads as ice") << QStringLiteral("lava") << true;
    }
    void layersFollowTheKey()
    {
        QFETCH(QString, effect);
        QFETCH(bool, inside);
        auto *card = new QWidget;
        FeedDecorSkin skin(skinLook(effect), card, 12);
        skin.resize(300, 120);
        skin.show();
        QVERIFY(skin.edge());
        // The retrying form runs the event loop until the layout has given the edge the card's
        // size; a plain comparison right after show() could come too early.
        QTRY_COMPARE(skin.edge()->geometry(), card->rect());
        QVERIFY(skin.edge()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QWidget *layer = FeedDecorSkin::inside(skinLook(effect), 12, card);
        QCOMPARE(layer != nullptr, inside);
        QVERIFY(!FeedDecorSkin::inside(std::nullopt, 12, card));
    }

    // The skin takes the card's size; the glow behind it shows around the card all the same.
    void theGlowReachesPastTheCard_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("glow");
        QTest::newRow("neon") << QStringLiteral("neon") << true;
        QTest::newRow("ember") << QStringLiteral("ember") << true;
        QTest::newRow("foil") << QStringLiteral("foil") << false;
    }
    void theGlowReachesPastTheCard()
    {
        QFETCH(QString, effect);
        QFETCH(bool, glow);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(40, 40, 40, 40);
        auto *card = new QWidget;
        card->setFixedSize(200, 80);
        auto *skin = new FeedDecorSkin(skinLook(effect), card, 12);
        layout->addWidget(skin, 0, Qt::AlignCenter);
        // A 200 by 80 card centred in 320 by 200 leaves 60 pixels on each side, so the glow has
        // room and the pixel at (2, 2) can serve as plain ground.
        window.resize(320, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(skin->size(), card->size());
        const QImage picture = window.grab().toImage();
        const QColor ground = picture.pixelColor(2, 2);
        // Both probes lie two pixels outside the card, at the middle of its top and left sides;
        // foil must leave them equal to the ground.
        QCOMPARE(picture.pixelColor(skin->mapTo(&window, QPoint(100, -2))) != ground, glow);
        QCOMPARE(picture.pixelColor(skin->mapTo(&window, QPoint(-2, 40))) != ground, glow);
    }

    void noLookIsTheCardAlone()
    {
        auto *card = new QWidget;
        FeedDecorSkin skin(std::nullopt, card, 12);
        QVERIFY(!skin.edge());
        QCOMPARE(skin.card(), card);
    }

    void aMovingSkinKeepsTheScopeClockRunning()
    {
        FeedDecorMotion scope;
        auto *layout = new QVBoxLayout(&scope);
        auto *skin = new FeedDecorSkin(skinLook(QStringLiteral("neon")), new QWidget, 12);
        skin->setMinimumSize(200, 80);
        layout->addWidget(skin);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        QTRY_VERIFY(scope.clock()->running());
        const double before = scope.clock()->value();
        // A later, larger value shows that the clock really advances and does not merely report
        // itself as running.
        QTRY_VERIFY(scope.clock()->value() > before);
    }
};

DEZ_TEST_MAIN(FeedDecorSkinTest)
#include "feed_decor_skin_test.moc"
