/*
 * Paints what a company chart answer adds to a chart. Background bands have their own entry point;
 * the main one draws the average line, then the overlays, their labels and finally the order
 * blocks, each over the one before. Overlays first pass the visibility switches and are then
 * turned into a list of drawing steps, which a memo per thread keeps for recent answers. Painting
 * the same answer again with equal switches and theme only refreshes the countdown texts. Geometry
 * functions map time to x and price to y throughout.
 */
#include "kelvaro_workspace/core/native_chart/company/native_company_overlays.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_accelerator.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"
#include "kelvaro_workspace/core/native_chart/painters/native_order_block.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

const QString kFont = QStringLiteral("Roboto");

QString text(const QJsonValue &value, const QString &fallback = QString())
{
    return textValue(value, fallback);
}

// Leads a label back to the shape it names: "gaps:3label" and "gaps:3" both give "gaps:3". The 5
// is the length of "label".
QString baseKey(const QString &key)
{
    return key.endsWith(u"label") ? key.chopped(5) : key;
}

// The colour is taken by value, so the caller's stays unchanged. QColor accepts alpha only from 0
// to 1, hence the clamp.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

// Draws the average as one path over the visible bars. Values and bars are matched by index, so
// ema[i] belongs to bars[i].
void paintAverage(QPainter &canvas, const NativeCompanyChartData &data, const NativeCompanyGeometry &geometry, bool dark)
{
    const QList<std::optional<double>> &ema = data.emaValues();
    const QList<Bar> &bars = geometry.bars();
    // More bars than values is fine: the extra bars just have no average. Fewer bars would make
    // the loop read past the end of the bar list.
    if (ema.isEmpty() || bars.size() < ema.size())
        return;
    QPainterPath path;
    bool drawing = false;
    // start() may lie below zero and end() beyond the values, so both ends are bounded here.
    for (qsizetype i = std::max(geometry.start(), 0); i < geometry.end() && i < ema.size(); ++i) {
        if (!ema[i]) {
            drawing = false; // a missing price breaks the line
            continue;
        }
        const QPointF point(geometry.x(bars[i].time), geometry.y(*ema[i]));
        // The first value after a gap only moves the pen. For 1.62, none, 1.74, 1.76 a line is
        // drawn just between the last two, and the lone first value leaves no mark.
        if (drawing)
            path.lineTo(point);
        else
            path.moveTo(point);
        drawing = true;
    }
    canvas.save();
    canvas.setPen(QPen(dark ? QColor(0xD6, 0xB7, 0x6B) : QColor(0x96, 0x73, 0x26), 1));
    // drawPath also fills the path, so a brush left over on the canvas would colour the area under
    // the line.
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(path);
    canvas.restore();
}

// Serves trend lines and horizontal lines, the two kinds that prepareSteps marks as dashed. The
// shape must have at least one point. A horizontal line ignores its times and runs over the full
// width.
void paintDashedOverlay(QPainter &canvas, const NativeCompanyGeometry &geometry, const ChartOverlay &overlay, bool dark)
{
    const OverlayShape &shape = overlay.shape(dark);
    const QPointF first = shape.points.first();
    const bool horizontal = shape.kind == OverlayShape::Kind::horizontalLine;
    const QPointF start(horizontal ? 0 : geometry.x(first.x()), geometry.y(first.y()));
    const QPointF end(horizontal ? geometry.width() : geometry.x(shape.last.x()), geometry.y(shape.last.y()));
    // Clipping comes before dashing, so dashes are laid only along the visible part of a line that
    // may reach far outside the plot. Coordinates that are not finite also end here.
    const auto clipped = clipNativeCompanySegment(start, end, QRectF(0, 0, geometry.width(), geometry.height()));
    if (!clipped)
        return;
    canvas.save();
    // Flat caps stop a stroke exactly at its end. Qt's default square cap would reach half a pen
    // width further.
    canvas.setPen(QPen(shape.ink, shape.lineWidth, Qt::SolidLine, Qt::FlatCap));
    paintDashedSegment(canvas, clipped->first, clipped->second);
    canvas.restore();
}

// Labels of levels and toolkit marks that had to move away from their point keep a faint line to it.
void paintLeader(QPainter &canvas, const ChartAnnotation &annotation)
{
    const QString &key = annotation.key;
    if (!key.startsWith(u"toolkit:") && !key.startsWith(u"levels:"))
        return;
    const QRectF &box = annotation.bounds;
    // Clamping the anchor into the box gives the box point closest to it. For an anchor at (50,
    // 100) and a box from x 40 to 80 and y 60 to 80 that is (50, 80), a gap of 20, so a leader is
    // drawn. An anchor inside the box is its own nearest point and gets none.
    const QPointF nearest(std::clamp(annotation.anchor.x(), box.left(), box.right()),
                          std::clamp(annotation.anchor.y(), box.top(), box.bottom()));
    const QPointF gap = nearest - annotation.anchor;
    // Written as a negation so that a NaN distance also returns without drawing.
    if (!(std::hypot(gap.x(), gap.y()) > 7))
        return;
    canvas.save();
    canvas.setPen(QPen(withAlpha(annotation.color, 0.5), 0.7));
    canvas.drawLine(annotation.anchor, nearest);
    canvas.restore();
}

} // namespace

// Fills each band over the full plot height. The caller supplies the time mapping, and plotWidth
// must not be negative, since it is the upper bound of the clamps.
void paintNativeCompanyBackgrounds(QPainter &canvas, const NativeCompanyChartData &data, bool dark,
                                   const std::function<double(double)> &x, double plotHeight, double plotWidth)
{
    for (const NativeCompanyBackground &band : data.backgrounds()) {
        double x1 = x(band.from);
        double x2 = x(band.to);
        // Has to come before the clamping, which would turn a band left of the plot into one of
        // zero width at the edge. A band from -30 to 50 passes and is cut to 0 to 50.
        if (x2 < 0 || x1 > plotWidth)
            continue;
        x1 = std::clamp(x1, 0.0, plotWidth);
        x2 = std::clamp(x2, 0.0, plotWidth);
        canvas.fillRect(QRectF(QPointF(x1, 0), QPointF(x2, plotHeight)).normalized(), dark ? band.dark : band.light);
    }
}

namespace {
// Which overlays the switches let through, by key and words, and the words "levels:" texts show.
class CompanyVisibility {
public:
    // Collects the event horizons before shows() is asked. The telling words may stand on the
    // label entry while the shape has another key, so the whole unfiltered list must be passed in;
    // otherwise a shape could be judged without its label.
    template <typename Overlays, typename KeyOf, typename TextOf>
    CompanyVisibility(const Overlays &overlays, const NativeCompanyVisibility &visibility, KeyOf keyOf, TextOf textOf)
        : m_visibility(visibility)
    {
        // The words must open the text, in either case and with one or more spaces between them.
        // "Event Horizon 2" matches; "Event Horizons" does not, because of the word boundary.
        static const QRegularExpression eventHorizon(QStringLiteral("^event\\s+horizon\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
        for (const auto &overlay : overlays) {
            // A reference works for both callers: where keyOf returns a value, binding it to a
            // const reference keeps it alive for the loop body.
            const QString &key = keyOf(overlay);
            if (key.startsWith(u"gaps:") && eventHorizon.match(textOf(overlay).trimmed()).hasMatch())
                m_horizons.insert(baseKey(key));
        }
    }

    // The key's prefix picks the switch. Gaps are split in two by the collected horizons, so shape
    // and label follow the same switch. A key with another prefix has no switch and is always
    // shown.
    bool shows(const QString &key) const
    {
        if (key.startsWith(u"structure:"))
            return m_visibility.structure;
        if (key.startsWith(u"sessions:"))
            return m_visibility.sessions;
        if (key.startsWith(u"levels:"))
            return m_visibility.priorDay;
        if (key.startsWith(u"gaps:"))
            return m_horizons.contains(baseKey(key)) ? m_visibility.eventHorizon : m_visibility.openingGaps;
        return true;
    }

    // Thousands of level texts arrive with each answer: only those that start so are matched.
    static bool mayRespell(const QString &key, const QString &words)
    {
        // Only a cheap first test, wider than the real rule: "PDX" passes here and is still left
        // unchanged by spelled().
        return key.startsWith(u"levels:") && words.startsWith(u"PD");
    }

    // "PDH" and "PDL" spelled out; the words unchanged for other keys.
    static QString spelled(const QString &key, QString words)
    {
        // The word boundary lets "PDH 1.25" become "Previous Day High 1.25" while "PDHX" stays.
        // Both patterns are tied to the start, so at most one of them applies to a text.
        static const QRegularExpression high(QStringLiteral("^PDH\\b"));
        static const QRegularExpression low(QStringLiteral("^PDL\\b"));
        if (!mayRespell(key, words))
            return words;
        words.replace(high, QStringLiteral("Previous Day High"));
        words.replace(low, QStringLiteral("Previous Day Low"));
        return words;
    }

private:
    NativeCompanyVisibility m_visibility;
    // Base keys, without "label", of the gaps whose words name an event horizon.
    QSet<QString> m_horizons;
};

// Filters and respells parsed overlays, keeping their order. The two cases, untouched and changed,
// give the same result as a plain loop; the first only saves the copy.
QList<ChartOverlay> visibleCompanyOverlays(const QList<ChartOverlay> &overlays, const NativeCompanyVisibility &visibility)
{
    const CompanyVisibility rule(
        overlays, visibility, [](const ChartOverlay &o) -> const QString & { return o.key; },
        [](const ChartOverlay &o) -> const QString & { return o.text; });
    // Only the few texts that may be spelled out have their map read.
    const auto respelled = [](const ChartOverlay &overlay) {
        // The overlay's map must hold a string as well, which keeps this in step with the JSON
        // variant below: that one respells nothing but string texts.
        return CompanyVisibility::mayRespell(overlay.key, overlay.text) && overlay.map.value(u"text").isString()
            && CompanyVisibility::spelled(overlay.key, overlay.text) != overlay.text;
    };
    // Mostly every overlay shows as it came: the answer's own list is then shared, not copied.
    const bool asCame = std::all_of(overlays.begin(), overlays.end(), [&](const ChartOverlay &overlay) {
        return rule.shows(overlay.key) && !respelled(overlay);
    });
    // QList shares its data on copy, so returning the argument costs no copy of the elements.
    if (asCame)
        return overlays;
    QList<ChartOverlay> shown;
    shown.reserve(overlays.size());
    for (const ChartOverlay &overlay : overlays) {
        if (!rule.shows(overlay.key))
            continue;
        // The new text is set on the copy just appended, never on the overlay in the answer's own
        // list.
        shown.append(overlay);
        if (respelled(overlay))
            shown.last().setText(CompanyVisibility::spelled(overlay.key, overlay.text));
    }
    return shown;
}
} // namespace

// The same rules for overlays still in JSON form, keeping their order. An overlay whose text is
// not a string passes through as it is.
QList<QJsonObject> visibleNativeCompanyOverlays(const QList<QJsonObject> &overlays,
                                                const NativeCompanyVisibility &visibility)
{
    const CompanyVisibility rule(
        overlays, visibility, [](const QJsonObject &o) { return text(o.value(u"key")); },
        [](const QJsonObject &o) { return text(o.value(u"text")); });
    QList<QJsonObject> shown;
    shown.reserve(overlays.size());
    for (const QJsonObject &overlay : overlays) {
        const QString key = text(overlay.value(u"key"));
        if (!rule.shows(key))
            continue;
        const QJsonValue words = overlay.value(u"text");
        if (words.isString()) {
            const QString spelled = CompanyVisibility::spelled(key, words.toString());
            if (spelled != words.toString()) {
                // QJsonObject copies on write, so the caller's overlay keeps its short text.
                QJsonObject copy = overlay;
                copy.insert(QStringLiteral("text"), spelled);
                shown.append(copy);
                continue;
            }
        }
        shown.append(overlay);
    }
    return shown;
}

// Cuts a segment to the rectangle, or returns nothing when no part of it lies inside. Points on
// the segment are start + t × (end - start); each side narrows the range t0 to t1. From (-10, 5)
// to (30, 5) in a rectangle 20 wide and 10 high, the left side gives t0 = 10/40 = 0.25 and the
// right side t1 = 30/40 = 0.75, hence (0, 5) to (20, 5).
std::optional<std::pair<QPointF, QPointF>> clipNativeCompanySegment(QPointF start, QPointF end, const QRectF &rect)
{
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    // The differences are checked too: two finite coordinates of opposite sign can overflow when
    // subtracted.
    if (!std::isfinite(start.x()) || !std::isfinite(start.y()) || !std::isfinite(end.x()) || !std::isfinite(end.y())
        || !std::isfinite(dx) || !std::isfinite(dy))
        return std::nullopt;
    double t0 = 0;
    double t1 = 1;
    // One pair per side: p tells whether the segment runs into the side (negative) or out through
    // it (positive), and q is the start's distance inside that side, negative when it lies
    // outside.
    const std::pair<double, double> sides[] = {{-dx, start.x() - rect.left()},
                                               {dx, rect.right() - start.x()},
                                               {-dy, start.y() - rect.top()},
                                               {dy, rect.bottom() - start.y()}};
    for (const auto &[p, q] : sides) {
        // Parallel to this side, so there is no crossing to divide for: the segment is either
        // outside as a whole or not limited by it. A single point inside passes all four sides
        // this way.
        if (p == 0) {
            if (q < 0)
                return std::nullopt;
            continue;
        }
        const double r = q / p;
        if (p < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        // Equal values are kept, so a segment that only touches a corner comes back as a single
        // point.
        if (t0 > t1)
            return std::nullopt;
    }
    const QPointF d(dx, dy);
    return std::pair{start + d * t0, start + d * t1};
}

// Gives the time left as hh:mm:ss, or an empty text when there is no clock, less than a moment is
// left or more than a day.
QString nativeCompanyCountdown(double countdownAt, const std::optional<QDateTime> &now)
{
    double seconds = 0;
    // Rounded up, so 0.2 seconds left still reads 00:00:01. Without a clock the zero above falls
    // through to the empty text.
    if (now)
        seconds = std::ceil(countdownAt - double(now->toMSecsSinceEpoch()) / 1000);
    // The negated comparison also catches NaN. The range must be checked before the conversion to
    // an integer, which is undefined for values that do not fit.
    if (!(seconds >= 1) || seconds > 86400)
        return QString();
    const qint64 s = qint64(seconds);
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    // 3725 seconds give 01:02:05, and the upper limit of 86400 gives 24:00:00.
    return two(s / 3600) + u':' + two(s % 3600 / 60) + u':' + two(s % 60);
}

// Goes through the answer's overlays without the visibility switches or the background rule used
// in painting. Empty texts are kept, so a position in the result stays tied to the same countdown.
QStringList nativeCompanyCountdownTexts(const NativeCompanyChartData &data, const std::optional<QDateTime> &now)
{
    QStringList out;
    for (const ChartOverlay &overlay : data.chartOverlays()) {
        if (overlay.countdownAt)
            out.append(nativeCompanyCountdown(*overlay.countdownAt, now));
    }
    return out;
}

// Without a realtime analysis there is no clock, and every countdown formatted with this result is
// then empty.
std::optional<QDateTime> nativeCompanyCountdownClock(bool realtimeAnalysis)
{
    if (!realtimeAnalysis)
        return std::nullopt;
    return DezTime::now();
}

// An answer's overlays as the chart draws them, for one visibility and theme: shown and not in the
// background, the countdowns' texts as of their last paint, and the drawing steps, taken from the
// overlays the answer's reader read once.
struct NativeCompanyPaintMemo {
    struct Step {
        enum class Action { shape, accelerator, dashed };
        Action action = Action::shape;
        qsizetype index = 0;       // into overlays
        bool arrowIcon = false;    // an arrow without its own triangle
    };
    QList<QJsonObject> source; // the answer's overlays, kept so that their list is not reused
    // Together with source, visibility and dark identify the memo; a change in one of them
    // rebuilds it whole.
    NativeCompanyVisibility visibility;
    bool dark = false;
    QList<ChartOverlay> overlays;
    QList<std::pair<qsizetype, double>> countdowns; // index into overlays, countdownAt
    bool countdownChangesSteps = false;              // a countdown may read as an accelerator
    // In drawing order. The steps refer to overlays by index, so after they are built the overlays
    // may change their text but must not be added, removed or moved.
    QList<Step> steps;
};

namespace {

// Rebuilds the steps from memo.overlays. The keys are gathered in a pass of their own because a
// triangle or a captioned overlay may stand later in the list than the entry that depends on it.
void prepareSteps(NativeCompanyPaintMemo &memo)
{
    QSet<QString> triangles; // only keys ending so are asked for below
    QSet<QString> accelerators;
    for (const ChartOverlay &overlay : std::as_const(memo.overlays)) {
        if (overlay.key.endsWith(u"triangle"))
            triangles.insert(overlay.key);
        if (overlay.caption)
            accelerators.insert(overlay.key);
    }
    memo.steps.clear();
    memo.steps.reserve(memo.overlays.size());
    for (qsizetype i = 0; i < memo.overlays.size(); ++i) {
        // Read-only: the list is mostly the answer's own, and a writing access would copy it whole.
        const ChartOverlay &overlay = std::as_const(memo.overlays)[i];
        const QString &key = overlay.key;
        // An accelerator's marker replaces its triangle icon. The 8 is the length of "triangle":
        // "xtriangle" is skipped when "x" is an accelerator.
        if (overlay.type == u"icon" && key.endsWith(u"triangle") && accelerators.contains(key.chopped(8)))
            continue;
        using Action = NativeCompanyPaintMemo::Step::Action;
        // An accelerator gets this one step only; its ordinary shape and arrow are not drawn as
        // well.
        if (accelerators.contains(key)) {
            memo.steps.append({Action::accelerator, i, false});
            continue;
        }
        const OverlayShape &shape = overlay.shape(memo.dark);
        // Other kinds with a dashed outline stay with the general shape painting, as
        // paintDashedOverlay knows only straight lines.
        const bool dashed = shape.dashed
            && (shape.kind == OverlayShape::Kind::trendLine || shape.kind == OverlayShape::Kind::horizontalLine);
        // Most answers draw no triangles of their own: their arrows need no name made to look for one.
        const bool arrowIcon = overlay.arrow() && (triangles.isEmpty() || !triangles.contains(key + u"triangle"));
        // An overlay with nothing to draw gets no step, but it stays in memo.overlays, from which
        // the labels are made.
        if (dashed || shape.kind != OverlayShape::Kind::none || arrowIcon)
            memo.steps.append({dashed ? Action::dashed : Action::shape, i, arrowIcon});
    }
}

// Finds or builds the memo for this answer and brings its countdowns up to date. The reference
// points into a list that the next call may reorder or shorten, so it must not be kept beyond the
// current paint. The list is per thread and therefore needs no lock.
const NativeCompanyPaintMemo &paintMemo(const NativeCompanyChartData &data, const NativeCompanyVisibility &visibility,
                                        bool dark, const std::optional<QDateTime> &now)
{
    // A few answers are painted at a time (the chart, a replay): each is known by its overlay list,
    // which the memo holds, so the same list is the same answer.
    thread_local QList<NativeCompanyPaintMemo> memos;
    const auto sameAnswer = [&data](const NativeCompanyPaintMemo &m) {
        // Compares the address of the list data, not the contents, which is cheap for thousands of
        // overlays.
        return m.source.constData() == data.overlays().constData() && m.source.size() == data.overlays().size();
    };
    const auto found = std::find_if(memos.begin(), memos.end(), sameAnswer);
    if (found != memos.end() && found != memos.begin())
        std::rotate(memos.begin(), found, found + 1); // the most recent first
    else if (found == memos.end()) {
        if (memos.size() >= 4) {
            // The oldest answer's thousands of overlays mostly die with its memo: they are freed on
            // a worker, not in the paint of the new answer.
            (void)QtConcurrent::run([retired = memos.takeLast()] {});
        }
        memos.prepend(NativeCompanyPaintMemo());
    }
    NativeCompanyPaintMemo &memo = memos.first();
    if (!sameAnswer(memo) || memo.visibility != visibility || memo.dark != dark) {
        // Starting from an empty memo also clears the old countdowns, steps and flag, which would
        // otherwise refer to overlays of the former state.
        memo = NativeCompanyPaintMemo();
        memo.source = data.overlays();
        memo.visibility = visibility;
        memo.dark = dark;
        QList<ChartOverlay> shown = visibleCompanyOverlays(data.chartOverlays(), visibility);
        const bool asShown = std::none_of(shown.cbegin(), shown.cend(), [](const ChartOverlay &overlay) {
            return overlay.background || overlay.countdownAt;
        });
        if (asShown) {
            memo.overlays = std::move(shown); // shared with the answer where nothing was hidden
        } else {
            memo.overlays.reserve(shown.size());
            for (const ChartOverlay &overlay : std::as_const(shown)) {
                if (overlay.background)
                    continue;
                memo.overlays.append(overlay);
                if (overlay.countdownAt) {
                    memo.overlays.last().setText(nativeCompanyCountdown(*overlay.countdownAt, now));
                    // The index counts in memo.overlays, not in shown: if a background overlay at
                    // 0 was skipped, a countdown at 1 in shown is stored as 0.
                    memo.countdowns.append({memo.overlays.size() - 1, *overlay.countdownAt});
                    memo.countdownChangesSteps = memo.countdownChangesSteps || overlay.key.startsWith(u"velmora");
                }
            }
        }
        // The countdown texts were just set from the same clock, so the refresh below is not
        // needed on this path.
        prepareSteps(memo);
        return memo;
    }
    // Only the countdowns move with the clock.
    bool changed = false;
    for (const auto &[index, at] : std::as_const(memo.countdowns)) {
        const QString shown = nativeCompanyCountdown(at, now);
        // Setting a text only when it differs spares the work on repaints within the same second.
        if (memo.overlays[index].text != shown) {
            memo.overlays[index].setText(shown);
            changed = true;
        }
    }
    // Steps hold indexes and no texts, so an ordinary countdown needs no new steps.
    if (changed && memo.countdownChangesSteps)
        prepareSteps(memo);
    return memo;
}

} // namespace

// Paints everything but the backgrounds. The labels cache is optional; with a null pointer the
// annotations are worked out afresh on each paint. The mapping is used only by that cache. The
// placed list belongs to the caller and is handed on to each order block.
void paintNativeCompanyData(QPainter &canvas, const NativeCompanyChartData &data, const NativeCompanyGeometry &geometry,
                            bool dark, const std::optional<QDateTime> &now, QList<QRectF> &placed, bool showLabels,
                            const NativeCompanyVisibility &visibility, ChartAnnotationCache *labels,
                            const std::optional<NativeViewLayoutKey> &mapping)
{
    // Drawn first, so overlays, labels and order blocks lie over the average line.
    paintAverage(canvas, data, geometry, dark);

    const NativeCompanyPaintMemo &memo = paintMemo(data, visibility, dark, now);
    const QList<ChartOverlay> &overlays = memo.overlays;
    // The overlay map's own drawing, on this geometry's mappings (a painter copy of the geometry
    // would lose them), in one saved state: each shape sets its own pen and brush.
    canvas.save();
    for (const NativeCompanyPaintMemo::Step &step : memo.steps) {
        const ChartOverlay &overlay = overlays[step.index];
        switch (step.action) {
        case NativeCompanyPaintMemo::Step::Action::accelerator:
            paintChartAcceleratorMarker(canvas, geometry, overlay, dark);
            // Continues the loop over the steps, not the switch, and so skips the arrow drawing
            // that the two other actions go on to.
            continue;
        case NativeCompanyPaintMemo::Step::Action::dashed:
            paintDashedOverlay(canvas, geometry, overlay, dark);
            break;
        case NativeCompanyPaintMemo::Step::Action::shape:
            paintOverlayShape(canvas, geometry, overlay.shape(dark), false);
            break;
        }
        if (step.arrowIcon)
            paintOverlayShape(canvas, geometry, overlay.arrowShape(dark), false);
    }
    canvas.restore();

    // Labels wait until the last shape is drawn, so no later overlay can cover an earlier label.
    // Each leader goes beneath its own label.
    if (showLabels) {
        const QList<ChartAnnotation> annotations = labels
            ? labels->annotations(geometry, overlays, dark, {}, kFont, {}, mapping)
            : chartAnnotations(geometry, overlays, dark, {}, kFont);
        for (const ChartAnnotation &annotation : annotations) {
            paintLeader(canvas, annotation);
            annotation.paint(canvas);
        }
    }

    const QRectF plot(0, 0, geometry.width(), geometry.height());
    const auto x = [&geometry](double time) { return geometry.x(time); };
    const auto y = [&geometry](double price) { return geometry.y(price); };
    // Order blocks are painted even with labels switched off; showLabels is passed on to their
    // painter.
    for (const NativeOrderBlock &block : data.orderBlocks())
        paintNativeOrderBlock(canvas, block, plot, dark, placed, showLabels, x, y);
}

} // namespace dez
