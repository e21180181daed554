#pragma once

#include <QString>
#include <QStringList>

namespace dez {

// The folder of packaged assets: the one set at start, else KELVARO_DEZ_ASSETS, else "assets"
// beside the program, else the build's assets folder.
QString dezAssetsDir();
void setDezAssetsDir(const QString &folder);
// A packaged asset by its name as the screens give it, "assets/…", or by its bare relative path.
QString dezAssetPath(const QString &name);

// Loads the text font and the two icon fonts into the application; gives the files that failed.
QStringList loadDezFonts();

} // namespace dez
