#include "app/app_engine.h"

#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/window/window_frame.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/write_chain.h"
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "platform/deep_links.h"
#include "testing/fake_window_runner.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "platform/secure_store.h"

namespace {
// A memory store that counts its reads.
class CountingStore : public dez::MemorySecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        return dez::MemorySecureStore::read(std::move(key));
    }
    int reads = 0;
};

// The run on a memory store: the tests measure the frame, not the keyring of the machine.
dez::DezRunOptions memoryRun()
{
    dez::DezRunOptions options;
    options.secureStore = std::make_shared<dez::MemorySecureStore>();
    return options;
}
} // namespace

using namespace dez;
using dez::testing::FakeWindowRunner;
using dez::testing::spinUntil;

namespace {
QCoro::Task<> sleepStep(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QCoro::Task<> queueWrite(WriteChain *chain, int ms)
{
    co_await chain->run<void>([ms] { return sleepStep(ms); });
}
} // namespace

class AppEngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { DezWindow::resetForTests(); }
    void cleanup() { DezWindow::resetForTests(); }

    void silentRunnerCostsTheWaitAndNoCaption()
    {
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, AppEngine::kChannelWaitMs, memoryRun());
        FakeWindowRunner runner(engine.messenger());
        runner.answer(QStringLiteral("frame"), MethodResult::success(true));
        runner.hold(QStringLiteral("frame"));
        bool shown = false;
        QElapsedTimer clock;
        clock.start();
        engine.runAfterNextFrame([&] { shown = true; });

        QVERIFY(spinUntil([&] { return shown; }));
        // The frame's answer is still held: the page was shown after the wait, not after an answer.
        QVERIFY2(clock.elapsed() >= AppEngine::kChannelWaitMs - 20, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(engine.built());
        QVERIFY(!engine.frame()->titleBar()->isVisibleTo(engine.view()));

        // The late answer still turns the caption on.
        runner.release(QStringLiteral("frame"));
        QVERIFY(spinUntil([&] { return engine.frame()->titleBar()->isVisibleTo(engine.view()); }));
    }

    void answeringRunnerDoesNotWait()
    {
        // A long wait makes the check independent of how long the first page takes to build:
        // a runner that answers must not cost any of it.
        constexpr int longWaitMs = 3600000; // no test outlives it: only the answer can show the window
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, longWaitMs, memoryRun());
        FakeWindowRunner runner(engine.messenger());
        runner.answer(QStringLiteral("frame"), MethodResult::success(true));
        runner.answer(QStringLiteral("isMaximized"), MethodResult::success(false));
        bool shown = false;
        engine.runAfterNextFrame([&] { shown = true; });
        QVERIFY(spinUntil([&] { return shown; }));
        QVERIFY(engine.frame()->titleBar()->isVisibleTo(engine.view()));
        QCOMPARE(runner.calls(), (QStringList{"frame", "isMaximized"}));
    }

    // The desktop keychain's first read holds the UI thread for a long while: the window shows
    // first, with the splash, and the sign-in page follows the read.
    void theSavedSessionIsReadOnceTheWindowShows()
    {
        auto store = std::make_shared<CountingStore>();
        DezRunOptions options;
        options.secureStore = store;
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, AppEngine::kChannelWaitMs, options);
        FakeWindowRunner runner(engine.messenger());
        runner.answer(QStringLiteral("frame"), MethodResult::success(true));
        runner.answer(QStringLiteral("isMaximized"), MethodResult::success(false));
        int readsWhenShown = -1;
        std::optional<AuthStage> stageWhenShown;
        engine.runAfterNextFrame([&] {
            readsWhenShown = store->reads;
            stageWhenShown = engine.run()->controller().stage();
        });
        QVERIFY(spinUntil([&] { return readsWhenShown >= 0; }));
        QCOMPARE(readsWhenShown, 0);
        QCOMPARE(stageWhenShown, std::optional(AuthStage::restoring)); // the splash
        QVERIFY(spinUntil([&] { return engine.run()->controller().stage() == AuthStage::signedOut; }));
        QVERIFY(store->reads > 0);
    }

    // The update check (the saved feed's verification, the TLS library with the system's
    // certificates, the first request) waits for the first frame, so it never delays the window.
    void theUpdateCheckStartsOnceTheWindowShows()
    {
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, 0, memoryRun());
        std::optional<UpdateStatus> statusWhenShown;
        engine.runAfterNextFrame([&] {
            if (auto *services = qobject_cast<NativeDistributionServices *>(engine.root()))
                statusWhenShown = services->updater()->status();
        });
        QVERIFY(spinUntil([&] { return statusWhenShown.has_value(); }));
        QCOMPARE(*statusWhenShown, UpdateStatus::idle);
        auto *services = qobject_cast<NativeDistributionServices *>(engine.root());
        QVERIFY(services);
        QVERIFY(spinUntil([&] { return services->updater()->status() != UpdateStatus::idle; }));
    }

    // The splash of the first frame draws text only: the icon fonts load after it, before the
    // saved session is read (the sign-in page and the home that follow it draw icons).
    void theIconFontsLoadAfterTheFirstFrame()
    {
        QFontDatabase::removeAllApplicationFonts();
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, 0, memoryRun());
        std::optional<bool> iconsWhenShown;
        engine.runAfterNextFrame([&] { iconsWhenShown = QFontDatabase::families().contains(lucideFamily()); });
        QVERIFY(spinUntil([&] { return iconsWhenShown.has_value(); }));
        QCOMPARE(*iconsWhenShown, false);
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Roboto")));
        QVERIFY(spinUntil([&] { return engine.run()->firstFrameShown(); }));
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(lucideFamily()));
        QVERIFY(families.contains(materialIconsFamily()));
    }

    void quittingWaitsForQueuedWrites()
    {
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, 0, memoryRun());
        WriteChain chain;
        // The clock starts before the writes do: under load the time between queueing and the
        // finish call would otherwise be missing from what it measures.
        QElapsedTimer clock;
        clock.start();
        startDetached(queueWrite(&chain, 150));
        startDetached(queueWrite(&chain, 50));
        QCOMPARE(WriteChain::pendingEverywhere(), 2);
        // The limit is far beyond the spin: finishing at all shows it did not wait for the limit.
        bool done = false;
        int pendingWhenDone = -1;
        engine.finishQueuedWrites(120000, [&] {
            done = true;
            pendingWhenDone = WriteChain::pendingEverywhere();
        });
        QVERIFY(spinUntil([&] { return done; }, 60000));
        QCOMPARE(pendingWhenDone, 0);
        QVERIFY(clock.elapsed() >= 190);
    }

    void quittingNeverWaitsPastTheLimit()
    {
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, 0, memoryRun());
        WriteChain chain;
        startDetached(queueWrite(&chain, 3000));
        int done = 0;
        int pendingWhenDone = -1;
        engine.finishQueuedWrites(200, [&] {
            ++done;
            pendingWhenDone = WriteChain::pendingEverywhere();
        });
        QVERIFY(spinUntil([&] { return done > 0; }));
        QCOMPARE(pendingWhenDone, 1); // the limit ended the wait while the write still ran
        QVERIFY(spinUntil([] { return WriteChain::pendingEverywhere() == 0; }));
        QCOMPARE(done, 1);
    }

    // The runner's window is what the member sees: hiding it to the tray or minimising it is
    // the application going to the background; showing it again brings it back.
    void theLifecycleFollowsTheWindowThatHoldsTheView()
    {
        AppLifecycle::instance().reset();
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, 0, memoryRun());
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->addWidget(engine.view());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(AppLifecycle::instance().state(), AppLifecycleState::resumed);

        window.setWindowState(Qt::WindowMinimized);
        QTRY_COMPARE(AppLifecycle::instance().state(), AppLifecycleState::hidden);
        window.setWindowState(Qt::WindowNoState);
        QTRY_COMPARE(AppLifecycle::instance().state(), AppLifecycleState::resumed);
        window.hide();
        QTRY_COMPARE(AppLifecycle::instance().state(), AppLifecycleState::hidden);
        window.show();
        QTRY_COMPARE(AppLifecycle::instance().state(), AppLifecycleState::resumed);
        column->removeWidget(engine.view());
        engine.view()->setParent(nullptr);
        AppLifecycle::instance().reset();
    }

    // A deep link reaches the running application, from its own start and from a later one.
    void startLinksReachTheApplication()
    {
        DeepLinks::instance().take();
        AppEngine engine({QStringLiteral("/nonexistent"), {QStringLiteral("zuzovizize://payment/return?invoice=a")}}, 0,
                         memoryRun());
        QCOMPARE(DeepLinks::instance().take(), QStringList{QStringLiteral("zuzovizize://payment/return?invoice=a")});
        QSignalSpy heard(&DeepLinks::instance(), &DeepLinks::received);
        engine.receiveStart({QStringLiteral("zuzovizize://payment/return?invoice=b")});
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.first().first().toString(), QStringLiteral("zuzovizize://payment/return?invoice=b"));
    }

    // The updater compares the feed with the build it runs in, never with build 0.
    void theInstalledReleaseIsTheBuilds()
    {
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, 0, memoryRun());
        const InstalledRelease release = platformInstalledRelease();
        QVERIFY(!release.version.isEmpty());
        QVERIFY(release.build);
        bool whole = false;
        QVERIFY(release.build->toInt(&whole) > 0 && whole);
    }

    void nothingQueuedEndsAtOnce()
    {
        AppEngine engine({QStringLiteral("/nonexistent"), {}}, 0, memoryRun());
        bool done = false;
        // A limit no test outlives: only "nothing queued" can end it.
        engine.finishQueuedWrites(3600000, [&] { done = true; });
        QVERIFY(spinUntil([&] { return done; }));
    }
};

DEZ_TEST_MAIN(AppEngineTest)
#include "app_engine_test.moc"
