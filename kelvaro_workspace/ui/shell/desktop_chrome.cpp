/*
 * Keeps one process-wide set of window hooks and answers the shell's requests from it, falling
 * back to a plain widget, a null pointer or false where a hook is empty. Installing replaces the
 * whole set, so it has to come before the shell asks for its pieces; widgets already handed out
 * stay as they were built.
 */
#include "kelvaro_workspace/ui/shell/desktop_chrome.h"

#include <QToolButton>
#include <QWidget>

namespace dez {

namespace {
// Built on the first call, so a setter or reader running during static initialisation still finds
// a constructed object.
DesktopWindowChrome &chrome()
{
    static DesktopWindowChrome installed;
    return installed;
}
} // namespace

void setDesktopWindowChrome(DesktopWindowChrome value)
{
    chrome() = std::move(value);
}

const DesktopWindowChrome &desktopWindowChrome()
{
    return chrome();
}

bool desktopCustomCaption()
{
    return chrome().custom && chrome().custom();
}

QWidget *desktopBrand(std::function<void()> action, const QString &tooltip, bool showName)
{
    if (chrome().brand)
        return chrome().brand(std::move(action), tooltip, showName);
    auto *button = new QToolButton;
    button->setText(showName ? QStringLiteral("Kelvaro Dez") : QStringLiteral("K"));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    QObject::connect(button, &QToolButton::clicked, button, [action] {
        if (action)
            action();
    });
    return button;
}

QWidget *desktopDragArea()
{
    return chrome().dragArea ? chrome().dragArea() : new QWidget;
}

QWidget *desktopCaptionButtons()
{
    return chrome().captionButtons ? chrome().captionButtons() : nullptr;
}

AppUpdater *desktopUpdater(const QWidget *view)
{
    return chrome().updater ? chrome().updater(view) : nullptr;
}

} // namespace dez
