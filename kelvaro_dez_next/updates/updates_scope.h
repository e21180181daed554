#pragma once

#include "kelvaro_workspace/core/updates/app_updater.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace dez {

// Carries the run's updater to every screen inside it.
class AppUpdateScope : public QWidget {
    Q_OBJECT
public:
    AppUpdateScope(AppUpdater *updater, QWidget *child, QWidget *parent = nullptr);
    AppUpdater *updater() const { return m_updater; }
    QWidget *child() const { return m_child; }
    // The updater of the nearest scope around the widget; none outside a scope.
    static AppUpdater *of(const QWidget *widget);

private:
    QPointer<AppUpdater> m_updater;
    QWidget *m_child;
};

// Looks up the scope's updater whenever its widget moves or shows, and calls refresh on every
// change of that updater, so the widget redraws itself from the updater's state.
class UpdaterBinding : public QObject {
    Q_OBJECT
public:
    UpdaterBinding(QWidget *owner, std::function<void()> refresh);
    AppUpdater *updater() const { return m_updater; }
    void rebind();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_owner;
    std::function<void()> m_refresh;
    QPointer<AppUpdater> m_updater;
    QMetaObject::Connection m_connection;
};

// The updater's options on the desktop: the installer opens through the operating system.
AppUpdaterOptions desktopUpdaterOptions();

} // namespace dez
