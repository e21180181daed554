#pragma once

#include <QImage>

class QWidget;

namespace dez {

// What lies beneath a widget inside its window: every ancestor's own painting and every widget
// stacked below it, drawn without the widget and what is above it. The margin grows the picture
// on every side, so a blur of it has no dark seams at the widget's edges.
QImage captureBehind(QWidget *widget, int margin = 0);

} // namespace dez
