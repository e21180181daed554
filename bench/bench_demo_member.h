#pragma once

#include "bench/bench_child_double.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "platform/dez_origin.h"
#include "testing/routes/api_routes.h"
#include "testing/routes/demo_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

// The demo's server double, for a benchmark's child process: it says its origin, then serves.
inline int serveDemoDouble(const char *bench)
{
    dez::testing::ApiServerDouble server;
    if (!server.start()) {
        std::fprintf(stderr, "%s: the server double cannot listen\n", bench);
        return 1;
    }
    dez::testing::addDemoRoutes(server);
    std::printf("origin %s\n", qPrintable(server.origin()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The demo member's session, as the workspace sign-in gets it.
inline std::optional<dez::DezSession> signInDemoMember(const QString &origin)
{
    using dez::testing::FrontDoorRoutes;
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/api/auth/sign-in/email")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("email"), QLatin1String(FrontDoorRoutes::kMemberEmail)},
                           {QStringLiteral("password"), QLatin1String(FrontDoorRoutes::kMemberPassword)}};
    std::unique_ptr<QNetworkReply> reply(net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    dez::testing::spinUntil([&reply] { return reply->isFinished(); });
    for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(reply->rawHeader("Set-Cookie"))) {
        const QString name = QString::fromLatin1(cookie.name());
        // A session cookie names no expiry; the session lasts the benchmark's run.
        if (name == dez::DezSession::kSecureCookieName || name == dez::DezSession::kCookieName)
            return dez::DezSession{name, QString::fromLatin1(cookie.value()), QDateTime::currentDateTimeUtc().addDays(1)};
    }
    return std::nullopt;
}

// Until the UI thread has done what was set off: the queued calls, the posted layouts and the
// paint of what was marked dirty. The double's frames wait until the next round.
inline void drainUiWork()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::ExcludeUserInputEvents);
    }
}

// Until a screen is ready, read after every pass of the loop: unlike the tests' wait it drains
// nothing more, so the pieces a screen leaves on a timer for after its first paint are not
// counted as its first build.
inline bool waitUntilReady(const std::function<bool()> &ready, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // for a condition another thread changes without an event
    tick.start(5);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Everything, the double's frames too, before the next round.
inline void settleUiWork()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    drainUiWork();
}

// The demo's server double in a child process of the benchmark, the demo member signed in on it,
// and the hosted workspace's store of the member on one account. No store when the double did not
// start or the member could not sign in (said on the error output).
class DemoMemberStore {
public:
    DemoMemberStore(const char *bench, const QString &account)
    {
        const QString origin = startChildDouble(m_double);
        if (origin.isEmpty()) {
            std::fprintf(stderr, "%s: the server double did not start\n", bench);
            return;
        }
        m_folders.emplace();
        dez::DezOrigin::set(origin);
        const std::optional<dez::DezSession> session = signInDemoMember(origin);
        if (!session) {
            std::fprintf(stderr, "%s: the demo member could not sign in\n", bench);
            return;
        }
        dez::DezApiOptions options;
        options.origin = origin;
        options.tradingVault = std::make_shared<dez::testing::MemoryVault>();
        auto api = std::make_unique<dez::DezApi>(std::make_shared<dez::NetworkHttpClient>(),
                                                 std::make_shared<dez::testing::MemoryVault>(), std::move(options));
        m_store = std::make_unique<dez::DezStore>(std::move(api), std::make_shared<dez::MemoryDevicePreferences>(),
                                                  std::make_shared<dez::testing::NoResearchCache>());
        const QJsonObject member{{QStringLiteral("id"), QStringLiteral("demo-member")},
                                 {QStringLiteral("email"), QLatin1String(dez::testing::FrontDoorRoutes::kMemberEmail)},
                                 {QStringLiteral("name"), QStringLiteral("Demo Trader")}};
        dez::testing::runTask(m_store->attachPresentationSession(QJsonObject(), member, account,
                                                                 std::make_shared<const dez::DezSession>(*session)));
    }
    ~DemoMemberStore()
    {
        m_store.reset();
        m_double.kill();
        m_double.waitForFinished();
    }
    DemoMemberStore(const DemoMemberStore &) = delete;
    DemoMemberStore &operator=(const DemoMemberStore &) = delete;

    dez::DezStore *store() const { return m_store.get(); }

private:
    QProcess m_double;
    std::optional<dez::testing::TempFolders> m_folders;
    std::unique_ptr<dez::DezStore> m_store;
};
