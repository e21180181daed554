#pragma once

#include "kelvaro_dez_next/accounts/account_readiness.h"
#include "kelvaro_dez_next/accounts/account_selection_store.h"
#include "kelvaro_dez_next/accounts/dez_account.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace dez {

struct AuthSession;
class DezAccountApi;
class SecureStore;
struct PendingAccountList;

// The observable state behind the account home: the verified account list, the selected account,
// its readiness and the one sentence to show. It reads only when asked (refresh, openAccount);
// answers of superseded refreshes, of another session or after dispose() change nothing.
class AccountController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAccountIndex = 99;

    // The client and the selection store's secure store must outlive the controller. Reads nothing.
    AccountController(DezAccountApi &api, std::shared_ptr<const AuthSession> session,
                      SecureAccountSelectionStore selections, QObject *parent = nullptr);
    ~AccountController() override;

    const std::optional<AccountCatalog> &catalog() const { return m_catalog; }
    // The catalog is the whole answer of the latest list read: false while a read runs and after
    // one failed, when the catalog held (if any) is an older one.
    bool listCurrent() const { return m_catalog && m_listCurrent; }
    int selectedIndex() const { return m_selectedIndex; }
    // The account at selectedIndex, or none.
    DezAccountRef selectedAccount() const;
    const std::optional<Readiness> &readiness() const { return m_readiness; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    const std::shared_ptr<const AuthSession> &session() const { return m_session; }
    // The current readiness exists and is fresh.
    bool fresh() const;

    // Reads the list and the selected account's readiness; index selects another account. A plain
    // refresh while one is running does nothing.
    QCoro::Task<> refresh(std::optional<int> index = std::nullopt);
    // Selects the account, remembers it on this device and refreshes.
    QCoro::Task<> openAccount(QString id);
    // A renewed session of the same member; throws StateError "Account owner changed" otherwise.
    void updateSession(std::shared_ptr<const AuthSession> session);
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(std::optional<int> index, bool navigation);
    QCoro::Task<> remember(SavedAccountSelection selection);
    bool current(quint64 generation) const;
    void armStaleness(const Readiness &readiness, quint64 generation);
    void pruneCache(const AccountCatalog &catalog);

    DezAccountApi *m_api;
    SecureAccountSelectionStore m_selections;
    std::shared_ptr<const AuthSession> m_session;

    std::optional<AccountCatalog> m_catalog;
    bool m_listCurrent = false;
    int m_selectedIndex = 0;
    std::optional<Readiness> m_readiness;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;

    bool m_restored = false;
    quint64 m_generation = 0;
    bool m_disposed = false;
    QHash<QString, Readiness> m_cache;
    std::shared_ptr<PendingAccountList> m_pendingList; // the one list read in flight
    QTimer m_staleness;
    quint64 m_stalenessGeneration = 0;
};

} // namespace dez
