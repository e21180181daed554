// The session life of the store: the sample workspace and forgetting a session.
#include "kelvaro_workspace/core/dez_store.h"

#include "kelvaro_workspace/core/device_preferences.h"
#include "kelvaro_workspace/core/json_readers.h"
#include "kelvaro_workspace/core/preview_data.h"
#include "kelvaro_workspace/core/research_cache.h"

#include <QPointer>

namespace dez {

namespace {

QCoro::Task<> clearResearch(std::shared_ptr<ResearchCache> cache)
{
    auto clearing = cache->clear();
    co_await std::move(clearing);
}

QCoro::Task<> writeWhole(std::shared_ptr<DevicePreferences> preferences, QJsonObject map)
{
    auto writing = preferences->write(std::move(map));
    co_await std::move(writing);
}

} // namespace

void DezStore::startSessionGeneration(bool dropLoads)
{
    ++m_sessionGeneration;
    m_resources.clear();
    m_terminalViews.clear();
    if (dropLoads)
        m_inflight.clear();
}

void DezStore::startPreview()
{
    if (m_disposed)
        return;
    startSessionGeneration(true);
    m_preview = true;
    m_signedIn = false;
    m_member = object(previewData(QStringLiteral("/api/account"), m_month).value(QStringLiteral("member")));
    selectAccountId(QString());
    notify();
}

QCoro::Task<> DezStore::clearSession()
{
    QPointer<DezStore> self(this);
    startSessionGeneration(true);
    m_api->setSession(nullptr);
    m_signedIn = false;
    m_preview = false;
    m_analyticsAllHistory = false;
    m_member.reset();
    selectAccountId(QString());
    m_preferenceMap.remove(QStringLiteral("members"));

    // A vault that cannot be cleared does not keep the rest of the device signed in: it is
    // reported once everything else is done.
    std::exception_ptr vaultFailure;
    try {
        if (const std::shared_ptr<SessionVault> vault = m_api->vault()) {
            auto clearing = vault->clear();
            co_await std::move(clearing);
        }
    } catch (...) {
        vaultFailure = std::current_exception();
    }
    if (!self) {
        if (vaultFailure)
            std::rethrow_exception(vaultFailure);
        co_return;
    }

    try {
        // After the writes already queued, so the map without the member entries is the last.
        auto preferences = m_preferences;
        const QJsonObject map = m_preferenceMap;
        auto writing = m_preferenceWrite.run<void>([preferences, map] { return writeWhole(preferences, map); });
        co_await std::move(writing);
    } catch (...) {
        // Ignored: the next change writes the whole map again.
    }
    if (!self) {
        if (vaultFailure)
            std::rethrow_exception(vaultFailure);
        co_return;
    }

    try {
        auto cache = m_researchCache;
        auto clearing = m_researchWrite.run<void>([cache] { return clearResearch(cache); });
        co_await std::move(clearing);
    } catch (...) {
        // Ignored: another member's reports never read as this one's (each names its owner).
    }
    if (self)
        notify();
    if (vaultFailure)
        std::rethrow_exception(vaultFailure);
}

} // namespace dez

namespace dez {

QCoro::Task<> DezStore::acceptSession(DezSession, QString)
{
    throw DezApiError(QStringLiteral("The sign-in session could not be verified."), 0);
    co_return;
}

QCoro::Task<> DezStore::attachPresentationSession(QJsonObject config, QJsonObject member, QString accountId,
                                                  std::shared_ptr<const DezSession> session)
{
    startSessionGeneration(false);
    ++m_accountGeneration;
    m_api->setSession(std::move(session));
    m_member = std::move(member);
    m_presentationConfig = std::move(config);
    m_preview = false;
    m_signedIn = true;
    selectAccountId(accountId);
    co_return;
}

QCoro::Task<> DezStore::signOut()
{
    auto clearing = clearSession();
    co_await std::move(clearing);
}

QString DezStore::chartSessionGeneration() const
{
    return QString::number(m_sessionGeneration) + u':' + QString::number(m_accountGeneration);
}

} // namespace dez
