#pragma once

#include "kelvaro_workspace/ui/accounts/account_settings_card.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace dez {

class AccountTab;
class DezStore;
class DezText;

// Signs out through the store; its failure's sentence goes to `tell`.
QCoro::Task<> storeSignOut(QPointer<DezStore> store, std::function<void(const QString &)> tell);

// The settings card bound as the Tools page binds it for the store: the typed name goes to
// `saveName`, the appearance and sounds to the store on the desktop, the privacy policy and the
// deletion request open as workspace pages beside `context`, and signing out is the host's, else
// the store's with its failure told through `tell`.
AccountSettingsFields toolsAccountSettings(DezStore *store, QWidget *context, std::function<void()> hostSignOut,
                                           std::function<void(const QString &typed)> saveName,
                                           std::function<void(const QString &)> tell);

// The member's own account until the creator profile is built: the account tab over the Tools
// page's account view ("tools:/api/account") and the slots summary ("account-slots"), with the
// settings card, whose fields `settings` gives afresh on every change. It follows the store.
class OwnAccountView : public QWidget {
    Q_OBJECT
public:
    OwnAccountView(DezStore *store, std::function<AccountSettingsFields()> settings,
                   std::function<void(const QString &path)> openPath, QWidget *parent = nullptr);

    AccountTab *tab() const { return m_tab; }
    AccountSettingsCard *settings() const { return m_settings; }
    void refresh();

private:
    QPointer<DezStore> m_store;
    std::function<AccountSettingsFields()> m_fields;
    std::function<void(const QString &path)> m_openPath;
    AccountSettingsCard *m_settings;
    AccountTab *m_tab;
};

// The page of "/app/account" in the hosted workspace until the Tools page serves it: the own
// account with a notice line for the outcome of saving the name or signing out.
class OwnAccountPage : public QWidget {
    Q_OBJECT
public:
    OwnAccountPage(DezStore *store, std::function<void()> hostSignOut, QWidget *parent = nullptr);

    OwnAccountView *view() const { return m_view; }
    QString notice() const;

private:
    static QCoro::Task<> saveName(QPointer<OwnAccountPage> self, QString typed);
    static QCoro::Task<> loadViews(QPointer<OwnAccountPage> self);
    void tell(const QString &text);

    QPointer<DezStore> m_store;
    OwnAccountView *m_view = nullptr;
    DezText *m_notice;
    bool m_busy = false;
};

} // namespace dez
