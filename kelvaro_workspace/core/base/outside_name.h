#pragma once

#include <QString>

namespace dez {

// Most bytes of a file name the file systems here take.
inline constexpr qsizetype kLongestFileNameBytes = 255;

// Text from another member or the server without the characters that are not seen yet change
// what is seen: bidirectional controls (a right-to-left override turns "fdp.exe" into "exe.pdf"),
// zero-width and other format characters, control characters, line and paragraph separators,
// invisible fillers and broken surrogates.
QString withoutInvisibles(const QString &text);

// A file name from outside as it is both shown and saved: its last path segment without
// invisible characters and without the characters a folder would read as its own, trimmed, at
// most 255 bytes of UTF-8 with its extension kept when shortened; `fallback` in front of a name
// that is empty or would be hidden (a leading dot).
QString outsideFileName(const QString &name, const QString &fallback = QStringLiteral("attachment"));

} // namespace dez
