/*
 * Opens the Tressane page against a server double and checks what it reads, posts and shows. Each
 * test builds a Page, which fills the routes and signs the store in, then opens the widget on it.
 * A test changes what the server says with answer() or routeOnce() and waits for the page through
 * the QTRY macros. An edited answer shows up only with a later read, so the order of edits, clicks
 * and waits matters. Posts that reached the Tressane routes are found in tressane.actions and
 * tressane.configures, which is how a test proves that nothing was sent.
 */
#include "kelvaro_workspace/ui/bots/tressane_workspace.h"

#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/tressane/tressane_events.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/tools/original_flow_actions.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/tressane_routes.h"
#include "testing/run_task.h"
#include "testing/rebuild_keeps.h"
#include "testing/test_main.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QtTest>

#include <functional>
#include <memory>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
const QString kAccount = u"acc-1"_s;
const QString kPath = u"/api/tressane"_s;

// A signed-in member whose account has a saved paused Tressane configuration, ready to start.
struct Page {
    // The order of these members matters: the routes below are built on this fixture's server, and
    // the Tressane routes on the two before them.
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    DocumentRoutes documents{f.server};
    TressaneRoutes tressane{f.server, accounts, documents};
    // Declared after the store fixture and therefore destroyed before it, taking the page, its
    // child, along while the store still exists.
    QWidget host;
    // Null until open(); owned by host.
    TressaneWorkspace *page = nullptr;

    // The edit runs after the baseline answer, so it wins: Page(enabled) first writes enabled as
    // false and then as true. With configured false, both accounts are passed on that way.
    explicit Page(const std::function<void(QJsonObject &)> &edit = {}, bool configured = true)
    {
        accounts.sessionCookie.clear(); // the store signs its requests in its own way
        accounts.addAccount(kAccount, u"5001"_s, u"Kel-Live"_s);
        accounts.addAccount(u"acc-2"_s, u"5002"_s, u"Kel-Live"_s);
        documents.set(u"preferences"_s, 4, TressaneRoutes::savedStrategy());
        tressane.addSettings(kAccount, configured);
        tressane.addSettings(u"acc-2"_s, configured);
        // Touches acc-1 alone, since answer() edits kAccount; acc-2 keeps the status its routes
        // gave it.
        answer([](QJsonObject &a) {
            a.insert(u"engineInstalled"_s, true);
            a.insert(u"ready"_s, true);
            a.insert(u"releaseApproved"_s, true);
            a.insert(u"enabled"_s, false);
            a.insert(u"pending"_s, false);
        });
        if (edit)
            answer(edit);
        // Signing in comes last, so the store finds accounts, documents and status already in
        // place.
        f.signIn(kAccount);
    }
    // value() hands out a copy of the JSON object, so the edited copy has to be inserted again to
    // take effect. Keys the edit does not touch keep their values, which lets several edits build
    // on each other.
    void answer(const std::function<void(QJsonObject &)> &edit)
    {
        QJsonObject a = accounts.tressane.value(kAccount);
        edit(a);
        accounts.tressane.insert(kAccount, a);
    }
    // Must run before any helper that uses page. Passing false opens the page inactive, to be
    // woken later with setActive().
    void open(bool active = true)
    {
        page = new TressaneWorkspace(f.store.get(), TressaneWorkspace::Options{active, true}, &host);
        host.resize(1200, 900);
        host.show();
    }
    // Waits for a first status only. Once the page holds one this returns at once, so a later read
    // has to be awaited by its count or its effect.
    void read() const { QTRY_VERIFY(page->status().has_value()); }
    int reads() const { return f.sent(kPath); }
    // Fields are found by object name, and an unknown name gives null.
    SettingField *field(const QString &key) const { return page->findChild<SettingField *>(key); }
    // Types as a member would, key by key, so the line edit reports user edits, which setText()
    // would not do. Selecting everything first makes the text replace the old value. An empty text
    // sends no key and so leaves the field as it was; clear() is needed for that.
    void type(const QString &key, const QString &text) const
    {
        QLineEdit *input = field(key)->input();
        input->selectAll();
        QTest::keyClicks(input, text);
    }
    void save() const { page->findChild<QPushButton *>(u"tressane-save-settings"_s)->click(); }
};

// A button's label as it reads on screen ("&&" draws one "&").
QString shown(const QPushButton *button)
{
    // Button texts double the ampersand because a single one marks a shortcut: "Review && start"
    // becomes "Review & start". The replacement works on a copy, and the button keeps its text.
    return QString(button->text()).replace(u"&&"_s, u"&"_s);
}

// An edit for Page's constructor, for tests that need an account whose engine is already trading.
void enabled(QJsonObject &a)
{
    a.insert(u"enabled"_s, true);
}

// Plays the workspace's review: it counts the call and ends without sending a start. The coroutine
// keeps only the pointer, so the counter has to outlive the task.
QCoro::Task<> countedReview(int *reviews)
{
    ++*reviews;
    co_return;
}
} // namespace

// QtTest runs the private slots as tests. It treats init() and names ending in _data specially, so
// a new slot with such a name would not run as a test of its own.
class TressaneWorkspaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and every data row. The lifecycle object is shared by the whole
    // process, so a state left by one test would otherwise reach the next.
    void init() { AppLifecycle::instance().reset(); }

    void anInactivePageReadsNothingUntilItIsActive()
    {
        Page x;
        x.open(false);
        QCOMPARE(x.page->stateLine()->text(), u"Checking strategy status…"_s);
        // An inactive page plans no poll at all, so the interval is empty, not just long.
        QCOMPARE(x.page->pollInterval(), std::nullopt);
        x.page->setActive(true);
        x.read();
        QCOMPARE(x.reads(), 1);
        QCOMPARE(x.page->pollInterval(), std::optional<int>(30000));
        QCOMPARE(x.page->stateLine()->text(), u"Paused"_s);
        // The accepted status is also readable by the rest of the app through the store. The login
        // is the one addAccount() gave acc-1.
        QCOMPARE(x.f.store->resource(u"tressane:acc-1"_s)->data()->value(u"login"_s), QJsonValue(u"5001"_s));
    }

    // The account is enabled, so a pause would have something to act on. Preview starts before the
    // page opens, so that even the first read would count as a failure.
    void theSampleWorkspaceNeitherReadsNorSends()
    {
        Page x(enabled);
        x.f.store->startPreview();
        x.open();
        // runTask() sees both calls through, so the zero counts below are not merely taken too
        // early.
        runTask(x.page->load());
        runTask(x.page->act(u"pause"_s));
        QCOMPARE(x.reads(), 0);
        QCOMPARE(x.page->pollInterval(), std::nullopt);
        QVERIFY(!x.page->events()->subscribed());
        QVERIFY(x.tressane.actions.isEmpty());
        QCOMPARE(x.page->stateLine()->text(), u"Checking strategy status…"_s);
    }

    void readsAskedForDuringOneInFlightFoldIntoOne()
    {
        Page x;
        // The held reply keeps the first read in flight until releaseAll(), which gives the two
        // load() calls a read to run into.
        x.f.server.routeOnce(u"GET"_s, kPath, DoubleReply::json(x.accounts.tressaneAnswer(kAccount)).date(deviceNow()).held());
        x.open();
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        runTask(x.page->load());
        runTask(x.page->load());
        QCOMPARE(x.reads(), 1);
        x.f.server.releaseAll();
        // Three reads were asked for and two are sent: the held one, and a single follow-up for
        // both calls made meanwhile.
        QTRY_COMPARE(x.reads(), 2);
        QTRY_VERIFY(!x.page->loading());
        // Checked again once loading has ended, because a third read could only show up after the
        // second.
        QCOMPARE(x.reads(), 2);
    }

    void aPauseThatMayHaveLandedIsFollowedUntilTheEngineShowsIt()
    {
        Page x(enabled);
        x.open();
        x.read();
        QCOMPARE(shown(x.page->mainButton()), u"Pause new entries"_s);
        // A 503 does not tell whether the pause took effect. The page must therefore neither claim
        // success nor offer the button again, and it keeps the revision it is waiting on.
        x.f.server.routeOnce(u"POST"_s, kPath, DoubleReply::json(QJsonObject{{u"error"_s, u"Service unavailable"_s}}, 503).date(deviceNow()));
        x.page->mainButton()->click();
        QTRY_VERIFY(!x.page->busy() && x.page->error().has_value());
        QVERIFY(x.page->pendingPauseRevision().has_value());
        QCOMPARE(x.page->pauseNotice(), u"Pause is not confirmed. Refresh status; no automatic retry was sent."_s);
        QVERIFY(!x.page->mainButton()->isEnabled());
        QCOMPARE(x.page->pollInterval(), std::optional<int>(1000));
        // The engine applied the pause after all.
        x.answer([](QJsonObject &a) {
            // The pause counts as shown when the engine's own status agrees: with revision 7 the
            // answer moves to 8, the nested status also says 8, and entries are off in both
            // places.
            const qint64 next = a.value(u"revision"_s).toInteger() + 1;
            a.insert(u"revision"_s, next);
            a.insert(u"enabled"_s, false);
            a.insert(u"status"_s, QJsonObject{{u"revision"_s, next}, {u"entriesEnabled"_s, false}});
        });
        // The test asks for no read here; the page has to notice the change by itself.
        QTRY_COMPARE(x.page->pauseNotice(), u"New entries paused. Existing positions remain managed."_s);
        QVERIFY(!x.page->pendingPauseRevision());
        QCOMPARE(shown(x.page->mainButton()), u"Review & start"_s);
        QVERIFY(x.page->mainButton()->isEnabled());
        QCOMPARE(x.tressane.actions.size(), 0); // the double never saw the failed pause; nothing was resent
    }

    // Twenty quick reads that never show a pause whose answer was lost do not free the button:
    // the page goes on waiting, reading every 30 seconds, until a read shows the pause.
    void aLostPauseIsAwaitedPastTheFastReads()
    {
        Page x(enabled);
        x.open();
        x.read();
        x.f.server.routeOnce(u"POST"_s, kPath, DoubleReply::json(QJsonObject{{u"error"_s, u"Service unavailable"_s}}, 503).date(deviceNow()));
        x.page->mainButton()->click();
        QTRY_VERIFY(!x.page->busy() && x.page->pendingPauseRevision().has_value());
        // Fires the poll timer by name, since timeout is a private signal that outside code cannot
        // emit, and the cast is needed because the page exposes the timer as const. Waiting for a
        // higher count as well as for loading to end keeps the check from passing before the read
        // has even left.
        const auto poll = [&x] {
            const int before = x.reads();
            QMetaObject::invokeMethod(const_cast<QTimer *>(&x.page->pollTimer()), "timeout");
            QTRY_VERIFY(x.reads() > before && !x.page->loading());
        };
        // The loop normally ends when the interval leaves one second, after the 20 quick reads.
        // The limit of 25 leaves room for those and still ends the test if the interval never
        // changes. The timer may also fire by itself, so the number of rounds is not checked.
        for (int fast = 0; fast < 25 && x.page->pollInterval() == std::optional<int>(1000); ++fast)
            poll();
        QCOMPARE(x.page->pollInterval(), std::optional<int>(30000));
        QVERIFY(x.page->pendingPauseRevision().has_value());
        QCOMPARE(shown(x.page->mainButton()), u"Pause new entries"_s);
        QVERIFY(!x.page->mainButton()->isEnabled());
        QVERIFY(x.tressane.actions.isEmpty()); // nothing was sent again by itself

        x.answer([](QJsonObject &a) {
            const qint64 next = a.value(u"revision"_s).toInteger() + 1;
            a.insert(u"revision"_s, next);
            a.insert(u"enabled"_s, false);
            a.insert(u"status"_s, QJsonObject{{u"revision"_s, next}, {u"entriesEnabled"_s, false}});
        });
        // At 30 seconds the next poll lies beyond the default QTRY timeout, so it is fired by
        // hand.
        poll();
        QCOMPARE(x.page->pauseNotice(), u"New entries paused. Existing positions remain managed."_s);
        QVERIFY(!x.page->pendingPauseRevision());
        QCOMPARE(shown(x.page->mainButton()), u"Review & start"_s);
        QVERIFY(x.page->mainButton()->isEnabled());
    }

    // A pause that was never sent cannot have landed. Unlike after a lost answer, no revision is
    // kept pending and the button stays usable.
    void aPauseThatNeverLeftCanBeSentAgain()
    {
        Page x(enabled);
        // A status whose revision is no whole number makes no body the server reads: nothing leaves.
        x.answer([](QJsonObject &a) { a.insert(u"revision"_s, 2.5); });
        x.open();
        x.read();
        QVERIFY(x.page->mainButton()->isEnabled());
        x.page->mainButton()->click();
        QTRY_VERIFY(!x.page->busy() && x.page->error().has_value());
        QVERIFY(x.tressane.actions.isEmpty());
        QVERIFY(!x.page->pendingPauseRevision());
        QVERIFY(x.page->mainButton()->isEnabled());
    }

    void aRefusedPauseCanBeSentAgain()
    {
        Page x(enabled);
        x.open();
        x.read();
        // Another session moved the revision on: the server refuses the pause as stale.
        x.answer([](QJsonObject &a) { a.insert(u"revision"_s, a.value(u"revision"_s).toInteger() + 5); });
        // The page still holds the old revision, five behind the server's, because nothing has
        // made it read again.
        x.page->mainButton()->click();
        QTRY_VERIFY(!x.page->busy() && x.page->error().has_value());
        // A refusal is a definite answer: the pause did not happen, so there is nothing to wait
        // for.
        QVERIFY(!x.page->pendingPauseRevision());
        QVERIFY(x.page->mainButton()->isEnabled());
        QCOMPARE(shown(x.page->mainButton()), u"Pause new entries"_s);
        // The double records a post before refusing it, so the stale pause is found here although
        // it changed nothing.
        const QJsonObject sent = x.tressane.actions.first();
        // QJsonObject returns its keys sorted, so this checks which keys a pause carries, not the
        // order they are sent in. There is no confirm, strategyRevision or config among them.
        QCOMPARE(sent.keys(), (QStringList{u"action"_s, u"login"_s, u"revision"_s, u"server"_s}));
    }

    void anAnswerForAnotherServerIsNotTaken()
    {
        // The confirming state is what brings the retry button into view.
        Page x([](QJsonObject &a) { a.insert(u"connectionState"_s, u"confirming"_s); });
        x.open();
        x.read();
        const auto *retry = x.page->findChild<QPushButton *>(u"tressane-retry"_s);
        QVERIFY(retry->isVisibleTo(x.page));
        const QJsonObject before = *x.page->status();
        // The login matches this account but the server is not Kel-Live. Both have to match, since
        // a login number alone does not identify an account. The route serves one post, so the
        // second retry below reaches the normal routes.
        x.f.server.routeOnce(u"POST"_s, kPath,
                             DoubleReply::json(QJsonObject{{u"login"_s, u"5001"_s}, {u"server"_s, u"Other-Live"_s}}).date(deviceNow()));
        runTask(x.page->act(u"retry-confirmation"_s));
        QCOMPARE(x.page->error(), u"The account result could not be confirmed. Refresh its status."_s);
        QCOMPARE(x.page->status()->value(u"server"_s), before.value(u"server"_s));
        QVERIFY(!x.page->retryNotice());
        // The same request answered for this account is taken.
        runTask(x.page->act(u"retry-confirmation"_s));
        QCOMPARE(x.page->retryNotice(),
                 u"Confirmation retry requested. Waiting for this account’s Bot acknowledgement."_s);
        const QJsonObject sent = x.tressane.actions.last();
        QCOMPARE(sent.value(u"confirm"_s), QJsonValue(false));
        QVERIFY(sent.contains(u"strategyRevision"_s));
    }

    void startGoesThroughTheWorkspaceReview()
    {
        Page x;
        int reviews = 0;
        // Only the middle action, the review, is given. It is installed on the page's parent
        // before the page opens.
        OriginalFlowActions::install(&x.host, {{}, [&reviews] { return countedReview(&reviews); }, {}});
        x.open();
        x.read();
        QCOMPARE(shown(x.page->mainButton()), u"Review & start"_s);
        QVERIFY(x.page->mainButton()->isEnabled());
        const int before = x.reads();
        x.page->mainButton()->click();
        QTRY_COMPARE(reviews, 1);
        // The page reads once more after the review ends, since the review does not hand back a
        // status.
        QTRY_COMPARE(x.reads(), before + 1);
        // The page itself must never post a start; that is left to the review, which here sends
        // nothing.
        QVERIFY(x.tressane.actions.isEmpty());
    }

    // No actions are installed on the host, so there is no review to go through. The start has to
    // end in an error and not fall back to a direct post.
    void startOutsideTheWorkspaceSendsNothing()
    {
        Page x;
        x.open();
        x.read();
        runTask(x.page->act(u"start"_s));
        QVERIFY(x.page->error().has_value());
        QVERIFY(x.tressane.actions.isEmpty());
    }

    void anotherAccountStartsAFreshPage()
    {
        Page x(enabled);
        x.open();
        x.read();
        QCOMPARE(x.page->stateLine()->text(), u"Auto trading on"_s);
        x.f.store->setAccount(u"acc-2"_s);
        // Compared without waiting, so the old account's status must be gone as soon as the
        // account changes. That also makes the read() below wait for acc-2's own status and not
        // return on the old one.
        QCOMPARE(x.page->stateLine()->text(), u"Checking strategy status…"_s);
        x.read();
        QCOMPARE(x.page->status()->value(u"login"_s), QJsonValue(u"5002"_s));
    }

    void savingChecksTheFormAndSendsThePausedConfiguration()
    {
        Page x;
        x.open();
        x.read();
        // The form holds the saved configuration.
        QCOMPARE(x.field(u"tressane-risk"_s)->text(), u"0.5"_s);
        QCOMPARE(x.field(u"tressane-daily"_s)->text(), u"2"_s);
        QCOMPARE(x.field(u"tressane-symbol"_s)->text(), u"XAUUSD.m"_s);

        // An empty spread behind the closed Advanced section opens it.
        auto *advanced = x.page->findChild<DezExpansionTile *>(u"tressane-advanced"_s);
        QVERIFY(!advanced->isExpanded());
        // clear() is used because type() with an empty text would leave the old value standing.
        x.field(u"tressane-max-spread"_s)->input()->clear();
        x.type(u"tressane-deviation"_s, u"twenty"_s);
        x.save();
        // Both faulty fields sit in the closed section, so their messages would go unseen if
        // saving did not open it.
        QVERIFY(advanced->isExpanded());
        QCOMPARE(x.field(u"tressane-max-spread"_s)->message(), u"Enter a valid value"_s);
        QCOMPARE(x.field(u"tressane-deviation"_s)->message(), u"Enter a valid value"_s);
        QVERIFY(x.tressane.configures.isEmpty());

        x.type(u"tressane-max-spread"_s, u"350"_s);
        x.type(u"tressane-deviation"_s, u"30"_s);
        x.type(u"tressane-risk"_s, u"0.75"_s);
        x.save();
        QTRY_COMPARE(x.page->savedNotice(), u"Settings saved. Start Tressane when you are ready."_s);
        QCOMPARE(x.tressane.configures.size(), 1);
        const QJsonObject config = x.tressane.configures.first().value(u"config"_s).toObject();
        QCOMPARE(config.value(u"liveRiskValue"_s).toDouble(), 0.75);
        QCOMPARE(config.value(u"maxSpreadPoints"_s).toDouble(), 350.0);
        QCOMPARE(config.value(u"deviationPoints"_s), QJsonValue(30));
        QCOMPARE(config.value(u"symbol"_s), QJsonValue(u"XAUUSD.m"_s));
        QCOMPARE(x.field(u"tressane-risk"_s)->text(), u"0.75"_s); // refilled from the saved answer

        // Editing after a save takes the notice away; a poll leaves what is typed.
        x.type(u"tressane-daily"_s, u"3"_s);
        QVERIFY(!x.page->savedNotice());
        runTask(x.page->load());
        QCOMPARE(x.field(u"tressane-daily"_s)->text(), u"3"_s);
    }

    // The server reads the action body's keys, and the configuration's, in order; a deviation
    // is a real number like the other figures.
    void theSavedConfigurationLeavesInItsOrder()
    {
        Page x;
        x.open();
        x.read();
        x.type(u"tressane-deviation"_s, u"20.5"_s);
        x.save();
        QTRY_COMPARE(x.tressane.configures.size(), 1);
        // The order is read from the raw request body, since the parsed objects in configures sort
        // their keys.
        QList<LoggedRequest> posts = x.f.server.requests(kPath);
        // The page's status reads use the same path and have to be taken out before the posts are
        // counted.
        posts.removeIf([](const LoggedRequest &r) { return r.method != u"POST"; });
        QCOMPARE(posts.size(), 1);
        const JsonKeyOrder sent = JsonKeyOrder::read(posts.first().body);
        // An empty path names the top level of the body, and "/config" the object inside it.
        QCOMPARE(sent.keys(QString()), (QStringList{u"action"_s, u"login"_s, u"server"_s, u"revision"_s, u"confirm"_s,
                                                    u"strategyRevision"_s, u"config"_s}));
        QCOMPARE(sent.keys(u"/config"_s),
                 (QStringList{u"accountCurrency"_s, u"login"_s, u"server"_s, u"symbol"_s, u"liveRiskMode"_s,
                              u"liveRiskValue"_s, u"dailyLoss"_s, u"dailyLossMode"_s, u"maxSpreadPoints"_s,
                              u"deviationPoints"_s, u"maxDriftR"_s, u"commissionPerLot"_s}));
        // The half must survive: 20.5 may not be rounded or cut to a whole number on its way.
        QCOMPARE(x.tressane.configures.first().value(u"config"_s).toObject().value(u"deviationPoints"_s), QJsonValue(20.5));
    }

    // The page updates in place: each poll, push and choice of a unit leaves the member's sections,
    // field and scroll as they were.
    void whatTheMemberHeldSurvivesEveryUpdate()
    {
        Page x;
        x.open();
        x.read();
        x.host.resize(1100, 600);
        QTRY_VERIFY(!x.page->busy());
        RebuildKeeps keeps;
        keeps.screen = x.page;
        keeps.field = u"tressane-risk:input"_s;
        keeps.rebuilds = {
            {u"the daily limit's unit"_s, [&x] { x.page->findChild<QToolButton *>(u"tressane-daily-unit-amount"_s)->click(); }},
            {u"a poll's answer"_s,
             [&x] {
                 // The count is taken before the load starts. Without it the wait could be met by
                 // the idle page before the read was sent.
                 const int before = x.reads();
                 startDetached(x.page->load());
                 QTRY_VERIFY(x.reads() > before && !x.page->busy());
             }},
        };
        checkRebuildKeeps(keeps);
    }

    void editSettingsBringsTheFormIntoView_data()
    {
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("gliding") << false;
        QTest::newRow("reduced motion: at once") << true;
    }

    void editSettingsBringsTheFormIntoView()
    {
        QFETCH(bool, reducedMotion);
        const PlatformAccessibility before = platformAccessibility();
        // The setting holds for the whole process, and a failed check returns early from the test,
        // so the guard puts it back on every way out.
        auto restore = qScopeGuard([before] { setPlatformAccessibility(before); });
        PlatformAccessibility asked = before;
        asked.reducedMotion = reducedMotion;
        // Set before the page is built, so the page meets the chosen setting from the start.
        setPlatformAccessibility(asked);
        Page x;
        x.open();
        // Small enough that the form lies below the visible part; otherwise there would be nothing
        // to scroll to.
        x.host.resize(700, 500);
        x.read();
        auto *scroll = x.page->findChild<QScrollArea *>();
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        x.page->findChild<QPushButton *>(u"tressane-edit-settings"_s)->click();
        // With reduced motion the view must have moved by the time click() returns, so there is no
        // waiting. A glide needs the event loop to run, which QTRY_VERIFY provides.
        if (reducedMotion)
            QVERIFY(scroll->verticalScrollBar()->value() > 0);
        else
            QTRY_VERIFY(scroll->verticalScrollBar()->value() > 0);
    }

    void anEnabledAccountShowsItsSettingsLocked()
    {
        Page x(enabled);
        x.open();
        x.read();
        auto *note = x.page->findChild<DezText *>(u"tressane-settings-locked"_s);
        QVERIFY(note->isVisibleTo(x.page));
        // isVisibleTo() asks whether the field would show if the page did, so the result does not
        // hang on the window itself being on screen.
        QVERIFY(!x.field(u"tressane-risk"_s)->isVisibleTo(x.page));
    }
};

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// after it.
DEZ_TEST_MAIN(TressaneWorkspaceTest)
#include "tressane_workspace_test.moc"
