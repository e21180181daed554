/*
 * Replaces a file by writing a side file, flushing it and renaming it over the target. replaceFile
 * does all of this on the calling thread and returns a reason on failure; replaceFileOffThread
 * hands the writing and flushing to a worker, renames in between and throws StateError instead.
 * The flush of the folder goes through one replaceable function shared by the process, with the
 * real flush used when that function is empty.
 */
#include "kelvaro_workspace/core/base/file_replace.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace dez {

namespace {

bool flushFolderNow(const QString &folder)
{
#ifdef Q_OS_UNIX
    // O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor
    // out of programs started meanwhile.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
#else
    Q_UNUSED(folder);
    return true;
#endif
}

FolderFlush &folderFlush()
{
    static FolderFlush flush;
    return flush;
}

} // namespace

void setFolderFlush(FolderFlush flush)
{
    folderFlush() = std::move(flush);
}

namespace {

const QString kFolderNotFlushed = QStringLiteral("The folder could not be flushed to the disk.");

bool flushFolderHolding(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const FolderFlush &flush = folderFlush();
    return flush ? flush(folder) : flushFolderNow(folder);
}

} // namespace

std::optional<QString> writeSideFile(const QString &side, const QByteArray &bytes)
{
    QFile file(side);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    // A short write counts as a failure. flush() hands QFile's own buffer to the system first, as
    // fsync only reaches what the system already holds.
    bool written = file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file.handle()) == 0;
#endif
    // Read before close(), which can change the file's error state.
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(side);
        return reason;
    }
    return std::nullopt;
}

std::optional<QString> replaceFile(const QString &path, const QString &side, const QByteArray &bytes, Replace how)
{
    if (std::optional<QString> reason = writeSideFile(side, bytes))
        return reason;
    std::error_code error;
    // std::filesystem::rename replaces an existing target, whereas QFile::rename refuses one.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(side).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        QFile::remove(side);
        return QString::fromStdString(error.message());
    }
    // The rename is already done here, so this reason means that the new bytes are in place but
    // not known to last.
    if (how == Replace::Durable && !flushFolderHolding(path))
        return kFolderNotFlushed;
    return std::nullopt;
}

namespace {

// Removes the side file on whichever way the coroutine ends: an early return, a throw or the
// normal end.
struct SideFile {
    QString path;
    ~SideFile() { QFile::remove(path); } // after the rename there is nothing left to remove
};

std::optional<QString> makeSideFile(QString side, std::function<QByteArray()> bytes)
{
    return writeSideFile(side, bytes());
}

} // namespace

// The parameters are taken by value because the coroutine's frame must hold them across each
// co_await, when the caller's own objects may be gone.
QCoro::Task<> replaceFileOffThread(QString path, std::function<QByteArray()> bytes, std::function<bool()> isCurrent,
                                   std::shared_ptr<qint64> sequence, Replace how)
{
    if (!isCurrent())
        co_return;
    // The number rises with each write, so two writes to one path in the same millisecond still
    // get different side files if they share the sequence.
    const QString side = path + u'.' + QString::number(deviceNowMillis() * 1000) + u'.'
        + QString::number((*sequence)++) + QStringLiteral(".tmp");
    SideFile cleanup{side};
    std::optional<QString> reason;
    bool written = false;
    if (QThreadPool::globalInstance()->maxThreadCount() > 0) {
        QFuture<std::optional<QString>> future = QtConcurrent::run(makeSideFile, side, bytes);
        co_await future;
        // A future that ended without a result, as a cancelled one can, has nothing to read;
        // `written` then stays false and the work is done on this thread.
        if (future.isValid() && future.resultCount() > 0) {
            reason = future.result();
            written = true;
        }
    }
    if (!written)
        reason = makeSideFile(side, bytes); // no worker to be had
    if (reason)
        throw StateError(*reason);
    // Asked again because a newer write may have taken over during the wait; returning here drops
    // the side file and leaves the target alone.
    if (!isCurrent())
        co_return;
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(side).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw StateError(QString::fromStdString(error.message()));
    if (how != Replace::Durable)
        co_return;
    // The flush can take a while: in a worker too.
    bool flushed = false;
    // Tells a flush that failed in the worker from one that never ran; only the latter is tried
    // again on this thread.
    bool ran = false;
    if (QThreadPool::globalInstance()->maxThreadCount() > 0) {
        QFuture<bool> future = QtConcurrent::run(flushFolderHolding, path);
        co_await future;
        if (future.isValid() && future.resultCount() > 0) {
            flushed = future.result();
            ran = true;
        }
    }
    if (!ran)
        flushed = flushFolderHolding(path);
    if (!flushed)
        throw StateError(kFolderNotFlushed);
}

} // namespace dez
