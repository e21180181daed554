#include "app/app_engine.h"

#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_dez_next/signin/session_gate.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "platform/system_appearance.h"
#include "testing/routes/front_door_routes.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
constexpr int kWait = 60000; // only ends a wait that would never succeed

// The colour a member sees a few pixels in from the widget's left edge, halfway down.
QRgb fillOf(QWidget *widget)
{
    const QImage shot = widget->grab().toImage();
    return shot.pixel(6, shot.height() / 2);
}
} // namespace

class AppThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { SystemAppearance::instance()->setForTesting(std::nullopt); }

    // The sign-in page has no theme of its own: it wears the application's light table, whose
    // fields are filled and whose main button is the brand blue. The application gives no dark
    // table, so a dark system look leaves the page in the light one (only the splash follows it).
    void signInPageWearsTheApplicationsLightTable_data()
    {
        QTest::addColumn<bool>("systemDark");
        QTest::newRow("light system") << false;
        QTest::newRow("dark system") << true;
    }
    void signInPageWearsTheApplicationsLightTable()
    {
        QFETCH(bool, systemDark);
        SystemAppearance::instance()->setForTesting(systemDark);
        DezClock::reset();
        TempFolders folders;
        ServerDouble server;
        QVERIFY(server.start());
        FrontDoorRoutes routes(server);
        DezOrigin::set(server.origin());
        DezRunOptions options;
        options.secureStore = std::make_shared<MemorySecureStore>();
        AppEngine engine(EngineProject{QString(), {}}, 0, std::move(options));
        engine.view()->resize(1280, 800);
        engine.view()->show();
        QTRY_VERIFY_WITH_TIMEOUT(engine.built(), kWait);
        auto *gate = engine.root()->findChild<SessionGate *>();
        QVERIFY(gate);
        QTRY_COMPARE_WITH_TIMEOUT(gate->shown(), SessionGate::Shown::page, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(engine.run()->controller().settings(), kWait);

        auto *email = engine.root()->findChild<QLineEdit *>(QStringLiteral("auth-email"));
        auto *submit = engine.root()->findChild<QPushButton *>(QStringLiteral("auth-submit"));
        QVERIFY(email && submit);
        QTRY_VERIFY_WITH_TIMEOUT(submit->isEnabled(), kWait);
        QCOMPARE(QColor(fillOf(email)), QColor::fromRgba(0xFFF5F7FD));
        QCOMPARE(QColor(fillOf(submit)), QColor::fromRgba(0xFF2864ED));
        QVERIFY(submit->height() >= 44);

        // The run's own update check ends before the engine does.
        auto *services = qobject_cast<NativeDistributionServices *>(engine.root());
        QVERIFY(services);
        QTRY_VERIFY_WITH_TIMEOUT(services->updater()->status() != UpdateStatus::checking
                                     && services->updater()->status() != UpdateStatus::idle,
                                 kWait);
    }
};

DEZ_TEST_MAIN(AppThemeTest)
#include "app_theme_test.moc"
