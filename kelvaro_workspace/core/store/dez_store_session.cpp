// The session life of the store: accepting and attaching a session, the sample workspace,
// forgetting a session and signing out.
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/journal_photos.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/preview_data.h"
#include "kelvaro_workspace/core/store/research_cache.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

const QString kNotVerified = QStringLiteral("The sign-in session could not be verified.");
const QString kOtherAccount = QStringLiteral("The signed-in account does not match your email. Please sign in again.");
const QString kRevocationUnconfirmed = QStringLiteral(
    "Signed out on this device. Server revocation could not be confirmed; revoke other sessions in your account if needed.");

QString normalisedEmail(const QJsonValue &value)
{
    return textValue(value, QString()).trimmed().toLower();
}

QCoro::Task<QJsonObject> readPreferences(std::shared_ptr<DevicePreferences> preferences)
{
    auto reading = preferences->read();
    QJsonObject map = co_await std::move(reading);
    co_return map;
}

QCoro::Task<> clearResearch(std::shared_ptr<ResearchCache> cache)
{
    auto clearing = cache->clear();
    co_await std::move(clearing);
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
    JournalPhotos::clear();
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
    JournalPhotos::clear();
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
        auto writing = queuePreferenceWrite(m_preferenceMap);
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

QCoro::Task<> DezStore::acceptSession(DezSession session, QString email)
{
    if (!session.valid())
        throw DezApiError(kNotVerified, 0);
    QPointer<DezStore> self(this);
    startSessionGeneration(true);
    JournalPhotos::clear();
    m_preview = false;
    m_signedIn = false;
    m_member.reset();
    selectAccountId(QString());
    const auto accepted = std::make_shared<const DezSession>(session);
    m_api->setSession(accepted);
    const qint64 generation = m_sessionGeneration;
    // A newer session change (another sign-in, a clear) owns the store: this one neither signs
    // in nor clears it.
    const auto stale = [&] { return !self || m_sessionGeneration != generation; };

    std::exception_ptr failure;
    try {
        auto reading = m_api->get(QStringLiteral("/api/account"));
        const QJsonObject answer = co_await std::move(reading);
        if (stale())
            throw DezApiError(kNotVerified, 0);
        const QString typed = email.trimmed().toLower();
        const QString profileEmail = normalisedEmail(object(answer.value(QStringLiteral("profile"))).value(QStringLiteral("email")));
        const QJsonObject member = object(answer.value(QStringLiteral("member")));
        const QString memberEmail = normalisedEmail(member.value(QStringLiteral("email")));
        if (profileEmail.isEmpty() || profileEmail != typed || (!memberEmail.isEmpty() && memberEmail != profileEmail))
            throw DezApiError(kOtherAccount, 401);

        const std::shared_ptr<SessionVault> vault = m_api->vault();
        auto writing = vault->write(session.encode());
        co_await std::move(writing);
        if (stale())
            throw DezApiError(kNotVerified, 0);

        m_signedIn = true;
        m_member = member;
        selectAccountId(QString());
        restoreMemberPreferences();
        notify();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stale()) {
        try {
            auto clearing = clearSession();
            co_await std::move(clearing);
        } catch (...) {
            // The sign-in's own failure is the one its caller must show.
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> DezStore::attachPresentationSession(QJsonObject config, QJsonObject member, QString accountId,
                                                  std::shared_ptr<const DezSession> session)
{
    QPointer<DezStore> self(this);
    startSessionGeneration(false);
    ++m_accountGeneration;
    const qint64 generation = m_sessionGeneration;
    m_api->setSession(std::move(session));
    m_member = std::move(member);
    m_presentationConfig = std::move(config);
    m_preview = false;
    m_signedIn = true;

    QJsonObject stored;
    try {
        auto reading = readPreferences(m_preferences);
        stored = co_await std::move(reading);
    } catch (...) {
        // A device store that cannot be read starts the member from the defaults.
    }
    if (!self || m_sessionGeneration != generation)
        co_return; // a newer session change owns the store
    m_preferenceMap = stored;
    m_preferenceBase = stored;
    m_dark = stored.value(QStringLiteral("dark")) == QJsonValue(true);
    const std::optional<double> glass = number(stored.value(QStringLiteral("glassLevel")));
    m_glassLevel = glass ? qint64(std::clamp(std::trunc(*glass), 0.0, 2.0)) : 1;
    restoreSounds();
    restoreMemberPreferences();
    selectAccountId(accountId);
}

QCoro::Task<QJsonObject> DezStore::sendWithSession(const std::shared_ptr<const DezSession> &session,
                                                   const QString &method, const QString &path,
                                                   const QJsonObject &body)
{
    // The request takes its cookie before its first suspension, so the session is lent to the
    // server client only for that moment: nothing else is sent with it, and a cookie the answer
    // sets is not kept, as the client no longer holds the session it was sent with.
    const std::shared_ptr<const DezSession> current = m_api->session();
    m_api->setSession(session);
    QCoro::Task<QJsonObject> sending = m_api->request(method, path, DezRequestOptions{body, {}, {}});
    m_api->setSession(current);
    return sending;
}

QCoro::Task<> DezStore::signOut()
{
    QPointer<DezStore> self(this);
    const bool wasSignedIn = m_signedIn;
    const std::shared_ptr<const DezSession> session = m_api->session();
    const std::optional<QString> deviceId = m_api->pushDeviceId();

    // The device session always ends first; the server is asked afterwards with the cookie it had.
    std::exception_ptr deviceFailure;
    try {
        auto clearing = clearSession();
        co_await std::move(clearing);
    } catch (...) {
        deviceFailure = std::current_exception();
    }
    if (!self || !wasSignedIn || !session) {
        if (deviceFailure)
            std::rethrow_exception(deviceFailure);
        co_return;
    }

    if (deviceId && !deviceId->isEmpty()) {
        try {
            auto forgetting = sendWithSession(session, QStringLiteral("DELETE"), QStringLiteral("/api/activity/push"),
                                              QJsonObject{{QStringLiteral("id"), *deviceId}});
            co_await std::move(forgetting);
        } catch (...) {
            // Ignored: the server drops a device whose session ended.
        }
        if (!self) {
            if (deviceFailure)
                std::rethrow_exception(deviceFailure);
            co_return;
        }
    }

    std::optional<DezApiError> serverFailure;
    std::exception_ptr otherFailure;
    try {
        auto revoking = sendWithSession(session, QStringLiteral("POST"), QStringLiteral("/api/auth/sign-out"), QJsonObject());
        co_await std::move(revoking);
    } catch (const DezApiError &error) {
        serverFailure = error;
    } catch (...) {
        otherFailure = std::current_exception();
    }
    // A device that may still hold the session matters more than the server's answer.
    if (deviceFailure)
        std::rethrow_exception(deviceFailure);
    if (otherFailure)
        std::rethrow_exception(otherFailure);
    if (serverFailure && serverFailure->status() != 401)
        throw DezApiError(kRevocationUnconfirmed, 0);
}

QString DezStore::chartSessionGeneration() const
{
    return QString::number(m_sessionGeneration) + u':' + QString::number(m_accountGeneration);
}

} // namespace dez
