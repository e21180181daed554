/*
 * Finds the folder of packaged assets, turns asset names into paths in it and loads the fonts from
 * there. The folder is looked up at each call, so setDezAssetsDir has to run before loadDezFonts
 * to affect it.
 */
#include "kelvaro_workspace/ui/kit/dez_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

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
        // Asking for the fonts folder passes over an unrelated "assets" folder.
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
    g_assetsDir = folder;
}

QString dezAssetPath(const QString &name)
{
    QString relative = name;
    if (relative.startsWith(QStringLiteral("assets/")))
        relative = relative.mid(7);
    return QDir(dezAssetsDir()).filePath(relative);
}

QStringList loadDezFonts()
{
    static const char *const files[] = {
        "fonts/Roboto-Regular.ttf", "fonts/Roboto-Medium.ttf", "fonts/Roboto-Bold.ttf",
        "fonts/lucide.ttf", "fonts/material-icons.woff2",
    };
    QStringList failed;
    for (const char *file : files) {
        const QString path = dezAssetPath(QString::fromLatin1(file));
        // A failed font gives -1; the loop goes on, so the others still load.
        if (QFontDatabase::addApplicationFont(path) < 0)
            failed << path;
    }
    return failed;
}

} // namespace dez
