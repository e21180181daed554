#pragma once

#include <QString>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace dez {

// The button looks the theme draws. A screen takes one through here, never through a property of
// its own that no rule of the theme reads.
enum class KitButtonLook {
    filled,   // accent blue with white text
    tonal,    // the filled shape in the secondary container
    outlined, // a border in the outline variant, primary text
    text,     // primary text alone
    segment,  // one part of a segmented choice
    chip,     // a small choice or action standing on its own, in a row of them
};
// Every look above: the theme has a rule for each.
inline constexpr KitButtonLook kKitButtonLooks[] = {KitButtonLook::filled, KitButtonLook::tonal, KitButtonLook::outlined,
                                                    KitButtonLook::text, KitButtonLook::segment, KitButtonLook::chip};

QPushButton *kitButton(const QString &text, KitButtonLook look, QWidget *parent = nullptr);
// Gives a button made elsewhere one of the looks; styled again at once when it is already polished.
void setKitButtonLook(QAbstractButton *button, KitButtonLook look);

} // namespace dez
