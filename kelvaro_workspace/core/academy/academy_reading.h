#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace dez {

// One page turn: the sheet that turns (the current page going forward, the one before it going
// back), the corner held and where it is held, in page units: x from -1 (folded fully over the
// spine) to 1 (the right edge), y in page heights from the top edge.
struct AcademyTurn {
    qint64 page = 1;
    bool top = false;
    QPointF point;

    QPointF flat() const { return QPointF(1, top ? 0 : 1); }
    QPointF turned() const { return QPointF(-1, top ? 0 : 1); }
    // The point in page coordinates of a page of this size.
    QPointF on(QSizeF pageSize) const { return QPointF(point.x() * pageSize.width(), point.y() * pageSize.height()); }
};

// The pages whose pictures are kept around the current one: one behind, two ahead, and a turn's
// two pages; within 1..pages, in the order they are asked for, each once.
QList<qint64> academyWantedPages(qint64 page, qint64 pages, std::optional<qint64> turnPage);

// A whole turn (x from 1 to -1) takes 500 ms, a short one less.
int academyTurnMs(double fromX, double toX);

// The held point at animation value t (0..1, eased here): on the line from `from` to `to`, the
// corner swinging inwards by `lift` page heights at mid-turn.
QPointF academyTurnPoint(QPointF from, QPointF to, double lift, bool top, double t);

// Whether a released drag turns on: a fling faster than 260 px/s decides by its direction;
// otherwise a drag decides for its own direction once it has moved 0.32 page widths.
bool academyTurnsOn(double velocityX, double pointX, bool forwardDrag);

// The held point of a dragged turn for the movement since the gesture began.
QPointF academyDragPoint(bool forwardDrag, bool top, QPointF delta, QSizeF pageSize);

// The pan kept so that a magnified page always covers the area of the page at zoom 1.
QPointF academyHeldPan(QPointF pan, QSizeF pageSize, double zoom);

// How many sheets are drawn stacked beneath the page for the pages left after it.
int academySheetDepth(qint64 pagesLeft);

// The page's size in an area, at the book's aspect ratio (width / height).
QSizeF academyPageSize(QSizeF available, double aspect);

} // namespace dez
