#pragma once

#include "kelvaro_workspace/core/store/dez_store.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace dez {

class DevicePreferences;

// Asked to show the workspace of another account of the member.
using AccountHook = std::function<void(const QString &accountId)>;
// Ends the member's session for the host: true when it ends as expired, false for a sign-out.
using EndSessionHook = std::function<QCoro::Task<>(bool expired)>;

// The workspace store of a hosted workspace: bound to one signed-in session and one broker
// account that belong to its host (the sign-in controller and the account home). It never
// switches account, signs out or forgets the session by itself; it hands these to the host.
class RaduvideStore : public DezStore {
    Q_OBJECT
public:
    // Without `onEndSession` the store ends its session itself, as a plain workspace store does.
    RaduvideStore(std::unique_ptr<DezApi> api, std::shared_ptr<DevicePreferences> preferences,
                  DezStoreOptions options, AccountHook accountHook, EndSessionHook onEndSession = {},
                  QObject *parent = nullptr);
    ~RaduvideStore() override;

    // Another id goes to the account hook; the store keeps its own account.
    void setAccount(const QString &accountId) override;
    QCoro::Task<> clearSession() override;
    QCoro::Task<> signOut() override;

private:
    AccountHook m_accountHook;
    EndSessionHook m_onEndSession;
};

} // namespace dez
