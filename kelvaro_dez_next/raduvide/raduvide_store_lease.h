#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/base/shared_task.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

struct AuthSession;
class RaduvideStore;

// The account of a leased store: its id and "login|server" text, both absent for the store of a
// home without a selected account.
struct StoreLeaseKey {
    std::optional<QString> accountId;
    std::optional<QString> accountText;

    static StoreLeaseKey of(const DezAccount &account);
    friend bool operator==(const StoreLeaseKey &, const StoreLeaseKey &) = default;
};

// The store being created (or created) for one key; every caller of the key shares it.
using RaduvideStoreFuture = SharedTask<std::shared_ptr<RaduvideStore>>;
// Starts the creation of a new store.
using RaduvideStoreCreation = std::function<RaduvideStoreFuture()>;

// Keeps the hosted workspace stores of one account home alive while the member moves between
// accounts, bound to one sign-in session. At most three entries, stores (finished or still being
// created) and read-view snapshots together; snapshots go before stores, and the least recently
// used store goes first. A session renewed for the same member hands the views on screen to the
// next stores through those snapshots; any other new session starts from an empty lease.
//
// The lease owns its stores: it disposes every store it drops (once the store exists); callers
// use a store they received but never dispose it. Everything runs on the user-interface thread.
class RaduvideStoreLease {
public:
    static constexpr int kLimit = 3;

    RaduvideStoreLease();
    ~RaduvideStoreLease();
    RaduvideStoreLease(const RaduvideStoreLease &) = delete;
    RaduvideStoreLease &operator=(const RaduvideStoreLease &) = delete;

    // The key's store: the one being created or kept, else a new one from `create`, refilled
    // with the key's snapshot when the session still allows it. Another session object first
    // disposes every store. A failed creation reaches every caller and leaves no entry.
    RaduvideStoreFuture acquire(std::optional<QString> accountId, std::optional<QString> accountText,
                                RaduvideStoreCreation create, std::shared_ptr<const AuthSession> session);
    // The key's finished store, or none; never creates, never rebinds, none for another or an
    // expired session.
    std::shared_ptr<RaduvideStore> cached(const std::optional<QString> &accountId, const std::optional<QString> &accountText,
                                          const std::shared_ptr<const AuthSession> &session);
    // Drops the stores and snapshots of accounts the member no longer has (the store without an
    // account stays).
    void retainAccounts(const QList<DezAccountRef> &accounts);
    // Closes the trading command channel of every finished store of another account.
    void deactivateOtherAccounts(const std::optional<QString> &accountId);
    // Drops everything and unbinds the session.
    void dispose();

    // The bound session; none while unbound.
    std::shared_ptr<const AuthSession> session() const;
    // Keys of the stores, least recently used first.
    QList<StoreLeaseKey> storeKeys() const;
    // Keys of the snapshots, oldest first.
    QList<StoreLeaseKey> snapshotKeys() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace dez
