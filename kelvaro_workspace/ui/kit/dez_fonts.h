#pragma once

#include <QStringList>

namespace dez {

// Loads the text font and the two icon fonts into the application; gives the files that failed.
QStringList loadDezFonts();

} // namespace dez
