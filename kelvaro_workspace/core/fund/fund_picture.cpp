#include "kelvaro_workspace/core/fund/fund_picture.h"

#include "kelvaro_workspace/core/base/failure.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <jpeglib.h>

namespace dez {

namespace {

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
    reader.setAutoTransform(true);
    const QSize announced = reader.size();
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
    QImage source = image.colorCount() > 0 ? image.convertToFormat(QImage::Format_ARGB32) : image;
    QImage out(source.size(), QImage::Format_RGB888);
    if (flatten) {
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.drawImage(0, 0, source);
        painter.end();
    } else {
        out = source.convertToFormat(QImage::Format_RGB888);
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

struct FundJpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Qt's writer cannot choose the chroma sampling, so the JPEG is written with libjpeg. Nothing with
// a destructor lives in this frame, so the jump skips none.
bool fundCompress(const QImage &rgb, int quality, unsigned char **buffer, unsigned long *size)
{
    jpeg_compress_struct info{};
    FundJpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<FundJpegErrors *>(common->err)->jump, 1);
    };
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info); // 4:2:0
    jpeg_set_quality(&info, quality, TRUE);
    if (quality >= 84) {
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::optional<QByteArray> fundJpeg(const QImage &rgb, int quality)
{
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const bool done = fundCompress(rgb, quality, &buffer, &size);
    std::optional<QByteArray> out;
    if (done)
        out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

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
