#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

namespace dez {

class ChartGeometry;

// The colour of a study's colour text: "rgb(r, g, b)" or "rgba(r, g, b, a)" (the opacity clamped
// into [0, 1]), else a hexadecimal number of at most 16 digits whose first "#" stands for an opaque
// alpha byte (#RRGGBB opaque, #AARRGGBB with its alpha); #0A84FF when neither reads.
QColor overlayColor(const QString &text);
// The theme's replacement of the maker's palette colour (lighter on dark, darker on light), then
// overlayColor. Only the exact lower-case texts are replaced.
QColor overlayInk(const QString &text, bool dark);

// A segment dashed 4 pixels on, 4 off from its start; a segment of no length draws nothing.
void paintDashedSegment(QPainter &canvas, QPointF from, QPointF to);

// What one overlay draws, read out of its map once: the kinds below keep their points as
// (time, price); every other overlay, or one without a usable first point, is of kind none.
struct OverlayShape {
    enum class Kind { none, rectangle, trendLine, horizontalLine, polyline, icon };
    Kind kind = Kind::none;
    QList<QPointF> points; // the first point, and for a polyline all of them
    QPointF last;          // the last point, its missing values taken from the first
    bool profile = false;  // a "profile:" row, hung from the price axis
    double lineWidth = 1;
    QColor fill;                  // rectangles
    std::optional<QColor> outline; // rectangles with an outline
    QColor ink;                   // lines and icons
    bool dashed = false;
    bool up = false; // icons: the upward triangle
};

OverlayShape prepareOverlay(const QJsonObject &overlay, bool dark, bool outlines = true);
void paintOverlayShape(QPainter &canvas, const ChartGeometry &geometry, const OverlayShape &shape);

// The shapes of a chart's overlays, read again only when the overlays (by value: lists of one chart
// answer share their maps and compare by pointer), the theme or the outline rule change.
class OverlayShapeCache {
public:
    const QList<OverlayShape> &shapes(const QList<QJsonObject> &overlays, bool dark, bool outlines = true);

private:
    QList<QJsonObject> m_overlays;
    QList<OverlayShape> m_shapes;
    bool m_dark = false;
    bool m_outlines = true;
    bool m_prepared = false;
};

// One overlay map of the types "rectangle", "trend_line", "horizontal_line", "polyline" or "icon";
// other types and overlays without a usable first point draw nothing. A rectangle whose "color" is
// "#" and six hexadecimal digits is outlined in it when outlines is set.
void paintOverlay(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &overlay, bool dark,
                  bool outlines = true);

// A text with its top left at the position, wrapped at 110 pixels, at most 3 lines.
void paintChartLabel(QPainter &canvas, const QString &text, QPointF position, const QColor &colour, double font = 9,
                     const QString &family = QString());

// Boxes, lines, callouts and their labels (the chart answer's shapes and the member's own drawings),
// the first 4000 of them; labels in the given family.
void paintShapes(QPainter &canvas, const ChartGeometry &geometry, const QList<QJsonObject> &shapes,
                 const QString &family = QString());

} // namespace dez
