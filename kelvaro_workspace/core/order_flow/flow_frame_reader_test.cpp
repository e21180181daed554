/*
 * Feeds the same frame text to two controllers, one by way of the frame reader and one by way of
 * Qt's JSON reader, and demands that both end alike. Most tests are pairs: the slot ending in
 * _data lists rows, and the slot of the same name runs once for each row with the values QFETCH
 * takes from it. The frames are built as raw text around one shared snapshot, so that spelling,
 * repeated keys and broken JSON reach the readers unchanged. Where a row also says whether the
 * reader takes the frame, the reader is asked directly before the controllers are compared.
 */
#include "kelvaro_workspace/core/order_flow/flow_frame_reader.h"

#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "testing/order_flow_same.h"
#include "testing/test_main.h"

#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::flow;

namespace {
// Finishes at once with true and never suspends, so a controller that awaits it has nothing to
// wait for.
QCoro::Task<bool> open()
{
    co_return true;
}

// Finishes at once with a null socket, so the frames in these tests come only from the text handed
// to the controllers.
QCoro::Task<std::unique_ptr<QWebSocket>> none()
{
    co_return std::unique_ptr<QWebSocket>();
}

struct Controller {
    OrderFlowController controller{[] { return open(); }, [] { return none(); },
                                   std::make_shared<MemoryFlowPreferences>(), [] { return true; },
                                   std::make_shared<ManualFlowTime>()};
};

// A protocol-2 snapshot of the gold instrument with the given payload fields after the usual ones.
QString snapshot(const QString &more, const QString &sequence = QStringLiteral("1"))
{
    // `more` has to be empty or start with a comma, since it is spliced in right after "from". A
    // key repeated in it comes later in the payload and so replaces the usual one. `sequence` goes
    // in as raw text, which lets a row write a number such as 1e300.
    return QStringLiteral(R"({"type":"snapshot","protocol":2,"sequence":)") + sequence
        + QStringLiteral(R"(,"data":{"instrument":{"id":"wx_6t9319q4","quantityStep":0.001},"at":9000,)"
                         R"("tradeState":"live","bookReady":true,"lastBookReceivedAt":9000,"timeframe":1000,)"
                         R"("group":10,"from":1000)")
        + more + QStringLiteral("}}");
}

// Mixes good entries with ones to be dropped: of the four rows of the first bar, "x" is no list
// and [11] is too short, and the last element of "bars" is the bare number 7. The nested "note" is
// a field for the raw object only.
const QString kBars = QStringLiteral(
    R"(,"bars":[{"at":1000,"open":10,"high":14,"low":9,"close":12,"buy":3.5,"sell":1,"cvd":2,"vwap":11.5,)"
    R"("poc":11,"final":true,"note":{"deep":[1,[2,{"x":null}]]},"rows":[[9,1,2,5],[10,0.5,0,0],"x",[11]],)"
    R"("bubbles":[[120,11,2500,1],[300,12,10,0,"extra"]]},{"at":2000,"kind":"empty"},7])");
// The column at 2000 carries text that is no base64 and the quote at 2000 is too short, so both
// are skipped while their neighbours stay. "/w==" at 3000 covers padding and decodes to the single
// byte 0xFF.
const QString kHeat = QStringLiteral(
    R"(,"heat":{"span":1000,"group":2,"columns":[[1000,100,"AQID"],[2000,100,"not base64!"],[3000,96,"/w=="]],)"
    R"("quotes":[[1000,101,103],[2000,1]],"live":[3500,98,"BAUG"],"other":"kept out"})");
// Rows of six and of five items stand beside one written as a map, so a single tape covers the
// different shapes.
const QString kTape = QStringLiteral(R"(,"tape":[[7,8000,101,250,1,8001],[6,7900,100,50,0],{"id":5,"side":"buy"}])");
} // namespace

class FlowFrameReaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The reader takes the frames it can read exactly as Qt does and leaves every other text to
    // Qt's reader; either way the controller ends in the same state.
    void aFrameEndsAsQtReadsIt_data()
    {
        // The frames are applied in order, while `taken` speaks of the last one alone.
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<bool>("taken");
        const QString full = snapshot(kBars + kHeat + kTape);
        QTest::newRow("bars, heat and tape") << QStringList{full} << true;
        // The update names base 1, the sequence of the snapshot before it, so the list has to hold
        // both in this order.
        QTest::newRow("an update after it")
            << QStringList{full, QStringLiteral(R"({"type":"update","protocol":2,"sequence":2,"base":1,"mode":"simulated",)"
                                                R"("data":{"at":9500,"timeframe":1000,"group":10,"from":2000,"barCount":2,)"
                                                R"("bars":[{"at":3000,"buy":1,"rows":[[20,1,1,0]]}],)"
                                                R"("tape":[[8,9400,102,5000,0]],"heat":{"span":1000,"group":2,)"
                                                R"("quotes":[[3500,102,104]]}}})")}
            << true;
        // The second "bars" replaces the whole first list, and within it the second "at" wins,
        // which leaves one bar at 6000.
        QTest::newRow("repeated keys keep the last")
            << QStringList{snapshot(QStringLiteral(R"(,"bars":[{"at":1000,"buy":1,"buy":2,"rows":[[1,1,1,1]],"rows":[]}],)"
                                                   R"("bars":[{"at":5000,"at":6000}],"group":20)"))}
            << true;
        // The escapes spell "bars" and "at", so keys have to be compared after unescaping; the raw
        // literal keeps the backslashes for the JSON reader.
        QTest::newRow("escaped keys") << QStringList{snapshot(QStringLiteral(R"(,"b\u0061rs":[{"\u0061t":4000}])"))} << true;
        QTest::newRow("protocol after the payload")
            << QStringList{QStringLiteral(R"({"type":"snapshot","sequence":1,"data":{"instrument":{"id":"wx_6t9319q4"},)"
                                          R"("timeframe":1000,"bars":[{"at":1000}]},"protocol":2})")}
            << true;
        // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds. A field
        // read as a real can still take it.
        QTest::newRow("numbers past 64 bits where reals are read")
            << QStringList{snapshot(QStringLiteral(R"(,"bars":[{"at":1000,"buy":1e19,"sell":18446744073709551616,"cvd":-0}])"))}
            << true;
        QTest::newRow("a heat object of other keys only") << QStringList{snapshot(QStringLiteral(R"(,"heat":{"x":1})"))} << true;
        // Here the literal is not raw, so the mark itself, not an escape, stands in both the key
        // and the value.
        QTest::newRow("a byte order mark inside a text")
            << QStringList{snapshot(QStringLiteral(",\"\uFEFFnote\":\"\uFEFFx\""))} << true;
        // The reader does not refuse a frame for its instrument; it takes this one, and the
        // comparison covers what the controllers make of it.
        QTest::newRow("another instrument")
            << QStringList{QStringLiteral(R"({"type":"snapshot","protocol":2,"sequence":1,"data":{"instrument":{"id":"EURUSD"}}})")}
            << true;

        QTest::newRow("protocol 1") << QStringList{QStringLiteral(R"({"type":"snapshot","protocol":1,"sequence":1,"data":{}})")}
                                    << false;
        // 1e-400 lies below the smallest positive double, about 4.9e-324.
        QTest::newRow("a real too small for Qt")
            << QStringList{snapshot(QStringLiteral(R"(,"bars":[{"at":1000,"buy":1e-400}])"))} << false;
        QTest::newRow("a lone surrogate") << QStringList{snapshot(QStringLiteral(R"(,"note":"\ud800")"))} << false;
        QTest::newRow("a tab inside a text") << QStringList{snapshot(QStringLiteral(",\"note\":\"a\tb\""))} << false;
        QTest::newRow("text after the frame") << QStringList{full + QStringLiteral(" x")} << false;
        // The first bar is good and the fault sits in the second, so the reader has to give up the
        // whole frame, including what it has already read.
        QTest::newRow("rows that are no list")
            << QStringList{snapshot(QStringLiteral(R"(,"bars":[{"at":1000},{"at":2000,"rows":{}}])"))} << false;
        QTest::newRow("a sequence out of range") << QStringList{snapshot(kBars, QStringLiteral("1e300"))} << false;
        // The later "timeframe" overrides the usual 1000. 1e19 is past the signed 64-bit limit of
        // about 9.22e18, which matters here but not for "buy" in the row above that holds the same
        // number.
        QTest::newRow("a timeframe out of range")
            << QStringList{snapshot(QStringLiteral(R"(,"timeframe":1e19)"))} << false;
        // FlowSeries::applyHeatV2 throws on such columns when it gets them as JSON, so the reader
        // must leave the frame to that path.
        QTest::newRow("heat columns that are no list")
            << QStringList{snapshot(QStringLiteral(R"(,"heat":{"span":1000,"group":2,"columns":7})"))} << false;
        // Unlike the heat columns, this does not stop the reader: a tape that is no list simply
        // stays among the payload's other fields.
        QTest::newRow("a tape that is no list") << QStringList{snapshot(QStringLiteral(R"(,"tape":{})"))} << true;
        QTest::newRow("a list") << QStringList{QStringLiteral("[1,2]")} << false;
        QTest::newRow("no JSON") << QStringList{QStringLiteral(R"({"type":"snapshot","protocol":2,)")} << false;
    }

    void aFrameEndsAsQtReadsIt()
    {
        QFETCH(QStringList, frames);
        QFETCH(bool, taken);
        FlowFrameReader reader;
        // Only the last frame is put to the reader itself; the ones before it just prepare the
        // controllers.
        QCOMPARE(reader.read(frames.last()).has_value(), taken);

        Controller fast;
        Controller qt;
        // Overwritten by each text, so it ends with the outcome of the last one; a row meant to
        // fail needs its faulty frame at the end.
        bool failed = false;
        for (const QString &text : frames)
            failed = testing::takeFlowTextBothWays(fast.controller, qt.controller, text);
        if (failed) {
            // Qt's reader refused it: the member is told, and what was applied before the fault stays.
            QCOMPARE(fast.controller.state(), QStringLiteral("error"));
            // The state check above returns from the test when it fails, so the message is only
            // dereferenced in the error state.
            QCOMPARE(*fast.controller.message(), QStringLiteral("Gold view could not be read. Reconnecting safely."));
            QCOMPARE(testing::flowDifference(fast.controller, qt.controller, false), QString());
            return;
        }
        // Comparing with an empty string, rather than testing for one, makes a failure print the
        // text that flowDifference gave.
        QCOMPARE(testing::flowDifference(fast.controller, qt.controller), QString());
    }

    // Numbers written plainly are read from their text alone; each stands in every place a number
    // is read (a bar's field, a footprint row, a bubble, a heat column and quote, the tape), and the
    // controller ends as with Qt's reader, which also decides every number that is not plain.
    void numbersReadAsQtReadsThem_data()
    {
        QTest::addColumn<QString>("number");
        // The values sit at the edges of exact reading. 9223372036854775807 is the largest signed
        // 64-bit integer and its neighbour is one too many; 9007199254740993 is 2^53 + 1, which no
        // double holds; 4503599627370497.5 lies exactly between two doubles, while the one ending
        // in .499 must round down. From "01" to "+1" the spellings are not JSON numbers, but the
        // last, "1 ", is valid because space may follow a number.
        for (const char *number : {"0", "-0", "-0.0", "0.1", "-2.5", "0.30000000000000004", "123.456000", "0.000123",
                                   "1234567890123456789", "9223372036854775807", "9223372036854775808",
                                   "-9223372036854775808", "-9223372036854775809", "18446744073709551615",
                                   "12345678901234567890", "9007199254740993", "9007199254740993.5", "4503599627370497.5", "4503599627370497.499",
                                   "1.0000000000000000000001", "0.12345678901234567890123", "7.0", "1e3", "2.5E-3",
                                   "01", "1.", "-", ".5", "1.5x", "+1", "1 "})
            QTest::newRow(number) << QString::fromLatin1(number);
    }

    void numbersReadAsQtReadsThem()
    {
        QFETCH(QString, number);
        const QString n = number;
        // arg puts the text in at every %1 unquoted, so a malformed number makes the whole frame
        // malformed.
        const QString text = snapshot(
            QStringLiteral(R"(,"bars":[{"at":1000,"buy":%1,"close":%1,"poc":%1,"kind":%1,"rows":[[%1,%1,%1,1],[9,%1,1,%1]],)"
                           R"("bubbles":[[%1,11,%1,%1]]}],"heat":{"span":1000,"group":2,"columns":[[%1,100,"AQID"],[2000,%1,"AQID"]],)"
                           R"("quotes":[[%1,101,103],[3000,%1,%1]],"live":[3500,%1,"BAUG"]},"tape":[[7,%1,101,%1,%1,%1]],"note":%1)")
                .arg(n));
        Controller fast;
        Controller qt;
        // The rows do not say which numbers are refused. A refusal must leave both controllers in
        // the error state and alike; otherwise they must match in full.
        if (testing::takeFlowTextBothWays(fast.controller, qt.controller, text)) {
            QCOMPARE(fast.controller.state(), QStringLiteral("error"));
            QCOMPARE(testing::flowDifference(fast.controller, qt.controller, false), QString());
            return;
        }
        QCOMPARE(testing::flowDifference(fast.controller, qt.controller), QString());
    }

    // A payload written before the frame's protocol is read as protocol 2 in the same pass; what only
    // protocol 1 sends leaves the frame to Qt's reader as soon as it shows.
    void aPayloadBeforeItsProtocol_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("taken");
        // %1 takes the payload's fields and %2 whatever follows the payload, which is where the
        // protocol goes, if there is one.
        const QString v1 = QStringLiteral(R"({"type":"snapshot","sequence":1,"data":{"instrument":{"id":"wx_6t9319q4"},)"
                                          R"("timeframe":1000,"group":10,"at":2000,%1}%2})");
        // Footprint rows as maps with named fields, where the protocol 2 rows in these tests are
        // lists.
        const QString rows = QStringLiteral(R"("bars":[{"at":1000,"open":10,"rows":[{"price":10,"bid":1,"ask":2}]}])");
        // Heat as a list of columns with their own levels, the shape flowReadHeatV1 reads;
        // protocol 2 sends one object instead.
        const QString heat = QStringLiteral(R"("heat":[{"at":1000,"levels":[[10,5,"bid"],[12,4,"ask"]]}])");
        QTest::newRow("protocol 1 after footprint maps") << v1.arg(rows, QStringLiteral(R"(,"protocol":1)")) << false;
        QTest::newRow("protocol 1 after a heat list") << v1.arg(heat, QStringLiteral(R"(,"protocol":1)")) << false;
        QTest::newRow("no protocol") << v1.arg(rows + u',' + heat, QString()) << false;
        // Nothing in this payload tells the protocols apart, so only the number after it can turn
        // the reader away.
        QTest::newRow("protocol 1 after a plain payload")
            << v1.arg(QStringLiteral(R"("bars":[{"at":1000,"open":10}])"), QStringLiteral(R"(,"protocol":1)")) << false;
        QTest::newRow("protocol 2 after the payload")
            << v1.arg(QStringLiteral(R"("bars":[{"at":1000,"rows":[[10,1,2,0]]}],"heat":{"span":1000,"group":2,)"
                                     R"("columns":[[1000,100,"AQID"]]},"tape":[[7,1900,10,5,1]])"),
                      QStringLiteral(R"(,"protocol":2)"))
            << true;
        // The maps alone make the reader decline, even though the frame turns out to be protocol
        // 2.
        QTest::newRow("protocol 2 after footprint maps") << v1.arg(rows, QStringLiteral(R"(,"protocol":2)")) << false;
    }

    void aPayloadBeforeItsProtocol()
    {
        QFETCH(QString, frame);
        QFETCH(bool, taken);
        FlowFrameReader reader;
        QCOMPARE(reader.read(frame).has_value(), taken);
        Controller fast;
        Controller qt;
        // Declining is not failing: the frames that the reader leaves must still be applied
        // without a fault and end in "ready".
        QVERIFY(!testing::takeFlowTextBothWays(fast.controller, qt.controller, frame));
        QCOMPARE(fast.controller.state(), QStringLiteral("ready"));
        QCOMPARE(testing::flowDifference(fast.controller, qt.controller), QString());
    }

    // The strong levels come with their own text, whatever follows them, so that the writing of
    // their numbers can be read; a value that is no map has none.
    void theStrongLevelsKeepTheirText_data()
    {
        QTest::addColumn<QString>("more");
        QTest::addColumn<QByteArray>("text");
        // 300.0 would lose its ".0" if the map were parsed and written again, so comparing bytes
        // shows that the text was kept. The nested and empty maps make sure that the end is found
        // at the matching brace and not at the first one.
        const QString levels = QStringLiteral(R"({"coverage":[{"completedBars":300.0}],"levels":[{"x":{}}]})");
        QTest::newRow("last") << QStringLiteral(R"(,"strongLevels":)") + levels << levels.toUtf8();
        // The space after the colon and the one before the comma belong to the frame, so the
        // expected text leaves both out.
        QTest::newRow("spaced, before more") << QStringLiteral(R"(,"strongLevels": )") + levels + QStringLiteral(R"( ,"note":1)")
                                             << levels.toUtf8();
        QTest::newRow("no map") << QStringLiteral(R"(,"strongLevels":7)") << QByteArray();
    }
    void theStrongLevelsKeepTheirText()
    {
        QFETCH(QString, more);
        QFETCH(QByteArray, text);
        FlowFrameReader reader;
        // The snapshot is a temporary that is gone after this statement, so the frame must own its
        // bytes and not point into the text.
        const std::optional<FlowFrame> frame = reader.read(snapshot(more));
        QVERIFY(frame);
        QCOMPARE(frame->strongLevels, text);
    }

    void readBarsKeepTheirPayloadObject()
    {
        Controller c;
        c.controller.acceptText(snapshot(kBars + kHeat));
        QCOMPARE(c.controller.state(), QStringLiteral("ready"));
        const FlowBar &bar = c.controller.series().bars().at(1000);
        // "note" has no field of its own in the bar, so it can only be found through the raw
        // object.
        QCOMPARE(bar.raw.object().value(u"note").toObject().value(u"deep").toArray().size(), 2);
        QCOMPARE(bar.rows.size(), 2);
        // A bubble's first number is an offset from its bar: 1000 + 120 gives 1120. The fourth
        // becomes the flag, and a fifth item is ignored.
        QCOMPARE(bar.bubbles, (QList<FlowBubble>{{1120, 11, 2500, true}, {1300, 12, 10, false}}));
        QCOMPARE(c.controller.series().columns().at(3000).levels, QByteArray("\xFF", 1));
        QVERIFY(!c.controller.series().columns().count(2000)); // its levels are no base64
        // The bare 7 among the bars makes no bar.
        QCOMPARE(c.controller.snapshotBars().size(), 2);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
DEZ_TEST_GUILESS_MAIN(FlowFrameReaderTest)
#include "flow_frame_reader_test.moc"
