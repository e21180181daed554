#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/research/custom_dez_pane.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"

#include "testing/routes/account_routes.h"
#include "testing/routes/company_chart_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kChart = QStringLiteral("/api/mobile/chart");

QCoro::Task<std::shared_ptr<DezStore>> giveStore(std::shared_ptr<DezStore> store)
{
    co_return store;
}

// A store over the chart and document routes whose chart answers carry the maker's output, as
// the demo's do.
struct Page {
    Page()
    {
        AppLifecycle::instance().reset();
        auto candles = chart.candles;
        chart.candles = [this, candles](const QJsonObject &request) {
            QJsonObject answer = candles(request);
            if (noBars)
                answer.insert(QStringLiteral("candles"), QJsonArray());
            addCompanyChartData(answer);
            return answer;
        };
    }
    void open()
    {
        page = std::make_unique<TerminalPage>(f.store.get(), std::nullopt, true);
        page->resize(900, 640);
        page->show();
    }

    StoreFixture f;
    WorkspaceChartRoutes chart{f.server};
    DocumentRoutes documents{f.server};
    bool noBars = false;
    std::unique_ptr<TerminalPage> page;
};

} // namespace

class TerminalPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { AppLifecycle::instance().reset(); }

    void theChartMountsForTheMembersAccount()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        // The oscillator colours the candles only while the member shows it.
        x.documents.set("preferences", 1, QJsonObject{{"oscillatorOnChart", true}, {"oscillatorEnabled", true}});
        x.open();
        QTRY_VERIFY_WITH_TIMEOUT(x.page->chart(), 20000);
        NativeChartCandidate *chart = x.page->chart();
        QVERIFY(chart->isVisible());
        const NativeChartCandidateParams &params = chart->state().params();
        QVERIFY(!params.bars.isEmpty());
        QCOMPARE(params.accountId, QStringLiteral("acc-1"));
        QCOMPARE(params.instrument, QStringLiteral("XAU_USD"));
        QVERIFY(params.layoutRepository);
        QVERIFY(params.marketDrawings);
        QCOMPARE(params.controller.data(), x.page->chartController());
        QVERIFY(x.page->chartController()->attached());
        // The maker's output of the answer reaches the chart, and its protected study the pane.
        QVERIFY(params.companyData);
        QCOMPARE(params.companyData.get(), x.page->companyData().get());
        QVERIFY(!params.companyData->barColors().isEmpty());
        QVERIFY(x.page->studyPane()->isVisible());
        QCOMPARE(x.page->studyPane()->shownPane().value("id").toString(), QStringLiteral("custom-momentum"));
        QCOMPARE(x.page->sentence(), QString());

        // A refresh with the same snapshot keeps the data read once.
        const qint64 revision = x.page->companyDataRevision();
        const auto data = x.page->companyData();
        Q_EMIT x.page->state().changed();
        QTest::qWait(50);
        QCOMPARE(x.page->companyData().get(), data.get());
        QCOMPARE(x.page->companyDataRevision(), revision);
        QCOMPARE(x.page->chart(), chart);
    }

    void withoutAChartIdentityThePageSaysSo_data()
    {
        QTest::addColumn<bool>("sample");
        QTest::newRow("signed out") << false;
        QTest::newRow("the sample workspace") << true;
    }
    void withoutAChartIdentityThePageSaysSo()
    {
        QFETCH(bool, sample);
        Page x;
        if (sample)
            x.f.store->startPreview();
        x.open();
        QTest::qWait(300);
        QVERIFY(!x.page->chart());
        QCOMPARE(x.page->sentence(), TerminalPage::kNoChart);
        QVERIFY(!x.page->studyPane()->isVisible());
    }

    // An answer without bars shows the state's sentence with Retry; Retry loads again.
    void anEmptyAnswerShowsItsSentenceUntilRetryBringsBars()
    {
        Page x;
        x.noBars = true;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_COMPARE_WITH_TIMEOUT(x.page->sentence(), TerminalPageState::kNoBars, 20000);
        QVERIFY(!x.page->chart());
        auto *retry = x.page->findChild<QPushButton *>(QStringLiteral("terminal-retry"));
        QVERIFY(retry && retry->isVisible());
        const int posts = x.f.server.count(QStringLiteral("POST"), kChart);
        x.noBars = false;
        retry->click();
        QTRY_VERIFY_WITH_TIMEOUT(x.page->chart(), 20000);
        QVERIFY(x.f.server.count(QStringLiteral("POST"), kChart) > posts);
        QCOMPARE(x.page->sentence(), QString());
    }

    // Outside a hosted workspace a fired alert shows at the bottom of the page itself for 12
    // seconds, and an enabled rule the server holds back is named in the header while it is held.
    void alertsShowOnThePageOutsideAWorkspace()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        const QJsonObject gold{{"id", "gold"}, {"kind", "price"}, {"instrument", "XAU_USD"}, {"enabled", true}, {"price", 2000}};
        const QJsonObject momentum{{"id", 7}, {"kind", "indicator"}, {"instrument", "XAU_USD"}, {"enabled", true}};
        x.documents.set(QStringLiteral("workspace"), 1, QJsonObject{{"rules", QJsonArray{gold, momentum}}});
        x.chart.alerts = QJsonArray{QJsonObject{{"id", 7}, {"hold", "The study is not on this chart."}}};
        x.open();
        QTRY_COMPARE_WITH_TIMEOUT(x.page->notice()->key(), QStringLiteral("chart-alert-banner"), 20000);
        QCOMPARE(x.page->notice()->text(), QStringLiteral("Chart alert · XAU/USD reached 2000.00"));
        QVERIFY(x.page->notice()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(x.page->heldAlertsNotice(),
                                  QStringLiteral("1 alert is not being watched: The study is not on this chart."), 20000);
        auto *held = x.page->findChild<QWidget *>(QStringLiteral("chart-alerts-held"));
        QVERIFY(held && held->isVisible());

        // Once the server watches it again, the header says nothing more.
        x.chart.alerts = QJsonArray();
        startDetached(x.page->state().load());
        QTRY_COMPARE_WITH_TIMEOUT(x.page->heldAlertsNotice(), QString(), 20000);
        QVERIFY(!held->isVisible());
        x.page->notice()->closeButton()->click();
        QVERIFY(!x.page->notice()->isVisible());
    }

    void aPageInsideTheWorkspaceAnnouncesThroughItsActivity()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        AccountRoutes accounts(x.f.server, QStringLiteral("m1"));
        accounts.addAccount("acc-1", "5100231", "KelvaroMarkets-Live");
        WorkspaceHostRoutes views(x.f.server, accounts);
        std::shared_ptr<DezStore> store(x.f.store.get(), [](DezStore *) {});
        RaduvideWorkspaceInputs inputs;
        inputs.memberId = QStringLiteral("m1");
        inputs.account = HostedAccount{"acc-1", "5100231", "KelvaroMarkets-Live"};
        inputs.accounts = {*inputs.account};
        inputs.actionAllowed = [] { return true; };
        inputs.storeFor = [store] { return giveStore(store); };
        RaduvideWorkspace host(inputs);
        QTRY_VERIFY(host.activity());
        host.show();
        auto *page = new TerminalPage(x.f.store.get(), std::nullopt, true, host.shell());
        page->show();
        QTRY_COMPARE(page->state().alerts().activity(), host.activity());
    }
};

DEZ_TEST_MAIN(TerminalPageTest)
#include "workspace_terminal_page_test.moc"
