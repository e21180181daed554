/*
 * Draws the coloured value labels on the price axis. Badges without lines or outside the plot are
 * dropped, the rest are handed as plain extents to a placement function, and each placement is
 * matched back to its badge by key to be painted. Fill and ink are derived from the badge's
 * colour, the ink from the fill already made opaque.
 */
#include "kelvaro_workspace/core/native_chart/view/native_chart_axis_badges.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_ink.h"
#include "kelvaro_workspace/core/native_chart/model/chart_display.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace dez {

QColor nativeChartBadgeFill(const QColor &color)
{
    // Blends the colour over a grey of 0x20: a channel of 200 at half opacity becomes 100 + 16 =
    // 116.
    const double a = color.alphaF();
    auto over = [a](int channel) { return qRound(channel * a + 0x20 * (1 - a)); };
    return QColor(over(color.red()), over(color.green()), over(color.blue()));
}

QColor nativeChartBadgeInk(const QColor &fill)
{
    const double l = nativeColorLuminance(fill);
    // Dark ink is used above a luminance of about 0.337, where the square passes 0.15.
    return (l + 0.05) * (l + 0.05) > 0.15 ? QColor(0x0F, 0x0F, 0x0F) : QColor(Qt::white);
}

void paintNativeChartAxisBadges(QPainter &canvas, const QList<NativeChartAxisBadge> &badges, bool noOverlappingLabels,
                                double textSize, double plotHeight, double axisWidth, double axisX)
{
    const double r = 1.3 * textSize;
    QList<const NativeChartAxisBadge *> kept;
    QList<NativeChartAxisLabel> labels;
    for (const NativeChartAxisBadge &badge : badges) {
        if (badge.lines.isEmpty() || !(badge.y >= 0 && badge.y <= plotHeight))
            continue;
        // Only pointers are kept, so the caller's list must stay unchanged until painting ends.
        kept.append(&badge);
        // With a text size of 10 a row takes 13, so two lines need 30, including 2 pixels above
        // and below.
        labels.append({badge.key, badge.y, double(badge.lines.size()) * r + 4, badge.priority});
    }
    if (kept.isEmpty())
        return;
    const QFont font = nativeChartFont(textSize);
    const double boxWidth = std::max(axisWidth - 4, 1.0);
    const double textWidth = std::max(axisWidth - 12, 1.0);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    for (const NativeChartAxisLabelPlacement &place : nativeChartPlaceAxisLabels(labels, noOverlappingLabels, plotHeight)) {
        // The first badge with the key is taken, so keys need to be unique.
        const auto found = std::find_if(kept.cbegin(), kept.cend(), [&](const auto *b) { return b->key == place.id; });
        if (found == kept.cend())
            continue;
        const NativeChartAxisBadge &badge = **found;
        const QColor fill = nativeChartBadgeFill(badge.color);
        QPainterPath box;
        box.addRoundedRect(QRectF(axisX + 2, place.start, boxWidth, place.extent), 2, 2);
        canvas.fillPath(box, fill);
        const QColor ink = nativeChartBadgeInk(fill);
        for (qsizetype j = 0; j < badge.lines.size(); ++j)
            paintNativeChartText(canvas, badge.lines[j], QPointF(axisX + 6, place.start + 2 + double(j) * r), font, ink,
                                 textWidth);
        const double middle = place.start + place.extent / 2;
        // A label moved by more than a pixel gets a short line back to its true price; pen width 0
        // draws it one pixel wide at any scale.
        if (std::fabs(middle - badge.y) > 1) {
            canvas.setPen(QPen(fill, 0));
            canvas.drawLine(QPointF(axisX, badge.y), QPointF(axisX + 3, middle));
        }
    }
    canvas.restore();
}

} // namespace dez
