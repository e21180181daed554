/*
 * Checks, reads and writes the toolbar preferences of a chart. The Settings constructor holds the
 * rules on values, and read() and copyWith() both end in it, so a changed or stored palette meets
 * the same checks as a new one. read() adds checks on the JSON types and drops unknown favourites
 * first, because the constructor would refuse them. toJson() writes the keys that read() requires,
 * which lets a palette survive the round trip.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_palette.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace dez {

namespace {
FormatError invalidPalette()
{
    return FormatError(QStringLiteral("Invalid drawing toolbar preferences"));
}

// The range includes both ends; NaN and infinities are refused.
bool fraction(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

// The order must match the switches arrays in read() and toJson(), which pair up with these keys
// by index. A new switch needs an entry in all three and a higher loop bound.
const char *const kSwitches[] = {"showDrawings", "showFavorites", "magnet", "stayInDrawingMode", "lockDrawings",
                                 "hideDrawings"};
} // namespace

NativeDrawingPalette::NativeDrawingPalette()
    : NativeDrawingPalette(Settings())
{
}

NativeDrawingPalette::NativeDrawingPalette(Settings s)
{
    if (s.favorites.size() > 48)
        throw invalidPalette();
    // A set merges equal ids, so a smaller size means a repeat.
    if (QSet<QString>(s.favorites.begin(), s.favorites.end()).size() != s.favorites.size())
        throw invalidPalette();
    for (const QString &id : s.favorites) {
        if (!nativeDrawingTool(id))
            throw invalidPalette();
    }
    if (!fraction(s.floatingX) || !fraction(s.floatingY))
        throw invalidPalette();
    // Stored last, after the checks have passed.
    m_settings = std::move(s);
}

NativeDrawingPalette NativeDrawingPalette::read(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return NativeDrawingPalette();
    if (!value.isObject())
        throw invalidPalette();
    const QJsonObject map = value.toObject();
    const QJsonValue favorites = map.value(u"favorites");
    if (!favorites.isArray())
        throw invalidPalette();
    Settings s;
    // Settings starts with six default favourites, which would otherwise be mixed with the stored
    // ones. A stored empty list stays empty.
    s.favorites.clear();
    for (const QJsonValue &id : favorites.toArray()) {
        if (!id.isString())
            throw invalidPalette();
        // Unknown ids go before repeats are counted: two unknown entries vanish, while a known id
        // given twice still fails in the constructor.
        if (nativeDrawingTool(id.toString()))
            s.favorites.append(id.toString());
    }
    bool *const switches[] = {&s.showDrawings, &s.showFavorites, &s.magnet, &s.stayInDrawingMode, &s.lockDrawings,
                              &s.hideDrawings};
    for (int i = 0; i < 6; ++i) {
        // A missing key gives an undefined value, which is no bool, so it fails like a wrong type.
        const QJsonValue v = map.value(QLatin1String(kSwitches[i]));
        if (!v.isBool())
            throw invalidPalette();
        *switches[i] = v.toBool();
    }
    const QJsonValue x = map.value(u"floatingX");
    const QJsonValue y = map.value(u"floatingY");
    if (!x.isDouble() || !y.isDouble())
        throw invalidPalette();
    s.floatingX = x.toDouble();
    s.floatingY = y.toDouble();
    return NativeDrawingPalette(std::move(s));
}

NativeJsonObject NativeDrawingPalette::toJson() const
{
    const Settings &s = m_settings;
    const bool switches[] = {s.showDrawings, s.showFavorites, s.magnet, s.stayInDrawingMode, s.lockDrawings,
                             s.hideDrawings};
    NativeJsonObject out;
    out.add(QStringLiteral("favorites"), QJsonArray::fromStringList(s.favorites));
    for (int i = 0; i < 6; ++i)
        out.add(QLatin1String(kSwitches[i]), switches[i]);
    out.add(QStringLiteral("floatingX"), s.floatingX).add(QStringLiteral("floatingY"), s.floatingY);
    return out;
}

// Unset fields keep their present value. An empty favourites list counts as set and clears them.
NativeDrawingPalette NativeDrawingPalette::copyWith(const Changes &c) const
{
    Settings s = m_settings;
    s.favorites = c.favorites.value_or(s.favorites);
    s.showDrawings = c.showDrawings.value_or(s.showDrawings);
    s.magnet = c.magnet.value_or(s.magnet);
    s.stayInDrawingMode = c.stayInDrawingMode.value_or(s.stayInDrawingMode);
    s.lockDrawings = c.lockDrawings.value_or(s.lockDrawings);
    s.hideDrawings = c.hideDrawings.value_or(s.hideDrawings);
    return NativeDrawingPalette(std::move(s));
}

} // namespace dez
