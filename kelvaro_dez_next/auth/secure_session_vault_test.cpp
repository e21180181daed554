#include "kelvaro_dez_next/auth/secure_session_vault.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "platform/secure_store.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kKey = QStringLiteral("kelvaro.native.preview.session.v1");

// A secure store that says yes to every write and keeps nothing, as a broken keyring may.
class ForgetfulStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure &f) {
        return f.sentence();
    }
    return {};
}
} // namespace

class SecureSessionVaultTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writeThenRead()
    {
        TempFolders folders;
        MemorySecureStore store;
        const SecureSessionVault vault(SecureSessionVault::kSessionKey, store);
        QCOMPARE(vault.key(), kKey);
        QCOMPARE(runTask(vault.read()), std::optional<QString>());
        runTask(vault.write(QStringLiteral("stored session")));
        QCOMPARE(runTask(vault.read()), std::optional<QString>(QStringLiteral("stored session")));
        QCOMPARE(store.entries().value(kKey), QStringLiteral("stored session"));
    }

    void markerHidesTheStoredValueUntilTheNextVerifiedWrite()
    {
        TempFolders folders;
        MemorySecureStore store;
        const SecureSessionVault vault(kKey, store);
        runTask(vault.write(QStringLiteral("first")));

        // The deletion fails: the marker, written first, still hides the entry.
        store.setFailing(true);
        QCOMPARE(failureOf(vault.clear()), QStringLiteral("The secure store of this computer is not available."));
        store.setFailing(false);
        QCOMPARE(store.entries().value(kKey), QStringLiteral("first"));
        QCOMPARE(runTask(vault.read()), std::optional<QString>());
        // Another vault on the same folder (as after a restart) sees the same.
        QCOMPARE(runTask(SecureSessionVault(kKey, store).read()), std::optional<QString>());

        QFile marker(vault.markerPath());
        QCOMPARE(marker.fileName(), folders.support() + QStringLiteral("/kelvaro.native.preview.session.v1.signed-out"));
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArrayLiteral("signed-out"));
        marker.close();
        QCOMPARE(QDir(folders.support()).entryList(QDir::Files), QStringList{QFileInfo(marker).fileName()});

        runTask(vault.write(QStringLiteral("second")));
        QVERIFY(!QFile::exists(vault.markerPath()));
        QCOMPARE(runTask(vault.read()), std::optional<QString>(QStringLiteral("second")));
    }

    void clearRemovesTheEntry()
    {
        TempFolders folders;
        MemorySecureStore store;
        const SecureSessionVault vault(kKey, store);
        runTask(vault.write(QStringLiteral("session")));
        runTask(vault.clear());
        QVERIFY(!store.entries().contains(kKey));
        QVERIFY(QFile::exists(vault.markerPath()));
        QCOMPARE(runTask(vault.read()), std::optional<QString>());
        runTask(vault.clear()); // a second sign-out replaces the marker
        QVERIFY(QFile::exists(vault.markerPath()));
    }

    void unretainedWriteFailsAndKeepsTheMarker()
    {
        TempFolders folders;
        ForgetfulStore store;
        const SecureSessionVault vault(kKey, store);
        runTask(vault.clear());
        QCOMPARE(failureOf(vault.write(QStringLiteral("session"))),
                 QStringLiteral("Secure storage did not retain this session"));
        QVERIFY(QFile::exists(vault.markerPath()));
    }

    void vaultsKeepApart()
    {
        TempFolders folders;
        MemorySecureStore store;
        const SecureSessionVault session(kKey, store);
        const SecureSessionVault pending(SecureSessionVault::kPendingTradingKey, store);
        runTask(session.write(QStringLiteral("session")));
        runTask(pending.write(QStringLiteral("{}")));
        runTask(session.clear());
        QCOMPARE(runTask(pending.read()), std::optional<QString>(QStringLiteral("{}")));
    }

    void keyMustFitTheForm_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("prefix only") << QStringLiteral("kelvaro");
        QTest::newRow("other prefix") << QStringLiteral("dez.session");
        QTest::newRow("path separator") << QStringLiteral("kelvaro/../../etc/x");
        QTest::newRow("trailing line break") << QStringLiteral("kelvaro.session\n");
        QTest::newRow("101 characters after the prefix") << QStringLiteral("kelvaro") + QString(101, u'a');
    }
    void keyMustFitTheForm()
    {
        QFETCH(QString, key);
        TempFolders folders;
        MemorySecureStore store;
        const SecureSessionVault vault(key, store);
        QCOMPARE(failureOf(vault.read()), QStringLiteral("Invalid secure storage key"));
        QCOMPARE(failureOf(vault.write(QStringLiteral("x"))), QStringLiteral("Invalid secure storage key"));
        QCOMPARE(failureOf(vault.clear()), QStringLiteral("Invalid secure storage key"));
        QVERIFY(store.entries().isEmpty());
        QVERIFY(QDir(folders.support()).isEmpty());
    }

    void longestKeyIsAccepted()
    {
        TempFolders folders;
        MemorySecureStore store;
        const SecureSessionVault vault(QStringLiteral("kelvaro") + QString(100, u'a'), store);
        runTask(vault.clear());
        QCOMPARE(runTask(vault.read()), std::optional<QString>());
    }

    void supportFolderIsCreatedWhenMissing()
    {
        TempFolders folders;
        QDir(folders.support()).removeRecursively();
        MemorySecureStore store;
        runTask(SecureSessionVault(kKey, store).clear());
        QVERIFY(QFile::exists(folders.support() + QStringLiteral("/kelvaro.native.preview.session.v1.signed-out")));
    }
};

DEZ_TEST_GUILESS_MAIN(SecureSessionVaultTest)
#include "secure_session_vault_test.moc"
