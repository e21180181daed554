/*
 * Holds the state of the terminal page and keeps its chart fresh: it reads the stored preferences,
 * shows a cached view if there is one, then posts for snapshots on a timer. Each load captures the
 * owner, account, session, generation and display digest, and its answer is applied only while
 * they still match. Raising the load generation is therefore how a stop, a close, a refusal or a
 * newer load cancels work in flight. The coroutines hold the page through a QPointer and check it
 * after waiting, since the page may be destroyed meanwhile. Snapshots also feed the live price,
 * the alerts and the history archive.
 */
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include <QJsonArray>

#include <algorithm>

namespace dez {

namespace {

const QString kPreferences = QStringLiteral("preferences");
const QString kWorkspace = QStringLiteral("workspace");
const QString kChartPath = QStringLiteral("/api/mobile/chart");
constexpr qint64 kFreshDisplayMs = 10000;

// An empty string counts as missing, so a blank stored instrument or timeframe also gives the
// fallback.
QString textOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() && !value.toString().isEmpty() ? value.toString() : fallback;
}

// These statuses withdraw the chart; other failures leave it on the page and only slow the
// refresh.
bool deniedStatus(int status)
{
    return status == 401 || status == 402 || status == 403;
}

} // namespace

const QString TerminalPageState::kNoBars = QStringLiteral("No valid chart bars are available yet.");
const QString TerminalPageState::kNeedsAccess = QStringLiteral("Active membership access is required for this chart.");

TerminalPageState::TerminalPageState(DezStore *store, std::optional<QJsonObject> setup, bool active, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_setup(std::move(setup))
    , m_active(active)
    , m_alerts(store)
{
    m_refreshTimer.setSingleShot(true);
    m_liveWindowTimer.setSingleShot(true);
    m_livePriceCloseTimer.setSingleShot(true);
    m_savePrefsTimer.setSingleShot(true);
    m_savePrefsTimer.setInterval(kSavePrefsDelayMs);
    // The save reports its own failure as a notice.
    connect(&m_savePrefsTimer, &QTimer::timeout, this, [this] { startDetached(savePrefs()); });
    // The timer's load carries its own failures in the state; nothing is left to report.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { startDetached(load()); });
    // Once the window has run out the price is no longer wanted, and this sync starts the delayed
    // close.
    connect(&m_liveWindowTimer, &QTimer::timeout, this, [this] { syncLivePrice(); });
}

TerminalPageState::~TerminalPageState()
{
    close();
}

const QList<Bar> &TerminalPageState::chartCandles() const
{
    // The bars are parsed on first use and kept, so repeated calls while drawing do not read the
    // JSON again.
    if (!m_chartCandles)
        m_chartCandles = chartBars(m_chart);
    return *m_chartCandles;
}

// --- Events of the page ---

void TerminalPageState::shown()
{
    // The page prepares itself once; being shown again later does not repeat the reads.
    if (m_shown || m_closed)
        return;
    m_shown = true;
    m_visibleBars = 100;
    if (nativeIdentity())
        m_indicatorLabels = false;
    if (!m_observing) {
        m_observing = true;
        m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &TerminalPageState::lifecycleChanged);
    }
    // After the first frame; the load keeps its failures in the state.
    QTimer::singleShot(0, this, [this] { startDetached(prepare()); });
}

QCoro::Task<> TerminalPageState::prepare()
{
    // The coroutine gets a weak pointer as an argument, which its frame keeps, so it can notice
    // that the page is gone.
    return runPrepare(QPointer<TerminalPageState>(this));
}

QCoro::Task<> TerminalPageState::runPrepare(QPointer<TerminalPageState> self)
{
    if (!self || self->m_setup || !self->m_store)
        co_return;
    QPointer<DezStore> store = self->m_store;
    // Both reads at once; a failed read leaves what the store held, and the page goes on with it.
    QCoro::Task<> preferences = store->loadDocument(kPreferences);
    // QCoro tasks start when they are called, so both reads are already running before the first
    // wait.
    QCoro::Task<> workspace = store->loadDocument(kWorkspace);
    co_await std::move(preferences);
    co_await std::move(workspace);
    // The page, its store or both may have gone during the reads, so nothing of them is touched
    // before this check.
    if (!self || self->m_closed || !store)
        co_return;
    TerminalPageState &s = *self;
    s.m_prefs = store->document(kPreferences);
    if (!store->preview()) {
        s.m_layoutOwner = store->owner();
        s.m_layoutAccount = store->accountId();
        // The read's failures give no layout.
        startDetached(s.restoreAdvancedLayout(s.m_layoutOwner, s.m_layoutAccount, store->chartSessionGeneration(),
                                              s.m_advancedLayoutGeneration));
    }
    // Settings kept for this account win. Without them the general ones are used, but with an
    // empty symbols object, so that symbol entries are not carried over to this account.
    QJsonObject manual = object(object(s.m_prefs.value(u"manualAccounts")).value(store->accountId()));
    if (manual.isEmpty()) {
        manual = object(s.m_prefs.value(u"manual"));
        manual.insert(QStringLiteral("symbols"), QJsonObject());
    }
    s.m_prefs.insert(QStringLiteral("manual"), manual);
    s.m_tradeDockVisible = store->desktopOrderDockVisible();
    s.m_instrument = textOr(s.m_prefs.value(u"instrument"), QStringLiteral("XAU_USD"));
    s.m_timeframe = textOr(s.m_prefs.value(u"timeframe"), QStringLiteral("M5"));
    s.applyFamilies(s.m_prefs);
    s.m_nativeDrawings = objects(object(s.m_prefs.value(u"chart")).value(u"nativeDrawings"));
    const std::optional<QJsonObject> cached =
        store->terminalViews().read(store->owner(), store->accountId(), s.displayCacheInputs());
    if (cached) {
        s.replaceChart(*cached);
        // Marks the chart as not live, so no price is watched until load brings a server snapshot.
        s.m_showingCachedView = true;
        s.rememberChart(s.cacheKey(), *cached);
        s.redraw();
    }
    co_await s.load();
}

void TerminalPageState::applyFamilies(const QJsonObject &source)
{
    const QJsonObject config = m_store ? m_store->presentationConfig() : QJsonObject();
    for (const QString &family : terminalStudyFamilies()) {
        // The configuration comes first and the source's own entries replace it key by key: {a: 1,
        // b: 2} with own {b: 3} gives {a: 1, b: 3}.
        QJsonObject merged = object(config.value(family));
        const QJsonValue own = source.value(family);
        if (own.isObject()) {
            const QJsonObject entries = own.toObject();
            for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
                merged.insert(it.key(), it.value());
        }
        m_prefs.insert(family, merged);
    }
}

void TerminalPageState::setInputs(std::optional<QJsonObject> setup, bool active)
{
    const bool wasActive = m_active;
    m_setup = std::move(setup);
    m_active = active;
    if (m_setup || m_closed || !m_store)
        return;
    // Only the change from inactive to active reads the stored choice again; what is missing there
    // keeps the page's present value.
    if (active && !wasActive) {
        const QJsonObject stored = m_store->document(kPreferences);
        m_instrument = textOr(stored.value(u"instrument"), m_instrument);
        m_timeframe = textOr(stored.value(u"timeframe"), m_timeframe);
        applyFamilies(stored);
        startDetached(load());
    }
    // Leaving the page ends a replay and forgets the alert cursors, so the next load sends none.
    if (!active) {
        m_replay.reset();
        stopWork();
        m_alertCursors.clear();
    }
}

void TerminalPageState::lifecycleChanged(AppLifecycleState state)
{
    const bool allowed = workspaceReadsAllowed(state);
    // Several lifecycle states can give the same answer, and only a change of the answer acts.
    if (allowed == m_readsAllowed || m_closed)
        return;
    m_readsAllowed = allowed;
    syncLivePrice();
    if (allowed && m_active)
        startDetached(load());
    if (!allowed)
        stopWork();
}

void TerminalPageState::stopWork()
{
    // Answers already on their way no longer match the generation. Their finishLoad is skipped for
    // the same reason, so the busy flags have to be cleared here.
    ++m_loadGeneration;
    ++m_archiveGeneration;
    m_historySyncing = false;
    m_loading = false;
    m_refreshTimer.stop();
}

void TerminalPageState::close()
{
    // The destructor calls this too, so a page that was closed before passes through without
    // effect.
    if (m_closed)
        return;
    // Set first, because the other methods test it and a load that resumes later must find the
    // page closed.
    m_closed = true;
    ++m_loadGeneration;
    ++m_archiveGeneration;
    m_refreshTimer.stop();
    m_liveWindowTimer.stop();
    m_livePriceCloseTimer.stop();
    m_savePrefsTimer.stop();
    m_livePriceSubscription.reset();
    m_livePriceInstrument.clear();
    m_alertStatus = ChartAlertStatus();
    m_alerts.close();
    if (m_observing)
        disconnect(m_lifecycle);
    m_observing = false;
}

// --- Keys ---

QJsonValue TerminalPageState::workspaceRules()
{
    if (!m_store)
        return QJsonValue::Null;
    const QJsonValue rules = m_store->document(kWorkspace).value(u"rules");
    // A missing entry and an explicit null give the same value, so both lead to the same digest.
    return rules.isUndefined() ? QJsonValue(QJsonValue::Null) : rules;
}

QJsonObject TerminalPageState::calculationPrefs() const
{
    return dez::calculationPrefs(m_prefs);
}

QJsonObject TerminalPageState::chartCalculationInputs() const
{
    return dez::chartCalculationInputs(m_prefs);
}

QString TerminalPageState::displayCacheInputs()
{
    // The digest covers whatever changes the drawn result, theme and rules included; current
    // compares it to notice a change made while a request was running.
    return m_displayMemo.digest(m_instrument, m_timeframe, m_prefs, workspaceRules(), m_store && m_store->dark());
}

QString TerminalPageState::cacheKey()
{
    return terminalCacheKey(m_instrument, m_timeframe, displayCacheInputs());
}

std::optional<NativeChartIdentity> TerminalPageState::nativeIdentity()
{
    if (!m_store)
        return std::nullopt;
    return terminalNativeIdentity(*m_store, m_instrument, m_timeframe, m_replay.has_value(), m_brokerBindings);
}

std::optional<NativeChartIdentity> TerminalPageState::nativeBrokerIdentity()
{
    if (!m_store)
        return std::nullopt;
    return terminalBrokerIdentity(*m_store, m_instrument, m_timeframe, m_brokerBindings);
}

// --- Chart snapshots ---

bool TerminalPageState::sameIdentity(const Captured &captured) const
{
    // The session generation catches a new sign-in by the same owner on the same account.
    return !m_closed && m_store && m_store->owner() == captured.owner && m_store->accountId() == captured.accountId
        && m_store->chartSessionGeneration() == captured.session;
}

bool TerminalPageState::sameGeneration(const Captured &captured) const
{
    return sameIdentity(captured) && m_loadGeneration == captured.generation;
}

bool TerminalPageState::current(const Captured &captured)
{
    // The strictest of the three checks: the generation may still match although a preference or
    // the theme has changed since the request.
    return sameGeneration(captured) && displayCacheInputs() == captured.display;
}

void TerminalPageState::rememberChart(const QString &key, const QJsonObject &chart)
{
    auto held = std::find_if(m_chartCache.begin(), m_chartCache.end(), [&key](const auto &entry) { return entry.first == key; });
    // A held chart is replaced where it stands, so refreshing it does not make it newer in the
    // order of removal.
    if (held != m_chartCache.end())
        held->second = chart; // keeps its place
    else
        m_chartCache.append({key, chart});
    while (m_chartCache.size() > kCachedCharts) {
        // Charts leave from the front, oldest first, but the one just stored is passed over even
        // when it stands there.
        auto oldest = std::find_if(m_chartCache.begin(), m_chartCache.end(), [&key](const auto &entry) { return entry.first != key; });
        if (oldest == m_chartCache.end())
            break;
        m_chartCache.erase(oldest);
    }
}

void TerminalPageState::keepOnlyChart(const QString &key)
{
    m_chartCache.removeIf([&key](const auto &entry) { return entry.first != key; });
}

void TerminalPageState::resetAlerts()
{
    m_alertCursors.clear();
    // The new status starts with nothing watched or held, but keeps the watch mode until an answer
    // brings another.
    m_alertStatus = ChartAlertStatus(m_instrument, m_timeframe, {}, {}, m_alertStatus.watchMode());
    Q_EMIT alertStatusChanged();
}

void TerminalPageState::armRefresh(int ms)
{
    m_refreshTimer.start(std::max(0, ms));
}

void TerminalPageState::backOff()
{
    // The wait doubles with each failure, so kRefreshSeconds becomes two, then four times as long,
    // up to kLongestRefreshSeconds. A successful load sets it back.
    m_refreshSeconds = std::clamp(m_refreshSeconds * 2, kRefreshSeconds, kLongestRefreshSeconds);
}

void TerminalPageState::scheduleChartRefresh()
{
    m_refreshTimer.stop();
    if (!m_readsAllowed || !m_active || m_covered || !m_store || m_store->preview() || m_replay || m_closed)
        return;
    const QDateTime now = deviceNow();
    // An existing due time is kept, so calling this repeatedly does not push the refresh further
    // away.
    if (!m_nextRefreshAt)
        m_nextRefreshAt = now.addSecs(kRefreshSeconds);
    // A due time in the past gives 0 and refreshes at once; a far one, for instance after a clock
    // change, is cut to the longest wait.
    armRefresh(int(std::clamp<qint64>(now.msecsTo(*m_nextRefreshAt), 0, qint64(kLongestRefreshSeconds) * 1000)));
}

QCoro::Task<> TerminalPageState::load(TerminalLoadFlags flags)
{
    return runLoad(QPointer<TerminalPageState>(this), flags);
}

QCoro::Task<> TerminalPageState::probeAccess(QPointer<TerminalPageState> self, bool replaying)
{
    // Taken before the request, so that the answer can be tied to the replay that was running
    // then.
    const qint64 generation = self->m_loadGeneration;
    const std::optional<NativeChartIdentity> identity = self->nativeIdentity();
    int status = 0;
    if (!self->m_store->preview()) {
        try {
            co_await self->m_store->api()->get(kChartPath);
        } catch (const DezApiError &error) {
            status = error.status(); // only a refusal matters to the probe
        }
    }
    if (!self || self->m_closed || !self->m_store)
        co_return;
    // During a replay the answer counts only if the generation and the chart identity are
    // unchanged. While browsing history it counts regardless.
    const bool still = !replaying || (generation == self->m_loadGeneration && identity == self->nativeIdentity());
    if (!still)
        co_return;
    if (deniedStatus(status))
        self->denyChartAccess(status);
    // Armed after denyChartAccess, which stops this timer. A refusal also ends replay and
    // browsing, so the next run is a full load instead of a probe.
    if (self->m_active)
        self->armRefresh(kProbeSeconds * 1000);
}

QCoro::Task<> TerminalPageState::runLoad(QPointer<TerminalPageState> self, TerminalLoadFlags flags)
{
    if (!self || !self->m_store || self->m_setup || !self->m_readsAllowed)
        co_return;
    TerminalPageState *s = self.data();
    QPointer<DezStore> store = s->m_store;
    s->m_refreshTimer.stop();
    // An ordinary refresh waits for the history request and tries again in a second; a changed
    // chart does not wait.
    if (s->m_historyRequestActive && !flags.changed) {
        if (!s->m_closed && s->m_active)
            s->armRefresh(1000);
        co_return;
    }
    // A snapshot would disturb what is being looked at, so these modes only ask whether access
    // still holds.
    if (s->m_replay || (s->m_browsingHistory && !flags.changed)) {
        co_await probeAccess(self, s->m_replay.has_value());
        co_return;
    }
    if (s->m_closed || !s->m_active || s->m_covered)
        co_return;
    // An ordinary refresh gives way to a load in progress, while a changed chart goes on and
    // outdates that load through the new generation.
    if (!flags.changed && (s->m_loading || s->m_olderLoading))
        co_return;
    if (flags.changed && !flags.preserveAlertCursors)
        s->resetAlerts();

    ++s->m_loadGeneration;
    // Captured after the generation was raised, so that this load matches itself and every earlier
    // one fails the check.
    const Captured captured{store->owner(), store->accountId(), store->chartSessionGeneration(), s->m_loadGeneration,
                            s->displayCacheInputs()};
    const QString key = s->cacheKey();
    const QJsonObject inputs = s->chartCalculationInputs();
    // Copied because the page may move to another chart during the request, while the answer still
    // belongs to this one.
    const QString instrument = s->m_instrument;
    const QString timeframe = s->m_timeframe;
    const bool preview = store->preview();

    std::optional<TerminalViewSnapshot> snapshot;
    bool fresh = false;
    if (flags.changed && !flags.keepView) {
        snapshot = store->terminalViews().readSnapshot(captured.owner, captured.accountId, captured.display);
        if (flags.reuseFreshDisplay && snapshot) {
            const qint64 age = snapshot->savedAt.msecsTo(deviceNow());
            // A view saved 4000 ms ago is fresh, one of 10000 ms is not. A negative age, from a
            // clock set back, does not count as fresh either.
            fresh = age >= 0 && age < kFreshDisplayMs;
        }
    }
    s->m_loading = !fresh;
    if (fresh)
        s->m_frameSwitching = false;
    s->m_error.reset();
    if (flags.changed && !flags.keepView) {
        // Raised so that an archive step for the previous chart can no longer match.
        ++s->m_archiveGeneration;
        s->m_historySyncing = false;
        s->m_historyStopped = false;
        s->m_browsingHistory = false;
        // Another market's download starts afresh, not after the old one's pause.
        s->m_historyRetryAt.reset();
        s->m_historyFailures = 0;
        s->m_olderExhausted = false;
        s->m_archive.reset();
        s->m_archiveKey.clear();
        s->keepOnlyChart(key);
        // The old snapshot says nothing about the new chart, so it is not live until the server
        // has answered.
        s->m_snapshotLive = false;
        s->m_liveWindowTimer.stop();
        s->replaceChart(snapshot ? snapshot->view : QJsonObject());
        s->m_showingCachedView = snapshot.has_value();
        // Without a stored view there is no chart, so no calculation inputs are recorded as
        // belonging to one.
        s->m_chartInputs = snapshot ? inputs : QJsonObject();
        if (snapshot)
            s->rememberChart(key, snapshot->view);
        s->m_rightOffset = 0;
        s->m_priceRange.reset();
        s->m_crosshair.reset();
        s->m_crosshairValue.reset();
    }
    s->redraw();
    if (fresh) {
        // Due when the view stops being fresh: saved 4 seconds ago, it is refreshed in 6 seconds
        // without a request now.
        s->m_nextRefreshAt = snapshot->savedAt.addMSecs(kFreshDisplayMs);
        s->scheduleChartRefresh();
        co_return;
    }

    std::optional<DezApiError> failure;
    try {
        QJsonObject answer;
        if (preview) {
            answer = sampleChart(timeframe);
        } else {
            QJsonObject body = s->calculationPrefs();
            body.insert(QStringLiteral("instrument"), instrument);
            body.insert(QStringLiteral("timeframe"), timeframe);
            const QJsonValue rules = s->workspaceRules();
            body.insert(QStringLiteral("rules"), rules.isArray() ? rules : QJsonValue(QJsonArray()));
            QJsonObject cursors;
            for (auto it = s->m_alertCursors.constBegin(); it != s->m_alertCursors.constEnd(); ++it)
                cursors.insert(it.key(), it.value());
            body.insert(QStringLiteral("cursors"), cursors);
            body.insert(QStringLiteral("theme"), store->dark() ? QStringLiteral("dark") : QStringLiteral("light"));
            answer = co_await store->api()->post(kChartPath, std::move(body));
            // The page may have been destroyed during the request, so the raw pointer is taken
            // again only after this check.
            if (!self)
                co_return;
        }
        s = self.data();
        // An outdated answer is dropped without an error. finishLoad still runs and ends the
        // loading state if only the display inputs have changed.
        if (s->current(captured)) {
            QList<Bar> answerBars = chartBars(answer);
            // Caught below like a failed request, so an answer without bars leaves the shown chart
            // alone and slows the refresh.
            if (answerBars.isEmpty())
                throw DezApiError(kNoBars);
            store->terminalViews().remember(captured.owner, captured.accountId, captured.display, answer);
            auto held = std::find_if(s->m_chartCache.cbegin(), s->m_chartCache.cend(),
                                     [&key](const auto &entry) { return entry.first == key; });
            const bool heldBefore = held != s->m_chartCache.cend();
            // Merging keeps the older candles already held for this chart, which the new answer
            // need not contain.
            const QJsonObject merged = heldBefore ? mergeChartHistory(held->second, answer) : answer;
            QList<Bar> mergedBars = heldBefore ? chartBars(merged) : std::move(answerBars);
            int newCandles = 0;
            // Counted before replaceChart, while the shown candles are still the old ones. With a
            // last time of 600, merged times 300, 600, 900 and 1200 give 2 new candles.
            if (const QList<Bar> &shown = s->chartCandles(); !shown.isEmpty()) {
                const double last = shown.last().time;
                for (const Bar &bar : std::as_const(mergedBars))
                    newCandles += bar.time > last ? 1 : 0;
            }
            s->rememberChart(key, merged);
            if (!preview) {
                QJsonObject quote = object(answer.value(u"quote"));
                quote.insert(QStringLiteral("type"), QStringLiteral("price"));
                const QString liveKey = instrument + u':' + timeframe;
                // Uses the same key format as withLivePrice, which would otherwise see a different
                // key and clear the tick added here.
                if (s->m_liveBarsKey != liveKey) {
                    s->m_liveBarsKey = liveKey;
                    s->m_livePrice.clear();
                }
                if (const std::optional<ChartPriceTick> tick = ChartPriceTick::read(quote, instrument))
                    s->m_livePrice.add(*tick);
                else
                    s->m_livePrice.rest();
            }
            // The parsed bars are moved in with the chart, so mergedBars must not be read after
            // this line.
            s->replaceChart(merged, std::move(mergedBars));
            if (!preview) {
                s->m_snapshotLive = true;
                // Every successful snapshot starts the window again, which keeps the live price
                // wanted from one refresh to the next.
                s->m_liveWindowTimer.start(kLiveWindowMs);
                s->m_chartAccessDenied = false;
            }
            s->m_showingCachedView = false;
            s->m_chartInputs = inputs;
            // Keeps a scrolled chart on the same candles: an offset of 12 becomes 14 when two
            // arrive. At 0 the view follows the newest candle.
            if (s->m_rightOffset > 0)
                s->m_rightOffset += newCandles;
            s->redraw();
            s->m_refreshSeconds = kRefreshSeconds;
            // Reads the alerts against the cursors, which hold what earlier answers have already
            // reported.
            const ChartAlertReading reading =
                readChartAlerts(answer.value(u"alerts").toArray(), s->m_alertCursors, instrument, deviceNowMillis());
            s->m_alertStatus = ChartAlertStatus(instrument, timeframe, reading.watching, reading.holds,
                                                chartAlertWatchMode(answer.value(u"alertWatch")));
            Q_EMIT s->alertStatusChanged();
            s->m_alerts.announceHeldAlerts(s->m_alertStatus);
            if (const std::optional<double> revision = number(answer.value(u"drawingsRevision")))
                s->m_drawingsRevision = qint64(*revision);
            if (!reading.events.isEmpty())
                s->m_alerts.announceAlerts(reading.events);
            if (!preview) {
                // The loading flag stays set during this wait, so ordinary refreshes are turned
                // away until the archive step is done.
                co_await s->prepareArchive(answer);
                if (!self)
                    co_return;
            }
        }
    } catch (const DezApiError &error) {
        // Copied out because C++ does not allow co_await inside a catch handler, and failLoad has
        // to wait.
        failure = error;
    }
    if (!self)
        co_return;
    if (failure)
        co_await failLoad(self, captured, flags, *failure);
    if (self)
        self->finishLoad(captured);
}

QCoro::Task<> TerminalPageState::failLoad(QPointer<TerminalPageState> self, Captured captured, TerminalLoadFlags flags,
                                          DezApiError failure)
{
    TerminalPageState *s = self.data();
    if (deniedStatus(failure.status())) {
        // Tests the identity, not the generation: a refusal concerns the account, so it holds even
        // if a newer load has started.
        if (!s->sameIdentity(captured))
            co_return;
        s->denyChartAccess(failure.status());
        if (failure.status() == 401) {
            // Clearing the session may destroy the page, so the store is held by a pointer of its
            // own.
            QPointer<DezStore> store = s->m_store;
            try {
                co_await store->clearSession();
            } catch (const std::exception &) {
                // A session vault that could not be cleared: the store has forgotten the sign-in
                // all the same, which is what the page waits for.
            }
            if (!self)
                co_return;
        }
        // Checked again because the sign-in may have changed during the wait, and the error must
        // not land on another account's page.
        if (!s->sameIdentity(captured))
            co_return;
        s->m_error = failure.message();
        s->backOff();
        // denyChartAccess has raised the generation, so finishLoad will skip this load and the
        // next attempt must be planned here.
        s->m_nextRefreshAt = deviceNow().addSecs(s->m_refreshSeconds);
        s->redraw();
        s->scheduleChartRefresh();
        co_return;
    }
    if (!s->current(captured))
        co_return;
    // Cleared so that the next request starts without cursors, unless the caller asked to keep
    // them.
    if (!flags.preserveAlertCursors)
        s->m_alertCursors.clear();
    s->m_error = failure.message();
    // Only lengthens the wait; finishLoad, which runs next, schedules the refresh with it.
    s->backOff();
    s->redraw();
}

void TerminalPageState::finishLoad(const Captured &captured)
{
    // A newer load owns the loading flag and the timer by now, so an outdated one must leave both
    // alone.
    if (!sameGeneration(captured))
        return;
    m_loading = false;
    m_frameSwitching = false;
    redraw();
    if (m_readsAllowed && m_active && !m_covered && m_store && !m_store->preview()) {
        // Counted from the end of the load, so a slow request does not eat into the pause before
        // the next one.
        m_nextRefreshAt = deviceNow().addSecs(m_refreshSeconds);
        scheduleChartRefresh();
    }
}

void TerminalPageState::denyChartAccess(int status)
{
    if (m_closed)
        return;
    // Outdates every load in flight, so a late answer cannot bring the refused chart back.
    ++m_loadGeneration;
    m_refreshTimer.stop();
    m_alertCursors.clear();
    ++m_archiveGeneration;
    m_historySyncing = false;
    m_historyStopped = true;
    // The downloaded history is not the member's to replay or browse while the chart is refused.
    m_archive.reset();
    m_archiveKey.clear();
    // Stored views go as well; otherwise the next chart change would show one of them in spite of
    // the refusal.
    if (m_store)
        m_store->terminalViews().clear();
    m_chartAccessDenied = true;
    m_replay.reset();
    m_loading = false;
    m_frameSwitching = false;
    replaceChart(QJsonObject());
    m_showingCachedView = false;
    m_chartInputs = QJsonObject();
    // Forgets the old due time, so a later schedule starts from a full interval or from a time set
    // by the caller.
    m_nextRefreshAt.reset();
    m_chartCache.clear();
    m_browsingHistory = false;
    // A payment status gets the membership text, other refusals the plain one. failLoad afterwards
    // puts the server's message in its place, so this text stays only after a probe.
    m_error = status == 402 ? freeWithReferralText(QStringLiteral("Terminal")) : kNeedsAccess;
    redraw();
}

void TerminalPageState::setOpenPositions(QList<QJsonObject> positions)
{
    // The same list again causes no redraw, so callers may pass it on every update.
    if (m_closed || positions == m_openPositions)
        return;
    m_openPositions = std::move(positions);
    redraw();
}

void TerminalPageState::setPositionHistory(QList<QJsonObject> history)
{
    if (m_closed || history == m_positionHistory)
        return;
    m_positionHistory = std::move(history);
    redraw();
}

void TerminalPageState::setManual(QJsonObject manual)
{
    if (m_closed)
        return;
    // Changes the page's own copy and draws it; this call does not start the save timer.
    m_prefs.insert(QStringLiteral("manual"), manual);
    redraw();
}

} // namespace dez
