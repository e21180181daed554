/*
 * Checks the kept copies through the repository's public calls and by looking at the files
 * themselves. The repositories get no folder function, so they use the application's support
 * folder, and the tests rely on this being the temporary folder that TempFolders reports. runTask
 * takes a call to its end at once, while RunningTask leaves it in flight so that several writes
 * can queue up or be watched while they wait.
 */
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include "testing/folder_flushes.h"
#include "testing/held_workers.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

QJsonObject line(const QString &id, double price)
{
    // The time of the single point is fixed, so two lines with the same id differ just by price.
    // The tests use the price to tell which write landed.
    return NativeDrawing(id, QStringLiteral("horizontal_line"), {{1700000000.0, price}}).toJson().toObject();
}

QString keptPath(const TempFolders &folders, const QString &owner = "m1", const QString &symbol = "XAU_USD")
{
    // The folder name is spelled out here, so a changed kFolder makes these tests fail, while the
    // hashed file name comes from the repository itself.
    return folders.support() + "/native-chart-drawings-v1/" + NativeMarketDrawingsRepository::fileName(owner, symbol);
}

void plant(const QString &path, const QByteArray &bytes)
{
    // The folder has to be made here, since the file is planted before any repository call could
    // create it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed check leaves this helper but not the calling test, which goes on with its next
    // step.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::function<bool()> always()
{
    return [] { return true; };
}

} // namespace

// Qt Test runs the private slots as tests; the slot ending in _data supplies the rows for the one
// it is named after.
class MarketDrawingsRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsTheSetInItsOwnOrder()
    {
        TempFolders folders;
        FolderFlushes flushes;
        NativeMarketDrawingsRepository repo;
        // With no file yet, the read answers none and does not fail.
        QVERIFY(!runTask(repo.readKept("m1", "XAU_USD")));
        NativeMarketDrawingsKept kept;
        kept.drawings = {line("a", 1)};
        kept.adopted = {"a"};
        runTask(repo.writeKept("m1", "XAU_USD", kept, always()));
        QFile file(keptPath(folders));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares raw bytes, so both the order of the keys and the null for a set never synced
        // are held fast.
        QVERIFY(file.readAll().startsWith(R"({"schema":1,"owner":"m1","symbol":"XAU_USD","revision":0,"synced":null,"drawings":[)"));
        const auto read = runTask(repo.readKept("m1", "XAU_USD"));
        QVERIFY(read);
        QVERIFY(!read->synced);
        QCOMPARE(read->drawings, kept.drawings);
        QCOMPARE(read->adopted, kept.adopted);

        kept.synced = QList<QJsonObject>{line("a", 1)};
        kept.revision = 7;
        runTask(repo.writeKept("m1", "XAU_USD", kept, always()));
        const auto synced = runTask(repo.readKept("m1", "XAU_USD"));
        QCOMPARE(synced->revision, 7);
        QCOMPARE(synced->synced->size(), 1);
        // A second file here would be the side file of a replacement that was not renamed or
        // removed.
        QCOMPARE(QDir(QFileInfo(keptPath(folders)).path()).entryList(QDir::Files).size(), 1); // no side file left
        const QString folder = FolderFlushes::folderOf(keptPath(folders));
        // Two writes, two entries: the folder is flushed once for each write, and the reads add
        // nothing.
        QCOMPARE(flushes.folders(), (QStringList{folder, folder}));
    }

    void writesRunInCallOrder()
    {
        TempFolders folders;
        NativeMarketDrawingsRepository repo;
        // Declared before the list of writes, which hold a reference to it, so it outlives them.
        int latest = 0;
        std::vector<std::unique_ptr<RunningTask>> writes;
        for (int i = 1; i <= 3; ++i) {
            NativeMarketDrawingsKept kept;
            kept.drawings = {line("a", i)};
            latest = i;
            // Each guard compares its own number with the latest one. Once the loop is done the
            // latest is 3, so writes 1 and 2 answer no from then on and price 3 has to be what
            // remains.
            writes.push_back(std::make_unique<RunningTask>(
                repo.writeKept("m1", "XAU_USD", kept, [&latest, i] { return latest == i; })));
        }
        for (const auto &write : writes)
            QVERIFY(write->finish());
        auto read = runTask(repo.readKept("m1", "XAU_USD"));
        QVERIFY(read);
        QCOMPARE(read->drawings, QList<QJsonObject>{line("a", 3)});
        // A write no longer wanted leaves the copy as it was.
        runTask(repo.writeKept("m1", "XAU_USD", NativeMarketDrawingsKept{{line("a", 9)}, {}, 0, {}}, [] { return false; }));
        // The guard said no at the first question, so price 9 never reached the file.
        read = runTask(repo.readKept("m1", "XAU_USD"));
        QCOMPARE(read->drawings, QList<QJsonObject>{line("a", 3)});
        // Writes that all stay wanted land one after another: the last one asked for is kept.
        writes.clear();
        // All three guards say yes here, so the queue order alone decides: writes landing out of
        // turn could leave price 4 or 5.
        for (int i = 4; i <= 6; ++i)
            writes.push_back(std::make_unique<RunningTask>(
                repo.writeKept("m1", "XAU_USD", NativeMarketDrawingsKept{{line("a", i)}, {}, 0, {}}, always())));
        for (const auto &write : writes)
            QVERIFY(write->finish());
        read = runTask(repo.readKept("m1", "XAU_USD"));
        QCOMPARE(read->drawings, QList<QJsonObject>{line("a", 6)});
    }

    void theCopyIsWrittenInAWorker()
    {
        TempFolders folders;
        NativeMarketDrawingsRepository repo;
        // Keeps the workers busy until release(), so the write cannot get past the step that needs
        // one.
        HeldWorkers workers;
        // Written on the calling thread, the copy would land now, although no worker is free.
        RunningTask write(repo.writeKept("m1", "XAU_USD", NativeMarketDrawingsKept{{line("a", 1)}, {}, 0, {}}, always()));
        // Gives a write that needs no worker its chance to finish, so that the two checks below
        // mean something.
        QCoreApplication::processEvents();
        QVERIFY(!write.done());
        QVERIFY(!QFileInfo::exists(keptPath(folders)));
        workers.release();
        QVERIFY(write.finish());
        QVERIFY(!write.failure());
        const auto read = runTask(repo.readKept("m1", "XAU_USD"));
        QVERIFY(read);
        QCOMPARE(read->drawings, QList<QJsonObject>{line("a", 1)});
    }

    void unusableCopiesCountAsNone_data()
    {
        // The rows are planted under the file name of m1 and XAU_USD, so the name fits and the
        // content has to be the reason for refusal. The fields left out, such as revision and
        // adopted, are optional to the decoder.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("another owner") << QByteArray(R"({"schema":1,"owner":"m2","symbol":"XAU_USD","drawings":[]})");
        QTest::newRow("another schema") << QByteArray(R"({"schema":2,"owner":"m1","symbol":"XAU_USD","drawings":[]})");
        QTest::newRow("a drawing that is no map") << QByteArray(R"({"schema":1,"owner":"m1","symbol":"XAU_USD","drawings":[3]})");
        // The drawings list is valid and empty, so decoding gets as far as the synced list and
        // fails there.
        QTest::newRow("a synced entry that is no map") << QByteArray(R"({"schema":1,"owner":"m1","symbol":"XAU_USD","drawings":[],"synced":[1]})");
        QTest::newRow("not JSON") << QByteArray("{");
        // The text is a valid copy and trailing spaces are allowed in JSON, so the size alone
        // rules it out.
        QTest::newRow("over 6,000,000 bytes") << QByteArray(R"({"schema":1,"owner":"m1","symbol":"XAU_USD","drawings":[]})")
                                                     .append(QByteArray(6000000, ' '));
    }
    void unusableCopiesCountAsNone()
    {
        QFETCH(QByteArray, content);
        TempFolders folders;
        plant(keptPath(folders), content);
        NativeMarketDrawingsRepository repo;
        QVERIFY(!runTask(repo.readKept("m1", "XAU_USD")));
    }

    void aLinkedFolderKeepsNothing()
    {
        TempFolders folders;
        QTemporaryDir elsewhere;
        // The link has to stand before the first repository call, which would otherwise create a
        // real folder in its place.
        QVERIFY(QFile::link(elsewhere.path(), folders.support() + "/native-chart-drawings-v1"));
        NativeMarketDrawingsRepository repo;
        runTask(repo.writeKept("m1", "XAU_USD", NativeMarketDrawingsKept{{line("a", 1)}, {}, 0, {}}, always()));
        // The write ended without failing, yet nothing went through the link into the other
        // folder.
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
        // Reading refuses the linked folder by the same path check as writing.
        QVERIFY(!runTask(repo.readKept("m1", "XAU_USD")));
    }
};

// The moc include after this line brings in the meta-object code of a Q_OBJECT class declared in a
// source file; without it the test does not link.
DEZ_TEST_GUILESS_MAIN(MarketDrawingsRepositoryTest)
#include "market_drawings_repository_test.moc"
