/*
 * Checks that both ways of replacing a file flush the folder when the replace is durable, and that
 * a failed flush reaches the caller. FolderFlushes stands in for the real flush, recording the
 * folders asked for and failing on demand; the last test does without it.
 */
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/base/failure.h"

#include "testing/folder_flushes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace dez;
using dez::testing::FolderFlushes;
using dez::testing::runTask;

namespace {

// A file that cannot be opened reads as empty, so comparing with nonempty bytes also proves that
// the file exists.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class FileReplaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // After the rename only a flush of the folder makes the new name last through a power cut.
    void aDurableReplaceFlushesTheFolderAfterTheRename_data()
    {
        QTest::addColumn<bool>("offThread");
        QTest::newRow("on the calling thread") << false;
        QTest::newRow("as a step of a write chain") << true;
    }
    void aDurableReplaceFlushesTheFolderAfterTheRename()
    {
        QFETCH(bool, offThread);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.json"));
        FolderFlushes flushes;
        // Gives both ways one result type. Off the thread a failure leaves as a StateError from
        // runTask, so reaching the empty optional means success.
        const auto replace = [&](const QByteArray &bytes, Replace how) {
            if (!offThread)
                return replaceFile(path, path + QStringLiteral(".next"), bytes, how);
            runTask(replaceFileOffThread(path, [bytes] { return bytes; }, [] { return true; },
                                         std::make_shared<qint64>(0), how));
            return std::optional<QString>();
        };
        QCOMPARE(replace("one", Replace::Contents), std::optional<QString>());
        // A Contents replace must not ask for a folder flush, so the single entry expected further
        // down belongs to the Durable one.
        QCOMPARE(flushes.folders(), QStringList());
        QCOMPARE(replace("two", Replace::Durable), std::optional<QString>());
        QCOMPARE(contents(path), QByteArray("two"));
        QCOMPARE(flushes.folders(), QStringList{FolderFlushes::folderOf(path)});
    }

    // The new bytes are in place, but the step is not known to last: the caller hears so.
    void aFolderThatCannotBeFlushedIsAFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.json"));
        FolderFlushes flushes;
        flushes.failFromNowOn();
        // A returned reason makes the optional true, so this expects a failure.
        QVERIFY(replaceFile(path, path + QStringLiteral(".next"), "one", Replace::Durable));
        // The rename came before the failed flush, so the side file has already become the target.
        QVERIFY(!QFile::exists(path + QStringLiteral(".next")));
        // The same failed flush comes out as an exception here, since the coroutine returns no
        // reason.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(replaceFileOffThread(path, [] { return QByteArray("two"); },
                                                                          [] { return true; },
                                                                          std::make_shared<qint64>(0), Replace::Durable)));
    }

    // Without a stand-in the folder itself is flushed.
    void theRealFlushSucceedsOnAFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.json"));
        QCOMPARE(replaceFile(path, path + QStringLiteral(".next"), "one", Replace::Durable), std::optional<QString>());
        QCOMPARE(contents(path), QByteArray("one"));
    }
};

DEZ_TEST_MAIN(FileReplaceTest)
#include "file_replace_test.moc"
