/*
 * Runs a back-test for one strategy and keeps what the page shows in step with the store. open()
 * loads the rules document, lays the saved view over the defaults and then looks for a cached
 * report; _run() sends the merged request and replaces the result when it arrives. The setters
 * change a field, emit changed() and, where the field belongs to the saved view, store that view.
 * Waiting coroutines share the disposed flag and the run generation, and test them after resuming
 * to decide whether their outcome still counts.
 */
#include "kelvaro_workspace/core/research/research_page_state.h"

#include "kelvaro_workspace/core/base/abort_trigger.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_report.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/store/research_cache.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace dez {

const QString ResearchPageState::kSampleRefused = QStringLiteral("Sign in to run research with provider history.");
const QString ResearchPageState::kCancelled = QStringLiteral("Research cancelled. No partial result was saved.");
const QString ResearchPageState::kNotSaved = QStringLiteral("Results are available, but could not be saved on this device.");
const QString ResearchPageState::kRestored =
    QStringLiteral("Saved report restored on this device. Run again for updated market data.");
const QString ResearchPageState::kNotRestored = QStringLiteral("Saved report could not be restored. You can run research again.");
const QString ResearchPageState::kRulesConflict = QStringLiteral(
    "Your rules changed in another session. The latest rules are loaded; open the editor again to change them.");
const QString ResearchPageState::kAdvancedRulesOff =
    QStringLiteral("This server has not enabled advanced rules yet. Your draft stays open; no strategy was changed.");
const QString ResearchPageState::kSignInChanged = QStringLiteral("Your sign-in changed. Reopen the workspace.");

namespace {

const QString kPreferences = QStringLiteral("preferences");
// A fault that is no failure of ours has no sentence of its own to show.
const QString kRunFault = QStringLiteral("Research did not complete. Please try again.");

// Reads a plain ISO day or a full date and time and gives none for anything else. "2024-03-01" and
// "2024-03-01T00:00:00.000" both give 1 March, while "2024-03-01 soon" gives none although its
// first ten characters are a date.
std::optional<QDate> parsedDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (text.size() > 10) {
        // A date and time: only a whole readable text counts.
        QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(text, Qt::ISODate);
        date = at.isValid() ? at.date() : QDate();
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

} // namespace

ResearchPageState::ResearchPageState(DezStore *store, QString companyStrategy, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_companyStrategy(std::move(companyStrategy))
{
    m_inputs.instrument = QStringLiteral("XAU_USD");
    m_inputs.timeframe = QStringLiteral("M5");
    // The default period must be set before open(), which falls back on it when the saved view has
    // no readable dates.
    initState();
}

ResearchPageState::~ResearchPageState()
{
    // Does nothing when dispose() was called before, so the view is not saved a second time.
    dispose();
}

bool ResearchPageState::darevid() const
{
    return m_companyStrategy == kDarevidStrategyId;
}

QString ResearchPageState::strategyKey() const
{
    return darevid() ? QStringLiteral("darevidStrategy") : QStringLiteral("strategy");
}

QString ResearchPageState::reportMarket() const
{
    // The suffix keeps the two strategies' cached reports apart on one market: "EUR_USD" and
    // "EUR_USD:" followed by the strategy id.
    return darevid() ? m_inputs.instrument + u':' + kDarevidStrategyId : m_inputs.instrument;
}

QJsonObject ResearchPageState::savedView() const
{
    // The Darevid view is nested inside the other strategy's view object, not stored beside it;
    // _saveView() writes the same shape.
    const QJsonObject research = m_store ? m_store->researchView() : QJsonObject();
    return darevid() ? object(research.value(QStringLiteral("darevidView"))) : research;
}

QString ResearchPageState::strategyName() const
{
    return researchStrategyName(m_companyStrategy);
}

QJsonObject ResearchPageState::mergedSettings(const QString &key) const
{
    if (!m_store)
        return QJsonObject();
    QJsonObject merged = object(m_store->presentationConfig().value(key));
    const QJsonObject own = object(m_store->document(kPreferences).value(key));
    // The overlay is one level deep: configured balance 10000 and rr 2 under a member's rr 2.5
    // give balance 10000 and rr 2.5, but a nested object or list is replaced whole.
    for (auto it = own.constBegin(); it != own.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

QJsonObject ResearchPageState::request() const
{
    // Starts from the whole rules document, so entries this class does not know travel with the
    // run. The inserts below must come after it, as they replace the document's own market,
    // timeframe and strategy.
    QJsonObject body = m_store ? m_store->document(kPreferences) : QJsonObject();
    body.insert(QStringLiteral("companyStrategy"), m_companyStrategy);
    // The merged settings go under "strategy" for both strategies; restoredInputsDiffer() relies
    // on that when it reads a saved request.
    body.insert(QStringLiteral("strategy"), mergedSettings(strategyKey()));
    body.insert(QStringLiteral("instrument"), m_inputs.instrument);
    body.insert(QStringLiteral("timeframe"), m_inputs.timeframe);
    body.insert(QStringLiteral("start"), researchDay(m_inputs.start));
    body.insert(QStringLiteral("end"), researchDay(m_inputs.end));
    return body;
}

QJsonObject ResearchPageState::report() const
{
    return m_result ? object(m_result->value(QStringLiteral("report"))) : QJsonObject();
}

void ResearchPageState::initState()
{
    const QDate today = researchToday();
    m_inputs.end = today;
    // On 16 December 2026 the period runs from 16 December 2025 to that day.
    m_inputs.start = researchMonthsAgo(today, 12);
}

QCoro::Task<> ResearchPageState::open()
{
    // The page and the store can each be destroyed during a wait, so both are watched by guarded
    // pointers and self is tested before a member is touched.
    QPointer<ResearchPageState> self(this);
    QPointer<DezStore> store = m_store;
    if (!store)
        co_return;
    auto loading = store->loadDocument(kPreferences);
    co_await std::move(loading);
    if (!self || !self->shown() || !store)
        co_return;
    m_inputs.preferences = store->document(kPreferences);
    const QJsonObject v = savedView();
    // The saved view comes first, then the rules document, then the built-in default; the
    // timeframe follows the same order.
    m_inputs.instrument = textValue(v.value(QStringLiteral("instrument")),
                                    textValue(m_inputs.preferences.value(QStringLiteral("instrument")), QStringLiteral("XAU_USD")));
    m_inputs.timeframe = textValue(v.value(QStringLiteral("timeframe")),
                                   textValue(m_inputs.preferences.value(QStringLiteral("timeframe")), QStringLiteral("M5")));
    // An unreadable or missing date keeps the default from initState().
    m_inputs.start = parsedDate(v.value(QStringLiteral("start"))).value_or(m_inputs.start);
    m_inputs.end = parsedDate(v.value(QStringLiteral("end"))).value_or(m_inputs.end);
    const std::optional<double> section = number(v.value(QStringLiteral("section")));
    // The fraction is cut off before clamping to the four sections: 1.9 gives 1, -2.5 gives 0 and
    // 7 gives 3.
    m_section = section ? int(std::clamp(std::trunc(*section), 0.0, 3.0)) : 0;
    m_tradeFilter = textValue(v.value(QStringLiteral("filter")), QStringLiteral("All"));
    m_calendarMonth = parsedDate(v.value(QStringLiteral("calendarMonth")));
    // Shows the chosen inputs now, since the cache read below is another wait.
    notify();
    // Without loaded rules a restored report could not be compared with the member's settings, so
    // none is looked for.
    if (store->resource(QStringLiteral("doc:preferences"))->error())
        co_return;
    auto restoring = _restoreReport();
    co_await std::move(restoring);
}

QCoro::Task<> ResearchPageState::_run()
{
    QPointer<DezStore> store = m_store;
    if (!store || m_disposed)
        co_return;
    if (store->preview()) {
        m_error = kSampleRefused;
        notify();
        co_return;
    }
    // Raising the generation makes current() false for a run still waiting, so its late progress
    // or result is ignored.
    const qint64 g = ++m_runGeneration;
    // Remembered because the member may sign out or change while the server computes.
    const QString owner = store->owner();
    // The coroutine holds its own share of the trigger, so the guarded pointer handed to the
    // request stays valid even after the page is destroyed.
    const auto cancel = std::make_shared<AbortTrigger>();
    m_cancelSignal = cancel;
    m_running = true;
    m_error.reset();
    m_progress = QJsonObject();
    notify();

    QPointer<ResearchPageState> self(this);
    // Body, market and timeframe are taken once, before the wait. The cache then stores the result
    // under the inputs that produced it, even if the member edits them meanwhile.
    const QJsonObject body = request();
    const QString market = reportMarket();
    const QString frame = m_inputs.timeframe;
    // self is tested first, because the other two tests read members of the page.
    const auto current = [self, g] { return self && self->shown() && self->m_runGeneration == g; };
    std::optional<QString> failure;
    try {
        auto onProgress = [self, current](const QJsonObject &line) {
            if (!current())
                return;
            self->m_progress = line;
            self->notify();
        };
        const auto reals = std::make_shared<JsonNumberTokens>();
        auto researching = store->api()->research(body, std::move(onProgress), QPointer<AbortTrigger>(cancel.get()), reals);
        const QJsonObject result = co_await std::move(researching);
        // A result for a member who has left is dropped without an error; the end of the run still
        // clears the running flag.
        if (current() && store && store->signedIn() && store->owner() == owner) {
            self->m_result = result;
            // Replaced together with the result, since the tokens are places in that very
            // document.
            self->m_resultReals = *reals;
            ++self->m_resultSerial;
            self->m_inputsChanged = false;
            self->m_notice.reset();
            self->m_tradePage = 0;
            self->m_calendarMonth = firstOfMonth(self->m_inputs.start);
            self->notify();
            // Must follow the new calendar month, so that the month is stored with the view.
            self->_saveView();
            bool kept = true;
            // A separate try keeps a failed device write from reaching the outer handlers, which
            // would report the whole run as failed.
            try {
                auto saving = store->saveResearch(market, frame, body, result, *reals);
                co_await std::move(saving);
            } catch (const std::exception &) {
                kept = false; // the report stays on screen; only the device copy is missing
            }
            // The write was another wait, so the page is tested again before the notice is set.
            if (!kept && self && self->shown()) {
                self->m_notice = kNotSaved;
                self->notify();
            }
        }
    } catch (const Failure &known) {
        failure = known.sentence();
    } catch (const std::exception &) {
        failure = kRunFault;
    }
    // After _cancel() the generation has moved on, so the failure caused by the abort cannot
    // replace the cancel sentence.
    if (failure && current()) {
        self->m_error = failure;
        self->notify();
    }
    // Needs only the coroutine's own share, so it also works when the page is gone.
    cancel->trigger();
    // Only the newest run may clear the flag; an older one ending late would otherwise show a
    // newer run as finished.
    if (current()) {
        self->m_running = false;
        self->notify();
    }
}

void ResearchPageState::_cancel()
{
    // Raised before the trigger fires, so whatever the abort wakes already finds itself out of
    // date. The earlier result is left in place.
    ++m_runGeneration;
    // Null until the first run has started.
    if (m_cancelSignal)
        m_cancelSignal->trigger();
    m_running = false;
    m_progress = QJsonObject();
    m_error = kCancelled;
    notify();
}

void ResearchPageState::_changed(const std::function<void(ResearchInputs &)> &update)
{
    if (m_disposed)
        return;
    update(m_inputs);
    // Any change marks a shown result as belonging to other inputs, even if the values end up
    // equal; without a result there is nothing to mark.
    m_inputsChanged = m_result.has_value();
    m_error.reset();
    m_tradePage = 0;
    notify();
    // Comes after the update, because view() reads the new inputs.
    _saveView();
}

void ResearchPageState::setSection(int section)
{
    if (m_disposed)
        return;
    m_section = std::clamp(section, 0, 3);
    notify();
    _saveView();
}

QJsonObject ResearchPageState::view() const
{
    // The rules and the trade page are not part of the view. The month is written as a date with
    // midnight, "2025-12-01T00:00:00.000", which parsedDate() reads back; no month is written as
    // null.
    return QJsonObject{
        {QStringLiteral("instrument"), m_inputs.instrument},
        {QStringLiteral("timeframe"), m_inputs.timeframe},
        {QStringLiteral("start"), researchDay(m_inputs.start)},
        {QStringLiteral("end"), researchDay(m_inputs.end)},
        {QStringLiteral("section"), m_section},
        {QStringLiteral("filter"), m_tradeFilter},
        {QStringLiteral("calendarMonth"),
         m_calendarMonth ? QJsonValue(researchDay(*m_calendarMonth) + QStringLiteral("T00:00:00.000")) : QJsonValue()},
    };
}

void ResearchPageState::_saveView()
{
    if (!m_store || m_disposed)
        return;
    // Read afresh at each save so that the other strategy's stored view is carried over, not
    // replaced.
    const QJsonObject research = m_store->researchView();
    QJsonObject saved;
    if (darevid()) {
        saved = research;
        saved.insert(QStringLiteral("darevidView"), view());
    } else {
        saved = view();
        const QJsonValue other = research.value(QStringLiteral("darevidView"));
        // The outer view is rebuilt from nothing, so the nested Darevid view has to be copied in
        // or it would be lost.
        if (!other.isUndefined() && !other.isNull())
            saved.insert(QStringLiteral("darevidView"), other);
    }
    m_store->saveResearchView(saved);
}

QCoro::Task<> ResearchPageState::_restoreReport()
{
    QPointer<DezStore> store = m_store;
    if (!store || !store->signedIn())
        co_return;
    QPointer<ResearchPageState> self(this);
    // Compared again after the read: a report for a market or timeframe the member has left
    // meanwhile must not appear.
    const QString instrument = m_inputs.instrument;
    const QString frame = m_inputs.timeframe;
    const QString owner = store->owner();
    std::optional<QJsonObject> saved;
    const auto reals = std::make_shared<JsonNumberTokens>();
    bool failed = false;
    try {
        auto reading = store->researchCache()->read(owner, reportMarket(), frame, reals);
        saved = co_await std::move(reading);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self || !self->shown())
        co_return;
    // A cache that cannot be read is told to the member, while a report that was simply never
    // saved passes silently below.
    if (failed) {
        m_notice = kNotRestored;
        notify();
        co_return;
    }
    if (!saved || !store || store->owner() != owner || m_inputs.instrument != instrument || m_inputs.timeframe != frame)
        co_return;
    m_result = object(saved->value(QStringLiteral("result")));
    m_resultReals = *reals;
    ++m_resultSerial;
    m_inputsChanged = restoredInputsDiffer(object(saved->value(QStringLiteral("inputs"))));
    m_notice = kRestored;
    notify();
}

bool ResearchPageState::restoredInputsDiffer(const QJsonObject &inputs) const
{
    // Both sides are texts from researchDay(), as request() wrote them, so equal days compare
    // equal.
    if (inputs.value(u"start") != QJsonValue(researchDay(m_inputs.start)) || inputs.value(u"end") != QJsonValue(researchDay(m_inputs.end)))
        return true;
    // Only the Darevid run's target and partial closes are compared besides the dates; the rest of
    // the document changes for reasons that do not shape the run (a chart toggle, the other
    // strategy's entry).
    if (!darevid())
        return false;
    // The saved request holds the merged settings here, so the present settings are merged the
    // same way before comparing. With configured rr 3 and the member's 2.5, a saved 2.5 counts as
    // unchanged.
    const QJsonObject saved = object(inputs.value(u"strategy"));
    QJsonObject now = object(m_store ? m_store->presentationConfig().value(u"darevidStrategy") : QJsonValue());
    const QJsonObject own = object(m_inputs.preferences.value(u"darevidStrategy"));
    for (auto it = own.constBegin(); it != own.constEnd(); ++it)
        now.insert(it.key(), it.value());
    return !sameJson(saved.value(u"rr"), now.value(u"rr")) || !sameJson(saved.value(u"partialEnabled"), now.value(u"partialEnabled"))
           || stableJson(saved.value(u"partialLevels")) != stableJson(now.value(u"partialLevels"));
}

void ResearchPageState::dispose()
{
    if (m_disposed)
        return;
    // Must run before the flag is set, because _saveView() does nothing on a disposed page.
    _saveView();
    m_disposed = true;
    // Ends the claim of a waiting run before the abort wakes it.
    ++m_runGeneration;
    if (m_cancelSignal)
        m_cancelSignal->trigger();
}

void ResearchPageState::setTradeFilter(const QString &filter)
{
    if (m_disposed)
        return;
    m_tradeFilter = filter;
    // Another filter gives another list, so paging starts again at its first page.
    m_tradePage = 0;
    notify();
    _saveView();
}

void ResearchPageState::setTradePage(int page)
{
    if (m_disposed)
        return;
    m_tradePage = std::max(0, page);
    notify();
}

void ResearchPageState::setCalendarMonth(const QDate &month)
{
    if (m_disposed)
        return;
    // The month buttons do not save the view; the next save takes the month along.
    m_calendarMonth = firstOfMonth(month);
    notify();
}

void ResearchPageState::setOpeningTrade(std::optional<QJsonObject> trade)
{
    if (m_disposed)
        return;
    m_openingTrade = std::move(trade);
    notify();
}

void ResearchPageState::setError(std::optional<QString> sentence)
{
    if (m_disposed)
        return;
    m_error = std::move(sentence);
    notify();
}

// Gives 0 also when the loaded document has no numeric revision.
qint64 ResearchPageState::preferencesRevision() const
{
    if (!m_store)
        return 0;
    const std::optional<QJsonObject> &data = m_store->resource(QStringLiteral("doc:preferences"))->data();
    const std::optional<double> revision = data ? number(data->value(QStringLiteral("revision"))) : std::nullopt;
    return revision ? qint64(std::trunc(*revision)) : 0;
}

QCoro::Task<> ResearchPageState::saveRuleEntry(QString key, QJsonObject entry, qint64 revision)
{
    QPointer<ResearchPageState> self(this);
    QPointer<DezStore> store = m_store;
    if (!store || m_disposed)
        co_return;
    // Works on a copy of the whole document, so the other entries are sent back unchanged.
    QJsonObject doc = store->document(kPreferences);
    doc.insert(key, entry);
    std::optional<QString> failure;
    // Kept for after the handler, as C++ allows no co_await inside a catch block.
    bool conflict = false;
    try {
        // Sent against the revision the editor opened on, so a save of another session is not
        // overwritten unseen.
        auto saving = store->saveDocument(kPreferences, doc, revision);
        co_await std::move(saving);
    } catch (const DezApiError &error) {
        conflict = error.status() == 409;
        failure = conflict ? kRulesConflict : error.sentence();
    } catch (const Failure &other) {
        failure = other.sentence();
    }
    // Asks only for the store, so the rules are refreshed even if the page was closed during the
    // save.
    if (conflict && store) {
        auto reloading = store->loadDocument(kPreferences, true);
        co_await std::move(reloading); // a failed load ends in the resource's error
    }
    if (!self || !self->shown() || !store)
        co_return;
    if (failure) {
        m_error = failure;
        // The page takes the newer rules too; otherwise request() and the page's own copy would
        // differ.
        if (conflict)
            m_inputs.preferences = store->document(kPreferences);
        notify();
        co_return;
    }
    const QJsonObject saved = store->document(kPreferences);
    // Goes through _changed() so that a shown result is marked as made under other rules.
    _changed([saved](ResearchInputs &inputs) { inputs.preferences = saved; });
}

QCoro::Task<> ResearchPageState::saveAdvancedRules(QJsonObject doc, qint64 revision, QString owner, QJsonObject strategy,
                                                   QJsonObject rules)
{
    QPointer<ResearchPageState> self(this);
    QPointer<DezStore> store = m_store;
    if (!store)
        throw DezApiError(kSignInChanged, 0);
    if (!store->preview()) {
        auto asking = store->api()->get(QStringLiteral("/api/mobile/chart"));
        const QJsonObject chart = co_await std::move(asking);
        // Exactly version 1 passes: a missing or non-numeric field gives an empty optional, which
        // is unequal to 1 and refuses the save.
        if (number(chart.value(QStringLiteral("advancedRulesVersion"))) != std::optional<double>(1))
            throw DezApiError(kAdvancedRulesOff, 0);
    }
    // Checked after the question to the server, since the sign-in may have changed during that
    // wait; the page must also still exist, as its inputs are read next.
    if (!self || !store || store->owner() != owner)
        throw DezApiError(kSignInChanged, 0);
    doc.insert(QStringLiteral("timeframe"), m_inputs.timeframe);
    doc.insert(QStringLiteral("instrument"), m_inputs.instrument);
    strategy.insert(QStringLiteral("advancedRules"), rules);
    doc.insert(QStringLiteral("strategy"), strategy);
    // Holds the error until the rules are reloaded, which cannot be awaited inside the handler.
    std::optional<DezApiError> conflict;
    try {
        auto saving = store->saveDocument(kPreferences, doc, revision);
        co_await std::move(saving);
    } catch (const DezApiError &error) {
        if (error.status() != 409)
            throw;
        conflict = error;
    }
    if (conflict) {
        // The editor keeps the draft; the store takes the newer rules for the next try.
        if (store) {
            auto reloading = store->loadDocument(kPreferences, true);
            co_await std::move(reloading);
        }
        // Thrown after the reload, so by the time the editor shows the conflict the store has
        // already tried to fetch the newer rules.
        throw *conflict;
    }
}

QString ResearchPageState::_price(const QJsonValue &value) const
{
    return researchPrice(value, m_inputs.instrument);
}

void ResearchPageState::notify()
{
    // The one gate for the signal: after dispose() no listener is called, whichever path gets
    // here.
    if (!m_disposed)
        Q_EMIT changed();
}

} // namespace dez

#include "moc_research_page_state.cpp"
