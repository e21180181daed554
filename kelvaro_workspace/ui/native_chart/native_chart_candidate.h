#pragma once

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/painters/native_scene.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

class QNativeGestureEvent;
class QTouchEvent;

namespace dez {

class NativeVolumeDrawingCache;
class NativeChartHeader;
class NativeCompanyTables;
class NativeDrawingToolbar;
class NativeSelectionToolbar;
class NativeChartTextEditor;
class NativeLivePositionLayer;
class NativeMobileChartToolbar;

// The interactive chart that host screens embed and drive through its controller. It holds the
// chart's state for as long as it is mounted: created with its parameters (which it checks),
// handed new ones with `setParams`, unmounted when it goes.
class NativeChartCandidate : public QWidget {
    Q_OBJECT
    // What the chart shows, read by tools that look at the running program from outside (the tour).
    Q_PROPERTY(double visibleBars READ visibleBars)
    Q_PROPERTY(double rightOffset READ rightOffset)
public:
    // Throws what the parameter checks and the controller's binding refuse; no view is made then.
    explicit NativeChartCandidate(NativeChartCandidateParams params, QWidget *parent = nullptr);
    ~NativeChartCandidate() override;

    void setParams(NativeChartCandidateParams params);
    // The same parameters with these bars: a live price moving the newest candle. While the
    // number of bars stays, the header (which shows none of their prices) is not built again.
    void setLiveBars(QList<Bar> bars);
    NativeChartCandidateState &state() { return *m_state; }
    double visibleBars() const;
    double rightOffset() const;
    const ChartAnnotationCache &labels() const { return m_labels; }

    // The rows above the chart (desktop), the drawing tools at the plot's left edge (desktop,
    // while the palette shows them), the maker's tables over the plot, the selected drawing's
    // toolbar; none while not shown.
    NativeChartHeader *header() const { return m_header; }
    NativeDrawingToolbar *drawingToolbar() const { return m_drawingToolbar; }
    NativeCompanyTables *companyTables() const { return m_companyTables; }
    NativeSelectionToolbar *selectionToolbar() const { return m_selectionToolbar; }
    // The field over a text drawing while its text is typed on the chart.
    NativeChartTextEditor *textEditor() const { return m_textEditor; }
    // The member's broker position over the plot; none while the chart has no positions.
    NativeLivePositionLayer *positionLayer() const { return m_positionLayer; }
    // Phone mode is the host's choice of market controls; the desktop terminal gives none.
    bool phoneMode() const { return m_state->params().phoneLayout(); }
    // The toolbar under the chart in the phone layout; none on the desktop.
    NativeMobileChartToolbar *mobileChartToolbar() const { return m_mobileToolbar; }
    // The phone sheets. Each remembers the chart generation when it opens: an action chosen
    // after the chart closed or changed is dropped, and a chosen one runs after its sheet closed.
    QCoro::Task<> showMobileChartMenu();
    QCoro::Task<> showMobileIndicators();
    QCoro::Task<> showMobileChartActions(QString title, QList<NativeMobileChartSection> sections);
    QCoro::Task<> showMobileDrawings();
    // Lays the rows and the pane's controls out now rather than after this turn of the event loop.
    void layoutNow();

    // Where the main chart and the panes below it lie: the main chart 12 shares of the height,
    // each study pane 3 and each company pane 4; a maximized study pane alone.
    struct PaneLayout {
        QRectF main; // empty while a study pane is maximized
        QList<std::pair<chart::NativeStudyInstance, QRectF>> studies;
        QList<std::pair<int, QRectF>> companies; // index into the company data's panes
    };
    PaneLayout paneLayout() const;
    // The sentence of the paint that failed, shown over the last frame that succeeded.
    const std::optional<QString> &paintFailure() const { return m_paintFailure; }
    // How many times the scene was painted whole (not counting crosshair and legend moves).
    int basePaints() const { return m_basePaints; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Where the price pane's parts lie, from the pane's geometry; none when it cannot be built.
    struct PaneMeasures {
        QRectF pane;      // the main chart area in view coordinates
        double axisWidth = 0;
        double timeHeight = 0;
        double plotLeft = 0;
        double plotWidth = 1;
        double plotHeight = 1;
        bool axisLeft = false;
    };
    std::optional<PaneMeasures> paneMeasures() const;
    // The price pane's geometry as the pointer meets it now; none while it cannot be built.
    std::optional<NativeViewGeometry> pointerGeometry() const;
    QPointF canvasPoint(QPointF viewPoint) const { return viewPoint - paneLayout().main.topLeft(); }
    void pressPointer(QMouseEvent *event);
    // One pointer's press, move and release, from the mouse or a single touch.
    bool beginPress(QPointF at);
    void movePress(QPointF at, QPointF global);
    void endPress(QPointF at);
    void startLongPress();
    // Touch points: one is handled as the mouse; two or more pinch.
    void touch(QTouchEvent *event);
    void cancelTouch();
    int touchPointer(int id) const;
    void nativeGesture(QNativeGestureEvent *event);
    // After this turn; `header` false when nothing the header shows has changed.
    void scheduleLayout(bool header = true);
    void layoutChrome();
    void layoutPaneControls(const PaneLayout &layout);
    void placeScaleBadges();
    void placePriceAlert();
    void placePriceLabel();
    void placeTextEditor(const std::optional<PaneMeasures> &measures);
    void placeNamedPanes(const PaneLayout &layout);
    void placePositionLayer();
    // Raises what the chart stacks over the broker-position layer, its header and its labels.
    void raiseOverPositions();
    // The top of the selection toolbar's default place: under the legend line and the position header.
    double selectionToolbarTop(const PaneMeasures &measures) const;
    void showPriceScaleMenu(QPoint global);
    // The point, in the widget, lies on the price scale beside the main plot.
    bool onPriceAxis(QPointF point) const;
    double chromeHeight() const;
    double bottomHeight() const;
    void placeMobileToolbar();
    // Where the legend starts in the plot: past the desktop drawing tools' column while it shows.
    double legendInset() const;

    void frameRequested();
    void baseChanged();
    // A tick repaints the clock's layer over the kept base, and the base only when what it shows
    // of the clock moved.
    void clockTicked();
    NativeScene buildScene(QSizeF mainSize);
    NativeChartAppearance renderingAppearance() const;
    // Paints what a pointer move leaves alone; throws what the painters raise.
    void paintBase(QPainter &canvas, const PaneLayout &layout) const;
    // The clock's layer over the kept base, into the kept frame; the last good frame stays when it fails.
    void composeFrame(const PaneLayout &layout);
    // The legend and the crosshair, over the frame.
    void paintHoverLayers(QPainter &canvas, const PaneLayout &layout);
    // The freehand stroke still being drawn, over the plot only.
    void paintLiveStroke(QPainter &canvas, const PaneLayout &layout) const;
    // Whether the first picture still waits for the market's kept drawings.
    bool waitsForKeptDrawings() const;

    std::unique_ptr<NativeChartCandidateState> m_state;
    // The company labels of the last paint: the clock's ticks repaint them without placing them again.
    ChartAnnotationCache m_labels;
    std::shared_ptr<NativeVolumeDrawingCache> m_volumeCache;
    std::optional<NativeScene> m_scene;
    bool m_rebuild = true;
    // The scene and panes as last painted, so that a pointer move draws only the crosshair layer.
    QImage m_base;
    bool m_baseValid = false;
    QStringList m_baseClockKey; // the scene's clock key when the base was painted
    // The base with the clock's layer over it, as a tick left it.
    QImage m_frame;
    bool m_frameValid = false;
    int m_basePaints = 0;
    // Past this the first picture is drawn without the kept drawings still being read.
    static constexpr int kKeptDrawingsWaitMs = 400;
    bool m_keptDrawingsWaitOver = false;
    std::optional<QString> m_paintFailure;
    std::optional<QString> m_layoutFailure;

    NativeChartHeader *m_header = nullptr;
    NativeDrawingToolbar *m_drawingToolbar = nullptr;
    NativeCompanyTables *m_companyTables = nullptr;
    NativeSelectionToolbar *m_selectionToolbar = nullptr;
    NativeChartTextEditor *m_textEditor = nullptr;
    NativeLivePositionLayer *m_positionLayer = nullptr;
    NativeMobileChartToolbar *m_mobileToolbar = nullptr;
    std::optional<QString> m_textEditorFor;
    QWidget *m_notice = nullptr;
    QWidget *m_scaleBadges = nullptr;
    QWidget *m_navigation = nullptr;
    QWidget *m_priceAlert = nullptr;
    QWidget *m_priceLabel = nullptr;
    QWidget *m_priceAxis = nullptr;
    QWidget *m_timeAxis = nullptr;
    QList<QWidget *> m_paneButtons;
    QHash<QString, QWidget *> m_namedPanes; // "study-pane:" or "company-pane:" and the pane's id
    bool m_layoutPending = false;
    bool m_headerStale = true;

    // The left button's gesture as the platform's recognisers would see it: a press becomes a
    // tap, a drag (a one-pointer scale) once it moves past the drag distance, or a long press.
    // `pinching` while two or more touch points scale; `spent` after a pinch until the last lifts.
    enum class Press { none, pressed, dragging, longPress, pinching, spent };
    Press m_press = Press::none;
    QPointF m_pressAt; // view coordinates
    QTimer *m_longPressTimer = nullptr;
    // The touch points down; the spread of the pinch's points when their number last changed, the
    // scale (time, price) reached then, and the scale now.
    QList<int> m_touchIds;
    QPointF m_pinchBase{1, 1};
    QPointF m_pinchScale{1, 1};
    std::optional<int> m_firstTouch;
    QPointF m_pinchSpread;
    double m_pinchSpan = 0;
    // The touch pad's zoom under way: its scale so far.
    std::optional<double> m_padScale;
};

} // namespace dez
