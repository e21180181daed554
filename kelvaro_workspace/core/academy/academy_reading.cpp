/*
 * Stateless geometry and timing for turning, dragging and zooming pages. During a drag,
 * academyDragPoint turns finger movement into a held point, and on release academyTurnsOn judges
 * that point's x. academyTurnMs and academyTurnPoint then describe a sheet's run between two
 * points.
 */
#include "kelvaro_workspace/core/academy/academy_reading.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

namespace dez {

QList<qint64> academyWantedPages(qint64 page, qint64 pages, std::optional<qint64> turnPage)
{
    QList<qint64> wanted;
    auto want = [&wanted, pages](qint64 n) {
        if (n >= 1 && n <= pages && !wanted.contains(n))
            wanted.append(n);
    };
    for (qint64 n = page - 1; n <= page + 2; ++n)
        want(n);
    if (turnPage) {
        want(*turnPage);
        if (*turnPage < pages)
            want(*turnPage + 1);
    }
    return wanted;
}

int academyTurnMs(double fromX, double toX)
{
    // From 0.5 to 1 this is 170 + 82.5, rounded to 253 ms.
    return int(std::lround(170 + std::abs(toX - fromX) / 2 * 330));
}

QPointF academyTurnPoint(QPointF from, QPointF to, double lift, bool top, double t)
{
    const double eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
    QPointF point = from + (to - from) * eased;
    const double swing = lift * std::sin(M_PI * eased);
    // y grows downwards, so inwards means adding for a top corner and subtracting for a bottom
    // one.
    point.ry() += top ? swing : -swing;
    return point;
}

bool academyTurnsOn(double velocityX, double pointX, bool forwardDrag)
{
    if (std::abs(velocityX) > 260)
        return velocityX < 0;
    // A backward drag starts at progress 1, so moving 0.32 page widths leaves 0.68.
    const double progress = (1 - pointX) / 2;
    return forwardDrag ? progress > 0.32 : progress > 0.68;
}

QPointF academyDragPoint(bool forwardDrag, bool top, QPointF delta, QSizeF pageSize)
{
    const double base = forwardDrag ? 1 : -1;
    const double x = std::clamp(base + delta.x() * 2 / pageSize.width(), -1.0, 1.0);
    const double y = std::clamp((top ? 0.0 : 1.0) + delta.y() * 0.8 / pageSize.height(), -0.35, 1.35);
    return QPointF(x, y);
}

QPointF academyHeldPan(QPointF pan, QSizeF pageSize, double zoom)
{
    // Half the overhang on each side. Without the floor at 0, a zoom below 1 would give std::clamp
    // reversed bounds, which is undefined.
    const double w = std::max(0.0, pageSize.width() * (zoom - 1) / 2);
    const double h = std::max(0.0, pageSize.height() * (zoom - 1) / 2);
    return QPointF(std::clamp(pan.x(), -w, w), std::clamp(pan.y(), -h, h));
}

int academySheetDepth(qint64 pagesLeft)
{
    if (pagesLeft >= 12)
        return 3;
    if (pagesLeft >= 4)
        return 2;
    return pagesLeft >= 1 ? 1 : 0;
}

QSizeF academyPageSize(QSizeF available, double aspect)
{
    const double width = std::max(40.0, available.width());
    const double height = std::max(40.0, available.height());
    // Written as a negation so that NaN is caught along with zero and negative ratios.
    if (!(aspect > 0))
        return QSizeF(width, height);
    if (width / aspect > height)
        return QSizeF(aspect * height, height);
    return QSizeF(width, width / aspect);
}

} // namespace dez
