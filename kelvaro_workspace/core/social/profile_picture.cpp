/*
 * Turns the bytes of any readable image into a JPEG small enough for a profile photo or cover. The
 * picture is decoded within a pixel bound, laid on white if it may be transparent, cropped around
 * its centre, scaled and stripped of metadata, then encoded at falling quality and size until it
 * fits. The coroutine at the end runs all this on a worker thread and throws the worker's failure
 * again for whoever awaits it.
 */
#include "kelvaro_workspace/core/social/profile_picture.h"

#include "kelvaro_workspace/core/base/failure.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent>

#include <QCoroFuture>

#include <cmath>
#include <optional>

namespace dez {

namespace profile_picture {

namespace {

constexpr qint64 kMostBytes = 320000;
// Tried from best to worst, so the first result that fits is the best one at that size.
constexpr int kQualities[] = {85, 78, 70, 62, 54, 46};
constexpr double kShrink = 0.8;

QString notAPicture()
{
    return QStringLiteral("Not a picture.");
}

// The defaults serve every kind other than a cover.
struct Rules {
    bool cover = false;
    int smallestWidth = 16;
    int largestWidth = 640;
};

Rules rulesFor(const QString &kind)
{
    if (kind == u"cover")
        return Rules{true, 32, 1600};
    return Rules{};
}

QImage decoded(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so the crop works on the upright picture.
    reader.setAutoTransform(true);
    // A small file can name a huge picture: its header is read first, and the decoder may not
    // allocate more than a picture within the bound needs.
    const QSize announced = reader.size();
    // Multiplied as qint64 because the product of two announced sides can overflow an int. A
    // format that announces no size passes here and is held by the allocation limit alone.
    if (announced.isValid() && qint64(announced.width()) * qint64(announced.height()) > kMaxPixels)
        return QImage();
    // The limit is in megabytes at 4 bytes per pixel; the added one makes up for the integer
    // division.
    reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
    return reader.read(); // the first frame of an animation
}

QImage onWhite(const QImage &image)
{
    // Palette and one-bit images are expanded first, with alpha, so that transparent palette
    // entries let the white through.
    const QImage source = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
            || image.format() == QImage::Format_MonoLSB
        ? image.convertToFormat(QImage::Format_ARGB32)
        : image;
    QImage white(source.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter painter(&white);
    painter.drawImage(0, 0, source);
    painter.end();
    return white;
}

// A copy of the pixels alone: no text chunks, no colour profile.
QImage withoutMetadata(const QImage &image)
{
    QImage plain = image.convertToFormat(QImage::Format_RGB32);
    // The constructor only borrows the pixels of plain, so the deep copy is needed before plain
    // goes away.
    return QImage(plain.constBits(), plain.width(), plain.height(), plain.bytesPerLine(), plain.format()).copy();
}

std::optional<QByteArray> encoded(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    writer.setQuality(quality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false); // baseline
    if (!writer.write(image))
        return std::nullopt;
    buffer.close();
    return QByteArray(out.constData(), out.size()); // a buffer of its own for the caller's thread
}

} // namespace

QImage sized(const QImage &image, int width, int height)
{
    // Qt's smooth scaling averages the covered source pixels when shrinking and interpolates
    // linearly when enlarging.
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

PreparedProfilePicture prepare(const QByteArray &bytes, const QString &kind)
{
    const Rules rules = rulesFor(kind);
    QImage picture = decoded(bytes);
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1)
        throw FormatError(notAPicture());
    if (picture.hasAlphaChannel() || picture.colorCount() > 0)
        picture = onWhite(picture);

    const int W = picture.width();
    const int H = picture.height();
    int cw = 0;
    int ch = 0;
    // Photos become the largest centred square, covers the largest 2:1 area: 1000 × 300 is cut to
    // 600 × 300, and 400 × 300 to 400 × 200.
    if (!rules.cover) {
        cw = ch = std::min(W, H);
    } else if (W >= 2 * H) {
        cw = 2 * H;
        ch = H;
    } else {
        cw = W;
        ch = std::max(W / 2, 1);
    }
    // The crop never exceeds the picture on either side, so equal areas mean there is nothing to
    // cut.
    if (qint64(cw) * ch != qint64(W) * H)
        picture = picture.copy((W - cw) / 2, (H - ch) / 2, cw, ch);

    int w = std::clamp(cw, rules.smallestWidth, rules.largestWidth);
    int h = 0;
    // The cropped height stays only if the width needed no change and the height is at least 16. A
    // 20 × 10 cover becomes 32 × 16.
    if (w == cw && ch >= 16)
        h = ch;
    else
        h = rules.cover ? std::max(w / 2, 16) : w;
    if (qint64(w) * h != qint64(cw) * ch)
        picture = sized(picture, w, h);
    picture = withoutMetadata(picture);

    for (;;) {
        for (int quality : kQualities) {
            const auto jpeg = encoded(picture, quality);
            if (jpeg && jpeg->size() <= kMostBytes)
                return PreparedProfilePicture{*jpeg};
        }
        // Each round shrinks the sides to 0.8, for example 640, 512, 410, but not below the
        // smallest size. Once a round changes nothing, no smaller attempt is left and the picture
        // is refused.
        const int nextW = std::max(int(std::lround(kShrink * w)), rules.smallestWidth);
        const int nextH = rules.cover ? std::max(int(std::lround(kShrink * h)), 16) : nextW;
        if (qint64(nextW) * nextH == qint64(w) * h)
            throw FormatError(notAPicture());
        picture = sized(picture, nextW, nextH);
        w = nextW;
        h = nextH;
    }
}

} // namespace profile_picture

namespace {

// Exceptions do not cross QtConcurrent unless they are QExceptions, so the worker hands back its
// failure's sentence as a value.
struct Prepared {
    // Empty exactly when the worker failed; failure then holds the sentence.
    std::optional<PreparedProfilePicture> picture;
    QString failure;
};

Prepared prepareInWorker(QByteArray bytes, QString kind)
{
    try {
        return Prepared{profile_picture::prepare(bytes, kind), QString()};
    } catch (const Failure &failure) {
        return Prepared{std::nullopt, failure.sentence()};
    }
}

} // namespace

QCoro::Task<PreparedProfilePicture> prepareProfilePicture(QByteArray bytes, QString kind)
{
    // Both arguments are moved into the worker, which owns them while the coroutine is suspended.
    QFuture<Prepared> future = QtConcurrent::run(prepareInWorker, std::move(bytes), std::move(kind));
    co_await future;
    // The future has finished by now, so result() does not block.
    Prepared prepared = future.result();
    if (!prepared.picture)
        throw FormatError(prepared.failure);
    co_return std::move(*prepared.picture);
}

} // namespace dez
