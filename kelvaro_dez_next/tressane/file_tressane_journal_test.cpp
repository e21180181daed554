/*
 * Drives the journal through real files in temporary folders and compares both the returned
 * entries and the exact bytes on disk. init gives each test function and data row its own folders
 * and journal. Helpers at the top build file contents, place them and turn a failed task into its
 * sentence, so a test can damage a file first and then call the public methods. runTask brings a
 * coroutine to its end before the next check.
 */
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "testing/folder_flushes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Lower case with letters in it, so it is a valid request id and its toUpper form, used further
// down, is not.
const QString kId = QStringLiteral("0f8c2a4e-1b3d-4c5e-8f70-123456789abc");

QByteArray contents(const QString &path)
{
    // The marker keeps a file that cannot be opened apart from an empty one, which gives empty
    // bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY returns from this helper only; the calling test goes on, though it is already marked
    // as failed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A journal map of n entries of one member, accounts a0, a1, ...
QByteArray entriesOf(int n, const QString &member = QStringLiteral("m1"))
{
    QJsonObject map;
    // Entry i gets revision i, so 40 entries run from a0 to a39 and a40 is a new key.
    for (int i = 0; i < n; ++i)
        map.insert(FileTressaneJournal::key(member, QStringLiteral("a%1").arg(i)),
                   QJsonObject{{QStringLiteral("revision"), i}, {QStringLiteral("generation"), QStringLiteral("g")}});
    return QJsonDocument(map).toJson(QJsonDocument::Compact);
}

// The key of member m1 and the account as it stands in the file.
QByteArray keyText(const char *account)
{
    // The key is itself JSON, so its quotes need escaping. An array of one text does that; mid and
    // chopped then take off the outer brackets, leaving "[\"m1\",\"a0\"]" for a0.
    return QJsonDocument(QJsonArray{FileTressaneJournal::key(QStringLiteral("m1"), QLatin1String(account))})
        .toJson(QJsonDocument::Compact)
        .mid(1)
        .chopped(1);
}

// A success gives a null text and a failure without a sentence gives a marker, so the two stay
// distinguishable. Exceptions other than Failure pass through and fail the test.
QString failureOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure &failure) {
        return failure.sentence().isEmpty() ? QStringLiteral("<empty>") : failure.sentence();
    }
    return QString();
}
// failureOf takes a task without a value, so this drops the entry that pending returns.
QCoro::Task<> lookUp(FileTressaneJournal &journal)
{
    co_await journal.pending(QStringLiteral("m1"), QStringLiteral("a0"));
}
} // namespace

class FileTressaneJournalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolders> folders;
    std::unique_ptr<FileTressaneJournal> journal;

    QString path() const { return journal->path(); }

private Q_SLOTS:
    void init()
    {
        // Made before any path is asked for: the journal is given no folder, so each path() call
        // looks up the support folder anew.
        folders = std::make_unique<TempFolders>();
        journal = std::make_unique<FileTressaneJournal>(FileTressaneJournal::kActivationFile);
    }
    void cleanup()
    {
        // The journal goes first, while the folders its path points into still exist.
        journal.reset();
        folders.reset();
    }

    void entriesAreWrittenInTheirFormAndFound()
    {
        QCOMPARE(path(), QDir(folders->support()).filePath(QStringLiteral("tressane-activation-v1.json")));
        QVERIFY(!runTask(journal->pending(QStringLiteral("m1"), QStringLiteral("acc-1"))));
        // Clearing an absent entry still writes the file, here for the first time.
        runTask(journal->clear(QStringLiteral("m1"), QStringLiteral("acc-1")));
        QCOMPARE(contents(path()), QByteArray("{}"));

        runTask(journal->record(QStringLiteral("m1"), QStringLiteral("acc-1"), 7, QStringLiteral("gen-2"), kId));
        // The members stand as revision, generation, requestId, not in alphabetical order.
        QCOMPARE(contents(path()),
                 QByteArray("{\"[\\\"m1\\\",\\\"acc-1\\\"]\":{\"revision\":7,\"generation\":\"gen-2\",\"requestId\":\"") + kId.toLatin1()
                     + QByteArray("\"}}"));
        const auto entry = runTask(journal->pending(QStringLiteral("m1"), QStringLiteral("acc-1")));
        QVERIFY(entry);
        QCOMPARE(entry->value(u"revision").toInteger(), 7);
        QVERIFY(!runTask(journal->pending(QStringLiteral("m2"), QStringLiteral("acc-1"))));

        // Recorded again without a request id, the entry carries none.
        runTask(journal->record(QStringLiteral("m1"), QStringLiteral("acc-1"), 8, QStringLiteral("gen-2")));
        QVERIFY(!runTask(journal->pending(QStringLiteral("m1"), QStringLiteral("acc-1")))->contains(u"requestId"));
        // The .next file is only a stage of the replacement and must not remain.
        QVERIFY(!QFile::exists(path() + QStringLiteral(".next")));
    }

    // An activation or signal test journal one step old after a power cut would send it again.
    void everyStepFlushesTheFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("activation") << FileTressaneJournal::kActivationFile;
        QTest::newRow("signal test") << FileTressaneJournal::kSignalTestFile;
    }
    void everyStepFlushesTheFolder()
    {
        QFETCH(QString, file);
        FolderFlushes flushes;
        FileTressaneJournal own(file);
        runTask(own.record(QStringLiteral("m1"), QStringLiteral("acc-1"), 1, QStringLiteral("g")));
        runTask(own.clear(QStringLiteral("m1"), QStringLiteral("acc-1")));
        const QString folder = FolderFlushes::folderOf(own.path());
        // Two steps, two flushes of the same folder: one for the record and one for the clear.
        QCOMPARE(flushes.folders(), (QStringList{folder, folder}));
    }

    void overlappingRecordsAllLand()
    {
        // All three tasks are created before the first is waited for. In call order the file gains
        // acc-1, then acc-2, then loses acc-1; steps working from a stale read could bring acc-1
        // back or drop acc-2.
        auto first = journal->record(QStringLiteral("m1"), QStringLiteral("acc-1"), 1, QStringLiteral("g"));
        auto second = journal->record(QStringLiteral("m1"), QStringLiteral("acc-2"), 2, QStringLiteral("g"));
        auto cleared = journal->clear(QStringLiteral("m1"), QStringLiteral("acc-1"));
        runTask(std::move(first));
        runTask(std::move(second));
        runTask(std::move(cleared));
        const QJsonObject map = QJsonDocument::fromJson(contents(path())).object();
        QCOMPARE(map.keys(), QStringList{FileTressaneJournal::key(QStringLiteral("m1"), QStringLiteral("acc-2"))});
    }

    void aFullJournalRefusesOnlyNewEntries()
    {
        put(path(), entriesOf(40));
        const QByteArray before = contents(path());
        QCOMPARE(failureOf(journal->record(QStringLiteral("m1"), QStringLiteral("a40"), 1, QStringLiteral("g"))),
                 QStringLiteral("Activation journal is full"));
        QCOMPARE(contents(path()), before);
        // a3 exists already, so the limit does not apply to it.
        runTask(journal->record(QStringLiteral("m1"), QStringLiteral("a3"), 99, QStringLiteral("g")));
        QCOMPARE(runTask(journal->pending(QStringLiteral("m1"), QStringLiteral("a3")))->value(u"revision").toInteger(), 99);
    }

    // The owner of an entry settles it by clearing it; only that entry goes.
    void settlingAnEntryDropsIt()
    {
        runTask(journal->record(QStringLiteral("m1"), QStringLiteral("acc-1"), 1, QStringLiteral("g")));
        runTask(journal->record(QStringLiteral("m1"), QStringLiteral("acc-2"), 2, QStringLiteral("g")));
        runTask(journal->clear(QStringLiteral("m1"), QStringLiteral("acc-1")));
        QVERIFY(!runTask(journal->pending(QStringLiteral("m1"), QStringLiteral("acc-1"))));
        QVERIFY(runTask(journal->pending(QStringLiteral("m1"), QStringLiteral("acc-2"))));
    }

    void sizeLimit()
    {
        QByteArray exact = entriesOf(1);
        // Trailing spaces are valid JSON, so the entry pads out to exactly 32768 bytes and length
        // is the only thing tested; one more space makes 32769.
        exact.append(QByteArray(FileTressaneJournal::kMaxBytes - exact.size(), ' '));
        put(path(), exact);
        QVERIFY(runTask(journal->pending(QStringLiteral("m1"), QStringLiteral("a0"))));
        put(path(), exact + ' ');
        QCOMPARE(failureOf(journal->clear(QStringLiteral("m1"), QStringLiteral("a0"))),
                 QStringLiteral("Activation journal needs review"));
    }

    void aDamagedJournalRefusesEveryOperationForGood_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("journalName");
        QTest::addColumn<QString>("sentence");
        // The sound text that several rows damage. "1," occurs in it once, after revision, because
        // the 1 of m1 is followed by a backslash; each replace therefore hits the revision alone.
        const QByteArray valid = "{" + keyText("a0") + ":{\"revision\":1,\"generation\":\"g\"}}";
        const QString malformed = QStringLiteral("<empty>");
        QTest::newRow("41 entries") << entriesOf(41) << FileTressaneJournal::kActivationFile << malformed;
        QTest::newRow("real revision") << QByteArray(valid).replace("1,", "3.5,") << FileTressaneJournal::kActivationFile
                                       << malformed;
        QTest::newRow("text revision") << QByteArray(valid).replace("1,", "\"1\",") << FileTressaneJournal::kActivationFile
                                       << malformed;
        QTest::newRow("no generation") << QByteArray("{\"k\":{\"revision\":1}}") << FileTressaneJournal::kActivationFile
                                       << malformed;
        QTest::newRow("upper-case request id")
            << QByteArray("{\"k\":{\"revision\":1,\"generation\":\"g\",\"requestId\":\"") + kId.toUpper().toLatin1() + "\"}}"
            << FileTressaneJournal::kSignalTestFile << malformed;
        QTest::newRow("empty file") << QByteArray() << FileTressaneJournal::kSignalTestFile << malformed;
        QTest::newRow("a list") << QByteArray("[]") << FileTressaneJournal::kActivationFile << malformed;
        // The first 20 bytes end right after the opening brace of the entry.
        QTest::newRow("cut short") << valid.left(20) << FileTressaneJournal::kActivationFile << malformed;
        // Still valid JSON, so only the length can refuse it, and with its own sentence instead of
        // the empty one.
        QTest::newRow("oversized signal-test journal")
            << entriesOf(1) + QByteArray(FileTressaneJournal::kMaxBytes, ' ') << FileTressaneJournal::kSignalTestFile
            << QStringLiteral("Activation journal needs review");
    }
    // The damaged file may hold a request that went out: it stays where it is, and nothing is
    // recorded beside it, so no second request can pass until someone repairs or removes it.
    void aDamagedJournalRefusesEveryOperationForGood()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, journalName);
        QFETCH(QString, sentence);
        FileTressaneJournal damaged(journalName);
        put(damaged.path(), file);
        // The second round shows that the first refusals neither repaired nor replaced the file.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QCOMPARE(failureOf(damaged.record(QStringLiteral("m1"), QStringLiteral("a0"), 2, QStringLiteral("g"))),
                     sentence);
            QCOMPARE(failureOf(damaged.clear(QStringLiteral("m1"), QStringLiteral("a0"))), sentence);
            QCOMPARE(failureOf(lookUp(damaged)), sentence);
        }
        QCOMPARE(contents(damaged.path()), file);
        // No copy is set aside under another name either.
        QVERIFY(!QFile::exists(damaged.path() + QStringLiteral(".damaged")));
    }

    void optionalRequestIdForms_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("without") << QByteArray("{\"revision\":1,\"generation\":\"g\"}");
        QTest::newRow("null") << QByteArray("{\"revision\":1,\"generation\":\"g\",\"requestId\":null}");
        QTest::newRow("lower-case") << QByteArray("{\"revision\":1,\"generation\":\"g\",\"requestId\":\"") + kId.toLatin1() + "\"}";
    }
    void optionalRequestIdForms()
    {
        QFETCH(QByteArray, entry);
        // Written straight to disk, since record itself never writes a null requestId.
        put(path(), "{" + keyText("a0") + ':' + entry + '}');
        QVERIFY(runTask(journal->pending(QStringLiteral("m1"), QStringLiteral("a0"))));
    }
};

// Q_OBJECT in a .cpp file needs its generated .moc included at the end, as below.
DEZ_TEST_GUILESS_MAIN(FileTressaneJournalTest)
#include "file_tressane_journal_test.moc"
