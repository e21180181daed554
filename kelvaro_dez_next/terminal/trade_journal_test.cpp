/*
 * Runs the journal against real files in temporary folders and checks what it returns, what it
 * refuses and which bytes stay on disk. Journal calls go through runTask, or through failureOf
 * where a refusal is expected, while writeFile and readFile go round the journal to plant or
 * inspect content. The tests cover separation by member and account, conditional clearing, the
 * size and entry limits, and the queue after a failed step.
 */
#include "kelvaro_dez_next/terminal/trade_journal.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "testing/folder_flushes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::terminal;
using namespace dez::testing;

namespace {
const QString kId = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
const QString kGeneration = QStringLiteral("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");

// The values are fixed, so two calls with the same stage compare equal, and the stage alone tells
// a preview from a submit.
QJsonObject entry(const QString &stage = QStringLiteral("preview"))
{
    return QJsonObject{{QStringLiteral("id"), kId},
                       {QStringLiteral("generation"), kGeneration},
                       {QStringLiteral("createdAt"), 1773014700000LL},
                       {QStringLiteral("stage"), stage}};
}

void writeFile(const QByteArray &bytes)
{
    QFile file(FileTradeJournal::file());
    // QVERIFY leaves only this helper when it fails: the test is marked as failed, but its
    // remaining lines still run.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives empty bytes for a missing file as well, which the tests use to show that nothing was
// stored.
QByteArray readFile()
{
    QFile file(FileTradeJournal::file());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits for the task and gives the sentence of its failure, whatever the result type. Exceptions
// outside Failure pass through and fail the test.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure &e) {
        return e.sentence();
    }
    return QStringLiteral("<passed>");
}
} // namespace

class TradeJournalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolders> folders;

private Q_SLOTS:
    // New folders for each test and each data row, so no journal file is carried over.
    void init() { folders = std::make_unique<TempFolders>(); }
    void cleanup() { folders.reset(); }

    void keepsEntriesPerMemberAndAccount()
    {
        FileTradeJournal journal;
        QCOMPARE(FileTradeJournal::file(), QDir(folders->support()).filePath(QStringLiteral("quick-trade-requests-v1.json")));
        runTask(journal.write(QStringLiteral("m1"), QStringLiteral("a1"), entry()));
        // Same account id under another member: it must get an entry of its own, and clearing it
        // must leave the first member's entry alone.
        runTask(journal.write(QStringLiteral("m2"), QStringLiteral("a1"), entry(QStringLiteral("submit"))));
        QCOMPARE(runTask(journal.read(QStringLiteral("m1"), QStringLiteral("a1"))), entry());
        QCOMPARE(runTask(journal.read(QStringLiteral("m1"), QStringLiteral("a2"))), std::nullopt);
        runTask(journal.clear(QStringLiteral("m2"), QStringLiteral("a1")));
        QCOMPARE(runTask(journal.read(QStringLiteral("m1"), QStringLiteral("a1"))), entry());
        // The key is itself JSON text used as a name in the file's object, so its inner quotes are
        // stored with backslashes.
        QVERIFY(readFile().contains("[\\\"m1\\\",\\\"a1\\\"]"));
    }

    // A request journal one step old after a power cut could send a trade twice.
    void everyStepFlushesTheFolder()
    {
        FolderFlushes flushes;
        FileTradeJournal journal;
        runTask(journal.write(QStringLiteral("m1"), QStringLiteral("a1"), entry()));
        runTask(journal.clear(QStringLiteral("m1"), QStringLiteral("a1")));
        const QString folder = FolderFlushes::folderOf(FileTradeJournal::file());
        // One flush for the write and one for the clear: a removal has to survive a power cut too,
        // or the old entry would come back.
        QCOMPARE(flushes.folders(), (QStringList{folder, folder}));
    }

    // Only the entry that was judged goes; one written meanwhile, or an unreadable one another
    // version left, is told apart by its stored form.
    void clearIfTakesOnlyTheEntrySeen()
    {
        FileTradeJournal journal;
        const QString m = QStringLiteral("m1");
        const QString a = QStringLiteral("a1");
        runTask(journal.write(m, a, entry()));
        const auto seen = runTask(journal.stored(m, a));
        QCOMPARE(seen, std::optional<QJsonValue>(entry()));
        runTask(journal.write(m, a, entry(QStringLiteral("submit"))));
        // The stored entry now differs from the one seen only in its stage, and that is enough to
        // keep it.
        QVERIFY(!runTask(journal.clearIf(m, a, *seen)));
        QCOMPARE(runTask(journal.read(m, a)), entry(QStringLiteral("submit")));

        QJsonObject later = entry();
        // A fifth key makes the entry invalid for read(), yet stored() must return it and
        // clearIf() must be able to remove it.
        later.insert(QStringLiteral("version"), 2);
        // Written in the indented form, unlike the journal's own compact one: entries are compared
        // as decoded values, not as bytes.
        writeFile(QJsonDocument(QJsonObject{{FileTradeJournal::key(m, a), later}}).toJson());
        QCOMPARE(runTask(journal.stored(m, a)), std::optional<QJsonValue>(later));
        QVERIFY(runTask(journal.clearIf(m, a, later)));
        QCOMPARE(runTask(journal.stored(m, a)), std::nullopt);
        // The key is gone by now, so the same call reports that nothing was cleared.
        QVERIFY(!runTask(journal.clearIf(m, a, later)));
    }

    void clearWithoutFileLeavesEmptyObject()
    {
        FileTradeJournal journal;
        runTask(journal.clear(QStringLiteral("m1"), QStringLiteral("a1")));
        // The clear starts from an empty map and still stores it.
        QCOMPARE(readFile(), QByteArray("{}"));
    }

    void malformedEntriesNeedReview_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Each row adds or replaces one field of an otherwise valid entry, so that field alone
        // causes the refusal.
        QTest::newRow("fifth key") << "extra" << QJsonValue(1);
        QTest::newRow("other stage") << "stage" << QJsonValue(QStringLiteral("sent"));
        QTest::newRow("createdAt 1.5") << "createdAt" << QJsonValue(1.5);
        QTest::newRow("upper-case id") << "id" << QJsonValue(kId.toUpper());
    }
    // A broken entry blocks only its own account; writes are refused before they are stored.
    void malformedEntriesNeedReview()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject bad = entry();
        bad.insert(key, value);
        const QString needsReview = QStringLiteral("The saved request needs review.");
        FileTradeJournal journal;
        QCOMPARE(failureOf(journal.write(QStringLiteral("m1"), QStringLiteral("a1"), bad)), needsReview);
        // No file may exist yet, which shows that the refusal came before the store.
        QCOMPARE(readFile(), QByteArray());
        // Planted directly, because write() would refuse the broken entry. It sits beside a valid
        // one for a2, which must remain readable.
        const QJsonObject stored{{FileTradeJournal::key(QStringLiteral("m1"), QStringLiteral("a1")), bad},
                                 {FileTradeJournal::key(QStringLiteral("m1"), QStringLiteral("a2")), entry()}};
        writeFile(QJsonDocument(stored).toJson(QJsonDocument::Compact));
        QCOMPARE(failureOf(journal.read(QStringLiteral("m1"), QStringLiteral("a1"))), needsReview);
        QCOMPARE(runTask(journal.read(QStringLiteral("m1"), QStringLiteral("a2"))), entry());
    }

    void unreadableFilesHoldEveryAccount_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sentence");
        const QByteArray head = "{\"pad\":\"";
        const QString cannotRead = QStringLiteral(
            "The saved request journal cannot be read. Check your orders in MT5, then repair or remove "
            "quick-trade-requests-v1.json before another order.");
        // The head has 8 bytes and the closing quote and brace 2, so 32758 filler bytes make
        // exactly 32768. The empty sentence marks the row as readable; one filler byte more
        // crosses the limit.
        QTest::newRow("exactly 32768 bytes") << head + QByteArray(32768 - head.size() - 2, 'x') + "\"}" << QString();
        QTest::newRow("32769 bytes") << head + QByteArray(32769 - head.size() - 2, 'x') + "\"}"
                                     << QStringLiteral("Review the saved request journal.");
        QTest::newRow("no JSON") << QByteArray("{\"a\":") << cannotRead;
        // The length is given because the bytes include a zero, at which a QByteArray built from
        // the pointer alone would end.
        QTest::newRow("garbage bytes") << QByteArray("\x9c\x00\xff\x13garbage\xfe", 12) << cannotRead;
        QTest::newRow("a list") << QByteArray("[]") << cannotRead;
        // 101 entries of roughly 160 bytes stay far below the byte limit, so it is the count that
        // is refused.
        QJsonObject many;
        for (int i = 0; i < 101; ++i)
            many.insert(FileTradeJournal::key(QStringLiteral("m1"), QString::number(i)), entry());
        QTest::newRow("101 entries") << QJsonDocument(many).toJson(QJsonDocument::Compact) << cannotRead;
    }
    // A file nobody can read may hold a request that went out: it stays as it is, and every
    // account of every member is held by the same sentence until someone repairs or removes it.
    void unreadableFilesHoldEveryAccount()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sentence);
        writeFile(bytes);
        FileTradeJournal journal;
        if (sentence.isEmpty()) {
            // The object holds only "pad", so the account simply has no entry.
            QCOMPARE(runTask(journal.read(QStringLiteral("m1"), QStringLiteral("a1"))), std::nullopt);
            return;
        }
        // The second round shows that the first set of failures neither repaired the file nor
        // changed the answer, and the two pairs differ in both member and account.
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (const auto &[member, account] : {std::pair{"m1", "a1"}, std::pair{"m2", "a9"}}) {
                const QString m = QString::fromLatin1(member);
                const QString a = QString::fromLatin1(account);
                QCOMPARE(failureOf(journal.read(m, a)), sentence);
                QCOMPARE(failureOf(journal.stored(m, a)), sentence);
                QCOMPARE(failureOf(journal.write(m, a, entry())), sentence);
                QCOMPARE(failureOf(journal.clear(m, a)), sentence);
                QCOMPARE(failureOf(journal.clearIf(m, a, entry())), sentence);
            }
        }
        QCOMPARE(readFile(), bytes);
        // No side file or backup may be left next to the journal either.
        QCOMPARE(QDir(folders->support()).entryList(QDir::Files), QStringList{FileTradeJournal::kFileName});

        // Removed by the member, the journal works again.
        QVERIFY(QFile::remove(FileTradeJournal::file()));
        runTask(journal.write(QStringLiteral("m1"), QStringLiteral("a1"), entry()));
        QCOMPARE(runTask(journal.read(QStringLiteral("m1"), QStringLiteral("a1"))), entry());
    }

    void fullJournalRefusesAnotherEntry()
    {
        QJsonObject stored;
        // Exactly 100 entries can still be loaded, so the refusal comes from storing the 101st and
        // carries the sentence for a full journal, not the one for an unreadable file.
        for (int i = 0; i < 100; ++i)
            stored.insert(FileTradeJournal::key(QStringLiteral("m1"), QString::number(i)), entry());
        writeFile(QJsonDocument(stored).toJson(QJsonDocument::Compact));
        FileTradeJournal journal;
        QCOMPARE(failureOf(journal.write(QStringLiteral("m1"), QStringLiteral("new"), entry())),
                 QStringLiteral("The saved request journal is full. Resolve an open request before another review."));
        // The refused write left the file as it was, so existing entries are still served.
        QCOMPARE(runTask(journal.read(QStringLiteral("m1"), QStringLiteral("5"))), entry());
    }

    void failedWriteDoesNotStopTheNext()
    {
        FileTradeJournal journal;
        runTask(journal.write(QStringLiteral("m1"), QStringLiteral("a1"), entry()));
        // A folder in the side file's place makes the write fail.
        QVERIFY(QDir().mkpath(FileTradeJournal::file() + QStringLiteral(".next/x")));
        // Both operations are started before either outcome is awaited, so the clear is already
        // queued behind the write that fails.
        auto failing = journal.write(QStringLiteral("m1"), QStringLiteral("a2"), entry());
        auto clearing = journal.clear(QStringLiteral("m1"), QStringLiteral("a1"));
        QVERIFY(failureOf(std::move(failing)) != QStringLiteral("<passed>"));
        QVERIFY(QDir(FileTradeJournal::file() + QStringLiteral(".next")).removeRecursively());
        // The clear ran after the failure; its own outcome depends on the side file alone.
        try {
            runTask(std::move(clearing));
        } catch (const Failure &) {
        }
        // Run again with the obstacle gone, so the final state no longer depends on how the queued
        // clear ended. The journal still works after the failure.
        runTask(journal.clear(QStringLiteral("m1"), QStringLiteral("a1")));
        QCOMPARE(runTask(journal.read(QStringLiteral("m1"), QStringLiteral("a1"))), std::nullopt);
    }
};

DEZ_TEST_GUILESS_MAIN(TradeJournalTest)
#include "trade_journal_test.moc"
