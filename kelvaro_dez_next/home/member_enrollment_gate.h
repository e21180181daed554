#pragma once

#include "kelvaro_dez_next/raduvide/raduvide_store_factory.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace dez {

class AuthController;
class RaduvideStore;
struct AuthSession;

// Marks the account home as exempt from the onboarding journey (administrators and chat team).
class OnboardingExempt : public QWidget {
    Q_OBJECT
public:
    OnboardingExempt(bool exempt, QWidget *child, QWidget *parent = nullptr);
    bool exempt() const { return m_exempt; }
    void setExempt(bool exempt);
    QWidget *child() const { return m_child; }
    // The flag of the nearest marker around the widget; false without one.
    static bool of(const QWidget *widget);

private:
    bool m_exempt;
    QWidget *m_child;
};

// Stands between the session gate and the account home: reads the member's registration state
// and shows the registration journey until the member is approved, then the account home, which
// it builds only then and keeps for the member's renewed sessions.
class MemberEnrollmentGate : public QWidget {
    Q_OBJECT
public:
    using WorkspaceBuilder = std::function<QWidget *()>;
    enum class Shown { splash, failed, otherMember, onboarding, home };

    // The controller must outlive the gate.
    // The store options carry the run's prefetcher, secure store and folders; the gate sets the rest.
    MemberEnrollmentGate(AuthController *auth, WorkspaceBuilder workspace, RaduvideStoreOptions storeOptions = {},
                         QWidget *parent = nullptr);
    ~MemberEnrollmentGate() override;

    Shown shown() const { return m_shown; }
    bool approved() const { return m_approved; }
    bool exempt() const { return m_exempt; }
    const std::optional<QString> &error() const { return m_error; }
    RaduvideStore *store() const { return m_store.get(); }
    QWidget *current() const;

    // "Try again".
    void open();

    static bool exemptMember(const QJsonObject &member);

private:
    static QCoro::Task<> openStore(QPointer<MemberEnrollmentGate> self, quint64 generation,
                                   std::shared_ptr<const AuthSession> session);
    void sessionChanged();
    void disposeStore();
    void refresh();
    void showWidget(QWidget *widget, Shown shown);
    bool stillCurrent(quint64 generation, const std::shared_ptr<const AuthSession> &session) const;

    AuthController *m_auth;
    WorkspaceBuilder m_workspace;
    RaduvideStoreOptions m_storeOptions;
    QStackedLayout *m_stack;
    std::shared_ptr<const AuthSession> m_session;
    std::shared_ptr<RaduvideStore> m_store;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_approved = false;
    bool m_exempt = false;
    quint64 m_generation = 0;
    bool m_disposed = false;
    Shown m_shown = Shown::splash;
    QPointer<QWidget> m_page;        // the page shown unless it is the home
    QPointer<OnboardingExempt> m_home;
    QMetaObject::Connection m_storeConnection;
};

} // namespace dez
