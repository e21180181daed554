/*
 * Checks how volume drawings (fixed-range profile, anchored profile, anchored VWAP) are measured
 * from chart bars and turned into primitives. Small builders make bars, a drawing and a viewport
 * with plain coordinates, so expected pixels can be worked out by hand. The tests call the data
 * functions directly for numbers and messages, and projectNativeDrawing for the drawn result.
 * Slots ending in _data feed their rows to the slot of the same name, as Qt Test pairs them. The
 * cache tests lean on Qt's implicit sharing: two lists count as the same by their shared storage,
 * not by equal contents.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_test_viewport.h"
#include "kelvaro_workspace/core/native_chart/drawings/volume_projection.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {
Bar bar(double time, double open, double high, double low, double close, double volume)
{
    return Bar{time, open, high, low, close, volume};
}

// With all four prices equal, a price source of any formula gives the same number, so expected
// averages follow from price and volume alone.
Bar flat(double time, double price, double volume) { return bar(time, price, price, price, price, volume); }

// Ten rising bars a minute apart, each with volume 100.
QList<Bar> minuteBars()
{
    QList<Bar> out;
    // Times run from 0 to 540 and prices from a low of 99 to a high of 111, a span of 12; the
    // range and row-limit cases depend on these numbers.
    for (int i = 0; i < 10; ++i)
        out.append(bar(60.0 * i, 100 + i, 102 + i, 99 + i, 101 + i, 100));
    return out;
}

NativeDrawing volumeDrawing(const QString &tool, QList<NativeAnchor> anchors, NativeVolumeDrawingSettings::Settings settings = {},
                            bool extendRight = false)
{
    NativeDrawing::Fields fields;
    fields.volumeSettings = NativeVolumeDrawingSettings(settings);
    fields.extendRight = extendRight;
    // The id is the same for every drawing made here, so the cache tests get separate entries from
    // the anchor times, not from the id.
    return NativeDrawing(QStringLiteral("v1"), tool, std::move(anchors), fields);
}

// A plot 1000 × 500 where a time is its own x and prices rise upward from y = 500.
NativeDrawingViewport viewport(QList<Bar> bars)
{
    NativeDrawingViewport v;
    v.width = 1000;
    v.height = 500;
    // A bar at time 160 thus sits at x = 160 and a price of 105 at y = 395.
    v.x = [](double t) { return t; };
    v.y = [](double p) { return 500 - p; };
    v.bars = std::move(bars);
    return v;
}

} // namespace

class VolumeProjectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unavailableDataSaysWhy_data()
    {
        QTest::addColumn<QList<Bar>>("bars");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("rowLayoutTicks");
        QTest::addColumn<QString>("message");
        QList<Bar> unordered = minuteBars();
        // Bar 4 takes the time of bar 3 (180), because times have to rise strictly.
        unordered[4].time = unordered[3].time;
        QList<Bar> lowHigh = minuteBars();
        // Bar 2 closes at 103, so its high becomes 102, below its own close.
        lowHigh[2].high = lowHigh[2].close - 1;
        QList<Bar> silent = minuteBars();
        for (Bar &b : silent)
            b.volume = 0;
        QTest::newRow("no bars") << QList<Bar>() << "anchored_vwap" << 0.0 << 0.0 << 0 << "Volume unavailable · no chart bars";
        QTest::newRow("repeated time") << unordered << "anchored_vwap" << 0.0 << 0.0 << 0 << "Volume unavailable · invalid chart bars";
        QTest::newRow("high below close") << lowHigh << "anchored_volume_profile" << 0.0 << 0.0 << 0
                                          << "Volume unavailable · invalid chart bars";
        QTest::newRow("anchor before history") << minuteBars() << "anchored_vwap" << -60.0 << 0.0 << 0
                                               << "Load earlier history to calculate from anchor";
        // The last bar is at 540, so an end of 900, like the anchor at 600 in the next row, gets a
        // request to load history instead of a silently shortened range.
        QTest::newRow("range past the last bar") << minuteBars() << "fixed_range_volume_profile" << 60.0 << 900.0 << 0
                                                 << "Load history for the selected candle range";
        QTest::newRow("anchor past the last bar") << minuteBars() << "anchored_volume_profile" << 600.0 << 0.0 << 0
                                                  << "Load history for the selected candle range";
        // Bars stand at 60 and 120, so the range from 70 to 110 lies inside the history and still
        // holds no bar.
        QTest::newRow("range between bars") << minuteBars() << "fixed_range_volume_profile" << 70.0 << 110.0 << 0
                                            << "Volume unavailable for selected candles";
        // These bars are valid, but without any volume there is nothing to distribute, which reads
        // the same as an empty selection.
        QTest::newRow("only zero volume") << silent << "anchored_volume_profile" << 0.0 << 0.0 << 0
                                          << "Volume unavailable for selected candles";
        QTest::newRow("too many tick rows") << minuteBars() << "fixed_range_volume_profile" << 0.0 << 540.0 << 1
                                            << "Increase row increment · maximum 500 rows";
    }
    void unavailableDataSaysWhy()
    {
        QFETCH(QList<Bar>, bars);
        QFETCH(QString, tool);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, rowLayoutTicks);
        QFETCH(QString, message);
        NativeVolumeDrawingSettings::Settings settings;
        // The column works as a flag: nonzero switches to rows of a fixed price step, the other
        // cases keep the default layout.
        if (rowLayoutTicks) {
            settings.rowLayout = QStringLiteral("ticks");
            settings.priceIncrement = 0.01; // 12 of price in steps of 0.01: 1200 rows
        }
        // The anchored tools get the second anchor too, but measure from the first.
        const NativeDrawing d = volumeDrawing(tool, {{from, 100}, {to, 100}}, settings);
        QCOMPARE(nativeVolumeDrawingData(d, bars).message.value_or(QString()), message);
        // The message is the drawing's one primitive, at the foot of the plot.
        const auto out = projectNativeDrawing(d, viewport(bars));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].style.text, message);
        // The plot is 500 high, so the text stands 24 px above its lower edge.
        QCOMPARE(out[0].points.first().y(), 476.0);
        QCOMPARE(out[0].style.tone, std::optional<QString>(QStringLiteral("muted")));
    }

    void tooManyBarsAskForASmallerRange()
    {
        QList<Bar> bars;
        bars.reserve(120001);
        // The loop includes 120000 and so makes 120001 bars, one over the limit; removing the last
        // bar below leaves the largest count that is still measured.
        for (int i = 0; i <= 120000; ++i)
            bars.append(flat(i, 10, 1));
        QCOMPARE(*nativeVolumeDrawingData(volumeDrawing("anchored_vwap", {{0, 10}}), bars).message,
                 QStringLiteral("Select a smaller loaded history range"));
        bars.removeLast();
        QVERIFY(!nativeVolumeDrawingData(volumeDrawing("anchored_vwap", {{0, 10}}), bars).message);
    }

    void fixedRangeNeedsTwoAnchors()
    {
        // Caught by hand because the sentence is compared as well as the type; QFAIL turns a
        // missing exception into a failure.
        try {
            nativeVolumeDrawingData(volumeDrawing("fixed_range_volume_profile", {{0, 100}}), minuteBars());
            QFAIL("a one-anchor range was measured");
        } catch (const NativeChartArgumentError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Two range anchors required"));
        }
    }

    void rangeEndsFollowTheAnchorsOrTheLastBar()
    {
        // The later anchor comes first on purpose: start and end must come out in time order, not
        // in the order of the anchors.
        const auto range = nativeVolumeDrawingData(volumeDrawing("fixed_range_volume_profile", {{300, 1}, {120, 1}}), minuteBars());
        QCOMPARE(range.start, 120.0);
        QCOMPARE(range.end, 300.0);
        QCOMPARE(range.profile->start, 120);
        const auto extended =
            nativeVolumeDrawingData(volumeDrawing("fixed_range_volume_profile", {{300, 1}, {120, 1}}, {}, true), minuteBars());
        // Extending to the right moves the end from the later anchor, 300, to the last bar, 540;
        // the anchored profile below ends there without the flag.
        QCOMPARE(extended.end, 540.0);
        const auto anchored = nativeVolumeDrawingData(volumeDrawing("anchored_volume_profile", {{120, 1}}), minuteBars());
        QCOMPARE(anchored.end, 540.0);
        QVERIFY(anchored.vwap.isEmpty());
    }

    void vwapSources_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("price");
        // Worked from this bar: hl2 = (20 + 4) / 2 = 12, hlcc4 = (20 + 4 + 12 + 12) / 4 = 12,
        // ohlc4 = (8 + 20 + 4 + 12) / 4 = 11, hlc3 = (20 + 4 + 12) / 3 = 12. The test slot builds
        // the same bar again, so both must change together.
        const Bar b = bar(0, 8, 20, 4, 12, 7);
        QTest::newRow("open") << "open" << 8.0;
        QTest::newRow("volume") << "volume" << 7.0;
        QTest::newRow("hl2") << "hl2" << 12.0;
        QTest::newRow("hlcc4") << "hlcc4" << 12.0;
        QTest::newRow("ohlc4") << "ohlc4" << 11.0;
        QTest::newRow("hlc3") << "hlc3" << 12.0;
        QTest::newRow("unknown reads as hlc3") << "median" << 12.0;
    }
    void vwapSources()
    {
        QFETCH(QString, source);
        QFETCH(double, price);
        QCOMPARE(nativeVwapSource(bar(0, 8, 20, 4, 12, 7), source), price);
    }

    // 1 lot at 10 and 3 at 20: mean 17.5, weighted variance (56.25 + 18.75) / 4; a bar before the
    // first volume gives no point.
    void vwapIsTheVolumeWeightedMeanWithItsDeviation()
    {
        NativeVolumeDrawingSettings::Settings settings;
        settings.source = QStringLiteral("close");
        const QList<Bar> bars{flat(0, 50, 0), flat(60, 10, 1), flat(120, 20, 3)};
        const auto points = nativeAnchoredVwap(bars, NativeVolumeDrawingSettings(settings), 0);
        QCOMPARE(points.size(), 2);
        // After a single bar with volume the spread is exactly 0. The extra parentheses keep the
        // commas inside the braces from splitting the macro's arguments.
        QCOMPARE(points[0], (NativeAnchoredVwapPoint{60, 10, 0}));
        QCOMPARE(points[1].vwap, 17.5);
        QVERIFY(qAbs(points[1].deviation - std::sqrt(18.75)) < 1e-12);
        settings.bandsMode = QStringLiteral("percent");
        // In percent mode the band unit ignores the spread: 1 % of 17.5 is 0.175.
        QCOMPARE(nativeAnchoredVwap(bars, NativeVolumeDrawingSettings(settings), 0)[1].deviation, 0.175);
        // A start of 61 leaves out the bar at 60, so the average begins with the bar at 120.
        QCOMPARE(nativeAnchoredVwap(bars, NativeVolumeDrawingSettings(settings), 61).size(), 1);
    }

    void vwapDrawsItsLineBandsAndCaption()
    {
        NativeVolumeDrawingSettings::Settings settings;
        settings.source = QStringLiteral("close");
        // With the second band off, out[5] is the fill of the third band.
        settings.bandEnabled = {true, false, true};
        const QList<Bar> bars{flat(100, 100, 1), flat(160, 110, 1), flat(220, 120, 2)};
        const auto out = projectNativeDrawing(volumeDrawing("anchored_vwap", {{100, 100}}, settings), viewport(bars));
        // Start marker, VWAP, then per enabled band its fill and its two lines, then the caption.
        QCOMPARE(testing::primitiveKinds(out),
                 (QStringList{"line", "line", "polygon", "line", "line", "polygon", "line", "line", "text"}));
        QCOMPARE(out[0].style.dashed, std::optional<bool>(true));
        QCOMPARE(out[1].points.size(), 3);
        // The VWAP at the second bar is (100 + 110) / 2 = 105, hence y = 500 − 105.
        QCOMPARE(out[1].points[1], QPointF(160, 395));
        QCOMPARE(out[5].style.color, std::optional<QString>(QStringLiteral("#00897b")));
        // A fill is one outline: three points along one edge of the band and three along the
        // other.
        QCOMPARE(out[5].points.size(), 6);
        QCOMPARE(out[8].style.text, QStringLiteral("Anchored VWAP · chart-bar volume"));
        QCOMPARE(out[8].points.first().x(), 0.0); // 220 − 240, kept on the plot
    }

    void aSingleVwapPointDrawsAShortDash()
    {
        // The anchor is on the last bar, so there is one VWAP point, and a line through one point
        // would show nothing.
        const auto out = projectNativeDrawing(volumeDrawing("anchored_vwap", {{540, 1}}), viewport(minuteBars()));
        QCOMPARE(out[1].points.size(), 2);
        QCOMPARE(out[1].points[1].x() - out[1].points[0].x(), 6.0);
    }

    void volumeNumbers_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("text");
        QTest::newRow("millions") << 1234567.0 << "1.2M";
        QTest::newRow("thousands") << 15300.0 << "15.3K";
        QTest::newRow("whole") << 999.0 << "999";
        QTest::newRow("fraction") << 12.34 << "12.3";
    }
    void volumeNumbers()
    {
        QFETCH(double, volume);
        QFETCH(QString, text);
        NativeVolumeDrawingSettings::Settings settings;
        // A single row takes the bar's whole volume, so its label is the formatted number under
        // test.
        settings.rows = 1;
        settings.showValues = true;
        settings.volumeDisplay = QStringLiteral("total");
        const auto out = projectNativeDrawing(volumeDrawing("anchored_volume_profile", {{100, 1}}, settings),
                                              viewport({bar(100, 200, 300, 150, 250, volume)}));
        QVERIFY(testing::primitiveTexts(out).contains(text));
    }

    // An up bar in the lower row and a down bar over both: split bars, the point of control at its
    // row's middle, and no value text where the bar is too short to hold it.
    void profileRowsLevelsAndValues()
    {
        NativeVolumeDrawingSettings::Settings settings;
        settings.rows = 2;
        settings.showValues = true;
        settings.showVah = true;
        // The rows are 200–250 and 250–300. The up bar puts its 300 in the lower one, and the down
        // bar spreads its 100 as 50 and 50, so the lower row holds 300 up and 50 down, the upper
        // only 50 down.
        const QList<Bar> bars{bar(100, 200, 250, 200, 250, 300), bar(160, 300, 300, 200, 200, 100)};
        NativeDrawing d = volumeDrawing("anchored_volume_profile", {{100, 1}}, settings);
        const auto out = projectNativeDrawing(d, viewport(bars));
        QStringList labels = testing::primitiveTexts(out);
        // The upper row is 50 / 350 of 300 px long, about 43 px, so its value is left out.
        QCOMPARE(labels, (QStringList{"300 / 50", "POC", "VAH", "Chart-bar estimate · up/down volume"}));
        const NativePrimitive &box = out[1];
        QCOMPARE(box.kind, QStringLiteral("polygon"));
        QCOMPARE(box.style.fillOpacity, std::optional<double>(0.05));
        // The lower row: 350 of 350 volume, 300 px long from the right edge, split 300 : 50.
        const NativePrimitive &up = out[2];
        QCOMPARE(up.points[0], QPointF(700, 250));
        // The up part ends near x = 957; the down part takes the rest to the right edge at 1000.
        QVERIFY(qAbs(up.points[1].x() - (700 + 300.0 * 300 / 350)) < 1e-9);
        QCOMPARE(up.points[2].y(), 300.0);
        QCOMPARE(up.style.color, std::optional<QString>(QStringLiteral("#26c6da")));
        QVERIFY(!up.style.stroke);
        // Looked up by colour, as its index depends on how many primitives the rows and levels
        // before it add.
        const NativePrimitive *poc = nullptr;
        for (const NativePrimitive &p : out) {
            if (p.kind == u"line" && p.style.color == QStringLiteral("#000000"))
                poc = &p;
        }
        QVERIFY(poc);
        // The middle of the lower row is 225, hence y = 275 over the whole plot width.
        QCOMPARE(poc->points, (QList<QPointF>{{0, 275}, {1000, 275}}));
        QCOMPARE(poc->style.lineWidth, std::optional<double>(2));
    }

    void cacheKeepsDataPerBarListAndKey()
    {
        auto cache = std::make_shared<NativeVolumeDrawingCache>();
        const QList<Bar> bars = minuteBars();
        // The anchors at 0 to 32 make 33 different requests, so the last one pushes out the oldest
        // entry.
        for (int i = 0; i < 33; ++i)
            cache->resolve(volumeDrawing("anchored_vwap", {{double(i), 100}}), bars, QStringLiteral("k"));
        QCOMPARE(cache->size(), 32);
        // A moved price is no new entry; a shared copy of the list is the same list.
        const QList<Bar> copy = bars;
        cache->resolve(volumeDrawing("anchored_vwap", {{32, 5}}), copy, QStringLiteral("k"));
        QCOMPARE(cache->size(), 32);
        // Another data key or a list with the same bars built anew starts over.
        cache->resolve(volumeDrawing("anchored_vwap", {{0, 100}}), bars, QStringLiteral("other"));
        QCOMPARE(cache->size(), 1);
        cache->resolve(volumeDrawing("anchored_vwap", {{0, 100}}), minuteBars(), QStringLiteral("other"));
        QCOMPARE(cache->size(), 1);
        // The last bar changed in place by the list's owner is another list.
        QList<Bar> live = minuteBars();
        cache->resolve(volumeDrawing("anchored_vwap", {{0, 100}}), live, QStringLiteral("other"));
        cache->resolve(volumeDrawing("anchored_vwap", {{60, 100}}), live, QStringLiteral("other"));
        QCOMPARE(cache->size(), 2);
        // The non-const last() detaches the list because the cache shares its storage, so the
        // write lands in a new copy and the cache meets a different list. Closing at the high
        // keeps the bar valid.
        live.last().close = live.last().high;
        cache->resolve(volumeDrawing("anchored_vwap", {{0, 100}}), live, QStringLiteral("other"));
        QCOMPARE(cache->size(), 1);
        // A failed computation stores nothing.
        QVERIFY_THROWS_EXCEPTION(NativeChartArgumentError,
                                 cache->resolve(volumeDrawing("fixed_range_volume_profile", {{0, 1}}), minuteBars(), QString()));
        // Zero and not one: the new list and key empty the cache before the computation throws.
        QCOMPARE(cache->size(), 0);
    }

    void projectionUsesTheViewportsCache()
    {
        NativeDrawingViewport v = viewport(minuteBars());
        v.volumeCache = std::make_shared<NativeVolumeDrawingCache>();
        const NativeDrawing d = volumeDrawing("anchored_volume_profile", {{120, 1}});
        const auto first = projectNativeDrawing(d, v);
        QCOMPARE(v.volumeCache->size(), 1);
        // The viewport keeps the same bar list between the calls, so the second projection finds
        // the first one's entry.
        QCOMPARE(testing::primitiveTexts(projectNativeDrawing(d, v)), testing::primitiveTexts(first));
        QCOMPARE(v.volumeCache->size(), 1);
    }
};

// The generated file is included below because a Q_OBJECT class defined in a .cpp needs its
// meta-object code compiled in the same unit.
DEZ_TEST_GUILESS_MAIN(VolumeProjectionTest)
#include "volume_projection_test.moc"
