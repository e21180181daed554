/*
 * Picks one checkout host, from a value set in the process, else the environment, else a built-in
 * default, and tests addresses against it.
 */
#include "kelvaro_dez_next/tools/billing_checkout.h"

namespace dez {

const QString BillingCheckoutHost::kDefault = QStringLiteral("pay.kelvaro.com");
const QString BillingCheckoutHost::kSettingName = QStringLiteral("KELVARO_BILLING_CHECKOUT_HOST");

namespace {
std::optional<QString> g_checkoutHost;
} // namespace

QString BillingCheckoutHost::current()
{
    if (g_checkoutHost)
        return *g_checkoutHost;
    const QByteArray name = kSettingName.toUtf8();
    if (!qEnvironmentVariableIsSet(name.constData()))
        return kDefault;
    // A variable that is set but blank gives an empty host, which allows() refuses; lower case
    // matches what QUrl::host() returns.
    return qEnvironmentVariable(name.constData()).trimmed().toLower();
}

void BillingCheckoutHost::set(std::optional<QString> host)
{
    g_checkoutHost = std::move(host);
}

bool BillingCheckoutHost::allows(const QUrl &url)
{
    const QString host = current();
    return !host.isEmpty() && url.isValid() && url.scheme() == u"https" && url.host() == host && url.userInfo().isEmpty()
        && (url.port() == -1 || url.port() == 443);
}

} // namespace dez
