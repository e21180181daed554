/*
 * Recognises the link that brings a member back from a payment page and tells which server call
 * confirms the invoice. The string overload compares the authority as written with the parsed one,
 * then hands over to the QUrl overload, which checks form, query and values in turn. The first
 * failed check ends with no value.
 */
#include "kelvaro_workspace/core/shop/payment_return.h"

#include "platform/dez_origin.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace dez {

namespace {

bool webForm(const QUrl &link)
{
    // Port -1 means none was written. The path is compared in encoded form, so "payment%2Freturn"
    // does not pass as two segments.
    return link.scheme() == u"https" && !link.host().isEmpty()
           && link.host().compare(DezOrigin::host(), Qt::CaseInsensitive) == 0
           && (link.port() == -1 || link.port() == 443) && link.path(QUrl::FullyEncoded) == u"/payment/return";
}

// The desktop entry's own scheme, and the lab scheme the payment pages send members back on.
bool appForm(const QUrl &link)
{
    // The authority includes user and port, so "payment:443" fails this comparison.
    return (link.scheme() == u"zuzovizize" || link.scheme() == u"kelvarolab")
           && link.authority(QUrl::FullyEncoded) == u"payment"
           && link.path(QUrl::FullyEncoded) == u"/return";
}

std::optional<QString> onlyValue(const QUrlQuery &query, const QString &key)
{
    const QStringList values = query.allQueryItemValues(key, QUrl::FullyDecoded);
    // A repeated key is refused even when both values are equal, so there is never a choice
    // between two.
    if (values.size() != 1)
        return std::nullopt;
    return values.first();
}

} // namespace

QString PaymentReturn::action() const
{
    return destination == u"billing" ? QStringLiteral("verify") : QStringLiteral("verify-invoice");
}

QString PaymentReturn::apiPath() const
{
    return destination == u"billing" ? QStringLiteral("/api/billing") : QStringLiteral("/api/custom-dez");
}

std::optional<PaymentReturn> PaymentReturn::parse(const QUrl &link)
{
    if (!link.isValid() || !link.userInfo().isEmpty() || link.hasFragment())
        return std::nullopt;
    // An empty user part also reads as empty in userInfo(), so the authority itself must hold no
    // at sign.
    if (link.authority(QUrl::FullyEncoded).contains(u'@'))
        return std::nullopt;
    if (!webForm(link) && !appForm(link))
        return std::nullopt;
    const QUrlQuery query(link);
    const auto invoice = onlyValue(query, QStringLiteral("invoice"));
    const auto destination = onlyValue(query, QStringLiteral("destination"));
    if (!invoice || !destination)
        return std::nullopt;
    // The anchors cover the whole value; a decoded line break after the last digit does not match.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12}")));
    if (!uuid.match(*invoice).hasMatch())
        return std::nullopt;
    // Must come before a PaymentReturn is made, because action() and apiPath() treat whatever is
    // not "billing" alike.
    if (*destination != u"wallet" && *destination != u"billing" && *destination != u"library")
        return std::nullopt;
    return PaymentReturn{*invoice, *destination};
}

std::optional<PaymentReturn> PaymentReturn::parse(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    // QUrl forgets an empty port ("payment:"); the link must have been written without one.
    const qsizetype start = link.indexOf(QStringLiteral("//"));
    if (start >= 0) {
        static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
        const qsizetype end = link.indexOf(authorityEnd, start + 2);
        const QString written = link.mid(start + 2, end < 0 ? -1 : end - start - 2);
        // QUrl lowercases the host, hence the comparison without case.
        if (written.compare(url.authority(QUrl::FullyEncoded), Qt::CaseInsensitive) != 0)
            return std::nullopt;
    }
    return parse(url);
}

} // namespace dez
