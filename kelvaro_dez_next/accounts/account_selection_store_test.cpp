#include "kelvaro_dez_next/accounts/account_selection_store.h"

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "platform/secure_store.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCoroTimer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kMember = QStringLiteral("member_1");

// A keyring that takes its time, or that forgets what it was given.
class SlowStore : public SecureStore {
public:
    MemorySecureStore inner;
    int writeDelayMs = 0;
    bool dropsWrites = false;
    QStringList writes;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto reading = inner.read(key);
        std::optional<QString> text = co_await std::move(reading);
        co_return text;
    }
    QCoro::Task<> write(QString key, QString text) override
    {
        if (writeDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(writeDelayMs));
        writes << text;
        if (dropsWrites)
            co_return;
        auto writing = inner.write(key, text);
        co_await std::move(writing);
    }
    QCoro::Task<> remove(QString key) override
    {
        auto removing = inner.remove(key);
        co_await std::move(removing);
    }
};

SavedAccountSelection selection(const QString &id, const QString &login = QStringLiteral("5001"),
                                const QString &server = QStringLiteral("Kel-Live"))
{
    return SavedAccountSelection{id, login, server};
}

template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure &e) {
        return e.sentence();
    }
    return QStringLiteral("passed");
}

QCoro::Task<QStringList> readWhileTwoWritesQueue(SecureAccountSelectionStore store)
{
    auto first = store.write(kMember, selection(QStringLiteral("acc-1")));
    auto second = store.write(kMember, selection(QStringLiteral("acc-2")));
    auto reading = store.read(kMember);
    const std::optional<SavedAccountSelection> seen = co_await std::move(reading);
    co_await std::move(first);
    co_await std::move(second);
    co_return QStringList{seen ? seen->id : QStringLiteral("none")};
}
} // namespace

class AccountSelectionStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SlowStore> keyring;
    std::unique_ptr<SecureAccountSelectionStore> store;

private Q_SLOTS:
    void init()
    {
        keyring = std::make_unique<SlowStore>();
        store = std::make_unique<SecureAccountSelectionStore>(*keyring);
    }

    void writesTheEntryInItsOrder()
    {
        runTask(store->write(kMember, selection(QStringLiteral("acc-1"))));
        QCOMPARE(keyring->inner.entries().value(QStringLiteral("kelvaro.account-selection.v1.member_1")),
                 QStringLiteral(R"({"version":1,"owner":"member_1","id":"acc-1","login":"5001","server":"Kel-Live"})"));
        const auto saved = runTask(store->read(kMember));
        QVERIFY(saved);
        QCOMPARE(saved->id, QStringLiteral("acc-1"));
        QCOMPARE(saved->server, QStringLiteral("Kel-Live"));
        QVERIFY(!runTask(store->read(QStringLiteral("member_2"))));
    }

    void ownerIds_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("64 characters") << QString(64, u'a') << true;
        QTest::newRow("65 characters") << QString(65, u'a') << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("with a dot") << QStringLiteral("member.1") << false;
        QTest::newRow("with an at sign") << QStringLiteral("member@1") << false;
        QTest::newRow("with a line break") << QStringLiteral("member\n") << false;
    }
    void ownerIds()
    {
        QFETCH(QString, member);
        QFETCH(bool, accepted);
        const QString owner = QStringLiteral("Invalid account preference owner");
        QCOMPARE(failureOf(store->write(member, selection(QStringLiteral("acc-1")))), accepted ? QStringLiteral("passed") : owner);
        if (accepted)
            QVERIFY(runTask(store->read(member)));
        else
            QCOMPARE(failureOf(store->read(member)), owner);
    }

    void identityLimits_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("login of 300") << QString(300, u'9') << QStringLiteral("Kel") << true;
        QTest::newRow("login of 301") << QString(301, u'9') << QStringLiteral("Kel") << false;
        QTest::newRow("empty server") << QStringLiteral("5001") << QString() << false;
    }
    void identityLimits()
    {
        QFETCH(QString, login);
        QFETCH(QString, server);
        QFETCH(bool, accepted);
        runTask(store->write(kMember, selection(QStringLiteral("before"))));
        const QString outcome = failureOf(store->write(kMember, selection(QStringLiteral("after"), login, server)));
        QCOMPARE(outcome, accepted ? QStringLiteral("passed") : QStringLiteral("Invalid account preference identity"));
        QCOMPARE(runTask(store->read(kMember))->id, accepted ? QStringLiteral("after") : QStringLiteral("before"));
    }

    void foreignOrBrokenEntries_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("version 2") << R"({"version":2,"owner":"member_1","id":"a","login":"1","server":"s"})" << "none";
        QTest::newRow("another owner") << R"({"version":1,"owner":"member_2","id":"a","login":"1","server":"s"})" << "none";
        QTest::newRow("login as a number") << R"({"version":1,"owner":"member_1","id":"a","login":1,"server":"s"})" << "none";
        QTest::newRow("a list") << "[1]" << "none";
        QTest::newRow("a number") << "5" << "none";
        QTest::newRow("over 1600 characters")
            << QString(QStringLiteral("{\"version\":1,\"owner\":\"member_1\",\"id\":\"a\",\"login\":\"1\",\"server\":\"") + QString(1600, u's')
                       + QStringLiteral("\"}"))
            << "none";
        QTest::newRow("not JSON") << "{version" << "failed";
        QTest::newRow("good") << R"({"version":1,"owner":"member_1","id":"a","login":"1","server":"s"})" << "a";
    }
    void foreignOrBrokenEntries()
    {
        QFETCH(QString, stored);
        QFETCH(QString, outcome);
        runTask(keyring->inner.write(SecureAccountSelectionStore::key(kMember), stored));
        try {
            const auto saved = runTask(store->read(kMember));
            QCOMPARE(saved ? saved->id : QStringLiteral("none"), outcome);
        } catch (const FormatError &) {
            QCOMPARE(QStringLiteral("failed"), outcome);
        }
    }

    void readWaitsForQueuedWrites()
    {
        keyring->writeDelayMs = 20;
        // Two instances share the one chain of the process.
        SecureAccountSelectionStore other(*keyring);
        QCOMPARE(runTask(readWhileTwoWritesQueue(other)), QStringList{QStringLiteral("acc-2")});
        QCOMPARE(keyring->writes.size(), 2);
        QVERIFY(keyring->writes.first().contains(u"acc-1"));
    }

    void failedWriteDoesNotStopTheNext()
    {
        keyring->dropsWrites = true;
        QCOMPARE(failureOf(store->write(kMember, selection(QStringLiteral("acc-1")))),
                 QStringLiteral("Secure storage did not retain the account preference"));
        keyring->dropsWrites = false;
        QCOMPARE(failureOf(store->write(kMember, selection(QStringLiteral("acc-2")))), QStringLiteral("passed"));
        keyring->inner.setFailing(true);
        QCOMPARE(failureOf(store->write(kMember, selection(QStringLiteral("acc-3")))).isEmpty(), false);
        keyring->inner.setFailing(false);
        QCOMPARE(runTask(store->read(kMember))->id, QStringLiteral("acc-2"));
    }

    void matchesNeedsAllThree()
    {
        DezAccount account;
        account.id = QStringLiteral("acc-1");
        account.login = QStringLiteral("5001");
        account.server = QStringLiteral("Kel-Live");
        QVERIFY(selection(QStringLiteral("acc-1")).matches(account));
        QVERIFY(!selection(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("Kel-Demo")).matches(account));
        QVERIFY(!selection(QStringLiteral("acc-1"), QStringLiteral("5002")).matches(account));
        QVERIFY(!selection(QStringLiteral("acc-2")).matches(account));
    }
};

DEZ_TEST_GUILESS_MAIN(AccountSelectionStoreTest)
#include "account_selection_store_test.moc"
