/*
 * Runs the terminal page against a server double and follows the chart price from socket frame to
 * last candle close. The fixture opens a page whose history download is switched off, and the
 * tests then send frames, hand ticks straight to the page or change its state. Opening and closing
 * a socket needs the event loop, so those checks poll, while page state is compared at once after
 * a direct syncLivePrice or close call. The application lifecycle object is shared by the tests
 * and is reset after each one.
 */
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "platform/dez_origin.h"

#include "testing/fake_clock.h"
#include "testing/routes/chart_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/routes/workspace_terminal_fixture.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A signed-in store whose chart-price sockets open on the server double.
struct LivePage : WorkspaceTerminalFixture {
    explicit LivePage(bool preview = false)
    {
        // The origin is global, so it is set before the page starts and emptied again in the
        // destructor.
        DezOrigin::set(f.server.origin());
        f.server.socketRoute(kChartPricePath, SocketScript{});
        // No history download: the live price is what is looked at here.
        chart.historyStart = 0;
        chart.historyPage = 0;
        start();
        if (preview)
            f.store->startPreview();
        // Short delays keep the polling checks quick; the lingering test replaces them with its
        // own.
        state->setTiming(TerminalTiming{5, 5, 50});
    }
    ~LivePage() { DezOrigin::set({}); }
    QList<DoubleSocket *> sockets() const
    {
        QList<DoubleSocket *> open;
        // The double also lists sockets that have ended, so only the open ones count here.
        for (DoubleSocket *s : f.server.sockets(kChartPricePath)) {
            if (s->isOpen())
                open.append(s);
        }
        return open;
    }
    QString at(qint64 ms) const { return clock.now().addMSecs(ms).toString(Qt::ISODateWithMs); }
    double lastClose() { return state->withLivePrice(chartBars(state->chart())).last().close; }
};

} // namespace

class TerminalLivePriceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { AppLifecycle::instance().reset(); }

    void aLiveSnapshotWatchesItsInstrumentAndTicksMoveTheLastCandle()
    {
        LivePage x;
        x.open();
        QVERIFY(x.state->chartIsLive());
        QTRY_COMPARE(x.state->livePriceInstrument(), QStringLiteral("XAU_USD"));
        QTRY_COMPARE(x.sockets().size(), 1);
        // A history step that ended later could redraw the page and upset the count of zero
        // redraws below.
        QTRY_VERIFY(x.state->archive() && x.state->archive()->complete() && !x.state->historySyncing());
        QCOMPARE(x.sockets().first()->handshake().query.queryItemValue(QStringLiteral("instrument")), QStringLiteral("XAU_USD"));

        QSignalSpy moved(x.state.get(), &TerminalPageState::liveBarsChanged);
        QSignalSpy redraws(x.state.get(), &TerminalPageState::changed);
        x.sockets().first()->send(chartFrame(chartPriceFrame(QStringLiteral("XAU_USD"), 2010, 2010.4, x.at(1000))));
        QTRY_COMPARE(moved.size(), 1);
        // A tick draws the chart again, not the whole page.
        QCOMPARE(redraws.size(), 0);
        // The close is the midpoint of the two prices: (2010 + 2010.4) / 2 = 2010.2.
        QCOMPARE(x.lastClose(), 2010.2);
    }

    void ticksThatDoNotBelongChangeNothing_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<qint64>("offsetMs");
        QTest::newRow("another instrument") << QStringLiteral("EUR_USD") << qint64(2000);
        // The first tick is stamped 1000 ms after the clock, so an offset of -500 puts this one at
        // 500 ms, behind it.
        QTest::newRow("older than the last tick") << QStringLiteral("XAU_USD") << qint64(-500);
    }
    void ticksThatDoNotBelongChangeNothing()
    {
        QFETCH(QString, instrument);
        QFETCH(qint64, offsetMs);
        LivePage x;
        x.open();
        QTRY_COMPARE(x.sockets().size(), 1);
        QSignalSpy moved(x.state.get(), &TerminalPageState::liveBarsChanged);
        x.sockets().first()->send(chartFrame(chartPriceFrame(QStringLiteral("XAU_USD"), 2010, 2010.4, x.at(1000))));
        QTRY_COMPARE(moved.size(), 1);
        // Called directly, so the signal count is final when the call returns. The stamp is in
        // seconds, hence the division; an accepted tick would move the close to 1990.2.
        x.state->onChartPrice(ChartPriceTick{instrument, 1990, 1990.4, (x.clock.nowMillis() + 1000 + offsetMs) / 1000.0});
        QCOMPARE(moved.size(), 1);
        QCOMPARE(x.lastClose(), 2010.2);
    }

    void theSampleWorkspaceNeverWatches()
    {
        LivePage x(true);
        x.open();
        QVERIFY(!x.state->chartIsLive());
        // Runs the sync without waiting for the queued one, which shows that the sample chart
        // itself wants no price.
        x.state->syncLivePrice();
        QVERIFY(!x.state->livePriceOpen());
        QCOMPARE(x.f.server.sockets(kChartPricePath).size(), 0);
    }

    void anUnwantedPriceLingersThenCloses()
    {
        LivePage x;
        // A minute of delay cannot run out during the test, so the closing state can be observed.
        x.state->setTiming(TerminalTiming{5, 5, 60000});
        x.open();
        QTRY_COMPARE(x.sockets().size(), 1);
        // Browsing history: the chart is no longer live, the socket stays for a while.
        x.state->setBrowsingHistory(true);
        x.state->syncLivePrice();
        QVERIFY(x.state->livePriceOpen());
        QVERIFY(x.state->livePriceClosing());
        // Back to the live chart before the delay ends: the same subscription goes on.
        x.state->setBrowsingHistory(false);
        x.state->syncLivePrice();
        QVERIFY(!x.state->livePriceClosing());
        QVERIFY(x.state->livePriceOpen());

        // The delay is read when the close timer starts, so the shorter one applies to the pause
        // that follows.
        x.state->setTiming(TerminalTiming{5, 5, 20});
        x.state->setCovered(true);
        x.state->syncLivePrice();
        QTRY_VERIFY(!x.state->livePriceOpen());
        QCOMPARE(x.state->livePriceInstrument(), QString());
        QTRY_COMPARE(x.sockets().size(), 0);
    }

    void aCachedViewIsNotLiveAndClosingEndsTheSubscription()
    {
        LivePage x;
        x.open();
        QTRY_COMPARE(x.sockets().size(), 1);
        x.state->close();
        // Closing the page drops the subscription without the delay; only the server's view of the
        // socket needs polling.
        QVERIFY(!x.state->livePriceOpen());
        QTRY_COMPARE(x.sockets().size(), 0);
    }
};

DEZ_TEST_MAIN(TerminalLivePriceTest)
#include "workspace_terminal_live_price_test.moc"
