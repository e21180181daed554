// The terminal page's commands: its header and indicator block, the options menu, the full chart,
// the alert sheet, the custom timeframe, the indicator settings and the date picker.

#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "kelvaro_workspace/ui/terminal/movable_trade_panel.h"
#include "kelvaro_workspace/ui/terminal/terminal_header.h"
#include "kelvaro_workspace/ui/terminal/terminal_timeframe_strip.h"
#include "kelvaro_workspace/ui/terminal/terminal_indicator_controls.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_parts.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/chart_alerts.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/terminal/terminal_controls.h"
#include "kelvaro_workspace/ui/bots/settings_editor.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"
#include "kelvaro_workspace/ui/kit/text_prompt.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/chart_alert_sheet.h"
#include "kelvaro_workspace/ui/research/company_indicator_editor.h"
#include "kelvaro_workspace/ui/kit/desktop_workspace_scope.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QTimeZone>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace terminalparts {

// A calendar over the archived days; the chosen day, none when dismissed.
QCoro::Task<std::optional<QDate>> askChartDate(QWidget *context, QDate first, QDate last)
{
    // The dialog is held by QPointer because it can be destroyed while the coroutine is suspended.
    // With no context it is a top-level dialog without a parent.
    QPointer<QDialog> box = new QDialog(context ? context->window() : nullptr);
    box->setObjectName(QStringLiteral("terminal-history-date"));
    box->setWindowTitle(QStringLiteral("Go to chart date"));
    auto *column = new QVBoxLayout(box);
    auto *calendar = new QCalendarWidget(box);
    // The last archived day starts out selected, so pressing OK straight away answers with that
    // day rather than with nothing.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(last);
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, box);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    // A double click or Enter on a day accepts at once, the same as selecting it and pressing OK.
    QObject::connect(calendar, &QCalendarWidget::activated, box, &QDialog::accept);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    // It sits on the window, which outlives the page: it closes with the page.
    const std::optional<int> result = co_await dialogResult(box, context);
    // A null box means the dialog was destroyed during the wait. The calendar is its child and
    // went with it, so this test must stay ahead of the read below.
    if (!box || result != QDialog::Accepted)
        co_return std::nullopt;
    const QDate chosen = calendar->selectedDate();
    box->deleteLater();
    co_return chosen;
}

// Runs the page's own askHistoryDate callable, which may be empty. An empty result therefore
// stands for three cases alike: the page is gone, no picker is set, or the picker gave no day.
QCoro::Task<std::optional<QDate>> pickHistoryDate(QPointer<TerminalPage> self, QDate first, QDate last)
{
    if (!self || !self->askHistoryDate)
        co_return std::nullopt;
    co_return co_await self->askHistoryDate(self, first, last);
}

// Hands back the typed text as it is. The range is only stated in the prompt; turning the text
// into a timeframe, or rejecting it, happens in customTimeframeCode when runCustom gets the
// answer.
QCoro::Task<std::optional<QString>> askMinutes(QWidget *context)
{
    return promptText(context, QStringLiteral("Custom timeframe"), QStringLiteral("Minutes \u00B7 1 to 1440"),
                      PromptKeyboard::number);
}

} // namespace terminalparts

namespace {

// The page of the full chart: a title bar with the pair and a second terminal on the same store.
QWidget *fullChartPage(DezStore *store, const QString &instrument, std::function<void()> onBack)
{
    // The page starts without a parent, and the widgets below are parented to it, so deleting the
    // page takes the second terminal along.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("terminal-full-chart"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    auto *back = new QToolButton(page);
    back->setObjectName(QStringLiteral("terminal-full-chart-back"));
    back->setToolTip(QStringLiteral("Back"));
    back->setAutoRaise(true);
    back->setIcon(glyphIcon(0xE5C4, 20, dezThemeOf(page).textColour(), IconFont::material)); // "arrow_back"
    // The handler is copied into the connection, which ends with the page. It is called without a
    // test, so onBack must hold a callable.
    QObject::connect(back, &QToolButton::clicked, page, [onBack] { onBack(); });
    bar->addWidget(back);
    // The replacement works in place, hence the copy. An instrument "EUR_USD" is titled "EUR /
    // USD".
    auto *title = new DezText(QString(instrument).replace(u'_', QStringLiteral(" / ")), TextRole::titleMedium, page);
    title->setObjectName(QStringLiteral("terminal-full-chart-title"));
    bar->addWidget(title, 1);
    column->addLayout(bar);
    column->addWidget(new TerminalPage(store, std::nullopt, true, page), 1);
    return page;
}

} // namespace

// Brings everything around the chart in line with the page state: the visibility of each part
// first, then the header's inputs, collected in one struct and handed over in a single call. The
// candles serve only for the last close.
void TerminalPage::showHeader(const QList<Bar> &candles)
{
    DezStore *store = m_state->store();
    const bool identity = m_state->useNativeChart();
    DesktopWorkspaceScope *shell = scope();
    // Only the native chart can hide the chrome. With the painted chart this is false even when
    // the shell is focused or the state says expanded.
    const bool chromeHidden = identity && ((shell && shell->focused()) || m_state->chartExpanded());
    // Collapsing applies only to the expansion that runFullChart sets without a shell; under a
    // shell that command toggles the shell's focus instead.
    m_collapseChart->setEnabled(identity && m_state->chartExpanded() && !shell);
    m_header->setVisible(!chromeHidden);
    m_chromeDivider->setVisible(!chromeHidden);
    if (!identity) {
        // The strip is reached through its accessor here, while the other branch tests the member,
        // which may still be null. As chromeHidden requires the native chart, the strip is always
        // shown on this branch.
        timeframeStrip()->setInputs(m_state->timeframe(), width() >= kWideLayout);
        m_timeframeStrip->setVisible(!chromeHidden);
    } else if (m_timeframeStrip) {
        m_timeframeStrip->hide();
    }
    // This must run before the early return, since it is also what hides the indicator block when
    // the chrome is hidden.
    placeIndicators(identity, chromeHidden);
    if (chromeHidden)
        return;
    TerminalHeaderInputs in;
    in.width = width();
    in.identity = identity;
    in.sample = store->preview();
    // A height of 499 counts as compact, 500 does not.
    in.compactHeight = height() < 500;
    in.instrument = m_state->instrument();
    in.timeframe = m_state->timeframe();
    // While browsing history the header shows the close of the candle jumped to.
    if (m_state->browsingHistory()) {
        // If history is being browsed without an anchor candle, price and date keep their
        // defaults; the latest close is not used in its place, as it would pass for a historical
        // price.
        if (const std::optional<Bar> &anchor = m_state->historyAnchor()) {
            in.price = anchor->close;
            in.historyDate = cambodiaDate(QDateTime::fromSecsSinceEpoch(qint64(anchor->time), QTimeZone::utc()));
        }
    } else if (!candles.isEmpty()) {
        in.price = candles.last().close;
    }
    in.browsingHistory = m_state->browsingHistory();
    in.tradeDockVisible = m_state->tradeDockVisible();
    const QList<QJsonObject> rules = objects(store->document(QStringLiteral("workspace")).value(u"rules"));
    in.alertsHeld = chartAlertHeldNotice(m_state->alertStatus().held(rules)).has_value();
    if (shell) {
        in.shellFocus = shell->focused();
        in.studioOffered = shell->studioOffered();
        in.studioVisible = shell->studioVisible();
    }
    m_header->setInputs(in);
}

// Moves the one indicator block between two homes: a row in the terminal column for the native
// chart, a free-floating child of the chart area for the painted one. It can be called repeatedly,
// as reparenting and inserting happen only when needed.
void TerminalPage::placeIndicators(bool identity, bool chromeHidden)
{
    // The painted chart carries the whole block over its top-left corner; the native chart only
    // the legend row above it, while labels are on.
    const bool shown = identity ? (m_state->indicatorLabels() && !chromeHidden) : true;
    QWidget *home = identity ? m_terminalColumn : m_chartArea;
    // Changing the parent takes the block out of its former parent's layout and hides it, which is
    // why the shown path ends with an explicit show.
    if (m_indicators->parentWidget() != home)
        m_indicators->setParent(home);
    auto *column = static_cast<QVBoxLayout *>(m_terminalColumn->layout());
    // The index test keeps a repeated call from inserting the block again. With the header at
    // index 0 the block goes in at 1, directly below it.
    if (identity && column->indexOf(m_indicators) < 0)
        column->insertWidget(column->indexOf(m_header) + 1, m_indicators);
    if (!shown) {
        m_indicators->hide();
        return;
    }
    m_indicators->refresh(identity, m_chartArea->width());
    if (!identity) {
        // No layout manages the block inside the chart area, so it is positioned by hand and
        // raised above its siblings.
        m_indicators->move(8, 4);
        m_indicators->raise();
    }
    m_indicators->show();
}

// Maps a menu value to its action. An unknown value does nothing, so a new menu entry needs a
// branch here. The string is taken by value so that it stays alive in the coroutine across the
// waits.
QCoro::Task<> TerminalPage::selectTerminalOption(QString value)
{
    QPointer<TerminalPage> self(this);
    TerminalPageState &state = *m_state;
    const bool identity = state.useNativeChart();
    if (value == u"chart-settings") {
        if (identity && m_controller)
            co_await m_controller->showSettings();
    } else if (value == u"undo-drawing") {
        state.undoDrawing();
    } else if (value == u"reset-chart") {
        state.resetChart();
    } else if (value == u"older-candles") {
        co_await state.older();
    } else if (value == u"focus-trades") {
        state.focusTrades();
    } else if (value == u"trading") {
        toggleTradeControl();
    } else if (value == u"trade-position") {
        // A hidden panel is left where it is.
        if (m_tradePanel->isVisible())
            m_tradePanel->resetPosition();
    } else if (value == u"positions") {
        state.flipManual(QStringLiteral("showPositions"));
    } else if (value == u"trades") {
        state.flipManual(QStringLiteral("showHistory"));
    } else if (value == u"history-date") {
        co_await state.browseHistory();
    } else if (value == u"layouts") {
        co_await layouts();
    } else if (value == u"alerts") {
        co_await chartAlerts();
    } else if (value == u"fullscreen") {
        co_await fullChart();
    }
}

// The coroutine proper is a function taking a QPointer, which is copied into its frame. After a
// wait it can thus find out that the page is gone, without touching a dead this.
QCoro::Task<> TerminalPage::fullChart()
{
    return runFullChart(QPointer<TerminalPage>(this));
}

// Tries three ways in order: toggle the shell's focus, flip the native chart's expanded state, or
// push a separate page for the painted chart. The first two return at once, and repeating the
// command undoes them.
QCoro::Task<> TerminalPage::runFullChart(QPointer<TerminalPage> self)
{
    if (!self)
        co_return;
    if (DesktopWorkspaceScope *shell = self->scope()) {
        shell->toggleFocus();
        co_return;
    }
    TerminalPageState &state = *self->m_state;
    if (state.useNativeChart()) {
        state.setChartExpanded(!state.chartExpanded());
        co_return;
    }
    DezPageStack *stack = DezPageStack::of(self);
    DezStore *store = state.store();
    if (!stack || !store)
        co_return;
    // Covering is paired with the uncover after the wait. Any new exit between the two has to
    // uncover as well, unless the page is gone.
    state.coverForFullChart();
    self->scheduleRedraw();
    // The builder and the back button run later, so they capture guarded pointers and a copy of
    // the instrument instead of references into this page's state.
    QPointer<DezPageStack> held(stack);
    const QString instrument = state.instrument();
    QPointer<DezStore> owner(store);
    PageBuilder builder = [held, owner, instrument]() -> QWidget * {
        return fullChartPage(owner, instrument, [held] {
            if (held)
                held->pop();
        });
    };
    auto pushed = stack->push(workspacePageRoute(self, std::move(builder)));
    co_await std::move(pushed);
    // The page may have been destroyed during the wait, and the state reference taken above would
    // dangle with it. From here on the state is reached through self.
    if (!self)
        co_return;
    // The full chart may have changed the instrument, the timeframe or the indicators.
    self->m_state->uncover();
    self->scheduleRedraw();
}

// Opens the alert sheet for the current instrument and timeframe. The menu passes neither price
// nor study; the indicator settings pass their family as the study.
QCoro::Task<> TerminalPage::chartAlerts(std::optional<double> price, std::optional<QString> study)
{
    QPointer<TerminalPage> self(this);
    DezStore *store = m_state->store();
    if (!store)
        co_return;
    ChartAlertSheetArgs args;
    args.store = store;
    args.instrument = m_state->instrument();
    args.timeframe = m_state->timeframe();
    args.price = price;
    args.study = study;
    // Browsing history or a state that does not allow reads is enough to mark the sheet as not
    // live.
    args.live = !m_state->browsingHistory() && m_state->readsAllowed();
    args.status = m_state->alertStatus();
    args.onChanged = [self] {
        if (self)
            self->m_state->alertRulesChanged();
    };
    co_await alertSheet(this, std::move(args));
}

QCoro::Task<> TerminalPage::custom()
{
    return runCustom(QPointer<TerminalPage>(this));
}

// Leaves the timeframe as it is when the prompt is dismissed, the page is gone, or
// customTimeframeCode finds no code for the text.
QCoro::Task<> TerminalPage::runCustom(QPointer<TerminalPage> self)
{
    if (!self || !self->askCustomTimeframe)
        co_return;
    const std::optional<QString> answer = co_await self->askCustomTimeframe(self);
    if (!self || !answer)
        co_return;
    if (const std::optional<QString> code = customTimeframeCode(*answer))
        co_await self->m_state->frame(*code);
}

QCoro::Task<> TerminalPage::customLibrary()
{
    return originalIndicators(this, m_state.get(), m_indicatorActions);
}

QCoro::Task<> TerminalPage::settings(QString family, QString title)
{
    return runSettings(QPointer<TerminalPage>(this), std::move(family), std::move(title));
}

// Reads the family's current settings, lets one of two editors change them and applies the result.
// Nothing is applied unless the editor returns an object.
QCoro::Task<> TerminalPage::runSettings(QPointer<TerminalPage> self, QString family, QString title)
{
    if (!self || !self->m_state->store())
        co_return;
    const QJsonObject current = object(self->m_state->prefs().value(family));
    const TerminalIndicatorFamily *known = terminalIndicatorFamily(family);
    std::function<void()> onCreateAlert;
    // For a family that is unknown or has no alerts the callback stays empty, and the editors
    // receive it that way.
    if (known && known->alerts) {
        onCreateAlert = [self, family] {
            // The callback returns nothing and cannot await, so the alert sheet runs detached
            // while the settings editor is still waiting.
            if (self)
                startDetached(self->chartAlerts(std::nullopt, family));
        };
    }
    std::optional<QJsonObject> edited;
    // Only a known family that is not core gets the company editor. Core families and unknown
    // names both go to the general one.
    if (known && !known->core) {
        edited = co_await editCompanyIndicator(self, *self->m_state->store(), family, title, current, onCreateAlert);
    } else {
        SettingsEditorOptions options;
        options.onCreateAlert = onCreateAlert;
        edited = co_await editSettings(self, title, current, options);
    }
    // The state can be closed while the page still exists, so a living page alone is not enough to
    // apply the edit.
    if (!self || !edited || self->m_state->isClosed())
        co_return;
    co_await self->m_state->applyFamilySettings(family, *edited);
}

} // namespace dez
