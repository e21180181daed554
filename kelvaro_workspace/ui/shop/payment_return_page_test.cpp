/*
 * Drives the payment return page against a server double and checks the requests it sends, the
 * state it ends in and the texts and buttons it shows. Each test builds its own PageFixture, sets
 * the replies for the POST that verifies and, where needed, the GET that refreshes, and then runs
 * a check directly, by showing the page, by a click or by firing the retry timer. Held replies
 * stop a check halfway, so that a test can switch the workspace, close the page or count requests
 * before letting it go on.
 */
#include "kelvaro_workspace/ui/shop/payment_return_page.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/khqr_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kInvoice = QStringLiteral("0f8a2c3e-1b2d-4e5f-8a9b-0c1d2e3f4a5b");
const QString kPost = QStringLiteral("POST");
const QString kGet = QStringLiteral("GET");
const QString kBilling = QStringLiteral("/api/billing");
// The page passes this object on without reading it, so the tests can compare it whole with what
// lands in the store.
const QJsonObject kBillingView{{QStringLiteral("access"), QJsonObject{{QStringLiteral("active"), true}}}};

// A plain function rather than a coroutine lambda: the pointer is a parameter and so lives in the
// coroutine's own frame, not in a closure that may be gone.
QCoro::Task<DezStore *> giveStore(DezStore *store)
{
    co_return store;
}

// A page over a signed-in store on the server double, with a switch for the workspace being current.
struct PageFixture {
    PaymentReturnPage *page = nullptr;
    StoreFixture f;
    bool current = true;
    QStringList opened;
    // Declared after f, so the page is destroyed before the store and server it uses.
    std::unique_ptr<PaymentReturnPage> owned;

    explicit PageFixture(const QString &destination = QStringLiteral("billing"))
    {
        f.signIn(QStringLiteral("a1"));
        // The refresh has a good reply by default; the POST has none until a test sets it.
        f.server.route(kGet, kBilling, DoubleReply::json(kBillingView));
        DezStore *store = f.store.get();
        // The callbacks keep this, so a fixture must stay where it was built and not be copied or
        // moved.
        owned = std::make_unique<PaymentReturnPage>(
            [store] { return giveStore(store); }, [this] { return current; }, PaymentReturn{kInvoice, destination},
            [this](const QString &path) { opened << path; });
        page = owned.get();
    }

    void answer(const QString &path, const QJsonObject &reply) { f.server.route(kPost, path, DoubleReply::json(reply)); }
    // Calls check() without showing the page, so showEvent() does not add a check of its own.
    void runCheck() { runTask(page->check()); }
    QPushButton *button(const char *name) const { return page->findChild<QPushButton *>(QLatin1StringView(name)); }
    QString heading() const { return page->findChild<DezText *>(QStringLiteral("payment-return-heading"))->text(); }
    QString text() const { return page->findChild<DezText *>(QStringLiteral("payment-return-text"))->text(); }
    // Asks for visibility relative to the page, because isVisible() would be false for any child
    // of a page that was never shown.
    bool againShown() const { return button("payment-return-check")->isVisibleTo(page); }
};

QJsonObject paidState() { return QJsonObject{{QStringLiteral("state"), QStringLiteral("paid")}}; }
QJsonObject pendingState() { return QJsonObject{{QStringLiteral("state"), QStringLiteral("pending")}}; }

} // namespace

class PaymentReturnPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this first and skips the tests if it fails.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void verifies_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("mainLabel");
        const QJsonObject state{{QStringLiteral("state"), QStringLiteral("paid")}};
        const QJsonObject status{{QStringLiteral("status"), QStringLiteral("paid")}};
        // A null state must be passed over like a missing one, so this row ends paid through
        // status.
        const QJsonObject nullState{{QStringLiteral("state"), QJsonValue::Null}, {QStringLiteral("status"), QStringLiteral("paid")}};
        // The opposite case: state is present, so the paid in status must not count and the row
        // ends unpaid.
        const QJsonObject stateWins{{QStringLiteral("state"), QStringLiteral("pending")},
                                    {QStringLiteral("status"), QStringLiteral("paid")}};
        const QString custom = QStringLiteral("/api/custom-dez");
        const QString open = QStringLiteral("Open your purchase");
        const QString back = QStringLiteral("Back to membership");
        QTest::newRow("billing, state paid") << u"billing"_s << state << kBilling << u"verify"_s << true << open;
        QTest::newRow("billing, status paid") << u"billing"_s << status << kBilling << u"verify"_s << true << open;
        QTest::newRow("billing, null state") << u"billing"_s << nullState << kBilling << u"verify"_s << true << open;
        QTest::newRow("billing, state wins") << u"billing"_s << stateWins << kBilling << u"verify"_s << false << open;
        // Destinations other than billing post to another path with another action, and get the
        // membership label on the main button.
        QTest::newRow("wallet") << u"wallet"_s << state << custom << u"verify-invoice"_s << true << back;
        QTest::newRow("library") << u"library"_s << status << custom << u"verify-invoice"_s << true << back;
    }
    void verifies()
    {
        QFETCH(QString, destination);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, path);
        QFETCH(QString, action);
        QFETCH(bool, paid);
        QFETCH(QString, mainLabel);
        PageFixture p(destination);
        p.answer(path, answer);
        p.runCheck();
        // For billing the refresh GET goes to the same path as the POST, so the log is filtered by
        // method before it is counted.
        QList<LoggedRequest> sent;
        for (const LoggedRequest &request : p.f.server.requests(path))
            if (request.method == kPost)
                sent << request;
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json(), (QJsonObject{{u"action"_s, action}, {u"id"_s, kInvoice}}));
        QCOMPARE(p.page->paid(), paid);
        QVERIFY(!p.page->loading());
        QCOMPARE(p.heading(), paid ? u"Payment verified"_s : u"Waiting for payment confirmation"_s);
        QCOMPARE(p.button("payment-return-open")->text(), mainLabel);
        QVERIFY(p.button("payment-return-open")->isEnabled());
        QCOMPARE(p.againShown(), !paid);
        // Only a verified membership payment refreshes the membership, into the Tools page's view too.
        const bool refreshed = paid && destination == u"billing";
        // The unpaid billing row and the wallet and library rows must send no GET and leave the
        // Tools view without data, which reads as nullopt.
        QCOMPARE(p.f.server.count(kGet, kBilling), refreshed ? 1 : 0);
        QCOMPARE(p.f.store->resource(u"tools:/api/billing"_s)->data(),
                 refreshed ? std::optional(kBillingView) : std::nullopt);
        if (paid)
            QCOMPARE(p.text(), destination == u"billing"
                                   ? u"Your payment is saved. Review your updated access in Dez."_s
                                   : u"Your payment is saved and your balance is preserved. Contact support if you "
                                     "need help with this receipt."_s);
        // The path is the same for each row, although the label differs.
        p.button("payment-return-open")->click();
        QCOMPARE(p.opened, QStringList{u"/app/billing"_s});
    }

    void firstShowStartsTheCheck()
    {
        PageFixture p;
        p.answer(kBilling, paidState());
        // Nothing has run yet: this is the state the constructor draws, with loading set from the
        // start.
        QCOMPARE(p.heading(), u"Checking your payment"_s);
        QVERIFY(!p.button("payment-return-open")->isEnabled());
        p.page->show();
        QVERIFY(spinUntil([&] { return p.page->paid(); }));
        // A second show event must not start another check, so the POST count below stays at 1.
        p.page->hide();
        p.page->show();
        QVERIFY(spinUntil([&] { return p.f.server.count(kGet, kBilling) == 1; }));
        QCOMPARE(p.f.server.count(kPost, kBilling), 1);
    }

    void pendingReceiptIsRecheckedThreeTimes()
    {
        PageFixture p;
        p.answer(kBilling, pendingState());
        p.runCheck();
        // Pass n finds n answers and an armed timer, then triggers answer n + 1. Passes 1 to 3
        // thus lead to four POSTs, the limit of one series.
        for (int answers = 1; answers < 4; ++answers) {
            QCOMPARE(p.page->attempts(), answers);
            QVERIFY(p.page->retryTimer().isActive());
            QCOMPARE(p.page->retryTimer().interval(), 6000);
            // Emits the signal by name instead of waiting six seconds. The timer itself is still
            // running then; runCheck() stops it.
            QMetaObject::invokeMethod(const_cast<QTimer *>(&p.page->retryTimer()), "timeout");
            // The POST is counted when it reaches the double, before the page has handled the
            // reply, so loading must be over as well.
            QVERIFY(spinUntil([&] { return p.f.server.count(kPost, kBilling) == answers + 1 && !p.page->loading(); }));
        }
        QCOMPARE(p.page->attempts(), 4);
        QVERIFY(!p.page->retryTimer().isActive());
        QCOMPARE(p.heading(), u"Waiting for payment confirmation"_s);
        QCOMPARE(p.text(), u"Your invoice is saved. We\u2019ll check the bank receipt; you do not need to pay again."_s);
        QVERIFY(p.againShown());

        // The click runs the check up to its first real wait, so loading is already set when it
        // returns.
        p.button("payment-return-check")->click();
        QVERIFY(p.page->loading());
        QVERIFY(!p.button("payment-return-check")->isEnabled());
        QVERIFY(spinUntil([&] { return !p.page->loading(); }));
        // One and not five: the button resets the count, and so the timer is armed again.
        QCOMPARE(p.page->attempts(), 1);
        QVERIFY(p.page->retryTimer().isActive());
    }

    void failedPostStartsNoRecheck()
    {
        PageFixture p;
        p.f.server.route(kPost, kBilling, DoubleReply::json(QJsonObject{{u"error"_s, u"Invoice lookup failed."_s}}, 500));
        p.runCheck();
        QVERIFY(!p.page->paid());
        QVERIFY(!p.page->error().isEmpty());
        QCOMPARE(p.heading(), u"Couldn\u2019t verify yet"_s);
        QCOMPARE(p.text(), p.page->error());
        // A failure is not an unpaid answer. It schedules nothing and leaves the next try to the
        // button.
        QVERIFY(!p.page->retryTimer().isActive());
        QVERIFY(p.againShown());
    }

    void workspaceNoLongerCurrent()
    {
        PageFixture p;
        p.answer(kBilling, paidState());
        p.current = false;
        p.runCheck();
        // The workspace is tested before the store is asked for, so no request leaves the page.
        QCOMPARE(p.f.server.count(kPost, kBilling), 0);
        QCOMPARE(p.page->error(), PaymentReturnPage::kReopenToCheck);
        QCOMPARE(p.heading(), u"Couldn\u2019t verify yet"_s);
        QVERIFY(!p.page->paid());
    }

    void workspaceChangesWhileTheAnswerTravels()
    {
        PageFixture p;
        // Holding the reply lets the workspace change after the POST has gone out but before its
        // answer is read.
        p.f.server.route(kPost, kBilling, DoubleReply::json(paidState()).held());
        RunningTask running(p.page->check());
        QVERIFY(spinUntil([&] { return p.f.server.heldCount() == 1; }));
        p.current = false;
        p.f.server.releaseAll();
        QVERIFY(running.finish());
        QCOMPARE(p.page->error(), PaymentReturnPage::kReopenToCheck);
        QVERIFY(!p.page->paid());
        // The test after the answer throws before the state is looked at, so a paid reply neither
        // marks the receipt nor starts the refresh.
        QCOMPARE(p.f.server.count(kGet, kBilling), 0);
    }

    // The earlier verified result stands while the workspace is current: the member is never
    // told to pay again for a receipt the server already confirmed.
    void refreshFailureKeepsTheVerifiedReceipt()
    {
        PageFixture p;
        p.answer(kBilling, paidState());
        p.f.server.route(kGet, kBilling, DoubleReply::json(QJsonObject{{u"error"_s, u"Busy."_s}}, 503));
        p.runCheck();
        // The POST said paid before the GET failed, so the receipt counts as verified and the
        // error concerns the refresh alone.
        QVERIFY(p.page->paid());
        QCOMPARE(p.page->error(), PaymentReturnPage::kRefreshFailed);
        QCOMPARE(p.heading(), u"Payment verified"_s);
        QCOMPARE(p.text(), PaymentReturnPage::kRefreshFailed);
        QVERIFY(!p.button("payment-return-open")->isEnabled());
        QVERIFY(p.againShown());
        // The refresh throws before it reaches the line that fills the second view.
        QVERIFY(!p.f.store->resource(u"tools:/api/billing"_s)->data());

        // Now the POST itself fails. The check began with a paid receipt, so that verdict is kept
        // and the page shows kRefreshFailed, not the server's sentence.
        p.f.server.route(kPost, kBilling, DoubleReply::json(QJsonObject{{u"error"_s, u"Down."_s}}, 502));
        p.button("payment-return-check")->click();
        QVERIFY(spinUntil([&] { return !p.page->loading(); }));
        QVERIFY(p.page->paid());
        QCOMPARE(p.page->error(), PaymentReturnPage::kRefreshFailed);

        // Signed out meanwhile: the earlier result no longer speaks for this workspace.
        p.current = false;
        p.runCheck();
        QVERIFY(!p.page->paid());
        QCOMPARE(p.page->error(), PaymentReturnPage::kReopenToCheck);
    }

    void refreshJoinsTheViewLoadInFlight()
    {
        PageFixture p;
        p.answer(kBilling, paidState());
        p.f.server.route(kGet, kBilling, DoubleReply::json(kBillingView).held());
        // Started before the check, so the refresh finds this view loading and has to join it.
        RunningTask toolsLoad(p.f.store->load(u"tools:/api/billing"_s, kBilling));
        RunningTask check(p.page->check());
        QVERIFY(spinUntil([&] { return p.f.server.count(kPost, kBilling) == 1; }));
        QVERIFY(p.f.laterReadAnswered()); // a forced read sent at once has reached the double by then
        QCOMPARE(p.f.server.heldCount(), 1); // the forced read waits for the load in flight
        p.f.server.releaseAll();
        // Releasing the first GET lets the refresh send its own, which the route holds too; hence
        // one held reply again and a second release.
        QVERIFY(spinUntil([&] { return p.f.server.heldCount() == 1; }));
        p.f.server.releaseAll();
        QVERIFY(check.finish());
        QVERIFY(toolsLoad.finish());
        QVERIFY(p.page->paid());
        QVERIFY(p.page->error().isEmpty());
        // One GET for the Tools load and one for the forced read; joining the load sent no request
        // of its own.
        QCOMPARE(p.f.server.count(kGet, kBilling), 2);
    }

    void closingDropsTheLateAnswer()
    {
        PageFixture p;
        QSignalSpy closed(p.page, &PaymentReturnPage::closed);
        p.f.server.route(kPost, kBilling, DoubleReply::json(pendingState()).held());
        RunningTask running(p.page->check());
        QVERIFY(spinUntil([&] { return p.f.server.heldCount() == 1; }));
        // The button closes the page, which emits closed() although the page was never shown.
        p.button("payment-return-back")->click();
        QCOMPARE(closed.count(), 1);
        p.f.server.releaseAll();
        QVERIFY(running.finish());
        // The check sees the closed page before it counts the answer, so attempts stays 0 and a
        // pending reply arms no timer.
        QCOMPARE(p.page->attempts(), 0);
        QVERIFY(!p.page->retryTimer().isActive());
    }

    // The double's invoice is confirmed by ABA at the second check: the automatic re-check finds it
    // and the Tools page's view gets the history with the paid receipt.
    void confirmedAtTheSecondCheck_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::newRow("membership") << u"billing"_s;
        QTest::newRow("wallet") << u"wallet"_s;
    }
    void confirmedAtTheSecondCheck()
    {
        QFETCH(QString, destination);
        PageFixture p(destination);
        KhqrRoutes khqr(p.f.server, 1773039600000);
        KhqrInvoice invoice;
        invoice.id = kInvoice;
        // The double calls a billing purchase membership; the wallet kind has the same name as its
        // destination.
        invoice.kind = destination == u"billing" ? u"membership"_s : destination;
        // The first check is answered as unpaid and arms the timer; the second, fired below, finds
        // the invoice paid.
        invoice.paidAfterChecks = 2;
        khqr.invoices() << invoice;
        p.runCheck();
        QVERIFY(!p.page->paid());
        QVERIFY(p.page->retryTimer().isActive());
        QMetaObject::invokeMethod(const_cast<QTimer *>(&p.page->retryTimer()), "timeout");
        QVERIFY(spinUntil([&] { return p.page->paid() && !p.page->loading(); }));
        QVERIFY(p.page->error().isEmpty());
        const auto tools = p.f.store->resource(u"tools:/api/billing"_s)->data();
        // The wallet row is paid as well, but must leave the Tools view empty.
        QCOMPARE(tools.has_value(), destination == u"billing");
        if (tools)
            QCOMPARE(*tools, khqr.billingView());
    }

    void closingStopsTheRecheck()
    {
        PageFixture p;
        p.answer(kBilling, pendingState());
        p.runCheck();
        // Makes sure a re-check is really pending, as otherwise the last line would pass without
        // close() doing anything.
        QVERIFY(p.page->retryTimer().isActive());
        p.page->close();
        QVERIFY(!p.page->retryTimer().isActive());
    }
};

DEZ_TEST_MAIN(PaymentReturnPageTest)
#include "payment_return_page_test.moc"
