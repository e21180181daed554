/*
 * Feeds small hand-written payloads to the bar readers, the tape reader, the viewport and
 * FlowSeries, and checks the values that come out. The series tests watch three things across
 * successive frames: which bars stay, where the window lies and whether the revision moves.
 * Several cases sit right at a limit, so changing a constant or a comparison in the code under
 * test shows up here.
 */
#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::flow;

namespace {
// Malformed JSON ends the run at once; otherwise a typo in a test would read as an empty object
// and could pass unnoticed.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test json: %s", json.constData());
    return o;
}

// All four prices are equal, so the bar counts as priced and a different close is enough to make
// it a different bar.
QJsonObject v2Bar(qint64 at, double close = 100)
{
    return QJsonObject{{QStringLiteral("at"), at},     {QStringLiteral("open"), close}, {QStringLiteral("high"), close},
                       {QStringLiteral("low"), close}, {QStringLiteral("close"), close}};
}

// The frame's at and from share one value, so moving the window also moves at. There is no
// barCount, so an update built here keeps the count held before.
QJsonObject v2Data(qint64 timeframe, const QJsonArray &bars, qint64 from)
{
    return QJsonObject{{QStringLiteral("timeframe"), timeframe},
                       {QStringLiteral("group"), 10},
                       {QStringLiteral("at"), from},
                       {QStringLiteral("from"), from},
                       {QStringLiteral("bars"), bars}};
}
} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table its namesake
// goes through row by row.
class FlowSeriesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void protocolOneBars()
    {
        // Both flags are set to show which one wins.
        const FlowBar both = flowBarV1(parse(R"({"at":1000,"unavailable":true,"empty":true})"), {});
        QCOMPARE(both.kind, QStringLiteral("unavailable"));
        const FlowBar bar = flowBarV1(
            parse(R"({"at":1000,"open":"abc","high":"101.5","low":null,"buy":4,"sell":1,"cvd":10,"delta":3,"poc":5.7,)"
                  R"("final":true,"rows":[{"price":100,"bid":1,"ask":"2","buy":true,"sellStack":true}]})"),
            {});
        QCOMPARE(bar.kind, QStringLiteral("footprint"));
        QCOMPARE(bar.open, std::optional<double>(0)); // a text that is not a number reads 0
        QCOMPARE(bar.high, std::optional<double>(101.5));
        // low is null and close is missing: both stay empty rather than becoming 0.
        QVERIFY(!bar.low && !bar.close && !bar.hasPrice());
        QCOMPARE(bar.delta(), 3.0);
        // cvd 10 less delta 3. The delta above comes from buy 4 less sell 1 and not from the
        // payload's delta.
        QCOMPARE(bar.cvdOpen, 7.0);
        QCOMPARE(bar.poc, std::optional<qint64>(5));
        QVERIFY(bar.isFinal);
        // The ask was sent as the text "2" and still reads as a number in this protocol.
        QCOMPARE(bar.rows, (QList<FlowRow>{{100, 1, 2, FlowRow::BuyImbalance | FlowRow::SellStack}}));
        QVERIFY(!bar.vwap);
    }

    void protocolTwoBars()
    {
        // The second row has only three cells and the third is no list, so one row remains. Bubble
        // times are offsets from 2000.
        const FlowBar bar = flowBarV2(parse(R"({"at":2000,"high":"101","low":99,"open":99,"cvd":8,"poc":12.9,)"
                                            R"("rows":[[100,1,2,5],[101,1,2],"x"],"bubbles":[[250,100,3,1],[1,2,3,-1]]})"));
        QCOMPARE(bar.kind, QStringLiteral("footprint"));
        QVERIFY(!bar.high); // a text is not a JSON number in this protocol
        // No cvdOpen was sent, so it takes the value of cvd.
        QCOMPARE(bar.cvdOpen, 8.0);
        QCOMPARE(bar.poc, std::optional<qint64>(12));
        QCOMPARE(bar.rows, (QList<FlowRow>{{100, 1, 2, 5}}));
        QCOMPARE(bar.bubbles, (QList<FlowBubble>{{2250, 100, 3, true}, {2001, 2, 3, false}}));
        QCOMPARE(flowBarV2(parse(R"({"at":1,"kind":"unavailable"})")).kind, QStringLiteral("unavailable"));
        const FlowBar bare = flowBarV2(parse(R"({"at":1})"));
        QCOMPARE(bare.cvd, 0.0);
        QCOMPARE(bare.cvdOpen, 0.0);
        // Lists of the wrong type are refused, while missing ones are fine, as the bar above
        // shows.
        QVERIFY_THROWS_EXCEPTION(FormatError, flowBarV2(parse(R"({"at":1,"rows":{}})")));
        QVERIFY_THROWS_EXCEPTION(FormatError, flowBarV2(parse(R"({"at":1,"bubbles":"x"})")));
        // 1e300 is a finite number but does not fit a 64-bit time.
        QVERIFY_THROWS_EXCEPTION(FormatError, flowBarV2(parse(R"({"at":1e300})")));
    }

    // The limit itself is refused and one tick less passes, with either sign. The other rows send
    // an oversized price through different fields, as the fields are checked one by one, plus an
    // ordinary price that must pass.
    void pricesTooLargeToStepThroughAreRefused_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QByteArray>("bar");
        QTest::addColumn<bool>("refused");
        QTest::newRow("close of 1e16 ticks") << 2 << QByteArray(R"({"at":1,"open":1,"high":1,"low":1,"close":1e16})") << true;
        QTest::newRow("high of -2^52 ticks") << 2 << QByteArray(R"({"at":1,"high":-4503599627370496})") << true;
        QTest::newRow("just below 2^52") << 2 << QByteArray(R"({"at":1,"low":4503599627370495,"vwap":-4503599627370495})") << false;
        QTest::newRow("vwap") << 2 << QByteArray(R"({"at":1,"vwap":1e17})") << true;
        QTest::newRow("point of control") << 2 << QByteArray(R"({"at":1,"poc":1e16})") << true;
        QTest::newRow("footprint row") << 2 << QByteArray(R"({"at":1,"rows":[[1e16,1,2,0]]})") << true;
        QTest::newRow("bubble") << 2 << QByteArray(R"({"at":1,"bubbles":[[0,1e16,3,1]]})") << true;
        QTest::newRow("protocol 1 open") << 1 << QByteArray(R"({"at":1,"open":"1e16"})") << true;
        QTest::newRow("protocol 1 row") << 1 << QByteArray(R"({"at":1,"rows":[{"price":1e16}]})") << true;
        QTest::newRow("protocol 1 gold") << 1 << QByteArray(R"({"at":1,"open":265100,"rows":[{"price":265100}]})") << false;
    }
    void pricesTooLargeToStepThroughAreRefused()
    {
        QFETCH(int, protocol);
        QFETCH(QByteArray, bar);
        QFETCH(bool, refused);
        // Decoding waits inside the lambda, so that the exception is thrown within the macro that
        // expects it.
        const auto read = [&] { return protocol == 2 ? flowBarV2(parse(bar)) : flowBarV1(parse(bar), {}); };
        if (refused)
            QVERIFY_THROWS_EXCEPTION(FormatError, read());
        else
            QCOMPARE(read().at, 1);
    }

    // The payload carries no heat, so the heat group of 2 plays no part in these checks.
    void protocolOneBubblesBelongToTheirBar()
    {
        FlowSeries series;
        series.applyV1(parse(R"({"timeframe":1000,"group":10,"at":5000,"bars":[{"at":1000},{"at":2000}],)"
                             R"("bubbles":{"rows":[{"at":1500,"until":1601,"price":100,"priceHigh":105,"quantity":2,"side":"buy"},)"
                             R"({"at":2000,"price":100,"quantity":1,"side":"sell"}]}})"),
                       2);
        const FlowBar first = series.bars().at(1000);
        // The time is the mean of 1500 and 1601, 1550.5, rounded to 1551; the price is the mean of
        // 100 and 105, 102.5, rounded to 103.
        QCOMPARE(first.bubbles, (QList<FlowBubble>{{1551, 103, 2, true}}));
        // A bubble at the next bar's time is the next bar's; without an end or an upper price it
        // stays at its own time and price.
        QCOMPARE(series.bars().at(2000).bubbles, (QList<FlowBubble>{{2000, 100, 1, false}}));
        // The window comes from the bar list itself: its first time and its length.
        QCOMPARE(series.from(), 1000);
        QCOMPARE(series.barCount(), 2);
        QCOMPARE(series.at(), 5000);
        QCOMPARE(series.revision(), 1);
        QCOMPARE(series.protocol(), 1);
    }

    void shapeChangeDropsEveryBar()
    {
        FlowSeries series;
        series.applyV2(v2Data(1000, {v2Bar(1000), v2Bar(2000)}, 1000), true);
        series.applyV2(v2Data(1000, {v2Bar(3000)}, 3000), false);
        QCOMPARE(series.bars().size(), size_t(3)); // bars not resent stay
        // The new timeframe empties the map before the frame's own bar goes in, so one bar is left
        // and not four.
        series.applyV2(v2Data(5000, {v2Bar(5000)}, 5000), false);
        QCOMPARE(series.bars().size(), size_t(1));
        QCOMPARE(series.timeframe(), 5000);
    }

    void barCountOfUpdatesAndWindow()
    {
        FlowSeries series;
        series.applyV2(v2Data(1000, {v2Bar(1000), v2Bar(2000), v2Bar(3000)}, 1000), true);
        QCOMPARE(series.barCount(), 3);
        // An update without barCount moves the start to 2000 and keeps the count of 3, so the
        // window runs from 2000 up to 5000 and holds bars 2000, 3000 and 4000.
        series.applyV2(v2Data(1000, {v2Bar(4000)}, 2000), false);
        QCOMPARE(series.barCount(), 3);
        QCOMPARE(series.window().size(), 3);
        QCOMPARE(series.window().first().at, 2000);
        QJsonObject withCount = v2Data(1000, {}, 2000);
        // A count of 0 is a value, not an absent one: it empties the window, while the four stored
        // bars can still be reached through range().
        withCount.insert(QStringLiteral("barCount"), 0);
        series.applyV2(withCount, false);
        QVERIFY(series.window().isEmpty());
        QCOMPARE(series.range(0, 10000).size(), 4);
    }

    void coverageAndSessionsNeedTheirType()
    {
        FlowSeries series;
        QJsonObject data = v2Data(1000, {}, 0);
        data.insert(QStringLiteral("coverage"), QJsonObject{{QStringLiteral("tradesFrom"), 5}});
        data.insert(QStringLiteral("sessions"), QJsonArray{QJsonObject{{QStringLiteral("open"), 1}}});
        series.applyV2(data, true);
        // A number in place of the map and a map in place of the list must leave the earlier
        // coverage and sessions standing.
        data.insert(QStringLiteral("coverage"), 3);
        data.insert(QStringLiteral("sessions"), QJsonObject());
        series.applyV2(data, true);
        QCOMPARE(series.coverage().value(u"tradesFrom").toInt(), 5);
        QCOMPARE(series.sessions().size(), 1);
    }

    void aFrameThatRepeatsTheBookKeepsTheRevision_data()
    {
        QTest::addColumn<QJsonObject>("next");
        QTest::addColumn<bool>("changes");
        QTest::newRow("the same bars") << v2Data(1000, {v2Bar(1000), v2Bar(2000)}, 1000) << false;
        // Bars left out of an update are kept, so leaving one out is no change.
        QTest::newRow("one bar of them") << v2Data(1000, {v2Bar(2000)}, 1000) << false;
        QTest::newRow("one bar's close") << v2Data(1000, {v2Bar(2000, 101)}, 1000) << true;
        QTest::newRow("a new bar") << v2Data(1000, {v2Bar(3000)}, 1000) << true;
        // The bar is the same; what differs is from, and at along with it.
        QTest::newRow("another window") << v2Data(1000, {v2Bar(2000)}, 2000) << true;
    }

    // The views draw again on every new revision: a frame that changes nothing keeps it.
    void aFrameThatRepeatsTheBookKeepsTheRevision()
    {
        QFETCH(QJsonObject, next);
        QFETCH(bool, changes);
        FlowSeries series;
        series.applyV2(v2Data(1000, {v2Bar(1000), v2Bar(2000)}, 1000), true);
        const int revision = series.revision();
        // Only the two-bar frame goes in as a snapshot. A one-bar snapshot would set the count to
        // 1 and raise the revision for that reason alone.
        series.applyV2(next, next.value(u"bars").toArray().size() == 2);
        QCOMPARE(series.revision() != revision, changes);
    }

    void failedPayloadKeepsEarlierBarsAndRevision()
    {
        FlowSeries series;
        // The first bar is good and the second has rows that are no list, so the exception comes
        // after one bar has been stored.
        QJsonArray bars{v2Bar(1000), QJsonObject{{QStringLiteral("at"), 2000}, {QStringLiteral("rows"), 5}}};
        QVERIFY_THROWS_EXCEPTION(FormatError, series.applyV2(v2Data(1000, bars, 1000), true));
        QCOMPARE(series.bars().size(), size_t(1));
        QCOMPARE(series.revision(), 0);
    }

    void trimKeepsTheBarsNearestTheWindow()
    {
        FlowSeries series;
        QJsonArray bars;
        // 6001 bars are one more than kBarLimit, the smallest number that sets off a trim.
        for (int i = 0; i < 6001; ++i)
            bars.append(v2Bar(qint64(i) * 1000));
        // The window's centre is 3000500: the 5000 nearest bars lie from 501000 to 5500000.
        series.applyV2(v2Data(1000, bars, 0), true);
        QCOMPARE(series.bars().size(), size_t(5000));
        // Both ends lie 2499500 from the centre. The next bars outward, 500000 and 5501000, lie
        // 2500500 away and are gone.
        QCOMPARE(series.bars().begin()->first, 501000);
        QCOMPARE(series.bars().rbegin()->first, 5500000);

        // One bar fewer is exactly the limit, and nothing is dropped.
        FlowSeries exact;
        bars.removeLast();
        exact.applyV2(v2Data(1000, bars, 0), true);
        QCOMPARE(exact.bars().size(), size_t(6000));
    }

    void newestPricedLooksBackSixtyBars()
    {
        FlowSeries series;
        // The one priced bar is the oldest, behind 60 bars that have only an open: it is the 61st
        // from the end and out of reach.
        QJsonArray bars{v2Bar(0, 55)};
        for (int i = 1; i <= 60; ++i)
            bars.append(QJsonObject{{QStringLiteral("at"), i * 1000}, {QStringLiteral("open"), 1}});
        series.applyV2(v2Data(1000, bars, 0), true);
        QVERIFY(!series.newestPriced());
        QCOMPARE(series.newest()->at, 60000);
        // With one unpriced bar less, the priced one is the 60th from the end, the last that is
        // looked at.
        bars.removeLast();
        FlowSeries nearer;
        nearer.applyV2(v2Data(1000, bars, 0), true);
        QCOMPARE(nearer.newestPriced()->close, std::optional<double>(55));
    }

    void tapeRows()
    {
        const QJsonArray rows = flowTapeRows(parse(R"({"t":[[1,2,3,4],[7,1000,250,1.5,1],[8,1001,251,2,0,999],)"
                                                   R"({"id":9,"side":"buy"},5]})")
                                                 .value(u"t"));
        // Of five elements, the list of four cells and the bare 5 are dropped.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).toObject(), parse(R"({"id":7,"at":1000,"price":250,"quantity":1.5,"side":"buy"})"));
        // The sixth cell becomes receivedAt, and a side of 0 is a sell.
        QCOMPARE(rows.at(1).toObject().value(u"receivedAt").toInteger(), 999);
        QCOMPARE(rows.at(1).toObject().value(u"side").toString(), QStringLiteral("sell"));
        // A map is passed on as it came, without filling in the keys it lacks.
        QCOMPARE(rows.at(2).toObject(), parse(R"({"id":9,"side":"buy"})"));
        // Null reads as an empty tape, but a number is refused.
        QVERIFY(flowTapeRows(QJsonValue()).isEmpty());
        QVERIFY_THROWS_EXCEPTION(FormatError, flowTapeRows(QJsonValue(3)));
    }

    // Rows are built from finished maps whose values are replaced in place: every key of either
    // form holds its own value, the whole ones as integers.
    void tapeRowsHoldTheirOwnValues()
    {
        // The two rows differ in side and in having receivedAt, so they start from different
        // prepared maps, and a value written under the wrong key would show in the comparison.
        const QJsonArray rows = flowTapeRows(parse(R"({"t":[[8,1001,251,2,0,999],[9,1002,252,3,1]]})").value(u"t"));
        QCOMPARE(rows.at(0).toObject(),
                 parse(R"({"id":8,"at":1001,"price":251,"quantity":2,"side":"sell","receivedAt":999})"));
        QCOMPARE(rows.at(1).toObject(), parse(R"({"id":9,"at":1002,"price":252,"quantity":3,"side":"buy"})"));
        for (const QJsonValue &row : rows) {
            const QJsonObject map = row.toObject();
            // quantity is left out because it is written as a real number.
            for (const char16_t *key : {u"id", u"at", u"price"})
                QVERIFY(isJsonInteger(map.value(QStringView(key))));
        }
    }

    void viewport()
    {
        const FlowViewport v{0, 400, 40, 100000, 1000};
        QCOMPARE(v.x(100000), 400.0);
        // 95000 is five bars before the right edge, and 5 * 40 taken from 400 leaves 200.
        QCOMPARE(v.x(95000), 200.0);
        // The width of 400 holds ten bars of 40, which is 10000 ms before 100000.
        QCOMPARE(v.leftAt(), 90000);
        QVERIFY(v == (FlowViewport{0, 400, 40, 100000, 1000}));
        QVERIFY(qHash(v) == qHash(FlowViewport{0, 400, 40, 100000, 1000}));
    }
};

DEZ_TEST_GUILESS_MAIN(FlowSeriesTest)
#include "flow_series_test.moc"
