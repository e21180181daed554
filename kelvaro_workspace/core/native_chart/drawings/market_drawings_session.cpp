/*
 * Keeps a chart's drawings of one market in step with a copy on this device and with the server. A
 * change replaces the set in the shared State, is written to the device by keep, and restarts a
 * timer whose timeout asks for a sync. A sync pulls when it owes one, merges the server's set by
 * id and writes the result against the last known revision. Saves and adoptions made before the
 * kept copy is read wait in State and are merged in once it has been. Running coroutines hold
 * State themselves, so their work outlives the session object, while `disposed` silences the
 * chart's callbacks.
 */
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_session.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>

#include <QCoroTimer>

#include <algorithm>
#include <optional>

namespace dez {

namespace {

// Compared with the compact JSON of the drawing list: exactly 950,000 bytes still go out, one byte
// more is refused before the write.
constexpr qsizetype kMostSentBytes = 950000;

// An already completed task, so flush can wait on `lastKeep` even when nothing was ever kept.
QCoro::Task<> finished()
{
    co_return;
}

QList<QJsonObject> mapsOf(const QList<NativeDrawing> &drawings)
{
    QList<QJsonObject> maps;
    maps.reserve(drawings.size());
    for (const NativeDrawing &drawing : drawings)
        maps.append(drawing.toJson().toObject());
    return maps;
}

// One map that NativeDrawing::read rejects fails the whole list, which is why tell converts inside
// its try block.
QList<NativeDrawing> recordsOf(const QList<QJsonObject> &maps)
{
    QList<NativeDrawing> records;
    records.reserve(maps.size());
    for (const QJsonObject &map : maps)
        records.append(NativeDrawing::read(map));
    return records;
}

// Order counts: a,b against b,a is a difference. Canonical text is built only for a pair whose
// objects differ, so two forms of the same drawing do not count as a change and cause no write.
bool sameSet(const QList<QJsonObject> &a, const QList<QJsonObject> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && nativeDrawingCanonicalText(a[i]) != nativeDrawingCanonicalText(b[i]))
            return false;
    }
    return true;
}

// The first map of each id: a set holds every drawing once.
QList<QJsonObject> onePerId(const QList<QJsonObject> &maps)
{
    // The order of the list is kept: a@1 a@2 b@1 becomes a@1 b@1.
    QSet<QString> ids;
    QList<QJsonObject> out;
    for (const QJsonObject &map : maps) {
        const QString id = nativeDrawingMapId(map);
        if (!ids.contains(id)) {
            ids.insert(id);
            out.append(map);
        }
    }
    return out;
}

// HeldBack means the server's set was read but nothing of it was applied, so the pull is still
// owed.
enum class Pulled { Applied, HeldBack };

} // namespace

const QString NativeMarketDrawingsSession::kTooLarge = QStringLiteral(
    "These drawings are too large to keep on your account (1 MB for each market). They stay on this device. Remove "
    "some drawings; hand-drawn strokes are the largest.");
const QString NativeMarketDrawingsSession::kNewer =
    QStringLiteral("These drawings were saved by a newer app. Update this app to keep drawings the same on every device.");

// 1 gives "1 drawing of this device", 3 gives "3 drawings of this device". The limit is spelled
// out in the text, while take reads it from kMostDrawings, so a new limit has to be changed here
// too.
QString NativeMarketDrawingsSession::limitReached(int dropped)
{
    return QStringLiteral("This market has reached its 1,000 drawing limit. ") + QString::number(dropped)
        + QStringLiteral(" drawing") + (dropped == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" of this device could not be added.");
}

// There are no locks: between two co_awaits nothing else on the chart's thread can change these
// fields, except a callback that calls back into the session.
struct NativeMarketDrawingsSession::State {
    std::shared_ptr<NativeMarketDrawingsRepository> repository;
    QString owner;
    QString symbol;
    NativeMarketDrawingsRepository::OnDrawings onDrawings;
    NativeMarketDrawingsRepository::OnMessage onMessage;
    NativeMarketDrawingsRepository::IsBusy isBusy;

    QList<QJsonObject> drawings;
    // The set last agreed with the server and the base of the next merge. It belongs to
    // `revision`: the two change together, or edits and deletions would be worked out against the
    // wrong base.
    QList<QJsonObject> synced;
    qint64 revision = 0;
    // False until a pull has been applied in this session; until then a sync does not write before
    // it has pulled.
    bool pulled = false;
    bool opened = false;
    bool syncing = false;
    // A sync was asked for while one was running; syncRun then goes round once more.
    bool again = false;
    // A pull is owed: the server reported a higher revision, or the chart was busy when the last
    // answer came.
    bool stale = false;
    // Set when the server's set cannot be read and never cleared, so this session stops syncing
    // but goes on keeping saves on the device.
    bool blocked = false;
    // Stops writes but not pulls. A save that changes the set or an adoption that adds to it
    // clears it.
    std::optional<QString> refusal;
    std::optional<QList<QJsonObject>> pendingSave;
    QSet<QString> shownBeforeOpen; // ids the chart held in saves made before the kept copy was read
    QList<QJsonObject> pendingAdoptions;
    QSet<QString> adopted;
    // Number of the newest keep. A write that ends late finds another number here and leaves
    // `kept` alone.
    qint64 keepGeneration = 0;
    bool kept = true;
    SharedTask<void> lastKeep = SharedTask<void>::start(finished());
    SharedTask<void> ready = SharedTask<void>::start(finished());
    QTimer timer;
    bool disposed = false;

    // Null when the repository has no server. requestSync checks that, and the sync functions it
    // starts rely on the check.
    DezMarketDrawings *server() const { return repository->server().get(); }
    int syncDelay() const { return repository->timing().syncDelayMs; }

    void tell()
    {
        if (disposed || !onDrawings)
            return;
        try {
            onDrawings(recordsOf(drawings));
        } catch (...) {
            // the chart could not take the set; the session goes on with it
        }
    }
    void message(const QString &text)
    {
        if (!disposed && onMessage)
            onMessage(text);
    }
};

namespace {

using State = NativeMarketDrawingsSession::State;

void requestSync(const std::shared_ptr<State> &s);

// Only the newest write may report success: if write 1 ends after keep number 2 has begun, the set
// on the chart is not yet on the device and `kept` has to stay false.
QCoro::Task<> keepRun(std::shared_ptr<State> s, QCoro::Task<> write, qint64 generation)
{
    try {
        co_await std::move(write);
        if (s->keepGeneration == generation)
            s->kept = true;
    } catch (...) {
        // `kept` stays false; flush reports it
    }
}

void keep(const std::shared_ptr<State> &s)
{
    const qint64 generation = ++s->keepGeneration;
    s->kept = false;
    NativeMarketDrawingsKept content;
    content.drawings = s->drawings;
    // An unset `synced` is not the same as an empty one: it says that no set was ever agreed, and
    // openRun then starts from revision 0.
    if (s->pulled || s->revision > 0)
        content.synced = s->synced;
    content.revision = s->revision;
    content.adopted = s->adopted;
    // The condition lets the repository ask whether this write is still the newest one.
    QCoro::Task<> write = s->repository->writeKept(s->owner, s->symbol, std::move(content),
                                                   [s, generation] { return s->keepGeneration == generation; });
    s->lastKeep = SharedTask<void>::start(keepRun(s, std::move(write), generation));
}

// Each call starts the delay afresh, so a run of quick changes leads to one sync. After dispose
// the timer is only stopped, never started.
void schedule(const std::shared_ptr<State> &s, int delayMs)
{
    s->timer.stop();
    if (!s->disposed)
        s->timer.start(delayMs);
}

void refuse(const std::shared_ptr<State> &s, const QString &sentence)
{
    s->refusal = sentence;
    s->message(sentence);
}

// The merge uses `drawings` as they are after the answer arrived, so edits made during the read
// are included. From there to the end nothing is awaited, and no save can slip in between the
// merge and its result.
QCoro::Task<Pulled> pull(std::shared_ptr<State> s)
{
    auto reading = s->server()->read(s->symbol);
    const NativeMarketDrawingsRead read = co_await std::move(reading);
    try {
        // The records are thrown away; this only proves that every map can be read, before any
        // state is touched.
        for (const QJsonObject &map : read.drawings)
            NativeDrawing::read(map);
    } catch (const Failure &) {
        throw NativeMarketDrawingsUnreadable();
    }
    // Asked after the read, since the chart may have become busy meanwhile. A disposed session
    // does not ask, because the chart behind the callback may be gone.
    if (!s->disposed && s->isBusy && s->isBusy())
        co_return Pulled::HeldBack;
    const NativeDrawingMerge merge = mergeNativeDrawingSets(s->synced, s->drawings, read.drawings);
    const QList<QJsonObject> previous = s->drawings;
    s->synced = read.drawings;
    s->revision = read.revision;
    s->pulled = true;
    s->drawings = merge.drawings;
    // Has to follow the three assignments above, because keep stores the set, its base and its
    // revision together.
    keep(s);
    // The chart is told only of a real difference, not of its own set coming back.
    if (!sameSet(s->drawings, previous))
        s->tell();
    if (merge.dropped > 0)
        s->message(NativeMarketDrawingsSession::limitReached(merge.dropped));
    co_return Pulled::Applied;
}

// The changed drawings as this device has them, the others exactly as the server sent them.
QList<QJsonObject> outgoing(const State &s)
{
    // Two maps can have equal canonical text and still differ as objects; an unchanged drawing
    // therefore goes back in the server's form.
    QHash<QString, QJsonObject> synced;
    for (const QJsonObject &map : s.synced)
        synced.insert(nativeDrawingMapId(map), map);
    QList<QJsonObject> out;
    for (const QJsonObject &map : s.drawings) {
        const auto known = synced.constFind(nativeDrawingMapId(map));
        out.append(known != synced.cend() && nativeDrawingCanonicalText(*known) == nativeDrawingCanonicalText(map) ? *known
                                                                                                                : map);
    }
    return out;
}

qsizetype textBytes(const QList<QJsonObject> &maps)
{
    return QJsonDocument(nativeDrawingMapList(maps)).toJson(QJsonDocument::Compact).size();
}

// Every failure ends in here, so syncRun can always clear `syncing`. A conflict uses up one of the
// attempts 0, 1 and 2, and attempts 1 and 2 pull first.
QCoro::Task<> syncOnce(std::shared_ptr<State> s)
{
    try {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!s->pulled || s->stale || attempt > 0) {
                // Cleared before the pull, and set again below if the chart holds the answer back.
                s->stale = false;
                auto pulling = pull(s);
                if (co_await std::move(pulling) == Pulled::HeldBack) {
                    s->stale = true;
                    co_return;
                }
            }
            if (sameSet(s->drawings, s->synced) || s->refusal)
                co_return;
            const QList<QJsonObject> sent = outgoing(*s);
            if (textBytes(sent) > kMostSentBytes) {
                refuse(s, NativeMarketDrawingsSession::kTooLarge);
                co_return;
            }
            qint64 revision = 0;
            try {
                auto writing = s->server()->write(s->symbol, s->revision, sent);
                revision = co_await std::move(writing);
            } catch (const NativeMarketDrawingsConflict &) {
                continue; // the next attempt pulls first
            }
            // The base becomes what was sent, not `drawings`, which may have changed while the
            // write was out. Taking those for synced would lose the newer edit.
            s->synced = sent;
            s->revision = revision;
            keep(s);
            if (sameSet(s->drawings, s->synced))
                co_return;
            // The loop's increment makes this 0, so a successful write gives back all three
            // attempts.
            attempt = -1; // changed meanwhile: from the start, pulling only when owed
        }
        co_return; // three conflicts
    } catch (const NativeMarketDrawingsRefused &refused) {
        refuse(s, refused.sentence());
        co_return;
    } catch (const NativeMarketDrawingsUnreadable &) {
        s->blocked = true;
        refuse(s, NativeMarketDrawingsSession::kNewer);
        co_return;
    } catch (...) {
        co_return; // no connection, another server error, a malformed answer
    }
}

QCoro::Task<> syncRun(std::shared_ptr<State> s)
{
    do {
        // Cleared before the run, so that a request made during it is still seen afterwards.
        s->again = false;
        // A failed sync is not tried again by a timer: the set stays in the kept copy, and the next
        // save, adoption, refresh, flush with a change waiting or dispose sends it.
        auto once = syncOnce(s);
        co_await std::move(once);
    } while (s->again && !s->blocked);
    s->syncing = false;
}

void requestSync(const std::shared_ptr<State> &s)
{
    // Before the kept copy is read the opening runs the first sync; without a server the set stays here.
    if (s->blocked || !s->opened || !s->server())
        return;
    // However many requests arrive during a run, they add one further round.
    if (s->syncing) {
        s->again = true;
        return;
    }
    // Set before the start, because the run clears it itself when it ends.
    s->syncing = true;
    startDetached(syncRun(s)); // a sync ends every failure itself
}

// Adoption: every id once per market, ever, and never a second copy of a drawing in the set.
void take(const std::shared_ptr<State> &s, const QList<QJsonObject> &maps)
{
    QList<QJsonObject> fresh;
    for (const QJsonObject &map : maps) {
        const QString id = nativeDrawingMapId(map);
        if (s->adopted.contains(id))
            continue;
        s->adopted.insert(id);
        fresh.append(map);
    }
    if (fresh.isEmpty())
        return;
    QSet<QString> present;
    for (const QJsonObject &map : std::as_const(s->drawings))
        present.insert(nativeDrawingMapId(map));
    QList<QJsonObject> added;
    for (const QJsonObject &map : onePerId(fresh)) {
        if (!present.contains(nativeDrawingMapId(map)))
            added.append(map);
    }
    // With the set at or over the limit the length must be 0: a negative one would make mid return
    // the whole list.
    added = added.mid(0, std::max<qsizetype>(0, DezMarketDrawings::kMostDrawings - s->drawings.size()));
    if (!added.isEmpty()) {
        s->drawings += added;
        s->refusal.reset();
    }
    // Kept even when nothing was added, because the newly recorded ids must survive a restart.
    keep(s);
    if (!added.isEmpty()) {
        s->tell();
        schedule(s, s->syncDelay());
    }
}

// Reads the kept copy, then works through what the chart did meanwhile: first the latest save,
// then the adoptions. The set must be settled first, since take compares ids with it.
QCoro::Task<> openRun(std::shared_ptr<State> s)
{
    // Never within open itself: the chart holds its session before the first callback.
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    std::optional<NativeMarketDrawingsKept> kept;
    try {
        auto reading = s->repository->readKept(s->owner, s->symbol);
        kept = co_await std::move(reading);
    } catch (...) {
        // an unreadable copy counts as none
    }
    QList<QJsonObject> keptDrawings;
    if (kept) {
        s->synced = kept->synced.value_or(QList<QJsonObject>{});
        s->revision = kept->synced ? kept->revision : 0;
        keptDrawings = onePerId(kept->drawings);
        s->drawings = keptDrawings;
        s->adopted = kept->adopted;
        // With a save pending the chart already holds something newer than the kept copy. A save
        // made from within this callback still becomes pending and is merged below.
        if (!s->pendingSave)
            s->tell();
    }
    s->opened = true;
    if (s->pendingSave) {
        // Merged against the kept copy: a kept drawing the chart held and then dropped stays deleted,
        // one the chart never held stays in the set.
        const QList<QJsonObject> pending = *std::exchange(s->pendingSave, std::nullopt);
        // With a@1 b@1 kept and only c@1 saved, the base is empty and the merge gives a, b and c.
        // Had the chart saved a@1 b@1 and then a@1, both would be in the base and b would count as
        // deleted.
        QList<QJsonObject> base;
        for (const QJsonObject &map : std::as_const(keptDrawings)) {
            if (s->shownBeforeOpen.contains(nativeDrawingMapId(map)))
                base.append(map);
        }
        s->shownBeforeOpen.clear();
        s->drawings = mergeNativeDrawingSets(base, pending, keptDrawings).drawings;
        if (!sameSet(s->drawings, pending))
            s->tell();
        if (!sameSet(s->drawings, keptDrawings))
            keep(s);
    }
    if (!s->pendingAdoptions.isEmpty())
        take(s, std::exchange(s->pendingAdoptions, {}));
}

} // namespace

NativeMarketDrawingsSession::NativeMarketDrawingsSession(std::shared_ptr<NativeMarketDrawingsRepository> repository,
                                                         QString owner, QString symbol,
                                                         NativeMarketDrawingsRepository::OnDrawings onDrawings,
                                                         NativeMarketDrawingsRepository::OnMessage onMessage,
                                                         NativeMarketDrawingsRepository::IsBusy isBusy)
    : m_state(std::make_shared<State>())
{
    m_state->repository = std::move(repository);
    m_state->owner = std::move(owner);
    m_state->symbol = std::move(symbol);
    m_state->onDrawings = std::move(onDrawings);
    m_state->onMessage = std::move(onMessage);
    m_state->isBusy = std::move(isBusy);
    // The timer lives inside State, so a strong pointer in its handler would be a cycle that keeps
    // State alive for good.
    const std::weak_ptr<State> weak = m_state;
    const auto fire = [weak] {
        if (const std::shared_ptr<State> s = weak.lock())
            requestSync(s);
    };
    m_state->timer.setSingleShot(true);
    QObject::connect(&m_state->timer, &QTimer::timeout, fire);
}

NativeMarketDrawingsSession::~NativeMarketDrawingsSession()
{
    dispose();
}

// The first sync hangs on the end of the opening, since requestSync does nothing while `opened` is
// false.
void NativeMarketDrawingsSession::start()
{
    const std::shared_ptr<State> s = m_state;
    s->ready = SharedTask<void>::start(openRun(s));
    const std::weak_ptr<State> weak = s;
    s->ready.onDone([weak] {
        if (const std::shared_ptr<State> opened = weak.lock())
            requestSync(opened);
    });
}

void NativeMarketDrawingsSession::save(const QList<NativeDrawing> &drawings)
{
    const std::shared_ptr<State> &s = m_state;
    if (s->disposed)
        return;
    QList<QJsonObject> maps = mapsOf(drawings);
    if (!s->opened) {
        // Ids are gathered over all early saves, though only the last list is held: the difference
        // between the two is what the chart deleted.
        for (const QJsonObject &map : std::as_const(maps))
            s->shownBeforeOpen.insert(nativeDrawingMapId(map));
        s->pendingSave = std::move(maps);
        return;
    }
    // A chart that saves back the set it was just shown causes no write and does not lift a
    // refusal.
    if (!sameSet(maps, s->drawings)) {
        s->drawings = std::move(maps);
        s->refusal.reset();
        keep(s);
        schedule(s, s->syncDelay());
    } else if (s->stale) {
        schedule(s, 0);
    }
}

void NativeMarketDrawingsSession::adopt(const QList<NativeDrawing> &drawings)
{
    const std::shared_ptr<State> &s = m_state;
    if (s->disposed || drawings.isEmpty())
        return;
    if (s->opened)
        take(s, mapsOf(drawings));
    else
        s->pendingAdoptions += mapsOf(drawings);
}

// A report that comes while a sync is scheduled or running is dropped; a write with an outdated
// revision meets a conflict, and that pulls.
void NativeMarketDrawingsSession::refresh(qint64 serverRevision)
{
    const std::shared_ptr<State> &s = m_state;
    if (s->disposed || s->timer.isActive() || s->syncing)
        return;
    if (s->revision < serverRevision)
        s->stale = true;
    if (s->stale || (!sameSet(s->drawings, s->synced) && !s->refusal))
        requestSync(s);
}

QCoro::Task<bool> NativeMarketDrawingsSession::flush()
{
    const std::shared_ptr<State> s = m_state;
    // A save made before the opening ended is merged and kept by openRun, so it is covered by the
    // answer.
    auto opening = s->ready.wait();
    co_await std::move(opening);
    // A change waiting for its timer goes now; the sync runs behind the flush, which waits only for
    // the copy on this device, so a switch of market or timeframe never waits for the server.
    if (s->timer.isActive()) {
        s->timer.stop();
        requestSync(s);
    }
    // A copy kept while waiting (a save, a pull) is waited for too, so the answer is about the
    // newest copy and not one it replaced.
    qint64 generation = 0;
    do {
        generation = s->keepGeneration;
        auto keeping = s->lastKeep.wait();
        co_await std::move(keeping);
    } while (s->keepGeneration != generation);
    co_return s->kept;
}

void NativeMarketDrawingsSession::dispose()
{
    const std::shared_ptr<State> &s = m_state;
    if (s->disposed)
        return;
    // Set before the last sync is requested, so that sync runs without callbacks and cannot
    // restart the timer.
    s->disposed = true;
    const bool scheduled = s->timer.isActive();
    s->timer.stop();
    if (scheduled || (!sameSet(s->drawings, s->synced) && !s->refusal))
        requestSync(s);
}

bool NativeMarketDrawingsSession::isOpened() const
{
    return m_state->opened;
}

// Needs start to have run: until then `ready` is a completed task that says nothing about the kept
// copy.
void NativeMarketDrawingsSession::whenOpened(std::function<void()> opened)
{
    m_state->ready.onDone(std::move(opened));
}

bool NativeMarketDrawingsSession::isSyncing() const
{
    return m_state->syncing;
}

QList<QJsonObject> NativeMarketDrawingsSession::drawings() const
{
    return m_state->drawings;
}

std::shared_ptr<NativeMarketDrawingsSession> NativeMarketDrawingsRepository::open(QString owner, QString symbol,
                                                                                  OnDrawings onDrawings, OnMessage onMessage,
                                                                                  IsBusy isBusy)
{
    // The session shares ownership of the repository, which must itself be held by a shared
    // pointer for shared_from_this to work.
    auto session = std::make_shared<NativeMarketDrawingsSession>(shared_from_this(), std::move(owner), std::move(symbol),
                                                                 std::move(onDrawings), std::move(onMessage),
                                                                 std::move(isBusy));
    session->start();
    return session;
}

} // namespace dez
