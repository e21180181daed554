/*
 * Checks which decisions RaduvideStore leaves to its host. A change of account and the end of a
 * session go out through hooks while the store keeps its own state; without an end hook it ends
 * the session itself and clears the vault. Fixture signs a store in for acc-1 and shares the vault
 * and the recorded hook calls with it, so a test can read both afterwards.
 */
#include "kelvaro_dez_next/raduvide/raduvide_store.h"

#include "kelvaro_dez_next/raduvide/preview_trading_vault.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/journal_photos.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kAccount = QStringLiteral("acc-1");

struct Hooks {
    QStringList accounts;   // what the account hook was asked
    QList<bool> endings;    // what onEndSession was asked
};

// A function and not a coroutine lambda: its parameters live in the coroutine frame, while
// captures would live only as long as the lambda object.
QCoro::Task<> noteEnding(std::shared_ptr<Hooks> hooks, bool expired)
{
    hooks->endings.append(expired);
    co_return;
}

struct Fixture {
    explicit Fixture(bool withEndHook)
    {
        started = server.start();
        DezApiOptions options;
        options.origin = server.origin();
        options.tradingVault = std::make_shared<MemoryVault>();
        // This vault is the one whose clears the tests count; the trading vault above is a
        // separate object.
        auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), vault, std::move(options));
        auto heard = hooks;
        EndSessionHook onEnd;
        // Without the hook onEnd stays empty, which leaves the ending to the store.
        if (withEndHook)
            onEnd = [heard](bool expired) { return noteEnding(heard, expired); };
        store = std::make_unique<RaduvideStore>(
            std::move(api), std::make_shared<MemoryDevicePreferences>(), DezStoreOptions{},
            [heard](const QString &id) { heard->accounts.append(id); }, std::move(onEnd));
        // Signs in without a request to the server, which the check for an empty request list
        // relies on.
        runTask(store->attachPresentationSession({}, QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, kAccount,
                                                 validSession()));
    }

    TempFolders folders;
    bool started = false;
    ApiServerDouble server;
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
    std::unique_ptr<RaduvideStore> store;
};
} // namespace

class RaduvideStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The current account is not reported. For another one the hook is called, and both the store
    // and its api stay on acc-1.
    void anotherAccountGoesToTheHost()
    {
        Fixture f(true);
        QVERIFY(f.started);
        f.store->setAccount(kAccount);
        QVERIFY(f.hooks->accounts.isEmpty());
        f.store->setAccount(QStringLiteral("acc-2"));
        QCOMPARE(f.hooks->accounts, QStringList{QStringLiteral("acc-2")});
        QCOMPARE(f.store->accountId(), kAccount);
        QCOMPARE(f.store->api()->accountId(), kAccount);
    }

    // The flag tells the host why the session ends: signOut() passes false, clearSession() true.
    void endingTheSessionGoesToTheHost_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<bool>("expired");
        QTest::newRow("sign-out") << true << false;
        QTest::newRow("expiry") << false << true;
    }

    void endingTheSessionGoesToTheHost()
    {
        QFETCH(bool, signOut);
        QFETCH(bool, expired);
        Fixture f(true);
        runTask(signOut ? f.store->signOut() : f.store->clearSession());
        QCOMPARE(f.hooks->endings, QList<bool>{expired});
        // The host ends the session; the store itself neither forgets it nor tells the server.
        QVERIFY(f.store->signedIn());
        QCOMPARE(f.vault->clears, 0);
        QVERIFY(f.server.requests().isEmpty());
    }

    void withoutTheHookTheStoreEndsItsOwnSession()
    {
        Fixture f(false);
        runTask(f.store->clearSession());
        QVERIFY(!f.store->signedIn());
        QCOMPARE(f.vault->clears, 1);
    }

    // generation() is static, so the test compares with the value read first and not with a fixed
    // number. A second dispose() must leave it at before + 1.
    void disposeDropsTheWaitingJournalPictures()
    {
        Fixture f(true);
        const qint64 before = JournalPhotos::generation();
        f.store->dispose();
        QVERIFY(f.store->disposed());
        QCOMPARE(JournalPhotos::generation(), before + 1);
        f.store->dispose();
        QCOMPARE(JournalPhotos::generation(), before + 1);
    }
};

DEZ_TEST_GUILESS_MAIN(RaduvideStoreTest)
#include "raduvide_store_test.moc"
