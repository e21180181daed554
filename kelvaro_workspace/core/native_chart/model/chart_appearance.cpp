/*
 * Reads, completes, checks and writes the settings that decide how a chart looks. One list macro,
 * expanded with a different set of helpers each time, yields the legacy values, the key list, the
 * JSON writer and the JSON reader, so a setting is treated according to its kind. read() lays the
 * stored object over a complete base for its version, checks the JSON kinds and hands the result
 * to the constructor. The constructor fills the derived settings and then calls check(), and the
 * default and legacy looks take that path too.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"
#include "kelvaro_workspace/core/native_chart/model/chart_price_format.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"

#include <QJsonArray>

#include <cmath>

namespace dez {

namespace {

// For a value of the right JSON kind that is not allowed; invalidField() is for an unknown key or
// a wrong kind.
FormatError reviewValues()
{
    return FormatError(QStringLiteral("Review chart appearance values."));
}

FormatError invalidField()
{
    return FormatError(QStringLiteral("Invalid chart appearance field."));
}

// The match is exact and case-sensitive, so "Dark" does not pass for "dark".
bool oneOf(const QString &value, std::initializer_list<const char16_t *> allowed)
{
    for (const char16_t *a : allowed) {
        if (value == QStringView(a))
            return true;
    }
    return false;
}

// Both ends are allowed: line widths of exactly 0.5 and 4 pass.
bool within(double v, double low, double high)
{
    return std::isfinite(v) && v >= low && v <= high;
}

bool lineStyle(const QString &style)
{
    return oneOf(style, {u"solid", u"dotted", u"dashed"});
}

bool visibility(const QString &mode)
{
    return oneOf(mode, {u"hover", u"always", u"never"});
}

// Throws at the first setting that fails. It must run after the constructor has filled the derived
// settings, because it reads several optionals without testing them.
void check(const NativeChartAppearance::Settings &s)
{
    const bool choices = oneOf(s.theme, {u"app", u"light", u"dark", u"custom"})
        && oneOf(s.grid, {u"both", u"horizontal", u"vertical", u"none"})
        && oneOf(s.titleFormat, {u"name", u"symbol", u"symbolName"}) && visibility(s.scaleModesVisibility)
        && oneOf(s.scalePlacement, {u"auto", u"left", u"right"})
        && oneOf(s.symbolValueMode, {u"scale", u"priceAndPercentage"}) && oneOf(s.timeHours, {u"24", u"12"})
        && nativeChartDateFormatSupported(s.dateFormat) && nativeChartTimeZoneSupported(s.timezone)
        && nativeChartPrecisionSupported(s.pricePrecision) && oneOf(s.symbolSession, {u"regular", u"extended"})
        && oneOf(s.priceScaleMode, {u"regular", u"log", u"percentage", u"indexed100"})
        && visibility(s.navigationButtonsVisibility) && visibility(s.paneButtonsVisibility)
        && oneOf(s.rightMarginMode, {u"bars", u"percentage", u"pixels"}) && oneOf(s.wheel, {u"zoom", u"scroll"});
    if (s.appearanceVersion != 1 && s.appearanceVersion != 2)
        throw reviewValues();
    if (!choices)
        throw reviewValues();
    for (const QString &role : s.colorOverrides) {
        if (!NativeChartAppearance::canvasColorRoles().contains(role))
            throw reviewValues();
    }
    if (!lineStyle(s.horizontalGridStyle) || !lineStyle(s.verticalGridStyle) || !lineStyle(s.sessionBreakStyle)
        || !lineStyle(s.crosshairStyle))
        throw reviewValues();
    for (double width : {s.horizontalGridWidth, s.verticalGridWidth, s.sessionBreakWidth, s.crosshairWidth,
                         s.symbolLineWidth}) {
        if (!within(width, 0.5, 4))
            throw reviewValues();
    }
    // The sum is limited as well as each part: 0.5 with 0.4 passes, 0.6 with 0.4 does not. A sum
    // of exactly 0.95 is refused.
    if (!std::isfinite(s.marginTop) || !std::isfinite(s.marginBottom) || s.marginTop < 0 || s.marginBottom < 0
        || !(s.marginTop + s.marginBottom < 0.95))
        throw reviewValues();
    // 5000 is the limit for bars and pixels alike; in percentage mode it drops to 100.
    if (!within(s.rightMargin, 0, 5000) || (s.rightMarginMode == u"percentage" && s.rightMargin > 100))
        throw reviewValues();
    // A ratio may be stored without the lock, but not the lock without a ratio.
    if (s.lockPriceToBarRatio && !s.priceToBarRatio)
        throw reviewValues();
    if (s.priceToBarRatio && !(std::isfinite(*s.priceToBarRatio) && *s.priceToBarRatio > 0 && *s.priceToBarRatio <= 1e12))
        throw reviewValues();
    // Null is a valid state for this colour, unlike the optional colours in the loop below, which
    // the constructor always fills.
    if (s.symbolLineColor && !NativeChartColor::valid(*s.symbolLineColor))
        throw reviewValues();
    if (!within(s.gridOpacity, 0, 1) || !within(s.textSize, 8, 40))
        throw reviewValues();
    for (const QString *colour :
         {&s.background, &s.backgroundBottom, &*s.gradientTop, &s.gridColor, &s.textColor, &s.bullColor, &s.bearColor,
          &s.wickColor, &s.borderColor, &*s.bullWickColor, &*s.bearWickColor, &*s.bullBorderColor,
          &*s.bearBorderColor, &s.crosshairColor, &*s.horizontalGridColor, &*s.verticalGridColor,
          &s.sessionBreakColor, &s.scaleLinesColor, &s.watermarkColor}) {
        if (!NativeChartColor::valid(*colour))
            throw reviewValues();
    }
}

// One helper for each kind of setting. Those with an empty body leave the member as Settings{}
// made it, so an unset derived setting is filled by the constructor from the legacy values around
// it.
#define DEZ_LEGACY_Int(name, legacy) s.name = legacy;
#define DEZ_LEGACY_List(name, legacy)
#define DEZ_LEGACY_Text(name, legacy) s.name = QStringLiteral(legacy);
#define DEZ_LEGACY_Flag(name, legacy) s.name = legacy;
#define DEZ_LEGACY_Number(name, legacy) s.name = legacy;
#define DEZ_LEGACY_OptNumber(name, legacy)
#define DEZ_LEGACY_OptText(name, legacy)
#define DEZ_LEGACY_DerivedText(name, legacy)
#define DEZ_LEGACY_DerivedFlag(name, legacy)
// Pastes the kind into a helper's name, so a new kind needs a helper in the LEGACY, JSON and FROM
// families before the list compiles.
#define DEZ_LEGACY(kind, name, def, legacy) DEZ_LEGACY_##kind(name, legacy)

NativeChartAppearance::Settings legacySettings(const NativeCompanyVisibility &visibility)
{
    // The name s matters: the helpers assign to it by that name.
    NativeChartAppearance::Settings s;
    DEZ_NATIVE_CHART_APPEARANCE_SETTINGS(DEZ_LEGACY)
    s.companyVisibility = visibility;
    return s;
}

// The JSON key is the member's own name, so renaming a member changes the stored format.
#define DEZ_KEY(kind, name, def, legacy) QStringLiteral(#name),

#define DEZ_JSON_Int(name) QJsonValue(m_settings.name)
#define DEZ_JSON_List(name) QJsonArray::fromStringList(m_settings.name)
#define DEZ_JSON_Text(name) QJsonValue(m_settings.name)
#define DEZ_JSON_Flag(name) QJsonValue(m_settings.name)
#define DEZ_JSON_Number(name) QJsonValue(m_settings.name)
// An unset optional is written as null rather than left out, so its key stays present in the base
// object that read() uses to recognise keys.
#define DEZ_JSON_OptNumber(name) (m_settings.name ? QJsonValue(*m_settings.name) : QJsonValue(QJsonValue::Null))
#define DEZ_JSON_OptText(name) (m_settings.name ? QJsonValue(*m_settings.name) : QJsonValue(QJsonValue::Null))
// Dereferenced without a test, since the constructor has filled every derived setting by the time
// an object exists.
#define DEZ_JSON_DerivedText(name) QJsonValue(*m_settings.name)
#define DEZ_JSON_DerivedFlag(name) QJsonValue(*m_settings.name)
#define DEZ_JSON(kind, name, def, legacy) object.insert(QStringLiteral(#name), DEZ_JSON_##kind(name));

// Reading from an object whose kinds were already checked against the base object.
#define DEZ_FROM_Int(name) s.name = int(o.value(key).toInteger());
#define DEZ_FROM_List(name)                                                                                            \
    for (const QJsonValue &v : o.value(key).toArray())                                                                 \
        s.name.append(v.toString());
#define DEZ_FROM_Text(name) s.name = o.value(key).toString();
#define DEZ_FROM_Flag(name) s.name = o.value(key).toBool();
#define DEZ_FROM_Number(name) s.name = o.value(key).toDouble();
#define DEZ_FROM_OptNumber(name)                                                                                       \
    if (!o.value(key).isNull())                                                                                        \
        s.name = o.value(key).toDouble();
#define DEZ_FROM_OptText(name)                                                                                         \
    if (!o.value(key).isNull())                                                                                        \
        s.name = o.value(key).toString();
// Derived settings come from the stored value alone, so a missing one is derived afresh.
#define DEZ_FROM_DerivedText(name)                                                                                     \
    if (value.contains(key))                                                                                           \
        s.name = value.value(key).toString();
#define DEZ_FROM_DerivedFlag(name)                                                                                     \
    if (value.contains(key))                                                                                           \
        s.name = value.value(key).toBool();
// The braces give each setting a scope of its own, so key can be declared anew for every entry.
#define DEZ_FROM(kind, name, def, legacy)                                                                              \
    {                                                                                                                  \
        const QString key = QStringLiteral(#name);                                                                     \
        DEZ_FROM_##kind(name)                                                                                          \
    }

// Here o is the complete overlaid object and value holds just the stored keys. If derived settings
// came from o, the base's colours would win: a version 1 object storing only wickColor "#112233"
// would keep the base's bull and bear wick colours instead of taking "#112233" for both.
NativeChartAppearance::Settings settingsFrom(const QJsonObject &o, const QJsonObject &value)
{
    NativeChartAppearance::Settings s;
    DEZ_NATIVE_CHART_APPEARANCE_SETTINGS(DEZ_FROM)
    return s;
}

} // namespace

// Null or missing input gives the defaults, and a key left out keeps its default. One unknown key
// or one value that is not a boolean refuses the whole object.
NativeCompanyVisibility NativeCompanyVisibility::read(const QJsonValue &value)
{
    NativeCompanyVisibility v;
    if (value.isNull() || value.isUndefined())
        return v;
    const FormatError invalid(QStringLiteral("Invalid company display preference."));
    if (!value.isObject())
        throw invalid;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isBool())
            throw invalid;
        const bool on = it.value().toBool();
        if (it.key() == u"structure")
            v.structure = on;
        else if (it.key() == u"sessions")
            v.sessions = on;
        else if (it.key() == u"priorDay")
            v.priorDay = on;
        else if (it.key() == u"eventHorizon")
            v.eventHorizon = on;
        else if (it.key() == u"openingGaps")
            v.openingGaps = on;
        else
            throw invalid;
    }
    return v;
}

QJsonObject NativeCompanyVisibility::toJson() const
{
    return QJsonObject{{QStringLiteral("structure"), structure},
                       {QStringLiteral("sessions"), sessions},
                       {QStringLiteral("priorDay"), priorDay},
                       {QStringLiteral("eventHorizon"), eventHorizon},
                       {QStringLiteral("openingGaps"), openingGaps}};
}

// These names are also spelled out in read() and toJson(), and nothing ties the three places
// together, so a new switch has to be added to each.
const QStringList &NativeCompanyVisibility::jsonKeys()
{
    static const QStringList keys = {QStringLiteral("structure"), QStringLiteral("sessions"),
                                     QStringLiteral("priorDay"), QStringLiteral("eventHorizon"),
                                     QStringLiteral("openingGaps")};
    return keys;
}

NativeChartAppearance::NativeChartAppearance()
    : NativeChartAppearance(Settings{})
{
}

// Fills, normalises and checks its own copy before m_settings is assigned, so an object that
// exists has passed check().
NativeChartAppearance::NativeChartAppearance(Settings s)
{
    // Any number but 1 takes this branch for now; check() refuses everything except 1 and 2
    // further down.
    const bool v2 = s.appearanceVersion != 1;
    if (!s.gradientTop)
        s.gradientTop = s.background;
    // Version 1 has one wick colour for both directions, so an unset bull wick follows it. Version
    // 2 starts from a fixed colour and ignores wickColor here. The border colours work the same
    // way.
    if (!s.bullWickColor)
        s.bullWickColor = v2 ? QStringLiteral("#089981") : s.wickColor;
    if (!s.bearWickColor)
        s.bearWickColor = v2 ? QStringLiteral("#f23645") : s.wickColor;
    if (!s.bullBorderColor)
        s.bullBorderColor = v2 ? QStringLiteral("#089981") : s.borderColor;
    if (!s.bearBorderColor)
        s.bearBorderColor = v2 ? QStringLiteral("#f23645") : s.borderColor;
    // In version 1 an unset value follows the last price line; in version 2 it is on.
    if (!s.showSymbolValue)
        s.showSymbolValue = v2 ? true : s.lastPriceLine;
    if (!s.horizontalGridColor)
        s.horizontalGridColor = s.gridColor;
    if (!s.verticalGridColor)
        s.verticalGridColor = s.gridColor;
    // Sorting gives the same set of roles one stored order, whatever order it arrived in. Removing
    // duplicates does not depend on it.
    s.colorOverrides.sort();
    s.colorOverrides.removeDuplicates();
    check(s);
    m_settings = std::move(s);
}

NativeChartAppearance NativeChartAppearance::legacy(const NativeCompanyVisibility &companyVisibility)
{
    return NativeChartAppearance(legacySettings(companyVisibility));
}

const QStringList &NativeChartAppearance::jsonKeys()
{
    static const QStringList keys = {DEZ_NATIVE_CHART_APPEARANCE_SETTINGS(DEZ_KEY)};
    return keys;
}

// Derived settings are written with their filled values. Once read back they count as stored and
// no longer follow their source: a saved horizontalGridColor stays when only gridColor is edited
// in the JSON.
QJsonObject NativeChartAppearance::toJson() const
{
    QJsonObject object;
    DEZ_NATIVE_CHART_APPEARANCE_SETTINGS(DEZ_JSON)
    return object;
}

NativeChartAppearance NativeChartAppearance::read(const QJsonValue &stored,
                                                  const NativeCompanyVisibility &companyVisibility)
{
    // Nothing stored means the legacy look, not the one the default constructor gives. An object
    // without a version is likewise read as version 1.
    if (stored.isNull() || stored.isUndefined())
        return legacy(companyVisibility);
    if (!stored.isObject())
        throw FormatError(QStringLiteral("Invalid chart appearance."));
    const QJsonObject value = stored.toObject();

    int version = 1;
    const QJsonValue storedVersion = value.value(u"appearanceVersion");
    if (!storedVersion.isNull() && !storedVersion.isUndefined()) {
        if (!isJsonInteger(storedVersion) || (storedVersion.toInteger() != 1 && storedVersion.toInteger() != 2))
            throw FormatError(QStringLiteral("Unknown chart appearance version."));
        version = int(storedVersion.toInteger());
    }

    // The base does two jobs: it supplies every setting the stored object leaves out, and its
    // values show which JSON kind each key must have. The version has to be known first, because
    // it picks the base.
    QJsonObject overlaid = (version == 1 ? legacy() : NativeChartAppearance()).toJson();
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString &key = it.key();
        const QJsonValue v = it.value();
        const auto base = overlaid.constFind(key);
        if (base == overlaid.constEnd())
            throw invalidField();
        if (key == u"colorOverrides") {
            // The limit counts the names as stored, before the constructor removes duplicates.
            // Whether each is a known role is left to check().
            if (!v.isArray() || v.toArray().size() > 11)
                throw invalidField();
            for (const QJsonValue &name : v.toArray()) {
                if (!name.isString())
                    throw invalidField();
            }
        } else if (key == u"priceToBarRatio") {
            // An unset optional is null in the base, so comparing kinds with the base would refuse
            // a number. Both kinds are therefore allowed by name.
            if (!v.isNull() && !v.isDouble())
                throw invalidField();
        } else if (key == u"symbolLineColor") {
            if (!v.isNull() && !v.isString())
                throw invalidField();
        } else if (v.type() != base->type()) {
            throw invalidField(); // null included: no other setting may be empty
        }
    }
    // A second pass, so the loop above compares each key with the untouched base and nothing is
    // overlaid until all of them have passed.
    for (auto it = value.begin(); it != value.end(); ++it)
        overlaid.insert(it.key(), it.value());
    overlaid.insert(QStringLiteral("appearanceVersion"), version);

    Settings s = settingsFrom(overlaid, value);
    // Comes from the caller, not from the stored appearance object.
    s.companyVisibility = companyVisibility;
    // Ranges and choices are checked here: up to this point a width of 9 has passed, being a
    // number, and now it throws.
    return NativeChartAppearance(std::move(s));
}

} // namespace dez
