#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"

#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {
constexpr double kT0 = 1'700'000'000;

QList<Bar> minuteBars(int n)
{
    QList<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.append(Bar{kT0 + 60.0 * i, 150, 151, 149, 150.5, 0});
    return bars;
}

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
    const double mid = kT0 + 60 * 80;

private Q_SLOTS:
    void captions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail"); // empty: no caption
        QTest::newRow("three lines") << "arrow_up" << "BuAx+\nD:+1.2K\nR:2.5x D:1.1x"
                                     << "\u0394 +1.2K  \u00b7  R 2.5\u00d7  \u00b7  \u0394r 1.1\u00d7";
        QTest::newRow("delta sign form") << "arrow_down" << "BeAx-\n\u0394 -40" << "\u0394 -40";
        QTest::newRow("family against the arrow") << "arrow_down" << "BuAx+\nD:+1" << "";
        QTest::newRow("four lines") << "arrow_up" << "BuAx+\nD:+1\nR:2x\nmore" << "";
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
        const auto moved = chartAnnotations(geometry, {a}, false, {spot});
        QCOMPARE(moved.size(), 1);
        QVERIFY(!moved[0].bounds.adjusted(-2, -2, 2, 2).intersects(spot));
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
        const QJsonObject plain = label(QStringLiteral("note:b"), QStringLiteral("text"), mid, 150, QStringLiteral("B"));
        QCOMPARE(chartAnnotations(geometry, {plain}, true).at(0).color.rgb(), QColor::fromRgb(0x0A84FF).rgb());
    }

    void futureToolkitLabelsRankWithLevels()
    {
        const double ahead = kT0 + 60 * 125;
        const QJsonObject tool = label(QStringLiteral("toolkit:x"), QStringLiteral("text"), ahead, 150, QStringLiteral("Ahead"));
        const QJsonObject note = label(QStringLiteral("note:a"), QStringLiteral("text"), mid, 150, QStringLiteral("Here"));
        const auto placed = chartAnnotations(geometry, {note, tool}, false);
        QCOMPARE(placed.size(), 2);
        QCOMPARE(placed[0].overlay.value(u"key").toString(), QStringLiteral("toolkit:x"));
        QCOMPARE(placed[0].painter.style().size, 12.0);
        QCOMPARE(placed[0].bounds.left(), geometry.x(geometry.bars().last().time) + 2 * geometry.step());
        const ChartGeometry scrolled{minuteBars(120), QSizeF(800, 400), 90, 20, PriceRange{100, 200}};
        QCOMPARE(chartAnnotations(scrolled, {tool}, false).size(), 0);
    }

    void cardsSitOnTheirSignalsSide_data()
    {
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<bool>("bullish");
        QTest::addColumn<int>("direction");
        QTest::newRow("bullish below") << false << true << 1;
        QTest::newRow("bearish above") << false << false << -1;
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
        QCOMPARE(placed[0].bounds.top(), direction > 0 ? y + 17 : y - 44 - 17);
        QCOMPARE(placed[0].bounds.height(), 44.0);
        QVERIFY(placed[0].bounds.width() >= 136);

        RecordingPaintDevice device(QSize(800, 400));
        {
            QPainter canvas(&device);
            paintChartAcceleratorMarker(canvas, g, signal, true);
        }
        const auto marks = device.calls(RecordedPaint::Polygon);
        QCOMPARE(marks.size(), 1);
        // the tip is nearest the signal, the base on the card's side
        QCOMPARE(marks[0].polygon.at(0).y(), y + 3 * direction);
        QCOMPARE(marks[0].polygon.at(1).y(), y + 9 * direction);
    }

    void aCardWithoutRoomLeavesItsMarker()
    {
        const QJsonObject low = accelerator(true, mid, 103); // near the plot's bottom: no room below
        QVERIFY(chartAnnotations(geometry, {low}, false).isEmpty());
        RecordingPaintDevice device(QSize(800, 400));
        {
            QPainter canvas(&device);
            paintChartAcceleratorMarker(canvas, geometry, low, false);
        }
        QCOMPARE(device.calls(RecordedPaint::Polygon).size(), 1);
    }

    void placedLabelsOwnTheirText()
    {
        QList<ChartAnnotation> kept;
        {
            const QList<QJsonObject> overlays{
                label(QStringLiteral("note:a"), QStringLiteral("text"), mid, 150, QStringLiteral("Kept text")),
                accelerator(true, mid, 170)};
            const QList<ChartAnnotation> placed = chartAnnotations(geometry, overlays, false);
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

    void theCacheRedoesPlacementOnlyForANewRevision()
    {
        ChartAnnotationCache cache;
        const QJsonObject a = label(QStringLiteral("note:a"), QStringLiteral("text"), mid, 150, QStringLiteral("One"));
        const QJsonObject b = label(QStringLiteral("note:b"), QStringLiteral("text"), mid, 120, QStringLiteral("Two"));
        QCOMPARE(cache.annotations(1, geometry, {a}, false).size(), 1);
        // the same revision stands for the same overlays
        QCOMPARE(cache.annotations(1, geometry, {a, b}, false).size(), 1);
        QCOMPARE(cache.annotations(2, geometry, {a, b}, false).size(), 2);
        const ChartGeometry wider{minuteBars(120), QSizeF(900, 400), 90, 0, PriceRange{100, 200}};
        QCOMPARE(cache.annotations(2, wider, {a}, false).size(), 1);
        QCOMPARE(cache.annotations(2, wider, {a}, false, {QRectF(0, 0, 900, 400)}).size(), 0);
    }
};

DEZ_TEST_MAIN(OverlayMapAnnotationsTest)
#include "overlay_map_annotations_test.moc"
