#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace dez {

class AppUpdater;

// What the workspace shell needs of the program's window: the custom caption's state and its
// pieces, and the run's updater. The program installs them at start; without them (tests, a
// program without a runner) the caption is off and the pieces are plain widgets.
struct DesktopWindowChrome {
    // The runner draws its own frame, so the application draws the caption.
    std::function<bool()> custom;
    // Calls `changed` while `receiver` lives whenever `custom` changes.
    std::function<void(QObject *receiver, std::function<void()> changed)> watchCustom;
    // The brand as a button: logo, and the word mark when `showName`.
    std::function<QWidget *(std::function<void()> action, QString tooltip, bool showName)> brand;
    // The window's drag area and its caption buttons; both do nothing while the caption is off.
    std::function<QWidget *()> dragArea;
    std::function<QWidget *()> captionButtons;
    // Lays a bar over the caption of the window frame around `anchor`; false without one. The bar's
    // owner deletes it.
    std::function<bool(QWidget *anchor, QWidget *bar)> pinOverCaption;
    // The run's updater around a view; none outside one.
    std::function<AppUpdater *(const QWidget *view)> updater;
};

void setDesktopWindowChrome(DesktopWindowChrome chrome);
const DesktopWindowChrome &desktopWindowChrome();

// Convenience readers with the plain fallbacks.
bool desktopCustomCaption();
QWidget *desktopBrand(std::function<void()> action, const QString &tooltip, bool showName);
QWidget *desktopDragArea();
QWidget *desktopCaptionButtons();
AppUpdater *desktopUpdater(const QWidget *view);

} // namespace dez
