#include "kelvaro_dez_next/webview/web_engine_challenge_view.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <coroutine>

namespace dez {

namespace {
const QString kNotStarted = QStringLiteral("The web view is not running.");
const QString kNotLoaded = QStringLiteral("The page did not load.");
constexpr qsizetype kLongestMessage = 65536;

// The page's side of window.chrome.webview: the message travels as JSON text in a DOM event,
// which the bridge of the isolated world hears.
const char kPageShim[] = R"JS((function () {
  var send = window.dispatchEvent.bind(window);
  var Make = window.CustomEvent;
  var webview = Object.freeze({
    postMessage: function (message) {
      var text = JSON.stringify(message === undefined ? null : message);
      send(new Make('dez-webview-message', { detail: text }));
    }
  });
  if (!window.chrome) window.chrome = {};
  try {
    Object.defineProperty(window.chrome, 'webview', { value: webview, writable: false, configurable: false });
  } catch (e) {}
})();)JS";

const char kBridgeTail[] = R"JS(
  var queue = [];
  var host = null;
  window.addEventListener('dez-webview-message', function (event) {
    if (typeof event.detail !== 'string') return;
    if (host) host.postMessage(event.detail); else queue.push(event.detail);
  });
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.dezChallengeHost;
    queue.splice(0).forEach(function (text) { host.postMessage(text); });
  });
})();)JS";

QWebEngineScript topScript(const QString &name, const QString &source, quint32 world)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

QString bridgeSource()
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly))
        throw ChallengeViewError(kNotStarted);
    // Wrapped in a function so that nothing of it lands in the world's globals.
    return QStringLiteral("(function () {\n") + QString::fromUtf8(channelScript.readAll()) + QLatin1String(kBridgeTail);
}
} // namespace

// The one object the bridge world sees of the application.
class ChallengeBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void postMessage(const QString &text) { Q_EMIT posted(text); }

Q_SIGNALS:
    void posted(const QString &text);
};

class ChallengePage : public QWebEnginePage {
    Q_OBJECT
public:
    ChallengePage(QWebEngineProfile *profile, WebEngineChallengeView *owner, QObject *parent)
        : QWebEnginePage(profile, parent)
        , m_owner(owner)
    {
    }

protected:
    // The top document's rule holds here, before the request leaves (also for a redirect);
    // frames go their own way.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && m_owner && !m_owner->topDocumentMayGo(url)) {
            // Told from the event loop: the engine is in the middle of its navigation here.
            const QString address = url.toString(QUrl::FullyEncoded);
            QMetaObject::invokeMethod(
                m_owner, [owner = m_owner, address] { if (owner) Q_EMIT owner->navigationRefused(address); },
                Qt::QueuedConnection);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    // Pages may write tokens to their console; none of it reaches our log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    QPointer<WebEngineChallengeView> m_owner;
};

struct ChallengeLoadWait {
    bool done = false;
    bool ok = false;
    std::coroutine_handle<> waiter;
};

namespace {
struct LoadAwaiter {
    ChallengeLoadWait *wait; // a plain pointer: g++ 12 may destroy temporaries of a co_await twice
    bool await_ready() const { return wait->done; }
    void await_suspend(std::coroutine_handle<> handle) { wait->waiter = handle; }
    void await_resume() const {}
};
} // namespace

WebEngineChallengeView::WebEngineChallengeView(QObject *parent)
    : ChallengeView(parent)
{
}

WebEngineChallengeView::~WebEngineChallengeView()
{
    dispose();
}

void WebEngineChallengeView::prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    setChallengeViewFactory([] { return std::make_unique<WebEngineChallengeView>(); });
}

QCoro::Task<> WebEngineChallengeView::initialize()
{
    if (m_disposed)
        throw ChallengeViewError(kNotStarted);
    if (m_initialized)
        co_return;
    const QString bridge = bridgeSource();
    prepareWebEngineGraphics();

    // A profile without a storage name is off the record: nothing is written to disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    connect(m_profile.data(), &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest *download) { download->cancel(); });
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);

    m_view = new QWebEngineView();
    m_page = new ChallengePage(m_profile, this, m_view); // the page dies with its view
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    m_bridge = new ChallengeBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("dezChallengeHost"), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    connect(m_bridge, &ChallengeBridge::posted, this, &WebEngineChallengeView::received);
    m_page->scripts().insert(topScript(QStringLiteral("dez-webview-bridge"), bridge, QWebEngineScript::ApplicationWorld));
    m_page->scripts().insert(
        topScript(QStringLiteral("dez-webview-shim"), QString::fromLatin1(kPageShim), QWebEngineScript::MainWorld));

    ChallengePage *page = m_page;
    connect(page, &QWebEnginePage::urlChanged, this,
            [this](const QUrl &url) { Q_EMIT addressChanged(url.toString(QUrl::FullyEncoded)); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) { settleLoad(ok); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { settleLoad(false); });
    connect(page, &QWebEnginePage::featurePermissionRequested, page,
            [page](const QUrl &origin, QWebEnginePage::Feature feature) {
                page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(page, &QWebEnginePage::fullScreenRequested, page,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });

    m_initialized = true;
    Q_EMIT initializedChanged(true);
}

void WebEngineChallengeView::denyPopups()
{
    // The page never makes a window; this also stops the engine from trying.
    if (m_profile)
        m_profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

void WebEngineChallengeView::addDocumentScript(const QString &source)
{
    if (!m_page)
        return;
    const QString name = QStringLiteral("dez-document-%1").arg(m_page->scripts().count());
    m_page->scripts().insert(topScript(name, source, QWebEngineScript::MainWorld));
}

QCoro::Task<> WebEngineChallengeView::load(QUrl address)
{
    if (!m_page)
        throw ChallengeViewError(kNotStarted);
    settleLoad(false); // an earlier load that is still waiting is overtaken
    auto wait = std::make_shared<ChallengeLoadWait>();
    m_pendingLoad = wait;
    m_page->load(address);
    co_await LoadAwaiter{wait.get()};
    if (!wait->ok)
        throw ChallengeViewError(kNotLoaded);
}

void WebEngineChallengeView::settleLoad(bool ok)
{
    const std::shared_ptr<ChallengeLoadWait> wait = std::exchange(m_pendingLoad, nullptr);
    if (!wait)
        return;
    wait->done = true;
    wait->ok = ok;
    // Resumed from the event loop, never from inside the engine's signal or our destructor.
    if (auto handle = std::exchange(wait->waiter, {}))
        QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); });
}

void WebEngineChallengeView::stopLoading()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

QWidget *WebEngineChallengeView::display()
{
    return m_view;
}

void WebEngineChallengeView::received(const QString &text)
{
    if (m_disposed || text.size() > kLongestMessage)
        return;
    // Wrapped in a list, so that a posted text or number decodes as well as an object.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[" + text.toUtf8() + "]"));
    if (!document.isArray() || document.array().size() != 1)
        return;
    Q_EMIT webMessage(document.array().first());
}

void WebEngineChallengeView::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_initialized = false;
    if (m_bridge)
        disconnect(m_bridge, nullptr, this, nullptr);
    // The view takes its page along; the profile may only go once no page uses it.
    delete m_view.data();
    delete m_profile.data();
    settleLoad(false);
}

} // namespace dez

#include "moc_web_engine_challenge_view.cpp"
#include "web_engine_challenge_view.moc"
