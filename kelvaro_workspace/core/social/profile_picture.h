#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcorotask.h>

namespace dez {

// A profile photo or cover, ready to upload: a small JPEG without metadata.
struct PreparedProfilePicture {
    QByteArray bytes;
};

// Prepares the chosen file in a worker thread; "cover" selects the 2:1 cover rules, any other kind
// the square photo rules. Throws FormatError "Not a picture." when the bytes give no usable picture.
QCoro::Task<PreparedProfilePicture> prepareProfilePicture(QByteArray bytes, QString kind);

namespace profile_picture {
// The preparation itself, run in the worker; throws FormatError.
PreparedProfilePicture prepare(const QByteArray &bytes, const QString &kind);
// Box averaging when the width shrinks, linear interpolation otherwise.
QImage sized(const QImage &image, int width, int height);
// Pictures whose header names more pixels than this are refused before decoding.
inline constexpr qint64 kMaxPixels = 50'000'000;
} // namespace profile_picture

} // namespace dez
