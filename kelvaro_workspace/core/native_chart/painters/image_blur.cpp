/*
 * Blurs pictures with repeated box averages and paints blurred rounded boxes from kept pictures. A
 * box is drawn sharp into a transparent picture with a margin, blurImage softens it, and the
 * result is kept per thread under its rounded measures and laid on the canvas in bands. blurImage
 * works on premultiplied pixels in two buffers: boxPass averages rows from the first into the
 * second and columns back again, so after three rounds the result lies in the first.
 */
#include "kelvaro_workspace/core/native_chart/painters/image_blur.h"

#include "kelvaro_workspace/core/native_chart/painters/flow_pixels.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace dez {

namespace {

// Widths of three boxes whose successive blurs approach a Gaussian of sigma.
std::array<int, 3> boxesFor(double sigma)
{
    // For sigma 4 the ideal width is the root of 65, about 8.06, so lower becomes 7 and upper 9. m
    // is 1.5, rounded to 2, which gives widths of 7, 7 and 9. Odd widths have a middle pixel, so
    // the blur does not shift the picture.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One box pass along rows (horizontal) or columns, on premultiplied 32-bit pixels, edges clamped.
void boxPass(std::vector<quint32> &src, std::vector<quint32> &dst, int w, int h, int radius, bool horizontal)
{
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int step = horizontal ? 1 : w;
    const double scale = 1.0 / (2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = horizontal ? line * w : line;
        auto at = [&](int i) { return src[size_t(base + std::clamp(i, 0, length - 1) * step)]; };
        double sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            const quint32 p = at(i);
            for (int c = 0; c < 4; ++c)
                sum[c] += (p >> (c * 8)) & 0xFF;
        }
        // The sum slides along the line, so the cost per pixel does not grow with the radius. With
        // radius 1 and channel values 0, 0, 90 the sums are 0, 90 and 180 and the outputs 0, 30
        // and 60. Leaving pixels are read after their places in dst were written, so src and dst
        // must be different buffers.
        for (int i = 0; i < length; ++i) {
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= quint32(std::clamp(int(std::lround(sum[c] * scale)), 0, 255)) << (c * 8);
            dst[size_t(base + i * step)] = out;
            const quint32 leaving = at(i - radius);
            const quint32 entering = at(i + radius + 1);
            for (int c = 0; c < 4; ++c)
                sum[c] += double((entering >> (c * 8)) & 0xFF) - double((leaving >> (c * 8)) & 0xFF);
        }
    }
}

// A blurred box as it was made: sizes in quarter pixels.
struct BlurKey {
    // Measures that round to the same quarter share a picture: widths 100.2 and 100.3 both give
    // 401.
    int width, height, radius, sigma, dpr;
    QRgb colour;
    friend bool operator==(const BlurKey &, const BlurKey &) = default;
    friend size_t qHash(const BlurKey &k, size_t seed = 0)
    {
        return qHashMulti(seed, k.width, k.height, k.radius, k.sigma, k.dpr, k.colour);
    }
};

} // namespace

QImage blurImage(const QImage &image, double sigma)
{
    if (image.isNull() || sigma <= 0.2)
        return image;
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double dpr = work.devicePixelRatio();
    double pixelSigma = sigma * dpr;
    const QSize fullSize = work.size();
    double reduce = 1;
    if (pixelSigma > 4) {
        // A sigma of 10 device pixels gives reduce 2.5: a picture 500 wide is blurred at 200 with
        // sigma 4 and then scaled back. The lower bound of 1 keeps a thin picture from vanishing.
        reduce = pixelSigma / 4;
        const QSize small(std::max(1, int(fullSize.width() / reduce)), std::max(1, int(fullSize.height() / reduce)));
        work = work.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pixelSigma = 4;
    }
    const int w = work.width();
    const int h = work.height();
    std::vector<quint32> a(size_t(w) * size_t(h));
    std::vector<quint32> b(a.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const quint32 *>(work.constScanLine(y)), w, a.begin() + ptrdiff_t(y) * w);
    for (int box : boxesFor(pixelSigma)) {
        const int radius = (box - 1) / 2;
        boxPass(a, b, w, h, radius, true);
        boxPass(b, a, w, h, radius, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        std::copy_n(a.begin() + ptrdiff_t(y) * w, w, reinterpret_cast<quint32 *>(out.scanLine(y)));
    if (reduce != 1)
        out = out.scaled(fullSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // out was made with a ratio of 1, so without this a picture of ratio 2 would be drawn at twice
    // its size.
    out.setDevicePixelRatio(dpr);
    return out;
}

void paintBlurredRoundedRect(QPainter &canvas, const QRectF &box, double radius, const QColor &colour, double sigma)
{
    // The negated comparison turns away NaN as well, and the finite check infinity, before sigma
    // is converted to an integer for the key.
    if (box.isEmpty() || !(sigma > 0) || !std::isfinite(sigma) || colour.alpha() == 0)
        return;
    // Three sigmas on each side leave room for the fade: sigma 2.5 gives a margin of 8.
    const double margin = std::ceil(3 * sigma);
    const QRectF area = box.adjusted(-margin, -margin, margin, margin);
    const double dpr = std::max(canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0, 1.0);
    // Cards and bars of one chart repeat their sizes frame after frame: each blur is made once.
    const BlurKey key{int(std::lround(box.width() * 4)), int(std::lround(box.height() * 4)), int(std::lround(radius * 4)),
                  int(std::lround(sigma * 4)), int(std::lround(dpr * 4)), colour.rgba()};
    // A store per thread needs no lock. The key leaves out the position, so a box that moves
    // reuses its picture.
    thread_local QHash<BlurKey, QImage> made;
    auto found = made.constFind(key);
    if (found == made.cend()) {
        const QSize pixels(std::max(1, int(std::ceil(area.width() * dpr))), std::max(1, int(std::ceil(area.height() * dpr))));
        // A box larger than any screen is not worth a picture.
        if (pixels.width() > 8192 || pixels.height() > 8192)
            return;
        QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        {
            // The inner scope ends this painter before blurImage reads the picture.
            QPainter into(&shape);
            into.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(QPointF(margin, margin), box.size()), radius, radius);
            into.fillPath(path, colour);
        }
        // Clearing bounds the memory held and invalidates found, which is then set again from the
        // insertion.
        if (made.size() >= 64)
            made.clear();
        found = made.insert(key, blurImage(shape, sigma));
    }
    const QImage &image = *found;
    // Translucent: the engine blends it on its thread pool when drawn whole.
    const flow::FlowPixels pixels(canvas);
    pixels.inBands(area, [&] { canvas.drawImage(area.topLeft(), image); });
}

} // namespace dez
