#include "kelvaro_dez_next/raduvide/raduvide_store_lease.h"

#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/raduvide/raduvide_store.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/store/read_presentation.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dez {

namespace {
const QString kNotCreated = QStringLiteral("The workspace store could not be created.");
} // namespace

StoreLeaseKey StoreLeaseKey::of(const DezAccount &account)
{
    return StoreLeaseKey{account.id, account.login + u'|' + account.server};
}

struct RaduvideStoreLease::State {
    using StorePtr = std::shared_ptr<RaduvideStore>;
    // Where the chain puts the store it passes on, so that the completion steps can read it.
    using Outcome = std::shared_ptr<StorePtr>;
    struct Creation {
        StoreLeaseKey key;
        RaduvideStoreFuture future;
        Outcome outcome;
    };

    std::shared_ptr<const AuthSession> session;
    std::vector<Creation> futures; // least recently used first
    std::vector<std::pair<StoreLeaseKey, StorePtr>> finished;
    std::vector<std::pair<StoreLeaseKey, ReadPresentationSnapshot>> snapshots; // oldest first

    template<typename List>
    static auto find(List &list, const StoreLeaseKey &key)
    {
        return std::find_if(list.begin(), list.end(), [&key](const auto &entry) { return keyOf(entry) == key; });
    }
    static const StoreLeaseKey &keyOf(const Creation &creation) { return creation.key; }
    template<typename V>
    static const StoreLeaseKey &keyOf(const std::pair<StoreLeaseKey, V> &entry)
    {
        return entry.first;
    }

    // Whether the key still maps to the future of that run.
    bool mapsTo(const StoreLeaseKey &key, const void *run) const
    {
        const auto found = find(futures, key);
        return found != futures.end() && found->future.id() == run;
    }

    void touch(std::vector<Creation>::iterator found)
    {
        Creation moved = std::move(*found);
        futures.erase(found);
        futures.push_back(std::move(moved));
    }

    // The one way a store leaves the lease: it is disposed as soon as it exists; a failed
    // creation has nothing to dispose.
    void remove(const StoreLeaseKey &key)
    {
        if (const auto done = find(finished, key); done != finished.end())
            finished.erase(done);
        if (const auto kept = find(snapshots, key); kept != snapshots.end())
            snapshots.erase(kept);
        const auto found = find(futures, key);
        if (found == futures.end())
            return;
        const Creation removed = *found;
        futures.erase(found);
        const Outcome outcome = removed.outcome;
        removed.future.onDone([outcome] {
            if (*outcome)
                (*outcome)->dispose();
        });
    }

    void deactivateOthers(const std::optional<QString> &accountId)
    {
        // A copy: closing a channel may reach code that asks the lease again.
        const auto stores = finished;
        for (const auto &[key, store] : stores) {
            if (key.accountId != accountId)
                store->api()->resetCommandChannel();
        }
    }

    void disposeAll()
    {
        std::vector<StoreLeaseKey> keys;
        for (const Creation &creation : futures)
            keys.push_back(creation.key);
        for (const StoreLeaseKey &key : keys)
            remove(key);
        session.reset();
        snapshots.clear();
    }

    static bool sameSignIn(const AuthSession &bound, const AuthSession &given)
    {
        return bound.valid() && given.valid() && bound.encode() == given.encode()
            && bound.identity.name == given.identity.name;
    }

    // The store of a new creation, refilled with the key's snapshot while the lease is still
    // bound to the session it was asked for and that session is still valid.
    static QCoro::Task<StorePtr> create(RaduvideStoreCreation creation, std::optional<ReadPresentationSnapshot> snapshot,
                                        std::weak_ptr<State> lease, std::shared_ptr<const AuthSession> session,
                                        Outcome outcome)
    {
        if (!creation)
            throw StateError(kNotCreated);
        const RaduvideStoreFuture created = creation();
        if (!created.isValid())
            throw StateError(kNotCreated);
        auto waiting = created.wait();
        StorePtr store = co_await std::move(waiting);
        if (!store)
            throw StateError(kNotCreated);
        const std::shared_ptr<State> state = lease.lock();
        if (snapshot && state && state->session == session && session && session->valid())
            store->restoreReadPresentation(*snapshot);
        *outcome = store;
        co_return store;
    }
};

RaduvideStoreLease::RaduvideStoreLease()
    : m_state(std::make_shared<State>())
{
}

RaduvideStoreLease::~RaduvideStoreLease()
{
    m_state->disposeAll();
}

RaduvideStoreFuture RaduvideStoreLease::acquire(std::optional<QString> accountId, std::optional<QString> accountText,
                                                RaduvideStoreCreation create, std::shared_ptr<const AuthSession> session)
{
    State &s = *m_state;
    if (!s.session || s.session != session) {
        std::vector<std::pair<StoreLeaseKey, ReadPresentationSnapshot>> carried;
        if (s.session && session && State::sameSignIn(*s.session, *session)) {
            carried = s.snapshots;
            for (const State::Creation &creation : s.futures) {
                const auto done = State::find(s.finished, creation.key);
                if (done == s.finished.end())
                    continue;
                std::optional<ReadPresentationSnapshot> snapshot = done->second->captureReadPresentation();
                if (!snapshot)
                    continue;
                if (const auto kept = State::find(carried, creation.key); kept != carried.end())
                    kept->second = std::move(*snapshot);
                else
                    carried.emplace_back(creation.key, std::move(*snapshot));
            }
        }
        s.disposeAll();
        s.session = session;
        s.snapshots = std::move(carried);
    }

    const StoreLeaseKey key{std::move(accountId), std::move(accountText)};
    s.deactivateOthers(key.accountId);

    if (const auto found = State::find(s.futures, key); found != s.futures.end()) {
        const RaduvideStoreFuture future = found->future;
        s.touch(found);
        return future;
    }

    std::optional<ReadPresentationSnapshot> snapshot;
    if (const auto kept = State::find(s.snapshots, key); kept != s.snapshots.end()) {
        snapshot = std::move(kept->second);
        s.snapshots.erase(kept);
    }

    const State::Outcome outcome = std::make_shared<State::StorePtr>();
    const RaduvideStoreFuture future = RaduvideStoreFuture::start(
        State::create(std::move(create), std::move(snapshot), m_state, session, outcome));
    s.futures.push_back(State::Creation{key, future, outcome});

    while (qsizetype(s.futures.size() + s.snapshots.size()) > kLimit) {
        if (!s.snapshots.empty())
            s.snapshots.erase(s.snapshots.begin());
        else
            s.remove(s.futures.front().key);
    }

    // The step holds the run's id, not the future, so the future does not keep itself alive.
    const std::weak_ptr<State> lease = m_state;
    future.onDone([lease, key, run = future.id(), outcome] {
        const std::shared_ptr<State> state = lease.lock();
        if (!state || !state->mapsTo(key, run))
            return; // replaced or dropped meanwhile
        if (*outcome) {
            state->finished.emplace_back(key, *outcome);
            return;
        }
        // Forgotten, so that the next acquire of the key creates a new store.
        state->futures.erase(State::find(state->futures, key));
        if (const auto done = State::find(state->finished, key); done != state->finished.end())
            state->finished.erase(done);
    });
    return future;
}

std::shared_ptr<RaduvideStore> RaduvideStoreLease::cached(const std::optional<QString> &accountId,
                                                          const std::optional<QString> &accountText,
                                                          const std::shared_ptr<const AuthSession> &session)
{
    State &s = *m_state;
    if (!session || s.session != session || !session->valid())
        return nullptr;
    const StoreLeaseKey key{accountId, accountText};
    std::shared_ptr<RaduvideStore> store;
    if (const auto done = State::find(s.finished, key); done != s.finished.end())
        store = done->second;
    s.deactivateOthers(key.accountId);
    if (!store)
        return nullptr;
    if (const auto found = State::find(s.futures, key); found != s.futures.end())
        s.touch(found);
    return store;
}

void RaduvideStoreLease::retainAccounts(const QList<DezAccountRef> &accounts)
{
    State &s = *m_state;
    QList<StoreLeaseKey> listed;
    for (const DezAccountRef &account : accounts) {
        if (account)
            listed.append(StoreLeaseKey::of(*account));
    }
    QList<StoreLeaseKey> held;
    for (const State::Creation &creation : s.futures)
        held.append(creation.key);
    for (const auto &[key, snapshot] : s.snapshots) {
        if (!held.contains(key))
            held.append(key);
    }
    for (const StoreLeaseKey &key : std::as_const(held)) {
        if (key.accountId && !listed.contains(key))
            s.remove(key);
    }
}

void RaduvideStoreLease::deactivateOtherAccounts(const std::optional<QString> &accountId)
{
    m_state->deactivateOthers(accountId);
}

void RaduvideStoreLease::dispose()
{
    m_state->disposeAll();
}

std::shared_ptr<const AuthSession> RaduvideStoreLease::session() const
{
    return m_state->session;
}

QList<StoreLeaseKey> RaduvideStoreLease::storeKeys() const
{
    QList<StoreLeaseKey> keys;
    for (const State::Creation &creation : m_state->futures)
        keys.append(creation.key);
    return keys;
}

QList<StoreLeaseKey> RaduvideStoreLease::snapshotKeys() const
{
    QList<StoreLeaseKey> keys;
    for (const auto &[key, snapshot] : m_state->snapshots)
        keys.append(key);
    return keys;
}

} // namespace dez
