/*
 * Feeds JSON values to the readers of colours, panes and bar colours and checks what comes out,
 * and what is left out, against small lists of bars. The helpers start from a pane that meets the
 * rules, and most cases change one thing in it, so a dropped pane points to one cause. Two larger
 * cases, for row columns and for bands and fills, and one list of bar colours come from a JSON
 * file. Panes and bar colours are matched to bars by time and then checked by bar index, so the
 * bar times used here and the row times have to agree.
 */
#include "kelvaro_workspace/core/native_chart/company/native_company_pane.h"

#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>

using namespace dez;

namespace {

// One named case of testdata/pane_cases.json.
QJsonValue case_(QStringView name)
{
    // The base folder comes from the environment, so the data is read from the source tree
    // whatever directory the test runs in.
    QFile file(QDir(qEnvironmentVariable("DEZ_SOURCE_DIR"))
                   .filePath(QStringLiteral("kelvaro_workspace/core/native_chart/company/testdata/pane_cases.json")));
    // qFatal ends the whole run, since the cases built on this file could prove nothing without
    // it.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("pane_cases.json is missing");
    // A name that is not in the file, or text that is not JSON, gives an Undefined value rather
    // than an error here; the size checks in the tests then fail.
    return QJsonDocument::fromJson(file.readAll()).object().value(name);
}

// Bars that differ in time alone; the other numbers are fillers, because these tests look at which
// bar a row meets.
QList<Bar> barsAt(const QList<double> &times)
{
    QList<Bar> bars;
    for (const double t : times)
        bars.append(Bar{t, 1, 1, 1, 1, 0});
    return bars;
}

// Steps of 100 make the bar at index i stand at (i + 1) * 100, so time 200 is index 1.
const QList<Bar> kBars = barsAt({100, 200, 300, 400});

// A valid pane with the given id, one line plot and rows for every bar.
QJsonObject pane(const QString &id)
{
    // Each row holds one value, time / 100, which gives 1, 2, 3, 4 over kBars and fills the single
    // plot column.
    QJsonArray rows;
    for (const Bar &bar : kBars)
        rows.append(QJsonObject{{QStringLiteral("time"), bar.time}, {QStringLiteral("values"), QJsonArray{bar.time / 100}}});
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), id},
                       {QStringLiteral("plots"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("p")},
                                                                        {QStringLiteral("color"), QStringLiteral("#112233")}}}},
                       {QStringLiteral("rows"), rows}};
}

// Keeps the order of the panes, so comparing the result checks order as well as membership.
QStringList ids(const QList<NativeCompanyPane> &panes)
{
    QStringList out;
    for (const NativeCompanyPane &p : panes)
        out.append(p.id);
    return out;
}

// Works on its own copy of the map, so a base pane can be edited several times. Undefined stands
// for "key absent" and removes it; a null value is stored as null, which some rows treat
// differently.
QJsonObject edited(QJsonObject map, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        map.remove(key);
    else
        map.insert(key, value);
    return map;
}

// The rows keep their single value, so a pane of many plots has fewer values than columns; the row
// with 24 plots expects that to be accepted.
QJsonObject withPlots(const QString &id, const QJsonArray &plots)
{
    return edited(pane(id), QStringLiteral("plots"), plots);
}

// Undefined leaves a key out. An argument written as {} is a null QJsonValue instead, so plot("p",
// {}, palette) does write a style, with the value null, and relies on null being accepted.
QJsonObject plot(const QString &id, const QJsonValue &style = QJsonValue::Undefined,
                 const QJsonValue &colors = QJsonValue::Undefined)
{
    QJsonObject p{{QStringLiteral("id"), id}, {QStringLiteral("color"), QStringLiteral("#112233")}};
    if (!style.isUndefined())
        p.insert(QStringLiteral("style"), style);
    if (!colors.isUndefined())
        p.insert(QStringLiteral("colors"), colors);
    return p;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the ending then runs once per row, so the two names must be changed
// together.
class NativeCompanyPaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colourTextsAreSixOrEightDigitsWithAlphaLast_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QColor>("colour");
        // The last pair, 80 in hex, is alpha 128. QColor's own eight-digit form puts alpha first
        // and would read this text as red 255, blue 128 and alpha 0.
        QTest::newRow("alpha last") << QJsonValue(QStringLiteral("#00FF0080")) << true << QColor(0, 255, 0, 128);
        QTest::newRow("lower case, opaque") << QJsonValue(QStringLiteral("#00ff00")) << true << QColor(0, 255, 0, 255);
        QTest::newRow("no hash") << QJsonValue(QStringLiteral("00FF00")) << false << QColor();
        // QColor itself accepts three digits, so this row fails if the text is simply handed to
        // it.
        QTest::newRow("short form") << QJsonValue(QStringLiteral("#0F0")) << false << QColor();
        QTest::newRow("blank around") << QJsonValue(QStringLiteral(" #00ff00")) << false << QColor();
        QTest::newRow("a number") << QJsonValue(65280) << false << QColor();
    }
    void colourTextsAreSixOrEightDigitsWithAlphaLast()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, valid);
        QFETCH(QColor, colour);
        const auto read = nativeCompanyColor(value);
        // A mismatch leaves the slot at once, so read is dereferenced only when it holds a value.
        // The channels are then compared as one rgba number.
        QCOMPARE(read.has_value(), valid);
        if (valid)
            QCOMPARE(read->rgba(), colour.rgba());
    }

    // The panes column is the JSON given to the reader, kept the ids expected back in order. The
    // reader reports no error: a refused pane is simply missing.
    void panesBreakingARuleAreLeftOut_data()
    {
        QTest::addColumn<QJsonValue>("panes");
        QTest::addColumn<QStringList>("kept");
        const QString longId(101, u'x');
        QTest::newRow("not a list") << QJsonValue(pane(QStringLiteral("a"))) << QStringList();
        QTest::newRow("only the first four of five")
            << QJsonValue(QJsonArray{pane("a"), pane("b"), pane("c"), pane("d"), pane("e")})
            << QStringList{"a", "b", "c", "d"};
        // Places are counted before the panes are checked. Here a, b, c and d take the four
        // places, b is then dropped for its missing rows, and e stays out although only three
        // remain.
        QTest::newRow("a dropped second is not replaced by the fifth")
            << QJsonValue(QJsonArray{pane("a"), edited(pane("b"), "rows", QJsonValue::Undefined), pane("c"), pane("d"),
                                     pane("e")})
            << QStringList{"a", "c", "d"};
        // The number and the text take no place, so the first four maps are a to d and e is the
        // fifth.
        QTest::newRow("entries that are no maps do not count")
            << QJsonValue(QJsonArray{1, pane("a"), QStringLiteral("x"), pane("b"), pane("c"), pane("d"), pane("e")})
            << QStringList{"a", "b", "c", "d"};
        // Both entries are identical, so this row shows that one remains but not which of the two.
        QTest::newRow("a repeated id") << QJsonValue(QJsonArray{pane("a"), pane("a")}) << QStringList{"a"};
        QTest::newRow("an id of 101 characters") << QJsonValue(QJsonArray{pane(longId)}) << QStringList();
        QTest::newRow("missing name") << QJsonValue(QJsonArray{edited(pane("a"), "name", QJsonValue::Undefined)})
                                      << QStringList();
        // The key has to be there, as the row before shows, but its text may be empty.
        QTest::newRow("empty name") << QJsonValue(QJsonArray{edited(pane("a"), "name", QString())}) << QStringList{"a"};
        QTest::newRow("rows missing") << QJsonValue(QJsonArray{edited(pane("a"), "rows", QJsonValue::Undefined)})
                                      << QStringList();
        // An empty list is valid where a missing one is not: the pane exists and has no values
        // yet.
        QTest::newRow("rows empty") << QJsonValue(QJsonArray{edited(pane("a"), "rows", QJsonArray())}) << QStringList{"a"};
        // The ids run from "0" to "24", all different, so the rule on repeated plot ids cannot be
        // what drops the pane.
        QJsonArray many;
        for (int i = 0; i < 25; ++i)
            many.append(plot(QString::number(i)));
        QTest::newRow("25 plots") << QJsonValue(QJsonArray{withPlots("a", many)}) << QStringList();
        // Taking one plot away and expecting the pane back pins the limit from both sides.
        many.removeLast();
        QTest::newRow("24 plots") << QJsonValue(QJsonArray{withPlots("a", many)}) << QStringList{"a"};
        QTest::newRow("no plots") << QJsonValue(QJsonArray{withPlots("a", {})}) << QStringList();
        // Plot p is good, yet it does not save the pane: one bad plot drops the whole pane, not
        // just itself.
        QTest::newRow("an unknown style drops the pane")
            << QJsonValue(QJsonArray{withPlots("a", {plot("p"), plot("q", QStringLiteral("bars"))})}) << QStringList();
        QTest::newRow("a null style is a line")
            << QJsonValue(QJsonArray{withPlots("a", {plot("p", QJsonValue::Null)})}) << QStringList{"a"};
        // QColor knows the name "red", so this also shows that palette entries follow the hash
        // form and not QColor's names.
        QTest::newRow("a palette entry that is no colour")
            << QJsonValue(QJsonArray{withPlots("a", {plot("p", {}, QJsonArray{"#112233", "red"})})}) << QStringList();
        // Unlike a bad entry inside a list, a palette of the wrong type is ignored and the pane
        // stays.
        QTest::newRow("a palette that is no list is no palette")
            << QJsonValue(QJsonArray{withPlots("a", {plot("p", {}, QStringLiteral("red"))})}) << QStringList{"a"};
        QTest::newRow("two plots of one id") << QJsonValue(QJsonArray{withPlots("a", {plot("p"), plot("p")})})
                                             << QStringList();
        QTest::newRow("a plot without colour")
            << QJsonValue(QJsonArray{withPlots("a", {edited(plot("p"), "color", QJsonValue::Undefined)})}) << QStringList();
    }
    void panesBreakingARuleAreLeftOut()
    {
        QFETCH(QJsonValue, panes);
        QFETCH(QStringList, kept);
        QCOMPARE(ids(NativeCompanyPane::read(panes, kBars, QStringLiteral("M5"))), kept);
    }

    void withoutBarsThereAreNoPanesAndNoBarColours()
    {
        QVERIFY(NativeCompanyPane::read(QJsonArray{pane("a")}, {}, QStringLiteral("M5")).isEmpty());
        const QJsonArray colours{QJsonObject{{QStringLiteral("time"), 100}, {QStringLiteral("color"), QStringLiteral("#112233")}}};
        QVERIFY(readNativeCompanyBarColors(colours, {}, QStringLiteral("M5")).isEmpty());
        QVERIFY(readNativeCompanyBarColors(QJsonArray(), kBars, QStringLiteral("M5")).isEmpty());
        // colours.first() is the bare entry without its list. Its time and colour are good, so the
        // empty result comes from the shape alone.
        QVERIFY(readNativeCompanyBarColors(colours.first(), kBars, QStringLiteral("M5")).isEmpty());
    }

    // Plots A (no palette), B (palette of three) and C: a row is [A, B, B's index, C].
    void rowsFillValuesAndPaletteIndexesByColumn()
    {
        const QJsonValue panes = case_(u"columns");
        const QList<NativeCompanyPane> read = NativeCompanyPane::read(QJsonArray{panes}, kBars, QStringLiteral("M5"));
        // Checked before the indexing below, which would otherwise reach into an empty list.
        QCOMPARE(read.size(), 1);
        // References into read, which is const and outlives them, so they stay valid to the end of
        // the slot.
        const NativeCompanyPlot &a = read[0].plots[0];
        const NativeCompanyPlot &b = read[0].plots[1];
        const NativeCompanyPlot &c = read[0].plots[2];
        QCOMPARE(a.values, (QList<double>{1, 2, 3, 5}));
        // A plot without a palette takes one column and stores no indexes. B takes two, its value
        // and its index, which is why C is read from the fourth column.
        QVERIFY(a.colorIndexes.isEmpty());
        QCOMPARE(c.style, NativeCompanyPlotStyle::area);
        QCOMPARE(c.values, (QList<double>{100, 200, 300, 500}));
        // The short row at 300 is skipped whole; the later full one leaves B without a value, so
        // its index beside the missing value is ignored too.
        QCOMPARE(b.values[0], 10.0);
        QCOMPARE(b.values[1], 20.0);
        // A missing value is held as NaN, which is unequal to itself, hence isnan.
        QVERIFY(std::isnan(b.values[2]));
        QCOMPARE(b.values[3], 50.0);
        // One entry per bar, -1 where the base colour applies: index 1 at the first bar, 2.5
        // refused at the second, nothing at the third because the value is missing, index 0 at the
        // fourth.
        QCOMPARE(b.colorIndexes, (QList<qint16>{1, -1, -1, 0}));
        QCOMPARE(b.colorAt(0), QColor(0, 255, 0));
        QCOMPARE(b.colorAt(1), QColor(0, 0, 2)); // 2.5 is no palette index
        QCOMPARE(b.colorAt(3), QColor(255, 0, 0));
        // There are four bars, so 9 lies past the end; the base colour is expected rather than a
        // read out of range.
        QCOMPARE(b.colorAt(9), QColor(0, 0, 2));
    }

    void paletteIndexesOutsideThePaletteKeepTheBaseColour_data()
    {
        QTest::addColumn<double>("index");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("first") << 0.0 << QColor(255, 0, 0);
        QTest::newRow("last") << 1.0 << QColor(0, 255, 0);
        // Two colours give the indexes 0 and 1, so 2 is the first one past the end.
        QTest::newRow("the palette length") << 2.0 << QColor(0, 0, 2);
        QTest::newRow("negative") << -1.0 << QColor(0, 0, 2);
        // Rounding or cutting off would give red or green; the base colour shows that neither is
        // done.
        QTest::newRow("a fraction") << 0.5 << QColor(0, 0, 2);
    }
    void paletteIndexesOutsideThePaletteKeepTheBaseColour()
    {
        QFETCH(double, index);
        QFETCH(QColor, colour);
        QJsonObject p = pane("x");
        // The base #000002 differs from both palette colours, so falling back to it cannot be
        // mistaken for a palette hit.
        p.insert(QStringLiteral("plots"), QJsonArray{edited(plot("p", {}, QJsonArray{"#ff0000", "#00ff00"}), "color",
                                                            QStringLiteral("#000002"))});
        // One row at time 200, which is bar 1 of kBars, with the value 7 and then the palette
        // index.
        p.insert(QStringLiteral("rows"), QJsonArray{QJsonObject{{QStringLiteral("time"), 200},
                                                                {QStringLiteral("values"), QJsonArray{7, index}}}});
        const auto read = NativeCompanyPane::read(QJsonArray{p}, kBars, QStringLiteral("M5"));
        QCOMPARE(read.size(), 1);
        // The value is kept even when the index beside it is unusable.
        QCOMPARE(read[0].plots[0].values[1], 7.0);
        QCOMPARE(read[0].plots[0].colorAt(1), colour);
    }

    void dailyRowsMeetTheBarOfTheNearestUtcMidnight_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("bar");
        const double day = 1767225600; // 2026-01-01 00:00 UTC
        // 23:00 is one hour from the next midnight and 23 from its own, so the row goes to bar 1.
        QTest::newRow("D, 23:00 is the next day") << QStringLiteral("D") << day + 23 * 3600 << 1;
        // 11 hours back against 13 ahead: the row stays with bar 0.
        QTest::newRow("D, 11:00 is the same day") << QStringLiteral("D") << day + 11 * 3600 << 0;
        QTest::newRow("D, midnight itself") << QStringLiteral("D") << day + 86400 << 1;
        // The same time as in the first row, but outside the daily timeframe no bar stands at it;
        // -1 means that no bar is met.
        QTest::newRow("H1 needs the exact time") << QStringLiteral("H1") << day + 23 * 3600 << -1;
        QTest::newRow("H1, exact") << QStringLiteral("H1") << day + 86400 << 1;
    }
    void dailyRowsMeetTheBarOfTheNearestUtcMidnight()
    {
        QFETCH(QString, timeframe);
        QFETCH(double, time);
        QFETCH(int, bar);
        // Must equal the day in the data slot, or the rows and these bars no longer line up.
        const double day = 1767225600;
        const QList<Bar> bars = barsAt({day, day + 86400, day + 2 * 86400});
        QJsonObject p = pane("x");
        p.insert(QStringLiteral("rows"),
                 QJsonArray{QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("values"), QJsonArray{5}}}});
        const auto read = NativeCompanyPane::read(QJsonArray{p}, bars, timeframe);
        QCOMPARE(read.size(), 1);
        // Exactly the expected bar has a value. With bar -1 the right side is true for each i, so
        // all three must be NaN.
        for (int i = 0; i < bars.size(); ++i)
            QCOMPARE(std::isnan(read[0].plots[0].values[i]), i != bar);
        // The bar colours go through the same times and timeframe, to show that both readers match
        // bars alike.
        const auto colours = readNativeCompanyBarColors(
            QJsonArray{QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("color"), QStringLiteral("#010203")}}},
            bars, timeframe);
        QCOMPARE(colours.keys(), bar < 0 ? QList<int>() : QList<int>{bar});
    }

    void bandsAndFillsNeedTheirValuesPlotsAndColours()
    {
        const QJsonValue panes = case_(u"bandsAndFills");
        const auto read = NativeCompanyPane::read(QJsonArray{panes}, kBars, QStringLiteral("M5"));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].bands.size(), 2);
        QCOMPARE(read[0].bands[1].value, -1.0);
        QCOMPARE(read[0].bands[1].color, QColor(0, 255, 0, 128));
        QCOMPARE(read[0].fills.size(), 1);
        // from and to are positions in the pane's plot list. They are kept in the given direction,
        // here 1 to 0, and not sorted.
        QCOMPARE(read[0].fills[0].from, 1);
        QCOMPARE(read[0].fills[0].to, 0);
        QCOMPARE(read[0].fills[0].color, QColor(0, 0, 255));
    }

    void aLaterBarColourForTheSameBarWins()
    {
        const QJsonValue colours = case_(u"laterBarColours");
        const QHash<int, QColor> read = readNativeCompanyBarColors(colours, kBars, QStringLiteral("M5"));
        // One key means that the entries fell on one bar and the later replaced the earlier
        // instead of adding to it.
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.value(1), QColor(0, 255, 0));
    }

    void twoBarsOfOneTimeMeetTheLaterOne()
    {
        const QList<Bar> bars = barsAt({100, 200, 200});
        const auto read = readNativeCompanyBarColors(
            QJsonArray{QJsonObject{{QStringLiteral("time"), 200}, {QStringLiteral("color"), QStringLiteral("#010203")}}},
            bars, QStringLiteral("M5"));
        // Bars 1 and 2 share time 200. The colour goes to index 2 alone and is not spread over
        // both.
        QCOMPARE(read.keys(), QList<int>{2});
    }
};

// The .moc include that follows is needed because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code from there.
DEZ_TEST_GUILESS_MAIN(NativeCompanyPaneTest)
#include "native_company_pane_test.moc"
