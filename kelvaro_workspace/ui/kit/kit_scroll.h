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

// Puts what was just placed in a column or a scroll area on screen laid out. Qt shows a widget
// that a shown parent's layout adopts only on a queued call, and each such show lays the column
// out in its old box, before the scroll area around it has grown: a paint in between finds the
// new widgets missing or squeezed. `placed` is the new widget or the column that took new widgets
// (a rebuild's body, a scroll area's widget). Every widget in it that waits for that show (hidden,
// though not on purpose, in its parent's layout) is shown now, and while its window is shown the
// layouts from `placed` up to the window, the scroll areas between and inside included, run
// before the call returns, so the next paint finds every new widget at its size hint. A screen
// calls it once at the end of a rebuild; calling it again changes nothing. A screen that places
// several parts in turn may disable a layout above them meanwhile: the call then only shows, and
// lays out when it is called again after the layout is enabled.
void kitShowPlaced(QWidget *placed);

} // namespace dez

class QLayout;

namespace dez {

// A layout's height at a width: its height for width when it has one, else its size hint's.
int layoutHeightForWidth(const QLayout *layout, int width);

} // namespace dez
