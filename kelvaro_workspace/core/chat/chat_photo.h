#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

namespace dez {

// Prepares a picked picture for upload in a background worker: upright, without any metadata,
// at most 2560 pixels on its longer side, as a JPEG (an animated GIF stays a GIF with only its
// animation blocks), with a JPEG thumbnail of at most 360 pixels. Fails with a FormatError:
// "Not a picture." for content no decoder takes, kTooManyPixels for a picture above the cap.
QCoro::Task<ChatOutgoing> prepareChatPhoto(QByteArray bytes, QString name);

namespace chat_photo {

// Pictures above this many pixels are refused before they are decoded.
constexpr qint64 kMaxPixels = 64'000'000;
extern const QString kNotAPicture;   // "Not a picture."
extern const QString kTooManyPixels; // "This picture is too large to prepare."

// The preparation itself, run inside the worker; throws FormatError.
ChatOutgoing preparePhoto(const QByteArray &bytes, const QString &name);
// The image itself when its longer side is within the limit, else scaled down to it.
QImage within(const QImage &image, int limit);
// The pixels alone: no text data, no colour profile.
QImage pixelsOnly(const QImage &image);
// The GIF with only its frames, their timing and the loop count; none for a file it cannot walk.
std::optional<QByteArray> animationOnly(const QByteArray &bytes);

} // namespace chat_photo

} // namespace dez
