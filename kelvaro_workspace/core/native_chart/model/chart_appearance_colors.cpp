// How the stored colours of an appearance become the painted ones: canvas roles follow the
// theme and the application's dark mode unless overridden, by rules that differ per version.
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"

#include <QJsonArray>

#include <optional>

namespace dez {

namespace {

// Returns the exception instead of throwing it, so the throw stays visible where the control flow
// ends.
FormatError unknownRole()
{
    return FormatError(QStringLiteral("Unknown chart color role."));
}

FormatError unknownSetting()
{
    return FormatError(QStringLiteral("Unknown chart color setting."));
}

// These names are editable but lie outside the canvas roles, so they are read as stored and do not
// enter colorOverrides.
const QStringList &candleColors()
{
    static const QStringList names = {QStringLiteral("bullColor"),       QStringLiteral("bearColor"),
                                      QStringLiteral("wickColor"),       QStringLiteral("borderColor"),
                                      QStringLiteral("bullWickColor"),   QStringLiteral("bearWickColor"),
                                      QStringLiteral("bullBorderColor"), QStringLiteral("bearBorderColor")};
    return names;
}

bool isGridColor(QStringView name)
{
    return name == u"gridColor" || name == u"horizontalGridColor" || name == u"verticalGridColor";
}

// The version-2 theme colour of a canvas role on one palette; none for sessionBreakColor,
// which always keeps its stored colour.
std::optional<QString> themeColor(QStringView role, bool dark)
{
    if (role == u"background" || role == u"backgroundBottom")
        return dark ? QStringLiteral("#0f0f0f") : QStringLiteral("#ffffff");
    // Only the dark palette has a visible gradient, from "#1f1f1f" to "#0f0f0f"; in the light one
    // both ends are white.
    if (role == u"gradientTop")
        return dark ? QStringLiteral("#1f1f1f") : QStringLiteral("#ffffff");
    if (isGridColor(role))
        return dark ? QStringLiteral("#f2f2f233") : QStringLiteral("#2e2e2e33");
    if (role == u"textColor")
        return dark ? QStringLiteral("#b8b8b8") : QStringLiteral("#0f0f0f");
    if (role == u"crosshairColor")
        return QStringLiteral("#9c9c9c");
    if (role == u"scaleLinesColor")
        return dark ? QStringLiteral("#f2f2f200") : QStringLiteral("#2e2e2e00");
    if (role == u"watermarkColor")
        return dark ? QStringLiteral("#50535e4d") : QStringLiteral("#50535e33");
    return std::nullopt;
}

double luma(double red, double green, double blue)
{
    // The weights add up to 1, so a grey keeps its own channel value: "#0f0f0f" gives 15 and white
    // 255. That makes the result comparable with the threshold of 128 in dark().
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
}

// The luma of a colour laid over a grey base with its own alpha.
double lumaOver(const NativeChartColor &c, double baseChannel)
{
    const double a = c.alpha() / 255.0;
    // With alpha 51, a is 0.2, so a channel of 255 over a base of 15 becomes 51 + 12 = 63. Alpha 0
    // leaves just the base.
    auto over = [&](int channel) { return channel * a + baseChannel * (1 - a); };
    return luma(over(c.red()), over(c.green()), over(c.blue()));
}

} // namespace

// A role added here also needs a row in storedColor(), because resolvedColor() dereferences that
// lookup without testing it.
const QStringList &NativeChartAppearance::canvasColorRoles()
{
    static const QStringList roles = {
        QStringLiteral("background"),      QStringLiteral("backgroundBottom"),    QStringLiteral("gradientTop"),
        QStringLiteral("gridColor"),       QStringLiteral("horizontalGridColor"), QStringLiteral("verticalGridColor"),
        QStringLiteral("textColor"),       QStringLiteral("crosshairColor"),      QStringLiteral("scaleLinesColor"),
        QStringLiteral("sessionBreakColor"), QStringLiteral("watermarkColor")};
    return roles;
}

std::optional<QString> NativeChartAppearance::storedColor(QStringView role) const
{
    const Settings &s = m_settings;
    // The derived colours are dereferenced while the table is built, whichever role is asked for,
    // so all of those listed must be filled even for a lookup of background.
    const std::pair<const char16_t *, const QString *> colours[] = {
        {u"background", &s.background},
        {u"backgroundBottom", &s.backgroundBottom},
        {u"gradientTop", &*s.gradientTop},
        {u"gridColor", &s.gridColor},
        {u"textColor", &s.textColor},
        {u"bullColor", &s.bullColor},
        {u"bearColor", &s.bearColor},
        {u"wickColor", &s.wickColor},
        {u"borderColor", &s.borderColor},
        {u"bullWickColor", &*s.bullWickColor},
        {u"bearWickColor", &*s.bearWickColor},
        {u"bullBorderColor", &*s.bullBorderColor},
        {u"bearBorderColor", &*s.bearBorderColor},
        {u"crosshairColor", &s.crosshairColor},
        {u"horizontalGridColor", &*s.horizontalGridColor},
        {u"verticalGridColor", &*s.verticalGridColor},
        {u"sessionBreakColor", &s.sessionBreakColor},
        {u"scaleLinesColor", &s.scaleLinesColor},
        {u"watermarkColor", &s.watermarkColor},
    };
    for (const auto &[name, value] : colours) {
        if (role == QStringView(name))
            return *value;
    }
    return std::nullopt;
}

bool NativeChartAppearance::paletteDark(bool appDark) const
{
    if (theme() == u"dark")
        return true;
    if (theme() == u"light")
        return false;
    // Both "app" and "custom" arrive here. For "custom" the stored colours win in resolvedColor(),
    // and the palette serves only as the base under translucent colours in dark().
    return appDark;
}

QString NativeChartAppearance::resolvedColor(QStringView role, bool appDark) const
{
    if (!canvasColorRoles().contains(role))
        throw unknownRole();
    const QString stored = *storedColor(role);
    const bool dark = paletteDark(appDark);
    // In version 1 just the background and the text follow the theme, and colorOverrides is not
    // consulted.
    if (appearanceVersion() == 1) {
        if (theme() != u"custom" && role == u"background")
            return dark ? QStringLiteral("#131722") : QStringLiteral("#ffffff");
        if (theme() != u"custom" && role == u"textColor")
            return dark ? QStringLiteral("#aeb8cc") : QStringLiteral("#64748b");
        return stored;
    }
    // Must come before the grid rule below, so that a grid line colour with its own override is
    // not replaced by gridColor.
    if (theme() == u"custom" || colorOverrides().contains(role))
        return stored;
    // An override of gridColor reaches both line directions. If only gridColor is overridden, with
    // "#ff0000", horizontalGridColor resolves to "#ff0000" too, whatever is stored for it.
    if ((role == u"horizontalGridColor" || role == u"verticalGridColor") && colorOverrides().contains(u"gridColor"))
        return gridColor();
    return themeColor(role, dark).value_or(stored);
}

QString NativeChartAppearance::canvas(bool appDark) const
{
    // Version 1 uses its gradient under "custom" only; with another theme the canvas is the flat
    // background.
    if (gradient() && (appearanceVersion() == 2 || theme() == u"custom"))
        return resolvedColor(u"gradientTop", appDark);
    return resolvedColor(u"background", appDark);
}

QString NativeChartAppearance::ink(bool appDark) const
{
    return resolvedColor(u"textColor", appDark);
}

bool NativeChartAppearance::dark(bool appDark) const
{
    if (appearanceVersion() == 1) {
        if (theme() == u"custom") {
            const NativeChartColor c(background()); // alpha plays no part here
            // Exactly 128 counts as light. "#131722" has a luma of about 23 and is dark.
            return luma(c.red(), c.green(), c.blue()) < 128;
        }
        if (theme() == u"dark")
            return true;
        if (theme() == u"app")
            return appDark;
        return false;
    }
    // Matches the palette's own background, "#0f0f0f" or "#ffffff", so a translucent colour is
    // judged over the shade the theme would give.
    const double base = paletteDark(appDark) ? 0x0f : 0xff;
    auto luminance = [&](QStringView role) { return lumaOver(NativeChartColor(resolvedColor(role, appDark)), base); };
    const double top = gradient() ? luminance(u"gradientTop") : luminance(u"background");
    // Without a gradient both ends are equal and the mean is the background's luma. With one, a
    // black top and a white bottom average 127.5, which still counts as dark.
    const double bottom = gradient() ? luminance(u"backgroundBottom") : top;
    return (top + bottom) / 2 < 128;
}

NativeChartAppearance NativeChartAppearance::forRendering(bool appDark) const
{
    // Version 1 has no override rule that could fix its colours, so its themed roles stay to be
    // resolved with appDark by the caller.
    if (appearanceVersion() == 1)
        return *this;
    // Every paint and layout of a chart asks again for the appearance it shows, and each answer
    // goes through the JSON form and its checks: the last one made is kept (per thread, as
    // pictures of charts are also made in workers).
    struct Last {
        std::optional<NativeChartAppearance> from;
        bool appDark = false;
        std::optional<NativeChartAppearance> rendered;
    };
    // Holds one entry per thread, so charts with different appearances painted in turn replace
    // each other's result. Equal appearances share it, since the match is by value.
    thread_local Last last;
    if (last.from && last.appDark == appDark && *last.from == *this)
        return *last.rendered;
    QJsonObject object = toJson();
    QStringList roles = canvasColorRoles();
    for (const QString &role : roles)
        object.insert(role, resolvedColor(role, appDark));
    // Under "custom" the stored colours are final, so resolving a role of the result gives the
    // same colour for either value of appDark.
    object.insert(QStringLiteral("theme"), QStringLiteral("custom"));
    // Lists compare in order, so sorting lets the same set of overrides compare equal however it
    // was built.
    roles.sort();
    object.insert(QStringLiteral("colorOverrides"), QJsonArray::fromStringList(roles));
    NativeChartAppearance rendered = read(object, companyVisibility());
    // Stored only after read() has succeeded; if it throws, the previous entry stays valid.
    last = Last{*this, appDark, rendered};
    return rendered;
}

NativeChartAppearance NativeChartAppearance::referenceLight(const NativeCompanyVisibility &companyVisibility)
{
    Settings s;
    // No colours are set because the version 2 defaults already equal the light theme's values.
    s.theme = QStringLiteral("light");
    s.companyVisibility = companyVisibility;
    return NativeChartAppearance(std::move(s));
}

NativeChartAppearance NativeChartAppearance::referenceDark(const NativeCompanyVisibility &companyVisibility)
{
    Settings s;
    s.theme = QStringLiteral("dark");
    // These repeat the dark values of themeColor(). While the theme is "dark" the resolved colours
    // come from there; the stored ones show once the theme becomes "custom", so a change to one
    // place needs the other.
    s.background = QStringLiteral("#0f0f0f");
    s.backgroundBottom = QStringLiteral("#0f0f0f");
    s.gradientTop = QStringLiteral("#1f1f1f");
    s.gridColor = QStringLiteral("#f2f2f233");
    s.gridOpacity = 1;
    s.textColor = QStringLiteral("#b8b8b8");
    s.crosshairColor = QStringLiteral("#9c9c9c");
    s.scaleLinesColor = QStringLiteral("#f2f2f200");
    s.watermarkColor = QStringLiteral("#50535e4d");
    s.companyVisibility = companyVisibility;
    return NativeChartAppearance(std::move(s));
}

std::optional<QString> NativeChartAppearance::colorForEditing(QStringView setting, bool appDark) const
{
    const bool canvasRole = canvasColorRoles().contains(setting);
    if (!canvasRole && !candleColors().contains(setting) && setting != u"symbolLineColor")
        throw unknownSetting();
    if (setting == u"symbolLineColor")
        return symbolLineColor();
    // While matchWicks is on, the wick setting reports the candle's colour, so its own stored
    // value must not be shown.
    if (matchWicks() && setting == u"bullWickColor")
        return bullColor();
    if (matchWicks() && setting == u"bearWickColor")
        return bearColor();
    QString colour = canvasRole ? resolvedColor(setting, appDark) : *storedColor(setting);
    // Version 1 keeps the grid opacity apart from the colour. An opaque grid colour with
    // gridOpacity 0.16 is therefore shown at opacity 0.16.
    if (appearanceVersion() == 1 && isGridColor(setting)) {
        const NativeChartColor c(colour);
        colour = c.withOpacity(c.opacity() * gridOpacity());
    }
    return colour;
}

NativeChartAppearance NativeChartAppearance::withEditedColor(QStringView setting, const std::optional<QString> &colour,
                                                             bool appDark) const
{
    colorForEditing(setting, appDark); // refuses an unknown setting
    // After this test an empty colour can only belong to symbolLineColor, which is why the
    // gridColor branch below may dereference it.
    if (colour ? !NativeChartColor::valid(*colour) : setting != u"symbolLineColor")
        throw FormatError(QStringLiteral("Use a valid chart color."));
    QJsonObject object = toJson();
    QStringList overrides = colorOverrides();
    const bool v1 = appearanceVersion() == 1;

    if (v1 && theme() != u"custom"
        && (setting == u"background" || setting == u"backgroundBottom" || setting == u"gradientTop"
            || setting == u"textColor")) {
        // Freeze the themed colours so the roles not edited keep their look under "custom".
        for (const char16_t *role : {u"background", u"gradientTop", u"textColor"})
            object.insert(QString::fromUtf16(role), resolvedColor(QStringView(role), appDark));
        object.insert(QStringLiteral("theme"), QStringLiteral("custom"));
    }
    if (v1 && isGridColor(setting)) {
        // Fold the grid opacity into each grid colour so the ones not edited keep their look.
        for (const char16_t *role : {u"gridColor", u"horizontalGridColor", u"verticalGridColor"})
            object.insert(QString::fromUtf16(role), *colorForEditing(QStringView(role), appDark));
        // The opacity is now inside the colours; leaving 0.16 here would apply it a second time.
        object.insert(QStringLiteral("gridOpacity"), 1);
    }
    if (matchWicks() && (setting == u"bullWickColor" || setting == u"bearWickColor")) {
        // Both wicks get their visible colours before matching is switched off. Otherwise the one
        // not edited would jump back to its old stored colour.
        object.insert(QStringLiteral("bullWickColor"), bullColor());
        object.insert(QStringLiteral("bearWickColor"), bearColor());
        object.insert(QStringLiteral("matchWicks"), false);
    }
    // Version 1 does not fall back from the line colours to gridColor, so the edit is written to
    // all three, over the values folded in above.
    if (v1 && setting == u"gridColor") {
        object.insert(QStringLiteral("horizontalGridColor"), *colour);
        object.insert(QStringLiteral("verticalGridColor"), *colour);
    }
    // Has to follow the steps above, which may have written the old colour under this same key.
    object.insert(setting.toString(), colour ? QJsonValue(*colour) : QJsonValue(QJsonValue::Null));
    // Without this entry a version 2 theme other than "custom" would keep painting its own colour
    // over the edited one.
    if (canvasColorRoles().contains(setting) && !overrides.contains(setting))
        overrides.append(setting.toString());
    overrides.sort();
    object.insert(QStringLiteral("colorOverrides"), QJsonArray::fromStringList(overrides));
    try {
        // The edited object passes the same checks as a stored one, so a bad combination is
        // refused here and this appearance stays as it was.
        return read(object, companyVisibility());
    } catch (const FormatError &) {
        throw FormatError(QStringLiteral("Review chart appearance values."));
    }
}

} // namespace dez
