#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace dez {

// The link on which a payment page sends the member back: the app link
// zuzovizize://payment/return (or kelvarolab://payment/return) or https://<Dez server host>/payment/return, with one invoice id and
// one destination. It says which server path and action confirm the paid invoice.
struct PaymentReturn {
    QString invoice;      // as written in the link
    QString destination;  // "wallet", "billing" or "library"

    QString key() const { return destination + u':' + invoice; }
    QString action() const;
    QString apiPath() const;

    // None for any link that is not exactly one of the two forms.
    static std::optional<PaymentReturn> parse(const QUrl &link);
    static std::optional<PaymentReturn> parse(const QString &link);

    friend bool operator==(const PaymentReturn &, const PaymentReturn &) = default;
};

} // namespace dez
