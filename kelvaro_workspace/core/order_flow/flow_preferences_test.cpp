/*
 * Exercises both stores through their public calls, with runTask driving each coroutine to its
 * end. File tests create a TempFolders object first, which moves the support folder to a temporary
 * place, and then check file names, limits, failures and the order of overlapping writes. Some
 * prepare the disk directly, by raw bytes in the layout file or a folder in the way of the pending
 * file.
 */
#include "kelvaro_workspace/core/order_flow/flow_preferences.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using dez::testing::runTask;

namespace {
// Spells the folder name out instead of using kFolder, so a changed constant, which would orphan
// saved layouts, fails the test.
QString layoutFolder(const dez::testing::TempFolders &folders)
{
    return QDir(folders.support()).filePath(QStringLiteral("order-flow-layouts"));
}

// The folder must already exist; calling path() for the argument creates it. The QFile destructor
// flushes and closes the file before the test reads it.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A layout whose JSON text is exactly `size` characters.
QJsonObject layoutOfSize(int size)
{
    // The empty layout {"p":""} takes 8 characters, so a size of 16384 needs 16376 times x.
    const int overhead = int(QJsonDocument(QJsonObject{{QStringLiteral("p"), QString()}}).toJson(QJsonDocument::Compact).size());
    return QJsonObject{{QStringLiteral("p"), QString(size - overhead, u'x')}};
}

// QCoro tasks start running when called, so both writes are in the table before the read looks
// there. It finds the second write, which waits for the first, and therefore sees 2.
QCoro::Task<QStringList> writeTwiceThenRead(FileFlowPreferences *a, FileFlowPreferences *b)
{
    QStringList seen;
    auto first = a->write(QJsonObject{{QStringLiteral("n"), 1}});
    auto second = b->write(QJsonObject{{QStringLiteral("n"), 2}});
    auto reading = a->read(); // waits for both writes queued before it
    const QJsonObject read = co_await std::move(reading);
    seen.append(QString::number(read.value(u"n").toInt()));
    // Both writes are awaited as well, so that a failure in either surfaces here. The stores are
    // held by pointer and must outlive this coroutine.
    co_await std::move(first);
    co_await std::move(second);
    co_return seen;
}
} // namespace

class FlowPreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileIsNamedByTheIdentity()
    {
        dez::testing::TempFolders folders;
        FileFlowPreferences member(QStringLiteral("user_42"));
        FileFlowPreferences preview(QStringLiteral("preview"));
        // Seven bytes encode to twelve characters, the last two being padding. The padding belongs
        // to the file name; dropping it would make existing layouts unreachable.
        QCOMPARE(member.path(), QDir(layoutFolder(folders)).filePath(QStringLiteral("dXNlcl80Mg==.json")));
        QVERIFY(member.path() != preview.path());
        // An identity with path characters stays inside the folder.
        FileFlowPreferences odd(QStringLiteral("../../etc/x"));
        QCOMPARE(QFileInfo(odd.path()).absolutePath(), QFileInfo(layoutFolder(folders)).absoluteFilePath());
    }

    void emptyIdentityFails()
    {
        dez::testing::TempFolders folders;
        FileFlowPreferences none{QString()};
        // The exception is kept in the task and comes out when runTask waits for it, not when
        // read() is called.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(none.read()));
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(none.write({})));
    }

    void missingFileReadsEmptyAndWritesRoundTrip()
    {
        dez::testing::TempFolders folders;
        FileFlowPreferences prefs(QStringLiteral("m1"));
        QCOMPARE(runTask(prefs.read()), QJsonObject());
        const QJsonObject layout{{QStringLiteral("timeframe"), 60000}, {QStringLiteral("mode"), QStringLiteral("footprint")}};
        runTask(prefs.write(layout));
        QCOMPARE(runTask(prefs.read()), layout);
        // A successful write leaves no pending file beside the layout.
        QVERIFY(!QFile::exists(prefs.path() + QStringLiteral(".pending")));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fails");
        QTest::newRow("not json") << QByteArray("{timeframe:") << true;
        // Valid JSON of the wrong kind is no failure: lists and numbers read as an empty layout.
        QTest::newRow("a list") << QByteArray("[1,2]") << false;
        QTest::newRow("a number") << QByteArray("5") << false;
        QTest::newRow("16385 bytes") << QByteArray(16385, ' ') << true;
        // Two braces and 16382 blanks make exactly the limit, and trailing blanks are valid JSON,
        // so this reads as an empty object. One byte more is refused.
        QTest::newRow("16384 bytes") << (QByteArray("{}") + QByteArray(16382, ' ')) << false;
    }

    void unreadableFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fails);
        dez::testing::TempFolders folders;
        FileFlowPreferences prefs(QStringLiteral("m2"));
        writeRaw(prefs.path(), bytes);
        // The failing rows throw FormatError, which passes here because it is a kind of Failure.
        if (fails)
            QVERIFY_THROWS_EXCEPTION(Failure, runTask(prefs.read()));
        else
            QCOMPARE(runTask(prefs.read()), QJsonObject());
    }

    void writeLimit()
    {
        dez::testing::TempFolders folders;
        FileFlowPreferences prefs(QStringLiteral("m3"));
        runTask(prefs.write(layoutOfSize(16384)));
        QCOMPARE(QFileInfo(prefs.path()).size(), 16384);
        try {
            runTask(prefs.write(layoutOfSize(16385)));
            QFAIL("a layout over the limit was written");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Layout limit"));
        }
        QCOMPARE(runTask(prefs.read()), layoutOfSize(16384)); // the previous file is untouched
    }

    void failedWriteLeavesThePreviousFile()
    {
        dez::testing::TempFolders folders;
        FileFlowPreferences prefs(QStringLiteral("m4"));
        runTask(prefs.write(QJsonObject{{QStringLiteral("n"), 1}}));
        // A folder where the pending file should go makes the write fail.
        QVERIFY(QDir().mkpath(prefs.path() + QStringLiteral(".pending")));
        QVERIFY_THROWS_EXCEPTION(Failure, runTask(prefs.write(QJsonObject{{QStringLiteral("n"), 2}})));
        // The folder has to go again, or the last write of this test would fail too.
        QVERIFY(QDir().rmdir(prefs.path() + QStringLiteral(".pending")));
        // The failed write has left the table, so this read does not inherit its failure and finds
        // the first layout.
        QCOMPARE(runTask(prefs.read()), (QJsonObject{{QStringLiteral("n"), 1}}));
        runTask(prefs.write(QJsonObject{{QStringLiteral("n"), 3}})); // the next write works normally
        QCOMPARE(runTask(prefs.read()), (QJsonObject{{QStringLiteral("n"), 3}}));
    }

    void writesOfOneIdentityRunInOrderAcrossStores()
    {
        dez::testing::TempFolders folders;
        FileFlowPreferences a(QStringLiteral("same"));
        FileFlowPreferences b(QStringLiteral("same"));
        // Two separate objects share the queue because it is keyed by identity, not by store.
        QCOMPARE(runTask(writeTwiceThenRead(&a, &b)), QStringList{QStringLiteral("2")});
    }

    void memoryStoreKeepsCopies()
    {
        MemoryFlowPreferences prefs(QJsonObject{{QStringLiteral("a"), 1}});
        QCOMPARE(runTask(prefs.read()), (QJsonObject{{QStringLiteral("a"), 1}}));
        // A write replaces the whole map rather than merging into it, so the key a is gone
        // afterwards.
        runTask(prefs.write(QJsonObject{{QStringLiteral("b"), 2}}));
        QCOMPARE(runTask(prefs.read()), (QJsonObject{{QStringLiteral("b"), 2}}));
    }
};

DEZ_TEST_GUILESS_MAIN(FlowPreferencesTest)
#include "flow_preferences_test.moc"
