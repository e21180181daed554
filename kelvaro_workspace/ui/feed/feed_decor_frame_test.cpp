/*
 * Checks the frame widget's size and tooltip, its painting outside the face's box, and when it
 * holds a motion clock. The first test is data-driven and shows no window; the others wait until
 * theirs is exposed, because binding to a clock and painting follow from show and paint events.
 */
#include "kelvaro_workspace/ui/feed/feed_decor_frame.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "testing/test_main.h"

#include <QImage>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;

namespace {
FeedLook frameLook(const QString &effect, const QString &name)
{
    FeedLook look;
    look.id = QStringLiteral("f1");
    look.name = name;
    look.effect = effect;
    // Strong colours differ from a usual window background, which the ring test relies on when it
    // compares pixels.
    look.colors = {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)};
    return look;
}

QWidget *newFace()
{
    auto *face = new QWidget;
    // The filled background covers the part of the frame that lies beneath the face.
    face->setAutoFillBackground(true);
    return face;
}
} // namespace

class FeedDecorFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this after each test function and data row, even a failed one, so reduced motion
    // set by one test does not reach the next.
    void cleanup() { setPlatformAccessibility({}); }

    void framesTheFaceWithItsName_data()
    {
        QTest::addColumn<bool>("worn");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("side");
        QTest::newRow("no look") << false << QString() << 40;
        QTest::newRow("no name") << true << QString() << 40;
        QTest::newRow("named") << true << QStringLiteral("Gold ring") << 40;
    }
    void framesTheFaceWithItsName()
    {
        QFETCH(bool, worn);
        QFETCH(QString, name);
        QFETCH(int, side);
        QWidget *picture = newFace();
        // The frame makes the face its child, so the face is destroyed together with it.
        FeedDecorFrame frame(worn ? std::optional(frameLook(QStringLiteral("ring"), name)) : std::nullopt, 40, picture);
        QCOMPARE(frame.size(), QSize(side, side));
        // With side 40 the expected offset is (40 - 40) / 2 = 0: the frame adds no room around the
        // face, with or without a look.
        QCOMPARE(picture->geometry(), QRect((side - 40) / 2, (side - 40) / 2, 40, 40));
        QCOMPARE(frame.toolTip(), name);
    }

    // The frame takes the face's room in the layout and still shows its ring around the face.
    void theRingStandsOutOfTheFacesBox()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(30, 30, 30, 30);
        QWidget *face = newFace();
        auto *frame = new FeedDecorFrame(frameLook(QStringLiteral("ring"), QString()), 40, face);
        layout->addWidget(frame, 0, Qt::AlignCenter);
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(frame->size(), QSize(40, 40));
        const QImage picture = window.grab().toImage();
        // This pixel lies in the 30 px layout margin near the window's corner, clear of the frame,
        // so it gives the plain background.
        const QColor ground = picture.pixelColor(2, 2);
        // The ring's radius is 36.5 of the 60 px square: 21.9 px from the face's centre.
        QVERIFY(picture.pixelColor(face->mapTo(&window, QPoint(20 - 22, 20))) != ground);
        // 20 + 22 = 42 is below the 40 px box of the face, so colour here shows that the ring is
        // not clipped to the widget.
        QVERIFY(picture.pixelColor(face->mapTo(&window, QPoint(20, 20 + 22))) != ground);
        // 28 px from the centre is past the ring but within the square's half side of 30, so the
        // square has to stay transparent there.
        QCOMPARE(picture.pixelColor(face->mapTo(&window, QPoint(20 - 28, 20))), ground);
    }

    void onlyAMovingFrameInAMovingScopeRunsTheClock()
    {
        FeedDecorMotion scope;
        auto *layout = new QVBoxLayout(&scope);
        auto *still = new FeedDecorFrame(frameLook(QStringLiteral("ring"), QString()), 40, newFace());
        auto *moving = new FeedDecorFrame(frameLook(QStringLiteral("flame"), QString()), 40, newFace());
        layout->addWidget(still);
        layout->addWidget(moving);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        QVERIFY(!still->clock());
        QCOMPARE(moving->clock(), scope.clock());
        QTRY_VERIFY(scope.clock()->running()); // the paint reported the frame seen
        const double before = scope.clock()->value();
        QTRY_VERIFY(scope.clock()->value() > before);

        // Hiding makes the scope stop its clock and emit clockChanged, and the binding answers
        // within the same call, so the checks below need no waiting.
        scope.hide();
        QVERIFY(!moving->clock());
        QVERIFY(!scope.clock()->running());
    }

    void reducedMotionOrNoScopeGivesTheStillPose()
    {
        FeedDecorFrame alone(frameLook(QStringLiteral("bolt"), QString()), 40, newFace());
        // With no parent there is no scope to find, so the clock stays null although the widget is
        // visible.
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        QVERIFY(!alone.clock());

        // This comes before the scope is shown, because the scope reads the setting in its show
        // event.
        setPlatformAccessibility({false, true, 1.0});
        FeedDecorMotion scope;
        auto *layout = new QVBoxLayout(&scope);
        auto *frame = new FeedDecorFrame(frameLook(QStringLiteral("bolt"), QString()), 40, newFace());
        layout->addWidget(frame);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        (void)scope.grab();
        QVERIFY(!frame->clock());
        QVERIFY(!scope.clock()->running());
    }
};

DEZ_TEST_MAIN(FeedDecorFrameTest)
#include "feed_decor_frame_test.moc"
