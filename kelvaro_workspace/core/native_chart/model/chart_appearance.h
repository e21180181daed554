/*
 * Holds a chart's complete style as a value whose fields and getters are both generated from one
 * table of settings, so a new row gains storage, access and comparison together. Data enters as a
 * Settings or as JSON, is checked once, and is then only read. Stored colours are not yet the
 * painted ones: resolvedColor() weighs theme, overrides and the application's dark mode, and
 * canvas(), ink(), dark() and forRendering() build on it. Editing produces a new appearance by way
 * of the JSON form. Company visibility travels beside that form, since the appearance's JSON
 * leaves it out.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// The display switches of the company overlays, kept with every chart appearance.
struct NativeCompanyVisibility {
    // With nothing stored only priorDay and eventHorizon are on. The same values apply wherever a
    // caller leaves out the companyVisibility argument, because its default is an empty
    // initialiser.
    bool structure = false;
    bool sessions = false;
    bool priorDay = true;
    bool eventHorizon = true;
    bool openingGaps = false;

    // Null gives the defaults; an object of known flags overlays them; anything else throws FormatError.
    static NativeCompanyVisibility read(const QJsonValue &value);
    // The flags need a JSON form of their own, as NativeChartAppearance::toJson() does not write
    // them.
    QJsonObject toJson() const;
    static const QStringList &jsonKeys();
    // Settings has a defaulted comparison that includes this struct, so two appearances that
    // differ in a single flag here count as different.
    friend bool operator==(const NativeCompanyVisibility &, const NativeCompanyVisibility &) = default;
};

// Every stored setting of a chart appearance, in the order of its JSON object:
// X(kind, name, default, legacy). Derived settings take their value from others when not given.
#define DEZ_NATIVE_CHART_APPEARANCE_SETTINGS(X)                                                                        \
    X(Int, appearanceVersion, 2, 1)                                                                                    \
    X(List, colorOverrides, , )                                                                                        \
    X(Text, theme, "app", "app")                                                                                       \
    X(Text, background, "#ffffff", "#ffffff")                                                                          \
    X(Text, backgroundBottom, "#ffffff", "#f1f5fa")                                                                    \
    X(DerivedText, gradientTop, , )                                                                                    \
    X(Flag, gradient, false, false)                                                                                    \
    X(Text, grid, "both", "both")                                                                                      \
    X(Text, gridColor, "#2e2e2e33", "#94a3b8")                                                                         \
    X(Number, gridOpacity, 1.0, 0.16)                                                                                  \
    X(Text, textColor, "#0f0f0f", "#64748b")                                                                           \
    X(Number, textSize, 12.0, 10.0)                                                                                    \
    X(Text, bullColor, "#089981", "#26a69a")                                                                           \
    X(Text, bearColor, "#f23645", "#ef5350")                                                                           \
    X(Text, wickColor, "#64748b", "#64748b")                                                                           \
    X(Text, borderColor, "#64748b", "#64748b")                                                                         \
    X(DerivedText, bullWickColor, , )                                                                                  \
    X(DerivedText, bearWickColor, , )                                                                                  \
    X(DerivedText, bullBorderColor, , )                                                                                \
    X(DerivedText, bearBorderColor, , )                                                                                \
    X(Flag, showBodies, true, true)                                                                                    \
    X(Flag, colorByPreviousClose, false, false)                                                                        \
    X(Flag, showWicks, true, true)                                                                                     \
    X(Flag, matchWicks, false, true)                                                                                   \
    X(Flag, showBorders, true, false)                                                                                  \
    X(Flag, crosshair, true, true)                                                                                     \
    X(Text, crosshairColor, "#9c9c9c", "#8b8fa3")                                                                      \
    X(Flag, lastPriceLine, true, true)                                                                                 \
    X(Flag, showInstrumentLogo, true, false)                                                                           \
    X(Flag, showTitle, true, true)                                                                                     \
    X(Text, titleFormat, "name", "symbol")                                                                             \
    X(Flag, showChartValues, true, false)                                                                              \
    X(Flag, showBarChangeValues, true, false)                                                                          \
    X(Flag, showVolume, false, false)                                                                                  \
    X(Flag, showIndicatorTitles, true, true)                                                                           \
    X(Flag, showIndicatorInputs, true, false)                                                                          \
    X(Flag, showIndicatorValues, true, false)                                                                          \
    X(Flag, showIndicatorBackground, true, false)                                                                      \
    X(Text, scaleModesVisibility, "hover", "never")                                                                    \
    X(Flag, lockPriceToBarRatio, false, false)                                                                         \
    X(OptNumber, priceToBarRatio, , )                                                                                  \
    X(Text, scalePlacement, "auto", "right")                                                                           \
    X(Flag, noOverlappingLabels, true, false)                                                                          \
    X(Flag, plusButton, false, false)                                                                                  \
    X(Flag, countdown, false, true)                                                                                    \
    X(Flag, showSymbolName, false, false)                                                                              \
    X(DerivedFlag, showSymbolValue, , )                                                                                \
    X(Flag, showIndicatorScaleNames, false, false)                                                                     \
    X(Flag, showIndicatorScaleValues, true, false)                                                                     \
    X(Flag, showHighLowValues, false, false)                                                                           \
    X(Flag, showHighLowLines, false, false)                                                                            \
    X(OptText, symbolLineColor, , )                                                                                    \
    X(Number, symbolLineWidth, 1.0, 0.7)                                                                               \
    X(Text, symbolValueMode, "scale", "scale")                                                                         \
    X(Flag, dayOfWeekLabels, true, false)                                                                              \
    X(Text, timeHours, "24", "24")                                                                                     \
    X(Text, dateFormat, "dayMonthShortYear", "legacy")                                                                 \
    X(Text, timezone, "Asia/Phnom_Penh", "Asia/Phnom_Penh")                                                            \
    X(Text, pricePrecision, "default", "default")                                                                      \
    X(Text, symbolSession, "regular", "regular")                                                                       \
    X(Text, priceScaleMode, "regular", "regular")                                                                      \
    X(Flag, invertScale, false, false)                                                                                 \
    X(Flag, saveLeftEdgeOnIntervalChange, false, false)                                                                \
    X(DerivedText, horizontalGridColor, , )                                                                            \
    X(DerivedText, verticalGridColor, , )                                                                              \
    X(Text, horizontalGridStyle, "dotted", "solid")                                                                    \
    X(Text, verticalGridStyle, "dotted", "solid")                                                                      \
    X(Number, horizontalGridWidth, 1.0, 0.6)                                                                           \
    X(Number, verticalGridWidth, 1.0, 0.6)                                                                             \
    X(Flag, sessionBreaks, false, false)                                                                               \
    X(Text, sessionBreakColor, "#4985e7", "#4985e7")                                                                   \
    X(Text, sessionBreakStyle, "dashed", "dashed")                                                                     \
    X(Number, sessionBreakWidth, 1.0, 1.0)                                                                             \
    X(Text, crosshairStyle, "dashed", "solid")                                                                         \
    X(Number, crosshairWidth, 1.0, 0.7)                                                                                \
    X(Text, scaleLinesColor, "#2e2e2e00", "#2e2e2e00")                                                                 \
    X(Text, navigationButtonsVisibility, "hover", "never")                                                             \
    X(Text, paneButtonsVisibility, "hover", "never")                                                                   \
    X(Number, marginTop, 0.1, 3.0 / 31)                                                                                \
    X(Number, marginBottom, 0.08, 3.0 / 31)                                                                            \
    X(Text, rightMarginMode, "bars", "bars")                                                                           \
    X(Number, rightMargin, 10.0, 18.0)                                                                                 \
    X(Flag, watermarkTicker, false, false)                                                                             \
    X(Flag, watermarkInterval, false, false)                                                                           \
    X(Flag, watermarkDescription, false, false)                                                                        \
    X(Text, watermarkColor, "#50535e33", "#50535e33")                                                                  \
    X(Text, wheel, "zoom", "zoom")

// One macro per kind declares the matching field of Settings, with the default column as its
// initialiser. A new kind in the table needs a macro here and another among the getters, or the
// expansion does not compile.
#define DEZ_APPEARANCE_INPUT_Int(name, def) int name = def;
// The table leaves the default blank for a list, so def is ignored and the list starts empty.
#define DEZ_APPEARANCE_INPUT_List(name, def) QStringList name;
// QStringLiteral accepts only a string literal, so the table must hold one and not a constant or a
// call. The row for wheel, for example, becomes QString wheel = QStringLiteral("zoom");
#define DEZ_APPEARANCE_INPUT_Text(name, def) QString name = QStringLiteral(def);
#define DEZ_APPEARANCE_INPUT_Flag(name, def) bool name = def;
// Keep a decimal point in table values that are divided: 3.0 / 31 is about 0.097, while 3 / 31
// would be integer division and give 0 before it ever became a double.
#define DEZ_APPEARANCE_INPUT_Number(name, def) double name = def;
// Here an empty optional is a lasting state that the getter passes on to callers, unlike the
// derived kinds, where it only means that the value was not given.
#define DEZ_APPEARANCE_INPUT_OptNumber(name, def) std::optional<double> name;
#define DEZ_APPEARANCE_INPUT_OptText(name, def) std::optional<QString> name;
// Empty means not given, which differs from a given empty string. The constructor needs that
// difference to know which colours it has to compute.
#define DEZ_APPEARANCE_INPUT_DerivedText(name, def) std::optional<QString> name;
// There are three states: not given, given as false, and given as true. Testing the optional
// itself tells only whether a value is present, so the flag must be read through the dereferenced
// value.
#define DEZ_APPEARANCE_INPUT_DerivedFlag(name, def) std::optional<bool> name;
// Pastes the kind onto the prefix to pick the field macro. The legacy column is dropped, so a
// Settings built in code starts from the version 2 defaults.
#define DEZ_APPEARANCE_INPUT(kind, name, def, legacy) DEZ_APPEARANCE_INPUT_##kind(name, def)

// The getters mirror the field macros kind by kind. Small values are returned by copy, strings and
// lists by reference.
#define DEZ_APPEARANCE_GET_Int(name) int name() const { return m_settings.name; }
// The reference lives only as long as the appearance does. Binding it to a getter of a temporary,
// as in const QString &c = a.forRendering(true).background(), leaves it dangling; copy the string
// or keep the appearance in a variable.
#define DEZ_APPEARANCE_GET_List(name) const QStringList &name() const { return m_settings.name; }
#define DEZ_APPEARANCE_GET_Text(name) const QString &name() const { return m_settings.name; }
#define DEZ_APPEARANCE_GET_Flag(name) bool name() const { return m_settings.name; }
#define DEZ_APPEARANCE_GET_Number(name) double name() const { return m_settings.name; }
#define DEZ_APPEARANCE_GET_OptNumber(name) std::optional<double> name() const { return m_settings.name; }
#define DEZ_APPEARANCE_GET_OptText(name) const std::optional<QString> &name() const { return m_settings.name; }
// Dereferences without a test, which is undefined for an empty optional. It relies on the
// constructors having filled in each derived setting before an appearance can be used.
#define DEZ_APPEARANCE_GET_DerivedText(name) const QString &name() const { return *m_settings.name; }
// The same precondition holds here, and the caller gets a plain bool instead of the three-state
// field.
#define DEZ_APPEARANCE_GET_DerivedFlag(name) bool name() const { return *m_settings.name; }
#define DEZ_APPEARANCE_GET(kind, name, def, legacy) DEZ_APPEARANCE_GET_##kind(name)

// Every style setting of one chart: an immutable, fully checked value. Edits go through
// toJson(), a change of keys, and read() again, so no edited appearance skips the checks.
class NativeChartAppearance {
public:
    // Any subset of the settings; those not given take their defaults, derived ones are computed
    // (by the given version, or 2).
    struct Settings {
        // Expands to one field per table row, in table order. Callers can set just the fields they
        // care about, as referenceLight() does with theme, and leave the rest at their
        // initialisers.
        DEZ_NATIVE_CHART_APPEARANCE_SETTINGS(DEZ_APPEARANCE_INPUT)
        NativeCompanyVisibility companyVisibility;
        // Compares field by field, derived optionals included, so a Settings with a derived value
        // left empty is not equal to one with the same value filled in. Numbers are compared
        // exactly, without a tolerance.
        friend bool operator==(const Settings &, const Settings &) = default;
    };

    // Differs from read() of a null value: that one gives the legacy look, this one the current
    // defaults.
    NativeChartAppearance(); // the default appearance (version 2)
    // Takes its argument by value so a caller that is done with it can move it in. Being explicit,
    // it keeps a Settings from turning into a checked appearance, and perhaps throwing, unnoticed
    // in a call.
    explicit NativeChartAppearance(Settings settings); // throws FormatError
    // The visibility is a separate argument because it is not part of the look that the version
    // decides.
    static NativeChartAppearance legacy(const NativeCompanyVisibility &companyVisibility = {});
    // Null gives the legacy appearance; throws FormatError for anything it cannot accept whole.
    static NativeChartAppearance read(const QJsonValue &value, const NativeCompanyVisibility &companyVisibility = {});

    // The 87 keys (without the company visibility); jsonKeys() gives their fixed order.
    QJsonObject toJson() const;
    static const QStringList &jsonKeys();

    // These return what is stored, not what is painted. With theme "dark", no overrides and the
    // other settings at their defaults, background() is "#ffffff" while
    // resolvedColor(u"background", false) is "#0f0f0f". Painting code should therefore ask for the
    // resolved colour or work on the result of forRendering().
    DEZ_NATIVE_CHART_APPEARANCE_SETTINGS(DEZ_APPEARANCE_GET)
    const NativeCompanyVisibility &companyVisibility() const { return m_settings.companyVisibility; }
    // All settings, derived ones filled in.
    const Settings &settings() const { return m_settings; }

    // Colour roles and themes.
    static const QStringList &canvasColorRoles();
    // Accepts only the names in canvasColorRoles(); candle colours do not follow the theme and are
    // refused. appDark has an effect only while theme() is neither "dark" nor "light".
    QString resolvedColor(QStringView role, bool appDark) const; // throws FormatError
    // A single colour standing for the whole canvas, even where a gradient is painted.
    QString canvas(bool appDark) const;
    QString ink(bool appDark) const;
    // Answers for the appearance as shown, which can differ from appDark: a fixed theme or an
    // overridden background may be light inside a dark application.
    bool dark(bool appDark) const;
    // For version 2 the result has its canvas colours fixed, so it suits painting but not storing:
    // once saved, the chart would no longer follow the application's theme.
    NativeChartAppearance forRendering(bool appDark) const;
    // Fixes theme to "dark", so the result looks the same in either application mode.
    static NativeChartAppearance referenceDark(const NativeCompanyVisibility &companyVisibility = {});
    static NativeChartAppearance referenceLight(const NativeCompanyVisibility &companyVisibility = {});
    // What the colour editor shows (none for an unset symbolLineColor); throws FormatError.
    std::optional<QString> colorForEditing(QStringView setting, bool appDark) const;
    // Leaves this appearance untouched and returns the edited one. An empty colour is accepted for
    // symbolLineColor alone, where it clears the setting. appDark matters because some edits first
    // fix the colours that are visible at that moment.
    NativeChartAppearance withEditedColor(QStringView setting, const std::optional<QString> &colour,
                                          bool appDark) const; // throws FormatError

    // Equality covers each setting and the company visibility. The cache in forRendering() depends
    // on this: a setting left out of the comparison could change and still get the old rendering
    // back.
    friend bool operator==(const NativeChartAppearance &, const NativeChartAppearance &) = default;

private:
    // Finds a colour setting by name, without theme or override rules. Empty means that the name
    // is not in its table, as with symbolLineColor, not that the colour is unset.
    std::optional<QString> storedColor(QStringView role) const;
    // Chooses the palette by theme alone; dark() is the one that looks at the colours themselves.
    bool paletteDark(bool appDark) const;
    // Not const, so that whole appearances can be assigned, as the cache in forRendering() does.
    // The member functions are const and leave it unchanged.
    Settings m_settings;
};

#undef DEZ_APPEARANCE_GET
#undef DEZ_APPEARANCE_GET_Int
#undef DEZ_APPEARANCE_GET_List
#undef DEZ_APPEARANCE_GET_Text
#undef DEZ_APPEARANCE_GET_Flag
#undef DEZ_APPEARANCE_GET_Number
#undef DEZ_APPEARANCE_GET_OptNumber
#undef DEZ_APPEARANCE_GET_OptText
#undef DEZ_APPEARANCE_GET_DerivedText
#undef DEZ_APPEARANCE_GET_DerivedFlag

} // namespace dez
