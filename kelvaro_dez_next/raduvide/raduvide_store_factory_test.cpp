/*
 * Runs createRaduvideStore against a local server double and checks what reaches the caller, the
 * server and the disk. Each test makes its own Fixture, registers the routes it needs and calls
 * create, which turns a DezApiError into a value, so the tests compare a Made instead of catching.
 * Request counts matter as much as the answers, because they show which reads were stopped or
 * served without the network. A test that receives a store disposes it at the end.
 */
#include "kelvaro_dez_next/raduvide/raduvide_store_factory.h"

#include "kelvaro_dez_next/auth/early_reads.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/journal_photos.h"
#include "kelvaro_workspace/core/store/saved_read_views.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/base/dez_assets.h"

#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "kelvaro_workspace/core/trading/trading_command_hub.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QtTest>

// Lets a whole server reply be a column of the data tables below.
Q_DECLARE_METATYPE(dez::testing::DoubleReply)

using namespace dez;
using namespace dez::testing;

namespace {
const QString kGet = QStringLiteral("GET");
const QString kBilling = QStringLiteral("/api/billing");
const QString kAccountPath = QStringLiteral("/api/account");
const QString kMember = QStringLiteral("member_01");
// Must equal the key that saveView writes for acc-1, which is "history:2026-3:" followed by the
// account id.
const QString kHistoryKey = QStringLiteral("history:2026-3:acc-1");
// This sentence and kReopen repeat constants that are private to the factory's source, so a change
// of wording there has to be made here too.
const QString kRefresh = QStringLiteral("Refresh the selected account’s workspace access.");
const QString kReopen = QStringLiteral("Reopen your signed-in account.");
// Differs from kReopen by a few words. It is the gate's own refusal, given before any request is
// sent, and so tells the two causes of a 409 apart.
const QString kGateReopen = QStringLiteral("Reopen the current signed-in account.");

// The id, login and server are what a billing row must repeat for the account to count as listed.
// The factory's listing check does not look at the other fields.
DezAccount selected()
{
    DezAccount a;
    a.id = QStringLiteral("acc-1");
    a.login = QStringLiteral("5100123");
    a.server = QStringLiteral("Exness-MT5Real8");
    a.broker = QStringLiteral("Exness");
    a.approved = true;
    a.slotActive = true;
    return a;
}

// Takes JSON values instead of strings so that a test can pass numbers, such as the id 42 or the
// login 5100123.
QJsonObject row(const QJsonValue &id, const QJsonValue &login, const QJsonValue &server)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("login"), login}, {QStringLiteral("server"), server}};
}

// Billing that lists the selected account first, and a second account with a numeric id.
DoubleReply billing(const QJsonObject &first)
{
    const QJsonArray accounts{first, row(42, QStringLiteral("5100777"), QStringLiteral("Exness-MT5Real8"))};
    return DoubleReply::json(QJsonObject{{QStringLiteral("accounts"), accounts}});
}

// Records the ending and finishes at once without ending anything. The list is held by a shared
// pointer taken by value, so a task still running after the fixture is gone has a list to write
// to.
QCoro::Task<> noteEnding(std::shared_ptr<QList<bool>> endings, bool expired)
{
    endings->append(expired);
    co_return;
}

// create sets exactly one of the two: the store on success, the error when the factory threw a
// DezApiError. An exception of another type is not caught and leaves create as it is.
struct Made {
    std::shared_ptr<RaduvideStore> store;
    std::optional<DezApiError> error;
};

// The server double as the Dez server, a signed-in member, memory secure storage and a fresh
// support folder holding saved read views of three of the member's accounts.
class Fixture {
public:
    Fixture()
    {
        DezClock::reset();
        // The origin can only be taken from a server that has started. A QVERIFY here would leave
        // the constructor and not the test, so the result is kept for each test to check first.
        started = server.start();
        DezOrigin::set(server.origin());
        session.credential = SessionCredential{SessionCredential::kPlainName, QStringLiteral("token-1")};
        session.identity = AuthIdentity{kMember, QStringLiteral("dara@example.com"), QStringLiteral("Dara")};
        session.expires = deviceNow().addDays(1);
        // acc-1 is the selected account and 42 is the second one in the billing answer. acc-gone
        // is in no billing answer, so whether its file still exists tells if the tidying ran.
        for (const QString &account : {QStringLiteral("acc-1"), QStringLiteral("42"), QStringLiteral("acc-gone")})
            saveView(account);
    }
    // The origin is static and outlives the fixture, so it is put back for the next test.
    ~Fixture() { DezOrigin::set(DezOrigin::kDefault); }

    // Writes a real file through the class the factory itself reads with, under the member id that
    // the factory uses as owner. The copy is dated 60 seconds back, so it is older than anything
    // the test loads.
    void saveView(const QString &account)
    {
        const QJsonObject data{{QStringLiteral("trades"), QJsonArray{QJsonObject{{QStringLiteral("id"), 7}}}}};
        const SavedReadViewList list{{QStringLiteral("history:2026-3:") + account,
                                      SavedReadView{deviceNow().addSecs(-60),
                                                    QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}}};
        runTask(views.write(kMember, account, list, SavedReadViews::writeGeneration()));
    }
    // Looks at the disk and not at the views object, so that the effect of the detached tidying
    // can be seen from outside.
    bool savedFile(const QString &account) const
    {
        return QFile::exists(QDir(views.folder()).filePath(SavedReadViews::fileName(kMember, account)));
    }

    // The action test and the account hook capture the fixture itself, so a store made here must
    // not outlive it. The ending hook captures its own share of the list instead.
    Made create(std::optional<DezAccount> account, bool enrollmentOnly = false)
    {
        RaduvideStoreOptions options;
        options.enrollmentOnly = enrollmentOnly;
        options.onEndSession = [endings = endings](bool expired) { return noteEnding(endings, expired); };
        options.earlyReads = earlyReads;
        options.secureStore = secure;
        options.supportFolder = folders.support();
        try {
            auto store = runTask(createRaduvideStore(std::move(account), [this] { return allowed; },
                                                     [this](const QString &id) { accountsAsked.append(id); }, session,
                                                     std::move(options)));
            return {std::move(store), std::nullopt};
        } catch (const DezApiError &error) {
            return {nullptr, error};
        }
    }

    TempFolders folders;
    // Uses the same support folder that create passes to the factory, so the files written here
    // are the ones the factory finds.
    SavedReadViews views{[this] { return folders.support(); }, {}};
    bool started = false;
    ServerDouble server;
    AuthSession session;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    // Set only by the early-read test. While it is null, the factory borrows no client.
    QPointer<EarlyReads> earlyReads;
    bool allowed = true;
    QStringList accountsAsked;
    std::shared_ptr<QList<bool>> endings = std::make_shared<QList<bool>>();
};
} // namespace

class RaduvideStoreFactoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The client the product makes sends an order over the account's command channel, and the
    // order is kept in the secure store while it travels, so an interrupted send is never sent twice.
    void aProductStoreSendsOrdersOverTheCommandChannel()
    {
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, kBilling, billing(row(QStringLiteral("acc-1"), QStringLiteral("5100123"),
                                                   QStringLiteral("Exness-MT5Real8"))));
        // The same login, server and generation "g1" go into the ready frame below, so the
        // socket's greeting agrees with the trading view.
        const QString login = QStringLiteral("5100123");
        const QString server = QStringLiteral("Exness-MT5Real8");
        f.server.route(kGet, QStringLiteral("/api/trading"),
                       DoubleReply::json(QJsonObject{
                           {QStringLiteral("login"), login},
                           {QStringLiteral("server"), server},
                           {QStringLiteral("generation"), QStringLiteral("g1")},
                           {QStringLiteral("manual"), QJsonObject{{QStringLiteral("enabled"), true},
                                                                  {QStringLiteral("commandChannel"), true}}},
                       }));
        f.server.route(kGet, QStringLiteral("/api/trading/commands"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("grant"), QStringLiteral("grant-1")}}),
                       QUrlQuery(QStringLiteral("renew=1")));
        QStringList keptWhenSent;
        SocketScript script;
        script.framesOnOpen = {frameText(commandReadyFrame(QStringLiteral("g1"), 300000, login, server))};
        // Captures the test's locals by reference. That holds because the socket is served while
        // this test spins the event loop, before those locals end.
        script.onMessage = [&](DoubleSocket *socket, const QString &text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value(QStringLiteral("type")).toString() != QStringLiteral("command"))
                return;
            // Sampled before the reply goes out, while the order is still on its way. A look after
            // the answer would say nothing about what was kept during the send.
            keptWhenSent = f.secure->entries().values();
            // The request id is echoed so that the result can be matched to the command that asked
            // for it.
            socket->sendJson(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("command-result")},
                {QStringLiteral("requestId"), frame.value(QStringLiteral("requestId"))},
                {QStringLiteral("ok"), true},
                {QStringLiteral("value"), QJsonObject{{QStringLiteral("ticket"), 77}}},
            });
        };
        f.server.socketRoute(QStringLiteral("/api/trading/commands"), script);

        const Made made = f.create(selected());
        QVERIFY2(made.store, made.error ? qPrintable(made.error->message()) : "no store");
        DezApi &api = *made.store->api();
        // Loads the trading view, which says that the command channel is on. The hub is looked up
        // only after that.
        runTask(api.get(QStringLiteral("/api/trading")));
        auto *hub = qobject_cast<TradingCommandHub *>(api.commandEvents());
        QVERIFY(hub);
        // Waits until the hub is ready, because the order below is expected to travel over the
        // socket and not over HTTP.
        QVERIFY(spinUntil([hub] { return hub->isReady(); }));

        const QString id = QStringLiteral("aaaaaaaa-1111-4111-8111-111111111111");
        const QJsonObject answer = runTask(api.post(QStringLiteral("/api/trading"),
                                                    QJsonObject{{QStringLiteral("action"), QStringLiteral("submit")},
                                                                {QStringLiteral("id"), id},
                                                                {QStringLiteral("confirm"), true},
                                                                {QStringLiteral("symbol"), QStringLiteral("XAUUSD")}}),
                                           10000);
        QCOMPARE(answer.value(QStringLiteral("order"))[QStringLiteral("timing")][QStringLiteral("request")]
                     [QStringLiteral("transport")].toString(),
                 QStringLiteral("websocket"));
        // The answer already names the socket as transport. The zero count adds that the order was
        // not posted over HTTP as well.
        QCOMPARE(f.server.count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 0);
        // Searches all stored values for the order's id, so the test does not depend on how the
        // record is laid out.
        QVERIFY(keptWhenSent.join(u' ').contains(id));
        made.store->dispose();
    }

    void givenOnceBillingListsTheAccount_data()
    {
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<QJsonValue>("login");
        QTest::newRow("login as text") << true << QJsonValue(QStringLiteral("5100123"));
        // textValue turns the number into "5100123", which equals the selected login, so the
        // account counts as listed.
        QTest::newRow("login as a number") << true << QJsonValue(5100123);
        // With no account the listing check is skipped, so the null login in the billing row is
        // compared with nothing.
        QTest::newRow("no selected account") << false << QJsonValue();
    }

    void givenOnceBillingListsTheAccount()
    {
        QFETCH(bool, withAccount);
        QFETCH(QJsonValue, login);
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, kBilling, billing(row(QStringLiteral("acc-1"), login, QStringLiteral("Exness-MT5Real8"))));

        const Made made = f.create(withAccount ? std::optional(selected()) : std::nullopt);
        QVERIFY2(made.store, made.error ? qPrintable(made.error->message()) : "no store");
        RaduvideStore &store = *made.store;
        QVERIFY(store.signedIn());
        QCOMPARE(store.owner(), kMember);
        QCOMPARE(store.member()->value(QStringLiteral("email")).toString(), QStringLiteral("dara@example.com"));
        QCOMPARE(store.accountId(), withAccount ? QStringLiteral("acc-1") : QString());
        // This key comes from the configuration file, so finding it shows that the file was read
        // and not replaced by the empty object of a failed read.
        QVERIFY(store.presentationConfig().contains(QStringLiteral("tressaneDefaultPreset")));
        QVERIFY(store.resource(QStringLiteral("billing"))->data());

        // Only billing was asked, bound to the session and the account.
        QCOMPARE(f.server.requests().size(), 1);
        const LoggedRequest sent = f.server.requests().first();
        QCOMPARE(sent.header("Cookie"), QByteArrayLiteral("better-auth.session_token=token-1"));
        QCOMPARE(sent.header("x-dez-account-id"), withAccount ? QByteArrayLiteral("acc-1") : QByteArray());

        // The saved copy shows at once, marked stale, before the history was asked for.
        const auto history = store.resource(kHistoryKey);
        // Without an account no saved read is started, so nothing is restored and the resource is
        // not stale.
        QCOMPARE(history->stale(), withAccount);
        if (withAccount)
            QCOMPARE(history->data()->value(QStringLiteral("stale")), QJsonValue(true));

        // Copies of accounts billing no longer lists go; a numeric id keeps its file.
        QVERIFY(spinUntil([&f] { return !f.savedFile(QStringLiteral("acc-gone")); }));
        QVERIFY(f.savedFile(QStringLiteral("acc-1")));
        QVERIFY(f.savedFile(QStringLiteral("42")));
        // Building a store must call neither host hook: no other account was asked for and no
        // session ended.
        QVERIFY(f.accountsAsked.isEmpty());
        QVERIFY(f.endings->isEmpty());
        made.store->dispose();
    }

    void failsAndDisposesTheStore_data()
    {
        QTest::addColumn<DoubleReply>("reply");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<int>("status");
        // The number of requests the server should see: 1 where billing was asked, 0 where the
        // gate stopped the read first.
        QTest::addColumn<int>("sent");
        const QString server = QStringLiteral("Exness-MT5Real8");
        const QString login = QStringLiteral("5100123");
        // This row and the next two each change one field of a row that would otherwise match: the
        // server, the login, then the id. Together they show that every one of the three is
        // compared.
        QTest::newRow("another server")
            << billing(row(QStringLiteral("acc-1"), login, QStringLiteral("Exness-MT5Trial"))) << true << kRefresh << 409 << 1;
        QTest::newRow("another login")
            << billing(row(QStringLiteral("acc-1"), QStringLiteral("5100999"), server)) << true << kRefresh << 409 << 1;
        QTest::newRow("account not listed")
            << billing(row(QStringLiteral("acc-2"), login, server)) << true << kRefresh << 409 << 1;
        // The sentence is taken from "message" here and from "error" in the next row. The status
        // passes through unchanged, so 402 stays 402 and does not become the factory's 409.
        QTest::newRow("billing refused")
            << DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Membership required.")}}, 402)
            << true << QStringLiteral("Membership required.") << 402 << 1;
        QTest::newRow("billing fails")
            << DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Billing is down.")}}, 500) << true
            << QStringLiteral("Billing is down.") << 500 << 1;
        // The billing answer would match, but the action test says false, so the refusal comes
        // before the network and the server sees nothing.
        QTest::newRow("gate refuses") << billing(row(QStringLiteral("acc-1"), login, server)) << false << kGateReopen << 409
                                      << 0;
    }

    void failsAndDisposesTheStore()
    {
        QFETCH(DoubleReply, reply);
        QFETCH(bool, allowed);
        QFETCH(QString, sentence);
        QFETCH(int, status);
        QFETCH(int, sent);
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, kBilling, reply);
        f.allowed = allowed;
        // A failed create returns no store to look at, so the disposal is seen through this static
        // counter. It is read before the call and must be exactly one higher after it.
        const qint64 photos = JournalPhotos::generation();

        const Made made = f.create(selected());
        QVERIFY(!made.store);
        QVERIFY(made.error);
        QCOMPARE(made.error->message(), sentence);
        QCOMPARE(made.error->status(), status);
        QCOMPARE(f.server.requests().size(), sent);
        QCOMPARE(JournalPhotos::generation(), photos + 1); // disposed
        // A store never given out tidies no saved copies.
        QVERIFY(f.savedFile(QStringLiteral("acc-gone")));
    }

    void enrollmentOnlyChecksTheMember_data()
    {
        QTest::addColumn<DoubleReply>("reply");
        QTest::addColumn<QString>("sentence"); // empty: the store is given
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ended");
        // An undefined value leaves the member field out of the answer altogether, which is a
        // different case from sending an empty object. Both must be accepted.
        const auto answer = [](const QJsonValue &member) {
            QJsonObject a{{QStringLiteral("membership"), QStringLiteral("none")}};
            if (!member.isUndefined())
                a.insert(QStringLiteral("member"), member);
            return DoubleReply::json(a);
        };
        QTest::newRow("no member") << answer(QJsonValue::Undefined) << QString() << 0 << false;
        QTest::newRow("empty member") << answer(QJsonObject()) << QString() << 0 << false;
        QTest::newRow("this member") << answer(QJsonObject{{QStringLiteral("id"), kMember}}) << QString() << 0 << false;
        QTest::newRow("another member") << answer(QJsonObject{{QStringLiteral("id"), QStringLiteral("member_02")}}) << kReopen
                                        << 409 << false;
        // The store hands the expired session to its host and keeps no account view.
        QTest::newRow("no data after an expiry")
            << DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Session expired.")}}, 401) << kReopen
            << 409 << true;
        // A 503 stays in the resource as its error, so its own sentence and status come through
        // and the session is not ended. After the 401 above there is no error to pass on, only
        // missing data, hence the factory's 409.
        QTest::newRow("account view fails")
            << DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Try again later.")}}, 503)
            << QStringLiteral("Try again later.") << 503 << false;
    }

    void enrollmentOnlyChecksTheMember()
    {
        QFETCH(DoubleReply, reply);
        QFETCH(QString, sentence);
        QFETCH(int, status);
        QFETCH(bool, ended);
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, kAccountPath, reply);

        const Made made = f.create(std::nullopt, true);
        // Compares the whole list, so an expiry must reach the hook exactly once and with true,
        // and the other cases must not reach it at all.
        QCOMPARE(*f.endings, ended ? QList<bool>{true} : QList<bool>{});
        QCOMPARE(f.server.requests().size(), 1);
        // No account was given, so the header must be absent and not merely empty.
        QVERIFY(!f.server.requests().first().hasHeader("x-dez-account-id"));
        // An enrolment store has no saved read views to tidy.
        QVERIFY(f.savedFile(QStringLiteral("acc-gone")));
        if (!sentence.isEmpty()) {
            QVERIFY(!made.store);
            QCOMPARE(made.error->message(), sentence);
            QCOMPARE(made.error->status(), status);
            return;
        }
        QVERIFY2(made.store, made.error ? qPrintable(made.error->message()) : "no store");
        // Read under "account" and not under the key the view was loaded with, which shows that
        // the checked answer was published there.
        const auto account = made.store->resource(QStringLiteral("account"));
        QCOMPARE(account->data()->value(QStringLiteral("membership")), QJsonValue(QStringLiteral("none")));
        // Its gate passes only the enrolment paths.
        auto billing = made.store->readView(QStringLiteral("billing"), kBilling);
        QVERIFY_THROWS_EXCEPTION(DezApiError, runTask(std::move(billing)));
        // Still the one request from the creation, so the refused billing read did not reach the
        // server.
        QCOMPARE(f.server.requests().size(), 1);
        made.store->dispose();
    }

    void firstBillingReadComesFromTheEarlyReads()
    {
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, kBilling, billing(row(QStringLiteral("acc-1"), QStringLiteral("5100123"), QStringLiteral("Exness-MT5Real8"))));
        // The client and the prefetcher are declared after the fixture and so are destroyed before
        // it. The fixture's QPointer then clears itself instead of dangling.
        NetworkHttpClient network;
        EarlyReads early(network);
        // Asked before the store exists and with the session's own credential, so the factory's
        // billing read finds an early read for the same path.
        early.ask(f.session.credential, {kBilling});
        f.earlyReads = &early;

        const Made made = f.create(selected());
        QVERIFY2(made.store, made.error ? qPrintable(made.error->message()) : "no store");
        // One request covers both the early read and the factory's own read. A count of 2 would
        // mean that the prefetched answer was not used.
        QCOMPARE(f.server.count(kGet, kBilling), 1);
        made.store->dispose();
    }

    void presentationKeepsTheOrderItsFileWrote()
    {
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, kBilling, billing(row(QStringLiteral("acc-1"), QStringLiteral("5100123"), QStringLiteral("Exness-MT5Real8"))));
        QTemporaryDir assets;
        QFile config(QDir(assets.path()).filePath(QStringLiteral("mobile-config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The keys are deliberately not in alphabetical order. A QJsonObject would list them as
        // orbSession, swingLength, tp1, so the test fails if the order is taken from the parsed
        // settings and not from the text.
        config.write(R"({"darevid": {"tp1": 1.5, "swingLength": 10, "orbSession": "0930-1000"}})");
        // Closing writes out the buffered text, which must be on disk before the factory opens the
        // file.
        config.close();
        setDezAssetsDir(assets.path());
        const Made made = f.create(selected());
        // The assets folder is a process-wide setting. It is put back before the next check,
        // because a failing QVERIFY returns at once and would leave later tests with this
        // temporary folder.
        setDezAssetsDir({});
        QVERIFY(made.store);
        QCOMPARE(made.store->presentationOrder().keys(QStringLiteral("/darevid")),
                 (QStringList{QStringLiteral("tp1"), QStringLiteral("swingLength"), QStringLiteral("orbSession")}));
        made.store->dispose();
    }

    void unreadableConfigGivesDefaults()
    {
        Fixture f;
        QVERIFY(f.started);
        f.server.route(kGet, kBilling, billing(row(QStringLiteral("acc-1"), QStringLiteral("5100123"), QStringLiteral("Exness-MT5Real8"))));
        QTemporaryDir assets;
        QFile broken(QDir(assets.path()).filePath(QStringLiteral("mobile-config.json")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The text stops after the colon, so the file opens but does not parse. This takes the
        // path where decoding gives no value, not the one where the file cannot be opened.
        broken.write("{\"tressaneDefaultPreset\": ");
        broken.close();
        setDezAssetsDir(assets.path());
        const Made made = f.create(selected());
        setDezAssetsDir({});
        QVERIFY(made.store);
        // A broken file costs only the settings: the configuration is an empty object, and the
        // store is still given out.
        QCOMPARE(made.store->presentationConfig(), QJsonObject());
        made.store->dispose();
    }
};

DEZ_TEST_GUILESS_MAIN(RaduvideStoreFactoryTest)
#include "raduvide_store_factory_test.moc"
