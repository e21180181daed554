/*
 * Keeps the rows of controls above the chart in step with the chart's state. The constructor
 * leaves an empty layout; the first refresh builds the rows, and every refresh then reads the
 * state, updates what differs and sums up the height. Control runs back through clicks, which wait
 * until the click is over and then call the state or an action of the host. Buttons made by
 * inkedButton are listed in m_inked, from which applyInk colours them; clearing m_inkDark earlier
 * in a refresh asks for that colouring. Click handlers hold a pointer to the state, so it has to
 * outlive the header.
 */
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
#include "kelvaro_workspace/ui/native_chart/native_menu_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

// A row that scrolls sideways when its buttons do not fit.
std::pair<QScrollArea *, QHBoxLayout *> scrollingRow(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The inner widget follows the viewport's width while its buttons fit, so a stretch at the
    // row's end takes up the slack. When they do not fit, it keeps its minimum width and
    // overflows.
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(2);
    // The scroll area takes ownership here of the widget made without a parent. Its layout is
    // already in place, and callers reach the widget again as the row's parentWidget to parent
    // their buttons.
    scroll->setWidget(inner);
    // setWidget fills the widget's background; the row is see-through.
    inner->setAutoFillBackground(false);
    // The rows take the chart's own background; no style sheet says so, for one would have every
    // button of the row styled through its rules.
    scroll->viewport()->setAutoFillBackground(false);
    return {scroll, row};
}

// A row of the header holding one scrolling line of buttons.
std::pair<QWidget *, QHBoxLayout *> scrollingBox(const QString &name, int height, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    // A fixed height, because refresh adds up the rows' constants instead of asking the layout.
    box->setFixedHeight(height);
    auto [scroll, row] = scrollingRow(box);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(scroll);
    return {box, row};
}

QString textButtonStyle(const QColor &ink)
{
    return u"QToolButton { color: " + ink.name() + u"; padding: 4px 6px; }";
}

void setStyleSheetIfOther(QWidget *widget, const QString &style)
{
    // A style sheet set again polishes the widget again.
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

// Shown or hidden only when that changes what it will be: a widget shown again activates its row's
// layout and polishes its buttons there and then, before the header itself shows them.
void setVisibleIfOther(QWidget *widget, bool visible)
{
    // Never hidden by hand, a widget shows with its parent when that shows.
    const bool showing = !widget->isHidden()
        || (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && !widget->parentWidget()->isVisible());
    // A button just made in a row not yet on screen counts as showing: asking for true does
    // nothing, while false hides it by hand, which lasts when the row shows. Made in a row already
    // on screen it counts as hidden, and true shows it.
    if (showing != visible)
        widget->setVisible(visible);
}

// The tip doubles as the accessible name, which gives a button with an icon alone a name for
// screen readers. The two are compared one by one, so a change to either is put right without
// setting the other again.
void setToolTipIfOther(QWidget *widget, const QString &tip)
{
    if (widget->toolTip() != tip)
        widget->setToolTip(tip);
    if (widget->accessibleName() != tip)
        widget->setAccessibleName(tip);
}

void setTextIfOther(QToolButton *button, const QString &text)
{
    if (button->text() != text)
        button->setText(text);
}

// The text colour is kDrawingAccent written out, so a change of that constant does not reach it.
// The button is not in m_inked, and applyInk leaves this style alone.
void colourDrawingsButton(QToolButton *button, bool on)
{
    button->setStyleSheet(QStringLiteral("QToolButton { color: #665BD6; padding: 4px 6px; border-radius: 6px; background: ")
                          + (on ? QColor::fromRgba(kDrawingAccentBackground).name() : QStringLiteral("transparent"))
                          + u"; }");
}
} // namespace

// Makes no buttons: the rows come with the first refresh, so until then the header has no content
// and the member widgets must not be used.
NativeChartHeader::NativeChartHeader(NativeChartCandidateState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("native-chart-header"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
}

// Makes a button, or dresses the one handed in as made, in which case parent goes unused. The text
// serves as label and tip; with an empty text the button is an icon alone, and the caller sets the
// tip afterwards. A glyph of 0 means no icon. An empty action is dropped at the click. The icon
// and the colour are still missing on return: applyInk adds them from the entry noted here.
QToolButton *NativeChartHeader::inkedButton(char32_t glyph, const QString &text, int size, std::function<void()> action,
                                            QWidget *parent, QToolButton *made)
{
    QToolButton *button = made ? made : new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(size, size));
    setToolTipIfOther(button, text);
    const bool textual = !text.isEmpty();
    if (textual) {
        button->setText(text);
        button->setToolButtonStyle(glyph ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    }
    connect(button, &QToolButton::clicked, button, [button, action] { nativeChartAfterClick(button, action); });
    m_inked.append({button, glyph, size, textual});
    return button;
}

// The reference holds until m_inked next grows or shrinks, so no button may be made or dropped
// while it is in use. Drawings and chip buttons are made without inkedButton, have no entry, and
// must not be asked for.
NativeChartHeader::Inked &NativeChartHeader::inkOf(const QToolButton *button)
{
    // Every button made by inkedButton has its entry.
    return *std::find_if(m_inked.begin(), m_inked.end(), [button](const Inked &entry) { return entry.button == button; });
}

// Runs once, from the refresh that finds no content. Each row adds itself to the content's layout,
// so that layout has to exist first, and the order of the calls is the order on screen.
void NativeChartHeader::build()
{
    m_content = new QWidget(this);
    // The rows stand on the header's own fill (the chart's colour): a fill of their own would not
    // take the header's colour under the theme's style sheet, only Qt's default grey.
    auto *rows = new QVBoxLayout(m_content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    buildHeaderRow(m_content);
    buildShowToolsRow(m_content);
    buildTimeRow(m_content);
    buildChipsRow(m_content);
    layout()->addWidget(m_content);
}

// The order of the steps matters. placeLeading and the indicators button may clear m_inkDark, so
// they come before the ink is checked; placeChips settles how many chips there are before the
// height is summed.
void NativeChartHeader::refresh()
{
    const NativeChartCandidateParams &params = m_state.params();
    const bool dark = params.dark;
    // A preview wins over the kept appearance, so a choice in the settings panel shows in the
    // header before it is applied.
    const NativeChartAppearance appearance =
        m_state.previewAppearance().value_or(m_state.appearance()).forRendering(params.dark);
    // What can throw is read before anything changes.
    const bool navigation = nativeChartControlsVisible(appearance.navigationButtonsVisibility(), m_state.hovering());
    const QString zone = nativeChartResolveTimeZone(appearance.timezone()).offsetLabel(m_state.clock());
    if (!m_content)
        build();

    placeLeading();
    setVisibleIfOther(m_title, params.showTitle);
    if (params.showTitle)
        m_title->setText(nativeChartTitle(params.instrument, params.timeframe));

    ++m_refreshes;
    // Two widths in one QSize, not a width and a height: the parent's, or the header's own without
    // a parent, and the window's, which decides below whether the layout is narrow.
    m_refreshedFor = QSize(parentWidget() ? parentWidget()->width() : width(), window()->width());
    // On a narrow window the indicators button is its icon alone.
    const bool narrow = window()->width() < kNarrowWidth;
    // The entry's text flag should be the opposite of narrow, so equal values mean the button is
    // out of step. When a wide window shrinks below kNarrowWidth, text is true and narrow is true:
    // the label goes and the flag turns false. The ink is then asked for again, since an icon
    // alone carries no style sheet.
    Inked &indicators = inkOf(m_indicators);
    if (indicators.text == narrow) {
        indicators.text = !narrow;
        m_indicators->setText(narrow ? QString() : QStringLiteral("Indicators"));
        m_indicators->setToolButtonStyle(narrow ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        m_inkDark.reset();
    }

    const bool drawingsOn = m_state.palette().showDrawings();
    // A click has already toggled the checkable button by itself. Setting it from the palette also
    // covers changes made elsewhere, such as by the button that shows the drawing tools.
    if (m_drawingsOn != drawingsOn) {
        m_drawings->setChecked(drawingsOn);
        colourDrawingsButton(m_drawings, drawingsOn);
        m_drawingsOn = drawingsOn;
    }
    placeFavorites();

    // The drawing being placed: a path or polyline ends by hand once it has a segment; any draft
    // but a freehand stroke can be dropped.
    const bool drafting = !m_state.draftAnchors().isEmpty() && !m_state.freehandTool();
    // An anchor count of 0 marks a tool without a fixed number of points, the kind that has to be
    // finished by hand. After the first point the finish button is shown but disabled; the second
    // point makes a segment and enables it.
    const std::optional<NativeDrawingTool> tool = nativeDrawingTool(m_state.activeTool());
    setVisibleIfOther(m_finish, drafting && m_state.activeTool() != NativeChartCandidateState::kCursor && tool
                         && tool->anchorCount == 0);
    m_finish->setEnabled(m_state.draftAnchors().size() >= 2);
    setVisibleIfOther(m_cancel, drafting);
    for (QToolButton *button : std::as_const(m_navigation))
        setVisibleIfOther(button, navigation);

    // The same two buttons serve both histories: while vertices are edited they follow the draft's
    // own anchors, otherwise the history of finished drawings.
    const bool vertices = m_state.editingVertices();
    m_undo->setEnabled(vertices ? !m_state.draftAnchors().isEmpty() : m_state.drawingHistory().canUndo());
    m_redo->setEnabled(vertices ? !m_state.draftRedoAnchors().isEmpty() : m_state.drawingHistory().canRedo());

    // A phone layout drops the header, time and show-tools rows. The chips stay, as placeChips
    // decides on their row without looking at the layout.
    const bool phone = params.phoneLayout();
    setVisibleIfOther(m_headerRow, !phone);
    setVisibleIfOther(m_timeRow, !phone);
    setVisibleIfOther(m_showToolsRow, !phone && !drawingsOn);

    setTextIfOther(m_zone, zone);
    setTextIfOther(m_hours, appearance.timeHours() + u'h');
    m_goTo->setEnabled(!params.bars.isEmpty());

    placeChips(dark);
    // After a reset m_inkDark is empty and differs from both true and false, so the buttons are
    // coloured again even when the theme stayed the same.
    if (m_inkDark != dark)
        applyInk(dark);

    // The conditions must match those that show the rows above, or the chart's panes would start
    // at the wrong height. With the drawing tools on and no chips the header and time rows give
    // 88; a study's chip adds kChipsHeight, 34, for 122. On a phone the chips' 34 is the whole
    // height, or 0 without chips.
    int height = phone ? 0 : kHeaderHeight + kTimeHeight;
    if (!phone && !drawingsOn)
        height += kShowToolsHeight;
    if (!m_chips.isEmpty())
        height += kChipsHeight;
    // Content built under a header already on screen does not show by itself. Showing it last
    // means its rows have their texts, colours and visibility by then.
    setVisibleIfOther(m_content, true);
    m_rowsHeight = height;
    setFixedHeight(height);
}

void NativeChartHeader::applyInk(bool dark)
{
    const QColor ink = nativeChartControlInk(dark);
    // Entries whose button has been deleted go first, as the loop below uses each button without a
    // check.
    m_inked.removeIf([](const Inked &entry) { return entry.button.isNull(); });
    // A button without a glyph keeps the icon it has, so whoever takes a glyph away must clear the
    // icon too. A button that is an icon alone gets an empty style sheet, which also removes one
    // left from when it had a label.
    for (const Inked &entry : std::as_const(m_inked)) {
        if (entry.glyph)
            entry.button->setIcon(glyphIcon(entry.glyph, entry.size, ink, IconFont::material));
        setStyleSheetIfOther(entry.button, entry.text ? textButtonStyle(ink) : QString());
    }
    setStyleSheetIfOther(m_title, u"color: " + ink.name() + u";");
    m_inkDark = dark;
}

// The row has two parts: a scrolling line that takes the spare width, and a few buttons to its
// right that do not scroll. Handlers copy the local state pointer, so most of them need nothing of
// the header itself.
void NativeChartHeader::buildHeaderRow(QWidget *content)
{
    NativeChartCandidateState *state = &m_state;
    auto *box = new QWidget(content);
    box->setObjectName(QStringLiteral("native-chart-header-row"));
    m_headerRow = box;
    box->setFixedHeight(kHeaderHeight);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 6, 0);
    line->setSpacing(2);
    auto [scroll, row] = scrollingRow(box);
    line->addWidget(scroll, 1);
    content->layout()->addWidget(box);
    m_headerLine = row;
    QWidget *inner = scroll->widget();

    // The leading actions go first; placeLeading puts them in.
    m_title = new QLabel(inner);
    m_title->setObjectName(QStringLiteral("native-chart-title"));
    m_title->setFont(nativeChartFont(14, 700));
    row->addWidget(m_title);
    // Shared by the two buttons that follow, which both open the chart settings.
    auto settings = [state] { startDetached(state->editChartSettings()); };
    QToolButton *candles = inkedButton(chart_glyph::candles, QStringLiteral("Candles"), 18, settings, inner);
    candles->setObjectName(QStringLiteral("chart-candles-button"));
    row->addWidget(candles);
    QToolButton *tune = inkedButton(chart_glyph::tune, QString(), 18, settings, inner);
    setToolTipIfOther(tune, QStringLiteral("Chart settings"));
    tune->setObjectName(QStringLiteral("chart-settings-button"));
    row->addWidget(tune);
    m_indicators = inkedButton(chart_glyph::insights, QStringLiteral("Indicators"), 18,
                               [state] { startDetached(state->addStudy()); }, inner);
    m_indicators->setObjectName(QStringLiteral("chart-indicators-button"));
    row->addWidget(m_indicators);

    // Made without inkedButton because it keeps the accent colour on dark and light charts alike;
    // an entry in m_inked would have applyInk paint it in the ordinary ink.
    m_drawings = new QToolButton(inner);
    m_drawings->setObjectName(QStringLiteral("chart-drawings-button"));
    m_drawings->setText(QStringLiteral("Drawings"));
    setToolTipIfOther(m_drawings, QStringLiteral("Drawings"));
    m_drawings->setAutoRaise(true);
    m_drawings->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_drawings->setIcon(glyphIcon(chart_glyph::edit, 18, QColor::fromRgba(kDrawingAccent), IconFont::material));
    m_drawings->setIconSize(QSize(18, 18));
    m_drawings->setCheckable(true);
    connect(m_drawings, &QToolButton::clicked, m_drawings, [this, state] {
        nativeChartAfterClick(m_drawings, [state] {
            // Flips what the palette says when the action runs, not the button's check mark, which
            // the click has already changed.
            NativeDrawingPalette::Changes flipped;
            flipped.showDrawings = !state->palette().showDrawings();
            state->updateDrawingPalette(state->palette().copyWith(flipped));
        });
    });
    row->addWidget(m_drawings);

    // The favourites' menu is made when the member first opens it.
    auto *favorites = new NativeMenuButton([this](QMenu *menu) {
        menu->setObjectName(QStringLiteral("chart-favorites-menu"));
        // Until the menu is first opened this stays null, and placeFavorites merely notes the
        // list; the fill here then reads the palette as it is at that moment.
        m_favoritesMenu = menu;
        fillFavorites();
    }, inner);
    // The menu button made above is handed in to be dressed and listed like the others. Its action
    // is empty, so the click handler added by inkedButton does nothing.
    m_favorites = inkedButton(chart_glyph::star, QStringLiteral("Favorites"), 18, {}, inner, favorites);
    m_favorites->setObjectName(QStringLiteral("chart-favorites-button"));
    m_favorites->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->addWidget(m_favorites);

    m_finish = inkedButton(0, QStringLiteral("Finish drawing"), 18, [state] {
        // Counted again, because the action runs after the click and the draft may have lost
        // points by then.
        if (state->draftAnchors().size() >= 2)
            state->finishDrawing(false);
    }, inner);
    m_finish->setObjectName(QStringLiteral("chart-finish-drawing"));
    row->addWidget(m_finish);
    m_cancel = inkedButton(0, QStringLiteral("Cancel drawing"), 18, [state] { state->cancelDrawingInteraction(); }, inner);
    m_cancel->setObjectName(QStringLiteral("chart-cancel-drawing"));
    row->addWidget(m_cancel);

    // The zoom buttons take the number of bars when clicked: a new candle keeps them.
    const auto zoom = [state](double factor) {
        return [state, factor] {
            state->view().zoomTime(double(state->params().bars.size()), factor, 0.5);
            // Reported after the view has moved, so that the range told is the new one.
            state->reportVisibleRange();
        };
    };
    // The two factors cancel out: 1.25 times 0.8 is 1.
    QToolButton *zoomIn = inkedButton(chart_glyph::add, QString(), 18, zoom(1.25), inner);
    setToolTipIfOther(zoomIn, QStringLiteral("Zoom in"));
    zoomIn->setObjectName(QStringLiteral("chart-zoom-in"));
    QToolButton *zoomOut = inkedButton(chart_glyph::remove, QString(), 18, zoom(0.8), inner);
    setToolTipIfOther(zoomOut, QStringLiteral("Zoom out"));
    zoomOut->setObjectName(QStringLiteral("chart-zoom-out"));
    QToolButton *autoPrice = inkedButton(chart_glyph::unfold, QString(), 18, [state] { state->view().resetPrice(); }, inner);
    setToolTipIfOther(autoPrice, QStringLiteral("Auto price scale"));
    autoPrice->setObjectName(QStringLiteral("chart-auto-price"));
    // Kept together so that refresh can show or hide the three at once, by the appearance's
    // setting and whether the pointer is over the chart.
    m_navigation = {zoomIn, zoomOut, autoPrice};
    for (QToolButton *button : std::as_const(m_navigation))
        row->addWidget(button);
    row->addStretch(1);

    // From here on the buttons belong to the box, beside the scroll area, so they stay in view at
    // the right when the buttons before them overflow.
    m_undo = inkedButton(chart_glyph::undo, QString(), 18, [state] { state->travelActiveDrawingHistory(false); }, box);
    setToolTipIfOther(m_undo, QStringLiteral("Undo drawing"));
    m_undo->setObjectName(QStringLiteral("chart-undo-drawing"));
    line->addWidget(m_undo);
    m_redo = inkedButton(chart_glyph::redo, QString(), 18, [state] { state->travelActiveDrawingHistory(true); }, box);
    setToolTipIfOther(m_redo, QStringLiteral("Redo drawing"));
    m_redo->setObjectName(QStringLiteral("chart-redo-drawing"));
    line->addWidget(m_redo);
    QToolButton *objects =
        inkedButton(chart_glyph::layers, QString(), 18, [state] { startDetached(state->showObjects()); }, box);
    setToolTipIfOther(objects, QStringLiteral("Chart objects"));
    objects->setObjectName(QStringLiteral("chart-objects-button"));
    line->addWidget(objects);
    QToolButton *fit = inkedButton(chart_glyph::fit, QString(), 18, [state] { state->fitChart(); }, box);
    setToolTipIfOther(fit, QStringLiteral("Fit chart"));
    fit->setObjectName(QStringLiteral("chart-fit-button"));
    line->addWidget(fit);
}

// Works in two steps: buttons are made anew when the list of keys changes, in content or in order,
// and then each is brought up to date from the action at the same index. A host that hands over
// new actions with the same keys keeps its buttons.
void NativeChartHeader::placeLeading()
{
    NativeChartCandidateState *state = &m_state;
    const QList<NativeChartLeadingAction> &actions = m_state.params().leadingActions;
    QStringList keys;
    for (const NativeChartLeadingAction &action : actions)
        keys.append(action.key);
    if (keys != m_leadingKeys) {
        QWidget *inner = m_headerLine->parentWidget();
        for (QToolButton *old : std::as_const(m_leading)) {
            // Taken out by hand, since the button lives on until its deferred deletion and its
            // entry would not be null yet.
            m_inked.removeIf([old](const Inked &entry) { return entry.button == old; });
            // A click of it may still be on its way.
            old->hide();
            old->deleteLater();
        }
        m_leading.clear();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            // A host hands new actions with each set of parameters: the click runs the one it has now.
            QToolButton *button = inkedButton(0, QString(), 18, [state, key = actions[i].key] {
                for (const NativeChartLeadingAction &action : state->params().leadingActions) {
                    if (action.key == key && action.enabled && action.run) {
                        const std::function<void()> run = action.run; // it may hand the chart new actions
                        run();
                        return;
                    }
                }
            }, inner);
            button->setObjectName(actions[i].key);
            // Old buttons can still sit in the layout until they are deleted. Inserting from index
            // 0 upwards puts the new ones ahead of those and of the title, in the order of the
            // actions.
            m_headerLine->insertWidget(int(i), button);
            m_leading.append(button);
        }
        m_leadingKeys = keys;
        // New buttons have neither icon nor colour yet; the refresh under way adds them further
        // down.
        m_inkDark.reset();
    }
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const NativeChartLeadingAction &action = actions[i];
        QToolButton *button = m_leading[i];
        const bool text = !action.label.isEmpty();
        setTextIfOther(button, action.label);
        button->setToolButtonStyle(!text ? Qt::ToolButtonIconOnly
                                         : (action.glyph ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly));
        button->setIconSize(QSize(action.iconSize, action.iconSize));
        // The tip prefers the tooltip and the accessible name prefers the label, each falling back
        // on the other. A label "Save" with the tooltip "Save chart" gives that tip and the name
        // "Save"; with either one missing, both take the one that is there.
        const QString tip = action.tooltip.isEmpty() ? action.label : action.tooltip;
        if (button->toolTip() != tip)
            button->setToolTip(tip);
        if (button->accessibleName() != (text ? action.label : action.tooltip))
            button->setAccessibleName(text ? action.label : action.tooltip);
        // An action with nothing to run is shown disabled, even when the host calls it enabled.
        button->setEnabled(action.enabled && bool(action.run));
        Inked &entry = inkOf(button);
        // A new label in place of another needs no new ink; a change of glyph or size, or gaining
        // or losing the label, does.
        if (entry.glyph != action.glyph || entry.size != action.iconSize || entry.text != text) {
            entry.glyph = action.glyph;
            entry.size = action.iconSize;
            entry.text = text;
            // applyInk passes over buttons without a glyph, so the old icon has to be cleared
            // here.
            if (!action.glyph)
                button->setIcon(QIcon());
            m_inkDark.reset();
        }
    }
}

// The menu is filled again when the list of favourites differs from the one last seen, order
// included. Before the menu exists the list is just remembered.
void NativeChartHeader::placeFavorites()
{
    const QStringList &favorites = m_state.palette().favorites();
    m_favorites->setEnabled(!favorites.isEmpty());
    if (m_favoriteTools == favorites)
        return;
    m_favoriteTools = favorites;
    if (m_favoritesMenu)
        fillFavorites();
}

void NativeChartHeader::fillFavorites()
{
    NativeChartCandidateState *state = &m_state;
    m_favoritesMenu->clear();
    for (const QString &tool : m_state.palette().favorites()) {
        const std::optional<NativeDrawingTool> entry = nativeDrawingTool(tool);
        // A favourite that names no known tool is left out of the menu.
        if (!entry)
            continue;
        // The icons take the fixed ink of a light background, so a change of the chart's theme
        // does not call for a new fill.
        QAction *choice = m_favoritesMenu->addAction(NativeDrawingGlyph::icon(tool, QColor(0x26, 0x34, 0x42)), entry->label);
        choice->setObjectName(u"favorite:" + tool);
        // The header, not the menu entry, is the context: a refresh that refills the menu deletes
        // its entries, and a choice waiting on one of them would be lost with it.
        connect(choice, &QAction::triggered, this, [this, state, tool] { nativeChartAfterClick(this, [state, tool] { state->selectDrawingTool(tool); }); });
    }
}

void NativeChartHeader::buildShowToolsRow(QWidget *content)
{
    NativeChartCandidateState *state = &m_state;
    m_showToolsRow = new QWidget(content);
    m_showToolsRow->setFixedHeight(kShowToolsHeight);
    auto *line = new QHBoxLayout(m_showToolsRow);
    line->setContentsMargins(6, 0, 6, 0);
    auto *show = new QToolButton(m_showToolsRow);
    show->setObjectName(QStringLiteral("show-drawing-tools"));
    show->setText(QStringLiteral("Show drawing tools"));
    setToolTipIfOther(show, QStringLiteral("Show drawing tools"));
    show->setAutoRaise(true);
    show->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    show->setIcon(glyphIcon(chart_glyph::edit, 18, QColor::fromRgba(kDrawingAccent), IconFont::material));
    show->setIconSize(QSize(18, 18));
    show->setStyleSheet(textButtonStyle(QColor::fromRgba(kDrawingAccent)));
    // A switch that is off.
    show->setCheckable(true);
    connect(show, &QToolButton::clicked, show, [show, state] {
        // The click has just checked the button; unchecking it at once has it read as off the next
        // time the row is shown.
        show->setChecked(false);
        nativeChartAfterClick(show, [state] {
            NativeDrawingPalette::Changes on;
            on.showDrawings = true;
            state->updateDrawingPalette(state->palette().copyWith(on));
        });
    });
    line->addWidget(show);
    line->addStretch(1);
    content->layout()->addWidget(m_showToolsRow);
}

void NativeChartHeader::buildTimeRow(QWidget *content)
{
    NativeChartCandidateState *state = &m_state;
    auto [box, row] = scrollingBox(QStringLiteral("native-chart-time-row"), kTimeHeight, content);
    m_timeRow = box;
    content->layout()->addWidget(box);
    QWidget *inner = row->parentWidget();
    m_zone = inkedButton(chart_glyph::globe, QStringLiteral("UTC"), 18, [state] { startDetached(state->chooseChartTimezone()); }, inner);
    m_zone->setObjectName(QStringLiteral("chart-timezone-button"));
    // Replaces the tip that inkedButton took from the label. Later refreshes change the label
    // alone, so the tip keeps saying what the button is for.
    setToolTipIfOther(m_zone, QStringLiteral("Chart timezone"));
    row->addWidget(m_zone);
    m_hours = inkedButton(0, QStringLiteral("24h"), 18, [state] { state->toggleChartTimeFormat(); }, inner);
    m_hours->setObjectName(QStringLiteral("chart-time-format-button"));
    setToolTipIfOther(m_hours, QStringLiteral("Change 12/24-hour time format"));
    row->addWidget(m_hours);
    m_goTo = inkedButton(chart_glyph::calendar, QString(), 18, [state] {
        // Checked again although the button is disabled without bars, since they may be gone by
        // the time the action runs.
        if (!state->params().bars.isEmpty())
            startDetached(state->goToChartTime());
    }, inner);
    setToolTipIfOther(m_goTo, QStringLiteral("Go to date and time"));
    m_goTo->setObjectName(QStringLiteral("chart-go-to-time"));
    row->addWidget(m_goTo);
    row->addStretch(1);
}

void NativeChartHeader::buildChipsRow(QWidget *content)
{
    auto [box, row] = scrollingBox(QStringLiteral("native-chart-chips"), kChipsHeight, content);
    content->layout()->addWidget(box);
    // The stretch goes in first and stays last: placeChips inserts each chip just before it.
    row->addStretch(1);
    m_chipsRow = box;
    m_chipsLine = row;
    // Hidden by hand, so the row does not appear with its parent before there is a chip to show.
    m_chipsRow->hide();
}

// Follows the pattern of placeLeading: chips are made anew when the studies' ids or their order
// change, otherwise the existing ones get new texts. The chips keep their colours in m_chipsInk,
// apart from the ink of the other buttons.
void NativeChartHeader::placeChips(bool dark)
{
    NativeChartCandidateState *state = &m_state;
    const chart::NativeChartStudyController *studies = m_state.studyController();
    const NativeChartAppearance appearance =
        m_state.previewAppearance().value_or(m_state.appearance()).forRendering(m_state.params().dark);
    const bool titles = appearance.showIndicatorTitles();
    const bool inputs = appearance.showIndicatorInputs();
    const bool values = appearance.showIndicatorValues();
    QList<chart::NativeStudyInstance> entries;
    // With titles, inputs and values all switched off, or without a study controller, the list
    // stays empty: the chips go, their row hides and refresh adds no height for it.
    if (studies && (titles || inputs || values))
        entries = studies->entries();
    QStringList ids;
    for (const chart::NativeStudyInstance &study : std::as_const(entries))
        ids.append(study.configuration.id());
    QStringList had;
    for (const Chip &chip : std::as_const(m_chips))
        had.append(chip.id);

    if (ids != had) {
        for (const Chip &chip : std::as_const(m_chips)) {
            chip.chip->hide();
            // Deleted later, because the change may come from a click on this very chip, whose
            // handler could still be running.
            chip.chip->deleteLater();
        }
        m_chips.clear();
        QWidget *inner = m_chipsLine->parentWidget();
        for (const QString &id : std::as_const(ids)) {
            Chip chip;
            chip.id = id;
            chip.chip = new QWidget(inner);
            chip.chip->setObjectName(u"study-chip:" + id);
            chip.chip->setAttribute(Qt::WA_StyledBackground);
            auto *parts = new QHBoxLayout(chip.chip);
            parts->setContentsMargins(6, 0, 2, 0);
            parts->setSpacing(2);
            chip.text = new QToolButton(chip.chip);
            chip.text->setObjectName(QStringLiteral("study-chip-text"));
            chip.text->setAutoRaise(true);
            chip.text->setFont(nativeChartFont(11));
            // The study is looked up when clicked: its settings may have changed since.
            connect(chip.text, &QToolButton::clicked, chip.text, [text = chip.text, state, id] {
                nativeChartAfterClick(text, [state, id] {
                    const chart::NativeChartStudyController *now = state->studyController();
                    if (!now)
                        return;
                    for (const chart::NativeStudyInstance &study : now->entries()) {
                        if (study.configuration.id() == id) {
                            startDetached(state->editStudy(study));
                            return;
                        }
                    }
                });
            });
            parts->addWidget(chip.text);
            chip.remove = new QToolButton(chip.chip);
            chip.remove->setObjectName(QStringLiteral("study-chip-remove"));
            chip.remove->setAutoRaise(true);
            chip.remove->setIconSize(QSize(14, 14));
            connect(chip.remove, &QToolButton::clicked, chip.remove, [remove = chip.remove, state, id] {
                nativeChartAfterClick(remove, [state, id] { state->removeStudy(id); });
            });
            parts->addWidget(chip.remove);
            // With the stretch alone the count is 1 and the first chip goes in at 0; the second
            // finds 2 and goes in at 1, so the chips keep the order of the studies.
            m_chipsLine->insertWidget(m_chipsLine->count() - 1, chip.chip);
            m_chips.append(chip);
        }
        // Forces the colouring at the end, as new chips have no style sheet or icon yet.
        m_chipsInk.clear();
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const chart::NativeStudyInstance &study = entries[i];
        // The index is shared because the chips now have the same ids as the entries, in the same
        // order.
        const Chip &chip = m_chips[i];
        setTextIfOther(chip.text, nativeStudyChipText(study, titles, inputs, values));
        if (chip.chip->toolTip() != nativeStudyChipTooltip(study))
            chip.chip->setToolTip(nativeStudyChipTooltip(study));
        setToolTipIfOther(chip.remove, QStringLiteral("Remove ") + study.configuration.name());
    }
    setVisibleIfOther(m_chipsRow, !m_chips.isEmpty());

    const QColor ink = nativeChartControlInk(dark);
    const QString background = appearance.showIndicatorBackground()
        ? (dark ? QStringLiteral("#1B2230") : QStringLiteral("#EEF1F5"))
        : QStringLiteral("transparent");
    // Both colours in one key, for example "#1B2230#e8edf5" on a dark chart with backgrounds, or
    // "transparent#263442" on a light one without. An unchanged key spares each chip a new style
    // sheet and icon.
    const QString colours = background + ink.name();
    if (colours == m_chipsInk)
        return;
    for (const Chip &chip : std::as_const(m_chips)) {
        // A rule without a selector reaches the chip's children as well, so the text button below
        // states its own background and border.
        chip.chip->setStyleSheet(u"background: " + background + u"; border-radius: 6px;");
        chip.text->setStyleSheet(u"QToolButton { color: " + ink.name() + u"; background: transparent; border: none; }");
        chip.remove->setIcon(glyphIcon(chart_glyph::close, 14, ink, IconFont::material));
    }
    m_chipsInk = colours;
}

} // namespace dez

#include "moc_native_chart_header.cpp"
