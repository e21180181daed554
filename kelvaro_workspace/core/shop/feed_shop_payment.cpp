/*
 * Reads an unpaid shop payment from JSON, checks its links and reshapes it as a checkout answer.
 * FeedShopPayment::of refuses the payment over a bad id, state, amount or expiry, while a bad link
 * or QR text is merely left unset. The two link functions return the text unchanged once they
 * accept it, and checkoutAnswer copies the stored fields without checking them again.
 */
#include "kelvaro_workspace/core/shop/feed_shop_payment.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/shop/membership_payment.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace dez {

namespace {

constexpr qsizetype kMostAddressChars = 8192;

const QRegularExpression &_abaApp()
{
    // The range leaves out the space, control characters and everything beyond ASCII, and at least
    // one character must follow the slashes. The prefix has to be in lower case.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("abamobilebank://[\\x{21}-\\x{7e}]+")));
    return pattern;
}

std::optional<QString> shortText(const QJsonValue &value)
{
    // Overlong text is turned away before it reaches the URL parser or the pattern.
    if (!value.isString() || value.toString().size() > kMostAddressChars)
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<QString> feedShopCheckout(const QJsonValue &value)
{
    const auto text = shortText(value);
    if (!text)
        return std::nullopt;
    const QUrl url(*text);
    if (!url.isValid() || url.scheme().toLower() != u"https" || !url.userInfo().isEmpty()
        || (url.port() != -1 && url.port() != 443) || !PaymentCheckoutDomain::covers(url.host().toLower()))
        return std::nullopt;
    return text;
}

std::optional<QString> feedShopDeeplink(const QJsonValue &value)
{
    const auto text = shortText(value);
    if (!text || !_abaApp().match(*text).hasMatch())
        return std::nullopt;
    return text;
}

std::optional<FeedShopPayment> FeedShopPayment::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    FeedShopPayment result;
    const QJsonValue id = map.value(u"id");
    const QJsonValue state = map.value(u"state");
    if (!id.isString() || id.toString().isEmpty() || !state.isString())
        return std::nullopt;
    result.id = id.toString();
    result.state = state.toString();

    const auto amount = number(map.value(u"amountCents"));
    // At least one cent is needed, so a payment of 0 is refused although an item may cost 0.
    if (!amount || std::trunc(*amount) != *amount || *amount < 1 || *amount > 100000000)
        return std::nullopt;
    result.amountCents = qint64(*amount);

    const auto expires = number(map.value(u"expiresAt"));
    // Whole part toward zero; far-off values are kept as the largest whole number.
    const double whole = expires ? std::trunc(*expires) : 0;
    // Written as a negation so that NaN fails as well. 0.9 truncates to 0 and is refused; 5.7 is
    // kept as 5.
    if (!(whole > 0))
        return std::nullopt;
    // The bound lies just under the qint64 maximum of about 9.22e18, so the cast never meets a
    // value it cannot hold.
    result.expiresAt = whole >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(whole);

    // A missing list reads as empty and bad entries are skipped; neither fails the payment.
    for (const QJsonValue &item : map.value(u"items").toArray())
        if (item.isString() && !item.toString().isEmpty())
            result.items.append(item.toString());

    const QJsonValue payment = map.value(u"payment");
    if (payment.isObject()) {
        const QJsonObject links = payment.toObject();
        const QJsonValue qr = links.value(u"qr");
        // An overlong code is dropped, not cut, since part of it would be useless.
        if (qr.isString() && !qr.toString().isEmpty() && qr.toString().size() <= 4096)
            result.qr = qr.toString();
        result.deeplink = feedShopDeeplink(links.value(u"deeplink"));
        result.checkoutUrl = feedShopCheckout(links.value(u"checkoutUrl"));
    }
    return result;
}

QJsonObject FeedShopPayment::checkoutAnswer() const
{
    QJsonObject payment{{QStringLiteral("invoiceId"), id},
                        {QStringLiteral("amountCents"), amountCents},
                        {QStringLiteral("currency"), QStringLiteral("USD")},
                        {QStringLiteral("expiresAt"), expiresAt},
                        {QStringLiteral("status"), state}};
    // Unset links are left out of the object instead of being written as null.
    if (qr)
        payment.insert(QStringLiteral("qr"), *qr);
    if (deeplink)
        payment.insert(QStringLiteral("deeplink"), *deeplink);
    if (checkoutUrl)
        payment.insert(QStringLiteral("checkoutUrl"), *checkoutUrl);
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("payment"), payment}};
}

} // namespace dez
