/*
 * Runs the window frame and its parts against a fake runner that talks to the application over a
 * local messenger. The caption comes on once the runner has answered "frame" with true and
 * DezWindow::start has run, so the tests set that answer first and start afterwards. They then
 * read the fake's list of calls, or the geometry, tooltips and pixels of the widgets. DezWindow
 * keeps its state outside the test object, which is why it is reset around each test.
 */
#include "kelvaro_dez_next/window/window_channel_client.h"
#include "kelvaro_dez_next/window/window_frame.h"
#include "testing/fake_window_runner.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using dez::testing::FakeWindowRunner;
using dez::testing::runTask;
using dez::testing::spinUntil;

namespace {
// Sets the three roles that the caption colours are read from, so pixel checks can compare with
// exact values whatever theme the machine uses.
QPalette lightCaption()
{
    QPalette palette;
    palette.setColor(QPalette::Base, QColor::fromRgba(0xFFFAF8FF));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFF1A1B21));
    palette.setColor(QPalette::Mid, QColor::fromRgba(0xFFC5C6D0));
    return palette;
}

void hover(QWidget *widget, bool on)
{
    QEvent event(on ? QEvent::Enter : QEvent::Leave);
    if (on) {
        // Qt hands an Enter event to enterEvent as a QEnterEvent, so a plain QEvent of that type
        // would be read as an object it is not. Leave has no such subclass.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QApplication::sendEvent(widget, &event);
    }
}
} // namespace

class WindowFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The fake is attached to the runner's side before DezWindow gets the application's side, so a
    // call finds someone to answer it. The "isMaximized" answer makes each test begin with a
    // window that is not maximised.
    void init()
    {
        DezWindow::resetForTests();
        m_messenger = std::make_unique<LocalMessenger>();
        m_runner = std::make_unique<FakeWindowRunner>(m_messenger->runnerSide());
        DezWindow::setMessenger(m_messenger->applicationSide());
        m_runner->answer(QStringLiteral("isMaximized"), MethodResult::success(false));
    }
    // Tears down in the reverse order of use: DezWindow lets go of the messenger while it still
    // exists, then the runner goes, and the messenger last.
    void cleanup()
    {
        DezWindow::resetForTests();
        m_runner.reset();
        m_messenger.reset();
    }

    void captionComesWithTheFrameAndKeepsTheContent()
    {
        auto *page = new QPlainTextEdit;
        WindowFrame frame(page);
        frame.resize(800, 500);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        page->setPlainText(QStringLiteral("typed before the caption"));
        QVERIFY(!frame.titleBar()->isVisible());
        QCOMPARE(page->geometry().top(), 0);

        m_runner->answer(QStringLiteral("frame"), MethodResult::success(true));
        runTask(DezWindow::start());
        // The page moves from top 0 to top 40, the height of the caption. The wait allows for a
        // layout that is redone in a later turn of the event loop.
        QVERIFY(spinUntil([&] { return page->geometry().top() == 40; }));
        QVERIFY(frame.titleBar()->isVisible());
        QCOMPARE(frame.titleBar()->geometry(), QRect(0, 0, 800, 40));
        // The same pointer and the same text show that the page was moved down, not built anew.
        QCOMPARE(frame.child(), page);
        QCOMPARE(page->toPlainText(), QStringLiteral("typed before the caption"));
    }

    void noCaptionWhenTheRunnerDoesNotConfirm()
    {
        WindowFrame frame(new QWidget);
        frame.resize(800, 500);
        frame.show();
        // The runner answers the call but says no, which must leave the caption off just as before
        // the start.
        m_runner->answer(QStringLiteral("frame"), MethodResult::success(false));
        runTask(DezWindow::start());
        QVERIFY(!frame.titleBar()->isVisible());
        QVERIFY(!frame.titleBar()->findChild<WindowCaptionButtons *>()->isVisible());
    }

    void buttonsSendTheirCommands()
    {
        auto [frame, buttons] = customFrame();
        QCOMPARE(buttons->button(0)->toolTip(), QStringLiteral("Minimize"));
        QCOMPARE(buttons->button(1)->toolTip(), QStringLiteral("Maximize"));
        QCOMPARE(buttons->button(2)->toolTip(), QStringLiteral("Close to the tray"));
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(buttons->button(i), Qt::LeftButton);
        // The commands travel through the messenger, so they are waited for. Exactly three are
        // expected because customFrame has cleared the calls made during the start.
        QVERIFY(spinUntil([&] { return m_runner->calls().size() == 3; }));
        QCOMPARE(m_runner->calls(), (QStringList{"minimize", "toggleMaximize", "close"}));
    }

    void restoreShowsOnlyOnceTheRunnerReportsIt()
    {
        auto [frame, captionButtons] = customFrame();
        auto *buttons = captionButtons; // a lambda cannot capture a structured binding in clang 14
        WindowDragArea *drag = frame->findChild<WindowDragArea *>();
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(spinUntil([&] { return m_runner->calls().contains(QStringLiteral("toggleMaximize")); }));
        // The request alone must not change the glyph: it follows the state the runner reports,
        // which has not come yet.
        QCOMPARE(buttons->button(1)->glyph(), CaptionButton::Glyph::Maximize);

        m_runner->tell(QStringLiteral("maximized"), true);
        QVERIFY(spinUntil([&] { return buttons->button(1)->glyph() == CaptionButton::Glyph::Restore; }));
        QCOMPARE(buttons->button(1)->toolTip(), QStringLiteral("Restore"));
        m_runner->tell(QStringLiteral("maximized"), false);
        QVERIFY(spinUntil([&] { return buttons->button(1)->glyph() == CaptionButton::Glyph::Maximize; }));
    }

    void panningTheDragAreaMovesTheWindowOnce()
    {
        auto [frame, buttons] = customFrame();
        WindowDragArea *drag = frame->findChild<WindowDragArea *>();
        QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(50, 20));
        // Counted as dx plus dy from the press at (50, 20), the moves lie 1, 10 and 25 pixels
        // away. The first must not start a drag, and the other two together must give a single
        // one.
        QTest::mouseMove(drag, QPoint(51, 20)); // within the slop
        QTest::mouseMove(drag, QPoint(58, 22));
        QTest::mouseMove(drag, QPoint(70, 25));
        QTest::mouseRelease(drag, Qt::LeftButton, {}, QPoint(70, 25));
        // That no second call was made can be checked only after everything under way has been
        // delivered.
        QCoreApplication::sendPostedEvents();
        QVERIFY(m_runner->laterCallAnswered(m_messenger->applicationSide())); // a second drag would be here
        QCOMPARE(m_runner->calls(), QStringList{"drag"});
    }

    void hoverColours()
    {
        auto [frame, buttons] = customFrame();
        CaptionButton *close = buttons->button(2);
        CaptionButton *minimize = buttons->button(0);
        const QColor surface = QColor::fromRgba(0xFFFAF8FF);
        WindowTitleBar *bar = frame->titleBar();
        // A pixel of the caption as drawn, at a point of a button.
        auto pixel = [bar](QWidget *button, QPoint at) {
            // The whole bar is grabbed, not the button alone, so that the button is seen painted
            // over the surface of the bar.
            return bar->grab().toImage().pixelColor(button->mapTo(bar, at));
        };

        // Point (2, 2) lies in the corner, clear of the centred glyph, and so shows the button's
        // background.
        QCOMPARE(pixel(close, QPoint(2, 2)), surface);
        hover(close, true);
        QVERIFY(close->hovered());
        QCOMPARE(pixel(close, QPoint(2, 2)), QColor::fromRgba(0xFFE81123));
        // The red background has a green value of 0x11, or 17, so a value above 240 can come only
        // from the cross.
        QVERIFY(pixel(close, QPoint(23, 20)).green() > 240); // the middle of the cross is white
        hover(close, false);
        QCOMPARE(pixel(close, QPoint(2, 2)), surface);

        hover(minimize, true);
        const QColor tint = pixel(minimize, QPoint(2, 2));
        QVERIFY(tint != surface);
        QVERIFY(qAbs(tint.red() - surface.red()) < 30 && tint.green() > 200); // faint, not red
        // In a button 40 pixels high the middle falls between rows 19 and 20. The thin line may be
        // drawn on either, so the darker of the two counts.
        QVERIFY(qMin(pixel(minimize, QPoint(23, 19)).lightness(), pixel(minimize, QPoint(23, 20)).lightness()) < 160); // the glyph stays dark
    }

    void brandWithoutActionTakesNoInput()
    {
        auto [frame, buttons] = customFrame();
        WindowBrand *brand = frame->titleBar()->findChild<WindowBrand *>();
        // With this attribute Qt passes mouse events to the widget beneath, as if the brand were
        // not there.
        QVERIFY(brand->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(brand->toolTip().isEmpty());

        int taps = 0;
        WindowBrand tappable([&] { ++taps; });
        tappable.show();
        QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(15, 15));
        QCOMPARE(taps, 1);
        // Without a tooltip of its own, a brand with an action shows the product's name; a given
        // text takes its place.
        QCOMPARE(tappable.toolTip(), QStringLiteral("Kelvaro Dez"));
        QCOMPARE(WindowBrand([] {}, QStringLiteral("Menu")).toolTip(), QStringLiteral("Menu"));
    }

    // Every caption paints the logo on every paint: the file is decoded once and each size
    // scaled once, the same picture at each paint.
    void theLogoIsScaledOncePerSize()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("logo.png"));
        QImage picture(256, 256, QImage::Format_ARGB32);
        picture.fill(QColor::fromRgba(0xFF2864ED));
        QVERIFY(picture.save(file));
        setWindowLogoFile(file);
        const QPixmap plain = windowLogo(20, 1.0);
        QCOMPARE(plain.size(), QSize(20, 20));
        QCOMPARE(plain.toImage().pixelColor(10, 10), QColor::fromRgba(0xFF2864ED));
        // Equal cache keys mean the same pixmap data, whereas a picture scaled again would carry a
        // new key.
        QCOMPARE(windowLogo(20, 1.0).cacheKey(), plain.cacheKey());
        const QPixmap sharp = windowLogo(20, 2.0);
        // 20 logical pixels at a ratio of 2.0 need 40 real ones; the ratio stored in the pixmap
        // makes it still draw as 20.
        QCOMPARE(sharp.size(), QSize(40, 40));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QCOMPARE(windowLogo(20, 2.0).cacheKey(), sharp.cacheKey());
        // Another file is read again.
        const QString other = folder.filePath(QStringLiteral("other.png"));
        picture.fill(QColor::fromRgba(0xFFE81123));
        QVERIFY(picture.save(other));
        setWindowLogoFile(other);
        QCOMPARE(windowLogo(20, 1.0).toImage().pixelColor(10, 10), QColor::fromRgba(0xFFE81123));
        // The logo path is shared by the whole process, and the temporary folder vanishes with
        // this test, so the path must not stay set.
        setWindowLogoFile(QString());
    }

    void overrideBarCoversTheCaption()
    {
        auto *page = new QWidget;
        WindowFrame frame(page);
        frame.setPalette(lightCaption());
        frame.resize(900, 600);
        QPalette dark = lightCaption();
        dark.setColor(QPalette::Base, QColor::fromRgba(0xFF121318));
        auto *override = new WindowBarOverride(
            [](QWidget *scope) {
                auto *bar = new WindowTitleBar;
                // The bar ends up as a child of the frame and would inherit the frame's light
                // palette, so the palette of the scope is set on it directly.
                bar->setPalette(scope->palette());
                return bar;
            },
            new QWidget, page);
        override->setPalette(dark);
        auto *column = new QVBoxLayout(page);
        column->addWidget(override);
        frame.show();
        QVERIFY(!override->bar());

        m_runner->answer(QStringLiteral("frame"), MethodResult::success(true));
        runTask(DezWindow::start());
        QVERIFY(spinUntil([&] { return override->bar() && override->bar()->isVisible(); }));
        QWidget *bar = override->bar();
        QCOMPARE(bar->parentWidget(), &frame);
        QCOMPARE(bar->geometry(), QRect(0, 0, 900, 40));
        QCOMPARE(frame.childAt(300, 20)->window(), &frame);
        // childAt returns the topmost widget at a point. The frame's own caption covers the same
        // area, so finding the bar or a child of it proves that the bar lies above.
        QVERIFY(bar->isAncestorOf(frame.childAt(300, 20)) || frame.childAt(300, 20) == bar);
        QCOMPARE(captionSurface(bar), QColor::fromRgba(0xFF121318));

        frame.resize(700, 600);
        // No wait is needed: a visible widget gets its resize event within resize itself, and the
        // frame sizes its pinned bars there.
        QCOMPARE(bar->width(), 700);
        override->hide();
        QVERIFY(!bar->isVisible());
        delete override;
        // Deleting the override also deletes its bar, although the bar's parent is the frame. The
        // one title bar left is the frame's own.
        QVERIFY(frame.findChildren<WindowTitleBar *>().size() == 1);
    }

private:
    // Returns a shown frame whose caption is on, with an empty call list. The caller owns the
    // frame; the buttons belong to it and are valid only as long as it lives.
    std::pair<std::unique_ptr<WindowFrame>, WindowCaptionButtons *> customFrame()
    {
        auto frame = std::make_unique<WindowFrame>(new QWidget);
        frame->setPalette(lightCaption());
        frame->resize(800, 500);
        frame->show();
        m_runner->answer(QStringLiteral("frame"), MethodResult::success(true));
        runTask(DezWindow::start());
        m_runner->clearCalls();
        // The caption fades to the palette it was given.
        WindowTitleBar *bar = frame->titleBar();
        // A grab taken during the fade would show a mixed colour and fail the exact comparisons.
        spinUntil([bar] { return bar->background() == QColor::fromRgba(0xFFFAF8FF); }, 1000);
        auto *buttons = frame->titleBar()->findChild<WindowCaptionButtons *>();
        return {std::move(frame), buttons};
    }

    // Members are destroyed in reverse order, so the runner, declared second, goes before the
    // messenger it is attached to.
    std::unique_ptr<LocalMessenger> m_messenger;
    std::unique_ptr<FakeWindowRunner> m_runner;
};

// The moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
DEZ_TEST_MAIN(WindowFrameTest)
#include "window_frame_test.moc"
