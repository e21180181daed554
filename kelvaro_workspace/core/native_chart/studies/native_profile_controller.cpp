/*
 * Turns a visible range and settings into a volume profile. A load builds a key from both, then
 * shows a kept profile, joins a running load of the same key, or reads bars through the cache and
 * calculates them in a queue. The coroutines share one state and hold it themselves, so they can
 * outlive the controller. Each new load or kept profile raises a generation number, and a load
 * that resumes compares it before touching the state, so the newest request decides what is shown.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_profile_controller.h"

#include "kelvaro_workspace/core/native_chart/studies/native_worker_call.h"

namespace dez::chart {

const QString NativeProfileController::kUnverified =
    QStringLiteral("Profile data could not be verified. Retry when the source is available.");

QCoro::Task<NativeVolumeProfile> computeNativeProfile(NativeProfileBarWindow window, NativeProfileSettings settings)
{
    // Copied into shared storage, so the lambda carries a pointer and the bars outlive the window
    // that was passed in.
    auto bars = std::make_shared<const std::vector<Bar>>(window.requireCompleteBars());
    auto running = calculateInWorker<NativeVolumeProfile>(
        [bars, start = window.request().start(), end = window.request().end(), rowCount = int(settings.rowCount()),
         valueArea = settings.valueArea()] {
            return NativeVolumeProfile::calculate(*bars, start, end, rowCount, valueArea, NativeVolumeKind::tick);
        },
        NativeProfileController::kUnverified);
    NativeVolumeProfile profile = co_await std::move(running); // named: g++ 12 may destroy a co_await temporary twice
    co_return profile;
}

void NativeProfileController::State::changed() const
{
    if (!disposed && onChanged)
        onChanged();
}

void NativeProfileController::State::keep(const QString &key, NativeVolumeProfile kept)
{
    // Counted before the move below empties the rows. The key must not be in the list already:
    // load takes the old entry out before a new one is kept.
    rowsHeld += int(kept.rows.size());
    profiles.push_back(Kept{key, std::move(kept)});
    // Drops from the front until both limits hold: a thirteenth profile of 10 rows pushes out the
    // oldest and leaves 120 rows. A profile that alone exceeded the row limit would be dropped
    // too, so the list can end up empty.
    while (int(profiles.size()) > kMostProfiles || rowsHeld > kMostRows) {
        rowsHeld -= int(profiles.front().profile.rows.size());
        profiles.pop_front();
    }
}

NativeProfileController::NativeProfileController(std::unique_ptr<NativeProfileDataCache> cache,
                                                 std::function<void()> onChanged, NativeProfileSettings settings,
                                                 NativeProfileDataRequest baseRequest, Calculation calculation)
    : m_state(std::make_shared<State>(std::move(cache), std::move(onChanged), std::move(settings),
                                      std::move(baseRequest),
                                      calculation ? std::move(calculation) : Calculation(computeNativeProfile)))
{
}

NativeProfileController::~NativeProfileController()
{
    dispose(); // loads still under way hold the state and end without effect
}

QCoro::Task<> NativeProfileController::setVisibleRange(const NativeChartTimeRange &range)
{
    m_state->visibleRange = range;
    // The coroutine gets its own reference to the state and does not use this controller object,
    // which may be gone when it resumes.
    return load(m_state, false);
}

QCoro::Task<> NativeProfileController::apply(const NativeProfileSettings &settings)
{
    m_state->settings = settings;
    return load(m_state, false);
}

QCoro::Task<> NativeProfileController::retry()
{
    return load(m_state, true);
}

void NativeProfileController::dispose()
{
    State &state = *m_state;
    if (state.disposed)
        return;
    // Flag and generation change first, so a load that resumes later finds it no longer owns the
    // state. The callback is not called, and phase and message keep their last values.
    state.disposed = true;
    ++state.generation;
    state.cache->dispose();
    state.profile.reset();
    state.inFlight = {};
    state.profiles.clear();
    state.rowsHeld = 0;
}

QCoro::Task<> NativeProfileController::load(std::shared_ptr<State> state, bool force)
{
    if (state->disposed || !state->visibleRange)
        co_return;
    const NativeChartTimeRange range = state->settings.range(*state->visibleRange);
    std::optional<NativeProfileDataRequest> request;
    try {
        request.emplace(state->baseRequest.withRange(range.fixedStart(), range.fixedEnd()));
    } catch (const NativeStudyArgumentError &) {
        // A range the source cannot be asked for (before the epoch): shown as unverifiable data.
        ++state->generation;
        state->inFlight = {};
        state->currentKey.reset();
        state->profile.reset();
        state->phase = NativeProfilePhase::failed;
        state->message = kUnverified;
        state->changed();
        co_return;
    }
    // Row count is part of the key and colours are not, so a change of looks alone finds the same
    // profile.
    const QString key = request->key() + u':' + state->settings.calculationKey();

    if (!force && state->currentKey == key && state->inFlight.isValid()) {
        // Held in a local because the running load clears inFlight when it ends.
        const SharedTask<void> joined = state->inFlight;
        co_await joined.wait();
        co_return;
    }

    std::optional<NativeVolumeProfile> kept;
    for (auto it = state->profiles.begin(); it != state->profiles.end(); ++it) {
        if (it->key == key) {
            // Taken out even when force is set, so a retry replaces the old result instead of
            // adding a second entry under its key. If the retry fails, nothing is kept for that
            // key.
            kept = std::move(it->profile);
            state->rowsHeld -= int(kept->rows.size());
            state->profiles.erase(it);
            break;
        }
    }

    if (!kept || force) {
        const quint64 generation = ++state->generation;
        state->currentKey = key;
        state->profile.reset();
        state->message.reset();
        state->phase = NativeProfilePhase::loading;
        state->changed();
        const SharedTask<void> started =
            SharedTask<void>::start(backgroundLoad(state, generation, key, *request, state->settings));
        // A load that finished without suspending has already cleared inFlight. Storing it here
        // would let later calls with this key join a finished task instead of loading again.
        if (!started.isDone())
            state->inFlight = started;
        co_await started.wait();
        co_return;
    }

    ++state->generation;
    state->inFlight = {};
    state->currentKey = key;
    const bool empty = kept->total() == 0;
    // Keeping it again puts it at the back, as the most recently used. The list gets a copy,
    // because the original is moved into the shown profile next.
    state->keep(key, *kept);
    state->profile = std::move(kept);
    state->phase = empty ? NativeProfilePhase::empty : NativeProfilePhase::ready;
    state->message.reset();
    state->changed();
}

QCoro::Task<NativeVolumeProfile> NativeProfileController::calculateIn(std::shared_ptr<State> state,
                                                                      quint64 generation, QString key,
                                                                      NativeProfileBarWindow window,
                                                                      NativeProfileSettings settings)
{
    // Runs when the queue gives the turn, perhaps long after the request. The exception ends in
    // backgroundLoad, where owns() is then false, so nothing is shown.
    if (state->disposed || state->generation != generation || state->currentKey != key)
        throw StateError(QStringLiteral("Superseded profile calculation"));
    NativeVolumeProfile profile = co_await state->calculation(std::move(window), std::move(settings));
    co_return profile;
}

QCoro::Task<> NativeProfileController::backgroundLoad(std::shared_ptr<State> state, quint64 generation, QString key,
                                                      NativeProfileDataRequest request,
                                                      NativeProfileSettings settings)
{
    // Asked again after each wait, since a newer load or dispose may have run meanwhile.
    const auto owns = [&] {
        return !state->disposed && state->generation == generation && state->currentKey == key;
    };
    try {
        const NativeProfileBarWindow window = co_await state->cache->load(request);
        if (!owns())
            co_return;
        if (const auto reason = window.incompleteReason()) {
            state->phase = NativeProfilePhase::incomplete;
            state->message = *reason;
        } else {
            std::function<QCoro::Task<NativeVolumeProfile>()> task = [state, generation, key, window, settings] {
                return calculateIn(state, generation, key, window, settings);
            };
            NativeVolumeProfile profile = co_await state->queue.run<NativeVolumeProfile>(std::move(task));
            if (!owns())
                co_return;
            // A supplied calculation could return another scope, so range, kind and size are
            // checked: with 24 rows requested, 24 or fewer pass, while 25 end in the failed phase.
            if (profile.start != request.start() || profile.end != request.end()
                || profile.kind != NativeVolumeKind::tick || profile.rows.size() > settings.rowCount())
                throw StateError(QStringLiteral("Profile result scope differs"));
            const bool empty = profile.total() == 0;
            state->keep(key, profile);
            state->profile = std::move(profile);
            state->phase = empty ? NativeProfilePhase::empty : NativeProfilePhase::ready;
        }
    } catch (const std::exception &) {
        // Whatever went wrong, the member is told the data could not be verified and may retry.
        if (owns()) {
            state->phase = NativeProfilePhase::failed;
            state->message = kUnverified;
        }
    }
    if (owns()) {
        // Cleared before the callback, so a request made from inside it does not join this ending
        // load. A superseded load leaves inFlight alone, because it may belong to its successor.
        state->inFlight = {};
        state->changed();
    }
}

} // namespace dez::chart
