#pragma once

#include <QString>

namespace dez {

// The folder of packaged assets: the one set at start, else KELVARO_DEZ_ASSETS, else "assets"
// beside the program, else the build's assets folder.
QString dezAssetsDir();
void setDezAssetsDir(const QString &folder);
// A packaged asset by its name as the screens give it, "assets/…", or by its bare relative path.
QString dezAssetPath(const QString &name);

} // namespace dez
