#pragma once

#include "kelvaro_dez_next/auth/dez_auth_api.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/auth/early_reads.h"
#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/signin/auth_page.h"
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"
#include "kelvaro_workspace/core/updates/app_updater.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace dez {

class HttpClient;
class SecureStore;
class AppUpdater;
class DezPageStack;

// What a run is made with; the defaults are the product's.
struct DezRunOptions {
    // The run's network client; a new one when none.
    HttpClient *http = nullptr;
    // The secure store of sessions, account selections and trading records; the desktop keychain when none.
    std::shared_ptr<SecureStore> secureStore;
    AuthPageOptions pageOptions;
    AuthControllerLimits limits;
    AppUpdaterOptions updaterOptions;
};

// The objects that live for the whole run, made in their fixed order: the network client, the
// early-read prefetcher, the request gate, the sign-in API and controller with its two hooks,
// and the two automation journals. The restore of the saved session starts with it.
class DezRun : public QObject {
    Q_OBJECT
public:
    explicit DezRun(DezRunOptions options = {}, QObject *parent = nullptr);
    ~DezRun() override;

    EarlyReads &earlyReads() { return *m_reads; }
    const DezTransport &transport() const { return *m_transport; }
    AuthController &controller() { return *m_controller; }
    SecureStore &secureStore() { return *m_secureStore; }
    FileTressaneJournal &activationJournal() { return m_activation; }
    FileTressaneJournal &signalTestJournal() { return m_signalTest; }
    const DezRunOptions &options() const { return m_options; }

    // True while the record is the controller's current session and no re-check runs.
    bool isCurrent(const std::shared_ptr<const AuthSession> &session) const;
    // The per-session builder: the enrolment gate around a new account home with its clients.
    QWidget *buildHome(AuthController &controller);
    // The root view: the distribution services around the application, made as a child of
    // `parent` when one is given (the caller lays it out).
    QWidget *buildRoot(QWidget *parent = nullptr);

    // The secure store answers from the first frame on (its reads wait until then).
    void markFirstFrameShown();
    bool firstFrameShown() const { return m_firstFrameShown; }

Q_SIGNALS:
    void firstFrameShownChanged();

private:
    DezRunOptions m_options;
    std::unique_ptr<HttpClient> m_ownHttp;
    std::shared_ptr<SecureStore> m_secureStore;
    std::unique_ptr<EarlyReads> m_reads;
    std::unique_ptr<DezTransport> m_transport;
    std::unique_ptr<DezAuthApi> m_api;
    std::unique_ptr<AuthController> m_controller;
    FileTressaneJournal m_activation;
    FileTressaneJournal m_signalTest;
    bool m_firstFrameShown = false;
};

// The root view: owns the run's updater, started once the run's first frame is shown (at once
// without a run), forced to check on every resume.
class NativeDistributionServices : public QWidget {
    Q_OBJECT
public:
    NativeDistributionServices(QWidget *child, AppUpdaterOptions options, DezRun *run = nullptr,
                               QWidget *parent = nullptr);
    ~NativeDistributionServices() override;

    AppUpdater *updater() const { return m_updater; }
    QWidget *child() const { return m_child; }

private:
    QPointer<AppUpdater> m_updater;
    QWidget *m_child;
};

// The application: its route stack, rooted at the update gate around the session gate, in the
// window frame and the backdrop. The run roots the stack (DezRun::buildRoot).
class DezNativeApp : public QWidget {
    Q_OBJECT
public:
    DezNativeApp(DezRun &run, QWidget *parent = nullptr);
    QWidget *sessionGate() const { return m_sessionGate; }
    DezPageStack *routes() const { return m_routes; }

private:
    friend class DezRun;
    // Roots the route stack at the update gate around the session gate, once the application has
    // its place: each move of a page into a styled parent polishes all of it again.
    void openRootPage(DezRun &run);

    QWidget *m_sessionGate = nullptr;
    DezPageStack *m_routes;
};

} // namespace dez
