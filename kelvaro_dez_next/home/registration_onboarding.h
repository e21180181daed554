#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace dez {

class OnboardingJourney;

class RaduvideStore;
class WindowLifecycle;

// What a signed-in member sees while the registration awaits approval: the registration journey,
// the form page, and a quiet status check that keeps asking while the request is pending.
class RegistrationOnboarding : public QWidget {
    Q_OBJECT
public:
    RegistrationOnboarding(std::shared_ptr<RaduvideStore> store, QString name, bool busy,
                           std::function<void()> onSignOut, QWidget *parent = nullptr);
    ~RegistrationOnboarding() override;

    // The wait before the next automatic check after that many checks.
    static int checkDelayMs(int attempts);

    RaduvideStore *store() const { return m_store.get(); }
    const QString &status() const { return m_status; }
    int attempts() const { return m_attempts; }
    bool checking() const { return m_checking; }
    bool formOpen() const { return bool(m_form); }
    const QTimer &timer() const { return m_timer; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    // Follows another store (a new session record of the member): an open form stays open with
    // what was typed in it, and follows the new store too.
    void setStore(std::shared_ptr<RaduvideStore> store);
    // The open form page, if any.
    QWidget *form() const { return m_form; }

    // The journey's check action and the form action.
    void checkNow();
    void openForm();
    // The window's lifecycle, as the lifecycle observer reports it.
    void setResumed(bool resumed);

private:
    static QCoro::Task<> check(QPointer<RegistrationOnboarding> self);
    void storeChanged();
    void schedule();
    void rebuild();
    void closeForm();
    QString readStatus() const;

    std::shared_ptr<RaduvideStore> m_store;
    QString m_name;
    bool m_busy;
    std::function<void()> m_onSignOut;
    QString m_status;
    int m_attempts = 0;
    bool m_checking = false;
    bool m_resumed = true;
    QTimer m_timer;
    QStackedLayout *m_stack;
    QPointer<OnboardingJourney> m_journey;
    QPointer<QWidget> m_form;
    WindowLifecycle *m_lifecycle;
    QMetaObject::Connection m_storeConnection;
};

} // namespace dez
