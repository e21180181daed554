/*
 * Turns the JSON of one chart answer into the lists a chart paints: overlays, order blocks,
 * background bands, an average, tables, panes and bar colours. NativeCompanyChartData::read runs
 * the readers in a fixed order over one set of overlays: readOverlays checks and normalises them,
 * readOrderBlocks takes some out, and the chart overlays and bands are made from the rest. Content
 * that does not fit is dropped, clamped or cut instead of failing the read. The readers share a
 * flag that they can raise but not lower, and it ends up as needsExistingChart.
 */
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <tuple>

namespace dez {

namespace {

// Lengths in UTF-16 units. A key or text over its limit drops the whole overlay, a colour over its
// limit is only left out, and titles and cells are cut to fit.
constexpr qsizetype kLongestKey = 300;
constexpr qsizetype kLongestText = 2000;
constexpr qsizetype kLongestColour = 100;
constexpr qsizetype kLongestTitle = 200;
constexpr qsizetype kLongestCell = 300;

// The types readOverlays accepts; an overlay of another type is dropped and raises the flag.
const QStringList &overlayTypes()
{
    static const QStringList types{QStringLiteral("rectangle"), QStringLiteral("trend_line"),
                                   QStringLiteral("horizontal_line"), QStringLiteral("polyline"),
                                   QStringLiteral("text"),      QStringLiteral("arrow_up"),
                                   QStringLiteral("arrow_down"), QStringLiteral("icon")};
    return types;
}

// The isString test matters because toString() turns a number or a missing value into an empty
// string.
bool isText(const QJsonValue &value, QStringView text)
{
    return value.isString() && value.toString() == text;
}

// Builds a new object, so properties not named here are lost. Colours appear only if given, while
// width, font size, transparency, line style and the two switches are always written, with a
// fallback when absent.
QJsonObject normalisedProperties(const QJsonObject &properties)
{
    QJsonObject out;
    for (const auto key : {u"color", u"linecolor", u"backgroundColor", u"arrowColor"}) {
        const QJsonValue value = properties.value(key);
        if (value.isString() && value.toString().size() <= kLongestColour)
            out.insert(key, value);
    }
    // A missing value takes the fallback and one out of range the nearest bound: a linewidth of 12
    // becomes 8, an absent one 1.
    const auto bounded = [&properties](QStringView key, double fallback, double low, double high) {
        return std::clamp(number(properties.value(key)).value_or(fallback), low, high);
    };
    out.insert(QStringLiteral("linewidth"), bounded(u"linewidth", 1, 0.5, 8));
    out.insert(QStringLiteral("fontsize"), bounded(u"fontsize", 10, 8, 20));
    out.insert(QStringLiteral("transparency"), bounded(u"transparency", 87, 0, 100));
    // Style 2 is the only one kept; any other value becomes 0.
    out.insert(QStringLiteral("linestyle"), number(properties.value(u"linestyle")) == 2.0 ? 2 : 0);
    // Only a JSON true counts: the number 1 or the text "true" gives false.
    out.insert(QStringLiteral("bold"), properties.value(u"bold") == QJsonValue(true));
    out.insert(QStringLiteral("background"), properties.value(u"background") == QJsonValue(true));
    if (const auto at = number(properties.value(u"countdownAt")))
        out.insert(QStringLiteral("countdownAt"), *at);
    return out;
}

// The kept entries, normalised; raises the flag for every dropped one.
QList<QJsonObject> readOverlays(const QJsonArray &entries, bool &flag)
{
    QList<QJsonObject> kept;
    kept.reserve(entries.size());
    QSet<QString> keys;
    keys.reserve(entries.size());
    qsizetype total = 0;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject(); // a non-object is empty, and so dropped
        const QList<QJsonObject> points = objects(entry.value(u"points"));
        const QJsonValue keyValue = entry.value(u"key");
        const QString key = keyValue.isString() ? keyValue.toString() : QString();
        // These entries are passed over before their points are counted and without raising the
        // flag.
        if (key.startsWith(u"sideway:"))
            continue;
        // The total counts dropped entries too, so every entry after it passes the limit drops.
        total += points.size();
        const QString type = entry.value(u"type").toString();
        const QJsonValue text = entry.value(u"text");
        const QJsonValue icon = entry.value(u"icon");
        // A repeated key drops the later entry, and the icon code is checked only for the type
        // "icon". A text may be absent or null, but any other value that is not a string drops the
        // overlay.
        bool ok = overlayTypes().contains(type) && keyValue.isString() && !key.isEmpty() && key.size() <= kLongestKey
            && !keys.contains(key) && !points.isEmpty() && points.size() <= NativeCompanyChartData::kMostOverlayPoints
            && total <= NativeCompanyChartData::kMostPoints
            && (text.isUndefined() || text.isNull() || (text.isString() && text.toString().size() <= kLongestText))
            && (type != u"icon" || number(icon) == NativeCompanyChartData::kIconUp
                || number(icon) == NativeCompanyChartData::kIconDown);
        // Points already in their normal form are kept as they came (shared, not copied): the
        // reader runs on the UI thread over up to 32,000 of them.
        bool normal = entry.value(u"points").toArray().size() == points.size();
        // Two members, with time and price both readable, means a point holds nothing else. One
        // point with an extra member makes the whole list be rebuilt below with just those two.
        for (qsizetype i = 0; ok && i < points.size(); ++i) {
            ok = number(points[i].value(u"time")) && number(points[i].value(u"price"));
            normal = normal && points[i].size() == 2;
        }
        QJsonArray normalPoints;
        if (ok && normal) {
            normalPoints = entry.value(u"points").toArray();
        } else {
            for (qsizetype i = 0; ok && i < points.size(); ++i)
                normalPoints.append(QJsonObject{{QStringLiteral("time"), *number(points[i].value(u"time"))},
                                                {QStringLiteral("price"), *number(points[i].value(u"price"))}});
        }
        if (!ok) {
            flag = true;
            continue;
        }
        QJsonObject normalised{{QStringLiteral("key"), key},
                           {QStringLiteral("type"), type},
                           {QStringLiteral("points"), normalPoints},
                           {QStringLiteral("properties"), normalisedProperties(object(entry.value(u"properties")))}};
        if (!text.isUndefined() && !text.isNull())
            normalised.insert(QStringLiteral("text"), text);
        if (!icon.isUndefined() && !icon.isNull())
            normalised.insert(QStringLiteral("icon"), icon);
        // Only kept entries register their key, so a dropped one does not block a later entry with
        // the same key.
        keys.insert(key);
        kept.append(normalised);
    }
    return kept;
}

// What the shapes say of one zone: the buyers' share in percent, 0 to 100, and whether two shapes
// disagreed on it. Once set, conflicting stays set.
struct ZoneShare {
    double buy = 0;
    bool conflicting = false;
};
using ZoneKey = std::tuple<double, double, double>; // start, bottom, top, compared exactly

// Joins the "orders" boxes of "shapes" (the buyers' share) with the "orders:" rectangles (the
// extent) and takes the joined rectangles and their marks out of the overlays.
QList<NativeOrderBlock> readOrderBlocks(const QJsonObject &answer, QList<QJsonObject> &overlays,
                                        const QList<Bar> &bars, bool &flag)
{
    const QList<QJsonObject> shapes = objects(answer.value(u"shapes"));
    // With too many shapes no zone is joined, and the overlays stay as they were.
    if (shapes.size() > NativeCompanyChartData::kMostShapes)
        return {};
    std::map<ZoneKey, ZoneShare> zones;
    for (const QJsonObject &shape : shapes) {
        if (!isText(shape.value(u"group"), u"orders") || !isText(shape.value(u"kind"), u"box"))
            continue;
        const auto from = number(shape.value(u"from"));
        const auto bottom = number(shape.value(u"bottom"));
        const auto top = number(shape.value(u"top"));
        const auto buy = number(shape.value(u"buy"));
        if (!from || !bottom || !top || !buy || *buy < 0 || *buy > 100)
            continue;
        // try_emplace leaves an existing zone untouched, so a second box with the same extent is
        // compared with the first: 60 and then 40 is a conflict, 60 twice is not.
        const auto [it, fresh] = zones.try_emplace(ZoneKey{*from, *bottom, *top}, ZoneShare{*buy, false});
        if (!fresh) {
            if (it->second.buy != *buy) {
                it->second.conflicting = true;
                flag = true;
            }
            it->second.buy = *buy;
        }
    }
    QList<NativeOrderBlock> blocks;
    // Tested after the shapes are read, so a conflict among them raises the flag even when there
    // are no bars.
    if (bars.isEmpty() || zones.empty())
        return blocks;
    const double lastTime = bars.last().time;
    QSet<QString> taken;
    for (const QJsonObject &overlay : std::as_const(overlays)) {
        const QString key = overlay.value(u"key").toString();
        // Rectangles whose key ends in "buy" or "sell" are not zones themselves; they go out
        // together with the zone whose key they extend.
        if (overlay.value(u"type").toString() != u"rectangle" || !key.startsWith(u"orders:") || key.endsWith(u"buy")
            || key.endsWith(u"sell"))
            continue;
        const QJsonArray points = overlay.value(u"points").toArray();
        if (points.size() != 2)
            continue;
        const QJsonObject first = points.at(0).toObject();
        const QJsonObject second = points.at(1).toObject();
        const double start = first.value(u"time").toDouble();
        const double a = first.value(u"price").toDouble();
        const double b = second.value(u"price").toDouble();
        // The two corners may give their prices in either order, while the zone's key needs the
        // lower one first.
        const double low = std::min(a, b);
        const double high = std::max(a, b);
        const auto zone = zones.find(ZoneKey{start, low, high});
        // With no matching box, or with boxes that disagree, the rectangle stays among the
        // overlays and is drawn as an ordinary one.
        if (zone == zones.end() || zone->second.conflicting)
            continue;
        // A zone ends at the last bar at the latest: one from 1000 to 5000 with the last bar at
        // 3000 ends at 3000. If it starts at or after that bar nothing is left, and its rectangle
        // stays an overlay.
        const double end = std::min(second.value(u"time").toDouble(), lastTime);
        if (!(end > start) || !(low < high))
            continue;
        // The share goes from percent to a fraction: 60 becomes 0.6.
        blocks.append(NativeOrderBlock(start, end, low, high, zone->second.buy / 100));
        for (const auto ending : {u"", u"buy", u"sell", u"mid", u"label"})
            taken.insert(key + ending);
    }
    // Removal waits until the loop is over, since taking entries out of the list while walking it
    // would invalidate the iterators.
    if (!taken.isEmpty())
        overlays.removeIf([&taken](const QJsonObject &o) { return taken.contains(o.value(u"key").toString()); });
    return blocks;
}

// Gives one value per bar, or an empty list. An average that was not asked for leaves the flag
// alone; one that was asked for but cannot be used raises it.
QList<std::optional<double>> readAverage(const QJsonObject &answer, qsizetype barCount, bool &flag)
{
    if (answer.value(u"nativeShowEma") != QJsonValue(true))
        return {};
    const QJsonValue series = answer.value(u"e200");
    // Values are matched to bars by index alone, so a series of another length cannot be used.
    if (series.isArray() && series.toArray().size() == barCount && barCount <= NativeCompanyChartData::kMostAverageBars) {
        QList<std::optional<double>> values;
        values.reserve(barCount);
        bool whole = true;
        for (const QJsonValue &value : series.toArray()) {
            const auto n = number(value);
            // A null is a bar without a value and keeps its place as an empty optional. Anything
            // else that is not a number rejects the whole series.
            if (!n && !value.isNull()) {
                whole = false;
                break;
            }
            values.append(n);
        }
        if (whole)
            return values;
    }
    flag = true;
    return {};
}

QList<QJsonObject> readTables(const QJsonObject &answer)
{
    // Anchored to the whole string, so "#12ab9F" passes and "#fff" does not; a colour that fails
    // is left out of the table.
    static const QRegularExpression sixDigits(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
    QList<QJsonObject> tables;
    for (const QJsonObject &table : objects(answer.value(u"companyTables"))) {
        // Counts the tables kept, so tables with another id do not use up the limit.
        if (tables.size() == NativeCompanyChartData::kMostTables)
            break;
        if (!isText(table.value(u"id"), u"sideway-range"))
            continue;
        QJsonArray rows;
        for (const QJsonObject &row : objects(table.value(u"rows")).mid(0, NativeCompanyChartData::kMostTableRows))
            rows.append(QJsonObject{{QStringLiteral("label"), textValue(row.value(u"label")).left(kLongestCell)},
                                    {QStringLiteral("value"), textValue(row.value(u"value")).left(kLongestCell)}});
        // A font size outside 8 to 16 is clamped, so 20 becomes 16, and a missing one is 10.
        QJsonObject normal{
            {QStringLiteral("id"), QStringLiteral("sideway-range")},
            {QStringLiteral("position"), textValue(table.value(u"position"), QStringLiteral("top_right"))},
            {QStringLiteral("fontSize"), std::clamp(number(table.value(u"fontSize")).value_or(10.0), 8.0, 16.0)},
            {QStringLiteral("plain"), table.value(u"plain") == QJsonValue(true)},
            {QStringLiteral("title"), textValue(table.value(u"title")).left(kLongestTitle)},
            {QStringLiteral("rows"), rows}};
        const QJsonValue colour = table.value(u"color");
        if (colour.isString() && sixDigits.match(colour.toString()).hasMatch())
            normal.insert(QStringLiteral("color"), colour);
        tables.append(normal);
    }
    return tables;
}

// Makes a band of each overlay marked as background that has exactly two points. Their prices are
// not used, as a band spans only time.
QList<NativeCompanyBackground> readBackgrounds(const QList<ChartOverlay> &overlays)
{
    QList<NativeCompanyBackground> bands;
    for (const ChartOverlay &overlay : overlays) {
        if (!overlay.background)
            continue;
        const QList<QJsonObject> points = objects(overlay.map.value(u"points"));
        if (points.size() != 2)
            continue;
        const QJsonObject properties = object(overlay.map.value(u"properties"));
        const double transparency = number(properties.value(u"transparency")).value_or(90);
        const QString colour = textValue(properties.value(u"backgroundColor"), QStringLiteral("#787b86"));
        const auto band = [transparency](QColor ink) {
            // Transparency in percent turns into opacity: 87 gives an alpha of 0.13.
            ink.setAlphaF(float(std::clamp(1 - transparency / 100, 0.0, 1.0)));
            return ink;
        };
        // The braces fill the struct by position, so the light colour must come before the dark
        // one.
        bands.append(NativeCompanyBackground{number(points.first().value(u"time")).value_or(0),
                                       number(points.last().value(u"time")).value_or(0),
                                       band(overlayInk(colour, false)), band(overlayInk(colour, true))});
    }
    return bands;
}

} // namespace

NativeCompanyChartData NativeCompanyChartData::read(const QJsonObject &answer, const QList<Bar> &bars)
{
    NativeCompanyChartData data;
    const QJsonValue timeframe = answer.value(u"timeframe");
    // Panes and bar colours do not depend on the overlays, so they are read first and survive both
    // early returns below.
    data.m_panes = NativeCompanyPane::read(answer.value(u"companyPanes"), bars, timeframe);
    data.m_barColors = readNativeCompanyBarColors(answer.value(u"companyBarColors"), bars, timeframe);
    const QJsonValue overlays = answer.value(u"overlays");
    // An answer without overlays is no reason for the flag, but its average, tables and order
    // blocks are not read either.
    if (overlays.isUndefined() || overlays.isNull())
        return data;
    if (!overlays.isArray() || overlays.toArray().size() > kMostOverlays) {
        data.m_needsExistingChart = true;
        return data;
    }
    bool flag = false;
    data.m_overlays = readOverlays(overlays.toArray(), flag);
    // Must run before the chart overlays are made: it takes the joined rectangles out of
    // m_overlays, and they would otherwise be listed both as order blocks and as overlays.
    data.m_orderBlocks = readOrderBlocks(answer, data.m_overlays, bars, flag);
    data.m_chartOverlays = readChartOverlays(data.m_overlays);
    data.m_backgrounds = readBackgrounds(data.m_chartOverlays);
    data.m_emaValues = readAverage(answer, bars.size(), flag);
    data.m_tables = readTables(answer);
    // Copied last, since readOverlays, readOrderBlocks and readAverage can each raise it.
    data.m_needsExistingChart = flag;
    return data;
}

} // namespace dez
