#include "kelvaro_dez_next/app/dez_native_app.h"

#include "kelvaro_dez_next/app/dez_app_theme.h"
#include "kelvaro_dez_next/app/sample_workspace.h"
#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"
#include "kelvaro_dez_next/home/account_workspace.h"
#include "kelvaro_dez_next/home/member_enrollment_gate.h"
#include "kelvaro_dez_next/raduvide/phone_sign_off.h"
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"
#include "kelvaro_dez_next/signin/session_gate.h"
#include "kelvaro_dez_next/terminal/terminal_api.h"
#include "kelvaro_dez_next/terminal/trade_journal.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/updates/updates_gate.h"
#include "kelvaro_dez_next/updates/updates_scope.h"
#include "kelvaro_dez_next/window/window_frame.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_media_files.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/saved_read_views.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_backdrop.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "platform/secure_store.h"
#include "kelvaro_dez_next/app/workspace_screens.h"

#include <QCoroSignal>
#include <QVBoxLayout>

namespace dez {

namespace {

QCoro::Task<> endedHook(QPointer<EarlyReads> reads, std::optional<AuthSession> session, bool expired)
{
    Q_UNUSED(expired);
    // No kept answer of the ended session is ever served.
    if (reads)
        reads->forget();
    // The voice note stops, and the media downloaded for the member leave the computer: one
    // member is signed in at a time, so every member's folder goes.
    chatVoicePlayer().stop();
    chatMediaFiles().clear(std::nullopt);
    // Started without waiting; its failure is of no use to anyone.
    startDetached([]() -> QCoro::Task<> {
        SavedReadViews views({}, {});
        co_await views.clear();
    }());
    if (session)
        co_await endPhoneNotifications(std::make_shared<const AuthSession>(*session));
}

// The run's secure store, held until the first frame is on screen: the desktop keychain's first
// read keeps the UI thread for a long while (measured 150-390 ms on a loaded machine: the secret
// service's library loads and its bus calls run on the UI thread), and the first window must not
// wait for it. The splash shows meanwhile.
class FirstFrameSecureStore : public SecureStore {
public:
    FirstFrameSecureStore(std::shared_ptr<SecureStore> store, DezRun *run)
        : m_store(std::move(store))
        , m_run(run)
    {
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await shown();
        co_return co_await m_store->read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString text) override
    {
        co_await shown();
        co_await m_store->write(std::move(key), std::move(text));
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await shown();
        co_await m_store->remove(std::move(key));
    }

private:
    QCoro::Task<> shown()
    {
        const QPointer<DezRun> run = m_run;
        if (run && !run->firstFrameShown())
            co_await qCoro(run.data(), &DezRun::firstFrameShownChanged);
    }

    std::shared_ptr<SecureStore> m_store;
    QPointer<DezRun> m_run;
};

} // namespace

DezRun::DezRun(DezRunOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_activation(FileTressaneJournal::kActivationFile)
    , m_signalTest(FileTressaneJournal::kSignalTestFile)
{
    // While the custom frame is on, the caption over every start-up splash takes the splash's own look.
    DezStartupSplash::setPageWrap([](QWidget *page, QWidget *splash) -> QWidget * {
        return new WindowBarOverride([](QWidget *) -> QWidget * { return new WindowTitleBar; }, page, splash);
    });
    // The sign-in page's "Explore sample" opens the offline sample workspace.
    if (!m_options.pageOptions.sample)
        m_options.pageOptions.sample = [](QJsonObject settings, std::function<void()> exit) -> QWidget * {
            return new SampleWorkspace(std::move(settings), std::move(exit));
        };
    HttpClient *http = m_options.http;
    if (!http) {
        m_ownHttp = std::make_unique<NetworkHttpClient>();
        http = m_ownHttp.get();
    }
    m_secureStore = std::make_shared<FirstFrameSecureStore>(
        m_options.secureStore ? m_options.secureStore : std::make_shared<KeychainSecureStore>(), this);
    m_reads = std::make_unique<EarlyReads>(*http);
    m_transport = std::make_unique<DezTransport>(*m_reads, 20000);
    m_api = std::make_unique<DezAuthApi>(*m_transport);
    m_controller = std::make_unique<AuthController>(*m_api, *m_secureStore, m_options.limits);

    QPointer<EarlyReads> reads(m_reads.get());
    m_controller->setOnEnded([reads](std::optional<AuthSession> session, bool expired) {
        return endedHook(reads, std::move(session), expired);
    });
    m_controller->setOnChecking([reads](const AuthSession &session, bool returning) {
        if (!reads)
            return;
        if (returning)
            reads->ask(session.credential, {QStringLiteral("/api/billing")});
        else
            reads->ask(session.credential, {QStringLiteral("/api/account"), QStringLiteral("/api/accounts/summary"),
                                            QStringLiteral("/api/billing")});
    });
    // An interrupted phone sign-out does nothing on the desktop; finished for the record.
    startDetached(finishPhoneSignOut());
    startDetached(m_controller->initialize());
}

DezRun::~DezRun() = default;

void DezRun::markFirstFrameShown()
{
    if (m_firstFrameShown)
        return;
    m_firstFrameShown = true;
    Q_EMIT firstFrameShownChanged();
}

bool DezRun::isCurrent(const std::shared_ptr<const AuthSession> &session) const
{
    return session && !m_controller->checking() && m_controller->sessionRecord() == session;
}

QWidget *DezRun::buildHome(AuthController &controller)
{
    QPointer<DezRun> self(this);
    SessionCurrency isCurrent = [self](const std::shared_ptr<const AuthSession> &session) {
        return self && self->isCurrent(session);
    };
    RaduvideStoreOptions storeOptions;
    storeOptions.earlyReads = m_reads.get();
    storeOptions.secureStore = m_secureStore;
    AuthController *auth = &controller;
    auto workspace = [self, auth, isCurrent, storeOptions]() -> QWidget * {
        if (!self)
            return new QWidget;
        AccountWorkspaceClients clients;
        // The same currency test in the shapes the clients take: the very record the controller holds.
        auto isRecord = [self](const AuthSession *session) {
            return self && session && !self->m_controller->checking()
                && self->m_controller->sessionRecord().get() == session;
        };
        clients.accounts = std::make_unique<DezAccountApi>(*self->m_transport);
        clients.terminal = std::make_unique<terminal::DezTerminalApi>(
            *self->m_transport, std::make_unique<terminal::FileTradeJournal>(),
                                                            isRecord);
        clients.setup = std::make_unique<DezNativeSetupApi>(
            *self->m_transport, [isRecord](const AuthSession &session) { return isRecord(&session); });
        clients.botSuite = std::make_unique<DezBotSuiteApi>(*self->m_transport, isCurrent);
        clients.tressaneControl = std::make_unique<DezTressaneControlApi>(*self->m_transport, isCurrent,
                                                                           self->m_activation, self->m_signalTest);
        clients.storeOptions = storeOptions;
        // One selection store from here to the controller.
        return new AccountWorkspace(auth, std::move(clients), SecureAccountSelectionStore(*self->m_secureStore));
    };
    return new MemberEnrollmentGate(auth, std::move(workspace), storeOptions);
}

QWidget *DezRun::buildRoot(QWidget *parent)
{
    auto *app = new DezNativeApp(*this);
    auto *root = new NativeDistributionServices(app, m_options.updaterOptions, this, parent);
    app->openRootPage(*this);
    return root;
}

NativeDistributionServices::NativeDistributionServices(QWidget *child, AppUpdaterOptions options, DezRun *run,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_updater(new AppUpdater(std::move(options), this))
    , m_child(child)
{
    setObjectName(QStringLiteral("distribution-services"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new AppUpdateScope(m_updater, child, this));
    QPointer<AppUpdater> updater(m_updater);
    // The saved feed's check and the first request (which loads the TLS library and the system's
    // certificates) wait for the first frame: the update gate never delays start-up.
    const auto start = [updater] {
        if (updater)
            startDetached(updater->start());
    };
    if (run && !run->firstFrameShown())
        connect(run, &DezRun::firstFrameShownChanged, this, start, Qt::SingleShotConnection);
    else
        start();
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, [updater](AppLifecycleState state) {
        if (updater && state == AppLifecycleState::resumed)
            startDetached(updater->check(true));
    });
}

NativeDistributionServices::~NativeDistributionServices()
{
    if (m_updater)
        m_updater->dispose();
}

DezNativeApp::DezNativeApp(DezRun &run, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dez-native-app"));
    // Before any page exists, so that every page is polished once, in this theme.
    installDezAppTheme(this);
    installWorkspaceScreens();
    setWindowTitle(QStringLiteral("Kelvaro Dez"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The application's route stack: every page pushed later, and every dialog, lies inside the
    // frame and over the backdrop.
    m_routes = new DezPageStack;
    m_routes->setObjectName(QStringLiteral("app-routes"));
    m_routes->setApplicationRoutes(true);
    auto *frame = new WindowFrame(new DezBackdrop(m_routes));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
    // The run opens the root page once the application has its place (DezRun::buildRoot).
}

void DezNativeApp::openRootPage(DezRun &run)
{
    if (m_sessionGate)
        return;
    DezRun *owner = &run;
    auto *gate = new SessionGate(&run.controller(), [owner](AuthController &controller) {
        return owner->buildHome(controller);
    }, run.options().pageOptions);
    m_sessionGate = gate;
    m_routes->setRoot(new RequiredAppUpdateGate(gate));
}

} // namespace dez

#include "moc_dez_native_app.cpp"
