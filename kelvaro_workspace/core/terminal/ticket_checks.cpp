#include "kelvaro_workspace/core/terminal/ticket_checks.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
const QString kFinite = QStringLiteral("Enter a finite number");
const QString kPercent = QStringLiteral("Use more than 0 and up to 10%");
const QString kVolume = QStringLiteral("Enter a positive volume");
}

std::optional<double> ticketNumber(const QString &text)
{
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(
        QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    const double value = trimmed.toDouble();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

QString fullFieldError(TicketField field, const QString &text, bool quick, const QString &sizing)
{
    const bool optional = quick && sizing == u"lots"
        && (field == TicketField::stop || field == TicketField::buyTarget || field == TicketField::sellTarget);
    if (optional && text.trimmed().isEmpty())
        return QString();
    const std::optional<double> value = ticketNumber(text);
    if (!value)
        return kFinite;
    // The server judges a cash risk, the commission and the slippage; the form asks only for numbers.
    switch (field) {
    case TicketField::amount:
        if (sizing == u"lots")
            return *value > 0 ? QString() : kVolume;
        if (sizing == u"cash")
            return QString();
        return *value > 0 && *value <= kMostRiskPercent ? QString() : kPercent;
    case TicketField::slippage:
        return *value == std::floor(*value) ? QString() : kFinite;
    default:
        return QString();
    }
}

QString compactFieldError(TicketField field, const QString &text, bool optional, const QString &sizing)
{
    if (optional && text.trimmed().isEmpty())
        return QString();
    const std::optional<double> value = ticketNumber(text);
    if (!value)
        return kFinite;
    if (field == TicketField::amount) {
        if (*value <= 0)
            return sizing == u"percent" ? kPercent : kVolume;
        if (sizing == u"percent" && *value > kMostRiskPercent)
            return kPercent;
    }
    if (field == TicketField::stop && !optional && *value <= 0)
        return QStringLiteral("A positive stop is required");
    return QString();
}

QString closeShareError(const QString &text)
{
    const std::optional<double> share = ticketNumber(text);
    if (!share || !(*share > 0 && *share <= 100))
        return QStringLiteral("Choose a close share above 0% and up to 100%.");
    return QString();
}

QString ticketPrice(const QJsonObject &quote, const QString &key, const QJsonValue &digits)
{
    const std::optional<double> price = number(quote.value(key));
    if (!price)
        return QStringLiteral("—");
    const int places = std::clamp(int(std::trunc(number(digits).value_or(2))), 0, 8);
    return QString::number(*price, 'f', places);
}

QString confirmText(const QString &prefix, int secondsLeft)
{
    if (secondsLeft < 1)
        return QStringLiteral("Review expired");
    return prefix + QString::number(secondsLeft) + QStringLiteral(" s");
}

QString ticketText(const QJsonValue &value)
{
    return textValue(value);
}

} // namespace dez
