#include "platform/single_instance.h"
#include "runner/dez_window_host.h"
#include "runner/runner_icon.h"
#include "runner/runner_start.h"

#include <QAccessible>
#include <QApplication>

int main(int argc, char **argv)
{
    // The font configuration is read while the application object connects to the display.
    dez::FontConfigAhead fontConfig;
    // No shared OpenGL context is asked for here: the security challenge's browser engine makes it
    // when the first challenge starts, so that the first window does not wait for the driver.
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false); // closing hides the window to the tray
    const QByteArrayList arguments = dez::commandLineArguments(argc, argv);

    // A start while the program runs goes to the running instance, before anything else.
    dez::SingleInstance instance;
    QStringList texts;
    for (const QByteArray &argument : arguments)
        texts.append(QString::fromUtf8(argument));
    if (instance.handOver(texts))
        return 0;

    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        return 1;
    dez::EngineProject project{dez::dataFolderOf(program), texts};
    // The application library loads while the window's icon is painted (and with it the font
    // database filled) on another thread; the window waits for both only where it needs them.
    dez::RunnerIconAhead icon;
    dez::ApplicationPreload preload(project.dataFolder);
    // The accessibility bridge, with its session bus connection, starts while the library loads:
    // the event loop would start it at its first turn, before the first window.
    QAccessible::setRootObject(&application);

    dez::DezWindowHost host(project, [&arguments, &preload](const dez::EngineProject &project) {
        preload.wait();
        return dez::loadApplication(project, arguments);
    });
    if (!host.createWindow(QStringLiteral("Kelvaro Dez"), QPoint(10, 10), QSize(1440, 900)))
        return 1;
    // A later start (a deep link, or the program opened again) comes to the front with its arguments.
    QObject::connect(&instance, &dez::SingleInstance::startReceived, &instance,
                     [&host](const QStringList &arguments) {
                         host.showFromTray();
                         if (host.engine())
                             host.engine()->receiveStart(arguments);
                     });
    host.setQuitWhenDestroyed(true);
    application.exec();
    return 0;
}
