/*
 * Reads the one-minute bars a profile needs and keeps recent windows of them. A request checks its
 * identity and range and hashes them into a key; the cache answers from a kept window, joins a
 * pending read of the same key, or queues a new read. A window checks its bars when built and can
 * tell whether they are complete enough to calculate from. Reads carry a cancellation that
 * compares the cache's generation, so after a clear or dispose they end as errors and their
 * results are not stored.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_profile_data.h"

#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"
#include "kelvaro_workspace/core/native_chart/studies/native_volume_profile.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cmath>

namespace dez::chart {

namespace {

const QString kBadRequest = QStringLiteral("Exact identity, revision and lower-bar range required");
const QString kBadCoverage = QStringLiteral("Bounded lower-bar coverage required");
const QString kBadBars = QStringLiteral("Unique ordered non-overlapping OHLCV bars required");
const QString kReadExpired = QStringLiteral("Lower-bar read identity expired");

// One-minute bars: whole seconds inside the coverage, a full minute after the previous one.
bool validBar(const Bar &bar, qint64 coverageStart, qint64 coverageEnd, const Bar *previous)
{
    // Both ends are included, so a bar may start on the last covered second. A NaN time fails
    // these comparisons, and after a bar at 60 the next may start at 120 but not at 119.
    return isSoundProfileBar(bar, previous) && bar.time == std::floor(bar.time) && bar.time >= double(coverageStart)
        && bar.time <= double(coverageEnd)
        && (!previous || bar.time >= previous->time + double(NativeProfileDataRequest::kBarSeconds));
}

} // namespace

NativeProfileDataRequest::NativeProfileDataRequest(QString owner, QString accountId, QString login, QString server,
                                                   QString instrument, QString revision, qint64 start, qint64 end)
    : m_owner(std::move(owner))
    , m_accountId(std::move(accountId))
    , m_login(std::move(login))
    , m_server(std::move(server))
    , m_source(QStringLiteral("fictional"))
    , m_instrument(std::move(instrument))
    , m_revision(std::move(revision))
    , m_start(start)
    , m_end(end)
{
    for (const QString *text : {&m_owner, &m_accountId, &m_login, &m_server, &m_instrument, &m_revision}) {
        if (!isNativeChartIdentityText(*text))
            throw NativeStudyArgumentError(kBadRequest);
    }
    // A range of one second, with start equal to end, is allowed.
    if (start < 0 || end < start || end > kLatestSecond)
        throw NativeStudyArgumentError(kBadRequest);
    // A JSON array keeps the fields apart: the texts ab and c cannot give the same input as a and
    // bc. Changing the fields or their order changes the keys.
    const QJsonArray parts{m_owner, m_accountId, m_login, m_server, m_source, m_instrument, m_revision,
                           m_start, m_end, kBarSeconds, QStringLiteral("tick")};
    m_key = QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(parts).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

NativeProfileDataRequest NativeProfileDataRequest::withRange(qint64 start, qint64 end) const
{
    // Built anew instead of copied and altered, so the range is checked and the key matches it. A
    // negative start throws, which the profile controller turns into its failed phase.
    return NativeProfileDataRequest(m_owner, m_accountId, m_login, m_server, m_instrument, m_revision, start, end);
}

const QString NativeProfileBarWindow::kIncomplete = QStringLiteral("Lower-bar coverage is incomplete");
const QString NativeProfileBarWindow::kUnconfirmed = QStringLiteral("An empty lower-bar range has not been confirmed");

NativeProfileBarWindow::NativeProfileBarWindow(NativeProfileDataRequest request, std::vector<Bar> bars,
                                               qint64 coverageStart, qint64 coverageEnd, bool covered,
                                               bool confirmedEmpty)
    : m_request(std::move(request))
    , m_coverageStart(coverageStart)
    , m_coverageEnd(coverageEnd)
    , m_covered(covered)
    , m_confirmedEmpty(confirmedEmpty)
{
    if (coverageStart < 0 || coverageEnd < coverageStart || coverageEnd > NativeProfileDataRequest::kLatestSecond
        || bars.size() > std::size_t(kMostBars))
        throw NativeStudyArgumentError(kBadCoverage);
    const Bar *previous = nullptr;
    // previous points into bars, which stays in place until the move after the loop. An empty list
    // is valid here; incompleteReason decides what it means.
    for (const Bar &bar : bars) {
        if (!validBar(bar, coverageStart, coverageEnd, previous))
            throw NativeStudyArgumentError(kBadBars);
        previous = &bar;
    }
    // Shared and const, so copying a window through cache, queue and calculation copies a pointer
    // and not the bars.
    m_bars = std::make_shared<const std::vector<Bar>>(std::move(bars));
}

std::optional<QString> NativeProfileBarWindow::incompleteReason() const
{
    // Coverage comes first: a window marked empty is still incomplete if it does not cover the
    // request. With coverage, a single bar starting inside the range is enough; without one, the
    // emptiness must have been confirmed.
    if (!m_covered || m_request.start() < m_coverageStart || m_coverageEnd < m_request.end())
        return kIncomplete;
    if (m_confirmedEmpty)
        return std::nullopt;
    for (const Bar &bar : *m_bars) {
        if (bar.time >= double(m_request.start()) && bar.time <= double(m_request.end()))
            return std::nullopt;
    }
    return kUnconfirmed;
}

const std::vector<Bar> &NativeProfileBarWindow::requireCompleteBars() const
{
    if (const auto reason = incompleteReason())
        throw StateError(*reason);
    return *m_bars;
}

void NativeProfileReadCancellation::check() const
{
    if (cancelled())
        throw StateError(kReadExpired);
}

namespace {

QCoro::Task<NativeProfileBarWindow> readSample(std::shared_ptr<const std::vector<Bar>> sample,
                                               NativeProfileDataRequest request,
                                               NativeProfileReadCancellation cancellation)
{
    cancellation.check();
    // Also keeps front() and back() below from being called on an empty sample.
    if (sample->size() < 2)
        throw StateError(NativeProfileBarWindow::kIncomplete);
    const qint64 first = qint64(sample->front().time);
    // The last bar stands for its whole minute: one starting at second 7140 covers up to 7199.
    const qint64 last = qint64(sample->back().time) + NativeProfileDataRequest::kBarSeconds - 1;
    std::vector<Bar> inRange;
    for (const Bar &bar : *sample) {
        // Judged by start time, so a range that begins in mid-minute leaves out the bar already
        // running.
        if (bar.time >= double(request.start()) && bar.time <= double(request.end()))
            inRange.push_back(bar);
    }
    // Both flags are worked out before request is moved from below. They compare the ends alone,
    // so a gap within the sample still counts as covered and is left to incompleteReason.
    const bool covered = request.start() >= first && request.end() <= last;
    const bool outside = request.end() < first || request.start() > last;
    co_return NativeProfileBarWindow(std::move(request), std::move(inRange), first, last, covered, outside);
}

} // namespace

NativeProfileReader nativeSampleProfileReader(std::vector<Bar> sample)
{
    auto shared = std::make_shared<const std::vector<Bar>>(std::move(sample));
    return [shared](NativeProfileDataRequest request, NativeProfileReadCancellation cancellation) {
        return readSample(shared, std::move(request), std::move(cancellation));
    };
}

NativeProfileDataCache::NativeProfileDataCache(NativeProfileReader reader)
    : m_state(std::make_shared<State>(std::move(reader)))
{
}

NativeProfileDataCache::~NativeProfileDataCache()
{
    dispose(); // reads still under way hold the state and fail when they return
}

bool NativeProfileDataCache::holds(const QString &key) const
{
    for (const auto &window : m_state->windows) {
        if (window.request().key() == key)
            return true;
    }
    return false;
}

QCoro::Task<NativeProfileBarWindow> NativeProfileDataCache::load(const NativeProfileDataRequest &request)
{
    return loadIn(m_state, request);
}

QCoro::Task<NativeProfileBarWindow> NativeProfileDataCache::keptIn(std::shared_ptr<State> state, quint64 generation,
                                                                   NativeProfileBarWindow window)
{
    // Answered after the caller's current step, like a read, so callers see one order of events.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // clear() or dispose() may have run during the wait, and then the kept window no longer
    // counts.
    if (state->disposed || state->generation != generation)
        throw StateError(QStringLiteral("Cached lower-bar read identity expired"));
    co_return window;
}

QCoro::Task<NativeProfileBarWindow> NativeProfileDataCache::loadIn(std::shared_ptr<State> state,
                                                                   NativeProfileDataRequest request)
{
    if (state->disposed)
        throw StateError(QStringLiteral("Lower-bar cache disposed"));
    const QString key = request.key();
    for (auto it = state->windows.begin(); it != state->windows.end(); ++it) {
        if (it->request().key() == key) {
            // Splicing moves the node to the back, as most recently used, without copying it. The
            // window is then passed on by value, since the node may be dropped while keptIn waits.
            state->windows.splice(state->windows.end(), state->windows, it);
            NativeProfileBarWindow kept = co_await keptIn(state, state->generation, state->windows.back());
            co_return kept;
        }
    }
    SharedTask<NativeProfileBarWindow> read = state->pending.value(key);
    if (!read.isValid()) {
        // Limits new reads and not callers: joining a read already pending works even when the
        // backlog is full.
        if (state->pending.size() >= kReadLimit)
            throw StateError(QStringLiteral("Lower-bar read backlog is full"));
        read = SharedTask<NativeProfileBarWindow>::start(readIn(state, state->generation, request));
        state->pending.insert(key, read);
        // Only this very read leaves pending: after a clear another may stand under the key.
        read.onDone([weak = std::weak_ptr<State>(state), key, id = read.id()] {
            const auto held = weak.lock();
            if (held && held->pending.value(key).id() == id)
                held->pending.remove(key);
        });
    }
    NativeProfileBarWindow window = co_await read.wait();
    co_return window;
}

QCoro::Task<NativeProfileBarWindow> NativeProfileDataCache::startIn(std::shared_ptr<State> state,
                                                                    NativeProfileDataRequest request,
                                                                    NativeProfileReadCancellation cancellation)
{
    // Checked when the queue gives the turn, so a read cancelled while queued does not reach the
    // reader.
    cancellation.check();
    NativeProfileBarWindow window = co_await state->reader(std::move(request), cancellation);
    co_return window;
}

QCoro::Task<NativeProfileBarWindow> NativeProfileDataCache::readIn(std::shared_ptr<State> state, quint64 generation,
                                                                   NativeProfileDataRequest request)
{
    const std::weak_ptr<State> weak = state;
    const NativeProfileReadCancellation cancellation([weak, generation] {
        // Holding the state weakly lets a reader store its cancellation without keeping the
        // cache's state alive; a state that is gone counts as cancelled.
        const auto held = weak.lock();
        return !held || held->disposed || held->generation != generation;
    });
    std::function<QCoro::Task<NativeProfileBarWindow>()> task = [state, request, cancellation] {
        return startIn(state, request, cancellation);
    };
    NativeProfileBarWindow window = co_await state->queue.run<NativeProfileBarWindow>(std::move(task));
    // Must come before the window is stored, or a read begun before clear() would put its bars
    // back into the emptied cache.
    cancellation.check();
    if (window.request().key() != request.key())
        throw StateError(QStringLiteral("Lower-bar response identity or revision differs"));
    // An oversized window goes to the caller but is not stored, as it could not fit even with all
    // others dropped. One that cannot be calculated is not stored either, so the next load reads
    // again.
    if (window.canCalculate() && int(window.bars().size()) <= kBarLimit) {
        state->windows.push_back(window);
        state->barsHeld += qint64(window.bars().size());
        while (int(state->windows.size()) > kWindowLimit || state->barsHeld > kBarLimit) {
            state->barsHeld -= qint64(state->windows.front().bars().size());
            state->windows.pop_front();
        }
    }
    co_return window;
}

void NativeProfileDataCache::clear()
{
    // Raising the generation cancels reads under way, and emptying pending lets a new load of the
    // same key start its own read instead of joining a cancelled one.
    ++m_state->generation;
    m_state->windows.clear();
    m_state->pending.clear();
    m_state->barsHeld = 0;
}

void NativeProfileDataCache::dispose()
{
    // May run twice, as when the profile controller disposes the cache and the destructor follows;
    // the second run finds nothing left to drop.
    m_state->disposed = true;
    clear();
}

} // namespace dez::chart
