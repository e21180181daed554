/*
 * Turns picked image bytes into a data URL object and drops a pick that a session change has
 * overtaken. The counter is the only state kept here: clear() raises it, and pick() compares its
 * value from before and after the wait.
 */
#include "kelvaro_workspace/core/store/journal_photos.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "platform/image_picker.h"

namespace dez {

namespace {
qint64 g_generation = 0;
}

QJsonObject journalPhoto(const QByteArray &bytes)
{
    const bool jpeg = bytes.size() > 3 && bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"));
    const bool png = bytes.size() > 8 && bytes.startsWith(QByteArrayLiteral("\x89PNG"));
    if (!jpeg && !png)
        throw FormatError(QStringLiteral("Choose a JPEG or PNG chart screenshot."));
    const QString data = QStringLiteral("data:image/") + (jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"))
        + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
    // Base64 turns 3 bytes into 4 characters: a JPEG of 224,982 bytes gives 23 + 299,976 = 299,999
    // and fits.
    if (data.size() > kMostJournalPhotoChars)
        throw FormatError(QStringLiteral("This image is too large. Choose a smaller chart screenshot."));
    return QJsonObject{{QStringLiteral("label"), QStringLiteral("Chart screenshot")}, {QStringLiteral("data"), data}};
}

void JournalPhotos::clear()
{
    ++g_generation;
}

qint64 JournalPhotos::generation()
{
    return g_generation;
}

QCoro::Task<std::optional<QJsonObject>> JournalPhotos::pick(QWidget *context)
{
    // Must be read before the wait, or a clear() during it would go unnoticed.
    const qint64 generation = g_generation;
    auto picking = imagePicker().pickImage(ImagePickOptions{}, context);
    const std::optional<QByteArray> bytes = co_await std::move(picking);
    // Tested before the bytes are judged, so an overtaken pick ends with none, not with a
    // FormatError.
    if (!bytes || generation != g_generation)
        co_return std::nullopt;
    co_return journalPhoto(*bytes);
}

} // namespace dez
