#pragma once

#include "kelvaro_dez_next/accounts/account_selection_store.h"
#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/raduvide/raduvide_store_factory.h"
#include "kelvaro_dez_next/raduvide/raduvide_store_lease.h"
#include "kelvaro_workspace/ui/kit/dez_section.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QStackedLayout;

namespace dez::terminal {
class DezTerminalApi;
}

namespace dez {

class AccountController;
class AuthController;
class BriefNotice;
struct AuthSession;
class DezStore;
class DezAccountApi;
class DezBotSuiteApi;
class DezNativeSetupApi;
class DezTressaneControlApi;

// The clients the per-session builder makes for one home; the home creates none of its own.
struct AccountWorkspaceClients {
    std::unique_ptr<DezAccountApi> accounts;
    std::unique_ptr<DezBotSuiteApi> botSuite;
    std::unique_ptr<DezTressaneControlApi> tressaneControl;
    std::unique_ptr<DezNativeSetupApi> setup;
    std::unique_ptr<terminal::DezTerminalApi> terminal;
    // The run's prefetcher and secure store for the workspace stores this home makes.
    RaduvideStoreOptions storeOptions;

    AccountWorkspaceClients();
    AccountWorkspaceClients(AccountWorkspaceClients &&) noexcept;
    AccountWorkspaceClients &operator=(AccountWorkspaceClients &&) noexcept;
    ~AccountWorkspaceClients();
};

// The section the hosted workspace of an account (none for no selection) opens on when `section`
// is asked for: billing without an active membership, the trading accounts for an account that
// cannot trade yet, the terminal's pages for a referral member without a membership.
DezSection accountWorkspaceDestination(const AccountCatalog &catalog, const DezAccountRef &account, DezSection section);

// The signed-in home of the Dez app: owns the member's account controller and the lease of
// workspace stores, and on every change shows one screen: the splash while the first list loads,
// a full page opened for one account, or the account page.
class AccountWorkspace : public QWidget {
    Q_OBJECT
public:
    enum class Shown { splash, accountPage, terminal, bots, setup, replay, tressane };

    // The sign-in controller must outlive the home; it holds a verified session.
    AccountWorkspace(AuthController *auth, AccountWorkspaceClients clients, SecureAccountSelectionStore selections,
                     QWidget *parent = nullptr);
    ~AccountWorkspace() override;

    AccountController *accounts() const { return m_accounts; }
    AuthController *auth() const { return m_auth; }
    RaduvideStoreLease &storeLease() { return m_storeLease; }
    const AccountWorkspaceClients &clients() const { return m_clients; }
    Shown shown() const { return m_shown; }
    QWidget *current() const;
    bool showAccounts() const { return m_showAccounts; }
    DezSection workspaceSection() const { return m_workspaceSection; }
    int routeGeneration() const { return m_routeGeneration; }
    const QString &botId() const { return m_botId; }

    // The account page's actions.
    void setShowAccounts(bool show);
    void openTerminal(DezAccountRef account);
    void openBotSuite(DezAccountRef account, QString botId);
    // On the bot the member chose last.
    void openBotSuite(DezAccountRef account);
    void openSetup(DezAccountRef account, bool replay);
    void openTressane(DezAccountRef account);
    void startRefresh(std::optional<int> index = std::nullopt);
    void signOut();

    void openRoute(const QString &route);
    // Reads the accounts again, then opens the route or the page the account still needs.
    static QCoro::Task<> refreshAndOpen(QPointer<AccountWorkspace> self, QString route);
    void openSection(DezSection section);
    void selectRaduvideAccount(const QString &id);
    // The hosted workspace showed this path: its section is the one to come back to.
    void observePath(const QString &path);
    // The leased workspace store of an account (none for no selection); fails with AuthFailure
    // once the home is gone or while the session is not the member's current one.
    static QCoro::Task<std::shared_ptr<DezStore>> storeFor(QPointer<AccountWorkspace> self, DezAccountRef account);

    // The controller's session is still the sign-in controller's current one.
    bool memberCurrent() const;
    // Sends for the account (none for no selection) under `session`: that very session, not being
    // checked again, and the account still the selected one.
    bool accountCurrent(const std::optional<QString> &accountId, const std::shared_ptr<const AuthSession> &session) const;
    // Reads of a store of the account under `session`: that session, not being checked again, and
    // the account still listed with its login and server.
    bool storeSessionCurrent(const std::optional<DezAccount> &account,
                             const std::shared_ptr<const AuthSession> &session) const;
    // The member is current and the session is not being checked again.
    bool workspaceSessionCurrent() const;

    static const QString kReopenWorkspace; // "Reopen your signed-in workspace."
    static const QString kReopenReceipt;   // "Reopen your signed-in workspace before checking this receipt."
    // Said when a Tressane journal on this device cannot be read.
    static const QString kDamagedJournalSentence;

Q_SIGNALS:
    // A transient message for the bottom of the window.
    void message(const QString &text);

private:
    static QCoro::Task<> selectAccount(QPointer<AccountWorkspace> self, QString id, bool refreshFirst);
    void followSession();
    void closePages();
    void choose();
    // Says once per member when an automation journal on this device is damaged.
    void checkJournals(const AccountCatalog &catalog);
    void showWidget(QWidget *widget, Shown shown, const QString &leftKey);
    // Shows the hosted workspace kept under a page again, the page it replaces going.
    void showKept();
    void dropKept();

    AuthController *m_auth;
    AccountWorkspaceClients m_clients;
    AccountController *m_accounts;
    RaduvideStoreLease m_storeLease;
    QStackedLayout *m_stack;
    DezAccountRef m_terminalAccount;
    DezAccountRef m_botSuiteAccount;
    QString m_botId = QStringLiteral("dar-udada-ziredo");
    DezAccountRef m_setupAccount;
    bool m_setupReplay = false;
    DezAccountRef m_tressaneAccount;
    bool m_showAccounts = false;
    DezSection m_workspaceSection = DezSection::home;
    int m_routeGeneration = 0;
    Shown m_shown = Shown::splash;
    QPointer<QWidget> m_page;
    QPointer<BriefNotice> m_notice;
    QString m_pageKey;
    // The hosted workspace the set-up page stands over, and its key: Back shows it again as it was.
    QPointer<QWidget> m_kept;
    QString m_keptKey;
    QString m_checkedJournals; // the member whose journals were looked at
};

} // namespace dez
