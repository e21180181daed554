/*
 * Drives the research page's calendar through a ReportFixture. Each case waits until the page's
 * preferences are there, sets the period in the shared page state, feeds in a result and then
 * reads texts or clicks widgets found by object name. The grid is looked up in the page's content,
 * the day panel in the whole window. Object names are therefore part of what is tested: a renamed
 * widget fails here even if it looks the same.
 */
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
#include "testing/research_page_fixture.h"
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

// The text has to be a JSON object. Malformed text gives a null document, whose object() is empty,
// so a typing slip shows up later as missing figures and not as a parse error.
QJsonObject parsed(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared, initTestCase() before the rest.
class ResearchCalendarViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failure here stops the run before the first case, so no text is compared without the
    // fonts.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // The month buttons stay within the period, and follow it when it changes.
    void monthsOfThePeriod()
    {
        ReportFixture x;
        QVERIFY(x.started);
        QVERIFY(QTest::qWaitFor([&x] { return !x.page->state()->preferences().isEmpty(); }));
        // Both ends lie inside a month. February and March must be reachable all the same, since
        // the buttons step by whole months.
        x.page->state()->_changed([](ResearchInputs &inputs) {
            inputs.start = QDate(2024, 2, 10);
            inputs.end = QDate(2024, 3, 20);
        });
        // Only March has a record, so February has to come out as zero trades and $0.00 and not as
        // a blank summary.
        QVERIFY(x.show(QJsonObject(), 1, parsed(R"({"months":[{"month":"2024-03","trades":4,"wins":3,"pnl":-20.5}]})")));
        QCOMPARE(x.text(QStringLiteral("research-month-title")), QStringLiteral("February 2024"));
        QCOMPARE(x.text(QStringLiteral("research-month-summary")), QStringLiteral("0 closed trades \u00B7 $0.00 realized"));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("research-month-previous"))->isEnabled());
        // One step reaches the period's last month, so the two buttons swap: next goes off and
        // previous comes on.
        x.find<QToolButton>(QStringLiteral("research-month-next"))->click();
        QCOMPARE(x.text(QStringLiteral("research-month-title")), QStringLiteral("March 2024"));
        QCOMPARE(x.text(QStringLiteral("research-month-summary")), QStringLiteral("4 closed trades \u00B7 -$20.50 realized"));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("research-month-next"))->isEnabled());
        QVERIFY(x.find<QToolButton>(QStringLiteral("research-month-previous"))->isEnabled());
        // March 2024 begins on a Friday: 42 cells, 31 of them days.
        QCOMPARE(x.page->content()->findChildren<QWidget *>(QStringLiteral("research-day-empty")).size(), 11);
        // A shorter period disables the way back at once; the month shown stays.
        x.page->state()->_changed([](ResearchInputs &inputs) { inputs.start = QDate(2024, 3, 1); });
        // Nothing runs the event loop between the change and these checks, so the view has to
        // follow the state synchronously; a queued refresh would fail here.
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
        // The day records feed the grid and the panel's figures, the report's trades only the list
        // of tiles. That is why the two can be given independent numbers.
        QVERIFY(x.show(report, 1, parsed(R"({"days":[{"day":"2024-03-02","net":12.5,"trades":2,"wins":1,"losses":1,"breakeven":0},
            {"day":"2024-03-05","net":0}]})")));
        QWidget *day = x.find<QWidget>(QStringLiteral("research-day:2024-03-02"));
        QVERIFY(day);
        // 4 March has no record, so this click must open nothing. It comes first so that a wrongly
        // opened panel would be counted along with the right one below.
        QTest::mouseClick(x.find<QWidget>(QStringLiteral("research-day:2024-03-04")), Qt::LeftButton);
        QTest::mouseClick(day, Qt::LeftButton);
        QWidget *panel = nullptr;
        // The panel opens asynchronously. The macro repeats the whole expression until it holds or
        // times out, and the assignment inside leaves the found panel in the variable.
        QTRY_VERIFY((panel = x.window.findChild<QWidget *>(QStringLiteral("research-day-panel"))));
        QCOMPARE(x.window.findChildren<QWidget *>(QStringLiteral("research-day-panel")).size(), 1);
        QCOMPARE(panel->findChild<DezText *>(QStringLiteral("research-day-title"))->text(), QStringLiteral("Saturday, 2 March 2024"));
        // 12.5 is the day record's net. The trades carry a single pnl of 5, so a panel that added
        // up its trades would fail.
        QCOMPARE(panel->findChild<DezText *>(QStringLiteral("research-detail:Realized P&L"))->text(), QStringLiteral("$12.50"));
        QCOMPARE(panel->findChild<DezText *>(QStringLiteral("research-detail:Wins / Losses / Break-even"))->text(),
                 QStringLiteral("1 / 1 / 0"));
        QStringList titles;
        for (DezText *t : panel->findChildren<DezText *>(QStringLiteral("research-trade-tile-title")))
            titles << t->text();
        // Trade b closes wholly at 00:30 on 3 March in UTC+7 and is listed only for its partial
        // close at 00:31:40 on the 2nd; c falls outside. In UTC, a would still be on 1 March at
        // 17:30. The trades name no direction and are titled Short.
        QCOMPARE(titles, (QStringList{"Short \u00B7 a", "Short \u00B7 b"}));
    }

    // The month's and the day's counts show a whole number the server wrote as a real as written.
    void wholeRealsShowAsWritten()
    {
        ReportFixture x;
        QVERIFY(x.started);
        QVERIFY(QTest::qWaitFor([&x] { return !x.page->state()->preferences().isEmpty(); }));
        x.page->state()->_changed([](ResearchInputs &inputs) {
            inputs.start = QDate(2024, 3, 1);
            inputs.end = QDate(2024, 3, 31);
        });
        // The result goes in as text because a parsed QJsonObject holds 4.0 and 4 as the same
        // number; the spelling would be gone before the page saw it.
        QVERIFY(x.showText(R"({"count":1,"report":{},"months":[{"month":"2024-03","trades":4.0,"wins":3.0,"pnl":1}],)"
                           R"("days":[{"day":"2024-03-02","net":1,"trades":2,"wins":1.0,"losses":1,"breakeven":0}]})",
                           1));
        // Only counts keep the server's spelling: the trades stay 4.0, while the pnl of 1 is
        // formatted as money, $1.00.
        QCOMPARE(x.text(QStringLiteral("research-month-summary")), QStringLiteral("4.0 closed trades \u00B7 $1.00 realized"));
        QStringList rows;
        for (QWidget *row : x.page->content()->findChildren<QWidget *>(QStringLiteral("research-month-row"))) {
            for (DezText *t : row->findChildren<DezText *>())
                rows << t->text();
        }
        QVERIFY2(rows.contains(QStringLiteral("4.0 trades \u00B7 3.0 wins")), qPrintable(rows.join(u'|')));
        QTest::mouseClick(x.find<QWidget>(QStringLiteral("research-day:2024-03-02")), Qt::LeftButton);
        QWidget *panel = nullptr;
        QTRY_VERIFY((panel = x.window.findChild<QWidget *>(QStringLiteral("research-day-panel"))));
        // Just the wins were written as a real, so the spelling has to be kept figure by figure
        // and not for the row as a whole.
        QCOMPARE(panel->findChild<DezText *>(QStringLiteral("research-detail:Wins / Losses / Break-even"))->text(), QStringLiteral("1.0 / 1 / 0"));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; without that its meta-object code would be missing at link time.
DEZ_TEST_MAIN(ResearchCalendarViewTest)
#include "research_calendar_view_test.moc"
