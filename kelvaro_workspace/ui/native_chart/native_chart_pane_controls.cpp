// The chart view's rows and the controls laid over its price pane: axes, scale badges, navigation,
// the price-alert button, the drawing tools, the selected drawing's bar, the notice and the
// maker's tables. One half of NativeChartCandidate; the painting lives in native_chart_candidate.cpp.

#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_selection.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/model/chart_display.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_header.h"
#include "kelvaro_workspace/ui/native_chart/native_company_tables.h"
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_text_editor.h"
#include "kelvaro_workspace/ui/native_chart/native_live_position_layer.h"
#include "kelvaro_workspace/ui/native_chart/native_selection_toolbar.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_edit.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_ink.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_appearance_painter.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QToolButton>

namespace dez {

namespace {

// Callers add their buttons through row->layout(). With no margins, the row's sizeHint() is its
// buttons plus 2 px between neighbours, and the callers use that size to place the row. Nothing
// shows it here: a child made after its parent is on screen stays hidden until show().
QWidget *buttonRow(QWidget *parent, const QString &name)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    return row;
}
} // namespace

// Zero until the header exists, so the layout arithmetic works from the first call on.
double NativeChartCandidate::chromeHeight() const
{
    return m_header ? m_header->rowsHeight() : 0;
}

// Gathers the layout requests of one turn of the event loop into a single layout. The header flag
// is or-ed in, so a later request without it cannot cancel an earlier one: scheduleLayout(true)
// followed by scheduleLayout(false) gives one layout that still refreshes the header.
void NativeChartCandidate::scheduleLayout(bool header)
{
    m_headerStale = m_headerStale || header;
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    // The zero timer fires once control is back in the event loop, after the handler that asked
    // has returned. With this view as its context, the call is dropped if the view is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // layoutNow() may have done the work in the meantime and cleared the flag; this queued
        // call then has nothing left to do.
        if (!m_layoutPending)
            return;
        m_layoutPending = false;
        layoutChrome();
    });
}

// Lays out before returning, for callers that cannot wait for the event loop. It clears the
// pending flag to take over a scheduled layout, and marks the header stale so that its rows are
// refreshed as well.
void NativeChartCandidate::layoutNow()
{
    m_layoutPending = false;
    m_headerStale = true;
    layoutChrome();
}

void NativeChartCandidate::layoutChrome()
{
    // The height taken by the rows above and below the chart, kept to tell at the end whether this
    // layout changed the room left for the panes.
    const double before = chromeHeight() + bottomHeight();
    try {
        if (m_header) {
            const bool dark = m_state->params().dark;
            // Without auto fill Qt would not paint the Window colour set in the palette below.
            m_header->setAutoFillBackground(true);
            QPalette colours = m_header->palette();
            colours.setColor(QPalette::Window, dark ? QColor(0x11, 0x18, 0x20) : QColor(Qt::white));
            m_header->setPalette(colours);
            // The width is fixed before rowsHeight() is read further down, so a height that
            // depends on the width belongs to the current one.
            m_header->setFixedWidth(width());
            // Setting the header's rows to the state is most of a layout's cost.
            if (m_headerStale) {
                // The flag is cleared after refresh() returns. If refresh() throws, the header
                // stays stale and the next layout tries again.
                m_header->refresh();
                m_headerStale = false;
            }
            m_header->setGeometry(0, 0, width(), m_header->rowsHeight());
            m_header->show();
        }
        // The header already has its new height here, and paneLayout() is asked after both rows
        // are placed, so the pane controls are laid out for the room that is really left.
        placeMobileToolbar();
        layoutPaneControls(paneLayout());
        // Reached when nothing above threw, so an old failure goes away with the first layout that
        // succeeds.
        m_layoutFailure.reset();
    } catch (const Failure &failure) {
        // An appearance the chart cannot lay out keeps its last controls and says why.
        m_layoutFailure = failure.sentence();
        m_paintFailure = failure.sentence();
    }
    // Outside the try block, so a layout that failed halfway is checked too. If the header grew
    // from 40 to 72 px, the panes lost 32 px: the scene has to be rebuilt, the painted base is no
    // longer valid, and the state must learn the new size of the price pane.
    if (chromeHeight() + bottomHeight() != before) {
        m_rebuild = true;
        m_baseValid = false;
        m_state->setChartSize(paneLayout().main.size());
    }
    update();
}

// Measures the price pane with a geometry built afresh from the current bars, camera and
// appearance, so the result holds for this moment and should not be stored across camera moves.
// The pane rectangle is in the view's coordinates; plotLeft counts from the pane's left edge. A
// control at the plot's left edge therefore sits at pane.left() + plotLeft.
std::optional<NativeChartCandidate::PaneMeasures> NativeChartCandidate::paneMeasures() const
{
    const QRectF main = paneLayout().main;
    if (main.isEmpty())
        return std::nullopt;
    const NativeChartCandidateParams &params = m_state->params();
    try {
        const NativeViewGeometry geometry(params.bars, m_state->view(), main.size(), renderingAppearance(),
                                          params.precision);
        PaneMeasures out;
        out.pane = main;
        out.axisWidth = geometry.metrics().axisWidth;
        out.timeHeight = geometry.timeHeight();
        out.plotLeft = geometry.plotLeft();
        out.plotWidth = geometry.plotWidth();
        out.plotHeight = geometry.plotHeight();
        out.axisLeft = geometry.axisLeft();
        return out;
    } catch (const Failure &) {
        return std::nullopt; // the paint says why; there is no pane to lay controls on
    }
}

// Controls are made when first needed, then placed and raised. Since raise() puts a widget above
// its siblings, the order of the blocks is also the stacking order, and moving a block changes
// what covers what. Controls whose handlers read the state when clicked are kept between layouts;
// those that captured values of one layout are made again.
void NativeChartCandidate::layoutPaneControls(const PaneLayout &layout)
{
    // The handlers below capture this plain pointer, so the state has to outlive the controls that
    // can still call them.
    NativeChartCandidateState *state = m_state.get();
    const NativeChartCandidateParams &params = m_state->params();
    const NativeChartAppearance appearance = renderingAppearance();
    // A previewed appearance wins over the saved one, so the controls change colour along with the
    // preview.
    const bool dark = m_state->previewAppearance().value_or(m_state->appearance()).dark(params.dark);
    const QColor ink = nativeChartControlInk(dark);
    const std::optional<PaneMeasures> measures = paneMeasures();
    const bool hovered = m_state->hovering();
    const bool badgesShown = nativeChartControlsVisible(appearance.scaleModesVisibility(), hovered);
    const bool navigationShown = nativeChartControlsVisible(appearance.navigationButtonsVisibility(), hovered);
    const bool paneButtonsShown = nativeChartControlsVisible(appearance.paneButtonsVisibility(), hovered);

    // The maker's tables over the plot; an answer without tables forgets the member's choices.
    const NativeCompanyChartData *company = params.companyData.get();
    // With no pane to measure, no company data or an empty table list, the branch below deletes
    // the widget.
    if (measures && company && !company->tables().isEmpty()) {
        if (!m_companyTables)
            m_companyTables = new NativeCompanyTables(this);
        const PaneMeasures &m = *measures;
        m_companyTables->setGeometry(QRectF(m.pane.left() + m.plotLeft, m.pane.top(), m.plotWidth, m.plotHeight).toRect());
        m_companyTables->setTables(company->tables(), dark);
        m_companyTables->show();
        m_companyTables->raise();
    } else if (m_companyTables) {
        m_companyTables->hide();
        m_companyTables->deleteLater();
        m_companyTables = nullptr;
    }
    // The live broker positions over the tables, under every control placed after them.
    placePositionLayer();

    // "A" and "L" by the price axis.
    if (measures && badgesShown) {
        // The badges are built once and afterwards shown or hidden, which works because their
        // handlers ask the state for the current scale at the click.
        if (!m_scaleBadges) {
            m_scaleBadges = buttonRow(this, QStringLiteral("native-scale-badges"));
            auto *autoScale = new QToolButton(m_scaleBadges);
            autoScale->setObjectName(QStringLiteral("scale-badge-auto"));
            autoScale->setText(QStringLiteral("A"));
            autoScale->setAutoRaise(true);
            connect(autoScale, &QToolButton::clicked, this, [state] { state->view().resetPrice(); });
            auto *logScale = new QToolButton(m_scaleBadges);
            logScale->setObjectName(QStringLiteral("scale-badge-log"));
            logScale->setText(QStringLiteral("L"));
            logScale->setAutoRaise(true);
            connect(logScale, &QToolButton::clicked, this, [this, state] {
                // The mode is read at the click and carried into the queued call, so the switch
                // goes by the scale the member saw. From percentage the first click gives log and
                // the next gives regular; it does not return to percentage.
                const bool log = state->view().priceScaleMode() == u"log";
                // The scale change rebuilds the controls; it waits until the click is over.
                QMetaObject::invokeMethod(this, [state, log] {
                    state->changePriceScale(log ? QStringLiteral("regular") : QStringLiteral("log"));
                }, Qt::QueuedConnection);
            });
            m_scaleBadges->layout()->addWidget(autoScale);
            m_scaleBadges->layout()->addWidget(logScale);
        }
        // Set at each layout because the ink follows the theme while the badges are kept.
        m_scaleBadges->setStyleSheet(u"QToolButton { color: " + ink.name() + u"; }");
        m_scaleBadges->adjustSize();
        const PaneMeasures &m = *measures;
        const QSize size = m_scaleBadges->sizeHint();
        // The badges sit 4 px inside the pane on the side of the price axis. With the axis on the
        // right, a pane ending at 800 and a row 50 wide give x = 746.
        const double x = m.axisLeft ? m.pane.left() + 4 : m.pane.right() - 4 - size.width();
        // Counted up from the pane's bottom past the time scale: a bottom at 600, a time scale of
        // 24 and a row 20 high give y = 552.
        const double y = m.pane.bottom() - m.timeHeight - 4 - size.height();
        m_scaleBadges->setGeometry(QRect(QPointF(x, y).toPoint(), size));
        placeScaleBadges();
        m_scaleBadges->show();
        m_scaleBadges->raise();
    } else if (m_scaleBadges) {
        m_scaleBadges->hide();
    }

    // Scroll and reset under the plot's middle.
    if (measures && navigationShown) {
        const PaneMeasures &m = *measures;
        if (m_navigation) {
            // A click on the old row may have queued its action on it.
            m_navigation->hide();
            m_navigation->deleteLater();
        }
        m_navigation = buttonRow(this, QStringLiteral("native-chart-navigation"));
        // The scroll handlers hold this bar count and plot width by value. A row kept from an
        // earlier layout would go on scrolling by the old numbers, so the row is made again here.
        const double bars = double(params.bars.size());
        const double plotWidth = m.plotWidth;
        QToolButton *left = nativeDrawingIconButton(
            chart_glyph::chevronLeft,
            [state, bars, plotWidth] {
                // One click pans by a fifth of the plot, 160 px when the plot is 800 wide. The
                // right button passes the same distance with a minus sign. The range is reported
                // after the pan, so that the report carries the new position.
                state->view().panTime(bars, 0.2 * plotWidth, plotWidth);
                state->reportVisibleRange();
            },
            QStringLiteral("Scroll chart left"), ink, 18, m_navigation);
        left->setObjectName(QStringLiteral("chart-scroll-left"));
        QToolButton *reset = nativeDrawingIconButton(chart_glyph::reset, [state] { state->fitChart(); },
                                                     QStringLiteral("Reset chart view"), ink, 18, m_navigation);
        reset->setObjectName(QStringLiteral("chart-reset-view"));
        QToolButton *right = nativeDrawingIconButton(
            chart_glyph::chevronRight,
            [state, bars, plotWidth] {
                state->view().panTime(bars, -0.2 * plotWidth, plotWidth);
                state->reportVisibleRange();
            },
            QStringLiteral("Scroll chart right"), ink, 18, m_navigation);
        right->setObjectName(QStringLiteral("chart-scroll-right"));
        m_navigation->layout()->addWidget(left);
        m_navigation->layout()->addWidget(reset);
        m_navigation->layout()->addWidget(right);
        const QSize size = m_navigation->sizeHint();
        // The row starts 60 px left of the plot's middle, but at least 48 px from the plot's left
        // edge. A plot 800 wide gives 340; one 200 wide would give 40 and gets 48.
        const double x = m.pane.left() + m.plotLeft + std::max(m.plotWidth / 2 - 60, 48.0);
        const double y = m.pane.bottom() - m.timeHeight - 4 - size.height();
        m_navigation->setGeometry(QRect(QPointF(x, y).toPoint(), size));
        m_navigation->show();
        m_navigation->raise();
    } else if (m_navigation) {
        m_navigation->hide();
        m_navigation->deleteLater();
        m_navigation = nullptr;
    }

    // The axes as a screen reader tells them; the pointer goes through to the chart.
    if (measures) {
        const PaneMeasures &m = *measures;
        // Both axis widgets are created in this block, so testing the price axis is enough for the
        // two. When there are no measures they are left where they are.
        if (!m_priceAxis) {
            m_priceAxis = new QWidget(this);
            m_priceAxis->setObjectName(QStringLiteral("native-price-axis"));
            m_priceAxis->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_priceAxis->setAccessibleName(QStringLiteral("Price scale"));
            m_priceAxis->setAccessibleDescription(
                QStringLiteral("Drag vertically to scale. Double-tap for automatic price scale."));
            m_timeAxis = new QWidget(this);
            m_timeAxis->setObjectName(QStringLiteral("native-time-axis"));
            m_timeAxis->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_timeAxis->setAccessibleName(QStringLiteral("Time scale"));
            m_timeAxis->setAccessibleDescription(
                QStringLiteral("Drag horizontally to scale. Double-tap to reset time view."));
        }
        // A left axis starts at the pane's left edge, a right one axisWidth before its right edge.
        // The price axis ends at the plot's height, and the time axis takes the strip under the
        // plot, so the two do not overlap.
        const double axisX = m.axisLeft ? m.pane.left() : m.pane.right() - m.axisWidth;
        m_priceAxis->setGeometry(QRectF(axisX, m.pane.top(), m.axisWidth, m.plotHeight).toRect());
        m_timeAxis->setGeometry(
            QRectF(m.pane.left() + m.plotLeft, m.pane.top() + m.plotHeight, m.plotWidth, m.timeHeight).toRect());
        m_priceAxis->show();
        m_timeAxis->show();
    }

    placePriceAlert();

    // The drawing tools at the plot's left edge, keyed by owner, account and instrument: another
    // market starts them afresh, another timeframe keeps them.
    if (!phoneMode() && measures) {
        const PaneMeasures &m = *measures;
        const QString key = u"drawing-toolbar:" + params.owner + u':' + params.accountId + u':' + params.instrument;
        // The key travels with the widget as a property. A mismatch drops the toolbar together
        // with whatever it had open, and the block below makes a new one under the new key.
        if (m_drawingToolbar && m_drawingToolbar->property("toolbarKey").toString() != key) {
            m_drawingToolbar->deleteLater();
            m_drawingToolbar = nullptr;
        }
        if (!m_drawingToolbar) {
            NativeDrawingToolbar::Actions actions;
            actions.paletteChanged = [state](const NativeDrawingPalette &palette) { state->updateDrawingPalette(palette); };
            actions.toolSelected = [state](const QString &tool) { state->selectDrawingTool(tool); };
            actions.removeDrawings = [state] { startDetached(state->removeUserDrawings()); };
            actions.showObjects = [state] { startDetached(state->showObjects()); };
            // The bar count is read at the click, unlike in the scroll buttons, so this toolbar
            // can be kept while bars arrive.
            actions.zoomIn = [state] {
                state->view().zoomTime(double(state->params().bars.size()), 1.25, 0.5);
                state->reportVisibleRange();
            };
            m_drawingToolbar =
                new NativeDrawingToolbar(m_state->palette(), m_state->activeTool(), dark, std::move(actions), this);
            m_drawingToolbar->setProperty("toolbarKey", key);
        }
        // A kept toolbar learns here of a new palette, tool or theme; the constructor's values
        // hold for its first layout alone.
        m_drawingToolbar->setState(m_state->palette(), m_state->activeTool(), dark);
        m_drawingToolbar->setGeometry(
            QRectF(m.pane.left() + m.plotLeft, m.pane.top(), NativeDrawingToolbar::kWidth, m.plotHeight).toRect());
        // The palette's switch for showing drawings hides the tools along with them; the widget
        // stays, ready to be shown again.
        m_drawingToolbar->setVisible(m_state->palette().showDrawings());
        m_drawingToolbar->raise();
    } else if (m_drawingToolbar && phoneMode()) {
        m_drawingToolbar->hide();
    }
    // Without a pane geometry the tools stay where they were, over the last good frame.

    // The selected drawing's bar, at its default place until the member moves it.
    const std::optional<NativeDrawing> selected = m_state->selectedDrawing();
    if (measures && selected) {
        const PaneMeasures &m = *measures;
        const bool paletteLocked = m_state->palette().lockDrawings();
        // The drawing is compared by its whole value, so a change to the selected drawing itself
        // replaces the bar just as selecting another one does. Panning or zooming leaves the three
        // compared values alone, and then the same bar is kept and moved.
        if (m_selectionToolbar
            && (m_selectionToolbar->drawing() != *selected || m_selectionToolbar->paletteLocked() != paletteLocked
                || m_selectionToolbar->dark() != dark)) {
            // A press on the old bar may still be in delivery.
            m_selectionToolbar->hide();
            m_selectionToolbar->deleteLater();
            m_selectionToolbar = nullptr;
        }
        if (!m_selectionToolbar)
            m_selectionToolbar = new NativeSelectionToolbar(*m_state, *selected, paletteLocked, dark, this);
        // The rectangle is worked out in the pane's coordinates and moved into the view's below.
        // selectionToolbarTop() looks at the header of the position layer, so placePositionLayer()
        // has to run earlier in this method.
        const QRectF place = nativeSelectionToolbarRect(m_state->toolbarOffset(), m.plotLeft, m.plotWidth,
                                                        m.pane.height(), m.timeHeight, selectionToolbarTop(m));
        m_selectionToolbar->setProperty("paneTop", m.pane.top());
        m_selectionToolbar->setGeometry(place.translated(m.pane.topLeft()).toRect());
        m_selectionToolbar->show();
        m_selectionToolbar->raise();
    } else if (m_selectionToolbar) {
        m_selectionToolbar->hide();
        m_selectionToolbar->deleteLater();
        m_selectionToolbar = nullptr;
    }

    // The notice box, below the selection bar's default place while a drawing is selected.
    const std::optional<QString> &notice = m_state->chartNotice();
    if (measures && notice) {
        const PaneMeasures &m = *measures;
        // m_notice is held as a plain widget. The cast gives null when there is no notice yet, and
        // the label is then created.
        auto *label = qobject_cast<QLabel *>(m_notice);
        if (!label) {
            label = new QLabel(this);
            label->setObjectName(QStringLiteral("native-chart-notice"));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setWordWrap(true);
            // Plain text keeps Qt from reading markup in a notice; angle brackets appear as they
            // were written.
            label->setTextFormat(Qt::PlainText);
            m_notice = label;
        }
        const QFont font = nativeChartFont(12);
        label->setFont(font);
        label->setText(*notice);
        label->setStyleSheet(QStringLiteral("QLabel { padding: 8px; border-radius: 6px; color: ") + ink.name()
                             + (dark ? u"; background: rgba(27,34,48,0.9); }" : u"; background: rgba(255,255,255,0.9); }"));
        // The notice may be two lines high. The font, text and style are set before this point
        // because the height asked of the label below depends on them.
        const double lines = std::ceil(2 * QFontMetricsF(font).lineSpacing());
        const double left = m.pane.left() + 60;
        const double right = m.pane.right() - (m.axisWidth + 8);
        const double top = m.pane.top() + (selected ? 118 : 68);
        // A pane narrower than the margins would give a negative width; the box then stays 1 px
        // wide.
        const double boxWidth = std::max(right - left, 1.0);
        // The 16 is the 8 px of padding above and below. With a line spacing of 15 the limit is 30
        // + 16 = 46 px: one line needs about 31 and gets it, while a text needing 76 is cut at 46.
        const double boxHeight = std::min(double(label->heightForWidth(int(boxWidth))), lines + 16);
        label->setGeometry(QRectF(left, top, boxWidth, std::max(boxHeight, 1.0)).toRect());
        label->show();
        label->raise();
    } else if (m_notice) {
        m_notice->hide();
    }

    placeTextEditor(measures);

    placeNamedPanes(layout);

    // Each study pane's own buttons at its top right corner.
    for (QWidget *row : std::as_const(m_paneButtons)) {
        // deleteLater() leaves a widget alive until control returns to the event loop. Hiding it
        // first keeps the old row from showing beside the new one, and a click still being
        // delivered on it finds it alive.
        row->hide();
        row->deleteLater();
    }
    m_paneButtons.clear();
    // The measures of the price pane are not consulted: study panes have their places in the
    // layout, so their buttons appear even when the price pane cannot be measured.
    if (paneButtonsShown) {
        const std::optional<QString> maximized = m_state->maximizedPaneStudy();
        for (const auto &pane : layout.studies) {
            const QString id = pane.first.configuration.id();
            QWidget *row = buttonRow(this, u"study-pane-buttons:" + id);
            const chart::NativeStudyInstance study = pane.first;
            // The settings button keeps a copy of the study as it was at this layout, while the
            // other three carry its id. The rows are made again at each layout, which keeps that
            // copy current.
            QToolButton *settings = nativeDrawingIconButton(
                chart_glyph::tune, [state, study] { startDetached(state->editStudy(study)); },
                QStringLiteral("Indicator settings"), ink, 14, row);
            settings->setObjectName(QStringLiteral("study-pane-settings"));
            // With no study maximized the optional is empty and equals no id, so the buttons of
            // the studies then offer to maximize.
            const bool alone = maximized == id;
            QToolButton *maximize = nativeDrawingIconButton(
                alone ? chart_glyph::restore : chart_glyph::maximize, [state, id] { state->toggleMaximizedStudy(id); },
                alone ? QStringLiteral("Restore panes") : QStringLiteral("Maximize indicator pane"), ink, 14, row);
            maximize->setObjectName(QStringLiteral("study-pane-maximize"));
            QToolButton *hide = nativeDrawingIconButton(chart_glyph::hide, [state, id] { state->hideStudy(id); },
                                                        QStringLiteral("Hide indicator"), ink, 14, row);
            hide->setObjectName(QStringLiteral("study-pane-hide"));
            QToolButton *remove = nativeDrawingIconButton(chart_glyph::trash, [state, id] { state->removeStudy(id); },
                                                          QStringLiteral("Remove indicator"), ink, 14, row);
            remove->setObjectName(QStringLiteral("study-pane-remove"));
            for (QToolButton *button : {settings, maximize, hide, remove})
                row->layout()->addWidget(button);
            const QSize size = row->sizeHint();
            row->setGeometry(QRect(QPointF(pane.second.right() - size.width() - 4, pane.second.top() + 2).toPoint(), size));
            row->show();
            row->raise();
            m_paneButtons.append(row);
        }
    }
}

// Brings the invisible name widgets in line with the current panes in three steps: list the panes,
// create or move one widget for each key, then remove the widgets whose key was not seen. Widgets
// of panes that stay are reused, so assistive tools keep the same object over a layout.
void NativeChartCandidate::placeNamedPanes(const PaneLayout &layout)
{
    // The panes are painted into the canvas: a screen reader finds each by its name over its place,
    // and the pointer goes through to the chart.
    struct Named {
        // The prefixes keep a study and a company pane with the same id apart, since both kinds
        // share one map.
        QString key;
        QString label;
        QRectF place;
    };
    QList<Named> panes;
    for (const auto &[study, place] : layout.studies)
        panes.append({u"study-pane:" + study.configuration.id(), study.configuration.name(), place});
    if (const NativeCompanyChartData *company = m_state->params().companyData.get()) {
        for (const auto &[index, place] : layout.companies) {
            const NativeCompanyPane &pane = company->panes().at(index);
            panes.append({u"company-pane:" + pane.id, pane.name, place});
        }
    }
    QSet<QString> shownKeys;
    for (const Named &named : std::as_const(panes)) {
        // The lookup adds a null entry for a new key, and the reference lets the assignment below
        // store the widget in the map. The map must not be changed while this reference is in use.
        QWidget *&pane = m_namedPanes[named.key];
        if (!pane) {
            pane = new QWidget(this);
            pane->setObjectName(named.key);
            pane->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // Set on reused widgets too, so a pane renamed under the same id is read out by its new
        // name.
        pane->setAccessibleName(named.label);
        pane->setGeometry(named.place.toRect());
        pane->show();
        shownKeys.insert(named.key);
    }
    for (auto it = m_namedPanes.begin(); it != m_namedPanes.end();) {
        if (shownKeys.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        // Erasing makes the current iterator invalid, so the loop goes on from the one that
        // erase() returns.
        it = m_namedPanes.erase(it);
    }
}

// There are three outcomes. With a text box the editor is created or moved. With an edit but no
// box, the editor is left as it is and keeps what was typed. With no edit, it is removed. The id
// in m_textEditorFor tells which drawing the editor belongs to.
void NativeChartCandidate::placeTextEditor(const std::optional<PaneMeasures> &measures)
{
    const std::optional<NativeDrawing> edited = m_state->editedTextDrawing();
    std::optional<QRectF> box;
    std::optional<NativeScene> scene;
    if (edited && measures) {
        try {
            const NativeViewGeometry geometry(m_state->params().bars, m_state->view(), measures->pane.size(),
                                              renderingAppearance(), m_state->params().precision);
            // The typed text goes into a copy made for measuring; the drawing in the state is not
            // changed by it.
            NativeDrawing::Changes typed;
            typed.text = m_state->textField();
            // The box grows with the typed text.
            box = nativeDrawingTextBox(edited->copyWith(typed), m_state->drawingViewport(geometry));
        } catch (const Failure &) {
            box.reset(); // no plot to place the field on; the edit waits for one
        }
    }
    if (!box) {
        // An edit still under way keeps its editor, focus and cursor through a moment without a
        // plot.
        if (m_textEditor && !edited) {
            m_textEditor->hide();
            m_textEditor->deleteLater();
            m_textEditor = nullptr;
            m_textEditorFor.reset();
        }
        return;
    }
    // A box is set above solely when both the edit and the measures exist, so both can be
    // dereferenced from here on.
    const PaneMeasures &m = *measures;
    // Selecting another text for editing while an editor is open replaces it, because its colours,
    // size, label and text are given at construction.
    if (m_textEditor && m_textEditorFor != edited->id()) {
        m_textEditor->hide();
        m_textEditor->deleteLater();
        m_textEditor = nullptr;
    }
    if (!m_textEditor) {
        const bool dark = m_state->previewAppearance().value_or(m_state->appearance()).dark(m_state->params().dark);
        const QColor canvas = nativeChartColor(renderingAppearance().canvas(dark));
        QColor own = nativeChartColor(edited->color());
        // The ink is worked out from the opaque form of the drawing's colour, so a nearly
        // transparent text can still be read while it is typed.
        own.setAlpha(255);
        const std::optional<NativeDrawingTool> tool = nativeDrawingTool(edited->tool());
        NativeChartCandidateState *state = m_state.get();
        QPointer<NativeChartCandidate> self(this);
        // Ending the edit rebuilds the editor away: each action waits until its key press is over.
        NativeChartTextEditor::Actions actions;
        // Runs while the editor is still handling its key, so the layout is scheduled and not done
        // here. The text is stored first because the layout measures the box from it. The view is
        // tested before each use, since the calls in between may end it.
        actions.changed = [self, state](const QString &text) {
            state->setTextField(text);
            if (self)
                self->scheduleLayout();
            if (self)
                self->baseChanged();
        };
        // The focus returns to the chart after the edit has ended, so the next keys reach the
        // chart. Cancel does the same but passes false to endTextEdit().
        actions.submit = [self, state] {
            nativeChartAfterClick(self, [self, state] {
                state->endTextEdit();
                if (self)
                    self->setFocus(Qt::OtherFocusReason);
            });
        };
        actions.cancel = [self, state] {
            nativeChartAfterClick(self, [self, state] {
                state->endTextEdit(false);
                if (self)
                    self->setFocus(Qt::OtherFocusReason);
            });
        };
        // Here the focus is not pulled back to the chart: it has already gone where the member put
        // it.
        actions.focusLost = [self, state] {
            nativeChartAfterClick(self, [state] { state->textEditorFocusChanged(false); });
        };
        // The starting text comes from the state and not from the drawing, so an editor that is
        // made anew continues with what was typed so far.
        m_textEditor = new NativeChartTextEditor(m_state->textField(), edited->textSize(), nativeDrawingInk(own, canvas),
                                                 canvas, tool ? tool->label : QStringLiteral("Text"), std::move(actions),
                                                 this);
        m_textEditorFor = edited->id();
    }
    const double left = m.pane.left() + m.plotLeft + box->left() - 3;
    const double top = m.pane.top() + box->top() - 2;
    // The field is 10 px wider than the text box, within 24 and 600: a box of 80 gives 90, one of
    // 5 gives 24 and one of 700 gives 600.
    const double width = std::clamp(box->width() + 10, 24.0, 600.0);
    m_textEditor->setGeometry(QRectF(left, top, width, box->height() + 8).toRect());
    m_textEditor->show();
    m_textEditor->raise();
}

// Gives the layer a full set of inputs at each call, so it needs no other news of the camera or
// theme. Without positions or without pane measures the layer is deleted. Besides the layout it
// can run on a camera move, so it restores the stacking order itself.
void NativeChartCandidate::placePositionLayer()
{
    const NativeChartCandidateParams &params = m_state->params();
    // Without positions the pane is not measured, which spares building a geometry for nothing.
    const std::optional<PaneMeasures> measures = params.brokerPositions.isEmpty() ? std::nullopt : paneMeasures();
    if (!measures) {
        if (m_positionLayer) {
            // A drag in progress is ended while the layer that carries it still exists.
            m_positionLayer->cancelManagedDrag();
            delete m_positionLayer;
            m_positionLayer = nullptr;
        }
        return;
    }
    // The two conversions given to the layer are called after this method has returned. Sharing
    // the geometry keeps it alive for them, and both directions use the same scale.
    std::shared_ptr<const NativeViewGeometry> geometry;
    try {
        geometry = std::make_shared<const NativeViewGeometry>(params.bars, m_state->view(), measures->pane.size(),
                                                              renderingAppearance(), params.precision);
    } catch (const Failure &) {
        return; // no price scale: the labels stay where they were over the last good frame
    }
    if (!m_positionLayer) {
        m_positionLayer = new NativeLivePositionLayer(this);
        // Connected once, when the layer is made. Qt drops the connection when the layer is
        // destroyed, so a new layer does not add to an old one.
        connect(m_state.get(), &NativeChartCandidateState::managedDragCancelled, m_positionLayer,
                &NativeLivePositionLayer::cancelManagedDrag);
    }
    const PaneMeasures &m = *measures;
    NativeLivePositionLayer::Inputs in;
    in.identity = params.brokerScope ? params.brokerScope : std::optional(m_state->identity());
    in.positions = params.brokerPositions;
    in.plotWidth = m.plotWidth;
    in.plotHeight = m.plotHeight;
    in.priceToY = [geometry](double price) { return geometry->y(price); };
    in.yToPrice = [geometry](double y) { return geometry->price(y); };
    in.lowestVisible = geometry->low();
    in.highestVisible = geometry->high();
    const NativeViewLayoutKey key = geometry->layoutKey();
    // The two conversion functions cannot be compared with each other. This string lists the scale
    // settings, the bounds and the plot's size that they depend on, so that two scales can be
    // compared as text. A missing reference price is written as -1.
    in.scaleSignature = QStringList{QString::number(int(key.mode)), QString::number(key.inverted),
                                    QString::number(key.logBase), QString::number(key.referencePrice.value_or(-1)),
                                    QString::number(key.lowerBound), QString::number(key.upperBound),
                                    QString::number(m.plotHeight), QString::number(m.plotWidth), QString::number(m.plotLeft)}
                            .join(u',');
    in.dark = m_state->previewAppearance().value_or(m_state->appearance()).dark(params.dark);
    // Positions can be edited with the plain cursor alone: while a drawing tool is active, a press
    // is meant for the drawing. The caller's switch has to allow it too.
    in.editable = m_state->activeTool() == NativeChartCandidateState::kCursor && params.brokerInteractionEnabled;
    in.precision = params.precision;
    in.onReviewProtection = params.onReviewProtection;
    in.onReviewClose = params.onReviewClose;
    in.onReviewEdit = params.onReviewEdit;
    in.onPositionSelected = params.onPositionSelected;
    in.draft = params.brokerDraft;
    // Under the legend line, so that the symbol's name and prices stay in sight.
    in.headerAt = QPointF(legendInset(), NativeScene::legendBottom() + 4);
    // The layer covers the plot without the price axis, so its own y = 0 is the plot's top, which
    // is also where the geometry counts from.
    m_positionLayer->setGeometry(QRectF(m.pane.left() + m.plotLeft, m.pane.top(), m.plotWidth, m.plotHeight).toRect());
    m_positionLayer->setInputs(std::move(in));
    m_positionLayer->show();
    m_positionLayer->raise();
    // Raised again at each move of the camera, the layer stays under the chart's controls.
    raiseOverPositions();
}

void NativeChartCandidate::raiseOverPositions()
{
    // The widgets are raised in this order, so of those present the last one listed ends on top:
    // the notice lies over the text editor, and the editor over the selection bar. A new control
    // that can overlap the plot needs a place here, or the next camera move puts the positions
    // over it.
    const QList<QWidget *> over{m_scaleBadges, m_navigation, m_priceLabel, m_priceAlert, m_drawingToolbar,
                                m_selectionToolbar, m_textEditor, m_notice};
    for (QWidget *widget : over) {
        // Several of these are made on demand or deleted when unused, so null entries are normal.
        if (widget)
            widget->raise();
    }
}

// The result counts from the pane's top. The lower of the legend's bottom and the position
// header's bottom decides, plus a gap of 8 px.
double NativeChartCandidate::selectionToolbarTop(const PaneMeasures &measures) const
{
    // The symbol's name, its prices and the position header under them stay in sight.
    double clear = NativeScene::legendBottom();
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A header at y = 100 with
    // height 30 has bottom() 129 and ends at 130; with the pane's top at 60 that is 70, and the
    // bar goes to 78 if the legend ends higher.
    if (const QWidget *header = m_positionLayer ? m_positionLayer->header() : nullptr)
        clear = std::max(clear, header->geometry().bottom() + 1 - measures.pane.top());
    return clear + 8;
}

// Shows the scale by weight: the "A" is bold while no price range has been set, the "L" while the
// mode is log. The buttons are found by object name, so these names must match the ones given in
// layoutPaneControls(). Before the badges exist the call does nothing.
void NativeChartCandidate::placeScaleBadges()
{
    if (!m_scaleBadges)
        return;
    const NativeChartCamera &camera = m_state->view();
    if (auto *autoScale = m_scaleBadges->findChild<QToolButton *>(QStringLiteral("scale-badge-auto"))) {
        QFont font = autoScale->font();
        font.setBold(!camera.priceRange().has_value());
        autoScale->setFont(font);
    }
    if (auto *logScale = m_scaleBadges->findChild<QToolButton *>(QStringLiteral("scale-badge-log"))) {
        QFont font = logScale->font();
        font.setBold(camera.priceScaleMode() == u"log");
        logScale->setFont(font);
    }
}

void NativeChartCandidate::placePriceAlert()
{
    const NativeChartCandidateParams &params = m_state->params();
    const std::optional<QPointF> &hover = m_state->crosshair();
    // Done before the tests below, because the label for screen readers follows the crosshair even
    // when the alert button is switched off.
    placePriceLabel();
    // The cheap conditions come first, and the pane is measured after they hold. The crosshair's y
    // counts from the pane's top, so a value past plotHeight means the pointer is over the time
    // scale, where there is no price.
    const std::optional<PaneMeasures> measures =
        renderingAppearance().plusButton() && params.onCreatePriceAlert && hover ? paneMeasures() : std::nullopt;
    if (!measures || hover->y() < 0 || hover->y() > measures->plotHeight) {
        if (m_priceAlert)
            m_priceAlert->hide();
        return;
    }
    const PaneMeasures &m = *measures;
    if (!m_priceAlert) {
        NativeChartCandidateState *state = m_state.get();
        m_priceAlert = nativeDrawingIconButton(
            chart_glyph::addCircle,
            [this, state] {
                // The button is kept between layouts, so the pane, the crosshair and the callback
                // are read again at the click. The price is then the one under the crosshair now,
                // not the one from when the button was made.
                const std::optional<PaneMeasures> now = paneMeasures();
                const std::optional<QPointF> &point = state->crosshair();
                const NativeChartCandidateParams &p = state->params();
                if (!now || !point || !p.onCreatePriceAlert)
                    return;
                try {
                    const NativeViewGeometry geometry(p.bars, state->view(), now->pane.size(), renderingAppearance(),
                                                      p.precision);
                    // The terminal opens its alert sheet; its own failures are shown there.
                    startDetached(p.onCreatePriceAlert(geometry.price(point->y())));
                } catch (const Failure &) {
                    return; // no price scale to read the price from
                }
            },
            QStringLiteral("Create price alert"), nativeChartControlInk(params.dark), 20, this);
        m_priceAlert->setObjectName(QStringLiteral("chart-create-price-alert"));
        m_priceAlert->setFixedSize(36, 36);
    }
    // The button lies over the price axis: at the pane's left edge for a left axis, and where the
    // plot ends for a right one.
    const double x = m.pane.left() + (m.axisLeft ? 0 : m.plotWidth);
    // Half of the 36 px height centres the button on the pointer, held inside the plot. In a plot
    // 400 high, y = 10 gives 0 and y = 395 gives 364. The inner max keeps the upper limit from
    // falling below zero in a plot under 36 px, since std::clamp needs its limits in order.
    const double top = std::clamp(hover->y() - 18, 0.0, std::max(m.plotHeight - 36, 0.0));
    m_priceAlert->move(QPointF(x, m.pane.top() + top).toPoint());
    m_priceAlert->show();
    m_priceAlert->raise();
}

// A 1 px widget that the pointer passes through, there to carry the price at the crosshair as its
// accessible name. It reads the geometry of the scene built last, so the spoken price matches that
// scene; without a scene it is hidden.
void NativeChartCandidate::placePriceLabel()
{
    const std::optional<QPointF> &hover = m_state->crosshair();
    const QRectF main = paneLayout().main;
    if (!hover || !m_scene || main.isEmpty()) {
        if (m_priceLabel)
            m_priceLabel->hide();
        return;
    }
    try {
        const NativeViewGeometry &geometry = m_scene->geometry();
        if (!m_priceLabel) {
            m_priceLabel = new QWidget(this);
            m_priceLabel->setObjectName(QStringLiteral("native-chart-price"));
            m_priceLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_priceLabel->resize(1, 1);
        }
        const int precision = m_state->params().precision;
        // The price comes from the crosshair's own y, while the position below is held inside the
        // plot. At y = 450 in a plot 400 high the widget sits at 399 and the name is still worked
        // out for 450.
        m_priceLabel->setAccessibleName(QStringLiteral("Chart price ")
                                        + geometry.formatPrice(precision, geometry.price(hover->y())));
        const double x = geometry.axisLeft() ? 0 : geometry.plotWidth();
        const double y = std::clamp(hover->y(), 0.0, std::max(geometry.plotHeight() - 1, 0.0));
        m_priceLabel->move(QPointF(main.left() + x, main.top() + y).toPoint());
        m_priceLabel->show();
    } catch (const Failure &) {
        if (m_priceLabel)
            m_priceLabel->hide(); // no price scale to read a price from
    }
}

void NativeChartCandidate::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press like any other; taps tell double taps apart.
    pressPointer(event);
    const std::optional<PaneMeasures> measures = paneMeasures();
    if (!measures)
        return;
    const PaneMeasures &m = *measures;
    // From here the point counts from the pane's corner, as the plot measures do. A double click
    // on the price axis returns the price to automatic, one on the time scale resets the bars
    // shown, and elsewhere nothing follows the press.
    const QPointF at = event->position() - m.pane.topLeft();
    const double axisLeftEdge = m.axisLeft ? 0 : m.plotWidth;
    if (at.x() >= axisLeftEdge && at.x() <= axisLeftEdge + m.axisWidth && at.y() >= 0 && at.y() <= m.plotHeight) {
        m_state->view().resetPrice();
        return;
    }
    if (at.y() >= m.plotHeight && at.y() <= m.pane.height() && at.x() >= m.plotLeft && at.x() <= m.plotLeft + m.plotWidth) {
        // 100 bar slots with the last bar at the right edge, no longer following the newest.
        m_state->view().update(double(m_state->params().bars.size()), 100, 0);
        m_state->reportVisibleRange();
    }
}

void NativeChartCandidate::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<PaneMeasures> measures = paneMeasures();
    if (!measures)
        return;
    const PaneMeasures &m = *measures;
    const QPointF at = QPointF(event->pos()) - m.pane.topLeft();
    // onPriceAxis() takes a point of the view and subtracts the pane's corner itself, so it gets
    // the event's position and not the shifted one.
    if (onPriceAxis(QPointF(event->pos()))) {
        event->accept();
        showPriceScaleMenu(event->globalPos());
        return;
    }
    // The drawing menu works in the plot's coordinates, which start after a left axis: with
    // plotLeft 60, a point at 100 in the pane is 40 in the plot. The far edges are excluded by the
    // test below.
    const QPointF plot = at - QPointF(m.plotLeft, 0);
    if (plot.x() < 0 || plot.x() >= m.plotWidth || plot.y() < 0 || plot.y() >= m.plotHeight)
        return;
    event->accept();
    try {
        const NativeViewGeometry geometry(m_state->params().bars, m_state->view(), m.pane.size(), renderingAppearance(),
                                          m_state->params().precision);
        startDetached(m_state->showDrawingContextMenu(plot, QPointF(event->globalPos()), geometry));
    } catch (const Failure &) {
        return; // no plot to point at: the chart shows why
    }
}

// The axis area includes its edges and ends at the plot's height, so the corner beside the time
// scale does not belong to it. With a plot 740 wide and an axis of 60 on the right, x from 740 to
// 800 counts. Each call measures the pane anew, and without a pane the answer is false.
bool NativeChartCandidate::onPriceAxis(QPointF point) const
{
    const std::optional<PaneMeasures> measures = paneMeasures();
    if (!measures)
        return false;
    const PaneMeasures &m = *measures;
    const QPointF at = point - m.pane.topLeft();
    const double axisLeftEdge = m.axisLeft ? 0 : m.plotWidth;
    return at.x() >= axisLeftEdge && at.x() <= axisLeftEdge + m.axisWidth && at.y() >= 0 && at.y() <= m.plotHeight;
}

void NativeChartCandidate::showPriceScaleMenu(QPoint global)
{
    NativeChartCandidateState *state = m_state.get();
    // Recorded when the menu opens. popup() returns at once, so the choice comes later, when the
    // view may already hold another chart.
    const qint64 generation = state->chartGeneration();
    QPointer<NativeChartCandidate> self(this);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("native-price-scale-menu"));
    kitTallMenu(menu);
    // The menu frees itself on closing, so nothing has to keep a pointer to it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A choice made after the chart changed or went is about another chart.
    auto choose = [self, state, generation](std::function<void()> action) {
        // The choice is queued and runs after the menu has finished with its click. The tests are
        // made then, not at the click, and the view is tested first so that the state is read
        // through its plain pointer only while the view exists.
        return [self, state, generation, action] {
            QMetaObject::invokeMethod(
                self,
                [self, state, generation, action] {
                    if (self && state->mounted() && state->chartGeneration() == generation)
                        action();
                },
                Qt::QueuedConnection);
        };
    };
    // The check marks show the scale as it is at opening; the menu closes on a choice and is built
    // again the next time.
    const QString mode = state->view().priceScaleMode();
    const QList<std::pair<QString, QString>> modes{{QStringLiteral("Regular"), QStringLiteral("regular")},
                                                   {QStringLiteral("Logarithmic"), QStringLiteral("log")},
                                                   {QStringLiteral("Percentage"), QStringLiteral("percentage")},
                                                   {QStringLiteral("Indexed to 100"), QStringLiteral("indexed100")}};
    for (const auto &entry : modes) {
        QAction *action = menu->addAction(entry.first);
        action->setCheckable(true);
        action->setChecked(mode == entry.second);
        const QString value = entry.second;
        connect(action, &QAction::triggered, menu, choose([state, value] { state->changePriceScale(value); }));
    }
    menu->addSeparator();
    QAction *invert = menu->addAction(QStringLiteral("Invert scale"));
    invert->setCheckable(true);
    invert->setChecked(state->view().inverted());
    // Passes the current mode along with the flipped direction, so inverting a logarithmic scale
    // leaves it logarithmic. Both are read when the action runs.
    connect(invert, &QAction::triggered, menu, choose([state] {
                state->changePriceScale(state->view().priceScaleMode(), !state->view().inverted());
            }));
    connect(menu->addAction(QStringLiteral("Auto scale")), &QAction::triggered, menu,
            choose([state] { state->view().resetPrice(); }));
    connect(menu->addAction(QStringLiteral("Chart settings")), &QAction::triggered, menu,
            choose([state] { startDetached(state->editChartSettings()); }));
    menu->popup(global);
}

} // namespace dez
