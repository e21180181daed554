/*
 * Checks which payment return links are accepted and what an accepted one yields. The server
 * origin is process-wide state: it is set before the first test, changed and set back by the
 * origin test, and returned to its default at the end. The links table varies one part of a good
 * link per row, so a wrong result points at a single rule. The other tests cover the parsed fields
 * and the dependence on the origin.
 */
#include "kelvaro_workspace/core/shop/payment_return.h"

#include "testing/test_main.h"

#include "platform/dez_origin.h"

#include <QtTest>

using namespace dez;

namespace {
// Written in lower case with letters among its digits, so that its upper-case form is a different
// string.
const QString kInvoice = QStringLiteral("0f8a2c3e-1b2d-4e5f-8a9b-0c1d2e3f4a5b");
} // namespace

class PaymentReturnTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Has to run before the web rows, as their host is compared with this origin; Qt Test calls it
    // ahead of all test functions.
    void initTestCase() { DezOrigin::set(QStringLiteral("https://dez.example.com")); }
    // Leaves the shared origin as it is by default once the tests are over.
    void cleanupTestCase() { DezOrigin::set(DezOrigin::kDefault); }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");
        // A complete, valid query. Rows that add it unchanged are decided by the scheme,
        // authority, path or fragment alone.
        const QString q = QStringLiteral("?invoice=") + kInvoice + QStringLiteral("&destination=wallet");
        QTest::newRow("web") << QStringLiteral("https://dez.example.com/payment/return") + q << true;
        // The default port may be spelled out in the web form, unlike in the app form further
        // down.
        QTest::newRow("web, port 443") << QStringLiteral("https://dez.example.com:443/payment/return") + q << true;
        QTest::newRow("web, host in capitals") << QStringLiteral("https://DEZ.example.com/payment/return") + q << true;
        // Only the two known keys are counted; additional ones neither matter nor end up in the
        // result.
        QTest::newRow("web, other keys ignored")
            << QStringLiteral("https://dez.example.com/payment/return") + q + QStringLiteral("&from=aba") << true;
        QTest::newRow("web, port 8443") << QStringLiteral("https://dez.example.com:8443/payment/return") + q << false;
        QTest::newRow("web over http") << QStringLiteral("http://dez.example.com/payment/return") + q << false;
        QTest::newRow("web, other host") << QStringLiteral("https://evil.example.com/payment/return") + q << false;
        // The expected host is merely the beginning of this one, so a prefix comparison would let
        // it through.
        QTest::newRow("web, host suffix") << QStringLiteral("https://dez.example.com.evil.net/payment/return") + q << false;
        QTest::newRow("web, user") << QStringLiteral("https://member@dez.example.com/payment/return") + q << false;
        // A bare # with nothing after it still counts as a fragment.
        QTest::newRow("web, fragment") << QStringLiteral("https://dez.example.com/payment/return") + q + u'#' << false;
        QTest::newRow("web, trailing slash") << QStringLiteral("https://dez.example.com/payment/return/") + q << false;
        // Decoding the path before the comparison would make this equal to the accepted one.
        QTest::newRow("web, encoded slash") << QStringLiteral("https://dez.example.com/payment%2Freturn") + q << false;
        QTest::newRow("web, app path") << QStringLiteral("https://dez.example.com/return") + q << false;
        QTest::newRow("app") << QStringLiteral("zuzovizize://payment/return") + q << true;
        QTest::newRow("app, port") << QStringLiteral("zuzovizize://payment:443/return") + q << false;
        // QUrl drops the empty port, so this row depends on the string overload, which looks at
        // the text as written.
        QTest::newRow("app, empty port") << QStringLiteral("zuzovizize://payment:/return") + q << false;
        QTest::newRow("app, user") << QStringLiteral("zuzovizize://me@payment/return") + q << false;
        QTest::newRow("app, fragment") << QStringLiteral("zuzovizize://payment/return") + q + QStringLiteral("#x") << false;
        QTest::newRow("app, other host") << QStringLiteral("zuzovizize://pay/return") + q << false;
        QTest::newRow("app, web path") << QStringLiteral("zuzovizize://payment/payment/return") + q << false;
        // The payment pages also send members back on the lab scheme.
        QTest::newRow("lab app") << QStringLiteral("kelvarolab://payment/return") + q << true;
        // QUrl lowercases the scheme while parsing, so capitals make no difference here, unlike in
        // the destination.
        QTest::newRow("lab app in capitals") << QStringLiteral("KELVAROLAB://payment/return") + q << true;
        QTest::newRow("lab app, port") << QStringLiteral("kelvarolab://payment:443/return") + q << false;
        QTest::newRow("lab app, other host") << QStringLiteral("kelvarolab://pay/return") + q << false;
        QTest::newRow("another app scheme") << QStringLiteral("kelvaro://payment/return") + q << false;
        // Both invoices are the same id, which shows that the count of values decides and not
        // whether they differ.
        QTest::newRow("two invoices")
            << QStringLiteral("zuzovizize://payment/return") + q + QStringLiteral("&invoice=") + kInvoice << false;
        QTest::newRow("two destinations")
            << QStringLiteral("zuzovizize://payment/return") + q + QStringLiteral("&destination=wallet") << false;
        QTest::newRow("no invoice") << QStringLiteral("zuzovizize://payment/return?destination=wallet") << false;
        QTest::newRow("no destination")
            << QStringLiteral("zuzovizize://payment/return?invoice=") + kInvoice << false;
        // The three destinations are matched exactly, with no folding of case.
        QTest::newRow("destination in capitals")
            << QStringLiteral("zuzovizize://payment/return?invoice=") + kInvoice + QStringLiteral("&destination=Wallet")
            << false;
        QTest::newRow("other destination")
            << QStringLiteral("zuzovizize://payment/return?invoice=") + kInvoice + QStringLiteral("&destination=shop")
            << false;
        // The last group has 11 digits instead of 12.
        QTest::newRow("invoice not a UUID")
            << QStringLiteral("zuzovizize://payment/return?invoice=0f8a2c3e-1b2d-4e5f-8a9b-0c1d2e3f4a5&destination=billing")
            << false;
        // %0A decodes to a line break behind a complete id, which a pattern that ends in a plain $
        // would still match.
        QTest::newRow("invoice with a line break")
            << QStringLiteral("zuzovizize://payment/return?invoice=") + kInvoice + QStringLiteral("%0A&destination=billing")
            << false;
        QTest::newRow("not a link") << QStringLiteral("payment return") << false;
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        // Goes through the string overload and so covers the check of the written authority as
        // well as the QUrl overload behind it.
        QCOMPARE(PaymentReturn::parse(link).has_value(), accepted);
    }

    void invoiceKeptAsWrittenAndDestinationGivesPath_data()
    {
        // Only "billing" has its own action and path; the other two destinations share theirs.
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("apiPath");
        QTest::newRow("billing") << QStringLiteral("billing") << QStringLiteral("verify") << QStringLiteral("/api/billing");
        QTest::newRow("wallet") << QStringLiteral("wallet") << QStringLiteral("verify-invoice")
                                << QStringLiteral("/api/custom-dez");
        QTest::newRow("library") << QStringLiteral("library") << QStringLiteral("verify-invoice")
                                 << QStringLiteral("/api/custom-dez");
    }
    void invoiceKeptAsWrittenAndDestinationGivesPath()
    {
        QFETCH(QString, destination);
        QFETCH(QString, action);
        QFETCH(QString, apiPath);
        // Upper-case digits are valid in the pattern, and the comparisons below show that they are
        // not normalised on the way.
        const QString upper = kInvoice.toUpper();
        // The destination comes first here, the reverse of the links table, so the order of the
        // keys is seen not to matter.
        const auto paid = PaymentReturn::parse(QStringLiteral("https://dez.example.com/payment/return?destination=")
                                               + destination + QStringLiteral("&invoice=") + upper);
        // QVERIFY returns from the function on failure, so the lines below never dereference an
        // empty optional.
        QVERIFY(paid);
        QCOMPARE(paid->invoice, upper);
        QCOMPARE(paid->destination, destination);
        QCOMPARE(paid->key(), destination + u':' + upper);
        QCOMPARE(paid->action(), action);
        QCOMPARE(paid->apiPath(), apiPath);
    }

    void webHostFollowsTheOriginSetting()
    {
        const QString link = QStringLiteral("https://other.example.org/payment/return?invoice=") + kInvoice
                             + QStringLiteral("&destination=billing");
        // The same link is refused and then accepted with nothing but the origin changed, so the
        // host must be read at each parse and not remembered from an earlier one.
        QVERIFY(!PaymentReturn::parse(link));
        DezOrigin::set(QStringLiteral("https://other.example.org"));
        QVERIFY(PaymentReturn::parse(link));
        // Goes back to the origin from initTestCase, which the other web links in this class are
        // written for.
        DezOrigin::set(QStringLiteral("https://dez.example.com"));
    }
};

DEZ_TEST_GUILESS_MAIN(PaymentReturnTest)
#include "payment_return_test.moc"
