/*
 * Stores chart layouts as files named by a hash of the chart identity, and runs the restore and
 * autosave of one open chart on top of them. Reads go through readOffThread to a pool worker and
 * come back as a ReadOutcome; writes are checked at the call, counted and lined up in one
 * WriteChain. The session numbers each open with a generation and each save with a sequence, and
 * compares these after a wait to learn whether its work is still wanted. A save first waits for
 * the restore of its open, because that restore decides whether the file may be overwritten.
 */
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"

#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "platform/app_folders.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace dez {

namespace {

const QString kRestoreBroken = QStringLiteral("A previous native chart could not be restored safely. The original file is retained; reconnect its original account or review its saved layout.");
const QString kSeveral = QStringLiteral("Several previous native charts match this account. Reconnect the original broker account to choose the correct saved chart. Original files are retained.");
const QString kTooMany = QStringLiteral("Too many previous native charts to resolve automatically. Reconnect the original account to restore its chart.");

// The folder, made when missing; a link is refused.
QString layoutFolder(const QString &support)
{
    const QString folder = support + u'/' + NativeLayoutRepository::kFolder;
    // Tested before mkpath, which is content with a link that leads to an existing folder.
    if (QFileInfo(folder).isSymLink())
        throw StateError(QStringLiteral("Native chart directory must not be a link"));
    if (!QDir().mkpath(folder))
        throw StateError(QStringLiteral("Native chart directory could not be created"));
    return folder;
}

QString layoutFile(const QString &support, const NativeChartIdentity &identity)
{
    const QString path = layoutFolder(support) + u'/' + NativeLayoutRepository::fileName(identity);
    // A link whose target is missing counts as a link here, while exists() follows it and would
    // report no file, so readOwn cannot take such a link for an absent layout.
    if (QFileInfo(path).isSymLink())
        throw StateError(QStringLiteral("Native chart file must not be a link"));
    return path;
}

// The bytes of a file of at most the bound, or none when it cannot be read.
std::optional<QByteArray> boundedBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the bound, so that a file grown since its size was checked is still refused.
    QByteArray bytes = file.read(NativeLayoutRepository::kMostFileBytes + 1);
    if (bytes.size() > NativeLayoutRepository::kMostFileBytes)
        return std::nullopt;
    return bytes;
}

NativeChartDocument decodeFor(const QByteArray &bytes, const NativeChartIdentity &identity)
{
    return NativeChartDocument::decode(QString::fromUtf8(bytes), identity.accountId(), identity.owner(),
                                       identity.instrument(), identity.timeframe());
}

// Tells an absent file from an unusable one: absent gives none, which lets readInWorker look
// further, while a file that is oversize or does not open or decode throws and ends the search.
std::optional<NativeChartDocument> readOwn(const QString &support, const NativeChartIdentity &identity)
{
    const QString path = layoutFile(support, identity);
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    if (info.size() > NativeLayoutRepository::kMostFileBytes)
        throw FormatError(QStringLiteral("Saved native chart exceeds its storage bound"));
    const std::optional<QByteArray> bytes = boundedBytes(path);
    if (!bytes)
        throw FormatError(QStringLiteral("Saved native chart exceeds its storage bound"));
    return decodeFor(*bytes, identity);
}

// The earlier layouts of the folder that name this chart; never changes a file.
std::optional<NativeChartDocument> scanEarlier(const QString &support, const NativeChartIdentity &identity)
{
    // Takes names of the form fileName makes, so other files in the folder neither count as
    // candidates nor get opened.
    static const QRegularExpression name(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}\\.json")));
    const QDir folder(layoutFolder(support));
    QStringList candidates;
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (entry.isSymLink() || !entry.isFile() || !name.match(entry.fileName()).hasMatch())
            continue;
        candidates.append(entry.filePath());
        // Counts by name alone, before a file is opened: 500 files are looked through and the
        // 501st ends the scan, even when few of them belong to this chart.
        if (candidates.size() > NativeLayoutRepository::kMostCandidates)
            throw NativeAnalysisLayoutRestoreException(kTooMany);
    }
    std::optional<NativeChartDocument> found;
    for (const QString &path : candidates) {
        const QFileInfo info(path);
        // Looked at again because the file may have changed since the listing.
        if (info.isSymLink() || !info.isFile() || info.size() > NativeLayoutRepository::kMostFileBytes)
            continue;
        const std::optional<QByteArray> bytes = boundedBytes(path);
        if (!bytes)
            continue;
        const std::optional<QJsonValue> value = api::decodeJson(*bytes);
        if (!value || !value->isObject())
            continue;
        const QJsonObject object = value->toObject();
        // Login and server are left out, since earlier layouts of the same chart may differ in
        // them. A missing field is an undefined value and equals no string, not even an empty one.
        if (object.value(u"owner") != identity.owner() || object.value(u"account") != identity.accountId()
            || object.value(u"symbol") != identity.instrument() || object.value(u"timeframe") != identity.timeframe())
            continue;
        std::optional<NativeChartDocument> decoded;
        try {
            decoded = decodeFor(*bytes, identity);
        } catch (const std::exception &) {
            // Whichever sorts first, a match that does not decode may be the member's chart.
            throw NativeAnalysisLayoutRestoreException(kRestoreBroken);
        }
        // Comes after decoding, so a second match that does not decode is reported as broken and
        // not as one of several.
        if (found)
            throw NativeAnalysisLayoutRestoreException(kSeveral);
        found = std::move(decoded);
    }
    return found;
}

// What the worker hands back. ran tells a job the pool dropped from one that ran and found no
// layout, as both leave document and failure empty.
struct ReadOutcome {
    bool ran = false;
    std::optional<NativeChartDocument> document;
    std::exception_ptr failure;
};

// Tries the sources from the most exact to the least: the chart's own file, the file of the
// previous identity, then the folder scan. The first layout found ends the search, and so does an
// exception, so an unreadable own file is not covered up by an older chart's layout.
ReadOutcome readInWorker(QString support, NativeChartIdentity identity, std::optional<NativeChartIdentity> previous,
                         bool analysis)
{
    ReadOutcome outcome;
    outcome.ran = true;
    try {
        outcome.document = readOwn(support, identity);
        if (!analysis || outcome.document)
            return outcome;
        // The previous identity may belong to another chart, so its file is used only when these
        // four fields agree: one for EUR_USD is passed over while XAU_USD is read.
        if (previous && previous->hasLiveScope() && previous->owner() == identity.owner()
            && previous->accountId() == identity.accountId() && previous->instrument() == identity.instrument()
            && previous->timeframe() == identity.timeframe()) {
            outcome.document = readOwn(support, *previous);
            if (outcome.document)
                return outcome;
        }
        if (!identity.ownerOnlyAnalysis())
            outcome.document = scanEarlier(support, identity);
    } catch (...) {
        // Carried as a value, so that readOffThread can rethrow the same exception type; runOpen
        // chooses its sentence by that type.
        outcome.failure = std::current_exception();
    }
    return outcome;
}

QCoro::Task<std::optional<NativeChartDocument>> readOffThread(QString support, NativeChartIdentity identity,
                                                              std::optional<NativeChartIdentity> previous, bool analysis)
{
    ReadOutcome outcome;
    if (QThreadPool::globalInstance()->maxThreadCount() > 0) {
        QFuture<ReadOutcome> future = QtConcurrent::run(readInWorker, support, identity, previous, analysis);
        co_await future;
        // A future cancelled before its job ran holds no result. ran then stays false and the read
        // is done on this thread below, which is also why the arguments were copied and not moved
        // into the job.
        if (future.isValid() && future.resultCount() > 0)
            outcome = future.result();
    }
    if (!outcome.ran)
        outcome = readInWorker(support, identity, previous, analysis);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return outcome.document;
}

QCoro::Task<> writeStep(QString support, NativeChartIdentity identity, QByteArray bytes,
                        std::function<bool()> isCurrent, std::shared_ptr<qint64> sequence)
{
    // Asked before layoutFile, which creates the folder and may throw: a write no longer wanted
    // then leaves the disk alone and reports nothing.
    if (!isCurrent())
        co_return;
    std::function<QByteArray()> made = [bytes] { return bytes; };
    auto replacing = replaceFileOffThread(layoutFile(support, identity), std::move(made), std::move(isCurrent),
                                          std::move(sequence), Replace::Durable); // named: g++ 12 may destroy a co_await temporary twice
    co_await std::move(replacing);
}

// Takes one off the count that write raised, whether the step wrote, was skipped or failed. The
// chain and the count are shared pointers, so they stay valid if the repository is destroyed
// meanwhile.
QCoro::Task<> countedWrite(std::shared_ptr<WriteChain> chain, std::shared_ptr<int> pending, QString support,
                           NativeChartIdentity identity, QByteArray bytes, std::function<bool()> isCurrent,
                           std::shared_ptr<qint64> sequence)
{
    // The step passes copies to writeStep as parameters, which a coroutine keeps in its own frame.
    // Were the lambda itself the coroutine, its captures would die with the lambda.
    std::function<QCoro::Task<>()> step = [support, identity, bytes, isCurrent, sequence] {
        return writeStep(support, identity, bytes, isCurrent, sequence);
    };
    std::exception_ptr failure;
    try {
        auto queued = chain->run<void>(std::move(step)); // named: g++ 12 may destroy a co_await temporary twice
        co_await std::move(queued);
    } catch (...) {
        // Held back until the count is lowered, so that a failed write frees its place in the
        // queue too.
        failure = std::current_exception();
    }
    --*pending;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

const QString NativeLayoutRepository::kFolder = QStringLiteral("native-chart-layouts-v1");

NativeLayoutRepository::NativeLayoutRepository(std::function<QString()> supportFolder)
    : m_supportFolder(std::move(supportFolder))
{
}

NativeLayoutRepository::~NativeLayoutRepository() = default;

QString NativeLayoutRepository::supportFolder() const
{
    // Asked at each read and write during the call, and passed on as a plain string, so the worker
    // does not touch the repository.
    return m_supportFolder ? m_supportFolder() : AppFolders::support();
}

QString NativeLayoutRepository::fileName(const NativeChartIdentity &identity)
{
    // A JSON array keeps the borders between fields: owner ab with account c and owner a with
    // account bc give different keys, where joined text would not. The order and set of fields
    // decide the name, so a change to either leaves saved files unfound.
    const QByteArray key = QJsonDocument(QJsonArray{identity.owner(), identity.accountId(), identity.login(),
                                                    identity.server(), identity.instrument(), identity.timeframe()})
                               .toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) + QStringLiteral(".json");
}

QCoro::Task<std::optional<NativeChartDocument>> NativeLayoutRepository::read(NativeChartIdentity identity)
{
    return readOffThread(supportFolder(), std::move(identity), std::nullopt, false);
}

QCoro::Task<std::optional<NativeChartDocument>>
NativeLayoutRepository::readAnalysis(NativeChartIdentity identity, std::optional<NativeChartIdentity> previous)
{
    if (!identity.login().isEmpty() || !identity.server().isEmpty())
        throw NativeChartArgumentError(QStringLiteral("Analysis layout namespace required"));
    return readOffThread(supportFolder(), std::move(identity), std::move(previous), true);
}

QCoro::Task<> NativeLayoutRepository::write(NativeChartIdentity identity, NativeChartDocument document,
                                            std::function<bool()> isCurrent)
{
    // These checks run in the call itself, because this is a plain function that returns a task
    // and not a coroutine. When one throws, the count and the queue are untouched.
    if (document.owner() != identity.owner() || document.account() != identity.accountId()
        || document.symbol() != identity.instrument() || document.timeframe() != identity.timeframe())
        throw StateError(QStringLiteral("Native chart identity changed before save"));
    // Writes that have not ended count, the running one included.
    if (*m_pending >= kMostPendingWrites)
        throw StateError(QStringLiteral("Native chart save queue is full"));
    // Encoded now, so the queue holds finished text. The bound is measured in UTF-8 bytes, which
    // can outnumber the characters.
    const QByteArray bytes = document.encode().toUtf8();
    if (bytes.size() > kMostFileBytes)
        throw StateError(QStringLiteral("Native chart is too large to save"));
    // Raised before countedWrite is called, since a QCoro task starts running at once and could
    // reach its decrement before the call returns.
    ++*m_pending;
    return countedWrite(m_writes, m_pending, supportFolder(), std::move(identity), bytes, std::move(isCurrent), m_sequence);
}

QCoro::Task<> NativeLayoutRepository::settled()
{
    // An empty step at the end of the chain: as the steps go one at a time, its end means that
    // those queued ahead of it have ended.
    std::function<QCoro::Task<>()> step = [] { return nothing(); };
    auto queued = m_writes->run<void>(std::move(step));
    co_await std::move(queued);
}

NativeAnalysisLayoutRepository::NativeAnalysisLayoutRepository(std::shared_ptr<NativeLayoutRepository> base, Binding binding)
    : m_base(std::move(base))
    , m_binding(std::move(binding))
{
}

QCoro::Task<std::optional<NativeChartDocument>> NativeAnalysisLayoutRepository::read(NativeChartIdentity identity)
{
    return m_base->readAnalysis(std::move(identity), m_binding ? m_binding() : std::nullopt);
}

QCoro::Task<> NativeAnalysisLayoutRepository::write(NativeChartIdentity identity, NativeChartDocument document,
                                                    std::function<bool()> isCurrent)
{
    // The write joins the chain and the count of the base, so the terminal's saves share one order
    // and one bound with other users of that base.
    return m_base->write(std::move(identity), std::move(document), std::move(isCurrent));
}

// --- Session ---

const QString NativeLayoutSession::kRestoreFailed = QStringLiteral("Saved chart could not be restored. Its original file is retained.");
const QString NativeLayoutSession::kHeld = QStringLiteral("Autosave is held to preserve an unreadable original chart.");
const QString NativeLayoutSession::kSaveFailed = QStringLiteral("Chart autosave did not finish. Keep this chart open and try again.");

// Outlives the session while its saves finish.
struct NativeLayoutSession::Shared {
    std::shared_ptr<NativeLayoutRepository> repository;
    Restore onRestore;
    Failure onFailure;
    std::optional<NativeChartIdentity> identity;
    // Goes up by one at each open and once at dispose. The first open makes it 1, so the starting
    // -1 of disposedAt and heldAt matches no open.
    qint64 generation = 0;
    qint64 disposedAt = -1; // the generation that dispose ended
    qint64 saveSequence = 0;
    bool disposed = false;
    bool restoreFailed = false;
    qint64 heldAt = -1; // the newest open whose saved layout is kept: its saves are held even after dispose
    bool edited = false;
    bool lastSaveSucceeded = true;
    // Starts as a finished task, so that a wait needs no test for a missing one.
    SharedTask<void> lastSave = SharedTask<void>::start(nothing());
    SharedTask<void> restoreDone = SharedTask<void>::start(nothing());

    // A save is wanted while it is the newest of its open; dispose does not end that.
    bool current(qint64 generation, qint64 sequence) const
    {
        // Traced: open makes generation 1 and its first save gets 1 and 1. dispose then sets
        // disposedAt to 1 and generation to 2, and the save still counts by the second half. A
        // second open also makes generation 2, but disposedAt stays -1, so the old save is
        // dropped.
        return saveSequence == sequence && (this->generation == generation || (disposed && disposedAt == generation));
    }
};

NativeLayoutSession::NativeLayoutSession(std::shared_ptr<NativeLayoutRepository> repository, Restore onRestore,
                                         Failure onFailure, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->repository = std::move(repository);
    m_shared->onRestore = std::move(onRestore);
    m_shared->onFailure = std::move(onFailure);
}

NativeLayoutSession::~NativeLayoutSession()
{
    dispose();
}

QCoro::Task<> NativeLayoutSession::open(NativeChartIdentity identity)
{
    const std::shared_ptr<Shared> shared = m_shared;
    if (shared->disposed)
        co_return;
    shared->identity = identity;
    // The number is raised and the state reset before runOpen starts, so an earlier open still
    // reading finds itself replaced and a new edit is not wiped out later.
    const qint64 generation = ++shared->generation;
    shared->saveSequence = 0;
    shared->restoreFailed = false;
    shared->edited = false;
    shared->lastSaveSucceeded = true;
    shared->lastSave = SharedTask<void>::start(nothing());
    shared->restoreDone = SharedTask<void>::start(runOpen(shared, std::move(identity), generation));
    const SharedTask<void> restore = shared->restoreDone;
    co_await restore.wait();
}

QCoro::Task<> NativeLayoutSession::runOpen(std::shared_ptr<Shared> shared, NativeChartIdentity identity, qint64 generation)
{
    std::optional<NativeChartDocument> document;
    std::optional<QString> failure;
    try {
        document = co_await shared->repository->read(identity);
    } catch (const NativeAnalysisLayoutRestoreException &error) {
        failure = error.sentence();
    } catch (const std::exception &) {
        failure = kRestoreFailed;
    }
    const bool still = !shared->disposed && shared->generation == generation;
    if (failure) {
        // Recorded even when the open was replaced or disposed, because a waiting save of this
        // generation still tests it. max keeps the newest: when open 1 fails after open 2 has,
        // heldAt stays 2.
        shared->heldAt = std::max(shared->heldAt, generation);
        if (still) {
            shared->restoreFailed = true;
            if (shared->onFailure)
                shared->onFailure(*failure);
        }
        co_return;
    }
    if (!document || !still || shared->edited || !shared->onRestore)
        co_return;
    try {
        shared->onRestore(*document);
    } catch (const std::exception &) {
        // A layout the chart cannot apply is kept as it is, like one that cannot be read.
        shared->restoreFailed = true;
        shared->heldAt = std::max(shared->heldAt, generation);
        // Asked again, as the restore callback just run may have disposed the session.
        if (!shared->disposed && shared->onFailure)
            shared->onFailure(kRestoreFailed);
        // The caller of open sees this exception, while a failed read ends open normally.
        throw;
    }
}

QCoro::Task<> NativeLayoutSession::save(NativeChartDocument document)
{
    const std::shared_ptr<Shared> shared = m_shared;
    if (shared->disposed || !shared->identity)
        co_return;
    shared->edited = true;
    // Cleared before the task starts, because the task sets it back to true on success. A held or
    // failed save leaves it false for flush.
    shared->lastSaveSucceeded = false;
    shared->lastSave = SharedTask<void>::start(runSave(shared, std::move(document), shared->generation, ++shared->saveSequence));
    const SharedTask<void> saving = shared->lastSave;
    co_await saving.wait();
}

QCoro::Task<> NativeLayoutSession::runSave(std::shared_ptr<Shared> shared, NativeChartDocument document, qint64 generation,
                                           qint64 sequence)
{
    // Copied before the first wait, because dispose clears it and another open replaces it while
    // this save waits.
    const NativeChartIdentity identity = *shared->identity;
    try {
        const SharedTask<void> restore = shared->restoreDone;
        co_await restore.wait();
    } catch (const std::exception &) {
        // The open reported its own failure; the save goes by heldAt below.
    }
    // Of three saves asked during one restore, numbered 1, 2 and 3, the first two stop here, as
    // saveSequence is 3 by then.
    if (!shared->current(generation, sequence))
        co_return;
    if (shared->heldAt == generation) {
        if (!shared->disposed && shared->onFailure)
            shared->onFailure(kHeld);
        co_return;
    }
    bool failed = false;
    try {
        // Lets the repository drop a save that became outdated in the queue. It captures shared
        // and not the session, which may be gone by then.
        std::function<bool()> isCurrent = [shared, generation, sequence] { return shared->current(generation, sequence); };
        auto writing = shared->repository->write(identity, std::move(document), std::move(isCurrent));
        co_await std::move(writing);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!failed) {
        // write also ends without an exception when it was skipped, so success is noted only for a
        // save that is still current.
        if (shared->current(generation, sequence))
            shared->lastSaveSucceeded = true;
        co_return;
    }
    if (!shared->disposed && shared->current(generation, sequence) && shared->onFailure)
        shared->onFailure(kSaveFailed);
}

void NativeLayoutSession::noteUserEdit()
{
    if (!m_shared->disposed)
        m_shared->edited = true;
}

QCoro::Task<bool> NativeLayoutSession::flush()
{
    const std::shared_ptr<Shared> shared = m_shared;
    // A save begun while this one was written is waited for too: the answer is about the newest.
    qint64 generation = 0;
    qint64 sequence = 0;
    do {
        // Both numbers are read before the wait and compared after it. A change means that
        // lastSave is another task now, so the loop waits again.
        generation = shared->generation;
        sequence = shared->saveSequence;
        try {
            const SharedTask<void> saving = shared->lastSave;
            co_await saving.wait();
        } catch (const std::exception &) {
            // The save's outcome is in lastSaveSucceeded.
        }
    } while (shared->generation != generation || shared->saveSequence != sequence);
    co_return shared->lastSaveSucceeded;
}

bool NativeLayoutSession::disposed() const
{
    return m_shared->disposed;
}

bool NativeLayoutSession::restoreFailed() const
{
    return m_shared->restoreFailed;
}

bool NativeLayoutSession::edited() const
{
    return m_shared->edited;
}

void NativeLayoutSession::dispose()
{
    // A second run would move disposedAt on to the raised generation, for example from 1 to 2, and
    // the saves still under way for 1 would be dropped.
    if (m_shared->disposed)
        return;
    m_shared->disposed = true;
    m_shared->disposedAt = m_shared->generation;
    m_shared->identity.reset();
    ++m_shared->generation;
}

} // namespace dez

#include "moc_layout_repository.cpp"
