#include "app/app_engine.h"

#include "kelvaro_dez_next/app/dez_app_theme.h"
#include "kelvaro_dez_next/window/window_frame.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/core/base/write_chain.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "platform/audio_player.h"
#include "platform/challenge_view.h"
#include "platform/deep_links.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <system_error>

namespace dez {

namespace {

// The application theme's colours until its first page is there; the view itself stays opaque
// (the theme's page background is transparent, for the backdrop that the view does not have).
QPalette captionPalette()
{
    const DezTheme &theme = dezAppTheme();
    QPalette palette = theme.palette();
    palette.setColor(QPalette::Window, theme.surface());
    return palette;
}

void loadFonts(DezFontSet set)
{
    for (const QString &missing : loadDezFonts(set))
        qWarning("Font not loaded: %s", qPrintable(missing));
}

QCoro::Task<> startWindowChannel(QPointer<AppEngine> engine)
{
    co_await DezWindow::start();
    if (engine)
        engine->channelStarted();
}

} // namespace

AppEngine::AppEngine(EngineProject project, int channelWaitMs, DezRunOptions runOptions)
    : m_project(std::move(project))
    , m_messenger(std::make_unique<LocalMessenger>())
    , m_view(new QWidget)
    , m_runOptions(std::move(runOptions))
{
    m_view->setObjectName(QStringLiteral("kelvaro-app-view"));
    m_view->setAutoFillBackground(true);
    m_view->setPalette(captionPalette());
    auto *column = new QVBoxLayout(m_view);
    column->setContentsMargins(0, 0, 0, 0);
    // A packaged program carries its assets in its data folder; a built one finds the build's.
    const QString packaged = QDir(m_project.dataFolder).filePath(QStringLiteral("assets"));
    if (!m_project.dataFolder.isEmpty() && QFileInfo(packaged + QStringLiteral("/fonts")).isDir())
        setDezAssetsDir(packaged);
    // The browser engine of the security challenge lies beside the application library.
    // So do Qt Multimedia's player and the sound server's libraries, loaded at the first sound.
    if (!m_project.dataFolder.isEmpty()) {
        setChallengeViewModule(QDir(m_project.dataFolder).filePath(QStringLiteral("challenge_view.so")));
        setAudioOutputModule(QDir(m_project.dataFolder).filePath(QStringLiteral("audio_output.so")));
    }
    // The splash of the first frame draws text only; the icon fonts follow it. Its text fonts and
    // its logo are read on threads of their own while the window and the event loop start.
    DezStartupSplash::readLogoAhead();
    try {
        m_textFonts = std::async(std::launch::async, &loadFonts, DezFontSet::text);
    } catch (const std::system_error &) {
        loadFonts(DezFontSet::text);
    }
    setWindowLogoFile(dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png")));
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(DEZ_APP_VERSION "+" DEZ_BUILD_NUMBER));
    m_lifecycle = new DesktopLifecycle(AppLifecycle::instance(), this);
    DeepLinks::instance().deliver(m_project.arguments);
    m_view->installEventFilter(this);

    DezWindow::setMessenger(m_messenger->applicationSide());
    // The channel gets its wait; after it the application goes on, and a late answer still turns
    // the caption on because the frame follows it.
    QTimer::singleShot(channelWaitMs, this, &AppEngine::build);
    startDetached(startWindowChannel(QPointer<AppEngine>(this)));
}

AppEngine::~AppEngine()
{
    DezWindow::setMessenger(nullptr);
    delete m_view.data();
}

QWidget *AppEngine::view()
{
    return m_view;
}

MethodMessenger *AppEngine::messenger()
{
    return m_messenger->runnerSide();
}

void AppEngine::channelStarted()
{
    build();
}

void AppEngine::build()
{
    if (m_frame || !m_view)
        return;
    // The run's objects come after the channel's wait, in their fixed order.
    if (m_textFonts.valid())
        m_textFonts.get();
    m_run = new DezRun(std::move(m_runOptions), this);
    m_root = m_run->buildRoot(m_view);
    m_view->layout()->addWidget(m_root);
    m_frame = m_root->findChild<WindowFrame *>();
    // The first frame is ready once the page is laid out; the runner shows its window then.
    QTimer::singleShot(0, this, [this] {
        m_frameDrawn = true;
        auto callbacks = std::exchange(m_afterFrame, {});
        for (auto &callback : callbacks)
            callback();
        // The window is shown by now: the icon fonts come before any page that draws icons, and
        // the saved session (the sign-in page or the home follow it) is read from here on.
        QTimer::singleShot(0, m_run, [run = m_run] {
            loadFonts(DezFontSet::icons);
            run->markFirstFrameShown();
        });
    });
}

bool AppEngine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view.data()) {
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
            followWindow();
        return false;
    }
    if (watched == m_window.data()) {
        switch (event->type()) {
        case QEvent::Show: m_lifecycle->setShown(true); break;
        case QEvent::Hide: m_lifecycle->setShown(false); break;
        case QEvent::WindowStateChange: m_lifecycle->setWindowStates(m_window->windowState()); break;
        default: break;
        }
    }
    return false;
}

void AppEngine::followWindow()
{
    QWidget *window = m_view ? m_view->window() : nullptr;
    if (window == m_window.data())
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window || window == m_view.data())
        return;
    window->installEventFilter(this);
    m_lifecycle->setWindowStates(window->windowState());
    m_lifecycle->setShown(window->isVisible());
}

void AppEngine::receiveStart(const QStringList &arguments)
{
    DeepLinks::instance().deliver(arguments);
}

void AppEngine::runAfterNextFrame(std::function<void()> callback)
{
    if (m_frameDrawn)
        QTimer::singleShot(0, this, std::move(callback));
    else
        m_afterFrame.push_back(std::move(callback));
}

void AppEngine::finishQueuedWrites(int limitMs, std::function<void()> done)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto *poll = new QTimer(this);
    poll->setInterval(10);
    auto check = [poll, clock, limitMs, done] {
        if (WriteChain::pendingEverywhere() > 0 && clock->elapsed() < limitMs)
            return;
        poll->stop();
        poll->deleteLater();
        done();
    };
    connect(poll, &QTimer::timeout, this, check);
    poll->start();
    QTimer::singleShot(0, this, check);
}

} // namespace dez

#include "moc_app_engine.cpp"
