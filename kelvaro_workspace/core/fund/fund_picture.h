#pragma once

#include "kelvaro_workspace/core/base/shared_task.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace dez {

// A stored fund picture as the server gives it: the bytes and "image/png" or "image/jpeg".
struct FundStoredPicture {
    QByteArray bytes;
    QString mime;

    bool png() const { return mime == u"image/png"; }
};

// The pending read of a stored picture, shared by every view that shows it; none when it could
// not be read.
using FundPictureRead = SharedTask<std::optional<FundStoredPicture>>;

// A transfer screenshot or bank QR ready to upload: a small JPEG without metadata.
struct FundPicture {
    QByteArray bytes;

    // Standard base64 with padding, the form every fund picture is sent in.
    QString base64() const { return QString::fromLatin1(bytes.toBase64()); }
};

namespace fund_picture {
inline constexpr qint64 kMostBytes = 560000;
inline constexpr int kLongestSide = 2000;
inline constexpr int kShortestSide = 16;
// Pictures whose header names more pixels than this are refused before they are decoded: a
// small file can name a huge picture.
inline constexpr qint64 kMostPixels = 50'000'000;
} // namespace fund_picture

// The preparation itself, in the caller's thread: upright, flattened on white, at most 2000 px on
// the longer side and 560000 bytes of JPEG. Throws FormatError "Not a picture." for bytes that give
// no usable picture, and StateError for a picture too large to open.
FundPicture prepareFundPictureNow(const QByteArray &bytes);
// The same in a background worker; the failures are the same.
QCoro::Task<FundPicture> prepareFundPicture(QByteArray bytes);

} // namespace dez
