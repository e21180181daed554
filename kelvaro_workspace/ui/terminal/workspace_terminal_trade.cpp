// The terminal page's trading parts: the trade dock, docked or floating, the wide layout with its
// position table, the narrow tool row and the confirmation of a pending position change.

#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "kelvaro_workspace/ui/terminal/chart_position_confirm.h"
#include "kelvaro_workspace/ui/terminal/chart_trade_dock.h"
#include "kelvaro_workspace/ui/terminal/desktop_terminal.h"
#include "kelvaro_workspace/ui/terminal/trade_sheets.h"
#include "kelvaro_workspace/ui/terminal/movable_trade_panel.h"
#include "kelvaro_workspace/ui/terminal/terminal_tool_row.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/desktop_workspace_scope.h"

#include <QFrame>
#include <QScrollArea>

#include <algorithm>

namespace dez {

// Brings the trading widgets of the page in line with m_state on each pass: they are built when
// first needed, then given new inputs or moved. The page width against kWideLayout decides whether
// the dock sits in the desktop's column or in the movable panel, and placeTradeDock does the move
// for both. What the dock and the confirmation card report goes back into m_state through
// callbacks that hold the page by QPointer, so a late report after the page is gone does nothing.
// toggleTradeControl only changes the state and schedules a redraw.
void TerminalPage::showTradeDock()
{
    DezStore *store = m_state->store();
    ChartTradeDockArgs args;
    args.store = store;
    args.instrument = m_state->instrument();
    args.active = m_active && !m_state->covered();
    args.manual = object(m_state->prefs().value(u"manual"));
    QPointer<TerminalPage> self(this);
    args.onPositions = [self](const QList<QJsonObject> &positions) {
        if (self)
            self->m_state->setOpenPositions(positions);
    };
    args.onClosedTrades = [self](const QList<QJsonObject> &trades) {
        if (self)
            self->m_state->setPositionHistory(trades);
    };
    // Several reports within half a second give one save of "preferences".
    args.onManual = [self](const QJsonObject &manual) {
        if (self)
            self->m_state->manualChanged(manual);
    };
    const bool wide = width() >= kWideLayout;
    ChartTradeDockPlace place;
    place.docked = wide;
    // Only the narrow layout folds the dock: with the dock switched off it is collapsed there,
    // while a wide page gives false whatever the setting.
    place.collapsed = !wide && !m_state->tradeDockVisible();
    place.onToggle = [self] {
        if (self)
            self->toggleTradeControl();
    };
    // Dragging exists only for the floating panel. The handlers guard the panel itself, because
    // that is the object they call.
    if (!wide) {
        QPointer<MovableTradePanel> panel(m_tradePanel);
        place.start = [panel](QPointF) {
            if (panel)
                panel->dragStart();
        };
        place.move = [panel](QPointF delta) {
            if (panel)
                panel->dragMove(delta);
        };
        place.finish = [panel] {
            if (panel)
                panel->dragFinish();
        };
        // Leaves 16 pixels of the chart free but keeps at least 44: a chart 600 high gives 584,
        // one 50 high gives 44 instead of 34.
        place.maxHeight = std::max(44, m_chartArea->height() - 16);
    }
    if (!m_dock) {
        // Made where it is shown: a ticket moved in once made is styled again.
        m_dock = new NativeChartTradeDock(std::move(args), std::move(place), {},
                                          wide ? m_desktop->dockColumn() : static_cast<QWidget *>(m_tradePanel));
        // Connected only where the dock is made; connecting on each pass would run the placement
        // several times for one change.
        connect(m_dock, &NativeChartTradeDock::contentChanged, this, &TerminalPage::placeTradeDock);
    } else {
        // The callbacks are left out of the comparison since std::function has no equality. The
        // dock may keep its earlier ones, which capture the same page.
        const ChartTradeDockArgs &now = m_dock->state()->args();
        if (now.store != args.store || now.instrument != args.instrument || now.active != args.active
            || now.manual != args.manual)
            m_dock->setArgs(std::move(args));
        // Whether a move handler is present stands for the whole set of drag handlers, which
        // cannot be compared.
        if (m_dock->place().docked != place.docked || m_dock->place().collapsed != place.collapsed
            || bool(m_dock->place().move) != bool(place.move))
            m_dock->setPlace(std::move(place));
    }
    placeTradeDock();
}

// Runs after each showTradeDock and whenever the dock reports changed content, so it must be cheap
// and harmless to repeat.
void TerminalPage::placeTradeDock()
{
    if (!m_dock)
        return;
    const bool wide = width() >= kWideLayout;
    if (wide) {
        // Both the parent and the desktop's own record must match before the move is skipped. The
        // floating panel gives up its content first, so two hosts do not hold the dock at once.
        if (m_dock->parentWidget() != m_desktop->dockColumn() || m_desktop->orderDock() != m_dock) {
            m_tradePanel->setContent(nullptr);
            m_desktop->setOrderDock(m_dock);
        }
        m_tradePanel->hide();
        m_tradePanelBounds = QRectF();
    } else {
        // A dock already in the panel needs only a new layout for its changed size.
        if (m_tradePanel->content() != m_dock)
            m_tradePanel->setContent(m_dock);
        else
            m_tradePanel->layoutPass();
        m_tradePanel->show();
        m_tradePanel->raise();
    }
    // Qt hides a widget when its parent changes, so the dock is shown after either branch.
    m_dock->show();
}

void TerminalPage::showDesktop(bool terminal, bool identity)
{
    DesktopTerminal::Inputs in;
    in.wide = terminal && width() >= kWideLayout;
    in.dockVisible = m_state->tradeDockVisible();
    DesktopWorkspaceScope *shell = scope();
    // An expanded chart counts as focus too, also when the page has no shell around it.
    in.focus = (shell && shell->focused()) || m_state->chartExpanded();
    DezStore *store = m_state->store();
    in.sample = store && store->preview();
    // The painted and the native chart exclude each other; both flags come from the one argument.
    in.paintedChart = !identity;
    in.nativeChartInUse = identity;
    in.positions = m_state->openPositions();
    in.history = m_state->positionHistory();
    m_desktop->setInputs(std::move(in));
}

void TerminalPage::showToolRow(bool painted)
{
    const bool narrow = width() < kWideLayout;
    // The divider also stays for a native identity chart, although the tool row below is then
    // hidden.
    m_narrowDivider->setVisible(narrow && (painted || m_state->nativeIdentity()));
    if (!narrow || !painted) {
        // Tests the member rather than calling toolRow(), as there may be no row yet to hide. Past
        // this branch toolRow() is called first, and m_toolRow is then used without a check.
        if (m_toolRow)
            m_toolRow->hide();
        return;
    }
    toolRow()->show();
    const TerminalPageState &state = *m_state;
    TerminalToolRowInputs in;
    in.activeTool = state.activeTool();
    in.hasDrawings = !state.nativeDrawings().isEmpty();
    in.hasOpenPositions = !state.openPositions().isEmpty();
    in.olderLoading = state.olderLoading();
    in.olderExhausted = state.olderExhausted();
    in.sample = state.store() && state.store()->preview();
    in.dark = state.store() && state.store()->dark();
    m_toolRow->setInputs(in);
}

// Without a shown draft or a store the card is taken down; otherwise it is made once and
// afterwards only given new arguments, so the same card lives on through redraws.
void TerminalPage::showPositionConfirm(bool identity)
{
    TerminalPageState &state = *m_state;
    if (!state.positionDraftShown() || !state.store()) {
        if (m_confirmBox) {
            // The card goes with it, ends its following and, mid-send, its busy state.
            QScrollArea *box = m_confirmBox;
            // The members are cleared before the delete, so code that runs during the destruction
            // finds no card and placePositionConfirm returns early.
            m_confirmBox = nullptr;
            m_confirm = nullptr;
            delete box;
        }
        return;
    }
    QPointer<TerminalPage> self(this);
    ChartPositionConfirmArgs args;
    args.store = state.store();
    args.instrument = state.instrument();
    args.draft = *state.positionDraft();
    // The id is captured by value, so a sent order is reported for the draft it was made from,
    // even if another draft is current by then.
    const QString draftId = textValue(args.draft.value(u"id"), QString());
    args.sentOrder = state.sentPositionOrder(draftId);
    args.onSent = [self, draftId](const QJsonObject &order) {
        if (self)
            self->m_state->positionDraftSent(draftId, order);
    };
    args.onChanged = [self](const QJsonObject &draft) {
        if (self)
            self->m_state->positionDraftEdited(draft);
    };
    args.onBusy = [self](bool busy) {
        if (self)
            self->m_state->setPositionBusy(busy);
    };
    args.onPositions = [self](const QList<QJsonObject> &positions) {
        if (self)
            self->m_state->confirmedPositions(positions);
    };
    args.onClose = [self] {
        if (self)
            self->m_state->closePositionDraft();
    };
    // Only identity drafts get these two checks. Both answer false once the page is gone.
    if (state.positionDraftIdentity()) {
        args.canConfirm = [self] { return self && self->m_state->nativeDraftCanConfirm(); };
        args.contextCurrent = [self] { return self && self->m_state->nativeDraftContextCurrent(); };
    }
    if (!m_confirmBox) {
        m_confirmBox = new QScrollArea(m_chartArea);
        m_confirmBox->setObjectName(QStringLiteral("chart-position-confirm-box"));
        m_confirmBox->setFrameShape(QFrame::NoFrame);
        m_confirmBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_confirmBox->setWidgetResizable(true);
        m_confirmBox->setAttribute(Qt::WA_TranslucentBackground);
        m_confirmBox->viewport()->setAutoFillBackground(false);
        // The scroll area owns the card from setWidget on, so deleting the box is enough to delete
        // both.
        m_confirm = new ChartPositionConfirm(std::move(args), confirmFollow);
        m_confirmBox->setWidget(m_confirm);
        m_confirmBox->show();
    } else {
        m_confirm->setArgs(std::move(args));
    }
    // Kept so that the card can be placed again later without the caller's argument.
    m_confirmIdentity = identity;
    placePositionConfirm();
}

void TerminalPage::placePositionConfirm()
{
    if (!m_confirmBox)
        return;
    const QSize area = m_chartArea->size();
    const bool identity = m_confirmIdentity;
    int top = 58;
    if (!identity) {
        const int plot = std::max(1, area.height() - 28);
        const std::optional<double> anchor = number(m_state->positionDraft().value_or(QJsonObject()).value(u"anchorY"));
        const double wanted = anchor.value_or(plot / 2.0) - 24;
        // The floor of 8 keeps the clamp's bounds in order on a low chart. At height 500 the plot
        // is 472 and the lowest top 247, so an anchor at 460 wants 436 and gets 247; without an
        // anchor the top is 212.
        const double lowest = std::max(8.0, double(plot - 225));
        top = int(std::clamp(wanted, 8.0, lowest));
    }
    const int width = std::clamp(area.width() - 24, 120, ChartPositionConfirm::kMaxWidth);
    // For an identity draft 66 is the top of 58 plus 8 below: a chart 500 high allows 434. A card
    // with a smaller hint takes only that plus 2, and a taller one scrolls.
    const int height = std::max(48, area.height() - (identity ? 66 : 16));
    const int shown = std::min(height, m_confirm->sizeHint().height() + 2);
    m_confirmBox->setGeometry(8, top, width, std::max(48, shown));
    m_confirmBox->raise();
}

// The arguments are taken by value because the coroutine outlives the call. The page is checked
// before the sheet is made and not touched after the wait.
QCoro::Task<> TerminalPage::openPositionSheet(QPointer<TerminalPage> self, QJsonObject position, QString action)
{
    if (!self || !self->m_state->store())
        co_return;
    auto sheet = positionTradeSheet(self, self->m_state->store(), self->m_state->instrument(), std::move(position),
                                    std::move(action));
    co_await std::move(sheet);
}

void TerminalPage::toggleTradeControl()
{
    DesktopWorkspaceScope *shell = scope();
    DezStore *store = m_state->store();
    if (shell && shell->focused()) {
        // The focus mode hides the dock: it is left so that the dock shows, never hidden here.
        m_state->setTradeDockVisible(true);
        if (store)
            store->setDesktopOrderDockVisible(true);
        shell->toggleFocus();
        scheduleRedraw();
        return;
    }
    // Outside the focus mode the setting simply flips, and the page state and the store get the
    // same value.
    const bool visible = !m_state->tradeDockVisible();
    m_state->setTradeDockVisible(visible);
    if (store)
        store->setDesktopOrderDockVisible(visible);
    scheduleRedraw();
}

} // namespace dez
