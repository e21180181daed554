#include "kelvaro_workspace/ui/shell/welcome_scene.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

using namespace dez;

namespace {
// The scene in its design space, one pixel a unit.
QImage picture(int scene, double progress)
{
    QImage image(480, 360, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    OnboardingScene::paintScene(painter, image.size(), scene, progress);
    return image;
}

bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}
} // namespace

class WelcomeSceneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reducedMotionShowsTheWholeSceneAtOnce()
    {
        setPlatformAccessibility({false, true, 1.0});
        OnboardingScene scene(2);
        scene.resize(480, 310);
        scene.show();
        QCOMPARE(scene.progress(), 1.0);
        QCOMPARE(scene.accessibleName(),
                 QStringLiteral("Illustration: Exness and Lirunex accounts connected to one Dez workspace."));
        setPlatformAccessibility({});
    }

    void animationRunsOnceFromZero()
    {
        OnboardingScene scene(0);
        QCOMPARE(scene.progress(), 0.0);
        scene.show();
        QTRY_COMPARE(scene.progress(), 1.0);
        scene.hide();
        scene.show(); // shown again, not restarted
        QCOMPARE(scene.progress(), 1.0);
    }

    void completeScenes()
    {
        // Journey: the full bar, and a tick on the last node (its dark stroke at the tick's corner).
        const QImage journey = picture(2, 1);
        QVERIFY(near(journey.pixelColor(450, 331), argb(0xFF78DCCA)));
        QVERIFY(near(journey.pixelColor(54, 71 + 63 * 3 + 3), argb(0xFF66D5BD)));
        // Accounts: both connectors reach the hub.
        const QImage accounts = picture(0, 1);
        QVERIFY(near(accounts.pixelColor(300, 184), argb(0xFF72DFD7)));
        // Chart: the entry line in place.
        const QImage chart = picture(1, 1);
        QVERIFY(near(chart.pixelColor(30, 178), mixColours(argb(0xFF163B76), argb(0xFF87B5FF), 0.8)) || chart.pixelColor(30, 178).blue() > 150);
    }

    void halfwayJourney()
    {
        // At 0.5 the first node is complete (green), the fourth part-way from the dark colour.
        const QImage image = picture(2, 0.5);
        QVERIFY(near(image.pixelColor(54 - 10, 71 + 16), argb(0xFF66D5BD)));
        const QColor fourth = image.pixelColor(54 - 10, 71 + 63 * 3 + 16);
        QVERIFY(!near(fourth, argb(0xFF66D5BD)));
        QVERIFY(near(image.pixelColor(440, 331), withOpacity(Qt::white, 0.1)) || image.pixelColor(440, 331).green() < 150);
    }

    void cardKeepsItsAspect()
    {
        // 310 high and wider: about 413 wide, centred; outside it the view's own background.
        QImage wide(800, 310, QImage::Format_ARGB32_Premultiplied);
        wide.fill(Qt::black);
        QPainter painter(&wide);
        OnboardingScene::paintScene(painter, wide.size(), 2, 1);
        painter.end();
        const int left = (800 - 413) / 2;
        QCOMPARE(wide.pixelColor(left - 3, 155), QColor(Qt::black));
        QVERIFY(wide.pixelColor(left + 20, 155) != QColor(Qt::black));
        QCOMPARE(wide.pixelColor(800 - left + 3, 155), QColor(Qt::black));
    }
};

DEZ_TEST_MAIN(WelcomeSceneTest)
#include "welcome_scene_test.moc"
