#pragma once

#include "kelvaro_workspace/ui/kit/dez_section.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace dez {

// Inherited scopes: a host installs one on a widget and every widget below it finds the nearest.
// The shell's two scopes carry actions that are read when they are used, so replacing an action
// tells nobody; the account home's scope tells its dependants when its action is replaced.

class WorkspaceNavigation : public QObject {
    Q_OBJECT
public:
    using OpenPage = std::function<void(const QString &title, const QString &path)>;

    static WorkspaceNavigation *install(QWidget *host, OpenPage openPage);
    static WorkspaceNavigation *maybeOf(const QWidget *context);

    void setOpenPage(OpenPage openPage) { m_openPage = std::move(openPage); }
    void openPage(const QString &title, const QString &path) const;

private:
    explicit WorkspaceNavigation(QWidget *host);
    OpenPage m_openPage;
};

class WorkspacePageBack : public QObject {
    Q_OBJECT
public:
    using Back = std::function<void()>;

    static WorkspacePageBack *install(QWidget *host, Back back);
    static WorkspacePageBack *maybeOf(const QWidget *context);

    void setBack(Back back) { m_back = std::move(back); }
    void back() const;

private:
    explicit WorkspacePageBack(QWidget *host);
    Back m_back;
};

class DezWorkspaceNavigation : public QObject {
    Q_OBJECT
public:
    using OpenSection = std::function<void(DezSection)>;

    static DezWorkspaceNavigation *install(QWidget *host, OpenSection openSection);
    static DezWorkspaceNavigation *of(const QWidget *context);

    // Actions cannot be compared, so every replacement counts as a different action.
    void setOpenSection(OpenSection openSection);
    void openSection(DezSection section) const;
    const OpenSection &action() const { return m_openSection; }

Q_SIGNALS:
    void changed();

private:
    explicit DezWorkspaceNavigation(QWidget *host);
    OpenSection m_openSection;
};

} // namespace dez
