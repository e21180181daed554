/*
 * Drives the billing page as a widget against server doubles and checks what it posts to the
 * billing address, which notice it shows and which dialogs it opens. A test builds a fixture,
 * adjusts the doubles, calls open(), acts through the widget helpers and then reads the request
 * log or the launcher's list. Replies arrive asynchronously, so the tests wait for a visible
 * result, such as a notice or a dialog, before they check that something did not happen. The URL
 * launcher and the checkout host are set outside the fixture's own objects, so one fixture has to
 * end before the next begins.
 */
#include "kelvaro_dez_next/tools/native_tools.h"

#include "kelvaro_dez_next/tools/billing_checkout.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/shell/membership_cards.h"
#include "kelvaro_workspace/ui/shop/membership_payment_dialog.h"
#include "platform/url_launcher.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/billing_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/tools_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 60000; // only ends a wait that would never succeed
const QString kBilling = u"/api/billing"_s;
const QString kPriceRequired = u"A verified price is required. Please refresh."_s;

// Takes the browser's place: it records the address and gives the preset answer, so a test can
// tell an address that was never handed over from a launch that failed.
class FakeLauncher : public UrlLauncher {
public:
    bool answer = true;
    QList<QUrl> opened;
    QCoro::Task<bool> open(QUrl url) override
    {
        // Recorded before the answer is given, so a launch answered with false still counts: the
        // row "the browser did not open" expects one entry here.
        opened << url;
        co_return answer;
    }
};

// The order of the members matters. The account routes need the server in f, the host routes need
// the accounts and the billing routes need the host, so they are built in that order and destroyed
// in reverse.
struct BillingFixture {
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    WorkspaceHostRoutes host{f.server, accounts};
    ToolsRoutes tools{f.server, accounts};
    BillingRoutes billing{f.server, host};
    // Shared with setUrlLauncher(), while the fixture keeps its own pointer so that tests can set
    // the answer and read the opened addresses.
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::unique_ptr<QWidget> window;
    // The window owns the page as its parent. This pointer turns null when the window is deleted
    // and never deletes the page itself.
    QPointer<NativeTools> page;
    // The amounts the tests expect start from this price: 2990 without a coupon, and 2990 - 299 =
    // 2691 with the 10 % one.
    const QJsonObject starter{{u"id"_s, u"starter"_s},   {u"name"_s, u"Dez Starter"_s}, {u"description"_s, u"One account."_s},
                              {u"price_cents"_s, 2990}, {u"slots"_s, 1},                {u"published"_s, true}};

    BillingFixture()
    {
        // The same plan object goes to both doubles, so they cannot disagree about its price or
        // slots.
        tools.plans.insert(u"starter"_s, starter);
        host.billingExtras.insert(u"plans"_s, QJsonArray{starter});
        host.billingExtras.insert(u"access"_s, QJsonObject{{u"active"_s, false}});
        // The same id as in the account routes and in the sign-in of open(), which makes the
        // signed-in member the owner.
        host.billingExtras.insert(u"ownerId"_s, u"m1"_s);
        setUrlLauncher(launcher);
        // The host that the addresses in onlyTheCheckoutHostOpens are measured against.
        BillingCheckoutHost::set(u"pay.kelvaro.com"_s);
    }
    ~BillingFixture()
    {
        // The window goes first, so the page is destroyed while the launcher, the checkout host
        // and the store it was given are still in place.
        window.reset();
        setUrlLauncher(nullptr);
        BillingCheckoutHost::set(std::nullopt);
    }
    // Kept apart from the constructor so that a test can first change the doubles, for example the
    // invoices or the browser address.
    void open()
    {
        // The sign-in comes before the page is built, so the page starts with a member in the
        // store.
        f.store->signIn(QJsonObject{{u"id"_s, u"m1"_s}, {u"status"_s, u"approved"_s}}, u"acc-1"_s);
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        page = new NativeTools(f.store.get(), u"Plans & Billing"_s, u"/app/billing"_s, {}, window.get());
        column->addWidget(page);
        window->resize(1200, 900);
        // Needed by find(), which skips widgets that are not visible; until the top window is
        // shown, none of its children are.
        window->show();
    }
    // Returns the first visible descendant of that type and name, or null. Hidden widgets of the
    // same name are passed over, and the null result lets a waiting macro call it again and again.
    template<typename T>
    T *find(const QString &name) const
    {
        for (T *w : window->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Looks the card up anew on each call and gives null while it is not shown. Callers therefore
    // test the pointer before isEnabled() and do not keep it across a rebuild of the page.
    QPushButton *choose() const
    {
        auto *card = find<MembershipPlanCard>(u"plan:starter"_s);
        return card ? card->chooseButton() : nullptr;
    }
    // The page hides the kept coupon field while it rebuilds, so it is looked up once it shows again.
    void setCoupon(const QString &text)
    {
        QTRY_VERIFY_WITH_TIMEOUT(find<QLineEdit>(u"billing-coupon"_s), kWait);
        // Reached only after the wait has found the field, since a timed-out macro returns from
        // this helper first.
        find<QLineEdit>(u"billing-coupon"_s)->setText(text);
    }
    // Presses the plan's action and answers the review dialog.
    void buy(bool confirm = true)
    {
        QTRY_VERIFY_WITH_TIMEOUT(choose() && choose()->isEnabled(), kWait);
        choose()->click();
        // The review dialog follows the server's quote, so it is not there right after the click.
        // A purchase whose quote is refused never gets this far and must not be driven through
        // buy().
        QTRY_VERIFY_WITH_TIMEOUT(find<QDialog>(u"confirmAction"_s), kWait);
        QDialog *dialog = find<QDialog>(u"confirmAction"_s);
        // Returns right after the press. The checkout runs on afterwards, so the caller has to
        // wait for its outcome.
        dialog->findChild<QPushButton *>(confirm ? u"confirmButton"_s : u"confirmCancel"_s)->click();
    }
    // Quotes, checkouts and checks all post to one address and differ by the "action" in the body.
    // The result is a copy of the log at this moment, so a test that waits for a request calls it
    // again.
    QList<QJsonObject> sent(const QString &action) const
    {
        QList<QJsonObject> out;
        for (const LoggedRequest &r : f.server.requests(kBilling))
            if (r.method == u"POST"_s && r.json().value(u"action").toString() == action)
                out << r.json();
        return out;
    }
};

// One row of the payment history. The id is fixed, so a test can compare it with the id the page
// sends back.
QJsonObject invoiceRow(const QString &status, const QString &provider, qint64 expiresAt, const QString &kind = u"subscription"_s)
{
    return QJsonObject{{u"id"_s, u"3e9b1c52-8a47-4d0f-b6e2-71c5a9d04f18"_s},
                       {u"kind"_s, kind},
                       {u"status"_s, status},
                       {u"amount_cents"_s, 2990},
                       {u"provider"_s, provider},
                       {u"plan"_s, u"{\"name\":\"Dez Starter\",\"slots\":2}"_s},
                       {u"created_at"_s, 1765000000000LL},
                       {u"expires_at"_s, expiresAt},
                       {u"qr"_s, u"00020101021229370016abaakhppxxx@abaa"_s},
                       {u"checkout_url"_s, u"https://pay.kelvaro.com/i/3e9b"_s}};
}

} // namespace

// Qt Test runs the private slots, and those with a matching _data slot once per row. Each run
// builds its own fixture, so requests, invoices and opened addresses do not carry over.
class ToolsBillingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. If the result is not empty the check fails, and Qt Test then
    // runs none of them.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // Quote with the trimmed, upper-cased coupon, the member's confirmation, then one checkout
    // that carries the quoted amount; the KHQR payment opens in the dialog.
    void aPurchaseIsQuotedConfirmedAndCheckedOutOnce()
    {
        BillingFixture t;
        t.open();
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QLineEdit>(u"billing-coupon"_s), kWait);
        // The card asks for its price preview on its own; on a quick machine the purchase came first.
        QTRY_VERIFY_WITH_TIMEOUT(!t.sent(u"quote"_s).isEmpty(), kWait);
        // Spaces and lower case on purpose: the page has to send "DEZ10".
        t.setCoupon(u"  dez10 "_s);
        t.buy();
        QTRY_VERIFY_WITH_TIMEOUT(t.window->findChild<MembershipPaymentDialog *>(), kWait);
        // Read after the payment dialog exists, so the log already holds both the card's preview
        // and the purchase's quote. How many previews there are is not fixed, hence the any_of
        // checks instead of a count.
        const QList<QJsonObject> quotes = t.sent(u"quote"_s);
        QVERIFY(std::any_of(quotes.cbegin(), quotes.cend(), [](const QJsonObject &q) { return q.value(u"coupon") == u"DEZ10"_s; }));
        // The card's price preview never carries the coupon.
        QVERIFY(std::any_of(quotes.cbegin(), quotes.cend(), [](const QJsonObject &q) { return !q.contains(u"coupon"); }));
        QCOMPARE(t.sent(u"checkout"_s).size(), 1);
        const QJsonObject checkout = t.sent(u"checkout"_s).constFirst();
        QCOMPARE(checkout.value(u"kind"), u"subscription"_s);
        QCOMPARE(checkout.value(u"planId"), u"starter"_s);
        QCOMPARE(checkout.value(u"coupon"), u"DEZ10"_s);
        QCOMPARE(checkout.value(u"quotedAmount").toInteger(), 2691); // 2990 less the 10 % affiliate discount
        auto *dialog = t.window->findChild<MembershipPaymentDialog *>();
        QCOMPARE(dialog->payment().amountCents, 2691);
        // The page has to stop being busy while the payment dialog is still open, so this wait
        // stands before close().
        QTRY_VERIFY_WITH_TIMEOUT(!t.page->busy(), kWait);
        dialog->close();
    }

    // A quote that is not a positive whole number of cents up to 100000000 ends the purchase.
    void anUnverifiedQuoteSendsNoCheckout_data()
    {
        // A JSON value rather than a number, so that one column can hold numbers, a text and the
        // missing case.
        QTest::addColumn<QJsonValue>("amount");
        QTest::newRow("zero") << QJsonValue(0);
        QTest::newRow("negative") << QJsonValue(-5);
        QTest::newRow("fractional") << QJsonValue(12.5);
        // One above the highest accepted amount, 100000000.
        QTest::newRow("above a million dollars") << QJsonValue(100000001);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        // The digits would be a valid price; it is refused because it is a string.
        QTest::newRow("a text") << QJsonValue(u"2990"_s);
    }
    void anUnverifiedQuoteSendsNoCheckout()
    {
        QFETCH(QJsonValue, amount);
        BillingFixture t;
        t.open();
        QTRY_VERIFY_WITH_TIMEOUT(t.choose() && t.choose()->isEnabled(), kWait);
        QJsonObject quote{{u"savings"_s, 0}};
        // For the "missing" row the key is left out altogether, so the reply holds nothing but the
        // savings.
        if (!amount.isUndefined())
            quote.insert(u"amount"_s, amount);
        // Only the purchase's quote carries the coupon; the card's own price preview goes on as before.
        t.f.server.route(u"POST"_s, kBilling, [quote](const LoggedRequest &r) {
            return r.json().contains(u"coupon") ? DoubleReply::json(quote) : DoubleReply::passedOn();
        });
        // The coupon is what the route above recognises the purchase's quote by. Without it the
        // click would get the ordinary quote and the purchase would go on.
        t.setCoupon(u"DEZ10"_s);
        // Pressed directly and not through buy(), which would wait for a review dialog that must
        // not appear here.
        t.choose()->click();
        // The notice marks the end of the purchase. Checked any earlier, the missing dialog and
        // checkout would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(t.page->notice(), kPriceRequired, kWait);
        QVERIFY(!t.find<QDialog>(u"confirmAction"_s));
        QCOMPARE(t.sent(u"checkout"_s).size(), 0);
        QVERIFY(!t.page->busy());
    }

    // A checkout page opens in the browser only at an https address on the checkout host.
    void onlyTheCheckoutHostOpens_data()
    {
        QTest::addColumn<QString>("url");
        // What the fake launcher answers; the next column says whether it is asked at all. The
        // last row needs both, as the launch is tried and fails.
        QTest::addColumn<bool>("launcherOpens");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("notice");
        const QString unverified = u"The payment link could not be verified."_s;
        const QString unconfirmed =
            u"Dez could not confirm the payment browser opened. Your invoice is saved. Open it from Payment history; do not pay twice."_s;
        QTest::newRow("the checkout host") << u"https://pay.kelvaro.com/i/1"_s << true << true << u"Saved to your Dez."_s;
        QTest::newRow("http") << u"http://pay.kelvaro.com/i/1"_s << true << false << unverified;
        // The host starts with the allowed name but goes on, so a comparison by prefix would
        // accept it.
        QTest::newRow("another host") << u"https://pay.kelvaro.com.evil.example/i/1"_s << true << false << unverified;
        QTest::newRow("a subdomain") << u"https://www.pay.kelvaro.com/i/1"_s << true << false << unverified;
        // Scheme and host are both right here; the user-info alone makes the page refuse it.
        QTest::newRow("with user-info") << u"https://me@pay.kelvaro.com/i/1"_s << true << false << unverified;
        QTest::newRow("empty") << QString() << true << false << unverified;
        QTest::newRow("the browser did not open") << u"https://pay.kelvaro.com/i/1"_s << false << true << unconfirmed;
    }
    void onlyTheCheckoutHostOpens()
    {
        QFETCH(QString, url);
        QFETCH(bool, launcherOpens);
        QFETCH(bool, opened);
        QFETCH(QString, notice);
        BillingFixture t;
        t.billing.browserUrl = url;
        t.launcher->answer = launcherOpens;
        t.open();
        t.buy();
        // Both conditions are needed: the request is logged before its reply is handled, and the
        // page is also idle before the purchase starts.
        QTRY_VERIFY_WITH_TIMEOUT(t.sent(u"checkout"_s).size() == 1 && !t.page->busy(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(t.page->notice(), notice, kWait);
        QCOMPARE(t.launcher->opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(t.launcher->opened.constFirst(), QUrl(url));
        if (!launcherOpens)
            QCOMPARE(t.page->snackBar()->text(), notice);
    }

    // An in-app payment must name the invoice and the quoted amount to the cent.
    void aKhqrPaymentOfAnotherAmountIsRefused()
    {
        BillingFixture t;
        t.open();
        QTRY_VERIFY_WITH_TIMEOUT(t.choose() && t.choose()->isEnabled(), kWait);
        const QString id = u"3e9b1c52-8a47-4d0f-b6e2-71c5a9d04f18"_s;
        // The checkout (after the card's preview and the purchase's quote) answers one cent more.
        t.f.server.route(u"POST"_s, kBilling, [id](const LoggedRequest &r) {
            if (r.json().value(u"action") != u"checkout"_s)
                return DoubleReply::passedOn();
            // The invoice id matches the outer one, so the amount decides: 2990 was quoted without
            // a coupon and 2991 comes back.
            return DoubleReply::json(QJsonObject{{u"id"_s, id},
                                                 {u"provider"_s, u"vrin"_s},
                                                 {u"payment"_s, QJsonObject{{u"invoiceId"_s, id},
                                                                            {u"amountCents"_s, 2991},
                                                                            {u"currency"_s, u"USD"_s},
                                                                            {u"expiresAt"_s, 4102444800000LL},
                                                                            {u"status"_s, u"pending"_s},
                                                                            {u"qr"_s, u"000201"_s}}}});
        });
        t.buy();
        const QString refused = u"Payment details could not be verified. Check the saved invoice in Payment history."_s;
        QTRY_COMPARE_WITH_TIMEOUT(t.page->notice(), refused, kWait);
        QCOMPARE(t.page->snackBar()->text(), refused);
        QVERIFY(!t.window->findChild<MembershipPaymentDialog *>());
    }

    // The quoted cents written as a real are not taken for whole cents, though they decode as such.
    void aKhqrPaymentWhoseCentsAreWrittenAsARealIsRefused()
    {
        BillingFixture t;
        t.open();
        QTRY_VERIFY_WITH_TIMEOUT(t.choose() && t.choose()->isEnabled(), kWait);
        const QString id = u"3e9b1c52-8a47-4d0f-b6e2-71c5a9d04f18"_s;
        t.f.server.route(u"POST"_s, kBilling, [id](const LoggedRequest &r) {
            if (r.json().value(u"action") != u"checkout"_s)
                return DoubleReply::passedOn();
            // Written as text because a QJsonObject keeps the value and not its spelling, so the
            // ".0" could not be relied on to reach the page. The single arg() fills both places
            // marked %1.
            const QString text = uR"({"id":"%1","provider":"vrin","payment":{"invoiceId":"%1","amountCents":2990.0,)"
                                 uR"("currency":"USD","expiresAt":4102444800000,"status":"pending","qr":"000201"}})"_s.arg(id);
            return DoubleReply::text(text.toUtf8(), 200, QByteArrayLiteral("application/json"));
        });
        t.buy();
        const QString refused = u"Payment details could not be verified. Check the saved invoice in Payment history."_s;
        QTRY_COMPARE_WITH_TIMEOUT(t.page->notice(), refused, kWait);
        QVERIFY(!t.window->findChild<MembershipPaymentDialog *>());
    }

    // The payment history: the status label and which of its buttons an invoice offers.
    void anInvoiceOffersWhatItsStateAllows_data()
    {
        QTest::addColumn<QJsonObject>("invoice");
        QTest::addColumn<QString>("label");
        // Covers the open and the check button together, as they come and go as a pair. The next
        // column is read only when they are there.
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("openEnabled");
        const qint64 later = 4102444800000LL;
        const qint64 past = 1000;
        // A "creating" invoice reads "Checkout unconfirmed" once it has a message or has expired,
        // and "Preparing checkout" otherwise; the first three rows take these cases in turn.
        QJsonObject unconfirmed = invoiceRow(u"creating"_s, u"vrin"_s, later);
        unconfirmed.insert(u"message"_s, u"The provider did not answer."_s);
        QTest::newRow("a creating checkout with a message") << unconfirmed << u"Checkout unconfirmed"_s << false << false;
        QTest::newRow("a creating checkout") << invoiceRow(u"creating"_s, u"vrin"_s, later) << u"Preparing checkout"_s << false << false;
        QTest::newRow("an expired creating checkout") << invoiceRow(u"creating"_s, u"vrin"_s, past) << u"Checkout unconfirmed"_s << false
                                                      << false;
        QTest::newRow("paid") << invoiceRow(u"paid"_s, u"vrin"_s, later) << u"paid"_s << false << false;
        QTest::newRow("test only") << invoiceRow(u"test_paid"_s, u"vrin"_s, later) << u"Test only"_s << false << false;
        QTest::newRow("a pending KHQR payment") << invoiceRow(u"pending"_s, u"vrin"_s, later) << u"pending"_s << true << true;
        // Expiry disables the open button but does not remove it, and the check button stays
        // enabled, so a payment can still be looked up.
        QTest::newRow("an expired KHQR payment") << invoiceRow(u"pending"_s, u"vrin"_s, past) << u"pending"_s << true << false;
        // Not expired and from the same provider as the pending row above, yet it cannot be
        // opened: the kind alone makes the difference.
        QTest::newRow("the order flow add-on") << invoiceRow(u"pending"_s, u"vrin"_s, later, u"duzir-adod-uvoruv"_s) << u"pending"_s
                                               << true << false;
        QTest::newRow("another provider's page") << invoiceRow(u"pending"_s, u"card"_s, later) << u"pending"_s << true << true;
    }
    void anInvoiceOffersWhatItsStateAllows()
    {
        QFETCH(QJsonObject, invoice);
        QFETCH(QString, label);
        QFETCH(bool, offered);
        QFETCH(bool, openEnabled);
        BillingFixture t;
        t.billing.invoices = {invoice};
        t.billing.publish();
        t.open();
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>(u"receipt-details"_s), kWait);
        auto *table = t.find<QWidget>(u"receipts-table"_s);
        QVERIFY(table);
        QStringList pills;
        for (Pill *pill : table->findChildren<Pill *>())
            pills << pill->label()->text();
        // Compares the whole list, so a second pill fails as well as a wrong label.
        QCOMPARE(pills, QStringList{label});
        // The table reads a plan given as JSON text.
        QCOMPARE(t.find<DezText>(u"receipt-purchase"_s)->text(), u"Dez Starter"_s);
        t.find<QPushButton>(u"receipt-details"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QDialog>(u"receipt-dialog"_s), kWait);
        QDialog *dialog = t.find<QDialog>(u"receipt-dialog"_s);
        // Searched without regard to visibility, so null means that the button was not created,
        // not that it is hidden.
        QPushButton *open = dialog->findChild<QPushButton *>(u"receipt-open"_s);
        QPushButton *check = dialog->findChild<QPushButton *>(u"receipt-check"_s);
        QCOMPARE(open != nullptr, offered);
        QCOMPARE(check != nullptr, offered);
        if (offered) {
            QCOMPARE(open->isEnabled(), openEnabled);
            QVERIFY(check->isEnabled());
        }
        // Looked up inside the dialog because the table has a text of the same name.
        const QString purchase = dialog->findChild<DezText *>(u"receipt-purchase"_s)->text();
        // The add-on row carries the same plan text as the others, so its title has to come from
        // the kind and not from the plan.
        QCOMPARE(purchase, invoice.value(u"kind") == u"duzir-adod-uvoruv"_s ? u"Order Flow Studio · 30-day member add-on"_s
                                                                            : u"Dez Starter · 2 total slots"_s);
        dialog->close();
    }

    // "Check payment" closes the receipt and asks the server once; its answer is the notice.
    void checkPaymentAsksTheServerOnce()
    {
        BillingFixture t;
        t.billing.invoices = {invoiceRow(u"pending"_s, u"vrin"_s, 4102444800000LL)};
        t.billing.publish();
        // The first check already finds the invoice paid, so one request is enough for the
        // confirmation.
        t.billing.paidAfterChecks = 1;
        t.open();
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>(u"receipt-details"_s), kWait);
        t.find<QPushButton>(u"receipt-details"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QDialog>(u"receipt-dialog"_s), kWait);
        t.find<QDialog>(u"receipt-dialog"_s)->findChild<QPushButton *>(u"receipt-check"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!t.find<QDialog>(u"receipt-dialog"_s), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(t.page->notice(), u"Payment confirmed. Your access is updated."_s, kWait);
        // Counted after the notice has arrived, when the check has been answered; a repeated
        // request up to then would show here.
        QCOMPARE(t.sent(u"verify"_s).size(), 1);
        QCOMPARE(t.sent(u"verify"_s).constFirst().value(u"id"), u"3e9b1c52-8a47-4d0f-b6e2-71c5a9d04f18"_s);
        // The history shows the invoice's new state.
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QWidget>(u"receipts-table"_s)
                                     && t.find<QWidget>(u"receipts-table"_s)->findChild<Pill *>()
                                     && t.find<QWidget>(u"receipts-table"_s)->findChild<Pill *>()->label()->text() == u"paid"_s,
                                 kWait);
    }
};

// The test class is declared in a source file, so its moc output is included below, after the
// class; without it the code that Q_OBJECT declares would have no definition.
DEZ_TEST_MAIN(ToolsBillingTest)
#include "tools_billing_test.moc"
