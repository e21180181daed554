#pragma once

#include <QString>

namespace dez {

// The application's lifecycle states.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// True on Windows, macOS and Linux.
bool desktopPlatform();

// The state of a desktop application, taken from its main window and never from keyboard focus:
// resumed while the window is shown and not minimised (focused or not), hidden while it is
// minimised or in the tray, detached once the application is quitting. Inactive is not used, so
// clicking another program changes nothing.
AppLifecycleState desktopLifecycleState(bool windowShown, bool minimised, bool quitting);

// Whether the workspace's background reads and live streams may run: while resumed or inactive,
// and on the desktop in every state but detached, so they go on while the window is in the tray.
bool workspaceReadsAllowed(AppLifecycleState state, bool desktop = desktopPlatform());

// Whether a workspace route (a path, possibly with a query) may be offered in this build.
bool dezRouteAvailable(const QString &route);

} // namespace dez
