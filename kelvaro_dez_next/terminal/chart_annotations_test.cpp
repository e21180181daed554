/*
 * Checks label placement on the compact chart: which labels win a place, in what order, how far
 * they shift, and how their text and size are settled. Small helpers build the overlays as JSON
 * objects, and the tests compare the returned bounds with positions worked out from a
 * ChartGeometry. Most of this rests on one constant geometry of 120 one-minute bars, 800 by 400
 * pixels with 90 bars visible; a case that needs another width or offset builds its own. Nothing
 * is painted, so the expectations are plain coordinates.
 */
#include "kelvaro_dez_next/terminal/chart_annotations.h"

#include "testing/test_main.h"

#include "kelvaro_dez_next/terminal/chart_geometry.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez::terminal;

namespace {
constexpr double kT0 = 1'700'000'000;
constexpr double kNewest = kT0 + 60 * 119;

// Each bar is one minute later and one price unit higher than the one before, so a bar number
// gives both: bar 90 has time kT0 + 5400 and prices from 189 to 191.
QList<Bar> minuteBars(int n)
{
    QList<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.append(Bar{kT0 + 60.0 * i, 100.0 + i, 101.0 + i, 99.0 + i, 100.5 + i});
    return bars;
}

QJsonObject overlay(const QString &key, const QString &type, QJsonArray points, QJsonValue text = QString(),
                    QJsonObject properties = {})
{
    QJsonObject o{{QStringLiteral("key"), key},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("points"), points},
                  {QStringLiteral("properties"), properties}};
    if (!text.isString() || !text.toString().isEmpty())
        o.insert(QStringLiteral("text"), text);
    return o;
}

QJsonObject point(double time, double price)
{
    return QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("price"), price}};
}

QJsonObject caption(const QString &key, double time, double price, QJsonValue text = QStringLiteral("Swing"))
{
    return overlay(key, QStringLiteral("text"), {point(time, price)}, text);
}

// The keys keep the order of placement, so one comparison checks both who got a place and who went
// first.
QStringList keys(const QList<ChartAnnotation> &placed)
{
    QStringList out;
    for (const ChartAnnotation &a : placed)
        out.append(a.source.value(u"key").toString());
    return out;
}
} // namespace

class ChartAnnotationsTest : public QObject {
    Q_OBJECT

    const ChartGeometry geometry{minuteBars(120), QSizeF(800, 400), 90, 0};
    const double middle = kT0 + 60 * 90;

private Q_SLOTS:
    void crowdedLabelsShiftUpAndDownThenDrop()
    {
        // Small captions (9.2 pixels a line) fit one 12-pixel shift apart.
        QList<QJsonObject> overlays;
        for (int i = 0; i < 12; ++i) {
            QJsonObject label = caption(QStringLiteral("swing:%1").arg(i), middle, 180);
            label.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("fontsize"), 8}});
            overlays.append(label);
        }
        const auto placed = chartAnnotations(geometry, overlays);
        QCOMPARE(placed.size(), 11);
        const double first = placed[0].bounds.top();
        QCOMPARE(placed[0].bounds.bottom(), geometry.y(180) - 3);
        // The shifts alternate up and down in steps of 12 pixels, up to 60 either way: 1 + 2 × 5 =
        // 11 places. The twelfth caption finds them all taken, which is why swing:11 is missing.
        const QList<double> shifts{0, -12, 12, -24, 24, -36, 36, -48, 48, -60, 60};
        for (qsizetype i = 0; i < placed.size(); ++i)
            QCOMPARE(placed[i].bounds.top() - first, shifts[i]);
        QVERIFY(!keys(placed).contains(QStringLiteral("swing:11")));
    }

    void orderZonesTakeTheirNotesFirstAndRightAligned()
    {
        const QJsonObject zone = overlay(QStringLiteral("orders:7"), QStringLiteral("rectangle"),
                                         {point(kT0 + 60 * 80, 170), point(kT0 + 60 * 110, 200)});
        const QJsonObject note = caption(QStringLiteral("orders:7label"), kT0 + 60 * 95, 185,
                                         QStringLiteral("Buyers: 60% | Sellers: 40%"));
        const QJsonObject level = caption(QStringLiteral("levels:pdh"), kT0 + 60 * 95, 185, QStringLiteral("PDH"));
        // The level stands first in the list and wants the same point as the note, so the result
        // shows that the note's turn does not depend on its place in the list.
        const auto placed = chartAnnotations(geometry, {level, zone, note});
        QCOMPARE(keys(placed), (QStringList{QStringLiteral("orders:7label"), QStringLiteral("levels:pdh")}));
        QCOMPARE(placed[0].layout.text(), QStringLiteral("Buy 60% \u00b7 Sell 40%"));
        // The note's own point is at bar 95, but its right edge is measured from the zone's right
        // end at bar 110, 6 pixels inside it.
        const double right = geometry.x(kT0 + 60 * 110);
        QCOMPARE(placed[0].bounds.right(), right - 6);
        const double centre = (geometry.y(170) + geometry.y(200)) / 2;
        QCOMPARE(placed[0].bounds.center().y(), centre);
    }

    void zonesTooSmallOrOfASideTakeNoNotes_data()
    {
        QTest::addColumn<QString>("zoneKey");
        QTest::addColumn<double>("to");     // bars after bar 100
        QTest::addColumn<double>("bottom"); // price
        QTest::addColumn<bool>("placed");
        QTest::addColumn<double>("fontSize");
        // A bar slot is 736 / 90 ≈ 8.18 pixels, a price unit 372 / 94.04 ≈ 3.96 pixels.
        QTest::newRow("60 pixels wide") << "orders:1" << 60 / (736 / 90.0) << 150.0 << false << 0.0;
        // Twelve slots of 8.18 pixels are about 98 pixels, so the width does not hold this note
        // back. The expected font size is 18 / 2.3, about 7.83.
        QTest::newRow("20 pixels high") << "orders:1" << 12.0 << 160.0 + 20 / (372 / (74 * 1.16)) << true << 18 / 2.3;
        QTest::newRow("a buy zone") << "orders:1buy" << 12.0 << 180.0 << false << 0.0;
    }
    void zonesTooSmallOrOfASideTakeNoNotes()
    {
        QFETCH(QString, zoneKey);
        QFETCH(double, to);
        QFETCH(double, bottom);
        QFETCH(bool, placed);
        QFETCH(double, fontSize);
        const QJsonObject zone = overlay(zoneKey, QStringLiteral("rectangle"),
                                         {point(kT0 + 60 * 100, 160), point(kT0 + 60 * (100 + to), bottom)});
        const auto result = chartAnnotations(geometry, {zone, caption(zoneKey, kT0 + 60 * 101, 165, QStringLiteral("Flow"))});
        // A zone too small drops its note; a side's box is no zone, so the note is an ordinary caption.
        const bool inZone = !result.isEmpty() && qFuzzyCompare(result[0].bounds.right(), geometry.x(kT0 + 60 * (100 + to)) - 6);
        // A note in its zone is recognised by a right edge 6 pixels inside the zone's. An empty
        // result counts as not in the zone, so a dropped note and an ordinary caption both give
        // false.
        QCOMPARE(inZone, placed);
        if (placed)
            QVERIFY(std::abs(result[0].layout.style().size - fontSize) < 0.05);
    }

    void arrowCaptionsHangUnderTheirMarkAndNeverShift()
    {
        const QJsonObject mark = overlay(QStringLiteral("sig:1triangle"), QStringLiteral("icon"), {point(kT0 + 60 * 90, 175)});
        const QJsonObject arrow = overlay(QStringLiteral("sig:1"), QStringLiteral("arrow_up"), {point(kT0 + 60 * 95, 190)},
                                          QStringLiteral("Long"));
        const QJsonObject lone = overlay(QStringLiteral("sig:2"), QStringLiteral("arrow_down"), {point(kT0 + 60 * 95, 190)},
                                         QStringLiteral("Short"));
        const QJsonObject twin = overlay(QStringLiteral("sig:3"), QStringLiteral("arrow_down"), {point(kT0 + 60 * 95, 190)},
                                         QStringLiteral("Short"));
        // The twin wants the very place that lone has taken. A caption would shift by 12 pixels;
        // an arrow's text is dropped instead, so sig:1 and sig:2 remain.
        const auto placed = chartAnnotations(geometry, {mark, arrow, lone, twin});
        QCOMPARE(keys(placed), (QStringList{QStringLiteral("sig:1"), QStringLiteral("sig:2")}));
        // The icon whose key is the arrow's key plus "triangle" supplies the anchor: bar 90 at
        // 175, not the arrow's own bar 95 at 190. sig:2 has no such icon and hangs from its own
        // point.
        QCOMPARE(placed[0].anchor, QPointF(geometry.x(kT0 + 60 * 90), geometry.y(175)));
        QCOMPARE(placed[0].bounds.top(), geometry.y(175) + 7);
        QCOMPARE(placed[1].bounds.top(), geometry.y(190) + 7);
    }

    void labelsPastTheNewestBarFollowIt()
    {
        // The point lies 600 seconds, ten bars, past the newest one. The text starts two steps
        // after that bar, while the anchor keeps the label's own time, held at least 4 pixels
        // inside the right edge.
        const QJsonObject ahead = caption(QStringLiteral("target"), kNewest + 600, 200);
        const auto placed = chartAnnotations(geometry, {ahead});
        QCOMPARE(placed.size(), 1);
        QCOMPARE(placed[0].bounds.left(), geometry.x(kNewest) + 2 * geometry.step());
        QCOMPARE(placed[0].anchor.x(), std::min(geometry.x(kNewest + 600), geometry.width() - 4));
        const ChartGeometry back(minuteBars(120), QSizeF(800, 400), 90, 20);
        QVERIFY(chartAnnotations(back, {ahead}).isEmpty());
    }

    void captionTextsAndSizes_data()
    {
        QTest::addColumn<QJsonValue>("text");
        QTest::addColumn<double>("canvasWidth");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("size");
        QTest::newRow("a number") << QJsonValue(1.2345) << 800.0 << "1.2345" << 10.0;
        QTest::newRow("empty") << QJsonValue(QString()) << 800.0 << "" << 0.0;
        QTest::newRow("599 wide caps at 9") << QJsonValue(QStringLiteral("A")) << 599.0 << "A" << 9.0;
        QTest::newRow("600 wide caps at 10") << QJsonValue(QStringLiteral("A")) << 600.0 << "A" << 10.0;
    }
    void captionTextsAndSizes()
    {
        QFETCH(QJsonValue, text);
        QFETCH(double, canvasWidth);
        QFETCH(QString, shown);
        const ChartGeometry g(minuteBars(120), QSizeF(canvasWidth, 400), 90, 0);
        QJsonObject label = caption(QStringLiteral("c"), kT0 + 60 * 110, 200);
        // caption() leaves an empty text out of the object, so the value is put in afterwards;
        // that way the empty case really carries the field.
        label.insert(QStringLiteral("text"), text);
        // Size 12 is above both caps, so the result shows the cap itself: 9 below 600 pixels of
        // width, 10 from 600 on.
        label.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("fontsize"), 12}});
        const auto placed = chartAnnotations(g, {label});
        QCOMPARE(placed.size(), shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty()) {
            QCOMPARE(placed[0].layout.text(), shown);
            QTEST(placed[0].layout.style().size, "size");
        }
    }
};

DEZ_TEST_MAIN(ChartAnnotationsTest)
#include "chart_annotations_test.moc"
