/*
 * Builds the strings for a study's chip, its tooltip and the chart title, from the arguments
 * alone. The chip gathers its parts in a list and joins them last, so a part that is switched off
 * or has nothing to show leaves no stray separator.
 */
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_layout_texts.h"

#include <QStringList>

#include <cmath>

namespace dez {

namespace {
QString inputText(const chart::NativeInputValue &value)
{
    if (const auto *whole = std::get_if<qint64>(&value))
        return QString::number(*whole);
    // Six significant digits by default: 0.1234567 shows as 0.123457.
    if (const auto *real = std::get_if<double>(&value))
        return QString::number(*real);
    return std::get<QString>(value);
}
} // namespace

QString nativeStudyChipText(const chart::NativeStudyInstance &study, bool titles, bool inputs, bool values)
{
    QStringList parts;
    const chart::NativeStudyConfiguration &configuration = study.configuration;
    if (titles)
        parts.append(configuration.name());
    if (inputs && !configuration.inputs().isEmpty()) {
        QStringList shown;
        for (const auto &input : configuration.inputs())
            shown.append(inputText(input.second));
        parts.append(u'(' + shown.join(u", ") + u')');
    }
    if (values && study.result) {
        for (const auto &series : study.result->series()) {
            // An empty series has no last value, and size() - 1 would index outside it.
            if (series.second.empty())
                continue;
            // Just the last value counts: a series ending in NaN adds nothing, even after finite
            // values.
            const double last = series.second[series.second.size() - 1];
            if (std::isfinite(last))
                parts.append(QString::number(last, 'f', 2));
        }
    }
    // Not tied to the three flags, so a failed study with all of them off still gets a chip text.
    if (study.error)
        parts.append(QStringLiteral("unavailable"));
    return parts.join(u" \u00B7 ");
}

QString nativeStudyChipTooltip(const chart::NativeStudyInstance &study)
{
    if (study.error)
        return *study.error;
    return QStringLiteral("Edit ") + study.configuration.name();
}

QString nativeChartTitle(const QString &instrument, const QString &timeframe)
{
    QString market = instrument;
    market.replace(u'_', QStringLiteral(" / "));
    return market + u" \u00B7 " + timeframe;
}

} // namespace dez
