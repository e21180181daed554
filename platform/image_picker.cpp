#include "platform/image_picker.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QStandardPaths>

namespace dez {

namespace {

class DialogImagePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<QByteArray>> pickImage(ImagePickOptions options, QWidget *context) override
    {
        QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr,
                                                       QStringLiteral("Choose a chart screenshot"),
                                                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                                       QStringLiteral("Pictures (*.png *.jpg *.jpeg)"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->open();
        const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
        if (!dialog) // its window went first
            co_return std::nullopt;
        // Read before the dialog goes: it is deleted only after its answer was taken.
        const QStringList chosen = dialog->selectedFiles();
        dialog->deleteLater();
        if (result != QDialog::Accepted || chosen.isEmpty())
            co_return std::nullopt;
        QFile file(chosen.constFirst());
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        co_return fittedPicture(file.readAll(), options);
    }
};

DialogImagePicker &dialogPicker()
{
    static DialogImagePicker picker;
    return picker;
}

ImagePicker *g_picker = nullptr;

} // namespace

ImagePicker &imagePicker()
{
    return g_picker ? *g_picker : dialogPicker();
}

void setImagePicker(ImagePicker *picker)
{
    g_picker = picker;
}

QByteArray fittedPicture(const QByteArray &bytes, ImagePickOptions options)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    QImage image = reader.read();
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
