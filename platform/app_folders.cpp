#include "platform/app_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace dez {

namespace {
QString g_support;
QString g_temporary;

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}
} // namespace

QString AppFolders::support()
{
    if (!g_support.isEmpty())
        return ensured(g_support);
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString AppFolders::temporary()
{
    if (!g_temporary.isEmpty())
        return ensured(g_temporary);
    return ensured(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(QStringLiteral("kelvaro-dez")));
}

void AppFolders::setOverride(const QString &support, const QString &temporary)
{
    g_support = support;
    g_temporary = temporary;
}

} // namespace dez
