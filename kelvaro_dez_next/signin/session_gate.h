#pragma once

#include "kelvaro_dez_next/auth/session_absence.h"
#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/signin/auth_page.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace dez {

class DezStartupSplash;
class WindowLifecycle;

// The home screen of the Dez app: the start-up splash while the saved session is restored, the
// sign-in page when there is no verified session, and the signed-in home for a verified one,
// built once per member so that another member never inherits its screens. It checks the session
// again after more than 300 seconds away, covers the home while that check runs, and closes every
// route above itself as soon as the session ends.
class SessionGate : public QWidget {
    Q_OBJECT
public:
    // Makes the signed-in home of the controller's session.
    using HomeBuilder = std::function<QWidget *(AuthController &controller)>;
    enum class Shown { splash, page, home };

    // The controller must outlive the gate.
    SessionGate(AuthController *controller, HomeBuilder builder, AuthPageOptions pageOptions = {},
                QWidget *parent = nullptr);
    ~SessionGate() override;

    Shown shown() const { return m_shown; }
    DezStartupSplash *splash() const { return m_splash; }
    AuthPage *page() const { return m_page; }
    QWidget *home() const { return m_home; }
    // The layer over the kept home while the session is checked again.
    QWidget *checkingLayer() const { return m_checkingLayer; }

private:
    void refresh();
    void lifecycleChanged(SessionAbsence::State state);
    void closeRoutesAbove();
    template<typename T>
    void drop(QPointer<T> &widget);

    AuthController *m_controller;
    HomeBuilder m_builder;
    AuthPageOptions m_pageOptions;
    QStackedLayout *m_stack;
    Shown m_shown = Shown::page;
    QPointer<DezStartupSplash> m_splash;
    QPointer<AuthPage> m_page;
    QPointer<QWidget> m_homeHost;
    QPointer<QWidget> m_home;
    QPointer<QWidget> m_checkingLayer;
    QStackedLayout *m_homeStack = nullptr;
    QString m_homeMember;
    SessionAbsence m_absence;
    WindowLifecycle *m_lifecycle;
};

} // namespace dez
