/*
 * Feeds small JSON answers and hand-made trades to Performance, Trade and the free functions for
 * trade lists, and compares the outcome with figures that can be worked out by hand. The two
 * builders in the anonymous namespace shape the input, and their answers go through
 * Performance::fromJson, so parsing is exercised together with the arithmetic. Slots whose name
 * has a _data partner run once for each row of that partner's table. The slots share no state, so
 * they can run in any order.
 */
#include "kelvaro_workspace/core/base/performance.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// Commission and swap are 0, so the trade's result equals the given profit. A null day leaves the
// key out of the object altogether.
QJsonObject tradeWith(const QJsonValue &profit, const QString &closedAt, const QString &day = QString())
{
    QJsonObject t{{QStringLiteral("profit"), profit},
                  {QStringLiteral("commission"), 0},
                  {QStringLiteral("swap"), 0},
                  {QStringLiteral("closedAt"), closedAt}};
    if (!day.isNull())
        t.insert(QStringLiteral("day"), day);
    return t;
}

// Builds an answer with one trade per result, closed one minute apart in list order.
Performance fromResults(const QList<double> &results, bool complete = true)
{
    QJsonArray trades;
    int i = 0;
    // The minute is padded to two digits (07:01, 07:02, ...), because close times are compared as
    // text: unpadded, "10" would sort before "2".
    for (double r : results)
        trades.append(tradeWith(r, QStringLiteral("2026-03-09T07:%1:00Z").arg(++i, 2, 10, QLatin1Char('0'))));
    return Performance::fromJson({{QStringLiteral("trades"), trades}, {QStringLiteral("complete"), complete}});
}
} // namespace

class PerformanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tradeSource_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("source");
        // Zero is a known value and means manual, while a missing magic leaves the source open.
        QTest::newRow("magic 0") << QJsonObject{{QStringLiteral("magic"), 0}} << "Manual";
        QTest::newRow("no magic") << QJsonObject{} << "Unclassified";
        // Text holding digits is not read as a number, so the trade counts as having no magic.
        QTest::newRow("magic as text") << QJsonObject{{QStringLiteral("magic"), QStringLiteral("1234")}}
                                       << "Unclassified";
        QTest::newRow("magic 1234") << QJsonObject{{QStringLiteral("magic"), 1234}} << "Automated";
    }
    void tradeSource()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, source);
        QCOMPARE(Trade::fromJson(entry).source(), source);
    }

    void tradeFieldsFallBack()
    {
        // Covers each fallback in one object: a number as ticket, an empty and a null text, a
        // number given as text, and a profit without commission or swap.
        const Trade t = Trade::fromJson(QJsonDocument::fromJson(
                                            R"({"ticket": 12, "symbol": "", "side": null, "lots": "0.1", "profit": 5})")
                                            .object());
        QCOMPARE(t.ticket, QStringLiteral("12"));
        QCOMPARE(t.symbol, QStringLiteral("\u2014"));
        QCOMPARE(t.side, QStringLiteral("\u2014"));
        // Symbol and side fall back to a dash for display, but day stays empty, so a missing day
        // cannot pass for a real one.
        QCOMPARE(t.day, QString());
        QVERIFY(!t.lots.has_value());
        // The profit of 5 alone is not enough: commission and swap are absent, and absent is not
        // taken as 0.
        QVERIFY(!t.result().has_value());
        QCOMPARE(Trade::fromJson({{QStringLiteral("ticket"), true}}).ticket, QStringLiteral("true"));
        QCOMPARE(Trade::fromJson({}).ticket, QString());
    }

    void statisticsOfAMixedRun()
    {
        // The running sum goes 0, 100, 50, -30, 0. Its deepest fall is from 100 to -30, which
        // gives the drawdown of 130. Winners average (100 + 30) / 2 = 65 and losers (-50 - 80) / 2
        // = -65.
        const Performance p = fromResults({100, -50, -80, 30});
        QVERIFY(p.complete());
        QCOMPARE(*p.net(), 0.0);
        QCOMPARE(*p.drawdown(), 130.0);
        QCOMPARE(*p.winRate(), 50.0);
        QCOMPARE(*p.averageWinner(), 65.0);
        QCOMPARE(*p.averageLoss(), -65.0);
        QCOMPARE(*p.payoff(), 1.0);
        // With a payoff of 1, a winner earns what a loser costs, so half of the trades must win to
        // come out even.
        QCOMPARE(*p.breakEven(), 50.0);
        QCOMPARE(*p.profitFactor(), 1.0);
        QCOMPARE(p.winners().size(), 2);
        QCOMPARE(p.losers().size(), 2);
    }

    void statisticsFollowTheCloseOrder()
    {
        // Listed out of order: sorted by close time, the loss comes first and is the drawdown.
        QJsonArray trades{tradeWith(50, QStringLiteral("2026-03-09T08:00:00Z")),
                          tradeWith(-20, QStringLiteral("2026-03-09T07:00:00Z"))};
        const auto p = Performance::fromJson({{QStringLiteral("trades"), trades}, {QStringLiteral("complete"), true}});
        QCOMPARE(*p.drawdown(), 20.0);
        // This line proves the sorting, since the listed order 50, -20 would also fall by 20.
        QCOMPARE(p.trades().first().profit, std::optional<double>(-20));
    }

    void drawdownCountsALossAtTheStart()
    {
        // The curve 0, -20, -10 never rises above its start, so the starting 0 has to count as a
        // peak.
        QCOMPARE(*fromResults({-20, 10}).drawdown(), 20.0);
    }

    void missingResultMakesTheRecordIncomplete()
    {
        // Without a swap this trade has no result, though its profit is known.
        QJsonObject noSwap{{QStringLiteral("profit"), 10}, {QStringLiteral("commission"), 0}};
        QJsonArray trades{tradeWith(40, QStringLiteral("a")), noSwap, tradeWith(-5, QStringLiteral("b"))};
        const auto p = Performance::fromJson({{QStringLiteral("trades"), trades}, {QStringLiteral("complete"), true}});
        // The answer claims to be complete, but one trade without a result overrules it. Totals
        // over the whole record are then withheld rather than computed from a part.
        QVERIFY(!p.complete());
        QVERIFY(!p.net());
        QVERIFY(!p.drawdown());
        QVERIFY(!p.winRate());
        // The lists still hold the trades whose results are known: 40 as a winner and -5 as a
        // loser.
        QCOMPARE(p.winners().size(), 1);
        QCOMPARE(p.losers().size(), 1);
    }

    // Only the JSON value true counts; a text or a number that looks like it does not.
    void reportedCompleteOnlyForJsonTrue_data()
    {
        QTest::addColumn<QJsonValue>("complete");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("text true") << QJsonValue(QStringLiteral("true")) << false;
        QTest::newRow("1") << QJsonValue(1) << false;
        // Undefined stands for a missing key here; the slot leaves the key out for this row.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void reportedCompleteOnlyForJsonTrue()
    {
        QFETCH(QJsonValue, complete);
        QFETCH(bool, expected);
        // The currency is a number on purpose, to show that it is turned into text. There is no
        // trades key, so the record has no trades.
        QJsonObject answer{{QStringLiteral("currency"), 5}};
        if (!complete.isUndefined())
            answer.insert(QStringLiteral("complete"), complete);
        const auto p = Performance::fromJson(answer);
        QCOMPARE(p.reportedComplete(), expected);
        QCOMPARE(p.complete(), expected);
        QCOMPARE(p.currency(), QStringLiteral("5"));
        // Both are ratios, and with no trades there is nothing to divide by, even in a complete
        // record.
        QVERIFY(!p.winRate());
        QVERIFY(!p.profitFactor());
        // An empty record has a net of 0 only when it is complete; otherwise the net is unknown.
        QCOMPARE(p.net().has_value(), expected);
        if (expected) {
            QCOMPARE(*p.net(), 0.0);
            QCOMPARE(*p.drawdown(), 0.0);
        }
    }

    void onlyWinnersHaveNoPayoffOrProfitFactor()
    {
        const auto p = fromResults({10, 0, 5});
        // Two of three trades win. The result of 0 counts as a trade but is neither a winner nor a
        // loser, which is why no average loss exists below.
        QCOMPARE(*p.winRate(), 200.0 / 3.0);
        QVERIFY(!p.averageLoss());
        QVERIFY(!p.payoff());
        QVERIFY(!p.breakEven());
        QVERIFY(!p.profitFactor());
        // The reverse case does have a value: no winnings over a loss of 10 gives 0.
        QCOMPARE(*fromResults({-10}).profitFactor(), 0.0);
    }

    void daysKeepOnlyFullDates()
    {
        // Days that lack a leading zero are dropped, and the one with a trailing line break must
        // not form a day of its own. Trades 1 and 4 share 2026-03-09, and trade 3 gives
        // 2026-03-08.
        QJsonArray trades{tradeWith(1, QStringLiteral("1"), QStringLiteral("2026-03-09")),
                          tradeWith(2, QStringLiteral("2"), QStringLiteral("2026-3-09")),
                          tradeWith(3, QStringLiteral("3"), QStringLiteral("2026-03-08")),
                          tradeWith(4, QStringLiteral("4"), QStringLiteral("2026-03-09")),
                          tradeWith(5, QStringLiteral("5"), QStringLiteral("2026-03-9")),
                          tradeWith(6, QStringLiteral("6"), QStringLiteral("2026-03-08\n"))};
        // The complete key is left out: grouping by day does not depend on it.
        const auto p = Performance::fromJson({{QStringLiteral("trades"), trades}});
        QCOMPARE(p.days().size(), 2);
        QCOMPARE(p.days()[0].first, QStringLiteral("2026-03-09"));
        QCOMPARE(p.days()[0].second.size(), 2);
        QCOMPARE(p.days()[1].first, QStringLiteral("2026-03-08"));
    }

    void realizedCurveIsAllOrNothing()
    {
        const QList<Trade> two{Trade::fromJson(tradeWith(10, QStringLiteral("1"))),
                               Trade::fromJson(tradeWith(-5, QStringLiteral("2")))};
        QCOMPARE(*realizedCurve(two), (QList<double>{0, 10, 5}));
        QList<Trade> broken = two;
        // This trade has no profit and so no result; a single one like it voids the whole curve.
        broken.append(Trade::fromJson({{QStringLiteral("commission"), 0}, {QStringLiteral("swap"), 0}}));
        QVERIFY(!realizedCurve(broken));
        // No trades still give a curve, made of its starting point alone.
        QCOMPARE(*realizedCurve({}), (QList<double>{0}));
    }

    void chronologicalOrderIsStable()
    {
        QList<Trade> trades;
        // Each entry reads "closedAt:ticket". Equal close times must keep their list order, and an
        // empty one sorts first: 2 and 5, then 3 at "a", then 1 and 4 at "b".
        for (const char *entry : {"b:1", ":2", "a:3", "b:4", ":5"}) {
            const auto parts = QString::fromLatin1(entry).split(u':');
            Trade t;
            t.closedAt = parts[0];
            t.ticket = parts[1];
            trades.append(t);
        }
        QStringList order;
        for (const Trade &t : chronologicalTrades(trades))
            order.append(t.ticket);
        QCOMPARE(order, (QStringList{"2", "5", "3", "1", "4"}));
    }

    void historySyncNotice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("notice");
        QTest::newRow("waiting, any case") << "WAITING for Broker History, please hold" << true;
        QTest::newRow("loading complete") << "Still loading complete trading history." << true;
        QTest::newRow("updating") << "We are updating broker history" << true;
        QTest::newRow("begins loading history") << "Loading history (3/10)" << true;
        // This short phrase counts only at the start of the text, unlike the longer ones above.
        QTest::newRow("loading history inside") << "Now loading history" << false;
        QTest::newRow("history loading") << "History loading" << false;
    }
    void historySyncNotice()
    {
        QFETCH(QString, text);
        QFETCH(bool, notice);
        QCOMPARE(isHistorySyncNotice(text), notice);
    }
};

DEZ_TEST_GUILESS_MAIN(PerformanceTest)
#include "performance_test.moc"
