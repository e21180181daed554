#pragma once

#include "app/dez_engine.h"
#include "runner/win32_window.h"

#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace dez {

class QuitMessage;
class WindowEdges;

// Makes the application for the runner's window; none when it cannot start.
using EngineLoader = std::function<std::unique_ptr<DezEngine>(const EngineProject &)>;

// The runner's main window: hosts the application's view without a system caption, keeps an
// icon in the tray and hides to it on close, answers the window channel, and ends the process
// on "Quit Dez" or the quit-for-update message.
class DezWindowHost : public Win32Window {
public:
    static const QString kChannel;
    static const QString kTrayTip;
    static const QString kOpenItem;
    static const QString kQuitItem;
    static const QString kBalloonTitle;
    static const QString kBalloonText;
    // How long a quit lets the application finish the writes already queued.
    static constexpr int kQuitGraceMs = 1000;

    DezWindowHost(EngineProject project, EngineLoader loader);
    ~DezWindowHost() override;

    // Brings the window back from the tray or the taskbar and to the front.
    void showFromTray();
    // Hides the window, removes the tray icon and ends the process with exit code 0 once the
    // application's queued writes are done, at most kQuitGraceMs later.
    void quit();

    bool trayAdded() const { return m_trayAdded; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon.get(); }
    QMenu *trayMenu() const { return m_trayMenu.get(); }
    bool balloonShown() const { return m_balloonShown; }
    DezEngine *engine() const { return m_viewController.get(); }

    // Tests: how the process ends (instead of ending it), the quit grace, the quit message name,
    // whether a system tray is there (instead of asking Qt).
    void setProcessEnd(std::function<void()> end, int graceMs = kQuitGraceMs);
    void setQuitMessageName(const QString &name) { m_quitMessageName = name; }
    void setTrayProbe(std::function<bool()> available) { m_trayProbe = std::move(available); }

    // While the window is hidden to the tray, how often the tray is looked at: a tray that went away
    // (the shell restarted or quit) gets the icon again, or the window back when it cannot.
    static constexpr int kTrayWatchMs = 1500;

protected:
    bool handleMessage(QEvent *event) override;
    bool onCreated() override;
    void onDestroyed() override;

private:
    bool addTrayIcon();
    bool trayAvailable() const;
    void watchTray();
    void removeTrayIcon();
    void createWindowChannel();
    void handleWindowCall(const QString &method, const QVariant &argument, MethodResultSink result);
    void closeToTray();
    bool maximizedNow() const;

    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<QMenu> m_trayMenu;
    bool m_trayAdded = false;
    std::unique_ptr<QuitMessage> m_quitForUpdate;
    QString m_quitMessageName;
    bool m_balloonShown = false;
    std::function<bool()> m_trayProbe;
    std::unique_ptr<QTimer> m_trayWatch;
    MethodMessenger *m_windowChannel = nullptr;
    std::unique_ptr<WindowEdges> m_edges;
    bool m_lastMaximized = false;
    bool m_quitting = false;
    EngineProject m_project;
    EngineLoader m_loader;
    std::unique_ptr<DezEngine> m_viewController;
    std::function<void()> m_processEnd;
    int m_quitGraceMs = kQuitGraceMs;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace dez
