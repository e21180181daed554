/*
 * Turns the JSON panes and bar colours of a company answer into lists and maps that are addressed
 * by bar index. NativeCompanyPane::read builds one time index over the bars and hands each pane
 * object to readPane, which reads the plots first, then fills their values from the rows, and last
 * resolves bands and fills. A mistake in a pane's own fields or in a plot drops the whole pane,
 * while a bad row, band or fill is skipped alone. Bar colours use the same time index and colour
 * reader.
 */
#include "kelvaro_workspace/core/native_chart/company/native_company_pane.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace dez {

namespace {

// Going over a limit has different effects: extra panes, bands and fills are cut off, while too
// many plots or palette colours reject the pane. The palette limit also keeps each index within a
// qint16.
constexpr qsizetype kMostPanes = 4;
constexpr qsizetype kMostPlots = 24;
constexpr qsizetype kMostPaletteColors = 512;
constexpr qsizetype kMostBands = 16;
constexpr qsizetype kMostFills = 8;
constexpr qsizetype kLongestId = 100;
constexpr qsizetype kLongestName = 100;

// Bar times to bar indexes; the later of two bars with one time wins.
class BarIndex {
public:
    // The bar times go in unrounded, so with the timeframe "D" a bar is found just when its own
    // time is a whole multiple of 86400.
    BarIndex(const QList<Bar> &bars, const QJsonValue &timeframe)
        : m_daily(timeframe.isString() && timeframe.toString() == u"D")
    {
        m_index.reserve(bars.size());
        for (qsizetype i = 0; i < bars.size(); ++i)
            m_index.insert(bars[i].time, int(i));
    }

    std::optional<int> find(const QJsonValue &time) const
    {
        const auto t = number(time);
        if (!t)
            return std::nullopt;
        // Daily times are rounded to the nearest midnight UTC, with noon going up. Time 943200,
        // which is 22:00 on day 10, becomes 950400, the start of day 11. For other timeframes the
        // time must equal the bar's exactly.
        const double key = m_daily ? std::floor((*t + 43200) / 86400) * 86400 : *t;
        const auto it = m_index.constFind(key);
        if (it == m_index.cend())
            return std::nullopt;
        return *it;
    }

private:
    bool m_daily;
    QHash<double, int> m_index;
};

std::optional<NativeCompanyPlotStyle> plotStyle(const QJsonValue &value)
{
    // A missing style means a line, but an unknown one is an error that costs the whole pane.
    if (value.isUndefined() || value.isNull())
        return NativeCompanyPlotStyle::line;
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text == u"line")
        return NativeCompanyPlotStyle::line;
    if (text == u"histogram")
        return NativeCompanyPlotStyle::histogram;
    if (text == u"circles")
        return NativeCompanyPlotStyle::circles;
    if (text == u"area")
        return NativeCompanyPlotStyle::area;
    return std::nullopt;
}

bool idText(const QJsonValue &value, qsizetype longest)
{
    return value.isString() && !value.toString().isEmpty() && value.toString().size() <= longest;
}

std::optional<NativeCompanyPlot> readPlot(const QJsonObject &map, qsizetype barCount)
{
    if (!idText(map.value(u"id"), kLongestId))
        return std::nullopt;
    const auto colour = nativeCompanyColor(map.value(u"color"));
    const auto style = plotStyle(map.value(u"style"));
    if (!colour || !style)
        return std::nullopt;
    NativeCompanyPlot plot;
    plot.id = map.value(u"id").toString();
    plot.style = *style;
    plot.color = *colour;
    // A missing width is 1, and others are brought into range, so 9 becomes 6 and 0.1 becomes 0.5.
    plot.width = std::clamp(number(map.value(u"width")).value_or(1.0), 0.5, 6.0);
    const QJsonValue palette = map.value(u"colors");
    if (palette.isArray()) {
        const QJsonArray entries = palette.toArray();
        if (entries.size() > kMostPaletteColors)
            return std::nullopt;
        plot.colors.reserve(entries.size());
        for (const QJsonValue &entry : entries) {
            const auto c = nativeCompanyColor(entry);
            // One bad colour rejects the plot; leaving it out would shift the entries after it and
            // give the rows' indexes other colours.
            if (!c)
                return std::nullopt;
            plot.colors.append(*c);
        }
    }
    // Both lists start with one entry per bar: NaN stands for no value and -1 for no palette
    // colour. Without a palette, colorIndexes stays empty.
    plot.values = QList<double>(barCount, std::numeric_limits<double>::quiet_NaN());
    if (!plot.colors.isEmpty())
        plot.colorIndexes = QList<qint16>(barCount, qint16(-1));
    return plot;
}

std::optional<int> plotIndex(const QList<NativeCompanyPlot> &plots, const QJsonValue &id)
{
    if (!id.isString())
        return std::nullopt;
    for (qsizetype i = 0; i < plots.size(); ++i) {
        if (plots[i].id == id.toString())
            return int(i);
    }
    return std::nullopt;
}

std::optional<NativeCompanyPane> readPane(const QJsonObject &map, const QList<Bar> &bars, const BarIndex &index)
{
    const QJsonValue name = map.value(u"name");
    if (!idText(map.value(u"id"), kLongestId) || !name.isString() || name.toString().size() > kLongestName)
        return std::nullopt;
    const QList<QJsonObject> plotMaps = objects(map.value(u"plots"));
    if (plotMaps.isEmpty() || plotMaps.size() > kMostPlots)
        return std::nullopt;
    NativeCompanyPane pane;
    pane.id = map.value(u"id").toString();
    pane.name = name.toString();
    // Each plot owns the next column of a row, and one more after it for its palette index.
    QList<qsizetype> columns;
    qsizetype columnCount = 0;
    for (const QJsonObject &plotMap : plotMaps) {
        auto plot = readPlot(plotMap, bars.size());
        // A plot whose id is already in the pane rejects the pane, since fills refer to plots by
        // id.
        if (!plot || plotIndex(pane.plots, plotMap.value(u"id")))
            return std::nullopt;
        // If the second of three plots has a palette, the columns are 0, 1 and 3 and a row needs 4
        // values. The count is taken before the plot is moved away.
        columns.append(columnCount);
        columnCount += plot->colors.isEmpty() ? 1 : 2;
        pane.plots.append(std::move(*plot));
    }
    const QJsonValue rows = map.value(u"rows");
    // The rows must be an array, but it may be empty; the plots then keep NaN for every bar.
    if (!rows.isArray())
        return std::nullopt;
    for (const QJsonObject &row : objects(rows)) {
        const auto bar = index.find(row.value(u"time"));
        const QJsonValue valuesValue = row.value(u"values");
        if (!bar || !valuesValue.isArray())
            continue;
        const QJsonArray values = valuesValue.toArray();
        // A short row is skipped as a whole, which also keeps the column lookups below in range.
        // Extra values at the end are ignored.
        if (values.size() < columnCount)
            continue;
        for (qsizetype p = 0; p < pane.plots.size(); ++p) {
            NativeCompanyPlot &plot = pane.plots[p];
            const auto value = number(values.at(columns[p]));
            // A cell without a number leaves the bar as it was, and the other plots of the row are
            // still read.
            if (!value)
                continue;
            plot.values[*bar] = *value;
            if (plot.colors.isEmpty())
                continue;
            const auto slot = number(values.at(columns[p] + 1));
            // The range is checked before the cast. With three colours, 0 to 2 are accepted, while
            // 1.5, -1 and 3 are not stored.
            if (slot && *slot == std::floor(*slot) && *slot >= 0 && *slot < double(plot.colors.size()))
                plot.colorIndexes[*bar] = qint16(*slot);
        }
    }
    // The limit counts bands before they are checked, so a bad one among the first 16 still uses
    // up a place; fills work the same way with 8.
    for (const QJsonObject &band : objects(map.value(u"bands")).mid(0, kMostBands)) {
        const auto value = number(band.value(u"value"));
        const auto colour = nativeCompanyColor(band.value(u"color"));
        if (value && colour)
            pane.bands.append(NativeCompanyBand{*colour, *value});
    }
    for (const QJsonObject &fill : objects(map.value(u"fills")).mid(0, kMostFills)) {
        const auto from = plotIndex(pane.plots, fill.value(u"from"));
        const auto to = plotIndex(pane.plots, fill.value(u"to"));
        const auto colour = nativeCompanyColor(fill.value(u"color"));
        // A fill needs two different plots of this pane. It stores their positions in the list, so
        // the plots must not be reordered afterwards.
        if (from && to && *from != *to && colour)
            pane.fills.append(NativeCompanyFill{*colour, *from, *to});
    }
    return pane;
}

} // namespace

std::optional<QColor> nativeCompanyColor(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (!NativeChartColor::valid(text))
        return std::nullopt;
    const NativeChartColor colour(text);
    return QColor(colour.red(), colour.green(), colour.blue(), colour.alpha());
}

QString nativeCompanyPlotStyleText(NativeCompanyPlotStyle style)
{
    // There is no default case, so compilers can warn when a new style is not handled here. The
    // empty text is for values outside the enumeration.
    switch (style) {
    case NativeCompanyPlotStyle::line:
        return QStringLiteral("NativeCompanyPlotStyle.line");
    case NativeCompanyPlotStyle::histogram:
        return QStringLiteral("NativeCompanyPlotStyle.histogram");
    case NativeCompanyPlotStyle::circles:
        return QStringLiteral("NativeCompanyPlotStyle.circles");
    case NativeCompanyPlotStyle::area:
        return QStringLiteral("NativeCompanyPlotStyle.area");
    }
    return QString();
}

// Falls back to the plot's own colour for an index out of range, a bar without a palette index and
// a plot without a palette.
QColor NativeCompanyPlot::colorAt(qsizetype index) const
{
    if (index >= 0 && index < colorIndexes.size()) {
        const qint16 slot = colorIndexes[index];
        if (slot >= 0 && slot < colors.size())
            return colors[slot];
    }
    return color;
}

QList<NativeCompanyPane> NativeCompanyPane::read(const QJsonValue &value, const QList<Bar> &bars,
                                                 const QJsonValue &timeframe)
{
    if (!value.isArray() || bars.isEmpty())
        return {};
    const BarIndex index(bars, timeframe);
    QList<NativeCompanyPane> panes;
    // A dropped pane is not replaced by a fifth.
    for (const QJsonObject &map : objects(value).mid(0, kMostPanes)) {
        const QJsonValue id = map.value(u"id");
        // Just the panes kept so far are compared: the first valid pane with an id wins, but one
        // that was dropped does not block a later pane with the same id.
        const bool taken = std::any_of(panes.cbegin(), panes.cend(),
                                       [&id](const NativeCompanyPane &kept) { return id == QJsonValue(kept.id); });
        if (taken)
            continue;
        if (auto pane = readPane(map, bars, index))
            panes.append(std::move(*pane));
    }
    return panes;
}

QHash<int, QColor> readNativeCompanyBarColors(const QJsonValue &value, const QList<Bar> &bars,
                                              const QJsonValue &timeframe)
{
    if (!value.isArray() || bars.isEmpty())
        return {};
    const BarIndex index(bars, timeframe);
    QHash<int, QColor> colours;
    for (const QJsonObject &entry : objects(value)) {
        const auto bar = index.find(entry.value(u"time"));
        const auto colour = nativeCompanyColor(entry.value(u"color"));
        // A later entry for the same bar replaces the earlier one. Bars without an entry are
        // absent from the result.
        if (bar && colour)
            colours.insert(*bar, *colour);
    }
    return colours;
}

} // namespace dez
