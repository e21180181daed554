/*
 * Hangs a function that yields the member activity on a host widget, and finds it again from a
 * view by walking up its parents.
 */
#include "kelvaro_workspace/ui/kit/member_activity_scope.h"

#include <QWidget>

namespace dez {

MemberActivityScope::MemberActivityScope(QWidget *host, std::function<MemberActivity *()> activity)
    : QObject(host)
    , m_activity(std::move(activity))
{
}

void MemberActivityScope::install(QWidget *host, std::function<MemberActivity *()> activity)
{
    // A second install on the same host replaces the function in the scope already there, so
    // lookups don't meet two scopes on one widget.
    if (auto *scope = host->findChild<MemberActivityScope *>(QString(), Qt::FindDirectChildrenOnly)) {
        scope->m_activity = std::move(activity);
        return;
    }
    new MemberActivityScope(host, std::move(activity));
}

MemberActivity *memberActivityInScope(const QWidget *view)
{
    // The walk starts at the view itself, so the innermost scope wins; a null view skips the loop.
    for (const QWidget *at = view; at; at = at->parentWidget()) {
        if (const auto *scope = at->findChild<MemberActivityScope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope->activity();
    }
    return nullptr;
}

} // namespace dez

#include "moc_member_activity_scope.cpp"
