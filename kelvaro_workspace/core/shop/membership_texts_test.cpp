/*
 * Checks the billing, slot and connection wording with data-driven Qt tests. Each _data function
 * fills a table, and Qt runs the test function of the same name once per row, fetching the columns
 * by name. The rows hold small JSON snippets that json() and map() decode, so the functions get
 * values of the types a real parser yields. Many rows feed a wrong type or a missing field to pin
 * down the fallback text.
 */
#include "kelvaro_workspace/core/shop/membership_texts.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// A snippet that does not parse gives an empty array, and at(0) then yields Undefined. A typo in a
// row therefore looks like a missing value and not like a parse error.
QJsonValue json(const char *text)
{
    // Wrapped so that scalars decode too.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}
// Anything but a JSON object becomes an empty map here, so a mistyped snippet would test the empty
// case unnoticed.
QJsonObject map(const char *text) { return json(text).toObject(); }
} // namespace

// Needs only a GUI-less application, since the functions under test return plain values.
class MembershipTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dates_data()
    {
        // The values streamed into each row must follow the order and the exact types of these
        // columns; QFETCH relies on the same names and types.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        // 1773040000000 is 07:06:40 UTC, so seven hours later the clock reads 14:06; seconds are
        // not shown.
        QTest::newRow("example") << json("1773040000000") << QStringLiteral("9 Mar 2026 · 14:06 UTC+7");
        QTest::newRow("fraction dropped") << json("1773039600000.9") << QStringLiteral("9 Mar 2026 · 14:00 UTC+7");
        // 17:00 UTC on 8 March plus seven hours lands on midnight, so the day has to move along
        // with the hour.
        QTest::newRow("crosses midnight") << json("1772989200000") << QStringLiteral("9 Mar 2026 · 00:00 UTC+7");
        QTest::newRow("zero") << json("0") << QStringLiteral("Not available");
        QTest::newRow("negative") << json("-5") << QStringLiteral("Not available");
        // A number written as text is not converted, even when its digits would make a valid date.
        QTest::newRow("text") << json("\"1773039999999\"") << QStringLiteral("Not available");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("Not available");
        // Lies far above the latest accepted millisecond count and must be turned away before the
        // conversion to an integer.
        QTest::newRow("past every date") << json("1e300") << QStringLiteral("Not available");
    }
    void dates()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(membershipDate(value), text);
    }

    void slotCounts_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("0 slots");
        QTest::newRow("zero") << json("0") << QStringLiteral("0 slots");
        // Truncation comes before the choice of singular or plural: 1.9 becomes 1 and takes
        // "slot". Rounding would give "2 slots".
        QTest::newRow("1.9") << json("1.9") << QStringLiteral("1 slot");
        QTest::newRow("three") << json("3") << QStringLiteral("3 slots");
        // Truncating -0.5 gives negative zero, which would print as "-0 slots" if the sign were
        // not cleared.
        QTest::newRow("small negative") << json("-0.5") << QStringLiteral("0 slots");
        QTest::newRow("text") << json("\"2\"") << QStringLiteral("0 slots");
    }
    void slotCounts()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(slotCountLabel(value), text);
    }

    void invoiceLabels_data()
    {
        QTest::addColumn<QJsonObject>("invoice");
        QTest::addColumn<QString>("text");
        // Outside "creating" the status is returned untouched, and the message plays no part.
        QTest::newRow("paid") << map(R"({"status":"paid","message":"x"})") << QStringLiteral("paid");
        // The dash is the default of the shared text reader for a missing status.
        QTest::newRow("no status") << map("{}") << QStringLiteral("\u2014");
        // The expiry lies far beyond the test's clock of 1000, so the message alone brings about
        // the result.
        QTest::newRow("creating, message, not expired")
            << map(R"({"status":"creating","message":"Bank slow","expires_at":9e15})") << QStringLiteral("Checkout unconfirmed");
        // Zero is the telling value: a check on the number itself instead of on its presence would
        // let this row read as preparing.
        QTest::newRow("creating, numeric message") << map(R"({"status":"creating","message":0})")
                                                   << QStringLiteral("Checkout unconfirmed");
        QTest::newRow("creating, empty message") << map(R"({"status":"creating","message":""})")
                                                 << QStringLiteral("Preparing checkout");
        // Together with the next row this fixes the boundary: an expiry equal to now has already
        // passed, one millisecond more has not.
        QTest::newRow("creating, expired now") << map(R"({"status":"creating","expires_at":1000})")
                                               << QStringLiteral("Checkout unconfirmed");
        QTest::newRow("creating, expires later") << map(R"({"status":"creating","expires_at":1001})")
                                                 << QStringLiteral("Preparing checkout");
        // As a number, 1 would have expired long before 1000. As text it is ignored, and the
        // invoice has no expiry at all.
        QTest::newRow("creating, expiry as text") << map(R"({"status":"creating","expires_at":"1"})")
                                                  << QStringLiteral("Preparing checkout");
    }
    void invoiceLabels()
    {
        QFETCH(QJsonObject, invoice);
        QFETCH(QString, text);
        // The clock is a fixed 1000, which the expiry values in the rows are chosen around.
        QCOMPARE(membershipInvoiceLabel(invoice, 1000), text);
    }

    void plans_data()
    {
        QTest::addColumn<QJsonObject>("invoice");
        QTest::addColumn<QJsonObject>("plan");
        QTest::newRow("map") << map(R"({"plan":{"id":"pro"}})") << map(R"({"id":"pro"})");
        // Two layers of escaping: C++ removes the first, leaving a JSON map whose "plan" is a
        // string, and that string holds the inner map with its own quotes escaped.
        QTest::newRow("JSON text") << map("{\"plan\":\"{\\\"id\\\":\\\"pro\\\",\\\"months\\\":3}\"}") << map(R"({"id":"pro","months":3})");
        QTest::newRow("text not JSON") << map(R"({"plan":"pro"})") << QJsonObject();
        // This text does decode, but to a list, so it takes another way to the empty map than the
        // row before.
        QTest::newRow("text of a list") << map(R"({"plan":"[1]"})") << QJsonObject();
        QTest::newRow("number") << map(R"({"plan":5})") << QJsonObject();
    }
    void plans()
    {
        QFETCH(QJsonObject, invoice);
        QFETCH(QJsonObject, plan);
        QCOMPARE(invoicePlan(invoice), plan);
    }

    void connectionStates_data()
    {
        QTest::addColumn<QJsonValue>("state");
        QTest::addColumn<QString>("text");
        // Undefined and the empty string reach the same table entry, because the reader's fallback
        // is an empty string.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("Not connected");
        QTest::newRow("empty") << json("\"\"") << QStringLiteral("Not connected");
        QTest::newRow("not_connected") << json("\"not_connected\"") << QStringLiteral("Not connected");
        QTest::newRow("connected") << json("\"connected\"") << QStringLiteral("Broker connected");
        QTest::newRow("terminal_connected") << json("\"terminal_connected\"") << QStringLiteral("Broker connected");
        QTest::newRow("queued") << json("\"terminal_queued\"") << QStringLiteral("Waiting for installation");
        QTest::newRow("installing") << json("\"terminal_installing\"") << QStringLiteral("Installing MT5");
        QTest::newRow("starting") << json("\"terminal_starting\"") << QStringLiteral("Starting MT5");
        QTest::newRow("checking") << json("\"terminal_checking\"") << QStringLiteral("Verifying broker data");
        QTest::newRow("stopping") << json("\"terminal_stopping\"") << QStringLiteral("Finishing account cleanup");
        QTest::newRow("stopped") << json("\"terminal_stopped\"") << QStringLiteral("Connection stopped");
        QTest::newRow("broker login") << json("\"broker_login_failed\"") << QStringLiteral("Check server and password");
        QTest::newRow("login") << json("\"login_failed\"") << QStringLiteral("Check server and password");
        // Not in the table, so the raw state is shown with its underscore turned into a space.
        QTest::newRow("unknown") << json("\"broker_offline\"") << QStringLiteral("broker offline");
        // A number is turned into text by the reader and then passes through as an unknown state.
        QTest::newRow("number") << json("3") << QStringLiteral("3");
    }
    void connectionStates()
    {
        QFETCH(QJsonValue, state);
        QFETCH(QString, text);
        QCOMPARE(connectionStateLabel(state), text);
    }

    void slotDetails_data()
    {
        QTest::addColumn<QJsonObject>("account");
        QTest::addColumn<QJsonObject>("billing");
        QTest::addColumn<QString>("text");
        // One billing answer serves most rows. It has an included slot, an extra slot with its own
        // date, an extra slot without an account id, and one with a numeric id and no date. The
        // membership date and the date of the extra slot differ, so a mix-up of the two sources
        // shows.
        const QJsonObject billing = map(R"({"access":{"expiresAt":1773039999999},"slots":[)"
                                        R"({"account_id":"a1","kind":"included"},)"
                                        R"({"account_id":"a2","kind":"extra","expires_at":1772989200000},)"
                                        R"({"kind":"extra"},{"account_id":7,"kind":"extra"}]})");
        QTest::newRow("included") << map(R"({"id":"a1"})") << billing
                                  << QStringLiteral("Included slot · expires 9 Mar 2026 · 14:06 UTC+7");
        QTest::newRow("extra") << map(R"({"id":"a2"})") << billing
                               << QStringLiteral("Extra slot · expires 9 Mar 2026 · 00:00 UTC+7");
        // 7.0 and 7 are the same JSON number, so the slot is found; it carries no expiry, hence
        // the fallback date.
        QTest::newRow("numeric id") << map(R"({"id":7.0})") << billing << QStringLiteral("Extra slot · expires Not available");
        QTest::newRow("no slot") << map(R"({"id":"a9"})") << billing << QStringLiteral("Slot not activated");
        QTest::newRow("id as text does not match a number") << map(R"({"id":"7"})") << billing
                                                             << QStringLiteral("Slot not activated");
        // The billing answer has a slot that also lacks an account id. Comparing missing with
        // missing must not hand that slot to this account.
        QTest::newRow("account without id") << map("{}") << billing << QStringLiteral("Slot not activated");
        // Covers two gaps at once: the slot has no kind and so counts as included, and there is no
        // access map to take a date from.
        QTest::newRow("membership without expiry") << map(R"({"id":"a1"})") << map(R"({"slots":[{"account_id":"a1"}]})")
                                                   << QStringLiteral("Included slot · expires Not available");
        // A single map in place of the list is not treated as a list of one.
        QTest::newRow("slots not a list") << map(R"({"id":"a1"})") << map(R"({"slots":{"account_id":"a1"}})")
                                          << QStringLiteral("Slot not activated");
    }
    void slotDetails()
    {
        QFETCH(QJsonObject, account);
        QFETCH(QJsonObject, billing);
        QFETCH(QString, text);
        QCOMPARE(accountSlotDetails(account, billing), text);
    }

    void chartOnlyTerminal_data()
    {
        // QFETCH has no column for an absent summary, so this flag says whether the test passes
        // the map or no value.
        QTest::addColumn<bool>("given");
        QTest::addColumn<QJsonObject>("summary");
        QTest::addColumn<bool>("chartOnly");
        QTest::newRow("no summary") << false << QJsonObject() << false;
        QTest::newRow("referral") << true << map(R"({"access":{"referral":true}})") << true;
        // An explicit false and a missing "active" must give the same answer as each other.
        QTest::newRow("referral, inactive") << true << map(R"({"access":{"referral":true,"active":false}})") << true;
        QTest::newRow("referral and paid") << true << map(R"({"access":{"referral":true,"active":true}})") << false;
        QTest::newRow("referral as text") << true << map(R"({"access":{"referral":"true"}})") << false;
        QTest::newRow("access not a map") << true << map(R"({"access":true})") << false;
    }
    void chartOnlyTerminal()
    {
        QFETCH(bool, given);
        QFETCH(QJsonObject, summary);
        QFETCH(bool, chartOnly);
        // Without a given summary the map in the row is unused and the function gets an empty
        // optional.
        QCOMPARE(terminalChartOnly(given ? std::optional(summary) : std::nullopt), chartOnly);
    }

    void referralText()
    {
        // Compares the complete sentence, as it is put together from several pieces and a lost
        // space between them would be easy to overlook.
        QCOMPARE(freeWithReferralText(QStringLiteral("Order Flow Studio")),
                 QStringLiteral("Order Flow Studio is free once a trading account under our referral is approved. Add "
                                "your account in Trading Accounts, or choose a plan in Plans & Billing."));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included here, after the
// class, for its meta-object to be defined.
DEZ_TEST_GUILESS_MAIN(MembershipTextsTest)
#include "membership_texts_test.moc"
