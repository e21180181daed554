#pragma once

#include <QSizeF>

#include <functional>
#include <optional>

namespace dez {

// The platform a theme reports, and the one the program runs on.
enum class DezPlatform { windows, macOS, linuxOS, android, iOS, fuchsia };

DezPlatform runningPlatform();
// Tests put another platform in place of the running one; none restores it.
void setRunningPlatformForTesting(std::optional<DezPlatform> platform);
bool isDesktopPlatform(DezPlatform platform);

// True on Windows, macOS and Linux.
bool desktopPointer();
// A tablet gets the desktop arrangement: shortest side at least 600 and width at least 700.
bool wideTouchLayoutFor(QSizeF size);
// The process-wide wide-touch flag; only the hosted shell writes it, on each of its builds.
bool wideTouchLayout();
void setWideTouchLayout(bool on);
// The desktop arrangement is in force.
bool nativeDesktop();

// What the platform's accessibility settings ask for. Qt 6.4 reports none of them, so the
// application sets them where it can learn them; the defaults are a plain desktop.
struct PlatformAccessibility {
    bool highContrast = false;
    bool reducedMotion = false;
    double textScale = 1.0;
};
PlatformAccessibility platformAccessibility();
void setPlatformAccessibility(PlatformAccessibility settings);

// The selection haptic click of a tap that changes a choice. The desktop has no haptic engine to
// drive; the observer hears each click (a test's hand), an empty function stops it.
void kitSelectionClick();
void setKitSelectionClickObserver(std::function<void()> observer);

} // namespace dez
