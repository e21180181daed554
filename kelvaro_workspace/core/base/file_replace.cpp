#include "kelvaro_workspace/core/base/file_replace.h"

#include <QFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace dez {

std::optional<QString> writeSideFile(const QString &side, const QByteArray &bytes)
{
    QFile file(side);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    bool written = file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file.handle()) == 0;
#endif
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(side);
        return reason;
    }
    return std::nullopt;
}

std::optional<QString> replaceFile(const QString &path, const QString &side, const QByteArray &bytes)
{
    if (std::optional<QString> reason = writeSideFile(side, bytes))
        return reason;
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(side).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        QFile::remove(side);
        return QString::fromStdString(error.message());
    }
    return std::nullopt;
}

} // namespace dez
