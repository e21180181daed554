/*
 * Turns a volume drawing and the loaded chart bars into drawing primitives.
 * nativeVolumeDrawingData() first selects the bars and computes either an anchored VWAP series or
 * a volume profile, or returns a message saying why it cannot. projectNativeVolumeDrawing() takes
 * that result, through the viewport's cache if there is one, and lets a VolumeFrame map times and
 * prices to positions and collect lines, polygons and texts. The numbers thus depend on the bars
 * and the drawing, while panning or resizing repeats just the projection.
 */
#include "kelvaro_workspace/core/native_chart/drawings/volume_projection.h"

#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_failures.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <span>

namespace dez {

namespace {
// A result with a message carries neither profile nor VWAP points from here, so callers must look
// at the message first.
NativeVolumeDrawingData unavailable(const QString &message)
{
    NativeVolumeDrawingData data;
    data.message = message;
    return data;
}

// The magnitude picks the unit and the sign is kept, which the delta display needs: -2500 gives
// "-2.5K" and 1500000 gives "1.5M". Below a thousand, whole numbers have no decimals (250 gives
// "250") and others have one.
QString volumeNumber(double v)
{
    if (std::abs(v) >= 1'000'000)
        return QString::number(v / 1'000'000, 'f', 1) + QLatin1Char('M');
    if (std::abs(v) >= 1'000)
        return QString::number(v / 1'000, 'f', 1) + QLatin1Char('K');
    return QString::number(v, 'f', v == std::trunc(v) ? 0 : 1);
}

// The construction steps of one volume drawing's projection, sharing its output list.
class VolumeFrame {
public:
    // Keeps references to the drawing and the viewport, so both must outlive the frame.
    VolumeFrame(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
        : d(drawing)
        , v(viewport)
        , s(drawing.volumeSettings())
    {
    }
    const NativeDrawing &d;
    const NativeDrawingViewport &v;
    const NativeVolumeDrawingSettings &s;
    QList<NativePrimitive> out;
    // The horizontal extent of a profile. profile() sets both ends before any call of level(),
    // which reads them; vwap() does not use them.
    double spanLeft = 0;
    double spanRight = 0;

    // Places a text box so that it stays in view, wherever the caller asked for it. The drawing
    // needs at least one anchor even when atX is given, because the argument of value_or is
    // evaluated either way.
    void label(const QString &text, std::optional<double> atX = std::nullopt, std::optional<double> atY = std::nullopt)
    {
        const double x = std::clamp(atX.value_or(v.x(d.anchors().first().time)), 0.0, std::max(v.width - 250, 0.0));
        // The inner min keeps the lower limit from exceeding the upper one, as std::clamp
        // requires. At a height of 500 the range is 64 to 476; at a height of 60 both limits
        // become 36.
        const double b = std::max(v.height - 24, 0.0);
        const double y = std::clamp(atY.value_or(b), std::min(b, 64.0), b);
        NativePrimitiveStyle style;
        style.text = text;
        style.textSize = std::min(d.textSize(), 13.0);
        style.tone = QStringLiteral("muted");
        style.maxTextWidth = std::max(v.width - x - 4, 1.0);
        out.append(NativePrimitive(QStringLiteral("text"), {QPointF(x, y), QPointF(x + 250, y + 20)}, style));
    }
    // The edges may come in either order. Zero opacity or zero width adds nothing, but zero height
    // is raised to 1, so a very thin row remains visible.
    void rect(double x1, double x2, double y1, double y2, const QString &color, double opacity)
    {
        if (opacity == 0 || x1 == x2)
            return;
        const double left = std::min(x1, x2);
        const double right = std::max(x1, x2);
        const double top = std::min(y1, y2);
        const double bottom = top == std::max(y1, y2) ? top + 1 : std::max(y1, y2);
        NativePrimitiveStyle style;
        style.fill = true;
        style.stroke = false;
        style.color = color;
        style.fillOpacity = opacity;
        out.append(NativePrimitive(QStringLiteral("polygon"),
                                   {QPointF(left, top), QPointF(right, top), QPointF(right, bottom), QPointF(left, bottom)},
                                   style));
    }
    // Requires spanLeft and spanRight to be set. The label goes above the line, near the end where
    // the profile's rows start, and label() may still move it to keep it in view.
    void level(double price, const QString &text, const QString &color, std::optional<double> width,
               const std::optional<QString> &lineStyle)
    {
        const double y = v.y(price);
        NativePrimitiveStyle style;
        style.color = color;
        style.lineWidth = width;
        style.lineStyle = lineStyle;
        out.append(NativePrimitive(QStringLiteral("line"), {QPointF(spanLeft, y), QPointF(spanRight, y)}, style));
        label(text, s.placement() == u"left" ? spanLeft + 4 : spanRight - 70, y - 18);
    }
    // Maps the series shifted by k deviations: 0 gives the VWAP itself, 2 the upper edge of a band
    // with multiplier 2, and -2 its lower edge. The local list hides the member of the same name,
    // so nothing is drawn until the caller appends the result.
    QList<QPointF> line(const QList<NativeAnchoredVwapPoint> &points, double k) const
    {
        QList<QPointF> out;
        out.reserve(points.size());
        for (const NativeAnchoredVwapPoint &p : points)
            out.append(QPointF(v.x(p.time), v.y(p.vwap + k * p.deviation)));
        return out;
    }
    // Without a measuring function the size is estimated from the number of code points: "1.5K" at
    // size 10 counts as 4 * 10 * 0.62 = 24.8 wide and 13 high.
    QSizeF valueSize(const QString &text) const
    {
        const double size = s.valuesFontSize();
        if (v.measureText)
            return v.measureText(text, size);
        return QSizeF(text.toUcs4().size() * size * 0.62, size * 1.3);
    }

    void profile(const NativeVolumeDrawingData &data);
    void vwap(const NativeVolumeDrawingData &data);
};

// Must be called with data.profile set. It fixes the horizontal span first, then adds the
// background, the rows with their values, the level lines and the caption.
void VolumeFrame::profile(const NativeVolumeDrawingData &data)
{
    const chart::NativeVolumeProfile &profile = *data.profile;
    // Written as a negated comparison so that a NaN total also ends here.
    if (!(profile.total() > 0) || profile.rows.isEmpty()) {
        label(QStringLiteral("Volume unavailable for selected candles"));
        return;
    }
    const bool anchored = d.tool() == u"anchored_volume_profile";
    // Half the width of one bar interval, by which a fixed range is widened on both sides to take
    // in its first and last bars entirely; 2 stands in when the interval is unknown.
    const double half = v.intervalSeconds ? std::abs(v.x(data.start + *v.intervalSeconds) - v.x(data.start)) / 2 : 2;
    spanLeft = anchored ? 0 : v.x(data.start) - half;
    spanRight = anchored ? v.width : v.x(data.end) + half;
    const double spanWidth = std::abs(spanRight - spanLeft);
    const bool onLeft = s.placement() == u"left";
    // The edge the rows start from. They grow to the right from the left edge and to the left from
    // the right edge.
    const double base = onLeft ? spanLeft : spanRight;
    const double maxLength = spanWidth * s.widthPercent() / 100;
    const QString &display = s.volumeDisplay();
    // The quantity that sets a row's length. Delta uses the absolute difference, so 300 up and 500
    // down count as 200; the direction shows in the colour and in the value text.
    const auto shown = [&](const chart::NativeProfileRow &row) {
        return display == u"delta" ? std::abs(row.upVolume - row.downVolume) : row.upVolume + row.downVolume;
    };
    // Starting at 1 keeps the later division away from zero. It also means that when every row is
    // below 1, none reaches the full length: a largest row of 0.5 fills half of it.
    double scale = 1;
    for (const chart::NativeProfileRow &row : profile.rows)
        scale = std::max(scale, shown(row));
    // The background covers the whole price range at the maximum length, even where rows are
    // shorter. When the box opacity is none, the drawing's own fill opacity is used.
    if (d.showBackground()) {
        rect(base, onLeft ? base + maxLength : base - maxLength, v.y(profile.rows.last().high), v.y(profile.rows.first().low),
             s.boxColor(), s.boxOpacity().value_or(d.fillOpacity()));
    }
    const bool hasValueArea = profile.valueAreaLow && profile.valueAreaHigh;
    for (qsizetype i = 0; i < profile.rows.size(); ++i) {
        const chart::NativeProfileRow &row = profile.rows[i];
        const double volume = shown(row);
        // Skips empty rows, which also protects the up/down split below from dividing by zero. In
        // delta display a row with equal up and down volume is skipped as well.
        if (!(volume > 0))
            continue;
        // With a span of 400 and a width of 30 percent, maxLength is 120; a row of 250 against a
        // scale of 1000 then gets a length of 30.
        const double length = volume * maxLength / scale;
        const double far = onLeft ? base + length : base - length;
        const double from = std::min(base, far);
        const double to = std::max(base, far);
        const double yHigh = v.y(row.high);
        const double yLow = v.y(row.low);
        // The value-area limits are row indexes, and both ends belong to the area.
        const bool inside = hasValueArea && i >= *profile.valueAreaLow && i <= *profile.valueAreaHigh;
        const QString &up = inside ? s.valueUpColor() : s.upColor();
        const QString &down = inside ? s.valueDownColor() : s.downColor();
        const double opacity = inside ? s.valueAreaOpacity() : s.opacity();
        if (s.showProfile()) {
            if (display == u"upDown") {
                // Splits the bar in proportion to the volumes: from 100 to 180 with 300 up and 100
                // down, the middle is 100 + 80 * 300 / 400 = 160. The up part lies on the left for
                // either placement.
                const double middle = from + (to - from) * row.upVolume / (row.upVolume + row.downVolume);
                rect(from, middle, yHigh, yLow, up, opacity);
                rect(middle, to, yHigh, yLow, down, opacity);
            } else if (display == u"delta") {
                rect(from, to, yHigh, yLow, row.upVolume >= row.downVolume ? up : down, opacity);
            } else {
                rect(from, to, yHigh, yLow, up, opacity);
            }
        }
        if (s.showValues()) {
            const QString text = display == u"upDown"  ? volumeNumber(row.upVolume) + QStringLiteral(" / ")
                                                            + volumeNumber(row.downVolume)
                                 : display == u"delta" ? volumeNumber(row.upVolume - row.downVolume)
                                                       : volumeNumber(row.upVolume + row.downVolume);
            const QSizeF size = valueSize(text);
            // With the bars hidden there is no bar to fit into, so the text may use the full
            // profile width.
            const double room = s.showProfile() ? length : maxLength;
            // The text needs 1 of clearance above and below and 3 at each side; otherwise this row
            // goes without a value.
            if (std::abs(yLow - yHigh) < size.height() + 2 || room < size.width() + 6)
                continue;
            const double x = onLeft ? base + 3 : base - size.width() - 3;
            const double top = (yHigh + yLow) / 2 - size.height() / 2;
            // Leaves out values that would enter the top 64 or the bottom 44 of the view, or cross
            // its sides. The lower limit is also where the caption of a fixed range starts.
            if (top < 64 || top + size.height() > v.height - 44 || x < 0 || x + size.width() > v.width)
                continue;
            NativePrimitiveStyle style;
            style.text = text;
            style.textSize = s.valuesFontSize();
            style.color = s.valuesColor();
            style.fill = false;
            style.maxTextWidth = room - 6;
            out.append(NativePrimitive(QStringLiteral("text"), {QPointF(x, top)}, style));
        }
    }
    // Drawn at the middle price of the row: from 10 to 11 the line is at 10.5.
    if (s.showPoc() && profile.pointOfControl) {
        const chart::NativeProfileRow &row = profile.rows[*profile.pointOfControl];
        level((row.low + row.high) / 2, QStringLiteral("POC"), s.pocColor(), s.pocLineWidth(), s.pocLineStyle());
    }
    if (hasValueArea) {
        // The value-area lines use the outer edges, the top of the highest row here and the bottom
        // of the lowest row below, so they enclose the whole area.
        if (s.showVah())
            level(profile.rows[*profile.valueAreaHigh].high, QStringLiteral("VAH"), s.vahColor(), s.vahLineWidth(),
                  s.vahLineStyle());
        if (s.showVal())
            level(profile.rows[*profile.valueAreaLow].low, QStringLiteral("VAL"), s.valColor(), s.valLineWidth(),
                  s.valLineStyle());
    }
    const QString caption = QStringLiteral("Chart-bar estimate · up/down volume");
    // An anchored profile spans the full view and gets its caption at the lower left; a fixed
    // range carries its own caption, 20 higher and at its left end.
    if (anchored)
        label(caption, 8.0, v.height - 24);
    else
        label(caption, spanLeft + 4, v.height - 44);
}

// Adds the VWAP line and then, for each enabled band, an optional fill and the two edge lines.
void VolumeFrame::vwap(const NativeVolumeDrawingData &data)
{
    if (data.vwap.isEmpty()) {
        label(QStringLiteral("Volume unavailable for Anchored VWAP"));
        return;
    }
    QList<QPointF> centre = line(data.vwap, 0);
    // A single point would give a line without length, so it is stretched to a dash 6 wide.
    if (centre.size() == 1) {
        const QPointF p = centre.first();
        centre = {p - QPointF(3, 0), p + QPointF(3, 0)};
    }
    out.append(NativePrimitive(QStringLiteral("line"), centre));
    for (int i = 0; i < 3; ++i) {
        if (i >= s.bandEnabled().size() || !s.bandEnabled()[i])
            continue;
        const double multiplier = s.bandMultipliers().value(i);
        const QString color = s.bandColors().value(i);
        const QList<QPointF> upper = line(data.vwap, multiplier);
        const QList<QPointF> lower = line(data.vwap, -multiplier);
        NativePrimitiveStyle band;
        band.color = color;
        if (d.showBackground() && s.bandOpacity() > 0) {
            QList<QPointF> area = upper;
            // The lower edge is appended in reverse, so the outline runs along the top and returns
            // along the bottom. In forward order the polygon would cross itself.
            for (auto it = lower.crbegin(); it != lower.crend(); ++it)
                area.append(*it);
            NativePrimitiveStyle fill = band;
            fill.fill = true;
            fill.stroke = false;
            fill.fillOpacity = s.bandOpacity();
            out.append(NativePrimitive(QStringLiteral("polygon"), area, fill));
        }
        out.append(NativePrimitive(QStringLiteral("line"), upper, band));
        out.append(NativePrimitive(QStringLiteral("line"), lower, band));
    }
    const NativeAnchoredVwapPoint &last = data.vwap.last();
    label(QStringLiteral("Anchored VWAP · chart-bar volume"), v.x(last.time) - 240, v.y(last.vwap) + 8);
}
} // namespace

// Parts are divided before they are added, which keeps the sum of very large prices from
// overflowing. With high 12, low 10 and close 11, hlcc4 gives 3 + 2.5 + 5.5 = 11. A name that
// matches none of the tests is treated as hlc3.
double nativeVwapSource(const Bar &bar, const QString &source)
{
    const double o = bar.open, h = bar.high, l = bar.low, c = bar.close;
    if (source == u"open")
        return o;
    if (source == u"high")
        return h;
    if (source == u"low")
        return l;
    if (source == u"close")
        return c;
    if (source == u"volume")
        return bar.volume;
    if (source == u"hl2")
        return h / 2 + l / 2;
    if (source == u"hlcc4")
        return h / 4 + l / 4 + c / 2;
    if (source == u"ohlc4")
        return o / 4 + h / 4 + l / 4 + c / 4;
    return h / 3 + l / 3 + c / 3;
}

// Keeps a running volume-weighted mean and sum of squared deviations, so the bars are passed once.
// They must come in time order for the points to do so. Prices 10 and 13 with volumes 1 and 2 give
// a mean of 10 + 2/3 * 3 = 12 and squares of 2 * 3 * 1 = 6, hence a standard deviation of sqrt(6 /
// 3), about 1.41.
QList<NativeAnchoredVwapPoint> nativeAnchoredVwap(const QList<Bar> &bars, const NativeVolumeDrawingSettings &settings,
                                                  double start)
{
    const bool percent = settings.bandsMode() == u"percent";
    double weight = 0, mean = 0, squares = 0;
    QList<NativeAnchoredVwapPoint> out;
    for (const Bar &bar : bars) {
        // Bars before the start are passed over before their volume is tested, so bad values there
        // do not throw.
        if (bar.time < start)
            continue;
        const double volume = bar.volume;
        if (!std::isfinite(volume) || volume < 0)
            throw NativeChartArgumentError(QStringLiteral("Valid volume required"));
        const double price = nativeVwapSource(bar, settings.source());
        if (!std::isfinite(price))
            throw NativeChartArgumentError(QStringLiteral("Finite source required"));
        // A bar without volume leaves the sums alone and, once some volume has been seen, repeats
        // the previous mean; before that it yields no point.
        if (volume > 0) {
            weight += volume;
            const double next = mean + (volume / weight) * (price - mean);
            // Needs both the old and the new mean, so mean is replaced only afterwards.
            squares += volume * (price - mean) * (price - next);
            mean = next;
        }
        // In percent mode the deviation is one percent of the mean, so a multiplier of 2 puts the
        // band 2 percent away. Otherwise it is the standard deviation, with rounding below zero
        // cut off before the root.
        if (weight > 0 && std::isfinite(mean) && std::isfinite(squares))
            out.append({bar.time, mean,
                        percent ? std::abs(mean) * 0.01 : std::sqrt(std::max(squares / weight, 0.0))});
    }
    return out;
}

chart::NativeVolumeProfile nativeDrawingVolumeProfile(const QList<Bar> &bars, const NativeVolumeDrawingSettings &settings,
                                                      double start, double end)
{
    // Set only for the tick layout, as a price step: an increment of 0.01 with 5 ticks per row
    // gives 0.05. In the rows layout it stays none and the row count is what describes the
    // division.
    std::optional<double> rowSize;
    if (settings.rowLayout() == u"ticks")
        rowSize = settings.priceIncrement() * settings.ticksPerRow();
    return chart::NativeVolumeProfile::calculate(std::span<const Bar>(bars.constData(), bars.size()),
                                                 qint64(std::round(start)), qint64(std::round(end)), settings.rows(),
                                                 settings.valueAreaPercent() / 100, chart::NativeVolumeKind::chart, rowSize);
}

// Expected gaps in the data come back as messages for the user, while a fixed range with fewer
// than two anchors throws. The other tools need one anchor and run from it to the last bar.
NativeVolumeDrawingData nativeVolumeDrawingData(const NativeDrawing &drawing, const QList<Bar> &bars)
{
    if (bars.isEmpty())
        return unavailable(QStringLiteral("Volume unavailable · no chart bars"));
    // Each bar is checked together with its predecessor; the first has none and is passed null.
    for (qsizetype i = 0; i < bars.size(); ++i) {
        if (!chart::isSoundProfileBar(bars[i], i > 0 ? &bars[i - 1] : nullptr))
            return unavailable(QStringLiteral("Volume unavailable · invalid chart bars"));
    }
    if (bars.size() > chart::NativeVolumeProfile::kMostBars)
        return unavailable(QStringLiteral("Select a smaller loaded history range"));
    const QList<NativeAnchor> &anchors = drawing.anchors();
    const bool fixed = drawing.tool() == u"fixed_range_volume_profile";
    if (fixed && anchors.size() < 2)
        throw NativeChartArgumentError(QStringLiteral("Two range anchors required"));
    // The two anchors may be placed in either order: times 300 and 100 give the range 100 to 300.
    // Extending to the right keeps the start and moves the end to the last bar.
    const double start = fixed ? std::min(anchors[0].time, anchors[1].time) : anchors.first().time;
    const double last = bars.last().time;
    const double end = fixed && !drawing.extendRight() ? std::max(anchors[0].time, anchors[1].time) : last;
    // The first loaded bar must be at or before the start; otherwise the sums would silently lack
    // the earliest part of the range.
    if (bars.first().time > start)
        return unavailable(QStringLiteral("Load earlier history to calculate from anchor"));
    if (end > last || start > last)
        return unavailable(QStringLiteral("Load history for the selected candle range"));
    // Both ends are inclusive. A range that falls between two bars selects nothing and so ends in
    // the same message as bars without volume.
    QList<Bar> selected;
    bool anyVolume = false;
    for (const Bar &bar : bars) {
        if (bar.time >= start && bar.time <= end) {
            selected.append(bar);
            anyVolume = anyVolume || bar.volume != 0;
        }
    }
    if (!anyVolume)
        return unavailable(QStringLiteral("Volume unavailable for selected candles"));
    NativeVolumeDrawingData data;
    data.start = start;
    data.end = end;
    if (drawing.tool() == u"anchored_vwap") {
        data.vwap = nativeAnchoredVwap(selected, drawing.volumeSettings(), start);
        return data;
    }
    // A refusal by the profile calculation becomes a message that tells the user what to change.
    // The VWAP branch above lies outside this try, so its exceptions reach the caller.
    try {
        data.profile = nativeDrawingVolumeProfile(selected, drawing.volumeSettings(), start, end);
    } catch (const chart::NativeStudyArgumentError &) {
        return unavailable(QStringLiteral("Increase row increment · maximum 500 rows"));
    }
    return data;
}

// Returns the stored result when bars and drawing are unchanged, and otherwise computes and keeps
// it. Messages are kept like any other result.
NativeVolumeDrawingData NativeVolumeDrawingCache::resolve(const NativeDrawing &drawing, const QList<Bar> &bars,
                                                          const QString &dataKey)
{
    // Compares the address and size of the list, not the bars themselves, which costs the same for
    // any history length. Holding m_bars keeps that storage alive, so its address cannot be reused
    // by another list. A new dataKey also clears all entries.
    if (!m_holds || bars.constData() != m_bars.constData() || bars.size() != m_bars.size() || dataKey != m_dataKey) {
        m_bars = bars;
        m_holds = true;
        m_dataKey = dataKey;
        m_entries.clear();
    }
    QJsonArray times;
    for (const NativeAnchor &anchor : drawing.anchors())
        times.append(anchor.time);
    // The key holds everything nativeVolumeDrawingData() reads from the drawing: tool, anchor
    // times, extension and settings. A further input there must be added here, or stale results
    // would be returned. Since all settings are included, a mere change of colour also causes a
    // new calculation.
    QString key = QStringLiteral("[");
    writeNativeJson(key, drawing.tool());
    key += QLatin1Char(',');
    writeNativeJson(key, times);
    key += drawing.extendRight() ? QStringLiteral(",true,") : QStringLiteral(",false,");
    drawing.volumeSettings().toJson().writeTo(key);
    key += QLatin1Char(']');
    for (const auto &[k, data] : m_entries) {
        if (k == key)
            return data;
    }
    // Computed before the list is touched, so an exception leaves the cache as it was. When full,
    // the entry added first is dropped; a hit does not move an entry back.
    NativeVolumeDrawingData data = nativeVolumeDrawingData(drawing, bars);
    if (m_entries.size() >= kMostEntries)
        m_entries.removeFirst();
    m_entries.append({key, data});
    return data;
}

// A message replaces the whole drawing with one label at the first anchor. Otherwise a dashed
// marker at the start time comes first, followed by the VWAP or the profile.
QList<NativePrimitive> projectNativeVolumeDrawing(const NativeDrawing &drawing, const NativeDrawingViewport &viewport)
{
    const NativeVolumeDrawingData data = viewport.volumeCache
                                             ? viewport.volumeCache->resolve(drawing, viewport.bars, viewport.dataKey)
                                             : nativeVolumeDrawingData(drawing, viewport.bars);
    VolumeFrame f(drawing, viewport);
    if (data.message) {
        f.label(*data.message);
        return f.out;
    }
    const double startX = viewport.x(data.start);
    // The marker is left out when the start lies outside the view; the rest of the drawing is
    // still projected.
    if (startX >= 0 && startX <= viewport.width) {
        NativePrimitiveStyle marker;
        marker.tone = QStringLiteral("muted");
        marker.dashed = true;
        marker.opacity = 0.5;
        f.out.append(NativePrimitive(QStringLiteral("line"), {QPointF(startX, 0), QPointF(startX, viewport.height)}, marker));
    }
    if (drawing.tool() == u"anchored_vwap")
        f.vwap(data);
    else
        f.profile(data);
    return f.out;
}

} // namespace dez
