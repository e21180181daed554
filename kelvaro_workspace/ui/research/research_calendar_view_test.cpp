#include "kelvaro_workspace/ui/research/research_calendar_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/research/research_page.h"
#include "testing/fake_clock.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A research page over a page stack, on a server double whose research route answers runs with
// `result` and reviews with a setup of the trade (or a refusal).
struct ReportFixture {
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc())};
    TempFolders folders;
    ApiServerDouble server;
    bool started = server.start();
    DocumentRoutes documents{server};
    std::unique_ptr<TestStore> store;
    QWidget window;
    DezPageStack *stack = new DezPageStack(&window);
    ResearchPage *page = nullptr;
    QJsonObject result;
    QList<QJsonObject> reviews;
    int reviewStatus = 0;
    int reviewDelayMs = 0;

    ReportFixture()
    {
        documents.set(QStringLiteral("preferences"), 1, QJsonObject{{QStringLiteral("instrument"), QStringLiteral("XAU_USD")}});
        server.streamRoute(QStringLiteral("POST"), QStringLiteral("/api/mobile/research"), [this](const LoggedRequest &request) {
            const QJsonObject body = request.json();
            if (body.value(u"action") == QJsonValue(QStringLiteral("review"))) {
                reviews.append(body);
                StreamReply answer;
                answer.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
                QJsonObject json{{QStringLiteral("candles"), QJsonArray()}, {QStringLiteral("instrument"), QStringLiteral("XAU_USD")}};
                if (reviewStatus) {
                    answer.status = reviewStatus;
                    json = QJsonObject{{QStringLiteral("error"), QStringLiteral("Setup review is busy.")}};
                }
                answer.pieces.append(StreamPiece{reviewDelayMs, QJsonDocument(json).toJson(QJsonDocument::Compact)});
                return answer;
            }
            const QJsonObject line{{QStringLiteral("type"), QStringLiteral("result")}, {QStringLiteral("result"), result}};
            return StreamReply::ndjson({StreamPiece{0, QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n'}});
        });
        DezApiOptions options;
        options.origin = server.origin();
        store = std::make_unique<TestStore>(
            std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options)),
            std::make_shared<MemoryDevicePreferences>(), std::make_shared<ResearchCache>());
        runTask(store->attachPresentationSession(QJsonObject(), QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}},
                                                 QStringLiteral("acc-1"), validSession()));
        page = new ResearchPage(store.get(), QStringLiteral("kelvaro-premium"));
        stack->setRoot(page);
        window.resize(1300, 900);
        stack->resize(1300, 900);
        window.show();
    }
    ~ReportFixture()
    {
        delete stack;
        store->dispose();
    }

    // Opens the page, runs a test that gives the report, and shows the section.
    bool show(const QJsonObject &report, int section, const QJsonObject &extra = {})
    {
        result = extra;
        result.insert(QStringLiteral("report"), report);
        result.insert(QStringLiteral("instrument"), QStringLiteral("EUR_USD"));
        result.insert(QStringLiteral("timeframe"), QStringLiteral("M15"));
        if (!QTest::qWaitFor([this] { return server.count(QStringLiteral("GET"), QStringLiteral("/api/workspace")) == 1
                                              && !page->state()->preferences().isEmpty(); }))
            return false;
        runTask(page->state()->_run());
        page->state()->setSection(section);
        return page->state()->result().has_value();
    }
    template <typename T> T *find(const QString &name) const { return page->content()->findChild<T *>(name); }
    QString text(const QString &name) const
    {
        auto *t = find<DezText>(name);
        return t ? t->text() : QStringLiteral("<none>");
    }
};

QJsonObject parsed(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class ResearchCalendarViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // The month buttons stay within the period, and follow it when it changes.
    void monthsOfThePeriod()
    {
        ReportFixture x;
        QVERIFY(x.started);
        QVERIFY(QTest::qWaitFor([&x] { return !x.page->state()->preferences().isEmpty(); }));
        x.page->state()->_changed([](ResearchInputs &inputs) {
            inputs.start = QDate(2024, 2, 10);
            inputs.end = QDate(2024, 3, 20);
        });
        QVERIFY(x.show(QJsonObject(), 1, parsed(R"({"months":[{"month":"2024-03","trades":4,"wins":3,"pnl":-20.5}]})")));
        QCOMPARE(x.text(QStringLiteral("research-month-title")), QStringLiteral("February 2024"));
        QCOMPARE(x.text(QStringLiteral("research-month-summary")), QStringLiteral("0 closed trades \u00B7 $0.00 realized"));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("research-month-previous"))->isEnabled());
        x.find<QToolButton>(QStringLiteral("research-month-next"))->click();
        QCOMPARE(x.text(QStringLiteral("research-month-title")), QStringLiteral("March 2024"));
        QCOMPARE(x.text(QStringLiteral("research-month-summary")), QStringLiteral("4 closed trades \u00B7 -$20.50 realized"));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("research-month-next"))->isEnabled());
        QVERIFY(x.find<QToolButton>(QStringLiteral("research-month-previous"))->isEnabled());
        // March 2024 begins on a Friday: 42 cells, 31 of them days.
        QCOMPARE(x.page->content()->findChildren<QWidget *>(QStringLiteral("research-day-empty")).size(), 11);
        // A shorter period disables the way back at once; the month shown stays.
        x.page->state()->_changed([](ResearchInputs &inputs) { inputs.start = QDate(2024, 3, 1); });
        QCOMPARE(x.text(QStringLiteral("research-month-title")), QStringLiteral("March 2024"));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("research-month-previous"))->isEnabled());
        QCOMPARE(x.text(QStringLiteral("research-month-pnl")), QStringLiteral("-$20.50"));
    }

    // A day with results opens its panel with the trades that closed on it, partly or wholly.
    void aDayOpensItsPanel()
    {
        ReportFixture x;
        QVERIFY(x.started);
        QVERIFY(QTest::qWaitFor([&x] { return !x.page->state()->preferences().isEmpty(); }));
        x.page->state()->_changed([](ResearchInputs &inputs) {
            inputs.start = QDate(2024, 3, 1);
            inputs.end = QDate(2024, 3, 31);
        });
        // 1709314200 is 00:30 on 2 March in UTC+7; 1709193600 is 29 February there.
        const QJsonObject report = parsed(R"({"trades":[
            {"signal":"a","exitTime":1709314200,"pnl":5},
            {"signal":"b","exitTime":1709400600,"partials":[{"time":1709314300}]},
            {"signal":"c","exitTime":1709193600}]})");
        QVERIFY(x.show(report, 1, parsed(R"({"days":[{"day":"2024-03-02","net":12.5,"trades":2,"wins":1,"losses":1,"breakeven":0},
            {"day":"2024-03-05","net":0}]})")));
        QWidget *day = x.find<QWidget>(QStringLiteral("research-day:2024-03-02"));
        QVERIFY(day);
        QTest::mouseClick(x.find<QWidget>(QStringLiteral("research-day:2024-03-04")), Qt::LeftButton);
        QTest::mouseClick(day, Qt::LeftButton);
        QWidget *panel = nullptr;
        QTRY_VERIFY((panel = x.window.findChild<QWidget *>(QStringLiteral("research-day-panel"))));
        QCOMPARE(x.window.findChildren<QWidget *>(QStringLiteral("research-day-panel")).size(), 1);
        QCOMPARE(panel->findChild<DezText *>(QStringLiteral("research-day-title"))->text(), QStringLiteral("Saturday, 2 March 2024"));
        QCOMPARE(panel->findChild<DezText *>(QStringLiteral("research-detail:Realized P&L"))->text(), QStringLiteral("$12.50"));
        QCOMPARE(panel->findChild<DezText *>(QStringLiteral("research-detail:Wins / Losses / Break-even"))->text(),
                 QStringLiteral("1 / 1 / 0"));
        QStringList titles;
        for (DezText *t : panel->findChildren<DezText *>(QStringLiteral("research-trade-tile-title")))
            titles << t->text();
        QCOMPARE(titles, (QStringList{"Short \u00B7 a", "Short \u00B7 b"}));
    }
};

DEZ_TEST_MAIN(ResearchCalendarViewTest)
#include "research_calendar_view_test.moc"
