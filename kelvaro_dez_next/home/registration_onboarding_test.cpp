#include "kelvaro_dez_next/home/registration_onboarding.h"

#include "kelvaro_dez_next/auth/dez_auth_api.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/auth/early_reads.h"
#include "kelvaro_dez_next/auth/sign_in_controller.h"
#include "kelvaro_dez_next/home/member_enrollment_gate.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/front_door_routes.h"
#include "testing/server_double.h"

#include "kelvaro_dez_next/raduvide/raduvide_store.h"
#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

class RegistrationOnboardingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // The form of the journey is the Tools page in its registration step, with the gate's sign-out.
    void theFormIsTheToolsPageOfTheRegistration()
    {
        TempFolders folders;
        ApiServerDouble server;
        QVERIFY(server.start());
        const QJsonObject member{{u"id"_s, u"m1"_s}, {u"name"_s, u"Dara"_s}, {u"status"_s, u"rejected"_s}};
        server.route(u"GET"_s, u"/api/account"_s,
                     DoubleReply::json(QJsonObject{{u"member"_s, member}, {u"review"_s, QJsonObject{{u"canResubmit"_s, true}}}}));
        DezApiOptions options;
        options.origin = server.origin();
        options.tradingVault = std::make_shared<MemoryVault>();
        auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                            std::move(options));
        auto store = std::make_shared<RaduvideStore>(std::move(api), std::make_shared<MemoryDevicePreferences>(),
                                                     DezStoreOptions{}, [](const QString &) {});
        runTask(store->attachPresentationSession({}, member, u"acc-1"_s, validSession()));
        int signOuts = 0;
        RegistrationOnboarding page(store, u"Dara"_s, false, [&signOuts] { ++signOuts; });
        page.resize(1000, 900);
        page.show();
        page.openForm();
        QVERIFY(page.formOpen());
        auto *tools = page.findChild<NativeTools *>();
        QVERIFY(tools);
        QCOMPARE(tools->path(), u"/app/account"_s);
        QTRY_VERIFY(tools->findChild<QPushButton *>(u"account-request"_s));
        QVERIFY(server.count(u"GET"_s, u"/api/accounts/summary"_s) == 0); // the registration reads no slots
        QTRY_VERIFY(tools->findChild<QPushButton *>(u"account-sign-out"_s));
        tools->findChild<QPushButton *>(u"account-sign-out"_s)->click();
        QCOMPARE(signOuts, 1);
        auto *back = tools->findChild<QToolButton *>(u"tools-back"_s);
        QVERIFY(back);
        back->click();
        QTRY_VERIFY(!page.formOpen());
    }

    // The gate gives the screen a new store for each new session record of the member: an open
    // form stays, with what was typed, and sends through the new store.
    void anOpenFormFollowsANewStore()
    {
        constexpr int kWait = 60000; // only ends a wait that would never succeed
        TempFolders folders;
        DezClock::reset();
        ServerDouble server;
        QVERIFY(server.start());
        DezOrigin::set(server.origin());
        auto restoreOrigin = qScopeGuard([] { DezOrigin::set(DezOrigin::kDefault); });
        FrontDoorRoutes door(server);
        MemorySecureStore keyring;
        NetworkHttpClient net;
        EarlyReads reads(net);
        DezTransport transport(reads);
        DezAuthApi api(transport);
        AuthController auth(api, keyring);
        runTask(auth.initialize(), kWait);
        runTask(auth.submit(QString(), QLatin1String(FrontDoorRoutes::kPendingEmail), std::nullopt,
                            QLatin1String(FrontDoorRoutes::kPendingPassword)),
                kWait);
        QVERIFY(auth.sessionRecord());
        // Turned down, and free to send the request again: the form has its fields.
        QJsonObject member = door.pendingMember;
        member.insert(u"status"_s, u"rejected"_s);
        server.route(u"GET"_s, u"/api/account"_s,
                     DoubleReply::json(QJsonObject{{u"member"_s, member}, {u"review"_s, QJsonObject{{u"canResubmit"_s, true}}}}));

        auto gate = std::make_unique<MemberEnrollmentGate>(&auth, [] { return new QWidget; });
        gate->resize(1000, 900);
        gate->show();
        QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), MemberEnrollmentGate::Shown::onboarding, kWait);
        QPointer<RegistrationOnboarding> onboarding = gate->findChild<RegistrationOnboarding *>();
        QVERIFY(onboarding);
        onboarding->openForm();
        QPointer<NativeTools> form = qobject_cast<NativeTools *>(onboarding->form());
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(form->noteField()->isVisible(), kWait);
        QTest::keyClicks(form->noteField(), u"Referred by Sokha"_s);
        const DezStore *before = gate->store();

        runTask(auth.revalidate(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(gate->store() && gate->store() != before, kWait);
        QCOMPARE(gate->findChild<RegistrationOnboarding *>(), onboarding.data());
        QVERIFY(onboarding && onboarding->formOpen());
        QCOMPARE(onboarding->form(), form.data());
        QCOMPARE(form->store(), gate->store());
        QCOMPARE(form->noteField()->text(), u"Referred by Sokha"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!gate->store()->resource(form->viewKey())->loading(), kWait);
        gate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

DEZ_TEST_MAIN(RegistrationOnboardingTest)
#include "registration_onboarding_test.moc"
