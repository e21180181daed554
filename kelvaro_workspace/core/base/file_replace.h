#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

// How far a replace goes. The new bytes reach the disk in any case; a durable replace also flushes
// the folder after the rename, so that after a power cut the folder names the new file and not the
// one of the step before. For files that guard money and sends.
enum class Replace { Contents, Durable };

// Flushes a folder's entries to the disk; false when it cannot. Tests put their own in its place
// (an empty one puts the real flush back).
using FolderFlush = std::function<bool(const QString &folder)>;
void setFolderFlush(FolderFlush flush);

// Writes the bytes to the side file, flushes them to the disk and moves them over the file, so the
// file always holds either the old or the new bytes. On failure the side file is removed and the
// reason is given; none means the file was replaced.
std::optional<QString> replaceFile(const QString &path, const QString &side, const QByteArray &bytes,
                                   Replace how = Replace::Contents);

// The first half of replaceFile: writes the side file completely and flushes it to the disk. On
// failure the side file is removed and the reason is given.
std::optional<QString> writeSideFile(const QString &side, const QByteArray &bytes);

// replaceFile as one step of a write chain, for files large enough to hold up the UI thread: the
// bytes are made and the side file written and flushed in a worker, then moved over the file.
// `isCurrent` is asked before the side file is made and before the rename; a write no longer
// current leaves the file as it was. `bytes` runs in the worker and may only read the values it
// holds. The side file takes the next number of `sequence`. Throws StateError with the reason.
QCoro::Task<> replaceFileOffThread(QString path, std::function<QByteArray()> bytes, std::function<bool()> isCurrent,
                                   std::shared_ptr<qint64> sequence, Replace how = Replace::Contents);

} // namespace dez
