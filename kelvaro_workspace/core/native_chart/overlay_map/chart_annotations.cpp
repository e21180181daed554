/*
 * Decides which overlay labels a chart shows and where, and paints cards, texts, leaders and
 * accelerator markers. chartAnnotations gathers candidates, sorts them by priority, lays out each
 * text at its preferred spot and asks LabelBoxes for room. A box that is granted is taken at once,
 * so earlier candidates win the space. The result is a list of values that can be painted later
 * without the overlays, and ChartAnnotationCache keeps the last list until one of its inputs
 * changes.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace dez {

namespace {
constexpr double kCell = 64;
constexpr double kCardHeight = 44;

bool arrowType(const QString &type) { return type == u"arrow_up" || type == u"arrow_down"; }

ChartText plain(const QString &text, const QColor &colour, double size, const QString &family, double wrap)
{
    return ChartText(text, colour, ChartText::Style{size, 400, 1.15, 5, false, family}, wrap);
}

// The right and bottom edges are tested too, since a finite corner plus a finite size can still
// overflow to infinity.
bool finite(const QRectF &box)
{
    return std::isfinite(box.left()) && std::isfinite(box.top()) && std::isfinite(box.right())
           && std::isfinite(box.bottom());
}
} // namespace

// Occupied boxes are taken without a test, so they may overlap one another.
LabelBoxes::LabelBoxes(const QList<QRectF> &occupied)
{
    for (const QRectF &box : occupied)
        take(box);
}

// Packs the column into the high 32 bits and the row into the low 32. The point (130, 70) is
// column 2, row 1. The mask stops a negative row from spilling its sign bits into the column.
qint64 LabelBoxes::cell(double x, double y)
{
    // Clamping keeps the conversion to an integer in range, but it does not help with NaN, so
    // callers pass finite coordinates only. Far-off boxes share the edge cells, which costs extra
    // tests but hides no overlap.
    const auto clampCell = [](double v) { return qint64(std::clamp(std::floor(v / kCell), -1e6, 1e6)); };
    return (clampCell(x) << 32) ^ (clampCell(y) & 0xFFFFFFFF);
}

// Only answers the question; the box is not recorded until take() is called.
bool LabelBoxes::free(const QRectF &box) const
{
    if (!finite(box))
        return false;
    const auto overlaps = [&box](const QRectF &taken) {
        // The margin is added to the taken box alone, so the gap between two labels is 2 pixels,
        // not 4. With a taken right edge at 100, a box beside it starting at 102 is free and one
        // at 101.9 is not.
        const QRectF grown = taken.adjusted(-2, -2, 2, 2);
        // A taken box with an undefined corner blocks every candidate, so one such exclusion
        // leaves no room for labels.
        if (!finite(grown))
            return true;
        return box.right() > grown.left() && grown.right() > box.left() && box.bottom() > grown.top()
               && grown.bottom() > box.top();
    };
    for (qsizetype i : m_large) {
        if (overlaps(m_boxes[i]))
            return false;
    }
    // A grown box reaches at most 2 pixels (less than a cell) past its own cells.
    const QRectF reach = box.adjusted(-2, -2, 2, 2);
    // A box starting at 65 lies in column 1, while a taken box ending at 63.5 may be stored only
    // up to column 0, yet it grows to 65.5 and overlaps. Searching from 63 finds it.
    for (double cx = std::floor(reach.left() / kCell); cx <= std::floor(reach.right() / kCell); ++cx) {
        for (double cy = std::floor(reach.top() / kCell); cy <= std::floor(reach.bottom() / kCell); ++cy) {
            const auto found = m_grid.constFind(cell(cx * kCell, cy * kCell));
            if (found == m_grid.cend())
                continue;
            for (qsizetype i : *found) {
                if (overlaps(m_boxes[i]))
                    return false;
            }
        }
    }
    return true;
}

// Stores without testing. The grid holds indices rather than pointers, so they stay valid when the
// list of boxes grows.
void LabelBoxes::take(const QRectF &box)
{
    const qsizetype index = m_boxes.size();
    m_boxes.append(box);
    // A box with an undefined corner, or one spanning many cells (a wide exclusion), is tested
    // against every candidate instead of filling the grid.
    if (!finite(box) || (box.width() / kCell + 1) * (box.height() / kCell + 1) > 64) {
        // A 1000 × 30 box counts about 24 cells and goes into the grid; a 1000 × 300 box counts
        // about 95 and lands here.
        m_large.append(index);
        return;
    }
    for (double cx = std::floor(box.left() / kCell); cx <= std::floor(box.right() / kCell); ++cx) {
        for (double cy = std::floor(box.top() / kCell); cy <= std::floor(box.bottom() / kCell); ++cy)
            m_grid[cell(cx * kCell, cy * kCell)].append(index);
    }
}

std::optional<QRectF> LabelBoxes::place(double x, double y, double w, double h, double lowest, bool search)
{
    // Ordered by distance, upwards before downwards, so a label ends up as near to its wanted
    // place as it can.
    static constexpr std::array<double, 11> kShifts{0, -12, 12, -24, 24, -36, 36, -48, 48, -60, 60};
    const size_t tries = search ? kShifts.size() : 1;
    for (size_t i = 0; i < tries; ++i) {
        // std::clamp needs lowest to be at least 3, which the caller ensures. Near an edge several
        // shifts can give the same candidate; with y at 10, both -12 and -24 end at 3.
        const QRectF candidate(x, std::clamp(y + kShifts[i], 3.0, lowest), w, h);
        if (free(candidate)) {
            take(candidate);
            return candidate;
        }
    }
    return std::nullopt;
}

void paintAnnotationLeader(QPainter &canvas, const QJsonObject &overlay, QPointF anchor, const QRectF &bounds,
                           const QColor &color)
{
    paintAnnotationLeader(canvas, textValue(overlay.value(u"key"), QString()),
                          arrowType(textValue(overlay.value(u"type"), QString())), anchor, bounds, color);
}

void paintAnnotationLeader(QPainter &canvas, const ChartAnnotation &annotation)
{
    paintAnnotationLeader(canvas, annotation.key, annotation.arrow, annotation.anchor, annotation.bounds,
                          annotation.color);
}

void paintAnnotationLeader(QPainter &canvas, const QString &key, bool arrow, QPointF anchor, const QRectF &bounds,
                           const QColor &color)
{
    if (key.startsWith(u"orders:") || arrow)
        return;
    // Clamping the anchor into the box gives the box's nearest point. For an anchor at (50, 100)
    // and a box spanning 30 to 70 by 60 to 80 that is (50, 80), a gap of 20. An anchor inside the
    // box gives a gap of 0 and no line.
    const QPointF nearest(std::clamp(anchor.x(), bounds.left(), bounds.right()),
                          std::clamp(anchor.y(), bounds.top(), bounds.bottom()));
    const QPointF gap = nearest - anchor;
    // Written as a negation so that an undefined distance also draws nothing.
    if (!(std::hypot(gap.x(), gap.y()) > 7))
        return;
    QColor leader = color;
    leader.setAlphaF(0.45f);
    canvas.save();
    canvas.setPen(QPen(leader, 0.6));
    canvas.drawLine(anchor, nearest);
    canvas.restore();
}

void ChartAnnotation::paint(QPainter &canvas) const
{
    // chartAnnotations sets both values for a card and neither for a plain label. The theme is the
    // one stored at placement, so a theme change needs a new placement.
    if (caption && cardText) {
        paintAcceleratorCard(canvas, bounds, anchor, direction, NativeAcceleratorPalette(caption->bullish, dark),
                             *cardText, caption->sign);
        return;
    }
    painter.paint(canvas, bounds.topLeft());
}

namespace {
// Gives 1 when a higher price is drawn higher on the screen and -1 when the price axis is
// inverted, by comparing two nearby prices. The step follows the price, 0.5 at a price of 50000,
// with a small floor so that price 0 still gets a step.
int screenSign(const ChartGeometry &geometry, double price)
{
    const double epsilon = std::max(std::abs(price) * 0.00001, 0.0000001);
    return geometry.y(price + epsilon) - geometry.y(price) > 0 ? -1 : 1;
}
} // namespace

QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<QJsonObject> &overlays, bool dark,
                                        const QList<QRectF> &exclusions, const QString &fontFamily,
                                        ChartLabelRules rules)
{
    return chartAnnotations(geometry, readChartOverlays(overlays), dark, exclusions, fontFamily, rules);
}

// The list comes back in placement order, not overlay order. A label that fails a step below is
// skipped without notice to the caller.
QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<ChartOverlay> &overlays, bool dark,
                                        const QList<QRectF> &exclusions, const QString &fontFamily,
                                        ChartLabelRules rules)
{
    QList<ChartAnnotation> placed;
    const QList<Bar> &bars = geometry.bars();
    if (bars.isEmpty())
        return placed;
    const double width = geometry.width();
    const double height = geometry.height();
    const double canvasWidth = geometry.size().width();
    const double newest = bars.last().time;
    // Labels dated after the newest bar are placed relative to that bar, so they are shown only
    // while the view reaches it.
    const bool showsNewest = geometry.end() >= bars.size();
    QHash<QString, QRectF> zones;

    // The pointer refers into the caller's list, which stays unchanged for the whole call.
    struct Candidate {
        int priority;
        double time;
        const ChartOverlay *overlay;
        bool caption;
    };
    // The order zones and the arrows' own triangles are gathered on the way.
    QHash<QString, const ChartOverlay *> firstOfKey;
    QList<Candidate> candidates;
    for (const ChartOverlay &overlay : overlays) {
        const QString &key = overlay.key;
        // For duplicate keys the first triangle is kept, whereas a later zone replaces an earlier
        // one below.
        if (key.endsWith(u"triangle") && !firstOfKey.contains(key))
            firstOfKey.insert(key, &overlay);
        // The corners may come in any order and the axis may be inverted. Normalizing gives left ≤
        // right and top ≤ bottom, which the clipping further down relies on.
        if (overlay.zone)
            zones.insert(key, QRectF(QPointF(geometry.x(overlay.zone->first.x()), geometry.y(overlay.zone->first.y())),
                                     QPointF(geometry.x(overlay.zone->second.x()), geometry.y(overlay.zone->second.y())))
                                  .normalized());
        // Stands after the gathering because zones and triangles count even on overlays without
        // words. Placement waits for a second loop, since a label may come before its zone in the
        // list.
        if (!overlay.words())
            continue;
        // The 0 serves only for ranking; an overlay without a time is skipped before placement.
        const double time = overlay.firstTime.value_or(0);
        const bool caption = rules.accelerators && overlay.caption;
        int priority = 2;
        if (caption)
            priority = -1;
        else if (key.startsWith(u"orders:"))
            priority = 0;
        else if (key.startsWith(u"levels:") || (rules.toolkitAhead && key.startsWith(u"toolkit:") && time > newest))
            priority = 1;
        candidates.append(Candidate{priority, time, &overlay, caption});
    }
    // The sort must be stable: within the other priorities, list order decides who gets the space.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return a.priority == -1 && a.time > b.time; // accelerators: newest first
    });

    LabelBoxes boxes(exclusions);
    for (const Candidate &candidate : candidates) {
        const ChartOverlay &label = *candidate.overlay;
        if (!label.firstTime || !label.firstPrice)
            continue;
        const double time = *label.firstTime;
        const double price = *label.firstPrice;
        const bool future = time > newest;
        if (future && !showsNewest)
            continue;
        const QString &key = label.key;
        const bool arrow = label.arrow();
        const std::optional<NativeAcceleratorCaption> caption =
            candidate.caption ? label.caption : std::optional<NativeAcceleratorCaption>();

        double anchorTime = time;
        double anchorPrice = price;
        // The text of an arrow with key "a" is anchored to the overlay "atriangle" if there is
        // one, and otherwise to the arrow's own point.
        if (arrow && !caption && !firstOfKey.isEmpty()) {
            if (const ChartOverlay *companion = firstOfKey.value(key + QStringLiteral("triangle"))) {
                anchorTime = companion->firstTime.value_or(anchorTime);
                anchorPrice = companion->firstPrice.value_or(anchorPrice);
            }
        }
        QPointF anchor(geometry.x(anchorTime), geometry.y(anchorPrice));
        // Pulls a future label's anchor back into the plot: at width 800, an x of 950 becomes 796
        // and passes the next test. A plain arrow is not pulled back and is dropped when it lies
        // outside.
        if (!(arrow && !caption) && future)
            anchor.setX(std::min(geometry.x(time), width - 4));
        // The negated form also drops anchors with an undefined coordinate.
        if (!(anchor.x() >= 0 && anchor.x() <= width && anchor.y() >= 0 && anchor.y() <= height))
            continue;

        QString text = label.text;
        if (text.isEmpty())
            continue;
        if (key.startsWith(u"orders:")) {
            text.replace(QStringLiteral("Buyers:"), QStringLiteral("Buy"));
            text.replace(QStringLiteral("Sellers:"), QStringLiteral("Sell"));
            text.replace(QStringLiteral(" | "), QStringLiteral(" \u00b7 "));
        }
        const QColor &colour = label.ink(dark);
        // Headings ignore the overlay's own font size. Other labels keep theirs up to a cap, so 14
        // becomes 10 on a wide canvas and 9 on a narrow one.
        double size = 0;
        if (rules.headingSizes && (key.startsWith(u"levels:") || key.startsWith(u"toolkit:")))
            size = canvasWidth >= 600 ? 12 : 11;
        else
            size = std::min(label.fontSize.value_or(10), canvasWidth >= 600 ? 10.0 : 9.0);

        // A label finds its zone by key: "alabel" looks up "a", and a key without that ending is
        // looked up unchanged.
        const QString zoneKey = key.endsWith(u"label") ? key.chopped(5) : key;
        const auto zone = zones.constFind(zoneKey);
        const bool inZone = zone != zones.cend();
        QRectF clipped;
        if (inZone) {
            // Only the part of the zone inside the plot counts. A zone wholly outside gets a
            // negative width or height here and fails the minimum size below.
            clipped = QRectF(QPointF(std::max(zone->left(), 0.0), std::max(zone->top(), 0.0)),
                             QPointF(std::min(zone->right(), width), std::min(zone->bottom(), height)));
            if (clipped.width() < 65 || clipped.height() < 14)
                continue;
            // Shrinks the text to the visible height: 20 pixels allow at most 18 / 2.3, about 7.8.
            size = std::min(size, (clipped.height() - 2) / 2.3);
        }

        // The values follow the field order of ChartAnnotation. The bounds stay empty until a
        // place is won, and the text is filled in by the branch below.
        ChartAnnotation annotation{label.map, {}, std::nullopt, anchor, {}, colour, caption, 1, dark, key, arrow};
        double w = 0;
        double h = 0;
        double x = 0;
        double y = 0;
        if (caption) {
            const NativeAcceleratorPalette palette(caption->bullish, dark);
            NativeAcceleratorText laid = layOutAcceleratorText(*caption, palette, fontFamily);
            if (laid.width() > width - 12)
                laid = layOutAcceleratorText(*caption, palette, fontFamily, width - 12);
            const int s = screenSign(geometry, price);
            // On an upright axis a bullish card goes below its anchor and a bearish one above; an
            // inverted axis swaps them.
            annotation.direction = caption->bullish ? s : -s;
            w = std::max(laid.width() + 20, 136.0);
            h = kCardHeight;
            annotation.cardText = std::move(laid);
            // The upper limit is held at 4 or more because std::clamp requires ordered limits,
            // even for a card wider than the plot.
            x = std::clamp(future ? geometry.x(newest) + 2 * geometry.step() : anchor.x() - w / 2, 4.0,
                           std::max(width - w - 4, 4.0));
            // With the anchor at y 100 the card covers 117 to 161 below it or 39 to 83 above, 17
            // pixels clear either way.
            y = annotation.direction > 0 ? anchor.y() + 17 : anchor.y() - kCardHeight - 17;
            // A card that does not fit is dropped here, so the common clamps below leave the
            // position of a remaining card as it is.
            if (w > width - 8 || y < 3 || y + kCardHeight > height - 3)
                continue;
        } else {
            ChartText laid = plain(text, colour, size, fontFamily, 0);
            if (laid.width() > width - 12)
                laid = plain(text, colour, size, fontFamily, width - 12);
            if (inZone) {
                // Laid out again at the zone's inner width, which replaces both layouts above; the
                // floor of 1 keeps the wrap width positive.
                laid = plain(text, colour, size, fontFamily, std::max(clipped.width() - 12, 1.0));
                if (laid.height() > clipped.height() - 2)
                    continue;
                // Centred on the whole zone, not on its visible part, so the label disappears once
                // the zone's middle scrolls out of view.
                y = zone->center().y() - laid.height() / 2;
                if (y < clipped.top() || y + laid.height() > clipped.bottom())
                    continue;
                x = clipped.right() - laid.width() - 6;
            } else {
                x = future ? geometry.x(newest) + 2 * geometry.step() : anchor.x() - laid.width() / 2;
                if (arrow) {
                    // An arrow's text has to stay by its arrow, so it is dropped at an edge where
                    // other labels are moved inwards.
                    if (x < 0 || x + laid.width() > width)
                        continue;
                    y = anchor.y() + 7;
                    if (y + laid.height() > height)
                        continue;
                } else {
                    y = anchor.y() - laid.height() - 3;
                }
            }
            w = laid.width();
            h = laid.height();
            annotation.painter = std::move(laid);
        }
        // Leaves 3 pixels under the label, so height 400 and a 20-pixel label give 377. The floor
        // of 3 keeps the limits ordered on a very low chart.
        const double lowest = std::max(height - h - 3, 3.0);
        x = std::clamp(x, 4.0, std::max(width - w - 4, 4.0));
        y = std::clamp(y, 3.0, lowest);
        // Labels in zones and arrow texts get a single try, since a shift would part them from
        // what they name.
        const auto box = boxes.place(x, y, w, h, lowest, !inZone && !arrow);
        if (!box)
            continue;
        annotation.bounds = *box;
        placed.append(std::move(annotation));
    }
    return placed;
}

void paintChartAcceleratorMarker(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &overlay, bool dark)
{
    paintChartAcceleratorMarker(canvas, geometry, ChartOverlay::read(overlay), dark);
}

void paintChartAcceleratorMarker(QPainter &canvas, const ChartGeometry &geometry, const ChartOverlay &overlay, bool dark)
{
    const auto &caption = overlay.caption;
    if (!caption || !overlay.firstTime || !overlay.firstPrice)
        return;
    const QPointF point(geometry.x(*overlay.firstTime), geometry.y(*overlay.firstPrice));
    // NaN fails none of the range comparisons, so it has to be tested for separately.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || point.x() < 4 || point.x() > geometry.width() - 4
        || point.y() < 4 || point.y() > geometry.height() - 4)
        return;
    // Uses the same sign rule as the cards, so the marker and its card agree on the direction.
    const int s = screenSign(geometry, *overlay.firstPrice);
    paintAcceleratorMarker(canvas, point, caption->bullish ? s : -s, NativeAcceleratorPalette(caption->bullish, dark));
}

// The returned reference points at the cache's own list, whose contents are replaced by the next
// call with different inputs.
const QList<ChartAnnotation> &ChartAnnotationCache::annotations(const ChartGeometry &geometry,
                                                                const QList<QJsonObject> &overlays, bool dark,
                                                                const QList<QRectF> &exclusions,
                                                                const QString &fontFamily, ChartLabelRules rules,
                                                                const std::optional<NativeViewLayoutKey> &mapping)
{
    Key key = keyOf(geometry, dark, exclusions, fontFamily, rules, mapping);
    key.maps = overlays;
    // The key is empty before the first call and so differs from any real one, which forces the
    // first placement.
    if (m_key != key) {
        m_annotations = chartAnnotations(geometry, overlays, dark, exclusions, fontFamily, rules);
        // Stored after the placement, so an exception there leaves the old key with its matching
        // list.
        m_key = std::move(key);
        ++m_placements;
    }
    return m_annotations;
}

const QList<ChartAnnotation> &ChartAnnotationCache::annotations(const ChartGeometry &geometry,
                                                                const QList<ChartOverlay> &overlays, bool dark,
                                                                const QList<QRectF> &exclusions,
                                                                const QString &fontFamily, ChartLabelRules rules,
                                                                const std::optional<NativeViewLayoutKey> &mapping)
{
    // Both overloads share one slot but fill different key fields, so switching between them with
    // non-empty lists places the labels again each time.
    Key key = keyOf(geometry, dark, exclusions, fontFamily, rules, mapping);
    key.overlays = overlays;
    if (m_key != key) {
        m_annotations = chartAnnotations(geometry, overlays, dark, exclusions, fontFamily, rules);
        m_key = std::move(key);
        ++m_placements;
    }
    return m_annotations;
}

ChartAnnotationCache::Key ChartAnnotationCache::keyOf(const ChartGeometry &geometry, bool dark,
                                                      const QList<QRectF> &exclusions, const QString &fontFamily,
                                                      ChartLabelRules rules,
                                                      const std::optional<NativeViewLayoutKey> &mapping)
{
    // The two empty lists at the end are the overlays, filled in by the callers. Anything new that
    // affects placement must join this key, or outdated labels would be returned.
    return Key{geometry.size(), geometry.visibleCount(), geometry.rightOffset(), geometry.min(), geometry.max(), dark,
               rules, mapping, fontFamily, exclusions, geometry.bars(), {}, {}};
}

} // namespace dez
