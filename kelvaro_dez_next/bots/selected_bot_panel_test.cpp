/*
 * Drives a real SelectedBotPanel against a server double and checks what it shows, which requests
 * it sends and which widgets it keeps. Each test builds a Desk, which sets up the server's answers
 * first, then signs a store in, then opens a panel over that store. Answers arrive through the
 * event loop, so tests wait with QTRY macros for a state before they assert details that depend on
 * it. Timer reads are triggered by hand instead of waiting out the interval. The application
 * lifecycle is shared by the whole process and is reset around every test.
 */
#include "kelvaro_dez_next/bots/selected_bot_panel.h"

#include "kelvaro_workspace/core/bots/bot_suite_status.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/bots/bot_power_pill.h"
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/automation_fixture.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/screen_place.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kAccount = AutomationFixture::kAccount;

// Raises the timer's own signal by name, so the connected read starts now and not after 1 or 15
// seconds. The timer itself is neither stopped nor restarted by this; a new interval seen
// afterwards was set by the panel. The cast is needed because the panel hands its timer out as
// const.
void fire(const QTimer &timer)
{
    QMetaObject::invokeMethod(const_cast<QTimer *>(&timer), "timeout");
}

// What a notice posted is done: widgets shown by their new layouts, the old ones deleted.
void settle()
{
    QCoreApplication::sendPostedEvents();
    // A plain sendPostedEvents() leaves deleteLater() requests queued when called from the same
    // event loop level, so they are asked for by type. Without this a replaced widget would still
    // be found among the panel's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Takes the store by value so that the coroutine frame holds its own reference. A null store gives
// a finished task with a null result, which stands for a lease that has nothing to give.
QCoro::Task<std::shared_ptr<DezStore>> handOut(std::shared_ptr<DezStore> store)
{
    co_return store;
}

// A member of the server double whose account "acc-1" has a Bot suite selecting `selected`, and
// the workspace store of that account.
struct Desk {
    // Members are destroyed in reverse order: the panel goes first, then the store, then the
    // fixture. The panel holds a raw pointer to the fixture's control API, so `panel` has to stay
    // declared after `f`.
    AutomationFixture f;
    std::shared_ptr<TestStore> store;
    QStringList routes;
    std::unique_ptr<SelectedBotPanel> panel;

    // The defaults give a Tressane suite with entries paused. Whatever a test needs from the
    // server is chosen here, before any panel can send its first read.
    explicit Desk(const QString &selected = QStringLiteral("tressane"), bool entriesOn = false, bool suite = true)
        : f(selected == u"tressane")
    {
        f.accounts->sessionCookie.clear(); // the store signs its requests in its own way
        // With `suite` false the account has no suite entry at all, the case in which the panel
        // offers the set-up.
        if (suite)
            f.bots->addSuite(QJsonObject{{QStringLiteral("accountId"), kAccount},
                                         {QStringLiteral("engineId"), TressaneRoutes::engineId(kAccount)},
                                         {QStringLiteral("selected"), selected},
                                         {QStringLiteral("mode"), QStringLiteral("paused")},
                                         {QStringLiteral("pending"), false}});
        if (entriesOn)
            f.editAnswer([](QJsonObject &a) {
                // The engine's status repeats the revision of the very answer being edited, so
                // both always agree: an answer with revision 7 gets a status of revision 7 with
                // entries on.
                const qint64 revision = a.value(u"revision").toInteger();
                a.insert(QStringLiteral("enabled"), true);
                a.insert(QStringLiteral("pending"), false);
                a.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), revision},
                                                               {QStringLiteral("entriesEnabled"), true}});
            });
        DezApiOptions options;
        options.origin = f.server.origin();
        auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                            std::move(options));
        store = std::make_shared<TestStore>(std::move(api), std::make_shared<MemoryDevicePreferences>(),
                                            std::make_shared<NoResearchCache>());
        // Signed in before open(), so the panel finds a ready store for kAccount and needs neither
        // `storeFor` nor `createStore`.
        store->signIn(QJsonObject{{QStringLiteral("id"), f.memberId()}}, kAccount);
    }
    // Inputs for a panel that borrows the Desk's store. Tests change single fields of the result
    // before open(), as the store ownership test does.
    SelectedBotPanel::Inputs inputs(bool compact = false, bool stoppingOnly = false, bool editing = false)
    {
        SelectedBotPanel::Inputs in;
        in.session = f.session;
        in.account = f.account();
        in.accounts = f.catalog;
        in.actionAllowed = [] { return true; };
        // Captures the Desk itself, so a Desk must stay where it was built while a panel made from
        // these inputs lives.
        in.onOpenRoute = [this](const QString &path) { routes << path; };
        in.tressaneControl = f.control.get();
        in.store = store.get();
        in.compact = compact;
        in.stoppingOnly = stoppingOnly;
        in.editing = editing;
        return in;
    }
    // Sizes the panel before showing it, so its first layout already has the width under test: 900
    // for the control beside the title, 500 for the control below it.
    void open(SelectedBotPanel::Inputs in, int width = 900)
    {
        panel = std::make_unique<SelectedBotPanel>(std::move(in));
        panel->resize(width, 300);
        panel->show();
    }
    // Null while no such button exists. Look the button up again after anything that may change
    // the control, as a control of another kind is made anew.
    QPushButton *button(const char *name) const { return panel->findChild<QPushButton *>(QLatin1String(name)); }
    QString text(const char *name) const
    {
        // A missing label reads as an empty string, so comparing with a non-empty text fails
        // cleanly instead of dereferencing null.
        const auto *shown = panel->findChild<DezText *>(QLatin1String(name));
        return shown ? shown->text() : QString();
    }
};
} // namespace

// Each `_data` slot supplies the rows for the slot of the same name, which then runs once per row.
// As the class has Q_OBJECT in a .cpp file, the .moc include at the end is required for it to
// link.
class SelectedBotPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Reset before and after, so a test that hides the application, or fails while it is hidden,
    // can't leave the next panel with its timer off.
    void init() { AppLifecycle::instance().reset(); }
    void cleanup() { AppLifecycle::instance().reset(); }

    void withoutASuiteItOffersTheSetUpAndReadsEvery15Seconds();
    void anotherBotWithALicenceShowsItsPowerControlAndNoTimer();
    void aPauseIsSentOnceAndFollowedUntilTheEngineConfirms_data();
    void aPauseIsSentOnceAndFollowedUntilTheEngineConfirms();
    void theReplacementReviewOffersNoStartOfPausedEntries();
    void editingLocksEveryControlAndANarrowCardStacksIt();
    void onlyAStoreThePanelMadeItselfIsReleased_data();
    void onlyAStoreThePanelMadeItselfIsReleased();
    void noticesKeepEveryWidgetAndAChangeOnlyItsValue_data();
    void noticesKeepEveryWidgetAndAChangeOnlyItsValue();
};

void SelectedBotPanelTest::withoutASuiteItOffersTheSetUpAndReadsEvery15Seconds()
{
    Desk x(QStringLiteral("tressane"), false, false);
    x.open(x.inputs());
    QTRY_VERIFY(x.panel->timer().isActive());
    QCOMPARE(x.panel->timer().interval(), SelectedBotPanel::kReadMs);
    QCOMPARE(x.text("selected-bot-status"), QStringLiteral("Checking selected Bot…"));
    QCOMPARE(x.text("selected-bot-title"), QStringLiteral("Checking selection…"));
    QPushButton *setup = x.button("selected-bot-setup");
    QVERIFY(setup && setup->isEnabled());
    setup->click();
    x.button("selected-bot-settings")->click();
    // Both routes in click order. With no suite there is no selection to name, and the settings
    // button still opens a definite Bot's page.
    QCOMPARE(x.routes, (QStringList{QStringLiteral("/app/setup"), QStringLiteral("/app/bots?bot=dar-udada-ziredo")}));
    // Hidden, nothing is armed; back on screen it reads at once and arms the next read.
    AppLifecycle::instance().notify(AppLifecycleState::hidden);
    // Checked without waiting: the panel has to stop its timer within notify() itself.
    QVERIFY(!x.panel->timer().isActive());
    // Earlier reads are already counted, so only a rise above this number proves that resuming
    // caused a read.
    const int before = x.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/bots"));
    AppLifecycle::instance().notify(AppLifecycleState::resumed);
    QTRY_VERIFY(x.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/bots")) > before);
    QTRY_VERIFY(x.panel->timer().isActive());
    QCOMPARE(x.panel->timer().interval(), SelectedBotPanel::kReadMs);
}

void SelectedBotPanelTest::anotherBotWithALicenceShowsItsPowerControlAndNoTimer()
{
    Desk x(QStringLiteral("dar-udada-ziredo"));
    x.open(x.inputs());
    // The cast tells the kind of control: null for a Tressane button or the set-up button, so the
    // wait ends only once the power pill stands.
    QTRY_VERIFY(qobject_cast<BotPowerPill *>(x.panel->control()));
    QTRY_VERIFY(x.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/bots")) >= 1);
    QTRY_VERIFY(!x.panel->timer().isActive());
    QCOMPARE(x.text("selected-bot-title"), QStringLiteral("Dar Udada Ziredo"));
    // The expected wording is computed from the suite the panel holds, so this pins where the
    // status comes from and not its text.
    QCOMPARE(x.text("selected-bot-status"), suiteModuleStatus(*x.panel->suite(), QStringLiteral("dar-udada-ziredo")));
    // No Tressane read for another Bot.
    QCOMPARE(x.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/tressane")), 0);
    x.button("selected-bot-settings")->click();
    QCOMPARE(x.routes, QStringList{QStringLiteral("/app/bots?bot=dar-udada-ziredo")});
}

void SelectedBotPanelTest::aPauseIsSentOnceAndFollowedUntilTheEngineConfirms_data()
{
    // Both rows send the same pause; they differ in whether the engine's report is recent enough
    // to confirm it.
    QTest::addColumn<bool>("engineReports");
    QTest::newRow("confirmed at once") << true;
    QTest::newRow("engine silent") << false;
}

void SelectedBotPanelTest::aPauseIsSentOnceAndFollowedUntilTheEngineConfirms()
{
    QFETCH(bool, engineReports);
    Desk x(QStringLiteral("tressane"), true);
    if (!engineReports)
        x.f.accounts->engineAgeMs = 60000; // its last report is too old to prove the pause
    x.open(x.inputs());
    QTRY_COMPARE(x.panel->tressaneStatus().value(u"enabled"), QJsonValue(true));
    QPushButton *pause = nullptr;
    // The button is looked up on every poll, since the control can be replaced while the first
    // status arrives. The text is part of the condition because the button may exist before the
    // status does.
    QTRY_VERIFY((pause = x.button("selected-bot-tressane")) && pause->text() == u"Pause new entries");
    QVERIFY(pause->isEnabled());
    pause->click();
    // QTRY_VERIFY tests once at once, so this waits for the review only because the click raises
    // the flag before it returns.
    QTRY_VERIFY(!x.panel->reviewLoading());
    QCOMPARE(x.f.posts(), 1);
    QCOMPARE(x.f.bodies().first().value(u"action").toString(), QStringLiteral("pause"));
    // Holds for both rows: a quick read follows even a pause that was confirmed at once.
    QCOMPARE(x.panel->timer().interval(), SelectedBotPanel::kQuickReadMs);
    if (engineReports) {
        QCOMPARE(x.panel->message(), SelectedBotPanel::kPaused);
        QCOMPARE(x.panel->pendingRevision(), std::nullopt);
        // One read a second later checks the confirmed pause with the server, fresh views or not.
        const int botReads = x.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/bots"));
        fire(x.panel->timer());
        QTRY_COMPARE(x.panel->timer().interval(), SelectedBotPanel::kReadMs);
        QCOMPARE(x.f.server.count(QStringLiteral("GET"), QStringLiteral("/api/bots")), botReads + 1);
        QCOMPARE(x.f.posts(), 1);
        return;
    }
    QCOMPARE(x.panel->message(), SelectedBotPanel::kPauseWaiting);
    QVERIFY(x.panel->pendingRevision());
    // While a pause awaits confirmation the button stays disabled, so a second click can't send a
    // second pause.
    QTRY_VERIFY(!x.button("selected-bot-tressane")->isEnabled());
    // Quick reads for 20 cycles in all, the one the pause armed among them, then every 15 seconds;
    // none of them sends anything.
    int quick = 1;
    // The count starts at 1 for the read the pause armed, so 19 firings bring it to 20. Each pass
    // waits for quickReads() to rise before firing again, and the guard ends the loop if the limit
    // is never reached.
    for (int guard = 0; x.panel->quickReads() < SelectedBotPanel::kQuickReads && guard < 60; ++guard) {
        const int before = x.panel->quickReads();
        fire(x.panel->timer());
        QTRY_VERIFY(x.panel->quickReads() > before);
        QCOMPARE(x.panel->timer().interval(), SelectedBotPanel::kQuickReadMs);
        ++quick;
    }
    QCOMPARE(x.panel->quickReads(), SelectedBotPanel::kQuickReads);
    QCOMPARE(quick, SelectedBotPanel::kQuickReads);
    // The firing after the 20th quick read drops the pace from 1000 to 15000 ms, yet the waiting
    // note and the pending revision stay.
    fire(x.panel->timer());
    QTRY_COMPARE(x.panel->timer().interval(), SelectedBotPanel::kReadMs);
    QCOMPARE(x.panel->message(), SelectedBotPanel::kPauseWaiting);
    // The engine reports: the next read confirms the pause and the note goes.
    x.f.accounts->engineAgeMs = 2000;
    fire(x.panel->timer());
    QTRY_COMPARE(x.panel->pendingRevision(), std::nullopt);
    QCOMPARE(x.panel->message(), std::nullopt);
    // Still the single post of the click, after all the reads before and after the confirmation.
    QCOMPARE(x.f.posts(), 1);
}

void SelectedBotPanelTest::theReplacementReviewOffersNoStartOfPausedEntries()
{
    Desk x;
    x.open(x.inputs(false, true));
    QPushButton *control = nullptr;
    // Waits for the key and not for a true value: entries are off here, and "enabled" being
    // present shows that the status has arrived.
    QTRY_VERIFY((control = x.button("selected-bot-tressane")) && x.panel->tressaneStatus().contains(u"enabled"));
    QCOMPARE(control->text(), QStringLiteral("Entries paused"));
    QVERIFY(!control->isEnabled());
    x.button("selected-bot-settings")->click();
    QCOMPARE(x.routes, QStringList{QStringLiteral("/app/bots?bot=tressane")});
}

void SelectedBotPanelTest::editingLocksEveryControlAndANarrowCardStacksIt()
{
    Desk x(QStringLiteral("tressane"), true);
    x.open(x.inputs(false, false, true), 500);
    QPushButton *control = nullptr;
    QTRY_VERIFY((control = x.button("selected-bot-tressane")) && x.panel->tressaneStatus().contains(u"enabled"));
    QVERIFY(!control->isEnabled());
    QCOMPARE(x.text("selected-bot-editing"), SelectedBotPanel::kEditingNote);
    QVERIFY(x.panel->controlUnderTitle());
    // Calls the review directly, past the disabled button, so the refusal has to come from the
    // review's own check. It must refuse before it suspends, as the flag is read right after.
    startDetached(x.panel->tressaneReview());
    QVERIFY(!x.panel->reviewLoading());
    QCOMPARE(x.f.posts(), 0);
    // Edits done: the control takes input again and stands beside the title on a wide card.
    x.panel->setEditing(false);
    x.panel->resize(900, 300);
    QTRY_VERIFY(!x.panel->controlUnderTitle());
    QVERIFY(x.panel->control()->isEnabled());
    QCOMPARE(qobject_cast<QPushButton *>(x.panel->control())->text(), QStringLiteral("Pause new entries"));

    // The header's compact switch over the same store.
    SelectedBotPanel compact(x.inputs(true));
    compact.show();
    BotPowerSwitch *power = nullptr;
    QTRY_VERIFY((power = qobject_cast<BotPowerSwitch *>(compact.control())) && power->on());
    QCOMPARE(power->label(), QStringLiteral("Pause"));
    // The hint may sit in the tool tip or, when that is empty, in the accessible description;
    // either place passes.
    QCOMPARE(power->toolTip().isEmpty() ? power->accessibleDescription() : power->toolTip(),
             QStringLiteral("Review Tressane For Life on 5001"));
}

void SelectedBotPanelTest::onlyAStoreThePanelMadeItselfIsReleased_data()
{
    QTest::addColumn<bool>("leaseGives");
    QTest::newRow("the lease's store") << true;
    QTest::newRow("none from the lease") << false;
}

void SelectedBotPanelTest::onlyAStoreThePanelMadeItselfIsReleased()
{
    QFETCH(bool, leaseGives);
    Desk x;
    SelectedBotPanel::Inputs in = x.inputs();
    // An empty `store` makes the panel ask `storeFor` first and `createStore` only if that gives
    // null.
    in.store = nullptr;
    std::shared_ptr<DezStore> shared = x.store;
    in.storeFor = [shared, leaseGives] { return handOut(leaseGives ? shared : nullptr); };
    // Both sources lead to the same store, so the pointer check is equal for both rows and only
    // ownership tells them apart.
    in.createStore = [shared] { return handOut(shared); };
    x.open(std::move(in));
    QTRY_COMPARE(x.panel->store(), x.store.get());
    QCOMPARE(x.panel->ownsStore(), !leaseGives);
    x.panel.reset();
    // The Desk still holds a reference, so the store can be asked after the panel is gone. A
    // leased store gives ownsStore() false and disposed() false; a created one gives true for
    // both.
    QCOMPARE(x.store->disposed(), !leaseGives);
}

void SelectedBotPanelTest::noticesKeepEveryWidgetAndAChangeOnlyItsValue_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("suite");
    QTest::addColumn<bool>("compact");
    // Two places times three selections make six rows, since the card and the header use different
    // widgets for the same state.
    for (const bool compact : {false, true}) {
        const char *where = compact ? "header" : "card";
        QTest::addRow("Tressane, %s", where) << QStringLiteral("tressane") << true << compact;
        QTest::addRow("another Bot, %s", where) << QStringLiteral("dar-udada-ziredo") << true << compact;
        QTest::addRow("no suite, %s", where) << QStringLiteral("tressane") << false << compact;
    }
}

void SelectedBotPanelTest::noticesKeepEveryWidgetAndAChangeOnlyItsValue()
{
    QFETCH(QString, selected);
    QFETCH(bool, suite);
    QFETCH(bool, compact);
    Desk x(selected, false, suite);
    x.open(x.inputs(compact));
    // All three conditions matter: a snapshot taken during the first read would count that read's
    // own changes as caused by the notices below.
    QTRY_VERIFY(x.panel->store() && !x.panel->reading() && x.store->resource(QStringLiteral("bots"))->data());
    settle();
    // A QPointer turns null when its widget is deleted, so a control made anew fails the later
    // comparisons even if it reuses the old address.
    const QPointer<QWidget> control = x.panel->control();
    QVERIFY(control);

    // The store's notice, and the read of the panel's timer answered with the same data.
    ScreenPlace before = ScreenPlace::of(x.panel.get());
    // Three notices that bring nothing new: a bare change signal, a forced read with equal data,
    // and an editing state that is already false. None may touch a widget.
    Q_EMIT x.store->changed();
    runTask(x.panel->refresh(true));
    x.panel->setEditing(false);
    settle();
    ScreenPlace::Changes changes = ScreenPlace::of(x.panel.get()).since(before);
    QVERIFY2(changes.untouched() && changes.dropped.isEmpty(), qPrintable(changes.sentence()));
    QCOMPARE(x.panel->control(), control.data());

    // The suite confirming a change: the values change, the widgets stay.
    QJsonObject bots = *x.store->resource(QStringLiteral("bots"))->data();
    // Works on a copy; the store sees the change only through updateResource() below.
    QJsonArray suites = bots.value(u"suites").toArray();
    for (QJsonValueRef one : suites) {
        QJsonObject changed = one.toObject();
        changed.insert(QStringLiteral("pending"), true);
        // toObject() returned a copy, so the edited object is written back through the reference
        // into the array. With no suite the loop does nothing and the same data is set again.
        one = changed;
    }
    bots.insert(QStringLiteral("suites"), suites);
    before = ScreenPlace::of(x.panel.get());
    x.store->updateResource(QStringLiteral("bots"), bots);
    settle();
    changes = ScreenPlace::of(x.panel.get()).since(before);
    QVERIFY2(changes.onlyTheValue() && changes.dropped.isEmpty(), qPrintable(changes.sentence()));
    QCOMPARE(x.panel->control(), control.data());
    if (!compact && suite && selected != u"tressane")
        QCOMPARE(x.text("selected-bot-status"), QStringLiteral("Confirming…"));

    // The page editing locks the same control (the keyboard leaves it as it is disabled).
    before = ScreenPlace::of(x.panel.get());
    x.panel->setEditing(true);
    settle();
    changes = ScreenPlace::of(x.panel.get()).since(before);
    // Looser than the checks above: locking may alter state such as enabled or focus, but no
    // widget may be replaced or dropped.
    QVERIFY2(changes.replaced.isEmpty() && changes.dropped.isEmpty(), qPrintable(changes.sentence()));
    QCOMPARE(x.panel->control(), control.data());
    QVERIFY(!control->isEnabled());
    if (!compact)
        QCOMPARE(x.text("selected-bot-editing"), SelectedBotPanel::kEditingNote);
}

DEZ_TEST_MAIN(SelectedBotPanelTest)
#include "selected_bot_panel_test.moc"
