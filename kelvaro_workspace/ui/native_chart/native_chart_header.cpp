#include "kelvaro_workspace/ui/native_chart/native_chart_header.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_layout_texts.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/model/chart_display.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

QToolButton *textButton(char32_t icon, const QString &text, std::function<void()> action, QColor ink, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(icon ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    if (icon) {
        button->setIcon(glyphIcon(icon, 18, ink, IconFont::material));
        button->setIconSize(QSize(18, 18));
    }
    button->setStyleSheet(u"QToolButton { color: " + ink.name() + u"; padding: 4px 6px; }");
    button->setEnabled(bool(action));
    if (action)
        QObject::connect(button, &QToolButton::clicked, button, [button, action] { nativeChartAfterClick(button, action); });
    return button;
}

// A row that scrolls sideways when its buttons do not fit.
std::pair<QScrollArea *, QHBoxLayout *> scrollingRow(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(2);
    scroll->setWidget(inner);
    // setWidget fills the widget's background; the row is see-through.
    inner->setAutoFillBackground(false);
    // The rows take the chart's own background.
    scroll->viewport()->setAutoFillBackground(false);
    return {scroll, row};
}
} // namespace

NativeChartHeader::NativeChartHeader(NativeChartCandidateState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("native-chart-header"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
}

void NativeChartHeader::refresh()
{
    const bool dark = m_state.params().dark;
    auto *content = new QWidget(this);
    // The rows take the header's background (the chart's).
    content->setAutoFillBackground(true);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    int height = 0;
    // Everything that can throw is built before the old rows go.
    QWidget *header = headerRow(dark);
    header->setParent(content);
    rows->addWidget(header);
    height += kHeaderHeight;
    if (!m_state.palette().showDrawings()) {
        QWidget *tools = showToolsRow();
        tools->setParent(content);
        rows->addWidget(tools);
        height += kShowToolsHeight;
    }
    QWidget *time = timeRow(dark);
    time->setParent(content);
    rows->addWidget(time);
    height += kTimeHeight;
    if (QWidget *chips = chipsRow(dark)) {
        chips->setParent(content);
        rows->addWidget(chips);
        height += kChipsHeight;
    }
    // An open menu of the old rows may still be closing.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    layout()->addWidget(content);
    content->show();
    m_rowsHeight = height;
    setFixedHeight(height);
}

QWidget *NativeChartHeader::headerRow(bool dark)
{
    NativeChartCandidateState *state = &m_state;
    const QColor ink = nativeChartControlInk(dark);
    const NativeChartCandidateParams &params = m_state.params();
    const NativeChartAppearance appearance =
        m_state.previewAppearance().value_or(m_state.appearance()).forRendering(params.dark);
    const bool navigation = nativeChartControlsVisible(appearance.navigationButtonsVisibility(), m_state.hovering());

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("native-chart-header-row"));
    box->setFixedHeight(kHeaderHeight);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 6, 0);
    line->setSpacing(2);
    auto [scroll, row] = scrollingRow(box);
    line->addWidget(scroll, 1);

    for (const NativeChartLeadingAction &action : params.leadingActions) {
        QToolButton *button = nullptr;
        std::function<void()> run = action.enabled ? action.run : std::function<void()>();
        if (action.label.isEmpty()) {
            button = nativeDrawingIconButton(action.glyph, run, action.tooltip, ink, action.iconSize, box);
        } else {
            button = textButton(action.glyph, action.label, run, ink, box);
            button->setIconSize(QSize(action.iconSize, action.iconSize));
            button->setToolTip(action.tooltip.isEmpty() ? action.label : action.tooltip);
        }
        button->setObjectName(action.key);
        button->setEnabled(bool(run));
        row->addWidget(button);
    }
    if (params.showTitle) {
        auto *title = new QLabel(nativeChartTitle(params.instrument, params.timeframe));
        title->setObjectName(QStringLiteral("native-chart-title"));
        title->setFont(nativeChartFont(14, 700));
        title->setStyleSheet(u"color: " + ink.name() + u";");
        row->addWidget(title);
    }
    auto settings = [state] { startDetached(state->editChartSettings()); };
    QToolButton *candles = textButton(chart_glyph::candles, QStringLiteral("Candles"), settings, ink, box);
    candles->setObjectName(QStringLiteral("chart-candles-button"));
    row->addWidget(candles);
    QToolButton *tune = nativeDrawingIconButton(chart_glyph::tune, settings, QStringLiteral("Chart settings"), ink, 18, box);
    tune->setObjectName(QStringLiteral("chart-settings-button"));
    row->addWidget(tune);
    auto pickStudy = [state] { startDetached(state->addStudy()); };
    QToolButton *indicators = window()->width() < kNarrowWidth
        ? nativeDrawingIconButton(chart_glyph::insights, pickStudy, QStringLiteral("Indicators"), ink, 18, box)
        : textButton(chart_glyph::insights, QStringLiteral("Indicators"), pickStudy, ink, box);
    indicators->setObjectName(QStringLiteral("chart-indicators-button"));
    row->addWidget(indicators);

    const bool drawingsOn = m_state.palette().showDrawings();
    QToolButton *drawings = textButton(
        chart_glyph::edit, QStringLiteral("Drawings"),
        [state] {
            NativeDrawingPalette::Changes flipped;
            flipped.showDrawings = !state->palette().showDrawings();
            state->updateDrawingPalette(state->palette().copyWith(flipped));
        },
        QColor::fromRgba(kDrawingAccent), box);
    drawings->setObjectName(QStringLiteral("chart-drawings-button"));
    drawings->setCheckable(true);
    drawings->setChecked(drawingsOn);
    drawings->setStyleSheet(QStringLiteral("QToolButton { color: #665BD6; padding: 4px 6px; border-radius: 6px; background: ")
                            + (drawingsOn ? QColor::fromRgba(kDrawingAccentBackground).name() : QStringLiteral("transparent"))
                            + u"; }");
    row->addWidget(drawings);

    const QStringList &favorites = m_state.palette().favorites();
    auto *favoritesButton = new QToolButton(box);
    favoritesButton->setObjectName(QStringLiteral("chart-favorites-button"));
    favoritesButton->setText(QStringLiteral("Favorites"));
    favoritesButton->setToolTip(QStringLiteral("Favorites"));
    favoritesButton->setAccessibleName(QStringLiteral("Favorites"));
    favoritesButton->setIcon(glyphIcon(chart_glyph::star, 18, ink, IconFont::material));
    favoritesButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    favoritesButton->setStyleSheet(u"QToolButton { color: " + ink.name() + u"; padding: 4px 6px; }");
    favoritesButton->setAutoRaise(true);
    favoritesButton->setPopupMode(QToolButton::InstantPopup);
    favoritesButton->setEnabled(!favorites.isEmpty());
    auto *menu = new QMenu(favoritesButton);
    menu->setObjectName(QStringLiteral("chart-favorites-menu"));
    for (const QString &tool : favorites) {
        const std::optional<NativeDrawingTool> entry = nativeDrawingTool(tool);
        if (!entry)
            continue;
        QAction *choice = menu->addAction(NativeDrawingGlyph::icon(tool, QColor(0x26, 0x34, 0x42)), entry->label);
        choice->setObjectName(u"favorite:" + tool);
        connect(choice, &QAction::triggered, this, [this, state, tool] { nativeChartAfterClick(this, [state, tool] { state->selectDrawingTool(tool); }); });
    }
    favoritesButton->setMenu(menu);
    row->addWidget(favoritesButton);

    // The drawing being placed: a path or polyline ends by hand once it has a segment; any draft
    // but a freehand stroke can be dropped.
    if (!m_state.draftAnchors().isEmpty() && !m_state.freehandTool()) {
        const QString &tool = m_state.activeTool();
        const std::optional<NativeDrawingTool> entry = nativeDrawingTool(tool);
        if (tool != NativeChartCandidateState::kCursor && entry && entry->anchorCount == 0) {
            const std::function<void()> finish = m_state.draftAnchors().size() >= 2
                ? std::function<void()>([state] { state->finishDrawing(false); })
                : std::function<void()>();
            QToolButton *finishButton = textButton(0, QStringLiteral("Finish drawing"), finish, ink, box);
            finishButton->setObjectName(QStringLiteral("chart-finish-drawing"));
            row->addWidget(finishButton);
        }
        QToolButton *cancel = textButton(0, QStringLiteral("Cancel drawing"),
                                         [state] { state->cancelDrawingInteraction(); }, ink, box);
        cancel->setObjectName(QStringLiteral("chart-cancel-drawing"));
        row->addWidget(cancel);
    }

    if (navigation) {
        const double bars = double(params.bars.size());
        QToolButton *zoomIn = nativeDrawingIconButton(
            chart_glyph::add,
            [state, bars] {
                state->view().zoomTime(bars, 1.25, 0.5);
                state->reportVisibleRange();
            },
            QStringLiteral("Zoom in"), ink, 18, box);
        zoomIn->setObjectName(QStringLiteral("chart-zoom-in"));
        row->addWidget(zoomIn);
        QToolButton *zoomOut = nativeDrawingIconButton(
            chart_glyph::remove,
            [state, bars] {
                state->view().zoomTime(bars, 0.8, 0.5);
                state->reportVisibleRange();
            },
            QStringLiteral("Zoom out"), ink, 18, box);
        zoomOut->setObjectName(QStringLiteral("chart-zoom-out"));
        row->addWidget(zoomOut);
        QToolButton *auto_ = nativeDrawingIconButton(chart_glyph::unfold, [state] { state->view().resetPrice(); },
                                                     QStringLiteral("Auto price scale"), ink, 18, box);
        auto_->setObjectName(QStringLiteral("chart-auto-price"));
        row->addWidget(auto_);
    }
    row->addStretch(1);

    const bool vertices = m_state.editingVertices();
    const bool canUndo = vertices ? !m_state.draftAnchors().isEmpty() : m_state.drawingHistory().canUndo();
    const bool canRedo = vertices ? !m_state.draftRedoAnchors().isEmpty() : m_state.drawingHistory().canRedo();
    QToolButton *undo = nativeDrawingIconButton(
        chart_glyph::undo, canUndo ? std::function<void()>([state] { state->travelActiveDrawingHistory(false); }) : nullptr,
        QStringLiteral("Undo drawing"), ink, 18, box);
    undo->setObjectName(QStringLiteral("chart-undo-drawing"));
    line->addWidget(undo);
    QToolButton *redo = nativeDrawingIconButton(
        chart_glyph::redo, canRedo ? std::function<void()>([state] { state->travelActiveDrawingHistory(true); }) : nullptr,
        QStringLiteral("Redo drawing"), ink, 18, box);
    redo->setObjectName(QStringLiteral("chart-redo-drawing"));
    line->addWidget(redo);
    QToolButton *objects = nativeDrawingIconButton(
        chart_glyph::layers, [state] { startDetached(state->showObjects()); }, QStringLiteral("Chart objects"), ink, 18, box);
    objects->setObjectName(QStringLiteral("chart-objects-button"));
    line->addWidget(objects);
    QToolButton *fit =
        nativeDrawingIconButton(chart_glyph::fit, [state] { state->fitChart(); }, QStringLiteral("Fit chart"), ink, 18, box);
    fit->setObjectName(QStringLiteral("chart-fit-button"));
    line->addWidget(fit);
    return box;
}

QWidget *NativeChartHeader::showToolsRow()
{
    NativeChartCandidateState *state = &m_state;
    auto *box = new QWidget;
    box->setFixedHeight(kShowToolsHeight);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(6, 0, 6, 0);
    QToolButton *show = textButton(
        chart_glyph::edit, QStringLiteral("Show drawing tools"),
        [state] {
            NativeDrawingPalette::Changes on;
            on.showDrawings = true;
            state->updateDrawingPalette(state->palette().copyWith(on));
        },
        QColor::fromRgba(kDrawingAccent), box);
    show->setObjectName(QStringLiteral("show-drawing-tools"));
    // A switch that is off.
    show->setCheckable(true);
    show->setChecked(false);
    line->addWidget(show);
    line->addStretch(1);
    return box;
}

QWidget *NativeChartHeader::timeRow(bool dark)
{
    NativeChartCandidateState *state = &m_state;
    const QColor ink = nativeChartControlInk(dark);
    const NativeChartAppearance appearance =
        m_state.previewAppearance().value_or(m_state.appearance()).forRendering(m_state.params().dark);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("native-chart-time-row"));
    box->setFixedHeight(kTimeHeight);
    auto [scroll, row] = scrollingRow(box);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(scroll);

    const NativeChartTimeZone zone = nativeChartResolveTimeZone(appearance.timezone());
    QToolButton *zoneButton = textButton(chart_glyph::globe, zone.offsetLabel(m_state.clock()),
                                         [state] { startDetached(state->chooseChartTimezone()); }, ink, box);
    zoneButton->setObjectName(QStringLiteral("chart-timezone-button"));
    zoneButton->setToolTip(QStringLiteral("Chart timezone"));
    zoneButton->setAccessibleName(QStringLiteral("Chart timezone"));
    row->addWidget(zoneButton);
    QToolButton *hours = textButton(0, appearance.timeHours() + u'h', [state] { state->toggleChartTimeFormat(); }, ink, box);
    hours->setObjectName(QStringLiteral("chart-time-format-button"));
    hours->setToolTip(QStringLiteral("Change 12/24-hour time format"));
    hours->setAccessibleName(QStringLiteral("Change 12/24-hour time format"));
    row->addWidget(hours);
    const std::function<void()> goTo = m_state.params().bars.isEmpty()
        ? std::function<void()>()
        : std::function<void()>([state] { startDetached(state->goToChartTime()); });
    QToolButton *jump = nativeDrawingIconButton(chart_glyph::calendar, goTo, QStringLiteral("Go to date and time"), ink, 18, box);
    jump->setObjectName(QStringLiteral("chart-go-to-time"));
    row->addWidget(jump);
    row->addStretch(1);
    return box;
}

QWidget *NativeChartHeader::chipsRow(bool dark)
{
    const chart::NativeChartStudyController *studies = m_state.studyController();
    if (!studies || studies->entries().isEmpty())
        return nullptr;
    const NativeChartAppearance appearance =
        m_state.previewAppearance().value_or(m_state.appearance()).forRendering(m_state.params().dark);
    const bool titles = appearance.showIndicatorTitles();
    const bool inputs = appearance.showIndicatorInputs();
    const bool values = appearance.showIndicatorValues();
    if (!titles && !inputs && !values)
        return nullptr;
    NativeChartCandidateState *state = &m_state;
    const QColor ink = nativeChartControlInk(dark);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("native-chart-chips"));
    box->setFixedHeight(kChipsHeight);
    auto [scroll, row] = scrollingRow(box);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(scroll);
    const QString background = appearance.showIndicatorBackground()
        ? (dark ? QStringLiteral("#1B2230") : QStringLiteral("#EEF1F5"))
        : QStringLiteral("transparent");
    for (const chart::NativeStudyInstance &study : studies->entries()) {
        const QString id = study.configuration.id();
        auto *chip = new QWidget(box);
        chip->setObjectName(u"study-chip:" + id);
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(u"background: " + background + u"; border-radius: 6px;");
        auto *parts = new QHBoxLayout(chip);
        parts->setContentsMargins(6, 0, 2, 0);
        parts->setSpacing(2);
        auto *text = new QToolButton(chip);
        text->setText(nativeStudyChipText(study, titles, inputs, values));
        text->setObjectName(QStringLiteral("study-chip-text"));
        text->setAutoRaise(true);
        text->setFont(nativeChartFont(11));
        text->setStyleSheet(u"QToolButton { color: " + ink.name() + u"; background: transparent; border: none; }");
        connect(text, &QToolButton::clicked, text, [text, state, study] {
            nativeChartAfterClick(text, [state, study] { startDetached(state->editStudy(study)); });
        });
        chip->setToolTip(nativeStudyChipTooltip(study));
        parts->addWidget(text);
        QToolButton *remove = nativeDrawingIconButton(chart_glyph::close, [state, id] { state->removeStudy(id); },
                                                      QStringLiteral("Remove ") + study.configuration.name(), ink, 14, chip);
        remove->setObjectName(QStringLiteral("study-chip-remove"));
        parts->addWidget(remove);
        row->addWidget(chip);
    }
    row->addStretch(1);
    return box;
}

} // namespace dez

#include "moc_native_chart_header.cpp"
