/*
 * Keeps one text value under a fixed key in a secure store. Each operation waits for the store's
 * own task, whose errors reach the caller.
 */
#include "kelvaro_workspace/core/server/session_vault.h"

#include "platform/secure_store.h"

namespace dez {

const QString SecureTradingVault::kKey = QStringLiteral("kelvaro.dez.pending-trading.v1");

SecureTradingVault::SecureTradingVault(std::shared_ptr<SecureStore> store)
    : m_store(store ? std::move(store) : std::make_shared<KeychainSecureStore>())
{
}

QCoro::Task<std::optional<QString>> SecureTradingVault::read()
{
    // The local copy keeps the store alive while the coroutine is suspended, even if the vault is
    // destroyed meanwhile.
    auto store = m_store;
    auto task = store->read(kKey);
    co_return co_await std::move(task);
}

QCoro::Task<> SecureTradingVault::write(QString text)
{
    auto store = m_store;
    auto task = store->write(kKey, std::move(text));
    co_await std::move(task);
}

QCoro::Task<> SecureTradingVault::clear()
{
    auto store = m_store;
    auto task = store->remove(kKey);
    co_await std::move(task);
}

} // namespace dez
