/*
 * Lays upright and level lines and rectangles straight into the pixels of a QImage, with the
 * rounding of Qt's raster engine, and leaves the rest to QPainter. The constructor decides whether
 * the canvas allows this and sets m_bits last; line(), fill() and inBands() test it. Pens wider
 * than a device pixel and rectangles go through axisShape, thinner pens through thinLine, and both
 * end in blendRect. Clip and transform are read once at construction, so the object describes the
 * painter as it was then.
 */
#include "kelvaro_workspace/core/native_chart/painters/flow_pixels.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dez::flow {

namespace {
// x × a / 255 per channel, rounded as Qt's raster engine rounds it.
inline quint32 byteMul(quint32 x, quint32 a)
{
    // Two channels share one multiplication, each with 16 bits of room; 255 × 255 = 65025 fits, so
    // nothing carries into the neighbour.
    quint32 rb = (x & 0xff00ff) * a;
    // Adding the product's own upper byte and 128 before the shift divides by 255 with rounding:
    // 200 × 128 = 25600, plus 100 and 128 is 25828, shifted to 100.
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((x >> 8) & 0xff00ff) * a;
    // Alpha and green were moved down by 8 before the product, so their results already lie in the
    // right bytes and need no shift.
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return rb | ag;
}

// A premultiplied source over a pixel: s + d × (255 − αs) / 255, exact for every source alpha.
inline quint32 over(quint32 s, quint32 d)
{
    // The addition cannot carry between channels as long as the source is premultiplied: each
    // channel is then at most αs and the scaled pixel at most 255 - αs. Half red 0x80800000 over
    // white gives 0xFFFF7F7F.
    return s + byteMul(d, 255 - (s >> 24));
}

#if defined(__SSE2__)
// Four pixels of over() at once, with the same rounding.
inline __m128i over4(__m128i s, __m128i d)
{
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i alpha = _mm_srli_epi32(s, 24);
    // Copies the alpha into both 16-bit halves of the pixel, so each half holds 255 - αs for the
    // two channels it multiplies.
    alpha = _mm_sub_epi16(_mm_set1_epi16(255), _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, mask), alpha);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), alpha);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    // The result stands in the upper byte of each 16-bit lane, and the inverted mask keeps just
    // that byte.
    ag = _mm_andnot_si128(mask, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
    return _mm_add_epi32(s, _mm_or_si128(rb, ag));
}
#endif

// A colour as the raster engine lays it: premultiplied in sixteen bits, then cut to eight.
quint32 premultiplied(const QColor &colour)
{
    return qPremultiply(colour.rgba64()).toArgb32();
}

// Allows for the small errors that mapping through a transform leaves in a coordinate.
bool whole(double value)
{
    return std::abs(value - std::round(value)) < 1e-6;
}

// The cast cuts towards zero, so values less than 1/64 apart count as the same, whichever is
// larger.
bool same26Dot6(double a, double b)
{
    return int((b - a) * 64.) == 0;
}

// 16.16 fixed point. The limits come before the cast because converting a double outside the
// integer's range is undefined.
qint64 toFixed(double x)
{
    const double t = x * 65536;
    if (t > double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (t < double(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(t);
}
} // namespace

FlowPixels::FlowPixels(QPainter &canvas) : m_canvas(canvas)
{
    const QPaintEngine *engine = canvas.paintEngine();
    QPaintDevice *device = canvas.device();
    // The device type has to be checked before the cast to QImage below.
    if (!engine || engine->type() != QPaintEngine::Raster || !device || device->devType() != QInternal::Image)
        return;
    const auto *image = static_cast<const QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || image->isNull())
        return;
    m_device = canvas.deviceTransform();
    const double s = m_device.m11();
    // Lets through only a shift and one equal, positive scale; under these, upright and level
    // shapes stay so and a pen has the same width in both directions.
    if (m_device.type() > QTransform::TxScale || !(s > 0) || !qFuzzyCompare(s, m_device.m22()))
        return;
    // Pixels written directly pass by the painter's opacity and composition mode, so both must
    // have their plain values.
    if (canvas.compositionMode() != QPainter::CompositionMode_SourceOver || canvas.opacity() != 1.0)
        return;
    QRect clip = image->rect();
    m_clipped = canvas.hasClipping();
    if (m_clipped) {
        if (canvas.clipRegion().rectCount() != 1)
            return;
        const QRectF bounds = m_device.mapRect(canvas.clipBoundingRect());
        // A clip edge inside a pixel would call for partial coverage, which a clip of whole pixels
        // cannot express.
        if (!whole(bounds.left()) || !whole(bounds.top()) || !whole(bounds.right()) || !whole(bounds.bottom()))
            return;
        // QRect takes its last pixel inclusively: bounds from 10 to 20 mean pixels 10 to 19.
        clip &= QRect(QPoint(int(std::lround(bounds.left())), int(std::lround(bounds.top()))),
                      QPoint(int(std::lround(bounds.right())) - 1, int(std::lround(bounds.bottom())) - 1));
    }
    m_clip = clip;
    m_size = image->size();
    m_stride = image->bytesPerLine();
    // The painter writes into this memory as it stands; a writing access would detach a shared
    // image from it.
    m_bits = const_cast<uchar *>(image->constBits());
}

// Unlike the other overload this one does not clip: the caller must keep the whole run inside the
// image and give premultiplied source pixels.
void FlowPixels::blend(int x, int y, const quint32 *source, int count) const
{
    quint32 *d = row(y) + x;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i));
        // A source pixel of zero leaves its target as it is, so four of them can be skipped
        // without reading the target.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xFFFF)
            continue;
        auto *at = reinterpret_cast<__m128i *>(d + i);
        _mm_storeu_si128(at, over4(s, _mm_loadu_si128(at)));
    }
#endif
    // The last one to three pixels, or the whole run where SSE2 is not available.
    for (; i < count; ++i)
        d[i] = over(source[i], d[i]);
}

void FlowPixels::blend(int x, int y, int count, quint32 colour, int coverage) const
{
    blendRect(QRect(x, y, count, 1), colour, coverage);
}

void FlowPixels::blendRect(QRect area, quint32 colour, int coverage) const
{
    // The one place where areas are cut to the clip; thinLine relies on it for pixels that fall
    // just outside.
    area &= m_clip;
    if (area.isEmpty())
        return;
    // Coverage runs from 0 to 255 and scales all four channels, which keeps the colour
    // premultiplied: opaque red at 128 becomes 0x80800000.
    const quint32 c = coverage == 255 ? colour : byteMul(colour, quint32(coverage));
    const int count = area.width();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        quint32 *d = row(y) + area.left();
        // An opaque colour hides what was there, so the row is simply filled.
        if (c >> 24 == 255) {
            std::fill_n(d, count, c);
            continue;
        }
        int i = 0;
#if defined(__SSE2__)
        const __m128i s = _mm_set1_epi32(int(c));
        for (; i + 4 <= count; i += 4) {
            auto *at = reinterpret_cast<__m128i *>(d + i);
            _mm_storeu_si128(at, over4(s, _mm_loadu_si128(at)));
        }
#endif
        for (; i < count; ++i)
            d[i] = over(c, d[i]);
    }
}

void FlowPixels::line(const QLineF &line, const QPen &pen) const
{
    // Lines with anything the direct code does not copy go to QPainter: no antialiasing, dashes,
    // patterned brushes, cosmetic pens or round caps. The comparison excludes round caps because
    // Qt numbers them above the square ones.
    const bool straight = m_bits && m_canvas.testRenderHint(QPainter::Antialiasing) && pen.style() == Qt::SolidLine &&
                          pen.brush().style() == Qt::SolidPattern && !pen.isCosmetic() && pen.widthF() > 0 &&
                          pen.capStyle() <= Qt::SquareCap && line.p1() != line.p2();
    if (straight) {
        const double txscale = m_device.type() <= QTransform::TxTranslate
                                   ? 1.0
                                   : std::sqrt(std::max(m_device.m11() * m_device.m11(), m_device.m22() * m_device.m22()));
        const double width = pen.widthF() * txscale;
        const quint32 colour = premultiplied(pen.color());
        const QLineF mapped = m_device.map(line);
        if (width > 1) {
            // axisShape takes the width as a fraction of the length, hence the division; the
            // condition above ensures that the ends differ.
            if (axisShape(mapped.p1(), mapped.p2(), width / mapped.length(), pen.capStyle() == Qt::SquareCap, colour))
                return;
        } else if (thinLine(mapped, int(256 * pen.widthF() * txscale), pen.capStyle() != Qt::FlatCap, pen.color())) {
            return;
        }
    }
    // Both direct routines return false before writing a pixel, so nothing is blended twice here.
    // The pen stays set on the painter.
    m_canvas.setPen(pen);
    m_canvas.drawLine(line);
}

void FlowPixels::fill(const QRectF &rect, const QColor &colour) const
{
    if (m_bits && m_canvas.testRenderHint(QPainter::Antialiasing)) {
        const QRectF r = rect.normalized();
        if (r.isEmpty())
            return;
        // The rectangle becomes a stroke from the middle of its left side to the middle of its
        // right one. At 40 by 10 it is 40 long with a width ratio of 0.25.
        const QPointF a = m_device.map((r.topLeft() + r.bottomLeft()) * 0.5f);
        const QPointF b = m_device.map((r.topRight() + r.bottomRight()) * 0.5f);
        if (axisShape(a, b, r.height() / r.width(), false, premultiplied(colour)))
            return;
    }
    m_canvas.fillRect(rect, colour);
}

// Calls draw once for each strip of bandRows device rows, so draw must paint the same thing every
// time it runs. The strip's clip is set on the painter, while m_clip keeps the clip read at
// construction.
void FlowPixels::inBands(const QRectF &bounds, const std::function<void()> &draw) const
{
    const QRectF device = m_device.mapRect(bounds);
    const int top = std::max(int(std::floor(device.top())), m_clip.top());
    const int bottom = std::min(int(std::ceil(device.bottom())), m_clip.bottom() + 1);
    // A shape that is no taller than one band is drawn once, without a further clip.
    if (!m_bits || !(bottom - top > bandRows)) {
        draw();
        return;
    }
    // Adjacent bands share an edge mapped alike, so they tile the rows whatever the rounding.
    const QTransform back = m_device.inverted();
    for (int y = top; y < bottom; y += bandRows) {
        const QRectF band = back.mapRect(QRectF(m_clip.left(), y, m_clip.width(), std::min(bandRows, bottom - y)));
        m_canvas.save();
        m_canvas.setClipRect(band, Qt::IntersectClip);
        draw();
        m_canvas.restore();
    }
}

bool FlowPixels::thinLine(const QLineF &line, int opacity, bool caps, const QColor &colour) const
{
    // Pens at most a device pixel wide go through Qt's cosmetic stroker: a line one pixel wide
    // laid at the pen's width as its opacity, two pixels across at every step along it. Only
    // vertical and horizontal lines inside the image are done here; beyond it the stroker cuts
    // lines by its own rules.
    if (std::min(line.y1(), line.y2()) < 0 || std::min(line.x1(), line.x2()) < 0 ||
        std::max(line.y1(), line.y2()) > double(m_size.height()) || std::max(line.x1(), line.x2()) > double(m_size.width()))
        return false;
    const int x1 = int(line.x1() * 64.);
    const int y1 = int(line.y1() * 64.);
    const int x2 = int(line.x2() * 64.);
    const int y2 = int(line.y2() * 64.);
    // The comparison is made after rounding to 1/64 pixel, so a very slight slant can still pass
    // as straight. A line with no length in these units is refused.
    const bool vertical = x1 == x2 && y1 != y2;
    if (!vertical && !(y1 == y2 && x1 != x2))
        return false;
    // In 26.6 fixed point: the two ends along the line and its place across it.
    int from = vertical ? y1 : x1;
    int to = vertical ? y2 : x2;
    const int across = vertical ? x1 : y1;
    if (from > to)
        std::swap(from, to);
    // A cap adds half a pixel, 32/64, at each end.
    if (caps) {
        from -= 32;
        to += 32;
    }
    // Moves the origin to pixel centres and goes from 26.6 to 16.16. At 10.5 the line falls wholly
    // on pixel 10 with alpha 0; at 10.0 it gives pixel 9 and alpha 128, split between 9 and 10.
    const int position = (across - 32) << 10;
    const int first = position >> 16;
    const int alpha = quint8(position >> 8);
    int step = from >> 6;
    const int last = to >> 6;
    int alphaStart = 0;
    int alphaEnd = 0;
    if (step == last) {
        alphaStart = to - from;
    } else {
        // From 10.25 to 12.5 the first pixel is covered for 48/64 and the last for 32/64, with
        // pixel 11 whole between them.
        alphaStart = 64 - (from & 63);
        alphaEnd = to & 63;
    }
    opacity = std::clamp(opacity, 0, 256);
    // Under a clip the stroker writes the pixels itself, with the opacity taken into the colour
    // first; else it hands runs at the coverage times the opacity to the blend.
    const QRgba64 wide = qPremultiply(colour.rgba64());
    const quint32 plain = wide.toArgb32();
    const auto faded = [&](quint16 channel) { return quint16((quint32(channel) * quint32(opacity)) >> 8); };
    const quint32 dimmed = QRgba64::fromRgba64(faded(wide.red()), faded(wide.green()), faded(wide.blue()), faded(wide.alpha())).toArgb32();
    // Steps from along to along + count - 1, one pixel across each.
    const auto pixels = [&](int along, int count, int side, int coverage) {
        const QRect area = vertical ? QRect(side, along, 1, count) : QRect(along, side, count, 1);
        if (m_clipped)
            blendRect(area, dimmed, coverage);
        else
            blendRect(area, plain, coverage * opacity >> 8);
    };
    // The two shares across the line add up to its full coverage, before rounding.
    const auto pairs = [&](int along, int count, int near, int far) {
        pixels(along, count, first, near);
        pixels(along, count, first + 1, far);
    };
    pairs(step, 1, (255 - alpha) * alphaStart >> 6, alpha * alphaStart >> 6);
    ++step;
    if (step < last)
        pairs(step, last - step, 255 - alpha, alpha);
    // If the line began and ended in one pixel, step is already past last, and alphaEnd is 0, so
    // nothing more is drawn.
    step = std::max(step, last);
    if (alphaEnd)
        pairs(step, 1, (255 - alpha) * alphaEnd >> 6, alpha * alphaEnd >> 6);
    return true;
}

// Lays a stroke from a to b whose width is a fraction of its length. True means done, which
// includes having nothing to draw; false is returned for a slanted stroke alone, before any pixel
// is written.
bool FlowPixels::axisShape(QPointF a, QPointF b, double width, bool squareCap, quint32 colour) const
{
    const QRect &clip = m_clip;
    if (a == b || !(width > 0.0) || clip.isEmpty())
        return true;
    QPointF pa = a;
    QPointF pb = b;
    if (squareCap) {
        const QPointF delta = pb - pa;
        // The fraction times the length vector is the stroke's width, so each end moves out by
        // half of it.
        pa -= (0.5f * width) * delta;
        pb += (0.5f * width) * delta;
    }
    // The shape is cut to the clip widened by its half width, as the rasterizer cuts it.
    const QPointF offs = QPointF(std::abs(b.y() - a.y()), std::abs(b.x() - a.x())) * width * 0.5;
    const QRectF bounds(clip.topLeft() - offs, clip.bottomRight() + QPoint(1, 1) + offs);
    if (!bounds.contains(pa) || !bounds.contains(pb)) {
        double t1 = 0;
        double t2 = 1;
        const double o[2] = {pa.x(), pa.y()};
        const double d[2] = {pb.x() - pa.x(), pb.y() - pa.y()};
        const double low[2] = {bounds.left(), bounds.top()};
        const double high[2] = {bounds.right(), bounds.bottom()};
        // Narrows the visible part of the line, t1 to t2, one axis at a time. A line parallel to
        // an axis and outside its limits has nothing to show.
        for (int i = 0; i < 2; ++i) {
            if (d[i] == 0) {
                if (o[i] <= low[i] || o[i] >= high[i])
                    return true;
                continue;
            }
            const double inverse = 1 / d[i];
            double tLow = (low[i] - o[i]) * inverse;
            double tHigh = (high[i] - o[i]) * inverse;
            if (tLow > tHigh)
                std::swap(tLow, tHigh);
            t1 = std::max(t1, tLow);
            t2 = std::min(t2, tHigh);
            if (t1 >= t2)
                return true;
        }
        const QPointF from = pa + (pb - pa) * t1;
        const QPointF to = pa + (pb - pa) * t2;
        pa = from;
        pb = to;
    }
    {
        const QPointF d0 = a - b;
        const double w0 = d0.x() * d0.x() + d0.y() * d0.y();
        const QPointF d = pa - pb;
        const double w = d.x() * d.x() + d.y() * d.y();
        if (w == 0)
            return true;
        // The caps or the cut changed the length, so the fraction is adjusted to keep the width in
        // pixels: 0.1 of 100 becomes 0.2 of 50.
        width *= std::sqrt(w0 / w);
    }
    // Turns a level stroke into an upright one over the same area, so only one direction is left
    // to fill. Length 40 at 0.25 becomes length 10 at 4.
    if (same26Dot6(pa.y(), pb.y())) {
        const double x = (pa.x() + pb.x()) * 0.5f;
        const double dx = std::abs(pb.x() - pa.x()) * 0.5f;
        const double y = pa.y();
        const double dy = width * dx;
        pa = QPointF(x, y - dy);
        pb = QPointF(x, y + dy);
        width = 1 / width;
    }
    if (!same26Dot6(pa.x(), pb.x()))
        return false;
    if (pa.y() > pb.y())
        std::swap(pa, pb);
    const double halfWidth = 0.5f * width * (pb.y() - pa.y());
    const double left = qBound(double(clip.left()), pa.x() - halfWidth, double(clip.right() + 1));
    const double right = qBound(double(clip.left()), pa.x() + halfWidth, double(clip.right() + 1));
    pa.ry() = qBound(double(clip.top()), pa.y(), double(clip.bottom() + 1));
    pb.ry() = qBound(double(clip.top()), pb.y(), double(clip.bottom() + 1));
    // A shape thinner than 1/64 pixel after the cut leaves no mark.
    if (same26Dot6(left, right) || same26Dot6(pa.y(), pb.y()))
        return true;

    constexpr qint64 kOne = 65536;
    const int iLeft = int(left);
    const int iRight = int(right);
    // How much of the left column is covered. Left at 2.25 and right at 5.5 give 0.75 of column 2,
    // columns 3 and 4 whole and 0.5 of column 5.
    const qint64 leftWidth = qint64(iLeft + 1) * kOne - toFixed(left);
    const qint64 rightWidth = toFixed(right) - qint64(iRight) * kOne;
    qint64 coverage[3] = {};
    int x[3] = {};
    int length[3] = {};
    int runs = 1;
    if (iLeft == iRight) {
        // Both edges lie in one column: from 2.25 to 2.75 is 0.75 + 0.75 - 1 = 0.5.
        coverage[0] = (leftWidth == kOne ? rightWidth : leftWidth + rightWidth - kOne) * 255;
        x[0] = iLeft;
        length[0] = 1;
    } else {
        coverage[0] = leftWidth * 255;
        x[0] = iLeft;
        length[0] = 1;
        // The left edge sits on a pixel border, so its column is whole and joins the middle run.
        if (leftWidth == kOne) {
            length[0] = iRight - iLeft;
        } else if (iRight - iLeft > 1) {
            coverage[1] = 255 * kOne;
            x[1] = iLeft + 1;
            length[1] = iRight - iLeft - 1;
            ++runs;
        }
        // With the right edge on a pixel border nothing of that column is covered, and no run is
        // made for it.
        if (rightWidth) {
            coverage[runs] = rightWidth * 255;
            x[runs] = iRight;
            length[runs] = 1;
            ++runs;
        }
    }
    const qint64 top = qint64(int(pa.y())) * kOne;
    const qint64 bottom = qint64(int(pb.y())) * kOne;
    const qint64 yPa = toFixed(pa.y());
    const qint64 yPb = toFixed(pb.y());
    // Rows of one coverage are laid together: the rows between the first and the last are whole.
    const auto coverageAt = [&](qint64 yFixed, int i) {
        const qint64 rowHeight = std::min(yFixed + kOne, yPb) - std::max(yFixed, yPa);
        // Row height and column coverage are both 16.16, so 32 bits are shifted out. Half a row of
        // a half-covered column gives 63 of 255.
        return int(((rowHeight * coverage[i]) >> 16) >> 16);
    };
    // When the lower edge falls on a pixel border this last row has no height; its coverage is 0
    // and it is skipped below.
    const int lastRow = std::min(int(bottom >> 16), clip.bottom());
    for (int i = 0; i < runs; ++i) {
        if (!length[i])
            continue;
        for (qint64 yFixed = top; (yFixed >> 16) <= lastRow;) {
            const int c = coverageAt(yFixed, i);
            qint64 next = yFixed + kOne;
            while ((next >> 16) <= lastRow && coverageAt(next, i) == c)
                next += kOne;
            // A run's coverage is kept in one byte, as the rasterizer keeps it.
            if (c)
                blendRect(QRect(x[i], int(yFixed >> 16), length[i], int((next - yFixed) >> 16)), colour, c & 0xFF);
            yFixed = next;
        }
    }
    return true;
}

} // namespace dez::flow
