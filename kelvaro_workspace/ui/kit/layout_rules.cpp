/*
 * Answers which platform and which arrangement the kit works with, from process-wide values that
 * setters overwrite. A platform override stands in for the compiled one, and `desktopPointer` and
 * `nativeDesktop` build on that result, so one override moves them both.
 */
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <algorithm>

namespace dez {

namespace {

std::optional<DezPlatform> g_platformOverride;
bool g_wideTouchLayout = false;
PlatformAccessibility g_accessibility;

DezPlatform compiledPlatform()
{
#if defined(Q_OS_WIN)
    return DezPlatform::windows;
#elif defined(Q_OS_MACOS)
    return DezPlatform::macOS;
#elif defined(Q_OS_ANDROID)
    return DezPlatform::android;
#elif defined(Q_OS_IOS)
    return DezPlatform::iOS;
#else
    return DezPlatform::linuxOS;
#endif
}

} // namespace

DezPlatform runningPlatform()
{
    return g_platformOverride.value_or(compiledPlatform());
}

void setRunningPlatformForTesting(std::optional<DezPlatform> platform)
{
    g_platformOverride = platform;
}

bool isDesktopPlatform(DezPlatform platform)
{
    return platform == DezPlatform::windows || platform == DezPlatform::macOS || platform == DezPlatform::linuxOS;
}

bool desktopPointer()
{
    return isDesktopPlatform(runningPlatform());
}

bool wideTouchLayoutFor(QSizeF size)
{
    // Both tests matter: 650 by 900 passes the first (650) and fails on width, while the same
    // screen turned to 900 by 650 passes both.
    return std::min(size.width(), size.height()) >= 600 && size.width() >= 700;
}

bool wideTouchLayout()
{
    return g_wideTouchLayout;
}

void setWideTouchLayout(bool on)
{
    g_wideTouchLayout = on;
}

bool nativeDesktop()
{
    // A touch device takes the desktop arrangement once the wide-touch flag is set.
    return desktopPointer() || g_wideTouchLayout;
}

PlatformAccessibility platformAccessibility()
{
    return g_accessibility;
}

void setPlatformAccessibility(PlatformAccessibility settings)
{
    g_accessibility = settings;
}

namespace {
std::function<void()> &selectionClickObserver()
{
    // Built on first use, so a caller in another static initializer still finds a constructed
    // function.
    static std::function<void()> observer;
    return observer;
}
} // namespace

void kitSelectionClick()
{
    // Calling an empty `std::function` throws, so without an observer the click does nothing.
    if (selectionClickObserver())
        selectionClickObserver()();
}

void setKitSelectionClickObserver(std::function<void()> observer)
{
    selectionClickObserver() = std::move(observer);
}

} // namespace dez
