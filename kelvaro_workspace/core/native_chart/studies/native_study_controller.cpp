/*
 * Keeps the studies of a chart and recalculates them when their settings or the bars change.
 * add(), update() and setData() lead to loadStep(), which stores a loading placeholder, awaits the
 * cache and then stores a result or an error. The data sits in a State held by shared_ptr, so a
 * calculation can outlive the controller. Instances are replaced as a whole, and the generation
 * counter and the placeholder's address show whether a late answer is still wanted. setData() must
 * supply a revision before a study can be calculated.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_controller.h"

#include "kelvaro_workspace/core/base/detached.h"

namespace dez::chart {

namespace {

NativeNumericInputs numericInputsOf(const NativeStudyConfiguration &configuration)
{
    NativeNumericInputs out;
    for (const auto &[key, value] : configuration.numericInputs())
        out.insert(key, value);
    return out;
}

NativeStudyOptions optionsOf(const NativeStudyConfiguration &configuration)
{
    NativeStudyOptions out;
    for (const auto &[key, value] : configuration.options())
        out.insert(key, value);
    return out;
}

} // namespace

const QString NativeChartStudyController::kNotUnique =
    QStringLiteral("Study identity must be unique; at most ten studies");
const QString NativeChartStudyController::kRemoved = QStringLiteral("Study was removed before apply");
const QString NativeChartStudyController::kNotReady = QStringLiteral("Chart data is not ready");
const QString NativeChartStudyController::kOverBudget =
    QStringLiteral("This study exceeds the chart display budget. Remove a study or reduce history.");
const QString NativeChartStudyController::kUnavailable =
    QStringLiteral("Indicator calculation unavailable. Review inputs and retry.");

// A result that carries no flag falls through to the hint, then to the definition; a study without
// a definition ends at false.
bool NativeStudyInstance::overlay() const
{
    if (result && result->overlay())
        return *result->overlay();
    if (overlayHint)
        return *overlayHint;
    if (const NativeStudyDefinition *definition = configuration.definition())
        return definition->overlay;
    return false;
}

// An empty pointer means that no study has this id.
NativeChartStudyController::Held NativeChartStudyController::State::find(const QString &id) const
{
    for (const auto &[key, instance] : studies) {
        if (key == id)
            return instance;
    }
    return {};
}

void NativeChartStudyController::State::store(Held instance)
{
    // The reference stays valid after the move below, because moving the shared_ptr leaves the
    // instance itself where it is.
    const QString &id = instance->configuration.id();
    for (auto &[key, held] : studies) {
        if (key == id) {
            held = std::move(instance);
            return;
        }
    }
    studies.emplace_back(id, std::move(instance));
}

void NativeChartStudyController::State::changed() const
{
    if (!disposed && onChanged)
        onChanged();
}

NativeChartStudyController::NativeChartStudyController(NativeChartIdentity identity,
                                                       std::function<void()> onChanged,
                                                       NativeStudyCalculator calculator,
                                                       NativeCalculationQueue *queue)
    : m_state(std::make_shared<State>(std::move(identity), std::move(onChanged), std::move(calculator), queue))
{
}

NativeChartStudyController::~NativeChartStudyController()
{
    dispose(); // calculations still under way hold the state and find it disposed
}

QList<NativeStudyInstance> NativeChartStudyController::entries() const
{
    QList<NativeStudyInstance> out;
    for (const auto &[id, instance] : m_state->studies)
        out.append(*instance);
    return out;
}

// A plain function, not a coroutine, so the check throws to the caller at once and not through the
// task.
QCoro::Task<> NativeChartStudyController::add(const NativeStudyConfiguration &configuration)
{
    if (m_state->disposed || m_state->find(configuration.id())
        || int(m_state->studies.size()) >= kMostStudies)
        throw StateError(kNotUnique);
    return loadStep(m_state, configuration, false, false);
}

QCoro::Task<> NativeChartStudyController::update(const NativeStudyConfiguration &configuration)
{
    // After dispose() the list is empty, so an update then ends in kRemoved too.
    const Held existing = m_state->find(configuration.id());
    if (!existing)
        throw StateError(kRemoved);
    // A new colour leaves the key equal and can reuse the result; changing length from 9 to 21
    // does not.
    const bool sameKey = existing->configuration.calculationKey() == configuration.calculationKey();
    return loadStep(m_state, configuration, sameKey, false);
}

// A calculation still under way no longer finds its placeholder and drops its answer. An unknown
// id causes no notification.
void NativeChartStudyController::remove(const QString &id)
{
    auto &studies = m_state->studies;
    for (auto it = studies.begin(); it != studies.end(); ++it) {
        if (it->first == id) {
            studies.erase(it);
            m_state->changed();
            return;
        }
    }
}

void NativeChartStudyController::setData(std::vector<Bar> bars, const QString &revision, qint64 history)
{
    State &state = *m_state;
    if (state.disposed)
        return;
    // loadStep() reads an empty revision as "no data yet", so one may not be stored here.
    if (revision.isEmpty())
        throw NativeStudyArgumentError(QStringLiteral("Data revision required"));
    if (revision == state.revision)
        return;
    // Bars are values here, so "the same bars" are an equal prefix of the same read: the older
    // curves stay right for it. Equal bars read again are another history.
    const std::vector<Bar> &old = state.bars ? *state.bars : std::vector<Bar>();
    // With 100 old bars, 101 new ones extend them if the first 100 are equal; one corrected old
    // bar breaks that. The size test must precede std::equal, which reads old.size() bars from the
    // new vector, and all this must run before bars is moved.
    const bool extends = !old.empty() && history == state.history && bars.size() >= old.size()
        && std::equal(old.begin(), old.end(), bars.begin());
    // A new vector is made instead of changing the old one, so holders of the earlier pointer keep
    // their bars.
    state.bars = std::make_shared<const std::vector<Bar>>(std::move(bars));
    state.revision = revision;
    state.history = history;
    // Makes answers for the earlier bars stale; it must come before the new steps note the
    // generation.
    ++state.generation;
    // loadStep() changes state.studies and calls onChanged before its first await, so the loop
    // below runs on copies.
    std::vector<NativeStudyConfiguration> configurations;
    for (const auto &[id, instance] : state.studies)
        configurations.push_back(instance->configuration);
    for (const auto &configuration : configurations) {
        // Not awaited: each step stores its own outcome on the study, and fails only before data.
        startDetached(loadStep(m_state, configuration, false, extends));
    }
}

// Clears the revision as well, so add() fails with kNotReady until setData() is called, and the
// same revision text counts as new. onChanged comes last and sees the new identity.
void NativeChartStudyController::changeIdentity(const NativeChartIdentity &identity)
{
    State &state = *m_state;
    if (state.disposed || identity == state.identity)
        return;
    ++state.generation;
    state.cache.clear();
    state.studies.clear();
    state.bars.reset();
    state.revision.clear();
    state.identity = identity;
    state.changed();
}

// A second call does nothing, which matters because the destructor calls it too. onChanged is not
// called.
void NativeChartStudyController::dispose()
{
    State &state = *m_state;
    if (state.disposed)
        return;
    state.disposed = true;
    ++state.generation;
    state.cache.clear();
    state.studies.clear();
    state.bars.reset();
}

// The parameters are taken by value so that they live in the coroutine frame; references to the
// caller's objects could dangle after the await.
QCoro::Task<> NativeChartStudyController::loadStep(std::shared_ptr<State> state,
                                                   NativeStudyConfiguration configuration, bool sameKey,
                                                   bool keepPrevious)
{
    if (state->revision.isEmpty())
        throw StateError(kNotReady);
    const Held previous = state->find(configuration.id());
    const quint64 generation = state->generation;
    const NativeChartIdentity identity = state->identity;

    // A loading instance may hold a curve of older bars, so its result is not taken as final. One
    // that failed has no result, so updating it with unchanged settings tries again.
    if (sameKey && previous && previous->result && !previous->loading) {
        state->store(std::make_shared<const NativeStudyInstance>(
            NativeStudyInstance{configuration, previous->result, std::nullopt, false, std::nullopt}));
        state->changed();
        co_return;
    }

    NativeStudyInstance placeholder{configuration, std::nullopt, std::nullopt, true, std::nullopt};
    if (previous) {
        // The old curve stays in view while loading if it fits the same settings or an equal start
        // of the bars; otherwise it is cleared.
        if (sameKey || keepPrevious)
            placeholder.result = previous->result;
        // Keeps the study on its pane while there is no result to ask.
        placeholder.overlayHint = previous->overlay();
    }
    // The address serves as a token: a newer step for the same id stores another instance, even
    // with equal settings.
    const Held held = std::make_shared<const NativeStudyInstance>(std::move(placeholder));
    state->store(held);
    state->changed();

    const auto owns = [&] {
        return !state->disposed && state->generation == generation && state->identity == identity
            && state->find(configuration.id()) == held;
    };

    std::optional<NativeStudyResult> result;
    QString error;
    try {
        result.emplace(co_await state->cache.load(
            identity.owner(), identity.accountId(), identity.instrument(), identity.timeframe(), state->revision,
            identity.cacheScope(), configuration.name(), state->bars,
            numericInputsOf(configuration), optionsOf(configuration), configuration.auxiliaryPlots()));
    } catch (const NativeStudyUnavailable &unavailable) {
        error = unavailable.message();
    } catch (const std::exception &) {
        error = kUnavailable; // the member is shown the generic sentence, never an internal one
    }
    // State may have changed during the await, so this must come before the budget sum and the
    // store.
    if (!owns())
        co_return;
    if (result) {
        qint64 bytes = nativeStudyResultBytes(*result);
        // The study's own earlier result is left out because the new one replaces it. With
        // 20,000,000 bytes here and 15,000,000 in the others, the sum passes 33,554,432 and the
        // new result is dropped; a sum equal to the budget is accepted.
        for (const auto &[id, instance] : state->studies) {
            if (id != configuration.id() && instance->result)
                bytes += nativeStudyResultBytes(*instance->result);
        }
        if (bytes > kDisplayBudget) {
            result.reset();
            error = kOverBudget;
        }
    }
    // The test below asks settled.result because a moved-from optional still reports a value.
    NativeStudyInstance settled{configuration, std::move(result), std::nullopt, false, std::nullopt};
    if (!settled.result)
        settled.error = error;
    state->store(std::make_shared<const NativeStudyInstance>(std::move(settled)));
    state->changed();
}

} // namespace dez::chart
