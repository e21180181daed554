/*
 * Checks nativeBookOverlays through the maps it returns, without painting anything. The fixtures
 * are two hourly bars and a trade builder whose defaults describe a winning buy. The slots cover
 * empty bars, position levels, the input limits and a table of closed trades that also exercises
 * the time parsing. Expected keys are compared as ordered lists, so a change in the order of lines
 * and labels fails here as well as a change in their names.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/native_book_overlays.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;

namespace {
// 2024-03-01 08:00 and 09:00 UTC. The trades below that open at 10:00 UTC lie after the last bar
// and are still expected in the result.
const QList<Bar> kBars{Bar{1'709'280'000, 1, 2, 0.5, 1.5, 0}, Bar{1'709'283'600, 1, 2, 0.5, 1.5, 0}};

QStringList keys(const QList<QJsonObject> &overlays)
{
    QStringList out;
    for (const QJsonObject &o : overlays)
        out.append(o.value(u"key").toString());
    return out;
}

// The ticket is a JSON number while the overlay keys are text, so the expected "broker-history:7"
// also proves that numeric tickets are read.
QJsonObject trade(const QString &openAt, const QString &closedAt, const QString &side = QStringLiteral("buy"),
                  double open = 2000, double close = 2010)
{
    return QJsonObject{{QStringLiteral("ticket"), 7}, {QStringLiteral("side"), side},
                       {QStringLiteral("openAt"), openAt}, {QStringLiteral("closedAt"), closedAt},
                       {QStringLiteral("open"), open}, {QStringLiteral("close"), close}};
}
} // namespace

class NativeBookOverlaysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noBarsGiveNothing()
    {
        // Position and trade are both valid, so with bars they would give overlays; the empty bar
        // list alone has to account for the empty result.
        const QJsonObject position{{QStringLiteral("ticket"), 1}, {QStringLiteral("side"), QStringLiteral("buy")},
                                   {QStringLiteral("openPrice"), 1.1}};
        QVERIFY(nativeBookOverlays({}, {position}, {trade(QStringLiteral("2024-03-01T10:00:00"),
                                                          QStringLiteral("2024-03-01T11:00:00"))})
                    .isEmpty());
    }

    void positionLevelsBecomeLinesAndLabels()
    {
        // Just one of the three levels can be drawn: the stop is 0, which counts as not set, and
        // the take profit is missing. One line and one label are therefore expected.
        const QJsonObject sell{{QStringLiteral("ticket"), 12345}, {QStringLiteral("side"), QStringLiteral("sell")},
                               {QStringLiteral("openPrice"), 1.1}, {QStringLiteral("stopLoss"), 0}};
        // This entry and the next each break one rule, an unknown side and a missing ticket, and
        // must be dropped without disturbing the valid sell before them.
        const QJsonObject odd{{QStringLiteral("ticket"), 9}, {QStringLiteral("side"), QStringLiteral("hedge")},
                              {QStringLiteral("openPrice"), 1.1}};
        const QJsonObject unnamed{{QStringLiteral("side"), QStringLiteral("buy")}, {QStringLiteral("openPrice"), 1.1}};
        const auto out = nativeBookOverlays(kBars, {sell, odd, unnamed}, {});
        QCOMPARE(keys(out), (QStringList{QStringLiteral("broker:12345:openPrice"),
                                         QStringLiteral("broker:12345:openPricelabel")}));
        QCOMPARE(out[0].value(u"type").toString(), QStringLiteral("horizontal_line"));
        // A horizontal line is anchored at the newest bar's time, not at the first bar or at a
        // time taken from the position.
        QCOMPARE(out[0].value(u"points").toArray().at(0).toObject().value(u"time").toDouble(), kBars.last().time);
        QCOMPARE(out[1].value(u"text").toString(), QStringLiteral("Broker SELL"));
        QCOMPARE(out[1].value(u"properties").toObject().value(u"color").toString(), QStringLiteral("#3987ef"));
        QCOMPARE(out[0].value(u"properties").toObject().value(u"linecolor").toString(), QStringLiteral("#3987ef"));
    }

    void onlyTheFirstPositionsAndTradesCount()
    {
        QList<QJsonObject> positions;
        // Tickets run from 0 to 25, one more than the limit, so the ticket tells the index: 24 is
        // the last one kept and 25 the first one left out.
        for (int i = 0; i < 26; ++i)
            positions.append(QJsonObject{{QStringLiteral("ticket"), i}, {QStringLiteral("side"), QStringLiteral("buy")},
                                         {QStringLiteral("openPrice"), 1.1}});
        QList<QJsonObject> history(101, trade(QStringLiteral("2024-03-01T10:00:00"), QStringLiteral("2024-03-01T11:00:00")));
        const QStringList out = keys(nativeBookOverlays(kBars, positions, history));
        QVERIFY(out.contains(QStringLiteral("broker:24:openPrice")));
        QVERIFY(!out.contains(QStringLiteral("broker:25:openPrice")));
        // QStringList::count compares whole strings, so the "broker-history:7label" entries are
        // not counted and 101 equal trades must give exactly 100 lines. It also shows that trades
        // sharing a ticket are not merged.
        QCOMPARE(out.count(QStringLiteral("broker-history:7")), 100);
    }

    // Qt Test pairs this slot with closedTrades by the "_data" suffix and runs that slot once per
    // row. Values in a row must follow the column order and have the column types, which is why
    // the prices are written as 2010.0 and not 2010.
    void closedTrades_data()
    {
        QTest::addColumn<QString>("openAt");
        QTest::addColumn<QString>("closedAt");
        QTest::addColumn<QString>("side");
        QTest::addColumn<double>("close");
        QTest::addColumn<double>("openTime"); // 0: the trade is left out
        QTest::addColumn<QString>("colour");
        QTest::newRow("no zone reads as UTC") << "2024-03-01T10:00:00" << "2024-03-01T11:30:00" << "buy" << 2010.0
                                              << 1709287200.0 << "#007f73";
        // 10:00 at +07:00 is 03:00 UTC, 1709262000, which is 25200 seconds before the same clock
        // time read as UTC in the row above.
        QTest::newRow("an offset is kept") << "2024-03-01T10:00:00+07:00" << "2024-03-01T11:30:00+07:00" << "buy"
                                           << 2010.0 << 1709262000.0 << "#007f73";
        QTest::newRow("an offset without colon does not read")
            << "2024-03-01T10:00:00+0700" << "2024-03-01T11:30:00+0700" << "buy" << 2010.0 << 0.0 << "";
        // The line break keeps the zone pattern from matching to the end of the text, so the
        // opening time must be refused although the rest of it is well formed.
        QTest::newRow("a line break after the zone")
            << "2024-03-01T10:00:00+07:00\n" << "2024-03-01T11:30:00+07:00" << "buy" << 2010.0 << 0.0 << "";
        QTest::newRow("closed before opened") << "2024-03-01T11:00:00Z" << "2024-03-01T10:00:00Z" << "buy" << 2010.0
                                              << 0.0 << "";
        QTest::newRow("equal times are drawn") << "2024-03-01T10:00:00Z" << "2024-03-01T10:00:00Z" << "buy"
                                               << 2010.0 << 1709287200.0 << "#007f73";
        QTest::newRow("a losing buy") << "2024-03-01T10:00:00Z" << "2024-03-01T11:00:00Z" << "BUY" << 1990.0
                                      << 1709287200.0 << "#bd3453";
        // Opened and closed at 2000, the sell is expected in the losing colour, which fixes how a
        // tie is judged for that side.
        QTest::newRow("a sell closed at its open loses") << "2024-03-01T10:00:00Z" << "2024-03-01T11:00:00Z" << "sell"
                                                         << 2000.0 << 1709287200.0 << "#bd3453";
    }
    void closedTrades()
    {
        QFETCH(QString, openAt);
        QFETCH(QString, closedAt);
        QFETCH(QString, side);
        QFETCH(double, close);
        QFETCH(double, openTime);
        QFETCH(QString, colour);
        const auto out = nativeBookOverlays(kBars, {}, {trade(openAt, closedAt, side, 2000, close)});
        // Comparing a double with 0 is exact here because the rows use the literal 0.0 as a
        // marker. The return is needed since the checks below index into the result.
        if (openTime == 0) {
            QVERIFY(out.isEmpty());
            return;
        }
        QCOMPARE(keys(out), (QStringList{QStringLiteral("broker-history:7"), QStringLiteral("broker-history:7label")}));
        QCOMPARE(out[0].value(u"points").toArray().at(0).toObject().value(u"time").toDouble(), openTime);
        QCOMPARE(out[0].value(u"properties").toObject().value(u"linecolor").toString(), colour);
        // The label carries the side in upper case, whichever case the row used.
        QCOMPARE(out[1].value(u"text").toString(), QStringLiteral("Closed ") + side.toUpper());
        QCOMPARE(out[1].value(u"points").toArray().at(0).toObject().value(u"price").toDouble(), close);
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// at the end of this same file.
DEZ_TEST_MAIN(NativeBookOverlaysTest)
#include "native_book_overlays_test.moc"
