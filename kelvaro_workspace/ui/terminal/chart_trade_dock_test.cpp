/*
 * Drives the quick-trade dock as a member would, by clicking its buttons, and checks the texts,
 * the locks and the requests that reach a test server. Each test builds its own DockView, which
 * signs an account in; most then call open(), which returns once the first trading record is
 * there. Server answers, account settings and positions are therefore arranged before the dock is
 * opened, and single replies are swapped in later, just before the click that meets them. Results
 * are awaited by spinning the event loop, because the requests finish asynchronously.
 */
#include "kelvaro_workspace/ui/terminal/chart_trade_dock.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/terminal/execution_timing.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/execution_timing_panel.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The one account of these tests: DockView adds it to the routes and signs it in, and tests reach
// its positions and manual settings under the same key.
const QString kAccount = QStringLiteral("acc-1");

// A signed-in store, the server's trading routes and the dock over them. A test adjusts routes and
// manual first and then calls open(), since the dock's first read takes its values from there.
struct DockView {
    DockView()
    {
        // This state is static or a singleton, so it would carry over from one test to the next
        // within the process. It is put back before the account signs in.
        DezTime::reset();
        AppLifecycle::instance().reset();
        routes.addAccount(kAccount, kTradingLogin, kTradingServer);
        f.signIn(kAccount);
    }
    ~DockView() { AppLifecycle::instance().reset(); }

    // Builds the dock, shows it and returns it loaded. The pointer is borrowed: the view keeps
    // ownership, and a second call would replace the dock and leave the earlier pointer dangling.
    NativeChartTradeDock *open(ChartTradeDockPlace place = {}, QWidget *window = nullptr)
    {
        ChartTradeDockArgs args;
        args.store = f.store.get();
        args.instrument = kTradingInstrument;
        args.active = true;
        args.manual = manual;
        // Keeps the latest list only. The callback writes into this view, so the dock must not
        // outlive it.
        args.onPositions = [this](const QList<QJsonObject> &positions) { reported = positions; };
        ChartTradeDockTiming timing;
        // An hour in milliseconds, far longer than a test runs, so request counts and states come
        // from what the test does and not from a repeated poll.
        timing.pollMs = 3600000;
        dock = std::make_unique<NativeChartTradeDock>(args, std::move(place), timing, window);
        dock->show();
        // A record must have arrived and no read may still be running, so that a test can compare
        // texts and enabled states straight after open().
        spinUntil([this] { return !dock->state()->trading().isEmpty() && !dock->state()->loading(); });
        // Lets events queued by that last state change run before the widgets are inspected.
        QCoreApplication::processEvents();
        return dock.get();
    }

    // The routes take this fixture's server in their initialiser, so the fixture has to stay
    // declared before them.
    StoreFixture f;
    TicketRoutes routes{f.server};
    QList<QJsonObject> reported;
    QJsonObject manual;
    // Declared last and so destroyed first, while the store, the routes and the reported list it
    // refers to still exist. When the dock also has a parent window, that window must die after
    // this pointer: a Qt parent deletes its children, and the dock would otherwise be deleted
    // twice.
    std::unique_ptr<NativeChartTradeDock> dock;
};

// The ticket of the sheet open over the window, once it read its account.
NativeTradeTicket *loadedSheet(QWidget *window)
{
    // Looked up afresh on each pass, because the overlay and its ticket may not exist yet on the
    // first ones. It is null if the last pass found no sheet.
    NativeTradeTicket *ticket = nullptr;
    spinUntil([&] {
        DezPanelOverlay *overlay = openDezPanel(window);
        ticket = overlay ? overlay->findChild<NativeTradeTicket *>(QStringLiteral("trade-sheet-ticket")) : nullptr;
        // The order of the checks matters: the pointer is tested before it is used, and the Buy
        // button comes last because callers go on to read its enabled state.
        return ticket && !ticket->state()->loading() && !ticket->state()->trading().isEmpty()
            && ticket->button(QStringLiteral("ticket-buy"));
    });
    return ticket;
}

// Counts the orders sent without a review, which are the POSTs to the trading route whose action
// is "quick". Reads of the same path and other actions, such as "submit", add nothing.
int oneTapSends(const ApiServerDouble &server)
{
    int sends = 0;
    // The conditional operator binds more loosely than == and &&, so the whole comparison decides
    // between 1 and 0.
    for (const LoggedRequest &r : server.requests(QStringLiteral("/api/trading")))
        sends += r.method == u"POST" && r.json().value(u"action").toString() == u"quick" ? 1 : 0;
    return sends;
}
} // namespace

// Qt Test calls each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table, and the slot of the same name without the ending runs once for each row.
class ChartTradeDockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sellStandsLeftOfBuyWithTheLivePrices()
    {
        DockView v;
        auto *d = v.open();
        QPushButton *sell = d->button(QStringLiteral("quick-trade-sell"));
        QPushButton *buy = d->button(QStringLiteral("quick-trade-buy"));
        QVERIFY(sell->isEnabled() && buy->isEnabled());
        // Both corners are mapped into the dock's coordinates, since a plain x() is relative to
        // each button's own parent.
        QVERIFY(sell->mapTo(d, QPoint()).x() < buy->mapTo(d, QPoint()).x());
        QCOMPARE(sell->text(), QStringLiteral("Sell\n2000"));
        QCOMPARE(d->title(), kTradingSymbol);

        QCOMPARE(d->statusText(), kTradingSymbol + QStringLiteral(" · live · review on"));
    }

    void aFeedPriceShowsWithoutItsRoundingTail()
    {
        DockView v;
        // toObject() gives a copy, so the changed quote has to be put back into the record. The
        // edit is set before open() so that the first read already carries it.
        v.routes.editTrading = [](QJsonObject &trading) {
            QJsonObject quote = trading.value(u"quote").toObject();
            quote.insert(QStringLiteral("ask"), 2000.1 + 0.3); // 2000.3999999999999 in binary
            trading.insert(QStringLiteral("quote"), quote);
        };
        auto *d = v.open();
        QCOMPARE(d->button(QStringLiteral("quick-trade-buy"))->text(), QStringLiteral("Buy\n2000.4"));
    }

    // The held review writes the broker's numbers as it sent them. A level the server worked out
    // from a quote or from ticks (2010.35 + 0.05, 199535 × 0.01) carries a binary tail that must
    // not show, nor may a number be cut to fewer digits than it has.
    void aHeldReviewWritesTheAnswersNumbersWithoutTheirRoundingTail_data()
    {
        // The column names must match the QFETCH names in the test below, which are looked up by
        // text at run time.
        QTest::addColumn<QJsonObject>("plan"); // laid over the preview's plan
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("levels");
        QTest::addColumn<QString>("risk");
        const auto plan = [](double volume, double stop, double target, double risk) {
            return QJsonObject{{QStringLiteral("volume"), volume}, {QStringLiteral("stop"), stop},
                               {QStringLiteral("target"), target}, {QStringLiteral("risk"), risk}};
        };
        // In binary 0.1 + 0.2 is 0.30000000000000004, which has to read as 0.3 lots. The stop is
        // 199535 ticks of 0.01, shown as 1995.35.
        QTest::newRow("gold, levels from a points offset and from ticks")
            << plan(0.1 + 0.2, 199535 * 0.01, 2010.35 + 0.05, 12.1 + 0.2) << QStringLiteral("BUY · 0.3 lots")
            << QStringLiteral("SL 1995.35 · TP 2010.4") << QStringLiteral("Est. risk 12.3 USD");
        // The opposite risk to the gold row: 108401 × 0.00001 must keep all five decimals as
        // 1.08401, so rounding to a fixed two or three decimals would fail here.
        QTest::newRow("five-digit prices from ticks")
            << plan(1.0, 108401 * 0.00001, 109103 * 0.00001, 7.5) << QStringLiteral("BUY · 1 lots")
            << QStringLiteral("SL 1.08401 · TP 1.09103") << QStringLiteral("Est. risk 7.5 USD");
        // Guards against cutting too much. 1234567.891 has ten significant digits; a format
        // limited to six would write 1.23457e+06.
        QTest::newRow("numbers as written keep every digit")
            << plan(0.25, 2345.675, 1234567.891, 47.25) << QStringLiteral("BUY · 0.25 lots")
            << QStringLiteral("SL 2345.675 · TP 1234567.891") << QStringLiteral("Est. risk 47.25 USD");
    }
    void aHeldReviewWritesTheAnswersNumbersWithoutTheirRoundingTail()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(QString, side);
        QFETCH(QString, levels);
        QFETCH(QString, risk);
        DockView v;
        // Lays the row's four numbers over the preview's plan and leaves its other fields as the
        // server double made them. The lambda holds its own copy of the row.
        v.routes.editPreview = [plan](QJsonObject &record) {
            QJsonObject held = record.value(u"plan").toObject();
            for (auto it = plan.begin(); it != plan.end(); ++it)
                held.insert(it.key(), it.value());
            record.insert(QStringLiteral("plan"), held);
        };
        auto *d = v.open();
        QTest::mouseClick(d->button(QStringLiteral("quick-trade-buy")), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !d->state()->review().isEmpty(); }));
        // Finds a line by object name. It may run only after the wait above, because the review's
        // widgets do not exist until a review is held.
        const auto line = [d](const char *name) { return d->findChild<DezText *>(QLatin1String(name))->text(); };
        QCOMPARE(line("chart-review-levels"), levels);
        QCOMPARE(line("chart-review-side"), side);
        QCOMPARE(line("chart-review-risk"), risk);
    }

    void aListedPositionsVolumeShowsWithoutItsRoundingTail()
    {
        DockView v;
        // Set before open(), so the position is part of the first record. Its volume is the sum
        // 0.1 + 0.2 again, this time written by the position row and not by the review.
        v.routes.accounts[kAccount].positions =
            QJsonArray{TicketRoutes::position(QStringLiteral("p-1"), QStringLiteral("buy"), 0.1 + 0.2, 2000.5, 3.0)};
        auto *d = v.open();
        QVERIFY(spinUntil([&] { return d->findChild<DezText *>(QStringLiteral("quick-trade-position-line")); }));
        QCOMPARE(d->findChild<DezText *>(QStringLiteral("quick-trade-position-line"))->text(),
                 QStringLiteral("XAUUSD · buy · 0.3 lots"));
    }

    // Follows the two-step order: Buy only asks for a preview, and Confirm sends it. The server's
    // request log is the proof that one click on Confirm made exactly one submit.
    void pressingBuyHoldsAReviewThatConfirmsOnce()
    {
        DockView v;
        auto *d = v.open();
        QTest::mouseClick(d->button(QStringLiteral("quick-trade-buy")), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !d->state()->review().isEmpty(); }));
        QPushButton *confirm = d->button(QStringLiteral("chart-review-confirm"));
        QVERIFY(confirm->isVisible() && confirm->isEnabled());
        QCOMPARE(confirm->text(), QStringLiteral("Confirm buy"));
        QVERIFY(d->shownTexts().contains(QStringLiteral("Review expires in 30s")));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Waits for the request to end as well as for the review to go, so the count and the
        // status line are read after the answer.
        QVERIFY(spinUntil([&] { return !d->state()->busy() && d->state()->review().isEmpty(); }));
        int submits = 0;
        for (const LoggedRequest &r : v.f.server.requests(QStringLiteral("/api/trading")))
            submits += r.method == u"POST" && r.json().value(u"action").toString() == u"submit" ? 1 : 0;
        QCOMPARE(submits, 1);
        QVERIFY(d->statusText().startsWith(QStringLiteral("Order filled.")));
    }

    // The chart-only notice and the held review are made the first time they show: a member who
    // trades never has the one, nor the other before a review is held; a chart-only member has
    // the notice and no review.
    void theHiddenSectionsAreMadeWhenFirstShown_data()
    {
        QTest::addColumn<bool>("chartOnly");
        QTest::newRow("a member who trades") << false;
        QTest::newRow("a chart-only member") << true;
    }
    void theHiddenSectionsAreMadeWhenFirstShown()
    {
        QFETCH(bool, chartOnly);
        DockView v;
        // Reads v.dock at the time of the call, so it can be defined before either branch has
        // created the dock.
        const auto made = [&v](const QString &name) { return v.dock->findChild<QWidget *>(name); };
        if (chartOnly) {
            // Access that is a referral and not active makes the member chart-only. It is in the
            // store before the dock is built, so the dock starts in that state.
            v.f.store->updateResource(QStringLiteral("billing"),
                                      QJsonObject{{QStringLiteral("access"), QJsonObject{{QStringLiteral("referral"), true},
                                                                                         {QStringLiteral("active"), false}}}});
            ChartTradeDockArgs args;
            args.store = v.f.store.get();
            args.instrument = kTradingInstrument;
            args.active = true;
            // Built by hand because open() waits for a trading record, while this row waits for
            // the notice. It is still stored in the view, for ownership and for the lookup above.
            v.dock = std::make_unique<NativeChartTradeDock>(args, ChartTradeDockPlace{}, ChartTradeDockTiming{});
            v.dock->show();
            QVERIFY(spinUntil([&] { return made(QStringLiteral("chart-only-notice")) && made(QStringLiteral("chart-only-notice"))->isVisible(); }));
            QVERIFY(v.dock->state()->chartOnly());
            QVERIFY(!made(QStringLiteral("chart-review")));
            return;
        }
        auto *d = v.open();
        QVERIFY(d->button(QStringLiteral("quick-trade-buy"))->isVisible());
        QVERIFY(!made(QStringLiteral("chart-only-notice")));
        QVERIFY(!made(QStringLiteral("chart-review")));
        QTest::mouseClick(d->button(QStringLiteral("quick-trade-buy")), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !d->state()->review().isEmpty(); }));
        QVERIFY(made(QStringLiteral("chart-review")) && made(QStringLiteral("chart-review"))->isVisible());
        // A held review takes the place of the entry controls, so Buy cannot be pressed again
        // while one is waiting.
        QVERIFY(!d->button(QStringLiteral("quick-trade-buy"))->isVisible());
        QVERIFY(!made(QStringLiteral("chart-only-notice")));
    }

    // Walks the whole lock: an order with an unknown outcome closes Buy and Sell, a fresh read
    // only brings up the unlock button, and the member's confirmation in the dialog releases them.
    void anUnsettledOneTapOrderLocksBuyAndSellUntilTheMemberChecked()
    {
        DockView v;
        // With instant trading on, a click on Buy sends the order at once and no review is held.
        v.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), true);
        auto *d = v.open();
        QPushButton *buy = d->button(QStringLiteral("quick-trade-buy"));
        QPushButton *sell = d->button(QStringLiteral("quick-trade-sell"));
        QVERIFY(buy->isEnabled());
        // Replaces the answer to the next POST only. A 502 does not tell whether the broker took
        // the order, which is why the dock must treat the outcome as open and not as refused.
        v.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/trading"), DoubleReply::json(QJsonObject{}, 502));
        QTest::mouseClick(buy, Qt::LeftButton);
        QTRY_VERIFY(d->state()->outcomeOpen() && !d->state()->busy());
        QVERIFY(!buy->isEnabled() && !sell->isEnabled());
        QCOMPARE(d->statusText(), QStringLiteral("Outcome needs verification. Check MT5 before another order."));
        QPushButton *unlock = d->button(QStringLiteral("quick-trade-unlock"));
        QVERIFY(!unlock->isVisibleTo(d)); // offered only after a read
        runTask(d->state()->load());
        QTRY_VERIFY(unlock->isVisibleTo(d) && unlock->isEnabled());
        // Reading the account again is not enough to release the lock.
        QVERIFY(!buy->isEnabled());
        QTest::mouseClick(unlock, Qt::LeftButton);
        QDialog *asked = nullptr;
        // The assignment sits inside the macro so that the search is repeated on each try until
        // the dialog is there.
        QTRY_VERIFY((asked = d->findChild<QDialog *>(QStringLiteral("confirmAction"))) && asked->isVisible());
        asked->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        QTRY_VERIFY(!d->state()->outcomeOpen() && buy->isEnabled());
        QVERIFY(!unlock->isVisibleTo(d));
    }

    // The lock is the account's: a ticket the dock opens, and one opened again, hold Buy and Sell too.
    void anOpenOutcomeOfTheDockHoldsEveryTicketOfTheAccount()
    {
        QWidget window; // outlives the dock it holds
        window.resize(1200, 900);
        window.show();
        DockView v;
        v.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), true);
        auto *d = v.open({}, &window);
        // The risk manager button belongs to the settings section, which is made when first
        // opened, so this click has to come before the lookup.
        QTest::mouseClick(d->findChild<QToolButton *>(QStringLiteral("chart-trading-settings")), Qt::LeftButton);
        QPushButton *riskManager = d->button(QStringLiteral("quick-trade-risk-manager"));
        QVERIFY(riskManager->isVisible() && riskManager->isEnabled());

        riskManager->click();
        NativeTradeTicket *ticket = loadedSheet(&window);
        QVERIFY(ticket);
        // The starting point for the later checks: the same ticket allows Buy before the failed
        // order, so its lock afterwards comes from that order.
        QVERIFY(ticket->button(QStringLiteral("ticket-buy"))->isEnabled()); // nothing holds it yet
        closeDezPanel(ticket, QVariant());
        // Waits until the sheet has gone, so that the next loadedSheet() cannot pick up the ticket
        // that is closing.
        QTRY_VERIFY(!openDezPanel(&window));

        v.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/trading"), DoubleReply::json(QJsonObject{}, 502));
        QTest::mouseClick(d->button(QStringLiteral("quick-trade-buy")), Qt::LeftButton);
        QTRY_VERIFY(d->state()->outcomeOpen() && !d->state()->busy());
        QCOMPARE(oneTapSends(v.f.server), 1);

        // Two rounds, because the lock must also hold for a ticket made after an earlier one was
        // closed.
        for (int opened = 0; opened < 2; ++opened) {
            riskManager->click();
            ticket = loadedSheet(&window);
            QVERIFY(ticket);
            QTRY_VERIFY(!ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
            QVERIFY(!ticket->button(QStringLiteral("ticket-sell"))->isEnabled());
            QVERIFY(ticket->state()->unresolved());
            // Calls the state directly, past the disabled buttons. The count staying at 1 shows
            // that the state itself refuses to send, not only the widgets.
            runTask(ticket->state()->review(QStringLiteral("sell")));
            QCOMPARE(oneTapSends(v.f.server), 1);
            closeDezPanel(ticket, QVariant());
            QTRY_VERIFY(!openDezPanel(&window));
        }
        // Opening and closing tickets must not release the dock's own lock.
        QVERIFY(!d->button(QStringLiteral("quick-trade-buy"))->isEnabled());
    }

    void collapsedShowsOnlyTheTitleRow()
    {
        DockView v;
        ChartTradeDockPlace place;
        place.collapsed = true;
        auto *d = v.open(place);
        QCOMPARE(d->title(), QStringLiteral("Quick trade"));
        // isVisibleTo(d) asks about the button's own state inside the dock, whether or not the
        // dock itself is on screen.
        QVERIFY(!d->button(QStringLiteral("quick-trade-buy"))->isVisibleTo(d));
        QVERIFY(!d->findChild<QToolButton *>(QStringLiteral("chart-trading-settings"))->isVisibleTo(d));
        auto *toggle = d->findChild<QToolButton *>(QStringLiteral("quick-trade-collapse"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show Quick Trade panel"));
        // The width is exact, so a change to the collapsed layout has to change this number too.
        QCOMPARE(d->width(), 164);
        // It keeps reading while it is out of view.
        QVERIFY(!d->state()->trading().isEmpty());
    }

    void fivePositionsAreListed()
    {
        DockView v;
        QJsonArray positions;
        // Makes six positions, p0 to p5, one more than the dock lists.
        for (int i = 0; i < 6; ++i)
            positions.append(TicketRoutes::position(QStringLiteral("p%1").arg(i), QStringLiteral("buy"), 0.1, 1990, 1));
        // Puts a copy of p5 without its identifier in place of p0. The array is then the copy, p1,
        // p2, p3, p4, p5, and the dock shows the first five.
        QJsonObject loose = positions.at(5).toObject();
        loose.remove(QStringLiteral("identifier"));
        positions.replace(0, loose);
        v.routes.accounts[kAccount].positions = positions;
        auto *d = v.open();
        const QList<QWidget *> rows = d->findChildren<QWidget *>(QStringLiteral("quick-trade-position"));
        QCOMPARE(rows.size(), 5);
        const QList<QPushButton *> first = rows.constFirst()->findChildren<QPushButton *>();
        QCOMPARE(first.size(), 2);
        // Without an identifier neither shortcut can name its position, so both are disabled while
        // the row still shows. The next row, p1, has one and stays enabled.
        QVERIFY(!first.at(0)->isEnabled() && !first.at(1)->isEnabled());
        QVERIFY(rows.at(1)->findChildren<QPushButton *>().constFirst()->isEnabled());
        QCOMPARE(v.reported.size(), 6); // the chart gets every position of the symbol
    }

    // Hidden until the member opens them, the settings are made then, with the values the dock holds.
    void theSettingsAreMadeWhenFirstOpened()
    {
        DockView v;
        auto *d = v.open();
        // Neither the section nor its fields may exist yet, so field() has to return null here and
        // not a hidden edit.
        QVERIFY(!d->findChild<QWidget *>(QStringLiteral("chart-trading-settings-section")));
        QVERIFY(!d->field(QStringLiteral("quick-trade-settings-stop")));
        auto *settings = d->findChild<QToolButton *>(QStringLiteral("chart-trading-settings"));
        QTest::mouseClick(settings, Qt::LeftButton);
        auto *section = d->findChild<QWidget *>(QStringLiteral("chart-trading-settings-section"));
        QVERIFY(section && section->isVisible());
        QLineEdit *stop = d->field(QStringLiteral("quick-trade-settings-stop"));
        QVERIFY(stop && stop->isVisible());
        QCOMPARE(stop->text(), d->state()->text(DockField::stopDistance));
        QCOMPARE(d->field(QStringLiteral("quick-trade-buy-target"))->text(), d->state()->text(DockField::buyTarget));
        QTest::mouseClick(settings, Qt::LeftButton);
        // The second click hides the section and does not delete it, so the pointer found above
        // can still be used.
        QVERIFY(!section->isVisible());
    }

    void settingsHoldTheTimingPanelOfTheAccount()
    {
        DockView v;
        auto *d = v.open();
        // There is no timing panel before the settings are opened, so callers of timingPanel()
        // must expect null.
        QVERIFY(!d->timingPanel());
        QTest::mouseClick(d->findChild<QToolButton *>(QStringLiteral("chart-trading-settings")), Qt::LeftButton);
        QVERIFY(d->settingsOpen());
        ExecutionTimingPanel *panel = d->timingPanel();
        QVERIFY(panel);
        QCOMPARE(panel->timing()->login(), kTradingLogin);
        QCOMPARE(panel->timing()->server(), kTradingServer);
        QTest::mouseClick(panel->checkButton(), Qt::LeftButton);
        // Waits for the result first and then for its line, since the panel may write the text
        // after the state has changed.
        QVERIFY(spinUntil([&] { return !panel->timing()->result().isEmpty(); }));
        QVERIFY(spinUntil([&] { return panel->shownLines().contains(QStringLiteral("Native round trip 42 ms")); }));
    }

    void theTerminalPageCarriesTheDock_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("docked");
        // The two rows stand on either side of the limit: at 799 the dock floats in the movable
        // panel, at 800 it sits in the desktop dock.
        QTest::newRow("799 wide floats") << 799 << false;
        QTest::newRow("800 wide docks") << 800 << true;
    }
    void theTerminalPageCarriesTheDock()
    {
        QFETCH(int, width);
        QFETCH(bool, docked);
        TempFolders folders;
        DockView v;
        v.routes.accounts[kAccount].positions =
            QJsonArray{TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("buy"), 0.1, 1990, 1)};
        // The page also asks for chart and document data, so these routes are added to the server
        // before the page is built. The view's open() is not used: the dock under test is the one
        // the page makes.
        WorkspaceChartRoutes chart{v.f.server};
        DocumentRoutes documents{v.f.server};
        TerminalPage page(v.f.store.get(), std::nullopt, true);
        page.resize(width, 640);
        page.show();
        // The page may make its dock later than itself, so the pointer is checked on each pass
        // before its state is read.
        QVERIFY(spinUntil([&] { return page.tradeDock() && !page.tradeDock()->state()->trading().isEmpty(); }));
        QVERIFY(spinUntil([&] { return page.tradeDock()->place().docked == docked; }));
        QCOMPARE(page.tradeDock()->parentWidget()->objectName(),
                 docked ? QStringLiteral("desktop-order-dock") : QStringLiteral("movable-trade-panel"));
        QVERIFY(page.tradeDock()->isVisible());
        // The dock's positions reach the page.
        QVERIFY(spinUntil([&] { return page.state().openPositions().size() == 1; }));
        // The collapse button, floating or docked, hides the dock and keeps that choice on the device.
        auto *collapse = page.tradeDock()->findChild<QToolButton *>(QStringLiteral("quick-trade-collapse"));
        QVERIFY(collapse->isVisible());
        QCOMPARE(collapse->toolTip(), QStringLiteral("Hide Quick Trade panel"));
        QTest::mouseClick(collapse, Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !v.f.store->desktopOrderDockVisible(); }));
        // Docked, the stored choice is the last thing to check. Floating, the panel stays on the
        // page as a collapsed title row, which the lines below verify.
        if (docked)
            return;
        QVERIFY(spinUntil([&] { return page.tradeDock()->place().collapsed; }));
        QCOMPARE(page.tradeDock()->title(), QStringLiteral("Quick trade"));
    }

    void targetProblemsShowInTheThemesErrorColour()
    {
        DockView v;
        // The quote's bid is 2000, the price on the Sell button, so a Buy target of 1000 lies on
        // the losing side and must be reported. It is set before open(), which copies it into the
        // dock's arguments.
        v.manual = QJsonObject{{QStringLiteral("buyTargetPrice"), 1000.0}}; // a Buy TP below the bid
        auto *d = v.open();
        DezText *line = nullptr;
        // The line is found by its "Buy: " prefix, and hidden texts are passed over so that only a
        // message the member can see counts.
        for (DezText *t : d->findChildren<DezText *>()) {
            if (t->isVisibleTo(d) && t->text().startsWith(QStringLiteral("Buy: ")))
                line = t;
        }
        QVERIFY(line);
        // Compared with the theme the dock resolves and not with a fixed colour, so the check
        // holds under whichever theme is active.
        QCOMPARE(line->resolvedColour(), argb(dezThemeOf(d).scheme.error));
    }
};

DEZ_TEST_MAIN(ChartTradeDockTest)
#include "chart_trade_dock_test.moc"
