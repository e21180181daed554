/*
 * Fills in, checks, writes and reads back the settings of a volume drawing. The constructor is the
 * one gate: it replaces missing fallback colours, tests the ranges and then stores the value.
 * read() ends in that same constructor, so stored and hand-built settings obey one set of rules.
 * The per-kind macros expand the setting list of the header, which keeps filling, writing and
 * reading in step with its names. Helpers that read single values throw on a wrong kind, and
 * read() turns that or a refused range into one FormatError.
 */
#include "kelvaro_workspace/core/native_chart/drawings/volume_drawing.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace dez {

bool isNativeDrawingColor(const QString &text)
{
    // The length is tested first, so at(0) is not asked of an empty string.
    if (text.size() != 7 || text.at(0) != u'#')
        return false;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

namespace {

// NaN and both infinities fail the finite test; the two bounds themselves pass.
bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

// None counts as valid, because the nullable settings may stay unset.
bool withinOrNone(const std::optional<double> &value, double low, double high)
{
    return !value || within(*value, low, high);
}

bool lineStyleOrNone(const std::optional<QString> &style)
{
    static const QStringList styles = {QStringLiteral("solid"), QStringLiteral("dotted"), QStringLiteral("dashed")};
    return !style || styles.contains(*style);
}

bool oneOf(const QString &value, std::initializer_list<const char *> allowed)
{
    for (const char *a : allowed) {
        if (value == QLatin1String(a))
            return true;
    }
    return false;
}

// Expects the five fallback colours to be filled already, since it dereferences them without a
// test. It stops at the first value that fails and adjusts nothing.
bool valid(const NativeVolumeDrawingSettings::Settings &s)
{
    for (const QString *colour : {&s.valuesColor, &s.upColor, &s.downColor, &s.pocColor, &s.valueAreaColor,
                                  &*s.valueUpColor, &*s.valueDownColor, &*s.boxColor, &*s.vahColor, &*s.valColor}) {
        if (!isNativeDrawingColor(*colour))
            return false;
    }
    // The band lists are parallel, with one entry per band in each, so two multipliers are refused
    // even when both are in range.
    if (s.bandEnabled.size() != 3 || s.bandMultipliers.size() != 3 || s.bandColors.size() != 3)
        return false;
    for (const double m : s.bandMultipliers) {
        if (!within(m, 0, 100))
            return false;
    }
    for (const QString &colour : s.bandColors) {
        if (!isNativeDrawingColor(colour))
            return false;
    }
    return within(s.valuesFontSize, 8, 48) && withinOrNone(s.boxOpacity, 0, 1)
        && withinOrNone(s.pocLineWidth, 0.5, 12) && withinOrNone(s.vahLineWidth, 0.5, 12)
        && withinOrNone(s.valLineWidth, 0.5, 12) && lineStyleOrNone(s.pocLineStyle)
        && lineStyleOrNone(s.vahLineStyle) && lineStyleOrNone(s.valLineStyle) && s.rows >= 1 && s.rows <= 500
        && oneOf(s.rowLayout, {"rows", "ticks"}) && s.ticksPerRow >= 1 && s.ticksPerRow <= 100000
        && std::isfinite(s.priceIncrement) && s.priceIncrement > 0 && within(s.valueAreaPercent, 0, 100)
        && oneOf(s.volumeDisplay, {"total", "upDown", "delta"}) && oneOf(s.placement, {"left", "right"})
        && within(s.widthPercent, 1, 100) && within(s.opacity, 0, 1) && within(s.valueAreaOpacity, 0, 1)
        && oneOf(s.source, {"open", "high", "low", "close", "volume", "hl2", "hlc3", "ohlc4", "hlcc4"})
        && oneOf(s.bandsMode, {"stdev", "percent"}) && within(s.bandOpacity, 0, 1);
}

// Readers of one stored value; a wrong kind ends the read.
struct Unreadable {};

bool flag(const QJsonValue &v)
{
    if (!v.isBool())
        throw Unreadable();
    return v.toBool();
}

double real(const QJsonValue &v)
{
    if (!v.isDouble())
        throw Unreadable();
    return v.toDouble();
}

// The value goes through 64 bits so that the range is tested before narrowing: 3000000000 is an
// integer but lies above the largest 32-bit int, and it ends the read instead of being cut down.
int whole(const QJsonValue &v)
{
    if (!isJsonInteger(v))
        throw Unreadable();
    const qint64 n = v.toInteger();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw Unreadable();
    return int(n);
}

QString text(const QJsonValue &v)
{
    if (!v.isString())
        throw Unreadable();
    return v.toString();
}

QJsonArray list(const QJsonValue &v)
{
    if (!v.isArray())
        throw Unreadable();
    return v.toArray();
}

template<typename T, typename Read>
QList<T> items(const QJsonValue &v, Read read)
{
    QList<T> out;
    for (const QJsonValue &item : list(v))
        out.append(read(item));
    return out;
}

// Null and a missing key both give none; a present value of another kind still ends the read.
std::optional<QString> optText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return text(v);
}

std::optional<double> optReal(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return real(v);
}

// One overload per setting type lets the writing macro call the same name for every kind. None
// becomes JSON null, which optText and optReal turn back into none.
QJsonValue jsonOf(bool v) { return v; }
QJsonValue jsonOf(double v) { return v; }
QJsonValue jsonOf(int v) { return v; }
QJsonValue jsonOf(const QString &v) { return v; }
QJsonValue jsonOf(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue jsonOf(const std::optional<double> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
template<typename T>
QJsonValue jsonOf(const QList<T> &values)
{
    QJsonArray out;
    for (const T &v : values)
        out.append(jsonOf(v));
    return out;
}

} // namespace

NativeVolumeDrawingSettings::NativeVolumeDrawingSettings()
    : NativeVolumeDrawingSettings(Settings{})
{
}

// Filling must come before valid(), which dereferences the colours. The order of filling does not
// matter, because the settings that serve as fallbacks are plain text members, not optionals.
NativeVolumeDrawingSettings::NativeVolumeDrawingSettings(Settings s)
{
#define DEZ_VOLUME_FALLBACK_FallbackColor(name, fallback)                                                             \
    if (!s.name)                                                                                                       \
        s.name = s.fallback;
// The other kinds have nothing to fill, yet each needs its empty macro, because
// DEZ_VOLUME_FALLBACK pastes the kind into the macro name.
#define DEZ_VOLUME_FALLBACK_Flag(name, fallback)
#define DEZ_VOLUME_FALLBACK_Number(name, fallback)
#define DEZ_VOLUME_FALLBACK_Int(name, fallback)
#define DEZ_VOLUME_FALLBACK_Text(name, fallback)
#define DEZ_VOLUME_FALLBACK_OptNumber(name, fallback)
#define DEZ_VOLUME_FALLBACK_OptText(name, fallback)
#define DEZ_VOLUME_FALLBACK_FlagList(name, fallback)
#define DEZ_VOLUME_FALLBACK_NumberList(name, fallback)
#define DEZ_VOLUME_FALLBACK_TextList(name, fallback)
#define DEZ_VOLUME_FALLBACK(kind, name, def, fallback) DEZ_VOLUME_FALLBACK_##kind(name, fallback)
    DEZ_NATIVE_VOLUME_DRAWING_SETTINGS(DEZ_VOLUME_FALLBACK)
    if (!valid(s))
        throw NativeChartArgumentError(QStringLiteral("Invalid bounded volume drawing settings"));
    m_settings = std::move(s);
}

// Fallback colours are written as filled in, not as none. If boxColor took "#111111" from upColor,
// the object holds that colour under both names, and changing upColor alone in it later no longer
// moves boxColor.
NativeJsonObject NativeVolumeDrawingSettings::toJson() const
{
    NativeJsonObject out;
    out.add(QStringLiteral("schema"), 1);
#define DEZ_VOLUME_JSON(kind, name, def, fallback) out.add(QStringLiteral(#name), jsonOf(m_settings.name));
    DEZ_NATIVE_VOLUME_DRAWING_SETTINGS(DEZ_VOLUME_JSON)
    return out;
}

NativeVolumeDrawingSettings NativeVolumeDrawingSettings::read(const QJsonValue &value)
{
    // Without a stored value the full defaults apply, including a box opacity of 0.05; an object
    // that holds just the schema leaves that opacity as none.
    if (value.isNull() || value.isUndefined())
        return NativeVolumeDrawingSettings();
    try {
        if (!value.isObject())
            throw Unreadable();
        const QJsonObject given = value.toObject();
        const QJsonValue schema = given.value(u"schema");
        // The comparison is numeric, so 1 and 1.0 both pass, while the text "1" or a missing key
        // is refused.
        if (!schema.isDouble() || schema.toDouble() != 1)
            throw Unreadable();
        // Starts from the written defaults and overlays the stored keys they contain. With
        // {"schema":1,"rows":30,"unknown":3}, rows goes from 24 to 30, the other plain settings
        // keep their defaults and unknown is dropped. A stored null also replaces a default, and
        // the reader of a plain setting then refuses it.
        QJsonObject merged = NativeVolumeDrawingSettings().toJson().toObject();
        for (auto it = given.begin(); it != given.end(); ++it) {
            if (merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
        // The nullable settings come from the stored map alone: a missing one is none.
#define DEZ_VOLUME_READ_Flag(name) s.name = flag(merged.value(QLatin1String(#name)));
#define DEZ_VOLUME_READ_Number(name) s.name = real(merged.value(QLatin1String(#name)));
#define DEZ_VOLUME_READ_Int(name) s.name = whole(merged.value(QLatin1String(#name)));
#define DEZ_VOLUME_READ_Text(name) s.name = text(merged.value(QLatin1String(#name)));
#define DEZ_VOLUME_READ_FallbackColor(name) s.name = optText(given.value(QLatin1String(#name)));
#define DEZ_VOLUME_READ_OptNumber(name) s.name = optReal(given.value(QLatin1String(#name)));
#define DEZ_VOLUME_READ_OptText(name) s.name = optText(given.value(QLatin1String(#name)));
#define DEZ_VOLUME_READ_FlagList(name) s.name = items<bool>(merged.value(QLatin1String(#name)), flag);
#define DEZ_VOLUME_READ_NumberList(name) s.name = items<double>(merged.value(QLatin1String(#name)), real);
#define DEZ_VOLUME_READ_TextList(name) s.name = items<QString>(merged.value(QLatin1String(#name)), text);
// The default and fallback columns are dropped here: defaults are already in merged, and the
// constructor fills the colours.
#define DEZ_VOLUME_READ(kind, name, def, fallback) DEZ_VOLUME_READ_##kind(name)
        Settings s;
        DEZ_NATIVE_VOLUME_DRAWING_SETTINGS(DEZ_VOLUME_READ)
        return NativeVolumeDrawingSettings(std::move(s));
    } catch (const Unreadable &) {
    } catch (const NativeChartArgumentError &) {
    }
    // Both empty catches fall through to this throw, so callers get the same error for a wrong
    // kind and for a value out of range.
    throw FormatError(QStringLiteral("Invalid volume drawing settings"));
}

} // namespace dez
