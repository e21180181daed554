#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_accelerator.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace dez {

class ChartGeometry;

// The boxes labels have taken, with a coarse grid so that a crowded chart tests each new box only
// against its neighbours. Boxes that only touch do not collide; every taken box keeps a 2-pixel
// margin around it.
class LabelBoxes {
public:
    explicit LabelBoxes(const QList<QRectF> &occupied = {});

    bool free(const QRectF &box) const;
    void take(const QRectF &box);
    // The first of the vertical shifts 0, -12, +12 … ±60 (only 0 without search) at which a w × h box
    // at (x, y), its top kept within [3, lowest], is free; taken, or none.
    std::optional<QRectF> place(double x, double y, double w, double h, double lowest, bool search);

private:
    static qint64 cell(double x, double y);
    QList<QRectF> m_boxes;
    QHash<qint64, QList<qsizetype>> m_grid;
    QList<qsizetype> m_large;
};

// One label of the overlay-map chart with the place it won. Its text is laid out once and owned by
// the value, so copies of the list stay paintable and nothing is left to free.
struct ChartAnnotation {
    QJsonObject overlay;
    ChartText painter;                                 // plain labels
    std::optional<NativeAcceleratorText> cardText;     // accelerator cards
    QPointF anchor;
    QRectF bounds;
    QColor color;
    std::optional<NativeAcceleratorCaption> caption;
    int direction = 1; // +1: a card below its anchor, -1 above
    bool dark = false;
    QString key;
    bool arrow = false;

    void paint(QPainter &canvas) const;
};

// Which of the workspace chart's label rules a chart follows; the compact terminal keeps only the
// common ones (accelerators are plain arrows there, every label takes its own font size).
struct ChartLabelRules {
    bool accelerators = true;     // velmora accelerator captions become cards, placed first
    bool toolkitAhead = true;     // "toolkit:" labels after the newest bar rank with the levels
    bool headingSizes = true;     // "levels:" and "toolkit:" labels at 12 (11 on a narrow chart)
    friend bool operator==(const ChartLabelRules &, const ChartLabelRules &) = default;
};

// The faint leader line from a label's point to its box when the label moved more than 7 pixels
// away; order-zone notes and arrows have none.
void paintAnnotationLeader(QPainter &canvas, const QJsonObject &overlay, QPointF anchor, const QRectF &bounds,
                           const QColor &color);
void paintAnnotationLeader(QPainter &canvas, const QString &key, bool arrow, QPointF anchor, const QRectF &bounds,
                           const QColor &color);
void paintAnnotationLeader(QPainter &canvas, const ChartAnnotation &annotation);

// Places the word-carrying overlays ("text", "arrow_up", "arrow_down"): accelerator cards first,
// then order-zone notes, levels and future toolkit labels, then the rest; none covers another or an
// exclusion box, and a label that finds no free place is left out. Draws nothing.
QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<QJsonObject> &overlays, bool dark,
                                        const QList<QRectF> &exclusions = {}, const QString &fontFamily = QString(),
                                        ChartLabelRules rules = {});
// The same from overlays read when their frame arrived: reads no JSON.
QList<ChartAnnotation> chartAnnotations(const ChartGeometry &geometry, const QList<ChartOverlay> &overlays, bool dark,
                                        const QList<QRectF> &exclusions = {}, const QString &fontFamily = QString(),
                                        ChartLabelRules rules = {});

// The triangle of one accelerator overlay at its signal; nothing for any other overlay.
void paintChartAcceleratorMarker(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &overlay, bool dark);
void paintChartAcceleratorMarker(QPainter &canvas, const ChartGeometry &geometry, const ChartOverlay &overlay, bool dark);

// The placed labels of the last paint, kept for the next: placing thousands of labels is redone
// only when the overlays, the view, the theme, the exclusions, the font or the rules change, so a
// crosshair move or a clock tick repaints them as they stand. The overlays are compared by value;
// lists taken from the same chart answer share their maps and compare in one pass of pointers.
class ChartAnnotationCache {
public:
    // `mapping` is the key of a geometry whose x and y come from elsewhere (the interactive chart's
    // pane); none for the overlay-map geometry itself.
    const QList<ChartAnnotation> &annotations(const ChartGeometry &geometry, const QList<QJsonObject> &overlays, bool dark,
                                              const QList<QRectF> &exclusions = {}, const QString &fontFamily = QString(),
                                              ChartLabelRules rules = {},
                                              const std::optional<NativeViewLayoutKey> &mapping = std::nullopt);
    // The same from overlays read when their frame arrived; a list handed on from paint to paint
    // compares in one step.
    const QList<ChartAnnotation> &annotations(const ChartGeometry &geometry, const QList<ChartOverlay> &overlays, bool dark,
                                              const QList<QRectF> &exclusions = {}, const QString &fontFamily = QString(),
                                              ChartLabelRules rules = {},
                                              const std::optional<NativeViewLayoutKey> &mapping = std::nullopt);
    // How many times the labels were placed afresh.
    int placements() const { return m_placements; }

private:
    struct Key {
        QSizeF size;
        double visibleCount = 0;
        double rightOffset = 0;
        double min = 0;
        double max = 0;
        bool dark = false;
        ChartLabelRules rules;
        std::optional<NativeViewLayoutKey> mapping;
        QString family;
        QList<QRectF> exclusions;
        QList<Bar> bars;
        QList<QJsonObject> maps; // last: the longest to compare
        QList<ChartOverlay> overlays;
        bool operator==(const Key &) const = default;
    };
    static Key keyOf(const ChartGeometry &geometry, bool dark, const QList<QRectF> &exclusions,
                     const QString &fontFamily, ChartLabelRules rules,
                     const std::optional<NativeViewLayoutKey> &mapping);
    std::optional<Key> m_key;
    QList<ChartAnnotation> m_annotations;
    int m_placements = 0;
};

} // namespace dez
