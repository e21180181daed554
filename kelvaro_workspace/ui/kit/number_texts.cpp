#include "kelvaro_workspace/ui/kit/number_texts.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace dez {

namespace {

const QString kMissing = QStringLiteral("—");

struct CurrencyFormat {
    QString symbol;
};

// Formats are made once per currency code and kept for the run.
const CurrencyFormat &formatFor(const QString &currency)
{
    static QHash<QString, CurrencyFormat> cache;
    auto found = cache.find(currency);
    if (found == cache.end()) {
        const QString symbol = currency == QStringLiteral("USD") ? QStringLiteral("$") : currency + u' ';
        found = cache.insert(currency, CurrencyFormat{symbol});
    }
    return found.value();
}

} // namespace

QString money(std::optional<double> value, const QString &currency)
{
    // A value that is not a finite number is as good as none.
    if (!value || !std::isfinite(*value))
        return kMissing;
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const CurrencyFormat &format = formatFor(currency);
    const double rounded = std::round(*value * 100.0) / 100.0;
    const bool negative = rounded < 0;
    return (negative ? QStringLiteral("-") : QString()) + format.symbol + locale.toString(std::fabs(rounded), 'f', 2);
}

QString percent(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return kMissing;
    const double rounded = std::round(*value * 10.0) / 10.0;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1) + u'%';
}

} // namespace dez
