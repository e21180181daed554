#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace dez::testing {

class ServerDouble;

// One KHQR invoice the double knows.
struct KhqrInvoice {
    QString id;
    QString kind = QStringLiteral("membership"); // "membership", "wallet", "library" or the add-on's
    QString status = QStringLiteral("pending");
    qint64 amountCents = 1900;
    qint64 expiresAt = 0;
    QString qr;
    QString deeplink;
    QString checkoutUrl;
    int paidAfterChecks = 0; // turns paid at that verify; 0 never by itself
    int checks = 0;
};

// The KHQR payments of the server double: the membership checkout and verify on /api/billing,
// the shop and wallet verify-invoice on /api/custom-dez, and the billing view with the payment
// history rows (snake-case keys). Answers follow the invoices as the test changes them.
class KhqrRoutes {
public:
    KhqrRoutes(ServerDouble &server, qint64 nowMillis);

    QList<KhqrInvoice> &invoices() { return m_state->invoices; }
    KhqrInvoice *invoice(const QString &id);

    static QJsonObject checkoutPayment(const KhqrInvoice &invoice);
    static QJsonObject receiptRow(const KhqrInvoice &invoice);
    // The billing view: membership access and the history rows.
    QJsonObject billingView() const;
    static QJsonObject billingAnswer(const QList<KhqrInvoice> &invoices);

private:
    struct State {
        QList<KhqrInvoice> invoices;
        qint64 now = 0;
    };
    std::shared_ptr<State> m_state;
};

// A checkout page address on the gateway's built-in domain.
QString khqrCheckoutAddress(const QString &invoiceId);

// The demo's payments: a pending membership invoice that ABA confirms at the second check, and a
// paid one in the history.
void addKhqrDemo(ServerDouble &server, qint64 nowMillis);

} // namespace dez::testing
