#include "app/app_engine.h"

#include "kelvaro_dez_next/accounts/account_controller.h"
#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"
#include "kelvaro_dez_next/home/account_page.h"
#include "kelvaro_dez_next/home/account_workspace.h"
#include "kelvaro_dez_next/home/member_enrollment_gate.h"
#include "kelvaro_dez_next/home/registration_onboarding.h"
#include "kelvaro_dez_next/signin/dez_startup_splash.h"
#include "kelvaro_dez_next/signin/session_gate.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/front_door_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"

#include <QDir>
#include <QLineEdit>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
constexpr int kWait = 15000;

struct FrontDoor {
    FrontDoor()
    {
        DezClock::reset();
        started = server.start();
        DezOrigin::set(server.origin());
    }
    std::unique_ptr<AppEngine> start()
    {
        DezRunOptions options;
        options.secureStore = store;
        auto engine = std::make_unique<AppEngine>(EngineProject{QString(), {}}, 0, std::move(options));
        engine->view()->resize(1280, 800);
        engine->view()->show();
        return engine;
    }
    TempFolders folders;
    ServerDouble server;
    bool started = false;
    FrontDoorRoutes routes{server};
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
};

SessionGate *sessionGate(AppEngine &engine)
{
    return engine.root() ? engine.root()->findChild<SessionGate *>() : nullptr;
}

void signIn(AppEngine &engine, const char *email, const char *password)
{
    // The page is up before the sign-in settings have arrived; a member types more slowly.
    QTRY_VERIFY_WITH_TIMEOUT(engine.run()->controller().settings(), kWait);
    auto task = engine.run()->controller().submit(QString(), QLatin1String(email), std::nullopt, QLatin1String(password));
    runTask(std::move(task), kWait);
    const auto &error = engine.run()->controller().error();
    if (error)
        qWarning() << "sign-in:" << *error;
}
} // namespace

class FrontDoorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInReachesTheAccountHomeAndSignOutReturns();
    void aSavedSessionGoesStraightToTheHome();
    void aMemberAwaitingApprovalSeesTheJourney();
    void aClientRefusesWorkAfterARevalidation();
    void signInOpensWithTheFocusInTheEmailField();
};

void FrontDoorTest::signInReachesTheAccountHomeAndSignOutReturns()
{
    FrontDoor door;
    QVERIFY(door.started);
    auto engine = door.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
    SessionGate *gate = sessionGate(*engine);
    QVERIFY(gate);
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::page, kWait);

    signIn(*engine, FrontDoorRoutes::kMemberEmail, FrontDoorRoutes::kMemberPassword);
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::home, kWait);
    MemberEnrollmentGate *enrolment = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((enrolment = gate->findChild<MemberEnrollmentGate *>()), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::home, kWait);
    AccountWorkspace *home = enrolment->findChild<AccountWorkspace *>();
    QVERIFY(home);
    QTRY_VERIFY_WITH_TIMEOUT(home->accounts()->catalog() && !home->accounts()->loading(), kWait);
    QCOMPARE(home->accounts()->catalog()->accounts.size(), 3);
    QCOMPARE(home->shown(), AccountWorkspace::Shown::accountPage);
    QTRY_VERIFY_WITH_TIMEOUT(home->findChild<AccountPage *>(), kWait);
    QVERIFY(home->accounts()->readiness());

    // Signing out: back to the sign-in page, nothing of the session kept.
    QDir views(door.folders.support());
    views.mkpath(QStringLiteral("read-views"));
    engine->run()->controller().signOut();
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::page, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(door.store->entries().isEmpty()
                                 || !door.store->entries().keys().join(u',').contains(QStringLiteral("session")),
                             kWait);
    QVERIFY(!engine->run()->controller().sessionRecord());
}

void FrontDoorTest::aSavedSessionGoesStraightToTheHome()
{
    FrontDoor door;
    {
        auto engine = door.start();
        QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(sessionGate(*engine)->shown(), SessionGate::Shown::page, kWait);
        signIn(*engine, FrontDoorRoutes::kMemberEmail, FrontDoorRoutes::kMemberPassword);
        QTRY_COMPARE_WITH_TIMEOUT(sessionGate(*engine)->shown(), SessionGate::Shown::home, kWait);
    }
    door.server.clearLog();
    auto engine = door.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
    SessionGate *gate = sessionGate(*engine);
    QList<SessionGate::Shown> seen;
    connect(&engine->run()->controller(), &AuthController::changed, this, [&] { seen.append(gate->shown()); });
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::home, kWait);
    QVERIFY(!seen.contains(SessionGate::Shown::page));
    auto *enrolment = gate->findChild<MemberEnrollmentGate *>();
    QVERIFY(enrolment);
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::home, kWait);
    // The saved session's first reads were asked for before its check.
    QVERIFY(door.server.count(QStringLiteral("GET"), QStringLiteral("/api/accounts/summary")) >= 1);
}

void FrontDoorTest::aMemberAwaitingApprovalSeesTheJourney()
{
    FrontDoor door;
    auto engine = door.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(sessionGate(*engine)->shown(), SessionGate::Shown::page, kWait);
    signIn(*engine, FrontDoorRoutes::kPendingEmail, FrontDoorRoutes::kPendingPassword);
    MemberEnrollmentGate *enrolment = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((enrolment = sessionGate(*engine)->findChild<MemberEnrollmentGate *>()), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::onboarding, kWait);
    QVERIFY(!enrolment->findChild<AccountWorkspace *>());
    auto *onboarding = enrolment->findChild<RegistrationOnboarding *>();
    QVERIFY(onboarding);
    QCOMPARE(onboarding->status(), QStringLiteral("pending"));
    QTRY_VERIFY_WITH_TIMEOUT(onboarding->timer().isActive(), kWait);
    QCOMPARE(onboarding->timer().interval(), 6000);

    // Approved meanwhile: the next check moves on to the home and it stays there.
    door.routes.pendingMember.insert(QStringLiteral("status"), QStringLiteral("approved"));
    onboarding->checkNow();
    QTRY_COMPARE_WITH_TIMEOUT(enrolment->shown(), MemberEnrollmentGate::Shown::home, kWait);
    QVERIFY(enrolment->findChild<AccountWorkspace *>());
}

void FrontDoorTest::aClientRefusesWorkAfterARevalidation()
{
    FrontDoor door;
    auto engine = door.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(sessionGate(*engine)->shown(), SessionGate::Shown::page, kWait);
    signIn(*engine, FrontDoorRoutes::kMemberEmail, FrontDoorRoutes::kMemberPassword);
    AccountWorkspace *home = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((home = sessionGate(*engine)->findChild<AccountWorkspace *>()), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(home->accounts()->catalog() && !home->accounts()->loading(), kWait);
    const AccountCatalog catalog = *home->accounts()->catalog();
    const DezBotSuiteApi &bots = *home->clients().botSuite;
    AuthController &controller = engine->run()->controller();
    const auto earlier = controller.sessionRecord();
    bots.check(earlier, catalog, catalog.accounts.first()); // current: no refusal

    auto revalidating = controller.revalidate();
    QVERIFY(controller.checking());
    QVERIFY_THROWS_EXCEPTION(AuthFailure, bots.check(earlier, catalog, catalog.accounts.first()));
    runTask(std::move(revalidating), kWait);
    QVERIFY(!controller.checking());
    QVERIFY(controller.sessionRecord() && controller.sessionRecord() != earlier);
    try {
        bots.check(earlier, catalog, catalog.accounts.first());
        QFAIL("the earlier record was served");
    } catch (const AuthFailure &failure) {
        QCOMPARE(failure.sentence(), QStringLiteral("Refresh this paid account first."));
    }
    bots.check(controller.sessionRecord(), catalog, catalog.accounts.first());
}

void FrontDoorTest::signInOpensWithTheFocusInTheEmailField()
{
    FrontDoor door;
    auto engine = door.start();
    QTRY_VERIFY_WITH_TIMEOUT(engine->built(), kWait);
    SessionGate *gate = sessionGate(*engine);
    QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::page, kWait);
    auto *email = qobject_cast<QLineEdit *>(gate->page()->focusProxy());
    QVERIFY(email);
    QCOMPARE(email->echoMode(), QLineEdit::Normal);
    QCOMPARE(gate->window()->focusWidget(), email);
}

QTEST_MAIN(FrontDoorTest)
#include "front_door_test.moc"
