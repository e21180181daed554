/*
 * Turns loosely typed JSON fields into short English labels, a plan map and a chart-only flag. The
 * functions that take JSON narrow each field through the shared readers first, so a wrong type
 * ends in a fallback and not in an error. accountSlotDetails gets its expiry wording from
 * membershipDate; the others stand alone. Only the constant label table outlives a call.
 */
#include "kelvaro_workspace/core/shop/membership_texts.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <cmath>

namespace dez {

namespace {
// Beyond this a date is outside what the server sends and what QDateTime holds well.
constexpr double kLatestMillis = 8.64e15;
} // namespace

QString membershipDate(const QJsonValue &value)
{
    const auto millis = number(value);
    // The upper bound also keeps the cast to qint64 below in range; a double such as 1e300 has no
    // defined integer value.
    if (!millis || *millis <= 0 || *millis > kLatestMillis)
        return QStringLiteral("Not available");
    // The hours are added to a time that still counts as UTC, so the formatter prints shifted
    // clock fields and the zone suffix has to be written by hand. 1772989200000 is 17:00 UTC on 8
    // March and prints as 00:00 on 9 March.
    const QDateTime utc7 = QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(*millis)), Qt::UTC).addSecs(7 * 3600);
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(utc7, QStringLiteral("d MMM yyyy · HH:mm"))
           + QStringLiteral(" UTC+7");
}

QString slotCountLabel(const QJsonValue &value)
{
    double n = std::trunc(number(value).value_or(0));
    if (n == 0)
        n = 0; // no "-0" for a small negative fraction
    return QString::number(n, 'f', 0) + (n == 1 ? QStringLiteral(" slot") : QStringLiteral(" slots"));
}

QString membershipInvoiceLabel(const QJsonObject &invoice, qint64 now)
{
    const QString status = textValue(invoice.value(u"status"));
    if (status != u"creating")
        return status;
    const QJsonValue message = invoice.value(u"message");
    // A numeric message counts whatever its value, even 0, because only the presence of the number
    // is tested; an empty string does not count.
    if ((message.isString() && !message.toString().isEmpty()) || number(message))
        return QStringLiteral("Checkout unconfirmed");
    const auto expiresAt = number(invoice.value(u"expires_at"));
    if (expiresAt && *expiresAt <= double(now))
        return QStringLiteral("Checkout unconfirmed");
    return QStringLiteral("Preparing checkout");
}

QJsonObject invoicePlan(const QJsonObject &invoice)
{
    const QJsonValue plan = invoice.value(u"plan");
    if (!plan.isString())
        return object(plan);
    // Text that is not JSON, and JSON that is not a map, such as "[1]", both end as an empty map.
    const auto decoded = api::decodeJson(plan.toString().toUtf8());
    return decoded ? object(*decoded) : QJsonObject();
}

QString connectionStateLabel(const QJsonValue &state)
{
    static const QHash<QString, QString> labels{
        {QString(), QStringLiteral("Not connected")},
        {QStringLiteral("not_connected"), QStringLiteral("Not connected")},
        {QStringLiteral("connected"), QStringLiteral("Broker connected")},
        {QStringLiteral("terminal_connected"), QStringLiteral("Broker connected")},
        {QStringLiteral("terminal_queued"), QStringLiteral("Waiting for installation")},
        {QStringLiteral("terminal_installing"), QStringLiteral("Installing MT5")},
        {QStringLiteral("terminal_starting"), QStringLiteral("Starting MT5")},
        {QStringLiteral("terminal_checking"), QStringLiteral("Verifying broker data")},
        {QStringLiteral("terminal_stopping"), QStringLiteral("Finishing account cleanup")},
        {QStringLiteral("terminal_stopped"), QStringLiteral("Connection stopped")},
        {QStringLiteral("broker_login_failed"), QStringLiteral("Check server and password")},
        {QStringLiteral("login_failed"), QStringLiteral("Check server and password")},
    };
    // The empty fallback sends a missing state to the table's first entry. Without it the reader's
    // default dash would be shown.
    QString text = textValue(state, QString());
    const auto found = labels.constFind(text);
    if (found != labels.constEnd())
        return *found;
    // A state the table lacks stays readable: "broker_offline" becomes "broker offline".
    return text.replace(u'_', u' ');
}

QString accountSlotDetails(const QJsonObject &account, const QJsonObject &billing)
{
    const QJsonObject access = object(billing.value(u"access"));
    const QJsonValue id = account.value(u"id");
    // An account without an id holds no slot, even when a slot lacks its account id too.
    if (!id.isNull() && !id.isUndefined()) {
        for (const QJsonObject &slot : objects(billing.value(u"slots"))) {
            // The first matching slot decides. Types must agree too, so the text "7" does not
            // match the number 7.
            if (!sameJson(slot.value(u"account_id"), id))
                continue;
            if (slot.value(u"kind") == QJsonValue(QStringLiteral("extra")))
                return QStringLiteral("Extra slot · expires ") + membershipDate(slot.value(u"expires_at"));
            // A kind other than "extra", or none, counts as included, and its expiry is that of
            // the membership and not of the slot.
            return QStringLiteral("Included slot · expires ") + membershipDate(access.value(u"expiresAt"));
        }
    }
    return QStringLiteral("Slot not activated");
}

bool terminalChartOnly(const std::optional<QJsonObject> &summary)
{
    const QJsonObject access = summary ? object(summary->value(u"access")) : QJsonObject();
    // Both tests want a real JSON true. The text "true" grants no referral, and a missing "active"
    // counts as not paid.
    return access.value(u"referral") == QJsonValue(true) && access.value(u"active") != QJsonValue(true);
}

QString freeWithReferralText(const QString &feature)
{
    return feature
           + QStringLiteral(" is free once a trading account under our referral is approved. Add your account in "
                            "Trading Accounts, or choose a plan in ")
           + QStringLiteral("Plans & Billing") + u'.';
}

} // namespace dez
