// The terminal page's controls: saving its preferences, switching instrument and timeframe, the
// indicator switches and the commands of the options menu.
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/position_marks.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/terminal/terminal_controls.h"

namespace dez {

namespace {

// The same key serves the save, the reload after a clash and, behind "doc:", the lookup of the
// resource that holds a load error.
const QString kPreferencesKey = QStringLiteral("preferences");

} // namespace

const QString TerminalPageState::kPreferencesNotice = QStringLiteral("terminal-preferences");

// Reads the page and the store at the moment of the call, so a second call after a wait picks up
// choices made meanwhile. Without a store the stored document and account id are empty and dark is
// false.
QJsonObject TerminalPageState::preferencesDocument()
{
    TerminalPreferencesInputs in;
    in.prefs = m_prefs;
    in.stored = m_store ? m_store->document(kPreferencesKey) : QJsonObject();
    in.accountId = m_store ? m_store->accountId() : QString();
    in.instrument = m_instrument;
    in.timeframe = m_timeframe;
    in.dark = m_store && m_store->dark();
    in.nativeDrawings = m_nativeDrawings;
    return terminalPreferencesDocument(in);
}

QCoro::Task<> TerminalPageState::savePrefs()
{
    // The coroutine gets a QPointer instead of using this, because the page can be destroyed while
    // a request is awaited; self then reads as null.
    return runSavePrefs(QPointer<TerminalPageState>(this));
}

QCoro::Task<> TerminalPageState::runSavePrefs(QPointer<TerminalPageState> self)
{
    if (!self || !self->m_store)
        co_return;
    QPointer<DezStore> store = self->m_store;
    std::optional<QString> failure;
    // C++ allows no co_await inside a catch handler, so a 409 is only noted here and the reload
    // and second save run after the handlers.
    bool clash = false;
    try {
        co_await store->saveDocument(kPreferencesKey, self->preferencesDocument());
    } catch (const DezApiError &error) {
        clash = error.status() == 409;
        if (!clash)
            failure = error.message();
    } catch (const Failure &error) {
        failure = error.sentence();
    }
    if (clash && self && store) {
        // Another session saved in between: its document is read again and the page's choices
        // go over it, so neither its keys nor its other accounts' settings are lost.
        try {
            co_await store->loadDocument(kPreferencesKey, true);
            if (!self || !store)
                co_return;
            const std::shared_ptr<Resource> resource = store->resource(QStringLiteral("doc:") + kPreferencesKey);
            // A load failure kept on the resource is thrown here, so the merge below does not go
            // over a document that failed to reload.
            if (resource && resource->error())
                throw *resource->error();
            QJsonObject document = store->document(kPreferencesKey);
            const QJsonObject mine = self->preferencesDocument();
            // The merge is by top-level key and replaces whole values: {a: 1, b: 2} with {b: 3} on
            // top gives {a: 1, b: 3}.
            for (auto it = mine.constBegin(); it != mine.constEnd(); ++it)
                document.insert(it.key(), it.value());
            // This is the only retry; a second 409 ends in the handler below and is shown like
            // other failures.
            co_await store->saveDocument(kPreferencesKey, document);
        } catch (const DezApiError &error) {
            failure = error.message();
        } catch (const Failure &error) {
            failure = error.sentence();
        }
    }
    if (failure && self && !self->m_closed)
        Q_EMIT self->notice(kPreferencesNotice, *failure, ChartAlertAnnouncer::kNoticeMs);
}

void TerminalPageState::manualChanged(QJsonObject manual)
{
    if (m_closed)
        return;
    // The save is left to m_savePrefsTimer instead of being started here, as flipManual does.
    setManual(std::move(manual));
    m_savePrefsTimer.start();
}

// The caller must pass a live page, since self is read before the first check. With no
// finishEditing set the answer is yes; otherwise the page must also still exist and be open after
// the wait, so a caller may use self after a true answer.
QCoro::Task<bool> TerminalPageState::mayLeaveChart(QPointer<TerminalPageState> self)
{
    if (!self->finishEditing)
        co_return true;
    const bool leave = co_await self->finishEditing();
    co_return leave && self && !self->m_closed;
}

QCoro::Task<> TerminalPageState::selectInstrument(QString instrument)
{
    return runSelectInstrument(QPointer<TerminalPageState>(this), std::move(instrument));
}

QCoro::Task<> TerminalPageState::runSelectInstrument(QPointer<TerminalPageState> self, QString instrument)
{
    // A position change being sent or followed keeps its chart until it is done.
    if (!self || self->m_closed || self->m_positionBusy || instrument == self->m_instrument)
        co_return;
    if (!co_await mayLeaveChart(self))
        co_return;
    // Checked a second time because a position change can have begun while mayLeaveChart was
    // waiting.
    if (self->m_positionBusy)
        co_return;
    // Set before the redraw, the load and the save: preferencesDocument reads m_instrument, so a
    // later assignment would save the old one.
    self->m_instrument = instrument;
    self->dropPositionDraft();
    self->redraw();
    TerminalLoadFlags flags;
    flags.changed = true;
    flags.reuseFreshDisplay = true;
    startDetached(self->load(flags)); // the load keeps its failures in the state
    // The returned task ends only after the save, while the load runs on by itself; runFrame
    // detaches both.
    co_await self->savePrefs();
}

QCoro::Task<> TerminalPageState::frame(QString code)
{
    return runFrame(QPointer<TerminalPageState>(this), std::move(code));
}

QCoro::Task<> TerminalPageState::runFrame(QPointer<TerminalPageState> self, QString code)
{
    if (!self || self->m_closed || self->m_positionBusy || code == self->m_timeframe)
        co_return;
    if (!co_await mayLeaveChart(self))
        co_return;
    if (self->m_positionBusy)
        co_return;
    // The native chart keeps showing the old candles until the new snapshot arrives.
    self->m_frameSwitching = self->useNativeChart() && !chartBars(self->m_chart).isEmpty();
    self->m_timeframe = code;
    self->dropPositionDraft();
    self->redraw();
    TerminalLoadFlags flags;
    flags.changed = true;
    flags.reuseFreshDisplay = true;
    startDetached(self->load(flags));
    startDetached(self->savePrefs()); // a failed save shows its notice
}

// --- Indicator controls ---

bool TerminalPageState::onChart(const QString &family) const
{
    return familyOnChart(m_prefs, family);
}

bool TerminalPageState::hasStudyCalculation(const QString &family)
{
    // A chart without candles counts as not calculated, which makes refreshIndicatorPresentation
    // ask for a load.
    if (chartBars(m_chart).isEmpty())
        return false;
    return familyCalculated(m_chartInputs, chartCalculationInputs(), family);
}

void TerminalPageState::refreshIndicatorPresentation(const QString &family)
{
    if (m_closed)
        return;
    // An answer in flight was asked with the old switches.
    ++m_loadGeneration;
    m_refreshTimer.stop();
    // The archive download in runSyncHistory waits while m_loading is set, so the flag must not
    // outlast the load given up here.
    m_loading = false;
    m_frameSwitching = false;
    redraw();
    // Only a family that is on the chart, shown and not yet calculated needs a new load. Hiding
    // one, or showing one whose calculation is at hand, takes the scheduled refresh below, which
    // is needed because the timer was stopped above.
    if (onChart(family) && familyShown(m_prefs, family) && !hasStudyCalculation(family)) {
        TerminalLoadFlags flags;
        flags.changed = true;
        flags.preserveAlertCursors = true;
        // While history is browsed the new calculation starts at the newest candles.
        flags.keepView = !m_browsingHistory && !m_historyRequestActive && !m_olderLoading;
        startDetached(load(flags));
        return;
    }
    scheduleChartRefresh();
}

void TerminalPageState::setFamilyOnChart(const QString &family, bool on)
{
    if (m_closed)
        return;
    m_prefs.insert(onChartKey(family), on);
    // Adding a family also shows it and removing it also hides it, whereas flipFamilyShown leaves
    // the on-chart key alone. Both write m_prefs first, since the redraw, the save and the refresh
    // decision depend on it.
    m_prefs.insert(shownKey(family), on);
    redraw();
    startDetached(savePrefs());
    refreshIndicatorPresentation(family);
}

void TerminalPageState::flipFamilyShown(const QString &family)
{
    if (m_closed)
        return;
    m_prefs.insert(shownKey(family), !familyShown(m_prefs, family));
    redraw();
    startDetached(savePrefs());
    refreshIndicatorPresentation(family);
}

void TerminalPageState::setTressaneOnChart(bool on)
{
    if (m_closed)
        return;
    // Drawn or hidden by the display filter at the redraw; nothing is asked of the server.
    m_prefs.insert(QStringLiteral("tressaneOnChart"), on);
    redraw();
    startDetached(savePrefs());
}

QCoro::Task<> TerminalPageState::applyFamilySettings(QString family, QJsonObject settings)
{
    return runApplyFamilySettings(QPointer<TerminalPageState>(this), std::move(family), std::move(settings));
}

QCoro::Task<> TerminalPageState::runApplyFamilySettings(QPointer<TerminalPageState> self, QString family,
                                                        QJsonObject settings)
{
    if (!self || self->m_closed)
        co_return;
    self->m_prefs.insert(family, settings);
    self->redraw();
    // The save is awaited before the load is asked for. runSavePrefs turns its request failures
    // into a notice, so the load still follows a save that failed.
    co_await self->savePrefs();
    if (!self || self->m_closed)
        co_return;
    TerminalLoadFlags flags;
    flags.changed = true;
    co_await self->load(flags);
}

void TerminalPageState::toggleIndicatorLabels()
{
    // This switch is not among the inputs of preferencesDocument, so no save is started.
    m_indicatorLabels = !m_indicatorLabels;
    redraw();
}

void TerminalPageState::alertRulesChanged()
{
    if (m_closed)
        return;
    // Cleared before the load, which is also started without preserveAlertCursors, unlike the one
    // in refreshIndicatorPresentation.
    m_alertCursors.clear();
    TerminalLoadFlags flags;
    flags.keepView = true;
    startDetached(load(flags));
}

// --- Options menu ---

void TerminalPageState::resetChart()
{
    if (m_closed)
        return;
    // The view goes back to 100 candles at the newest end with no fixed price range; these fields
    // are reset before the load, which does not ask to keep the view.
    m_browsingHistory = false;
    m_priceRange.reset();
    m_rightOffset = 0;
    m_visibleBars = 100;
    m_crosshair.reset();
    m_crosshairValue.reset();
    redraw();
    TerminalLoadFlags flags;
    flags.changed = true;
    startDetached(load(flags));
}

void TerminalPageState::focusTrades()
{
    if (m_closed)
        return;
    // Without a range for the open positions the view stays as it is. Here only the price axis
    // moves; focusOpenTrades also goes to the newest 48 candles.
    if (const std::optional<PriceRange> range = openTradeChartRange(m_openPositions, chartBars(m_chart))) {
        m_priceRange = range;
        redraw();
    }
}

void TerminalPageState::focusOpenTrades()
{
    if (m_closed)
        return;
    if (const std::optional<PriceRange> range = openTradeChartRange(m_openPositions, chartBars(m_chart))) {
        m_visibleBars = 48;
        m_rightOffset = 0;
        m_priceRange = range;
        redraw();
    }
}

void TerminalPageState::flipManual(const QString &key)
{
    if (m_closed)
        return;
    // The whole "manual" object is read, changed at one key and put back, because a nested
    // QJsonObject is a copy and changing it alone would not reach m_prefs.
    m_prefs.insert(QStringLiteral("manual"), manualFlipped(object(m_prefs.value(u"manual")), key));
    redraw();
    startDetached(savePrefs());
}

void TerminalPageState::setChartExpanded(bool expanded)
{
    m_chartExpanded = expanded;
    redraw();
}

void TerminalPageState::undoDrawing()
{
    // QList::removeLast must not be called on an empty list.
    if (m_closed || m_nativeDrawings.isEmpty())
        return;
    m_nativeDrawings.removeLast();
    redraw();
}

void TerminalPageState::coverForFullChart()
{
    m_covered = true;
    // A new archive generation makes a running runSyncHistory stop and an archive still being
    // opened be dropped.
    ++m_archiveGeneration;
    // runSyncHistory clears this flag only while its own generation is current, so it has to be
    // cleared here; left set, it would keep prepareArchive from starting the download again.
    m_historySyncing = false;
    // An older page still being fetched by runOlder no longer matches this generation and is not
    // merged into the chart.
    ++m_loadGeneration;
    m_loading = false;
    m_refreshTimer.stop();
    m_alertCursors.clear();
}

void TerminalPageState::uncover()
{
    // Lowered before prepare starts, since the history download does not run while the page is
    // covered.
    m_covered = false;
    if (!m_closed)
        startDetached(prepare()); // the load keeps its failures in the state
}

} // namespace dez
