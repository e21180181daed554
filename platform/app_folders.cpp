#include "platform/app_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace dez {

const QString AppFolderFailure::kTemporary = QStringLiteral("The temporary folder could not be made.");

namespace {
QString g_support;
QString g_temporary;

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

// The support folder holds the member's journals, views and layouts: made for this user alone. A
// link is left as it is.
QString ensuredPrivate(const QString &path)
{
    ensured(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) != 0)
        ::chmod(name.constData(), 0700);
    return path;
}

// A real folder (no link) of this user that no one else may enter.
bool privateFolder(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString privateTemporary()
{
    // The user's own cache folder: a fixed name in the shared /tmp could be made first by another user.
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("temporary"));
    QDir().mkpath(path);
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid())
        ::chmod(QFile::encodeName(path).constData(), 0700);
    if (privateFolder(path))
        return path;
    // Not ours to use: a folder of a name no one can guess, made for this run alone.
    static const QString fallback = [] {
        QByteArray pattern = QFile::encodeName(QDir::temp().filePath(QStringLiteral("kelvaro-dez-XXXXXX")));
        const char *made = ::mkdtemp(pattern.data());
        return made ? QFile::decodeName(made) : QString();
    }();
    return fallback;
}
} // namespace

QString AppFolders::support()
{
    if (!g_support.isEmpty())
        return ensured(g_support);
    return ensuredPrivate(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString AppFolders::temporary()
{
    const QString path = g_temporary.isEmpty() ? privateTemporary() : g_temporary;
    if (path.isEmpty() || !QDir().mkpath(path))
        throw AppFolderFailure(AppFolderFailure::kTemporary);
    return path;
}

void AppFolders::setOverride(const QString &support, const QString &temporary)
{
    g_support = support;
    g_temporary = temporary;
}

} // namespace dez
