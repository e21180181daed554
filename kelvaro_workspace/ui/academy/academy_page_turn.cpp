#include "kelvaro_workspace/ui/academy/academy_page_turn.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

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

double bounded(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

QList<QPointF> pagePolygon(QSizeF size)
{
    return {QPointF(0, 0), QPointF(size.width(), 0), QPointF(size.width(), size.height()), QPointF(0, size.height())};
}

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
    const int radius = std::max(1, int(std::lround(sigma * 0.9)));
    const int w = image.width(), h = image.height();
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool rows) {
        const int outer = rows ? h : w, inner = rows ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uchar & {
                uchar *row = image.scanLine(rows ? o : i);
                return row[(rows ? i : o) * 4 + 3];
            };
            for (int i = 0; i < inner; ++i)
                line[size_t(i)] = at(i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[size_t(std::clamp(i, 0, inner - 1))];
            for (int i = 0; i < inner; ++i) {
                at(i) = uchar(sum / (2 * radius + 1));
                sum += line[size_t(std::min(i + radius + 1, inner - 1))] - line[size_t(std::max(i - radius, 0))];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}
} // namespace

double polygonArea(const QList<QPointF> &points)
{
    double sum = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF a = points[i], b = points[(i + 1) % points.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) / 2;
}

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
    return within(p, s1, r1);
}

QList<QPointF> PageFold::cut(const QList<QPointF> &polygon, QPointF point, QPointF normal, double sign)
{
    auto side = [&](QPointF p) { return sign * dot(p - point, normal); };
    QList<QPointF> out;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double sa = side(a), sb = side(b);
        if (sa >= 0)
            out.append(a);
        if ((sa >= 0) != (sb >= 0))
            out.append(a + (b - a) * (sa / (sa - sb)));
    }
    return polygonArea(out) >= 0.01 ? out : QList<QPointF>();
}

PageFold::PageFold(QSizeF size_, bool top, QPointF pointer)
    : size(size_)
    , corner(size_.width(), top ? 0 : size_.height())
{
    grip = hold(size, corner, pointer);
    const double d = length(corner - grip);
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

double PageFold::reach() const
{
    return length(corner - grip) / 2;
}

double PageFold::share() const
{
    const double whole = size.width() * size.height();
    return whole > 0 ? polygonArea(lifted) / whole : 0;
}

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

double PageTurnPainter::shadowLength(double reach, double width)
{
    return std::min(std::max(0.55 * reach, 8.0), 0.16 * width);
}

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
            QImage shadow(int(std::ceil((size.width() + 2 * margin) * scale)),
                          int(std::ceil((size.height() + 2 * margin) * scale)), QImage::Format_ARGB32_Premultiplied);
            shadow.fill(Qt::transparent);
            {
                QPainter p(&shadow);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.scale(scale, scale);
                p.translate(margin, margin);
                p.fillPath(pathOf(fold->flap, shift), QColor(0, 0, 0));
            }
            blurAlpha(shadow, sigma * scale);
            // Only the alpha was blurred: the shadow is black at 0x47 of whatever coverage remains.
            {
                QPainter p(&shadow);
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
    canvas.fillRect(QRectF(-size.width(), -size.height(), 3 * size.width(), 3 * size.height()), QColor::fromRgba(0xFFF3F2EE));
    if (face && !face->isNull()) {
        canvas.save();
        const std::array<double, 16> m = fold->turnedOver();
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
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(QPen(QColor::fromRgba(0x2B000000), 0.8));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(flap);
    canvas.restore();
}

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
