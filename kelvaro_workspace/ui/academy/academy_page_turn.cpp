/*
 * Works out the fold of a turning page and paints it. A PageFold holds the pointer to where the
 * paper can reach and splits the page along a crease into a resting part and a lifted part, whose
 * mirror image is the flap. PageTurnPainter then draws from the bottom up: stacked sheets, the
 * page beneath, the resting page, the flap's shadow and the flap. Upright canvases are painted in
 * device pixels from pages scaled once and kept in a small cache on the UI thread. Other canvases
 * go through paintAnyCanvas, which repeats the same constants, so a change of look belongs in
 * both.
 */
#include "kelvaro_workspace/ui/academy/academy_page_turn.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace dez {

namespace {
double dot(QPointF a, QPointF b)
{
    return a.x() * b.x() + a.y() * b.y();
}

double length(QPointF a)
{
    return std::sqrt(dot(a, a));
}

// Unlike std::clamp this stays defined when low exceeds high; high wins then.
double bounded(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

// The corners run clockwise on the screen from the top left, with the spine at x = 0. Cutting
// keeps that order.
QList<QPointF> pagePolygon(QSizeF size)
{
    return {QPointF(0, 0), QPointF(size.width(), 0), QPointF(size.width(), size.height()), QPointF(0, size.height())};
}

// The subpath is closed so that stroking the path also draws the edge from the last point back to
// the first.
QPainterPath pathOf(const QList<QPointF> &points, QPointF shift = {})
{
    QPolygonF polygon;
    for (const QPointF &p : points)
        polygon.append(p + shift);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// Three box passes stand in for a Gaussian blur of the given sigma, on the alpha channel.
void blurAlpha(QImage &image, double sigma)
{
    // Callers pass a sigma of 0.75 to 4, which gives a radius of 1 to 4. A radius of 0 would make
    // each pass a plain copy, hence the minimum of 1.
    const int radius = std::max(1, int(std::lround(sigma * 0.9)));
    const int w = image.width(), h = image.height();
    std::vector<int> line(size_t(std::max(w, h)));
    // The bits once: asking the image for a line on every pixel costs more than the blur.
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    auto pass = [&](bool rows) {
        const int outer = rows ? h : w, inner = rows ? w : h;
        // The alpha bytes of one row or column: a start and a step through the bits.
        const qsizetype step = rows ? 4 : stride;
        const int last = inner - 1;
        const int divisor = 2 * radius + 1;
        for (int o = 0; o < outer; ++o) {
            // Pixels are 32-bit ARGB words, whose alpha is the byte at offset 3 on a little-endian
            // machine. The image must have such a format and at least one pixel.
            uchar *const first = bits + (rows ? o * stride : qsizetype(o) * 4) + 3;
            // The line is copied out first because the pass writes over the same bytes it
            // averages.
            uchar *at = first;
            for (int i = 0; i < inner; ++i, at += step)
                line[size_t(i)] = *at;
            // The sum slides along the line, with the end values repeated beyond it. For 0, 255,
            // 255 and a radius of 1 it starts at 0 + 0 + 255 and gives 85; then 510 gives 170 and
            // 765 gives 255.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[size_t(std::clamp(i, 0, last))];
            at = first;
            for (int i = 0; i < inner; ++i, at += step) {
                *at = uchar(sum / divisor);
                sum += line[size_t(std::min(i + radius + 1, last))] - line[size_t(std::max(i - radius, 0))];
            }
        }
    };
    // A box blur separates into rows and columns, so each round does both directions in turn.
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// A page picture laid on the paper at its size on the device: scaled once, opaque. A turn paints
// its two pages every frame; laid, they are copied instead of scaled again each time.
struct LaidPage {
    // Weak, so the cache never keeps a page's source picture alive.
    std::weak_ptr<const QImage> picture;
    // An expired picture locks to null, just like an entry made without a picture. The key tells
    // the two apart: it is 0 when there was none.
    qint64 key = 0;
    QSize size;
    QRgb paper = 0;
    QImage image;
};

std::vector<LaidPage> &laidPages()
{
    static std::vector<LaidPage> kept; // the newest last; the UI thread's alone
    return kept;
}

// A hit is moved to the back, which makes the front the least recently used: a hit on A turns A,
// B, C into B, C, A. The pointer returned is good only until the next call that reorders or
// changes the cache.
const LaidPage *findLaid(const PagePicture &picture, QSize size, QColor paper)
{
    std::vector<LaidPage> &kept = laidPages();
    const qint64 key = picture ? picture->cacheKey() : 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const LaidPage &entry = kept[i];
        if (entry.key == key && entry.size == size && entry.paper == paper.rgba() && entry.picture.lock() == picture) {
            std::rotate(kept.begin() + qsizetype(i), kept.begin() + qsizetype(i) + 1, kept.end());
            return &kept.back();
        }
    }
    return nullptr;
}

// The image is returned by value and shares its pixels, so it stays valid when its cache entry is
// dropped later.
QImage laidPage(const PagePicture &picture, QSize size, QColor paper)
{
    if (const LaidPage *entry = findLaid(picture, size, paper))
        return entry->image;
    QImage image = PageTurnPainter::layPage(picture, size, paper);
    PageTurnPainter::keepLaidPage(picture, size, paper, image);
    return image;
}

// The part of a convex polygon inside a rectangle.
QList<QPointF> within(const QList<QPointF> &polygon, const QRectF &rect)
{
    // Four cuts, one for each side: the first two keep what lies right of and below the top left
    // corner, the last two what lies left of and above the bottom right. An empty result simply
    // passes through the remaining cuts.
    QList<QPointF> out = PageFold::cut(polygon, rect.topLeft(), QPointF(1, 0), 1);
    out = PageFold::cut(out, rect.topLeft(), QPointF(0, 1), 1);
    out = PageFold::cut(out, rect.bottomRight(), QPointF(1, 0), -1);
    return PageFold::cut(out, rect.bottomRight(), QPointF(0, 1), -1);
}

QRectF boundsOf(const QList<QPointF> &points)
{
    QPolygonF polygon(points.begin(), points.end());
    return polygon.boundingRect();
}

// Qt 6.4's raster engine hands every fill of more than about a hundred runs (a tall shape has one
// or more a row) to its thread pool and waits for it; on a busy machine the waits cost more than
// the drawing. Cut into bands of a few rows, each fill stays with this thread. The bands tile the
// rows, so the pixels are those of one whole drawing.
void inBands(QPainter &canvas, QRect rows, int bandRows, const std::function<void(const QRect &band)> &draw)
{
    // QRect::bottom() is the last row itself, not the one after it. Rows 0 to 39 in bands of 16
    // give heights of 16, 16 and 8. bandRows must be positive or the loop would not advance.
    for (int y = rows.top(); y <= rows.bottom(); y += bandRows) {
        const QRect band(rows.left(), y, rows.width(), std::min(bandRows, rows.bottom() + 1 - y));
        canvas.save();
        canvas.setClipRect(band, Qt::IntersectClip);
        draw(band);
        canvas.restore();
    }
}

// A convex polygon of device points filled where it crosses a band. Cut to the band first: the
// antialiasing rasterizer walks the whole of a shape it gets, whatever the clip.
void fillInBand(QPainter &canvas, const QList<QPointF> &polygon, const QRect &band, const QBrush &brush)
{
    if (polygon.isEmpty())
        return;
    const QList<QPointF> part = within(polygon, QRectF(band));
    if (!part.isEmpty())
        canvas.fillPath(pathOf(part), brush);
}

QList<QPointF> mapped(const QTransform &device, const QList<QPointF> &points)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        out.append(device.map(p));
    return out;
}
} // namespace

// The shoelace sum, made absolute so the direction of the points does not matter. A 4 by 3
// rectangle sums to 12 + 12 = 24 and gives 12. Fewer than three points give 0.
double polygonArea(const QList<QPointF> &points)
{
    double sum = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF a = points[i], b = points[(i + 1) % points.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) / 2;
}

// The paper is fixed at the spine and cannot stretch, so the corner stays within a page width of
// the spine's end on its own side and within a diagonal of the other end. On a 300 by 400 page
// held at the bottom corner, a pointer at (-600, 400) is pulled back to (-300, 400), which is the
// page fully turned.
QPointF PageFold::hold(QSizeF size, QPointF corner, QPointF pointer)
{
    const QPointF s1(0, corner.y());
    const double r1 = size.width();
    const QPointF s2(0, size.height() - corner.y());
    const double r2 = std::hypot(size.width(), size.height());
    auto within = [](QPointF p, QPointF centre, double radius) {
        const double d = length(p - centre);
        return d > radius ? centre + (p - centre) * (radius / d) : p;
    };
    QPointF p = pointer;
    for (int round = 0; round < 6; ++round)
        p = within(within(p, s1, r1), s2, r2);
    // Pulling the point into one circle can push it out of the other, hence the rounds. The last
    // pull goes to the page-width circle, so that limit holds at the end up to rounding.
    return within(p, s1, r1);
}

// Keeps the part of a convex polygon on one side of the line through point; sign 1 keeps the side
// the normal points to, -1 the other. Points on the line belong to both sides.
QList<QPointF> PageFold::cut(const QList<QPointF> &polygon, QPointF point, QPointF normal, double sign)
{
    auto side = [&](QPointF p) { return sign * dot(p - point, normal); };
    QList<QPointF> out;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double sa = side(a), sb = side(b);
        if (sa >= 0)
            out.append(a);
        // The edge crosses the line, so sa and sb differ and the division is defined. With
        // distances 3 and -1 the new point lies three quarters of the way from a to b.
        if ((sa >= 0) != (sb >= 0))
            out.append(a + (b - a) * (sa / (sa - sb)));
    }
    // Slivers below 0.01 of area become an empty list, so callers need only test for emptiness.
    return polygonArea(out) >= 0.01 ? out : QList<QPointF>();
}

// The crease is the perpendicular bisector between the corner and the grip. On a 300 by 400 page
// gripped at (200, 400) from the bottom corner it is the line x = 250: the lifted part spans 250
// to 300, and its mirror image, the flap, 200 to 250.
PageFold::PageFold(QSizeF size_, bool top, QPointF pointer)
    : size(size_)
    , corner(size_.width(), top ? 0 : size_.height())
{
    grip = hold(size, corner, pointer);
    const double d = length(corner - grip);
    // Below half a unit the direction is too uncertain to divide by. The page then rests whole,
    // with lifted and flap left empty and a placeholder normal.
    if (d < 0.5) {
        grip = crease = corner;
        normal = QPointF(1, 0);
        resting = pagePolygon(size);
        return;
    }
    normal = (corner - grip) / d;
    crease = (corner + grip) / 2;
    const QList<QPointF> page = pagePolygon(size);
    lifted = cut(page, crease, normal, 1);
    resting = cut(page, crease, normal, -1);
    for (const QPointF &p : std::as_const(lifted))
        flap.append(p - normal * (2 * dot(p - crease, normal)));
}

// The distance from the corner to the crease, which is also how far the flap's tip lies beyond it.
// Shadow sizes and the flap's shading grow with it.
double PageFold::reach() const
{
    return length(corner - grip) / 2;
}

// Runs from 0 for a resting page to 1 when the whole page is lifted. A page without area gives 0
// instead of dividing by zero.
double PageFold::share() const
{
    const double whole = size.width() * size.height();
    return whole > 0 ? polygonArea(lifted) / whole : 0;
}

// The reflection across the crease as a 4 by 4 matrix stored column by column, with the
// translation at 12 and 13. For a crease at x = 250 and normal (1, 0) it maps x to 500 - x, so 300
// lands on 200, the same as the flap's points.
std::array<double, 16> PageFold::turnedOver() const
{
    const double nx = normal.x(), ny = normal.y();
    const double k = 2 * dot(normal, crease);
    return {1 - 2 * nx * nx, -2 * nx * ny, 0, 0, -2 * nx * ny, 1 - 2 * ny * ny, 0, 0, 0, 0, 1, 0, k * nx, k * ny, 0, 1};
}

PageTurnPainter::PageTurnPainter(PagePicture face_, PagePicture under_, std::optional<PageFold> fold_, QColor paper_,
                                 int depth_, QColor edge_)
    : face(std::move(face_))
    , under(std::move(under_))
    , fold(std::move(fold_))
    , paper(paper_)
    , depth(depth_)
    , edge(edge_)
{
}

// Does not touch the cache; keepLaidPage stores the result. Without a picture the page is plain
// paper, and transparent parts of a picture show the paper too.
QImage PageTurnPainter::layPage(const PagePicture &picture, QSize size, QColor paper)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(paper);
    if (picture && !picture->isNull()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), *picture);
    }
    return image;
}

void PageTurnPainter::keepLaidPage(const PagePicture &picture, QSize size, QColor paper, QImage laid)
{
    // An image of another size is refused because paint copies laid pages without scaling them. A
    // page already kept is not stored twice, though the lookup marks it as newly used.
    if (findLaid(picture, size, paper) || laid.size() != size)
        return;
    std::vector<LaidPage> &kept = laidPages();
    constexpr size_t kMostKept = 4; // the page, the one beneath, and the two of the last turn
    if (kept.size() >= kMostKept)
        kept.erase(kept.begin());
    kept.push_back({picture, picture ? picture->cacheKey() : 0, size, paper.rgba(), std::move(laid)});
}

// The question counts as a use: a page found here moves to the newest place and is dropped later.
bool PageTurnPainter::pageLaid(const PagePicture &picture, QSize size, QColor paper)
{
    return findLaid(picture, size, paper) != nullptr;
}

// The size under which paint looks a page up, so a page laid in advance must use it as well to be
// found. A width of 333 at a scale of 1.5 is 499.5 and becomes 500.
QSize PageTurnPainter::laidSize(const QTransform &device, QSizeF size)
{
    const QRectF placed = device.mapRect(QRectF(QPointF(0, 0), size));
    return QSize(std::max(1, int(std::lround(placed.width()))), std::max(1, int(std::lround(placed.height()))));
}

// The cap is applied last, so it beats the minimum on narrow pages. At a width of 300, reaches of
// 10, 50 and 100 give 8, 27.5 and the cap of 48; at a width of 40 the result is at most 6.4.
double PageTurnPainter::shadowLength(double reach, double width)
{
    return std::min(std::max(0.55 * reach, 8.0), 0.16 * width);
}

// 3.5 percent of the width, kept between 6 and 26: 300 gives 10.5, 100 gives 6 and 1000 gives 26.
double PageTurnPainter::spineWidth(double width)
{
    return bounded(0.035 * width, 6, 26);
}

void PageTurnPainter::sheet(QPainter &canvas, const QRectF &page, const PagePicture &picture) const
{
    canvas.fillRect(page, paper);
    if (picture && !picture->isNull()) {
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
        canvas.drawImage(page, *picture);
        canvas.restore();
    }
}

// Uses only the size of rect and draws from the origin, so the page's spine must lie at x = 0 with
// its top at y = 0.
void PageTurnPainter::binding(QPainter &canvas, const QRectF &rect) const
{
    const double b = spineWidth(rect.width());
    QLinearGradient shade(QPointF(0, 0), QPointF(b, 0));
    shade.setColorAt(0.0, QColor::fromRgba(0x30000000));
    shade.setColorAt(0.45, QColor::fromRgba(0x0D000000));
    shade.setColorAt(1.0, Qt::transparent);
    canvas.fillRect(QRectF(0, 0, b, rect.height()), shade);
}

void PageTurnPainter::outline(QPainter &canvas, const QRectF &rect) const
{
    canvas.save();
    canvas.setPen(QPen(edge, 1.0));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect);
    canvas.restore();
}

void PageTurnPainter::paint(QPainter &canvas, QSizeF size) const
{
    const QTransform device = canvas.deviceTransform();
    // Pages laid at their device size need a canvas that only moves and scales them, upright.
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 || size.isEmpty()) {
        paintAnyCanvas(canvas, size);
        return;
    }
    const QRectF page(QPointF(0, 0), size);
    const QRectF placed = device.mapRect(page);
    // Position and size are rounded to whole pixels so that the laid page can be copied one to
    // one. The edges use the unrounded placed instead.
    const QRect target(QPoint(int(std::lround(placed.left())), int(std::lround(placed.top()))), laidSize(device, size));
    // Drawing in device pixels: the world transform undoes the device's own scale.
    const auto inDevicePixels = [&canvas] {
        // With the world transform cleared, deviceTransform holds only what the device itself
        // adds, such as a scale of 2 on a dense screen; its inverse then cancels that. Skipping
        // the first step would undo the caller's transform as well.
        canvas.setWorldTransform(QTransform());
        canvas.setWorldTransform(canvas.deviceTransform().inverted());
    };
    const bool opaquePaper = paper.alpha() == 255;
    // The pen is used in device pixels, so a line one page unit wide has to be scaled by hand.
    const QPen outlinePen(edge, device.m11());
    // A rectangle's edge, only its parts in a band.
    const auto edgeInBand = [&canvas, &outlinePen](const QRectF &rect, const QRect &band) {
        canvas.save();
        canvas.setPen(outlinePen);
        canvas.setBrush(Qt::NoBrush);
        // The lines run 2 pixels past the band on both ends so that their caps fall outside the
        // clip. The lower bound adds 3 because bottom() is the last row inside the band.
        const double from = std::max(rect.top(), band.top() - 2.0);
        const double to = std::min(rect.bottom(), band.bottom() + 3.0);
        if (from < to) {
            canvas.drawLine(QLineF(rect.left(), from, rect.left(), to));
            canvas.drawLine(QLineF(rect.right(), from, rect.right(), to));
        }
        for (const double y : {rect.top(), rect.bottom()})
            if (y >= band.top() - 2 && y <= band.bottom() + 3)
                canvas.drawLine(QLineF(rect.left(), y, rect.right(), y));
        canvas.restore();
    };
    const int sheets = std::clamp(depth, 0, 3);
    canvas.save();
    inDevicePixels();
    if (sheets > 0) {
        // The area grows by 2.5 units for each sheet, then by a pixel all round for the pen.
        const QRect stack = device.mapRect(page.adjusted(0, 0, 2.5 * sheets, 2.5 * sheets)).toAlignedRect().adjusted(-1, -1, 1, 1);
        inBands(canvas, stack, 16, [&](const QRect &band) {
            // The deepest sheet comes first so that nearer ones cover it; with three sheets the
            // offsets are 7.5, 5 and 2.5 units.
            for (int n = sheets; n >= 1; --n) {
                const QRectF below = device.mapRect(page.translated(2.5 * n, 2.5 * n));
                if (opaquePaper) {
                    // The page covers the rest: only the edges that stand out below and to the right.
                    canvas.fillRect(QRectF(below.left(), placed.bottom(), below.width(), below.bottom() - placed.bottom()), paper);
                    canvas.fillRect(QRectF(placed.right(), below.top(), below.right() - placed.right(), placed.bottom() - below.top()),
                                    paper);
                } else {
                    canvas.fillRect(below, paper);
                }
                edgeInBand(below, band);
            }
        });
    }
    const bool turning = fold && !fold->flat();
    // During a turn the page beneath fills the whole area first, and what remains of the face goes
    // over it later.
    canvas.drawImage(target.topLeft(), laidPage(turning ? under : face, target.size(), paper));
    const double b = spineWidth(size.width());
    QLinearGradient spine(QPointF(0, 0), QPointF(b, 0));
    spine.setColorAt(0.0, QColor::fromRgba(0x30000000));
    spine.setColorAt(0.45, QColor::fromRgba(0x0D000000));
    spine.setColorAt(1.0, Qt::transparent);
    QBrush spineBrush(spine);
    // The gradient is given in page units while the canvas is in device pixels, so the brush
    // carries the transform between them.
    spineBrush.setTransform(device);
    const QRectF spineStrip = device.mapRect(QRectF(0, 0, b, size.height()));
    if (!turning) {
        inBands(canvas, target.adjusted(-1, -1, 1, 1), 16, [&](const QRect &band) {
            canvas.fillRect(spineStrip, spineBrush);
            edgeInBand(placed, band);
        });
        canvas.restore();
        return;
    }
    canvas.restore();
    const double r = fold->reach();
    const double l = shadowLength(r, size.width());

    // The flap's shadow on the resting page, blurred at a quarter of its size, in a picture that
    // covers only where it falls.
    const QPointF shift = -fold->normal * bounded(0.04 * r, 1, 5);
    const double sigma = bounded(0.09 * r, 3, 16);
    const double scale = 0.25;
    const int margin = int(std::ceil(sigma * 3));
    QImage shadow;
    QRectF shadowBounds;
    // Without a flap or a resting part the bounds stay empty, no shadow picture is made and the
    // bands draw none.
    if (!fold->flap.isEmpty() && !fold->resting.isEmpty())
        shadowBounds = boundsOf(fold->flap)
                         .translated(shift)
                         .adjusted(-margin, -margin, margin, margin)
                         .intersected(page.adjusted(-margin, -margin, margin, margin));
    if (!shadowBounds.isEmpty()) {
        shadow = QImage(std::max(1, int(std::ceil(shadowBounds.width() * scale))), std::max(1, int(std::ceil(shadowBounds.height() * scale))),
                        QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            // The inner block ends this painter before blurAlpha writes to the image's bits.
            QPainter p(&shadow);
            // The left factor applies first: shift the flap, move it to the bounds' corner, then
            // shrink it. With a flap edge at x = 200, a shift of -2 and a margin of 14, the bounds
            // start at 184 and the edge lands at 14 / 4 = 3.5.
            const QTransform toShadow = QTransform::fromTranslate(shift.x() - shadowBounds.left(), shift.y() - shadowBounds.top())
                * QTransform::fromScale(scale, scale);
            const QList<QPointF> flapThere = mapped(toShadow, fold->flap);
            // Blurred next, so drawn without antialiasing.
            inBands(p, shadow.rect(), 48, [&](const QRect &band) { fillInBand(p, flapThere, band, QColor(0, 0, 0)); });
        }
        blurAlpha(shadow, sigma * scale);
        // Only the alpha was blurred: the shadow is black at 0x47 of whatever coverage remains.
        for (int y = 0; y < shadow.height(); ++y) {
            // Writing only the alpha leaves the colour at zero, which is valid premultiplied
            // black. Adding 127 rounds the division: full coverage gives 71 and an alpha of 128
            // gives 36.
            auto *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
            for (int x = 0; x < shadow.width(); ++x)
                row[x] = QRgb((qAlpha(row[x]) * 0x47 + 127) / 255) << 24;
        }
    }

    // What the bands draw, in device pixels, where the laid pages land pixel for pixel.
    const auto placedBrush = [&device](QBrush brush) {
        brush.setTransform(device);
        return brush;
    };
    QLinearGradient cast(fold->crease, fold->crease + fold->normal * l);
    cast.setColorAt(0, QColor::fromRgba(0x52000000));
    cast.setColorAt(1, Qt::transparent);
    // The cast shade has faded out at distance l from the crease, so the rest of the lifted area
    // need not be filled.
    const QList<QPointF> castArea = mapped(device, PageFold::cut(fold->lifted, fold->crease + fold->normal * l, fold->normal, -1));
    const QList<QPointF> resting = mapped(device, fold->resting);
    const QImage upper = laidPage(face, target.size(), paper);
    QBrush faceBrush(upper);
    // A texture brush starts at the origin; moving it to target lines its pixels up with the page
    // beneath.
    faceBrush.setTransform(QTransform::fromTranslate(target.left(), target.top()));
    QList<QPointF> shadowArea;
    QBrush shadowBrush;
    if (!shadow.isNull()) {
        // A texture brush repeats, so the fill is cut to the shadow's bounds; outside them copies
        // of the shadow would appear.
        shadowArea = mapped(device, within(fold->resting, shadowBounds));
        shadowBrush = QBrush(shadow);
        shadowBrush.setTransform(QTransform::fromScale(1 / scale, 1 / scale)
                                 * QTransform::fromTranslate(shadowBounds.left(), shadowBounds.top()) * device);
    }
    // The flap may rise above or hang below the page by a page height, but it is cut at the spine.
    const QList<QPointF> flap = mapped(device, within(fold->flap, QRectF(0, -size.height(), size.width() + 1, 3 * size.height())));
    const QPainterPath flapEdge = device.map(pathOf(fold->flap));
    const QRect flapRoom = device.mapRect(QRectF(0, -size.height(), size.width() + 1, 3 * size.height())).toAlignedRect();
    const std::array<double, 16> m = fold->turnedOver();
    // Only a face picture shows through the sheet; the laid page alone is just the paper.
    const bool showsThrough = face && !face->isNull();
    QBrush backBrush(upper);
    // Read from left to right: from the image to device pixels, back to page units, mirrored
    // across the crease, and to device pixels again. The mirror is defined in page units, hence
    // the detour.
    backBrush.setTransform(QTransform::fromTranslate(target.left(), target.top()) * device.inverted()
                           * QTransform(m[0], m[1], m[4], m[5], m[12], m[13]) * device);
    // The gradient runs from the crease to the flap's tip, which lies at the reach. The minimum of
    // 1 keeps it from shrinking to nothing.
    QLinearGradient back(fold->crease, fold->crease - fold->normal * std::max(r, 1.0));
    back.setColorAt(0.0, QColor::fromRgba(0x38FFFFFF));
    back.setColorAt(0.07, QColor::fromRgba(0x2E000000));
    back.setColorAt(0.42, QColor::fromRgba(0x0A000000));
    back.setColorAt(1.0, Qt::transparent);
    const QPen edgePen(QColor::fromRgba(0x2B000000), 0.8 * device.m11());

    // The flap can stick out of the page, so the bands must cover both, with room for the pen.
    QRectF drawn = QRectF(target).adjusted(-1, -1, 1, 1);
    if (!flap.isEmpty())
        drawn |= flapEdge.boundingRect().adjusted(-2, -2, 2, 2);
    canvas.save();
    inDevicePixels();
    inBands(canvas, drawn.toAlignedRect(), 16, [&](const QRect &band) {
        canvas.save();
        canvas.setClipRect(target, Qt::IntersectClip);
        // The page beneath, darkened next to the crease by the curling sheet.
        fillInBand(canvas, castArea, band, placedBrush(QBrush(cast)));
        // The resting part of the page, the binding over both, the flap's shadow on the rest.
        fillInBand(canvas, resting, band, faceBrush);
        canvas.fillRect(spineStrip, spineBrush);
        // Switched on for the shadow, which is enlarged four times from its small picture.
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
        fillInBand(canvas, shadowArea, band, shadowBrush);
        canvas.restore();
        // Drawn after the clip to target is lifted, so the outer half of the line is not cut off.
        edgeInBand(placed, band);
        if (flap.isEmpty())
            return;
        // The flap: the paper's back with the page faintly through it, shaded from the crease.
        canvas.save();
        canvas.setClipRect(flapRoom, Qt::IntersectClip);
        canvas.setRenderHint(QPainter::Antialiasing, true);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
        fillInBand(canvas, flap, band, QColor::fromRgba(0xFFF3F2EE));
        if (showsThrough) {
            // The face shows through at 23 / 255, about 9 percent. The opacity goes back to 1
            // before the shading, which would otherwise almost vanish.
            canvas.setOpacity(double(0x17) / 255.0);
            fillInBand(canvas, flap, band, backBrush);
            canvas.setOpacity(1);
        }
        fillInBand(canvas, flap, band, placedBrush(QBrush(back)));
        // The whole outline is stroked in each band and the clip keeps the band's own rows, so no
        // cut between bands shows up as a line.
        canvas.strokePath(flapEdge, edgePen);
        canvas.restore();
    });
    canvas.restore();
}

// The route for rotated, mirrored or sheared canvases and for empty sizes. It works in page units,
// shapes the layers with clip paths and scales the pictures on each paint, without using the
// cache.
void PageTurnPainter::paintAnyCanvas(QPainter &canvas, QSizeF size) const
{
    const QRectF page(QPointF(0, 0), size);
    for (int n = std::clamp(depth, 0, 3); n >= 1; --n) {
        const QRectF below = page.translated(2.5 * n, 2.5 * n);
        canvas.fillRect(below, paper);
        outline(canvas, below);
    }
    if (!fold || fold->flat()) {
        sheet(canvas, page, face);
        binding(canvas, page);
        outline(canvas, page);
        return;
    }
    const double r = fold->reach();
    canvas.save();
    canvas.setClipRect(page);
    sheet(canvas, page, under);
    if (!fold->lifted.isEmpty()) {
        canvas.save();
        // Limits the shade to the lifted area, where the page beneath is uncovered.
        canvas.setClipPath(pathOf(fold->lifted), Qt::IntersectClip);
        const double l = shadowLength(r, size.width());
        QLinearGradient cast(fold->crease, fold->crease + fold->normal * l);
        cast.setColorAt(0, QColor::fromRgba(0x52000000));
        cast.setColorAt(1, Qt::transparent);
        canvas.fillRect(page, cast);
        canvas.restore();
    }
    binding(canvas, page);
    if (!fold->resting.isEmpty()) {
        canvas.save();
        canvas.setClipPath(pathOf(fold->resting), Qt::IntersectClip);
        sheet(canvas, page, face);
        binding(canvas, page);
        if (!fold->flap.isEmpty()) {
            const QPointF shift = -fold->normal * bounded(0.04 * r, 1, 5);
            const double sigma = bounded(0.09 * r, 3, 16);
            // The blur runs on a picture at a quarter of the page's size: the shadow is soft anyway.
            const double scale = 0.25;
            const int margin = int(std::ceil(sigma * 3));
            // Covers the whole page and its margin: a 300 by 400 page with a margin of 14 needs 82
            // by 107 pixels.
            QImage shadow(int(std::ceil((size.width() + 2 * margin) * scale)),
                          int(std::ceil((size.height() + 2 * margin) * scale)), QImage::Format_ARGB32_Premultiplied);
            shadow.fill(Qt::transparent);
            {
                QPainter p(&shadow);
                p.setRenderHint(QPainter::Antialiasing, true);
                // Painter transforms apply to points in reverse order of the calls, so the margin
                // is added in page units and then scaled down.
                p.scale(scale, scale);
                p.translate(margin, margin);
                p.fillPath(pathOf(fold->flap, shift), QColor(0, 0, 0));
            }
            blurAlpha(shadow, sigma * scale);
            // Only the alpha was blurred: the shadow is black at 0x47 of whatever coverage remains.
            {
                QPainter p(&shadow);
                // SourceIn replaces the colour and multiplies its alpha by the coverage already
                // there, so the blurred shape survives.
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(shadow.rect(), QColor::fromRgba(0x47000000));
            }
            canvas.save();
            canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
            canvas.drawImage(QRectF(-margin, -margin, size.width() + 2 * margin, size.height() + 2 * margin), shadow);
            canvas.restore();
        }
        canvas.restore();
    }
    canvas.restore();
    outline(canvas, page);
    if (fold->flap.isEmpty())
        return;
    canvas.save();
    canvas.setClipRect(QRectF(0, -size.height(), size.width() + 1, 3 * size.height()));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath flap = pathOf(fold->flap);
    canvas.setClipPath(flap, Qt::IntersectClip);
    // Larger than the page on all sides because the flap can leave it; the clip path gives the
    // fill its shape.
    canvas.fillRect(QRectF(-size.width(), -size.height(), 3 * size.width(), 3 * size.height()), QColor::fromRgba(0xFFF3F2EE));
    if (face && !face->isNull()) {
        canvas.save();
        const std::array<double, 16> m = fold->turnedOver();
        // Combined with the current transform, so the mirror image follows whatever the canvas
        // already does.
        canvas.setTransform(QTransform(m[0], m[1], m[4], m[5], m[12], m[13]), true);
        canvas.setOpacity(double(0x17) / 255.0);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
        canvas.drawImage(page, *face);
        canvas.restore();
    }
    const double reachBack = std::max(r, 1.0);
    QLinearGradient back(fold->crease, fold->crease - fold->normal * reachBack);
    back.setColorAt(0.0, QColor::fromRgba(0x38FFFFFF));
    back.setColorAt(0.07, QColor::fromRgba(0x2E000000));
    back.setColorAt(0.42, QColor::fromRgba(0x0A000000));
    back.setColorAt(1.0, Qt::transparent);
    canvas.fillRect(QRectF(-size.width(), -size.height(), 3 * size.width(), 3 * size.height()), back);
    canvas.restore();
    // The restore above dropped this hint along with the clip. The outline needs the clip gone, or
    // only its inner half would show.
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(QPen(QColor::fromRgba(0x2B000000), 0.8));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(flap);
    canvas.restore();
}

// Pictures are compared by pointer, so a changed page has to arrive as a new picture. For folds
// the grip, corner and size are enough, since the constructor derives the rest from them.
bool PageTurnPainter::shouldRepaint(const PageTurnPainter &old) const
{
    auto sameFold = [](const std::optional<PageFold> &a, const std::optional<PageFold> &b) {
        if (!a || !b)
            return !a && !b;
        return a->grip == b->grip && a->corner == b->corner && a->size == b->size;
    };
    return !(face == old.face && under == old.under && paper == old.paper && edge == old.edge && depth == old.depth
             && sameFold(fold, old.fold));
}

} // namespace dez
