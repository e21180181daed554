/*
 * Opens real ticket panels over a test window, with a fixture server answering the requests, and
 * checks what each ticket was given and when its sheet ends. Each case wraps the sheet's task in
 * awaitSheet, finds the ticket through the open panel, closes the panel and then waits for the
 * flag. The routes and the account are set up before sign-in, and the window is shown before a
 * sheet is opened over it.
 */
#include "kelvaro_workspace/ui/terminal/trade_sheets.h"

#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Raises the flag only after the sheet's task has ended, so a test can tell an open sheet from a
// finished one. The flag is shared, so the coroutine and the test each keep it alive.
QCoro::Task<> awaitSheet(QCoro::Task<> sheet, std::shared_ptr<bool> done)
{
    co_await std::move(sheet);
    *done = true;
}

// The ticket of the panel open over the window.
NativeTradeTicket *sheetTicket(QWidget *window)
{
    DezPanelOverlay *overlay = openDezPanel(window);
    return overlay ? overlay->findChild<NativeTradeTicket *>(QStringLiteral("trade-sheet-ticket")) : nullptr;
}

// The same, once the ticket read its account.
NativeTradeTicket *loadedTicket(QWidget *window)
{
    NativeTradeTicket *ticket = nullptr;
    // The ticket is looked up again on each poll, as the panel or its button may not exist yet. If
    // the wait ends without success, the last result, possibly null, is returned, so callers
    // verify it.
    spinUntil([&] {
        ticket = sheetTicket(window);
        return ticket && !ticket->state()->loading() && !ticket->state()->trading().isEmpty()
            && ticket->button(QStringLiteral("ticket-buy"));
    });
    return ticket;
}
} // namespace

class TradeSheetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function. The lifecycle object is one instance for the
    // whole process, so state left in it would carry over into the next case.
    void cleanup() { AppLifecycle::instance().reset(); }

    void tradeSheetOpensTheQuickTicketUntilClosed()
    {
        StoreFixture f;
        TicketRoutes routes{f.server};
        routes.addAccount(QStringLiteral("acc-1"), kTradingLogin, kTradingServer);
        f.signIn(QStringLiteral("acc-1"));
        QWidget window;
        window.resize(1200, 900);
        window.show();
        auto done = std::make_shared<bool>(false);
        // The task is kept in a local variable so that it stays alive while the panel is open.
        auto running = awaitSheet(tradeSheet(&window, f.store.get(), kTradingInstrument), done);
        NativeTradeTicket *ticket = sheetTicket(&window);
        QVERIFY(ticket);
        const NativeTradeTicketArgs &args = ticket->state()->args();
        QCOMPARE(args.instrument, kTradingInstrument);
        QVERIFY(args.quick && args.active && !args.positionsOnly);
        // Checked before the close: the sheet must still be waiting here, or the wait below would
        // prove nothing.
        QVERIFY(!*done);
        closeDezPanel(ticket, QVariant());
        QVERIFY(spinUntil([&] { return *done; }));
    }

    // Closing the sheet does not end the lock of its account: the next sheet holds Buy and Sell,
    // and its unlock names the account the order went to.
    void aSheetOpenedAgainKeepsTheLockOfItsAccount()
    {
        StoreFixture f;
        TicketRoutes routes{f.server};
        routes.addAccount(QStringLiteral("acc-1"), kTradingLogin, kTradingServer);
        // Set before sign-in, so that the ticket finds the setting when it first reads the
        // account.
        routes.accounts[QStringLiteral("acc-1")].manual.insert(QStringLiteral("instantEnabled"), true);
        f.signIn(QStringLiteral("acc-1"));
        QWidget window;
        window.resize(1200, 900);
        window.show();
        auto done = std::make_shared<bool>(false);
        auto first = awaitSheet(tradeSheet(&window, f.store.get(), kTradingInstrument), done);
        NativeTradeTicket *ticket = loadedTicket(&window);
        QVERIFY(ticket && ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
        // routeOnce replaces the reply for one request only. The 502 leaves the order without a
        // clear answer, and the test then waits for the ticket to be idle with its outcome still
        // open.
        f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/trading"), DoubleReply::json(QJsonObject{}, 502));
        ticket->button(QStringLiteral("ticket-buy"))->click();
        QTRY_VERIFY(ticket->state()->outcomeOpen() && !ticket->state()->busy());
        closeDezPanel(ticket, QVariant());
        QVERIFY(spinUntil([&] { return *done; }));

        // The second sheet needs a flag of its own, because the first one is already true and
        // would satisfy the final wait at once.
        auto again = std::make_shared<bool>(false);
        auto second = awaitSheet(tradeSheet(&window, f.store.get(), kTradingInstrument), again);
        ticket = loadedTicket(&window);
        QVERIFY(ticket);
        QTRY_VERIFY(!ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
        QVERIFY(!ticket->button(QStringLiteral("ticket-sell"))->isEnabled());
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-unlock")) && ticket->button(QStringLiteral("ticket-unlock"))->isEnabled());
        ticket->button(QStringLiteral("ticket-unlock"))->click();
        // Assigned inside the condition below, because the dialog appears some time after the
        // click and the lookup has to be repeated.
        QDialog *asked = nullptr;
        QTRY_VERIFY((asked = ticket->window()->findChild<QDialog *>(QStringLiteral("confirmAction"))) && asked->isVisible());
        // The text must contain the login with a hash sign before it and a full stop after it, so
        // a longer number that merely starts with the login does not pass.
        QVERIFY(asked->findChild<DezText *>(QStringLiteral("confirmText"))->text().contains(u'#' + kTradingLogin + u'.'));
        asked->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-buy")) && ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
        closeDezPanel(ticket, QVariant());
        QVERIFY(spinUntil([&] { return *again; }));
    }

    void positionSheetBindsTheTicketToThePosition()
    {
        StoreFixture f;
        TicketRoutes routes{f.server};
        routes.addAccount(QStringLiteral("acc-1"), kTradingLogin, kTradingServer);
        f.signIn(QStringLiteral("acc-1"));
        QWidget window;
        window.resize(1200, 900);
        window.show();
        QJsonObject position = TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("buy"), 0.1, 1990, 4);
        // positionTradeSheet takes login and server from the position object itself, so they must
        // be in it for the comparisons below to hold.
        position.insert(QStringLiteral("login"), kTradingLogin);
        position.insert(QStringLiteral("server"), kTradingServer);
        auto done = std::make_shared<bool>(false);
        const QJsonObject protection{{QStringLiteral("stop"), 1980.0}, {QStringLiteral("target"), 2010.0}};
        auto running = awaitSheet(positionTradeSheet(&window, f.store.get(), kTradingInstrument, position,
                                                     QStringLiteral("modify"), protection),
                                  done);
        NativeTradeTicket *ticket = sheetTicket(&window);
        QVERIFY(ticket);
        const NativeTradeTicketArgs &args = ticket->state()->args();
        QVERIFY(args.positionsOnly && args.active && !args.quick);
        QCOMPARE(args.symbol, kTradingSymbol);
        QCOMPARE(args.login, kTradingLogin);
        QCOMPARE(args.server, kTradingServer);
        QCOMPARE(args.action, QStringLiteral("modify"));
        // value_or turns a missing position into an empty object, so the comparison fails with a
        // message instead of reading an empty optional.
        QCOMPARE(args.position.value_or(QJsonObject()).value(u"identifier").toString(), QStringLiteral("p1"));
        QCOMPARE(args.protection.value_or(QJsonObject()), protection);
        closeDezPanel(ticket, QVariant());
        QVERIFY(spinUntil([&] { return *done; }));
    }
};

DEZ_TEST_MAIN(TradeSheetsTest)
#include "trade_sheets_test.moc"
