#pragma once

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QColor>
#include <QJsonValue>
#include <QString>

class QCheckBox;
class QPushButton;
class QWidget;

namespace dez {

class DezText;

// Small pieces the Tressane screens share.
namespace tressane_view {

// A number or text of an answer as it stands: a number in its shortest decimal form.
QString plain(const QJsonValue &value);
// The shortest decimal form that reads back as the same number, with at least one decimal.
QString real(double value);
// A number with a fixed count of decimals, without grouping.
QString fixed(double value, int decimals);
// A small grey label above its value in semibold.
QWidget *fact(const QString &label, const QString &value, QWidget *parent);
DezText *text(const QString &value, TextRole role, QWidget *parent, const QString &name = {});
// A button with a material glyph; filled or outlined by its object's look.
QPushButton *button(const QString &label, char32_t glyph, const QString &name, QWidget *parent);
QCheckBox *checkBox(const QString &label, const QString &name, QWidget *parent);
// The given content inside a rounded panel of the colour.
QWidget *card(QColor colour, QWidget *parent, const QString &name = {});
// The thin bar shown while a request runs.
QWidget *progressLine(QWidget *parent);
// A modal dialog with the title, the text and one "Close" button; it goes when closed.
void closeDialog(QWidget *parent, const QString &name, const QString &title, const QString &text);

inline constexpr char32_t kPowerGlyph = 0xE8AC;   // material "power_settings_new"
inline constexpr char32_t kCheckGlyph = 0xE5CA;   // material "check"
inline constexpr char32_t kPlayGlyph = 0xE037;    // material "play_arrow"
inline constexpr char32_t kPauseGlyph = 0xE034;   // material "pause"
inline constexpr char32_t kRefreshGlyph = 0xE5D5; // material "refresh"
inline constexpr char32_t kSaveGlyph = 0xE161;    // material "save"
inline constexpr char32_t kForwardGlyph = 0xE5C8; // material "arrow_forward"
inline constexpr char32_t kChartGlyph = 0xE6E1;   // material "show_chart"
inline constexpr char32_t kAutomationGlyph = 0xE97A; // material "account_tree"
inline constexpr char32_t kTouchGlyph = 0xE913;      // material "touch_app"
inline constexpr char32_t kBoltGlyph = 0xEA0B;       // material "bolt"
inline constexpr QRgb kGreen = 0xFF12A998;
inline constexpr QRgb kErrorColour = 0xFFA03448;

} // namespace tressane_view
} // namespace dez
