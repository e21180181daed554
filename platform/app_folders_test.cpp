/*
 * Checks that the temporary and support folders end up with mode 0700 whether they are new or were
 * open to all before, and that a planted link is not used as the temporary folder. The permission
 * tests point an XDG variable at a fresh directory and only then ask Qt for the expected path,
 * since that path follows from the variable. The last test uses the override instead, to reach the
 * failure.
 */
#include "platform/app_folders.h"

#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace dez;

class AppFoldersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void temporaryFolderIsTheUsersAlone_data()
    {
        QTest::addColumn<QString>("before"); // what already stands where the folder goes
        QTest::newRow("nothing") << "none";
        QTest::newRow("a folder open to all") << "open";
        QTest::newRow("a link to another folder") << "link";
    }
    void temporaryFolderIsTheUsersAlone()
    {
        QFETCH(QString, before);
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        QVERIFY(home.isValid() && elsewhere.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
        const QString expected = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("temporary");
        QVERIFY(expected.startsWith(home.path()));
        // Creates only the parent, so each row can decide what stands at the last component;
        // "none" leaves it absent.
        QDir().mkpath(QFileInfo(expected).path());
        if (before == u"open") {
            QVERIFY(QDir().mkpath(expected));
            // Set explicitly, because the mode mkpath() gives depends on the umask of the process.
            QVERIFY(::chmod(QFile::encodeName(expected).constData(), 0777) == 0);
        } else if (before == u"link") {
            QVERIFY(QFile::link(elsewhere.path(), expected));
        }

        const QString folder = AppFolders::temporary();
        QVERIFY(!folder.isEmpty());
        QVERIFY(folder != QDir::temp().filePath(QStringLiteral("kelvaro-dez")));
        // lstat() does not follow links, so a returned link would fail the directory check even if
        // its target were a proper folder.
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, ::getuid());
        // The mask drops the file type bits and leaves the permissions: 0700 is full access for
        // the owner and none for group or others.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        if (before == u"link")
            QVERIFY(!folder.startsWith(home.path())); // the planted link is not followed
        else
            QCOMPARE(folder, expected);
    }

    // The trade journal, the P&L views and the chart layouts live there: no one else may read them.
    void supportFolderIsTheUsersAlone_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("new") << false;
        QTest::newRow("a folder open to all") << true;
    }
    void supportFolderIsTheUsersAlone()
    {
        QFETCH(bool, openBefore);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(expected.startsWith(home.path()));
        if (openBefore) {
            QVERIFY(QDir().mkpath(expected));
            QVERIFY(::chmod(QFile::encodeName(expected).constData(), 0777) == 0);
        }
        // This call also creates the folder or narrows its mode, so it has to come before the
        // lstat() below.
        QCOMPARE(AppFolders::support(), expected);
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(expected).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }

    void temporaryFolderThatCannotBeMadeFailsWithItsSentence()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile plain(QDir(home.path()).filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // The path runs through a regular file, so creating the folder fails even for a user whom
        // permissions would not stop.
        AppFolders::setOverride({}, QDir(plain.fileName()).filePath(QStringLiteral("temporary")));
        // The override is process-wide, and QFAIL returns early from the test; the guard restores
        // the defaults on every way out.
        const auto restore = qScopeGuard([] { AppFolders::setOverride({}, {}); });
        try {
            AppFolders::temporary();
            QFAIL("a folder under a plain file was given");
        } catch (const AppFolderFailure &failure) {
            QCOMPARE(failure.sentence(), QStringLiteral("The temporary folder could not be made."));
        }
    }
};

// No widgets are involved, so the test needs no display.
DEZ_TEST_GUILESS_MAIN(AppFoldersTest)
#include "app_folders_test.moc"
