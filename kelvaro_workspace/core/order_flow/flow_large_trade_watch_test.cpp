#include "kelvaro_workspace/core/order_flow/flow_large_trade_watch.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez::flow;

namespace {
// A tape print of 1 XAU at 1000 steps per XAU.
FlowTapePrint print(qint64 id, qint64 at, const QString &side = QStringLiteral("buy"), double quantity = 1000)
{
    return FlowTapePrint{double(id), id, at, 265000, quantity, side};
}

QList<qint64> idsOf(const QList<FlowLargeTrade> &trades)
{
    QList<qint64> ids;
    for (const FlowLargeTrade &trade : trades)
        ids.append(trade.id);
    return ids;
}
} // namespace

class FlowLargeTradeWatchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newLargeTradesRaiseTheAlerts()
    {
        FlowLargeTradeWatch watch;
        watch.scan({print(2, 2000), print(1, 1000)}, 1, 1000, false);
        QCOMPARE(idsOf(watch.trades()), (QList<qint64>{2, 1}));
        QCOMPARE(watch.alerts(), 0); // the first scan only learns the tape

        watch.scan({print(3, 3000), print(2, 2000), print(1, 1000, QStringLiteral("buy"), 10)}, 1, 1000, false);
        QCOMPARE(watch.alerts(), 1);
        QCOMPARE(idsOf(watch.trades()), (QList<qint64>{3, 2, 1})); // kept though it left the tape

        // The same time and side again, under a newer id: replaced, not counted.
        watch.scan({print(4, 3000)}, 1, 1000, false);
        QCOMPARE(watch.alerts(), 1);
        QCOMPARE(idsOf(watch.trades()), (QList<qint64>{4, 2, 1}));

        // A silent scan (a new threshold) counts nothing.
        watch.clear();
        watch.scan({print(6, 6000), print(5, 5000, QStringLiteral("sell"))}, 1, 1000, true);
        QCOMPARE(idsOf(watch.trades()), (QList<qint64>{6, 5}));
        QCOMPARE(watch.alerts(), 1);

        // An empty tape changes nothing, so the next scan still alerts.
        watch.scan({}, 1, 1000, false);
        watch.scan({print(7, 7000)}, 1, 1000, false);
        QCOMPARE(watch.alerts(), 2);
    }

    void atMost200TradesAreKept()
    {
        FlowLargeTradeWatch watch;
        QList<FlowTapePrint> rows;
        for (int i = 0; i < 250; ++i)
            rows.append(print(i, i * 1000));
        watch.scan(rows, 1, 1000, false);
        QCOMPARE(watch.trades().size(), 200);
        QCOMPARE(watch.trades().first().id, 249);
        QCOMPARE(watch.trades().last().id, 50);
    }

    void theAlertSoundsAtMostEvery30Seconds_data()
    {
        QTest::addColumn<qint64>("secondAt");
        QTest::addColumn<bool>("sounds");
        QTest::newRow("29.999 s later") << qint64(129999) << false;
        QTest::newRow("30 s later") << qint64(130000) << true;
        QTest::newRow("the clock set back") << qint64(50000) << true;
    }

    void theAlertSoundsAtMostEvery30Seconds()
    {
        QFETCH(qint64, secondAt);
        QFETCH(bool, sounds);
        FlowLargeTradeWatch watch;
        QVERIFY(watch.takeAlertSound(100000));
        QCOMPARE(watch.takeAlertSound(secondAt), sounds);
    }
};

DEZ_TEST_GUILESS_MAIN(FlowLargeTradeWatchTest)
#include "flow_large_trade_watch_test.moc"
