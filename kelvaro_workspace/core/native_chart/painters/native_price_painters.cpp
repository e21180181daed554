/*
 * Paints candles, study plots and volume profiles onto a canvas, with positions supplied by the
 * caller's functions from bar index or time to x and from price to y. Candles and plots walk a
 * window of bars whose end is exclusive, and skip values that aren't finite. A profile is first
 * turned into row rectangles, then filled, and its level lines and labels go on top. Dashed plots
 * and dashed profile levels share one dash builder. Canvas state is saved before drawing and
 * restored on the way out, so a return added after the save must restore too.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_price_painters.h"

#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

bool finite(double v)
{
    return std::isfinite(v);
}

QPen linePen(const QColor &color, double width)
{
    QPen pen(color, width);
    // Qt's default square cap would lengthen a line by half its width at each end; a flat cap
    // stops it at the exact price or edge.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Replaces the colour's own alpha instead of multiplying it, and clamps first so that an opacity
// outside 0 to 1 still gives a valid colour.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

struct ProfileTheme {
    QColor up, down, level;
};

// A colour chosen in the appearance is used in both dark and light mode; each one left unset falls
// back to its own default for the mode.
ProfileTheme profileTheme(const NativeProfileAppearance &appearance, bool dark)
{
    const auto pick = [](const std::optional<QString> &chosen, const char *darkColor, const char *lightColor, bool dark) {
        return chosen ? nativeChartColor(*chosen) : QColor(QString::fromLatin1(dark ? darkColor : lightColor));
    };
    return {pick(appearance.upColor(), "#36DCC0", "#007F73", dark), pick(appearance.downColor(), "#FF8398", "#BD3453", dark),
            pick(appearance.levelColor(), "#F2C46D", "#976200", dark)};
}

// The x span of a profile's times, one bar slot wide when they are equal.
std::pair<double, double> profileSpan(const chart::NativeVolumeProfile &profile, const NativeTimeToX &x, double spacing)
{
    double left = x(double(profile.start));
    double right = x(double(profile.end));
    // Equal times would give a span of zero width, and the geometry below would then return no
    // rows. With x at 100 and a spacing of 8 the span becomes 96 to 104.
    if (profile.start == profile.end) {
        left -= spacing / 2;
        right += spacing / 2;
    }
    return {left, right};
}

} // namespace

// Draws bars from start up to but not including end, both cut to the bars that exist. A company
// colour, looked up by bar index, overrides the body, wick and border colours of its bar.
void paintNativeCandles(QPainter &canvas, std::span<const Bar> bars, const NativeChartAppearance &appearance,
                        const QHash<int, QColor> &companyColors, int end, int start, double spacing,
                        const NativeIndexToX &xIndex, const NativePriceToY &y)
{
    if (!finite(spacing) || spacing <= 0)
        return;
    canvas.save();
    const QColor bull = nativeChartColor(appearance.bullColor());
    const QColor bear = nativeChartColor(appearance.bearColor());
    const QColor bullWick = nativeChartColor(appearance.bullWickColor());
    const QColor bearWick = nativeChartColor(appearance.bearWickColor());
    const QColor bullBorder = nativeChartColor(appearance.bullBorderColor());
    const QColor bearBorder = nativeChartColor(appearance.bearBorderColor());
    const int last = std::min(end, int(bars.size()));
    for (int i = std::max(start, 0); i < last; ++i) {
        const Bar &bar = bars[std::size_t(i)];
        if (!finite(bar.open) || !finite(bar.high) || !finite(bar.low) || !finite(bar.close))
            continue;
        double reference = bar.open;
        // The bar before the window is read too, so the first visible candle keeps its colour
        // while scrolling. With an open of 10, a close of 11 and a previous close of 12, the
        // candle is up by its open but down by the previous close. A close equal to the reference
        // counts as up.
        if (appearance.colorByPreviousClose() && i >= 1 && finite(bars[std::size_t(i - 1)].close))
            reference = bars[std::size_t(i - 1)].close;
        const bool up = bar.close >= reference;
        const auto company = companyColors.constFind(i);
        const bool hasCompany = company != companyColors.constEnd();
        const QColor body = hasCompany ? *company : (up ? bull : bear);

        const double cx = xIndex(i);
        const double yOpen = y(bar.open);
        const double yClose = y(bar.close);
        const double top = std::min(yOpen, yClose);
        double bottom = std::max(yOpen, yClose);
        if (!finite(cx) || !finite(top) || !finite(bottom))
            continue;
        // Keeps a body at least 1 px high, so a bar whose open equals its close still shows as a
        // thin line.
        bottom = std::max(bottom, top + 1);
        // The body takes 0.6 of the slot, 6 px at a spacing of 10, which leaves a gap between
        // neighbours.
        const QRectF rect(QPointF(cx - 0.3 * spacing, top), QPointF(cx + 0.3 * spacing, bottom));

        const double yHigh = y(bar.high);
        const double yLow = y(bar.low);
        if (appearance.showWicks() && finite(yHigh) && finite(yLow)) {
            const QColor wick = appearance.matchWicks() || hasCompany ? body : (up ? bullWick : bearWick);
            canvas.setPen(linePen(wick, 1));
            // Version 1 draws one line from high to low and relies on the body painted afterwards
            // to cover its middle. Other versions draw two parts that stop at the body, so no wick
            // shows through a hidden or translucent body.
            if (appearance.appearanceVersion() == 1) {
                canvas.drawLine(QPointF(cx, yHigh), QPointF(cx, yLow));
            } else if (yHigh <= yLow) {
                canvas.drawLine(QPointF(cx, yHigh), QPointF(cx, top));
                canvas.drawLine(QPointF(cx, bottom), QPointF(cx, yLow));
            } else { // an inverted scale: the high is below the body
                canvas.drawLine(QPointF(cx, yHigh), QPointF(cx, bottom));
                canvas.drawLine(QPointF(cx, top), QPointF(cx, yLow));
            }
        }
        if (appearance.showBodies())
            canvas.fillRect(rect, body);
        if (appearance.showBorders()) {
            canvas.setPen(QPen(hasCompany ? *company : (up ? bullBorder : bearBorder), 0.8));
            // drawRect fills with the current brush as well, which would paint over the body.
            canvas.setBrush(Qt::NoBrush);
            canvas.drawRect(rect);
        }
    }
    canvas.restore();
}

QColor nativePlotColor(QStringView color, double opacity)
{
    return withAlpha(nativeChartColor(color), opacity);
}

// Appends the dashes of one polyline to the path. The pattern begins with a dash and runs on
// across corners: with a dash of 5, a gap of 4 and segments of 7 px, the first segment draws 0 to
// 5, and the second finishes the last 2 px of gap before drawing 2 to 7.
void addNativeDashes(QPainterPath &out, const QList<QPointF> &stretch, double dash, double gap)
{
    double phase = 0; // distance into the current period
    for (qsizetype i = 1; i < stretch.size(); ++i) {
        const QPointF a = stretch[i - 1];
        const QPointF b = stretch[i];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        double along = 0;
        while (along < length) {
            const double period = dash + gap;
            const double inPeriod = std::fmod(phase, period);
            // Advances to whichever comes first: the end of the segment, of the dash or of the
            // gap. Each step therefore lies wholly in a dash or wholly in a gap.
            const double step = std::min(length - along, inPeriod < dash ? dash - inPeriod : period - inPeriod);
            if (inPeriod < dash) {
                const QPointF from = a + (b - a) * (along / length);
                const QPointF to = a + (b - a) * ((along + step) / length);
                // A dash that bends round a corner goes on from the current position, so it stays
                // one subpath and the pen can join it there. A new subpath starts with a new dash
                // or when the path ended elsewhere.
                if (inPeriod == 0 || out.isEmpty() || out.currentPosition() != from)
                    out.moveTo(from);
                out.lineTo(to);
            }
            along += step;
            phase += step;
        }
    }
}

// Value k is drawn at bar k + offset. zeroY is the y from which histogram columns grow.
void paintNativePlot(QPainter &canvas, std::span<const double> values, int end, int offset, int start,
                     const NativePlotAppearance &appearance, double spacing, double zeroY, const NativeIndexToX &xIndex,
                     const NativePriceToY &y)
{
    if (!appearance.visible() || appearance.opacity() == 0)
        return;
    canvas.save();
    const QColor main = nativePlotColor(appearance.color(), appearance.opacity());
    const QColor negative = nativePlotColor(appearance.negativeColor(), appearance.opacity());
    const NativePlotType type = appearance.type();
    QList<QList<QPointF>> stretches;
    QList<QPointF> stretch;
    // Shifts the visible bar window back to value indices. For bars 30 to 39 (start 30, end 40)
    // and an offset of 2, k runs from 28 to 37; the cuts keep a negative or large offset inside
    // the span.
    const int first = std::max(start - offset, 0);
    const int last = std::min(int(values.size()), end - offset);
    for (int k = first; k < last; ++k) {
        const double v = values[std::size_t(k)];
        // A value that isn't finite closes the current stretch, so the line breaks there instead
        // of bridging the gap.
        if (!finite(v)) {
            if (!stretch.isEmpty())
                stretches.append(std::exchange(stretch, {}));
            continue;
        }
        const double px = xIndex(offset + k);
        const double py = y(v);
        switch (type) {
        case NativePlotType::histogram: {
            // With colouring by change, 3 after 5 takes the negative colour although it is above
            // zero. A first value, or one after a gap, has nothing to compare with and takes the
            // main colour.
            const bool below = appearance.colorByChange()
                ? k >= 1 && finite(values[std::size_t(k - 1)]) && v < values[std::size_t(k - 1)]
                : v < 0;
            // min and max let a column grow to either side of the zero line, and the extra 0.5 px
            // leaves a sliver for a value of exactly zero.
            canvas.fillRect(QRectF(QPointF(px - 0.32 * spacing, std::min(py, zeroY)),
                                   QPointF(px + 0.32 * spacing, std::max(py, zeroY) + 0.5)),
                            below ? negative : main);
            break;
        }
        case NativePlotType::dots: {
            const double r = appearance.width() + 1;
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(main);
            canvas.drawEllipse(QPointF(px, py), r, r);
            break;
        }
        case NativePlotType::line:
            stretch.append(QPointF(px, py));
            break;
        }
    }
    // The loop closes a stretch just at a gap, so the one still open at the end is added here.
    if (!stretch.isEmpty())
        stretches.append(stretch);
    if (type == NativePlotType::line && !stretches.isEmpty()) {
        // All stretches go into one path that is stroked once; with a translucent colour, separate
        // strokes would darken where they meet.
        QPainterPath path;
        for (const auto &points : stretches) {
            if (appearance.dashed()) {
                addNativeDashes(path, points, 5, 4);
            } else {
                path.moveTo(points.first());
                for (qsizetype i = 1; i < points.size(); ++i)
                    path.lineTo(points[i]);
            }
        }
        QPen pen(main, appearance.width());
        pen.setJoinStyle(Qt::RoundJoin);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(path);
    }
    canvas.restore();
}

// Turns profile rows into rectangles. The largest row gets the full length, the time span times
// the width fraction, and the others scale to it: over a 200 px span at 0.5, rows of 80 and 40
// become 100 and 50 px long.
QList<NativeProfileRowGeometry> nativeProfileGeometry(const NativeProfileAppearance &appearance,
                                                      const chart::NativeVolumeProfile &profile, const NativeTimeToX &x,
                                                      const NativePriceToY &y, double spacing, double plotWidth)
{
    QList<NativeProfileRowGeometry> out;
    // The negated comparisons also turn away NaN, which a plain test for <= 0 would let through.
    if (!(profile.total() > 0) || !(plotWidth > 0) || profile.rows.isEmpty())
        return out;
    const auto [left0, right0] = profileSpan(profile, x, spacing);
    // Drops a profile wholly left or right of the plot. One that is partly visible keeps its full
    // span, so its rows don't change length while it scrolls out.
    if (!finite(left0) || !finite(right0) || left0 > right0 || right0 < 0 || left0 > plotWidth)
        return out;
    const double fullLength = (right0 - left0) * appearance.widthFraction();
    if (!(fullLength > 0))
        return out;
    const bool delta = appearance.display() == NativeProfileDisplay::delta;
    // A row with 60 up and 50 down measures 10 in delta display and 110 otherwise.
    const auto measure = [delta](const chart::NativeProfileRow &row) {
        return delta ? std::abs(row.upVolume - row.downVolume) : row.upVolume + row.downVolume;
    };
    double largest = 0;
    for (const auto &row : profile.rows)
        largest = std::max(largest, measure(row));
    if (!(largest > 0))
        return out;
    for (int i = 0; i < profile.rows.size(); ++i) {
        const auto &row = profile.rows[i];
        const double volume = row.upVolume + row.downVolume;
        // Skipping empty rows keeps the up share below from dividing by zero. A balanced row in
        // delta display still passes, with a length of 0.
        if (!(volume > 0))
            continue;
        const double length = measure(row) * fullLength / largest;
        // Rows grow rightwards from the span's start, or end flush at its right edge.
        const double left = appearance.placement() == NativeProfilePlacement::left ? left0 : right0 - length;
        const double yHigh = y(row.high);
        const double yLow = y(row.low);
        const double top = std::min(yHigh, yLow);
        const double height = std::max(std::abs(yLow - yHigh), 0.5);
        // The row's own index goes along because skipped rows make list positions differ from
        // profile indices.
        out.append({i, QRectF(left, top, length, height), row.upVolume / volume});
    }
    return out;
}

void paintNativeProfile(const NativeProfileAppearance &appearance, QPainter &canvas, bool dark, bool chartLabels,
                        const chart::NativeVolumeProfile &profile, const NativeTimeToX &x, double spacing,
                        double plotHeight, double plotWidth, const NativePriceToY &y)
{
    const ProfileTheme theme = profileTheme(appearance, dark);
    const QList<NativeProfileRowGeometry> rows = nativeProfileGeometry(appearance, profile, x, y, spacing, plotWidth);
    if (!(profile.total() > 0))
        return;
    canvas.save();
    // The value area counts when both bounds are present; they are row indices, and both end rows
    // belong to it.
    const bool valueArea = profile.valueAreaLow && profile.valueAreaHigh;
    for (const NativeProfileRowGeometry &row : rows) {
        const bool inside = valueArea && appearance.showValueArea() && *profile.valueAreaLow <= row.rowIndex
            && row.rowIndex <= *profile.valueAreaHigh;
        // Rows outside the value area are dimmed, so an opacity of 0.5 becomes 0.3. When the area
        // isn't shown, every row gets the dimmed value.
        const double alpha = inside ? appearance.opacity() : 0.6 * appearance.opacity();
        const auto &source = profile.rows[row.rowIndex];
        switch (appearance.display()) {
        case NativeProfileDisplay::upDown: {
            // A row 100 px wide with an up share of 0.6 gets 60 px of up and 40 px of down colour.
            const double upWidth = row.rect.width() * row.upShare;
            canvas.fillRect(QRectF(row.rect.left(), row.rect.top(), upWidth, row.rect.height()), withAlpha(theme.up, alpha));
            canvas.fillRect(QRectF(row.rect.left() + upWidth, row.rect.top(), row.rect.width() - upWidth, row.rect.height()),
                            withAlpha(theme.down, alpha));
            break;
        }
        case NativeProfileDisplay::total:
            canvas.fillRect(row.rect, withAlpha(theme.up, alpha));
            break;
        case NativeProfileDisplay::delta:
            canvas.fillRect(row.rect, withAlpha(source.upVolume >= source.downVolume ? theme.up : theme.down, alpha));
            break;
        }
    }

    auto [xs, xe] = profileSpan(profile, x, spacing);
    // Level lines are cut to the plot, unlike the rows. A span wholly outside collapses to one x
    // and ends the painting below.
    xs = std::clamp(xs, 0.0, std::max(0.0, plotWidth));
    xe = std::clamp(xe, 0.0, std::max(0.0, plotWidth));
    if (!(xe > xs)) {
        canvas.restore();
        return;
    }
    struct Level {
        QString name;
        double price;
        int weight;
    };
    // Order decides which label wins when lines are close, so the POC comes first. It sits at the
    // middle of its row, VAH at the top of the highest value area row and VAL at the bottom of the
    // lowest.
    QList<Level> levels;
    if (appearance.showPoc() && profile.pointOfControl) {
        const auto &row = profile.rows[*profile.pointOfControl];
        levels.append({QStringLiteral("POC"), (row.low + row.high) / 2, 700});
    }
    if (appearance.showValueArea() && valueArea) {
        levels.append({QStringLiteral("VAH"), profile.rows[*profile.valueAreaHigh].high, 500});
        levels.append({QStringLiteral("VAL"), profile.rows[*profile.valueAreaLow].low, 500});
    }
    QList<double> labelled; // the lines whose labels are drawn, by their y
    for (const Level &level : levels) {
        const double ly = y(level.price);
        if (!finite(ly) || ly < 0 || ly > plotHeight)
            continue;
        canvas.setPen(linePen(theme.level, appearance.lineWidth()));
        canvas.setBrush(Qt::NoBrush);
        if (appearance.lineStyle() == NativeProfileLineStyle::solid) {
            canvas.drawLine(QPointF(xs, ly), QPointF(xe, ly));
        } else {
            QPainterPath dashes;
            const double dash = appearance.lineStyle() == NativeProfileLineStyle::dashed ? 7 : 2;
            addNativeDashes(dashes, {QPointF(xs, ly), QPointF(xe, ly)}, dash, 4);
            canvas.drawPath(dashes);
        }
        // Compares with drawn labels, not with all lines. With the POC labelled at 100, a VAH line
        // at 90 is still drawn but loses its label, being 10 px away.
        const bool clear = std::all_of(labelled.begin(), labelled.end(), [ly](double other) { return std::abs(other - ly) > 15; });
        if (!appearance.showLabels() || !chartLabels || !(xe - xs > 70) || !clear)
            continue;
        const QFont font = nativeChartFont(11, level.weight);
        const QFontMetricsF metrics(font);
        // Leaves 4 px free at each end of the span; the 70 px minimum above keeps more than 62 px
        // for the text.
        const double maxWidth = xe - xs - 8;
        const double textWidth = std::min(metrics.horizontalAdvance(level.name), maxWidth);
        const double lx = appearance.placement() == NativeProfilePlacement::left ? xs + 4 : xe - textWidth - 4;
        // The text starts 15 px above its line but is held inside the plot, so a line at y 5 gets
        // its label at 0.
        const double top = std::clamp(ly - 15, 0.0, std::max(0.0, plotHeight - metrics.height()));
        paintNativeChartText(canvas, level.name, QPointF(lx, top), font, theme.level, maxWidth);
        labelled.append(ly);
    }
    canvas.restore();
}

} // namespace dez
