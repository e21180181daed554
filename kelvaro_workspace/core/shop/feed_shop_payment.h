#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// An unpaid decoration payment of the shop. Its links are kept as text; they pass the membership
// rules again when the payment is shown in the payment dialog.
struct FeedShopPayment {
    QString id;
    QString state; // the server's word, any text
    qint64 amountCents = 0;
    qint64 expiresAt = 0;
    QStringList items;
    std::optional<QString> qr;
    std::optional<QString> deeplink;
    std::optional<QString> checkoutUrl;

    static std::optional<FeedShopPayment> of(const QJsonValue &value);
    // The checkout answer of the same invoice, for MembershipPayment::fromCheckout.
    QJsonObject checkoutAnswer() const;

    friend bool operator==(const FeedShopPayment &, const FeedShopPayment &) = default;
};

// The text when it is an https address on the checkout domain (no user, no port but 443).
std::optional<QString> feedShopCheckout(const QJsonValue &value);
// The text when it is abamobilebank:// followed by printable ASCII.
std::optional<QString> feedShopDeeplink(const QJsonValue &value);

} // namespace dez
