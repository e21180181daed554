#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"

#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDateTime>
#include <QLabel>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

class OrderFlowStudioPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dataStateLine_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("color");
        QTest::newRow("simulated") << "simulated" << "SIMULATED" << 0xFF8157C8u;
        QTest::newRow("recorded") << "recorded" << "Recorded" << 0xFFFF9800u;
        QTest::newRow("region") << "region" << "Unavailable in this region" << 0xFFFF9800u;
        QTest::newRow("restricted") << "restricted" << "Restricted" << 0xFFFF9800u;
        QTest::newRow("stale") << "stale" << "Waiting for fresh market data" << 0xFFFF9800u;
        QTest::newRow("reconnecting") << "reconnecting" << "Gold market data is reconnecting" << 0xFFFF9800u;
        QTest::newRow("synchronizing") << "synchronizing" << "Synchronizing depth" << 0xFFFF9800u;
        QTest::newRow("loading shows its own text") << "loading" << "loading" << 0xFFFF9800u;
    }
    void dataStateLine()
    {
        QFETCH(QString, state);
        QFETCH(QString, text);
        QFETCH(quint32, color);
        const auto line = OrderFlowStudioPage::statusFor(state);
        QVERIFY(line);
        QCOMPARE(line->text, text);
        QCOMPARE(line->color, color);
        QVERIFY(!OrderFlowStudioPage::statusFor(QStringLiteral("live")));
    }

    void refusedAccessShowsTheAccessScreen()
    {
        TempFolders folders;
        StoreFixture f;
        f.signIn();
        routeFlowAccess(f.server, flowAccessAnswer({{QStringLiteral("canOpen"), false}}));
        OrderFlowStudioPage page(f.store.get());
        page.resize(1000, 700);
        page.show();
        QVERIFY(page.controller());
        auto *title = page.findChild<QLabel *>(QStringLiteral("flow-state-title"));
        QTRY_COMPARE(page.controller()->state(), QStringLiteral("restricted"));
        QTRY_COMPARE(title->text(), QStringLiteral("Studio access"));
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("flow-refresh-access"))->isVisible());
        QVERIFY(!page.findChild<QWidget *>(QStringLiteral("flow-retry-connection"))->isVisible());
        auto *line = page.findChild<QWidget *>(QStringLiteral("flow-data-notice"));
        QVERIFY(line->isVisible());
    }

    void preparingScreenUntilTheSnapshot()
    {
        TempFolders folders;
        StoreFixture f;
        f.signIn();
        routeFlowAccess(f.server, flowAccessAnswer());
        f.server.socketRoute(DoubleOrderFlowServer::kStreamPath, {});
        OrderFlowStudioPage page(f.store.get(), true);
        page.resize(1000, 700);
        page.show();
        auto *title = page.findChild<QLabel *>(QStringLiteral("flow-state-title"));
        QCOMPARE(title->text(), QStringLiteral("Preparing Gold workspace"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("flow-state-message"))->text(),
                 QStringLiteral("Connecting the shared research feed and building recorded chart data."));
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("flow-retry-connection"))->isVisible());
        QVERIFY(!page.findChild<QWidget *>(QStringLiteral("flow-large-trade-notice"))->isVisible());
    }

    void demoStreamShowsTheChart()
    {
        TempFolders folders;
        StoreFixture f;
        f.signIn();
        addOrderFlowDemo(f.server, QDateTime::currentMSecsSinceEpoch());
        OrderFlowStudioPage page(f.store.get());
        page.resize(1000, 700);
        page.show();
        QTRY_VERIFY(page.controller()->snapshot());
        auto *chart = page.findChild<QWidget *>(QStringLiteral("flow-chart"));
        QTRY_VERIFY(chart->isVisible());
        QCOMPARE(page.findChild<QWidget *>(QStringLiteral("flow-state-screen"))->isVisible(), false);
        QTRY_VERIFY(page.controller()->viewBarCount());
        QTRY_VERIFY(page.controller()->viewport());
    }
};

DEZ_TEST_MAIN(OrderFlowStudioPageTest)
#include "order_flow_studio_page_test.moc"
