/*
 * Plays the billing server for tests and the demo: a checkout is priced, checked against the quote
 * and kept as a pending invoice, and repeated verify calls turn that invoice paid. The public
 * invoice list is the working copy, and publish() writes it into the host's billingExtras, so code
 * that edits the list must publish before the billing view shows the change. Plans come the other
 * way, read from billingExtras at each checkout, so a test can change a price between two
 * requests.
 */
#include "testing/routes/billing_routes.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/tools_routes.h"
#include "testing/routes/workspace_host_routes.h"

#include <QJsonArray>
#include <QUuid>

namespace dez::testing {

namespace {

// 900000 ms, counted from the checkout. The invoice row and the KHQR payment both add it to the
// same time reading, so they name the same end. verify does not compare against it.
constexpr qint64 kPayLifeMs = 15 * 60 * 1000;

DoubleReply billingRefused(const QString &sentence, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}}, status).date(deviceNow());
}

// Puts the first 15 digits of the id, dashes removed, into otherwise fixed text:
// 3e9b1c52-8a47-4d0f-... gives 3e9b1c528a474d0. The same id therefore gives the same code, which
// lets the invoice row and the payment answer build it separately. The id is copied first because
// remove() changes the string it is called on.
QString demoKhqr(const QString &id)
{
    return QStringLiteral("00020101021229370016abaakhppxxx@abaa0115") + QString(id).remove(u'-').left(15)
           + QStringLiteral("5204599953038405802KH5912KELVARO DEZ6010PHNOM PENH6304C3D4");
}

} // namespace

BillingRoutes::BillingRoutes(ServerDouble &server, WorkspaceHostRoutes &host)
    : m_host(&host)
{
    server.route(QStringLiteral("POST"), QStringLiteral("/api/billing"), [this](const LoggedRequest &r) { return action(r); });
}

void BillingRoutes::publish()
{
    // The array is built anew and replaces the old one, so rows removed from the list also leave
    // the view.
    QJsonArray rows;
    for (const QJsonObject &invoice : std::as_const(invoices))
        rows.append(invoice);
    m_host->billingExtras.insert(QStringLiteral("invoices"), rows);
}

// Looks through the listed plans first and then at the member's present plan, so that one can be
// bought again after it has left the list. An unknown id gives an empty object, which action()
// hands to quotedPrice like any plan.
QJsonObject BillingRoutes::planOf(const QString &id) const
{
    for (const QJsonValue &v : m_host->billingExtras.value(u"plans").toArray()) {
        if (v.toObject().value(u"id").toString() == id)
            return v.toObject();
    }
    const QJsonObject current = m_host->billingExtras.value(u"access").toObject().value(u"plan").toObject();
    return current.value(u"id").toString() == id ? current : QJsonObject();
}

DoubleReply BillingRoutes::action(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    const QString action = body.value(u"action").toString();
    const qint64 now = deviceNowMillis();
    if (action == u"verify") {
        const QString id = body.value(u"id").toString();
        for (QJsonObject &invoice : invoices) {
            if (invoice.value(u"id").toString() != id)
                continue;
            // Each verify of a listed invoice counts, and the count rises before the comparison.
            // With paidAfterChecks 2 the first check compares 1 and stays pending, the second
            // compares 2 and pays. Zero or less keeps the invoice pending however often it is
            // asked.
            const int checks = ++m_checks[id];
            if (invoice.value(u"status") == QJsonValue(QStringLiteral("pending")) && paidAfterChecks > 0 && checks >= paidAfterChecks) {
                invoice.insert(QStringLiteral("status"), QStringLiteral("paid"));
                invoice.insert(QStringLiteral("paid_at"), now);
            }
            publish();
            const bool paid = invoice.value(u"status") == QJsonValue(QStringLiteral("paid"));
            QJsonObject answer{{QStringLiteral("id"), id}, {QStringLiteral("status"), invoice.value(u"status")}};
            if (paid)
                answer.insert(QStringLiteral("message"), QStringLiteral("Payment confirmed. Your access is updated."));
            else
                answer.insert(QStringLiteral("pending"), true);
            return DoubleReply::json(answer).date(deviceNow());
        }
        return DoubleReply::passedOn();
    }
    if (action != u"checkout")
        return DoubleReply::passedOn();
    // A key outside this list is refused instead of ignored, so a client that sends a stray field
    // shows up in a test. A new checkout field has to be added here first.
    const QStringList allowed{QStringLiteral("action"), QStringLiteral("kind"), QStringLiteral("planId"), QStringLiteral("months"),
                              QStringLiteral("quantity"), QStringLiteral("coupon"), QStringLiteral("quotedAmount"),
                              QStringLiteral("returnTo")};
    for (const QString &key : body.keys()) {
        if (!allowed.contains(key))
            return billingRefused(QStringLiteral("This checkout is not supported."), 400);
    }
    const QJsonObject plan = planOf(body.value(u"planId").toString());
    const auto price = quotedPrice(plan, body.value(u"months"), body.value(u"quantity"), body.value(u"coupon"));
    if (!price)
        return billingRefused(QStringLiteral("This plan cannot be bought."), 400);
    // toInteger() gives 0 for a missing or fractional number, so without the integer test such a
    // quote would pass for a plan that costs 0.
    if (!isJsonInteger(body.value(u"quotedAmount")) || body.value(u"quotedAmount").toInteger() != price->amount)
        return billingRefused(QStringLiteral("The price changed. Review the new price before paying."), 409);
    // Counted after the last refusal, so the number tells how many invoices were made, not how
    // many were asked for.
    ++checkouts;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString kind = body.value(u"kind").toString();
    QJsonObject invoice{{QStringLiteral("id"), id},
                        {QStringLiteral("kind"), kind == u"slots" ? QStringLiteral("slots") : QStringLiteral("subscription")},
                        {QStringLiteral("status"), QStringLiteral("pending")},
                        {QStringLiteral("amount_cents"), price->amount},
                        {QStringLiteral("plan"), QJsonObject{{QStringLiteral("name"), plan.value(u"name")},
                                                             {QStringLiteral("slots"), body.value(u"quantity")}}},
                        {QStringLiteral("created_at"), now},
                        {QStringLiteral("paid_at"), QJsonValue()},
                        {QStringLiteral("expires_at"), now + kPayLifeMs}};
    QJsonObject answer{{QStringLiteral("id"), id}};
    // The row and the answer name the same page differently: checkout_url in the history, url in
    // the reply.
    if (browserUrl) {
        invoice.insert(QStringLiteral("provider"), QStringLiteral("card"));
        invoice.insert(QStringLiteral("checkout_url"), *browserUrl);
        answer.insert(QStringLiteral("provider"), QStringLiteral("card"));
        answer.insert(QStringLiteral("url"), *browserUrl);
    } else {
        invoice.insert(QStringLiteral("provider"), QStringLiteral("vrin"));
        invoice.insert(QStringLiteral("qr"), demoKhqr(id));
        answer.insert(QStringLiteral("provider"), QStringLiteral("vrin"));
        answer.insert(QStringLiteral("payment"), QJsonObject{{QStringLiteral("invoiceId"), id},
                                                             {QStringLiteral("amountCents"), price->amount},
                                                             {QStringLiteral("currency"), QStringLiteral("USD")},
                                                             {QStringLiteral("expiresAt"), now + kPayLifeMs},
                                                             {QStringLiteral("status"), QStringLiteral("pending")},
                                                             {QStringLiteral("qr"), demoKhqr(id)}});
        answer.insert(QStringLiteral("message"), QStringLiteral("Invoice saved. Scan the KHQR code to pay."));
    }
    invoices.prepend(invoice);
    publish();
    return DoubleReply::json(answer).date(deviceNow());
}

void addBillingDemo(ServerDouble &server, WorkspaceHostRoutes &host)
{
    auto *routes = new BillingRoutes(server, host); // one per demo run, alive as long as its server
    QObject::connect(&server, &QObject::destroyed, [routes] { delete routes; });
    const qint64 now = deviceNowMillis();
    const qint64 day = 24LL * 3600 * 1000;
    // The plan is a plain JSON value because the rows differ: an object, JSON text in a string, or
    // null. Fields that depend on the status are added row by row.
    const auto row = [](const char *id, const char *kind, const char *status, qint64 cents, const QJsonValue &plan, qint64 created) {
        return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},       {QStringLiteral("kind"), QLatin1String(kind)},
                           {QStringLiteral("status"), QLatin1String(status)}, {QStringLiteral("amount_cents"), cents},
                           {QStringLiteral("plan"), plan},                   {QStringLiteral("created_at"), created},
                           {QStringLiteral("provider"), QStringLiteral("vrin")}};
    };
    // Made a minute ago but expiring 15 minutes from now, so the demo opens with a payment that
    // has time left, whatever the day.
    QJsonObject pending = row("3e9b1c52-8a47-4d0f-b6e2-71c5a9d04f18", "subscription", "pending", 17070,
                              QJsonObject{{QStringLiteral("name"), QStringLiteral("Dez Pro")}, {QStringLiteral("slots"), 3}}, now - 60000);
    pending.insert(QStringLiteral("paid_at"), QJsonValue());
    pending.insert(QStringLiteral("expires_at"), now + kPayLifeMs);
    pending.insert(QStringLiteral("qr"), demoKhqr(pending.value(u"id").toString()));
    QJsonObject creating = row("c41f7e20-5b93-4a6d-8e0c-9d2b6f1a3e75", "slots", "creating", 5990,
                               QStringLiteral(R"({"name":"Dez Pro","slots":4})"), now - 2 * day);
    creating.insert(QStringLiteral("message"), QStringLiteral("The provider did not confirm this checkout. Nothing was charged."));
    creating.insert(QStringLiteral("expires_at"), now - day);
    QJsonObject paid = row("8d20a6f4-1c7e-4b59-a3d8-5e6f0b2c9174", "subscription", "paid", 17070,
                           QJsonObject{{QStringLiteral("name"), QStringLiteral("Dez Pro")}, {QStringLiteral("slots"), 3}}, now - 6 * day);
    paid.insert(QStringLiteral("paid_at"), now - 6 * day + 120000);
    QJsonObject flow = row("f6a3d910-2e8c-4b71-9c05-4a7e8b1d2c63", "duzir-adod-uvoruv", "paid", 1900, QJsonValue(), now - 9 * day);
    flow.insert(QStringLiteral("paid_at"), now - 9 * day + 60000);
    QJsonObject test = row("0b7c5e29-6d14-4f8a-b3e1-c2a9d8f47e06", "bot_test", "test_paid", 0,
                           QJsonObject{{QStringLiteral("name"), QStringLiteral("Bot test access")}, {QStringLiteral("slots"), 1}},
                           now - 12 * day);
    // Ordered newest first, from one minute to twelve days old, to agree with checkout, which
    // prepends.
    routes->invoices = {pending, creating, paid, flow, test};
    routes->publish();
}

} // namespace dez::testing
