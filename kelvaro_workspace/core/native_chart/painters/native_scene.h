#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"
#include "kelvaro_workspace/core/native_chart/drawings/position_plan.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/model/chart_replay.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/native_chart/model/plot_appearance.h"
#include "kelvaro_workspace/core/native_chart/painters/native_order_block.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_controller.h"
#include "kelvaro_workspace/core/native_chart/studies/native_volume_profile.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_axis_badges.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace dez {

class ChartAnnotationCache;
class NativeCompanyChartData;
class NativeVolumeDrawingCache;

// Everything the main price pane shows, composed by the chart view on every build. The camera,
// clock and hover point are read where they stand at each paint: they change without a rebuild.
struct NativeSceneInputs {
    QList<Bar> bars; // oldest first
    const NativeView *camera = nullptr;
    QSizeF size;     // the pane, axis strips included
    bool dark = false;
    QList<chart::NativeStudyInstance> studies; // the visible overlay studies
    double titleInset = 8;
    QList<NativeDrawing> drawings; // in paint order
    qint64 sceneRevision = 0;
    QList<NativeAnchor> draftAnchors;
    QList<NativeOrderBlock> orderBlocks;
    std::shared_ptr<const NativeCompanyChartData> companyData;
    int precision = 3;
    std::optional<chart::NativeVolumeProfile> profile;
    std::optional<NativeProfileAppearance> profileAppearance;
    std::optional<NativePositionPlan> positionPlan;
    std::optional<NativeReplayPosition> replayPosition;
    bool showLabels = true;
    std::optional<QString> selectedDrawingId;
    NativeChartAppearance appearance; // already resolved for rendering
    const QDateTime *clock = nullptr;
    QString timeframe;
    bool realtimeAnalysis = false;
    QString instrument;
    std::optional<QString> symbolName;
    const std::optional<QPointF> *hover = nullptr; // plot coordinates; none: no crosshair
    std::shared_ptr<NativeVolumeDrawingCache> volumeCache;
    QString dataKey;
    // Keeps the company labels between paints that do not move them; none places them each time.
    ChartAnnotationCache *labels = nullptr;
};

// One price or time grid line with its axis text.
struct NativeSceneGridLine {
    double at = 0; // y of a price line, x of a time line
    QString text;
    friend bool operator==(const NativeSceneGridLine &, const NativeSceneGridLine &) = default;
};

// The legend line at the top left of the pane.
struct NativeSceneLegend {
    int barIndex = 0;
    QString text;
    bool logo = false;
};

// The painter of the main price pane, back to front: background, grids and axis texts, the zone
// label, scale lines, session breaks, watermark, company backgrounds, volume profile, position
// plan, candles, last-price line, practice lines, visible high and low, overlay studies,
// drawings with the selected one's handles, company overlays, order blocks, draft anchors, the
// legend and the price-axis badges. Immutable but for its geometry cache; user-interface thread.
class NativeScene {
public:
    // What paint covers: everything; the base, which neither a pointer move nor a clock tick
    // changes while clockKey holds; the legend alone, or the clock's parts alone (the time zone's
    // label and the price-axis badges with the candle's countdown), each over such a base.
    enum class Layer { all, base, legend, clock };

    explicit NativeScene(NativeSceneInputs inputs);

    // Where the legend line ends from the pane's top; the plot below it is free.
    static double legendBottom();

    const NativeSceneInputs &inputs() const { return m_in; }
    // Throws what the geometry raises for unusable bars or sizes.
    const NativeViewGeometry &geometry() const;
    double plotWidth() const;
    QString priceText(double price) const;
    QColor color(const QString &text) const;
    // One line in Roboto, cut with "…" beyond max(maxWidth, 1), its top left at the origin.
    void text(QPainter &canvas, const QString &text, QPointF origin, const QColor &colour, double font = 10,
              double maxWidth = 200) const;

    // Throws what the geometry, the chart helpers and drawing projection raise beyond the
    // drawing failures it skips.
    void paint(QPainter &canvas, QSizeF size, Layer layer = Layer::all) const;
    bool shouldRepaint(const NativeScene &old) const;
    // What the base shows that reads the clock, as of now: the maker's countdowns (while real-time
    // analysis is on) and each forecast's outcome. A tick that leaves it as it was leaves the base.
    QStringList clockKey() const;

    // The parts paint draws, for the view and its tests.
    QList<NativeSceneGridLine> priceGrid() const;
    QList<NativeSceneGridLine> timeGrid() const;
    std::optional<NativeSceneLegend> legend() const;
    QList<NativeChartAxisBadge> axisBadges() const;
    NativeDrawingViewport drawingViewport() const;
    QColor ink() const;
    QColor canvasColor() const;

private:
    void paintPositionPlan(QPainter &canvas) const;
    void paintPracticeLines(QPainter &canvas) const;
    void paintDrawings(QPainter &canvas) const;
    void paintLegend(QPainter &canvas) const;
    void paintClock(QPainter &canvas) const;
    const NativeChartTimeZone &zone() const;
    double nowSeconds() const;

    NativeSceneInputs m_in;
    mutable NativeViewGeometryCache m_cache;
    mutable std::optional<NativeChartTimeZone> m_zone;
    mutable std::optional<QList<int>> m_breaks;
};

// What drawing projection and hit-testing see of a pane: its mappings (the geometry is read
// where it stands, so it must outlive the viewport), the price text, the bars with their
// forecasts and volume data, and the clock.
NativeDrawingViewport nativeDrawingViewport(const NativeViewGeometry &geometry, const QString &timeframe, int precision,
                                            const QString &pricePrecision,
                                            std::shared_ptr<NativeVolumeDrawingCache> volumeCache,
                                            const QString &dataKey, double nowSeconds);

// How a drawing's primitive is painted on a canvas of the given colour: kind "line", "path" or
// "polygon" as a path, "text" laid out at its first point. A primitive that lies wholly outside
// `visible` (when given) is left out.
void paintNativeScenePrimitive(QPainter &canvas, const NativePrimitive &primitive, const NativeDrawing &drawing,
                               const QColor &ink, const QColor &canvasColor, bool dark,
                               const QRectF &visible = QRectF());

} // namespace dez
