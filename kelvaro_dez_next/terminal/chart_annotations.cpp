/*
 * Places overlays on the compact chart by passing its frame and one fixed set of label rules to
 * the shared dez annotation code. Without a cache the result is converted to this namespace's own
 * ChartAnnotation; with one, the shared type is returned as it is, and that is the type painted
 * here.
 */
#include "kelvaro_dez_next/terminal/chart_annotations.h"

#include "kelvaro_dez_next/terminal/chart_geometry.h"

namespace dez::terminal {

namespace {
// The compact chart keeps only the rules the two charts share.
constexpr dez::ChartLabelRules kRules{false, false, false};
} // namespace

QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<QJsonObject> &overlays)
{
    return chartAnnotations(geometry, dez::readChartOverlays(overlays, false));
}

QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<dez::ChartOverlay> &overlays)
{
    QList<ChartAnnotation> placed;
    // The list is a temporary that nobody else reads, so overlay and painter can be moved out of
    // it instead of copied.
    for (dez::ChartAnnotation &a : dez::chartAnnotations(geometry.frame(), overlays, false, {}, QString(), kRules))
        placed.append(ChartAnnotation{std::move(a.overlay), std::move(a.painter), a.anchor, a.bounds, a.color});
    return placed;
}

// Returns a reference obtained from the cache, so the cache must outlive its use.
const QList<dez::ChartAnnotation> &chartAnnotations(const ChartGeometry &geometry, const QList<QJsonObject> &overlays,
                                                    dez::ChartAnnotationCache &cache)
{
    return cache.annotations(geometry.frame(), overlays, false, {}, QString(), kRules);
}

const QList<dez::ChartAnnotation> &chartAnnotations(const ChartGeometry &geometry,
                                                    const QList<dez::ChartOverlay> &overlays,
                                                    dez::ChartAnnotationCache &cache)
{
    return cache.annotations(geometry.frame(), overlays, false, {}, QString(), kRules);
}

void paintAnnotations(QPainter &canvas, const QList<dez::ChartAnnotation> &annotations)
{
    for (const dez::ChartAnnotation &a : annotations) {
        // The leader goes first, so the label covers it where they overlap.
        dez::paintAnnotationLeader(canvas, a);
        a.painter.paint(canvas, a.bounds.topLeft());
    }
}

} // namespace dez::terminal
