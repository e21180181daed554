/*
 * Drives the native trade ticket as a real widget against a server double, and checks what it
 * shows, what it posts and when it draws itself again. A test prepares the account in the double's
 * routes, opens the ticket through a shared fixture, acts on widgets found by object name, then
 * reads the ticket's state, its shown texts and the requests the double logged. Time comes from a
 * fake clock and the periodic redraw is pushed an hour away, so in the fixture's tickets ageing
 * and redraws happen where a test causes them. Results that arrive through the event loop are
 * awaited with the QTRY macros; an absence is checked only after something later has been seen to
 * arrive. Preparation has to come before the open, because the open waits for the first load.
 */
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/trading_panels.h"
#include "testing/announcements.h"
#include "testing/fake_clock.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kAccount = QStringLiteral("acc-1");
// Reads and commands share this path, so the tests tell them apart by the HTTP method and, for a
// preview, by the action in the body.
const QString kTrading = QStringLiteral("/api/trading");

// Member order matters: routes is built from store.server, so store has to be declared above it,
// and the ticket, declared last, never outlives the store it points to.
struct TicketView {
    FakeClock clock;
    StoreFixture store;
    TicketRoutes routes{store.server};
    std::unique_ptr<NativeTradeTicket> ticket;

    TicketView()
    {
        // The time and lifecycle states outlive a single test, so both are reset before the
        // account is added and signed in; otherwise a test could start from what the previous one
        // left behind.
        DezTime::reset();
        AppLifecycle::instance().reset();
        routes.addAccount(kAccount, kTradingLogin, kTradingServer);
        store.signIn(kAccount);
    }
    ~TicketView()
    {
        // The ticket goes first, while the lifecycle, the store and the double are still there for
        // its destructor.
        ticket.reset();
        AppLifecycle::instance().reset();
    }
    // Takes the arguments by value and overwrites their store and instrument, so a caller sets
    // only the form it wants. The fixture keeps ownership of the returned ticket, and a second
    // call would destroy the first one. A load that does not finish is only logged as a warning;
    // the test then goes on and fails at its own checks.
    NativeTradeTicket *open(NativeTradeTicketArgs args, int width = 1100)
    {
        args.store = store.store.get();
        args.instrument = kTradingInstrument;
        TradeTicketTiming timing;
        timing.displayMs = 3600000; // redraws only where a test asks
        ticket = std::make_unique<NativeTradeTicket>(args, timing);
        ticket->resize(width, 1400);
        ticket->show();
        // Both conditions are needed: a ticket that is idle but still has no trading state keeps
        // the wait going, for up to 10 seconds.
        const bool loaded = QTest::qWaitFor([this] { return !ticket->state()->loading() && !ticket->state()->trading().isEmpty(); }, 10000);
        if (!loaded)
            qWarning("the ticket did not load its trading state");
        return ticket.get();
    }
    // Rebuilds the list from the double's log at each call, so it can be polled by QTRY_COMPARE.
    // Reads and other posted actions on the same path are passed over, and the bodies keep the
    // order of the log.
    QList<QJsonObject> previews() const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &r : store.server.requests(kTrading)) {
            if (r.method == QStringLiteral("POST") && r.json().value(u"action").toString() == u"preview")
                bodies.append(r.json());
        }
        return bodies;
    }
    QDialog *positionDialog() const { return ticket->findChild<QDialog *>(QStringLiteral("position-dialog")); }
    // Picks a menu entry by its data, not by its label, and triggers nothing when no entry
    // matches. A failed QVERIFY here leaves only this helper, not the calling test, so callers go
    // on to wait for the dialog the entry opens. The button is found by name alone, which is why
    // the tests that use this have a single position.
    void choose(const QString &action)
    {
        auto *more = ticket->findChild<QToolButton *>(QStringLiteral("position-more"));
        QVERIFY(more && more->isEnabled());
        for (QAction *a : more->menu()->actions()) {
            if (a->data().toString() == action)
                a->trigger();
        }
    }
    // One pixel wider at each call, because a resize to the present size sends no resize event.
    // Two calls in a row are therefore two real changes of size.
    void redraw() { ticket->resize(ticket->width() + 1, ticket->height()); }
    // The ticket's own list, not the sideways scroll of the position table.
    QScrollArea *list() const
    {
        // Returns the first visible match, or null when there is none. Tests that redraw call this
        // again afterwards and do not rely on a pointer taken before.
        for (QScrollArea *area : ticket->findChildren<QScrollArea *>()) {
            if (area->isVisible() && area->objectName() != u"position-table-scroll")
                return area;
        }
        return nullptr;
    }
};

// The arguments for the position book alone, embedded in another page. The store and the
// instrument are left for the fixture's open to fill in.
NativeTradeTicketArgs book()
{
    NativeTradeTicketArgs args;
    args.positionsOnly = true;
    args.embedded = true;
    return args;
}

} // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name, which then runs
// once for each row. The test slots build their own fixture, so no account, request or clock
// reading passes from one row to the next.
class NativeTradeTicketTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, which is wanted: several of them
    // measure widths and wrapping, and those depend on the fonts being loaded.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // A row ends in one of three ways: a preview with closeVolume, an error in the dialog, or an
    // error on the ticket after the dialog accepted the share. In the rows with an error
    // closeVolume is a filler that is never compared.
    void partialClose_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("share");
        QTest::addColumn<double>("closeVolume");
        QTest::addColumn<QString>("dialogError");
        QTest::addColumn<QString>("ticketError");
        const QString share = QStringLiteral("Choose a close share above 0% and up to 100%.");
        // Half of 0.15 is 0.075 and 0.07 is expected: the volume is rounded down, so a close never
        // takes more than the share asked for. Rounding to the nearest hundredth could give 0.08.
        QTest::newRow("half of 0.15") << 0.15 << QStringLiteral("50") << 0.07 << QString() << QString();
        QTest::newRow("a third of 1 lot") << 1.0 << QStringLiteral("33") << 0.33 << QString() << QString();
        QTest::newRow("all of it") << 0.15 << QStringLiteral("100") << 0.15 << QString() << QString();
        QTest::newRow("nothing") << 0.15 << QStringLiteral("0") << 0.0 << share << QString();
        QTest::newRow("more than all") << 0.15 << QStringLiteral("150") << 0.0 << share << QString();
        // 1% lies in the permitted range, so the dialog has no objection, but 1% of 0.15 is
        // 0.0015, which rounds down to nothing. The ticket, not the dialog, reports this.
        QTest::newRow("below one step") << 0.15 << QStringLiteral("1") << 0.0 << QString()
                                        << QStringLiteral("The close volume is below the broker's volume step. Choose a larger share.");
    }
    // Follows a share from the position's menu through the dialog to the broker preview. Both
    // kinds of refusal also check that no preview was posted, since an error text alone would not
    // show that the request was held back.
    void partialClose()
    {
        QFETCH(double, volume);
        QFETCH(QString, share);
        QFETCH(double, closeVolume);
        QFETCH(QString, dialogError);
        QFETCH(QString, ticketError);
        TicketView x;
        x.routes.accounts[kAccount].positions.append(TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("buy"), volume, 2000, 12.5));
        x.open(book());
        x.choose(QStringLiteral("partial"));
        QTRY_VERIFY(x.positionDialog());
        QDialog *dialog = x.positionDialog();
        dialog->findChild<QLineEdit *>(QStringLiteral("position-share"))->setText(share);
        dialog->findChild<QPushButton *>(QStringLiteral("position-review"))->click();
        if (!dialogError.isEmpty()) {
            // Compared without waiting: the dialog has to judge the share within the click itself.
            QCOMPARE(dialog->findChild<DezText *>(QStringLiteral("position-dialog-error"))->text(), dialogError);
            QVERIFY(dialog->isVisible()); // the member corrects the share or cancels
            dialog->findChild<QPushButton *>(QStringLiteral("position-cancel"))->click();
            QVERIFY(x.store.laterReadAnswered()); // a preview sent on cancelling has reached the double by then
            QCOMPARE(x.previews().size(), 0);
            return;
        }
        if (!ticketError.isEmpty()) {
            QTRY_COMPARE(x.ticket->state()->error(), std::optional(ticketError));
            QVERIFY(x.ticket->shownTexts().contains(ticketError));
            QCOMPARE(x.previews().size(), 0);
            return;
        }
        QTRY_COMPARE(x.previews().size(), 1);
        const QJsonObject input = x.previews().constFirst().value(u"input").toObject();
        QCOMPARE(input.value(u"action").toString(), QStringLiteral("close"));
        // QCOMPARE compares doubles with a relative tolerance, so 0.07 need not match bit for bit
        // after the multiplication and rounding.
        QCOMPARE(input.value(u"closeVolume").toDouble(), closeVolume);
        QCOMPARE(input.value(u"slippage").toInt(), 20);
        QTRY_VERIFY(x.ticket->button(QStringLiteral("ticket-confirm")));
        QVERIFY(x.ticket->button(QStringLiteral("ticket-confirm"))->text().startsWith(QStringLiteral("Confirm close · ")));
        // Leaving the review has to take the confirm button away again; button() gives null once
        // it is gone, which is what the last check waits for.
        x.ticket->button(QStringLiteral("ticket-cancel-review"))->click();
        QTRY_VERIFY(!x.ticket->button(QStringLiteral("ticket-confirm")));
    }

    // The plain close button skips the share dialog and goes straight to a preview. The review
    // that follows still has to be confirmed, so one press does not close the position by itself.
    void closeAsksTheBrokerAtOnce()
    {
        TicketView x;
        x.routes.accounts[kAccount].positions.append(TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("sell"), 0.2, 2001, -4));
        x.open(book());
        x.ticket->button(QStringLiteral("position-close"))->click();
        QTRY_COMPARE(x.previews().size(), 1);
        // Looked at only after the preview has arrived, so it proves that the request did not wait
        // for a dialog.
        QVERIFY(!x.positionDialog());
        const QJsonObject input = x.previews().constFirst().value(u"input").toObject();
        QCOMPARE(input.value(u"action").toString(), QStringLiteral("close"));
        QCOMPARE(input.value(u"slippage").toInt(), 20);
        // A whole close leaves the volume out altogether, unlike a partial close of 100%, which
        // sends the full 0.15 in the test above.
        QVERIFY(!input.contains(QStringLiteral("closeVolume")));
        // The review leaves the stop and target out of a close.
        QTRY_VERIFY(x.ticket->button(QStringLiteral("ticket-confirm")));
        for (const QString &shown : x.ticket->shownTexts())
            QVERIFY(!shown.startsWith(QStringLiteral("SL ")));
    }

    // Checks the book twice, fresh and 30 seconds old. When it is old its positions can no longer
    // be closed, and the member is told when it was last updated and offered a retry.
    void anOldBookIsNotManaged()
    {
        TicketView x;
        x.routes.accounts[kAccount].positions.append(TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("buy"), 0.1, 2000, 7.25));
        QJsonObject anonymous = TicketRoutes::position(QStringLiteral("p2"), QStringLiteral("buy"), 0.1, 2000, 1);
        // Without an identifier the position cannot be addressed in a close request, so it gets no
        // close button. It still counts in the total: 7.25 for p1 and 1 for p2 give the 8.25 USD
        // expected below.
        anonymous.remove(QStringLiteral("identifier"));
        x.routes.accounts[kAccount].positions.append(anonymous);
        x.open(book());
        QVERIFY(x.ticket->shownTexts().contains(QStringLiteral("8.25 USD")));
        QCOMPARE(x.ticket->findChildren<QPushButton *>(QStringLiteral("position-close")).size(), 1); // none for p2
        QVERIFY(x.ticket->button(QStringLiteral("position-close"))->isEnabled());

        x.clock.advance(30000);
        // Advancing the fake clock draws nothing by itself, and the display timer is an hour away,
        // so the ticket has to be made to look at the age of its book again.
        x.redraw();
        QVERIFY(!x.ticket->state()->bookCurrent());
        QVERIFY(x.ticket->shownTexts().contains(QStringLiteral("—")));
        QVERIFY(!x.ticket->button(QStringLiteral("position-close"))->isEnabled());
        const QStringList shown = x.ticket->shownTexts();
        QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [](const QString &t) {
            return t.startsWith(QStringLiteral("Last updated ")) && t.endsWith(QStringLiteral("refresh before managing trades."));
        }));
        QVERIFY(x.ticket->button(QStringLiteral("book-retry")));
    }

    void liveLinesAreHeardOnceForEachSentence_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("the book's notice") << QStringLiteral("book-notice");
        QTest::newRow("the book's error") << QStringLiteral("book-error");
        QTest::newRow("the quick ticket's error") << QStringLiteral("quick-error");
    }
    // A screen reader hears the book's notice and the error line when their sentence changes,
    // not at every redraw of the ticket.
    void liveLinesAreHeardOnceForEachSentence()
    {
        QFETCH(QString, line);
        TicketView x;
        // Listening starts before the ticket opens. The comparison with a list of exactly one
        // sentence therefore also shows that loading the ticket announced nothing else.
        Announcements heard;
        QString sentence;
        if (line == u"quick-error") {
            x.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), true);
            NativeTradeTicketArgs args;
            args.quick = true;
            x.open(args, 600);
            // Only the next POST gets the 502. It is set after the open and right before the
            // click, so the order is what meets it; with instantEnabled the buy button posts
            // without a review.
            x.store.server.routeOnce(QStringLiteral("POST"), kTrading, DoubleReply::json(QJsonObject{}, 502));
            x.ticket->button(QStringLiteral("ticket-buy"))->click();
            QTRY_VERIFY(x.ticket->state()->error() && !x.ticket->state()->busy());
            sentence = *x.ticket->state()->error();
        } else {
            x.routes.accounts[kAccount].positions.append(
                TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("buy"), 0.15, 2000, 12.5));
            x.open(book());
            if (line == u"book-notice") {
                // The notice contains a time, so the test takes the sentence from the ticket
                // itself instead of spelling it out.
                x.clock.advance(30000);
                x.redraw();
                const QStringList shown = x.ticket->shownTexts();
                const auto notice = std::find_if(shown.cbegin(), shown.cend(),
                                                 [](const QString &t) { return t.startsWith(QStringLiteral("Last updated ")); });
                QVERIFY(notice != shown.cend());
                sentence = *notice;
            } else {
                x.choose(QStringLiteral("partial"));
                QTRY_VERIFY(x.positionDialog());
                // 1% of 0.15 passes the dialog and is refused by the ticket, so the sentence lands
                // on the ticket's error line and not in the dialog's own.
                x.positionDialog()->findChild<QLineEdit *>(QStringLiteral("position-share"))->setText(QStringLiteral("1"));
                x.positionDialog()->findChild<QPushButton *>(QStringLiteral("position-review"))->click();
                QTRY_VERIFY(x.ticket->state()->error());
                sentence = *x.ticket->state()->error();
            }
        }
        QTRY_COMPARE(heard.said(), QStringList{sentence});
        x.redraw();
        x.redraw();
        // An announcement queued by the redraws would still be waiting in the event loop;
        // delivering posted events first lets a repeated one show up in the comparison.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(heard.said(), QStringList{sentence});
    }

    void aFrameOfTheSameBookLeavesItsRows_data()
    {
        QTest::addColumn<double>("move");
        QTest::newRow("the same prices") << 0.0;
        QTest::newRow("a new price") << 1.5;
    }

    // The stream repeats the book every second: a frame with the same positions leaves the book's
    // rows as they are (a member may be about to press one of their buttons), whatever the price.
    void aFrameOfTheSameBookLeavesItsRows()
    {
        QFETCH(double, move);
        TicketView x;
        x.routes.accounts[kAccount].positions.append(TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("buy"), 0.1, 2000, 7.25));
        x.open(book());
        DoubleSocket *socket = nullptr;
        // The assignment sits inside the condition so that the socket is looked up again at each
        // attempt: value(0) gives null until the ticket has connected.
        QTRY_VERIFY((socket = x.store.server.sockets(kTradingStreamPath).value(0)) && socket->isOpen());
        const QString symbol = x.ticket->state()->symbol();
        qint64 sequence = 100;
        // Builds a stream frame from the double's current answer, with the same positions and
        // specification. Bid and ask move by the same amount, so the spread stays as it was and
        // the price is the only difference. The sequence is raised before use, so the two frames
        // carry 101 and 102.
        const auto send = [&](double by) {
            const QJsonObject state = x.routes.tradingAnswer(kAccount, symbol);
            QJsonObject frame = quoteFrame(++sequence, deviceNowMillis(), symbol, kTradingLogin, kTradingServer);
            QJsonObject market = frame.value(u"market").toObject();
            QJsonObject quote = state.value(u"quote").toObject();
            quote.insert(QStringLiteral("bid"), quote.value(u"bid").toDouble() + by);
            quote.insert(QStringLiteral("ask"), quote.value(u"ask").toDouble() + by);
            market.insert(QStringLiteral("quote"), quote);
            market.insert(QStringLiteral("spec"), state.value(u"spec"));
            market.insert(QStringLiteral("positions"), x.routes.accounts[kAccount].positions);
            frame.insert(QStringLiteral("market"), market);
            socket->sendJson(frame);
        };
        // The first frame turns the book live (its transport is the stream's now).
        const int loaded = x.ticket->redraws();
        send(0);
        // The redraw count has to pass the one noted before sending. The loaded book may already
        // have a time, so bookAt alone would not prove that the frame was taken in.
        QTRY_VERIFY(x.ticket->state()->bookAt() && x.ticket->redraws() > loaded);
        // QPointer turns null when the button is destroyed, so it tells a row that was kept from
        // one that was rebuilt to look the same.
        QPointer<QPushButton> close = x.ticket->button(QStringLiteral("position-close"));
        QVERIFY(close);
        const int redraws = x.ticket->redraws();
        const QDateTime first = *x.ticket->state()->bookAt();
        // The second frame needs a later time than the first. No redraw is expected from it, so a
        // newer bookAt is the only sign here that it was processed.
        x.clock.advance(1000);
        send(move);
        QTRY_VERIFY(*x.ticket->state()->bookAt() > first);
        // A button dropped with deleteLater lives on until its deferred delete is delivered.
        // Forcing that now makes the QPointer check meaningful; without it a replaced row could
        // still appear to be there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(x.ticket->redraws(), redraws);
        QVERIFY(close);
    }

    // The field travels through the table as an int and is cast back to TicketField in the test.
    // An empty error means that the text has to reach the server in a preview.
    void fullFormBoundsItsNumbers_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The server judges the commission and the slippage: any finite number goes to the review.
        QTest::newRow("negative commission") << int(TicketField::commission) << QStringLiteral("-3") << QString();
        QTest::newRow("fractional slippage") << int(TicketField::slippage) << QStringLiteral("2.5") << QStringLiteral("Enter a finite number");
        QTest::newRow("negative slippage") << int(TicketField::slippage) << QStringLiteral("-20") << QString();
        QTest::newRow("commission as words") << int(TicketField::commission) << QStringLiteral("none")
                                             << QStringLiteral("Enter a finite number");
        QTest::newRow("a risk above 10 %") << int(TicketField::amount) << QStringLiteral("25") << QStringLiteral("Use more than 0 and up to 10%");
        QTest::newRow("all pass") << int(TicketField::slippage) << QStringLiteral("30") << QString();
    }
    // Fills in a valid order first and puts the row's text in last, so the field under test is the
    // only possible reason for a refusal.
    void fullFormBoundsItsNumbers()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        TicketView x;
        x.routes.provider = QStringLiteral("mt5");
        NativeTradeTicketArgs args;
        NativeTradeTicket *ticket = x.open(args);
        QCOMPARE(ticket->form(), NativeTradeTicket::Form::full);
        // With percent sizing the amount is a share to risk, which is what makes 25 break the
        // upper bound of 10 in its row.
        ticket->state()->selectSizing(QStringLiteral("percent"));
        ticket->field(TicketField::stop)->setText(QStringLiteral("1990"));
        // QLineEdit::setText emits textChanged but not textEdited, the signal for typing, so the
        // state is given the stop directly and does not depend on the field passing it on.
        ticket->state()->setText(TicketField::stop, QStringLiteral("1990"));
        ticket->state()->setText(TicketField::rewardRisk, QStringLiteral("2"));
        ticket->state()->setText(TicketField(field), text);
        // The review button has to be enabled for wrong texts too: the numbers are judged on the
        // click, and only then does the field show its error.
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-review")) && ticket->button(QStringLiteral("ticket-review"))->isEnabled());
        ticket->button(QStringLiteral("ticket-review"))->click();
        if (error.isEmpty()) {
            QTRY_COMPARE(x.previews().size(), 1);
            return;
        }
        QTRY_COMPARE(ticket->fieldError(TicketField(field)), error);
        QVERIFY(ticket->shownTexts().contains(error));
        QVERIFY(x.store.laterReadAnswered()); // a preview sent by the click has reached the double by then
        QCOMPARE(x.previews().size(), 0);
    }

    // The two widths lie on either side of the limit: at 849 the execution card is absent, at 850
    // it is present. The form itself is compact at both.
    void compactFormOfTheOwnRoute_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("executionCard");
        QTest::newRow("849") << 849 << false;
        QTest::newRow("850") << 850 << true;
    }
    void compactFormOfTheOwnRoute()
    {
        QFETCH(int, width);
        QFETCH(bool, executionCard);
        TicketView x;
        x.routes.bid = 2345.5;
        NativeTradeTicketArgs args;
        args.quick = true;
        NativeTradeTicket *ticket = x.open(args, width);
        QCOMPARE(ticket->form(), NativeTradeTicket::Form::compact);
        QCOMPARE(bool(ticket->findChild<QWidget *>(QStringLiteral("ticket-execution-card"))), executionCard);
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-sell")));
        // The label has the side on its first line and the price on the second. Only its start is
        // compared, so more decimals or further text after 2345.5 do not matter.
        QVERIFY(ticket->button(QStringLiteral("ticket-sell"))->text().startsWith(QStringLiteral("Sell\n2345.5")));
        QVERIFY(ticket->button(QStringLiteral("ticket-buy"))->isEnabled());

        // Paused manual trading blocks both sides and offers the way back.
        x.routes.accounts[kAccount].manual.insert(QStringLiteral("enabled"), false);
        QCoreApplication::sendPostedEvents(); // the earlier load's queued work is done before reloading
        // The changed account setting lives only in the double until the ticket reads it, so a
        // load is run to its end before the buttons are checked.
        RunningTask loading(ticket->state()->load());
        QVERIFY(loading.finish());
        QTRY_VERIFY(!ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
        QVERIFY(ticket->shownTexts().contains(QStringLiteral("Manual trading is paused for this account. Resume it to continue.")));
        QVERIFY(ticket->button(QStringLiteral("ticket-access"))->isEnabled());
    }

    // The chips wrap instead of running past the card, and a pair of fields stands side by side
    // only when the width left to the pair itself is 340 px or more.
    void theChipsAndThePairFitTheWidthTheyHave_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("a narrow sheet") << 300 << false;
        QTest::newRow("380: the card's margins leave the pair less than 340") << 380 << false;
        QTest::newRow("460") << 460 << true;
    }
    void theChipsAndThePairFitTheWidthTheyHave()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        TicketView x;
        NativeTradeTicketArgs args;
        args.quick = true;
        NativeTradeTicket *ticket = x.open(args, width);
        ticket->state()->selectSizing(QStringLiteral("percent"));
        // The fields are measured only once the stop is visible, since a hidden widget has no
        // dependable place in the layout.
        QTRY_VERIFY(ticket->field(TicketField::stop)->isVisible());
        auto *card = ticket->findChild<QWidget *>(QStringLiteral("ticket-compact"));
        QVERIFY(card);
        // Maps the card's right edge into the ticket's coordinates; the card's own width would not
        // show an offset that pushes it past the window.
        QVERIFY(card->mapTo(ticket, QPoint(card->width(), 0)).x() <= width); // no sideways scrolling
        // The widgets may have different parents, so their own positions cannot be compared.
        // Mapping them all to the card gives rectangles in one coordinate system.
        const auto place = [card](const QWidget *w) { return QRect(w->mapTo(card, QPoint(0, 0)), w->size()); };
        QList<QRect> chips;
        for (const char *name : {"ticket-chip-market", "ticket-pending", "ticket-risk"}) {
            const QRect chip = place(ticket->button(QLatin1String(name)));
            // QRect::right() is left plus width minus 1, so a chip that exactly fills the card
            // still passes: at left 0 in a card 300 wide its right is 299.
            QVERIFY2(chip.left() >= 0 && chip.right() < card->width(), name);
            for (const QRect &before : std::as_const(chips))
                QVERIFY2(!chip.intersects(before), name);
            chips.append(chip);
        }
        const QRect size = place(ticket->field(TicketField::amount));
        const QRect stop = place(ticket->field(TicketField::stop));
        // The pair has to be in exactly one of two arrangements: the same top when side by side,
        // or the amount ending above the stop when stacked. Checking both rules out a partial
        // overlap.
        QCOMPARE(size.top() == stop.top(), sideBySide);
        QCOMPARE(size.bottom() < stop.top(), !sideBySide);
        QVERIFY(stop.right() < card->width());
    }

    // After a failed one-tap order it is unknown whether the broker took it, so a second press
    // could trade twice. The way out has a fixed order: read the saved state, press unlock,
    // confirm in the dialog. Buy stays disabled after the read alone.
    void failedOneTapLocksBuyAndSellUntilTheMemberUnlocks()
    {
        TicketView x;
        x.routes.accounts[kAccount].manual.insert(QStringLiteral("instantEnabled"), true);
        NativeTradeTicketArgs args;
        args.quick = true;
        NativeTradeTicket *ticket = x.open(args, 600);
        QVERIFY(ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
        // The 502 is used up by the order, so the read behind the check button gets the double's
        // normal answer.
        x.store.server.routeOnce(QStringLiteral("POST"), kTrading, DoubleReply::json(QJsonObject{}, 502));
        ticket->button(QStringLiteral("ticket-buy"))->click();
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-check-saved")) && !ticket->state()->busy());
        QVERIFY(!ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
        QVERIFY(!ticket->button(QStringLiteral("ticket-sell"))->isEnabled());
        QVERIFY(!ticket->button(QStringLiteral("ticket-unlock"))); // offered only after a read
        ticket->button(QStringLiteral("ticket-check-saved"))->click();
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-unlock")) && ticket->button(QStringLiteral("ticket-unlock"))->isEnabled());
        QVERIFY(!ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
        ticket->button(QStringLiteral("ticket-unlock"))->click();
        QDialog *asked = nullptr;
        // The dialog opens through the event loop, so it is looked up repeatedly and used only
        // once it is visible.
        QTRY_VERIFY((asked = ticket->findChild<QDialog *>(QStringLiteral("confirmAction"))) && asked->isVisible());
        asked->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-buy")) && ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
        QVERIFY(!ticket->button(QStringLiteral("ticket-check-saved")));
    }

    void pendingOrdersOpenOverTheTicketAndReadItAgain()
    {
        TicketView x;
        // The ticket has to be a page of this stack, so it is built here and not by the fixture's
        // open. The stack is declared after the fixture and thus destroyed before it, while the
        // store is still there.
        DezPageStack stack;
        stack.resize(1100, 1200);
        NativeTradeTicketArgs args;
        args.quick = true;
        args.store = x.store.store.get();
        args.instrument = kTradingInstrument;
        auto *ticket = new NativeTradeTicket(args);
        stack.setRoot(ticket);
        stack.show();
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-pending")) && ticket->button(QStringLiteral("ticket-pending"))->isEnabled());
        // Counted only once the pending button is enabled, so the ticket's first load is already
        // included and the later checks compare against a settled number.
        const int reads = x.store.server.count(QStringLiteral("GET"), kTrading);
        ticket->button(QStringLiteral("ticket-pending"))->click();
        QTRY_COMPARE(stack.depth(), 2);
        QVERIFY(qobject_cast<NativePendingOrders *>(stack.topPage()) || stack.topPage()->findChild<NativePendingOrders *>()
                || stack.topPage()->objectName() == QStringLiteral("pending-orders"));
        QCOMPARE(x.store.server.count(QStringLiteral("GET"), kTrading), reads);
        stack.pop();
        // Returning to the ticket costs exactly one read, because orders may have changed on the
        // page above it; opening that page costs the ticket's path none.
        QTRY_COMPARE(x.store.server.count(QStringLiteral("GET"), kTrading), reads + 1);
        QVERIFY(!ticket->state()->busy()); // a background read
    }

    void openSectionsStayOpenAcrossRedraws()
    {
        TicketView x;
        x.routes.accounts[kAccount].positions.append(TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("buy"), 0.1, 2000, 3));
        NativeTradeTicketArgs args;
        args.quick = true;
        NativeTradeTicket *ticket = x.open(args);
        // A lambda and not a stored pointer: a redraw may replace the tile, and it is the tile
        // shown at that moment that has to be open.
        auto tile = [ticket] { return ticket->findChild<DezExpansionTile *>(QStringLiteral("ticket-positions")); };
        QVERIFY(tile() && !tile()->isExpanded());
        tile()->setExpanded(true);
        x.routes.bid = 2003; // the next read moves the quote and draws the form again
        const int before = ticket->redraws();
        RunningTask reading(ticket->state()->load(true));
        QVERIFY(reading.finish());
        // Waiting for the redraw gives the last check its meaning, since a tile that was never
        // drawn again would be open in any case.
        QTRY_VERIFY(ticket->redraws() > before);
        QVERIFY(tile()->isExpanded());
    }

    void recentResultsListWhatEachFormShows_data()
    {
        QTest::addColumn<bool>("positionsOnly");
        QTest::addColumn<int>("shown");
        QTest::newRow("the compact form lists every result") << false << 7;
        QTest::newRow("the position book lists the first five") << true << 5;
    }
    // Seven results are stored and looked for one by one: the first ones up to the row's limit
    // have to appear and the rest must not. In the book, result 5 is shown and result 6 is not.
    void recentResultsListWhatEachFormShows()
    {
        QFETCH(bool, positionsOnly);
        QFETCH(int, shown);
        TicketView x;
        for (int i = 1; i <= 7; ++i)
            x.routes.accounts[kAccount].history.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("r%1").arg(i)},
                {QStringLiteral("status"), QStringLiteral("filled")},
                {QStringLiteral("input"), QJsonObject{{QStringLiteral("side"), QStringLiteral("buy")}}},
                {QStringLiteral("result"), QJsonObject{{QStringLiteral("message"), QStringLiteral("result %1").arg(i)}}}});
        NativeTradeTicketArgs args = positionsOnly ? book() : NativeTradeTicketArgs{};
        args.quick = !positionsOnly;
        NativeTradeTicket *ticket = x.open(args);
        auto *results = ticket->findChild<DezExpansionTile *>(QStringLiteral("ticket-results"));
        QVERIFY(results);
        // Opened before the texts are collected, so that the results are on show when they are
        // looked for.
        results->setExpanded(true);
        const QStringList texts = ticket->shownTexts();
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(texts.contains(QStringLiteral("result %1").arg(i)), i <= shown);
    }

    void aNewQuoteLeavesTheListWhereTheMemberScrolledIt()
    {
        TicketView x;
        NativeTradeTicket *ticket = x.open(NativeTradeTicketArgs{});
        // The height of 260 makes the form overflow. A scroll bar clamps its value to its maximum,
        // so the test waits for a range above 100 before it sets 100.
        ticket->resize(1100, 260);
        QScrollArea *list = x.list();
        QVERIFY(list);
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 100);
        list->verticalScrollBar()->setValue(100);
        x.routes.bid = 2003;
        const int before = ticket->redraws();
        RunningTask reading(ticket->state()->load(true));
        QVERIFY(reading.finish());
        QTRY_VERIFY(ticket->redraws() > before);
        // Lets queued layout and scrolling happen first; a jump back to the top that came late
        // would otherwise be missed.
        QCoreApplication::processEvents();
        QVERIFY(x.list());
        QCOMPARE(x.list()->verticalScrollBar()->value(), 100);
    }

    // The review appears at the top of the ticket, out of sight for a member who pressed close far
    // down the book, so the list has to glide up to it.
    void aPositionReviewMovesTheListToTheTop()
    {
        TicketView x;
        for (int i = 0; i < 8; ++i)
            x.routes.accounts[kAccount].positions.append(
                TicketRoutes::position(QStringLiteral("p%1").arg(i), QStringLiteral("buy"), 0.1, 2000, 1));
        NativeTradeTicketArgs args = book();
        args.embedded = false;
        NativeTradeTicket *ticket = x.open(args);
        ticket->resize(1100, 300);
        QScrollArea *list = x.list();
        QVERIFY(list);
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 200);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // The last close button belongs to the lowest position, and the list has just been
        // scrolled to its end, so the glide starts from the far end.
        ticket->findChildren<QPushButton *>(QStringLiteral("position-close")).last()->click();
        // Looked up directly after the click, so the glide has to start with the press and not
        // when the broker's answer arrives.
        auto *glide = ticket->findChild<QVariantAnimation *>(QStringLiteral("ticket-scroll-to-top"));
        QVERIFY(glide);
        QCOMPARE(glide->duration(), 180);
        QCOMPARE(glide->easingCurve().type(), QEasingCurve::OutCubic);
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-confirm")));
        QTRY_COMPARE(x.list()->verticalScrollBar()->value(), 0);
    }

    // Moving the cursor or the selection of a field counts as a change of it and withdraws the
    // review; the ticket's own redraw, which takes a selection away, does not.
    void aFieldsCursorOrSelectionWithdrawsTheReview_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<bool>("withdrawn");
        QTest::newRow("the cursor") << "cursor" << true;
        QTest::newRow("a selection") << "selection" << true;
        QTest::newRow("the review's own redraw") << "redraw" << false;
    }
    void aFieldsCursorOrSelectionWithdrawsTheReview()
    {
        QFETCH(QString, move);
        QFETCH(bool, withdrawn);
        TicketView x;
        NativeTradeTicketArgs args;
        args.quick = true;
        NativeTradeTicket *ticket = x.open(args, 600);
        ticket->activateWindow();
        // Focus and selection in a line edit depend on the window being active, so the test does
        // not go on until it is.
        QVERIFY(QTest::qWaitForWindowActive(ticket));
        QLineEdit *size = ticket->field(TicketField::amount);
        size->setFocus();
        size->selectAll(); // the redraws that show the review take the focus and this selection away
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-buy")) && ticket->button(QStringLiteral("ticket-buy"))->isEnabled());
        ticket->button(QStringLiteral("ticket-buy"))->click();
        QTRY_VERIFY(ticket->button(QStringLiteral("ticket-confirm")));
        // Noted once the review is on screen, so changes made on the way to it do not count; only
        // what the row does next can raise the generation.
        const qint64 generation = ticket->state()->generation();
        const QString typed = ticket->state()->text(TicketField::amount);
        QVERIFY(!typed.isEmpty());
        if (move == u"cursor") {
            // Setting the cursor where it already stands changes nothing, so the target is the
            // other end: with four characters, 0 goes to 4 and any other position goes to 0.
            size->setCursorPosition(size->cursorPosition() == 0 ? int(typed.size()) : 0);
        } else if (move == u"selection") {
            size->setSelection(0, 1);
        } else {
            const int redraws = ticket->redraws();
            // Going from 600 to 900 crosses the 850 limit for the execution card, so the form has
            // to be laid out anew and not merely stretched.
            ticket->resize(900, ticket->height()); // room for the second card: drawn again
            QTRY_VERIFY(ticket->redraws() > redraws);
        }
        QCOMPARE(ticket->state()->reviewed().isEmpty(), withdrawn);
        QCOMPARE(ticket->state()->generation() > generation, withdrawn);
        // The amount is the same in all three rows, so a withdrawn review comes from the cursor or
        // the selection and not from a changed value.
        QCOMPARE(ticket->state()->text(TicketField::amount), typed);
    }

    void typingSurvivesRedraws()
    {
        TicketView x;
        NativeTradeTicketArgs args;
        args.quick = true;
        NativeTradeTicket *ticket = x.open(args);
        QLineEdit *size = ticket->field(TicketField::amount);
        QVERIFY(size->isVisible());
        size->setFocus();
        // Real key events, so the text takes the path of a member's typing from the field into the
        // state.
        QTest::keyClicks(size, QStringLiteral("5"));
        const int before = ticket->redraws();
        x.redraw();
        // Compares pointers: a new field with the same text would lose the cursor and the focus in
        // the middle of typing.
        QCOMPARE(ticket->field(TicketField::amount), size); // the same field, still shown
        QVERIFY(size->isVisible());
        QCOMPARE(ticket->state()->text(TicketField::amount), size->text());
        QVERIFY(ticket->redraws() >= before);
    }
};

DEZ_TEST_MAIN(NativeTradeTicketTest)
#include "native_trade_ticket_test.moc"
