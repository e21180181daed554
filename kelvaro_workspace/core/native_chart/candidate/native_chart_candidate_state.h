#pragma once

#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_edit.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_history.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_palette.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_controller.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class NativeLayoutSession;
class NativeMarketDrawingsSession;
class NativeVolumeDrawingCache;

// What the chart settings dialog is opened with.
struct NativeChartSettingsRequest {
    NativeChartAppearance appearance; // the saved one, never the preview
    bool dark = false;
    double priceToBarRatio = 1.0;
    QString defaultSymbolLineColor;
    std::function<void(const NativeChartAppearance &)> preview;
    NativeChartCandidateParams::LoadTemplates loadTemplates; // none: no templates
    NativeChartCandidateParams::SaveTemplates saveTemplates;
};

// A question the chart asks before an edit that takes away much at once.
struct NativeChartConfirmation {
    QString title;
    QString text;
    QString confirmLabel; // beside "Cancel"
};

// What the drawing settings dialog is opened with.
struct NativeDrawingSettingsRequest {
    NativeDrawing drawing;
    std::optional<double> barIntervalSeconds;
    std::function<double(double)> barIndexAtTime;
};

// One entry of a pop-up menu of the chart; a divider has no label.
struct NativeChartMenuItem {
    QString label;
    QString value;
};

// What the chart objects list reads and changes while it is open. Its changes act only while the
// chart is the one the list was opened on.
struct NativeChartObjectsRequest {
    std::function<QList<NativeDrawing>()> drawings;
    std::function<QString(const NativeDrawing &)> status;
    std::function<void(const QString &)> toggleVisible;
    std::function<void(const QString &)> toggleLocked;
};

// What the chart's host environment lends it. A dialog left unset is never opened.
struct NativeChartCandidateServices {
    // Opens the chart settings dialog; ends with the applied appearance, or none when closed.
    using SettingsDialog = std::function<QCoro::Task<std::optional<NativeChartAppearance>>(NativeChartSettingsRequest)>;
    // Asks the question; true only when the confirming answer was chosen.
    using ConfirmDialog = std::function<QCoro::Task<bool>(NativeChartConfirmation)>;
    using DrawingSettingsDialog = std::function<QCoro::Task<std::optional<NativeDrawing>>(NativeDrawingSettingsRequest)>;
    // The menu at a point of the screen; ends with the chosen value, or none.
    using MenuAt = std::function<QCoro::Task<std::optional<QString>>(QList<NativeChartMenuItem>, QPointF)>;
    // The go-to date and time dialog on the zone, from an instant in epoch milliseconds; ends with
    // the chosen time in epoch seconds.
    using TimeJumpDialog = std::function<QCoro::Task<std::optional<qint64>>(NativeChartTimeZone, qint64)>;
    using TimezonePicker = std::function<QCoro::Task<std::optional<QString>>(QString)>;
    using StudyPicker = std::function<QCoro::Task<std::optional<QString>>(QStringList)>;
    using StudySettingsDialog =
        std::function<QCoro::Task<std::optional<chart::NativeStudyConfiguration>>(chart::NativeStudyConfiguration)>;
    // Ends with the id of the drawing whose row was chosen.
    using ObjectsPanel = std::function<QCoro::Task<std::optional<QString>>(NativeChartObjectsRequest)>;

    chart::NativeStudyCalculator calculator; // the engine in a worker when empty
    chart::NativeCalculationQueue *queue = nullptr;
    SettingsDialog settingsDialog;
    ConfirmDialog confirm; // none: what needs a confirmation does not happen
    DrawingSettingsDialog drawingSettings;
    MenuAt menu;
    TimeJumpDialog timeJump;
    TimezonePicker timezonePicker;
    StudyPicker studyPicker;
    StudySettingsDialog studySettings;
    ObjectsPanel objects;
};

// The state of one interactive chart between frames: camera, studies, drawings with their undo
// history, appearance and palette, the layout autosave and market drawing sessions, the clock.
// It lives from mount to dispose on the user-interface thread; the view that shows it asks it for
// frames and tells it when one was drawn. Every wait captures the chart generation and drops its
// answer when the chart was restored, changed identity or went away meanwhile.
class NativeChartCandidateState : public QObject {
    Q_OBJECT
public:
    using SettingsDialog = NativeChartCandidateServices::SettingsDialog;
    using Services = NativeChartCandidateServices;

    static const QString kCursor;             // "cursor"
    static const QString kStudiesOverBound;   // "Saved study identities exceed the supported bound"
    static constexpr double kUnlaidPlotWidth = 600;

    // Throws what the parameter checks raise; nothing is mounted then.
    explicit NativeChartCandidateState(NativeChartCandidateParams params, Services services = {},
                                       QObject *parent = nullptr);
    ~NativeChartCandidateState() override;

    // Start-up: appearance, clock, controller, studies, history, camera, sessions, first report.
    // Throws StateError when the controller belongs to another mounted chart.
    void mount();
    // The host handed new parameters. Throws what their checks raise, changing nothing.
    void update(NativeChartCandidateParams params);
    // Unmount: flushes what is pending, detaches the controller, closes the sessions and clocks.
    void dispose();
    bool mounted() const { return m_mounted; }

    const NativeChartCandidateParams &params() const { return m_params; }
    NativeChartIdentity identity() const { return m_params.identity(); }

    // The layout.
    NativeChartDocument document(bool withStudies = true) const;
    void persistDocument();
    QCoro::Task<bool> flushDocuments();
    void restoreDocument(const NativeChartDocument &document); // throws FormatError
    // The market session's drawings, each id once: shown as they are, with a new undo history.
    void applyMarketDrawings(const QList<NativeDrawing> &drawings);
    const NativeDrawingHistory &resetDrawingHistory();
    void drawingsRevision(qint64 revision);

    // Drawing edits. Every change of the list goes through commitDrawings, which keeps the list
    // within its bounds, records it for undo, saves the layout and repaints; a refused list
    // changes nothing and says why in the chart notice.
    static const QString kDrawingLimit;        // "This chart has reached its 1,000 drawing limit."
    static const QString kDrawingStorageLimit; // "The drawing could not be saved within this chart’s storage limit."
    void commitDrawings(const QList<NativeDrawing> &drawings);
    // Commits the list with every drawing of that id replaced.
    void replaceDrawing(const NativeDrawing &drawing);
    // The text of the on-chart text editor as the member types it.
    void setTextField(const QString &text);
    // Ends the on-chart text edit; saving keeps the typed text, and an empty one deletes the drawing.
    void endTextEdit(bool save = true);
    // A tool of the catalogue, or "cursor"; an id outside the catalogue changes nothing.
    void selectDrawingTool(const QString &tool);
    void updateDrawingPalette(const NativeDrawingPalette &palette);
    // Undo (or redo) of the vertices of a path or polyline being placed, else of the drawings.
    void travelActiveDrawingHistory(bool redo = false);
    void travelDrawingHistory(bool redo);
    void travelDraftHistory(bool redo);
    // Asks first; one undo brings every drawing back.
    QCoro::Task<> removeUserDrawings();
    void clearLiveStroke();
    // Forgets the last vertex tap and the vertices taken back, and clears the live stroke.
    void resetDraftTap();
    bool vertexTool() const;
    bool editingVertices() const;

    // The selected drawing and its floating toolbar.
    std::optional<NativeDrawing> selectedDrawing() const;
    // What the scene paints: the stored drawings (unless hidden) as a drag or the text editor has
    // them, then whatever is under way on top; and the selection, none while a text is edited.
    QList<NativeDrawing> sceneDrawings() const;
    std::optional<QString> sceneSelectedDrawingId() const;
    void deselectDrawing();
    const std::optional<QPointF> &toolbarOffset() const { return m_interaction.toolbarOffset; }
    void setToolbarOffset(QPointF offset);
    // Deletes also a locked drawing; the drawing's menu and the Delete key do not.
    void deleteSelectedDrawing();
    void toggleSelectedDrawingLock();
    // The copy becomes the selection.
    void duplicateSelectedDrawing();
    void setSelectedDrawingTextSize(double size);
    // "drawing-" + microseconds since the epoch + "-" + the view's counter, which it raises.
    QString nextDrawingId();

    // Drawing placement and editing. Points are chart points: plot coordinates of the geometry.
    static const QString kMeasure; // "measure"
    // The time and price a tool places at the point: volume tools on the nearest bar's close, the
    // magnet on the nearest of its open, high, low and close within 12 pixels.
    NativeAnchor drawingAnchor(QPointF point, const NativeViewGeometry &geometry,
                               const std::optional<QString> &drawingTool = std::nullopt) const;
    // The viewport reads the geometry where it stands: keep it alive while the viewport is used.
    NativeDrawingViewport drawingViewport(const NativeViewGeometry &geometry) const;
    std::optional<NativeDrawingHit> drawingHit(QPointF point, const NativeViewGeometry &geometry) const;
    // The rubber band of the tool in progress, through the hovered point.
    std::optional<NativeDrawing> drawingPreview() const;
    bool freehandTool() const;
    // What a press of the pointer starts leaves here (the gestures place them).
    void addDraftAnchor(const NativeAnchor &anchor);
    void setHoverAnchor(std::optional<NativeAnchor> anchor);
    const std::optional<NativeAnchor> &hoverAnchor() const { return m_interaction.hoverAnchor; }
    void addFreehandPoint(QPointF point);
    const QList<QPointF> &liveStroke() const { return m_interaction.liveStroke; }
    QList<NativeAnchor> liveStrokeAnchors(const NativeViewGeometry &geometry) const;
    // Makes the drawing of the placed anchors; with too few, nothing changes.
    void finishDrawing(bool closed = false);
    NativeDrawing newPositionAt(QPointF point, const NativeViewGeometry &geometry);
    struct TextResize {
        NativeDrawing drawing;
        QPointF boxTopLeft;
        QPointF handle;
    };
    std::optional<TextResize> textResizeAt(QPointF point, const NativeViewGeometry &geometry) const;
    bool beginDrawingDrag(QPointF point, const NativeViewGeometry &geometry);
    void updateDrawingDrag(QPointF point);
    const std::optional<NativeDrawing> &dragResult() const { return m_interaction.dragResult; }
    bool canEditTextOnChart(const NativeDrawing &drawing) const;
    void beginTextEdit(const NativeDrawing &drawing, bool placing = false);
    // The drawing whose text the on-chart editor edits: the new one being placed, or the chart's.
    std::optional<NativeDrawing> editedTextDrawing() const;
    // The editor lost the keyboard: the text is kept.
    void textEditorFocusChanged(bool hasFocus);
    QCoro::Task<> editDrawing(NativeDrawing drawing);
    // A secondary tap on the plot: finishes a path, drops another tool, or offers the menu of the
    // drawing under the point.
    QCoro::Task<> showDrawingContextMenu(QPointF point, QPointF globalPosition, NativeViewGeometry geometry);
    // Drops everything a drawing tool, a drag or a gesture has under way; the tool becomes the cursor.
    void cancelDrawingInteraction();
    std::shared_ptr<NativeVolumeDrawingCache> volumeDrawingCache() const { return m_volumeCache; }

    // Pointer gestures, wheel and keys. Points are chart points: canvas points less a left-hand
    // price axis, so the plot starts at x = 0. The view recognises the gestures and calls these.
    enum class ChartPart { plot, price, time };
    static QPointF chartPoint(QPointF canvasPoint, const NativeViewGeometry &geometry);
    static ChartPart partAt(QPointF point, const NativeViewGeometry &geometry);
    // Tap times come from the display's frame clock (milliseconds), not from event time stamps.
    void setFrameClock(std::function<qint64()> clock) { m_frameClock = std::move(clock); }
    // The broker-position layer's managed drag, in screen points; its cancel is managedDragCancelled.
    struct LiveDrag {
        std::function<bool(QPointF)> begin;
        std::function<void(QPointF)> update;
        std::function<void()> finish;
    };
    void setLiveDrag(LiveDrag drag) { m_liveDrag = std::move(drag); }
    void pointerDown(int pointer, QPointF point);
    void pointerUp(int pointer);
    void pointerCancel(int pointer);
    void hover(QPointF point, const NativeViewGeometry &geometry);
    void exitHover();
    ChartPart hoverPart() const { return m_gesture.hoverPart; }
    bool hoverOnResizeHandle() const { return m_interaction.hoverOnResizeHandle; }
    const std::optional<NativeDrawingHit> &hoverHit() const { return m_interaction.hoverHit; }
    Qt::CursorShape cursorShape() const;
    void tapUp(QPointF point, const NativeViewGeometry &geometry);
    // global is the screen point of the local focal point.
    void scaleStart(QPointF point, QPointF global, int pointers, const NativeViewGeometry &geometry);
    void scaleUpdate(QPointF point, QPointF global, double scale, double verticalScale, int pointers);
    void scaleEnd();
    void longPressStart(QPointF point, QPointF global, const NativeViewGeometry &geometry);
    void longPressMove(QPointF point, QPointF global);
    void longPressEnd();
    void longPressCancel();
    bool gestureActive() const { return m_gestureActive; }
    bool strokeActive() const { return m_interaction.strokeActive; }
    // A scroll of the wheel or the touch pad at a chart point.
    void scrollChart(QPointF point, QPointF delta, bool shift, const NativeViewGeometry &geometry);
    bool settlePending() const { return m_settleTimer.isActive(); }
    struct Key {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool repeat = false;
        bool pageCurrent = true; // no dialog, sheet or other page lies over the chart
        bool inTextField = false;
    };
    // True when the chart handled the key; an ignored one goes on to the enclosing handlers.
    bool handleKey(const Key &key);

    // Menus and dialogs.
    static const QString kOutsideHistory;   // "That date is outside downloaded chart history. …"
    static const QString kTypedSettingsMissing; // "Typed settings for this indicator are still under implementation."
    static const QStringList &defaultStudyNames();
    QCoro::Task<> goToChartTime();
    QCoro::Task<> chooseChartTimezone();
    QCoro::Task<> showObjects();
    QString drawingStatus(const NativeDrawing &drawing);
    QCoro::Task<> addStudy();
    QCoro::Task<> editStudy(chart::NativeStudyInstance study);

    // Camera and range.
    void reportVisibleRange();
    // The view drew a frame after asking for one.
    void frameDrawn();
    void syncAppearanceCamera();
    void fitChart();
    void changePriceScale(const QString &mode, std::optional<bool> inverted = std::nullopt);
    QCoro::Task<> editChartSettings();
    // Between the 24-hour and the 12-hour clock on the time axis; a member's edit, saved.
    void toggleChartTimeFormat();

    // Study list.
    void removeStudy(const QString &id);
    void hideStudy(const QString &id);
    void toggleMaximizedStudy(const QString &id);
    // The study whose pane is shown alone, when it still has one.
    std::optional<QString> maximizedPaneStudy() const;
    QList<chart::NativeStudyConfiguration> studyConfigurations() const;
    chart::NativeChartStudyController *studyController() const { return m_studies.get(); }

    // What the view and the gesture code set.
    void setChartSize(QSizeF size);
    void setHovering(bool hovering);
    void setGestureActive(bool active);
    void setCrosshair(std::optional<QPointF> point);
    void setChartNotice(std::optional<QString> notice);

    NativeView &view() { return m_view; }
    const NativeView &view() const { return m_view; }
    const NativeChartAppearance &appearance() const { return m_appearance; }
    const std::optional<NativeChartAppearance> &previewAppearance() const { return m_previewAppearance; }
    const NativeDrawingPalette &palette() const { return m_palette; }
    const QList<NativeDrawing> &drawings() const { return m_drawings; }
    const NativeDrawingHistory &drawingHistory() const { return *m_history; }
    NativeLayoutSession *layoutSession() const { return m_layoutSession.get(); }
    NativeMarketDrawingsSession *marketSession() const { return m_marketSession.get(); }
    const QDateTime &clock() const { return m_clock; }
    const std::optional<QPointF> &crosshair() const { return m_crosshair; }
    const std::optional<QString> &chartNotice() const { return m_chartNotice; }
    const QString &activeTool() const { return m_activeTool; }
    const QList<NativeAnchor> &draftAnchors() const { return m_interaction.draftAnchors; }
    const QList<NativeAnchor> &draftRedoAnchors() const { return m_interaction.draftRedo; }
    const std::optional<NativeDrawing> &measurement() const { return m_interaction.transientDrawing; }
    const std::optional<QString> &textEditId() const { return m_interaction.textEditId; }
    const QString &textField() const { return m_interaction.textField; }
    qint64 liveStrokeRevision() const { return m_liveStrokeRevision; }
    const std::optional<QSizeF> &chartSize() const { return m_chartSize; }
    bool hovering() const { return m_hovering; }
    const std::optional<QString> &selectedDrawingId() const { return m_selectedDrawingId; }
    qint64 sceneRevision() const { return m_sceneRevision; }
    qint64 chartGeneration() const { return m_chartGeneration; }
    const std::optional<NativeChartTimeRange> &reportedRange() const { return m_reportedRange; }
    bool rangeReportPending() const { return m_rangeReportPending; }

Q_SIGNALS:
    void rebuildRequested();
    void frameRequested();
    void clockChanged();
    void crosshairChanged();
    // The keyboard belongs to the chart now.
    void focusRequested();
    // The on-chart text editor wants the keyboard.
    void textFocusRequested();
    // A frame was drawn.
    void frameFinished();
    // The live-position layer drops the drag of a stop or target it has under way.
    void managedDragCancelled();
    void liveStrokeChanged();
    // A tap on an order block with labels shown: the view opens its details.
    void orderBlockDetailsRequested(const NativeOrderBlock &block);

private:
    // Tests stand in for the gestures that set the interaction up.
    friend struct NativeChartCandidateProbe;

    // The drawing interaction that restores and identity changes clear.
    struct Interaction {
        std::optional<QString> textEditId;
        std::optional<NativeDrawing> placingText;
        QString textField;
        std::optional<NativeDrawing> transientDrawing;
        std::optional<NativeDrawing> dragSource;
        std::optional<NativeDrawing> dragResult;
        std::optional<NativeViewGeometry> dragGeometry;
        std::optional<NativeAnchor> dragStartAnchor;
        std::optional<int> dragHandle; // -1 resizes a text box; none moves the whole drawing
        std::optional<QPointF> textBoxTopLeft;
        std::optional<QPointF> textResizeHandle;
        std::optional<NativeViewGeometry> strokeGeometry;
        QList<NativeAnchor> draftAnchors;
        QList<NativeAnchor> draftRedo;
        std::optional<NativeAnchor> hoverAnchor;
        std::optional<NativeDrawingHit> hoverHit;
        std::optional<QPointF> lastVertexTapPoint;
        std::optional<qint64> lastVertexTapTime;
        std::optional<QString> lastTapDrawingId;
        std::optional<qint64> lastTapTime;
        std::optional<QPointF> lastTapPoint;
        std::optional<QPointF> toolbarOffset;
        QList<QPointF> liveStroke;
        double liveStrokeSpacing = 2;
        bool strokeActive = false;
        bool drawingDragByLongPress = false;
        bool newPositionDrag = false;
        bool liveDragByScale = false;
        bool liveDragByLongPress = false;
        bool multiTouch = false;
        qint64 gestureGeneration = 0;
        QHash<int, QPointF> activePointers;
        bool freshPress = false;
        bool hoverOnResizeHandle = false;
    };
    // What a scale gesture saw at its start; the camera moves are computed from it alone.
    struct Gesture {
        ChartPart hoverPart = ChartPart::plot;
        ChartPart part = ChartPart::plot;
        QPointF start;
        double visibleBars = 100;
        double rightOffset = 0;
        double startX = 0;
        double firstIndex = 0;
        double plotWidth = 1;
        double plotHeight = 1;
        std::optional<NativePriceRange> priceRange;
        std::optional<NativePriceTransform> transform;
        qint64 longPressGeneration = 0;
    };
    qint64 frameTime() const;
    void abandonStroke();
    void dropDrawingDrag();
    bool openOrderBlockAt(QPointF point, const NativeViewGeometry &geometry);

    void changed();
    void rebuild();
    void tickClock();
    void addStudies(const QList<chart::NativeStudyConfiguration> &configurations);
    void giveStudyData();
    void openMarketSession();
    void openLayoutSession(bool preserveSettings = false);
    static QCoro::Task<> runLayoutOpen(QPointer<NativeChartCandidateState> self, NativeLayoutSession *session,
                                       QCoro::Task<> opening, bool preserveSettings);
    void layoutRestored(NativeLayoutSession *session, bool preserveSettings, const NativeChartDocument &saved);
    void restoreIntervalLeftEdge();
    // Selection, text edit, drags, stroke and draft points.
    void clearEditing();
    void keepLeftEdgeBar(const QList<Bar> &oldBars);
    NativeViewGeometry geometry(QSizeF fallback, const NativeChartAppearance &appearance) const;
    double currentPriceToBarRatio() const;
    SharedTask<bool> startFlush() const;
    static QCoro::Task<bool> flushSessions(std::shared_ptr<NativeLayoutSession> layout,
                                           std::shared_ptr<NativeMarketDrawingsSession> market);
    bool drawingInProgress() const;
    // A member's edit of one appearance setting, saved; throws FormatError for a value it refuses.
    void editAppearance(const QString &key, const QString &value);
    void commitPlacedDrawing(NativeDrawing drawing);
    static QCoro::Task<> openPriceNote(QPointer<NativeChartCandidateState> self, NativeDrawing drawing,
                                       qint64 generation);
    std::optional<NativeDrawing> drawingById(const QString &id) const;

    NativeChartCandidateParams m_params;
    Services m_services;
    bool m_mounted = false;
    bool m_disposed = false;

    NativeView m_view;
    std::optional<QPointF> m_crosshair;
    std::unique_ptr<chart::NativeChartStudyController> m_studies;
    QList<NativeDrawing> m_drawings;
    std::shared_ptr<NativeVolumeDrawingCache> m_volumeCache;
    std::unique_ptr<NativeDrawingHistory> m_history;
    std::shared_ptr<NativeLayoutSession> m_layoutSession;
    std::shared_ptr<NativeMarketDrawingsSession> m_marketSession;
    std::optional<QString> m_selectedDrawingId;
    Interaction m_interaction;
    Gesture m_gesture;
    std::function<qint64()> m_frameClock;
    LiveDrag m_liveDrag;
    QString m_activeTool;
    NativeDrawingPalette m_palette;
    std::optional<QString> m_chartNotice;
    QTimer m_settleTimer;
    QTimer m_clockTimer;
    QDateTime m_clock;
    NativeChartAppearance m_appearance;
    std::optional<NativeChartAppearance> m_previewAppearance;
    std::optional<QSizeF> m_chartSize;
    bool m_hovering = false;
    std::optional<QString> m_maximizedStudyId;
    std::optional<double> m_intervalLeftEdgeTime;
    qint64 m_sceneRevision = 0;
    qint64 m_idSequence = 0;
    qint64 m_liveStrokeRevision = 0;
    qint64 m_chartGeneration = 0;
    std::optional<NativeChartTimeRange> m_reportedRange;
    bool m_rangeReportPending = false;
    bool m_gestureActive = false;
    bool m_suppressChanges = true;
};

} // namespace dez
