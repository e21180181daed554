/*
 * Drives the chart's position confirmation card with real clicks and key presses, and checks both
 * what the card shows and what reaches the server's trading route. CardDesk holds what the tests
 * share: a signed-in store, routes with one held sell position, the flag behind canConfirm and a
 * count of closes. Three tests open the card by itself through CardDesk::open(); the other two
 * build a whole TerminalPage and reach the card from the position table or from a dragged line.
 * Replies come through the event loop, so a test that sends waits with spinUntil() before it reads
 * the result.
 */
#include "kelvaro_workspace/ui/terminal/chart_position_confirm.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/native_chart/native_live_position_layer.h"
#include "kelvaro_workspace/ui/terminal/chart_trade_dock.h"
#include "kelvaro_workspace/ui/terminal/desktop_terminal.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <cmath>

using namespace dez;
using namespace dez::testing;

namespace {

// The route, the sign-in and the billing resource must all use this one id to mean the same
// account.
const QString kCardAccount = QStringLiteral("acc-1");

// One test's whole setting. The card's callbacks capture this, so a desk must stay where it was
// made for as long as its card lives.
struct CardDesk {
    CardDesk()
    {
        // Clock and lifecycle are shared by the whole process, so both are put back before the
        // fixture is used.
        DezTime::reset();
        AppLifecycle::instance().reset();
        routes.addAccount(kCardAccount, kTradingLogin, kTradingServer);
        // The position is in place before the sign-in, so any read the sign-in sets off already
        // finds it.
        routes.accounts[kCardAccount].positions = QJsonArray{held};
        f.signIn(kCardAccount);
    }
    // Runs before the members are destroyed, so the card and the store still exist during this
    // reset.
    ~CardDesk() { AppLifecycle::instance().reset(); }

    // Opens the card for the held position with the given action. The returned pointer belongs to
    // card, so a second call would destroy the first card.
    ChartPositionConfirm *open(const QString &action)
    {
        // A copy gets the account and tick fields; held itself stays as the route serves it.
        QJsonObject position = held;
        position.insert(QStringLiteral("login"), kTradingLogin);
        position.insert(QStringLiteral("server"), kTradingServer);
        position.insert(QStringLiteral("tickSize"), 0.01);
        ChartPositionConfirmArgs args;
        args.store = f.store.get();
        args.instrument = kTradingInstrument;
        args.draft = QJsonObject{{"id", controlRequestId()}, {"action", action}, {"position", position}};
        args.onClose = [this] { ++closes; };
        // Reads fresh at each call, so a test can turn the data stale or fresh while the card is
        // open.
        args.canConfirm = [this] { return fresh; };
        card = std::make_unique<ChartPositionConfirm>(std::move(args));
        card->show();
        return card.get();
    }
    QPushButton *submit() const { return card->findChild<QPushButton *>(QStringLiteral("chart-position-submit")); }
    QPushButton *cancel() const { return card->findChild<QPushButton *>(QStringLiteral("chart-position-cancel")); }
    // Counts confirmations by method and action together, so reads and other actions on the same
    // path don't add to the number.
    int confirms() const
    {
        int n = 0;
        for (const LoggedRequest &r : f.server.requests(QStringLiteral("/api/trading")))
            n += r.method == u"POST" && r.json().value(u"action").toString() == u"position-confirm" ? 1 : 0;
        return n;
    }

    // Declaration order matters here: routes is built from f.server, so f comes first, and card
    // comes last so that it is destroyed before the store it was given.
    StoreFixture f;
    TicketRoutes routes{f.server};
    // A sell, so the stop of 2010 lies above 2004.8 and the target of 1990 below it. It is set
    // before the constructor body runs, which already hands it to the routes.
    QJsonObject held = TicketRoutes::position(QStringLiteral("p1"), QStringLiteral("sell"), 0.2, 2004.8, 3.1, 2010, 1990);
    // A test that wants the card to start out waiting must clear this before open().
    bool fresh = true;
    int closes = 0;
    std::unique_ptr<ChartPositionConfirm> card;
};

} // namespace

// Each slot builds its own CardDesk, so request counts and closes start from nothing and the slots
// don't depend on their order.
class ChartPositionConfirmTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one edit from start to end: unchanged prices, unreadable text, a new price of 2012,
    // the reply, and the finished card that can only be left.
    void aChangeShowsBothPricesAndConfirmsOnceTheyDiffer()
    {
        CardDesk c;
        ChartPositionConfirm *card = c.open(QStringLiteral("modify"));
        QCOMPARE(card->title(), QStringLiteral("Edit SL / TP"));
        const QStringList texts = card->shownTexts();
        // The ticket goes through toVariant() because QJsonValue::toString() gives an empty string
        // for a number.
        QVERIFY(texts.contains(QStringLiteral("XAUUSD \u00B7 #") + c.held.value(u"ticket").toVariant().toString()
                               + QStringLiteral(" \u00B7 SELL 0.2 lots")));
        QVERIFY(texts.contains(QStringLiteral("Account #5001234 \u00B7 Kelvaro-Demo")));
        QVERIFY(texts.contains(QStringLiteral("Drag either line or edit both prices. 0 removes a level.")));
        auto *stop = card->findChild<QLineEdit *>(QStringLiteral("chart-position-stop"));
        QCOMPARE(stop->text(), QStringLiteral("2010.00"));
        QCOMPARE(c.submit()->text(), QStringLiteral("Confirm SL / TP"));
        // Both prices still equal the position's, so there is no change to confirm.
        QVERIFY(!c.submit()->isEnabled());
        // The letter joins the price already in the field, which makes the whole text unreadable
        // as a price.
        QTest::keyClicks(stop, QStringLiteral("x"));
        QVERIFY(card->shownTexts().contains(QStringLiteral("Enter a valid price or 0 to remove")));
        QVERIFY(!c.submit()->isEnabled());
        // Without this the digits would be added to the unreadable text left by the step before.
        stop->clear();
        QTest::keyClicks(stop, QStringLiteral("2012"));
        QVERIFY(c.submit()->isEnabled());
        QTest::mouseClick(c.submit(), Qt::LeftButton);
        // Both conditions are awaited, so the message and the buttons are read after the reply and
        // not while the request is on its way.
        QVERIFY(spinUntil([&] { return card->state()->sent() && !card->state()->busy(); }));
        QCOMPARE(c.confirms(), 1);
        QCOMPARE(card->messageText(), QStringLiteral("SL and TP updated by the broker."));
        QCOMPARE(c.cancel()->text(), QStringLiteral("Done"));
        QCOMPARE(c.submit()->text(), QStringLiteral("Check status"));
        // With the outcome settled, the button and the price field are both locked, so the same
        // draft can't go out twice.
        QVERIFY(!c.submit()->isEnabled());
        QVERIFY(!stop->isEnabled());
        QTest::mouseClick(c.cancel(), Qt::LeftButton);
        QCOMPARE(c.closes, 1);
    }

    // Shows that a close begun on stale data becomes possible without reopening the card, and that
    // dismissing it sends nothing.
    void aCloseOffersTheAllowanceAndWaitsForFreshData()
    {
        CardDesk c;
        c.fresh = false;
        ChartPositionConfirm *card = c.open(QStringLiteral("close"));
        QCOMPARE(card->title(), QStringLiteral("Close position?"));
        auto *allowance = card->findChild<QComboBox *>(QStringLiteral("chart-close-allowance"));
        // Four choices with 20 points preselected; index 3 is the last and widest.
        QCOMPARE(allowance->count(), 4);
        QCOMPARE(allowance->itemText(3), QStringLiteral("1000 broker points"));
        QCOMPARE(allowance->currentText(), QStringLiteral("20 broker points"));
        QVERIFY(card->shownTexts().contains(QStringLiteral("Closes this entire position at the broker market price.")));
        QVERIFY(card->shownTexts().contains(
            QStringLiteral("Waiting for the same position and fresh broker data. If it changed, cancel and review again.")));
        QCOMPARE(c.submit()->text(), QStringLiteral("Confirm close"));
        QVERIFY(!c.submit()->isEnabled());
        // The card looks again each second.
        c.fresh = true;
        // QTRY_VERIFY keeps the event loop running for up to five seconds by default, which leaves
        // room for several of the card's looks.
        QTRY_VERIFY(c.submit()->isEnabled());
        QVERIFY(!card->shownTexts().contains(
            QStringLiteral("Waiting for the same position and fresh broker data. If it changed, cancel and review again.")));
        auto *dismiss = card->findChild<QToolButton *>(QStringLiteral("chart-position-dismiss"));
        QCOMPARE(dismiss->toolTip(), QStringLiteral("Dismiss chart confirmation"));
        QTest::mouseClick(dismiss, Qt::LeftButton);
        QCOMPARE(c.closes, 1);
        // The dismiss button ran onClose once but must not have sent the confirmation.
        QCOMPARE(c.confirms(), 0);
    }

    // The broker data can go stale between two of the card's looks: a press then sends nothing and
    // says at once what it waits for, so the member is never left with a press that did nothing.
    void aPressOnDataGoneStaleSaysWhatItWaitsFor()
    {
        CardDesk c;
        ChartPositionConfirm *card = c.open(QStringLiteral("close"));
        QVERIFY(c.submit()->isEnabled());
        c.fresh = false; // no look of the card since
        QTest::mouseClick(c.submit(), Qt::LeftButton);
        QVERIFY(card->shownTexts().contains(
            QStringLiteral("Waiting for the same position and fresh broker data. If it changed, cancel and review again.")));
        // The press itself asked canConfirm again and found false; the button is now off although
        // no timed look was needed.
        QVERIFY(!c.submit()->isEnabled());
        QVERIFY(!card->state()->sent());
        // The same card recovers with its draft, and the count below shows that the earlier press
        // never became a request.
        c.fresh = true;
        QTRY_VERIFY(c.submit()->isEnabled());
        QTest::mouseClick(c.submit(), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return card->state()->sent() && !card->state()->busy(); }));
        QCOMPARE(c.confirms(), 1);
        QCOMPARE(card->messageText(), QStringLiteral("Position closed by the broker."));
    }

    // The desktop terminal's position table puts a close confirmation on the chart, which sends it once.
    void theTablesCloseIsConfirmedOnTheChart()
    {
        // Declared first, so the folders are removed last, after the page and the desk are gone.
        TempFolders folders;
        CardDesk c;
        // Gives the store an account entry whose id, login and server match the trading route's.
        c.f.store->updateResource(QStringLiteral("billing"),
                                  QJsonObject{{QStringLiteral("accounts"),
                                               QJsonArray{QJsonObject{{QStringLiteral("id"), kCardAccount},
                                                                      {QStringLiteral("login"), kTradingLogin},
                                                                      {QStringLiteral("server"), kTradingServer}}}}});
        // The routes stand before the page is built, so its first requests find an answer, and
        // they outlive the page.
        WorkspaceChartRoutes chart{c.f.server};
        DocumentRoutes documents{c.f.server};
        TerminalPage page(c.f.store.get(), std::nullopt, true);
        page.resize(1200, 800);
        page.show();
        QVERIFY(spinUntil([&] { return page.state().openPositions().size() == 1; }));
        DesktopPositionBlotter *table = page.desktop()->blotter();
        QVERIFY(spinUntil([&] { return table->isVisible() && table->collapsed(); })); // the native chart draws them
        // On a collapsed table this button opens it; the row buttons are only looked for after
        // that.
        QTest::mouseClick(table->minimizeButton(), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return table->table() && !table->table()->findChildren<QPushButton *>().isEmpty(); }));
        auto *close = table->table()->findChild<QPushButton *>(QStringLiteral("desktop-position-close"));
        QVERIFY(close->isEnabled());
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(spinUntil([&] { return page.positionConfirm() && page.positionConfirm()->isVisible(); }));
        ChartPositionConfirm *card = page.positionConfirm();
        QCOMPARE(card->title(), QStringLiteral("Close position?"));
        // Three parents up must be the chart, which proves where the card sits. Another wrapper
        // widget in between would need another step here.
        QCOMPARE(card->parentWidget()->parentWidget()->parentWidget()->objectName(), QStringLiteral("terminal-chart"));
        auto *submit = card->findChild<QPushButton *>(QStringLiteral("chart-position-submit"));
        QVERIFY(submit->isEnabled());
        QTest::mouseClick(submit, Qt::LeftButton);
        // Waits for the message, since the request is counted before its reply has reached the
        // card.
        QVERIFY(spinUntil([&] { return card->messageText() == QStringLiteral("Position closed by the broker."); }));
        QCOMPARE(c.confirms(), 1);
        QVERIFY(!page.state().positionBusy());
        // The refreshed book reaches the chart and the table.
        QVERIFY(spinUntil([&] { return page.state().openPositions().isEmpty(); }));
        // The card outlives the position it closed, and the member has to leave it. After the wait
        // below, card must no longer be used.
        QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("chart-position-cancel")), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !page.positionConfirm(); }));
        QVERIFY(!page.state().positionDraft());
    }

    // A take-profit line dragged on the terminal's chart to a price of whole ticks: the card shows
    // that price as written and sends it, not the binary tail of its tick product.
    void aDraggedTargetIsShownAndSentAsTheTickPrice()
    {
        TempFolders folders;
        CardDesk c;
        c.f.store->updateResource(QStringLiteral("billing"),
                                  QJsonObject{{QStringLiteral("accounts"),
                                               QJsonArray{QJsonObject{{QStringLiteral("id"), kCardAccount},
                                                                      {QStringLiteral("login"), kTradingLogin},
                                                                      {QStringLiteral("server"), kTradingServer}}}}});
        WorkspaceChartRoutes chart{c.f.server};
        DocumentRoutes documents{c.f.server};
        TerminalPage page(c.f.store.get(), std::nullopt, true);
        page.resize(1200, 800);
        page.show();
        // Looked up again on each pass, because the chart and its layer may not exist yet when the
        // page is first shown.
        NativeLivePositionLayer *layer = nullptr;
        QVERIFY(spinUntil([&] {
            layer = page.findChild<NativeLivePositionLayer *>();
            return layer && layer->editable() && layer->handleRects().contains(NativeProtectionLevel::takeProfit);
        }));
        // A price in view whose product of ticks has a binary tail (199010 × 0.01 is 1990.1000000000001).
        const NativeLivePositionLayer::Inputs &in = layer->inputs();
        // Gives the fewest digits that read back as the same double, so two prices give equal text
        // only when they are the same double.
        const auto shortest = [](double price) { return QString::number(price, 'g', QLocale::FloatingPointShortest); };
        // Starts at the middle of the visible range, rounded up to a whole tick of 0.01, so that
        // the drag ends inside the view.
        qint64 ticks = qint64(std::ceil((in.lowestVisible + in.highestVisible) / 2 * 100));
        // Skips whole prices and ticks where product and quotient agree. 199000 is passed over as
        // a whole price; 199010 is kept, since 199010 / 100.0 gives 1990.1 and the product
        // doesn't.
        while (ticks % 100 == 0 || shortest(ticks * 0.01) == shortest(ticks / 100.0))
            ++ticks;
        const QString written = shortest(ticks / 100.0);
        const QPointF start(layer->mapToGlobal(layer->handleRects().value(NativeProtectionLevel::takeProfit).center().toPoint()));
        const double from = layer->levelPrice(*layer->position(), NativeProtectionLevel::takeProfit);
        QVERIFY(layer->beginFromGlobal(start));
        // Moves by the distance between the two prices on the y axis, so it doesn't matter where
        // on the handle the drag began.
        layer->updateFromGlobal(start + QPointF(0, in.priceToY(ticks / 100.0) - in.priceToY(from)));
        layer->finishManagedDrag();
        QVERIFY(spinUntil([&] { return page.positionConfirm() && page.positionConfirm()->isVisible(); }));
        ChartPositionConfirm *card = page.positionConfirm();
        QCOMPARE(card->findChild<QLineEdit *>(QStringLiteral("chart-position-target"))->text(), written);
        auto *submit = card->findChild<QPushButton *>(QStringLiteral("chart-position-submit"));
        QVERIFY(submit->isEnabled());
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(spinUntil([&] { return c.confirms() == 1; }));
        // The number is read back from the sent JSON, so a tail such as 1990.1000000000001 would
        // show up here even if the field looked right.
        for (const LoggedRequest &r : c.f.server.requests(QStringLiteral("/api/trading"))) {
            if (r.method == u"POST" && r.json().value(u"action").toString() == u"position-confirm")
                QCOMPARE(shortest(r.json().value(u"input").toObject().value(u"target").toDouble()), written);
        }
    }
};

// The test class has Q_OBJECT inside a .cpp, so the .moc include that follows must stay.
DEZ_TEST_MAIN(ChartPositionConfirmTest)
#include "chart_position_confirm_test.moc"
