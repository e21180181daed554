/*
 * Runs one sequence of reads, writes and removals against both the memory store and the keychain
 * store, and checks that failures arrive as SecureStoreError. The environment variable
 * DEZ_SECRET_SERVICE decides which of the two keychain tests runs; the other is skipped.
 */
#include "platform/secure_store.h"

#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using dez::testing::runTask;

namespace {
QCoro::Task<QStringList> roundTrip(SecureStore *store)
{
    QStringList seen;
    seen.append((co_await store->read(QStringLiteral("kelvaro.test"))).value_or(QStringLiteral("<none>")));
    co_await store->write(QStringLiteral("kelvaro.test"), QStringLiteral("one"));
    // The second write shows that a new text replaces the old one.
    co_await store->write(QStringLiteral("kelvaro.test"), QStringLiteral("two"));
    seen.append((co_await store->read(QStringLiteral("kelvaro.test"))).value_or(QStringLiteral("<none>")));
    co_await store->remove(QStringLiteral("kelvaro.test"));
    // The repeated removal shows that a missing key is no error.
    co_await store->remove(QStringLiteral("kelvaro.test"));
    seen.append((co_await store->read(QStringLiteral("kelvaro.test"))).value_or(QStringLiteral("<none>")));
    co_return seen;
}
} // namespace

class SecureStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void memoryStoreRoundTrip()
    {
        MemorySecureStore store;
        QCOMPARE(runTask(roundTrip(&store)), (QStringList{"<none>", "two", "<none>"}));
        store.setFailing(true);
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, runTask(store.read(QStringLiteral("kelvaro.test"))));
    }

    // Runs only where a Secret Service answers (scripts/test starts one for this test).
    void keychainStoreRoundTrip()
    {
        if (qEnvironmentVariableIsEmpty("DEZ_SECRET_SERVICE"))
            QSKIP("no Secret Service in this session");
        KeychainSecureStore store(QStringLiteral("Kelvaro Dez test"));
        QCOMPARE(runTask(roundTrip(&store), 30000), (QStringList{"<none>", "two", "<none>"}));
    }

    void keychainWithoutServiceFails()
    {
        if (!qEnvironmentVariableIsEmpty("DEZ_SECRET_SERVICE"))
            QSKIP("a Secret Service runs here");
        // Points the session bus at a socket that does not exist. The change lasts for the rest of
        // the process, which is harmless to the other keychain test because that one is skipped
        // whenever this line is reached.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        KeychainSecureStore store(QStringLiteral("Kelvaro Dez test"));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, runTask(store.read(QStringLiteral("kelvaro.test")), 30000));
    }
};

DEZ_TEST_GUILESS_MAIN(SecureStoreTest)
#include "secure_store_test.moc"
