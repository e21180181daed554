/*
 * Shares the frame's state with the widgets inside it by hanging a QObject on a host widget. The
 * frame calls install once and update as often as it likes; pages find the scope with maybeOf and
 * listen to changed().
 */
#include "kelvaro_workspace/ui/kit/desktop_workspace_scope.h"

namespace dez {

DesktopWorkspaceScope::DesktopWorkspaceScope(QWidget *host) : QObject(host) {}

DesktopWorkspaceScope *DesktopWorkspaceScope::install(QWidget *host)
{
    // Looking only at direct children keeps a scope installed on a nested widget from being taken
    // for this host's own.
    if (auto *scope = host->findChild<DesktopWorkspaceScope *>(QString(), Qt::FindDirectChildrenOnly))
        return scope;
    return new DesktopWorkspaceScope(host);
}

DesktopWorkspaceScope *DesktopWorkspaceScope::maybeOf(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *scope = w->findChild<DesktopWorkspaceScope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

void DesktopWorkspaceScope::toggleFocus() const
{
    if (m_toggleFocus)
        m_toggleFocus();
}

void DesktopWorkspaceScope::toggleStudio() const
{
    if (m_toggleStudio)
        m_toggleStudio();
}

void DesktopWorkspaceScope::update(bool focused, std::function<void()> toggleFocus, std::function<void()> toggleStudio,
                                   bool studioVisible)
{
    // New callbacks alone come with every layout pass and tell nobody.
    const bool tell = focused != m_focused || studioVisible != m_studioVisible
        || bool(toggleStudio) != bool(m_toggleStudio);
    // Values and callbacks are stored before changed() goes out, so listeners that query the scope
    // read the new state.
    m_focused = focused;
    m_studioVisible = studioVisible;
    m_toggleFocus = std::move(toggleFocus);
    m_toggleStudio = std::move(toggleStudio);
    if (tell)
        Q_EMIT changed();
}

} // namespace dez

#include "moc_desktop_workspace_scope.cpp"
