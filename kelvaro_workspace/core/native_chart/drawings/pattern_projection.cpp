/*
 * Draws chart patterns by looking up the tool's point labels, whose number also fixes how many
 * points it needs. The shared part draws the polyline and places the labels, then a branch on the
 * tool adds triangles, guides or extra lines. Shapes use the projected points while ratios use the
 * stored anchors, so both lists must run in the same order. Everything is written into the
 * geometry context passed in, and a tool with no branch gets just the polyline and its labels.
 */
#include "kelvaro_workspace/core/native_chart/drawings/pattern_projection.h"

#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
// The point labels of each pattern; their count is the number of points it takes.
const QHash<QString, QStringList> &patternLabels()
{
    // Blank entries hold a place so that labels and points share an index: head_and_shoulders
    // takes seven points and names three. The empty list of 3divers_pattern still makes it a known
    // tool, but its point count must come from elsewhere.
    static const QHash<QString, QStringList> labels{
        {QStringLiteral("xabcd_pattern"), {"X", "A", "B", "C", "D"}},
        {QStringLiteral("cypher_pattern"), {"X", "A", "B", "C", "D"}},
        {QStringLiteral("abcd_pattern"), {"A", "B", "C", "D"}},
        {QStringLiteral("triangle_pattern"), {"A", "B", "C", "D"}},
        {QStringLiteral("head_and_shoulders"), {"", "LS", "", "H", "", "RS", ""}},
        {QStringLiteral("elliott_impulse_wave"), {"0", "1", "2", "3", "4", "5"}},
        {QStringLiteral("elliott_triangle_wave"), {"0", "A", "B", "C", "D", "E"}},
        {QStringLiteral("elliott_triple_combo"), {"0", "W", "X", "Y", "X", "Z"}},
        {QStringLiteral("elliott_correction"), {"0", "A", "B", "C"}},
        {QStringLiteral("elliott_double_combo"), {"0", "W", "X", "Y"}},
        {QStringLiteral("3divers_pattern"), {}}};
    return labels;
}

// The ratio of two price moves of the stored anchors.
QString moveRatio(const QList<NativeAnchor> &a, int from1, int to1, int from2, int to2)
{
    // The first move is divided by the second, and the direction of either is ignored. Prices 300,
    // 100, 200 with moves 1 to 2 and 0 to 1 give 100 / 200, shown as 0.500.
    return nativeDrawingRatio(std::abs(a[to1].price - a[from1].price), std::abs(a[to2].price - a[from2].price));
}

// Two filled triangles, XAB and BCD, meet in B. Each guide joins two points that are not
// neighbours and carries the ratio of the later move to the earlier one.
void harmonic(NativeGeometry &g, const QList<NativeAnchor> &a, const QList<QPointF> &q)
{
    const bool cypher = g.d.tool() == u"cypher_pattern";
    g.polygon({q[0], q[1], q[2]});
    g.polygon({q[2], q[3], q[4]});
    g.ratioGuide(q[0], q[2], moveRatio(a, 1, 2, 0, 1));
    g.ratioGuide(q[1], q[3], moveRatio(a, 2, 3, 1, 2));
    g.ratioGuide(q[2], q[4], moveRatio(a, 3, 4, 2, 3));
    // The cypher measures C against XA and then CD against XC, where the other pattern measures AD
    // against XA.
    if (cypher) {
        g.ratioGuide(q[0], q[3], moveRatio(a, 0, 3, 0, 1));
        g.ratioGuide(q[0], q[4], moveRatio(a, 3, 4, 0, 3));
    } else {
        g.ratioGuide(q[0], q[4], moveRatio(a, 1, 4, 0, 1));
    }
}

// A to C and B to D are the two sides. The fifth point is read from the full list, because q is
// cut to the four labelled points.
void triangle(NativeGeometry &g, const QList<QPointF> &q, const QList<QPointF> &points)
{
    const QPointF A = q[0], B = q[1], C = q[2], D = q[3];
    if (points.size() >= 5) {
        const QPointF E = points[4];
        g.polygon({A, C, E, D, B});
        g.line(C, E);
        g.line(D, E);
    } else {
        // The corners go round the outline. In the order A, B, C, D the edges would cross, since C
        // continues A and D continues B.
        g.polygon({A, C, D, B});
    }
    if (g.d.anchors().size() == 4) {
        const QPointF gv = C - A;
        const QPointF hv = D - B;
        // The cross product of the two side directions is zero when they are parallel. The
        // division below needs it to be nonzero.
        const double cross = gv.x() * hv.y() - gv.y() * hv.x();
        if (std::abs(cross) > 1e-9) {
            const QPointF ba = B - A;
            // Solves where the line through A and C meets the line through B and D. With A (100,
            // 100), B (100, 300), C (300, 150) and D (300, 250) the factor is -40000 / -20000 = 2,
            // so the apex is (500, 200).
            const QPointF apex = A + gv * ((ba.x() * hv.y() - ba.y() * hv.x()) / cross);
            // The apex counts only ahead of both C and D and inside the plot. Sides that spread
            // apart meet on the left and get no extension.
            if (apex.x() >= std::max(C.x(), D.x()) && apex.x() <= g.v.width) {
                g.line(C, apex);
                g.line(D, apex);
            }
        }
    }
    g.line(A, C);
    g.line(B, D);
}
} // namespace

bool isNativePatternTool(const QString &toolId) { return patternLabels().contains(toolId); }

void projectNativePattern(const QList<NativeAnchor> &anchors, const QList<QPointF> &points, NativeGeometry &g)
{
    const QString &tool = g.d.tool();
    const QStringList labels = patternLabels().value(tool);
    const bool drives = tool == u"3divers_pattern";
    // Three drives take what is there up to seven points. A tool without an entry gets an empty
    // list, so n is 0 and the check below rejects it.
    const qsizetype n = drives ? std::min<qsizetype>(points.size(), 7) : labels.size();
    if (n < 2 || points.size() < n)
        throw NativeChartArgumentError(tool + QStringLiteral(" needs ") + QString::number(n) + QStringLiteral(" points"));
    const QList<QPointF> q = points.first(n);
    g.path(q);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // The first point has no previous one and looks at the next instead, which is why at least
        // two points are needed.
        const QPointF neighbour = q[i == 0 ? 1 : i - 1];
        // Screen y grows downwards, so a larger y means the point lies below its neighbour and the
        // label goes underneath. A level point gets its label above.
        const QPointF at = q[i].y() > neighbour.y() ? QPointF(q[i].x() + 3, q[i].y() + 5)
                                                    : QPointF(q[i].x() + 3, q[i].y() - 1.4 * g.d.textSize());
        g.label(at, labels[i]);
    }
    if (tool == u"xabcd_pattern" || tool == u"cypher_pattern") {
        harmonic(g, anchors, q);
    } else if (tool == u"abcd_pattern") {
        g.ratioGuide(q[0], q[2], moveRatio(anchors, 1, 2, 0, 1));
        g.ratioGuide(q[1], q[3], moveRatio(anchors, 2, 3, 1, 2));
    } else if (drives) {
        // The guides need points 3 and 5 to exist, so a drawing with fewer points gets one guide
        // or none.
        if (n >= 4)
            g.ratioGuide(q[1], q[3], moveRatio(anchors, 2, 3, 1, 2));
        if (n >= 6)
            g.ratioGuide(q[3], q[5], moveRatio(anchors, 4, 5, 3, 4));
    } else if (tool == u"triangle_pattern") {
        triangle(g, q, points);
    } else if (tool == u"head_and_shoulders") {
        const auto [from, to] = g.extended(q[2], q[4], false, true); // the neckline runs on to the right only
        g.line(from, to, true, 0.65);
    } else if (tool == u"elliott_triangle_wave") {
        g.line(q[1], q[3], true, 0.55);
        g.line(q[2], q[4], true, 0.55);
    }
}

} // namespace dez
