#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace dez {

// Writes the bytes to the side file, flushes them to the disk and moves them over the file, so the
// file always holds either the old or the new bytes. On failure the side file is removed and the
// reason is given; none means the file was replaced.
std::optional<QString> replaceFile(const QString &path, const QString &side, const QByteArray &bytes);

// The first half of replaceFile: writes the side file completely and flushes it to the disk. On
// failure the side file is removed and the reason is given.
std::optional<QString> writeSideFile(const QString &side, const QByteArray &bytes);

} // namespace dez
