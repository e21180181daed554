#include "kelvaro_dez_next/home/registration_onboarding.h"

#include "kelvaro_dez_next/raduvide/raduvide_store.h"
#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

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
};

DEZ_TEST_MAIN(RegistrationOnboardingTest)
#include "registration_onboarding_test.moc"
