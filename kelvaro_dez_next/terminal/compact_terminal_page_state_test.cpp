/*
 * Runs the Terminal page against a server double and checks how it treats orders whose outcome is
 * unknown and how a reviewed request is written to the wire. The tests open a TerminalPage through
 * openPage(), drive its TerminalPageState, then look at the shared SendOutcomeLocks, the widgets
 * and the requests the server logged. init() builds the chain from clock to api anew for each
 * test, and cleanup() takes it down from the pages backwards. Whatever the page should find at its
 * start, such as a held lock, a history row or a journal file, has to be in place before
 * openPage().
 */
#include "kelvaro_dez_next/terminal/compact_terminal_page_state.h"

#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/terminal/terminal_api.h"
#include "kelvaro_dez_next/terminal/terminal_page.h"
#include "kelvaro_dez_next/terminal/trade_journal.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::terminal;
using namespace dez::testing;

namespace {
const QString kAccount = QStringLiteral("acc-1");
const QString kOtherAccount = QStringLiteral("acc-2");
const QString kMember = QStringLiteral("member-1");
const QString kLogin = QStringLiteral("5001");
const QString kServer = QStringLiteral("Kel-Live");
const QString kDockOrder = QStringLiteral("0d0d0d0d-1111-4222-8333-444444444444");

// The question the member was asked when ending a lock, and the answer given.
struct Asked {
    QString title;
    QString text;
    QString button;
    int times = 0;
};

// Parameters are taken by value because a coroutine keeps them in its own frame, where references
// to the caller's strings could dangle. The shared record lets the test read the question after
// the coroutine has ended.
QCoro::Task<bool> answer(std::shared_ptr<Asked> asked, bool yes, QString title, QString text, QString button)
{
    asked->title = std::move(title);
    asked->text = std::move(text);
    asked->button = std::move(button);
    ++asked->times;
    co_return yes;
}
} // namespace

// Members stand in order of dependence with the pages last, so plain destruction, which runs in
// reverse, also drops the pages before the api they were built on.
class TerminalPageStateTest : public QObject {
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
    std::shared_ptr<SendOutcomeLocks> locks;
    std::vector<std::unique_ptr<TerminalPage>> pages;

    DezAccountRef account(const QString &id) const { return catalog.account(id); }
    // A shown page of the account whose first state has arrived.
    void openPage(const QString &id = kAccount)
    {
        // Each page gets the same locks object, so a lock taken by a test through locks->lock() is
        // the one the page works with. Pages stay in the vector until cleanup(); opening a second
        // one leaves the first alive.
        pages.push_back(std::make_unique<TerminalPage>(*api, session, catalog, account(id), [] {}, [] {}, locks));
        TerminalPage *page = pages.back().get();
        page->resize(1200, 900);
        page->show();
        // A book error ends the wait as well, since a page that cannot read its journal may never
        // get a state. On a timeout the macro returns from this helper only, which is why callers
        // check currentTestFailed() before they touch the page.
        QTRY_VERIFY_WITH_TIMEOUT(page->state()->state().has_value() || page->state()->bookError(), 30000);
        QTRY_VERIFY(!page->state()->bookLoading());
    }
    TerminalPage *shownPage() const { return pages.back().get(); }
    // Previews count too: over HTTPS prepare() posts to the same path as a submit. A count of 0
    // therefore means that neither left the page.
    int orderPosts() const { return server->count(QStringLiteral("POST"), QStringLiteral("/api/trading")); }

private Q_SLOTS:
    void init()
    {
        locks = std::make_shared<SendOutcomeLocks>();
        // The lifecycle and the clock are process-wide, so a state left by one test would leak
        // into the next without these resets.
        AppLifecycle::instance().reset();
        DezClock::reset();
        clock = std::make_unique<FakeClock>(QDateTime::currentDateTimeUtc());
        folders = std::make_unique<TempFolders>();
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        // The origin is read only after start() has succeeded, and it is set before any client
        // object is built.
        DezOrigin::set(server->origin());
        routes = std::make_unique<TerminalRoutes>(*server, kMember);
        routes->addAccount(kAccount, kLogin, kServer);
        routes->addAccount(kOtherAccount, QStringLiteral("5002"), kServer);
        server->socketRoute(kTradingStreamPath, SocketScript{});
        net = std::make_unique<NetworkHttpClient>();
        transport = std::make_unique<DezTransport>(*net);
        session = std::make_shared<const AuthSession>(
            AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                        AuthIdentity{kMember, QStringLiteral("dara@example.com"), QString()}, clock->now().addDays(1)});
        // The predicate compares addresses, not contents: just the very session object held here,
        // the one the pages are given, counts as current. It reads the member at call time, so it
        // follows a session replaced later.
        api = std::make_unique<DezTerminalApi>(*transport, std::make_unique<FileTradeJournal>(),
                                               [this](const AuthSession *s) { return s == session.get(); });
        const auto first = std::make_shared<const DezAccount>(DezAccount{kAccount, kLogin, kServer, QStringLiteral("Kel"), true, true});
        const auto second = std::make_shared<const DezAccount>(
            DezAccount{kOtherAccount, QStringLiteral("5002"), kServer, QStringLiteral("Kel"), true, true});
        catalog = AccountCatalog{kMember, {first, second}, true, false};
    }
    void cleanup()
    {
        // Users go before what they use: pages before the api, the api before its transport, the
        // transport before its client, and the routes before the server they were registered on.
        pages.clear();
        api.reset();
        transport.reset();
        net.reset();
        routes.reset();
        server.reset();
        folders.reset();
        clock.reset();
        AppLifecycle::instance().reset();
    }

    // In each row "ends" tells whether the lock is gone at the end. An empty history status means
    // the order is not in the history at all, so the outcome then hangs on the member's answer.
    void theDocksLockIsReadBackAndEndedAtTheMembersWord_data()
    {
        QTest::addColumn<QString>("historyStatus");
        QTest::addColumn<bool>("memberSaysYes");
        QTest::addColumn<bool>("endsWithoutAsking");
        QTest::addColumn<bool>("ends");
        QTest::newRow("read back filled") << QStringLiteral("filled") << false << true << true;
        QTest::newRow("no result, member ends it") << QString() << true << false << true;
        QTest::newRow("no result, member keeps it") << QString() << false << false << false;
    }
    // A one-tap order of the dock came back without a result: the account home's Terminal shows
    // the held lock, and ends it only after its own read back.
    void theDocksLockIsReadBackAndEndedAtTheMembersWord()
    {
        QFETCH(QString, historyStatus);
        QFETCH(bool, memberSaysYes);
        QFETCH(bool, endsWithoutAsking);
        QFETCH(bool, ends);
        // Sent and then answered, but with no result settled, the lock stays open under the dock
        // order's id. This happens before the page opens, so the page meets an account that is
        // already held.
        SendOutcomeLock *lock = locks->lock(kLogin, kServer);
        lock->sending(kDockOrder, SendOutcomeLock::Send::oneTap);
        lock->answered(kDockOrder);
        // The row carries the same id as the lock; that is what lets the read back tie the filled
        // order to the held send.
        if (!historyStatus.isEmpty())
            routes->history.insert(kAccount, QJsonArray{QJsonObject{{QStringLiteral("id"), kDockOrder},
                                                                    {QStringLiteral("status"), historyStatus}}});
        openPage();
        QVERIFY(!QTest::currentTestFailed());
        TerminalPage *page = shownPage();
        TerminalPageState *state = page->state();
        auto *unlock = page->findChild<QPushButton *>(QStringLiteral("terminal-unlock"));
        QVERIFY(unlock);
        // No confirm callback is installed on this path: the history alone has to release the
        // lock, and the unlock button stays hidden throughout.
        if (endsWithoutAsking) {
            QTRY_VERIFY(!lock->open());
            QTRY_VERIFY(page->reviewBuyButton()->isEnabled());
            QVERIFY(unlock->isHidden());
            return;
        }
        // Checked without waiting: the first load has finished by now, and finding no result must
        // not have released anything.
        QVERIFY(lock->open());
        QVERIFY(!page->reviewBuyButton()->isEnabled());
        QTRY_VERIFY(!page->findChild<QWidget *>(QStringLiteral("terminal-lock-note"))->isHidden());
        QTRY_VERIFY(unlock->isVisible() && unlock->isEnabled());

        auto asked = std::make_shared<Asked>();
        state->setConfirm([asked, memberSaysYes](QString title, QString text, QString button) {
            return answer(asked, memberSaysYes, std::move(title), std::move(text), std::move(button));
        });
        // dismissOutcome() has to read the server once more before it gives up the lock, because
        // the order may have turned up since the page loaded. The count is taken just before the
        // call so that earlier reads do not hide a missing one.
        const int readsBefore = server->count(QStringLiteral("GET"), QStringLiteral("/api/trading"));
        runTask(state->dismissOutcome());
        QVERIFY(server->count(QStringLiteral("GET"), QStringLiteral("/api/trading")) > readsBefore);
        // One question only, whichever answer is given.
        QCOMPARE(asked->times, 1);
        QCOMPARE(asked->title, QStringLiteral("Unlock this ticket?"));
        QCOMPARE(asked->button, QStringLiteral("Unlock ticket"));
        QVERIFY2(asked->text.contains(QStringLiteral("account #") + kLogin), qPrintable(asked->text));
        QCOMPARE(lock->open(), !ends);
        QTRY_COMPARE(page->reviewBuyButton()->isEnabled(), ends);
        // Settling an old outcome must never send an order or even a preview.
        QCOMPARE(orderPosts(), 0);
    }

    // The preview's input, and a close's position inside it, go out in the order the server reads,
    // over HTTPS and over the live command channel alike.
    void theReviewedInputKeepsItsKeyOrder_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("position");
        // These lists are the exact expected sequences. A row without a position expects an empty
        // list, which also proves that a new order carries no position object.
        const QStringList order{"instrument", "symbol", "side", "riskMode", "riskValue", "stop", "rr", "commission", "slippage"};
        const QStringList close{"action", "symbol", "position", "stop", "target", "slippage"};
        const QStringList position{"ticket", "identifier", "symbol", "side", "volume", "stopLoss", "takeProfit"};
        QTest::newRow("a new order") << false << false << order << QStringList();
        QTest::newRow("a close") << false << true << close << position;
        QTest::newRow("a new order on the channel") << true << false << order << QStringList();
        QTest::newRow("a close on the channel") << true << true << close << position;
    }

    void theReviewedInputKeepsItsKeyOrder()
    {
        QFETCH(bool, channel);
        QFETCH(bool, close);
        QFETCH(QStringList, input);
        QFETCH(QStringList, position);
        // The command route is registered before the page opens; the wait below then makes sure
        // prepare() finds a ready channel and does not go out over HTTPS.
        if (channel)
            routes->serveCommands(kAccount);
        openPage();
        QVERIFY(!QTest::currentTestFailed());
        if (channel)
            QTRY_VERIFY(api->commands() && api->commands()->isReady());
        TerminalPageState *state = shownPage()->state();
        // The keys are listed in another order than the expected one, and QJsonObject sorts them
        // anyway, so the right order on the wire can come only from the code that writes the
        // request.
        const QJsonObject held{{QStringLiteral("takeProfit"), 0}, {QStringLiteral("stopLoss"), 2290.5},
                               {QStringLiteral("volume"), 0.1}, {QStringLiteral("side"), QStringLiteral("buy")},
                               {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                               {QStringLiteral("identifier"), QStringLiteral("7001")}, {QStringLiteral("ticket"), 7001}};
        runTask(state->prepare(QStringLiteral("buy"), close ? std::optional<QJsonObject>(held) : std::nullopt));
        QVERIFY(state->intent());
        QByteArray body;
        QString under;
        if (channel) {
            // With the channel ready the preview must travel there alone: no POST, and exactly one
            // frame holding a command.
            QCOMPARE(orderPosts(), 0);
            const QStringList commands = server->sockets(kTradingCommandsPath).last()->received().filter(QStringLiteral("\"command\""));
            QCOMPARE(commands.size(), 1);
            body = commands.first().toUtf8();
            // A frame wraps the request in an envelope, so its keys sit one level down. Over HTTPS
            // the body is the request itself and the prefix stays empty, giving paths such as
            // "/input/position".
            under = QStringLiteral("/request");
        } else {
            const QList<LoggedRequest> posts = server->requests(QStringLiteral("/api/trading"));
            QVERIFY(!posts.isEmpty() && posts.last().method == u"POST");
            body = posts.last().body;
        }
        // The raw bytes are read for their key order; parsing them into a QJsonObject would sort
        // the keys and lose what is being tested.
        const JsonKeyOrder sent = JsonKeyOrder::read(body);
        QCOMPARE(sent.keys(under), (QStringList{"action", "id", "login", "server", "input"}));
        QCOMPARE(sent.keys(under + QStringLiteral("/input")), input);
        QCOMPARE(sent.keys(under + QStringLiteral("/input/position")), position);
    }

    // The Terminal's own submit whose answer was lost holds the account as well, but it is
    // followed through its saved request: no other screen's lock is shown, and nothing to end.
    void itsOwnLostSubmitIsFollowedNotUnlocked()
    {
        openPage();
        QVERIFY(!QTest::currentTestFailed());
        TerminalPage *page = shownPage();
        TerminalPageState *state = page->state();
        runTask(state->prepare(QStringLiteral("buy")));
        QVERIFY(state->openReview());
        state->setConsent(true);
        // The 502 serves one request only. It is set after prepare() so that it hits the submit
        // and not the preview, which uses the same path.
        server->routeOnce(QStringLiteral("POST"), QStringLiteral("/api/trading"), DoubleReply::json(QJsonObject{}, 502).date(clock->now()));
        runTask(state->submit());
        SendOutcomeLock *lock = locks->lock(kLogin, kServer);
        // The lock carries the id of the submitted intent, which marks it as this page's own send.
        QCOMPARE(lock->id().value_or(QString()), state->intent()->id());
        // Another load brings no result either, so the lock must survive it while the unlock
        // controls stay out of sight.
        runTask(state->loadBook());
        QVERIFY(lock->open());
        QVERIFY(!state->outcomeChecked());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("terminal-lock-note"))->isHidden());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("terminal-unlock"))->isHidden());
    }

    // A journal file of garbage may hold a request that went out: no account's ticket sends,
    // each says what to do, and the file is left for the member to look at.
    void aGarbageJournalHoldsEveryAccount()
    {
        // The length is given because the second byte is zero: without it the array would end
        // after one byte instead of holding all 12.
        const QByteArray garbage("\x9c\x00\xff\x13garbage\xfe", 12);
        {
            // The inner scope closes the file, and so flushes it, before a page reads it.
            QFile file(FileTradeJournal::file());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        for (const QString &id : {kAccount, kOtherAccount}) {
            openPage(id);
            QVERIFY(!QTest::currentTestFailed());
            TerminalPage *page = shownPage();
            TerminalPageState *state = page->state();
            QVERIFY(state->pending());
            // The error names the file, so the member can find it.
            QVERIFY2(state->bookError().value_or(QString()).contains(QStringLiteral("quick-trade-requests-v1.json")),
                     qPrintable(state->bookError().value_or(QString())));
            // Neither a new preview nor a refresh may clear the hold; the POST count after the
            // loop shows that prepare() sent nothing.
            runTask(state->prepare(QStringLiteral("buy")));
            runTask(state->refresh());
            QVERIFY(state->pending());
        }
        QCOMPARE(orderPosts(), 0);
        QFile kept(FileTradeJournal::file());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Compared byte for byte: opening two pages and refreshing them must neither rewrite nor
        // empty the file.
        QCOMPARE(kept.readAll(), garbage);
    }
};

DEZ_TEST_MAIN(TerminalPageStateTest)
#include "compact_terminal_page_state_test.moc"
