/*
 * Checks how FlowSeries takes in heat from both protocol forms and answers questions about it. The
 * helpers build JSON payloads, applyV1 or applyV2 feeds them to a series, and the tests read back
 * the stored columns and quotes or ask for the column, quote, resting size or imbalance at a time.
 * Several tests apply payloads one after another to the same series, so the order of those calls
 * is part of what they check. The byte scale and the base64 reader are also tested on their own.
 */
#include "kelvaro_workspace/core/order_flow/flow_series.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::flow;

namespace {
// Wraps protocol one heat, a list of times with separate price levels. The series groups these
// into rows itself, by the heat group passed to applyV1.
QJsonObject v1WithHeat(const QJsonArray &heat)
{
    return QJsonObject{{QStringLiteral("timeframe"), 1000}, {QStringLiteral("group"), 10},
                       {QStringLiteral("at"), 0},           {QStringLiteral("bars"), QJsonArray()},
                       {QStringLiteral("heat"), heat}};
}

// A protocol two column: its time, the price of its lowest row, and one depth byte per row packed
// as base64.
QJsonArray columnArray(qint64 at, qint64 base, const QByteArray &levels)
{
    return QJsonArray{at, base, QString::fromLatin1(levels.toBase64())};
}

QJsonObject v2WithHeat(const QJsonObject &heat)
{
    return QJsonObject{{QStringLiteral("timeframe"), 1000}, {QStringLiteral("group"), 10}, {QStringLiteral("heat"), heat}};
}

// Builds the protocol two heat object. Tests insert a live column or replace a field afterwards to
// reach the less usual cases.
QJsonObject heat(qint64 span, qint64 group, const QJsonArray &columns, const QJsonArray &quotes = {})
{
    return QJsonObject{{QStringLiteral("span"), span},
                       {QStringLiteral("group"), group},
                       {QStringLiteral("columns"), columns},
                       {QStringLiteral("quotes"), quotes}};
}
} // namespace

class FlowHeatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected bytes fit a logarithmic scale, 108 + 36 * log10(xau): 0.5 gives 97.2 and so 97.
    // A positive size too small for the scale still gives 1, so it stays distinct from nothing,
    // and large sizes stop at 255.
    void heatScale_data()
    {
        QTest::addColumn<double>("xau");
        QTest::addColumn<int>("byte");
        QTest::newRow("1 XAU") << 1.0 << 108;
        QTest::newRow("1000 XAU") << 1000.0 << 216;
        QTest::newRow("tiny") << 0.0005 << 1;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("negative") << -3.0 << 0;
        QTest::newRow("huge") << 20000.0 << 255;
        QTest::newRow("not a number") << qQNaN() << 0;
        QTest::newRow("500 thousandths") << 0.5 << 97;
    }

    void heatScale()
    {
        QFETCH(double, xau);
        QFETCH(int, byte);
        QCOMPARE(flowHeatByte(xau), byte);
    }

    void heatXau()
    {
        QCOMPARE(flowHeatXau(0), 0.0);
        QCOMPARE(flowHeatXau(108), 1.0);
        // Bytes past 255 read as 255.
        QCOMPARE(flowHeatXau(300), flowHeatXau(255));
        QVERIFY(qAbs(flowHeatXau(1) - 0.001066) < 1e-6);
    }

    void protocolOneHeatAndQuotes()
    {
        FlowSeries series;
        // Sizes come in thousandths, so 500 and 500 in the row of 100 and 101 make 1 XAU. The
        // level at 104 names no side and must leave its row empty.
        series.applyV1(v1WithHeat(QJsonArray{
                           QJsonObject{{QStringLiteral("at"), 1000},
                                       {QStringLiteral("levels"), QJsonArray{QJsonArray{100, 500, QStringLiteral("bid")},
                                                                             QJsonArray{101, 500, QStringLiteral("bid")},
                                                                             QJsonArray{106, 2000, QStringLiteral("ask")},
                                                                             QJsonArray{104, 1}}}},
                           QJsonObject{{QStringLiteral("at"), 2000},
                                       {QStringLiteral("levels"), QJsonArray{QJsonValue(QJsonArray{100, 500, QStringLiteral("bid")})}}},
                           QJsonObject{{QStringLiteral("at"), 3000}, {QStringLiteral("levels"), QJsonArray()}},
                       }),
                       2);
        QCOMPARE(series.heatGroup(), 2);
        QCOMPARE(series.heatSpan(), 1000);
        // The entry at 3000 has no levels and makes no column.
        QCOMPARE(series.columns().size(), size_t(2));
        const FlowHeatColumn &c = series.columns().at(1000);
        QCOMPARE(c.base, 100);
        // Rows 50 (100 and 101 summed: 1 XAU), 51 empty, 52 empty, 53 (2 XAU).
        QCOMPARE(c.levels, QByteArray::fromHex("6c0000") + char(flowHeatByte(2)));
        // The quote takes the highest bid and the lowest ask, at their own prices and not at the
        // rows' prices.
        QCOMPARE(series.quotes().at(1000), (FlowQuote{101, 106}));
        QVERIFY(!series.quotes().contains(2000)); // only bids: no quote
        QCOMPARE(series.heatRevision(), 1);
        // Time 1500 falls back to the column at 1000, and price 101 to the row that starts at 100.
        QCOMPARE(*series.restingAt(1500, 101), 1.0);
        // A price outside the column's rows reads as zero depth, not as a missing answer.
        QCOMPARE(*series.restingAt(1500, 120), 0.0);

        // A present levels value that is not a list fails the payload.
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 series.applyV1(v1WithHeat(QJsonArray{QJsonObject{{QStringLiteral("at"), 5},
                                                                                  {QStringLiteral("levels"), 3}}}),
                                                2));
        // Two levels far apart cannot make a column of millions of rows.
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 series.applyV1(v1WithHeat(QJsonArray{QJsonObject{
                                                    {QStringLiteral("at"), 5},
                                                    {QStringLiteral("levels"),
                                                     QJsonArray{QJsonArray{0, 1, QStringLiteral("bid")},
                                                                QJsonArray{1000000000, 1, QStringLiteral("ask")}}}}}),
                                                1));
    }

    void protocolOneHeatGroupChangeDropsColumnsOnly()
    {
        FlowSeries series;
        const QJsonArray one{QJsonObject{{QStringLiteral("at"), 1000},
                                         {QStringLiteral("levels"), QJsonArray{QJsonArray{100, 5, QStringLiteral("bid")},
                                                                               QJsonArray{102, 5, QStringLiteral("ask")}}}}};
        series.applyV1(v1WithHeat(one), 2);
        // Rows grouped by 2 cannot be reused for groups of 4, while quotes hold plain prices and
        // stay. The revision rises although this payload brings no columns.
        series.applyV1(v1WithHeat({}), 4);
        QVERIFY(series.columns().empty());
        QCOMPARE(series.quotes().size(), size_t(1));
        QCOMPARE(series.heatRevision(), 2);
    }

    void liveColumnAndStoredColumns()
    {
        FlowSeries series;
        // The QJsonValue wrapper keeps the nesting: braces around a lone QJsonArray may copy that
        // array instead of making a list that holds it.
        QJsonObject h = heat(1000, 2, QJsonArray{QJsonValue(columnArray(10000, 100, QByteArray(1, char(108))))});
        h.insert(QStringLiteral("live"), columnArray(12000, 100, QByteArray(1, char(216))));
        series.applyV2(v2WithHeat(h), true);
        QCOMPARE(series.columnAt(12000)->at, 12000);
        QCOMPARE(series.columnAt(11999)->at, 10000);
        // The live column at the same time holds byte 216, or 1000 XAU, so an answer of 1 shows
        // that restingAt reads the stored column.
        QCOMPARE(*series.restingAt(12000, 100), 1.0); // stored column, within two spans
        QVERIFY(!series.restingAt(12001, 100));
        // The live column at 12000 still answers 15000 later and no further.
        QVERIFY(series.columnAt(27000));
        QVERIFY(!series.columnAt(27001));
        QVERIFY(!series.columnAt(9999));
    }

    void quoteAtLimit()
    {
        FlowSeries series;
        // The second quote lacks its ask and is skipped without failing the payload.
        series.applyV2(v2WithHeat(heat(1000, 2, {}, QJsonArray{QJsonArray{1000, 99, 101}, QJsonArray{1, 2}})), true);
        QCOMPARE(series.quotes().size(), size_t(1));
        // A quote stays usable for 20000 after its time, so the one at 1000 answers up to 21000
        // inclusive.
        QCOMPARE(series.quoteAt(21000), (FlowQuote{99, 101}));
        QVERIFY(!series.quoteAt(21001));
        QVERIFY(!series.quoteAt(999));
    }

    void protocolTwoResets()
    {
        FlowSeries series;
        // Both a column and a quote go in, so that the group change below has something of each
        // kind to drop.
        series.applyV2(v2WithHeat(heat(1000, 2, QJsonArray{QJsonValue(columnArray(1000, 0, "a"))}, QJsonArray{QJsonValue(QJsonArray{1000, 1, 2})})), true);
        // No span: the span in force stays and nothing is dropped.
        QJsonObject noSpan = heat(0, 2, QJsonArray{QJsonValue(columnArray(2000, 0, "b"))});
        series.applyV2(v2WithHeat(noSpan), false);
        QCOMPARE(series.columns().size(), size_t(2));
        // A new group drops every column and quote before its own are stored.
        series.applyV2(v2WithHeat(heat(1000, 4, QJsonArray{QJsonValue(columnArray(3000, 0, "c"))})), false);
        QCOMPARE(series.columns().size(), size_t(1));
        QVERIFY(series.quotes().empty());
        QCOMPARE(series.heatGroup(), 4);
        // Unreadable columns are skipped; a columns value that is not a list fails.
        series.applyV2(v2WithHeat(heat(1000, 4, QJsonArray{QJsonArray{4000, 0, 5}, QJsonArray{5000, 0, QStringLiteral("*!")}})), false);
        QCOMPARE(series.columns().size(), size_t(1));
        QJsonObject bad = heat(1000, 4, {});
        bad.insert(QStringLiteral("columns"), 1);
        QVERIFY_THROWS_EXCEPTION(FormatError, series.applyV2(v2WithHeat(bad), false));
        // An empty heat object changes nothing.
        const int revision = series.heatRevision();
        series.applyV2(v2WithHeat({}), false);
        QCOMPARE(series.heatRevision(), revision);
    }

    void columnLevelsAreBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArray>("levels");
        QTest::newRow("padded one") << QStringLiteral("bA==") << true << QByteArray("l");
        QTest::newRow("padded two") << QStringLiteral("bNg=") << true << QByteArray::fromHex("6cd8");
        // Missing padding is accepted and gives the same bytes as the padded text.
        QTest::newRow("unpadded") << QStringLiteral("bNg") << true << QByteArray::fromHex("6cd8");
        QTest::newRow("full") << QString::fromLatin1(QByteArray::fromHex("00ff107f80").toBase64()) << true
                              << QByteArray::fromHex("00ff107f80");
        QTest::newRow("empty") << QString() << true << QByteArray();
        // Padding may stand at the end of the text but not between groups.
        QTest::newRow("padding inside") << QStringLiteral("bA==bA==") << false << QByteArray();
        QTest::newRow("three pads") << QStringLiteral("b===") << false << QByteArray();
        QTest::newRow("one char") << QStringLiteral("b") << false << QByteArray();
        QTest::newRow("url alphabet") << QStringLiteral("_-8=") << false << QByteArray();
        QTest::newRow("wide character") << QStringLiteral("b\u00e9==") << false << QByteArray();
        QTest::newRow("space") << QStringLiteral("bA= ") << false << QByteArray();
    }

    void columnLevelsAreBase64()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(QByteArray, levels);
        FlowSeries series;
        series.applyV2(v2WithHeat(heat(1000, 2, QJsonArray{QJsonValue(QJsonArray{1000, 0, text})})), true);
        // An unreadable text costs its own column and raises no error.
        QCOMPARE(series.columns().size(), size_t(readable ? 1 : 0));
        if (readable)
            QCOMPARE(series.columns().at(1000).levels, levels);
    }

    // A frame's own text (UTF-8) is read 32 characters at a time where the processor allows, a
    // UTF-16 text one group at a time: every character at every place is read alike by both.
    void longLevelsReadAlikeInEitherForm()
    {
        QByteArray bytes(150, Qt::Uninitialized);
        // An odd step of 37 gives 150 different bytes, so a group read from the wrong place shows
        // up in the result.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 37 + 11);
        // These sizes encode to 32, 96 and 200 characters: a single block of 32, three blocks
        // ending in padding, and six blocks with 8 characters left over.
        for (const int size : {24, 71, 150}) {
            const QByteArray text = bytes.left(size).toBase64();
            const std::optional<QByteArray> whole = flowBase64(QByteArrayView(text));
            QVERIFY(whole);
            QCOMPARE(*whole, bytes.left(size));
            for (qsizetype at = 0; at < text.size(); ++at) {
                // A fresh copy for each place, so that one character at a time differs from the
                // valid text.
                QByteArray changed = text;
                for (int c = 0; c < 256; ++c) {
                    changed[at] = char(c);
                    const std::optional<QByteArray> utf8 = flowBase64(QByteArrayView(changed));
                    // Latin-1 turns each byte into one UTF-16 unit, so both forms have the same
                    // length and the changed character keeps its place.
                    const std::optional<QByteArray> utf16 = flowBase64(QStringView(QString::fromLatin1(changed)));
                    if (utf8.has_value() != utf16.has_value() || (utf8 && *utf8 != *utf16))
                        QFAIL(qPrintable(QStringLiteral("%1 characters, %2 at %3").arg(text.size()).arg(c).arg(at)));
                }
            }
        }
    }

    void protocolTwoKeepsTheNewestColumns()
    {
        FlowSeries series;
        QJsonArray columns;
        QJsonArray quotes;
        // Three more than the 5000 that are kept, so the oldest at 0, 1000 and 2000 must go and
        // 3000 comes first.
        for (int i = 0; i < 5003; ++i) {
            columns.append(columnArray(qint64(i) * 1000, 0, "a"));
            quotes.append(QJsonArray{qint64(i) * 1000, 1, 2});
        }
        series.applyV2(v2WithHeat(heat(1000, 2, columns, quotes)), true);
        QCOMPARE(series.columns().size(), size_t(5000));
        QCOMPARE(series.columns().begin()->first, 3000);
        QCOMPARE(series.quotes().size(), size_t(5000));
    }

    void bookImbalance()
    {
        FlowSeries series;
        // Group 10: four rows a side. Mid of 100 and 120 is row 11, the bid side's top row.
        QByteArray levels(30, '\0');
        levels[11] = char(108); // 1 XAU at the mid: bid side
        levels[12] = char(108); // the first row of the ask side
        levels[8] = char(108);  // the lowest row of the bid side
        levels[7] = char(108); // row 7 is five rows below the mid: outside
        QJsonArray columns{columnArray(1000, 0, levels), columnArray(2000, 0, levels), columnArray(3000, 0, QByteArray(30, '\0'))};
        // The quotes are out of time order on purpose, and 2500 matches no column.
        QJsonArray quotes{QJsonArray{1000, 100, 120}, QJsonArray{3000, 100, 120}, QJsonArray{2500, 100, 120}};
        series.applyV2(v2WithHeat(heat(1000, 10, columns, quotes)), true);
        const auto points = series.imbalance(0, 10000);
        QCOMPARE(points.size(), 1); // 2000 has no quote at its time, 3000 is empty near the mid
        QCOMPARE(points.first().first, 1000);
        // Rows 11 and 8 put 2 XAU on the bid side against 1 on the ask side in row 12. Counting
        // row 7 as well would give 2 / 4 instead of 1 / 3.
        QCOMPARE(points.first().second, (2.0 - 1.0) / 3.0);
        // The end of the range is exclusive, so the point at 1000 falls outside it.
        QVERIFY(series.imbalance(0, 1000).isEmpty());
    }
};

DEZ_TEST_GUILESS_MAIN(FlowHeatTest)
#include "flow_heat_test.moc"
