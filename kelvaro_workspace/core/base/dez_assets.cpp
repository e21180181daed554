/*
 * Finds the assets folder by trying a set folder, the environment, a folder beside the program and
 * a fallback, in that order.
 */
#include "kelvaro_workspace/core/base/dez_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace dez {

namespace {

QString g_assetsDir;

} // namespace

QString dezAssetsDir()
{
    if (!g_assetsDir.isEmpty())
        return g_assetsDir;
    const QString fromEnvironment = qEnvironmentVariable("KELVARO_DEZ_ASSETS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // applicationDirPath needs an application object, so this step is skipped before one exists.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
        if (QFileInfo(beside + QStringLiteral("/fonts")).isDir())
            return beside;
    }
#ifdef DEZ_BUILD_ASSETS_DIR
    return QStringLiteral(DEZ_BUILD_ASSETS_DIR);
#else
    return QStringLiteral("assets");
#endif
}

void setDezAssetsDir(const QString &folder)
{
    // An empty folder brings back the search.
    g_assetsDir = folder;
}

QString dezAssetPath(const QString &name)
{
    // Names work with or without the prefix: `assets/fonts/x` becomes `fonts/x`.
    QString relative = name;
    if (relative.startsWith(QStringLiteral("assets/")))
        relative = relative.mid(7);
    return QDir(dezAssetsDir()).filePath(relative);
}

} // namespace dez
