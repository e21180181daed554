/*
 * Turns a few flags into a finished theme, keeps one theme per combination, and finds the theme in
 * force for a widget. dezTheme builds or fetches the theme; installDezTheme records a host widget
 * for it and gives that host the palette and style sheet. From then on dezThemeOf climbs from a
 * widget to the nearest recorded host, and falls back to a light theme when there is none. The
 * host table and the theme cache are shared by all callers without a lock, so they are for the GUI
 * thread; the font cache is kept per thread.
 */
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include "kelvaro_workspace/ui/kit/kit_shadow.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

// Lets the theme pointer travel in a QVariant for installDezTheme. The macro has to stand outside
// any namespace and before the first use of the type.
Q_DECLARE_METATYPE(const dez::DezTheme *)

namespace dez {

namespace {

// Written by installDezTheme; the lookups below go through themeHosts and do not read it.
const char kThemeProperty[] = "dezTheme";

// The widgets a theme was installed on. Every text asks for its theme at each measure and paint,
// and a property read on each widget up the chain cost more than the text's own work.
QHash<const QWidget *, const DezTheme *> &themeHosts()
{
    // The keys are bare addresses and own nothing. An entry left behind after its widget died
    // could match a new widget at the same address, so installDezTheme ties its removal to the
    // widget's destruction.
    static QHash<const QWidget *, const DezTheme *> hosts;
    return hosts;
}

// Everything a built theme depends on. An absent platform is stored as windows, just like a given
// windows, so platformGiven is what keeps those two themes apart. A new input to buildTheme has to
// join tie() as well, or two different themes would share one cache entry.
struct ThemeKey {
    bool dark;
    bool desktop;
    DezPlatform platform;
    bool platformGiven;
    bool phone;
    auto tie() const { return std::tie(dark, desktop, platform, platformGiven, phone); }
    bool operator<(const ThemeKey &other) const { return tie() < other.tie(); }
};

// Built themes live for the whole run, so references handed out stay valid.
std::map<ThemeKey, std::unique_ptr<DezTheme>> &themeCache()
{
    static std::map<ThemeKey, std::unique_ptr<DezTheme>> cache;
    return cache;
}

// Gives the rgba() form used in style sheets, not hex digits: opaque 0xFFF6F8FF becomes
// rgba(246,248,255,1.000). Alpha is written with a decimal point in every locale, so the sheet
// parses the same everywhere.
QString hex(QColor c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

std::unique_ptr<DezTheme> buildTheme(bool dark, DezDensity density, std::optional<DezPlatform> platform)
{
    auto t = std::make_unique<DezTheme>();
    const bool phone = density == DezDensity::phone;
    t->dark = dark;
    t->density = density;
    t->platformGiven = platform.has_value();
    t->platform = platform.value_or(DezPlatform::windows);
    // Desktop gets 8, wide 10 and phone 14; styleSheet uses this for buttons, fields and list
    // tiles, while chips and menus have radii of their own.
    t->controlRadius = density == DezDensity::desktop ? 8 : density == DezDensity::wide ? 10 : 14;
    t->headlineWeight = phone ? 700 : 500;
    t->titleWeight = phone ? 600 : 500;

    // The seed scheme fills every role first and the lines below replace some of them. Roles not
    // replaced here, such as secondaryContainer and onPrimary, reach the palette and the style
    // sheet as generated.
    MaterialScheme s = materialSchemeFromSeed(dark);
    s.primary = dark ? 0xFF8DB5FF : 0xFF2864ED;
    s.secondary = dark ? 0xFF68CABC : 0xFF087D74;
    s.tertiary = dark ? 0xFFBCA2EE : 0xFF8157C8;
    s.surface = dark ? (phone ? 0xFF171A21 : 0xFF131519) : 0xFFFFFFFF;
    s.onSurface = dark ? 0xFFD1D4DC : 0xFF131722;
    s.onSurfaceVariant = dark ? 0xFF8A8F9C : 0xFF6A6D78;
    s.outlineVariant = dark ? (phone ? 0xFF262A36 : 0xFF2A2E39) : (phone ? 0xFFE6E9F1 : 0xFFE0E3EB);
    t->scheme = s;
    // On phones the page differs from the surface, so panels stand out by their fill (dark:
    // 0xFF0C0E13 under 0xFF171A21). At the other densities both are the same colour, and outlines
    // do the separating.
    t->pageBackground = argb(dark ? (phone ? 0xFF0C0E13 : 0xFF131519) : (phone ? 0xFFF2F4F9 : 0xFFFFFFFF));
    return t;
}

} // namespace

// Scales the alpha the colour already has instead of replacing it: 0.5 on a colour at half alpha
// gives a quarter. Opacity outside 0 to 1 is clamped.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(std::clamp(opacity, 0.0, 1.0) * colour.alphaF());
    return colour;
}

QColor mixColours(QColor a, QColor b, double t)
{
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

void setLogicalPixelSize(QFont &font, double size)
{
    if (size == std::floor(size) && size >= 1) {
        font.setPixelSize(int(size));
        return;
    }
    // Pixel sizes are whole numbers; a fractional size goes through points at the screen's density.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A point is 1/72 inch, so 13.5 px at 96 dpi becomes 13.5 * 72 / 96 = 10.125 pt. Without a
    // screen, 96 stands in.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(size * 72.0 / dpi);
}

QFont TextStyle::font() const
{
    // One font per style, shared: a font made afresh finds its engine again on every measure,
    // which was a good part of building a screen of texts.
    const bool whole = size == std::floor(size) && size >= 1;
    // Only a fractional size depends on the screen, so a whole one is keyed with dpi 0 and shares
    // one entry across densities. A fractional one carries its dpi, so a change of density makes a
    // new font instead of returning one sized for the old screen.
    const QScreen *screen = whole ? nullptr : QGuiApplication::primaryScreen();
    const double dpi = whole ? 0 : screen ? screen->logicalDotsPerInchY() : 96.0;
    thread_local std::map<std::tuple<double, int, double, double>, QFont> made;
    // Line height and the muted flag are left out because they do not alter the font; anything new
    // that does must be added to this key.
    const auto key = std::make_tuple(size, weight, letterSpacing, dpi);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    QFont f(textFontFamily());
    setLogicalPixelSize(f, size);
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setStyleStrategy(QFont::PreferAntialias);
    // At 256 entries the whole map is dropped and fills again, which bounds it when sizes vary
    // freely. Fonts are returned by value, so those already handed out are unaffected.
    if (made.size() >= 256)
        made.clear();
    made.emplace(key, f);
    return f;
}

QString textFontFamily() { return QStringLiteral("Roboto"); }
// Icon fonts are asked for by name, in QFont and in style sheet rules alike, so this must equal
// the family name inside the font itself; otherwise Qt substitutes another family and the code
// points show the wrong glyphs or none.
QString lucideFamily() { return QStringLiteral("lucide"); }
QString materialIconsFamily() { return QStringLiteral("Material Icons"); }

QFont lucideFont(double pixelSize)
{
    QFont f(lucideFamily());
    setLogicalPixelSize(f, pixelSize);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Declarations without a selector, for a widget's own style sheet. The theme's sheet sets a font
// family on QWidget, and a sheet wins over setFont, so an icon font set only in code would lose
// its family under a themed host.
QString lucideFontRule(double pixelSize)
{
    return QStringLiteral("font-family:\"%1\";font-size:%2px;").arg(lucideFamily()).arg(pixelSize);
}

QString materialIconsFontRule(double pixelSize)
{
    return QStringLiteral("font-family:\"%1\";font-size:%2px;").arg(materialIconsFamily()).arg(pixelSize);
}

QFont materialIconsFont(double pixelSize)
{
    QFont f(materialIconsFamily());
    setLogicalPixelSize(f, pixelSize);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// The values are positional: size, weight, letter spacing, line height, muted; those left out take
// TextStyle's defaults. Headline roles and titleLarge share headlineWeight, so titleLarge is 700
// on phones and 500 elsewhere.
TextStyle DezTheme::text(TextRole role) const
{
    switch (role) {
    case TextRole::headlineLarge: return {32, headlineWeight, -1.0};
    case TextRole::headlineMedium: return {26, headlineWeight, -0.8};
    case TextRole::headlineSmall: return {22, headlineWeight, -0.6};
    case TextRole::titleLarge: return {20, headlineWeight, -0.5};
    case TextRole::titleMedium: return {16, titleWeight};
    case TextRole::titleSmall: return {13, 500};
    case TextRole::bodyLarge: return {14, 400, 0, 1.65};
    case TextRole::bodyMedium: return {13, 400, 0, 1.65, true};
    case TextRole::bodySmall: return {11, 400, 0, 1.65, true};
    case TextRole::labelLarge: return {12, 500};
    // The line height of 0 is spelled out only to reach the muted flag after it.
    case TextRole::labelSmall: return {10, 400, 0.5, 0, true};
    }
    // Reached only by a value outside the listed roles. With no default case in the switch, the
    // compiler can warn when a role is added and not handled.
    return {};
}

QPalette DezTheme::palette() const
{
    QPalette p;
    const QColor text = textColour();
    p.setColor(QPalette::Window, pageBackground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, surface());
    p.setColor(QPalette::AlternateBase, argb(scheme.surfaceContainerLow));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, surface());
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, primary());
    p.setColor(QPalette::HighlightedText, argb(scheme.onPrimary));
    p.setColor(QPalette::PlaceholderText, mutedColour());
    p.setColor(QPalette::ToolTipBase, argb(scheme.inverseSurface));
    p.setColor(QPalette::ToolTipText, argb(scheme.inverseOnSurface));
    p.setColor(QPalette::Link, primary());
    p.setColor(QPalette::Mid, outlineColour());
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, withOpacity(text, 0.38));
    p.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(text, 0.38));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, withOpacity(text, 0.38));
    return p;
}

// Builds the sheet for a host and everything below it. Buttons, menus and dividers are picked by
// dynamic properties such as dezButton; Qt does not reapply a sheet when such a property changes
// later, so it should be set before the widget is polished, or the widget polished again.
QString DezTheme::styleSheet() const
{
    const int r = int(controlRadius);
    const QString outline = hex(outlineColour());
    const QString surfaceHex = hex(surface());
    const QString textHex = hex(textColour());
    const QString mutedHex = hex(mutedColour());
    const QString primaryHex = hex(primary());
    const int filledHeight = density == DezDensity::desktop ? 40 : density == DezDensity::wide ? 44 : 46;
    const int outlinedHeight = density == DezDensity::desktop ? 40 : 44;
    const QString family = textFontFamily();
    QString css;
    css += QStringLiteral("QWidget { font-family: \"%1\"; }\n").arg(family);
    // Each arg() call fills the lowest-numbered placeholders left, and a call with several strings
    // fills that many at once. The calls must therefore follow the numbers: here radius, height,
    // font size and weight are %1 to %4, and the last call fills %5 and %6.
    css += QStringLiteral(
               "QPushButton[dezButton=\"filled\"] { background: #2864ED; color: white; border: none; "
               "border-radius: %1px; min-width: 48px; min-height: %2px; padding: 0 16px; font-size: %3px; font-weight: %4; }\n"
               "QPushButton[dezButton=\"filled\"]:disabled { background: %5; color: %6; }\n")
               .arg(r).arg(filledHeight).arg(phone() ? 13 : 12).arg(titleWeight)
               .arg(hex(withOpacity(textColour(), 0.12)), hex(withOpacity(textColour(), 0.38)));
    // Tonal: the filled shape in the secondary container, for a second action beside a field.
    css += QStringLiteral(
               "QPushButton[dezButton=\"tonal\"] { background: %5; color: %6; border: none; "
               "border-radius: %1px; min-width: 48px; min-height: %2px; padding: 0 16px; font-size: %3px; font-weight: %4; }\n"
               "QPushButton[dezButton=\"tonal\"]:disabled { background: %7; color: %8; }\n")
               .arg(r).arg(filledHeight).arg(phone() ? 13 : 12).arg(titleWeight)
               .arg(hex(argb(scheme.secondaryContainer)), hex(argb(scheme.onSecondaryContainer)),
                    hex(withOpacity(textColour(), 0.12)), hex(withOpacity(textColour(), 0.38)));
    // min-height measures the content without the border, so 2 px come off for the top and bottom
    // lines: 38 + 2 gives the same 40 px as a filled desktop button. The segment rule reaches 40
    // the same way with its fixed 38.
    css += QStringLiteral(
               "QPushButton[dezButton=\"outlined\"] { background: transparent; color: %1; border: 1px solid %2; "
               "border-radius: %3px; min-width: 48px; min-height: %4px; padding: 0 14px; font-size: 12px; font-weight: 500; }\n")
               .arg(primaryHex, outline).arg(r).arg(outlinedHeight - 2);
    css += QStringLiteral(
               "QPushButton[dezButton=\"text\"] { background: transparent; color: %1; border: none; "
               "border-radius: %2px; min-width: 44px; min-height: 44px; padding: 0 10px; font-size: 12px; font-weight: 500; }\n")
               .arg(primaryHex).arg(r);
    css += QStringLiteral(
               "QPushButton[dezButton=\"segment\"] { background: transparent; color: %1; border: 1px solid %2; "
               "border-radius: %3px; min-width: 44px; min-height: 38px; padding: 0 10px; font-size: 11px; font-weight: 500; }\n"
               "QPushButton[dezButton=\"segment\"]:checked { background: %4; color: %5; }\n")
               .arg(textHex, outline).arg(r).arg(hex(withOpacity(primary(), 0.12)), primaryHex);
    // Chips: a small choice or action of its own, faintly filled, capsule-shaped on phones.
    css += QStringLiteral(
               "QPushButton[dezButton=\"chip\"] { background: %1; color: %2; border: 1px solid %3; "
               "border-radius: %4px; padding: 6px 12px; font-size: 11px; }\n")
               .arg(hex(withOpacity(primary(), 0.025)), mutedHex, outline)
               .arg(phone() ? 14 : 6);
    css += QStringLiteral("QPushButton:hover[dezButton=\"outlined\"], QPushButton:hover[dezButton=\"text\"] { background: %1; }\n")
               .arg(hex(withOpacity(primary(), 0.06)));
    // Without this a button that cannot be pressed keeps the text colour of one that can.
    css += QStringLiteral("QPushButton[dezButton=\"outlined\"]:disabled, QPushButton[dezButton=\"text\"]:disabled, "
                          "QPushButton[dezButton=\"chip\"]:disabled { color: %1; }\n")
               .arg(hex(withOpacity(textColour(), 0.38)));
    // Menus leave clear room around their panel, where the kit paints the menu shadow; rows of 32 px,
    // or 48 px for a tall menu, and dividers 16 px high.
    // Where windows do not blend, the menu is opaque and the window system's own shadow stands in.
    const QMargins room = kitWindowsBlend() ? kitMenuShadow().room() : QMargins();
    // Style sheet margins run top, right, bottom, left, unlike the QMargins constructor, hence the
    // order of the last four values. A separator takes 7 + 1 + 8 = 16 px.
    css += QStringLiteral(
               "QMenu { background: %1; border: 1px solid %2; border-radius: 12px; padding: 6px 0; font-size: 12px; color: %3; "
               "margin: %5px %6px %7px %8px; }\n"
               "QMenu::item { min-height: 32px; padding: 0 16px; }\n"
               "QMenu[dezMenu=\"tall\"]::item { min-height: 48px; }\n"
               "QMenu::item:selected { background: %4; }\n"
               "QMenu::separator { height: 1px; background: %2; margin: 7px 0 8px 0; }\n")
               .arg(surfaceHex, outline, textHex, hex(withOpacity(primary(), 0.08)))
               .arg(room.top()).arg(room.right()).arg(room.bottom()).arg(room.left());
    // Focus changes only the border's colour, not its width, so a field keeps its size when it
    // gains focus.
    css += QStringLiteral(
               "QLineEdit, QPlainTextEdit, QTextEdit { background: %1; border: 1px solid %2; border-radius: %3px; "
               "padding: 13px; color: %4; font-size: 13px; }\n"
               "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: %5; }\n")
               .arg(dark ? hex(withOpacity(QColor(Qt::white), 0.05)) : hex(argb(0xFFF6F8FF)), outline).arg(r)
               .arg(textHex, primaryHex);
    // List tiles: a selected tile is tinted with the primary colour, not filled with it.
    css += QStringLiteral(
               "QListWidget { background: %1; color: %2; font-size: 13px; font-weight: 500; border: none; outline: none; }\n"
               "QListWidget::item { border-radius: %3px; padding: 0 8px; min-height: 36px; color: %2; }\n"
               "QListWidget::item:selected { background: %4; color: %5; }\n")
               .arg(surfaceHex, textHex).arg(r).arg(hex(withOpacity(primary(), 0.045)), primaryHex);
    css += QStringLiteral("QFrame[dezDivider=\"true\"] { background: %1; border: none; max-height: 1px; min-height: 1px; }\n")
               .arg(outline);
    css += QStringLiteral(
               "QHeaderView::section { background: transparent; color: %1; font-size: 10px; letter-spacing: 1px; "
               "border: none; border-bottom: 1px solid %2; padding: 0 12px; }\n"
               "QTableView { font-size: 12px; gridline-color: %2; border: none; }\n")
               .arg(mutedHex, outline);
    css += QStringLiteral("QToolTip { font-size: 12px; }\n");
    css += scrollGroundRules();
    // Other densities add no scroll bar rules. Here a 10 px bar less 1 px margin on each side
    // leaves an 8 px thumb, which a 4 px radius gives fully round ends; the zero-sized line
    // controls remove the arrow buttons.
    if (density == DezDensity::desktop) {
        // Desktop density keeps scroll-bar thumbs visible at all times.
        css += QStringLiteral(
                   "QScrollBar:vertical { width: 10px; background: transparent; margin: 0; }\n"
                   "QScrollBar:horizontal { height: 10px; background: transparent; margin: 0; }\n"
                   "QScrollBar::handle { background: %1; border-radius: 4px; min-height: 24px; min-width: 24px; margin: 1px; }\n"
                   "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                   "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
                   .arg(hex(withOpacity(textColour(), 0.28)));
    }
    return css;
}

// qt_scrollarea_viewport is the object name Qt gives the viewport. The child selectors reach only
// the content widget directly inside it, so deeper widgets keep their backgrounds. The dezGround
// rule wins over the one before it because its attribute makes it more specific.
QString scrollGroundRules()
{
    // A rule with a background on the scroll area turns its viewport's own fill off.
    return QStringLiteral("QScrollArea { background: transparent; }\n"
                          "QScrollArea > #qt_scrollarea_viewport > QWidget { background: transparent; }\n"
                          "QScrollArea > #qt_scrollarea_viewport > QWidget[dezGround=\"own\"] { background: none; }\n");
}

const DezTheme &dezTheme(bool dark, bool desktop, std::optional<DezPlatform> platform)
{
    // Desktop density is asked for by the caller; without it, nativeDesktop() decides between wide
    // (true) and phone (false). The same arguments can thus mean two themes, which is why phone is
    // part of the key.
    const bool phone = !desktop && !nativeDesktop();
    const ThemeKey key{dark, desktop, platform.value_or(DezPlatform::windows), platform.has_value(), phone};
    auto &cache = themeCache();
    auto found = cache.find(key);
    if (found == cache.end()) {
        const DezDensity density = desktop ? DezDensity::desktop : phone ? DezDensity::phone : DezDensity::wide;
        found = cache.emplace(key, buildTheme(dark, density, platform)).first;
    }
    return *found->second;
}

// Starts at the widget itself and takes the nearest host, so a theme installed deeper overrides
// one further out. parentWidget() also crosses window borders, so a dialog with a parent finds
// that parent's theme. Null comes back for a null widget or when no host is on the way up.
const QWidget *dezThemeHostOf(const QWidget *widget)
{
    const auto &hosts = themeHosts();
    if (!hosts.isEmpty()) {
        for (const QWidget *w = widget; w; w = w->parentWidget()) {
            if (hosts.contains(w))
                return w;
        }
    }
    return nullptr;
}

const DezTheme &dezThemeOf(const QWidget *widget)
{
    if (const QWidget *host = dezThemeHostOf(widget))
        return *themeHosts().value(host);
    return dezTheme(false);
}

// Keeps the theme's address, not a copy, so the theme must outlive the host; those from dezTheme
// do. Calling again on the same host switches its theme.
void installDezTheme(QWidget *host, const DezTheme &theme)
{
    host->setProperty(kThemeProperty, QVariant::fromValue(&theme));
    auto &hosts = themeHosts();
    // Connected only on the first install, so switching themes does not pile up handlers.
    // destroyed is emitted when the widget part is already gone, so the handler uses the pointer
    // only as a key.
    if (!hosts.contains(host))
        QObject::connect(host, &QObject::destroyed, [host] { themeHosts().remove(host); });
    // Recorded before the palette and the sheet are set, since those send change events at once,
    // and a widget that asks for its theme while handling one must already find the new theme.
    hosts.insert(host, &theme);
    host->setPalette(theme.palette());
    host->setStyleSheet(theme.styleSheet());
    installKitMenuShadows();
}

QColor dezTone(bool dark, QColor colour)
{
    if (!dark)
        return colour;
    // Matched on the exact value, alpha included: a colour made translucent beforehand is not
    // found and comes back as it was, so tone first and apply withOpacity after. The blue, green
    // and violet results equal the dark primary, secondary and tertiary in buildTheme and should
    // change with them.
    static const QHash<QRgb, QRgb> darkForms{
        {tone::accentBlue, 0xFF8DB5FF}, {tone::gainGreen, 0xFF68CABC}, {tone::lossRed, 0xFFFF94A5},
        {tone::violet, 0xFFBCA2EE},     {tone::orange, 0xFFF0A35C},    {tone::pink, 0xFFF28FB8},
    };
    const auto found = darkForms.constFind(colour.rgba());
    return found == darkForms.constEnd() ? colour : QColor::fromRgba(found.value());
}

// A context that is null or has no host counts as light, so the colour comes back unchanged.
QColor dezTone(const QWidget *context, QColor colour)
{
    return dezTone(dezThemeOf(context).dark, colour);
}

} // namespace dez
