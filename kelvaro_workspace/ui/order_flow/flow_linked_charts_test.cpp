/*
 * Drives Multi-chart through the studio page of a signed-in demo store, and checks the small chart
 * and the settings copy on bare controllers with no page. Page tests start from LinkedPage, switch
 * entries through the panels menu, wait until creating() is false and only then read the small
 * controllers. That wait matters because the small charts are made by a coroutine, so they do not
 * exist yet when the menu pick returns. Results that must be in place at once use QCOMPARE or
 * QVERIFY, while those that need the event loop use the QTRY forms.
 */
#include "kelvaro_workspace/ui/order_flow/flow_linked_charts.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/order_flow/flow_chart.h"
#include "kelvaro_workspace/ui/order_flow/flow_studio_bars.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
// A coroutine that finishes without suspending, so a controller that asks gets its access at once.
QCoro::Task<bool> granted()
{
    co_return true;
}
QCoro::Task<std::unique_ptr<QWebSocket>> noStream()
{
    co_return std::unique_ptr<QWebSocket>();
}
// A controller with no page or server behind it: access is granted, the stream is null,
// preferences live in memory and the session test is true. The tests that use it never start it,
// so it has settings but no snapshot.
std::unique_ptr<OrderFlowController> idleController()
{
    return std::make_unique<OrderFlowController>([] { return granted(); }, [] { return noStream(); },
                                                 std::make_shared<MemoryFlowPreferences>(), [] { return true; });
}

// The demo's studio on the desktop.
struct LinkedPage {
    TempFolders folders;
    StoreFixture f;
    // Declared last so that it is destroyed first, while the store it was given still exists.
    std::unique_ptr<OrderFlowStudioPage> page;
    LinkedPage()
    {
        f.signIn();
        addOrderFlowDemo(f.server, QDateTime::currentMSecsSinceEpoch());
        open();
    }
    // Also called a second time after page.reset() to build a new page on the same store, which is
    // how a restart is imitated. Waiting for the main snapshot means that tests begin with a
    // loaded chart.
    void open()
    {
        page = std::make_unique<OrderFlowStudioPage>(f.store.get());
        page->resize(1200, 700);
        page->show();
        QVERIFY(QTest::qWaitFor([this] { return bool(page->controller()->snapshot()); }));
    }
    OrderFlowController &main() const { return *page->controller(); }
    FlowLinkedCharts &linked() const { return *page->linkedCharts(); }
    // The panels menu entry, as a member picks it.
    void pick(const QString &label) const
    {
        QMenu *menu = page->bars()->panelsMenu()->menu();
        // The menu is not popped up here, so the signal is sent by hand; its slots run before the
        // actions are read.
        Q_EMIT menu->aboutToShow();
        for (QAction *action : menu->actions()) {
            if (action->text() == label) {
                action->trigger();
                return;
            }
        }
        QFAIL("no such entry");
    }
    // Upper chart first, in the order of controllers(); empty while no small charts exist.
    QList<qint64> timeframes() const
    {
        QList<qint64> list;
        for (OrderFlowController *small : linked().controllers())
            list << small->settings().timeframe;
        return list;
    }
};
} // namespace

class FlowLinkedChartsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void multiChartTakesTheStylesTimeframes_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<qint64>("upper");
        QTest::addColumn<qint64>("lower");
        QTest::newRow("scalping") << "Scalping" << qint64(15000) << qint64(60000);
        QTest::newRow("intraday") << "Intraday" << qint64(300000) << qint64(900000);
    }
    void multiChartTakesTheStylesTimeframes()
    {
        QFETCH(QString, style);
        QFETCH(qint64, upper);
        QFETCH(qint64, lower);
        LinkedPage x;
        x.main().preset(style);
        x.pick(QStringLiteral("Multi-chart"));
        QVERIFY(x.main().settings().triptych);
        // The pick sets creating() before it returns, so waiting for it to clear cannot pass too
        // early.
        QTRY_VERIFY(!x.linked().creating());
        QVERIFY(x.linked().ready());
        QCOMPARE(x.timeframes(), (QList<qint64>{upper, lower}));
        // Each stream brings the bars of its own timeframe.
        QTRY_COMPARE(x.linked().controllers().at(0)->series().timeframe(), upper);
        QTRY_COMPARE(x.linked().controllers().at(1)->series().timeframe(), lower);
        // Both charts beside the main one, each with its own stream and snapshot.
        QTRY_VERIFY(x.linked().column()->isVisible());
        for (FlowSmallChart *chart : x.linked().charts())
            QTRY_VERIFY(chart->chart()->isVisible());

        // Another style re-times both small charts.
        x.main().preset(style == u"Intraday" ? QStringLiteral("Scalping") : QStringLiteral("Intraday"));
        // The pair of the style not named by the row: the Intraday row now expects 15000 and
        // 60000, the Scalping row 300000 and 900000.
        const QList<qint64> other = style == u"Intraday" ? QList<qint64>{15000, 60000} : QList<qint64>{300000, 900000};
        QTRY_COMPARE(x.timeframes(), other);

        // Off: both go at once.
        x.pick(QStringLiteral("Multi-chart"));
        QTRY_VERIFY(x.linked().controllers().isEmpty());
        QVERIFY(!x.linked().column()->isVisible());
    }

    void lowerChartChoiceIsKeptWithTheLayout()
    {
        LinkedPage x;
        x.pick(QStringLiteral("Multi-chart"));
        QTRY_VERIFY(!x.linked().creating());
        QComboBox *lower = x.linked().charts().at(1)->timeframes();
        QCOMPARE(lower->currentText(), QStringLiteral("Gold · M1"));
        const int h1 = lower->findText(QStringLiteral("Gold · H1"));
        QVERIFY(h1 >= 0);
        lower->setCurrentIndex(h1);
        // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the test
        // sends it itself.
        Q_EMIT lower->activated(h1);
        QCOMPARE(x.main().settings().secondaryB, qint64(3600000));
        // Only the lower chart moves to one hour; the upper one keeps its 15 seconds.
        QCOMPARE(x.timeframes(), (QList<qint64>{15000, 3600000}));

        // A new page restores Multi-chart with the chosen timeframe.
        x.page.reset();
        x.open();
        QVERIFY(x.main().settings().triptych);
        // Both conditions are needed: on a fresh page creating() may still be false because the
        // restore has not begun.
        QTRY_VERIFY(x.linked().ready() && !x.linked().creating());
        QCOMPARE(x.timeframes(), (QList<qint64>{15000, 3600000}));
    }

    // The second pick lands while the coroutine of the first is still under way. The list must be
    // empty at once and stay empty after the coroutine ends, so a late finish may not bring the
    // charts back.
    void switchingOffWhileStartingLeavesNothing()
    {
        LinkedPage x;
        x.pick(QStringLiteral("Multi-chart"));
        QVERIFY(x.linked().creating());
        x.pick(QStringLiteral("Multi-chart"));
        QVERIFY(x.linked().controllers().isEmpty());
        QTRY_VERIFY(!x.linked().creating());
        QVERIFY(x.linked().controllers().isEmpty());
        QVERIFY(!x.main().settings().triptych);
    }

    void restrictionReachesTheSmallChartsAndRefreshLiftsIt()
    {
        LinkedPage x;
        x.pick(QStringLiteral("Multi-chart"));
        QTRY_VERIFY(!x.linked().creating());
        const QString message = QStringLiteral("Your Studio access expired. Refresh to check your current access.");
        x.main().restrict(message);
        // Checked without waiting: the restriction has to reach the small controllers within the
        // call to restrict().
        for (OrderFlowController *small : x.linked().controllers()) {
            QCOMPARE(small->state(), QStringLiteral("restricted"));
            QCOMPARE(small->message(), std::optional<QString>(message));
        }
        x.page->findChild<QPushButton *>(QStringLiteral("flow-refresh-access"))->click();
        QTRY_VERIFY(x.main().snapshot());
        // Each small chart must get a snapshot again as well as leave the restricted state.
        for (OrderFlowController *small : x.linked().controllers())
            QTRY_VERIFY(small->snapshot() && small->state() != u"restricted");
    }

    // Access is shared in both directions: a refusal that one small controller receives must
    // restrict the main one, drop its snapshot and reach both small charts.
    void aSmallChartsRefusedAccessRestrictsTheMainOne()
    {
        LinkedPage x;
        x.pick(QStringLiteral("Multi-chart"));
        QTRY_VERIFY(!x.linked().creating());
        // The answer a small chart asks for replaces the main controller's access window.
        routeFlowAccess(x.f.server, flowAccessAnswer({{QStringLiteral("canOpen"), false}}));
        OrderFlowController *upper = x.linked().controllers().first();
        upper->restrict(QStringLiteral("checking"));
        // Runs the refresh without awaiting it, so its outcome is polled for below.
        startDetached(upper->refreshAccess());
        QTRY_COMPARE(x.main().state(), QStringLiteral("restricted"));
        QVERIFY(!x.main().snapshot());
        for (OrderFlowController *small : x.linked().controllers())
            QTRY_COMPARE(small->state(), QStringLiteral("restricted"));
    }

    void linkedTimeFollowsTheMainChart()
    {
        LinkedPage x;
        x.pick(QStringLiteral("Multi-chart"));
        QTRY_VERIFY(!x.linked().creating());
        x.pick(QStringLiteral("Link time and cursor"));
        QVERIFY(x.main().settings().linked);
        const qint64 pin = x.main().serverNow() - 120000;
        x.main().setPinnedTo(pin);
        // The pin alone is just stored; this notification is what makes the small charts follow,
        // and they must have the pin when it returns.
        x.main().changed(false);
        for (OrderFlowController *small : x.linked().controllers())
            QCOMPARE(small->pinnedTo(), std::optional<qint64>(pin));
        // Linked, the small charts read the page's cursor and the main chart's window.
        const auto range = x.linked().range();
        QVERIFY(range);
        QVERIFY(range->second > range->first);
    }

    // The window is 600000 ms wide, so 1 s bars need 600 and pass the limit of 300, while 5 s bars
    // need 120 and fit.
    void linkedWindowBeyondThreeHundredBarsShowsTheNote_data()
    {
        QTest::addColumn<qint64>("timeframe");
        QTest::addColumn<bool>("note");
        QTest::newRow("1 s: 600 bars") << qint64(1000) << true;
        QTest::newRow("5 s: 120 bars") << qint64(5000) << false;
    }
    void linkedWindowBeyondThreeHundredBarsShowsTheNote()
    {
        QFETCH(qint64, timeframe);
        QFETCH(bool, note);
        auto main = idleController();
        auto small = idleController();
        small->settings().timeframe = timeframe;
        FlowSmallChart chart(main.get(), small.get(), false);
        // A child reports isVisible() only when its window is shown, so the note could not be
        // tested without this.
        chart.show();
        chart.setLink(nullptr, QStringLiteral("heatmap"), std::pair{0.0, 600000.0});
        QCOMPARE(chart.note()->isVisible(), note);
        // Holds in both rows: the text is set even while the note is hidden.
        QCOMPARE(chart.note()->text(), QStringLiteral("Older linked bars unavailable · 300-bar limit"));
        // Without a linked range the note goes away whatever the timeframe.
        chart.setLink(nullptr, QStringLiteral("heatmap"), std::nullopt);
        QVERIFY(!chart.note()->isVisible());
        // No snapshot yet: the chart waits.
        QVERIFY(!chart.chart()->isVisible());
    }

    void sharedSettingsAreCopiedAndOwnLookIsKept()
    {
        auto main = idleController();
        auto small = idleController();
        FlowSettings &m = main->settings();
        m.buyColor = 0xFF75B6EE;
        m.sellColor = 0xFFEBA45B;
        m.vwap = true;
        m.timezone = QStringLiteral("UTC");
        m.largeTrade = 5000;
        m.bubbleLarge = 5;
        m.levelTimeframes = {900000, 3600000};
        m.fitStrongLevels = true;
        m.group = 50;
        // Taken before the copy, so that a rise can be put down to it.
        const int revision = small->viewportRevision();
        QVERIFY(FlowLinkedCharts::copyShared(m, *small));
        const FlowSettings &s = small->settings();
        QVERIFY(s.vwap);
        QCOMPARE(s.timezone, QStringLiteral("UTC"));
        // The main chart's 5000 does not come across: the small chart reads 1000 after the copy,
        // unlike bubbleLarge, which is taken as it is.
        QCOMPARE(s.largeTrade, 1000.0);
        QCOMPARE(s.bubbleLarge, 5.0);
        QCOMPARE(s.levelTimeframes, (QList<qint64>{900000, 3600000}));
        QVERIFY(s.fitStrongLevels);
        QVERIFY(small->viewportRevision() > revision); // recentred for the fit
        // The palette and the footprint stay the small chart's own.
        QCOMPARE(s.buyColor, qint64(0xFF26B9A4));
        QCOMPARE(s.sellColor, qint64(0xFFEE7286));
        QCOMPARE(s.group, qint64(10));
        // A second copy finds nothing different and returns false, so a caller can tell a real
        // change from a repeated notification.
        QVERIFY(!FlowLinkedCharts::copyShared(m, *small));
    }
};

// The class carries Q_OBJECT in a .cpp file, so the moc output has to be included below for it to
// link.
DEZ_TEST_MAIN(FlowLinkedChartsTest)
#include "flow_linked_charts_test.moc"
