#include "kelvaro_dez_next/terminal/chart_annotations.h"

#include "kelvaro_dez_next/terminal/chart_geometry.h"

namespace dez::terminal {

QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<QJsonObject> &overlays)
{
    // The compact chart keeps only the rules the two charts share.
    const dez::ChartLabelRules rules{false, false, false};
    QList<ChartAnnotation> placed;
    for (dez::ChartAnnotation &a : dez::chartAnnotations(geometry.frame(), overlays, false, {}, QString(), rules))
        placed.append(ChartAnnotation{std::move(a.overlay), std::move(a.painter), a.anchor, a.bounds, a.color});
    return placed;
}

void paintAnnotations(QPainter &canvas, const QList<ChartAnnotation> &annotations)
{
    for (const ChartAnnotation &a : annotations) {
        dez::paintAnnotationLeader(canvas, a.source, a.anchor, a.bounds, a.color);
        a.layout.paint(canvas, a.bounds.topLeft());
    }
}

} // namespace dez::terminal
