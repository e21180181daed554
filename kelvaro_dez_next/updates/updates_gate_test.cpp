/*
 * Drives the update gate with a fixture updater and scripted server replies, and checks when its
 * dialog opens, stays and goes. Each test makes the fixture before the Screen, so the updater
 * outlives the widgets that watch it. A reply marked held() stops a request midway, which lets a
 * test look at the state in between until releaseAll() lets it go on. The gate opens its dialog
 * after the current frame, so the tests spin the event loop until it shows instead of looking
 * straight after the trigger.
 */
#include "kelvaro_dez_next/updates/updates_gate.h"
#include "kelvaro_dez_next/updates/updates_scope.h"
#include "kelvaro_dez_next/updates/updates_widgets.h"
#include "testing/run_task.h"
#include "testing/routes/update_routes.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The session gate's stand-in, inside the update gate, inside the scope.
struct Screen {
    // Declaration order matters: the gate is built from the child and the scope from the gate, so
    // each must be initialised before the next.
    QWidget *child = new QWidget;
    RequiredAppUpdateGate *gate = new RequiredAppUpdateGate(child);
    std::unique_ptr<AppUpdateScope> scope;

    explicit Screen(AppUpdater *updater)
        : scope(std::make_unique<AppUpdateScope>(updater, gate))
    {
        scope->resize(900, 640);
        scope->show();
    }
    // Looked up afresh on each call, because the gate may close its dialog and open another. Null
    // while none is open.
    RequiredUpdateDialog *dialog() const { return qobject_cast<RequiredUpdateDialog *>(gate->dialog()); }
    bool dialogShown() const { return dialog() && dialog()->isVisible(); }
};

} // namespace

class UpdatesGateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The saved envelope is on disk before start(), and the feed reply is held, so the dialog can
    // only come from the restored release.
    void restoredReleaseAsksBeforeTheCheckEnds()
    {
        UpdateFixture f;
        const QJsonObject saved = f.envelope(5, f.release());
        QDir().mkpath(f.updates());
        QFile file(QDir(f.updates()).filePath(QStringLiteral("checked-release.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(saved).toJson());
        file.close();
        f.server.route(QStringLiteral("GET"), kFeedPath, DoubleReply::json(saved).held());

        Screen screen(f.updater.get());
        QVERIFY(!screen.gate->dialog()); // the child shows first
        QVERIFY(screen.child->isVisible());
        // The task is kept rather than run to its end, since it cannot finish while the feed reply
        // is held; runTask() completes it further down.
        auto start = f.updater->start();
        QVERIFY(spinUntil([&] { return screen.dialogShown(); }));
        QVERIFY(f.updater->busy()); // the network check has not ended
        QCOMPARE(screen.dialog()->windowTitle(), QStringLiteral("Update required"));
        QCOMPARE(screen.dialog()->headlineLabel()->text(), QStringLiteral("Install Kelvaro Dez 2.4.0 (build 41) to continue."));

        // Nothing dismisses it while the release is pending.
        QTest::keyClick(screen.dialog(), Qt::Key_Escape);
        screen.dialog()->reject();
        screen.dialog()->close();
        QCoreApplication::processEvents();
        QVERIFY(screen.dialogShown());

        // Offline: still required, and says so.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        f.server.clearRoutes();
        f.server.releaseAll(); // the held answer goes out as it was scripted
        // The first check has to end here, so that the click below starts a check of its own and
        // meets the 503.
        runTask(std::move(start));
        f.server.route(QStringLiteral("GET"), kFeedPath, DoubleReply::text("down", 503));
        screen.dialog()->checkButton()->click();
        QVERIFY(spinUntil([&] { return f.updater->status() == UpdateStatus::offline; }));
        QVERIFY(screen.dialogShown());
        QCOMPARE(screen.dialog()->messageLabel()->text(),
                 QStringLiteral("Could not refresh updates. The verified update is still required. Retry when connected."));
        QVERIFY(screen.dialog()->messageLabel()->isVisible());
    }

    // The installed build is 40, so a feed offering build 40 leaves nothing pending and the dialog
    // goes, while build 42 is newer and brings it back.
    void checkThatFindsNothingNewerClosesIt()
    {
        UpdateFixture f;
        Screen screen(f.updater.get());
        QVERIFY(f.startWithRelease());
        QVERIFY(spinUntil([&] { return screen.dialogShown(); }));
        f.serveFeed(f.envelope(6, f.release(40)));
        screen.dialog()->checkButton()->click();
        // Waits for the gate to drop the dialog, not merely for it to be hidden.
        QVERIFY(spinUntil([&] { return !screen.gate->dialog(); }));
        QVERIFY(screen.child->isVisible());
        QCOMPARE(f.updater->status(), UpdateStatus::current);

        // A release that becomes pending again brings the dialog back.
        f.serveFeed(f.envelope(7, f.release(42)));
        runTask(f.updater->check(true));
        QVERIFY(spinUntil([&] { return screen.dialogShown(); }));
        QCOMPARE(screen.dialog()->headlineLabel()->text(), QStringLiteral("Install Kelvaro Dez 2.4.0 (build 42) to continue."));
    }

    // One click leads from download to launch. Holding the installer reply freezes the download at
    // 0.0, where both buttons must be disabled.
    void downloadFollowsAndOpensTheInstaller()
    {
        UpdateFixture f;
        Screen screen(f.updater.get());
        QVERIFY(f.startWithRelease());
        QVERIFY(spinUntil([&] { return screen.dialogShown(); }));
        f.serveInstaller(DoubleReply::text(f.installer, 200, "application/octet-stream").held());
        RequiredUpdateDialog *dialog = screen.dialog();
        dialog->downloadButton()->click();
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        QVERIFY(!dialog->checkButton()->isEnabled());
        QVERIFY(!dialog->downloadButton()->isEnabled());
        QVERIFY(dialog->progressBar()->isVisible());
        QCOMPARE(dialog->progressBar()->value(), std::optional<double>(0.0));
        // Starts empty, so the comparison with 1.0 also fails if no change is signalled while
        // verifying. The dialog's bar stays filled in that phase, whereas the page's bar switches
        // to moving.
        std::optional<double> seen;
        connect(f.updater.get(), &AppUpdater::changed, this, [&] {
            if (f.updater->status() == UpdateStatus::verifying)
                seen = dialog->progressBar()->value();
        });
        f.server.releaseAll();
        QVERIFY(spinUntil([&] { return f.launched.size() == 1; }));
        QCOMPARE(seen, std::optional<double>(1.0)); // filled when the body was complete
        QVERIFY(dialog->downloadButton()->isEnabled());
        QVERIFY(!dialog->progressBar()->isVisible());
        QVERIFY(screen.dialogShown()); // still pending until the new build runs
    }

    void failedDownloadSaysWhereElseToGetIt()
    {
        UpdateFixture f;
        Screen screen(f.updater.get());
        QVERIFY(f.startWithRelease());
        QVERIFY(spinUntil([&] { return screen.dialogShown(); }));
        // One byte short of the real installer, so the body cannot pass verification.
        f.serveInstaller(DoubleReply::text(f.installer.chopped(1), 200, "application/octet-stream"));
        screen.dialog()->downloadButton()->click();
        // Waits for the text and not just for the error status, which can also come with another
        // message, as the page's own test of a short download shows.
        QVERIFY(spinUntil([&] { return f.updater->message().startsWith(QStringLiteral("Could not open the update")); }));
        QCOMPARE(f.updater->status(), UpdateStatus::error);
        QCOMPARE(screen.dialog()->messageLabel()->text(),
                 QStringLiteral("Could not open the update. Retry, or download it from 127.0.0.1:")
                     + QString::number(f.server.port()) + QStringLiteral("/download."));
        QVERIFY(f.launched.isEmpty());
    }

    void nothingPendingNeverAsks()
    {
        UpdateFixture f;
        Screen screen(f.updater.get());
        f.serveFeed(f.envelope(5, {}));
        runTask(f.updater->start());
        QCoreApplication::sendPostedEvents(); // a queued prompt would be open now
        QVERIFY(!screen.gate->dialog());
        // Without a scope the gate only shows its child.
        auto *child = new QWidget;
        // On the stack and outside any scope, so there is no updater to report a release. The
        // child gets no show() of its own and must appear with the gate.
        RequiredAppUpdateGate bare(child);
        bare.show();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!bare.dialog());
        QVERIFY(child->isVisible());
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output is included after it.
DEZ_TEST_MAIN(UpdatesGateTest)
#include "updates_gate_test.moc"
