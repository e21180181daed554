/*
 * Builds the floating bar from a copy of the selected drawing taken at construction: the tool
 * name, text size, lock icon and tooltips are read once and not refreshed here, so a changed
 * drawing needs a new bar to look right. The controls leave that copy alone and call the chart
 * state. Dragging the grip does not move the widget either; it stores an offset in the state, and
 * placing the bar by it is left to the chart. The bar paints its own rounded plate, over which the
 * scroll area stays transparent.
 */
#include "kelvaro_workspace/ui/native_chart/native_selection_toolbar.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_selection.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <cmath>

namespace dez {

namespace {

// The grip: a press takes the bar's place as the offset, each move adds the pointer's way.
class DragHandle : public QLabel {
public:
    // The toolbar is also the parent, so the handle cannot outlive the widget it measures; the
    // state is held by reference and must outlive both.
    DragHandle(NativeChartCandidateState &state, QWidget *toolbar, QColor ink)
        : QLabel(toolbar)
        , m_state(state)
        , m_toolbar(toolbar)
    {
        setObjectName(QStringLiteral("selection-toolbar-handle"));
        setFixedSize(24, 44);
        setAlignment(Qt::AlignCenter);
        setPixmap(glyphIcon(chart_glyph::drag, 18, ink, IconFont::material).pixmap(18, 18));
        setToolTip(QStringLiteral("Move drawing toolbar"));
        setAccessibleName(QStringLiteral("Move drawing toolbar"));
        setCursor(Qt::SizeAllCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // Global coordinates, because the handle travels with the bar during the drag and local
        // positions would shift under the pointer.
        m_last = event->globalPosition();
        // Turns the bar's place in its parent into a place in the pane: at (100, 140) with a
        // paneTop of 40 the offset is (100, 100). An unset paneTop reads as 0. Storing it on the
        // press makes the drag start where the bar stands.
        m_state.setToolbarOffset(m_toolbar->geometry().topLeft() - paneOrigin());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Without a stored offset there is nothing to add to, and dereferencing the empty optional
        // below would be undefined.
        if (!(event->buttons() & Qt::LeftButton) || !m_state.toolbarOffset())
            return;
        // Taken before m_last is overwritten, so each move adds only the way since the one before:
        // x from 500 to 510 to 515 adds 10, then 5.
        const QPointF delta = event->globalPosition() - m_last;
        m_last = event->globalPosition();
        m_state.setToolbarOffset(*m_state.toolbarOffset() + delta);
    }

private:
    // The pane begins below the chart's rows.
    QPointF paneOrigin() const { return QPointF(0, m_toolbar->property("paneTop").toDouble()); }

    NativeChartCandidateState &m_state;
    QWidget *m_toolbar;
    // Global pointer position of the last press or move.
    QPointF m_last;
};

} // namespace

// The drawing is moved into m_drawing, so the body reads the member and not the parameter. The
// state must outlive the bar, whose handlers call it later.
NativeSelectionToolbar::NativeSelectionToolbar(NativeChartCandidateState &state, NativeDrawing drawing,
                                               bool paletteLocked, bool dark, QWidget *parent)
    : QFrame(parent)
    , m_state(state)
    , m_drawing(std::move(drawing))
    , m_paletteLocked(paletteLocked)
    , m_dark(dark)
{
    setObjectName(QStringLiteral("native-drawing-selection-toolbar"));
    setFixedHeight(44);
    const QColor ink = dark ? QColor(0xE8, 0xED, 0xF5) : QColor(0x26, 0x34, 0x42);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // Kept outside the scroll area, so the grip stays in reach when the bar is too narrow for its
    // controls.
    line->addWidget(new DragHandle(state, this, ink));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the inner widget grow to the viewport's width, which the stretch at the end of the row
    // relies on.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Made without a parent: setWidget() takes ownership. Its layout is in place before that call,
    // as QScrollArea requires for the content to show.
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(2);
    scroll->setWidget(inner);
    // setWidget fills the widget's background; the bar paints its own.
    inner->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    line->addWidget(scroll, 1);

    // The handlers copy this pointer, as they run long after the constructor has returned.
    NativeChartCandidateState *chart = &state;
    QString toolText = m_drawing.tool();
    // Changes only the label's copy of the tool id: "trend_line" would read "trend line".
    toolText.replace(u'_', u' ');
    auto *tool = new QLabel(toolText, inner);
    tool->setObjectName(QStringLiteral("selection-toolbar-tool"));
    tool->setFont(nativeChartFont(12));
    tool->setStyleSheet(u"color: " + ink.name() + u";");
    row->addWidget(tool);

    if (nativeDrawingSupportsTextSize(m_drawing)) {
        auto *size = new QToolButton(inner);
        size->setObjectName(QStringLiteral("selection-toolbar-text-size"));
        size->setIcon(glyphIcon(chart_glyph::textSize, 18, ink, IconFont::material));
        // Rounded for display only: a size of 13.5 shows as 14.
        size->setText(QString::number(std::lround(m_drawing.textSize())));
        size->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        size->setStyleSheet(u"QToolButton { color: " + ink.name() + u"; }");
        size->setToolTip(QStringLiteral("Change drawing text size"));
        size->setAccessibleName(QStringLiteral("Change drawing text size"));
        size->setAutoRaise(true);
        size->setPopupMode(QToolButton::InstantPopup);
        // Parented to the button because setMenu() does not take ownership.
        auto *menu = new QMenu(size);
        kitTallMenu(menu);
        for (double choice : nativeDrawingTextSizeChoices(m_drawing.textSize())) {
            QAction *entry = menu->addAction(QString::number(std::lround(choice)) + QStringLiteral(" px"));
            entry->setCheckable(true);
            // Compares the unrounded sizes, so an entry is ticked only for exactly the current
            // size, not for one that merely shows the same number.
            entry->setChecked(choice == m_drawing.textSize());
            // The choice is captured by value and passed on unrounded; the loop variable is gone
            // when the entry is triggered.
            connect(entry, &QAction::triggered, this,
                    [this, chart, choice] { nativeChartAfterClick(this, [chart, choice] { chart->setSelectedDrawingTextSize(choice); }); });
        }
        size->setMenu(menu);
        row->addWidget(size);
    }

    if (state.canEditTextOnChart(m_drawing)) {
        // A copy for the handler to own. It hides the constructor parameter of the same name,
        // which has been moved from by now.
        const NativeDrawing drawing = m_drawing;
        QToolButton *text = nativeDrawingIconButton(chart_glyph::edit, [chart, drawing] { chart->beginTextEdit(drawing); },
                                                    QStringLiteral("Edit text"), ink, 18, inner);
        text->setObjectName(QStringLiteral("selection-toolbar-edit-text"));
        row->addWidget(text);
    }

    auto *edit = new QToolButton(inner);
    edit->setObjectName(QStringLiteral("selection-toolbar-edit"));
    edit->setText(QStringLiteral("Edit drawing"));
    edit->setIcon(glyphIcon(chart_glyph::settings, 18, ink, IconFont::material));
    edit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    edit->setStyleSheet(u"QToolButton { color: " + ink.name() + u"; }");
    edit->setAutoRaise(true);
    // The selection is read when the deferred step runs, not when the bar was built; if nothing is
    // selected by then, no dialog is started.
    connect(edit, &QToolButton::clicked, this, [this, chart] {
        nativeChartAfterClick(this, [chart] {
            // Started as the drawing's menu starts it: the dialog's answer lands in the chart.
            if (const std::optional<NativeDrawing> drawing = chart->selectedDrawing())
                startDetached(chart->editDrawing(*drawing));
        });
    });
    row->addWidget(edit);

    const bool locked = m_drawing.locked();
    // The icon shows the present state while the tooltip names what a click does, so a locked
    // drawing has the closed lock and "Unlock selected drawing".
    QToolButton *lock = nativeDrawingIconButton(
        locked ? chart_glyph::lock : chart_glyph::unlock, [chart] { chart->toggleSelectedDrawingLock(); },
        locked ? QStringLiteral("Unlock selected drawing") : QStringLiteral("Lock selected drawing"), ink, 18, inner);
    lock->setObjectName(QStringLiteral("selection-toolbar-lock"));
    row->addWidget(lock);
    QToolButton *duplicate = nativeDrawingIconButton(chart_glyph::copy, [chart] { chart->duplicateSelectedDrawing(); },
                                                     QStringLiteral("Duplicate drawing"), ink, 18, inner);
    duplicate->setObjectName(QStringLiteral("selection-toolbar-duplicate"));
    row->addWidget(duplicate);
    // Deleted also while locked: the lock guards against moving by accident, not this button.
    QToolButton *remove = nativeDrawingIconButton(chart_glyph::trash, [chart] { chart->deleteSelectedDrawing(); },
                                                  QStringLiteral("Delete drawing"), ink, 18, inner);
    remove->setObjectName(QStringLiteral("selection-toolbar-delete"));
    row->addWidget(remove);
    QToolButton *deselect = nativeDrawingIconButton(chart_glyph::close, [chart] { chart->deselectDrawing(); },
                                                    QStringLiteral("Deselect drawing"), ink, 18, inner);
    deselect->setObjectName(QStringLiteral("selection-toolbar-deselect"));
    row->addWidget(deselect);
    // Takes up the spare width, so the controls stay together at the left in a wide bar.
    row->addStretch(1);
}

void NativeSelectionToolbar::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so that the one pixel outline falls on whole pixels inside the widget:
    // at height 44 the lower edge runs at 43.5 and covers the last row, 43 to 44.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // Filled before the outline is drawn, as the fill would otherwise cover the outline's inner
    // half.
    canvas.fillPath(path, m_dark ? QColor(0x1B, 0x22, 0x30) : QColor(Qt::white));
    canvas.setPen(QColor(0, 0, 0, 40));
    canvas.drawPath(path);
}

} // namespace dez

#include "moc_native_selection_toolbar.cpp"
