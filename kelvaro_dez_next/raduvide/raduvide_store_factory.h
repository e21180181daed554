#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/raduvide/raduvide_store.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class DevicePreferences;
class EarlyReads;
class SecureStore;
class SendOutcomeLocks;

struct RaduvideStoreOptions {
    // A store for the enrolment gate: no account, no saved read views, only the member's account view.
    bool enrollmentOnly = false;
    // The gate's test of the session for reads (see RaduvideSessionOptions).
    std::function<bool()> isSessionCurrent;
    // Ends the session for the host instead of the store ending it itself.
    EndSessionHook onEndSession;
    // The run's early-read prefetcher, when the application made one at start: the store's first
    // reads can then be served from its prefetched answers.
    QPointer<EarlyReads> earlyReads;
    // Where the pending trading records and the device preferences live; the desktop keychain
    // when none.
    std::shared_ptr<SecureStore> secureStore;
    // The device preferences; secure ones over `secureStore` when none.
    std::shared_ptr<DevicePreferences> devicePreferences;
    // The folder that holds the saved read views; the application-support folder when empty.
    QString supportFolder;
    // The send locks of the member's trading accounts, shared by every store of one account home.
    std::shared_ptr<SendOutcomeLocks> outcomeLocks;
};

// Builds the workspace store of one hosted workspace, bound to the signed-in session and the
// account (none for the store of an account home without a selection, or the enrolment gate).
// Every request goes through the hosted-workspace gate; the store keeps no session of its own.
// It is given out only once its first view was loaded and names this member and account:
//   - billing must list the account with its login and server, else DezApiError 409;
//   - an enrolment-only store's account view must exist and be this member's, else 409.
// A failed load fails with the resource's own DezApiError. Whatever fails, the half-built store
// is disposed first.
QCoro::Task<std::shared_ptr<RaduvideStore>> createRaduvideStore(std::optional<DezAccount> account,
                                                                std::function<bool()> actionAllowed,
                                                                AccountHook accountHook, AuthSession session,
                                                                RaduvideStoreOptions options = {});

} // namespace dez
