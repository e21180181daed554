#pragma once

#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/material_scheme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>

class QWidget;

namespace dez {

// The accent colours that screens name; dezTone gives their dark forms.
namespace tone {
inline constexpr quint32 accentBlue = 0xFF2864ED;
inline constexpr quint32 gainGreen = 0xFF087D74;
inline constexpr quint32 lossRed = 0xFFC3465B;
inline constexpr quint32 violet = 0xFF8157C8;
inline constexpr quint32 orange = 0xFFC4610C;
inline constexpr quint32 pink = 0xFFC03A78;
} // namespace tone

inline QColor argb(quint32 value) { return QColor::fromRgba(value); }
// The colour at a fraction of its own alpha (Flutter's withOpacity on an opaque colour).
QColor withOpacity(QColor colour, double opacity);
// Linear mix of two colours, t = 0 gives a, 1 gives b.
QColor mixColours(QColor a, QColor b, double t);

enum class DezDensity { desktop, wide, phone };

enum class TextRole {
    headlineLarge, headlineMedium, headlineSmall, titleLarge, titleMedium, titleSmall,
    bodyLarge, bodyMedium, bodySmall, labelLarge, labelSmall,
};

// Size and weight are logical pixels and CSS weights; line height is a multiple of the size,
// 0 for the font's own.
struct TextStyle {
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 0;
    bool muted = false;

    QFont font() const;
    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// Sets a size in logical pixels, fractional ones included.
void setLogicalPixelSize(QFont &font, double size);

// Family names of the fonts the workspace loads at start.
QString textFontFamily();
QString lucideFamily();
QString materialIconsFamily();
QFont lucideFont(double pixelSize);
// The style-sheet declarations of the Lucide font: a widget with a style sheet of its own takes its
// font from the sheet, and the application's sheet names the text font for every widget.
QString lucideFontRule(double pixelSize);
QString materialIconsFontRule(double pixelSize);
QFont materialIconsFont(double pixelSize);

// The workspace theme of one brightness and density.
struct DezTheme {
    bool dark = false;
    DezDensity density = DezDensity::desktop;
    DezPlatform platform = DezPlatform::windows;
    bool platformGiven = false;

    MaterialScheme scheme{};          // seed scheme with the workspace's own roles set
    QColor pageBackground;
    double controlRadius = 8;
    int headlineWeight = 500;
    int titleWeight = 500;

    bool phone() const { return density == DezDensity::phone; }
    // The platform the theme reports: the one it was given, else the running one.
    DezPlatform reportedPlatform() const { return platformGiven ? platform : runningPlatform(); }
    QColor primary() const { return argb(scheme.primary); }
    QColor surface() const { return argb(scheme.surface); }
    QColor textColour() const { return argb(scheme.onSurface); }
    QColor mutedColour() const { return argb(scheme.onSurfaceVariant); }
    QColor outlineColour() const { return argb(scheme.outlineVariant); }

    TextStyle text(TextRole role) const;
    QColor colourOf(const TextStyle &style) const { return style.muted ? mutedColour() : textColour(); }

    // What a widget subtree needs to look themed: its palette and the style of the standard controls.
    QPalette palette() const;
    QString styleSheet() const;
};

// The rules every themed subtree's style sheet carries for its scroll areas. Under a style sheet
// Qt hands a widget the application's palette, not its parent's, so a viewport or a scroll area's
// content filling its own background painted Qt's default grey: they are see-through instead, and
// a page shows the ground its host paints. Content that paints a ground of its own sets the
// property dezGround to "own".
QString scrollGroundRules();

// The cached theme: equal arguments (and the same layout predicates) give the same object.
const DezTheme &dezTheme(bool dark, bool desktop = false, std::optional<DezPlatform> platform = std::nullopt);

// The theme in force at a widget: the nearest one installed on it or an ancestor, else the light one.
const DezTheme &dezThemeOf(const QWidget *widget);
// The nearest widget from `widget` up that has a theme installed; none when none has.
const QWidget *dezThemeHostOf(const QWidget *widget);
// Installs a theme on a subtree (palette, control styles, and what dezThemeOf finds).
void installDezTheme(QWidget *host, const DezTheme &theme);

// The dark form of a named accent in a dark theme; every other colour unchanged.
QColor dezTone(bool dark, QColor colour);
QColor dezTone(const QWidget *context, QColor colour);

} // namespace dez
