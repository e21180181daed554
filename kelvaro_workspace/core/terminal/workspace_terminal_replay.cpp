// Bar replay of the shown snapshot, and the jumps into the history archive: a chosen day and the
// native chart's go-to-time.

#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/chart_data/chart_study_visibility.h"
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"

#include <QJsonArray>
#include <QTimeZone>

#include <cmath>

namespace dez {

// Shown when the loaded snapshot yields fewer than two bars for the replay; the forming candle
// does not count, so a snapshot of two candles with the newest incomplete gives this notice.
const QString TerminalPageState::kReplayNeedsCandles = QStringLiteral("Bar Replay needs two loaded, completed candles.");
const QString TerminalPageState::kReplayNotice = QStringLiteral("terminal-replay");
const QString TerminalPageState::kNoCandlesOnDate = QStringLiteral("No downloaded candles on this date.");

namespace {

const QString kReplayChartPath = QStringLiteral("/api/mobile/chart");

// An empty text counts as missing, so a snapshot that does not name its timeframe or instrument
// takes the page's own value and passes the comparison in canStartReplay.
QString snapshotText(const QJsonValue &value, const QString &fallback)
{
    const QString text = textValue(value, QString());
    return text.isEmpty() ? fallback : text;
}

using NoIndicators = std::shared_ptr<const NativeCompanyChartData>;

// Rounds to the nearest UTC midnight, a half day going up. A daily candle stamped 22:00 on day 1
// is 165600; plus 43200 and divided by 86400 it floors to 2, so it belongs to day 2. One stamped
// 10:00 on day 1 stays on day 1.
double snappedDay(double time)
{
    return std::floor((time + 43200) / 86400) * 86400;
}

} // namespace

// --- Bar replay ---

bool TerminalPageState::canStartReplay()
{
    // The last two comparisons catch a selection that has changed while m_chart still holds the
    // former candles. Without them a replay could run M5 bars under an identity that says M15.
    return !m_replay && m_active && m_readsAllowed && !m_closed && !m_covered && !m_chartAccessDenied && !m_positionBusy
        && !m_finishingEdit && !m_loading && !m_frameSwitching && !m_showingCachedView && !m_olderLoading
        && snapshotText(m_chart.value(u"timeframe"), m_timeframe) == m_timeframe
        && snapshotText(m_chart.value(u"instrument"), m_instrument) == m_instrument;
}

QCoro::Task<> TerminalPageState::startReplay()
{
    // The guarded pointer is a parameter, so it lives in the coroutine frame. After a co_await the
    // body can test it instead of reaching through a this that may be destroyed.
    return runStartReplay(QPointer<TerminalPageState>(this));
}

QCoro::Task<> TerminalPageState::runStartReplay(QPointer<TerminalPageState> self)
{
    if (!self)
        co_return;
    // Noted before the wait below, so that a switch of chart while an edit is being finished can
    // be told apart afterwards.
    const std::optional<NativeChartIdentity> identity = self->nativeIdentity();
    if (!identity || !self->canStartReplay())
        co_return;
    // Stays true when no finishEditing is set. A false answer from it gives up the start.
    bool flushed = true;
    if (self->finishEditing) {
        flushed = co_await self->finishEditing();
        if (!self)
            co_return;
    }
    // The wait lets other code run, so the conditions are tested again in full; the page may have
    // closed, switched chart or begun a load.
    if (!flushed || self->m_closed || self->nativeIdentity() != identity || !self->canStartReplay())
        co_return;
    NativeReplayCandles candles = nativeReplayCandles(self->m_chart);
    if (candles.bars.size() < 2) {
        Q_EMIT self->notice(kReplayNotice, kReplayNeedsCandles, kReplayNoticeMs);
        co_return;
    }
    // Loads and jumps begun for the live chart must not land in the replay. A goToNativeChartTime
    // that is still waiting compares m_loadGeneration and returns false after this.
    self->m_refreshTimer.stop();
    ++self->m_loadGeneration;
    ++self->m_archiveGeneration;
    self->m_alertCursors.clear();
    // bars and knownBefore are moved together because they are read by the same index. The shared
    // pointer to the new NativeChartReplay also serves as the mark of this run, which
    // runReplayIndicators compares.
    TerminalReplay replay{self->replayAppearance ? self->replayAppearance() : std::nullopt, *identity,
                          std::make_shared<NativeChartReplay>(std::move(candles.bars), std::move(candles.knownBefore)),
                          self->replayStudies ? self->replayStudies() : QList<chart::NativeStudyConfiguration>()};
    self->setReplay(std::move(replay));
    self->m_loading = false;
    self->m_historySyncing = false;
    // Drawn before the load is awaited, so the replay appears without waiting for it.
    self->redraw();
    co_await self->load();
}

void TerminalPageState::exitReplay()
{
    // A second exit must stop here, or it would raise the generation and start another load.
    if (!m_replay || m_closed)
        return;
    m_refreshTimer.stop();
    ++m_loadGeneration;
    // Cleared before redraw and load, so that both already find the page without a replay.
    m_replay.reset();
    redraw();
    TerminalLoadFlags flags;
    flags.changed = true;
    flags.reuseFreshDisplay = true;
    startDetached(load(flags)); // the load keeps its failures in the state
}

QCoro::Task<std::shared_ptr<const NativeCompanyChartData>> TerminalPageState::replayIndicators(qint64 before,
                                                                                               QList<Bar> bars)
{
    return runReplayIndicators(QPointer<TerminalPageState>(this), before, std::move(bars));
}

QCoro::Task<std::shared_ptr<const NativeCompanyChartData>>
TerminalPageState::runReplayIndicators(QPointer<TerminalPageState> self, qint64 before, QList<Bar> bars)
{
    // Asks for the values known before the given moment, then lines them up with the bars by time.
    // Null means the candle gets no indicator values, which also covers a preview store, an empty
    // bar list, a failed request and a replay that ended during the wait.
    if (!self || !self->m_replay || !self->m_store || self->m_store->preview() || bars.isEmpty())
        co_return NoIndicators();
    // A copy, as the member can be reset during the request. Its shared pointer keeps the old
    // NativeChartReplay alive, so a new replay cannot get the same address and pass the comparison
    // in current.
    const TerminalReplay noted = *self->m_replay;
    auto current = [&self, &noted] {
        return self && !self->m_closed && self->m_replay && self->m_replay->replay == noted.replay
            && self->nativeIdentity() == noted.identity;
    };
    // Tracked apart from the page, because clearSession is called after denyChartAccess and must
    // not depend on self still being there.
    QPointer<DezStore> store = self->m_store;
    // The preferences go in first: insert replaces an existing key, so the replay's own
    // instrument, timeframe and time win over a preference of the same name.
    QJsonObject body = self->calculationPrefs();
    body.insert(QStringLiteral("instrument"), noted.identity.instrument());
    body.insert(QStringLiteral("timeframe"), noted.identity.timeframe());
    body.insert(QStringLiteral("historical"), true);
    body.insert(QStringLiteral("before"), before);
    body.insert(QStringLiteral("theme"), store->dark() ? QStringLiteral("dark") : QStringLiteral("light"));
    QJsonObject answer;
    // Carries the status out of the handler, since C++ does not allow co_await inside a catch
    // block and the 401 case has to await.
    std::optional<int> denied;
    try {
        answer = co_await store->api()->post(kReplayChartPath, body);
    } catch (const DezApiError &failure) {
        const int status = failure.status();
        if (status == 401 || status == 402 || status == 403)
            denied = status;
        else
            co_return NoIndicators(); // the pane goes on without indicator values for this candle
    } catch (const Failure &) {
        co_return NoIndicators(); // as above
    }
    if (denied) {
        // A refusal that arrives after the replay ended or changed must not lock the chart the
        // page shows by then.
        if (!current())
            co_return NoIndicators();
        self->denyChartAccess(*denied);
        // 402 and 403 close the chart but leave the session; 401 ends the session as well.
        if (*denied == 401 && store)
            co_await store->clearSession();
        co_return NoIndicators();
    }
    if (!current())
        co_return NoIndicators();
    const bool daily = noted.identity.timeframe() == u"D";
    const QJsonValue candlesValue = answer.value(u"candles");
    const QJsonArray candles = candlesValue.isArray() ? candlesValue.toArray() : QJsonArray();
    const QJsonValue e200Value = answer.value(u"e200");
    const QJsonArray e200 = e200Value.toArray();
    // The answer pairs e200 with candles by index. Filing the values by time lets them be matched
    // to the bars even if the answer starts at another candle.
    QHash<qint64, QJsonValue> filed;
    std::optional<double> latest;
    for (qsizetype i = 0; i < candles.size(); ++i) {
        const QJsonValue time = candles.at(i).toObject().value(u"time");
        if (!time.isDouble() || !std::isfinite(time.toDouble()))
            continue;
        // Daily times are snapped here and for the bars below, so that two stamps of one day, say
        // 22:00 the evening before and 00:00, get the same key.
        const double at = daily ? snappedDay(time.toDouble()) : time.toDouble();
        // The maximum rather than the final entry, so the check below does not rely on the order
        // of the answer. Candles without an e200 value count too.
        latest = latest ? std::max(*latest, at) : at;
        if (e200Value.isArray() && i < e200.size())
            filed.insert(qint64(at), e200.at(i));
    }
    // With M5 bars ending at 3000, an answer reaching 3000 is used and one reaching 3900 is
    // dropped. An answer without a single usable time is dropped as well.
    const double last = daily ? snappedDay(bars.last().time) : bars.last().time;
    // An answer that reaches past the replay's current candle would show the future.
    if (!latest || *latest > last)
        co_return NoIndicators();
    QJsonObject data = chartStudyVisibility(answer, QJsonObject(), self->m_prefs);
    data.insert(QStringLiteral("timeframe"), noted.identity.timeframe());
    // One entry per bar, null where the answer has no value, so that index i here stays the value
    // of bar i.
    QJsonArray values;
    for (const Bar &bar : bars) {
        const qint64 key = qint64(daily ? snappedDay(bar.time) : bar.time);
        values.append(filed.value(key, QJsonValue(QJsonValue::Null)));
    }
    data.insert(QStringLiteral("e200"), values);
    const QJsonObject &prefs = self->m_prefs;
    // The defaults differ: a missing kelvaroEnabled or kelvaroOnChart counts as on, a missing ema
    // as off.
    if (prefs.value(u"kelvaroEnabled").toBool(true) && prefs.value(u"kelvaroOnChart").toBool(true)
        && prefs.value(u"kelvaro").toObject().value(u"ema").toBool(false))
        data.insert(QStringLiteral("nativeShowEma"), true);
    co_return std::make_shared<const NativeCompanyChartData>(NativeCompanyChartData::read(data, bars));
}

// --- History browsing ---

void TerminalPageState::showHistoryPage(QJsonObject page, const Bar &anchor, std::optional<double> rightOffset)
{
    // Keeps a scheduled refresh from replacing the archived page, and the new generation makes an
    // older goToNativeChartTime that is still waiting give up.
    m_refreshTimer.stop();
    ++m_loadGeneration;
    m_alertCursors.clear();
    replaceChart(std::move(page));
    m_browsingHistory = true;
    m_historyAnchor = anchor;
    // Without an offset the current one stays, as for goToNativeChartTime.
    if (rightOffset)
        m_rightOffset = *rightOffset;
    // These belong to the candles just replaced: a fixed price range could leave the new ones
    // outside the view, and the new page may have older candles of its own.
    m_priceRange.reset();
    m_crosshair.reset();
    m_crosshairValue.reset();
    m_olderExhausted = false;
    redraw();
}

QCoro::Task<> TerminalPageState::browseHistory()
{
    return runBrowseHistory(QPointer<TerminalPageState>(this));
}

QCoro::Task<> TerminalPageState::runBrowseHistory(QPointer<TerminalPageState> self)
{
    if (!self || !self->m_archive || !self->chooseHistoryDate)
        co_return;
    // Shared ownership keeps the archive alive through both waits, even if the page drops it or is
    // destroyed.
    std::shared_ptr<ChartArchive> archive = self->m_archive;
    const std::optional<double> oldest = archive->oldest();
    const std::optional<double> newest = archive->newest();
    if (!oldest || !newest)
        co_return;
    // Dates are taken in local time, as startOfDay below does, so the offered days and the chosen
    // midnight agree.
    const QDate first = QDateTime::fromSecsSinceEpoch(qint64(*oldest)).date();
    const QDate last = QDateTime::fromSecsSinceEpoch(qint64(*newest)).date();
    const std::optional<QDate> chosen = co_await self->chooseHistoryDate(first, last);
    if (!chosen || !self || self->m_closed)
        co_return;
    // Aims at midday, held inside the archive. If the newest candle is at 09:00 of the chosen day,
    // 12:00 becomes 09:00.
    const double midnight = double(chosen->startOfDay().toSecsSinceEpoch());
    const double moment = std::clamp(midnight + 43200, *oldest, *newest);
    const std::optional<QJsonObject> page = co_await archive->at(moment);
    if (!self || self->m_closed)
        co_return;
    // A page can span several days, or be the nearest one to an empty day after clamping, so only
    // the candles of the chosen day count. A missing page ends in the same notice.
    QList<Bar> day;
    if (page) {
        for (const Bar &bar : chartBars(*page)) {
            if (bar.time >= midnight && bar.time < midnight + 86400)
                day.append(bar);
        }
    }
    if (day.isEmpty()) {
        Q_EMIT self->notice(kHistoryNotice, kNoCandlesOnDate, ChartAlertAnnouncer::kNoticeMs);
        co_return;
    }
    // The first candle at or after the aimed moment. The preset covers a day whose candles end
    // before it: with the last at 11:00 and midday as the aim, that last one is taken.
    Bar anchor = day.last();
    for (const Bar &bar : day) {
        if (bar.time >= moment) {
            anchor = bar;
            break;
        }
    }
    const double offset =
        ChartGeometry::offsetForTime(chartBars(*page), self->m_chartSize, anchor.time, self->m_visibleBars);
    self->showHistoryPage(*page, anchor, offset);
}

QCoro::Task<bool> TerminalPageState::goToNativeChartTime(double time)
{
    return runGoToNativeChartTime(QPointer<TerminalPageState>(this), time);
}

QCoro::Task<bool> TerminalPageState::runGoToNativeChartTime(QPointer<TerminalPageState> self, double time)
{
    if (!self || !self->m_archive || !std::isfinite(time) || time < 0)
        co_return false;
    const std::optional<NativeChartIdentity> identity = self->nativeIdentity();
    if (!identity)
        co_return false;
    // Two lookups may be awaited below. A replay start or exit, or another jump, raises the
    // generation meanwhile, and this older jump then leaves the page alone.
    const qint64 generation = self->m_loadGeneration;
    std::shared_ptr<ChartArchive> archive = self->m_archive;
    // An unknown interval gives 0: the second lookup is skipped, and a time from the last candle's
    // start onward is refused.
    const double length = double(nativeChartIntervalSeconds(self->m_timeframe).value_or(0));
    // With an M5 candle at 3000 as the last, time 3299 misses here and the second lookup asks for
    // 3299 - 300 + 1 = 3000, its start. Time 3300 is the candle's end and is refused by the range
    // test below.
    std::optional<QJsonObject> page = co_await archive->at(time);
    // The archive knows its pages by candle start: a time inside a page's last candle belongs to it.
    if (!page && self && length > 0)
        page = co_await archive->at(std::max(time - length + 1, 0.0));
    if (!page || !self || self->m_closed || self->m_loadGeneration != generation || self->nativeIdentity() != identity)
        co_return false;
    const QList<Bar> candles = chartBars(*page);
    if (candles.isEmpty() || time < candles.first().time || time >= candles.last().time + length)
        co_return false;
    // Nearness is measured to candle starts: time 500, inside the M5 candle from 300, lies 200
    // from it and 100 from the one at 600, so 600 becomes the anchor.
    Bar anchor = candles.first();
    for (const Bar &bar : candles) {
        // Of two equally near candles the earlier one stays.
        if (std::abs(bar.time - time) < std::abs(anchor.time - time))
            anchor = bar;
    }
    self->showHistoryPage(*page, anchor, std::nullopt);
    co_return true;
}

} // namespace dez
