/*
 * Checks where chart labels and accelerator cards are placed, what they say and when placement is
 * done again. Overlay maps built by small helpers go through chartAnnotations, and the tests
 * compare the resulting bounds, order, colours and text, or paint them onto a recording device.
 * ChartAnnotationCache is then held to repeating placement just when an input changes, by counting
 * placements. Last, LabelBoxes is run beside a plain check of all pairs on seeded random boxes,
 * and both must agree on each candidate. Because a kept box affects the ones after it, candidates
 * must reach both in the same order.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"

#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {
constexpr double kT0 = 1'700'000'000;

// Tests the edges and not the stored width and height, so a sum that overflows to infinity is
// caught as well as a NaN corner.
bool isFinite(const QRectF &box)
{
    return std::isfinite(box.left()) && std::isfinite(box.top()) && std::isfinite(box.right())
           && std::isfinite(box.bottom());
}

// All bars carry the same prices; the geometries below pass their own price range or mapping, so
// label positions don't hang on the bar values.
QList<Bar> minuteBars(int n)
{
    QList<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.append(Bar{kT0 + 60.0 * i, 150, 151, 149, 150.5, 0});
    return bars;
}

// The overlay gets a single point, which is the anchor that its label is placed from.
QJsonObject label(const QString &key, const QString &type, double time, double price, const QString &text,
                  QJsonObject properties = {})
{
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("points"), QJsonArray{QJsonObject{{QStringLiteral("time"), time},
                                                                         {QStringLiteral("price"), price}}}},
                       {QStringLiteral("properties"), properties}};
}

// Key, arrow type and default text all name the same side, so the map reads as an accelerator with
// a caption unless another text is given.
QJsonObject accelerator(bool up, double time, double price, const QString &text = QString())
{
    return label(up ? QStringLiteral("velmoraBullAx:1") : QStringLiteral("velmoraBearAx:1"),
                 up ? QStringLiteral("arrow_up") : QStringLiteral("arrow_down"), time, price,
                 text.isEmpty() ? (up ? QStringLiteral("BuAx+\nD:+1.2K") : QStringLiteral("BeAx-\nD:-3")) : text);
}
} // namespace

class OverlayMapAnnotationsTest : public QObject {
    Q_OBJECT

    const ChartGeometry geometry{minuteBars(120), QSizeF(800, 400), 90, 0, PriceRange{100, 200}};
    // The time of bar 80 out of 120, well inside the data.
    const double mid = kT0 + 60 * 80;

private Q_SLOTS:
    void captions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail"); // empty: no caption
        // The caption rewrites the lines: "D:" becomes a delta sign, "x" a multiplication sign,
        // and the D of the third line a delta with r.
        QTest::newRow("three lines") << "arrow_up" << "BuAx+\nD:+1.2K\nR:2.5x D:1.1x"
                                     << "\u0394 +1.2K  \u00b7  R 2.5\u00d7  \u00b7  \u0394r 1.1\u00d7";
        QTest::newRow("delta sign form") << "arrow_down" << "BeAx-\n\u0394 -40" << "\u0394 -40";
        // A BuAx text needs the upward arrow; under arrow_down the pair contradicts itself and no
        // caption is made.
        QTest::newRow("family against the arrow") << "arrow_down" << "BuAx+\nD:+1" << "";
        QTest::newRow("four lines") << "arrow_up" << "BuAx+\nD:+1\nR:2x\nmore" << "";
        // A closing line break counts as one more, empty line, so the text is refused and not
        // trimmed.
        QTest::newRow("a line break after two lines") << "arrow_up" << "BuAx+\nD:+1\n" << "";
        QTest::newRow("a line break after three lines") << "arrow_up" << "BuAx+\nD:+1\nR:2x\n" << "";
        QTest::newRow("another unit") << "arrow_up" << "BuAx+\nD:+1.2B" << "";
        QTest::newRow("a text overlay") << "text" << "BuAx+\nD:+1" << "";
    }
    void captions()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        // The key says Bull in all rows, yet the arrow_down row must read as bearish: the side
        // follows the arrow type and the text.
        const auto caption =
            NativeAcceleratorCaption::read(label(QStringLiteral("velmoraBullAx:3"), type, mid, 150, text));
        QCOMPARE(bool(caption), !detail.isEmpty());
        if (caption) {
            QCOMPARE(caption->detail, detail);
            QCOMPARE(caption->bullish, type == u"arrow_up");
        }
    }

    void crowdedLabelsMoveApart()
    {
        const QJsonObject a = label(QStringLiteral("note:a"), QStringLiteral("text"), mid, 150, QStringLiteral("First"));
        const QJsonObject b = label(QStringLiteral("note:b"), QStringLiteral("text"), mid, 150, QStringLiteral("Second"));
        const auto placed = chartAnnotations(geometry, {a, b}, false);
        QCOMPARE(placed.size(), 2);
        const double y = geometry.y(150);
        const double h = placed[0].bounds.height();
        // The first label in the list keeps its natural place, its bottom 3 pixels above the
        // anchor. The second tries shifts of 0, -12, 12 and then -24 pixels. The last one clears
        // the 2-pixel margin as long as the label is at most 22 pixels high.
        QCOMPARE(placed[0].bounds.top(), y - h - 3);
        // -12 and +12 still come within 2 pixels of the first label
        QCOMPARE(placed[1].bounds.top(), y - h - 3 - 24);
    }

    void exclusionsKeepLabelsOff()
    {
        const QJsonObject a = label(QStringLiteral("note:a"), QStringLiteral("text"), mid, 150, QStringLiteral("First"));
        const auto free = chartAnnotations(geometry, {a}, false);
        QCOMPARE(free.size(), 1);
        const QRectF spot = free[0].bounds;
        // The label's own free spot is handed back as an exclusion, which forces it to search for
        // another place.
        const auto moved = chartAnnotations(geometry, {a}, false, {spot});
        QCOMPARE(moved.size(), 1);
        QVERIFY(!moved[0].bounds.adjusted(-2, -2, 2, 2).intersects(spot));
        // With the whole chart excluded all shifts fail, and the label is left out instead of
        // being drawn over the exclusion.
        const auto dropped = chartAnnotations(geometry, {a}, false, {QRectF(0, 0, 800, 400)});
        QVERIFY(dropped.isEmpty());
        // a box with an undefined corner overlaps everything
        QVERIFY(chartAnnotations(geometry, {a}, false, {QRectF(qQNaN(), 0, 10, 10)}).isEmpty());
    }

    void colourFollowsTheTheme()
    {
        const QJsonObject green = label(QStringLiteral("note:a"), QStringLiteral("text"), mid, 150, QStringLiteral("A"),
                                        QJsonObject{{QStringLiteral("color"), QStringLiteral("#14856c")}});
        QCOMPARE(chartAnnotations(geometry, {green}, true).at(0).color.rgb(), QColor::fromRgb(0x37BDA0).rgb());
        QCOMPARE(chartAnnotations(geometry, {green}, false).at(0).color.rgb(), QColor::fromRgb(0x14856C).rgb());
        // Without a colour property the default #0A84FF is used, and the dark theme leaves it as
        // it is.
        const QJsonObject plain = label(QStringLiteral("note:b"), QStringLiteral("text"), mid, 150, QStringLiteral("B"));
        QCOMPARE(chartAnnotations(geometry, {plain}, true).at(0).color.rgb(), QColor::fromRgb(0x0A84FF).rgb());
    }

    void futureToolkitLabelsRankWithLevels()
    {
        // Bar 125 lies six steps after the last bar, 119.
        const double ahead = kT0 + 60 * 125;
        const QJsonObject tool = label(QStringLiteral("toolkit:x"), QStringLiteral("text"), ahead, 150, QStringLiteral("Ahead"));
        const QJsonObject note = label(QStringLiteral("note:a"), QStringLiteral("text"), mid, 150, QStringLiteral("Here"));
        // The note comes first in the list but the toolkit label is placed first, so rank goes
        // before list order and the higher rank gets first choice of room.
        const auto placed = chartAnnotations(geometry, {note, tool}, false);
        QCOMPARE(placed.size(), 2);
        QCOMPARE(placed[0].overlay.value(u"key").toString(), QStringLiteral("toolkit:x"));
        QCOMPARE(placed[0].painter.style().size, 12.0);
        // The label is pulled in to two steps after the last bar, although its own time lies six
        // steps after it.
        QCOMPARE(placed[0].bounds.left(), geometry.x(geometry.bars().last().time) + 2 * geometry.step());
        // In the scrolled view the same label is left out altogether and not held at the edge.
        const ChartGeometry scrolled{minuteBars(120), QSizeF(800, 400), 90, 20, PriceRange{100, 200}};
        QCOMPARE(chartAnnotations(scrolled, {tool}, false).size(), 0);
    }

    void cardsSitOnTheirSignalsSide_data()
    {
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<bool>("bullish");
        QTest::addColumn<int>("direction");
        // Direction 1 means the card is below the signal on the screen and -1 above it, as y grows
        // downwards.
        QTest::newRow("bullish below") << false << true << 1;
        QTest::newRow("bearish above") << false << false << -1;
        // A bullish card belongs on the side of lower prices, which an inverted scale draws at the
        // top.
        QTest::newRow("bullish above on an inverted scale") << true << true << -1;
    }
    void cardsSitOnTheirSignalsSide()
    {
        QFETCH(bool, inverted);
        QFETCH(bool, bullish);
        QFETCH(int, direction);
        // On the inverted scale a higher price is drawn lower.
        const NativeCompanyGeometry flipped(
            minuteBars(120), 30, [](double t) { return (t - kT0) / 60 * 8 - 200; },
            [](double p) { return (p - 100) * 3.72; }, 90, 372, 200, 100, 736);
        const ChartGeometry &g = inverted ? static_cast<const ChartGeometry &>(flipped) : geometry;
        const QJsonObject signal = accelerator(bullish, mid, 150);
        const auto placed = chartAnnotations(g, {signal}, true);
        QCOMPARE(placed.size(), 1);
        QCOMPARE(placed[0].direction, direction);
        const double y = g.y(150);
        // Cards are 44 pixels high and stand 17 from the signal on either side. On the flipped
        // scale the top is 186 - 44 - 17 = 125, which puts the bottom at 169.
        QCOMPARE(placed[0].bounds.top(), direction > 0 ? y + 17 : y - 44 - 17);
        QCOMPARE(placed[0].bounds.height(), 44.0);
        QVERIFY(placed[0].bounds.width() >= 136);

        // The marker is painted by its own call and not by the card, so it is recorded and checked
        // separately.
        RecordingPaintDevice device(QSize(800, 400));
        {
            QPainter canvas(&device);
            paintChartAcceleratorMarker(canvas, g, signal, true);
        }
        const auto marks = device.calls(RecordedPaint::Polygon);
        QCOMPARE(marks.size(), 1);
        // the tip is nearest the signal, the base on the card's side
        QCOMPARE(marks[0].polygon.at(0).y(), y + 3 * direction);
        // The triangle reaches from 3 to 9 pixels off the signal, which leaves 8 of the 17 pixels
        // free before the card.
        QCOMPARE(marks[0].polygon.at(1).y(), y + 9 * direction);
    }

    void aCardWithoutRoomLeavesItsMarker()
    {
        const QJsonObject low = accelerator(true, mid, 103); // near the plot's bottom: no room below
        // A card below needs 17 + 44 = 61 pixels under the signal. Where they are lacking it is
        // dropped, not moved to the other side, where it would read as the opposite signal.
        QVERIFY(chartAnnotations(geometry, {low}, false).isEmpty());
        RecordingPaintDevice device(QSize(800, 400));
        {
            QPainter canvas(&device);
            paintChartAcceleratorMarker(canvas, geometry, low, false);
        }
        // The triangle doesn't depend on a card having been placed, so the signal still shows on
        // the chart.
        QCOMPARE(device.calls(RecordedPaint::Polygon).size(), 1);
    }

    void placedLabelsOwnTheirText()
    {
        // Declared outside the block so that it outlives the overlay maps and the list it is
        // copied from.
        QList<ChartAnnotation> kept;
        {
            const QList<QJsonObject> overlays{
                label(QStringLiteral("note:a"), QStringLiteral("text"), mid, 150, QStringLiteral("Kept text")),
                accelerator(true, mid, 170)};
            const QList<ChartAnnotation> placed = chartAnnotations(geometry, overlays, false);
            // The copy shares its data with placed until that list goes away. Painting afterwards
            // works only if the annotations hold their texts themselves and don't point into the
            // maps.
            kept = placed;
        }
        QCOMPARE(kept.size(), 2);
        RecordingPaintDevice device(QSize(800, 400));
        {
            QPainter canvas(&device);
            for (const ChartAnnotation &a : kept)
                a.paint(canvas);
        }
        QVERIFY(device.text(QStringLiteral("Kept text")));
        QVERIFY(device.text(QStringLiteral("\u2197 BULL ACCEL")));
        // the detail line comes in runs of one script each
        QVERIFY(device.texts().join(QString()).contains(QStringLiteral("\u0394 +1.2K")));
    }

    void theCacheRedoesPlacementOnlyWhenItsInputsChange()
    {
        ChartAnnotationCache cache;
        const QJsonObject a = label(QStringLiteral("note:a"), QStringLiteral("text"), mid, 150, QStringLiteral("One"));
        const QJsonObject b = label(QStringLiteral("note:b"), QStringLiteral("text"), mid, 120, QStringLiteral("Two"));
        const QList<ChartAnnotation> &first = cache.annotations(geometry, {a, b}, false);
        QCOMPARE(first.size(), 2);
        // The address of the list's data stands for its identity: a later answer with the same
        // address was not built again.
        const ChartAnnotation *kept = first.constData();
        // A repaint of the same chart (the crosshair moved, the clock ticked) gets the same labels,
        // also from a list made again out of the same maps.
        const QList<QJsonObject> again{a, b};
        // A separate geometry object with equal values must count as the same input, so the cache
        // has to compare contents and not addresses.
        const ChartGeometry same{minuteBars(120), QSizeF(800, 400), 90, 0, PriceRange{100, 200}};
        QCOMPARE(cache.annotations(same, again, false).constData(), kept);
        QCOMPARE(cache.placements(), 1);

        QJsonObject renamed = b;
        // Changing the copy leaves b as it was. One changed text in one overlay is enough to make
        // the cached placement stale.
        renamed.insert(QStringLiteral("text"), QStringLiteral("Three"));
        QCOMPARE(cache.annotations(geometry, {a, renamed}, false).at(1).painter.text(), QStringLiteral("Three"));
        QCOMPARE(cache.placements(), 2);
        const ChartGeometry wider{minuteBars(120), QSizeF(900, 400), 90, 0, PriceRange{100, 200}};
        QCOMPARE(cache.annotations(wider, {a}, false).size(), 1);
        QCOMPARE(cache.annotations(wider, {a}, false, {QRectF(0, 0, 900, 400)}).size(), 0);
        QCOMPARE(cache.annotations(wider, {a}, true).at(0).color, chartAnnotations(wider, {a}, true).at(0).color);
        // Counting from 2, the wider geometry with one label, the added exclusion and the dark
        // theme each cost one placement: 3, 4, 5.
        QCOMPARE(cache.placements(), 5);
        // A pane mapping through other scales, the other chart's rules: placed again.
        NativeViewLayoutKey pane;
        // The geometry handed in stays the same; the layout key alone tells the cache that the
        // pane maps differently.
        pane.inverted = true;
        cache.annotations(wider, {a}, true, {}, QString(), {}, pane);
        cache.annotations(wider, {a}, true, {}, QString(), {false, false, false}, pane);
        // The inverted pane costs the sixth placement and the changed rules the seventh; the
        // identical call that follows adds none.
        QCOMPARE(cache.placements(), 7);
        cache.annotations(wider, {a}, true, {}, QString(), {false, false, false}, pane);
        QCOMPARE(cache.placements(), 7);
    }

    // The grid of taken boxes must keep and drop the same labels, at the same places, as testing
    // each candidate against every box taken before it.
    void gridPlacementMatchesEveryPairChecked_data()
    {
        QTest::addColumn<QList<QRectF>>("occupied");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("count");
        QTest::addColumn<QRectF>("area");   // where the candidates' corners fall
        QTest::addColumn<QSizeF>("largest"); // the largest candidate
        QTest::addColumn<bool>("aligned");   // corners and sizes on the grid's 64-pixel lines
        QTest::addColumn<bool>("search");
        const QRectF chart(0, 0, 1136, 612);
        QTest::newRow("crowded labels") << QList<QRectF>{} << 1u << 3000 << QRectF(600, 200, 300, 200)
                                        << QSizeF(90, 24) << false << true;
        QTest::newRow("spread over the chart") << QList<QRectF>{} << 2u << 2000 << chart << QSizeF(140, 40) << false
                                               << true;
        // Edges that fall exactly on multiples of 64 are where a box could be filed in one cell
        // too few.
        QTest::newRow("on the grid's lines") << QList<QRectF>{} << 3u << 1500 << chart << QSizeF(192, 64) << true
                                             << true;
        // Corners start at x = -300, and while y is clamped to at least 3, x is not, so boxes with
        // negative x reach the grid.
        QTest::newRow("beyond the left and top edges") << QList<QRectF>{} << 4u << 1500 << QRectF(-300, -200, 500, 400)
                                                       << QSizeF(120, 30) << false << true;
        // A box up to 900 pixels wide crosses about 14 columns of 64 pixels, and must be found
        // from each of them.
        QTest::newRow("wide boxes") << QList<QRectF>{} << 5u << 800 << chart << QSizeF(900, 300) << false << true;
        // The tiny third exclusion ends at x = 63.7, inside the first column, but its 2-pixel
        // margin reaches 65.7 in the second. A grid that files boxes without their margin would
        // miss it there.
        QTest::newRow("exclusions") << QList<QRectF>{QRectF(0, 0, 1136, 90), QRectF(500, 300, 40, 40),
                                                     QRectF(63.5, 127.9, 0.2, 0.2)}
                                    << 6u << 2000 << chart << QSizeF(140, 40) << false << true;
        // An undefined box blocks all places, so this row expects nothing to be kept.
        QTest::newRow("an undefined exclusion") << QList<QRectF>{QRectF(qQNaN(), 0, 10, 10)} << 7u << 200 << chart
                                                << QSizeF(140, 40) << false << true;
        QTest::newRow("no search") << QList<QRectF>{} << 8u << 2000 << QRectF(600, 200, 300, 200) << QSizeF(90, 24)
                                   << false << false;
    }
    void gridPlacementMatchesEveryPairChecked()
    {
        QFETCH(QList<QRectF>, occupied);
        QFETCH(quint32, seed);
        QFETCH(int, count);
        QFETCH(QRectF, area);
        QFETCH(QSizeF, largest);
        QFETCH(bool, aligned);
        QFETCH(bool, search);
        // Grid and taken start from the same exclusions and grow side by side, one by its own
        // bookkeeping and the other by the appends below.
        LabelBoxes grid(occupied);
        QList<QRectF> taken = occupied;
        // Captures taken by reference, so boxes appended later count for the next candidate.
        const auto freeOfEveryBox = [&taken](const QRectF &box) {
            if (!isFinite(box))
                return false;
            for (const QRectF &other : std::as_const(taken)) {
                // Only the taken box is grown, so the gap asked for between two labels is 2 pixels
                // and not 4.
                const QRectF grown = other.adjusted(-2, -2, 2, 2);
                // Comparisons with NaN are false, so without the finite test an undefined box
                // would seem to touch nothing. The strict signs let a box stand exactly 2 pixels
                // away.
                if (!isFinite(grown) || (box.right() > grown.left() && grown.right() > box.left()
                                         && box.bottom() > grown.top() && grown.bottom() > box.top()))
                    return false;
            }
            return true;
        };
        // The fixed seed gives the same candidates on each run, so a failing candidate number can
        // be found again.
        QRandomGenerator random(seed);
        const auto between = [&random, aligned](double low, double high) {
            const double v = low + random.generateDouble() * (high - low);
            // For aligned rows a value such as 100 becomes round(1.5625) * 64 = 128.
            return aligned ? std::round(v / 64) * 64 : v;
        };
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            const double x = between(area.left(), area.right());
            const double y = between(area.top(), area.bottom());
            // Rounding to the grid can turn a small size into 0; the lower bounds keep each box at
            // least 1 wide and 4 high.
            const double w = std::max(between(1, largest.width()), 1.0);
            const double h = std::max(between(4, largest.height()), 4.0);
            // The lowest top that leaves 3 pixels under the box: for h = 24 it is 612 - 24 - 3 =
            // 585. It is held at 3 or more because std::clamp needs its lower bound not to exceed
            // its upper one.
            const double lowest = std::max(612 - h - 3, 3.0);
            std::optional<QRectF> expected;
            // Shifts grow by 12 pixels with up tried before down, and the order matters since the
            // first free place wins. Near an edge the clamp can turn several shifts into the same
            // place.
            static constexpr double kShifts[] = {0, -12, 12, -24, 24, -36, 36, -48, 48, -60, 60};
            for (int s = 0; s < (search ? 11 : 1) && !expected; ++s) {
                const QRectF candidate(x, std::clamp(y + kShifts[s], 3.0, lowest), w, h);
                if (freeOfEveryBox(candidate))
                    expected = candidate;
            }
            if (expected)
                taken.append(*expected);
            // Nothing else tells the grid which box was kept, so place must record it itself or
            // later candidates would differ from the expected ones.
            const std::optional<QRectF> placed = grid.place(x, y, w, h, lowest, search);
            // Presence is checked before the values, and the message gives the candidate's number
            // because the loop runs within one data row.
            QVERIFY2(placed.has_value() == expected.has_value(), qPrintable(QStringLiteral("candidate %1").arg(i)));
            if (placed) {
                QCOMPARE(*placed, *expected);
                ++kept;
            }
        }
        // Guards against a run that agrees merely because all candidates were refused. With no
        // exclusions, value(0) gives an empty rectangle whose x is 0, so just the undefined row is
        // let off.
        QVERIFY(kept > 0 || qIsNaN(occupied.value(0).x()));
    }
};

// As the class with Q_OBJECT is declared in this .cpp file, its meta-object code has to be
// included after it.
DEZ_TEST_MAIN(OverlayMapAnnotationsTest)
#include "overlay_map_annotations_test.moc"
