/*
 * Plays the payment side of the server with a list of invoices in memory. A checkout appends a
 * pending invoice, the verify calls of two paths count checks on it and may turn it paid, and the
 * billing view is worked out anew from the list at each request. KhqrRoutes owns the list and the
 * handlers hold it weakly, so the object must live as long as its answers are wanted. Tests change
 * invoices directly through invoices() or invoice(), and the next request sees the change.
 */
#include "testing/routes/khqr_routes.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "testing/server_double.h"

#include <QJsonArray>
#include <QUuid>

namespace dez::testing {

namespace {

// Fifteen minutes, 900000 ms: the life of a new checkout and of the demo's pending invoice.
constexpr qint64 kQrLifeMs = 15 * 60 * 1000;

// A KHQR-shaped payload; banking apps are not asked to read it.
QString demoQr(const QString &id)
{
    // The id is copied because remove() changes the string in place. Without hyphens a UUID has 32
    // digits, so left(15) gives the same length for each one: "7d3f9a10-4c2b-4e8a-..." becomes
    // "7d3f9a104c2b4e8".
    return QStringLiteral("00020101021229370016abaakhppxxx@abaa0115") + QString(id).remove(u'-').left(15)
           + QStringLiteral("5204599953038405802KH5912KELVARO DEZ6010PHNOM PENH6304A1B2");
}

DoubleReply notFound()
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Invoice not found.")}}, 404);
}

} // namespace

QString khqrCheckoutAddress(const QString &invoiceId)
{
    return QStringLiteral("https://checkout.payway.com.kh/khqr/") + invoiceId;
}

// The time is taken once and does not run on: each checkout of this object expires at nowMillis +
// 900000, however late it is made, which keeps the answers predictable in a test.
KhqrRoutes::KhqrRoutes(ServerDouble &server, qint64 nowMillis)
    : m_state(std::make_shared<State>())
{
    m_state->now = nowMillis;
    // A weak pointer lets the state go with the KhqrRoutes object while its handlers are still
    // registered. After that, checkout and verify answer 404 and the billing view is empty.
    const std::weak_ptr<State> weak = m_state;
    // Finds the invoice, counts the check and settles it when its turn has come; null when the id
    // is unknown or the state is gone. The pointer leads into the list, so callers use it at once,
    // before the list can change.
    auto verify = [weak](const QString &id) -> KhqrInvoice * {
        const auto state = weak.lock();
        if (!state)
            return nullptr;
        for (KhqrInvoice &invoice : state->invoices) {
            if (invoice.id != id)
                continue;
            ++invoice.checks;
            // The count has just gone up, so the check that reaches the number already answers
            // "paid". With paidAfterChecks = 2 the first check leaves "pending" and the second
            // pays. Only a pending invoice moves; any other status set by a test stays.
            if (invoice.status == u"pending" && invoice.paidAfterChecks > 0 && invoice.checks >= invoice.paidAfterChecks)
                invoice.status = QStringLiteral("paid");
            return &invoice;
        }
        return nullptr;
    };
    server.route(QStringLiteral("POST"), QStringLiteral("/api/billing"), [weak, verify](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        const QString action = body.value(u"action").toString();
        if (action == u"checkout") {
            const auto state = weak.lock();
            if (!state)
                return notFound();
            KhqrInvoice invoice;
            invoice.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QJsonValue cents = body.value(u"amountCents");
            // An amount that is missing, not an integer, zero or negative leaves the default of
            // 1900 cents in place.
            if (isJsonInteger(cents) && cents.toInteger() > 0)
                invoice.amountCents = cents.toInteger();
            invoice.expiresAt = state->now + kQrLifeMs;
            invoice.qr = demoQr(invoice.id);
            invoice.checkoutUrl = khqrCheckoutAddress(invoice.id);
            // The invoice keeps paidAfterChecks at 0, so it stays pending through any number of
            // checks until a test changes it.
            state->invoices.append(invoice);
            return DoubleReply::json(QJsonObject{{QStringLiteral("id"), invoice.id},
                                                 {QStringLiteral("provider"), QStringLiteral("vrin")},
                                                 {QStringLiteral("payment"), checkoutPayment(invoice)}});
        }
        // Turned away before the lookup, so an unknown action does not count as a check.
        if (action != u"verify")
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Unknown billing action.")}}, 400);
        const KhqrInvoice *invoice = verify(body.value(u"id").toString());
        if (!invoice)
            return notFound();
        return DoubleReply::json(QJsonObject{{QStringLiteral("id"), invoice->id}, {QStringLiteral("status"), invoice->status}});
    });
    // Shares the lookup and the counter with the billing path: one check here and one there make
    // two for the same invoice. The kind is not looked at, and the answer names the status
    // "state".
    server.route(QStringLiteral("POST"), QStringLiteral("/api/custom-dez"), [verify](const LoggedRequest &request) {
        const QJsonObject body = request.json();
        if (body.value(u"action").toString() != u"verify-invoice")
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Unknown action.")}}, 400);
        const KhqrInvoice *invoice = verify(body.value(u"id").toString());
        if (!invoice)
            return notFound();
        return DoubleReply::json(QJsonObject{{QStringLiteral("id"), invoice->id}, {QStringLiteral("state"), invoice->status}});
    });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/billing"), [weak](const LoggedRequest &) {
        const auto state = weak.lock();
        return DoubleReply::json(billingAnswer(state ? state->invoices : QList<KhqrInvoice>()));
    });
}

// The pointer leads into the list itself, so changes through it reach the next answer. Appending
// to or removing from invoices() can make it dangle; ask again afterwards.
KhqrInvoice *KhqrRoutes::invoice(const QString &id)
{
    for (KhqrInvoice &invoice : m_state->invoices)
        if (invoice.id == id)
            return &invoice;
    return nullptr;
}

QJsonObject KhqrRoutes::billingView() const
{
    return billingAnswer(m_state->invoices);
}

// Static, because the GET handler has only the state and no KhqrRoutes object to call. Invoices of
// every status get a row, in list order, but only a paid one of kind "membership" opens access: a
// paid "wallet" invoice leaves "active" false.
QJsonObject KhqrRoutes::billingAnswer(const QList<KhqrInvoice> &invoices)
{
    QJsonArray receipts;
    bool member = false;
    for (const KhqrInvoice &invoice : invoices) {
        receipts.append(receiptRow(invoice));
        member = member || (invoice.kind == u"membership" && invoice.status == u"paid");
    }
    return QJsonObject{{QStringLiteral("access"), QJsonObject{{QStringLiteral("active"), member}}},
                       {QStringLiteral("receipts"), receipts}};
}

QJsonObject KhqrRoutes::checkoutPayment(const KhqrInvoice &invoice)
{
    QJsonObject payment{{QStringLiteral("invoiceId"), invoice.id},
                        {QStringLiteral("amountCents"), invoice.amountCents},
                        {QStringLiteral("currency"), QStringLiteral("USD")},
                        {QStringLiteral("expiresAt"), invoice.expiresAt},
                        {QStringLiteral("status"), invoice.status}};
    // Empty texts are left out rather than sent as "", so a reader can go by whether the key is
    // there.
    if (!invoice.qr.isEmpty())
        payment.insert(QStringLiteral("qr"), invoice.qr);
    if (!invoice.deeplink.isEmpty())
        payment.insert(QStringLiteral("deeplink"), invoice.deeplink);
    if (!invoice.checkoutUrl.isEmpty())
        payment.insert(QStringLiteral("checkoutUrl"), invoice.checkoutUrl);
    return payment;
}

QJsonObject KhqrRoutes::receiptRow(const KhqrInvoice &invoice)
{
    QJsonObject row{{QStringLiteral("provider"), QStringLiteral("vrin")},
                    {QStringLiteral("kind"), invoice.kind},
                    {QStringLiteral("id"), invoice.id},
                    {QStringLiteral("amount_cents"), invoice.amountCents},
                    {QStringLiteral("expires_at"), invoice.expiresAt},
                    {QStringLiteral("status"), invoice.status}};
    if (!invoice.qr.isEmpty())
        row.insert(QStringLiteral("qr"), invoice.qr);
    if (!invoice.deeplink.isEmpty())
        row.insert(QStringLiteral("deeplink"), invoice.deeplink);
    if (!invoice.checkoutUrl.isEmpty())
        row.insert(QStringLiteral("checkout_url"), invoice.checkoutUrl);
    return row;
}

void addKhqrDemo(ServerDouble &server, qint64 nowMillis)
{
    // The demo's routes live as long as its server.
    auto *routes = new KhqrRoutes(server, nowMillis);
    QObject::connect(&server, &QObject::destroyed, [routes] { delete routes; });
    KhqrInvoice pending;
    pending.id = QStringLiteral("7d3f9a10-4c2b-4e8a-9f61-2b5c8d0e1a34");
    pending.expiresAt = nowMillis + kQrLifeMs;
    pending.qr = demoQr(pending.id);
    pending.checkoutUrl = khqrCheckoutAddress(pending.id);
    pending.paidAfterChecks = 2;
    KhqrInvoice paid;
    paid.id = QStringLiteral("1b6e2c84-9d5a-4f37-8c02-6a4e1f9b3d75");
    paid.status = QStringLiteral("paid");
    paid.amountCents = 4900;
    // The LL is needed: 30 days are 2592000000 ms, more than a 32-bit int holds.
    paid.expiresAt = nowMillis - 30LL * 24 * 3600 * 1000;
    // This invoice is a paid membership, so the demo's billing view starts with active access
    // while the other one is still pending.
    routes->invoices() << pending << paid;
}

} // namespace dez::testing
