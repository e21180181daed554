#pragma once

// Finds the workspace's one count badge inside a picture of a screen. Header only: the views'
// test programs link the kit, this library does not.

#include "kelvaro_workspace/ui/kit/kit_count_badge.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

namespace dez::testing {

namespace detail {
// No pixel of the line just around the box is the badge's red: the badge there ends where its
// box does, it is not part of a larger red shape.
inline bool endsAtItsBox(const QImage &picture, QRect box)
{
    const QRect ring = box.adjusted(-1, -1, 1, 1);
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        for (int x = ring.left(); x <= ring.right(); ++x) {
            if (box.contains(x, y) || !picture.rect().contains(x, y))
                continue;
            if (picture.pixel(x, y) == KitCountBadge::kRed)
                return false;
        }
    }
    return true;
}
} // namespace detail

// Where `picture` shows the count badge of `count` exactly as the badge widget draws itself: every
// pixel the badge covers whole (its antialiased rim shows what lies below, so it is left out), and
// none of its red beyond its box.
inline std::optional<QPoint> kitCountBadgeIn(const QImage &shown, qint64 count)
{
    KitCountBadge badge(count);
    badge.resize(badge.sizeHint());
    QImage alone(badge.size(), QImage::Format_ARGB32);
    alone.fill(Qt::transparent);
    badge.render(&alone, QPoint(), QRegion(), QWidget::RenderFlags());
    const QImage picture = shown.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y + alone.height() <= picture.height(); ++y) {
        for (int x = 0; x + alone.width() <= picture.width(); ++x) {
            bool same = true;
            for (int by = 0; same && by < alone.height(); ++by) {
                const QRgb *want = reinterpret_cast<const QRgb *>(alone.constScanLine(by));
                const QRgb *seen = reinterpret_cast<const QRgb *>(picture.constScanLine(y + by)) + x;
                for (int bx = 0; bx < alone.width(); ++bx) {
                    if (qAlpha(want[bx]) == 255 && want[bx] != seen[bx]) {
                        same = false;
                        break;
                    }
                }
            }
            if (same && detail::endsAtItsBox(picture, QRect(QPoint(x, y), alone.size())))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

} // namespace dez::testing
