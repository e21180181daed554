/*
 * Turns the JSON of a checkout answer or a payment-history row into a MembershipPayment, or into
 * none when a required field is off. fromCheckout and fromReceipt bring their two shapes to
 * _parse, which holds the field rules. Links go through _safeUri, and a checkout page must also
 * lie on the domain PaymentCheckoutDomain gives at that moment. That domain is process-wide, so
 * changing it affects later reads, not payments already read.
 */
#include "kelvaro_workspace/core/shop/membership_payment.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QRegularExpression>

namespace dez {

const QString PaymentCheckoutDomain::kDefault = QStringLiteral("payway.com.kh");
const QString PaymentCheckoutDomain::kSettingName = QStringLiteral("KELVARO_CHECKOUT_DOMAIN");

namespace {

// None leaves the choice to the environment or the built-in host; an empty string is a setting of
// its own that covers no host.
std::optional<QString> g_domain;

constexpr qsizetype kMostAddressChars = 8192;
constexpr qsizetype kMostQrChars = 4096;
constexpr qint64 kMostCents = 100000000;

// The range starts at 0x21, so a space is refused along with control characters and DEL. Empty
// text passes, which is why _safeUri tests for it separately.
bool printableAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    return true;
}

std::optional<QString> qrOf(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > kMostQrChars)
        return std::nullopt;
    return text;
}

bool checkoutAddress(const QUrl &url)
{
    // QUrl gives port -1 when the address names none, so the plain form and an explicit :443 both
    // pass.
    return url.scheme().toLower() == u"https" && (url.port() == -1 || url.port() == 443)
           && PaymentCheckoutDomain::covers(url.host().toLower());
}

const QRegularExpression &invoicePattern()
{
    // anchoredPattern ties the match to the whole text, so braces, a space or a trailing line
    // break around the UUID make it fail.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-fA-F0-9]{8}(?:-[a-fA-F0-9]{4}){3}-[a-fA-F0-9]{12}")));
    return pattern;
}

} // namespace

// A value from set() wins and is returned as given, without the trimming and lower-casing the
// environment value gets. covers() compares case-sensitively, so a domain passed to set() has to
// be lower case already.
QString PaymentCheckoutDomain::current()
{
    if (g_domain)
        return *g_domain;
    const QByteArray name = kSettingName.toUtf8();
    if (!qEnvironmentVariableIsSet(name.constData()))
        return kDefault;
    return qEnvironmentVariable(name.constData()).trimmed().toLower();
}

void PaymentCheckoutDomain::set(std::optional<QString> domain)
{
    g_domain = std::move(domain);
}

bool PaymentCheckoutDomain::covers(const QString &host)
{
    const QString domain = current();
    // Without a domain the suffix test would be "ends with a dot", which any host can meet.
    if (domain.isEmpty() || host.isEmpty())
        return false;
    // The dot marks a label boundary: checkout.payway.com.kh ends with .payway.com.kh,
    // evilpayway.com.kh does not.
    return host == domain || host.endsWith(u'.' + domain);
}

bool MembershipPayment::knownStatus(const QString &status)
{
    return status == u"pending" || status == u"paid" || status == u"failed" || status == u"expired"
           || status == u"review";
}

std::optional<QUrl> MembershipPayment::_safeUri(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > kMostAddressChars || !printableAscii(text))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// Invoice, amount, currency, expiry and status are required, and one bad value among them gives
// none. A bad qr or link only empties its own field.
std::optional<MembershipPayment> MembershipPayment::_parse(const QJsonObject &payment, const JsonNumberTokens &tokens)
{
    MembershipPayment result;
    const QJsonValue invoice = payment.value(u"invoiceId");
    if (!invoice.isString() || !invoicePattern().match(invoice.toString()).hasMatch())
        return std::nullopt;
    result.invoiceId = invoice.toString();

    const QJsonValue amount = payment.value(u"amountCents");
    // The decoder keeps 500.0 as 500; the text tells that the server did not send whole cents.
    if (!isJsonInteger(amount) || tokens.writtenAsReal(QStringLiteral("/amountCents")) || amount.toInteger() < 1
        || amount.toInteger() > kMostCents)
        return std::nullopt;
    result.amountCents = amount.toInteger();

    if (payment.value(u"currency") != QJsonValue(QStringLiteral("USD")))
        return std::nullopt;

    const QJsonValue expires = payment.value(u"expiresAt");
    if (!isJsonInteger(expires) || tokens.writtenAsReal(QStringLiteral("/expiresAt")) || expires.toInteger() <= 0)
        return std::nullopt;
    result.expiresAt = expires.toInteger();

    const QJsonValue status = payment.value(u"status");
    if (!status.isString() || !knownStatus(status.toString()))
        return std::nullopt;
    result.status = status.toString();

    result.qr = qrOf(payment.value(u"qr"));
    if (auto link = _safeUri(payment.value(u"deeplink")); link && link->scheme().toLower() == u"abamobilebank")
        result.deeplink = std::move(link);
    if (auto page = _safeUri(payment.value(u"checkoutUrl")); page && checkoutAddress(*page))
        result.checkoutUrl = std::move(page);

    // Checked last, once refused links and codes have been dropped: a pending payment needs one
    // way to pay, while the other statuses pass with all three empty.
    if (result.status == u"pending" && !result.qr && !result.deeplink && !result.checkoutUrl)
        return std::nullopt;
    return result;
}

std::optional<MembershipPayment> MembershipPayment::fromCheckout(const QJsonObject &answer, qint64 amountCents,
                                                                 const JsonNumberTokens &tokens)
{
    // _parse asks for paths such as /amountCents relative to the payment, so the tokens are
    // narrowed to /payment first.
    auto payment = _parse(object(answer.value(u"payment")), tokens.under(QStringLiteral("/payment")));
    const QJsonValue id = answer.value(u"id");
    // Case counts here: the pattern takes capitals and small letters, but the two ids must be
    // spelled alike.
    if (!payment || !id.isString() || id.toString() != payment->invoiceId || payment->amountCents != amountCents)
        return std::nullopt;
    return payment;
}

std::optional<MembershipPayment> MembershipPayment::fromReceipt(const QJsonObject &row)
{
    if (row.value(u"provider") != QJsonValue(QStringLiteral("vrin")))
        return std::nullopt;
    // Receipts of the order-flow add-on are paid elsewhere and never reopen the dialog.
    if (row.value(u"kind") == QJsonValue(QStringLiteral("duzir-adod-uvoruv")))
        return std::nullopt;
    // The keys copied below leave the currency out, and _parse refuses a payment without USD.
    QJsonObject payment{{QStringLiteral("currency"), QStringLiteral("USD")}};
    const std::pair<const char16_t *, const char16_t *> keys[] = {
        {u"id", u"invoiceId"},   {u"amount_cents", u"amountCents"}, {u"expires_at", u"expiresAt"},
        {u"status", u"status"},  {u"qr", u"qr"},                    {u"deeplink", u"deeplink"},
        {u"checkout_url", u"checkoutUrl"},
    };
    for (const auto &[from, to] : keys) {
        const QJsonValue value = row.value(QStringView(from));
        // A missing key stays missing: _parse then refuses a row without expires_at but accepts
        // one without deeplink.
        if (!value.isUndefined())
            payment.insert(QString::fromUtf16(to), value);
    }
    return _parse(payment);
}

} // namespace dez
