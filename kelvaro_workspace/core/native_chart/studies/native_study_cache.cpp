/*
 * Calculates a study once per exact set of inputs and keeps finished results, dropping the least
 * recently used first. A load turns its inputs into a key, answers from the kept results, else
 * joins the calculation pending under that key, else queues a new one. The coroutines share one
 * State by pointer, so they can finish after the cache object is gone. A generation number, raised
 * by clear, is compared before and after each calculation, so work begun before a clear ends in an
 * error and is not kept.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_cache.h"

#include "kelvaro_workspace/core/native_chart/studies/native_study_engine.h"
#include "kelvaro_workspace/core/native_chart/studies/native_worker_call.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dez::chart {

namespace {

// The two messages tell apart a calculation that was cleared while still in the queue and one
// cleared while it ran.
const QString kExpiredWaiting = QStringLiteral("Queued chart calculation expired");
const QString kExpiredRunning = QStringLiteral("Chart calculation expired after sign-out or cache reset");

} // namespace

// Counts the values only, at 8 bytes for a usual double: three series of 1000 values make 24000.
// Names and containers are left out, so the byte limit is a limit on series data.
qint64 nativeStudyResultBytes(const NativeStudyResult &result)
{
    qint64 bytes = 0;
    for (const auto &[name, series] : result.series())
        bytes += qint64(series.size()) * qint64(sizeof(double));
    return bytes;
}

QCoro::Task<NativeStudyResult> calculateNativeStudyInWorker(NativeStudyCalculation calculation)
{
    // The worker dereferences bars, so a null pointer is replaced by an empty list first.
    if (!calculation.bars)
        calculation.bars = std::make_shared<const std::vector<Bar>>();
    // The lambda holds its own copy of the calculation, and the engine is created inside the call,
    // so the worker touches nothing of the cache's State.
    auto running = calculateInWorker<NativeStudyResult>(
        [calculation] {
            return NativeStudyEngine().calculate(calculation.name, *calculation.bars, calculation.auxiliaryPlots,
                                                 calculation.numericInputs, calculation.options);
        },
        QStringLiteral("Indicator calculation unavailable. Review inputs and retry."));
    NativeStudyResult result = co_await std::move(running); // named: g++ 12 may destroy a co_await temporary twice
    co_return result;
}

// A missing calculator or queue falls back to the worker calculation and the shared chart queue.
// The queue is kept as a plain pointer, so one passed in must outlive the work started through it.
NativeStudyCache::NativeStudyCache(NativeStudyCalculator calculator, NativeCalculationQueue *queue)
    : m_state(std::make_shared<State>())
{
    m_state->calculator = calculator ? std::move(calculator) : NativeStudyCalculator(calculateNativeStudyInWorker);
    m_state->queue = queue ? queue : &nativeChartCalculationQueue();
}

QString NativeStudyCache::key(const QString &owner, const QString &accountId, const QString &instrument,
                              const QString &timeframe, const QString &revision, const QString &cacheScope,
                              const QString &name, const NativeNumericInputs &numericInputs,
                              const NativeStudyOptions &options, bool auxiliaryPlots)
{
    // QJsonObject keeps its keys sorted, which gives the ascending order the key asks for.
    QJsonObject numbers;
    for (const auto &[input, value] : numericInputs)
        numbers.insert(input, value);
    QJsonObject texts;
    for (const auto &[input, value] : options)
        texts.insert(input, value);
    // Every part has a fixed place in a JSON array, so "ab", "c" and "a", "bc" give different
    // keys. The bars are not part of it: the revision stands for them, and changed bars need a new
    // revision.
    const QJsonArray parts{owner, accountId, instrument, timeframe, revision, cacheScope, name,
                           numbers, texts, auxiliaryPlots};
    const QByteArray json = QJsonDocument(parts).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
}

// Looks at finished results only; a pending calculation does not count, and asking does not renew
// the entry's place in the eviction order.
bool NativeStudyCache::holds(const QString &key) const
{
    for (const Kept &kept : m_state->results) {
        if (kept.key == key)
            return true;
    }
    return false;
}

QCoro::Task<NativeStudyResult> NativeStudyCache::load(const QString &owner, const QString &accountId,
                                                      const QString &instrument, const QString &timeframe,
                                                      const QString &revision, const QString &cacheScope,
                                                      const QString &name, NativeChartBars bars,
                                                      const NativeNumericInputs &numericInputs,
                                                      const NativeStudyOptions &options, bool auxiliaryPlots)
{
    // The key stays empty when one of the five identity parts is missing, and loadIn turns that
    // into the error. An empty cacheScope or name is accepted.
    QString key;
    if (!owner.isEmpty() && !accountId.isEmpty() && !instrument.isEmpty() && !timeframe.isEmpty()
        && !revision.isEmpty())
        key = NativeStudyCache::key(owner, accountId, instrument, timeframe, revision, cacheScope, name,
                                    numericInputs, options, auxiliaryPlots);
    return loadIn(m_state, std::move(key),
                  NativeStudyCalculation{name, std::move(bars), numericInputs, options, auxiliaryPlots});
}

// Takes its arguments by value because a coroutine can outlive the caller's variables.
QCoro::Task<NativeStudyResult> NativeStudyCache::loadIn(std::shared_ptr<State> state, QString key,
                                                        NativeStudyCalculation calculation)
{
    if (key.isEmpty())
        throw NativeStudyArgumentError(QStringLiteral("Exact chart ownership and data revision required"));
    for (auto it = state->results.begin(); it != state->results.end(); ++it) {
        if (it->key == key) {
            // A hit moves to the back of the list, and eviction takes from the front, so the list
            // order is the order of last use.
            state->results.splice(state->results.end(), state->results, it);
            NativeStudyResult kept = state->results.back().result;
            co_return kept;
        }
    }
    // A second load for the same key waits for the running calculation and does not queue another.
    SharedTask<NativeStudyResult> running = state->pending.value(key);
    if (!running.isValid()) {
        running = SharedTask<NativeStudyResult>::start(
            calculateIn(state, state->generation, key, std::move(calculation)));
        // The entry goes in before onDone is registered, so the callback has something to remove.
        // The callback holds State weakly, because State itself holds the pending task.
        state->pending.insert(key, running);
        // Only this very calculation leaves pending: after a clear another may stand under the key.
        running.onDone([weak = std::weak_ptr<State>(state), key, id = running.id()] {
            const auto held = weak.lock();
            if (held && held->pending.value(key).id() == id)
                held->pending.remove(key);
        });
    }
    NativeStudyResult result = co_await running.wait();
    co_return result;
}

QCoro::Task<NativeStudyResult> NativeStudyCache::startIn(std::shared_ptr<State> state, quint64 generation,
                                                         NativeStudyCalculation calculation)
{
    // Runs when the queue gives the turn, so a calculation cleared while waiting fails here
    // without reaching the calculator.
    if (state->generation != generation)
        throw StateError(kExpiredWaiting);
    NativeStudyResult result = co_await state->calculator(std::move(calculation));
    co_return result;
}

QCoro::Task<NativeStudyResult> NativeStudyCache::calculateIn(std::shared_ptr<State> state, quint64 generation,
                                                             QString key, NativeStudyCalculation calculation)
{
    // The task may start much later, so it captures copies, and startIn takes them as its own
    // parameters and does not depend on the lambda staying alive.
    std::function<QCoro::Task<NativeStudyResult>()> task = [state, generation, calculation] {
        return startIn(state, generation, calculation);
    };
    NativeStudyResult result = co_await state->queue->run<NativeStudyResult>(std::move(task));
    // A clear may have come during the wait; without this second test an old result would enter
    // the emptied cache.
    if (state->generation != generation)
        throw StateError(kExpiredRunning);
    const qint64 bytes = nativeStudyResultBytes(result);
    // Kept, such a result would make the loop below evict every other entry and then itself.
    if (bytes > kByteLimit)
        co_return result; // handed to the caller, too large to keep
    state->results.push_back(Kept{key, result, bytes});
    state->bytes += bytes;
    // Drops the oldest entries until both limits hold, subtracting the size stored with each entry
    // so that the total stays exact.
    while (int(state->results.size()) > kEntryLimit || state->bytes > kByteLimit) {
        state->bytes -= state->results.front().bytes;
        state->results.pop_front();
    }
    co_return result;
}

// Dropping pending does not stop running work; the raised generation makes it fail, and its
// waiters get the expiry error. A load made after the clear starts afresh.
void NativeStudyCache::clear()
{
    ++m_state->generation;
    m_state->results.clear();
    m_state->pending.clear();
    m_state->bytes = 0;
}

} // namespace dez::chart
