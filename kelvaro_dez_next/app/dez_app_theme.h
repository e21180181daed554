#pragma once

#include "kelvaro_workspace/ui/kit/dez_theme.h"

class QWidget;

namespace dez {

// The application's own theme, light: the scheme seeded from the brand blue, a transparent page
// background so that the backdrop shows through every page, and the application's text fields,
// buttons and dividers. It lies under every page; the screens that follow the workspace's light or
// dark setting (or, like the start-up splash, the system's) install their own theme over it.
const DezTheme &dezAppTheme();
// The control styles of that theme.
QString dezAppStyleSheet();
void installDezAppTheme(QWidget *host);

} // namespace dez
