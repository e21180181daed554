/*
 * Drives the two feed pickers as real dialogs against a test server and checks what they list,
 * show, refuse and hand back. A test builds its own fixture, adjusts the server's answers where
 * the case needs it, opens a picker and then waits on the picker's state, since reads are answered
 * asynchronously. Choosing closes and deletes the dialog, so the result is read from a shared
 * outcome object taken beforehand. Server answers therefore have to be set before the read that
 * should receive them.
 */
#include "kelvaro_workspace/ui/feed/feed_pickers.h"

#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/feed/feed_pnl_card.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/routes/feed_compose_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kPath = QStringLiteral("/api/kelvaro-feed");

// Builds one profit-and-loss answer whose result word follows the sign of net: 88 gives "profit",
// -30 gives "loss", and 0 counts as "profit". The trade count and currency are the same for all
// amounts.
QJsonObject pnlAnswer(double net)
{
    return QJsonObject{{QStringLiteral("net"), net}, {QStringLiteral("result"), net >= 0 ? QStringLiteral("profit") : QStringLiteral("loss")},
                       {QStringLiteral("trades"), 4}, {QStringLiteral("currency"), QStringLiteral("USD")}};
}

// Holds a signed-in store, the feed routes and a parent window. Member order matters: the routes
// are registered on the store's server, so store must be constructed first, and parent is declared
// last so that it is destroyed first, taking any dialog still open with it while the store is
// alive.
struct Fixture {
    // The default opens acc-1, the id under which the slots and routes below are keyed. Passing an
    // empty account gives the state with no trading account open, although acc-1 is still listed
    // in the slots.
    explicit Fixture(const QString &account = QStringLiteral("acc-1"))
    {
        store.signIn(account);
        // Supplies the broker and login behind the account line: login 81235678 is expected to
        // appear as its last four digits, "Exness ··5678".
        store.store->updateResource(
            QStringLiteral("account-slots"),
            QJsonObject{{QStringLiteral("accounts"),
                         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")}, {QStringLiteral("broker"), QStringLiteral("Exness")},
                                                {QStringLiteral("login"), QStringLiteral("81235678")}}}}});
        parent.resize(800, 700);
        parent.show();
    }
    // Opens the dialog without blocking, so the test goes on while it is visible. Delete-on-close
    // makes a QPointer to it turn null after closing, which is how tests see that a choice was
    // made; the deletion waits for the event loop, hence QTRY_VERIFY.
    template<typename Dialog>
    Dialog *shown(Dialog *dialog)
    {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        return dialog;
    }
    QStringList periodsAsked() const
    {
        QStringList asked;
        for (const LoggedRequest &request : store.server.requests(kPath))
            asked << request.query.queryItemValue(QStringLiteral("pnl"));
        return asked;
    }

    StoreFixture store;
    // Kept as a reference so that a test can change the answers after the fixture is built, as the
    // long-list and stale cases do.
    FeedComposeRoutes &compose = addFeedComposeRoutes(store.server, [] {
        FeedComposeRoutes r;
        r.accounts.insert(QStringLiteral("acc-1"), QJsonObject{{QStringLiteral("broker"), QStringLiteral("Exness")}});
        r.openTrades.insert(QStringLiteral("acc-1"),
                            {QJsonObject{{QStringLiteral("ticket"), 11}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                         {QStringLiteral("side"), QStringLiteral("buy")}, {QStringLiteral("open"), 2000},
                                         {QStringLiteral("price"), 2010}}});
        // One trade is marked shared and the other is not, so the dimmed row has a normal one to
        // be compared with.
        r.closedTrades.insert(QStringLiteral("acc-1"),
                              {QJsonObject{{QStringLiteral("ticket"), 21}, {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                                           {QStringLiteral("result"), QStringLiteral("loss")}, {QStringLiteral("shared"), true}},
                               QJsonObject{{QStringLiteral("ticket"), 22}, {QStringLiteral("symbol"), QStringLiteral("GBPUSD")},
                                           {QStringLiteral("result"), QStringLiteral("even")}}});
        // The three amounts differ, so a preview's net tells which period it was read for.
        r.pnl.insert(QStringLiteral("acc-1"), {{QStringLiteral("day"), pnlAnswer(88)},
                                               {QStringLiteral("month"), pnlAnswer(1240.5)},
                                               {QStringLiteral("all"), pnlAnswer(-30)}});
        return r;
    }());
    QWidget parent;
};

} // namespace

class FeedPickersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTradePickerListsTheOpenAccountsTradesAndGivesTheTappedOne()
    {
        Fixture x;
        QPointer picker = x.shown(new FeedTradePicker(x.store.store.get(), QStringLiteral("m1"), true, &x.parent));
        // Copies the shared pointer while the dialog exists; after the click the picker is gone,
        // and its outcome can be reached only through this copy.
        const auto outcome = picker->outcome();
        QCOMPARE(picker->findChild<DezText *>(QStringLiteral("feed-picker-title"))->text(), QStringLiteral("Link an open position"));
        QCOMPARE(picker->findChild<DezText *>(QStringLiteral("feed-picker-account"))->text(), QStringLiteral("From Exness ··5678."));
        // Holds before the event loop has run, so the answer cannot have arrived yet.
        QVERIFY(picker->loading());
        QTRY_COMPARE(picker->rows().size(), 1);
        const LoggedRequest asked = x.store.server.requests(kPath).constLast();
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("trades")), QStringLiteral("open"));
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("accountId")), QStringLiteral("acc-1"));
        QWidget *row = picker->findChild<QWidget *>(QStringLiteral("feed-choice-11"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(!picker);
        QVERIFY(outcome->has_value());
        QCOMPARE((*outcome)->value(u"ticket").toInt(), 11);
    }

    void aTradeAlreadyOnAPostIsDimmedAndCannotBeChosen()
    {
        Fixture x;
        QPointer picker = x.shown(new FeedTradePicker(x.store.store.get(), QStringLiteral("m1"), false, &x.parent));
        QTRY_COMPARE(picker->rows().size(), 2);
        QWidget *shared = picker->findChild<QWidget *>(QStringLiteral("feed-choice-21"));
        QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(shared->graphicsEffect()));
        QTest::mouseClick(shared, Qt::LeftButton, {}, QPoint(10, 10));
        // A closed dialog is hidden at once but deleted later, so the pointer alone would not show
        // that the click was ignored.
        QVERIFY(picker && picker->isVisible());
        QVERIFY(!picker->findChild<QWidget *>(QStringLiteral("feed-choice-22"))->graphicsEffect());
    }

    // A month of closed trades is longer than the screen: the rows scroll inside a dialog that
    // stays on the screen, and the last one can still be picked.
    void aLongListScrollsInsideTheScreen()
    {
        Fixture x;
        QList<QJsonObject> many;
        for (int i = 0; i < 60; ++i)
            many << QJsonObject{{QStringLiteral("ticket"), 100 + i}, {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                                {QStringLiteral("result"), QStringLiteral("win")}};
        // Takes the place of the fixture's two trades before the dialog opens. Tickets run from
        // 100 to 159, so the last row is feed-choice-159.
        x.compose.closedTrades.insert(QStringLiteral("acc-1"), many);
        QPointer picker = x.shown(new FeedTradePicker(x.store.store.get(), QStringLiteral("m1"), false, &x.parent));
        const auto outcome = picker->outcome();
        QTRY_COMPARE(picker->rows().size(), 60);
        QWidget *last = nullptr;
        QTRY_VERIFY((last = picker->findChild<QWidget *>(QStringLiteral("feed-choice-159"))) != nullptr);
        QTRY_VERIFY(picker->screen()->availableGeometry().contains(picker->frameGeometry()));
        auto *scroll = picker->findChild<QScrollArea *>(QStringLiteral("feed-picker-scroll"));
        QVERIFY(scroll);
        QCOMPARE(scroll->widget()->width(), 460);
        // The dialog grows with its rows as far as the screen lets it, and the rows are laid out.
        QTRY_VERIFY(scroll->viewport()->height() > 4 * 48);
        // The row needs its laid-out size before scrolling to it; with no height, the rectangle
        // check below would prove nothing.
        QTRY_VERIFY(last->height() > 0);
        scroll->ensureWidgetVisible(last);
        // Translates the row into viewport coordinates. The synthetic click goes straight to the
        // widget it is given, even one scrolled out of view, so this check is what shows that a
        // member could reach the row.
        const QRect place(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        QVERIFY(scroll->viewport()->rect().contains(place));
        QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
        QTRY_VERIFY(!picker);
        QVERIFY(outcome->has_value());
        QCOMPARE((*outcome)->value(u"ticket").toInt(), 159);

        // The P&L picker scrolls its content of the same width.
        QPointer pnl = x.shown(new FeedPnlPicker(x.store.store.get(), QStringLiteral("m1"), &x.parent));
        QTRY_VERIFY(pnl->preview().has_value());
        auto *pnlScroll = pnl->findChild<QScrollArea *>(QStringLiteral("feed-picker-scroll"));
        QVERIFY(pnlScroll);
        QCOMPARE(pnlScroll->widget()->width(), 460);
        QVERIFY(pnlScroll->isAncestorOf(pnl->findChild<QWidget *>(QStringLiteral("feed-pnl-preview"))));
        QTRY_VERIFY(pnl->screen()->availableGeometry().contains(pnl->frameGeometry()));
        // Content that fits the screen is shown whole, without a scroll.
        QTRY_COMPARE(pnlScroll->verticalScrollBar()->maximum(), 0);
    }

    void failuresSayWhatToDo_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("retry");
        QTest::newRow("no account open") << QString() << false << "Open one of your trading accounts in the app first." << false;
        QTest::newRow("the read failed") << "acc-1" << true << "The broker is not answering." << true;
    }
    void failuresSayWhatToDo()
    {
        QFETCH(QString, account);
        QFETCH(bool, fails);
        QFETCH(QString, notice);
        QFETCH(bool, retry);
        Fixture x(account);
        // Answers a single read with 502; the next one falls back to the fixture's routes, which
        // is why the retry below finds one row.
        if (fails)
            x.store.server.routeOnce(QStringLiteral("GET"), kPath,
                                     DoubleReply::json(QJsonObject{{QStringLiteral("message"), notice}}, 502));
        QPointer picker = x.shown(new FeedTradePicker(x.store.store.get(), QStringLiteral("m1"), true, &x.parent));
        QTRY_VERIFY(!picker->loading());
        QVERIFY(!picker->error().isEmpty());
        // The exact text is compared for the case without an account; for the 502 the check is
        // that some error is set.
        if (!fails)
            QCOMPARE(picker->error(), notice);
        QCOMPARE(picker->findChild<FeedNotice *>()->isVisible(), true);
        QCOMPARE(picker->retryButton()->isVisible(), retry);
        QVERIFY(!picker->findChild<DezText *>(QStringLiteral("feed-picker-empty"))->isVisible());
        if (retry) {
            QTest::mouseClick(picker->retryButton(), Qt::LeftButton);
            QTRY_COMPARE(picker->rows().size(), 1);
            QVERIFY(picker->error().isEmpty());
        } else {
            // Without an account the picker reports the error by itself and sends no request.
            QCOMPARE(x.store.server.requests(kPath).size(), 0);
        }
    }

    void aStaleReadingIsSaid()
    {
        Fixture x;
        x.compose.stale = true;
        QPointer picker = x.shown(new FeedTradePicker(x.store.store.get(), QStringLiteral("m1"), true, &x.parent));
        QTRY_COMPARE(picker->rows().size(), 1);
        QVERIFY(picker->stale());
        QVERIFY(picker->findChild<DezText *>(QStringLiteral("feed-picker-stale"))->isVisible());
    }

    void onlyTheLastPeriodsAnswerIsShown()
    {
        Fixture x;
        QUrlQuery month;
        month.addQueryItem(QStringLiteral("pnl"), QStringLiteral("month"));
        // Holds back the month answer alone: the query restricts the route, so the day read made
        // on opening is answered normally.
        x.store.server.routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(pnlAnswer(1240.5)).held(), month);
        QPointer picker = x.shown(new FeedPnlPicker(x.store.store.get(), QStringLiteral("m1"), &x.parent));
        QTRY_VERIFY(picker->preview().has_value());
        QCOMPARE(picker->period(), QStringLiteral("day"));
        picker->choosePeriod(QStringLiteral("month"));
        // Makes sure the month request has reached the server before the period changes again;
        // otherwise there might be no late answer to test.
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        picker->choosePeriod(QStringLiteral("all"));
        // Relies on the change of period having emptied the preview. If the day result were still
        // there, the wait would end at once and the next comparison would fail.
        QTRY_VERIFY(picker->preview().has_value());
        QCOMPARE(picker->preview()->period, QStringLiteral("all"));
        x.store.server.releaseAll();
        QVERIFY(x.store.laterReadAnswered()); // the older answer has been read by then
        QCOMPARE(picker->preview()->period, QStringLiteral("all"));
        // The late month answer carries 1240.5, so -30 shows that it replaced neither the period
        // nor the amount.
        QCOMPARE(picker->preview()->net, std::optional<double>(-30));
    }

    void theAmountSwitchStartsOnAndGoesWithTheChoice()
    {
        Fixture x;
        QPointer picker = x.shown(new FeedPnlPicker(x.store.store.get(), QStringLiteral("m1"), &x.parent));
        const auto outcome = picker->outcome();
        // Nothing can be attached until a preview has been read.
        QVERIFY(!picker->attachButton()->isEnabled());
        QTRY_VERIFY(picker->preview().has_value());
        QVERIFY(picker->amountSwitch()->isChecked());
        QCOMPARE(picker->amountSwitch()->text(), QStringLiteral("Show the amount (") + feedPnlAmount(88, QStringLiteral("USD")) + u')');
        QVERIFY(picker->findChild<FeedPnlCard *>()->pnl().net.has_value());
        picker->amountSwitch()->setChecked(false);
        // The card is looked up again on each try, so the check also holds if the switch leads to
        // a new card widget.
        QTRY_VERIFY(!picker->findChild<FeedPnlCard *>()->pnl().net.has_value());
        QTest::mouseClick(picker->attachButton(), Qt::LeftButton);
        QTRY_VERIFY(!picker);
        QVERIFY(outcome->has_value());
        QCOMPARE((*outcome)->period, QStringLiteral("day"));
        QVERIFY(!(*outcome)->showAmount);
        QVERIFY((*outcome)->preview.net.has_value()); // the picture as read; the post leaves the amount out
    }

    void anUnreadableResultAsksToTryAgain()
    {
        Fixture x;
        // The answer is valid JSON but has no net, result or currency, so it must end as an error
        // and not as a preview.
        x.store.server.routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("trades"), 2}}));
        QPointer picker = x.shown(new FeedPnlPicker(x.store.store.get(), QStringLiteral("m1"), &x.parent));
        QTRY_COMPARE(picker->error(), QStringLiteral("Dez could not read this result. Try again."));
        QVERIFY(!picker->attachButton()->isEnabled());
    }
};

// The test class is defined in this source file, so its moc output has to be included here, after
// the class definition.
DEZ_TEST_MAIN(FeedPickersTest)

#include "feed_pickers_test.moc"
