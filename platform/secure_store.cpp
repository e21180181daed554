/*
 * Stores texts by key, either through QtKeychain jobs or in a hash in memory. A keychain call
 * builds a job, awaits it in finish and then translates its error: a missing entry is an ordinary
 * result for read and remove, other errors become SecureStoreError. The memory store throws the
 * same error when set to fail, so callers can treat both alike.
 */
#include "platform/secure_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace dez {

namespace {
const QString kUnavailable = QStringLiteral("The secure store of this computer is not available.");

QCoro::Task<> finish(QKeychain::Job *job)
{
    // The caller holds the job in a unique_ptr and reads its error and text after it has finished,
    // so the job must not delete itself.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}
} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
}

// The key is taken by value, because the coroutine may be suspended long after the caller's own
// string is gone.
QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(key);
    co_await finish(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(kUnavailable);
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString text)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(key);
    job->setTextData(text);
    co_await finish(job.get());
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(kUnavailable);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(key);
    co_await finish(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError(kUnavailable);
}

// Runs before the hash is touched, so a failing operation leaves the entries as they were.
void MemorySecureStore::check() const
{
    if (m_failing)
        throw SecureStoreError(kUnavailable);
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    check();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString text)
{
    check();
    m_entries.insert(key, text);
    // Makes this function a coroutine, so an error from check reaches whoever awaits the task.
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    check();
    m_entries.remove(key);
    co_return;
}

} // namespace dez
