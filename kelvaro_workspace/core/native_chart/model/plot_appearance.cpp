/*
 * Holds the validated looks of plots and volume profiles and converts them to JSON, and plots also
 * back from it. Both classes check their fields in the constructor that takes them, and the
 * default constructors and the plot reader go through it too, so an object out of bounds is never
 * built. Wrong JSON types are caught while reading, bad ranges and colours only afterwards in the
 * constructor, and the two raise different errors. The name functions supply the enum texts for
 * output, and the plot reader matches against the same texts.
 */
#include "kelvaro_workspace/core/native_chart/model/plot_appearance.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QRegularExpression>

#include <cmath>

namespace dez {

namespace {

// The pattern is anchored at both ends, so "#1a2B3c" passes while "#fff", an eight-digit colour
// with alpha and a colour with trailing text all fail.
bool sixDigitColor(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("#[a-fA-F0-9]{6}")));
    return pattern.match(text).hasMatch();
}

// Both bounds are included, so a plot width of exactly 0.5 or 6 passes. NaN and infinities fail.
bool within(double v, double low, double high)
{
    return std::isfinite(v) && v >= low && v <= high;
}

// A missing key gives an undefined value, whose type matches none of those asked for, so absence
// and a wrong type raise the same error. Whole numbers also count as Double, so a width of 2 is
// accepted.
QJsonValue required(const QJsonObject &object, const char16_t *key, QJsonValue::Type type)
{
    const QJsonValue v = object.value(QStringView(key));
    if (v.type() != type)
        throw NativeChartTypeError(QStringLiteral("Invalid plot appearance field."));
    return v;
}

// A key that may be missing or null, else must be of its kind.
std::optional<QJsonValue> optional(const QJsonObject &object, const char16_t *key, QJsonValue::Type type)
{
    const QJsonValue v = object.value(QStringView(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (v.type() != type)
        throw NativeChartTypeError(QStringLiteral("Invalid plot appearance field."));
    return v;
}

// Keeps the key in the output with null when no colour is set, so the set of keys doesn't depend
// on the settings.
QJsonValue optionalColor(const std::optional<QString> &colour)
{
    return colour ? QJsonValue(*colour) : QJsonValue(QJsonValue::Null);
}

} // namespace

// These texts are both written and matched when reading, so changing one makes plots stored under
// the old text unreadable.
QString nativePlotTypeName(NativePlotType type)
{
    switch (type) {
    case NativePlotType::line:
        return QStringLiteral("line");
    case NativePlotType::histogram:
        return QStringLiteral("histogram");
    case NativePlotType::dots:
        return QStringLiteral("dots");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return QString();
}

// Delegates so that the default fields pass the same checks as supplied ones.
NativePlotAppearance::NativePlotAppearance()
    : NativePlotAppearance(Fields{})
{
}

NativePlotAppearance::NativePlotAppearance(Fields fields)
    : m_fields(std::move(fields))
{
    // Tests the members, not the parameter, whose strings have already been moved out. Throwing
    // here means that no object comes into being.
    if (!sixDigitColor(m_fields.color) || !sixDigitColor(m_fields.negativeColor) || !within(m_fields.width, 0.5, 6)
        || !within(m_fields.opacity, 0, 1))
        throw FormatError(QStringLiteral("Invalid bounded plot appearance"));
}

// Starts from the default fields and overwrites them key by key. The first missing or mistyped
// field ends the reading with an exception, so a half-filled result is never returned. Keys not
// looked up here are ignored.
NativePlotAppearance NativePlotAppearance::read(const QJsonObject &object)
{
    Fields f;
    f.color = required(object, u"color", QJsonValue::String).toString();
    f.width = required(object, u"width", QJsonValue::Double).toDouble();
    f.opacity = required(object, u"opacity", QJsonValue::Double).toDouble();
    f.visible = required(object, u"visible", QJsonValue::Bool).toBool();
    // Read without the type helper, so a missing type, a non-string and an unknown name all end in
    // the same FormatError below.
    const QJsonValue type = object.value(u"type");
    bool known = false;
    // The list is written out by hand: a new plot type must be added here as well as to the name
    // function, or its own output would be refused on reading.
    for (NativePlotType t : {NativePlotType::line, NativePlotType::histogram, NativePlotType::dots}) {
        if (type.isString() && type.toString() == nativePlotTypeName(t)) {
            f.type = t;
            known = true;
        }
    }
    if (!known)
        throw FormatError(QStringLiteral("Unknown plot type"));
    f.dashed = required(object, u"dashed", QJsonValue::Bool).toBool();
    // When this key or the next is missing or null, the default stays in place; a present value of
    // the wrong type still throws. Data with only the first six keys therefore remains readable.
    if (const auto v = optional(object, u"negativeColor", QJsonValue::String))
        f.negativeColor = v->toString();
    if (const auto v = optional(object, u"colorByChange", QJsonValue::Bool))
        f.colorByChange = v->toBool();
    return NativePlotAppearance(std::move(f));
}

// Writes all eight keys, including the two that the reader treats as optional, in the order of
// jsonKeys.
OrderedJson NativePlotAppearance::toJson() const
{
    return OrderedJson{{QStringLiteral("color"), m_fields.color},
                       {QStringLiteral("width"), m_fields.width},
                       {QStringLiteral("opacity"), m_fields.opacity},
                       {QStringLiteral("visible"), m_fields.visible},
                       {QStringLiteral("type"), nativePlotTypeName(m_fields.type)},
                       {QStringLiteral("dashed"), m_fields.dashed},
                       {QStringLiteral("negativeColor"), m_fields.negativeColor},
                       {QStringLiteral("colorByChange"), m_fields.colorByChange}};
}

// Kept by hand alongside toJson: a key added to one has to be added to the other. The list is
// built once, at the first call, and shared through the reference.
const QStringList &NativePlotAppearance::jsonKeys()
{
    static const QStringList keys = {QStringLiteral("color"),   QStringLiteral("width"),
                                     QStringLiteral("opacity"), QStringLiteral("visible"),
                                     QStringLiteral("type"),    QStringLiteral("dashed"),
                                     QStringLiteral("negativeColor"), QStringLiteral("colorByChange")};
    return keys;
}

QString nativeProfilePlacementName(NativeProfilePlacement placement)
{
    return placement == NativeProfilePlacement::left ? QStringLiteral("left") : QStringLiteral("right");
}

QString nativeProfileDisplayName(NativeProfileDisplay display)
{
    switch (display) {
    case NativeProfileDisplay::upDown:
        return QStringLiteral("upDown");
    case NativeProfileDisplay::total:
        return QStringLiteral("total");
    case NativeProfileDisplay::delta:
        return QStringLiteral("delta");
    }
    return QString();
}

QString nativeProfileLineStyleName(NativeProfileLineStyle style)
{
    switch (style) {
    case NativeProfileLineStyle::solid:
        return QStringLiteral("solid");
    case NativeProfileLineStyle::dashed:
        return QStringLiteral("dashed");
    case NativeProfileLineStyle::dotted:
        return QStringLiteral("dotted");
    }
    return QString();
}

NativeProfileAppearance::NativeProfileAppearance()
    : NativeProfileAppearance(Fields{})
{
}

// Raises NativeChartArgumentError where the plot constructor raises FormatError, so a handler for
// one type need not catch the other. The line width limit is also lower here, 4 in place of 6.
NativeProfileAppearance::NativeProfileAppearance(Fields fields)
    : m_fields(std::move(fields))
{
    // An unset colour is valid; one that is set must have six digits, so an empty string is
    // refused and can't stand for "none".
    const auto colourOk = [](const std::optional<QString> &c) { return !c || sixDigitColor(*c); };
    if (!within(m_fields.widthFraction, 0.05, 0.6) || !within(m_fields.opacity, 0, 1)
        || !within(m_fields.lineWidth, 0.5, 4) || !colourOk(m_fields.upColor) || !colourOk(m_fields.downColor)
        || !colourOk(m_fields.levelColor))
        throw NativeChartArgumentError(QStringLiteral("Valid bounded profile appearance required"));
}

// The enums are written as names, not numbers, so reordering the enumerators leaves the output
// unchanged. An unset colour appears as null.
OrderedJson NativeProfileAppearance::toJson() const
{
    return OrderedJson{{QStringLiteral("placement"), nativeProfilePlacementName(m_fields.placement)},
                       {QStringLiteral("display"), nativeProfileDisplayName(m_fields.display)},
                       {QStringLiteral("widthFraction"), m_fields.widthFraction},
                       {QStringLiteral("opacity"), m_fields.opacity},
                       {QStringLiteral("upColor"), optionalColor(m_fields.upColor)},
                       {QStringLiteral("downColor"), optionalColor(m_fields.downColor)},
                       {QStringLiteral("levelColor"), optionalColor(m_fields.levelColor)},
                       {QStringLiteral("showPoc"), m_fields.showPoc},
                       {QStringLiteral("showValueArea"), m_fields.showValueArea},
                       {QStringLiteral("showLabels"), m_fields.showLabels},
                       {QStringLiteral("lineStyle"), nativeProfileLineStyleName(m_fields.lineStyle)},
                       {QStringLiteral("lineWidth"), m_fields.lineWidth}};
}

// Lists the same twelve keys as toJson in the same order, and both must change together.
const QStringList &NativeProfileAppearance::jsonKeys()
{
    static const QStringList keys = {
        QStringLiteral("placement"), QStringLiteral("display"),    QStringLiteral("widthFraction"),
        QStringLiteral("opacity"),   QStringLiteral("upColor"),    QStringLiteral("downColor"),
        QStringLiteral("levelColor"), QStringLiteral("showPoc"),   QStringLiteral("showValueArea"),
        QStringLiteral("showLabels"), QStringLiteral("lineStyle"), QStringLiteral("lineWidth")};
    return keys;
}

} // namespace dez
