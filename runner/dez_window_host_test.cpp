#include "platform/quit_message.h"
#include "runner/dez_window_host.h"
#include "runner/window_edges.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace dez;
using dez::testing::spinUntil;

namespace {

// The application side, as small as the host needs it.
class FakeEngine : public DezEngine {
public:
    explicit FakeEngine(bool *gone)
        : m_gone(gone)
        , m_view(new QWidget)
    {
        m_messenger.applicationSide()->setMethodCallHandler(
            DezWindowHost::kChannel, [this](const QString &method, const QVariant &argument, MethodResultSink) {
                told.append({method, argument});
            });
    }
    ~FakeEngine() override
    {
        *m_gone = true;
        delete m_view.data();
    }

    QWidget *view() override { return m_view; }
    MethodMessenger *messenger() override { return m_messenger.runnerSide(); }
    void runAfterNextFrame(std::function<void()> callback) override { m_afterFrame.push_back(std::move(callback)); }
    void finishQueuedWrites(int limitMs, std::function<void()> done) override
    {
        writesLimit = limitMs;
        writesDone = std::move(done);
    }
    void receiveStart(const QStringList &arguments) override { starts.append(arguments); }

    void drawFrame()
    {
        for (auto &callback : std::exchange(m_afterFrame, {}))
            callback();
    }
    // A call from the application to the runner; gives the answer once it arrived.
    MethodResult call(const QString &method)
    {
        std::optional<MethodResult> answer;
        m_messenger.applicationSide()->invokeMethod(DezWindowHost::kChannel, method, {},
                                                    [&answer](const MethodResult &result) { answer = result; });
        spinUntil([&] { return answer.has_value(); });
        return answer.value_or(MethodResult::error(QStringLiteral("test"), QStringLiteral("no answer")));
    }
    QStringList toldMethods() const
    {
        QStringList methods;
        for (const auto &told : told)
            methods.append(told.first + u'=' + told.second.toString());
        return methods;
    }

    QList<QPair<QString, QVariant>> told;
    QList<QStringList> starts;
    int writesLimit = -1;
    std::function<void()> writesDone;

private:
    bool *m_gone;
    QPointer<QWidget> m_view;
    LocalMessenger m_messenger;
    std::vector<std::function<void()>> m_afterFrame;
};

struct Fixture {
    bool engineGone = false;
    FakeEngine *engine = nullptr;
    int ends = 0;
    std::unique_ptr<DezWindowHost> host;

    explicit Fixture(int graceMs = DezWindowHost::kQuitGraceMs)
    {
        host = std::make_unique<DezWindowHost>(EngineProject{}, [this](const EngineProject &) {
            auto made = std::make_unique<FakeEngine>(&engineGone);
            engine = made.get();
            return std::unique_ptr<DezEngine>(std::move(made));
        });
        host->setQuitMessageName(QStringLiteral("Quit.HostTest.%1").arg(QCoreApplication::applicationPid()));
        host->setProcessEnd([this] { ++ends; }, graceMs);
    }
    bool create() { return host->createWindow(QStringLiteral("Kelvaro Dez"), QPoint(10, 10), QSize(1440, 900)); }
    QWidget *window() const { return host->windowHandle(); }
};

void pointer(QWidget *window, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    const QPointF local = window->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, local, QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

} // namespace

class DezWindowHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void opensHiddenUntilTheFirstFrame()
    {
        Fixture f;
        QVERIFY(f.create());
        QWidget *window = f.window();
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window->windowTitle(), QStringLiteral("Kelvaro Dez"));
        QCOMPARE(window->minimumSize(), QSize(900, 640));
        QVERIFY(!window->isVisible());
        QCOMPARE(f.engine->view()->parentWidget(), window);

        f.engine->drawFrame();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMaximized());
        // The test screen is smaller than the window: it opens at the work area's corner, at the
        // smallest size the window allows.
        const QRect work = window->screen()->availableGeometry();
        if (work.width() < 1440)
            QCOMPARE(window->geometry().topLeft(), work.topLeft());
    }

    void applicationThatCannotStart()
    {
        DezWindowHost host(EngineProject{}, [](const EngineProject &) { return std::unique_ptr<DezEngine>(); });
        QVERIFY(!host.createWindow(QStringLiteral("Kelvaro Dez"), QPoint(10, 10), QSize(1440, 900)));
    }

    void channelMethods()
    {
        Fixture f;
        QVERIFY(f.create());
        f.engine->drawFrame();
        QWidget *window = f.window();

        QCOMPARE(f.engine->call(QStringLiteral("frame")).value, QVariant(true));
        QCOMPARE(f.engine->call(QStringLiteral("isMaximized")).value, QVariant(false));

        QVERIFY(f.engine->call(QStringLiteral("toggleMaximize")).isSuccess());
        QVERIFY(window->isMaximized());
        QCOMPARE(f.engine->call(QStringLiteral("isMaximized")).value, QVariant(true));
        QVERIFY(spinUntil([&] { return f.engine->told.size() == 1; }));
        QCOMPARE(f.engine->toldMethods(), QStringList{"maximized=true"});

        // Minimised from maximised and brought back maximised: no change to report.
        QVERIFY(f.engine->call(QStringLiteral("minimize")).isSuccess());
        QVERIFY(window->isMinimized());
        QCOMPARE(f.engine->call(QStringLiteral("isMaximized")).value, QVariant(false));
        QVERIFY(f.engine->call(QStringLiteral("toggleMaximize")).isSuccess());
        QVERIFY(window->isMaximized() && !window->isMinimized());
        QCoreApplication::processEvents(); // the window's state change events are delivered now
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.engine->told.size(), 1);

        QVERIFY(f.engine->call(QStringLiteral("toggleMaximize")).isSuccess());
        QVERIFY(!window->isMaximized());
        QVERIFY(spinUntil([&] { return f.engine->told.size() == 2; }));
        QCOMPARE(f.engine->toldMethods().last(), QStringLiteral("maximized=false"));

        for (const QString &other : {QStringLiteral("Frame"), QStringLiteral("maximize"), QString()})
            QCOMPARE(f.engine->call(other).kind, MethodResult::Kind::NotImplemented);
    }

    void closeKeepsTheProgramRunning()
    {
        Fixture f;
        QVERIFY(f.create());
        f.engine->drawFrame();
        QVERIFY(f.engine->call(QStringLiteral("close")).isSuccess());
        QWidget *window = f.window();
        QVERIFY(window);
        // Without a tray (as here) the window is minimised; with one it is hidden.
        QVERIFY(spinUntil([&] { return f.host->trayAdded() ? !window->isVisible() : window->isMinimized(); }));
        QCOMPARE(f.ends, 0);
        f.host->showFromTray();
        QVERIFY(window->isVisible() && !window->isMinimized());
    }

    // A tray that goes away while the window hides in it cannot be left holding it: with no tray
    // to add the icon to again, the window comes back.
    void aLostTrayGivesTheWindowBack()
    {
        Fixture f;
        bool tray = true;
        f.host->setTrayProbe([&tray] { return tray; });
        QVERIFY(f.create());
        f.engine->drawFrame();
        QVERIFY(f.engine->call(QStringLiteral("close")).isSuccess());
        QWidget *window = f.window();
        QVERIFY(spinUntil([&] { return f.host->trayAdded() && !window->isVisible(); }));
        tray = false;
        QVERIFY(spinUntil([&] { return window->isVisible() && !window->isMinimized(); }));
        QVERIFY(!f.host->trayAdded());
        QCOMPARE(f.ends, 0);
    }

    void quitWaitsForTheApplicationsQueuedWrites()
    {
        Fixture f;
        QVERIFY(f.create());
        f.engine->drawFrame();
        f.host->quit();
        QVERIFY(!f.window()->isVisible());
        QVERIFY(!f.host->trayAdded());
        QCOMPARE(f.engine->writesLimit, 1000);
        QCOMPARE(f.ends, 0);
        f.engine->writesDone();
        QCOMPARE(f.ends, 1);
        f.host->quit(); // a second quit changes nothing
        QCOMPARE(f.ends, 1);
    }

    void quitNeverWaitsPastItsGrace()
    {
        Fixture f(150);
        QVERIFY(f.create());
        f.host->quit();
        QCOMPARE(f.engine->writesLimit, 150);
        // The application never says its writes are done: the host's own grace ends the process.
        QVERIFY(spinUntil([&] { return f.ends == 1; }));
        f.engine->writesDone(); // too late: the process has already ended
        QCOMPARE(f.ends, 1);
    }

    void quitForUpdateMessage()
    {
        Fixture f;
        QVERIFY(f.create());
        f.engine->drawFrame();
        const QString name = QStringLiteral("Quit.HostTest.%1").arg(QCoreApplication::applicationPid());
        std::atomic<int> sent{-1};
        std::thread sender([&] { sent = QuitMessage::send(name) ? 1 : 0; });
        QVERIFY(spinUntil([&] { return f.engine->writesDone != nullptr; }));
        sender.join();
        QCOMPARE(sent.load(), 1);
        QVERIFY(!f.window()->isVisible());
        f.engine->writesDone();
        QCOMPARE(f.ends, 1);
    }

    void teardownRunsFromTheHost()
    {
        auto f = std::make_unique<Fixture>();
        QVERIFY(f->create());
        f->engine->drawFrame();
        QPointer<QWidget> window = f->window();
        QPointer<QWidget> view = f->engine->view();
        // The window goes away while the host is alive: the host's own teardown runs.
        delete window.data();
        QVERIFY(f->engineGone);
        QVERIFY(!view);
        QVERIFY(!f->host->windowHandle());

        // And on destruction, the host releases the application and its window before it is gone.
        auto g = std::make_unique<Fixture>();
        QVERIFY(g->create());
        QPointer<QWidget> gWindow = g->window();
        bool *gone = &g->engineGone;
        g->host.reset();
        QVERIFY(*gone);
        QVERIFY(!gWindow);
        QCOMPARE(Win32Window::liveCount(), 1); // f's host still lives
    }

    void dragFollowsThePointerWithoutASystemMove()
    {
        Fixture f;
        QVERIFY(f.create());
        f.engine->drawFrame();
        QWidget *window = f.window();
        window->move(50, 40);
        QTRY_COMPARE(window->geometry().topLeft(), QPoint(50, 40));
        const QPoint start = window->geometry().topLeft();
        QCursor::setPos(start + QPoint(300, 20));
        pointer(window, QEvent::MouseButtonPress, start + QPoint(300, 20), Qt::LeftButton);
        QVERIFY(f.engine->call(QStringLiteral("drag")).isSuccess());
        pointer(window, QEvent::MouseMove, start + QPoint(340, 50), Qt::LeftButton);
        QTRY_COMPARE(window->geometry().topLeft(), start + QPoint(40, 30));
        pointer(window, QEvent::MouseButtonRelease, start + QPoint(340, 50), Qt::NoButton);
        pointer(window, QEvent::MouseMove, start + QPoint(400, 80), Qt::NoButton);
        QCoreApplication::processEvents(); // a move the drag asked would be delivered now
        QCoreApplication::sendPostedEvents();
        QCOMPARE(window->geometry().topLeft(), start + QPoint(40, 30));
    }

    void resizeBand_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("edges");
        const int t = WindowEdges::kThickness;
        QTest::newRow("top") << QPoint(400, 0) << int(Qt::TopEdge);
        QTest::newRow("top, last pixel of the band") << QPoint(400, t - 1) << int(Qt::TopEdge);
        QTest::newRow("below the band") << QPoint(400, t) << 0;
        QTest::newRow("top left, within 2t") << QPoint(2 * t - 1, 2) << int(Qt::TopEdge | Qt::LeftEdge);
        QTest::newRow("top, just past 2t") << QPoint(2 * t, 2) << int(Qt::TopEdge);
        QTest::newRow("top right") << QPoint(900 - 2 * t, 2) << int(Qt::TopEdge | Qt::RightEdge);
        QTest::newRow("left") << QPoint(0, 300) << int(Qt::LeftEdge);
        QTest::newRow("right") << QPoint(899, 300) << int(Qt::RightEdge);
        QTest::newRow("bottom") << QPoint(400, 639) << int(Qt::BottomEdge);
        QTest::newRow("inside") << QPoint(400, 300) << 0;
    }
    void resizeBand()
    {
        QFETCH(QPoint, at);
        QFETCH(int, edges);
        QWidget window;
        window.resize(900, 640);
        window.show();
        WindowEdges band(&window);
        QCOMPARE(int(band.edgesAt(at)), edges);
        window.showMaximized();
        QCOMPARE(int(band.edgesAt(at)), 0); // no band while maximised
    }

    void resizeFromTheTopBand()
    {
        Fixture f;
        QVERIFY(f.create());
        f.engine->drawFrame();
        QWidget *window = f.window();
        window->setGeometry(20, 100, 1000, 700);
        QTRY_COMPARE(window->geometry(), QRect(20, 100, 1000, 700));
        const QRect before = window->geometry();
        const QPoint press = before.topLeft() + QPoint(500, 2);
        QCursor::setPos(press);
        pointer(window, QEvent::MouseButtonPress, press, Qt::LeftButton);
        pointer(window, QEvent::MouseMove, press + QPoint(0, -50), Qt::LeftButton);
        pointer(window, QEvent::MouseButtonRelease, press + QPoint(0, -50), Qt::NoButton);
        QTRY_COMPARE(window->geometry(), before.adjusted(0, -50, 0, 0));
    }

private:
    QTemporaryDir m_runtime;
};

DEZ_TEST_MAIN(DezWindowHostTest)
#include "dez_window_host_test.moc"
