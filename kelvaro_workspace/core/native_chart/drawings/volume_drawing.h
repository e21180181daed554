/*
 * Defines the settings value of the volume drawings from one macro list, which is expanded once
 * into the members of the open Settings struct and once into the getters of the checked class.
 * Callers edit a Settings freely, then pass it to NativeVolumeDrawingSettings, whose constructor
 * fills the fallback colours and refuses bad values. From there the getters hand out what was
 * stored, and toJson() and read() carry it to JSON and back. Adding a setting to the list gives it
 * a member, a getter and its JSON handling, but its range test has to be written by hand in
 * valid().
 */
#pragma once

#include "kelvaro_workspace/core/native_chart/model/chart_json.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// Every setting of the volume drawings, in the order of its JSON object after "schema":
// X(kind, name, default, fallback). FallbackColor settings given as none take the fallback
// setting's colour; Opt settings may stay none (the drawing's own style applies then).
#define DEZ_NATIVE_VOLUME_DRAWING_SETTINGS(X)                                                                          \
    X(Flag, showProfile, true, )                                                                                       \
    X(Flag, showValues, false, )                                                                                       \
    X(Number, valuesFontSize, 10.0, )                                                                                  \
    X(Text, valuesColor, "#787b86", )                                                                                  \
    X(FallbackColor, valueUpColor, "#26c6da", upColor)                                                                 \
    X(FallbackColor, valueDownColor, "#ec407a", downColor)                                                             \
    X(FallbackColor, boxColor, "#26c6da", upColor)                                                                     \
    X(OptNumber, boxOpacity, 0.05, )                                                                                   \
    X(OptNumber, pocLineWidth, 2.0, )                                                                                  \
    X(OptText, pocLineStyle, "solid", )                                                                                \
    X(FallbackColor, vahColor, "#2962ff", valueAreaColor)                                                              \
    X(OptNumber, vahLineWidth, 1.0, )                                                                                  \
    X(OptText, vahLineStyle, "dashed", )                                                                               \
    X(FallbackColor, valColor, "#2962ff", valueAreaColor)                                                              \
    X(OptNumber, valLineWidth, 1.0, )                                                                                  \
    X(OptText, valLineStyle, "dashed", )                                                                               \
    X(Int, rows, 24, )                                                                                                 \
    X(Text, rowLayout, "rows", )                                                                                       \
    X(Int, ticksPerRow, 1, )                                                                                           \
    X(Number, priceIncrement, 0.01, )                                                                                  \
    X(Number, valueAreaPercent, 70.0, )                                                                                \
    X(Text, volumeDisplay, "upDown", )                                                                                 \
    X(Text, placement, "right", )                                                                                      \
    X(Number, widthPercent, 30.0, )                                                                                    \
    X(Number, opacity, 0.5, )                                                                                          \
    X(Number, valueAreaOpacity, 0.75, )                                                                                \
    X(Text, upColor, "#26c6da", )                                                                                      \
    X(Text, downColor, "#ec407a", )                                                                                    \
    X(Text, pocColor, "#000000", )                                                                                     \
    X(Text, valueAreaColor, "#2962ff", )                                                                               \
    X(Flag, showPoc, true, )                                                                                           \
    X(Flag, showVah, false, )                                                                                          \
    X(Flag, showVal, false, )                                                                                          \
    X(Text, source, "hlc3", )                                                                                          \
    X(Text, bandsMode, "stdev", )                                                                                      \
    X(FlagList, bandEnabled, (QList<bool>{true, false, false}), )                                                      \
    X(NumberList, bandMultipliers, (QList<double>{1.0, 2.0, 3.0}), )                                                   \
    X(TextList, bandColors, (QStringList{QStringLiteral("#4caf50"), QStringLiteral("#808000"), QStringLiteral("#00897b")}), ) \
    X(Number, bandOpacity, 0.05, )

// Expanded inside Settings, these turn each row of the list into a data member with its default.
// Default member initialisers are what make a plain Settings{} hold the complete defaults.
#define DEZ_VOLUME_INPUT_Flag(name, def) bool name = def;
#define DEZ_VOLUME_INPUT_Number(name, def) double name = def;
#define DEZ_VOLUME_INPUT_Int(name, def) int name = def;
// The default is pasted into QStringLiteral, so a Text, FallbackColor or OptText row must give a
// string literal and not an expression.
#define DEZ_VOLUME_INPUT_Text(name, def) QString name = QStringLiteral(def);
// Optional so that a caller can reset it to ask for the fallback colour. The default is a real
// colour, so the fallback applies only after a reset or when the value read was none.
#define DEZ_VOLUME_INPUT_FallbackColor(name, def) std::optional<QString> name = QStringLiteral(def);
#define DEZ_VOLUME_INPUT_OptNumber(name, def) std::optional<double> name = def;
#define DEZ_VOLUME_INPUT_OptText(name, def) std::optional<QString> name = QStringLiteral(def);
// List defaults stand in parentheses in the setting table, because the preprocessor would
// otherwise split them into several arguments at the commas between their elements.
#define DEZ_VOLUME_INPUT_FlagList(name, def) QList<bool> name = def;
#define DEZ_VOLUME_INPUT_NumberList(name, def) QList<double> name = def;
#define DEZ_VOLUME_INPUT_TextList(name, def) QStringList name = def;
// Picks the member macro by pasting the kind onto the prefix, so a new kind needs a macro here,
// one among the getters, and one each for filling and reading in the source file.
#define DEZ_VOLUME_INPUT(kind, name, def, fallback) DEZ_VOLUME_INPUT_##kind(name, def)

// Expanded inside the class, these give each setting a getter of the same name. Numbers, flags and
// optional numbers are returned by value.
#define DEZ_VOLUME_GET_Flag(name) bool name() const { return m_settings.name; }
#define DEZ_VOLUME_GET_Number(name) double name() const { return m_settings.name; }
#define DEZ_VOLUME_GET_Int(name) int name() const { return m_settings.name; }
// Text is returned by reference into the settings object, so the reference must not outlive that
// object.
#define DEZ_VOLUME_GET_Text(name) const QString &name() const { return m_settings.name; }
// Returns a plain colour although the member is optional. The dereference relies on the
// constructor having filled every fallback colour before storing, so callers need no test for
// none.
#define DEZ_VOLUME_GET_FallbackColor(name) const QString &name() const { return *m_settings.name; }
// None is passed on to the caller, who has to choose a substitute, as the projection does for the
// box opacity with the drawing's own fill opacity.
#define DEZ_VOLUME_GET_OptNumber(name) std::optional<double> name() const { return m_settings.name; }
#define DEZ_VOLUME_GET_OptText(name) const std::optional<QString> &name() const { return m_settings.name; }
#define DEZ_VOLUME_GET_FlagList(name) const QList<bool> &name() const { return m_settings.name; }
#define DEZ_VOLUME_GET_NumberList(name) const QList<double> &name() const { return m_settings.name; }
#define DEZ_VOLUME_GET_TextList(name) const QStringList &name() const { return m_settings.name; }
// Takes the default and fallback columns to fit the four-column list, but uses neither.
#define DEZ_VOLUME_GET(kind, name, def, fallback) DEZ_VOLUME_GET_##kind(name)

// "#" and exactly six hexadecimal digits, either case: the colours of drawings.
bool isNativeDrawingColor(const QString &text);

// The settings of the anchored VWAP and the two volume profile drawings; every drawing holds
// one, and only those three tools write it. An immutable, fully checked value.
class NativeVolumeDrawingSettings {
public:
    // The open, unchecked form: members may be changed in any order and may hold bad values until
    // the constructor looks at them. For example, widthPercent can be set to 0.5 here, and the
    // refusal comes when the checked value is built from it.
    struct Settings {
        DEZ_NATIVE_VOLUME_DRAWING_SETTINGS(DEZ_VOLUME_INPUT)
        friend bool operator==(const Settings &, const Settings &) = default;
    };

    // Passes the default Settings through the checking constructor, so the defaults in the list
    // must themselves satisfy valid(); one out of range would make even this constructor throw.
    NativeVolumeDrawingSettings(); // the defaults
    // Throws NativeChartArgumentError "Invalid bounded volume drawing settings".
    explicit NativeVolumeDrawingSettings(Settings settings);
    // Null gives the defaults; throws FormatError "Invalid volume drawing settings".
    static NativeVolumeDrawingSettings read(const QJsonValue &value);

    NativeJsonObject toJson() const; // "schema" first, then every setting in order

    // Inside the class each name is a getter function, while the data member of the same name
    // lives in Settings, so the two do not clash.
    DEZ_NATIVE_VOLUME_DRAWING_SETTINGS(DEZ_VOLUME_GET)
    const Settings &settings() const { return m_settings; }

    // Compares the settings after filling. A value built with vahColor reset equals one built with
    // the value-area colour given there outright, since both store the same colour.
    friend bool operator==(const NativeVolumeDrawingSettings &, const NativeVolumeDrawingSettings &) = default;

private:
    // Written by the constructor and by no other member function, so the filled colours, the
    // three-entry lists and the ranges hold for the getters without further tests.
    Settings m_settings;
};

#undef DEZ_VOLUME_GET
#undef DEZ_VOLUME_GET_Flag
#undef DEZ_VOLUME_GET_Number
#undef DEZ_VOLUME_GET_Int
#undef DEZ_VOLUME_GET_Text
#undef DEZ_VOLUME_GET_FallbackColor
#undef DEZ_VOLUME_GET_OptNumber
#undef DEZ_VOLUME_GET_OptText
#undef DEZ_VOLUME_GET_FlagList
#undef DEZ_VOLUME_GET_NumberList
#undef DEZ_VOLUME_GET_TextList

} // namespace dez
