/*
 * Runs the main window from creation to process end. Creation loads the application, connects its
 * window channel and shows the window with a tray icon after the first frame. Closing only hides
 * the window, or minimises it without a tray, and a timer then checks that the hidden window can
 * still be reached. Quitting is a separate path that gives queued writes a limited time before the
 * process ends. The quitting flag is never cleared, and the show, close and timer paths check it
 * so that nothing brings the window back.
 */
#include "runner/dez_window_host.h"

#include "platform/quit_message.h"
#include "runner/runner_icon.h"
#include "runner/window_edges.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace dez {

const QString DezWindowHost::kChannel = QStringLiteral("kelvaro.dez/window");
const QString DezWindowHost::kTrayTip = QStringLiteral("Kelvaro Dez - Open or Quit");
const QString DezWindowHost::kOpenItem = QStringLiteral("Open Dez");
const QString DezWindowHost::kQuitItem = QStringLiteral("Quit Dez");
const QString DezWindowHost::kBalloonTitle = QStringLiteral("Kelvaro Dez is in the system tray");
const QString DezWindowHost::kBalloonText = QStringLiteral(
    "Right-click the Dez tray icon for Open Dez or Quit Dez. Hosted Bots continue running when the app is closed.");

namespace {

[[noreturn]] void endProcessNow()
{
    // _exit() skips the usual exit handlers and does not flush stdio, so buffered output would be
    // lost without these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

} // namespace

DezWindowHost::DezWindowHost(EngineProject project, EngineLoader loader)
    : m_quitMessageName(QuitMessage::kName)
    , m_project(std::move(project))
    , m_loader(std::move(loader))
{
}

DezWindowHost::~DezWindowHost()
{
    // Torn down here, while the whole host still exists: the tray icon goes, the channel and the
    // application are released before the window, and no event reaches a half-destroyed host.
    *m_alive = false;
    tearDown();
}

void DezWindowHost::setProcessEnd(std::function<void()> end, int graceMs)
{
    // An empty function brings back the real process end. With one set, quit() also starts no
    // background thread, so the test process survives.
    m_processEnd = std::move(end);
    m_quitGraceMs = graceMs;
}

bool DezWindowHost::onCreated()
{
    if (!Win32Window::onCreated())
        return false;
    m_viewController.reset();
    m_viewController = m_loader ? m_loader(m_project) : nullptr;
    if (!m_viewController || !m_viewController->view() || !m_viewController->messenger())
        return false;

    createWindowChannel();

    // The name is taken here, so setQuitMessageName() has an effect only before the window is
    // created.
    m_quitForUpdate = std::make_unique<QuitMessage>(m_quitMessageName);
    QObject::connect(m_quitForUpdate.get(), &QuitMessage::received, m_quitForUpdate.get(), [this] { quit(); });
    if (!m_quitForUpdate->listen())
        qWarning("kelvaro_dez: the quit-for-update message cannot be received");

    adoptContent(m_viewController->view());
    m_edges = std::make_unique<WindowEdges>(windowHandle());

    // The window stays hidden until the application has drawn its first frame. The tray icon
    // follows it: asking whether there is a tray goes to the session bus and the display.
    std::weak_ptr<bool> alive = m_alive;
    // The frame callback can outlive the host. It holds only a weak reference to the flag and
    // checks both that the flag still exists and that the destructor has not cleared it before
    // touching any member. A quit before the first frame also keeps the window hidden.
    m_viewController->runAfterNextFrame([this, alive] {
        const auto living = alive.lock();
        if (!living || !*living || m_quitting)
            return;
        show();
        addTrayIcon();
    });
    return true;
}

void DezWindowHost::onDestroyed()
{
    // The watch timer goes first because its callback can add the icon again. The channel handler
    // is removed while the view controller that supplied the messenger still exists; the
    // controller itself goes last.
    m_trayWatch.reset();
    removeTrayIcon();
    m_edges.reset();
    m_quitForUpdate.reset();
    if (m_windowChannel) {
        m_windowChannel->setMethodCallHandler(kChannel, {});
        m_windowChannel = nullptr;
    }
    m_viewController.reset();
}

void DezWindowHost::createWindowChannel()
{
    m_windowChannel = m_viewController->messenger();
    m_windowChannel->setMethodCallHandler(kChannel, [this](const QString &method, const QVariant &argument,
                                                           MethodResultSink result) {
        handleWindowCall(method, argument, std::move(result));
    });
}

bool DezWindowHost::maximizedNow() const
{
    QWidget *window = windowHandle();
    // Qt can report a window as maximised and minimised at once; that combination gives false
    // here.
    return window && window->isMaximized() && !window->isMinimized();
}

void DezWindowHost::handleWindowCall(const QString &method, const QVariant &, MethodResultSink result)
{
    // Each path through this method answers the result exactly once, unknown methods included.
    QWidget *window = windowHandle();
    if (!window) {
        result(MethodResult::error(QStringLiteral("unavailable"), QStringLiteral("The window is closing.")));
        return;
    }
    if (method == u"frame") {
        result(MethodResult::success(true));
    } else if (method == u"isMaximized") {
        result(MethodResult::success(maximizedNow()));
    } else if (method == u"drag") {
        result(MethodResult::success());
        if (m_edges)
            m_edges->startMove();
    } else if (method == u"minimize") {
        window->showMinimized();
        result(MethodResult::success());
    } else if (method == u"toggleMaximize") {
        // A minimised window counts as not maximised, so it comes back maximised.
        if (maximizedNow())
            window->showNormal();
        else
            window->showMaximized();
        result(MethodResult::success());
    } else if (method == u"close") {
        // The close waits for the event loop, so the caller has its answer before the window
        // hides. With the window as context, the timer is dropped if the window goes first.
        QTimer::singleShot(0, window, [window] { window->close(); });
        result(MethodResult::success());
    } else {
        result(MethodResult::notImplemented());
    }
}

bool DezWindowHost::addTrayIcon()
{
    if (m_trayAdded)
        return true;
    if (!trayAvailable())
        return false;
    // The menu outlives the icon: when the tray comes back, a new icon is given the same menu and
    // its actions are not connected twice.
    if (!m_trayMenu) {
        m_trayMenu = std::make_unique<QMenu>();
        QObject::connect(m_trayMenu->addAction(kOpenItem), &QAction::triggered, m_trayMenu.get(), [this] { showFromTray(); });
        m_trayMenu->addSeparator();
        QObject::connect(m_trayMenu->addAction(kQuitItem), &QAction::triggered, m_trayMenu.get(), [this] { quit(); });
    }
    m_trayIcon = std::make_unique<QSystemTrayIcon>(runnerIcon());
    m_trayIcon->setToolTip(kTrayTip);
    m_trayIcon->setContextMenu(m_trayMenu.get());
    QObject::connect(m_trayIcon.get(), &QSystemTrayIcon::activated, m_trayIcon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                             showFromTray();
                     });
    m_trayIcon->show();
    // The icon counts as added only if Qt reports it visible after show(); otherwise it is
    // dropped, so the flag and the pointer stay in agreement.
    m_trayAdded = m_trayIcon->isVisible();
    if (!m_trayAdded)
        m_trayIcon.reset();
    return m_trayAdded;
}

bool DezWindowHost::trayAvailable() const
{
    return m_trayProbe ? m_trayProbe() : QSystemTrayIcon::isSystemTrayAvailable();
}

void DezWindowHost::watchTray()
{
    // Runs on each tick while the window is hidden. If the tray disappears, the old icon is
    // dropped and addTrayIcon() is tried; when that fails, the timer stops and the window is
    // shown. If the tray has already returned, the new icon is enough and the window stays hidden.
    QWidget *window = windowHandle();
    if (!window || m_quitting || window->isVisible()) {
        m_trayWatch->stop();
        return;
    }
    if (m_trayAdded && trayAvailable())
        return;
    // The icon went with the tray: add it again, or the hidden window could not be reached.
    if (m_trayAdded) {
        m_trayIcon->hide();
        m_trayIcon.reset();
        m_trayAdded = false;
    }
    if (addTrayIcon())
        return;
    m_trayWatch->stop();
    showFromTray();
}

void DezWindowHost::removeTrayIcon()
{
    if (!m_trayAdded)
        return;
    m_trayIcon->hide();
    m_trayIcon.reset();
    m_trayAdded = false;
}

void DezWindowHost::showFromTray()
{
    QWidget *window = windowHandle();
    if (!window || m_quitting)
        return;
    // A hidden window that was maximised comes back maximised through show(); showNormal() would
    // clear that state, so it is kept for the minimised case.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void DezWindowHost::closeToTray()
{
    QWidget *window = windowHandle();
    // This also retries an icon that could not be added at startup. Without one the window is
    // minimised instead of hidden, because a hidden window would have no way back.
    const bool tray = addTrayIcon();
    if (tray && !m_balloonShown && QSystemTrayIcon::supportsMessages()) {
        m_trayIcon->showMessage(kBalloonTitle, kBalloonText, QSystemTrayIcon::Information);
        m_balloonShown = true;
    }
    if (tray) {
        window->hide();
        if (!m_trayWatch) {
            m_trayWatch = std::make_unique<QTimer>();
            m_trayWatch->setInterval(kTrayWatchMs);
            QObject::connect(m_trayWatch.get(), &QTimer::timeout, m_trayWatch.get(), [this] { watchTray(); });
        }
        m_trayWatch->start();
    } else {
        window->showMinimized();
    }
}

void DezWindowHost::quit()
{
    if (m_quitting)
        return;
    // Set before the window is hidden and the icon removed, so a second quit or a close event
    // arriving meanwhile does nothing.
    m_quitting = true;
    if (QWidget *window = windowHandle())
        window->hide();
    removeTrayIcon();

    // Writes already queued get their second; the member is never asked and nothing waits longer.
    const std::function<void()> end = m_processEnd ? m_processEnd : std::function<void()>(&endProcessNow);
    if (!m_processEnd) {
        // The thread gets its own copy of the grace time and never touches the host, which may be
        // gone when it wakes.
        const int grace = m_quitGraceMs;
        std::thread([grace] {
            std::this_thread::sleep_for(std::chrono::milliseconds(grace));
            endProcessNow(); // even when the event loop is stuck
        }).detach();
    }
    // Two routes lead to the end: the finished writes and the timer below. They share this flag,
    // so the first one wins. With a grace of 1000 ms and writes done after 200 ms, end() runs at
    // 200 ms and a later timer call finds the flag set.
    auto ended = std::make_shared<bool>(false);
    auto endOnce = [end, ended] {
        if (std::exchange(*ended, true))
            return;
        end();
    };
    if (m_viewController)
        m_viewController->finishQueuedWrites(m_quitGraceMs, endOnce);
    else
        endOnce();
    // The application object is the context and the callback holds only copies, so it still fires
    // if the host is destroyed during the grace time.
    QTimer::singleShot(m_quitGraceMs, QCoreApplication::instance(), endOnce);
}

bool DezWindowHost::handleMessage(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        // A close never destroys the window.
        event->ignore();
        if (!m_quitting)
            closeToTray();
        return true;
    case QEvent::WindowStateChange: {
        QWidget *window = windowHandle();
        // Minimising is skipped and leaves the last state alone: a maximised window that is
        // minimised and then restored to maximised sends nothing, while a real change sends one
        // message.
        if (window && !window->isMinimized()) {
            const bool maximized = window->isMaximized();
            if (maximized != m_lastMaximized) {
                m_lastMaximized = maximized;
                if (m_windowChannel)
                    m_windowChannel->invokeMethod(kChannel, QStringLiteral("maximized"), maximized, {});
            }
        }
        break;
    }
    default:
        break;
    }
    return Win32Window::handleMessage(event);
}

} // namespace dez
