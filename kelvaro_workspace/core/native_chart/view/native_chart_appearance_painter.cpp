/*
 * Paints the chart's background, its watermark and its styled lines straight onto the caller's
 * painter. Colours arrive as text and pass through one conversion, which the background uses for
 * its plain fill and for both gradient stops. The watermark and the lines change pen, font or
 * clip, so they save the painter's state first and restore it after drawing.
 */
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVarLengthArray>

#include <cmath>

namespace dez {

namespace {

bool finitePoint(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

} // namespace

QColor nativeChartColor(QStringView text)
{
    const NativeChartColor colour(text);
    return QColor(colour.red(), colour.green(), colour.blue(), colour.alpha());
}

void paintNativeChartBackground(QPainter &canvas, const QRectF &rect, bool dark, const NativeChartAppearance &appearance)
{
    const QColor fill = nativeChartColor(appearance.canvas(dark));
    // The gradient switch alone is not enough: a version 1 appearance with a theme other than
    // custom keeps its plain fill.
    if (appearance.gradient() && (appearance.appearanceVersion() >= 2 || appearance.theme() == u"custom")) {
        QLinearGradient gradient(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
        gradient.setColorAt(0, nativeChartColor(appearance.resolvedColor(u"gradientTop", dark)));
        gradient.setColorAt(1, nativeChartColor(appearance.resolvedColor(u"backgroundBottom", dark)));
        canvas.fillRect(rect, gradient);
        return;
    }
    canvas.fillRect(rect, fill);
}

void paintNativeChartWatermark(QPainter &canvas, const QRectF &rect, const QColor &color, const QStringList &lines)
{
    const qsizetype n = lines.size();
    const double w = rect.width();
    const double h = rect.height();
    // The negated comparisons also turn away a NaN size, which a plain <= 0 test would let
    // through.
    if (n == 0 || !(w > 0) || !(h > 0) || color.alpha() == 0)
        return;
    // Three lines in a 400 by 300 plot give min(50, 50, 96) = 50 pixels.
    const double size = std::clamp(std::min({w / 8, h / (2.0 * double(n)), 96.0}), 8.0, 96.0);
    const QFont font = nativeChartFont(size, 500);
    const double maxWidth = std::max(0.85 * w, 1.0);
    const QFontMetricsF metrics(font);
    const QString text = lines.join(u'\n');
    QRectF box = metrics.boundingRect(QRectF(0, 0, maxWidth, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
    // Wrapping can add rows, but the box that gets centred is never taller than the lines passed
    // in.
    box.setHeight(std::min(box.height(), metrics.lineSpacing() * double(n)));
    box.moveCenter(rect.center());
    canvas.save();
    // Intersecting keeps whatever clip the caller has already set.
    canvas.setClipRect(rect, Qt::IntersectClip);
    canvas.setFont(font);
    canvas.setPen(color);
    canvas.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip, text);
    canvas.restore();
}

void paintNativeChartLine(QPainter &canvas, QPointF from, QPointF to, const QColor &color, double width,
                          QStringView style)
{
    double dash = 0;
    double gap = 0;
    if (style == u"dotted") {
        dash = 1;
        gap = 3;
    } else if (style == u"dashed") {
        dash = 5;
        gap = 4;
    } else if (style != u"solid") {
        throw FormatError(QStringLiteral("Unknown chart line style."));
    }
    // Finite ends matter here because the dash loop below runs over the distance between them.
    if (!std::isfinite(width) || !(width > 0) || !finitePoint(from) || !finitePoint(to))
        return;
    canvas.save();
    // Flat caps end each dash exactly at its length; QPen's default square cap would add half the
    // width at both ends and eat into the gaps.
    canvas.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    if (dash == 0) {
        canvas.drawLine(from, to);
    } else {
        const QPointF along = to - from;
        const double length = std::hypot(along.x(), along.y());
        // Even finite points can be so far apart that their distance overflows, and a length of 0
        // has no direction to divide out.
        if (std::isfinite(length) && length > 0) {
            const QPointF unit = along / length;
            const double d = dash * width;
            const double period = (dash + gap) * width;
            // The dashes go to the engine together: one call each is most of a grid's paint.
            QVarLengthArray<QLineF, 256> dashes;
            // A dashed line of width 2 and length 20 has dashes of 10 and a period of 18: one runs
            // from 0 to 10, the next from 18 and is cut at 20.
            for (double s = 0; s < length; s += period)
                dashes.append(QLineF(from + unit * s, from + unit * std::min(s + d, length)));
            canvas.drawLines(dashes.constData(), int(dashes.size()));
        }
    }
    canvas.restore();
}

} // namespace dez
