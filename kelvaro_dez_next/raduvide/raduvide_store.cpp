/*
 * Hands account switches and session endings of a hosted store to its host through two hooks. With
 * no end-session hook, clearSession and signOut fall back to the base store. With no account hook,
 * a request for another account is dropped without a word.
 */
#include "kelvaro_dez_next/raduvide/raduvide_store.h"

#include "kelvaro_workspace/core/store/device_preferences.h"

namespace dez {

RaduvideStore::RaduvideStore(std::unique_ptr<DezApi> api, std::shared_ptr<DevicePreferences> preferences,
                             DezStoreOptions options, AccountHook accountHook, EndSessionHook onEndSession,
                             QObject *parent)
    : DezStore(std::move(api), std::move(preferences), {}, std::move(options), parent)
    , m_accountHook(std::move(accountHook))
    , m_onEndSession(std::move(onEndSession))
{
}

RaduvideStore::~RaduvideStore()
{
    // Before the base ends the store, so a store dropped without dispose() leaves no pictures.
    if (!disposed())
        RaduvideStore::dispose();
}

void RaduvideStore::setAccount(const QString &accountId)
{
    if (accountId == this->accountId())
        return;
    if (m_accountHook) {
        const AccountHook hook = m_accountHook; // the host may dispose this store inside the hook
        hook(accountId);
    }
}

QCoro::Task<> RaduvideStore::clearSession()
{
    if (m_onEndSession) {
        // The host may drop this store while the ending runs. The local copy keeps the callable
        // alive in the coroutine frame, and nothing after the co_await touches a member.
        const EndSessionHook hook = m_onEndSession;
        auto ending = hook(true);
        co_await std::move(ending);
        co_return;
    }
    auto clearing = DezStore::clearSession();
    co_await std::move(clearing);
}

QCoro::Task<> RaduvideStore::signOut()
{
    if (m_onEndSession) {
        const EndSessionHook hook = m_onEndSession;
        auto ending = hook(false);
        co_await std::move(ending);
        co_return;
    }
    auto signingOut = DezStore::signOut();
    co_await std::move(signingOut);
}

} // namespace dez

#include "moc_raduvide_store.cpp"
