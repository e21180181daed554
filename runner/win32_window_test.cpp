/*
 * Exercises the runner's window and icon, the parsing of its arguments and data folder, and the
 * loading of the application library. A window subclass writes its callbacks to a list, so that a
 * test can compare the order of creation and teardown with the expected one. The count of live
 * windows and the set of loaded libraries belong to the whole process, so the tests that read them
 * rely on no earlier test leaving a window or the library behind.
 */
#include "runner/runner_icon.h"
#include "runner/runner_start.h"
#include "runner/win32_window.h"
#include "testing/test_main.h"

#include <QtTest>

#include <dlfcn.h>

using namespace dez;

namespace {
// The list belongs to the test and must outlive the window, because the destructor still writes to
// it.
class RecordingWindow : public Win32Window {
public:
    explicit RecordingWindow(QStringList *log)
        : m_log(log)
    {
    }
    ~RecordingWindow() override { tearDown(); }

protected:
    bool onCreated() override
    {
        m_log->append(QStringLiteral("created"));
        return true;
    }
    // tearDown() calls this before it deletes the widget, so the handle tells a real window from
    // none: the teardown that opens a first createWindow() logs plain "destroyed".
    void onDestroyed() override { m_log->append(windowHandle() ? QStringLiteral("destroyed with window") : QStringLiteral("destroyed")); }

private:
    QStringList *m_log;
};
} // namespace

class Win32WindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workArea_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QRect>("window");
        QTest::newRow("roomy") << QRect(0, 0, 1920, 1040) << QRect(10, 10, 1440, 900);
        // The width is cut to 1280, which leaves 1280 - 1280 = 0 as the largest x, so the
        // requested 10 becomes 0; the height fits and y stays 10.
        QTest::newRow("narrow") << QRect(0, 0, 1280, 1000) << QRect(0, 10, 1280, 900);
        QTest::newRow("short") << QRect(0, 0, 1600, 860) << QRect(10, 0, 1440, 860);
        // The largest x is 60 + 1860 - 1440 = 480, which lets 10 through; the work area's left
        // edge then raises it to 60.
        QTest::newRow("taskbar on the left") << QRect(60, 0, 1860, 1080) << QRect(60, 10, 1440, 900);
        QTest::newRow("taskbar on top") << QRect(0, 48, 1920, 1032) << QRect(10, 48, 1440, 900);
        QTest::newRow("just fits") << QRect(0, 0, 1450, 910) << QRect(10, 10, 1440, 900);
        // 1449 - 1440 and 909 - 900 both give 9, so the window keeps its size and shifts by one
        // pixel.
        QTest::newRow("one pixel short") << QRect(0, 0, 1449, 909) << QRect(9, 9, 1440, 900);
    }
    void workArea()
    {
        QFETCH(QRect, workArea);
        QFETCH(QRect, window);
        QCOMPARE(keepInsideWorkArea(QPoint(10, 10), QSize(1440, 900), workArea), window);
    }

    void createdHiddenAndFrameless()
    {
        QStringList log;
        {
            RecordingWindow window(&log);
            QCOMPARE(Win32Window::liveCount(), 1);
            QVERIFY(window.createWindow(QStringLiteral("Kelvaro Dez"), QPoint(10, 10), QSize(1440, 900)));
            QVERIFY(!window.windowHandle()->isVisible());
            QVERIFY(window.windowHandle()->windowFlags() & Qt::FramelessWindowHint);
            // The native window is there before its first showing, which then only maps it.
            QVERIFY(window.windowHandle()->testAttribute(Qt::WA_WState_Created));
            QVERIFY(window.windowHandle()->windowHandle());
            // The smallest size wins over a work area smaller than it.
            QVERIFY(window.windowHandle()->width() >= 900 && window.windowHandle()->height() >= 640);
            // show() reports the visibility from before the call: false here, true at the second
            // call below.
            QVERIFY(!window.show());
            // The window has the program's icon from its first showing on.
            QCOMPARE(QApplication::windowIcon().availableSizes().size(), 6);
            QVERIFY(window.show());
        }
        QCOMPARE(Win32Window::liveCount(), 0);
        QCOMPARE(log, (QStringList{"destroyed", "created", "destroyed with window"}));
    }

    void secondCreateTearsTheFirstDown()
    {
        QStringList log;
        RecordingWindow window(&log);
        QVERIFY(window.createWindow(QStringLiteral("a"), QPoint(10, 10), QSize(1000, 700)));
        // A QPointer turns null when its widget is deleted, which shows that the first window is
        // gone and not merely hidden.
        QPointer<QWidget> first = window.windowHandle();
        QVERIFY(window.createWindow(QStringLiteral("b"), QPoint(10, 10), QSize(1000, 700)));
        QVERIFY(!first);
        QCOMPARE(window.windowHandle()->windowTitle(), QStringLiteral("b"));
    }

    void contentFillsTheWindow()
    {
        QStringList log;
        RecordingWindow window(&log);
        QVERIFY(window.createWindow(QStringLiteral("a"), QPoint(0, 0), QSize(1000, 700)));
        auto *content = new QWidget;
        window.adoptContent(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(window.windowHandle()));
        QCOMPARE(content->geometry(), window.clientRect());
    }

    void iconPaintedAheadIsTheIconPaintedHere()
    {
        const QIcon here = runnerIcon();
        QIcon ahead;
        {
            RunnerIconAhead painting;
            ahead = runnerIcon();
        }
        const QList<QSize> sizes = here.availableSizes();
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
        QCOMPARE(ahead.availableSizes(), sizes);
        for (const QSize &size : sizes)
            QCOMPARE(ahead.pixmap(size).toImage(), here.pixmap(size).toImage());
        // The initial is there, not just the square.
        const QImage large = here.pixmap(QSize(256, 256)).toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts only opaque pure white, so blended pixels at the letter's rim add nothing; the
        // bound of 2000 is about 3 percent of the 65536 pixels.
        int white = 0;
        for (int y = 0; y < large.height(); ++y) {
            for (int x = 0; x < large.width(); ++x)
                white += large.pixel(x, y) == 0xFFFFFFFF;
        }
        QVERIFY2(white > 2000, qPrintable(QString::number(white)));
    }

    void arguments()
    {
        const char *none[] = {"kelvaro_dez"};
        QVERIFY(commandLineArguments(1, none).isEmpty());
        // The program's name is dropped, so six entries give five. 0xC3 0xA9 is a valid two-byte
        // sequence and passes unchanged, while 0xFF can occur nowhere in UTF-8, so that whole
        // argument becomes empty.
        const char *some[] = {"kelvaro_dez", "zuzovizize://open", "", "caf\xc3\xa9", "bad\xff\xfe", "last"};
        QCOMPARE(commandLineArguments(6, some),
                 (QByteArrayList{"zuzovizize://open", "", "caf\xc3\xa9", "", "last"}));
    }

    void dataFolder_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("folder");
        QTest::newRow("usual") << "/opt/kelvaro/kelvaro_dez" << "/opt/kelvaro/data";
        QTest::newRow("doubled separators") << "/opt/kelvaro//kelvaro_dez" << "/opt/kelvaro/data";
        // Removing separators stops at one character, so "/" remains and "data" is appended
        // without another slash.
        QTest::newRow("at the root") << "/kelvaro_dez" << "/data";
        QTest::newRow("no folder") << "kelvaro_dez" << "./data";
    }
    void dataFolder()
    {
        QFETCH(QString, program);
        QFETCH(QString, folder);
        QCOMPARE(dataFolderOf(program), folder);
    }

    void missingApplication()
    {
        ApplicationPreload preload(QStringLiteral("/nonexistent/data"));
        preload.wait();
        // The preload drops its failure silently; this call tries the load again itself and
        // returns null.
        QVERIFY(!loadApplication(EngineProject{QStringLiteral("/nonexistent/data"), {}}, {}));
    }

    void preloadLeavesTheApplicationLoaded()
    {
        const QString folder = QStringLiteral(DEZ_APPLICATION_FOLDER);
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("app.so")));
        // Without this check a missing file would let the next one pass for the wrong reason.
        QVERIFY2(QFile::exists(QFile::decodeName(path)), path.constData());
        QVERIFY(!::dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD));
        ApplicationPreload preload(folder);
        preload.wait();
        // RTLD_NOLOAD gives a handle only for a library that is already loaded, so success proves
        // the thread's work. It also adds a reference, which the dlclose() below gives back.
        void *loaded = ::dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
        QVERIFY(loaded);
        ::dlclose(loaded);
    }
};

DEZ_TEST_MAIN(Win32WindowTest)
#include "win32_window_test.moc"
