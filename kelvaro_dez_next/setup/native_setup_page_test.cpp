/*
 * Drives the set-up page as a member would and checks what it shows, what it sends and when it
 * reads again. Each test scripts the state of an account in the routes of a server double, opens
 * the page on it, presses or types, and spins until the page has stopped loading. The request log
 * then tells how many reads and set-ups went out. Time comes from a fake clock for the freshness
 * of answers and from a scale factor for the page's waits. The fixture is built anew for each test
 * and taken down in reverse, because its objects refer to one another.
 */
#include "kelvaro_dez_next/setup/native_setup_page.h"

#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"
#include "kelvaro_dez_next/setup/setup_scaffold.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "platform/dez_origin.h"
#include "testing/announcements.h"
#include "testing/fake_clock.h"
#include "testing/rebuild_keeps.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/setup_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"
#include "testing/transport_later_read.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Reads and set-ups share this path, so they are told apart by method: GET reads the saved
// operation, POST sends a set-up.
const QString kPath = QStringLiteral("/api/accounts/native-setup");
// The account the page opens on. It is added first in init(), and open() takes the first account
// of the catalog, so changing states[kId] changes what the page under test is told.
const QString kId = QStringLiteral("acc-1");

// Counts, while it lives, the events of one type each widget under a root gets.
class EventTally : public QObject {
public:
    // The filter sits on the application, not on the root, so it also sees widgets that a rebuild
    // makes later. The root is kept as a plain pointer and must outlive the tally.
    EventTally(QWidget *root, QEvent::Type type)
        : m_root(root)
        , m_type(type)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EventTally() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Gives 0 for a widget that got no such event.
    int of(const QObject *widget) const { return m_counts.value(widget); }
    // The highest count of a single widget, not the sum: counts of 1, 2 and 1 give 2. With no
    // events it is 0.
    int most() const
    {
        int top = 0;
        for (int count : m_counts)
            top = std::max(top, count);
        return top;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget check comes first because it makes the cast valid. A widget is not its own
        // ancestor, so events of the root itself are not counted.
        if (event->type() == m_type && watched->isWidgetType() && m_root->isAncestorOf(static_cast<QWidget *>(watched)))
            ++m_counts[watched];
        // False passes the event on to its receiver, so counting does not change what the page
        // does.
        return false;
    }

private:
    QWidget *m_root;
    QEvent::Type m_type;
    // The keys are only compared, never followed, so a widget deleted by a rebuild may stay in the
    // table.
    QHash<const QObject *, int> m_counts;
};
} // namespace

// Qt Test calls init() before and cleanup() after each test and each data row, so a test may
// change the routes, the clock or the lifecycle without undoing it.
class NativeSetupPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<AccountRoutes> accounts;
    std::unique_ptr<SetupRoutes> routes;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezNativeSetupApi> api;
    // Compared by address in the check given to the client: an equal copy would not count as the
    // current session, so tests pass this very object on.
    std::shared_ptr<const AuthSession> session;
    AccountCatalog catalog;
    std::unique_ptr<NativeSetupPage> page;
    int backs = 0;

    // Returns once the first read has ended in progress or an error. The default scale turns a
    // wait of 5000 ms into 5 ms, so the page soon reads again by itself. Tests that look at an
    // armed wait or count single reads pass 1.0 instead. The width decides between stacked cards
    // and cards side by side.
    void open(int width = 1200, double timerScale = 0.001)
    {
        page = std::make_unique<NativeSetupPage>(*api, session, catalog, catalog.accounts.first(), [this] { ++backs; },
                                                 std::function<void()>(), NativeSetupPageOptions{timerScale});
        page->resize(width, 900);
        page->show();
        QVERIFY(spinUntil([&] { return !page->loading() && (page->progress() || page->error()); }));
    }
    int posts() const { return server->count(QStringLiteral("POST"), kPath); }
    // The log of the path also holds the reads, so they are skipped. The last POST wins, and the
    // result is empty when none was sent.
    QString lastPostId() const
    {
        QString id;
        for (const LoggedRequest &sent : server->requests(kPath)) {
            if (sent.method == u"POST")
                id = sent.json().value(u"requestId").toString();
        }
        return id;
    }
    int gets() const { return server->count(QStringLiteral("GET"), kPath); }
    // The page as the member's active window, so that keys go where the focus is.
    void activate()
    {
        QApplication::setActiveWindow(page.get());
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
    }
    // Types one key at a time into whichever widget has the focus then.
    static void typeIntoFocus(const QString &keys)
    {
        // The focus is asked for again at each key. If a rebuild took it away halfway, the
        // remaining keys would land elsewhere and the caller's text check would fail.
        for (const QChar key : keys) {
            QWidget *focused = QApplication::focusWidget();
            QVERIFY2(focused, "no widget has the focus");
            QTest::keyClick(focused, key.toLatin1());
        }
    }
    // A null password types nothing, for accounts whose state does not need one. The wait also
    // covers the read that follows a failed set-up, so callers can look at the recovered state or
    // the error straight away.
    void pressSetup(const QString &password = QString())
    {
        if (!password.isNull())
            QTest::keyClicks(page->passwordField(), password);
        // A click toggles, so the tick must be off on entry. The page clears it at each set-up,
        // which lets a test call this twice in a row.
        page->confirmBox()->click();
        QVERIFY(page->setupButton()->isEnabled());
        // Counted relative to the calls before, so a second press waits for its own POST and not
        // for the first one.
        const int before = posts();
        page->setupButton()->click();
        QVERIFY(spinUntil([&] { return posts() == before + 1 && !page->loading(); }));
    }

private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        AppLifecycle::instance().reset();
        clock = std::make_unique<FakeClock>();
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        // Set after the server has started and before the first request, which is the catalog read
        // below.
        DezOrigin::set(server->origin());
        accounts = std::make_unique<AccountRoutes>(*server, QStringLiteral("member-1"));
        accounts->addAccount(kId, QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        accounts->addAccount(QStringLiteral("acc-2"), QStringLiteral("5002"), QStringLiteral("Kel-Live"));
        routes = std::make_unique<SetupRoutes>(*server, *accounts);
        net = std::make_unique<NetworkHttpClient>();
        transport = std::make_unique<DezTransport>(*net);
        // The check reads the session member when it is called, so the client can be made before
        // the session is assigned in the next statement.
        api = std::make_unique<DezNativeSetupApi>(*transport, [this](const AuthSession &s) { return &s == session.get(); });
        // Its end is a day ahead on the fake clock, so the small advances of the tests do not
        // reach it.
        session = std::make_shared<const AuthSession>(
            AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                        AuthIdentity{QStringLiteral("member-1"), QStringLiteral("dara@example.com"), QString()},
                        clock->now().addDays(1)});
        // The catalog comes through the same transport as the page's requests. The log is cleared
        // afterwards, so each test starts its counts from an empty one.
        const DezAccountApi accountApi(*transport);
        catalog = runTask(accountApi.accounts(session));
        server->clearLog();
        backs = 0;
    }
    // Users go before what they use: the page holds the client, which must outlive it, the client
    // was built on the transport, and the transport on the HTTP client. A test that stopped before
    // opening a page leaves a null pointer, on which reset() does nothing.
    void cleanup()
    {
        page.reset();
        api.reset();
        transport.reset();
        net.reset();
        routes.reset();
        accounts.reset();
        server.reset();
        clock.reset();
        AppLifecycle::instance().reset();
    }

    // Steps count from zero, so step 1 is shown as "Step 2 of 4".
    void passwordLeavesTheFieldBeforeTheRequest()
    {
        open();
        QCOMPARE(page->step(), 1);
        QVERIFY(page->shownTexts().contains(QStringLiteral("Step 2 of 4")));
        QVERIFY(page->shownTexts().contains(QStringLiteral("Paid access confirmed · account slot active")));
        QTest::keyClicks(page->passwordField(), QStringLiteral("secret"));
        QVERIFY(!page->setupButton()->isEnabled()); // not confirmed yet
        // The held reply keeps the set-up unanswered, so the field and the tick can be looked at
        // while the request is under way. Answered at once, the test could not tell clearing on
        // the press from clearing on the answer.
        server->routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject()).held());
        page->confirmBox()->click();
        page->setupButton()->click();
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        QCOMPARE(page->passwordField()->text(), QString());
        QVERIFY(!page->confirmed());
        // The field is empty by now, yet the body carries the password: the page took it before
        // clearing the field.
        QCOMPARE(server->requests(kPath).last().json().value(u"password").toString(), QStringLiteral("secret"));
        server->releaseAll();
        QVERIFY(spinUntil([&] { return !page->loading(); }));
        // The empty answer failed its check; the host still asks for the password.
        QVERIFY(page->error()->endsWith(
            QStringLiteral(" Your paid access is confirmed. Enter your MT5 password again in the secure form below.")));
        QCOMPARE(page->passwordField()->text(), QString());
        // Still one after the failure: the page read the saved operation and did not send the
        // set-up again.
        QCOMPARE(posts(), 1);
    }

    // The 503 is routed once, so the second press meets the normal route and is accepted. Both
    // presses carry one request id, and so name the same request.
    void retryWithoutPasswordKeepsItsRequestId()
    {
        routes->states[kId].needsPassword = false;
        open();
        server->routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Busy")}}, 503));
        pressSetup();
        // A failed QVERIFY inside a helper returns from the helper only. Without this check the
        // test would go on with a half-done press.
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(page->error()->endsWith(QStringLiteral(" Refresh this account’s existing setup before submitting again.")));
        const QString first = lastPostId();
        pressSetup();
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(lastPostId(), first);
        QCOMPARE(posts(), 2);
        QVERIFY(page->progress()->following());
    }

    // The counterpart of the retry above: the same 503 answers the first press, but as a password
    // is typed each time, the second press must carry another id.
    void passwordAlwaysTravelsWithANewId()
    {
        open();
        server->routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Busy")}}, 503));
        pressSetup(QStringLiteral("one"));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!QTest::currentTestFailed());
        const QString first = lastPostId();
        pressSetup(QStringLiteral("two"));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(lastPostId() != first);
    }

    void failedSetupRecoversTheRunningOperation()
    {
        open(1200, 1.0);
        // The server took the set-up but its answer was lost.
        server->routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Lost")}}, 502));
        SetupRoutes::State running;
        running.phase = QStringLiteral("terminal");
        running.operationId = SetupRoutes::uuid(9);
        running.needsPassword = false;
        QJsonObject saved;
        {
            // The routes build an answer from the state they hold, so the running state is put in
            // just long enough to make one and the former state is put back. Only the single GET
            // routed below then reports the running operation.
            const SetupRoutes::State before = routes->states.value(kId);
            routes->states.insert(kId, running);
            saved = routes->statusAnswer(kId);
            routes->states.insert(kId, before);
        }
        // Meant for the read that the page makes by itself after the failed POST. That read finds
        // the operation, so the error gives way to a notice.
        server->routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(saved));
        pressSetup(QStringLiteral("secret"));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!page->error());
        QCOMPARE(*page->notice(), QStringLiteral("Your saved setup was recovered. Following the same request; no second "
                                                 "setup was submitted."));
        QCOMPARE(page->refreshes(), 1);
        // The recovered operation is followed like any running one, with the next read armed at
        // 5000 ms. Full scale keeps that read from firing before these checks.
        QCOMPARE(page->armedMs(), std::optional<int>(5000));
        QCOMPARE(posts(), 1);
    }

    void followsUntilReadyAndShowsTheModules()
    {
        // Its reads keep their pace a little longer, so that a loaded machine cannot spend all of
        // them before the set-up it follows moves on.
        open(700, 0.01);
        QVERIFY(!page->sideBySide());
        pressSetup(QStringLiteral("secret"));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(page->shownTexts().contains(
            QStringLiteral("Your setup is saved on Dez. You can close this app and return to this same operation.")));
        QVERIFY(!lastPostId().isEmpty());
        // Set only after the saved-setup text was checked, since from here on the reads themselves
        // move the operation forward until it is ready.
        routes->states[kId].advanceOnRead = true;
        QVERIFY(spinUntil([&] { return page->readyNow(); }));
        // With steps counted from zero, 0 to 3 are the four steps and 4 means that all of them are
        // done.
        QCOMPARE(page->step(), 4);
        const QStringList texts = page->shownTexts();
        QVERIFY(texts.contains(QStringLiteral("Ready · trading paused")));
        QVERIFY(texts.contains(QStringLiteral("Tressane For Life")));
        QVERIFY(texts.contains(QStringLiteral("Back to my account")));
        QVERIFY(page->setupButton()->isHidden());
        // A ready page goes on reading. Its wait is checked as a range, and the upper end is the
        // same 25000 after which a ready answer no longer counts as fresh.
        QVERIFY(spinUntil([&] { return page->armedMs() && *page->armedMs() >= 1000 && *page->armedMs() <= 25000; }));
        QCOMPARE(posts(), 1);
    }

    void staleReadyShowsTheForm()
    {
        routes->states[kId].phase = QStringLiteral("ready");
        routes->states[kId].operationId = SetupRoutes::uuid(5);
        routes->states[kId].needsPassword = false;
        open();
        QVERIFY(page->readyNow());
        QVERIFY(page->shownTexts().contains(QStringLiteral("Ready · trading paused")));
        // The re-read is in flight when the answer stops being fresh.
        server->routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(QJsonObject()).held());
        // The clock moves before the press, so the cards built for the read already find the old
        // answer stale. The held reply keeps a new answer from making the page ready again before
        // the checks.
        clock->advance(25000);
        page->refreshButton()->click();
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        QVERIFY(!page->readyNow());
        QVERIFY(page->shownTexts().contains(QStringLiteral("Step 1 of 4")));
        QVERIFY(!page->setupButton()->isHidden());
        // Hidden because this account's state needs no password; the set-up button is back all the
        // same.
        QVERIFY(page->passwordField()->isHidden());
        server->releaseAll();
        QVERIFY(spinUntil([&] { return !page->loading(); }));
    }

    void backgroundStopsReadsAndUnticks()
    {
        routes->states[kId].phase = QStringLiteral("checking");
        routes->states[kId].operationId = SetupRoutes::uuid(5);
        routes->states[kId].needsPassword = false;
        open(1200, 1.0);
        QCOMPARE(page->armedMs(), std::optional<int>(5000));
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        QVERIFY(!page->armedMs());
        // Taken after hiding, then compared once a later request has made its round trip. An
        // unchanged count shows that hiding sent no read.
        const int before = gets();
        QVERIFY(testing::laterReadAnswered(*server, *net)); // a read sent on hiding has arrived
        QCOMPARE(gets(), before);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        // Coming back reads at once and does not wait out another 5000 ms.
        QVERIFY(spinUntil([&] { return gets() == before + 1 && !page->loading(); }));
        // Two reads have been made by now and the count is 1: it starts again when the page comes
        // back.
        QCOMPARE(page->refreshes(), 1);
    }

    // No password is needed here, so the tick alone enables the button, and losing it must disable
    // the button again. The check comes after the read on return, so an answer that restored the
    // tick would fail too.
    void confirmationDoesNotSurviveTheBackground()
    {
        routes->states[kId].needsPassword = false;
        open();
        page->confirmBox()->click();
        QVERIFY(page->setupButton()->isEnabled());
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(spinUntil([&] { return !page->loading(); }));
        QVERIFY(!page->confirmed());
        QVERIFY(!page->setupButton()->isEnabled());
    }

    void unavailableHostReadsAtMost119Times()
    {
        routes->states[kId].needsPassword = false;
        routes->states[kId].availability = QStringLiteral("full");
        routes->states[kId].message = QStringLiteral("Every Dez host is full right now.");
        // At full scale the armed 10 s wait cannot run out while the test reads it.
        open(1200, 1.0);
        QVERIFY(page->shownTexts().contains(QStringLiteral("Every Dez host is full right now.")));
        QVERIFY(page->setupButton()->isHidden());
        QCOMPARE(page->armedMs(), std::optional<int>(10000));
        // The first page goes before the log is cleared. Otherwise its read would be counted with
        // those of the second page, 121 in place of 120.
        page.reset();
        server->clearLog();
        // At the default scale the 10000 ms wait is 10 ms, so 119 waits take a little over a
        // second besides the round trips.
        open();
        QVERIFY(spinUntil([&] { return page->refreshes() == 120 && !page->loading(); }, 60000)); // 120 round trips; slow under a loaded sanitizer build
        // At kMaxRefreshes, 120, the page arms no further wait. The count includes the first read,
        // which is why 120 refreshes match 120 GETs.
        QVERIFY(!page->armedMs());
        QCOMPARE(gets(), 120); // the first read and 119 re-reads
    }

    // The availability message and the attention reason are live regions: a screen reader hears
    // each sentence once, not at every read that builds the card again.
    void liveRegionsAreHeardWhenTheirSentenceChanges_data()
    {
        // An empty code selects the availability case, any other the attention case. The list of
        // messages has one entry for each read, and the last column holds the sentences expected
        // in order.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("heard");
        const QString full = QStringLiteral("Every Dez host is full right now.");
        const QString later = QStringLiteral("Dez hosts open again at noon.");
        QTest::newRow("the same availability read again") << QString() << QStringList{full, full, full} << QStringList{full};
        QTest::newRow("a new availability message") << QString() << QStringList{full, later} << QStringList{full, later};
        const QString code = QStringLiteral("SETUP_CHECK_WINDOW_ENDED");
        // The messages are null since the sentence comes from the code, but three entries are
        // still needed: their number sets how many reads are made.
        QTest::newRow("the attention reason read again")
            << code << QStringList{QString(), QString(), QString()} << QStringList{NativeSetupPage::setupReason(code)};
    }
    void liveRegionsAreHeardWhenTheirSentenceChanges()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, heard);
        // Made before the page opens, so the sentence of the first read is caught as well.
        Announcements said;
        SetupRoutes::State &state = routes->states[kId];
        state.needsPassword = false;
        if (code.isEmpty()) {
            state.availability = QStringLiteral("full");
        } else {
            state.phase = QStringLiteral("attention");
            state.operationId = SetupRoutes::uuid(5);
            state.code = code;
        }
        state.message = messages.first();
        open(1200, 1.0); // the page's own re-read waits 10 s: the test reads again itself
        // Starts at 1 because open() has made the read for the first message. Three messages
        // therefore mean two presses.
        for (qsizetype read = 1; read < messages.size(); ++read) {
            routes->states[kId].message = messages.at(read);
            const int before = gets();
            page->refreshButton()->click();
            QVERIFY(spinUntil([&] { return gets() == before + 1 && !page->loading(); }));
        }
        // Delivers what is still queued, so that a repeated sentence waiting there would show up
        // in the comparison.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(said.said(), heard);
    }

    void attentionOffersARecheck()
    {
        routes->states[kId].phase = QStringLiteral("attention");
        routes->states[kId].operationId = SetupRoutes::uuid(5);
        routes->states[kId].code = QStringLiteral("MULTIPLE_INSTALLATIONS_REVIEW");
        routes->states[kId].needsPassword = false;
        open();
        QVERIFY(page->shownTexts().contains(
            QStringLiteral("More than one installation record needs review. Dez will not install another connector.")));
        // Attention keeps the set-up button but gives it another text, and the operation's id is
        // shown so that the member can name it.
        QCOMPARE(page->setupButton()->text(), QStringLiteral("Recheck this setup · keep paused"));
        QVERIFY(page->shownTexts().contains(QStringLiteral("Setup ID · ") + SetupRoutes::uuid(5)));
    }

    // A re-read makes the cards again under the member: the setup details they opened, the
    // password they type and where they scrolled stay.
    void aReReadKeepsWhatTheMemberHeld()
    {
        routes->states[kId].phase = QStringLiteral("attention");
        routes->states[kId].operationId = SetupRoutes::uuid(5);
        routes->states[kId].code = QStringLiteral("MULTIPLE_INSTALLATIONS_REVIEW");
        open(700);
        // The low height leaves the stacked cards too little room, so there is a scroll position
        // to keep.
        page->resize(700, 420);
        activate();
        RebuildKeeps keeps;
        keeps.screen = page.get();
        keeps.field = QStringLiteral("setup-password");
        keeps.typed = QStringLiteral("s3c");
        keeps.rebuilds = {
            {QStringLiteral("a read's answer"),
             [this] {
                 const int before = gets();
                 page->refreshButton()->click();
                 // More than before, not exactly one more: at this small scale a read by the
                 // page's own timer must not upset the wait.
                 QVERIFY(spinUntil([&] { return gets() > before && !page->loading(); }));
             }},
            {QStringLiteral("the page coming back"),
             [this] {
                 const int before = gets();
                 AppLifecycle::instance().notify(AppLifecycleState::hidden);
                 AppLifecycle::instance().notify(AppLifecycleState::resumed);
                 QVERIFY(spinUntil([&] { return gets() > before && !page->loading(); }));
             }},
        };
        checkRebuildKeeps(keeps);
    }

    void answerOfThePreviousAccountIsDropped()
    {
        open();
        // The reply is made for the first account and held, so it arrives only after the page has
        // moved to the second. Taken in, it would put the first account's progress on the second
        // one's page.
        server->routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(routes->statusAnswer(kId)).held());
        page->refreshButton()->click();
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        page->reopen(session, catalog, catalog.accounts.at(1));
        server->releaseAll();
        QVERIFY(spinUntil([&] { return !page->loading() && page->progress(); }));
        QCOMPARE(page->progress()->account, catalog.accounts.at(1));
    }

    void reReadLaysTheCardsOutOnce_data()
    {
        QTest::addColumn<int>("control");
        // The number is the index into the list of controls in the test below.
        QTest::newRow("password field") << 0;
        QTest::newRow("confirmation tick") << 1;
        QTest::newRow("set-up button") << 2;
    }
    void reReadLaysTheCardsOutOnce()
    {
        QFETCH(int, control);
        open();
        QWidget *const controls[] = {page->passwordField(), page->confirmBox(), page->setupButton()};
        QWidget *held = controls[control];
        QVERIFY(!held->isHidden());
        // Delivers the layout events left over from opening, so the tallies count only what the
        // re-read causes.
        QCoreApplication::sendPostedEvents();
        const EventTally resizes(page.get(), QEvent::Resize);
        const EventTally restyles(page.get(), QEvent::StyleChange);
        page->refreshButton()->click(); // the cards are built for the read and again for its answer
        QVERIFY(spinUntil([&] { return !page->loading(); }));
        QCoreApplication::sendPostedEvents();
        QVERIFY(!held->isHidden());
        // Filled before they are shown, the cards' widgets take their place in one pass, not one per widget.
        QVERIFY2(resizes.most() <= 2, qPrintable(QString::number(resizes.most())));
        // A control is styled again once each time a card takes it, not on its way there and back.
        QCOMPARE(restyles.of(held), 2);
    }

    void typedPasswordStaysInTheFocusedField()
    {
        open();
        activate();
        QLineEdit *field = page->passwordField();
        QTest::mouseClick(field, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), field);
        typeIntoFocus(QStringLiteral("s3cret"));
        QCOMPARE(field->text(), QStringLiteral("s3cret"));
        QCOMPARE(QApplication::focusWidget(), field);
        // Six bullets for six typed characters: the field shows none of the password itself.
        QCOMPARE(field->displayText(), QString(6, QChar(0x2022)));
        QVERIFY(page->shownTexts().contains(QStringLiteral("6/128")));
        // A re-read redraws the page while the member is still typing.
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(spinUntil([&] { return !page->loading(); }));
        QCOMPARE(QApplication::focusWidget(), field);
        // Typed without clicking the field again. The text ends in the new characters only if the
        // rebuild kept the focus, the text and the caret at its end.
        typeIntoFocus(QStringLiteral("!!"));
        QCOMPARE(field->text(), QStringLiteral("s3cret!!"));
        QCOMPARE(QApplication::focusWidget(), field);
    }

    void spaceTogglesTheFocusedTick()
    {
        open();
        // With a password in the field, the tick alone decides whether the button is enabled.
        QTest::keyClicks(page->passwordField(), QStringLiteral("secret"));
        activate();
        QCheckBox *tick = page->confirmBox();
        // On a busy machine the redraw after typing may not have shown the tick yet.
        QTRY_VERIFY(tick->isVisible() && tick->isEnabled());
        QTest::mouseClick(tick, Qt::LeftButton);
        QVERIFY(page->confirmed());
        QCOMPARE(QApplication::focusWidget(), tick);
        QVERIFY(page->setupButton()->isEnabled());
        // The mouse click left the box ticked, so the first space clears it and the second sets it
        // again. The button must follow at once, and the focus must stay for the next key.
        for (const bool expected : {false, true}) {
            typeIntoFocus(QStringLiteral(" "));
            QCOMPARE(page->confirmed(), expected);
            QCOMPARE(tick->isChecked(), expected);
            QCOMPARE(page->setupButton()->isEnabled(), expected);
            QCOMPARE(QApplication::focusWidget(), tick);
        }
    }

    void reopenForAnotherAccountStartsAfresh()
    {
        const QString otherId = QStringLiteral("acc-2");
        routes->states[otherId].needsPassword = false;
        routes->states[otherId].availability = QStringLiteral("full");
        routes->states[otherId].message = QStringLiteral("Every Dez host is full right now.");
        open(1200, 1.0); // no re-read of the full host while the test looks
        QTest::keyClicks(page->passwordField(), QStringLiteral("secret"));
        page->confirmBox()->click();
        int connections = 0;
        const DezAccountRef other = catalog.accounts.at(1);
        page->reopen(session, catalog, other, [&] { ++connections; });
        QCOMPARE(page->account(), other);
        // Checked before the second account's answer is awaited: the clearing belongs to reopen()
        // and not to the read it starts.
        QCOMPARE(page->passwordField()->text(), QString());
        QVERIFY(!page->confirmed());
        QVERIFY(spinUntil([&] { return !page->loading() && page->progress(); }));
        QCOMPARE(page->progress()->account, other);
        QVERIFY(page->shownTexts().contains(QStringLiteral("Every Dez host is full right now.")));
        // The new opener's connection action, not the first one's (which had none).
        QPushButton *connection = nullptr;
        // The page has no accessor for this button, so it is found by its text. The pointer stays
        // null if no button matches, which the check below catches before the click.
        for (QPushButton *button : page->findChildren<QPushButton *>()) {
            if (button->text() == u"Open MT5 Connection")
                connection = button;
        }
        QVERIFY(connection && connection->isVisible());
        connection->click();
        QCOMPARE(connections, 1);
    }

    void widePageStandsSideBySide()
    {
        open(1200);
        QVERIFY(page->sideBySide());
        QCOMPARE(page->progressCard()->width(), 320);
        // 1200 lies above kSideBySideWidth, 880, and 860 below it, so this resize crosses the
        // limit.
        page->resize(860, 900);
        QVERIFY(!page->sideBySide());
        // The flag changes with the resize, but the cards get their new places when the layout
        // runs, so their positions are waited for.
        QVERIFY(spinUntil([&] { return page->mainCard()->y() > page->progressCard()->y(); }));
    }

    void backRunsTheOpenersAction()
    {
        open();
        page->scaffold()->backButton()->click();
        QCOMPARE(backs, 1);
    }
};

// A class with Q_OBJECT defined in a .cpp needs its moc output included after the class; without
// it the meta-object would be missing at link time.
DEZ_TEST_MAIN(NativeSetupPageTest)
#include "native_setup_page_test.moc"
