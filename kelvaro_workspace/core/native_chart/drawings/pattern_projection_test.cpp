/*
 * Projects patterns through projectNativeDrawing with an identity viewport, so anchor times and
 * prices come out as the pixel coordinates and the expected points can be read off the input. The
 * data-driven tests cover missing points, label corners, ratio texts and the triangle's apex, and
 * two single tests cover the fifth triangle point and the neckline. Several of them compare whole
 * lists, so they also fix the order in which the primitives are drawn.
 */
#include "kelvaro_workspace/core/native_chart/drawings/pattern_projection.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_test_viewport.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
QList<NativePrimitive> project(const QString &tool, const QList<NativeAnchor> &anchors, NativeDrawing::Fields f = {})
{
    return projectNativeDrawing(testDrawing(tool, anchors, std::move(f)), identityViewport());
}

// Ratio guides are dashed, so dropping dashed lines leaves a pattern's own sides and extensions,
// in drawing order.
QList<QList<QPointF>> solidLines(const QList<NativePrimitive> &primitives)
{
    QList<QList<QPointF>> out;
    for (const NativePrimitive &p : ofKind(primitives, QStringLiteral("line"))) {
        if (!p.style.dashed)
            out.append(p.points);
    }
    return out;
}
} // namespace

class PatternProjectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tooFewPointsFail_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("anchors");
        QTest::addColumn<QString>("sentence");
        // One anchor less than the pattern's label count, the closest case that must still fail.
        QTest::newRow("xabcd") << "xabcd_pattern" << 4 << "xabcd_pattern needs 5 points";
        QTest::newRow("head and shoulders") << "head_and_shoulders" << 6 << "head_and_shoulders needs 7 points";
        QTest::newRow("correction") << "elliott_correction" << 3 << "elliott_correction needs 4 points";
        // three drives take what they have: the message counts the points that are there
        QTest::newRow("three drives, one point") << "3divers_pattern" << 1 << "3divers_pattern needs 1 points";
    }
    void tooFewPointsFail()
    {
        QFETCH(QString, tool);
        QFETCH(int, anchors);
        QFETCH(QString, sentence);
        QList<NativeAnchor> points;
        // The prices alternate between 100 and 130.
        for (int i = 0; i < anchors; ++i)
            points.append({100.0 + 50 * i, 100.0 + 30 * (i % 2)});
        QCOMPARE(projectionFailure(testDrawing(tool, points)), sentence);
    }

    void labelsSitAwayFromTheirNeighbour_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("corner");
        // A lower than B, B above A, C lower than B, D level with C
        QTest::newRow("first point below its next") << 0 << QPointF(103, 305);
        // The default text size is 14, so the label starts 1.4 * 14 = 19.6 pixels above the point
        // at y 200.
        QTest::newRow("above its previous") << 1 << QPointF(203, 200 - 1.4 * 14);
        QTest::newRow("below its previous") << 2 << QPointF(303, 305);
        QTest::newRow("level with its previous: above") << 3 << QPointF(403, 300 - 1.4 * 14);
    }
    void labelsSitAwayFromTheirNeighbour()
    {
        QFETCH(int, index);
        QFETCH(QPointF, corner);
        NativeDrawing::Fields f;
        // Guides carry texts too. With them off, the letters are the only texts and the count of
        // four below holds.
        f.showRatios = false;
        const auto out = project(QStringLiteral("abcd_pattern"), {{100, 300}, {200, 200}, {300, 300}, {400, 300}}, f);
        // The polyline is the first primitive, before any label.
        QCOMPARE(out.first().points, (QList<QPointF>{{100, 300}, {200, 200}, {300, 300}, {400, 300}}));
        const auto labels = ofKind(out, QStringLiteral("text"));
        QCOMPARE(labels.size(), 4);
        // The labels come in point order, so index 0 is A and index 3 is D.
        QCOMPARE(labels[index].style.text, QString(QChar(u'A' + index)));
        QCOMPARE(labels[index].points.first(), corner);
    }

    // The expected texts are the point labels followed by the guide ratios, both in drawing order.
    void ratioGuides_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QList<NativeAnchor>>("anchors");
        QTest::addColumn<QStringList>("texts");
        // X and A share the price 200, so the two ratios that divide by XA have no value and read
        // n/a. The others still work: BC / AB = 50 / 100 and CD / BC = 30 / 50.
        QTest::newRow("xabcd with X and A level")
            << "xabcd_pattern" << QList<NativeAnchor>{{100, 200}, {200, 200}, {300, 100}, {400, 150}, {500, 120}}
            << QStringList{"X", "A", "B", "C", "D", "n/a", "0.500", "0.600", "n/a"};
        // XA is 200, AB 100, BC 150 and CD 200. The last two texts are XC / XA = 250 / 200 and CD
        // / XC = 200 / 250.
        QTest::newRow("cypher")
            << "cypher_pattern" << QList<NativeAnchor>{{100, 300}, {200, 100}, {300, 200}, {400, 50}, {500, 250}}
            << QStringList{"X", "A", "B", "C", "D", "0.500", "1.500", "1.333", "1.250", "0.800"};
        QTest::newRow("abcd") << "abcd_pattern" << QList<NativeAnchor>{{100, 300}, {200, 100}, {300, 200}, {400, 50}}
                              << QStringList{"A", "B", "C", "D", "0.500", "1.500"};
        // This tool has no letters, so the texts are its two ratios: 120 / 60 and 100 / 40. The
        // eighth and ninth anchors change nothing.
        QTest::newRow("three drives take seven points of nine")
            << "3divers_pattern"
            << QList<NativeAnchor>{{100, 300}, {150, 200}, {200, 260}, {250, 140}, {300, 180}, {350, 80}, {400, 150},
                                   {450, 50}, {500, 100}}
            << QStringList{"2.000", "2.500"};
    }
    void ratioGuides()
    {
        QFETCH(QString, tool);
        QFETCH(QList<NativeAnchor>, anchors);
        QFETCH(QStringList, texts);
        const auto out = project(tool, anchors);
        QCOMPARE(primitiveTexts(out), texts);
        // The cap of seven matters for the nine-anchor row alone; the other rows keep all their
        // points.
        QCOMPARE(out.first().points.size(), std::min<qsizetype>(anchors.size(), 7));
        NativeDrawing::Fields hidden;
        hidden.showRatios = false;
        const auto plain = project(tool, anchors, hidden);
        for (const NativePrimitive &p : ofKind(plain, QStringLiteral("line")))
            QVERIFY(!p.style.dashed); // no guides left
        // With ratios off only the letters remain, one for each anchor. Three drives have none, so
        // an empty list is expected.
        QCOMPARE(primitiveTexts(plain), texts.mid(0, tool == u"3divers_pattern" ? 0 : anchors.size()));
    }

    void triangleApex_data()
    {
        QTest::addColumn<QPointF>("c");
        QTest::addColumn<QPointF>("d");
        QTest::addColumn<bool>("apex");
        // A (100, 100) and B (100, 300) start the two sides
        QTest::newRow("converging inside the plot") << QPointF(300, 150) << QPointF(300, 250) << true;
        // Both sides fall by 50 over 200 pixels, so the cross product is 0 and there is no meeting
        // point.
        QTest::newRow("parallel sides") << QPointF(300, 150) << QPointF(300, 350) << false;
        // The sides close by 20 over each 200 pixels and start 200 apart, so they would meet at x
        // = 2100.
        QTest::newRow("meeting beyond the right edge") << QPointF(300, 110) << QPointF(300, 290) << false;
        // The sides spread apart. The lines through them cross at (-300, 200), behind the points
        // they start from.
        QTest::newRow("meeting on the left") << QPointF(300, 50) << QPointF(300, 350) << false;
    }
    void triangleApex()
    {
        QFETCH(QPointF, c);
        QFETCH(QPointF, d);
        QFETCH(bool, apex);
        const auto out = project(QStringLiteral("triangle_pattern"), {{100, 100}, {100, 300}, {c.x(), c.y()}, {d.x(), d.y()}});
        const auto polygons = ofKind(out, QStringLiteral("polygon"));
        QCOMPARE(polygons.size(), 1);
        // The outline runs A, C, D, B, not in the order the anchors were given.
        QCOMPARE(polygons[0].points, (QList<QPointF>{{100, 100}, c, d, {100, 300}}));
        QList<QList<QPointF>> expected;
        // The extensions are drawn before the sides, so they come first in the expected list.
        if (apex)
            expected = {{c, {500, 200}}, {d, {500, 200}}};
        expected.append({{100, 100}, c});
        expected.append({{100, 300}, d});
        QCOMPARE(solidLines(out), expected);
    }

    void fiveAnchorTriangleHasNoApex()
    {
        // The first four anchors are those of the converging row above, which would meet at (500,
        // 200). The fifth anchor at (400, 200) closes the shape instead.
        const auto out =
            project(QStringLiteral("triangle_pattern"), {{100, 100}, {100, 300}, {300, 150}, {300, 250}, {400, 200}});
        QCOMPARE(ofKind(out, QStringLiteral("polygon"))[0].points,
                 (QList<QPointF>{{100, 100}, {300, 150}, {400, 200}, {300, 250}, {100, 300}}));
        // The lines stop at the fifth point, and none reaches (500, 200).
        QCOMPARE(solidLines(out), (QList<QList<QPointF>>{{{300, 150}, {400, 200}},
                                                          {{300, 250}, {400, 200}},
                                                          {{100, 100}, {300, 150}},
                                                          {{100, 300}, {300, 250}}}));
    }

    void necklineRunsRightOnly()
    {
        // Both flags are set against the expected result, which shows that the neckline ignores
        // the drawing's own extension settings.
        NativeDrawing::Fields f;
        f.extendLeft = true;
        f.extendRight = false;
        const auto out = project(QStringLiteral("head_and_shoulders"),
                                 {{100, 300}, {200, 200}, {300, 300}, {400, 100}, {500, 320}, {600, 200}, {700, 320}}, f);
        const auto lines = ofKind(out, QStringLiteral("line"));
        // The polyline is not of the kind "line", so the neckline is the only one found.
        QCOMPARE(lines.size(), 1);
        // The neckline passes through the third and fifth anchors, rising 20 over 200 pixels.
        // Carried on to x = 1000 it reaches 300 + 70 = 370.
        QCOMPARE(lines[0].points, (QList<QPointF>{{300, 300}, {1000, 370}}));
        QCOMPARE(primitiveTexts(out), (QStringList{"LS", "H", "RS"}));
    }
};

DEZ_TEST_MAIN(PatternProjectionTest)
#include "pattern_projection_test.moc"
