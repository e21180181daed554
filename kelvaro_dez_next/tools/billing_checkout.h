#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace dez {

// The one host whose checkout pages the Plans & Billing page opens in the system browser.
// KELVARO_BILLING_CHECKOUT_HOST in the environment overrides the built-in host; an empty value
// opens no checkout page at all.
class BillingCheckoutHost {
public:
    BillingCheckoutHost() = delete;

    static const QString kDefault;
    static const QString kSettingName;

    static QString current();
    // Replaces the setting for the rest of the run (tests); none reads the environment again.
    static void set(std::optional<QString> host);
    // An https address on exactly that host, with no user-info and the default port.
    static bool allows(const QUrl &url);
};

} // namespace dez
