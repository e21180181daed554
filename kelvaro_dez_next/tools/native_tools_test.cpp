/*
 * Drives a real NativeTools page in a window against a test server, and checks both what the page
 * shows and what it sends. ToolsFixture holds the server, the account data and the window; a test
 * sets the server's answers, calls open(), acts through the page's own buttons and fields, and
 * then reads the request log and the visible widgets. Much of the page's work is asynchronous, so
 * a state still to come is polled for, while a state due at once is checked without a wait. To
 * show that something is not sent, a test first waits until a stray request would have arrived and
 * then compares counts.
 */
#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_dez_next/updates/updates_page.h"

#include "kelvaro_dez_next/app/workspace_screens.h"
#include "kelvaro_dez_next/setup/mt5_server_picker.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/social/creator_profile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shop/broker_referral_card.h"
#include "kelvaro_workspace/ui/shell/membership_cards.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/tools_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 60000; // only ends a wait that would never succeed
const QString kAccount = u"acc-1"_s;
const QString kLogin = u"81234567"_s;
const QString kServer = u"Exness-MT5Real8"_s;
const QString kPassword = u"s3cret-Pass!"_s;

// Global because a Qt message handler is a plain function pointer and can't carry a capture. A
// test that uses it clears it before installing keepMessage.
QStringList g_messages;

// Turns a task with an answer into one without, the form in which RunningTask is used here. The
// answer is dropped, so a test judges the request by the page's notice and the server's log. The
// task is taken by value so that it lives in this coroutine's frame until it is done.
QCoro::Task<> finished(QCoro::Task<std::optional<QJsonObject>> running)
{
    co_await std::move(running);
}

// Only stores the text and passes nothing on, so messages logged while it is installed don't reach
// the handler it replaced.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

// The order of the fields matters. The routes refer to the server inside f, so f comes first; the
// window comes after them, so it is destroyed before them and takes the page down while the store
// and server still stand. The page belongs to the window, and the QPointer turns null when it
// goes.
struct ToolsFixture {
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    ToolsRoutes tools{f.server, accounts};
    std::unique_ptr<QWidget> window;
    QPointer<NativeTools> page;

    // Sets up one account together with its MT5 row, so that a page opened without further
    // preparation finds a login and a server to work with. Tests that need another state overwrite
    // these rows before open().
    ToolsFixture()
    {
        // Billing is read again after every request, as the server answers it.
        f.server.route(u"GET"_s, u"/api/billing"_s, DoubleReply::json(QJsonObject{}));
        accounts.addAccount(kAccount, kLogin, kServer);
        accounts.mt5.insert(kAccount, ToolsRoutes::openMt5(kAccount, kLogin, kServer, u"Exness"_s));
    }
    // Signs in before the page is made, so the page finds its member from the start. An empty
    // member means the approved default; a test for another status passes its own record, if only
    // an id. Answers that the page's first reads should get must be set before this call.
    void open(const QString &path, NativeTools::Options options = {}, QJsonObject member = {})
    {
        if (member.isEmpty())
            member = QJsonObject{{u"id"_s, u"m1"_s}, {u"name"_s, u"Dara"_s}, {u"status"_s, u"approved"_s}};
        f.store->signIn(member, kAccount);
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        page = new NativeTools(f.store.get(), u"Tools"_s, path, std::move(options), window.get());
        column->addWidget(page);
        window->resize(1100, 900);
        window->show();
    }
    int gets(const QString &path) const { return f.server.count(u"GET"_s, path); }
    // The bodies of the requests that change something. PATCH counts along with POST because the
    // runner can send either, as its patch option decides, and a test that counts requests must
    // not miss one of them.
    QList<QJsonObject> posts(const QString &path) const
    {
        QList<QJsonObject> out;
        for (const LoggedRequest &r : f.server.requests(path))
            if (r.method == u"POST"_s || r.method == u"PATCH"_s)
                out << r.json();
        return out;
    }
    // Finds a widget by name only if it isn't hidden within the page. The page keeps its input
    // fields across rebuilds, so a field can exist without being part of the current form, and a
    // plain findChild would still return it. Visibility is taken relative to the page, so a hidden
    // window doesn't matter. Ask again after anything that may rebuild the page, as an earlier
    // pointer may then be gone.
    template<typename T>
    T *find(const QString &name) const
    {
        for (T *w : page->findChildren<T *>(name))
            if (w->isVisibleTo(page))
                return w;
        return nullptr;
    }
    // Empty when the button isn't there, so a polling comparison can run through a rebuild without
    // touching a null pointer.
    QString buttonText(const QString &name) const
    {
        auto *b = find<QPushButton>(name);
        return b ? b->text() : QString();
    }
    QString textOf(const QString &name) const
    {
        auto *t = find<DezText>(name);
        return t ? t->text() : QString();
    }
    // Also true before a request has started. After a step that sends later, such as a
    // confirmation dialog, pair it with the expected number of requests, or the wait may end too
    // early.
    bool idle() const { return page && !page->busy(); }
    // Types the password, gives the consent and presses "Connect securely".
    void connect(const QString &password = kPassword)
    {
        // A wait that fails in a helper returns from the helper alone: the failure is recorded,
        // and the calling test goes on to its next line.
        QTRY_VERIFY_WITH_TIMEOUT(find<QCheckBox>(u"mt5-consent"_s), kWait);
        page->passwordField()->setText(password);
        // Clicked only when unticked, because a click toggles: on a second attempt in the same
        // test the box may still be ticked, and another click would withdraw the consent.
        if (!find<QCheckBox>(u"mt5-consent"_s)->isChecked())
            find<QCheckBox>(u"mt5-consent"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(find<QPushButton>(u"mt5-connect"_s) && find<QPushButton>(u"mt5-connect"_s)->isEnabled(), kWait);
        find<QPushButton>(u"mt5-connect"_s)->click();
    }
    void confirmDialog()
    {
        QDialog *dialog = nullptr;
        // The dialog is looked up again on each poll, since it appears only some time after the
        // button was pressed. It is searched from the window rather than from the page, so it may
        // hang anywhere below it.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = window->findChild<QDialog *>(u"confirmAction"_s)) && dialog->isVisible(), kWait);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"confirmButton"_s), Qt::LeftButton);
    }
};

} // namespace

class NativeToolsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this before the tests and runs none of them if it fails, so no test works with
    // fonts that didn't load.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // The Tools page shows the account's set-up in its short form: the current step and a
    // refresh icon, not the full journey.
    void theSetupCardIsTheShortForm()
    {
        ToolsFixture t;
        // The title and the current step's label differ on purpose. The heading has to be "Enter
        // the password", the label of the step marked current, and not the journey's "Connect
        // MT5"; completed 2 and total 6 become "2/6".
        t.accounts.setup.insert(kAccount, QJsonObject{
            {u"journey"_s, QJsonObject{{u"state"_s, u"pending"_s}, {u"title"_s, u"Connect MT5"_s},
                                       {u"completed"_s, 2}, {u"total"_s, 6},
                                       {u"steps"_s, QJsonArray{QJsonObject{{u"label"_s, u"Enter the password"_s},
                                                                           {u"state"_s, u"current"_s}}}}}}});
        t.open(u"/app/automation"_s);
        QTRY_VERIFY_WITH_TIMEOUT(t.find<DezText>(u"setup-count"_s), kWait);
        QVERIFY(t.find<QWidget>(u"tools-setup-card"_s));
        QVERIFY(t.page->findChild<QToolButton *>(u"setup-refresh-icon"_s));
        QCOMPARE(t.textOf(u"setup-heading"_s), u"Enter the password"_s);
        QCOMPARE(t.textOf(u"setup-count"_s), u"2/6"_s);
        QVERIFY(!t.find<DezText>(u"setup-eyebrow"_s));
    }

    // The shell hands the whole path, query and fragment included; the section, its view and
    // the polling follow the path component.
    void theSectionFollowsThePathComponent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("interval");
        // The interval depends on both path and status, so the rows vary both. MT5 polls every 15
        // s even for an approved member, while the account page does so for a pending member and
        // slows to 60 s for an approved one.
        QTest::newRow("MT5 with a query and fragment") << u"/app/automation?from=setup#mt5-password"_s << u"approved"_s
                                                       << u"/api/mt5"_s << u"tools-connection"_s << 15000;
        QTest::newRow("billing with a query") << u"/app/billing?tab=plans"_s << u"approved"_s << u"/api/billing"_s
                                              << u"tools-billing"_s << 60000;
        QTest::newRow("a pending member's account with a query") << u"/app/account?from=journey"_s << u"pending"_s
                                                                  << u"/api/account"_s << u"tools-account"_s << 15000;
        QTest::newRow("an approved member's account") << u"/app/account"_s << u"approved"_s << u"/api/account"_s
                                                      << u"creator-profile"_s << 60000;
        // A path without a section of its own falls back to the account: it reads /api/account and
        // shows the account section.
        QTest::newRow("an unknown path") << u"/app/notifications"_s << u"rejected"_s << u"/api/account"_s
                                         << u"tools-account"_s << 60000;
    }
    void theSectionFollowsThePathComponent()
    {
        QFETCH(QString, path);
        QFETCH(QString, status);
        QFETCH(QString, api);
        QFETCH(QString, section);
        QFETCH(int, interval);
        ToolsFixture t;
        // The status goes into the server's record as well as the signed-in one, so the page sees
        // the same status before and after its first read. If they differed, the expected section
        // and interval would depend on which record was in use.
        t.accounts.member = QJsonObject{{u"name"_s, u"Dara"_s}, {u"status"_s, status}};
        t.f.server.route(u"GET"_s, u"/api/billing"_s, DoubleReply::json(QJsonObject{{u"plans"_s, QJsonArray()}}));
        NativeTools::Options options;
        options.embedded = true;
        t.open(path, options, QJsonObject{{u"id"_s, u"m1"_s}, {u"status"_s, status}});
        // Checked without a wait, because the server path follows from the workspace path alone
        // and needs no answer.
        QCOMPARE(t.page->apiPath(), api);
        QTRY_VERIFY_WITH_TIMEOUT(t.gets(api) >= 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QWidget>(section), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait);
        QCOMPARE(t.page->statusTimer().interval(), interval);
        QVERIFY(!t.find<QWidget>(u"tools-app-bar"_s)); // embedded without a back action
    }

    // Only on phones does the approved member's account fill the page with the overview's full
    // page; while enrolling, an approved member's account is the own creator page without the
    // settings card.
    void theOwnProfilePageIsThePhones_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("registration");
        QTest::addColumn<QString>("shown");
        QTest::newRow("desktop") << false << false << u"account-overview"_s;
        QTest::newRow("phone") << true << false << u"own-profile-scroll"_s;
        QTest::newRow("enrolling") << false << true << u"creator-own-page"_s;
    }
    void theOwnProfilePageIsThePhones()
    {
        QFETCH(bool, phone);
        QFETCH(bool, registration);
        QFETCH(QString, shown);
        // Set before the page is made, so that the page is built for this platform from the start.
        if (phone)
            setRunningPlatformForTesting(DezPlatform::android);
        // Declared before the fixture, so it runs after the page is destroyed, and it also runs
        // when a failed check leaves the test early. Without it, the tests that follow would still
        // run as a phone.
        const auto restore = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        ToolsFixture t;
        t.accounts.member = QJsonObject{{u"name"_s, u"Dara"_s}, {u"status"_s, u"approved"_s}};
        NativeTools::Options options;
        options.embedded = true;
        options.registration = registration;
        t.open(u"/app/account"_s, options);
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QWidget>(shown), kWait);
        auto *profile = t.page->findChild<NativeCreatorProfile *>();
        QVERIFY(profile);
        // The two traits are independent: the full page goes with the phone, the own page with
        // enrolling. The desktop row has neither, so both checks expect false there.
        QCOMPARE(profile->fullPage(), phone);
        QCOMPARE(t.find<QWidget>(u"own-profile-scroll"_s) != nullptr, phone);
        QCOMPARE(profile->ownPage() != nullptr, registration);
    }

    // The own profile is made in its place in the page, never apart and then moved in: a move
    // styles all of it again.
    void theOwnProfileIsMadeInItsPlace()
    {
        ToolsFixture t;
        t.accounts.member = QJsonObject{{u"name"_s, u"Dara"_s}, {u"status"_s, u"approved"_s}};
        // Installed on the application, the filter sees the events of all widgets, so it also
        // catches a profile that isn't in the page yet. An event sent from within the QWidget
        // constructor isn't counted, since the object isn't a NativeCreatorProfile at that point
        // and the cast gives null. Returning false lets each event go on to its receiver.
        struct MadeApart : QObject {
            int moves = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::ParentChange && qobject_cast<NativeCreatorProfile *>(watched))
                    ++moves;
                return false;
            }
        } apart;
        qApp->installEventFilter(&apart);
        // Runs before the filter object and the fixture are destroyed, so what happens while the
        // page is torn down isn't counted.
        const auto remove = qScopeGuard([&apart] { qApp->removeEventFilter(&apart); });
        NativeTools::Options options;
        options.embedded = true;
        t.open(u"/app/account"_s, options);
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QWidget>(u"account-overview"_s), kWait);
        QVERIFY(t.page->sectionView()->isAncestorOf(t.page->findChild<NativeCreatorProfile *>()));
        QCOMPARE(apart.moves, 0);
    }

    // The originals pages stand in for the whole page: nothing is read and nothing polls.
    void theOriginalsPagesTakeTheirPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("custom dez with a query") << u"/app/custom-dez?tab=AI%20Credits"_s << u"custom-dez-page"_s;
        QTest::newRow("assistant") << u"/app/assistant"_s << u"dez-assistant-page"_s;
        QTest::newRow("below the assistant") << u"/app/assistant/chat"_s << u"dez-assistant-page"_s;
    }
    void theOriginalsPagesTakeTheirPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        ToolsFixture t;
        NativeTools::Options options;
        options.embedded = true;
        t.open(path, options);
        // No wait here: these pages need no answer from the server, so they have to stand as soon
        // as open() returns.
        QVERIFY(t.find<QWidget>(shown));
        QVERIFY(t.find<QWidget>(u"originals-tressane"_s));           // not the indicator mode
        QVERIFY(!t.page->findChild<QWidget *>(u"originals-top-bar"_s)); // embedded like the page
        QVERIFY(t.f.laterReadAnswered()); // a read sent on opening has arrived
        QCOMPARE(t.gets(u"/api/account"_s), 0);
        QVERIFY(!t.page->statusTimer().isActive());
    }

    // "App updates" shows the updates page, and reads the page's view and the slots and polls
    // them as every section does.
    void theUpdatesPageReadsAndPolls()
    {
        ToolsFixture t;
        NativeTools::Options options;
        options.embedded = true;
        t.open(u"/app/updates"_s, options);
        QVERIFY(t.page->findChild<AppUpdatesPage *>());
        // Compared with exactly one, so an opening that read the same path twice would fail too.
        QTRY_VERIFY_WITH_TIMEOUT(t.gets(u"/api/account"_s) == 1 && t.gets(u"/api/accounts/summary"_s) == 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait);
        QCOMPARE(t.page->statusTimer().interval(), 60000);
        // Calls the poll directly instead of waiting out the 60 s interval; the second read shows
        // that this page is polled like the others.
        t.page->tick();
        QTRY_COMPARE_WITH_TIMEOUT(t.gets(u"/api/account"_s), 2, kWait);
    }

    // Follows one read count through the states of the page. A tick in the foreground adds one
    // read, a tick with the window hidden adds none, a tick in the background adds none, and the
    // return to the foreground adds one. So the count goes from reads to reads + 1, stays there
    // twice, and ends at reads + 2.
    void pollingWaitsForTheMemberAndStopsInTheBackground()
    {
        ToolsFixture t;
        t.open(u"/app/automation"_s);
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait);
        // Taken once the timer is armed, when the reads of the opening are over; taken earlier,
        // one of those could be mistaken for the tick's read.
        const int reads = t.gets(u"/api/mt5"_s);
        // A slow answer: the server has the read long before the page has its answer.
        t.f.server.route(u"GET"_s, u"/api/mt5"_s, [&t](const LoggedRequest &) {
            return DoubleReply::json(t.accounts.mt5Answer(kAccount)).delayed(400);
        });
        t.page->tick();
        QTRY_COMPARE_WITH_TIMEOUT(t.gets(u"/api/mt5"_s), reads + 1, kWait);
        // A resume while that read runs shares it; the steps below each want a read of their own.
        QTRY_VERIFY_WITH_TIMEOUT(!t.f.store->resource(t.page->viewKey())->loading(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait);

        t.window->hide(); // covered or hidden: the tick reads nothing and re-arms
        t.page->tick();
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait);
        QCOMPARE(t.gets(u"/api/mt5"_s), reads + 1);
        t.window->show();

        // Going to the background stops the timer at once. A tick that still comes in that state
        // reads nothing but arms the timer again, so polling doesn't die out.
        t.page->setResumed(false);
        QVERIFY(!t.page->statusTimer().isActive());
        t.page->tick();
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait);
        QCOMPARE(t.gets(u"/api/mt5"_s), reads + 1);
        t.page->setResumed(true); // reads at once, well before the 15 s poll would
        // Uses QtTest's default timeout of five seconds instead of kWait. With 60 s to wait, the
        // ordinary 15 s poll could bring the read and hide a resume that doesn't read by itself.
        QTRY_COMPARE(t.gets(u"/api/mt5"_s), reads + 2);
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait); // re-armed once the read ends
    }

    void theSampleNeverPollsAndOnlySaysPreview()
    {
        ToolsFixture t;
        t.f.store->startPreview();
        // Built by hand because open() signs a member in, which would end the preview this test is
        // about.
        t.window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(t.window.get());
        t.page = new NativeTools(t.f.store.get(), u"My Account"_s, u"/app/account"_s, {}, t.window.get());
        column->addWidget(t.page);
        t.window->show();
        QCoreApplication::sendPostedEvents(); // a timer armed on showing would be armed now
        QVERIFY(!t.page->statusTimer().isActive());
        RunningTask sent(finished(t.page->action(u"/api/account"_s, QJsonObject{{u"name"_s, u"X"_s}}, {})));
        QVERIFY(sent.finish(kWait));
        QCOMPARE(t.page->notice(), u"Preview only. Sign in to apply changes to your account."_s);
        // Covers the whole log, so neither the opening of the page nor the refused action may have
        // sent anything, whatever the path.
        QVERIFY(t.f.server.requests().isEmpty());
        bool pill = false;
        for (auto *p : t.page->findChildren<DezText *>())
            pill = pill || p->text() == u"Preview · Sample data"_s;
        QVERIFY(pill);
    }

    void theRunnerTellsTheOutcome_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("reloadFails");
        // The server's own message wins; without one, a pending answer and a plain success each
        // have their fixed sentence. The refusal shows that an error's text is passed on
        // unchanged.
        QTest::newRow("a message") << QJsonObject{{u"message"_s, u"Name updated."_s}} << 200 << u"Name updated."_s << false;
        QTest::newRow("pending") << QJsonObject{{u"pending"_s, true}} << 200 << u"Requested. Dez is checking the provider."_s << false;
        QTest::newRow("neither") << QJsonObject{} << 200 << u"Saved to your Dez."_s << false;
        QTest::newRow("a refusal") << QJsonObject{{u"error"_s, u"Names cannot hold links."_s}} << 400
                                   << u"Names cannot hold links."_s << false;
        // Saved, but the billing read after it failed: the member is told that, not "saved".
        QTest::newRow("a failed reload") << QJsonObject{} << 200 << u"Billing could not be read."_s << true;
    }
    void theRunnerTellsTheOutcome()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(bool, reloadFails);
        ToolsFixture t;
        t.f.server.route(u"PATCH"_s, u"/api/account"_s, DoubleReply::json(answer, status));
        t.open(u"/app/account"_s);
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait);
        // Switched only after the opening's reads are over, so that the page opens normally and
        // just the billing read that follows the request fails.
        if (reloadFails)
            t.f.server.route(u"GET"_s, u"/api/billing"_s,
                             DoubleReply::json(QJsonObject{{u"error"_s, u"Billing could not be read."_s}}, 400));
        const int reads = t.gets(u"/api/account"_s);
        NativeTools::ActionOptions options;
        options.patch = true;
        RunningTask sent(finished(t.page->action(u"/api/account"_s, QJsonObject{{u"name"_s, u"Dara S."_s}}, options)));
        // Busy must be set before action() first gives up control. The second call relies on it:
        // it finds the page busy and ends without sending, and the log still holds one request at
        // the end.
        QVERIFY(t.page->busy());
        // One request at a time: a second one while busy sends nothing.
        RunningTask second(finished(t.page->action(u"/api/account"_s, QJsonObject{{u"name"_s, u"Other"_s}}, options)));
        QVERIFY(second.finish(kWait));
        QVERIFY(sent.finish(kWait));
        QCOMPARE(t.page->notice(), notice);
        QCOMPARE(t.posts(u"/api/account"_s).size(), 1);
        QVERIFY(!t.page->busy());
        if (reloadFails) {
            // The request itself was accepted, yet the generation stays at 0, because it counts
            // only a request whose reload went through as well.
            QCOMPARE(t.page->generation(), 0);
        } else if (status == 200) {
            // The view, billing and slots are read again, then the member record.
            QVERIFY(t.gets(u"/api/account"_s) >= reads + 2);
            // On this page the view and the member record both come from /api/account, hence at
            // least two more reads; a poll in between may add to them. The generation goes from 0
            // to 1.
            QCOMPARE(t.page->generation(), 1);
        } else {
            QCOMPARE(t.page->generation(), 0);
        }
    }

    // A pull-down refresh reads the page's view again, forced.
    void aPullReadsTheViewAgain()
    {
        ToolsFixture t;
        t.open(u"/app/account"_s);
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait);
        const int reads = t.gets(u"/api/account"_s);
        PullRefresh *pull = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pull = t.page->findChild<PullRefresh *>()) != nullptr, kWait);
        // Made before the pull, so that a signal sent while trigger() still runs is counted as
        // well.
        QSignalSpy finished(pull, &PullRefresh::finished);
        pull->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWait);
        QVERIFY(t.gets(u"/api/account"_s) > reads);
    }

    // A sign-out the server could not confirm is said in a snack bar; the page keeps its notice.
    void aFailedSignOutIsSaidInASnackBar()
    {
        ToolsFixture t;
        t.f.server.route(u"POST"_s, u"/api/auth/sign-out"_s, DoubleReply::json(QJsonObject{{u"error"_s, u"down"_s}}, 500));
        t.accounts.member = QJsonObject{{u"name"_s, u"Dara"_s}, {u"status"_s, u"rejected"_s}};
        t.open(u"/app/account"_s, {}, QJsonObject{{u"id"_s, u"m1"_s}, {u"name"_s, u"Dara"_s}, {u"status"_s, u"rejected"_s}});
        QPushButton *leave = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((leave = t.find<QPushButton>(u"account-sign-out"_s)) != nullptr, kWait);
        leave->click();
        const auto snack = [&t] { return t.page->snackBar() && t.page->snackBar()->showing(); };
        // Waits for either outcome, so that a text put in the notice by mistake fails the next
        // line at once instead of running out the full wait.
        QTRY_VERIFY_WITH_TIMEOUT(snack() || !t.page->notice().isEmpty(), kWait);
        QCOMPARE(t.page->notice(), QString());
        QVERIFY(snack());
        QVERIFY(t.page->snackBar()->text().startsWith(u"Signed out on this device."_s));
    }

    // The voice is one of two segments, shown while sounds are on.
    void theVoiceIsTwoSegments()
    {
        ToolsFixture t;
        t.accounts.member = QJsonObject{{u"name"_s, u"Dara"_s}, {u"status"_s, u"rejected"_s}};
        t.open(u"/app/account"_s, {}, QJsonObject{{u"id"_s, u"m1"_s}, {u"name"_s, u"Dara"_s}, {u"status"_s, u"rejected"_s}});
        // Sounds are switched on while the page is already open, so the segments appear only if
        // the page follows the store's change.
        t.f.store->setSounds(true);
        QPushButton *khmer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((khmer = t.find<QPushButton>(u"account-voice-km"_s)) != nullptr, kWait);
        QCOMPARE(khmer->text(), u"ខ្មែរ"_s);
        QVERIFY(khmer->isChecked());
        t.find<QPushButton>(u"account-voice-en"_s)->click();
        QTRY_COMPARE(t.f.store->soundVoice(), u"en"_s);
        // The button is looked up again, because the page may have been rebuilt for the new voice
        // and the old pointer may be gone. Exactly one of the two segments may be checked.
        QTRY_VERIFY(t.find<QPushButton>(u"account-voice-en"_s) && t.find<QPushButton>(u"account-voice-en"_s)->isChecked());
        QVERIFY(!t.find<QPushButton>(u"account-voice-km"_s)->isChecked());
        QVERIFY(t.find<DezText>(u"account-sounds-note"_s));
    }

    // The typed password travels in its request alone and is gone from the page whatever the
    // outcome; no message of the program carries it.
    void connectSendsThePasswordOnceAndForgetsIt_data()
    {
        // A refusal of 0 stands for an accepted request. A 422 is a definite no, so the form comes
        // back for another try. A 503 leaves open whether the set-up was started, so the form
        // stays away just as after a success.
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("formBack");
        QTest::newRow("accepted") << 0 << false;
        QTest::newRow("refused 422") << 422 << true;
        QTest::newRow("server error") << 503 << false;
    }
    void connectSendsThePasswordOnceAndForgetsIt()
    {
        QFETCH(int, refusal);
        QFETCH(bool, formBack);
        ToolsFixture t;
        if (refusal)
            t.tools.refuseConnect = ToolsRoutes::Refusal{refusal, u"Check server and password."_s};
        t.open(u"/app/automation"_s);
        g_messages.clear();
        QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        // Read before connecting, to show that a first submission goes out under the id the page
        // already held.
        const QString requestId = t.page->requestId();
        t.connect();
        // Checked right after the click, before any answer is awaited: the field is emptied when
        // the request goes out, not when it ends. The same check after the request shows that
        // nothing has put the password back.
        QVERIFY(t.page->passwordField()->text().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(t.idle(), kWait);
        qInstallMessageHandler(previous);

        const QList<QJsonObject> sent = t.posts(u"/api/mt5"_s);
        QCOMPARE(sent.size(), 1);
        // Compares the whole body, so an extra field fails as well as a missing one. Login and
        // server were never typed here; they come from the account's MT5 answer.
        QCOMPARE(sent.first(), (QJsonObject{{u"action"_s, u"connect"_s}, {u"broker"_s, u"Exness"_s}, {u"login"_s, kLogin},
                                            {u"server"_s, kServer}, {u"password"_s, kPassword}, {u"requestId"_s, requestId},
                                            {u"instrument"_s, u"XAUUSD"_s}, {u"consent"_s, true}}));
        QVERIFY(t.page->passwordField()->text().isEmpty());
        for (const QString &m : std::as_const(g_messages))
            QVERIFY2(!m.contains(kPassword), qPrintable(m));
        QCOMPARE(t.page->connectSent(), !formBack);
        QTRY_COMPARE_WITH_TIMEOUT(bool(t.find<QLineEdit>(u"mt5-password"_s)), formBack, kWait);
        if (formBack) {
            QCOMPARE(t.textOf(u"mt5-notice"_s), u"Check server and password."_s);
            QVERIFY(!t.find<QPushButton>(u"mt5-connect"_s)->isEnabled()); // the password must be typed again
        }
        if (refusal == 503) {
            // The form waits for a reloaded answer that allows a new submission.
            QTRY_COMPARE_WITH_TIMEOUT(t.textOf(u"mt5-progress"_s), u"Check saved setup progress before trying again."_s, kWait);
            // This tick brings the reloaded answer. The server's MT5 row still allows a
            // submission, so the form returns without the member doing anything.
            t.page->tick();
            QTRY_VERIFY_WITH_TIMEOUT(t.find<QLineEdit>(u"mt5-password"_s), kWait);
        }
        if (!refusal)
            QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>(u"mt5-refresh"_s), kWait);
    }

    // A cancelled set-up that may be retried needs a new request id, but only one. The page starts
    // with one id, the first attempt goes out under a new one, and the second attempt, still over
    // setup-7, repeats that new id instead of making a third.
    void aCancelledSetupRenewsTheRequestIdOncePerSetup()
    {
        ToolsFixture t;
        QJsonObject mt5 = t.accounts.mt5.value(kAccount);
        mt5.insert(u"setupCanRetry"_s, true);
        mt5.insert(u"setupState"_s, u"cancelled"_s);
        mt5.insert(u"setupId"_s, u"setup-7"_s);
        t.accounts.mt5.insert(kAccount, mt5);
        // The refusal with 422 brings the form back, which the second attempt needs. The MT5 row
        // isn't changed by the test in between, so both attempts meet the same cancelled set-up.
        t.tools.refuseConnect = ToolsRoutes::Refusal{422, u"Check server and password."_s};
        t.open(u"/app/automation"_s);
        const QString initial = t.page->requestId();
        t.connect();
        QTRY_VERIFY_WITH_TIMEOUT(t.idle() && t.posts(u"/api/mt5"_s).size() == 1, kWait);
        const QString renewed = t.posts(u"/api/mt5"_s).at(0).value(u"requestId"_s).toString();
        QVERIFY(renewed != initial);
        t.connect(u"another try"_s);
        QTRY_VERIFY_WITH_TIMEOUT(t.idle() && t.posts(u"/api/mt5"_s).size() == 2, kWait);
        QCOMPARE(t.posts(u"/api/mt5"_s).at(1).value(u"requestId"_s).toString(), renewed);
    }

    void theServerCorrectionSendsTheChosenOrTheViewsServer_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QJsonObject>("body");
        // With nothing chosen, the account's present server stands in both server fields and the
        // action is retry_login. Choosing another one turns it into change_server, with the
        // present server kept as previousServer.
        QTest::newRow("nothing chosen") << QString() << u"Retry sign-in setup"_s
                                        << QJsonObject{{u"action"_s, u"retry_login"_s}, {u"login"_s, kLogin},
                                                       {u"previousServer"_s, kServer}, {u"server"_s, kServer},
                                                       {u"confirm"_s, true}};
        QTest::newRow("another server") << u"Exness-MT5Real9"_s << u"Use selected trading server"_s
                                        << QJsonObject{{u"action"_s, u"change_server"_s}, {u"login"_s, kLogin},
                                                       {u"previousServer"_s, kServer}, {u"server"_s, u"Exness-MT5Real9"_s},
                                                       {u"confirm"_s, true}};
    }
    void theServerCorrectionSendsTheChosenOrTheViewsServer()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, label);
        QFETCH(QJsonObject, body);
        ToolsFixture t;
        QJsonObject mt5 = t.accounts.mt5.value(kAccount);
        mt5.insert(u"canChangeServer"_s, true);
        mt5.insert(u"loginProblem"_s, u"MT5 rejected the sign-in."_s);
        mt5.insert(u"tradingServers"_s, QJsonArray{kServer, u"Exness-MT5Real9"_s});
        t.accounts.mt5.insert(kAccount, mt5);
        t.f.server.route(u"POST"_s, u"/api/mt5"_s, DoubleReply::json(QJsonObject{{u"ok"_s, true}}));
        t.open(u"/app/automation"_s);
        QTRY_COMPARE_WITH_TIMEOUT(t.textOf(u"mt5-login-problem"_s), u"MT5 rejected the sign-in."_s, kWait);
        if (!chosen.isEmpty()) {
            auto *servers = t.find<QComboBox>(u"mt5-trading-server"_s);
            servers->setCurrentIndex(servers->findText(chosen));
            // Setting the index from code doesn't emit activated(), which Qt keeps for a choice
            // made by the user, so the test emits it to act as the member would.
            Q_EMIT servers->activated(servers->currentIndex());
        }
        QTRY_COMPARE_WITH_TIMEOUT(t.buttonText(u"mt5-correct"_s), label, kWait);
        t.find<QPushButton>(u"mt5-correct"_s)->click();
        t.confirmDialog();
        QTRY_VERIFY_WITH_TIMEOUT(t.idle() && t.posts(u"/api/mt5"_s).size() == 1, kWait);
        QCOMPARE(t.posts(u"/api/mt5"_s).first(), body);
        // A successful request drops the chosen server, so the button returns to its retry wording
        // in both rows.
        QTRY_COMPARE_WITH_TIMEOUT(t.buttonText(u"mt5-correct"_s), u"Retry sign-in setup"_s, kWait);
    }

    void aRequestNeedsAListedServerOfTheChosenBroker()
    {
        ToolsFixture t;
        t.accounts.member = QJsonObject{{u"status"_s, u"rejected"_s}, {u"name"_s, u"Dara"_s}, {u"updated_at"_s, 1700}};
        t.open(u"/app/account"_s, {}, QJsonObject{{u"id"_s, u"m1"_s}, {u"status"_s, u"rejected"_s}});
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>(u"account-request"_s), kWait);
        const auto requestEnabled = [&t] {
            auto *request = t.find<QPushButton>(u"account-request"_s);
            return request && request->isEnabled();
        };
        // Waits for the name from the member's record before typing, so that the form is filled
        // before the test changes it. The name is never typed here, yet it has to appear in the
        // body sent.
        QTRY_COMPARE_WITH_TIMEOUT(t.page->nameField()->text(), u"Dara"_s, kWait);
        t.page->loginField()->setText(u" 7730118 "_s);
        t.page->serverPicker()->setText(u"exness-mt5real8"_s);
        QVERIFY(!requestEnabled()); // not the listed letter case
        t.page->serverPicker()->setText(u"Exness-MT5Real13"_s);
        QVERIFY(!requestEnabled()); // a number the catalogue skips
        t.page->serverPicker()->setText(u"Exness-MT5Real8"_s);
        QTRY_VERIFY_WITH_TIMEOUT(requestEnabled(), kWait);
        t.page->chooseBroker(u"Lirunex Limited"_s);
        QVERIFY(t.page->serverPicker()->text().isEmpty());
        t.page->serverPicker()->setText(u"LirunexLimited-Live-MT5"_s);
        t.page->noteField()->setText(u"  from a friend "_s);
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>(u"account-request"_s) && t.find<QPushButton>(u"account-request"_s)->isEnabled(), kWait);
        t.find<QPushButton>(u"account-request"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.idle() && t.posts(u"/api/account"_s).size() == 1, kWait);
        // The spaces typed around the login and the note are gone from the body. Since the member
        // was rejected before, the request is a resubmit and returns the record's updated_at of
        // 1700 as updatedAt.
        QCOMPARE(t.posts(u"/api/account"_s).first(),
                 (QJsonObject{{u"name"_s, u"Dara"_s}, {u"broker"_s, u"Lirunex Limited"_s}, {u"tradingAccount"_s, u"7730118"_s},
                              {u"server"_s, u"LirunexLimited-Live-MT5"_s}, {u"note"_s, u"from a friend"_s},
                              {u"action"_s, u"resubmit"_s}, {u"updatedAt"_s, 1700}}));
        QCOMPARE(t.page->notice(), u"Referral submitted for review."_s);
        // The reloaded view says the referral is in review.
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QWidget>(u"referral-review-card"_s), kWait);
    }

    // The referral card's status stays through a rebuild that only changes whether it is enabled.
    void theReferralCardKeepsItsStatusWhileTheFormIsBusy()
    {
        ToolsFixture t;
        t.accounts.member = QJsonObject{{u"status"_s, u"rejected"_s}, {u"name"_s, u"Dara"_s}, {u"updated_at"_s, 1700}};
        // The refusal leaves the member rejected, so the form and its referral card are still
        // there afterwards. An accepted request would put the review card on the page instead.
        t.tools.refuseRequest = ToolsRoutes::Refusal{409, u"This account is already registered."_s};
        t.open(u"/app/account"_s, {}, QJsonObject{{u"id"_s, u"m1"_s}, {u"status"_s, u"rejected"_s}});
        const auto card = [&t] { return t.find<BrokerReferralCard>(u"broker-referral-card"_s); };
        QTRY_VERIFY_WITH_TIMEOUT(card() && card()->copyButton(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(t.page->nameField()->text(), u"Dara"_s, kWait);
        QTest::mouseClick(card()->copyButton(), Qt::LeftButton);
        QTRY_COMPARE(card()->status(), BrokerReferralCard::kCopied);
        t.page->loginField()->setText(u"7730118"_s);
        t.page->serverPicker()->setText(u"Exness-MT5Real8"_s);
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>(u"account-request"_s) && t.find<QPushButton>(u"account-request"_s)->isEnabled(), kWait);
        t.find<QPushButton>(u"account-request"_s)->click();
        // Catches the page while the request is still out: the form has been rebuilt with the card
        // disabled, and the status set by the copy must have outlived that.
        QTRY_VERIFY_WITH_TIMEOUT(t.page->busy() && card() && !card()->cardEnabled(), kWait);
        QCOMPARE(card()->status(), BrokerReferralCard::kCopied);
        QTRY_VERIFY_WITH_TIMEOUT(t.idle() && t.posts(u"/api/account"_s).size() == 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(card() && card()->cardEnabled(), kWait);
        QCOMPARE(card()->status(), BrokerReferralCard::kCopied);
        QCOMPARE(card()->copyButton()->text(), u"Copied"_s);
    }

    void aRegistrationWhoseOutcomeIsUnknownWaitsForACheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("unconfirmed");
        // A 409 tells that the request was turned down, so the member may simply submit again.
        // After a 502 the server may or may not have stored it, and a second submission could
        // register the account twice.
        QTest::newRow("a clear refusal") << 409 << false;
        QTest::newRow("a server error") << 502 << true;
    }
    void aRegistrationWhoseOutcomeIsUnknownWaitsForACheck()
    {
        QFETCH(int, status);
        QFETCH(bool, unconfirmed);
        ToolsFixture t;
        t.accounts.member = QJsonObject();
        t.f.server.route(u"GET"_s, u"/api/account"_s, DoubleReply::json(QJsonObject{{u"member"_s, QJsonObject()}}));
        t.tools.refuseRequest = ToolsRoutes::Refusal{status, u"This account is already registered."_s};
        NativeTools::Options options;
        options.registration = true;
        t.open(u"/app/account"_s, options, QJsonObject{{u"id"_s, u"m1"_s}});
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>(u"account-request"_s), kWait);
        t.page->nameField()->setText(u"Dara"_s);
        t.page->loginField()->setText(u"7730118"_s);
        t.page->serverPicker()->setText(kServer);
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>(u"account-request"_s) && t.find<QPushButton>(u"account-request"_s)->isEnabled(), kWait);
        t.find<QPushButton>(u"account-request"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.idle() && t.posts(u"/api/account"_s).size() == 1, kWait);
        QCOMPARE(t.page->submissionUnconfirmed(), unconfirmed);
        QCOMPARE(t.page->notice(), unconfirmed ? u"The submission result could not be confirmed. Check your referral status before submitting again."_s
                                               : u"This account is already registered."_s);
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>(u"account-request"_s), kWait);
        QCOMPARE(t.find<QPushButton>(u"account-request"_s)->isEnabled(), !unconfirmed);
        QCOMPARE(bool(t.find<QPushButton>(u"account-check-submission"_s)), unconfirmed);
        if (unconfirmed) {
            // Every further request is refused until a check succeeds.
            RunningTask refused(finished(t.page->action(u"/api/account"_s, QJsonObject{{u"name"_s, u"X"_s}}, {})));
            QVERIFY(refused.finish(kWait));
            QCOMPARE(t.posts(u"/api/account"_s).size(), 1);
            // The server still answers with an empty member here, so lifting the block takes a
            // check that gets through, not a referral that is found.
            t.find<QPushButton>(u"account-check-submission"_s)->click();
            QTRY_VERIFY_WITH_TIMEOUT(!t.page->submissionUnconfirmed(), kWait);
            QVERIFY(t.page->notice().isEmpty());
        }
    }

    void membershipCardsShowThePlansWithALivePrice()
    {
        ToolsFixture t;
        const QJsonObject starter{{u"id"_s, u"starter"_s}, {u"name"_s, u"Dez Starter"_s}, {u"price_cents"_s, 2990},
                                  {u"slots"_s, 1}, {u"published"_s, true}};
        // Not published, so it must get no card even though the server lists it; that is why
        // exactly one card is expected below.
        const QJsonObject hidden{{u"id"_s, u"old"_s}, {u"name"_s, u"Old"_s}, {u"price_cents"_s, 990}, {u"published"_s, false}};
        // The test server needs the plan here too, as the card's price isn't taken from the
        // billing answer but asked for with a quote request.
        t.tools.plans.insert(u"starter"_s, starter);
        t.f.server.route(u"GET"_s, u"/api/billing"_s,
                         DoubleReply::json(QJsonObject{{u"plans"_s, QJsonArray{starter, hidden}},
                                                       {u"access"_s, QJsonObject{{u"active"_s, false}}}}));
        t.open(u"/app/billing"_s);
        QTRY_COMPARE_WITH_TIMEOUT(t.page->findChildren<MembershipPlanCard *>().size(), 1, kWait);
        // The desktop page sums the membership up in its three summaries.
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QWidget>(u"billing-current"_s), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(t.textOf(u"price-amount"_s), u"$29.90"_s, kWait);
        QCOMPARE(t.posts(u"/api/billing"_s).last(),
                 (QJsonObject{{u"action"_s, u"quote"_s}, {u"kind"_s, u"subscription"_s}, {u"planId"_s, u"starter"_s},
                              {u"months"_s, 1}, {u"quantity"_s, 1}}));
        auto *card = t.page->findChild<MembershipPlanCard *>();
        card->termField()->setCurrentIndex(2);
        // As with the trading servers, setting the index alone doesn't count as the member's
        // choice. Index 2 is the 12-month term: 12 times 2990 cents is 35880, 15 % of that is
        // 5382, and 30498 remain, shown as $304.98 with $53.82 saved.
        Q_EMIT card->termField()->activated(2);
        QTRY_COMPARE_WITH_TIMEOUT(t.textOf(u"price-amount"_s), u"$304.98"_s, kWait); // 12 months less 15 %
        QTRY_COMPARE_WITH_TIMEOUT(t.textOf(u"price-savings"_s), u"Includes $53.82 term savings"_s, kWait);

        // A poll that brings the same plans asks no price again.
        const int quotes = t.posts(u"/api/billing"_s).size();
        const int reads = t.gets(u"/api/billing"_s);
        t.page->tick();
        QTRY_VERIFY_WITH_TIMEOUT(t.gets(u"/api/billing"_s) > reads && t.idle(), kWait);
        QVERIFY(t.f.laterReadAnswered()); // a price asked after the poll has arrived
        QCOMPARE(t.posts(u"/api/billing"_s).size(), quotes);
        // The chosen term has to survive the poll as well; a card reset to one month would show
        // $29.90 again.
        QCOMPARE(t.textOf(u"price-amount"_s), u"$304.98"_s);
    }

    void theRouterOpensTheToolsPageWithThePathComponent()
    {
        ToolsFixture t;
        t.f.store->signIn(QJsonObject{{u"id"_s, u"m1"_s}, {u"status"_s, u"approved"_s}}, kAccount);
        // Has to come before openWorkspace(), which finds the Tools page through the screens
        // registered here.
        installWorkspaceScreens();
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *stack = new DezPageStack;
        auto *root = new QWidget;
        stack->setRoot(root);
        column->addWidget(stack);
        window.resize(1100, 900);
        window.show();
        RunningTask opened(openWorkspace(root, t.f.store.get(), u"MT5 Connection"_s, u"/app/automation#mt5-password"_s));
        // The page on top may be the Tools page itself or a page that contains it, so both are
        // tried. Null until the push has happened, which lets the wait below poll it.
        const auto shown = [stack]() -> NativeTools * {
            QWidget *top = stack->topPage();
            if (!top)
                return nullptr;
            auto *tools = qobject_cast<NativeTools *>(top);
            return tools ? tools : top->findChild<NativeTools *>();
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), kWait);
        NativeTools *tools = shown();
        // NativeTools keeps the path it is given, so the fragment must have been cut off before
        // the page was made.
        QCOMPARE(tools->path(), u"/app/automation"_s);
        QTRY_VERIFY_WITH_TIMEOUT(tools->findChild<QWidget *>(u"tools-connection"_s), kWait);
        // Pushed outside the shell, it brings its own app bar with the way back.
        QVERIFY(tools->findChild<QWidget *>(u"tools-back"_s));
        stack->pop();
        // The task of openWorkspace() lasts as long as the page it pushed, so it can finish only
        // after the pop.
        QVERIFY(opened.finish(kWait));
    }
};

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
DEZ_TEST_MAIN(NativeToolsTest)
#include "native_tools_test.moc"
