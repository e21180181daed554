/*
 * Keeps order-flow layouts as JSON, either in one file per identity or in memory. The file store
 * works in coroutines: a call resolves its path, waits for the pending write of its identity, does
 * the blocking file work on a worker thread and turns the outcome into a result or an exception.
 * Stores of the same identity meet in one process-wide table holding its newest write. That table
 * has no lock, so calls must start and resume on one thread.
 */
#include "kelvaro_workspace/core/order_flow/flow_preferences.h"

#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <memory>
#include <vector>

namespace dez::flow {

const QString FileFlowPreferences::kFolder = QStringLiteral("order-flow-layouts");

namespace {
const QString kLayoutLimit = QStringLiteral("Layout limit");

// The write of one identity that later reads and writes of it wait for.
struct PendingWrite {
    bool done = false;
    std::exception_ptr failure;
    std::vector<std::coroutine_handle<>> waiters;

    // Must run once the write has ended, with a null outcome on success; coroutines in the waiter
    // list stay suspended until then.
    void finish(std::exception_ptr outcome)
    {
        done = true;
        failure = std::move(outcome);
        // Waiters resume from the event loop, not inside the finishing write.
        for (const auto handle : std::exchange(waiters, {}))
            QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); });
    }
};

// Resuming does not report a failed write; the waiter decides. read() rethrows the failure, while
// a queued write carries on.
struct UntilDone {
    PendingWrite *pending; // the caller holds it; see the note on temporaries in co_await
    bool await_ready() const { return pending->done; }
    void await_suspend(std::coroutine_handle<> handle) { pending->waiters.push_back(handle); }
    void await_resume() const {}
};

QHash<QString, std::shared_ptr<PendingWrite>> &pendingWrites()
{
    static QHash<QString, std::shared_ptr<PendingWrite>> table;
    return table;
}

// Carries the result of the worker thread back as plain values; the coroutine that awaits it
// throws the matching exception.
struct FileOutcome {
    bool missing = false;
    bool tooLarge = false;
    QByteArray bytes;
    QString error; // empty when the operation worked
};

FileOutcome readFile(const QString &path)
{
    FileOutcome out;
    QFile file(path);
    // A missing file is kept apart from an error, so an identity without a saved layout reads as
    // an empty object.
    if (!file.exists()) {
        out.missing = true;
        return out;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    // One byte past the limit is enough to know the file is too large.
    out.bytes = file.read(FileFlowPreferences::kLimit + 1);
    out.tooLarge = out.bytes.size() > FileFlowPreferences::kLimit;
    return out;
}

FileOutcome writeFile(const QString &path, const QByteArray &bytes)
{
    // Only the pending file is written, so a failure leaves the previous layout whole.
    FileOutcome out;
    if (const std::optional<QString> reason = replaceFile(path, path + QStringLiteral(".pending"), bytes))
        out.error = *reason;
    return out;
}

// Malformed JSON throws, but valid JSON that is not an object, such as [1,2], becomes an empty
// layout.
QJsonObject decodeLayout(const QByteArray &bytes)
{
    const std::optional<QJsonValue> decoded = api::decodeJson(bytes);
    if (!decoded)
        throw FormatError(QStringLiteral("Layout could not be read."));
    return flowObject(*decoded);
}
} // namespace

FileFlowPreferences::FileFlowPreferences(QString workspace)
    : m_workspace(std::move(workspace))
{
}

QString FileFlowPreferences::path() const
{
    // An empty identity would encode to an empty name and end up in a file called just .json.
    if (m_workspace.isEmpty())
        throw StateError(QStringLiteral("A workspace identity is required."));
    const QString folder = QDir(AppFolders::support()).filePath(kFolder);
    QDir().mkpath(folder);
    // Base64url has no path separator, so an identity can never point outside the folder.
    const QString name = QString::fromLatin1(m_workspace.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
    return QDir(folder).filePath(name + QStringLiteral(".json"));
}

QCoro::Task<QJsonObject> FileFlowPreferences::read()
{
    const QString file = path();
    // The newest write is enough to wait for, since it has itself waited for the one before it.
    const std::shared_ptr<PendingWrite> pending = pendingWrites().value(m_workspace);
    if (pending) {
        co_await UntilDone{pending.get()};
        if (pending->failure)
            std::rethrow_exception(pending->failure);
    }
    QFuture<FileOutcome> job = QtConcurrent::run(readFile, file);
    const FileOutcome outcome = co_await job;
    if (outcome.missing)
        co_return QJsonObject();
    if (!outcome.error.isEmpty())
        throw Failure(QStringLiteral("Layout could not be read."));
    if (outcome.tooLarge)
        throw FormatError(kLayoutLimit);
    co_return decodeLayout(outcome.bytes);
}

QCoro::Task<> FileFlowPreferences::write(QJsonObject map)
{
    const QString file = path();
    const QByteArray bytes = QJsonDocument(map).toJson(QJsonDocument::Compact);
    // Checked before the write is queued, so an oversized map leaves both the table and the saved
    // file as they were.
    if (QString::fromUtf8(bytes).size() > kLimit)
        throw FormatError(kLayoutLimit);

    // Copied because the table is used again after the suspensions below, when this store may be
    // gone; no member is touched after the first co_await.
    const QString identity = m_workspace;
    const std::shared_ptr<PendingWrite> previous = pendingWrites().value(identity);
    const auto mine = std::make_shared<PendingWrite>();
    // Entered before the first suspension, so that a call made meanwhile queues behind this write.
    // Looking up the previous entry has to come first, or the write would wait for itself.
    pendingWrites().insert(identity, mine);
    if (previous)
        co_await UntilDone{previous.get()}; // its failure is its own caller's

    // Held back rather than thrown at once: the entry must be finished and removed first, or its
    // waiters would never resume.
    std::exception_ptr failure;
    QFuture<FileOutcome> job = QtConcurrent::run(writeFile, file, bytes);
    const FileOutcome outcome = co_await job;
    if (!outcome.error.isEmpty())
        failure = std::make_exception_ptr(Failure(QStringLiteral("Layout could not be written.")));
    mine->finish(failure);
    // A later write may have replaced the entry. Removing that one would let a third write start
    // while the second is still running.
    if (pendingWrites().value(identity) == mine)
        pendingWrites().remove(identity);
    if (failure)
        std::rethrow_exception(failure);
}

MemoryFlowPreferences::MemoryFlowPreferences(QJsonObject map)
    : m_map(std::move(map))
{
}

QCoro::Task<QJsonObject> MemoryFlowPreferences::read()
{
    co_return m_map;
}

QCoro::Task<> MemoryFlowPreferences::write(QJsonObject map)
{
    m_map = std::move(map);
    // Makes the body a coroutine, which lets it return a finished task without any waiting.
    co_return;
}

} // namespace dez::flow
