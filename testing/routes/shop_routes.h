#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace dez::testing {

class ServerDouble;

// The decorations shop of one member: GET "/api/kelvaro-feed/shop" and the POST actions "take",
// "wear", "buy" and "check" on it. Items are look objects with "kind", "priceCents", "owned" and
// "worn"; the answer follows the state as the test changes it.
struct ShopState {
    QList<QJsonObject> items;
    QList<QJsonObject> sets;
    int maxTags = 1;
    QString terms = QStringLiteral("Decorations are digital and final once paid.");
    bool canPay = true;
    std::optional<QJsonObject> open; // the unpaid payment
    qint64 now = 0;
    int paidAfterChecks = 2;         // a payment turns paid at this check; 0 never
    int checks = 0;
    qint64 priceShift = 0;           // added to what a buy is charged (a price that changed)
    bool linklessPayments = false;   // payments without QR, bank-app link or page (still being prepared)
};

class ShopRoutes {
public:
    ShopRoutes(ServerDouble &server, ShopState state);

    ShopState &state() { return *m_state; }
    // The shop answer as the member would read it now.
    QJsonObject answer() const;
    QJsonObject *item(const QString &id);

private:
    std::shared_ptr<ShopState> m_state;
};

// One look object of the shop.
QJsonObject shopLook(const QString &id, const QString &name, const QString &kind, const QString &effect,
                     const QStringList &colours, qint64 priceCents, const QString &text = {});

// The demo's shop: frames, tags and skins on sale, one free frame, a set, a frame the member wears.
ShopState demoShop(qint64 nowMillis);
void addShopRoutes(ServerDouble &server, ShopState state);

} // namespace dez::testing
