#pragma once

class QScrollArea;
class QWidget;

namespace dez {

// A frameless scroll area that lets what lies behind it show through.
QScrollArea *transparentScrollArea(QWidget *content, QWidget *parent = nullptr);

// A frameless scroll area whose content stands centred, no wider than maxWidth.
QScrollArea *centredScrollArea(QWidget *content, int maxWidth);

} // namespace dez

namespace dez {

// A widget made without a parent starts hidden and is shown by its new layout only once the event
// loop runs; until then layouts above it measure it as empty. Adopted children are shown at once
// (unless someone hid them on purpose), so the first measurement is already right.
void showAdopted(QWidget *child);

} // namespace dez

class QLayout;

namespace dez {

// A layout's height at a width: its height for width when it has one, else its size hint's.
int layoutHeightForWidth(const QLayout *layout, int width);

} // namespace dez
