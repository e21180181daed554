#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace dez {

// The largest file the picker takes; a bigger one is refused before it is read.
inline constexpr qint64 kMostPickedPictureBytes = 25 * 1024 * 1024;

// Runs in a worker: the bytes of a chosen picture file, none when it cannot be read or holds
// more than kMostPickedPictureBytes. A pipe or a growing file is read no further than that.
std::optional<QByteArray> readPickedPicture(const QString &path);

// What a picked picture is made to fit before it is handed over.
struct ImagePickOptions {
    int quality = 55;     // JPEG quality of a re-encoded picture
    int maxWidth = 800;
    int maxHeight = 800;
};

// The platform's picker of one picture. Gives the picture's bytes, scaled down to fit the
// options and re-encoded where it can be decoded (which leaves its metadata behind), or none
// when the member cancels. A file that cannot be read or is over kMostPickedPictureBytes fails
// with a FormatError that says so.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<std::optional<QByteArray>> pickImage(ImagePickOptions options, QWidget *context) = 0;
};

// The desktop's open-file dialog for files of one type group ("Pictures (*.png *.jpg)"): the
// chosen paths in the order the dialog gives them, empty when it is closed. With several, more
// than one file may be chosen; without extensions any file may be.
QCoro::Task<QStringList> chooseFiles(QString title, QString group, QStringList extensions, bool several,
                                     QWidget *context = nullptr);

// The desktop's save-file dialog, opened in the member's Downloads folder (else the home folder)
// with a suggested name; it asks before it replaces a file. The chosen path, or empty when it is
// closed.
QCoro::Task<QString> chooseSaveFile(QString title, QString suggestedName, QWidget *context = nullptr);

// The picker of this run: an open-file dialog, unless a test put another in its place.
ImagePicker &imagePicker();
// Replaces the run's picker; none gives the dialog back. The caller keeps ownership.
void setImagePicker(ImagePicker *picker);

// The first picture of the bytes, turned upright as its EXIF data says; null when they do not
// decode. Safe to run in a worker.
QImage decodedPicture(const QByteArray &bytes);

// The bytes a picker hands over for a file's bytes: decoded pictures are turned upright,
// scaled to fit and encoded again (PNG when they carry transparency, else JPEG at the quality);
// bytes that do not decode are handed over unchanged for the caller to judge.
QByteArray fittedPicture(const QByteArray &bytes, ImagePickOptions options);

} // namespace dez
