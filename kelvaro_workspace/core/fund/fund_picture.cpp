/*
 * Turns the bytes of a picture into a JPEG within the size limits of fund_picture. The bytes are
 * decoded, flattened onto white and brought within the side limits, then encoded at falling
 * quality and, if that is not enough, at falling size. prepareFundPictureNow does this on the
 * calling thread; prepareFundPicture runs it on a worker and rethrows its failure to the awaiting
 * caller.
 */
#include "kelvaro_workspace/core/fund/fund_picture.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/pictures/jpeg_writer.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <optional>


namespace dez {

namespace {

// Tried from best to worst at each size, before any pixels are given up.
constexpr int kFundQualities[] = {90, 84, 78, 70, 62, 54};
constexpr double kFundShrink = 0.85;

QString fundNotAPicture()
{
    return QStringLiteral("Not a picture.");
}

QImage fundDecoded(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before read: the JPEG is written from pixels alone, so any rotation in the
    // metadata has to be applied here.
    reader.setAutoTransform(true);
    const QSize announced = reader.size();
    // Checked before decoding, so an oversized picture costs no pixel memory. The product is taken
    // in 64 bits because 65536 by 65536 already overflows an int.
    if (announced.isValid() && qint64(announced.width()) * qint64(announced.height()) > fund_picture::kMostPixels)
        throw StateError(QStringLiteral("The picture is too large."));
    // Formats whose header gives no size are held to the same bound by the decoder's allocation.
    reader.setAllocationLimit(int(fund_picture::kMostPixels * 4 / (1024 * 1024)) + 1);
    return reader.read(); // the first frame of an animation
}

// Pixels alone, on white: no alpha, no palette, no text chunks, no colour profile.
QImage fundFlattened(const QImage &image)
{
    const bool flatten = image.hasAlphaChannel() || image.colorCount() > 0;
    // Palette pictures become ARGB first, so transparent palette entries blend onto the white too.
    QImage source = image.colorCount() > 0 ? image.convertToFormat(QImage::Format_ARGB32) : image;
    QImage out(source.size(), QImage::Format_RGB888);
    if (flatten) {
        // A new QImage starts with undefined pixels, so it needs filling before anything is
        // blended over it.
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.drawImage(0, 0, source);
        painter.end();
    } else {
        out = source.convertToFormat(QImage::Format_RGB888);
        // The inner QImage only borrows the pixels; copy() gives the result its own before the old
        // image is released.
        out = QImage(out.constBits(), out.width(), out.height(), out.bytesPerLine(), out.format()).copy();
    }
    return out;
}

QImage fundSized(const QImage &image, int width, int height)
{
    // Smooth scaling averages the covered pixels when shrinking and interpolates linearly when
    // enlarging. The copy leaves any metadata behind.
    const QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    return QImage(scaled.constBits(), scaled.width(), scaled.height(), scaled.bytesPerLine(), scaled.format()).copy();
}

std::optional<QByteArray> fundJpeg(const QImage &rgb, int quality)
{
    return writeJpeg(rgb, quality, quality >= 84);
}

// Rounds, then clamps: 1001 * 0.85 = 850.85 becomes 851 if the limits allow it. Each side is
// clamped by itself, so a very narrow picture can change its proportions.
int fundSide(double side)
{
    return std::clamp(int(std::lround(side)), fund_picture::kShortestSide, fund_picture::kLongestSide);
}

} // namespace

FundPicture prepareFundPictureNow(const QByteArray &bytes)
{
    const QImage decoded = fundDecoded(bytes);
    if (decoded.isNull() || decoded.width() < 1 || decoded.height() < 1)
        throw FormatError(fundNotAPicture());
    QImage picture = fundFlattened(decoded);

    int w = picture.width();
    int h = picture.height();
    const int longer = std::max(w, h);
    double factor = longer > fund_picture::kLongestSide ? double(fund_picture::kLongestSide) / longer : 1.0;
    const int boundW = fundSide(w * factor);
    const int boundH = fundSide(h * factor);
    if (boundW != w || boundH != h) {
        picture = fundSized(picture, boundW, boundH);
        w = boundW;
        h = boundH;
    }
    // Ends because the sides are within the limits by now and can only shrink or stay; once
    // neither moves, the picture is refused.
    for (;;) {
        for (int quality : kFundQualities) {
            const auto jpeg = fundJpeg(picture, quality);
            if (jpeg && jpeg->size() <= fund_picture::kMostBytes)
                return FundPicture{*jpeg};
        }
        const int nextW = fundSide(w * kFundShrink);
        const int nextH = fundSide(h * kFundShrink);
        if (nextW == w && nextH == h)
            throw FormatError(fundNotAPicture());
        picture = fundSized(picture, nextW, nextH);
        w = nextW;
        h = nextH;
    }
}

namespace {

// Exceptions do not cross QtConcurrent unless they are QExceptions: the worker hands back its
// failure as a value.
struct FundPrepared {
    std::optional<FundPicture> picture;
    QString failure;
    // Tells the awaiting side which exception to rebuild: FormatError when true, StateError
    // otherwise.
    bool format = false;
};

FundPrepared prepareFundInWorker(QByteArray bytes)
{
    try {
        return FundPrepared{prepareFundPictureNow(bytes), QString(), false};
    } catch (const FormatError &failure) {
        return FundPrepared{std::nullopt, failure.sentence(), true};
    } catch (const Failure &failure) {
        return FundPrepared{std::nullopt, failure.sentence(), false};
    }
}

} // namespace

QCoro::Task<FundPicture> prepareFundPicture(QByteArray bytes)
{
    // The worker owns its bytes, so the caller's buffer need not outlive the call.
    QFuture<FundPrepared> future = QtConcurrent::run(prepareFundInWorker, std::move(bytes));
    co_await future;
    FundPrepared prepared = future.result();
    if (!prepared.picture) {
        if (prepared.format)
            throw FormatError(prepared.failure);
        throw StateError(prepared.failure);
    }
    co_return std::move(*prepared.picture);
}

} // namespace dez
