/*
 * Checks how quote and execution frames change a held trading state, and which order record wins
 * when two describe the same order. Most cases build a frame map, read it through readTradingFrame
 * and merge the result into heldState(); the cases on history order and record rules call
 * mergeTradingExecution or advanceTradingOrder directly. Times are judged against a FakeClock that
 * each time-dependent test creates before its frames. A correction observed through DezTime is
 * shared between tests, so init() resets it before each one.
 */
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include "kelvaro_workspace/core/trading/quote_stream_hub.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "testing/fake_clock.h"
#include "testing/routes/trading_frames.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// A state whose values differ from what a frame brings, so that each change shows: the book is not
// ready, manual trading is not ready, and one order "a" is still "submitted". Login and server
// must equal those in the key that merge() uses, or no frame would be taken. "serverOnly" stands
// for a key the merge does not know.
QJsonObject heldState()
{
    return QJsonObject{
        {QStringLiteral("login"), kTradingLogin},
        {QStringLiteral("server"), kTradingServer},
        {QStringLiteral("account"), QJsonObject{{QStringLiteral("balance"), 1000}}},
        {QStringLiteral("positions"), QJsonArray{QJsonObject{{QStringLiteral("id"), 7}}}},
        {QStringLiteral("bookReady"), false},
        {QStringLiteral("bookError"), QStringLiteral("Positions are loading.")},
        {QStringLiteral("chartBookObservedAt"), 5},
        {QStringLiteral("pendingOrders"), QJsonArray{1}},
        {QStringLiteral("manual"), QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("ready"), false}}},
        {QStringLiteral("history"), QJsonArray{orderRecord(QStringLiteral("a"), QStringLiteral("submitted"))}},
        {QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("dailyLoss"), 50}, {QStringLiteral("locked"), false}}},
        {QStringLiteral("baskets"), QJsonArray{QStringLiteral("held")}},
        {QStringLiteral("serverOnly"), QStringLiteral("kept")},
    };
}

// Sets one key of the frame's market. value() hands out a copy of the nested object, so the
// changed market has to be inserted again; without that the edit would be lost. The frame comes by
// value, which leaves the caller's own untouched.
QJsonObject withMarket(QJsonObject frame, const QString &key, const QJsonValue &value)
{
    QJsonObject market = frame.value(QStringLiteral("market")).toObject();
    market.insert(key, value);
    frame.insert(QStringLiteral("market"), market);
    return frame;
}

// A frame as the stream's reader hands it on, merged into `state`.
std::optional<QJsonObject> merge(const QJsonObject &state, const QJsonObject &map)
{
    // The key names the account of heldState(), whatever login the map carries. A refusal by the
    // reader and one by the merge both come back as nullopt, so a test on the result does not tell
    // which of the two steps turned the frame down.
    const QuoteStreamKey key{kTradingLogin, kTradingServer, kTradingInstrument, kTradingSymbol};
    const std::optional<TradingFrame> read = readTradingFrame(map, key, 0);
    return read ? mergeTradingFrame(state, *read) : std::nullopt;
}

// An order record with id "a" unless a field overrides it, so two records from here describe the
// same order by default. Fields not given are absent, not empty, which lets a case test one rule
// alone.
QJsonObject record(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject r{{QStringLiteral("id"), QStringLiteral("a")}};
    for (const auto &[key, value] : fields)
        r.insert(key, value);
    return r;
}
} // namespace

// Qt Test runs each private slot as a test of its own, apart from init() and the slots ending in
// _data, which supply the rows for the slot of the same name. A new test needs no registration.
class TradingStateMergeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row. Without it the 60000 ms correction
    // observed in the freshness test could move the accepted window of the tests after it.
    void init() { DezTime::reset(); }

    void framesThatAreNotTaken_data()
    {
        // The column name and type must match the QFETCH in the test function, which looks the
        // value up by that name at run time.
        QTest::addColumn<QJsonObject>("frame");
        FakeClock clock;
        // The rows are stamped from this clock but judged under the one created in the test
        // function. Both have to start at the same instant for a margin of a single millisecond to
        // mean anything.
        const qint64 now = clock.nowMillis();
        // Each row spoils one thing in a frame that would otherwise be taken, so a refusal has one
        // cause.
        QJsonObject otherLogin = quoteFrame(1, now);
        otherLogin.insert(QStringLiteral("login"), QStringLiteral("9999999"));
        QJsonObject otherServer = quoteFrame(1, now);
        otherServer.insert(QStringLiteral("server"), QStringLiteral("Other-Live"));
        QJsonObject noTime = quoteFrame(1, now);
        // withMarket() replaces the whole quote, so only the symbol is left and the time is gone.
        noTime = withMarket(noTime, QStringLiteral("quote"), QJsonObject{{QStringLiteral("symbol"), kTradingSymbol}});
        QJsonObject otherSpec = withMarket(quoteFrame(1, now), QStringLiteral("spec"),
                                           QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD.m")}});
        QTest::newRow("another login") << otherLogin;
        QTest::newRow("another server") << otherServer;
        // One millisecond beyond kQuoteFreshnessMs. The distance counts in both directions, so a
        // quote from the future is refused like an old one.
        QTest::newRow("a quote 15001 ms late") << quoteFrame(1, now - 15001);
        QTest::newRow("a quote 15001 ms early") << quoteFrame(1, now + 15001);
        QTest::newRow("no quote time") << noTime;
        QTest::newRow("quote symbol differs from the spec's") << otherSpec;
    }
    void framesThatAreNotTaken()
    {
        QFETCH(QJsonObject, frame);
        FakeClock clock;
        QVERIFY(!merge(heldState(), frame));
    }

    void aQuoteAtTheFreshnessLimitIsTaken()
    {
        FakeClock clock;
        // Exactly 15000 ms away is still fresh, on either side: only a greater distance is
        // refused. Together with the 15001 ms rows this pins the limit to the millisecond.
        QVERIFY(merge(heldState(), quoteFrame(1, clock.nowMillis() - 15000)));
        QVERIFY(merge(heldState(), quoteFrame(1, clock.nowMillis() + 15000)));
        // The corrected clock decides, not the device's.
        DezTime::observe(QJsonValue(double(clock.nowMillis() + 60000)), clock.now());
        // With a server time 60000 ms ahead observed, a quote stamped with the device's time
        // counts as 60000 ms late, far over the limit, while one stamped 60000 ms ahead is 0 ms
        // off.
        QVERIFY(!merge(heldState(), quoteFrame(1, clock.nowMillis())));
        QVERIFY(merge(heldState(), quoteFrame(1, clock.nowMillis() + 60000)));
    }

    void aQuoteFrameReplacesTheMarketKeys()
    {
        FakeClock clock;
        QJsonObject frame = quoteFrame(3, clock.nowMillis());
        // The three sides cover both types and the exact spelling: "BUY" in capitals is not equal
        // to "buy" and so takes the sell type.
        frame = withMarket(frame, QStringLiteral("positions"),
                           QJsonArray{QJsonObject{{QStringLiteral("ticket"), 41}, {QStringLiteral("side"), QStringLiteral("buy")}},
                                      QJsonObject{{QStringLiteral("ticket"), 42}, {QStringLiteral("side"), QStringLiteral("sell")}},
                                      QJsonObject{{QStringLiteral("ticket"), 43}, {QStringLiteral("side"), QStringLiteral("BUY")}}});
        frame = withMarket(frame, QStringLiteral("orders"), QJsonArray{2, 3});
        const auto merged = merge(heldState(), frame);
        QVERIFY(merged);
        const QJsonArray positions = merged->value(QStringLiteral("positions")).toArray();
        QCOMPARE(positions.size(), 3);
        // The held position 7 is gone: a list in the frame replaces the held one and is not added
        // to it. The id is the ticket of the incoming row.
        QCOMPARE(positions[0].toObject().value(QStringLiteral("id")).toInteger(), 41);
        QCOMPARE(positions[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("POSITION_TYPE_BUY"));
        QCOMPARE(positions[1].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("POSITION_TYPE_SELL"));
        QCOMPARE(positions[2].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("POSITION_TYPE_SELL"));
        QCOMPARE(merged->value(QStringLiteral("bookReady")), QJsonValue(true));
        QCOMPARE(merged->value(QStringLiteral("bookError")), QJsonValue(QString()));
        // The quote time and the clock have the same value here, so this check does not tell which
        // of them was stored.
        QCOMPARE(merged->value(QStringLiteral("chartBookObservedAt")).toInteger(), clock.nowMillis());
        // The market's "orders" end up under "pendingOrders" and replace the held [1]. The extra
        // parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(merged->value(QStringLiteral("pendingOrders")).toArray(), (QJsonArray{2, 3}));
        QCOMPARE(merged->value(QStringLiteral("quote")).toObject().value(QStringLiteral("bid")).toDouble(), 2931.5);
        QCOMPARE(merged->value(QStringLiteral("spec")).toObject().value(QStringLiteral("digits")).toInteger(), 2);
        QCOMPARE(merged->value(QStringLiteral("serverTime")).toInteger(), clock.nowMillis());
        // heldState() has no "priceError", and a missing key reads as undefined, which is not
        // equal to a string. The check therefore also proves that the merge writes the key.
        QCOMPARE(merged->value(QStringLiteral("priceError")), QJsonValue(QString()));
        // Absent in the market: the held values stay.
        QCOMPARE(merged->value(QStringLiteral("account")).toObject().value(QStringLiteral("balance")).toInteger(), 1000);
        // "manual" is merged key by key: "enabled" survives from the held state, "ready" turns
        // from false to true, and "transport" is added. Replacing the object as a whole would lose
        // "enabled".
        const QJsonObject manual = merged->value(QStringLiteral("manual")).toObject();
        QCOMPARE(manual.value(QStringLiteral("enabled")), QJsonValue(true));
        QCOMPARE(manual.value(QStringLiteral("ready")), QJsonValue(true));
        QCOMPARE(manual.value(QStringLiteral("transport")), QJsonValue(QStringLiteral("websocket")));
        // A quote passes on keys it does not know and leaves the order history alone; history
        // changes only through executions.
        QCOMPARE(merged->value(QStringLiteral("serverOnly")), QJsonValue(QStringLiteral("kept")));
        QCOMPARE(merged->value(QStringLiteral("history")), heldState().value(QStringLiteral("history")));
    }

    // A missing list says nothing about positions, so the four keys that describe the book stay as
    // held. An empty list is a statement that there are none: the held row goes and the book
    // becomes ready.
    void positionsOnlyChangeWithAList()
    {
        FakeClock clock;
        const auto without = merge(heldState(), quoteFrame(1, clock.nowMillis()));
        QVERIFY(without);
        for (const char *key : {"positions", "bookReady", "bookError", "chartBookObservedAt"})
            QCOMPARE(without->value(QLatin1String(key)), heldState().value(QLatin1String(key)));
        const auto empty = merge(heldState(), withMarket(quoteFrame(1, clock.nowMillis()), QStringLiteral("positions"), QJsonArray()));
        QVERIFY(empty);
        QCOMPARE(empty->value(QStringLiteral("positions")).toArray(), QJsonArray());
        QCOMPARE(empty->value(QStringLiteral("bookReady")), QJsonValue(true));
    }

    // Runs the lists in the order first, second, first, so that a conversion remembered from an
    // earlier list would show up as a wrong row, also on the way back to a list seen before.
    void eachListOfPositionsIsConvertedOnItsOwn()
    {
        FakeClock clock;
        const QJsonArray first{QJsonObject{{QStringLiteral("ticket"), 1}, {QStringLiteral("side"), QStringLiteral("buy")}}};
        const QJsonArray second{QJsonObject{{QStringLiteral("ticket"), 2}, {QStringLiteral("side"), QStringLiteral("sell")}}};
        for (const QJsonArray &list : {first, second, first}) {
            const auto merged = merge(heldState(), withMarket(quoteFrame(1, clock.nowMillis()), QStringLiteral("positions"), list));
            QVERIFY(merged);
            QCOMPARE(merged->value(QStringLiteral("positions")).toArray(), tradingPositions(list));
            // Compares with the input itself, since the check above would pass if
            // tradingPositions() gave the same wrong rows both times.
            QCOMPARE(merged->value(QStringLiteral("positions")).toArray().first().toObject().value(QStringLiteral("id")),
                     list.first().toObject().value(QStringLiteral("ticket")));
        }
    }

    void anExecutionFrameFoldsItsHistory()
    {
        FakeClock clock;
        QJsonArray incoming;
        // 300 incoming rows and the held "a" make 301, which is 45 more than kTradingHistoryRows.
        // Incoming rows come first in their own order, so n0 to n255 stay, and n256 to n299 are
        // cut along with "a".
        for (int i = 0; i < 300; ++i)
            incoming.append(orderRecord(QStringLiteral("n%1").arg(i), QStringLiteral("filled")));
        const QJsonObject frame = streamExecutionFrame(4, incoming);
        const auto merged = merge(heldState(), frame);
        QVERIFY(merged);
        const QJsonArray history = merged->value(QStringLiteral("history")).toArray();
        QCOMPARE(history.size(), 256);
        QCOMPARE(history.first().toObject().value(QStringLiteral("id")).toString(), QStringLiteral("n0"));
        QCOMPARE(history.last().toObject().value(QStringLiteral("id")).toString(), QStringLiteral("n255"));
        // No server time in the frame: the local time stands in.
        QCOMPARE(merged->value(QStringLiteral("serverTime")).toInteger(), clock.nowMillis());
    }

    void heldRowsTakeTheMergedRecordInTheFramesOrder()
    {
        QJsonObject state = heldState();
        // The held rows carry the age 10 and the incoming ones 20, so no record is refused for
        // being older and only the status rules decide.
        state.insert(QStringLiteral("history"),
                     QJsonArray{orderRecord(QStringLiteral("a"), QStringLiteral("submitted"), QStringLiteral("send"), 10),
                                orderRecord(QStringLiteral("b"), QStringLiteral("filled"), QStringLiteral("send"), 10),
                                orderRecord(QStringLiteral("c"), QStringLiteral("placed"), QStringLiteral("send"), 10)});
        const QJsonObject execution{
            {QStringLiteral("history"),
             QJsonArray{orderRecord(QStringLiteral("c"), QStringLiteral("rejected"), QStringLiteral("send"), 20),
                        orderRecord(QStringLiteral("new"), QStringLiteral("checking"), QStringLiteral("send"), 20),
                        orderRecord(QStringLiteral("a"), QStringLiteral("filled"), QStringLiteral("send"), 20)}},
            {QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("locked"), true}}},
            {QStringLiteral("manual"), QJsonObject{{QStringLiteral("ready"), true}}},
        };
        // Passed as a double, which holds whole numbers below 2^53 exactly, so toInteger() gives
        // back the same value.
        const QJsonObject merged = mergeTradingExecution(state, execution, QJsonValue(1773014700000.0));
        QStringList order;
        QStringList statuses;
        for (const QJsonValue &row : merged.value(QStringLiteral("history")).toArray()) {
            order.append(row.toObject().value(QStringLiteral("id")).toString());
            statuses.append(row.toObject().value(QStringLiteral("status")).toString());
        }
        // Rows named by the frame come first, in the frame's order, and held rows it does not name
        // follow, here "b". Row "c" moves to the front although its new record is refused: the
        // place comes from the frame, the content from advanceTradingOrder().
        QCOMPARE(order, (QStringList{QStringLiteral("c"), QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("b")}));
        // A final "placed" is not undone by a later "rejected"; "submitted" gives way to "filled".
        QCOMPARE(statuses, (QStringList{QStringLiteral("placed"), QStringLiteral("checking"), QStringLiteral("filled"), QStringLiteral("filled")}));
        // "riskManager" and "manual" are merged key by key, so "dailyLoss" and "enabled" stay
        // although the execution does not mention them. It has no "baskets" at all, and the held
        // ones remain.
        QCOMPARE(merged.value(QStringLiteral("riskManager")).toObject(),
                 (QJsonObject{{QStringLiteral("dailyLoss"), 50}, {QStringLiteral("locked"), true}}));
        QCOMPARE(merged.value(QStringLiteral("manual")).toObject(),
                 (QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("ready"), true}}));
        QCOMPARE(merged.value(QStringLiteral("baskets")).toArray(), QJsonArray{QStringLiteral("held")});
        QCOMPARE(merged.value(QStringLiteral("serverTime")).toInteger(), 1773014700000);
    }

    // Frames may arrive in the wrong order. The record of age 30 replaces the held "submitted";
    // the one of age 20 comes later but is older, so "filled" and 30 stay.
    void outOfOrderExecutionsKeepTheNewestState()
    {
        const QJsonObject newer{{QStringLiteral("history"), QJsonArray{orderRecord(QStringLiteral("a"), QStringLiteral("filled"), QStringLiteral("send"), 30)}}};
        const QJsonObject older{{QStringLiteral("history"), QJsonArray{orderRecord(QStringLiteral("a"), QStringLiteral("submitted"), QStringLiteral("send"), 20)}}};
        QJsonObject state = mergeTradingExecution(heldState(), newer);
        state = mergeTradingExecution(state, older);
        const QJsonObject row = state.value(QStringLiteral("history")).toArray().first().toObject();
        QCOMPARE(row.value(QStringLiteral("status")).toString(), QStringLiteral("filled"));
        QCOMPARE(row.value(QStringLiteral("updatedAt")).toInteger(), 30);
    }

    // Each row gives a held record, the one that arrives, and whether it replaces the held one. No
    // held record has a "timing", so a taken record must come out exactly as it went in.
    void advanceTradingOrderRules_data()
    {
        QTest::addColumn<QJsonObject>("current");
        QTest::addColumn<QJsonObject>("next");
        QTest::addColumn<bool>("taken");
        const auto status = [](const char *s) { return QJsonValue(QLatin1String(s)); };
        QTest::newRow("empty next") << record({}) << QJsonObject() << false;
        QTest::newRow("another order") << record({}) << QJsonObject{{QStringLiteral("id"), QStringLiteral("b")}} << false;
        // Once a generation is held, the next record must carry the same one, and a missing
        // generation counts as a different one. When none is held, a record with any generation
        // may come in.
        QTest::newRow("another generation") << record({{QStringLiteral("generation"), status("g1")}})
                                            << record({{QStringLiteral("generation"), status("g2")}}) << false;
        QTest::newRow("generation missing in next") << record({{QStringLiteral("generation"), status("g1")}}) << record({}) << false;
        QTest::newRow("no generation held") << record({}) << record({{QStringLiteral("generation"), status("g2")}}) << true;
        // Only a strictly older record is refused: 19 against 20 is, 20 against 20 is not, so two
        // changes within the same millisecond both get through.
        QTest::newRow("older") << record({{QStringLiteral("updatedAt"), 20}}) << record({{QStringLiteral("updatedAt"), 19}}) << false;
        QTest::newRow("equal age") << record({{QStringLiteral("updatedAt"), 20}, {QStringLiteral("status"), status("checking")}})
                                   << record({{QStringLiteral("updatedAt"), 20}, {QStringLiteral("status"), status("submitted")}}) << true;
        // One final status does not replace another. The same final status may come again and then
        // brings its additional fields along, as "x" does in the next row.
        QTest::newRow("filled against rejected") << record({{QStringLiteral("status"), status("filled")}})
                                                 << record({{QStringLiteral("status"), status("rejected")}}) << false;
        QTest::newRow("filled again") << record({{QStringLiteral("status"), status("filled")}})
                                      << record({{QStringLiteral("status"), status("filled")}, {QStringLiteral("x"), 1}}) << true;
        // An unknown outcome does not go back to a pending status, but a final one settles it.
        QTest::newRow("unknown against checking") << record({{QStringLiteral("status"), status("unknown")}})
                                                  << record({{QStringLiteral("status"), status("checking")}}) << false;
        QTest::newRow("unknown then filled") << record({{QStringLiteral("status"), status("unknown")}})
                                             << record({{QStringLiteral("status"), status("filled")}}) << true;
        // Neither record has a status here, so the phase alone decides: an order in "send" does
        // not return to "review".
        QTest::newRow("sent against not sent") << record({{QStringLiteral("phase"), status("send")}})
                                               << record({{QStringLiteral("phase"), status("review")}}) << false;
        QTest::newRow("submitted against preview") << record({{QStringLiteral("status"), status("submitted")}})
                                                   << record({{QStringLiteral("status"), status("preview")}}) << false;
        // From "preview" to "checking" the phase makes the difference: refused while both are in
        // "review", taken once the new record is in "send".
        QTest::newRow("preview against checking, same phase")
            << record({{QStringLiteral("status"), status("preview")}, {QStringLiteral("phase"), status("review")}})
            << record({{QStringLiteral("status"), status("checking")}, {QStringLiteral("phase"), status("review")}}) << false;
        QTest::newRow("preview then checking once sent")
            << record({{QStringLiteral("status"), status("preview")}, {QStringLiteral("phase"), status("review")}})
            << record({{QStringLiteral("status"), status("checking")}, {QStringLiteral("phase"), status("send")}}) << true;
    }
    void advanceTradingOrderRules()
    {
        QFETCH(QJsonObject, current);
        QFETCH(QJsonObject, next);
        QFETCH(bool, taken);
        // A refusal must give back the held record unchanged, without a mix of fields from both.
        QCOMPARE(advanceTradingOrder(current, next), taken ? next : current);
    }

    // The incoming record knows only the "broker" timing, while the held one has the client's own
    // "request" timing. The result needs both, so the held "request" is carried into the new
    // "timing" rather than lost with the replaced record.
    void theClientTimingOfTheHeldRecordStays()
    {
        const QJsonObject request{{QStringLiteral("transport"), QStringLiteral("websocket")}, {QStringLiteral("durationMs"), 84}};
        const QJsonObject current = record({{QStringLiteral("status"), QStringLiteral("submitted")},
                                            {QStringLiteral("timing"), QJsonObject{{QStringLiteral("request"), request}}}});
        const QJsonObject next = record({{QStringLiteral("status"), QStringLiteral("filled")},
                                         {QStringLiteral("timing"), QJsonObject{{QStringLiteral("broker"), 31}}}});
        const QJsonObject taken = advanceTradingOrder(current, next);
        QCOMPARE(taken.value(QStringLiteral("status")).toString(), QStringLiteral("filled"));
        QCOMPARE(taken.value(QStringLiteral("timing")).toObject(),
                 (QJsonObject{{QStringLiteral("broker"), 31}, {QStringLiteral("request"), request}}));
    }
};

// The test class has Q_OBJECT in a source file instead of a header, so moc's output is included at
// the end; without it the class would not link.
DEZ_TEST_GUILESS_MAIN(TradingStateMergeTest)
#include "trading_state_merge_test.moc"
