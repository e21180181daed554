#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace dez {

// The ABA gateway's checkout host: a checkout address must be on it or on one of its subdomains.
// KELVARO_CHECKOUT_DOMAIN in the environment overrides the built-in host; an empty value
// accepts no checkout address at all.
class PaymentCheckoutDomain {
public:
    PaymentCheckoutDomain() = delete;

    static const QString kDefault;
    static const QString kSettingName;

    static QString current();
    // Replaces the setting for the rest of the run (tests); none reads the environment again.
    static void set(std::optional<QString> domain);
    // The host (as QUrl gives it, lower case) is the domain or a subdomain of it.
    static bool covers(const QString &host);
};

// A KHQR payment as the payment dialog shows it. Every reader gives none for anything it does
// not accept and never corrects a value, so a code or address that did not come from the gateway
// is never drawn or opened.
struct MembershipPayment {
    QString invoiceId;
    QString status; // "pending", "paid", "failed", "expired" or "review"
    qint64 amountCents = 0;
    qint64 expiresAt = 0; // epoch milliseconds, server time
    std::optional<QString> qr;
    std::optional<QUrl> deeplink;
    std::optional<QUrl> checkoutUrl;

    // The payment of a checkout answer, only when it names the answer's invoice and the amount
    // the member was quoted.
    // `tokens` are those of the answer's text: cents or an expiry written as a real (500.0) are refused.
    static std::optional<MembershipPayment> fromCheckout(const QJsonObject &answer, qint64 amountCents,
                                                         const JsonNumberTokens &tokens = JsonNumberTokens());
    // A row of the payment history; receipts of other providers and of the order-flow add-on give none.
    static std::optional<MembershipPayment> fromReceipt(const QJsonObject &row);
    static std::optional<MembershipPayment> _parse(const QJsonObject &payment, const JsonNumberTokens &tokens = JsonNumberTokens());
    // Printable ASCII only, at most 8192 characters, a host and no user-info.
    static std::optional<QUrl> _safeUri(const QJsonValue &value);

    static bool knownStatus(const QString &status);

    friend bool operator==(const MembershipPayment &, const MembershipPayment &) = default;
};

} // namespace dez
