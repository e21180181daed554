/*
 * Checks what the launcher refuses, without opening anything on the machine that runs the tests. A
 * table of addresses goes through launchable(), and the refused ones also go through open(); files
 * are tried only with paths that openFile() must turn down.
 */
#include "platform/url_launcher.h"

#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

class UrlLauncherTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyWebAddressesReachTheSystem_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("launchable");
        QTest::newRow("https") << QStringLiteral("https://my.example.com/auth/signup?partnerId=1") << true;
        QTest::newRow("http") << QStringLiteral("http://example.com/") << true;
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://example.com/") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("custom scheme") << QStringLiteral("ms-settings:privacy") << false;
        // The scheme is accepted here, so only the empty host makes the address fail.
        QTest::newRow("no host") << QStringLiteral("https:///path") << false;
        QTest::newRow("relative") << QStringLiteral("/app/settings") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void onlyWebAddressesReachTheSystem()
    {
        QFETCH(QString, address);
        QFETCH(bool, launchable);
        const QUrl url(address);
        QCOMPARE(UrlLauncher::launchable(url), launchable);
        // Accepted addresses stop at the comparison above, because open() would hand them to the
        // real system handler.
        if (!launchable) {
            // Refused before the system handler is asked.
            UrlLauncher launcher;
            QCOMPARE(testing::runTask(launcher.open(url)), false);
        }
    }

    void onlyPlainFilesAreOpened()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("clip.mp4"));
        // The temporary QFile closes at the end of the statement and leaves an empty file behind,
        // enough for the link to have a real target.
        QFile(target).open(QIODevice::WriteOnly);
        const QString link = folder.filePath(QStringLiteral("link.mp4"));
        QVERIFY(QFile::link(target, link));
        UrlLauncher launcher;
        // Refused before the system handler is asked.
        QCOMPARE(testing::runTask(launcher.openFile(folder.path())), false);
        QCOMPARE(testing::runTask(launcher.openFile(folder.filePath(QStringLiteral("missing.mp4")))), false);
        // QFileInfo::isFile() follows links and is true here, so this case depends on the separate
        // symbolic link check.
        QCOMPARE(testing::runTask(launcher.openFile(link)), false);
        QCOMPARE(testing::runTask(launcher.openFile(QString())), false);
    }
};

DEZ_TEST_MAIN(UrlLauncherTest)
#include "url_launcher_test.moc"
