/*
 * Checks which payments, links and domains are accepted, mostly as tables of rows with the
 * expected verdict. The rows start from one valid JSON text and change a single piece of it, so a
 * refusal points at that piece. The first tests cover MembershipPayment and PaymentCheckoutDomain;
 * the later ones cover the feed shop's own, looser reader and the way its payments pass on to
 * fromCheckout. The checkout domain is shared by the whole process, so it is set anew before every
 * test and row.
 */
#include "kelvaro_workspace/core/shop/feed_shop_payment.h"
#include "kelvaro_workspace/core/shop/membership_payment.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {

// Holds letters as well as digits, so that the rows which change its case really give a different
// text.
const QString kInvoice = QStringLiteral("0f8a2c3e-1b2d-4e5f-8a9b-0c1d2e3f4a5b");

// Decoded from text, so that 500 and 500.0 arrive as the server wrote them.
QJsonObject map(const QString &json)
{
    // Text that is not valid JSON ends up as an empty object here, without an error. A row that
    // expects a refusal would then pass for the wrong reason, so edited rows must stay valid JSON.
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The changes are put in as raw text before the closing brace, so they must begin with a comma
// unless they are empty. They are added after arg() has run, so a percent sign in them is left
// alone.
QString pendingJson(const QString &changes)
{
    return QString::fromUtf8(R"({"invoiceId":"%1","amountCents":500,"currency":"USD","expiresAt":1773039999999,)"
                          "\"status\":\"pending\",\"qr\":\"000201010212\"")
               .arg(kInvoice)
           + changes + u'}';
}

} // namespace

class MembershipPaymentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this before each test function and each of its data rows, so a test may change
    // the domain without undoing it. It also keeps a KELVARO_CHECKOUT_DOMAIN from the developer's
    // environment out of the results.
    void init() { PaymentCheckoutDomain::set(QStringLiteral("payway.com.kh")); }
    void cleanupTestCase() { PaymentCheckoutDomain::set(std::nullopt); }

    void checkoutPayment_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("accepted");
        const QString qr = QString::fromUtf8("\"qr\":\"000201010212\"");
        // Replaces every occurrence of the text. If the text is not found, the row silently tests
        // the unchanged, valid payment, so the pieces must match pendingJson to the letter.
        auto with = [&](const QString &from, const QString &to) { return pendingJson({}).replace(from, to); };
        QTest::newRow("pending with a QR") << pendingJson({}) << true;
        // The limit is inclusive: 100000000 passes and 100000001 in the next row does not.
        QTest::newRow("most cents") << with(u"\"amountCents\":500"_s, u"\"amountCents\":100000000"_s) << true;
        QTest::newRow("one cent over") << with(u"\"amountCents\":500"_s, u"\"amountCents\":100000001"_s) << false;
        QTest::newRow("no cents") << with(u"\"amountCents\":500"_s, u"\"amountCents\":0"_s) << false;
        QTest::newRow("cents with a fraction") << with(u"\"amountCents\":500"_s, u"\"amountCents\":500.5"_s) << false;
        // 500.0 here and 5e2 below both have the value 500, so the decoded number alone cannot
        // refuse them; the number tokens read from the text do.
        QTest::newRow("whole cents written with a fraction")
            << with(u"\"amountCents\":500"_s, u"\"amountCents\":500.0"_s) << false;
        QTest::newRow("whole cents written with an exponent")
            << with(u"\"amountCents\":500"_s, u"\"amountCents\":5e2"_s) << false;
        QTest::newRow("cents as text") << with(u"\"amountCents\":500"_s, u"\"amountCents\":\"500\""_s) << false;
        // _parse takes either case and keeps the invoice as written; only fromCheckout compares it
        // with another id.
        QTest::newRow("invoice in capitals") << with(kInvoice, kInvoice.toUpper()) << true;
        QTest::newRow("invoice without hyphens") << with(kInvoice, QString(kInvoice).remove(u'-')) << false;
        QTest::newRow("invoice in braces") << with(kInvoice, u'{' + kInvoice + u'}') << false;
        QTest::newRow("invoice with a trailing space") << with(kInvoice, kInvoice + u' ') << false;
        // The doubled backslash puts a JSON escape into the text, which decodes to a real line
        // break. A pattern ending in a plain $ would let that through.
        QTest::newRow("invoice with a trailing line break") << with(kInvoice, kInvoice + u"\\n") << false;
        QTest::newRow("other currency") << with(u"\"USD\""_s, u"\"KHR\""_s) << false;
        QTest::newRow("currency in lower case") << with(u"\"USD\""_s, u"\"usd\""_s) << false;
        QTest::newRow("expiry zero") << with(u"1773039999999"_s, u"0"_s) << false;
        QTest::newRow("expiry with a fraction") << with(u"1773039999999"_s, u"1773039999999.5"_s) << false;
        QTest::newRow("whole expiry written with a fraction") << with(u"1773039999999"_s, u"1773039999999.0"_s) << false;
        QTest::newRow("status in capitals") << with(u"\"pending\""_s, u"\"PENDING\""_s) << false;
        QTest::newRow("status cancelled") << with(u"\"pending\""_s, u"\"cancelled\""_s) << false;
        // Swaps the QR for a link, so the link alone has to satisfy the rule that a pending
        // payment can be paid.
        QTest::newRow("pending with only a deep link")
            << with(qr, u"\"deeplink\":\"abamobilebank://pay?x=1\""_s) << true;
        QTest::newRow("pending with only a checkout page")
            << with(qr, u"\"checkoutUrl\":\"https://checkout.payway.com.kh/pay/1\""_s) << true;
        // The comma goes together with the QR, or the text would no longer be valid JSON and the
        // row would prove nothing.
        QTest::newRow("pending with nothing to pay with") << with(u',' + qr, QString()) << false;
        // 4097 characters are one over the limit. The QR is dropped rather than cut, which leaves
        // the pending payment with nothing to pay with.
        QTest::newRow("pending whose only QR is too long")
            << with(u"000201010212"_s, QString(4097, u'0')) << false;
        QTest::newRow("pending with a QR of 4096") << with(u"000201010212"_s, QString(4096, u'0')) << true;
        QTest::newRow("pending with an empty QR") << with(u"000201010212"_s, QString()) << false;
        // The page is dropped because its host is not covered, and the payment fails only because
        // nothing else is left to pay with.
        QTest::newRow("pending whose only page is elsewhere")
            << with(qr, u"\"checkoutUrl\":\"https://evil.example.com/pay\""_s) << false;
        // The same payment without a QR or links is accepted once its status is no longer pending.
        QTest::newRow("paid with nothing") << with(u',' + qr, QString()).replace(u"\"pending\""_s, u"\"paid\""_s)
                                           << true;
    }
    void checkoutPayment()
    {
        QFETCH(QString, json);
        QFETCH(bool, accepted);
        // The tokens must be read from the same text as the object, since the decoded object no
        // longer shows how a number was written.
        QCOMPARE(MembershipPayment::_parse(map(json), JsonNumberTokens::read(json.toUtf8())).has_value(), accepted);
    }

    // A refused link empties its own field only; the kept ones are never rewritten.
    void links_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("kept");
        const QString page = QStringLiteral("checkoutUrl");
        const QString app = QStringLiteral("deeplink");
        QTest::newRow("page on a subdomain") << page << u"https://checkout.payway.com.kh/pay?i=1"_s << true;
        QTest::newRow("page on the domain, port 443") << page << u"https://payway.com.kh:443/pay"_s << true;
        // QUrl gives the host in lower case, so it matches the lower-case domain set in init().
        QTest::newRow("page host in capitals") << page << u"https://Checkout.PayWay.com.kh/pay"_s << true;
        QTest::newRow("page on port 8443") << page << u"https://checkout.payway.com.kh:8443/pay"_s << false;
        QTest::newRow("page with a user") << page << u"https://me@checkout.payway.com.kh/pay"_s << false;
        QTest::newRow("page with a user and password") << page << u"https://a:b@payway.com.kh/"_s << false;
        QTest::newRow("page over http") << page << u"http://checkout.payway.com.kh/pay"_s << false;
        // This host ends with payway.com.kh but not with .payway.com.kh, so a suffix test without
        // the dot would take it.
        QTest::newRow("page on a look-alike host") << page << u"https://evilpayway.com.kh/pay"_s << false;
        // Here the domain stands at the front of the host, where it says nothing about who owns
        // the name; only the end of a host counts.
        QTest::newRow("page on a host that contains the domain") << page << u"https://payway.com.kh.evil.net/"_s
                                                                 << false;
        QTest::newRow("page with a space") << page << u"https://payway.com.kh/a b"_s << false;
        QTest::newRow("page with a non-ASCII character") << page << u"https://payway.com.kh/caf\u00e9"_s << false;
        QTest::newRow("page with a control character") << page << u"https://payway.com.kh/\\t"_s << false;
        // The part before the run of letters has 22 characters, which makes 8214 against a limit
        // of 8192.
        QTest::newRow("page too long") << page << u"https://payway.com.kh/"_s + QString(8192, u'a') << false;
        QTest::newRow("deep link") << app << u"abamobilebank://ababank.com?type=payway&qrcode=1"_s << true;
        QTest::newRow("deep link of one character") << app << u"abamobilebank://x"_s << true;
        // Without the slashes QUrl finds no host, and _safeUri refuses an address that has none.
        QTest::newRow("deep link without slashes") << app << u"abamobilebank:pay"_s << false;
        QTest::newRow("deep link of another app") << app << u"otherbank://pay"_s << false;
        QTest::newRow("deep link with a user") << app << u"abamobilebank://me@pay"_s << false;
        // The address passes _safeUri and would do as a checkout page; it is the scheme that keeps
        // it out of this field.
        QTest::newRow("https as a deep link") << app << u"https://payway.com.kh/"_s << false;
    }
    void links()
    {
        QFETCH(QString, key);
        QFETCH(QString, link);
        QFETCH(bool, kept);
        // The base payment has a QR, so it stays payable when the link is refused, and the missing
        // field can be told from a refused payment.
        QJsonObject json = map(pendingJson({}));
        // Goes into the decoded object, not into the text, so the link reaches _parse exactly as
        // the row spells it, with no JSON escapes applied.
        json.insert(key, link);
        const auto payment = MembershipPayment::_parse(json);
        QVERIFY(payment);
        const auto field = key == u"deeplink" ? payment->deeplink : payment->checkoutUrl;
        QCOMPARE(field.has_value(), kept);
        if (kept)
            QCOMPARE(field->toString(QUrl::FullyEncoded), QUrl(link, QUrl::StrictMode).toString(QUrl::FullyEncoded));
    }

    void emptyDomainAcceptsNoPage_data()
    {
        QTest::addColumn<QString>("link");
        // With an empty domain the suffix would be a bare dot, and evil.example. ends with one.
        // The empty test in covers() has to come before the suffix test.
        QTest::newRow("host ending in a dot") << u"https://evil.example./pay"_s;
        QTest::newRow("any host") << u"https://payway.com.kh/pay"_s;
    }
    void emptyDomainAcceptsNoPage()
    {
        QFETCH(QString, link);
        // Overrides the domain from init(). An empty string is not none: it stops current() from
        // going on to the environment.
        PaymentCheckoutDomain::set(QString());
        QJsonObject json = map(pendingJson({}));
        json.insert(QStringLiteral("checkoutUrl"), link);
        // The QR in the base payment keeps _parse from giving none, so the result can be read
        // directly.
        QVERIFY(!MembershipPayment::_parse(json)->checkoutUrl);
        // The shop's reader has to follow the same domain setting as the membership one.
        QVERIFY(!feedShopCheckout(link));
    }

    void domainFromTheEnvironment()
    {
        // The domain set in init() would otherwise win, and the environment would not be read at
        // all.
        PaymentCheckoutDomain::set(std::nullopt);
        const QByteArray name = PaymentCheckoutDomain::kSettingName.toUtf8();
        qunsetenv(name.constData());
        QCOMPARE(PaymentCheckoutDomain::current(), PaymentCheckoutDomain::kDefault);
        // The spaces and capitals must go before the comparison: the value becomes
        // pay.example.com, which checkout.pay.example.com ends with after a dot.
        qputenv(name.constData(), " Pay.Example.com ");
        QVERIFY(PaymentCheckoutDomain::covers(QStringLiteral("checkout.pay.example.com")));
        // The setting replaces the built-in host and does not add to it.
        QVERIFY(!PaymentCheckoutDomain::covers(QStringLiteral("checkout.payway.com.kh")));
        qputenv(name.constData(), "");
        // The host ends with the bare dot that an empty domain would leave as the suffix.
        QVERIFY(!PaymentCheckoutDomain::covers(QStringLiteral("evil.")));
        // current() looks the variable up on each call without a set domain, so a value left
        // behind would leak into later code in this process.
        qunsetenv(name.constData());
    }

    void fromCheckout_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<qint64>("quoted");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same invoice and amount") << QJsonValue(kInvoice) << qint64(500) << true;
        // The invoice inside the payment keeps its small letters, so the two ids name the same
        // UUID and are still refused for their spelling.
        QTest::newRow("invoice in other case") << QJsonValue(kInvoice.toUpper()) << qint64(500) << false;
        QTest::newRow("other invoice") << QJsonValue(QStringLiteral("1f8a2c3e-1b2d-4e5f-8a9b-0c1d2e3f4a5b"))
                                       << qint64(500) << false;
        QTest::newRow("no id") << QJsonValue() << qint64(500) << false;
        // The quote must match exactly in both directions; 499 in the next row is refused as well,
        // though the payment asks for more.
        QTest::newRow("one cent more quoted") << QJsonValue(kInvoice) << qint64(501) << false;
        QTest::newRow("one cent less quoted") << QJsonValue(kInvoice) << qint64(499) << false;
    }
    void fromCheckout()
    {
        QFETCH(QJsonValue, id);
        QFETCH(qint64, quoted);
        QFETCH(bool, accepted);
        QJsonObject answer{{QStringLiteral("provider"), QStringLiteral("vrin")},
                           {QStringLiteral("payment"), map(pendingJson({}))}};
        // A null id stands for an answer without the key, so the row tests a missing id and not a
        // null one.
        if (!id.isNull())
            answer.insert(QStringLiteral("id"), id);
        QCOMPARE(MembershipPayment::fromCheckout(answer, quoted).has_value(), accepted);
    }

    // The answer's own text decides: its payment's cents written as 500.0 are not whole cents.
    void fromCheckoutReadsTheCentsAsWritten_data()
    {
        QTest::addColumn<QString>("cents");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("500") << u"500"_s << true;
        QTest::newRow("500.0") << u"500.0"_s << false;
    }
    void fromCheckoutReadsTheCentsAsWritten()
    {
        QFETCH(QString, cents);
        QFETCH(bool, accepted);
        const QString payment = pendingJson({}).replace(u"\"amountCents\":500"_s, u"\"amountCents\":"_s + cents);
        const QByteArray text = (u"{\"provider\":\"vrin\",\"id\":\""_s + kInvoice + u"\",\"payment\":"_s + payment + u'}').toUtf8();
        const QJsonObject answer = QJsonDocument::fromJson(text).object();
        // Broken text would give an empty answer, which is refused too, and the 500.0 row would
        // then pass without testing the cents.
        QVERIFY(!answer.isEmpty());
        QCOMPARE(MembershipPayment::fromCheckout(answer, 500, JsonNumberTokens::read(text)).has_value(), accepted);
    }

    // The payment is a string that holds valid payment JSON, and the id and amount agree with it.
    // Only its type is wrong, so it must not be decoded a second time.
    void fromCheckoutWithoutPaymentMap()
    {
        QVERIFY(!MembershipPayment::fromCheckout(
            QJsonObject{{QStringLiteral("id"), kInvoice}, {QStringLiteral("payment"), pendingJson({})}}, 500));
    }

    void fromReceipt_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("accepted");
        // The row has no QR, so checkout_url is what makes this pending receipt payable.
        const QString row = QString::fromUtf8(R"({"provider":"vrin","kind":"membership","id":"%1","amount_cents":1900,)"
                                           "\"expires_at\":1773039999999,\"status\":\"pending\","
                                           "\"checkout_url\":\"https://checkout.payway.com.kh/p/1\"}")
                                .arg(kInvoice);
        QTest::newRow("pending receipt") << row << true;
        QTest::newRow("other provider") << QString(row).replace(u"vrin"_s, u"stripe"_s) << false;
        QTest::newRow("no provider") << QString(row).replace(u"\"provider\":\"vrin\","_s, QString()) << false;
        QTest::newRow("order-flow add-on")
            << QString(row).replace(u"\"membership\""_s, u"\"duzir-adod-uvoruv\""_s) << false;
        // The renamed key is not among those fromReceipt copies, so _parse sees no amount and
        // gives none.
        QTest::newRow("camel-case keys are not read")
            << QString(row).replace(u"amount_cents"_s, u"amountCents"_s) << false;
        // Renaming checkout_url to x takes the only link away, which a paid receipt can do
        // without.
        QTest::newRow("paid receipt without links")
            << QString(row).replace(u"\"pending\""_s, u"\"paid\""_s).replace(u"checkout_url"_s, u"x"_s) << true;
    }
    void fromReceipt()
    {
        QFETCH(QString, json);
        QFETCH(bool, accepted);
        const auto payment = MembershipPayment::fromReceipt(map(json));
        QCOMPARE(payment.has_value(), accepted);
        // On a refused row the optional is empty and must not be dereferenced.
        if (accepted)
            QCOMPARE(payment->amountCents, 1900);
    }

    // The shop's reader is looser than _parse: it takes 500.0 as cents, an expiry with a fraction
    // and any word as the state, but still refuses 500.5 cents and an empty id.
    void shopPayment_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("accepted");
        const QString shop = QString::fromUtf8(R"({"id":"p1","state":"open","amountCents":500,"expiresAt":1773039999999})");
        auto with = [&](const QString &from, const QString &to) { return QString(shop).replace(from, to); };
        QTest::newRow("plain") << shop << true;
        QTest::newRow("cents with a fraction of zero") << with(u"500"_s, u"500.0"_s) << true;
        QTest::newRow("cents with a fraction") << with(u"500"_s, u"500.5"_s) << false;
        QTest::newRow("cents as text") << with(u"500"_s, u"\"500\""_s) << false;
        QTest::newRow("too many cents") << with(u"500"_s, u"100000001"_s) << false;
        // 0.9 is refused while 1.9 in the next row passes, so the value has to reach one before
        // its fraction is dropped.
        QTest::newRow("expiry below one") << with(u"1773039999999"_s, u"0.9"_s) << false;
        QTest::newRow("expiry with a fraction") << with(u"1773039999999"_s, u"1.9"_s) << true;
        QTest::newRow("empty id") << with(u"\"p1\""_s, u"\"\""_s) << false;
        QTest::newRow("state of any word") << with(u"\"open\""_s, u"\"whatever\""_s) << true;
        QTest::newRow("no state") << with(u"\"state\":\"open\","_s, QString()) << false;
    }
    void shopPayment()
    {
        QFETCH(QString, json);
        QFETCH(bool, accepted);
        QCOMPARE(FeedShopPayment::of(map(json)).has_value(), accepted);
    }

    void shopPaymentKeepsWhatItCanUse()
    {
        // Mixes usable and unusable values in one payment: the empty and the numeric item are left
        // out, the empty QR becomes none, and 1.9 becomes 1, all without refusing the payment.
        const auto payment = FeedShopPayment::of(map(QString::fromUtf8(
            R"({"id":"p1","state":"open","amountCents":500.0,"expiresAt":1.9,"items":["a","",7,"b"],)"
            "\"payment\":{\"qr\":\"\",\"deeplink\":\"abamobilebank://x\",\"checkoutUrl\":\"https://pay.payway.com.kh/caf\\u00e9\"}}")));
        QVERIFY(payment);
        QCOMPARE(payment->amountCents, 500);
        QCOMPARE(payment->expiresAt, 1);
        QCOMPARE(payment->items, (QStringList{u"a"_s, u"b"_s}));
        QVERIFY(!payment->qr);
        QCOMPARE(payment->deeplink, u"abamobilebank://x"_s);
        // The é is kept at this stage. The printable ASCII rule of _safeUri meets the link later,
        // when the payment goes through fromCheckout.
        QCOMPARE(payment->checkoutUrl, u"https://pay.payway.com.kh/caf\u00e9"_s);
    }

    void shopLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("deeplink");
        QTest::addColumn<bool>("kept");
        QTest::newRow("deep link") << u"abamobilebank://x"_s << true << true;
        QTest::newRow("deep link without slashes") << u"abamobilebank:x"_s << true << false;
        // The shop's deep link has to be written in small letters, whereas _parse lower-cases the
        // scheme before comparing it.
        QTest::newRow("deep link, scheme in capitals") << u"ABAMOBILEBANK://x"_s << true << false;
        QTest::newRow("deep link with a space") << u"abamobilebank://a b"_s << true << false;
        // This is a real line break in the string, not a JSON escape, as the link goes to the
        // reader directly.
        QTest::newRow("deep link with a trailing line break") << u"abamobilebank://x\n"_s << true << false;
        QTest::newRow("page") << u"https://checkout.payway.com.kh/p"_s << false << true;
        QTest::newRow("page on port 8443") << u"https://checkout.payway.com.kh:8443/p"_s << false << false;
        QTest::newRow("page with a user") << u"https://me@payway.com.kh/p"_s << false << false;
        QTest::newRow("page on a look-alike host") << u"https://xpayway.com.kh/p"_s << false << false;
    }
    void shopLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, deeplink);
        QFETCH(bool, kept);
        const auto read = deeplink ? feedShopDeeplink(link) : feedShopCheckout(link);
        QCOMPARE(read.has_value(), kept);
        // The reader hands back the text itself, so a kept link must equal the input character for
        // character.
        if (kept)
            QCOMPARE(*read, link);
    }

    // The shop's payment reaches the dialog only through the membership rules and the quote.
    void shopPaymentForTheDialog_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("quoted");
        QTest::addColumn<bool>("shown");
        const QString shop = QString::fromUtf8(R"({"id":"%1","state":"pending","amountCents":500,"expiresAt":1773039999999,)"
                                            "\"payment\":{\"checkoutUrl\":\"https://pay.payway.com.kh/p\"}}")
                                 .arg(kInvoice);
        QTest::newRow("pending") << shop << qint64(500) << true;
        // The payment asks for 500 and the member was quoted 400, so fromCheckout refuses it
        // although the payment is valid by itself.
        QTest::newRow("other quote") << shop << qint64(400) << false;
        QTest::newRow("id not a UUID") << QString(shop).replace(kInvoice, u"p1"_s) << qint64(500) << false;
        // The shop's reader accepts the word open, but knownStatus does not list it, so the
        // payment stops at the second step.
        QTest::newRow("state outside the five") << QString(shop).replace(u"\"pending\""_s, u"\"open\""_s)
                                                << qint64(500) << false;
        // The page is the only way to pay in this row. Once _safeUri drops it, the pending payment
        // has none left and is refused as a whole.
        QTest::newRow("page with a non-ASCII character")
            << QString(shop).replace(u"/p\""_s, u"/caf\u00e9\""_s) << qint64(500) << false;
    }
    void shopPaymentForTheDialog()
    {
        QFETCH(QString, json);
        QFETCH(qint64, quoted);
        QFETCH(bool, shown);
        const auto shop = FeedShopPayment::of(map(json));
        // Each row must get through the shop's reader, so that a refusal below can only come from
        // the membership rules or the quote.
        QVERIFY(shop);
        QCOMPARE(MembershipPayment::fromCheckout(shop->checkoutAnswer(), quoted).has_value(), shown);
    }
};

// The test class has Q_OBJECT and is defined in a .cpp, so the moc file for it must be included at
// the end, after the class.
DEZ_TEST_GUILESS_MAIN(MembershipPaymentTest)
#include "membership_payment_test.moc"
