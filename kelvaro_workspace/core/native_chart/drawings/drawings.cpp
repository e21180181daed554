/*
 * Turns saved JSON into checked drawings and back, and makes changed copies of them. Reading first
 * checks the types, then converts the values and fills in defaults, and finally hands everything
 * to the NativeDrawing constructor. That constructor is the one gate for ranges and sizes:
 * copyWith and the geometry upgrade pass through it as well, so a drawing that exists has passed
 * valid(). It also fills the optional fields that later code dereferences without asking. The
 * functions at the end classify drawings by tool, version and number of anchors.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace dez {

namespace {

// Both ends are included, and NaN or infinity is refused.
bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

// An empty list passes, so a drawing may have no levels at all.
bool validLevels(const QList<double> &levels)
{
    if (levels.size() > 64)
        return false;
    for (const double level : levels) {
        if (!within(level, -10000, 10000))
            return false;
    }
    return true;
}

// Needs f.levels and f.timeLevels to be set, since it dereferences both; the constructor fills
// them before calling. The number of anchors is checked against fixed limits and not against the
// tool's anchorCount, so a two-point tool with one anchor still passes.
bool valid(const QString &id, const QString &tool, const QList<NativeAnchor> &anchors,
           const NativeDrawing::Fields &f)
{
    if (id.isEmpty() || id.size() > 100 || tool.isEmpty() || tool.size() > 100)
        return false;
    if (f.geometryVersion != 1 && f.geometryVersion != 2)
        return false;
    if (anchors.isEmpty() || anchors.size() > 2048)
        return false;
    for (const NativeAnchor &a : anchors) {
        if (!std::isfinite(a.time) || !std::isfinite(a.price))
            return false;
    }
    if (f.text.size() > 2000 || !isNativeDrawingColor(f.color))
        return false;
    if (!within(f.textSize, 8, 96) || !within(f.lineWidth, 0.5, 12) || !within(f.fillOpacity, 0, 1))
        return false;
    if (!validLevels(*f.timeLevels))
        return false;
    // A Gann scale is a price per bar and means nothing without the length of a bar. A scale of
    // 0.5 with no barIntervalSeconds is therefore refused, while an interval without a scale is
    // fine.
    if (f.gannPricePerBar && (!std::isfinite(*f.gannPricePerBar) || *f.gannPricePerBar <= 0 || !f.barIntervalSeconds))
        return false;
    if (f.barIntervalSeconds && (!std::isfinite(*f.barIntervalSeconds) || *f.barIntervalSeconds <= 0))
        return false;
    return validLevels(*f.levels);
}

// The keys whose type NativeDrawing::read checks before using them. A new flag belongs here as
// well as in the reading code, because flagOr would otherwise turn a value such as "yes" or 1 into
// false without an error.
const QStringList &flagKeys()
{
    static const QStringList keys = {
        QStringLiteral("visible"),     QStringLiteral("locked"),      QStringLiteral("showLabels"),
        QStringLiteral("dashed"),      QStringLiteral("closed"),      QStringLiteral("arrowStart"),
        QStringLiteral("arrowEnd"),    QStringLiteral("extendLeft"),  QStringLiteral("extendRight"),
        QStringLiteral("reverse"),     QStringLiteral("showBackground"), QStringLiteral("showFan"),
        QStringLiteral("showArcs"),    QStringLiteral("showRatios"),  QStringLiteral("fullCircles"),
        QStringLiteral("showGrid")};
    return keys;
}

// A missing key reads as undefined, so leaving a key out and writing null mean the same.
bool absent(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined();
}

// An absent value is no array and fails, so a caller that allows absence must test for that first.
// An empty array passes.
bool numberList(const QJsonValue &v)
{
    if (!v.isArray())
        return false;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isDouble())
            return false;
    }
    return true;
}

QList<double> reals(const QJsonValue &v)
{
    QList<double> out;
    const QJsonArray list = v.toArray();
    out.reserve(list.size());
    for (const QJsonValue &item : list)
        out.append(item.toDouble());
    return out;
}

QJsonArray jsonReals(const QList<double> &values)
{
    QJsonArray out;
    for (const double v : values)
        out.append(v);
    return out;
}

FormatError schemaDiffers()
{
    return FormatError(QStringLiteral("Drawing schema differs"));
}

// Only an absent value takes the fallback; one of the wrong type throws NativeChartTypeError, not
// the FormatError used for the schema checks. An empty string is kept as it is.
QString textOr(const QJsonValue &v, const QString &fallback)
{
    if (absent(v))
        return fallback;
    if (!v.isString())
        throw NativeChartTypeError(QStringLiteral("Drawing text or colour must be text"));
    return v.toString();
}

double numberOr(const QJsonValue &v, double fallback)
{
    if (absent(v))
        return fallback;
    if (!v.isDouble())
        throw NativeChartTypeError(QStringLiteral("Drawing size must be a number"));
    return v.toDouble();
}

// Relies on the type check in NativeDrawing::read, since toBool gives false for anything that is
// not a bool.
bool flagOr(const QJsonObject &map, QLatin1String key, bool fallback)
{
    const QJsonValue v = map.value(key);
    return absent(v) ? fallback : v.toBool();
}

// Expects absent or a number, as checked by the caller; any other type would become 0 here.
std::optional<double> optionalNumber(const QJsonValue &v)
{
    if (absent(v))
        return std::nullopt;
    return v.toDouble();
}

} // namespace

// The lookups may run before the isObject test because toObject gives an empty object for any
// other value, which leaves both numbers unset.
NativeAnchor NativeAnchor::read(const QJsonValue &value)
{
    const QJsonObject map = value.toObject();
    const std::optional<double> time = number(map.value(u"time"));
    const std::optional<double> price = number(map.value(u"price"));
    if (!value.isObject() || !time || !price)
        throw FormatError(QStringLiteral("Finite time and price required"));
    return {*time, *price};
}

NativeJsonObject NativeAnchor::toJson() const
{
    NativeJsonObject out;
    out.add(QStringLiteral("time"), time).add(QStringLiteral("price"), price);
    return out;
}

NativeDrawing::NativeDrawing(QString id, QString tool, QList<NativeAnchor> anchors)
    : NativeDrawing(std::move(id), std::move(tool), std::move(anchors), Fields())
{
}

// Fills in what the caller left open, then validates, then stores. The defaults depend on m_tool,
// which is already set when the body runs. If validation fails the exception leaves no object
// behind.
NativeDrawing::NativeDrawing(QString id, QString tool, QList<NativeAnchor> anchors, Fields f)
    : m_id(std::move(id))
    , m_tool(std::move(tool))
    , m_anchors(std::move(anchors))
{
    // Time levels follow the caller's own levels before the tool's defaults: levels {0, 1} given
    // alone make the time levels {0, 1} too.
    if (!f.timeLevels)
        f.timeLevels = f.levels ? *f.levels : nativeDrawingDefaultLevels(m_tool);
    if (!f.levels)
        f.levels = nativeDrawingDefaultLevels(m_tool);
    // This and the showGrid default reach drawings built in code. NativeDrawing::read sets both
    // flags itself, to false when the key is missing, so they are no longer open by then.
    if (!f.arrowEnd)
        f.arrowEnd = m_tool == u"path";
    if (!f.showGrid)
        f.showGrid = m_tool == u"fib_speed_resist_fan";
    if (!f.volumeSettings)
        f.volumeSettings = NativeVolumeDrawingSettings();
    if (!valid(m_id, m_tool, m_anchors, f))
        throw NativeChartArgumentError(QStringLiteral("Invalid bounded drawing"));
    m_fields = std::move(f);
}

// Checks the shape of the whole object before converting anything, because the conversions below
// turn wrong types into 0 or false. Wrong shapes throw FormatError, a text or size of the wrong
// type throws NativeChartTypeError, and values out of range throw NativeChartArgumentError from
// the constructor.
NativeDrawing NativeDrawing::read(const QJsonValue &value)
{
    if (!value.isObject())
        throw schemaDiffers();
    const QJsonObject map = value.toObject();
    const QJsonValue id = map.value(u"id");
    const QJsonValue tool = map.value(u"tool");
    const QJsonValue version = map.value(u"geometryVersion");
    const QJsonValue anchors = map.value(u"anchors");
    const QJsonValue levels = map.value(u"levels");
    const QJsonValue timeLevels = map.value(u"timeLevels");
    const QJsonValue gann = map.value(u"gannPricePerBar");
    const QJsonValue interval = map.value(u"barIntervalSeconds");
    if (!id.isString() || !tool.isString() || !(absent(version) || isJsonInteger(version)))
        throw schemaDiffers();
    if (!anchors.isArray())
        throw schemaDiffers();
    for (const QJsonValue &anchor : anchors.toArray()) {
        if (!anchor.isObject())
            throw schemaDiffers();
    }
    // levels is required, while timeLevels may be missing or null.
    if (!numberList(levels) || !(absent(timeLevels) || numberList(timeLevels)))
        throw schemaDiffers();
    if (!(absent(gann) || gann.isDouble()) || !(absent(interval) || interval.isDouble()))
        throw schemaDiffers();
    for (const QString &key : flagKeys()) {
        const QJsonValue flag = map.value(key);
        if (!absent(flag) && !flag.isBool())
            throw schemaDiffers();
    }

    Fields f;
    f.volumeSettings = NativeVolumeDrawingSettings::read(map.value(u"volumeSettings"));
    // Out-of-range versions are kept out of range, so the bounds refuse them.
    f.geometryVersion = absent(version) ? 1 : int(qBound(qint64(0), version.toInteger(), qint64(3)));
    QList<NativeAnchor> points;
    for (const QJsonValue &anchor : anchors.toArray())
        points.append(NativeAnchor::read(anchor));
    const QString toolId = tool.toString();
    f.text = textOr(map.value(u"text"), QString());
    f.color = textOr(map.value(u"color"), QStringLiteral("#5679ef"));
    f.lineWidth = numberOr(map.value(u"lineWidth"), 1.5);
    f.textSize = numberOr(map.value(u"textSize"), 11);
    f.fillOpacity = numberOr(map.value(u"fillOpacity"), 0.12);
    f.levels = reals(levels);
    // Left unset when absent, so that the constructor copies the levels just read.
    if (!absent(timeLevels))
        f.timeLevels = reals(timeLevels);
    f.closed = flagOr(map, QLatin1String("closed"), false);
    f.arrowStart = flagOr(map, QLatin1String("arrowStart"), false);
    f.arrowEnd = flagOr(map, QLatin1String("arrowEnd"), false);
    f.extendLeft = flagOr(map, QLatin1String("extendLeft"), false);
    f.extendRight = flagOr(map, QLatin1String("extendRight"), false);
    f.reverse = flagOr(map, QLatin1String("reverse"), false);
    f.fullCircles = flagOr(map, QLatin1String("fullCircles"), false);
    f.showGrid = flagOr(map, QLatin1String("showGrid"), false);
    f.locked = flagOr(map, QLatin1String("locked"), false);
    f.dashed = flagOr(map, QLatin1String("dashed"), false);
    // From here on a missing key means shown, where the flags above default to off.
    f.showFan = flagOr(map, QLatin1String("showFan"), true);
    f.showArcs = flagOr(map, QLatin1String("showArcs"), true);
    f.showRatios = flagOr(map, QLatin1String("showRatios"), true);
    f.visible = flagOr(map, QLatin1String("visible"), true);
    f.showLabels = flagOr(map, QLatin1String("showLabels"), true);
    // Drawings saved with the first geometry had no background on these tools.
    const bool firstGeometryWithoutBackground =
        f.geometryVersion == 1 && (isNativeLegacyGeometryTool(toolId) || toolId == u"fib_retracement");
    // A stored value wins over the default. Without one, a version 1 gannbox gets no background,
    // while a version 1 rectangle or a version 2 gannbox gets one.
    f.showBackground = flagOr(map, QLatin1String("showBackground"), !firstGeometryWithoutBackground);
    f.gannPricePerBar = optionalNumber(gann);
    f.barIntervalSeconds = optionalNumber(interval);
    return NativeDrawing(id.toString(), toolId, std::move(points), std::move(f));
}

// Writes the resolved values, not what the caller once left open, so a saved drawing keeps its
// levels even if the tool's defaults change later. The optional fields dereferenced here were
// filled by the constructor.
NativeJsonObject NativeDrawing::toJson() const
{
    NativeJsonObject out;
    if (isNativeVolumeTool(m_tool))
        out.add(QStringLiteral("volumeSettings"), volumeSettings().toJson());
    QList<NativeJsonObject> points;
    points.reserve(m_anchors.size());
    for (const NativeAnchor &a : m_anchors)
        points.append(a.toJson());
    const Fields &f = m_fields;
    out.add(QStringLiteral("geometryVersion"), f.geometryVersion)
        .add(QStringLiteral("id"), m_id)
        .add(QStringLiteral("tool"), m_tool)
        .add(QStringLiteral("anchors"), points)
        .add(QStringLiteral("text"), f.text)
        .add(QStringLiteral("color"), f.color)
        .add(QStringLiteral("lineWidth"), f.lineWidth)
        .add(QStringLiteral("textSize"), f.textSize)
        .add(QStringLiteral("fillOpacity"), f.fillOpacity)
        .add(QStringLiteral("levels"), jsonReals(*f.levels))
        .add(QStringLiteral("timeLevels"), jsonReals(*f.timeLevels))
        .add(QStringLiteral("closed"), f.closed)
        .add(QStringLiteral("arrowStart"), f.arrowStart)
        .add(QStringLiteral("arrowEnd"), *f.arrowEnd)
        .add(QStringLiteral("extendLeft"), f.extendLeft)
        .add(QStringLiteral("extendRight"), f.extendRight)
        .add(QStringLiteral("reverse"), f.reverse)
        .add(QStringLiteral("showBackground"), f.showBackground)
        .add(QStringLiteral("showFan"), f.showFan)
        .add(QStringLiteral("showArcs"), f.showArcs)
        .add(QStringLiteral("showRatios"), f.showRatios)
        .add(QStringLiteral("fullCircles"), f.fullCircles)
        .add(QStringLiteral("showGrid"), *f.showGrid);
    // An unset scale or interval is left out, which read takes as unset again.
    if (f.gannPricePerBar)
        out.add(QStringLiteral("gannPricePerBar"), *f.gannPricePerBar);
    if (f.barIntervalSeconds)
        out.add(QStringLiteral("barIntervalSeconds"), *f.barIntervalSeconds);
    out.add(QStringLiteral("visible"), f.visible)
        .add(QStringLiteral("locked"), f.locked)
        .add(QStringLiteral("showLabels"), f.showLabels)
        .add(QStringLiteral("dashed"), f.dashed);
    return out;
}

// An unset change keeps the current value, and the tool itself cannot be changed. The copy goes
// through the constructor, so a change out of range throws and this drawing stays as it was.
NativeDrawing NativeDrawing::copyWith(const Changes &c) const
{
    Fields f = m_fields;
    if (c.volumeSettings)
        f.volumeSettings = c.volumeSettings;
    if (c.text)
        f.text = *c.text;
    if (c.color)
        f.color = *c.color;
    // The time levels were settled at construction, so changing levels alone does not carry over
    // to them.
    if (c.levels)
        f.levels = c.levels;
    if (c.timeLevels)
        f.timeLevels = c.timeLevels;
    f.lineWidth = c.lineWidth.value_or(f.lineWidth);
    f.fillOpacity = c.fillOpacity.value_or(f.fillOpacity);
    f.textSize = c.textSize.value_or(f.textSize);
    f.visible = c.visible.value_or(f.visible);
    f.locked = c.locked.value_or(f.locked);
    f.showLabels = c.showLabels.value_or(f.showLabels);
    f.dashed = c.dashed.value_or(f.dashed);
    f.closed = c.closed.value_or(f.closed);
    f.arrowStart = c.arrowStart.value_or(f.arrowStart);
    if (c.arrowEnd)
        f.arrowEnd = c.arrowEnd;
    f.extendLeft = c.extendLeft.value_or(f.extendLeft);
    f.extendRight = c.extendRight.value_or(f.extendRight);
    f.reverse = c.reverse.value_or(f.reverse);
    f.showBackground = c.showBackground.value_or(f.showBackground);
    f.showFan = c.showFan.value_or(f.showFan);
    f.showArcs = c.showArcs.value_or(f.showArcs);
    f.showRatios = c.showRatios.value_or(f.showRatios);
    f.fullCircles = c.fullCircles.value_or(f.fullCircles);
    if (c.showGrid)
        f.showGrid = c.showGrid;
    if (c.gannPricePerBar)
        f.gannPricePerBar = c.gannPricePerBar;
    // Runs after the assignment above, so clearing wins when both are asked for. It needs its own
    // flag because an unset gannPricePerBar already means no change.
    if (c.clearGannScale)
        f.gannPricePerBar.reset();
    if (c.barIntervalSeconds)
        f.barIntervalSeconds = c.barIntervalSeconds;
    f.geometryVersion = c.geometryVersion.value_or(f.geometryVersion);
    return NativeDrawing(c.id.value_or(m_id), m_tool, c.anchors.value_or(m_anchors), std::move(f));
}

// The id alone is not enough: the catalogue has one point placed for these tools, and a drawing
// counts as a position once it holds three.
bool isNativePositionDrawing(const NativeDrawing &drawing)
{
    return (drawing.tool() == u"long_position" || drawing.tool() == u"short_position")
        && drawing.anchors().size() == 3;
}

bool isNativeBoxDrawing(const NativeDrawing &drawing)
{
    return (drawing.tool() == u"rectangle" || drawing.tool() == u"ellipse") && drawing.anchors().size() == 2;
}

// True for version 1 drawings of the legacy tools, with an exception for pitchfan and projection,
// which now take three points. With two anchors they answer true; with three they answer false,
// and upgradeNativeDrawingGeometry can then raise the version by itself.
bool nativeDrawingNeedsGeometryUpgrade(const NativeDrawing &drawing)
{
    if (drawing.geometryVersion() >= 2 || !isNativeLegacyGeometryTool(drawing.tool()))
        return false;
    if (drawing.tool() == u"pitchfan" || drawing.tool() == u"projection")
        return drawing.anchors().size() == 2;
    return true;
}

// Converts the drawings whose new form follows from the old data alone. Those for which
// nativeDrawingNeedsGeometryUpgrade is true come back unchanged, still at version 1. Calling it
// twice does no harm, since a version 2 drawing returns at once and is not flipped or reordered
// again.
NativeDrawing upgradeNativeDrawingGeometry(const NativeDrawing &drawing)
{
    if (drawing.geometryVersion() >= 2 || nativeDrawingNeedsGeometryUpgrade(drawing))
        return drawing;
    const QList<NativeAnchor> &a = drawing.anchors();
    NativeDrawing::Changes c;
    c.geometryVersion = 2;
    // The flag is flipped together with the version, so reverse off in version 1 becomes reverse
    // on in version 2.
    if (drawing.tool() == u"fib_retracement") {
        c.reverse = !drawing.reverse();
    } else if (drawing.tool() == u"curve" && a.size() == 3) {
        // The last point moves to second place: anchors P, Q, R become P, R, Q. The background is
        // turned off explicitly because read turns it on for a curve without the key.
        c.anchors = QList<NativeAnchor>{a[0], a[2], a[1]};
        c.showBackground = false;
    } else if (drawing.tool() == u"double_curve" && a.size() == 4) {
        // Likewise P, Q, R, S become P, S, Q, R, with the two middle points keeping their order.
        c.anchors = QList<NativeAnchor>{a[0], a[3], a[1], a[2]};
        c.showBackground = false;
    }
    // Other tools get just the new version number, with their anchors and style untouched.
    return drawing.copyWith(c);
}

} // namespace dez
