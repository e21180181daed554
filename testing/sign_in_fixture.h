#pragma once

#include "kelvaro_dez_next/auth/dez_auth_api.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/auth/early_reads.h"
#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/webview/scripted_challenge_view.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/auth_routes.h"
#include "testing/fake_clock.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace dez::testing {

// The sign-in stack of one test over the server double: the request gate, the sign-in API, a
// memory secure store and the controller, with a member who can sign in, and challenge views
// that the test drives.
class SignInFixture {
public:
    static constexpr const char *kEmail = "dara@example.com";
    static constexpr const char *kPassword = "correct horse battery";

    SignInFixture()
    {
        DezClock::reset();
        server = std::make_unique<ServerDouble>();
        started = server->start();
        DezOrigin::set(server->origin());
        auth = std::make_unique<AuthRoutes>(*server);
        auth->addMember(AuthMember{QStringLiteral("member-1"), QLatin1String(kEmail), QLatin1String(kPassword),
                                   QStringLiteral("Dara"), true});
        net = std::make_unique<NetworkHttpClient>();
        reads = std::make_unique<EarlyReads>(*net);
        transport = std::make_unique<DezTransport>(*reads);
        api = std::make_unique<DezAuthApi>(*transport);
        controller = std::make_unique<AuthController>(*api, store);
    }
    ~SignInFixture()
    {
        controller.reset();
        api.reset();
        transport.reset();
        reads.reset();
        net.reset();
        auth.reset();
        server.reset();
    }

    // New challenge views, each one recorded for the test to drive.
    ChallengeView::Factory challengeViews()
    {
        return [this] {
            auto view = std::make_unique<ScriptedChallengeView>();
            views.append(view.get());
            return view;
        };
    }
    ScriptedChallengeView *lastView() const { return views.isEmpty() ? nullptr : views.last().data(); }

    FakeClock clock;
    TempFolders folders;
    std::unique_ptr<ServerDouble> server;
    bool started = false;
    std::unique_ptr<AuthRoutes> auth;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<EarlyReads> reads;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezAuthApi> api;
    MemorySecureStore store;
    std::unique_ptr<AuthController> controller;
    QList<QPointer<ScriptedChallengeView>> views;
};

} // namespace dez::testing
