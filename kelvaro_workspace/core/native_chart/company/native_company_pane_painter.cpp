/*
 * Draws one indicator pane in a single pass: a frame carries what the chart decides, such as
 * visible bars, axis and colours, and the paint derives a value scale from those bars and uses it
 * to place whatever it draws by value. Nothing is kept between paints. The order of the steps is
 * the stacking order: title and axis text first, then bands, areas, histograms, fills, lines and
 * circles inside a clip, and the badges last, over the axis. Each save of the painter needs its
 * restore on every way out, the early returns included.
 */
#include "kelvaro_workspace/core/native_chart/company/native_company_pane_painter.h"

#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_axis_badges.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>
#include <memory>

namespace dez {

namespace {

constexpr double kTop = 20;    // values start below the title strip
constexpr double kBottom = 12; // and end above the pane's foot
constexpr double kTitleStrip = 18;
constexpr int kMostTicks = 16;

// Multiplies the alpha the colour already has, so a translucent colour gets fainter still: alpha
// 200 at 0.35 becomes 70.
QColor faded(QColor colour, double factor)
{
    colour.setAlphaF(float(colour.alphaF() * factor));
    return colour;
}

// Rounds a positive range up to 1, 2, 5 or 10 times a power of ten. For 2.75 the power is 1 and
// the ratio 2.75, which gives 5; for 0.275 the power is 0.1 and the result 0.5. Zero has no
// logarithm to work from, so the caller must have a scale of some height first.
double niceStep(double range)
{
    const double m = std::pow(10.0, std::floor(std::log10(range)));
    const double r = range / m;
    if (r <= 1)
        return m;
    if (r <= 2)
        return 2 * m;
    if (r <= 5)
        return 5 * m;
    return 10 * m;
}

// Both styles are drawn from the zero line, so the scale has to hold zero for them even when their
// values lie far from it.
bool fills(const NativeCompanyPlot &plot)
{
    return plot.style == NativeCompanyPlotStyle::histogram || plot.style == NativeCompanyPlotStyle::area;
}

} // namespace

NativeCompanyPaneFrame NativeCompanyPaneFrame::of(const NativeViewGeometry &geometry,
                                                  const NativeChartAppearance &appearance, bool dark)
{
    NativeCompanyPaneFrame frame;
    frame.noOverlappingLabels = appearance.noOverlappingLabels();
    frame.background = nativeChartColor(appearance.canvas(dark));
    frame.ink = nativeChartColor(appearance.ink(dark));
    frame.start = geometry.start();
    frame.end = geometry.end();
    frame.axisWidth = geometry.metrics().axisWidth;
    frame.axisX = geometry.axisX();
    frame.plotLeft = geometry.plotLeft();
    frame.plotWidth = std::max(geometry.size().width() - frame.axisWidth, 1.0);
    // A visible count of 0 would give no finite spacing here, which the paint checks before it
    // draws any value.
    frame.spacing = frame.plotWidth / geometry.visibleCount();
    frame.textSize = appearance.textSize();
    frame.showScaleValues = appearance.showIndicatorScaleValues();
    frame.showTitles = appearance.showIndicatorTitles();
    // The lambda owns a copy of the geometry, so the frame can outlive the argument, and copies of
    // the frame share that one copy.
    auto shared = std::make_shared<const NativeViewGeometry>(geometry);
    frame.xIndex = [shared](double index) { return shared->xIndex(index); };
    return frame;
}

void paintNativeCompanyPane(QPainter &canvas, QSizeF size, const NativeCompanyPane &pane,
                            const NativeCompanyPaneFrame &frame)
{
    const double width = size.width();
    const double height = size.height();
    canvas.fillRect(QRectF(0, 0, width, height), frame.background);
    canvas.save();
    canvas.setPen(QPen(faded(QColor(0x9E, 0x9E, 0x9E), 0.25), 0));
    canvas.drawLine(QPointF(0, 0), QPointF(width, 0));
    canvas.restore();

    canvas.save();
    // From here x = 0 is the plot's left edge, which is why axisX can be negative.
    canvas.translate(frame.plotLeft, 0);
    if (frame.showTitles)
        paintNativeChartText(canvas, pane.name, QPointF(8, 4), nativeChartFont(12), frame.ink,
                             std::max(frame.plotWidth - 16, 1.0));

    // The scale follows the visible bars on every paint.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const NativeCompanyPlot &plot : pane.plots) {
        // Only bars in view shape the scale. A plot may hold fewer values than the view has bars,
        // so both ends are checked.
        for (qsizetype i = std::max(frame.start, 0); i < frame.end && i < plot.values.size(); ++i) {
            const double v = plot.values[i];
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
        // Runs even for a plot without a value in view: low and high then become 0 and a scale
        // exists. A pane of lines and circles alone keeps its infinities in that case and stops
        // below.
        if (fills(plot)) {
            low = std::min(low, 0.0);
            high = std::max(high, 0.0);
        }
    }
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(frame.spacing) || !(frame.spacing > 0)) {
        canvas.restore();
        return;
    }
    // Bands join after the check above, so they can widen a scale but cannot make one on their
    // own.
    for (const NativeCompanyBand &band : pane.bands) {
        low = std::min(low, band.value);
        high = std::max(high, band.value);
    }
    // The floor of 0.01 gives a flat plot some height: values all at 5 get a scale from 4.99 to
    // 5.01 and lie in its middle.
    const double pad = std::max((high - low) * 0.05, 0.01);
    const double top = high + pad;
    const double bottom = low - pad;
    if (!(top > bottom) || !std::isfinite(top - bottom)) {
        canvas.restore(); // the padding vanished in rounding (values near 1e17): no usable scale
        return;
    }
    const double h = std::max(height - kTop - kBottom, 1.0);
    // Larger values get a smaller y. In a pane 200 high h is 168, so top lands at 20 and bottom at
    // 188.
    const auto y = [top, bottom, h](double v) { return kTop + (top - v) / (top - bottom) * h; };
    const auto x = [&frame](qsizetype i) { return frame.xIndex(double(i)); };

    QList<NativeChartAxisBadge> badges;
    if (frame.showScaleValues) {
        for (const NativeCompanyPlot &plot : pane.plots) {
            if (plot.style != NativeCompanyPlotStyle::line)
                continue;
            // The last visible bar, not the last finite value: a plot that is NaN there gets no
            // badge, even if the bar before has a value.
            const qsizetype i = std::min<qsizetype>(frame.end, plot.values.size()) - 1;
            if (i < 0 || !std::isfinite(plot.values[i]))
                continue;
            QColor colour = plot.colorAt(i);
            if (colour.alpha() == 0)
                continue;
            // A translucent line still gets an opaque badge; only a fully transparent one was
            // passed over above.
            colour.setAlpha(255);
            badges.append(NativeChartAxisBadge{plot.id, y(plot.values[i]), {QString::number(plot.values[i], 'f', 2)},
                                               colour, 0});
        }
    }

    const double tickStep = niceStep((top - bottom) / 4);
    const QFont tickFont = nativeChartFont(frame.textSize);
    // A quarter of the scale gives about five ticks. The count is bounded because far from zero a
    // step can be too fine to move a tick at all (values near 1e17 a hundredth apart).
    const double firstTick = std::ceil(bottom / tickStep);
    for (int n = 0; n < kMostTicks; ++n) {
        // Worked out afresh from the tick's number, so rounding errors do not add up from tick to
        // tick.
        const double t = (firstTick + n) * tickStep;
        if (!(t <= top))
            break;
        const double ty = y(t);
        // Leaves out labels too close to the title strip or the foot. With 12 px text the upper
        // limit is 27.2; the tick 10 of the scale above, at y 27.6 in a pane 200 high, just stays.
        if (ty < 0.6 * frame.textSize + kTop || ty > height - frame.textSize)
            continue;
        // With 12 px text a tick less than 18 px from a badge gives way to it.
        const bool nearBadge = std::any_of(badges.cbegin(), badges.cend(), [&](const NativeChartAxisBadge &badge) {
            return std::abs(badge.y - ty) < 1.5 * frame.textSize;
        });
        if (nearBadge)
            continue;
        paintNativeChartText(canvas, QString::number(t, 'f', tickStep < 1 ? 1 : 0),
                             QPointF(frame.axisX + 6, ty - 0.6 * frame.textSize), tickFont, frame.ink,
                             std::max(frame.axisWidth - 8, 1.0));
    }

    canvas.save();
    // Shuts out the axis and the title strip, so the tick labels have to come before it and the
    // badges after its restore.
    canvas.setClipRect(QRectF(0, kTitleStrip, frame.plotWidth, std::max(height, kTitleStrip) - kTitleStrip));
    // Bands shade in pairs, 0 with 1, 2 with 3, in the colour of the first of the two. An odd last
    // band gets its line but no shade.
    for (qsizetype b = 0; b + 1 < pane.bands.size(); b += 2) {
        const double y1 = y(pane.bands[b].value);
        const double y2 = y(pane.bands[b + 1].value);
        canvas.fillRect(QRectF(0, std::min(y1, y2), frame.plotWidth, std::abs(y2 - y1)),
                        faded(pane.bands[b].color, 0.35));
    }
    for (const NativeCompanyBand &band : pane.bands)
        paintNativeChartLine(canvas, QPointF(0, y(band.value)), QPointF(frame.plotWidth, y(band.value)), band.color,
                             0.8, u"dashed");
    const double y0 = y(0);
    if (bottom < 0 && 0 < top) {
        canvas.save();
        canvas.setPen(QPen(faded(frame.ink, 0.18), 0.6));
        canvas.drawLine(QPointF(0, y0), QPointF(frame.plotWidth, y0));
        canvas.restore();
    }

    // One bar left of the view, so lines and areas enter from the edge.
    const qsizetype first = std::max(frame.start - 1, 0);
    // An inclusive bound, unlike frame.end: it takes in one bar right of the view, so lines also
    // run out through that edge. The scale ignores these outer bars, and the clip cuts what leaves
    // it. Without values it is -1 and the loops do not run.
    const auto last = [&frame](const NativeCompanyPlot &plot) {
        return std::min<qsizetype>(frame.end, plot.values.size() - 1);
    };
    canvas.save();
    canvas.setPen(Qt::NoPen);
    for (const NativeCompanyPlot &plot : pane.plots) {
        if (plot.style != NativeCompanyPlotStyle::area)
            continue;
        QPainterPath path;
        std::optional<qsizetype> runStart;
        qsizetype runEnd = 0;
        // Ends a run of finite values by going down to zero under its last bar and back under its
        // first. A gap thus splits the area into separate shapes within one path.
        const auto closeRun = [&] {
            if (!runStart)
                return;
            path.lineTo(x(runEnd), y0);
            path.lineTo(x(*runStart), y0);
            path.closeSubpath();
            runStart.reset();
        };
        for (qsizetype i = first; i <= last(plot); ++i) {
            const double v = plot.values[i];
            if (!std::isfinite(v)) {
                closeRun();
                continue;
            }
            if (!runStart) {
                path.moveTo(x(i), y(v));
                runStart = i;
            } else {
                path.lineTo(x(i), y(v));
            }
            runEnd = i;
        }
        closeRun();
        canvas.fillPath(path, plot.color);
    }
    for (const NativeCompanyPlot &plot : pane.plots) {
        if (plot.style != NativeCompanyPlotStyle::histogram)
            continue;
        // A column covers 64% of its bar's width.
        const double half = 0.32 * frame.spacing;
        for (qsizetype i = first; i <= last(plot); ++i) {
            const double v = plot.values[i];
            // The extra 0.5 keeps a column visible when its value is exactly 0.
            if (std::isfinite(v))
                canvas.fillRect(QRectF(QPointF(x(i) - half, std::min(y(v), y0)),
                                       QPointF(x(i) + half, std::max(y(v), y0) + 0.5)),
                                plot.colorAt(i));
        }
    }
    for (const NativeCompanyFill &fill : pane.fills) {
        const NativeCompanyPlot &a = pane.plots[fill.from];
        const NativeCompanyPlot &b = pane.plots[fill.to];
        const qsizetype stop = std::min<qsizetype>(frame.end, std::min(a.values.size(), b.values.size()) - 1);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        QColor pathColour;
        // Each step shades the piece between bar i - 1 and bar i, so it cannot start before bar 1.
        for (qsizetype i = std::max<qsizetype>(first, 1); i <= stop; ++i) {
            const double a0 = a.values[i - 1], a1 = a.values[i], b0 = b.values[i - 1], b1 = b.values[i];
            if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(b0) || !std::isfinite(b1))
                continue;
            QColor colour = fill.color;
            // A palette index on the from plot overrides the fill's own colour: even indexes give
            // a stronger shade, odd ones a weaker one. Without an index the fill's colour stays as
            // it is.
            const qint16 slot = i < a.colorIndexes.size() ? a.colorIndexes[i] : qint16(-1);
            if (slot >= 0)
                colour = faded(a.colorAt(i), slot % 2 == 0 ? 0.55 : 0.22);
            if (colour.alpha() == 0)
                continue;
            // Pieces of one colour gather in one path, which is painted when the colour changes
            // and once more after the loop. pathColour starts out invalid, so the first piece
            // opens a path.
            if (colour != pathColour) {
                if (!path.isEmpty())
                    canvas.fillPath(path, pathColour);
                path = QPainterPath();
                // A fresh path starts with the odd-even rule, so the winding rule has to be set
                // again.
                path.setFillRule(Qt::WindingFill);
                pathColour = colour;
            }
            path.addPolygon(QPolygonF{QPointF(x(i - 1), y(a0)), QPointF(x(i), y(a1)), QPointF(x(i), y(b1)),
                                      QPointF(x(i - 1), y(b0))});
            path.closeSubpath();
        }
        if (!path.isEmpty())
            canvas.fillPath(path, pathColour);
    }
    canvas.restore();

    for (qsizetype p = 0; p < pane.plots.size(); ++p) {
        const NativeCompanyPlot &plot = pane.plots[p];
        if (plot.style != NativeCompanyPlotStyle::line)
            continue;
        // A line that is the to side of any fill is drawn at 0.35 of its alpha; being the from
        // side changes nothing.
        const bool fillTarget = std::any_of(pane.fills.cbegin(), pane.fills.cend(),
                                            [p](const NativeCompanyFill &fill) { return fill.to == p; });
        QPainterPath stroke;
        QColor strokeColour;
        bool open = false;
        const auto paintStroke = [&] {
            // A transparent stretch is collected like the others but not painted, which leaves a
            // gap in the line.
            if (open && strokeColour.alpha() != 0) {
                QPen pen(strokeColour, plot.width);
                pen.setJoinStyle(Qt::RoundJoin);
                canvas.strokePath(stroke, pen);
            }
            open = false;
        };
        std::optional<QPointF> previous;
        for (qsizetype i = first; i <= last(plot); ++i) {
            const double v = plot.values[i];
            if (!std::isfinite(v)) {
                paintStroke();
                previous.reset();
                continue;
            }
            const QPointF point(x(i), y(v));
            // Each segment takes the colour of its right-hand bar.
            QColor colour = plot.colorAt(i);
            if (fillTarget)
                colour = faded(colour, 0.35);
            if (previous) {
                // Starting the new path at the previous point makes two colours meet at that bar
                // without a gap. A lone value between two NaN never gets here with a previous
                // point, so it draws nothing.
                if (!open || colour != strokeColour) {
                    paintStroke();
                    stroke = QPainterPath(*previous);
                    strokeColour = colour;
                    open = true;
                }
                stroke.lineTo(point);
            }
            previous = point;
        }
        paintStroke();
    }
    canvas.save();
    canvas.setPen(Qt::NoPen);
    for (const NativeCompanyPlot &plot : pane.plots) {
        if (plot.style != NativeCompanyPlotStyle::circles)
            continue;
        // The radius follows the bar spacing up to the plot's width, but is at least 2: at 16.8 px
        // a bar the spacing allows 9.06, so a width of 6 gives 6 and a width of 1 gives 2.
        const double radius = std::max(2.0, std::min(plot.width, 0.45 * frame.spacing + 1.5));
        for (qsizetype i = first; i <= last(plot); ++i) {
            const double v = plot.values[i];
            if (!std::isfinite(v))
                continue;
            canvas.setBrush(plot.colorAt(i));
            canvas.drawEllipse(QPointF(x(i), y(v)), radius, radius);
        }
    }
    canvas.restore();
    canvas.restore(); // the clip

    if (!badges.isEmpty())
        paintNativeChartAxisBadges(canvas, badges, frame.noOverlappingLabels, frame.textSize, height, frame.axisWidth,
                                   frame.axisX);
    canvas.restore();
}

} // namespace dez
