#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <memory>
#include <optional>

class QPainter;
class QTransform;

namespace dez {

// The area of a simple polygon, whatever its winding; 0 for no points.
double polygonArea(const QList<QPointF> &points);

// The geometry of a page whose right-hand corner is folded over towards the spine (x = 0).
class PageFold {
public:
    PageFold(QSizeF size, bool top, QPointF pointer);

    // Where a corner pulled towards the pointer can really be held: within one page width of the
    // spine point level with it, and within one diagonal of the spine's other end.
    static QPointF hold(QSizeF size, QPointF corner, QPointF pointer);

    QSizeF size;
    QPointF corner;
    QPointF grip;
    QPointF crease;
    QPointF normal;
    QList<QPointF> lifted;
    QList<QPointF> resting;
    QList<QPointF> flap;

    bool flat() const { return lifted.isEmpty(); }
    double reach() const;
    double share() const;
    // Column-major 4×4: the reflection of the page across the fold line.
    std::array<double, 16> turnedOver() const;

    // The part of a convex polygon on one side of the line through `point` at right angles to `normal`.
    static QList<QPointF> cut(const QList<QPointF> &polygon, QPointF point, QPointF normal, double sign);
};

using PagePicture = std::shared_ptr<const QImage>;

// Paints one page, and while a turn is under way the sheet curling over with the page beneath.
class PageTurnPainter {
public:
    PageTurnPainter(PagePicture face, PagePicture under, std::optional<PageFold> fold, QColor paper, int depth,
                    QColor edge);

    void paint(QPainter &canvas, QSizeF size) const;
    bool shouldRepaint(const PageTurnPainter &old) const;

    // How far the curling sheet's shadow falls on the page beneath. A narrow page's upper bound is
    // below the lower one; the upper bound wins so that the shadow never outgrows the page.
    static double shadowLength(double reach, double width);
    static double spineWidth(double width);

    // A turn paints its two pages laid on the paper at their size on the device, scaled once and
    // kept. Laying a page costs a frame's budget; the reader lays the pages it may turn to in a
    // worker beforehand (layPage is safe on any thread) and hands them in on the UI thread.
    static QImage layPage(const PagePicture &picture, QSize size, QColor paper);
    static void keepLaidPage(const PagePicture &picture, QSize size, QColor paper, QImage laid);
    static bool pageLaid(const PagePicture &picture, QSize size, QColor paper);
    // The size in device pixels of a page of `size` painted through `device`.
    static QSize laidSize(const QTransform &device, QSizeF size);

    PagePicture face;
    PagePicture under;
    std::optional<PageFold> fold;
    QColor paper;
    int depth = 0;
    QColor edge;

private:
    // The same drawing for a canvas that turns or mirrors the page, scaling the pictures as it goes.
    void paintAnyCanvas(QPainter &canvas, QSizeF size) const;
    void sheet(QPainter &canvas, const QRectF &page, const PagePicture &picture) const;
    void binding(QPainter &canvas, const QRectF &rect) const;
    void outline(QPainter &canvas, const QRectF &rect) const;
};

} // namespace dez
