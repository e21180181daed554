/*
 * Checks the candle rules, the daily stamping, the merging of two chart pages, the sample chart
 * and the quote freshness test against small JSON documents. Pages are mostly built with one price
 * for all their candles, so after a merge the closing price of a candle tells which page it came
 * from. Larger merges are written out as JSON text, because they need overlays, panes and colours
 * that the builders do not supply. Slots ending in _data fill a table, and Qt Test runs the slot
 * of the same name once per row. The tests share no state, so their order does not matter.
 */
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include "testing/routes/chart_routes.h"
#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
using testing::chartDocument;

QJsonObject candle(double time, double price) { return testing::chartCandle(time, price); }

// The default timeframe matters to the merge tests: two documents built without naming one belong
// to the same chart and are really merged, while differing timeframes make the merge hand back the
// update.
QJsonObject document(const QList<double> &times, double price, const QString &timeframe = QStringLiteral("M5"))
{
    return chartDocument(times, price, timeframe);
}

// "time:close" of each candle of a document, in order.
QStringList candleTrail(const QJsonObject &doc)
{
    QStringList out;
    for (const auto &c : objects(doc.value(u"candles")))
        out.append(textValue(c.value(u"time")) + u':' + textValue(c.value(u"close")));
    return out;
}

// Text that does not parse gives an empty object and no error, so a slip in one of the literals
// below shows up as missing candles or keys in the comparisons.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

class ChartHistoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void candleRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QByteArray(R"({"time":60,"open":2,"high":3,"low":1,"close":2.5,"volume":4})") << true;
        // All four prices are equal and the volume is zero, so the range checks must include their
        // bounds.
        QTest::newRow("doji") << QByteArray(R"({"time":60,"open":2,"high":2,"low":2,"close":2,"volume":0})") << true;
        QTest::newRow("no volume") << QByteArray(R"({"time":60,"open":2,"high":3,"low":1,"close":2})") << false;
        // As a number, 1.2 would fit between the low of 1 and the high of 3. The row therefore
        // fails for its type alone, which shows that prices are not converted from text.
        QTest::newRow("price as text")
            << QByteArray(R"({"time":60,"open":"1.2","high":3,"low":1,"close":2,"volume":4})") << false;
        QTest::newRow("time zero") << QByteArray(R"({"time":0,"open":2,"high":3,"low":1,"close":2,"volume":4})") << false;
        QTest::newRow("negative volume")
            << QByteArray(R"({"time":60,"open":2,"high":3,"low":1,"close":2,"volume":-1})") << false;
        // The low of 2.1 is under the close of 2.5 but over the open of 2, so comparing the low
        // with the close alone would let this candle through.
        QTest::newRow("low above open") << QByteArray(R"({"time":60,"open":2,"high":3,"low":2.1,"close":2.5,"volume":4})") << false;
        // The mirror case: the high of 2.4 clears the open of 2 but not the close of 2.5, so the
        // high has to be held against both.
        QTest::newRow("high below close") << QByteArray(R"({"time":60,"open":2,"high":2.4,"low":1,"close":2.5,"volume":4})") << false;
    }
    void candleRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        const QJsonObject c = QJsonDocument::fromJson(json).object();
        QCOMPARE(Bar::read(c).has_value(), valid);
        // The same candle also goes through the document reader, which must leave out a bad candle
        // and still return a list, here an empty one.
        const QJsonObject doc{{"timeframe", "M1"}, {"candles", QJsonArray{c}}};
        QCOMPARE(chartBars(doc).size(), valid ? 1 : 0);
    }

    void chartBarsSortsAndSkips()
    {
        // The times are out of order on purpose. With the two bad entries added below, five
        // entries go in and three sorted bars come out.
        QJsonObject doc = document({300, 100, 200}, 5);
        QJsonArray candles = doc.value(u"candles").toArray();
        candles.append(7);                   // not a map
        candles.append(candle(0, 5));        // invalid time
        doc.insert("candles", candles);
        const QList<Bar> bars = chartBars(doc);
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars[0].time, 100.0);
        QCOMPARE(bars[2].time, 300.0);
        // A "candles" value of the wrong type and a missing one both count as no candles.
        QVERIFY(chartBars(QJsonObject{{"candles", "none"}}).isEmpty());
        QVERIFY(chartBars(QJsonObject{}).isEmpty());
    }

    void dailyCandlesAreStampedAtTheNearestMidnight()
    {
        const double day = 20521 * 86400.0; // a UTC midnight
        QCOMPARE(chartCandleTime("D", day - 3 * 3600), day);   // 21:00 goes to the next midnight
        QCOMPARE(chartCandleTime("D", day + 3 * 3600), day);   // 03:00 stays on the same day
        // Noon is equally far from both midnights, so this line fixes the direction of the tie.
        QCOMPARE(chartCandleTime("D", day + 12 * 3600), day + 86400); // noon goes forward
        QCOMPARE(chartCandleTime("H1", day + 3 * 3600), day + 3 * 3600);

        // 22:00 and 02:00 lie on either side of one midnight and both get its time. Reading keeps
        // the two bars: candles that become equal through stamping are not folded into one.
        const QList<Bar> bars = chartBars(document({day - 2 * 3600, day + 2 * 3600}, 5, "D"));
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars[0].time, day);
        QCOMPARE(bars[1].time, day);
        // Only the exact code "D" is stamped.
        QCOMPARE(chartBars(document({day + 2 * 3600}, 5, "D1")).front().time, day + 2 * 3600);
    }

    void mergeCandles_data()
    {
        QTest::addColumn<QList<double>>("baseTimes");
        QTest::addColumn<QList<double>>("updateTimes");
        QTest::addColumn<bool>("keepOldest");
        QTest::addColumn<QStringList>("expected"); // time:source (1 base, 2 update)
        // 200 and 300 are in both pages and come out once, with the price of the update.
        QTest::newRow("overlapping pages") << QList<double>{100, 200, 300} << QList<double>{200, 300, 400} << false
                                           << QStringList{"100:1", "200:2", "300:2", "400:2"};
        // The two candles at 100 leave a single entry, so times are unique in the result even when
        // they repeat inside one page.
        QTest::newRow("duplicate times in one page, the later wins")
            << QList<double>{100, 100} << QList<double>{300} << false << QStringList{"100:1", "300:2"};
        // The update lists 300 before 200, and 200 falls in front of the base's 250. Appending the
        // update to the base would give the wrong order; the result has to be sorted by time over
        // both pages.
        QTest::newRow("a bar that moves backwards") << QList<double>{100, 250} << QList<double>{300, 200} << false
                                                    << QStringList{"100:1", "200:2", "250:1", "300:2"};
        // Nothing is invented for the times between 200 and 500; the pages simply stand next to
        // each other.
        QTest::newRow("a gap between the pages") << QList<double>{100, 200} << QList<double>{500, 600} << false
                                                 << QStringList{"100:1", "200:1", "500:2", "600:2"};
        // This is the case of scrolling back: the update is older than the base, yet the result
        // still ascends. The flag has no visible effect here, as it decides which end is cut when
        // there are too many candles.
        QTest::newRow("older page in front") << QList<double>{500, 600} << QList<double>{100, 200} << true
                                             << QStringList{"100:2", "200:2", "500:1", "600:1"};
        QTest::newRow("empty base") << QList<double>{} << QList<double>{7} << false << QStringList{"7:2"};
    }
    void mergeCandles()
    {
        QFETCH(QList<double>, baseTimes);
        QFETCH(QList<double>, updateTimes);
        QFETCH(bool, keepOldest);
        QFETCH(QStringList, expected);
        // Price 1 marks the base and price 2 the update, which is what the number after the colon
        // in the expected texts refers to.
        const auto merged = mergeChartHistory(document(baseTimes, 1), document(updateTimes, 2), keepOldest);
        QCOMPARE(candleTrail(merged), expected);
    }

    void mergeDropsInvalidCandlesAndKeepsTheUpdatesKeys()
    {
        QJsonObject base = document({100}, 1);
        base.insert("quote", "old");
        QJsonObject update = document({200}, 2);
        QJsonArray candles = update.value(u"candles").toArray();
        // High, low, close and volume are missing, so the candle rules refuse it and 300 must not
        // appear in the merged trail.
        candles.append(QJsonObject{{"time", 300}, {"open", 2}}); // not a candle
        update.insert("candles", candles);
        update.insert("quote", "new");
        const auto merged = mergeChartHistory(base, update);
        QCOMPARE(candleTrail(merged), (QStringList{"100:1", "200:2"}));
        QCOMPARE(merged.value(u"quote").toString(), QStringLiteral("new"));
    }

    void mergeOfAnotherChartIsTheUpdate()
    {
        const QJsonObject base = document({100}, 1, "M5");
        const QJsonObject other = document({200}, 2, "H1");
        // M5 and H1 candles cannot share one time axis, so nothing of the base may survive.
        QVERIFY(sameJson(mergeChartHistory(base, other), other));
        // An update without candles gives the merge nothing to line up with, so it comes back
        // unchanged, even with an "rsi" value that has no candle.
        const QJsonObject noCandles{{"timeframe", "M5"}, {"candles", QJsonArray{}}, {"rsi", QJsonArray{1}}};
        QVERIFY(sameJson(mergeChartHistory(base, noCandles), noCandles));
    }

    void mergeKeepsAtMostThirtyThousand()
    {
        QList<double> times;
        // One candle more than the limit is made, so exactly one has to go, and the first or last
        // time left shows which.
        for (int i = 1; i <= kMergedChartCandles + 1; ++i)
            times.append(i * 60.0);
        // The list is split without overlap: the base takes the first half of the limit and the
        // update takes the rest. No candle is lost as a duplicate, and the cut alone explains the
        // final size.
        const QJsonObject update = document(times.mid(kMergedChartCandles / 2), 2);
        const QJsonObject base = document(times.mid(0, kMergedChartCandles / 2), 1);
        const auto newest = objects(mergeChartHistory(base, update).value(u"candles"));
        QCOMPARE(newest.size(), kMergedChartCandles);
        QCOMPARE(newest.front().value(u"time").toDouble(), 120.0);
        // With the flag set the cut moves to the new end: the candle at 60 stays and the last one,
        // at (limit + 1) * 60, is dropped. Without it, 60 went and 120 came first.
        const auto oldest = objects(mergeChartHistory(base, update, true).value(u"candles"));
        QCOMPARE(oldest.size(), kMergedChartCandles);
        QCOMPARE(oldest.back().value(u"time").toDouble(), kMergedChartCandles * 60.0);
    }

    void mergeSeriesFollowTheCandles()
    {
        QJsonObject base = document({100, 200, 300}, 1);
        base.insert("rsi", QJsonArray{10, 20, 30});
        base.insert("e200", QJsonArray{1}); // shorter than the candles
        QJsonObject update = document({200, 300, 400}, 2);
        update.insert("rsi", QJsonArray{21}); // only the first candle has a value
        const auto merged = mergeChartHistory(base, update);
        // Series values are matched by candle time, not by index. 100 has only the base's 10, 200
        // takes the update's 21, 300 falls back to the base's 30 because the update's array ends
        // early, and 400 has no value in either page and becomes null.
        QCOMPARE(merged.value(u"rsi").toArray(), (QJsonArray{10, 21, 30, QJsonValue::Null}));
        QCOMPARE(merged.value(u"e200").toArray(), (QJsonArray{1, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null}));
        // A series has one entry per merged candle, so it can be read by candle index without a
        // length check.
        QCOMPARE(merged.value(u"e69").toArray().size(), 4); // present though neither had it
    }

    void mergeCarriesOlderStructureRowsAndColours()
    {
        // The update below starts at 300, and that time is the border: older parts of the base may
        // be carried over, while parts at or after it belong to the update. The entries here fall
        // on both sides of that border or break another condition for being carried.
        const QJsonObject base = parse(R"({
            "timeframe": "M5",
            "candles": [
                {"time":100,"open":1,"high":1,"low":1,"close":1,"volume":1},
                {"time":200,"open":1,"high":1,"low":1,"close":1,"volume":1},
                {"time":300,"open":1,"high":1,"low":1,"close":1,"volume":1}],
            "overlays": [
                {"key":"structure:bos","points":[{"time":100},{"time":200}]},
                {"key":"structure:late","points":[{"time":100},{"time":300}]},
                {"key":"velmoraLabels:a"},
                {"key":"velmoraBullAx:b","points":[{"price":1}]},
                {"key":"structure:own","studyId":"s9","points":[{"time":100}]},
                {"key":"orders:x","points":[{"time":100}]}],
            "companyPanes": [
                {"id":"p1","rows":[{"time":100,"v":1},{"time":150,"v":2},{"time":300,"v":3}]},
                {"rows":[{"time":100,"v":4}]},
                {"id":"gone","rows":[{"time":100,"v":5}]}],
            "companyBarColors": [
                {"studyId":"s1","time":100},{"studyId":"s2","time":100},{"studyId":"s1","time":300}]
        })");
        const QJsonObject update = parse(R"({
            "timeframe": "M5",
            "candles": [
                {"time":300,"open":2,"high":2,"low":2,"close":2,"volume":1},
                {"time":400,"open":2,"high":2,"low":2,"close":2,"volume":1}],
            "overlays": [{"key":"structure:new","points":[{"time":400}]}],
            "companyPanes": [{"id":"p1","rows":[{"time":300,"v":6}]}, {"rows":[{"time":400,"v":7}]}],
            "companyStudies": ["s1"],
            "companyBarColors": [{"studyId":"s1","time":400}]
        })");
        const auto merged = mergeChartHistory(base, update);

        QStringList keys;
        for (const auto &o : objects(merged.value(u"overlays")))
            keys.append(o.value(u"key").toString());
        // "structure:bos" ends at 200 and "velmoraLabels:a" has no points, so both are carried, in
        // front of the update's own. "structure:late" reaches 300, "structure:own" belongs to a
        // study and "orders:x" is of another kind. "velmoraBullAx:b", whose point has no time,
        // stays out as well.
        QCOMPARE(keys, (QStringList{"structure:bos", "velmoraLabels:a", "structure:new"}));

        const auto panes = objects(merged.value(u"companyPanes"));
        // The update decides which panes exist: "gone" is not among its panes and disappears,
        // while the two panes without an id still find each other.
        QCOMPARE(panes.size(), 2);
        QStringList rows;
        for (const auto &pane : panes) {
            QStringList values;
            for (const auto &row : objects(pane.value(u"rows")))
                values.append(textValue(row.value(u"v")));
            rows.append(values.join(u','));
        }
        // 150 is not a merged candle time and 300 is not before the update: both go.
        QCOMPARE(rows, (QStringList{"1,6", "4,7"}));

        QStringList colours;
        for (const auto &c : objects(merged.value(u"companyBarColors")))
            colours.append(c.value(u"studyId").toString() + u'@' + textValue(c.value(u"time")));
        // s2 is not listed in the update's "companyStudies", so its colour goes although its time
        // is old enough. The base's s1 colour at 300 is not before the border.
        QCOMPARE(colours, (QStringList{"s1@100", "s1@400"}));
    }

    void sampleChartSteps_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<double>("step");
        QTest::newRow("M15") << "M15" << 900.0;
        // The number multiplies the unit: 4 * 3600 = 14400. A bare letter, as in the next row,
        // counts as one unit.
        QTest::newRow("H4") << "H4" << 14400.0;
        QTest::newRow("bare H") << "H" << 3600.0;
        QTest::newRow("D") << "D" << 86400.0;
        // An unknown code falls back to five minutes, so a sample can be drawn for any text.
        QTest::newRow("unknown") << "X" << 300.0;
    }
    void sampleChartSteps()
    {
        QFETCH(QString, timeframe);
        QFETCH(double, step);
        const QJsonObject doc = sampleChart(timeframe);
        const auto candles = objects(doc.value(u"candles"));
        QCOMPARE(candles.size(), 90);
        // The sample begins at a fixed UTC midnight, so the expected times depend neither on the
        // machine's clock nor on its time zone.
        const double start = double(QDateTime(QDate(2026, 10, 9), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
        QCOMPARE(candles[0].value(u"time").toDouble(), start);
        QCOMPARE(candles[1].value(u"time").toDouble() - start, step);
        QCOMPARE(chartBars(doc).size(), 90); // every sample candle keeps the candle rules
        const auto shapes = objects(doc.value(u"shapes"));
        QCOMPARE(shapes.size(), 2);
        // The last of the 90 candles is at start + 89 * step, so this shape begins to the right of
        // the candles, where a chart has no data yet.
        QCOMPARE(shapes[0].value(u"from").toDouble(), start + 110 * step);
        QCOMPARE(shapes[1].value(u"label").toString(), QStringLiteral("CDL \u00B7 Sample"));
        QCOMPARE(doc.value(u"signals").toArray().size(), 0);
    }

    void freshQuote_data()
    {
        QTest::addColumn<QByteArray>("trading");
        QTest::addColumn<qint64>("receivedAgoMs");
        QTest::addColumn<bool>("fresh");
        // The server time below is 2026-03-09T00:05:00Z.
        const QByteArray good = R"({"quote":{"time":"2026-03-09T00:04:50Z"},"serverTime":1773014700000,"bookReady":true})";
        QTest::newRow("fresh") << good << 0LL << true;
        // The limit itself still counts as fresh; one millisecond more, in the next row, does not.
        QTest::newRow("received 10 s ago") << good << 10000LL << true;
        QTest::newRow("received 10.001 s ago") << good << 10001LL << false;
        // The rows above leave "tradingAllowed" out and pass, so a missing flag does not block a
        // quote but an explicit false does. "bookReady" works the other way round: missing means
        // not ready.
        QTest::newRow("trading allowed false")
            << QByteArray(R"({"quote":{"time":"2026-03-09T00:04:50Z"},"serverTime":1773014700000,"bookReady":true,"tradingAllowed":false})")
            << 0LL << false;
        QTest::newRow("book not ready")
            << QByteArray(R"({"quote":{"time":"2026-03-09T00:04:50Z"},"serverTime":1773014700000})") << 0LL << false;
        // 00:05:00 less 00:04:45 is exactly 15 seconds, the largest lag accepted. Lag is measured
        // against the server time in the same answer, separately from how long ago that answer was
        // received.
        QTest::newRow("15 s behind")
            << QByteArray(R"({"quote":{"time":"2026-03-09T00:04:45Z"},"serverTime":1773014700000,"bookReady":true})")
            << 0LL << true;
        QTest::newRow("15.001 s behind")
            << QByteArray(R"({"quote":{"time":"2026-03-09T00:04:44.999Z"},"serverTime":1773014700000,"bookReady":true})")
            << 0LL << false;
        // 07:05:05 at +07:00 is 00:05:05 UTC, five seconds ahead of the server. The row passes
        // only if the offset is applied, and the allowance ahead is narrower than the one behind.
        QTest::newRow("5 s ahead")
            << QByteArray(R"({"quote":{"time":"2026-03-09T07:05:05+07:00"},"serverTime":1773014700000,"bookReady":true})")
            << 0LL << true;
        QTest::newRow("5.001 s ahead")
            << QByteArray(R"({"quote":{"time":"2026-03-09T00:05:05.001Z"},"serverTime":1773014700000,"bookReady":true})")
            << 0LL << false;
        // The digits are those of the good row, so the refusal comes from the type: a server time
        // must be a JSON number.
        QTest::newRow("server time as text")
            << QByteArray(R"({"quote":{"time":"2026-03-09T00:04:50Z"},"serverTime":"1773014700000","bookReady":true})")
            << 0LL << false;
        QTest::newRow("quote time not a time")
            << QByteArray(R"({"quote":{"time":"yesterday"},"serverTime":1773014700000,"bookReady":true})") << 0LL << false;
    }
    void freshQuote()
    {
        QFETCH(QByteArray, trading);
        QFETCH(qint64, receivedAgoMs);
        QFETCH(bool, fresh);
        testing::FakeClock clock;
        // The receive time is counted back from the fake clock, because with a running clock the
        // row at exactly 10000 ms could slip over the limit.
        const QDateTime received = clock.now().addMSecs(-receivedAgoMs);
        QCOMPARE(freshBrokerQuote(QJsonDocument::fromJson(trading).object(), received), fresh);
    }
};

// The class with Q_OBJECT is declared in a source file, so its generated code has to be included
// after it, as below; otherwise the program does not link.
DEZ_TEST_GUILESS_MAIN(ChartHistoryTest)
#include "chart_history_test.moc"
