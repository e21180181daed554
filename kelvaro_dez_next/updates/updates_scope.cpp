/*
 * Hands the updater held by an AppUpdateScope to widgets below it in the parent chain. An
 * UpdaterBinding watches its owner's events, asks the scope again when the owner is shown or
 * reparented, and relays the updater's change signal to a refresh callback.
 */
#include "kelvaro_dez_next/updates/updates_scope.h"

#include <QDesktopServices>
#include <QEvent>
#include <QVBoxLayout>

namespace dez {

AppUpdateScope::AppUpdateScope(AppUpdater *updater, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_updater(updater)
    , m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

AppUpdater *AppUpdateScope::of(const QWidget *widget)
{
    // The walk begins at the widget itself, so a scope passed in finds its own updater, and the
    // innermost of nested scopes wins.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *scope = qobject_cast<const AppUpdateScope *>(w))
            return scope->updater();
    }
    return nullptr;
}

UpdaterBinding::UpdaterBinding(QWidget *owner, std::function<void()> refresh)
    : QObject(owner)
    , m_owner(owner)
    , m_refresh(std::move(refresh))
{
    owner->installEventFilter(this);
}

void UpdaterBinding::rebind()
{
    AppUpdater *found = AppUpdateScope::of(m_owner);
    if (found == m_updater)
        return;
    // The old connection goes first, so a replaced updater can no longer trigger this refresh.
    disconnect(m_connection);
    m_connection = {};
    m_updater = found;
    if (found)
        m_connection = connect(found, &AppUpdater::changed, this, [this] { m_refresh(); });
    // Runs for a null updater too, so the owner can redraw when it leaves a scope.
    m_refresh();
}

bool UpdaterBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        rebind();
    return false;
}

AppUpdaterOptions desktopUpdaterOptions()
{
    AppUpdaterOptions options;
    options.launcher = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return options;
}

} // namespace dez
