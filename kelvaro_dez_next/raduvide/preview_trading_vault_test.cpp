#include "kelvaro_dez_next/raduvide/preview_trading_vault.h"

#include "kelvaro_dez_next/auth/secure_session_vault.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/secure_store.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QCoroTimer>
#include <QTimer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kA = QStringLiteral("acc-a");
const QString kB = QStringLiteral("acc-b");
const QString kUnreadable =
    QStringLiteral("Dez cannot read the saved broker request. Restore secure storage access before another order.");

QString recordsOf(const QString &account, const QString &id)
{
    const QJsonObject records{{account, QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("deadline"), 1000}}}};
    return QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact));
}

QJsonObject parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A keychain that answers on a later turn of the event loop, as the real one does: overlapping
// read-change-write sequences would interleave on it.
class SlowStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await later();
        auto reading = memory.read(key);
        co_return co_await std::move(reading);
    }
    QCoro::Task<> write(QString key, QString text) override
    {
        co_await later();
        auto writing = memory.write(key, text);
        co_await std::move(writing);
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await later();
        auto removing = memory.remove(key);
        co_await std::move(removing);
    }
    QString entry() const { return memory.entries().value(SecureSessionVault::kPendingTradingKey); }
    void setEntry(const QString &text) { runTask(memory.write(SecureSessionVault::kPendingTradingKey, text)); }

    MemorySecureStore memory;

private:
    static QCoro::Task<> later()
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }
};

template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const FormatError &f) {
        return f.sentence();
    }
    return QStringLiteral("<no failure>");
}

// A write left running while the test starts others.
struct Pending {
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    std::shared_ptr<QString> failure = std::make_shared<QString>();
    explicit Pending(QCoro::Task<> task) { drive(std::move(task), done, failure); }
    static QCoro::Task<> drive(QCoro::Task<> task, std::shared_ptr<bool> done, std::shared_ptr<QString> failure)
    {
        try {
            co_await std::move(task);
        } catch (const Failure &f) {
            *failure = f.sentence();
        }
        *done = true;
    }
};
} // namespace

class PreviewTradingVaultTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesKeepTheRecordsOfOtherAccounts()
    {
        TempFolders folders;
        auto store = std::make_shared<SlowStore>();
        PreviewTradingVault a(kA, store);
        PreviewTradingVault b(kB, store);

        QCOMPARE(runTask(a.read()), std::optional<QString>());
        runTask(a.write(recordsOf(kA, QStringLiteral("order-a"))));
        runTask(b.write(recordsOf(kB, QStringLiteral("order-b"))));
        QCOMPARE(parsed(store->entry()).keys(), (QStringList{kA, kB}));
        QCOMPARE(runTask(a.read()), std::optional<QString>(recordsOf(kA, QStringLiteral("order-a"))));

        // A's text without A removes only A's record.
        runTask(a.write(QStringLiteral("{}")));
        QCOMPARE(parsed(store->entry()), parsed(recordsOf(kB, QStringLiteral("order-b"))));
        QCOMPARE(runTask(a.read()), std::optional<QString>(QStringLiteral("{}")));

        // A record of another account in A's text is not A's to write.
        runTask(a.write(recordsOf(kB, QStringLiteral("forged"))));
        QCOMPARE(parsed(store->entry()), parsed(recordsOf(kB, QStringLiteral("order-b"))));
    }

    void aWriteKeepsTheRecordsOfOtherAccounts_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("plain id") << kB;
        // Qt's own parser drops a U+FEFF that opens a key, and the record would be written back under another id.
        QTest::newRow("an id that begins with U+FEFF") << QStringLiteral("\uFEFFacc-b");
    }
    void aWriteKeepsTheRecordsOfOtherAccounts()
    {
        QFETCH(QString, other);
        TempFolders folders;
        auto store = std::make_shared<SlowStore>();
        store->setEntry(recordsOf(other, QStringLiteral("order-b")));
        PreviewTradingVault a(kA, store);
        runTask(a.write(recordsOf(kA, QStringLiteral("order-a"))));
        QVERIFY2(store->entry().contains(recordsOf(other, QStringLiteral("order-b")).mid(1).chopped(1)), qPrintable(store->entry()));
    }

    void withoutAnAccountTheWholeEntryIsReadAndReplaced()
    {
        TempFolders folders;
        auto store = std::make_shared<SlowStore>();
        store->setEntry(recordsOf(kA, QStringLiteral("order-a")));
        PreviewTradingVault whole(std::nullopt, store);
        QCOMPARE(runTask(whole.read()), std::optional<QString>(recordsOf(kA, QStringLiteral("order-a"))));
        runTask(whole.write(recordsOf(kB, QStringLiteral("order-b"))));
        QCOMPARE(store->entry(), recordsOf(kB, QStringLiteral("order-b")));
    }

    void vaultsTakeTurnsAcrossTheProcess()
    {
        TempFolders folders;
        auto store = std::make_shared<SlowStore>();
        PreviewTradingVault a(kA, store);
        PreviewTradingVault b(kB, store);
        // All three start before any ends; the broken one fails alone and the chain goes on.
        Pending first(a.write(recordsOf(kA, QStringLiteral("order-a"))));
        Pending broken(a.write(QStringLiteral("{not json")));
        Pending second(b.write(recordsOf(kB, QStringLiteral("order-b"))));
        QVERIFY(spinUntil([&] { return *first.done && *broken.done && *second.done; }));
        QCOMPARE(*first.failure, QString());
        QCOMPARE(*broken.failure, kUnreadable);
        QCOMPARE(*second.failure, QString());
        QCOMPARE(parsed(store->entry()).keys(), (QStringList{kA, kB}));
    }

    void anEntryThatIsNotJsonIsNeverWrittenOver_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("cut off") << QStringLiteral("{\"acc-b\":{\"id\":\"order-b\"");
        QTest::newRow("not json at all") << QStringLiteral("garbage");
    }

    void anEntryThatIsNotJsonIsNeverWrittenOver()
    {
        QFETCH(QString, entry);
        TempFolders folders;
        auto store = std::make_shared<SlowStore>();
        store->setEntry(entry);
        PreviewTradingVault a(kA, store);
        QCOMPARE(failureOf(a.read()), kUnreadable);
        QCOMPARE(failureOf(a.write(recordsOf(kA, QStringLiteral("order-a")))), kUnreadable);
        QCOMPARE(failureOf(a.clear()), kUnreadable);
        QCOMPARE(store->entry(), entry);
    }

    // A JSON value that is not an object holds no records: it reads as none, and a write stores
    // the account's record in place of it.
    void anEntryThatIsJsonButNoObjectHoldsNoRecords_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("a number") << QStringLiteral("5");
        QTest::newRow("null") << QStringLiteral("null");
        QTest::newRow("a text") << QStringLiteral("\"x\"");
    }
    void anEntryThatIsJsonButNoObjectHoldsNoRecords()
    {
        QFETCH(QString, entry);
        TempFolders folders;
        auto store = std::make_shared<SlowStore>();
        store->setEntry(entry);
        PreviewTradingVault a(kA, store);
        QCOMPARE(runTask(a.read()), std::optional<QString>(QStringLiteral("{}")));
        runTask(a.write(recordsOf(kA, QStringLiteral("order-a"))));
        QCOMPARE(store->entry(), recordsOf(kA, QStringLiteral("order-a")));
        QCOMPARE(runTask(a.read()), std::optional<QString>(recordsOf(kA, QStringLiteral("order-a"))));
    }

    // The server client over such an entry refuses to trade and sends nothing.
    void theServerClientBlocksTradingOnAnUnreadableEntry()
    {
        TempFolders folders;
        ApiServerDouble server;
        QVERIFY(server.start());
        auto store = std::make_shared<SlowStore>();
        store->setEntry(QStringLiteral("garbage"));
        DezApiOptions options;
        options.origin = server.origin();
        options.tradingVault = std::make_shared<PreviewTradingVault>(kA, store);
        DezApi api(std::make_shared<NetworkHttpClient>(), std::make_shared<SessionLease>(), std::move(options));
        api.setSession(validSession());
        api.setAccountId(kA);
        const QJsonObject submit{{QStringLiteral("action"), QStringLiteral("submit")},
                                 {QStringLiteral("id"), QStringLiteral("aaaaaaaa-1111-4111-8111-111111111111")},
                                 {QStringLiteral("confirm"), true},
                                 {QStringLiteral("symbol"), QStringLiteral("XAUUSD")}};
        QString refusal;
        try {
            runTask(api.post(QStringLiteral("/api/trading"), submit));
        } catch (const DezApiError &e) {
            refusal = e.message();
        }
        QCOMPARE(refusal, kUnreadable);
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(store->entry(), QStringLiteral("garbage"));
    }
};

DEZ_TEST_GUILESS_MAIN(PreviewTradingVaultTest)
#include "preview_trading_vault_test.moc"
