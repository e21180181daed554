#pragma once

#include "kelvaro_workspace/core/server/session_vault.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace dez {

struct DezSession;
class DezStore;
class SecureStore;

// The receipt of one unconfirmed account removal, kept in the secure store under
// "kelvaro.dez.account-removal.v1:{member}:{account}".
class AccountRemovalVault : public SessionVault {
public:
    AccountRemovalVault(std::shared_ptr<SecureStore> store, QString ownerId, QString accountId);

    QString key() const;
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString text) override;
    QCoro::Task<> clear() override;

private:
    std::shared_ptr<SecureStore> m_store;
    QString m_ownerId;
    QString m_accountId;
};

// The member-facing text of a removal job's error code.
QString removalIssue(const QString &code);

// The content of the account removal dialog: reads the server's short-lived review of one
// account, lets the member approve it, submits one request under a request id whose receipt sits
// in the secure store until the server confirms it, and follows the job to its end. Nothing is
// ever sent again by itself.
class AccountRemoval : public QWidget {
    Q_OBJECT
public:
    // Without a secure store, the desktop keychain.
    AccountRemoval(DezStore *store, QJsonObject account, std::function<QCoro::Task<>()> openBotReview = {},
                   std::shared_ptr<SecureStore> secureStore = {}, QWidget *parent = nullptr);
    ~AccountRemoval() override;

    bool current() const;
    bool canConfirm() const;
    bool expired() const;
    bool submitting() const { return m_submitting; }
    bool loading() const { return m_loading; }
    bool restored() const { return m_restored; }
    bool approved() const { return m_approved; }
    const QString &error() const { return m_error; }
    const QString &requestId() const { return m_requestId; }
    const std::optional<QJsonObject> &receipt() const { return m_receipt; }
    const std::optional<QJsonObject> &answer() const { return m_answer; }
    QJsonObject job() const;
    const QTimer &timer() const { return m_timer; }
    const AccountRemovalVault &vault() const { return *m_vault; }

    void setApproved(bool approved);
    QCoro::Task<> load();
    QCoro::Task<> submit();
    QCoro::Task<> reviewBot();
    // The bottom button.
    void pressRefresh();
    // The dialog closes: later answers are dropped.
    void closeReview();

Q_SIGNALS:
    void closeRequested();
    void stateChanged();

private:
    static QCoro::Task<> restoreTask(QPointer<AccountRemoval> self);
    static QCoro::Task<> loadTask(QPointer<AccountRemoval> self);
    static QCoro::Task<> submitTask(QPointer<AccountRemoval> self);
    static QCoro::Task<> reviewBotTask(QPointer<AccountRemoval> self);
    static QCoro::Task<> refreshAccounts(QPointer<AccountRemoval> self);
    void armTimer(int ms, bool poll);
    void render();
    void storeChanged();
    QWidget *identity() const;
    QWidget *confirmation();
    QWidget *progress() const;

    QPointer<DezStore> m_store;
    QJsonObject m_account;
    std::function<QCoro::Task<>()> m_openBotReview;
    QString m_owner;
    QString m_accountId;
    std::shared_ptr<const DezSession> m_session;
    std::unique_ptr<AccountRemovalVault> m_vault;
    QString m_requestId;
    std::optional<QJsonObject> m_answer;
    std::optional<QJsonObject> m_receipt;
    std::optional<QString> m_jobId;
    QString m_error;
    bool m_loading = true;
    bool m_submitting = false;
    bool m_approved = false;
    bool m_restored = false;
    bool m_reviewingBot = false;
    bool m_lapsed = false;
    bool m_open = true;
    bool m_renderedCurrent = false;
    qint64 m_deadline = 0;
    int m_generation = 0;
    QTimer m_timer;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_body;
};

// The account removal dialog over the context's window (at most 560 by 760), for one account of
// the Tools page; ends when the dialog closes.
QCoro::Task<> showAccountRemoval(QWidget *context, DezStore *store, QJsonObject account,
                                 std::function<QCoro::Task<>()> openBotReview = {},
                                 std::shared_ptr<SecureStore> secureStore = {});

} // namespace dez
