/*
 * Runs DezTerminalApi against a server double on a fake clock and checks what each call returns,
 * what it leaves in the trade journal and what reached the server. Every test starts from the
 * world init() builds: one member with one account, a live session and an API wired to the
 * double's origin. The main path is readState(), then prepare(), which leaves a journal entry,
 * then confirm(), which removes it. The other tests put the journal, the server history or the
 * session into an awkward state first and check which sentence the API refuses with. The journal
 * and the server's history are the shared state, so the order of reads and writes within a test
 * matters.
 */
#include "kelvaro_dez_next/terminal/terminal_api.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::terminal;
using namespace dez::testing;

namespace {
const QString kAccount = QStringLiteral("acc-1");
const QString kMember = QStringLiteral("member-1");
// Must differ from TerminalRoutes::kGeneration: the stale-entry rows use it to stand for an entry
// written under another engine generation.
const QString kOtherGeneration = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString kRequestId = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");

// Runs the task to its end and turns the outcome into one comparable string: the sentence of a
// thrown Failure, or "<passed>" when nothing was thrown. Any other exception type goes through to
// the test runner. The result of a passing task is dropped, so tests that need the value call
// runTask themselves.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure &e) {
        return e.sentence();
    }
    return QStringLiteral("<passed>");
}
} // namespace

// The fixture objects build on each other from the clock up to the API. They are made in that
// order by init() and dropped in reverse by cleanup(), so a new member belongs in both places.
class TerminalApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<TempFolders> folders;
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<TerminalRoutes> routes;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezTerminalApi> api;
    std::shared_ptr<const AuthSession> session;
    AccountCatalog catalog;
    DezAccount account;
    // Answer of the session check handed to the API. Setting it to false makes a session that is
    // otherwise valid count as replaced.
    bool isCurrent = true;

    // Reads afresh from the server on each call, so a test that changes routes->history has to
    // call it again before the API can see the change.
    TerminalState readState() { return runTask(api->state(session, catalog, account, QStringLiteral("XAU_USD"), std::nullopt)); }
    // The draft is turned into a request against the given state, so pass the same state to
    // prepare().
    OrderedJson ticket(const TerminalState &state)
    {
        return TradeDraft{QStringLiteral("buy"), 0.1, 500, 2, 0, 10}.input(state);
    }
    std::optional<QJsonObject> journalEntry() { return runTask(api->journal().read(kMember, kAccount)); }
    // Writes the entry straight into the journal without prepare(), so no request goes out and the
    // server has no record unless the test adds one. createdAt comes from the fake clock, which
    // keeps the age of the entry independent of real time.
    void putEntry(const QString &generation, const QString &stage)
    {
        runTask(api->journal().write(kMember, kAccount,
                                     QJsonObject{{QStringLiteral("id"), kRequestId},
                                                 {QStringLiteral("generation"), generation},
                                                 {QStringLiteral("createdAt"), clock->nowMillis()},
                                                 {QStringLiteral("stage"), stage}}));
    }

private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
        folders = std::make_unique<TempFolders>();
        server = std::make_unique<ServerDouble>();
        // The origin can be set only once the server listens, and the API must not be used before
        // DezOrigin points at the double.
        QVERIFY(server->start());
        DezOrigin::set(server->origin());
        routes = std::make_unique<TerminalRoutes>(*server, kMember);
        routes->addAccount(kAccount, QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        net = std::make_unique<NetworkHttpClient>();
        transport = std::make_unique<DezTransport>(*net);
        // The session ends one day ahead on the fake clock, far enough that no test here moves
        // past it by accident.
        session = std::make_shared<const AuthSession>(
            AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                        AuthIdentity{kMember, QStringLiteral("dara@example.com"), QString()}, clock->now().addDays(1)});
        // The double is given the very cookie this session sends, so the two must come from the
        // same credential.
        routes->accounts.sessionCookie = session->credential.header().toLatin1();
        isCurrent = true;
        // The check compares addresses, not contents: an equal copy of the session would be
        // refused. Tests therefore pass the shared session member itself.
        api = std::make_unique<DezTerminalApi>(*transport, std::make_unique<FileTradeJournal>(),
                                               [this](const AuthSession *s) { return isCurrent && s == session.get(); });
        auto ref = std::make_shared<const DezAccount>(
            DezAccount{kAccount, QStringLiteral("5001"), QStringLiteral("Kel-Live"), QStringLiteral("Kel"), true, true});
        account = *ref;
        catalog = AccountCatalog{kMember, {ref}, true, false};
    }
    // Reverse order of init(): the API was given the transport by reference, the transport the
    // client and the routes the server, so each user goes before the thing it was built on. The
    // clock goes last.
    void cleanup()
    {
        api.reset();
        transport.reset();
        net.reset();
        routes.reset();
        server.reset();
        folders.reset();
        clock.reset();
    }

    // Follows one order from review to fill: prepare() posts it and journals it as "preview",
    // confirm() brings it to "filled" and the entry disappears. busy() must be false at the end,
    // or the next order would be held up.
    void previewThenSubmitClearsTheJournal()
    {
        const TerminalState state = readState();
        QCOMPARE(state.symbol(), QStringLiteral("XAUUSD"));
        const TradeIntent preview = runTask(api->prepare(session, catalog, state, ticket(state)));
        QVERIFY(preview.reviewed());
        QCOMPARE(journalEntry()->value(u"stage").toString(), QStringLiteral("preview"));
        // last() is the preview's own POST, since nothing has read the trading route after
        // prepare(). The request carries the broker's symbol XAUUSD, although the state was asked
        // for as XAU_USD.
        const LoggedRequest sent = server->requests(QStringLiteral("/api/trading")).last();
        QCOMPARE(sent.method, QStringLiteral("POST"));
        QCOMPARE(sent.json().value(u"id").toString(), preview.id());
        QCOMPARE(sent.query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("XAUUSD"));

        // confirm() gets a newly read state, in which the server already lists the preview, and
        // not the older one that prepare() used.
        const TradeIntent filled = runTask(api->confirm(session, catalog, readState(), preview, true));
        QCOMPARE(filled.status(), QStringLiteral("filled"));
        QCOMPARE(journalEntry(), std::nullopt);
        QVERIFY(!api->busy());
    }

    void confirmRefusesChangedTerms()
    {
        const TerminalState state = readState();
        const TradeIntent preview = runTask(api->prepare(session, catalog, state, ticket(state)));
        // The last argument is the member's consent. With false the call is refused even though
        // the terms have not changed.
        QCOMPARE(failureOf(api->confirm(session, catalog, state, preview, false)),
                 QStringLiteral("Review and confirm the fresh broker terms."));
        // Qt's JSON types are values, so each level taken out is a copy. The new plan has to go
        // back into the record, the record into the array and the array into the history, or the
        // server would still answer with the old volume of 0.1.
        QJsonArray records = routes->history.value(kAccount);
        QJsonObject record = records.first().toObject();
        QJsonObject plan = record.value(u"plan").toObject();
        plan.insert(QStringLiteral("volume"), 0.2);
        record.insert(QStringLiteral("plan"), plan);
        records.replace(0, record);
        routes->history.insert(kAccount, records);
        QCOMPARE(failureOf(api->confirm(session, catalog, readState(), preview, true)),
                 QStringLiteral("The broker review changed or expired. Refresh it before confirming."));
        // A refused confirm keeps the preview in the journal, and the POST count stays at 1, which
        // is the preview itself: the order was stopped before anything was sent.
        QCOMPARE(journalEntry()->value(u"stage").toString(), QStringLiteral("preview"));
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 1);
    }

    // A journal entry alone is enough to refuse a new review, even when the server knows nothing
    // of it. The refusal comes before any POST and still releases the busy flag.
    void entryLeftBehindBlocksReviews()
    {
        putEntry(TerminalRoutes::kGeneration, QStringLiteral("preview"));
        const TerminalState state = readState();
        QCOMPARE(failureOf(api->prepare(session, catalog, state, ticket(state))),
                 QStringLiteral("Refresh the existing broker result before another review."));
        QVERIFY(!api->busy());
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/api/trading")), 0);
    }

    void recoverClearsAnExpiredPreview()
    {
        const TerminalState state = readState();
        const TradeIntent preview = runTask(api->prepare(session, catalog, state, ticket(state)));
        // Only the fake clock moves; the journal entry and the server record are untouched. The
        // state read after this shows the preview as expired, which is what lets recover() clear
        // the entry.
        clock->advance(30000);
        const auto recovered = runTask(api->recover(session, readState()));
        QVERIFY(recovered && recovered->expired());
        QCOMPARE(journalEntry(), std::nullopt);
        Q_UNUSED(preview);
    }

    void staleEntries_data()
    {
        QTest::addColumn<QString>("generation");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("serverStatus"); // empty: the server has no record of it
        QTest::addColumn<QString>("outcome");
        const QString current = TerminalRoutes::kGeneration;
        const QString inFlight = QStringLiteral("Follow the broker request before another review.");
        const QString sent = QStringLiteral("Refresh the existing broker result. A sent order cannot be dismissed.");
        // The outcome is either the marker "cleared" or the exact refusal sentence. The string
        // literals are stored as QString, matching the column types.
        QTest::newRow("preview never sent") << current << "preview" << "" << "cleared";
        QTest::newRow("earlier engine's preview") << kOtherGeneration << "preview" << "" << "cleared";
        // A filled request is final, so the entry can go although its generation is not the
        // current one.
        QTest::newRow("earlier engine's filled submit") << kOtherGeneration << "submit" << "filled" << "cleared";
        QTest::newRow("submit still in flight") << current << "submit" << "submitted" << inFlight;
        // Without a server record a "submit" entry stays, whereas the first row's "preview" is
        // cleared: a submit may have gone out, and a missing record does not prove the opposite.
        QTest::newRow("submit the server never saw") << current << "submit" << "" << sent;
    }
    // An entry that recover and dismiss cannot settle is cleared after the server's history
    // shows that it can never become an order; anything that may still reach the broker stays.
    void staleEntries()
    {
        QFETCH(QString, generation);
        QFETCH(QString, stage);
        QFETCH(QString, serverStatus);
        QFETCH(QString, outcome);
        putEntry(generation, stage);
        if (!serverStatus.isEmpty()) {
            // The record reuses the id of the journal entry, and its generation and status are
            // overwritten to match the row, so the API can pair the two. For the "submitted" row
            // this gives a live request and the entry has to stay.
            QJsonObject record = routes->previewRecord(kRequestId, QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD")}});
            record.insert(QStringLiteral("generation"), generation);
            record.insert(QStringLiteral("status"), serverStatus);
            routes->history.insert(kAccount, QJsonArray{record});
        }
        const TerminalState state = readState();
        if (generation != TerminalRoutes::kGeneration)
            QCOMPARE(failureOf(api->recover(session, state)),
                     QStringLiteral("A request belongs to the previous engine. Reconcile its broker result before another order."));
        // For an entry of the other generation recover() has just refused and must have left it in
        // place, so this call is the one that settles it.
        const QString got = failureOf(api->dismissStale(session, catalog, state));
        if (outcome == u"cleared") {
            QCOMPARE(got, QStringLiteral("<passed>"));
            QCOMPARE(journalEntry(), std::nullopt);
        } else {
            QCOMPARE(got, outcome);
            QVERIFY(journalEntry().has_value());
        }
    }

    void unreadableEntries_data()
    {
        QTest::addColumn<bool>("byMember");
        QTest::addColumn<QString>("serverStatus"); // empty: the server holds no request
        QTest::addColumn<QString>("outcome");
        const QString inFlight = QStringLiteral("Follow the broker request before another review.");
        // Without the member's say the entry is refused whatever the server holds. The other rows
        // set byMember, and there the server's answer decides.
        QTest::newRow("read by itself") << false << "" << "The saved request needs review.";
        QTest::newRow("member, nothing on record") << true << "" << "cleared";
        QTest::newRow("member, a final request on record") << true << "filled" << "cleared";
        QTest::newRow("member, a request in flight") << true << "submitted" << inFlight;
    }
    // An entry of a form this version does not know (here one with a key more) names no request
    // it can follow; the member may clear it once the server shows nothing on its way.
    void unreadableEntries()
    {
        QFETCH(bool, byMember);
        QFETCH(QString, serverStatus);
        QFETCH(QString, outcome);
        // These are the four keys putEntry() writes plus "version". The extra key alone makes the
        // entry unreadable.
        const QJsonObject later{{QStringLiteral("id"), kRequestId},
                                {QStringLiteral("generation"), TerminalRoutes::kGeneration},
                                {QStringLiteral("createdAt"), clock->nowMillis()},
                                {QStringLiteral("stage"), QStringLiteral("submit")},
                                {QStringLiteral("version"), 2}};
        // The file is written directly, since the journal's own write() is not the way to get such
        // an entry on disk. It must be closed before the API reads it, or buffered bytes could be
        // missing.
        QFile file(FileTradeJournal::file());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{FileTradeJournal::key(kMember, kAccount), later}}).toJson());
        file.close();
        if (!serverStatus.isEmpty()) {
            // The id differs from the one in the entry on purpose: an unreadable entry names no
            // request, so a request in flight on the account blocks the clearing whatever its id.
            QJsonObject record = routes->previewRecord(QStringLiteral("bbbbbbbb-bbbb-4ccc-8ddd-eeeeeeeeeeee"),
                                                       QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD")}});
            record.insert(QStringLiteral("status"), serverStatus);
            routes->history.insert(kAccount, QJsonArray{record});
        }
        const TerminalState state = readState();
        // Counted after readState(), so that the difference at the end shows just the reads
        // dismissStale() makes: one more when the member clears.
        const int reads = server->count(QStringLiteral("GET"), QStringLiteral("/api/trading"));
        const QString got = failureOf(api->dismissStale(session, catalog, state, byMember));
        // stored() gives the raw value, so the test can tell an entry left exactly as written from
        // one that was removed.
        const auto left = runTask(api->journal().stored(kMember, kAccount));
        if (outcome == u"cleared") {
            QCOMPARE(got, QStringLiteral("<passed>"));
            QCOMPARE(left, std::nullopt);
        } else {
            QCOMPARE(got, outcome);
            QCOMPARE(left, std::optional<QJsonValue>(later));
        }
        // The member's clearing always follows a server read of its own.
        if (byMember)
            QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/api/trading")), reads + 1);
    }

    // The session check comes before any traffic: a replaced session is refused and the server has
    // logged no request at all. init() sends none either, so the expected count is zero.
    void checkRefusesAnOldSession()
    {
        isCurrent = false;
        QCOMPARE(failureOf(api->state(session, catalog, account, QStringLiteral("XAU_USD"), std::nullopt)),
                 QStringLiteral("Refresh the approved paid account before using Terminal."));
        QCOMPARE(server->requests().size(), 0);
    }

    // The seed's defaults go into the chart request unchanged, which shows that what seed()
    // returns is accepted by chart().
    void seedAndChartRead()
    {
        const TerminalSeed seed = runTask(api->seed(session, catalog, account));
        QVERIFY(seed.defaults.value(u"kelvaro").isObject());
        OrderedJson request{{QStringLiteral("instrument"), QStringLiteral("XAU_USD")},
                            {QStringLiteral("timeframe"), QStringLiteral("M5")},
                            {QStringLiteral("theme"), QStringLiteral("light")},
                            {QStringLiteral("kelvaroEnabled"), true},
                            {QStringLiteral("velmoraEnabled"), false},
                            {QStringLiteral("kelvaro"), seed.defaults.value(u"kelvaro")},
                            {QStringLiteral("velmora"), seed.defaults.value(u"velmora")},
                            {QStringLiteral("strategy"), seed.defaults.value(u"strategy")}};
        const ChartFrame frame = runTask(api->chart(session, catalog, account, request));
        QCOMPARE(frame.bars().size(), 120);
    }

    void quoteSocketOpensWithTheSessionCookie()
    {
        // The socket route has to exist before watch() connects.
        server->socketRoute(kTradingStreamPath, SocketScript{});
        const TerminalState state = readState();
        auto watch = api->watch(session, state);
        // The connection is made on the event loop, so the test spins until the double lists a
        // socket; reading first() earlier would hit an empty list.
        QVERIFY(spinUntil([&] { return !server->sockets(kTradingStreamPath).isEmpty(); }));
        const LoggedRequest handshake = server->sockets(kTradingStreamPath).first()->handshake();
        QCOMPARE(handshake.header("cookie"), session->credential.header().toLatin1());
        QCOMPARE(handshake.query.queryItemValue(QStringLiteral("events")), QStringLiteral("1"));
        // Closing the view must also forget which account was being viewed.
        api->closeView();
        QVERIFY(api->viewAccount().isEmpty());
    }
};

DEZ_TEST_GUILESS_MAIN(TerminalApiTest)
#include "terminal_api_test.moc"
