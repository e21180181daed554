/*
 * Checks the signal functions against small hand-made rows, books and series whose results can be
 * worked out by hand. Slots ending in _data supply the rows that Qt Test feeds to the slot of the
 * same name, one call per row. Tape rows come from print, and bubble series from withBubbles,
 * which sends its JSON through FlowSeries::applyV2 so that the bubble tests read bars as the
 * series holds them.
 */
#include "kelvaro_workspace/core/order_flow/flow_signals.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>

using namespace dez::flow;

namespace {
// Uses the keys that flowTapePrint reads. The side is free text, so a test can also pass one that
// is neither buy nor sell.
QJsonObject print(qint64 id, qint64 at, double price, double quantity, const QString &side)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("at"), at},
                       {QStringLiteral("price"), price},
                       {QStringLiteral("quantity"), quantity},
                       {QStringLiteral("side"), side}};
}

// A protocol-2 series whose bars carry the given bubble quantities, one bar per second from 1000.
FlowSeries withBubbles(const QList<QList<double>> &perBar)
{
    QJsonArray bars;
    for (qsizetype i = 0; i < perBar.size(); ++i) {
        QJsonArray bubbles;
        // The first two cells grow with k, so bubbles of one bar differ in them. The strict order
        // check in bigTradesKeepTheLargestNewestFirst needs trades that do not tie on both time
        // and price.
        for (qsizetype k = 0; k < perBar.at(i).size(); ++k)
            bubbles.append(QJsonArray{k * 10, 100 + k, perBar.at(i).at(k), k % 2});
        // The bar times follow the timeframe and the from value given to applyV2 below: bar 0 is
        // at 1000, bar 2 at 3000.
        bars.append(QJsonObject{{QStringLiteral("at"), 1000 + i * 1000}, {QStringLiteral("bubbles"), bubbles}});
    }
    FlowSeries series;
    series.applyV2(QJsonObject{{QStringLiteral("timeframe"), 1000},
                               {QStringLiteral("group"), 10},
                               {QStringLiteral("from"), 1000},
                               {QStringLiteral("bars"), bars}},
                   true);
    return series;
}
} // namespace

class FlowSignalsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A print made from a tape row's cells is the one its row map reads as.
    void printOfCellsIsThePrintOfItsRow_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<qint64>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("buy");
        QTest::newRow("plain") << qint64(7) << qint64(1000) << qint64(265100) << 2.5 << true;
        QTest::newRow("negative, nothing bought") << qint64(-3) << qint64(-1) << qint64(-5) << 0.0 << false;
        // Values near the end of qint64, where the step through double and the truncation must
        // treat both overloads alike.
        QTest::newRow("past what a time holds") << qint64(9000000000000000000) << qint64(9100000000000000000)
                                                << qint64(9223372036854775807) << 1e300 << true;
        // 9007199254740993 is 2^53 + 1, which a double cannot hold. Both ways of making the print
        // must therefore lose the same last digit.
        QTest::newRow("past 2^53") << qint64(9007199254740993) << qint64(-9007199254740993) << qint64(1) << 1.0 << false;
    }

    void printOfCellsIsThePrintOfItsRow()
    {
        QFETCH(qint64, id);
        QFETCH(qint64, at);
        QFETCH(qint64, price);
        QFETCH(double, quantity);
        QFETCH(bool, buy);
        const FlowTapePrint cells = flowTapePrint(id, at, price, quantity, buy);
        // The row is built by flowTapeRow itself, so a change to its keys or side words that
        // flowTapePrint does not follow fails here.
        const FlowTapePrint row = flowTapePrint(flowTapeRow(id, at, price, quantity, buy, std::nullopt));
        // QCOMPARE allows doubles a small relative difference; the id and time below are whole
        // numbers and must match exactly.
        QCOMPARE(cells.order, row.order);
        QCOMPARE(cells.id, row.id);
        QCOMPARE(cells.at, row.at);
        QCOMPARE(cells.price, row.price);
        QCOMPARE(cells.quantity, row.quantity);
        QCOMPARE(cells.side, row.side);
    }

    void quantityUnits_data()
    {
        // The step is held as a QJsonValue so that texts, numbers and an undefined value can share
        // one column.
        QTest::addColumn<QJsonValue>("step");
        QTest::addColumn<double>("units");
        QTest::newRow("text 0.001") << QJsonValue(QStringLiteral("0.001")) << 1000.0;
        QTest::newRow("number 0.01") << QJsonValue(0.01) << 100.0;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 1000.0;
        QTest::newRow("zero") << QJsonValue(QStringLiteral("0")) << 1000.0;
        QTest::newRow("negative") << QJsonValue(QStringLiteral("-1")) << 1000.0;
        QTest::newRow("no number") << QJsonValue(QStringLiteral("abc")) << 1000.0;
        QTest::newRow("infinite") << QJsonValue(QStringLiteral("inf")) << 1000.0;
    }

    void quantityUnits()
    {
        QFETCH(QJsonValue, step);
        QFETCH(double, units);
        QJsonObject instrument;
        // The undefined row stands for an instrument without the key, so nothing is inserted for
        // it.
        if (!step.isUndefined())
            instrument.insert(QStringLiteral("quantityStep"), step);
        QCOMPARE(flowQuantityUnits(QJsonObject{{QStringLiteral("instrument"), instrument}}), units);
        QCOMPARE(flowQuantityUnits(std::nullopt), 1000.0);
    }

    void imbalanceLabel_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        // 0.253 times 100 is 25.3, which rounds to 25.
        QTest::newRow("bids") << 0.253 << QStringLiteral("+25% bids heavier");
        QTest::newRow("asks") << -0.5 << QStringLiteral("\u221250% asks heavier");
        // -0.4 percent rounds to a negative zero, which must not produce a label with a minus
        // sign.
        QTest::newRow("almost none") << -0.004 << QStringLiteral("balanced");
        QTest::newRow("a half rounds away") << 0.005 << QStringLiteral("+1% bids heavier");
        QTest::newRow("none") << 0.0 << QStringLiteral("balanced");
        QTest::newRow("not a number") << std::nan("") << QStringLiteral("balanced");
    }

    void imbalanceLabel()
    {
        QFETCH(double, value);
        QFETCH(QString, label);
        QCOMPARE(flowImbalanceLabel(value), label);
    }

    void bookImbalance()
    {
        const QJsonArray asks{QJsonArray{100, 5, QStringLiteral("ask")}, QJsonArray{101, 3, QStringLiteral("ask")}};
        // With 8 asked and nothing bid the result is (0 - 8) / 8 = -1, the lowest it can be.
        QCOMPARE(flowBookImbalance(asks), std::optional<double>(-1));
        QCOMPARE(flowBookImbalance(QJsonArray()), std::nullopt);
        QCOMPARE(flowBookImbalance(QJsonValue(7)), std::nullopt);
        // Empty and short levels, other sides and quantities of 0 or less weigh nothing.
        const QJsonArray mixed{QJsonArray{99, 3, QStringLiteral("bid")}, QJsonArray{100, 1, QStringLiteral("ask")},
                               QJsonArray{98, -4, QStringLiteral("bid")}, QJsonArray{97, 9, QStringLiteral("mid")},
                               QJsonArray{96, 9}, QStringLiteral("x")};
        // Only the bid of 3 and the ask of 1 count, so the result is (3 - 1) / (3 + 1) = 0.5.
        QCOMPARE(flowBookImbalance(mixed), std::optional<double>(0.5));

        // The entries run newest first to show that the series sorts them. The one at 1000 has no
        // levels and must be missing from the result instead of appearing as 0.
        const QJsonObject snapshot{{QStringLiteral("heat"),
                                    QJsonArray{QJsonObject{{QStringLiteral("at"), 3000}, {QStringLiteral("levels"), asks}},
                                               QJsonObject{{QStringLiteral("at"), 2000}, {QStringLiteral("levels"), mixed}},
                                               QJsonObject{{QStringLiteral("at"), 1000}}}}};
        const QList<QPair<qint64, double>> expected{{2000, 0.5}, {3000, -1.0}};
        QCOMPARE(flowImbalanceSeries(snapshot), expected);
        // Heat that is an object instead of an array gives no points.
        QVERIFY(flowImbalanceSeries(QJsonObject{{QStringLiteral("heat"), QJsonObject()}}).isEmpty());
    }

    void largeTradesGroupPrintsOfOneTimeAndSide()
    {
        // The ids 3, 5, 4 are out of order, so this input goes through the sort instead of the
        // shortcut for a sorted tape.
        const QList<QJsonObject> rows{print(3, 1000, 100, 300, QStringLiteral("buy")),
                                      print(5, 1000, 102, 300, QStringLiteral("buy")),
                                      print(4, 1000, 101, 300, QStringLiteral("buy"))};
        // The total is 900 steps, or 0.9 XAU at 1000 units, which sits exactly on the minimum and
        // must be kept.
        const QList<FlowLargeTrade> trades = flowLargeTrades(rows, 0.9, 1000);
        QCOMPARE(trades.size(), 1);
        // The quantities are equal, so the weighted price is the plain mean of 100, 101 and 102.
        // The id is the highest of the three although it came second.
        QCOMPARE(trades.first(), (FlowLargeTrade{5, 1000, 101, 900, QStringLiteral("buy"), {3, 4, 5}}));
        QVERIFY(flowLargeTrades(rows, 1, 1000).isEmpty());
        // A minimum of 0 turns the search off, however large the print.
        QVERIFY(flowLargeTrades({print(1, 1000, 100, 1e9, QStringLiteral("buy"))}, 0, 1000).isEmpty());
    }

    void largeTradesSplitWhereAnotherPrintComesBetween()
    {
        // The two sells share a time, but the buy with id 8 lies between them, so they stay
        // separate trades. The print with id 6 is large enough too and is dropped for its side
        // alone.
        const QList<QJsonObject> rows{print(9, 2000, 100, 2000, QStringLiteral("sell")),
                                      print(8, 2000, 100, 2000, QStringLiteral("buy")),
                                      print(7, 2000, 100, 2000, QStringLiteral("sell")),
                                      print(6, 1000, 100, 2000, QStringLiteral("other"))};
        const QList<FlowLargeTrade> trades = flowLargeTrades(rows, 1, 1000);
        QCOMPARE(trades.size(), 3);
        QCOMPARE(trades.at(0).id, 9);
        QCOMPARE(trades.at(1).side, QStringLiteral("buy"));
        QCOMPARE(trades.at(2).id, 7);
    }

    void bigTradesKeepTheLargestNewestFirst()
    {
        // The quantities are all different, so it is certain which ten fall to the limit of 120.
        QList<QList<double>> perBar;
        for (int bar = 0; bar < 13; ++bar) {
            QList<double> bubbles;
            for (int k = 0; k < 10; ++k)
                bubbles.append(100 + bar * 10 + k); // 130 bubbles of 100 to 229
            perBar.append(bubbles);
        }
        perBar.append({99}); // under the minimum
        const QList<FlowBigTrade> trades = flowBigTrades(withBubbles(perBar), 100);
        QCOMPARE(trades.size(), 120);
        double smallest = 1e9;
        for (qsizetype i = 0; i < trades.size(); ++i) {
            smallest = std::min(smallest, trades.at(i).quantity);
            // Newest first, and at one time the higher price first. The comparison is strict, so a
            // repeated trade would fail as well.
            if (i > 0) {
                QVERIFY(trades.at(i - 1).at > trades.at(i).at
                        || (trades.at(i - 1).at == trades.at(i).at && trades.at(i - 1).price > trades.at(i).price));
            }
        }
        // Of 100 to 229 the ten values 100 to 109 are cut, which leaves 110 as the smallest.
        QCOMPARE(smallest, 110.0); // the ten smallest went
        // Infinity is what flowLargeBubble gives when it finds no size, and it must select nothing
        // here.
        QVERIFY(flowBigTrades(withBubbles(perBar), std::numeric_limits<double>::infinity()).isEmpty());
        QVERIFY(flowBigTrades(withBubbles(perBar), 0).isEmpty());
    }

    void largeBubble()
    {
        const FlowSeries one = withBubbles({{500}});
        // The iterators point into the series, so each series is a named local that lives as long
        // as they are used.
        auto [first, end] = one.windowBars();
        // A threshold of 2 XAU times 1000 units is 2000 steps; the bubble of 500 plays no part.
        QCOMPARE(flowLargeBubble(first, end, 2, 1000), 2000.0);
        // Without a threshold one bubble is too few to judge by, so no size counts as large.
        QVERIFY(std::isinf(flowLargeBubble(first, end, 0, 1000)));

        // Ten quantities: the sixth largest (index 4) against four times the sixth smallest (index 5).
        const FlowSeries ten = withBubbles({{1, 2, 3, 4, 50}, {6, 7, 8, 9, 10}});
        std::tie(first, end) = ten.windowBars();
        // Sorted, index 4 holds 6 and index 5 holds 7. Four times 7 is 28, which beats 6.
        QCOMPARE(flowLargeBubble(first, end, 0, 1000), 28.0);

        // A hundred: the sixth largest wins once it is over four times the median.
        QList<double> many(94, 1.0);
        many += QList<double>(6, 1000.0);
        const FlowSeries hundred = withBubbles({many});
        std::tie(first, end) = hundred.windowBars();
        // 1.5% of 100 rounds up to 2 and is raised to 6, so index 94 is read and holds 1000. Four
        // times the median is only 4.
        QCOMPARE(flowLargeBubble(first, end, 0, 1000), 1000.0);
    }
};

DEZ_TEST_GUILESS_MAIN(FlowSignalsTest)
#include "flow_signals_test.moc"
