/*
 * Checks how NativeCompanyChartData::read turns a chart answer, given as JSON together with a list
 * of bars, into one record. Small builders make valid overlays, shapes and bars, and the tests
 * then break or stretch one part of them at a time. Slots ending in _data fill a table, and Qt
 * Test runs the slot of the same name once for each row. Two results recur: what the record kept,
 * and needsExistingChart, which separates input the record could not take over from input that was
 * dropped or adjusted quietly. The recorded answer is found through the DEZ_SOURCE_DIR environment
 * variable, so that must be set for the tests that use it.
 */
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "testing/routes/chart_routes.h"
#include "testing/routes/company_chart_routes.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

// Parses the recorded answer from disk. A file that cannot be opened ends the whole run through
// qFatal; text that is not valid JSON gives an empty object instead and shows up later as failed
// comparisons.
QJsonObject fixture()
{
    QFile file(QDir(qEnvironmentVariable("DEZ_SOURCE_DIR"))
                   .filePath(QStringLiteral("kelvaro_workspace/core/native_chart/company/testdata/chart_answer.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("chart_answer.json is missing");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The result of Bar::read is dereferenced unchecked, so each candle in the answer must be one that
// it accepts.
QList<Bar> barsOf(const QJsonObject &answer)
{
    QList<Bar> bars;
    for (const QJsonObject &candle : objects(answer.value(u"candles")))
        bars.append(*Bar::read(candle));
    return bars;
}

// Bars that differ only in their time, for tests where just the number of bars and the newest time
// matter.
QList<Bar> barsAt(const QList<double> &times)
{
    QList<Bar> bars;
    for (const double t : times)
        bars.append(Bar{t, 1, 2, 1, 1.5, 0});
    return bars;
}

// Points lie one time unit apart at a fixed price: a count of 2 gives times 100 and 101, both at
// 1.5. A count of 0 gives an empty array, which the reader refuses.
QJsonArray points(int count, double time = 100)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{QStringLiteral("time"), time + i}, {QStringLiteral("price"), 1.5}});
    return out;
}

// The smallest overlay the reader takes: key, type and points. Text, icon and properties are left
// out, so a test that adds one of them with with() knows that a changed result comes from that
// value.
QJsonObject entry(const QString &key, const QString &type = QStringLiteral("trend_line"), int pointCount = 2)
{
    return QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("type"), type}, {QStringLiteral("points"), points(pointCount)}};
}

// Works on its own copy, so the map passed in stays as it was. An existing key is replaced, which
// is how a row swaps good points or a good key for broken ones.
QJsonObject with(QJsonObject map, const QString &key, const QJsonValue &value)
{
    map.insert(key, value);
    return map;
}

// Keeps the record's order, so a comparison with this list checks both which overlays survived and
// that they were not reordered.
QStringList keys(const NativeCompanyChartData &data)
{
    QStringList out;
    for (const QJsonObject &overlay : data.overlays())
        out.append(overlay.value(u"key").toString());
    return out;
}

// The answer holds nothing but overlays: no shapes, tables or average. A raised needsExistingChart
// can therefore only come from the overlays themselves.
NativeCompanyChartData readOverlays(const QJsonArray &overlays)
{
    return NativeCompanyChartData::read(QJsonObject{{QStringLiteral("overlays"), overlays}}, barsAt({100, 110}));
}

QJsonObject orderShape(double from, double bottom, double top, double buy)
{
    return QJsonObject{{QStringLiteral("group"), QStringLiteral("orders")}, {QStringLiteral("kind"), QStringLiteral("box")},
                       {QStringLiteral("from"), from}, {QStringLiteral("bottom"), bottom},
                       {QStringLiteral("top"), top}, {QStringLiteral("buy"), buy}};
}

// Corners at 100/2 and 160/1.5 describe the same zone as orderShape(100, 1.5, 2, ...). The end at
// 160 lies past the last bar used with it, so a joined block must stop at the newest bar instead.
QJsonObject zoneRectangle(const QString &key)
{
    return with(entry(key, QStringLiteral("rectangle")), QStringLiteral("points"),
                QJsonArray{QJsonObject{{QStringLiteral("time"), 100}, {QStringLiteral("price"), 2}},
                           QJsonObject{{QStringLiteral("time"), 160}, {QStringLiteral("price"), 1.5}}});
}

} // namespace

// The slots keep no state in the object, so each one can run alone or in another order.
class NativeCompanyChartDataTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Reads the recorded answer from end to end, covering the sections together where the later
    // tests take them one by one.
    void aChartAnswerBecomesOneRecord()
    {
        const QJsonObject answer = fixture();
        const NativeCompanyChartData data = NativeCompanyChartData::read(answer, barsOf(answer));
        QVERIFY(!data.needsExistingChart());
        // The sideway entry goes silently; the joined zone takes its label and middle line along.
        QCOMPARE(keys(data), (QStringList{"levels:pdh", "levels:pdhlabel", "sessions:asia", "toolkit:close", "signal:long"}));
        // The block's last argument is the buy share as a fraction, not as the percentage the
        // shapes carry.
        QCOMPARE(data.orderBlocks(), (QList<NativeOrderBlock>{NativeOrderBlock(100, 130, 1.5, 2, 0.4)}));
        // A bar without an average keeps its place as nullopt. Leaving it out would shift the
        // later values onto the wrong bars.
        QCOMPARE(data.emaValues(), (QList<std::optional<double>>{1.62, std::nullopt, 1.74, 1.76}));
        QCOMPARE(data.panes().size(), 1);
        QCOMPARE(data.panes()[0].plots.size(), 3);
        QCOMPARE(data.panes()[0].fills.size(), 1);
        QCOMPARE(data.barColors().value(2), QColor(0xff, 0x83, 0x98));
        QCOMPARE(data.tables().size(), 1);

        // Normalised entries keep only their own keys.
        const QJsonObject arrow = data.overlays().last();
        // Compared as a set, since only the presence of the keys matters here and not their order.
        const QStringList arrowKeys = arrow.keys();
        QCOMPARE(QSet<QString>(arrowKeys.cbegin(), arrowKeys.cend()),
                 (QSet<QString>{"key", "type", "points", "text", "icon", "properties"}));
        QCOMPARE(arrow.value(u"icon").toInteger(), 61656);
        QCOMPARE(arrow.value(u"points").toArray(), (QJsonArray{QJsonObject{{"time", 120}, {"price", 1.78}}}));
        const QJsonObject level = data.overlays().first();
        // An overlay that came without a text has no such key at all, rather than an empty string.
        QVERIFY(!level.contains(u"text"));
        QCOMPARE(level.value(u"properties").toObject().value(u"linestyle").toInt(), 2);
    }

    // The overlays key gates more than the overlays: without it the order blocks, average values
    // and tables of the same answer are not read either, although the fixture holds them. Its
    // absence is normal and does not raise the flag.
    void withoutOverlaysOnlyPanesAndBarColoursAreRead()
    {
        QJsonObject answer = fixture();
        const QList<Bar> bars = barsOf(answer);
        answer.remove(QStringLiteral("overlays"));
        const NativeCompanyChartData data = NativeCompanyChartData::read(answer, bars);
        QVERIFY(!data.needsExistingChart());
        QVERIFY(data.overlays().isEmpty());
        QVERIFY(data.orderBlocks().isEmpty());
        QVERIFY(data.emaValues().isEmpty());
        QVERIFY(data.tables().isEmpty());
        QCOMPARE(data.panes().size(), 1);
        QCOMPARE(data.barColors().size(), 1);
    }

    // The limit is 4000 overlays. Keys are numbered so that the large lists do not fail for
    // repeated keys instead of for their length.
    void overlaysThatAreNoListOrTooManyCannotBeShown_data()
    {
        QTest::addColumn<QJsonValue>("overlays");
        QTest::addColumn<bool>("flag");
        QJsonArray many;
        for (int i = 0; i < 4001; ++i)
            many.append(entry(QStringLiteral("toolkit:") + QString::number(i)));
        QTest::newRow("an object") << QJsonValue(entry("toolkit:a")) << true;
        QTest::newRow("4001 entries") << QJsonValue(many) << true;
        // Taking one entry off the refused list leaves exactly the limit, so the two rows differ
        // by a single overlay.
        many.removeLast();
        QTest::newRow("4000 entries") << QJsonValue(many) << false;
        // A JSON null counts as no overlays, not as a broken value.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    }
    void overlaysThatAreNoListOrTooManyCannotBeShown()
    {
        QFETCH(QJsonValue, overlays);
        QFETCH(bool, flag);
        QJsonObject answer = fixture();
        const QList<Bar> bars = barsOf(answer);
        answer.insert(QStringLiteral("overlays"), overlays);
        const NativeCompanyChartData data = NativeCompanyChartData::read(answer, bars);
        QCOMPARE(data.needsExistingChart(), flag);
        // Only the row with 4000 entries expects overlays. The object and the 4001 entries are
        // refused whole, not cut to the limit, and null has none to give.
        QCOMPARE(data.overlays().size(), overlays.isArray() && !flag ? 4000 : 0);
        // Panes are read apart from the overlays and survive even when those are refused.
        QCOMPARE(data.panes().size(), 1);
        if (flag)
            QVERIFY(data.emaValues().isEmpty() && data.tables().isEmpty() && data.orderBlocks().isEmpty());
    }

    // Each row gives the overlays, the keys expected to stay and whether the loss must be
    // reported. Several rows add a good neighbour to show that one bad entry does not take the
    // rest with it.
    void entriesBreakingARuleAreDropped_data()
    {
        QTest::addColumn<QJsonArray>("overlays");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<bool>("flag");
        QTest::newRow("a sideway entry goes silently")
            << QJsonArray{entry("sideway:box", "circle"), entry("a")} << QStringList{"a"} << false;
        QTest::newRow("an unknown type") << QJsonArray{entry("a", "circle")} << QStringList() << true;
        QTest::newRow("an entry that is no map") << QJsonArray{7, entry("a")} << QStringList{"a"} << true;
        // A polyline is a valid type, so the second entry falls for its repeated key alone, and
        // the first one wins.
        QTest::newRow("a second entry of one key")
            << QJsonArray{entry("a"), entry("a", "polyline")} << QStringList{"a"} << true;
        // A key is taken only by an entry that is kept: the refused circle leaves "a" free for the
        // entry after it.
        QTest::newRow("a key only a dropped entry had")
            << QJsonArray{entry("a", "circle"), entry("a")} << QStringList{"a"} << true;
        QTest::newRow("a key of 301 characters") << QJsonArray{entry(QString(301, u'k'))} << QStringList() << true;
        QTest::newRow("no key") << QJsonArray{with(entry("a"), "key", 5)} << QStringList() << true;
        QTest::newRow("2049 points") << QJsonArray{entry("a", "polyline", 2049), entry("b")} << QStringList{"b"} << true;
        QTest::newRow("2048 points") << QJsonArray{entry("a", "polyline", 2048)} << QStringList{"a"} << false;
        QTest::newRow("no points") << QJsonArray{entry("a", "text", 0)} << QStringList() << true;
        // Numbers must be JSON numbers. The text "100" is not converted, and one bad point drops
        // the whole entry.
        QTest::newRow("a point with a text time")
            << QJsonArray{with(entry("a"), "points", QJsonArray{QJsonObject{{"time", "100"}, {"price", 1}}})}
            << QStringList() << true;
        QTest::newRow("a text given as a number") << QJsonArray{with(entry("a", "text", 1), "text", 5)} << QStringList()
                                                 << true;
        QTest::newRow("a text of 2000 characters")
            << QJsonArray{with(entry("a", "text", 1), "text", QString(2000, u't'))} << QStringList{"a"} << false;
        QTest::newRow("a text of 2001 characters")
            << QJsonArray{with(entry("a", "text", 1), "text", QString(2001, u't'))} << QStringList() << true;
        QTest::newRow("icon 61656") << QJsonArray{with(entry("a", "icon", 1), "icon", 61656)} << QStringList{"a"} << false;
        QTest::newRow("icon 61657") << QJsonArray{with(entry("a", "icon", 1), "icon", 61657)} << QStringList() << true;
        // The icon limit applies to entries of type icon; the same number on an arrow does no
        // harm.
        QTest::newRow("an arrow keeps any icon")
            << QJsonArray{with(entry("a", "arrow_up", 1), "icon", 61657)} << QStringList{"a"} << false;
        QJsonArray crowded;
        for (int i = 0; i < 16; ++i)
            crowded.append(entry(QString::number(i), "polyline", 2000));
        crowded.append(entry("past", "text", 1));
        QStringList first;
        for (int i = 0; i < 16; ++i)
            first.append(QString::number(i));
        // 16 × 2000 = 32000 points fit; the total only grows, so the next entry drops.
        QTest::newRow("past 32000 points in all") << crowded << first << true;
        // Entry 3 is now too long and drops, but its 2049 points stay in the total. After entry 14
        // the total is 14 × 2000 + 2049 = 30049, so entry 15 would reach 32049 and drops too. If
        // refused points did not count, entry 15 would still fit.
        crowded.replace(3, entry("3", "polyline", 2049));
        // Removes "15" first and then "3", leaving 0 to 14 without 3.
        first.removeLast();
        first.removeAt(3);
        QTest::newRow("a dropped entry still counts")
            << crowded << first << true;
    }
    void entriesBreakingARuleAreDropped()
    {
        QFETCH(QJsonArray, overlays);
        QFETCH(QStringList, kept);
        QFETCH(bool, flag);
        const NativeCompanyChartData data = readOverlays(overlays);
        QCOMPARE(keys(data), kept);
        QCOMPARE(data.needsExistingChart(), flag);
    }

    // Bad properties never cost the overlay itself. Numbers are pulled into range (line width 20
    // becomes 8, font size 4 becomes 8), and a value of the wrong type falls back or disappears:
    // the text "true" is not a boolean, and the number 5 is not a colour. Colour texts may have
    // 100 characters but not 101, and unknown names are left out.
    void propertiesAreClampedAndDefaulted()
    {
        QJsonObject properties{{"linewidth", 20},  {"fontsize", 4},          {"linestyle", 1},
                               {"bold", "true"},   {"background", true},     {"countdownAt", 1.8e9},
                               {"color", QString(101, u'c')}, {"linecolor", QString(100, u'c')},
                               {"arrowColor", 5},  {"extra", 1}};
        const NativeCompanyChartData data = readOverlays({with(entry("a"), "properties", properties), entry("b")});
        const QJsonObject a = data.overlays()[0].value(u"properties").toObject();
        QCOMPARE(a, (QJsonObject{{"linewidth", 8},    {"fontsize", 8},    {"transparency", 87},
                                 {"linestyle", 0},    {"bold", false},    {"background", true},
                                 {"countdownAt", 1.8e9}, {"linecolor", QString(100, u'c')}}));
        // An entry without properties shows the plain defaults.
        const QJsonObject b = data.overlays()[1].value(u"properties").toObject();
        QCOMPARE(b, (QJsonObject{{"linewidth", 1}, {"fontsize", 10}, {"transparency", 87},
                                 {"linestyle", 0}, {"bold", false},  {"background", false}}));
    }

    // The block column tells whether rectangle and share become one order block; flag tells
    // whether the reader must report a problem. Only two different shares for one zone are
    // reported, while a share that fits no rectangle or is out of range leaves the overlays as
    // they were.
    void orderZonesJoinTheirShareAndTheirRectangle_data()
    {
        QTest::addColumn<QJsonArray>("shapes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("block");
        QTest::addColumn<bool>("flag");
        QTest::newRow("one share") << QJsonArray{orderShape(100, 1.5, 2, 40)} << QStringLiteral("orders:z") << true << false;
        // Repeating an equal share is no conflict, unlike the next row, where 40 and 60 contradict
        // each other.
        QTest::newRow("the same share twice") << QJsonArray{orderShape(100, 1.5, 2, 40), orderShape(100, 1.5, 2, 40)}
                                              << QStringLiteral("orders:z") << true << false;
        QTest::newRow("two shares of one zone") << QJsonArray{orderShape(100, 1.5, 2, 40), orderShape(100, 1.5, 2, 60)}
                                                << QStringLiteral("orders:z") << false << true;
        QTest::newRow("another zone") << QJsonArray{orderShape(100, 1.5, 2.5, 40)} << QStringLiteral("orders:z") << false
                                      << false;
        QTest::newRow("a share above 100") << QJsonArray{orderShape(100, 1.5, 2, 101)} << QStringLiteral("orders:z")
                                           << false << false;
        // With this key the rectangle's name ends in "buy", which marks it as one part of a zone,
        // so it cannot start a zone itself even though its share fits.
        QTest::newRow("a buy rectangle is never a zone")
            << QJsonArray{orderShape(100, 1.5, 2, 40)} << QStringLiteral("orders:zbuy") << false << false;
        QTest::newRow("other groups give no share")
            << QJsonArray{with(orderShape(100, 1.5, 2, 40), "group", "strategy")} << QStringLiteral("orders:z") << false
            << false;
    }
    void orderZonesJoinTheirShareAndTheirRectangle()
    {
        QFETCH(QJsonArray, shapes);
        QFETCH(QString, key);
        QFETCH(bool, block);
        QFETCH(bool, flag);
        // The rectangle comes with four companions named by suffix. A joined zone takes these five
        // along and leaves only "orders:other"; without a join all six stay ordinary overlays.
        const QJsonArray overlays{zoneRectangle(key), entry(key + "buy"), entry(key + "sell"), entry(key + "mid"),
                                  entry(key + "label", "text", 1), entry("orders:other")};
        const NativeCompanyChartData data = NativeCompanyChartData::read(
            QJsonObject{{"overlays", overlays}, {"shapes", shapes}}, barsAt({100, 110, 120, 130}));
        QCOMPARE(data.needsExistingChart(), flag);
        if (block) {
            // The end is 130, the newest bar, not the rectangle's own 160.
            QCOMPARE(data.orderBlocks(), (QList<NativeOrderBlock>{NativeOrderBlock(100, 130, 1.5, 2, 0.4)}));
            QCOMPARE(keys(data), QStringList{"orders:other"});
        } else {
            QVERIFY(data.orderBlocks().isEmpty());
            QCOMPARE(keys(data).size(), 6);
        }
    }

    // A zone's end depends on the newest bar, so without bars there is no block. When none can be
    // made, the rectangle must remain as an ordinary overlay and not vanish.
    void orderZonesNeedBarsAndAnEndAfterTheirStart()
    {
        const QJsonObject answer{{"overlays", QJsonArray{zoneRectangle("orders:z")}},
                                 {"shapes", QJsonArray{orderShape(100, 1.5, 2, 40)}}};
        QVERIFY(NativeCompanyChartData::read(answer, {}).orderBlocks().isEmpty());
        // The zone would end at the newest bar, which is its start.
        const NativeCompanyChartData early = NativeCompanyChartData::read(answer, barsAt({90, 100}));
        QVERIFY(early.orderBlocks().isEmpty());
        QCOMPARE(keys(early), QStringList{"orders:z"});
    }

    // With three bars, the series must hold three entries, each a number or null. One wrong entry
    // or a wrong length discards the whole series, since values are matched to bars by position.
    // The series is judged only when nativeShowEma is the boolean true.
    void theAverageIsTakenWholeOrNotAtAll_data()
    {
        QTest::addColumn<QJsonValue>("show");
        QTest::addColumn<QJsonValue>("series");
        QTest::addColumn<int>("values");
        QTest::addColumn<bool>("flag");
        QTest::newRow("one value per bar") << QJsonValue(true) << QJsonValue(QJsonArray{1, QJsonValue::Null, 3}) << 3 << false;
        QTest::newRow("one short") << QJsonValue(true) << QJsonValue(QJsonArray{1, 2}) << 0 << true;
        QTest::newRow("a text value") << QJsonValue(true) << QJsonValue(QJsonArray{1, "2", 3}) << 0 << true;
        QTest::newRow("missing") << QJsonValue(true) << QJsonValue() << 0 << true;
        QTest::newRow("not shown, broken") << QJsonValue(false) << QJsonValue(QJsonArray{1}) << 0 << false;
        QTest::newRow("shown only by true itself") << QJsonValue("true") << QJsonValue(QJsonArray{1}) << 0 << false;
    }
    void theAverageIsTakenWholeOrNotAtAll()
    {
        QFETCH(QJsonValue, show);
        QFETCH(QJsonValue, series);
        QFETCH(int, values);
        QFETCH(bool, flag);
        QJsonObject answer{{"overlays", QJsonArray()}, {"nativeShowEma", show}};
        // The row "missing" carries a default QJsonValue, which is null, and stands for an answer
        // without the key.
        if (!series.isNull())
            answer.insert("e200", series);
        const NativeCompanyChartData data = NativeCompanyChartData::read(answer, barsAt({100, 110, 120}));
        QCOMPARE(data.emaValues().size(), values);
        QCOMPARE(data.needsExistingChart(), flag);
    }

    // Ten tables carry the wanted id and one does not; eight are kept, so both the filter and the
    // limit show. Long content is cut rather than refused: 22 rows become 20, labels stop at 300
    // characters and titles at 200. None of this raises the flag.
    void onlySidewayRangeTablesAreKept()
    {
        QJsonArray rows;
        for (int i = 0; i < 22; ++i)
            rows.append(QJsonObject{{"label", QString(301, u'l')}, {"value", i}});
        QJsonArray tables{QJsonObject{{"id", "sideway-range"}, {"color", "#12345678"}, {"rows", rows}, {"fontSize", 30}},
                          QJsonObject{{"id", "toolkit-levels"}, {"title", "Levels"}}};
        for (int i = 0; i < 9; ++i)
            tables.append(QJsonObject{{"id", "sideway-range"}, {"title", QString(201, u't')}, {"plain", "true"}});
        const NativeCompanyChartData data =
            NativeCompanyChartData::read(QJsonObject{{"overlays", QJsonArray()}, {"companyTables", tables}}, barsAt({100}));
        QCOMPARE(data.tables().size(), 8);
        const QJsonObject first = data.tables()[0];
        // A table without a title gets a dash, so the title is never missing.
        QCOMPARE(first.value(u"title").toString(), QStringLiteral("\u2014"));
        QVERIFY(!first.contains(u"color"));
        QCOMPARE(first.value(u"position").toString(), QStringLiteral("top_right"));
        QCOMPARE(first.value(u"fontSize").toDouble(), 16.0);
        const QJsonArray kept = first.value(u"rows").toArray();
        QCOMPARE(kept.size(), 20);
        // The number 0 comes back as the text "0": cell values are stored as text.
        QCOMPARE(kept[0].toObject(), (QJsonObject{{"label", QString(300, u'l')}, {"value", "0"}}));
        QCOMPARE(data.tables()[1].value(u"title").toString().size(), 200);
        QCOMPARE(data.tables()[1].value(u"plain").toBool(), false);
        QVERIFY(!data.needsExistingChart());
    }

    // What the demo run's chart answers carry reads whole: its zone, pane, colours and table.
    void theDemoChartAnswerReadsWhole()
    {
        // Sixty bars, 300 apart, so that times[59] is the newest bar and the zone below may run
        // right up to it.
        QList<double> times;
        for (int i = 0; i < 60; ++i)
            times.append(1.7e9 + 300 * i);
        QJsonObject answer = dez::testing::chartDocument(times, 2000);
        answer.insert("overlays", QJsonArray{with(zoneRectangle("orders:demo"), "points",
                                                  QJsonArray{QJsonObject{{"time", times[20]}, {"price", 2001.25}},
                                                             QJsonObject{{"time", times[59]}, {"price", 1999.5}}})});
        dez::testing::addCompanyChartData(answer);
        const NativeCompanyChartData data = NativeCompanyChartData::read(answer, barsOf(answer));
        QVERIFY(!data.needsExistingChart());
        // Here the rectangle ends on the newest bar, so the block keeps the rectangle's own end.
        // The share of 0.62 is not set in this test; it comes from the answer the route helpers
        // build.
        QCOMPARE(data.orderBlocks(), (QList<NativeOrderBlock>{NativeOrderBlock(times[20], times[59], 1999.5, 2001.25, 0.62)}));
        QCOMPARE(data.panes().size(), 1);
        QCOMPARE(data.panes()[0].plots.size(), 3);
        QCOMPARE(data.panes()[0].fills.size(), 1);
        QVERIFY(!data.barColors().isEmpty());
        QCOMPARE(data.tables().size(), 1);
        // Looks at the answer and not at the record: the single pane above must stem from a single
        // panel.
        QCOMPARE(objects(answer.value(u"customPanels")).size(), 1);
    }
};

// A class with Q_OBJECT that is declared in a source file needs the .moc include below, or its
// meta-object code is not linked.
DEZ_TEST_GUILESS_MAIN(NativeCompanyChartDataTest)
#include "native_company_chart_data_test.moc"
