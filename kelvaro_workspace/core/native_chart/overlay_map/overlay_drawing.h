#pragma once

#include "kelvaro_workspace/core/native_chart/overlay_map/native_accelerator.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>
#include <utility>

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

// One overlay map of a chart answer read into plain values once, when its frame arrives (on a
// worker where the frame is read there): what it draws in either theme and what its label needs.
// A chart paints thousands of these on every new view, and reading their maps then cost more than
// drawing them; a paint reads none.
struct ChartOverlay {
    QJsonObject map; // the overlay as it came
    QString key;
    QString type;
    std::optional<double> firstTime; // the first point's values, where they are numbers
    std::optional<double> firstPrice;
    OverlayShape lightShape; // what it draws (kind none for words and unusable overlays)
    OverlayShape darkShape;
    // Its words (a number as its text; empty when none); for "text", "arrow_up" and "arrow_down"
    // the label's ink in either theme and the font size the overlay asks for.
    QString text;
    QColor lightInk;
    QColor darkInk;
    std::optional<double> fontSize;
    std::optional<NativeAcceleratorCaption> caption;
    // An arrow's own triangle where the chart has none for it.
    OverlayShape lightArrow;
    OverlayShape darkArrow;
    // An order zone ("orders:" rectangle, not a buy or sell row, two usable points): its corners as
    // (time, price).
    std::optional<std::pair<QPointF, QPointF>> zone;
    bool background = false;              // "background": true among its properties
    std::optional<double> countdownAt;    // a countdown's end (epoch seconds) among its properties

    // outlines: a rectangle whose "color" is "#" and six hexadecimal digits is outlined in it.
    static ChartOverlay read(const QJsonObject &map, bool outlines = true);

    const OverlayShape &shape(bool dark) const { return dark ? darkShape : lightShape; }
    const OverlayShape &arrowShape(bool dark) const { return dark ? darkArrow : lightArrow; }
    const QColor &ink(bool dark) const { return dark ? darkInk : lightInk; }
    bool arrow() const { return type == u"arrow_up" || type == u"arrow_down"; }
    bool words() const { return type == u"text" || arrow(); }
    // New words for the same overlay (a countdown's), with the caption they read as.
    void setText(const QString &words);

    // Everything else is read from the map, or follows the words.
    friend bool operator==(const ChartOverlay &a, const ChartOverlay &b) { return a.map == b.map && a.text == b.text; }
};

QList<ChartOverlay> readChartOverlays(const QList<QJsonObject> &maps, bool outlines = true);

OverlayShape prepareOverlay(const QJsonObject &overlay, bool dark, bool outlines = true);
// Each shape sets the pen and brush it draws with; restorePen false leaves them set, for a caller
// that draws thousands in a row inside one saved state (putting them back after each would make
// the painter take a new pen for every shape).
void paintOverlayShape(QPainter &canvas, const ChartGeometry &geometry, const OverlayShape &shape,
                       bool restorePen = true);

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
