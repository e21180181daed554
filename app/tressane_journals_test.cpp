/*
 * Seeds two journal files on disk, runs the app engine against a server double, signs a member in
 * and checks that the seeded entries are still in the files. The order matters: the folders, the
 * server's origin and the files are in place before the engine is built, and the files are read
 * back only once the account list is current. The test and the engine meet in the support folder,
 * where both journals have their paths.
 */
#include "app/app_engine.h"

#include "kelvaro_dez_next/accounts/account_controller.h"
#include "kelvaro_dez_next/home/account_workspace.h"
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_dez_next/signin/session_gate.h"
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/front_door_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
constexpr int kWait = 60000; // only ends a wait that would never succeed

// A file that can't be opened or parsed gives an empty object, so a lost journal fails the
// caller's contains() checks instead of passing unseen.
QJsonObject journalAt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

class TressaneJournalsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The run keeps both journals in the application-support folder, and the member's accounts
    // being known drops none of their entries.
    void signingInKeepsEveryEntryOfTheRunsJournals()
    {
        DezClock::reset();
        TempFolders folders;
        ServerDouble server;
        QVERIFY(server.start());
        DezOrigin::set(server.origin());
        FrontDoorRoutes routes(server);

        const QJsonObject entry{{QStringLiteral("revision"), 3}, {QStringLiteral("generation"), QStringLiteral("gen-1")}};
        // The three keys differ in one part at a time: kept and gone share a member, gone and
        // other share an account. Trimming by member or by account would therefore lose at least
        // one of them.
        const QString kept = FileTressaneJournal::key(QStringLiteral("demo-member"), QStringLiteral("acc-ready"));
        const QString gone = FileTressaneJournal::key(QStringLiteral("demo-member"), QStringLiteral("acc-closed"));
        const QString other = FileTressaneJournal::key(QStringLiteral("someone-else"), QStringLiteral("acc-closed"));
        // The order counts: the path checks below take index 0 as the activation journal and index
        // 1 as the signal test journal.
        const QStringList files{FileTressaneJournal::kActivationFile, FileTressaneJournal::kSignalTestFile};
        for (const QString &name : files) {
            QFile file(QDir(folders.support()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(QJsonObject{{kept, entry}, {gone, entry}, {other, entry}}).toJson(QJsonDocument::Compact));
        }

        DezRunOptions options;
        options.secureStore = std::make_shared<MemorySecureStore>();
        // Declared after folders and server, so it is destroyed before them, also when a failed
        // check returns early.
        auto engine = std::make_unique<AppEngine>(EngineProject{QString(), {}}, 0, std::move(options));
        engine->view()->resize(1280, 800);
        engine->view()->show();
        QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
        // Without these two checks the entries could survive merely because the run keeps its
        // journals elsewhere.
        QCOMPARE(engine->run()->activationJournal().path(), QDir(folders.support()).filePath(files.at(0)));
        QCOMPARE(engine->run()->signalTestJournal().path(), QDir(folders.support()).filePath(files.at(1)));
        QTRY_VERIFY_WITH_TIMEOUT(engine->run()->controller().settings(), kWait);
        runTask(engine->run()->controller().submit(QString(), QLatin1String(FrontDoorRoutes::kMemberEmail), std::nullopt,
                                                   QLatin1String(FrontDoorRoutes::kMemberPassword)),
                kWait);

        // Once the member's accounts are read, every entry is still there: a journal is never
        // trimmed behind its owner's back, so an account that comes back keeps what it had.
        AccountWorkspace *home = nullptr;
        // The macro evaluates its condition again on each try, so the search is repeated until the
        // workspace exists and home holds the one found.
        QTRY_VERIFY_WITH_TIMEOUT((home = engine->root()->findChild<AccountWorkspace *>()), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(home->accounts()->listCurrent() && !home->accounts()->loading(), kWait);
        for (const QString &name : files) {
            const QString path = QDir(folders.support()).filePath(name);
            QVERIFY(journalAt(path).contains(kept));
            QVERIFY(journalAt(path).contains(gone));
            QVERIFY(journalAt(path).contains(other));
        }

        // Let the run's own reads end before it does.
        auto *services = qobject_cast<NativeDistributionServices *>(engine->root());
        QVERIFY(services);
        // Idle is excluded too, or the wait could end before the update check has begun.
        QTRY_VERIFY_WITH_TIMEOUT(services->updater()->status() != UpdateStatus::checking
                                     && services->updater()->status() != UpdateStatus::idle,
                                 kWait);
        QTest::qWait(100);
    }
};

DEZ_TEST_MAIN(TressaneJournalsTest)
#include "tressane_journals_test.moc"
