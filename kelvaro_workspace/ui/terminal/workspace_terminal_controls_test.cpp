/*
 * Drives a TerminalPage against a test server that logs requests and serves the chart and
 * preferences documents, then checks page state, widgets and what was sent or saved. A test builds
 * a Page, opens it either signed in (native chart) or in the store's preview (painted chart), acts
 * through the page, its state or its buttons, and compares counts taken before and after. The page
 * queues its redraws to a later turn of the event loop, so state is mostly compared at once while
 * widgets and server effects are awaited with the QTRY macros. Tasks that end by themselves go
 * through runTask; those that wait for another page to close are held in a RunningTask and
 * finished later.
 */
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/chart_alert_sheet.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/research/company_indicator_editor.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"
#include "kelvaro_workspace/ui/terminal/chart_trade_dock.h"
#include "kelvaro_workspace/ui/terminal/movable_trade_panel.h"
#include "kelvaro_workspace/ui/terminal/terminal_header.h"
#include "kelvaro_workspace/ui/terminal/terminal_indicator_controls.h"
#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"
#include "kelvaro_workspace/ui/terminal/terminal_tool_row.h"

#include "testing/routes/company_chart_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Both paths serve as keys into the server's request log and for its one-time replies, so they
// must match what the page requests, or the counts stay at zero.
const QString kChart = QStringLiteral("/api/mobile/chart");
const QString kWorkspace = QStringLiteral("/api/workspace");

// A terminal page over the chart and document routes, optionally inside a desktop frame's scope
// and a page stack.
struct Page {
    // The lifecycle object is shared by the whole process, so it is reset before the store and
    // page below can read a state left by an earlier test.
    Page() { AppLifecycle::instance().reset(); }
    // Builds the page without a historical setup and as the active one. A test that needs the page
    // inside a page stack passes the stack's root as parent; otherwise it sits directly in the
    // host.
    void open(int width = 900, QWidget *parent = nullptr)
    {
        page = new TerminalPage(f.store.get(), std::nullopt, true, parent ? parent : &host);
        // Sizes are set before the first show because the page draws itself inside its first show
        // event, at the size it has then. The width also decides between the narrow and the wide
        // layout.
        host.resize(width, 640);
        page->resize(width, 640);
        host.show();
        page->show();
    }
    // Signs in before the page exists, so that its first load already has an account, and waits
    // for the native chart to be mounted. In preview that chart is not mounted, so preview tests
    // call open() instead.
    void openSigned(int width = 900, const QJsonObject &devicePreferences = {})
    {
        f.signIn(QStringLiteral("acc-1"), devicePreferences);
        open(width);
        // On a timeout this macro returns from the helper alone; the calling test still runs on.
        QTRY_VERIFY(page->chart());
    }
    // Snapshot requests only: the history download posts the same path in the background.
    int posts() const
    {
        int snapshots = 0;
        for (const LoggedRequest &request : f.server.requests(kChart))
            snapshots += request.method == u"POST" && !request.json().contains(u"historical") ? 1 : 0;
        return snapshots;
    }
    // Counts attempts, not successes: a refused PUT is in the log as well, which the clash and
    // failure tests rely on.
    int saves() const { return f.server.count(QStringLiteral("PUT"), kWorkspace); }
    // Reads the document as the server holds it, not the page's own copy, so a value seen here has
    // really been written. Without such a document the result is an empty object.
    QJsonObject saved() const { return documents.value(QStringLiteral("preferences")).toObject(); }

    // Members are destroyed in reverse order: the host takes the page with it first, then the
    // routes go, then the store and server they refer to, and the folders last. Moving the host
    // above the fixture would leave the page alive after its store.
    TempFolders folders;
    StoreFixture f;
    WorkspaceChartRoutes chart{f.server};
    DocumentRoutes documents{f.server};
    QWidget host;
    TerminalPage *page = nullptr;
};

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Tests share no members; each builds its own Page.
class WorkspaceTerminalControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this after each test and each data row, also when it failed, so an early return
    // from a failed check cannot leak lifecycle state.
    void cleanup() { AppLifecycle::instance().reset(); }

    // The dock reports its settings; a burst of reports gives one save, with the account's entry.
    void quickEditsOfTheDockGiveOneSave()
    {
        Page x;
        x.openSigned();
        QTRY_VERIFY(!x.page->state().loading());
        // Taken once loading has ended, so that a save made while opening would not be counted as
        // one of the edits.
        const int before = x.saves();
        TerminalPageState &state = x.page->state();
        // Nothing in the loop turns the event loop, so the 500 ms timer cannot fire between
        // reports. Lots 1, 2 and 3 therefore end in a single PUT that carries 3.
        for (int lots = 1; lots <= 3; ++lots) {
            state.manualChanged(QJsonObject{{"lots", lots}});
            QVERIFY(state.savePrefsTimer().isActive());
            QCOMPARE(state.savePrefsTimer().interval(), 500);
        }
        QTRY_COMPARE(x.saves(), before + 1);
        QVERIFY(!state.savePrefsTimer().isActive()); // no second save is waiting
        QVERIFY(x.f.laterReadAnswered());             // nor on its way
        QCOMPARE(x.saves(), before + 1);
        QCOMPARE(x.saved().value("manualAccounts").toObject().value("acc-1").toObject(), (QJsonObject{{"lots", 3}}));
        // The save writes the page's other choices too, here the instrument it opened with, not
        // just the dock's entry.
        QCOMPARE(x.saved().value("instrument").toString(), QStringLiteral("XAU_USD"));
    }

    void settingsOfAnotherAccountSurviveASave()
    {
        Page x;
        // Seeded before sign-in, so the page loads revision 3 with an entry for another account.
        // One accepted save makes it revision 4, and the account map must then hold both entries.
        x.documents.set("preferences", 3,
                        QJsonObject{{"manualAccounts", QJsonObject{{"acc-0", QJsonObject{{"lots", 0.5}}}}}});
        x.openSigned();
        QTRY_VERIFY(!x.page->state().loading());
        x.page->state().manualChanged(QJsonObject{{"lots", 2}});
        QTRY_COMPARE(x.documents.revision("preferences"), 4);
        QCOMPARE(x.saved().value("manualAccounts").toObject(),
                 (QJsonObject{{"acc-0", QJsonObject{{"lots", 0.5}}}, {"acc-1", QJsonObject{{"lots", 2}}}}));
    }

    // Another session saved meanwhile: its document is read again and saved once more with the
    // page's choices over it; nothing of it is lost and no failure shows.
    void aClashReloadsAndSavesOnceMore()
    {
        Page x;
        x.openSigned();
        QTRY_VERIFY(!x.page->state().loading());
        // Replaces the document behind the open page, which still knows the older revision. The
        // next PUT is refused, the page rereads revision 7, and the second PUT is accepted as
        // revision 8: two saves in the log, one step in the revision.
        x.documents.set("preferences", 7,
                        QJsonObject{{"fromPhone", true},
                                    {"manualAccounts", QJsonObject{{"acc-9", QJsonObject{{"lots", 9}}}}}});
        const int before = x.saves();
        runTask(x.page->state().selectInstrument(QStringLiteral("EUR_USD")));
        QCOMPARE(x.saves(), before + 2);
        QCOMPARE(x.documents.revision("preferences"), 8);
        QCOMPARE(x.saved().value("instrument").toString(), QStringLiteral("EUR_USD"));
        QCOMPARE(x.saved().value("fromPhone"), QJsonValue(true));
        // The account maps are merged key by key: acc-9 comes from the other session and acc-1
        // from this page. Writing the page's map as a whole would drop acc-9.
        QVERIFY(x.saved().value("manualAccounts").toObject().contains("acc-9"));
        QVERIFY(x.saved().value("manualAccounts").toObject().contains("acc-1"));
        QVERIFY(!x.page->notice()->showing());
    }

    void aFailedSaveShowsItsSentenceAndKeepsTheChoice_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<int>("puts");
        // A plain failure is not retried, giving one PUT. A clash is retried once, so two clashes
        // in a row give two PUTs and then the notice.
        QTest::newRow("the server fails") << 500 << 1;
        QTest::newRow("a second clash") << 409 << 2;
    }
    void aFailedSaveShowsItsSentenceAndKeepsTheChoice()
    {
        QFETCH(int, firstStatus);
        QFETCH(int, puts);
        Page x;
        x.openSigned();
        QTRY_VERIFY(!x.page->state().loading());
        const QJsonObject refusal{{"error", "Preferences are read-only right now."}};
        x.f.server.routeOnce("PUT", kWorkspace, DoubleReply::json(refusal, firstStatus));
        // A one-time route answers a single request. Without this second refusal the retry would
        // reach the normal document route and succeed, and no notice would show.
        if (firstStatus == 409)
            x.f.server.routeOnce("PUT", kWorkspace, DoubleReply::json(refusal, 409));
        const int before = x.saves();
        runTask(x.page->state().frame(QStringLiteral("H1")));
        QTRY_COMPARE(x.page->notice()->key(), TerminalPageState::kPreferencesNotice);
        QVERIFY(x.page->notice()->text().contains(QStringLiteral("read-only")));
        QCOMPARE(x.saves(), before + puts);
        // The choice stays on the page although the server refused to store it.
        QCOMPARE(x.page->state().timeframe(), QStringLiteral("H1"));
    }

    void theShownMarketIsNotLoadedAgain()
    {
        Page x;
        x.openSigned();
        QTRY_VERIFY(!x.page->state().loading());
        const qint64 loads = x.page->state().loadGeneration();
        const int saves = x.saves();
        // XAU_USD and M5 are what the page shows after opening. Choosing them again must neither
        // start a load, seen in the generation number, nor write the preferences.
        runTask(x.page->state().selectInstrument(QStringLiteral("XAU_USD")));
        runTask(x.page->state().frame(QStringLiteral("M5")));
        QCOMPARE(x.page->state().loadGeneration(), loads);
        QCOMPARE(x.saves(), saves);
    }

    void aCustomTimeframeSwitchesOnlyForAWholeNumberOfMinutes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("timeframe");
        // 120 minutes are two whole hours and become H2. Text that is no number leaves the frame
        // at M5, where the page started.
        QTest::newRow("two hours") << "120" << "H2";
        QTest::newRow("no number") << "ten" << "M5";
    }
    void aCustomTimeframeSwitchesOnlyForAWholeNumberOfMinutes()
    {
        QFETCH(QString, answer);
        QFETCH(QString, timeframe);
        Page x;
        x.openSigned();
        // Replaces the dialog the page's constructor installed, so it can only be set once the
        // page exists. The captured answer belongs to the lambda object and not to the coroutine's
        // frame, so the page must keep that object until the task has ended.
        x.page->askCustomTimeframe = [answer](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return answer; };
        runTask(x.page->custom());
        QCOMPARE(x.page->state().timeframe(), timeframe);
        // The header gets the new frame in the queued redraw, hence the wait; the state above
        // already has it when the task ends.
        QTRY_COMPARE(x.page->header()->inputs().timeframe, timeframe);
    }

    // In the desktop frame's focus mode every toggle shows the dock and leaves focus mode.
    void aToggleInFocusModeShowsTheDock_data()
    {
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("dockBefore");
        QTest::addColumn<bool>("dockAfter");
        QTest::addColumn<int>("focusToggles");
        // In focus mode the dock ends up shown whatever it was before, and the frame's toggle runs
        // once. Without focus mode the press simply flips the dock, here from shown to hidden, and
        // leaves the frame alone.
        QTest::newRow("focus, dock shown") << true << true << true << 1;
        QTest::newRow("focus, dock hidden") << true << false << true << 1;
        QTest::newRow("no focus") << false << true << false << 0;
    }
    void aToggleInFocusModeShowsTheDock()
    {
        QFETCH(bool, focus);
        QFETCH(bool, dockBefore);
        QFETCH(bool, dockAfter);
        QFETCH(int, focusToggles);
        Page x;
        int toggles = 0;
        // The scope must be on the host before the page opens, because the page looks it up and
        // connects to it in its first show event.
        DesktopWorkspaceScope *scope = DesktopWorkspaceScope::install(&x.host);
        scope->update(focus, [&toggles] { ++toggles; }, {}, false);
        x.openSigned(1000, QJsonObject{{"desktopLayout", QJsonObject{{"orderDock", dockBefore}}}});
        QTRY_COMPARE(x.page->state().tradeDockVisible(), dockBefore);
        x.page->toggleTradeControl();
        QCOMPARE(x.page->state().tradeDockVisible(), dockAfter);
        // The store keeps the dock's visibility for the desktop layout, so it must agree with the
        // page's state.
        QCOMPARE(x.f.store->desktopOrderDockVisible(), dockAfter);
        QCOMPARE(toggles, focusToggles);
    }

    void theHeaderHasTheFormOfTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sample");
        QTest::addColumn<int>("form");
        // The forms travel as int, a type QtTest can store and print without registration. At 700
        // the account decides too: compact for the native chart, classic for the sample.
        QTest::newRow("1200, native") << 1200 << false << int(TerminalHeaderForm::desktop);
        QTest::newRow("700, native") << 700 << false << int(TerminalHeaderForm::compact);
        QTest::newRow("700, sample") << 700 << true << int(TerminalHeaderForm::classic);
    }
    void theHeaderHasTheFormOfTheWindow()
    {
        QFETCH(int, width);
        QFETCH(bool, sample);
        QFETCH(int, form);
        Page x;
        if (sample) {
            x.f.store->startPreview();
            x.open(width);
        } else {
            x.openSigned(width);
        }
        QTRY_VERIFY(x.page->header()->isVisible());
        QTRY_COMPARE(int(x.page->header()->form()), form);
        // The dash stands in the header until candles have arrived, so this waits for a real
        // price.
        QTRY_VERIFY(x.page->header()->priceText() != QStringLiteral("\u2014"));
        // The narrow layout carries the dock in the movable panel.
        QCOMPARE(x.page->tradePanel()->isVisible(), width < TerminalPage::kWideLayout);
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        if (width < TerminalPage::kWideLayout)
            QTRY_COMPARE(x.page->tradeDock()->parentWidget(), static_cast<QWidget *>(x.page->tradePanel()));
    }

    void theOpenTradesSwitchIsSavedForTheAccount()
    {
        Page x;
        x.openSigned();
        QTRY_VERIFY(!x.page->state().loading());
        runTask(x.page->selectTerminalOption(QStringLiteral("positions")));
        // A key not yet written reads as an undefined value, which differs from false. The check
        // therefore passes only once the switch has been stored, not merely because it is absent.
        QTRY_COMPARE(x.saved().value("manualAccounts").toObject().value("acc-1").toObject().value("showPositions"),
                     QJsonValue(false));
        runTask(x.page->selectTerminalOption(QStringLiteral("positions")));
        QTRY_COMPARE(x.saved().value("manualAccounts").toObject().value("acc-1").toObject().value("showPositions"),
                     QJsonValue(true));
    }

    void resetChartViewReturnsToTheNewestCandles()
    {
        Page x;
        x.f.store->startPreview();
        x.open(700);
        QTRY_VERIFY(x.page->paintedChart()->isVisible());
        // Moves the view away from the newest candles first, so the reset has something to undo.
        x.page->state().setBrowsingHistory(true);
        x.page->state().setRightOffset(40);
        runTask(x.page->selectTerminalOption(QStringLiteral("reset-chart")));
        QVERIFY(!x.page->state().browsingHistory());
        QCOMPARE(x.page->state().rightOffset(), 0.0);
        // The reset also returns to 100 visible bars and drops a fixed price range, leaving the
        // price scale to the candles.
        QCOMPARE(x.page->state().visibleBars(), 100.0);
        QVERIFY(!x.page->state().priceRange());
        QTRY_COMPARE(x.page->paintedChart()->data().rightOffset, 0.0);
    }

    // The tool row's focus brings the open trades into view over the newest 48 candles.
    void theToolRowFocusesTheOpenTradesAtTheNewestCandles()
    {
        Page x;
        x.f.store->startPreview();
        x.open(700);
        // Waits for bars as well as visibility, since constLast() on an empty list is not allowed.
        QTRY_VERIFY(x.page->paintedChart()->isVisible() && !x.page->paintedChart()->data().bars.isEmpty());
        const double price = x.page->paintedChart()->data().bars.constLast().close;
        // The entry is the last close and the stop lies 10% below it. With a close of 2000 the
        // stop is 1800, and the focused range must start under 1800 so that the stop line does not
        // sit on the edge.
        x.page->state().setOpenPositions({QJsonObject{{"ticket", 7}, {"openPrice", price}, {"stopLoss", price * 0.9}}});
        x.page->state().setVisibleBars(120);
        x.page->state().setRightOffset(40);
        TerminalToolRow *row = x.page->toolRow();
        // The button is enabled by the redraw that follows the new positions; a click on a
        // disabled button would do nothing.
        QTRY_VERIFY(row->isVisible() && row->button(QStringLiteral("Focus open trades"))->isEnabled());
        row->button(QStringLiteral("Focus open trades"))->click();
        QTRY_VERIFY(x.page->state().priceRange());
        QVERIFY(x.page->state().priceRange()->min < price * 0.9);
        QCOMPARE(x.page->state().visibleBars(), 48.0);
        QCOMPARE(x.page->state().rightOffset(), 0.0);
    }

    // The painted chart's full chart outside the desktop frame is a page of its own over this one;
    // closing it makes this page read its preferences again.
    void theFullChartOpensAPageAndClosingItReadsThePreferences()
    {
        Page x;
        x.f.store->startPreview();
        // Declared after x, so it is destroyed first and takes itself off the host's children; the
        // host then does not delete it a second time.
        DezPageStack stack(&x.host);
        auto *root = new QWidget;
        stack.setRoot(root);
        x.host.resize(700, 640);
        // The stack is given its size by hand because the host has no layout to do it.
        stack.resize(700, 640);
        x.open(700, root);
        QTRY_VERIFY(x.page->paintedChart()->isVisible());
        // The task ends when the pushed page closes, so it is only started here. Running it to its
        // end at this point would wait for a click that comes further down.
        RunningTask full(x.page->fullChart());
        QTRY_COMPARE(stack.depth(), 2);
        // While covered, the page knows that another one lies over it; the flag must be cleared
        // once that one closes.
        QVERIFY(x.page->state().covered());
        auto *title = stack.topPage()->findChild<DezText *>(QStringLiteral("terminal-full-chart-title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("XAU / USD"));
        QVERIFY(stack.topPage()->findChild<TerminalPage *>());
        stack.topPage()->findChild<QToolButton *>(QStringLiteral("terminal-full-chart-back"))->click();
        QVERIFY(full.finish());
        QCOMPARE(stack.depth(), 1);
        QVERIFY(!x.page->state().covered());
    }

    // Outside the desktop frame the native chart expands in place; Esc brings the header back.
    void theNativeChartExpandsInPlace()
    {
        Page x;
        x.openSigned(1000);
        QTRY_VERIFY(x.page->header()->isVisible());
        runTask(x.page->fullChart());
        QVERIFY(x.page->state().chartExpanded());
        QTRY_VERIFY(!x.page->header()->isVisible());
        // The Esc shortcut belongs to the page and its children and is matched only while focus is
        // there in an active window, so both are set before the key is sent.
        QApplication::setActiveWindow(&x.host);
        x.page->setFocus();
        QTest::keyClick(x.page, Qt::Key_Escape);
        QVERIFY(!x.page->state().chartExpanded());
        QTRY_VERIFY(x.page->header()->isVisible());
    }

    void theFullChartInTheFrameSwitchesFocusOnly()
    {
        Page x;
        int toggles = 0;
        DesktopWorkspaceScope *scope = DesktopWorkspaceScope::install(&x.host);
        scope->update(false, [&toggles] { ++toggles; }, {}, false);
        x.f.store->startPreview();
        x.open(1000);
        // This is the painted chart, which outside the frame would open a page of its own. Inside
        // the frame the same call just runs the frame's focus toggle once and covers nothing.
        QTRY_VERIFY(x.page->paintedChart()->isVisible());
        runTask(x.page->fullChart());
        QCOMPARE(toggles, 1);
        QVERIFY(!x.page->state().covered());
    }

    // A fresh document: the core families are on the chart, hiding one asks nothing, adding an
    // optional one asks for a calculation at once, the Tressane switch never does.
    void indicatorSwitchesAskOnlyForWhatTheSnapshotLacks()
    {
        Page x;
        x.openSigned();
        QTRY_VERIFY(!x.page->state().loading());
        TerminalPageState &state = x.page->state();
        // The native chart starts without its legend.
        QVERIFY(!state.indicatorLabels());
        QVERIFY(!x.page->indicatorControls()->isVisible());
        state.toggleIndicatorLabels();
        QTRY_VERIFY(x.page->indicatorControls()->isVisible());
        QCOMPARE(x.page->indicatorControls()->legend(), (QStringList{"kelvaro", "velmora"}));
        QVERIFY(!x.page->indicatorControls()->button("Create alert for Kelvaro Toolkits"));

        // Taken after the legend was switched on, so the count covers the switches alone.
        int posts = x.posts();
        state.flipFamilyShown(QStringLiteral("kelvaro"));
        QCOMPARE(state.prefs().value("kelvaroEnabled"), QJsonValue(false));
        state.flipFamilyShown(QStringLiteral("kelvaro"));
        state.setTressaneOnChart(true);
        QVERIFY(!state.savePrefsTimer().isActive()); // no save is waiting
        QVERIFY(x.f.laterReadAnswered());             // nor on its way
        // Compared after a later read has been answered, because a calculation sent late would not
        // yet be in the log.
        QCOMPARE(x.posts(), posts);

        // The snapshot holds no data for this family, so one new POST is expected. The family is
        // then appended after the two core ones, and the switch is stored together with the
        // earlier Tressane choice.
        state.setFamilyOnChart(QStringLiteral("darevid"), true);
        QTRY_COMPARE(x.posts(), posts + 1);
        QTRY_COMPARE(x.page->indicatorControls()->legend(), (QStringList{"kelvaro", "velmora", "darevid"}));
        QTRY_COMPARE(x.saved().value("darevidOnChart"), QJsonValue(true));
        QCOMPARE(x.saved().value("tressaneOnChart"), QJsonValue(true));
        QVERIFY(x.page->indicatorControls()->button("Create alert for Kelvaro Darevid 2.0"));
    }

    // The indicator block changes its height over 200 ms when the legend row goes or comes,
    // from where it stood, instead of jumping.
    void theIndicatorBlockGrowsAndShrinksSmoothly()
    {
        Page x;
        x.f.store->startPreview();
        x.open(700);
        TerminalIndicatorControls *controls = x.page->indicatorControls();
        QTRY_VERIFY(controls->isVisible() && x.page->state().indicatorLabels());
        // An animation still running from the opening would give a height between two layouts, and
        // the comparison with the start value would fail.
        QTRY_VERIFY(controls->transition()->state() == QAbstractAnimation::Stopped);
        const int full = controls->height();
        // The spy records the start even if the animation has moved on by the time the test looks.
        // The first argument of the first signal is the new state.
        QSignalSpy started(controls->transition(), &QAbstractAnimation::stateChanged);
        x.page->state().toggleIndicatorLabels(); // the legend row goes
        QTRY_VERIFY(!started.isEmpty());
        QCOMPARE(started.first().first().value<QAbstractAnimation::State>(), QAbstractAnimation::Running);
        QCOMPARE(controls->transition()->duration(), 200);
        QCOMPARE(controls->transition()->startValue().toInt(), full);
        const int shorter = controls->transition()->endValue().toInt();
        QVERIFY(shorter < full);
        QTRY_VERIFY(controls->transition()->state() == QAbstractAnimation::Stopped);
        QCOMPARE(controls->height(), shorter);
    }

    // "Create alert" on a card closes the sheet, then the alert sheet opens on that indicator.
    void aCardsAlertClosesTheSheetBeforeTheAlertSheetOpens()
    {
        Page x;
        x.f.store->startPreview();
        x.open(700);
        QTRY_VERIFY(x.page->paintedChart()->isVisible());
        QVERIFY(x.page->state().indicatorLabels()); // the painted chart shows its legend
        QTRY_VERIFY(x.page->indicatorControls()->isVisible());
        auto *chip = x.page->indicatorControls()->findChild<QPushButton *>(QStringLiteral("terminal-indicators-chip"));
        QVERIFY(chip);
        chip->click();
        TerminalIndicatorSheet *sheet = nullptr;
        // The assignment inside the condition is repeated at each poll, so the pointer is filled
        // as soon as the sheet exists. The extra parentheses keep it one macro argument and mark
        // the assignment as intended.
        QTRY_VERIFY((sheet = x.host.findChild<TerminalIndicatorSheet *>()));
        // Clears itself when the sheet is destroyed. After the click below the raw pointer may
        // dangle, so only this one is used.
        QPointer<TerminalIndicatorSheet> held(sheet);
        sheet->cardButton("velmora", "Create alert")->click();
        ChartAlertSheet *alerts = nullptr;
        QTRY_VERIFY((alerts = x.host.findChild<ChartAlertSheet *>()));
        QTRY_VERIFY(!held);
        QVERIFY(alerts->indicatorMode());
        QCOMPARE(alerts->studyChoice()->currentData().toString(), QStringLiteral("velmora"));
    }

    // Settings applied from an editor are saved before a fresh calculation is asked for.
    void appliedSettingsAreSavedThenCalculated()
    {
        Page x;
        // Signs in by hand rather than through openSigned(), which would put the page straight
        // into the host; the editor needs a page stack around it.
        x.f.signIn(QStringLiteral("acc-1"));
        DezPageStack stack(&x.host);
        auto *root = new QWidget;
        stack.setRoot(root);
        stack.resize(1000, 640);
        x.open(1000, root);
        QTRY_VERIFY(x.page->chart());
        QTRY_VERIFY(!x.page->state().loading());
        const int posts = x.posts();
        RunningTask editing(x.page->settings(QStringLiteral("darevid"), QStringLiteral("Kelvaro Darevid 2.0")));
        CompanyIndicatorEditor *editor = nullptr;
        // At depth 1 the top page is the root, so nothing is searched. Above that the editor may
        // be the pushed page itself or lie somewhere inside it.
        auto editorOnTop = [&stack]() -> CompanyIndicatorEditor * {
            QWidget *top = stack.depth() > 1 ? stack.topPage() : nullptr;
            if (!top)
                return nullptr;
            auto *own = qobject_cast<CompanyIndicatorEditor *>(top);
            return own ? own : top->findChild<CompanyIndicatorEditor *>();
        };
        QTRY_VERIFY((editor = editorOnTop()));
        // Copied before saving, since the editor closes with the save and may be gone afterwards.
        const QJsonObject values = editor->values();
        QVERIFY(editor->save()); // the editor closes with its map
        // Once the settings task has ended, the save and the request are both done, so the checks
        // below need no waiting.
        QVERIFY(editing.finish());
        QVERIFY(x.saved().contains("darevid"));
        QCOMPARE(x.page->state().prefs().value("darevid").toObject(), values);
        QCOMPARE(x.posts(), posts + 1);
    }

    void theSheetOffersAddForFamiliesOffTheChart()
    {
        Page x;
        x.f.store->startPreview();
        x.open(700);
        QTRY_VERIFY(x.page->paintedChart()->isVisible());
        // Built directly on the page's state with empty actions, so only switches that work
        // through the state are used here. It is declared after x and so goes before the state it
        // points to.
        TerminalIndicatorSheet sheet(&x.page->state(), {});
        QVERIFY(!sheet.tressaneSwitch()->isChecked());
        QVERIFY(sheet.cardButton("kelvaro", "Hide"));
        QVERIFY(sheet.cardButton("kelvaro", "Create alert"));
        QVERIFY(!sheet.cardButton("kelvaro", "Add"));
        // These four are off the chart in a fresh document. The family name is the failure
        // message, which tells which pass of the loop failed.
        for (const char *family : {"darevid", "toolkit", "sideway", "oscillator"})
            QVERIFY2(sheet.cardButton(family, "Add"), family);
        sheet.cardButton("toolkit", "Add")->click();
        // The card's buttons follow the state's change, so the new one is awaited. This family
        // gets no alert button even when it is on the chart.
        QTRY_VERIFY(sheet.cardButton("toolkit", "Remove"));
        QVERIFY(!sheet.cardButton("toolkit", "Create alert"));
        sheet.tressaneSwitch()->click();
        QCOMPARE(x.page->state().prefs().value("tressaneOnChart"), QJsonValue(true));
    }
};

// The test class is declared in a source file, so its moc output has to be included after it;
// without that the class would have no meta-object to link against.
DEZ_TEST_MAIN(WorkspaceTerminalControlsTest)
#include "workspace_terminal_controls_test.moc"
