/*
 * Lets a widget deep inside a page run an action that some widget above it supplied. Installing a
 * scope parks a QObject among the host's direct children, or reuses the one already there, and
 * stores the action in it. The lookups climb from a context through its parents until a widget has
 * such a child, so the host owns the scope and the nearest host wins.
 */
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"

#include <QMetaEnum>
#include <QWidget>

namespace dez {

namespace {

template<typename Scope>
Scope *nearest(const QWidget *context)
{
    // Begins at the context itself, so a host finds the scope installed on it; null comes back
    // when no ancestor has one, or for a null context.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *scope = w->findChild<Scope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

template<typename Scope>
Scope *existing(QWidget *host)
{
    return host->findChild<Scope *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

QString dezSectionText(DezSection section)
{
    // Indexed by the section's integer value, so the names must keep the order of DezSection:
    // "smartCalendar" is entry 8, counted from 0.
    static const char *const names[] = {
        "home", "trade", "features", "terminal", "strategy", "history", "analytics", "calendar",
        "smartCalendar", "journal", "positions", "accounts", "connection", "billing", "profile",
        "notifications", "updates", "fund",
    };
    return QStringLiteral("DezSection.") + QString::fromLatin1(names[int(section)]);
}

WorkspaceNavigation::WorkspaceNavigation(QWidget *host) : QObject(host) {}

WorkspaceNavigation *WorkspaceNavigation::install(QWidget *host, OpenPage openPage)
{
    auto *scope = existing<WorkspaceNavigation>(host);
    if (!scope)
        scope = new WorkspaceNavigation(host);
    scope->m_openPage = std::move(openPage);
    return scope;
}

WorkspaceNavigation *WorkspaceNavigation::maybeOf(const QWidget *context)
{
    return nearest<WorkspaceNavigation>(context);
}

void WorkspaceNavigation::openPage(const QString &title, const QString &path) const
{
    if (m_openPage)
        m_openPage(title, path);
}

WorkspacePageBack::WorkspacePageBack(QWidget *host) : QObject(host) {}

WorkspacePageBack *WorkspacePageBack::install(QWidget *host, Back back)
{
    auto *scope = existing<WorkspacePageBack>(host);
    if (!scope)
        scope = new WorkspacePageBack(host);
    scope->m_back = std::move(back);
    return scope;
}

WorkspacePageBack *WorkspacePageBack::maybeOf(const QWidget *context)
{
    return nearest<WorkspacePageBack>(context);
}

void WorkspacePageBack::back() const
{
    if (m_back)
        m_back();
}

DezWorkspaceNavigation::DezWorkspaceNavigation(QWidget *host) : QObject(host) {}

DezWorkspaceNavigation *DezWorkspaceNavigation::install(QWidget *host, OpenSection openSection)
{
    if (auto *scope = existing<DezWorkspaceNavigation>(host)) {
        scope->setOpenSection(std::move(openSection));
        return scope;
    }
    auto *scope = new DezWorkspaceNavigation(host);
    scope->m_openSection = std::move(openSection);
    return scope;
}

DezWorkspaceNavigation *DezWorkspaceNavigation::of(const QWidget *context)
{
    return nearest<DezWorkspaceNavigation>(context);
}

void DezWorkspaceNavigation::setOpenSection(OpenSection openSection)
{
    m_openSection = std::move(openSection);
    // Emitted after the new action is stored, so a listener that reads action() gets the
    // replacement. A first install stores its action directly and emits nothing.
    Q_EMIT changed();
}

void DezWorkspaceNavigation::openSection(DezSection section) const
{
    if (m_openSection)
        m_openSection(section);
}

} // namespace dez

#include "moc_workspace_navigation.cpp"
