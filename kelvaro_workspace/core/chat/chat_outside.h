#pragma once

#include <QByteArray>
#include <QString>

namespace dez {

// How many of a file's first bytes chatOpenableKind reads.
inline constexpr qsizetype kChatOpenableHead = 16;

// The kinds of received file that are opened with the system's program: the documents and media
// the chat itself shows, by the last extension of the name (in any case), and only when the
// file's first bytes carry that kind's signature where the kind has one. Gives the extension the
// opened copy is named with (lower case), or empty for anything else: programs, scripts, links,
// desktop entries, names without an extension and files whose bytes are not what their name says
// are only ever saved, never handed to the system to open.
QString chatOpenableKind(const QString &name, const QByteArray &head);

// The last segment of an attachment's name with nothing that could lead out of a folder, hide
// the file or disguise its kind, at most 255 bytes (see outsideFileName); "attachment" where
// nothing is left.
QString chatSafeFileName(const QString &name);

// Runs in a worker. For a downloaded file of an openable kind, a copy under the attachment's own
// name (its extension made the kind's) in a folder beside it, so the system picks the program for
// that kind; empty when the kind is not openable or the copy failed. The copy lives in the
// download cache's folder and goes with its prune and cap.
QString chatOpenableCopy(const QString &cached, const QString &name);

// Runs in a worker. Copies the downloaded file to the path the member chose, through a side file,
// without leave to run; whether it is there.
bool chatSaveCopy(const QString &cached, const QString &target);

} // namespace dez
