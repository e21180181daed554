#pragma once

#include "kelvaro_workspace/core/server/session_vault.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace dez {

class SecureStore;

// The pending broker requests of every hosted workspace, in one secure-storage entry
// (SecureSessionVault::kPendingTradingKey) that maps account ids to their records. A vault for
// one account reads and writes only that account's record, so stores of different accounts never
// overwrite each other's. All vaults of the process take turns on one chain, so one
// read-change-write never interleaves with another.
//
// An entry that is not JSON cannot be read or merged: reads and writes then fail with a
// FormatError and the entry is left as it is (it may hold other accounts' records).
class PreviewTradingVault : public SessionVault {
public:
    // Without an account the vault reads and writes the whole entry. Without a store it uses
    // the desktop keychain.
    explicit PreviewTradingVault(std::optional<QString> accountId, std::shared_ptr<SecureStore> store = {});

    const std::optional<QString> &accountId() const { return m_accountId; }

    // The entry as is without an account; else {"<id>": record} or "{}" without a record.
    QCoro::Task<std::optional<QString>> read() override;
    // With an account: the text's record of the account replaces the stored one, or its absence
    // removes it; other records stay.
    QCoro::Task<> write(QString text) override;
    // With an account: removes the account's record; without one: the whole entry.
    QCoro::Task<> clear() override;

private:
    static QCoro::Task<std::optional<QString>> readNow(std::shared_ptr<SecureStore> store,
                                                       std::optional<QString> accountId);
    static QCoro::Task<> writeNow(std::shared_ptr<SecureStore> store, std::optional<QString> accountId,
                                  std::optional<QString> text);

    std::optional<QString> m_accountId;
    std::shared_ptr<SecureStore> m_store;
};

// The session vault of a hosted workspace's server client: it keeps nothing, so ending a
// workspace's session never touches the Dez app's stored session.
class SessionLease : public SessionVault {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<> write(QString) override { co_return; }
    QCoro::Task<> clear() override { co_return; }
};

} // namespace dez
