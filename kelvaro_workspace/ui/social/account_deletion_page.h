#pragma once

#include "kelvaro_workspace/core/base/dez_session.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dez {

class DezStore;
class DezText;
class GlassCard;

// A filed deletion request as the server keeps it.
struct DeletionRequest {
    QString id;
    QString status; // "requested" or "reviewing"
    qint64 reviewBy = 0;
    friend bool operator==(const DeletionRequest &, const DeletionRequest &) = default;
};

// The member's deletion record: whose it is, the account shown, and the request when one is filed.
struct DeletionRecord {
    QString ownerId;
    QString email;
    qint64 targetDays = 0;
    std::optional<DeletionRequest> request;
    friend bool operator==(const DeletionRecord &, const DeletionRecord &) = default;

    // Accepts only a manual record of that owner with a well-formed request or none; throws
    // FormatError otherwise.
    static DeletionRecord checked(const QJsonObject &answer, const QString &owner);
};

// Lets a signed-in member ask for the deletion of the whole Dez account. The request is reviewed
// by hand on the server, so the page only files it and shows its receipt; one request id serves
// every submission from one opening, so the server recognises a request it already holds. Nothing
// that arrives after sign-out, a change of member or a new session is applied.
class AccountDeletionPage : public QWidget {
    Q_OBJECT
public:
    static const QString kUnavailable; // a failed read
    static const QString kUnconfirmed; // a failed filing

    explicit AccountDeletionPage(DezStore *store, QWidget *parent = nullptr);

    // Reads the deletion record; bound to "Refresh request status".
    QCoro::Task<> load();
    // Files the request; bound to "Request account deletion".
    QCoro::Task<> submit();

    bool current() const;
    bool busy() const { return m_busy; }
    const std::optional<DeletionRecord> &record() const { return m_record; }
    const QString &error() const { return m_error; }
    const QString &requestId() const { return m_requestId; }
    bool canSubmit() const;

private:
    static QCoro::Task<> runLoad(QPointer<AccountDeletionPage> self);
    static QCoro::Task<> runSubmit(QPointer<AccountDeletionPage> self);
    void setBusy(bool busy);
    void refresh();
    void openPolicy();

    QPointer<DezStore> m_store;
    QString m_owner;
    std::shared_ptr<const DezSession> m_session;
    QString m_requestId;
    std::optional<DeletionRecord> m_record;
    QString m_error;
    bool m_busy = false;

    DezText *m_account;
    DezText *m_errorText;
    QWidget *m_skeleton;
    GlassCard *m_receipt;
    DezText *m_receiptTitle;
    QLabel *m_reference;
    DezText *m_target;
    QWidget *m_form;
    QLineEdit *m_confirm;
    QCheckBox *m_box;
    QPushButton *m_submit;
    QPushButton *m_refresh;
};

} // namespace dez
