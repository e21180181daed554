/*
 * Pure decisions on platform, window state and route, with no state kept between calls.
 */
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QUrl>

namespace dez {

bool desktopPlatform()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || (defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID))
    return true;
#else
    return false;
#endif
}

AppLifecycleState desktopLifecycleState(bool windowShown, bool minimised, bool quitting)
{
    // Tested first, so a window still shown while quitting counts as detached.
    if (quitting)
        return AppLifecycleState::detached;
    if (windowShown && !minimised)
        return AppLifecycleState::resumed;
    return AppLifecycleState::hidden;
}

bool workspaceReadsAllowed(AppLifecycleState state, bool desktop)
{
    if (state == AppLifecycleState::resumed || state == AppLifecycleState::inactive)
        return true;
    // Reached by hidden, paused and detached; off the desktop all three stop the reads.
    return desktop && state != AppLifecycleState::detached;
}

bool dezRouteAvailable(const QString &route)
{
    // Dropping the query makes /app/assistant?x=1 match too, while /app/assistant/x stays
    // available.
    const QString path = QUrl(route).path();
    return path != u"/app/assistant" && path != u"/app/custom-dez";
}

} // namespace dez
