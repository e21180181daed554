#include "platform/image_picker.h"

#include "platform/failure.h"

#include <QBuffer>
#include <QDir>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent>

namespace dez {

namespace {

// What the worker makes of a chosen file: the fitted bytes, or the sentence that refuses it.
struct PickedFile {
    QByteArray bytes;
    QString refusal;
};

// Runs in a worker: a chosen file may be large, on a slow disk, or a pipe that never ends,
// so its size is checked and it is read no further than the limit.
PickedFile readPickedFile(const QString &path, ImagePickOptions options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("This picture could not be read: %1.").arg(file.errorString())};
    const QString tooLarge = QStringLiteral("This picture is larger than %1 MB. Choose a smaller one.")
                                 .arg(kMostPickedPictureBytes / (1024 * 1024));
    if (file.size() > kMostPickedPictureBytes)
        return {{}, tooLarge};
    const QByteArray bytes = file.read(kMostPickedPictureBytes + 1);
    if (bytes.size() > kMostPickedPictureBytes)
        return {{}, tooLarge};
    return {fittedPicture(bytes, options), {}};
}

} // namespace

std::optional<QByteArray> readPickedPicture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostPickedPictureBytes)
        return std::nullopt;
    // A pipe or a growing file reports less than it holds: one byte past the limit is enough.
    QByteArray bytes = file.read(kMostPickedPictureBytes + 1);
    if (bytes.size() > kMostPickedPictureBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

namespace {

class DialogImagePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<QByteArray>> pickImage(ImagePickOptions options, QWidget *context) override
    {
        auto choosing = chooseFiles(QStringLiteral("Choose a chart screenshot"), QStringLiteral("Pictures"),
                                    {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")}, false,
                                    context);
        const QStringList chosen = co_await std::move(choosing);
        if (chosen.isEmpty())
            co_return std::nullopt;
        auto reading = QtConcurrent::run(readPickedFile, chosen.constFirst(), options);
        const PickedFile picked = co_await reading;
        if (!picked.refusal.isEmpty())
            throw FormatError(picked.refusal);
        co_return picked.bytes;
    }
};

DialogImagePicker &dialogPicker()
{
    static DialogImagePicker picker;
    return picker;
}

ImagePicker *g_picker = nullptr;

} // namespace

QCoro::Task<QStringList> chooseFiles(QString title, QString group, QStringList extensions, bool several, QWidget *context)
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    // A missing Pictures folder would land in the name field as a file name to open.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QPointer<QFileDialog> dialog =
        new QFileDialog(context ? context->window() : nullptr, title, folder,
                        patterns.isEmpty() ? QString() : group + QStringLiteral(" (") + patterns.join(u' ') + u')');
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) // its window went first
        co_return QStringList();
    // Read before the dialog goes: it is deleted only after its answer was taken.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return chosen;
}

QCoro::Task<QString> chooseSaveFile(QString title, QString suggestedName, QWidget *context)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QPointer<QFileDialog> dialog =
        new QFileDialog(context ? context->window() : nullptr, title, QDir(folder).filePath(suggestedName));
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) // its window went first
        co_return QString();
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return QString();
    co_return chosen.constFirst();
}

ImagePicker &imagePicker()
{
    return g_picker ? *g_picker : dialogPicker();
}

void setImagePicker(ImagePicker *picker)
{
    g_picker = picker;
}

QImage decodedPicture(const QByteArray &bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    return reader.read();
}

QByteArray fittedPicture(const QByteArray &bytes, ImagePickOptions options)
{
    QImage image = decodedPicture(bytes);
    if (image.isNull())
        return bytes;
    if (image.width() > options.maxWidth || image.height() > options.maxHeight)
        image = image.scaled(options.maxWidth, options.maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, image.hasAlphaChannel() ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg"));
    if (!image.hasAlphaChannel())
        writer.setQuality(options.quality);
    if (!writer.write(image))
        return bytes;
    return out;
}

} // namespace dez
