/*
 * Checks the first-geometry construction through projectNativeDrawing, so both the choice of that
 * construction and its shapes are covered. The legacy() helper builds a drawing whose version
 * defaults to 1, and the shared viewport maps time to x and price to y unchanged on a plot of 1000
 * by 500. Expected primitives are addressed by index, so the order in which lines and labels are
 * appended is part of what is tested.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_test_viewport.h"

#include <QtTest>

using namespace dez;

namespace {
using testing::primitiveKinds;
// A pointer to the shared function, so viewport() reads as an ordinary call in the tests.
constexpr auto viewport = &testing::identityViewport;

// Passing no levels leaves the choice to the drawing, which differs from passing an empty list.
NativeDrawing legacy(const QString &tool, QList<NativeAnchor> anchors, std::optional<QList<double>> levels = {},
                     int version = 1, const QString &text = QString())
{
    NativeDrawing::Fields fields;
    fields.geometryVersion = version;
    fields.levels = std::move(levels);
    fields.text = text;
    return testing::testDrawing(tool, std::move(anchors), fields);
}

QString failure(const NativeDrawing &d) { return testing::projectionFailure(d); }
} // namespace

class LegacyProjectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only first-geometry drawings of the legacy tools take the old construction: a version-2 Gann
    // box draws ratio labels of its own, a three-anchor pitchfan is a version-2 construction.
    void reachesOnlyLegacyDrawings_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("anchors");
        QTest::addColumn<QStringList>("expected");
        // One outline, two lines for each of the three inner ratios, and two diagonals make nine.
        const QStringList box{"polygon", "line", "line", "line", "line", "line", "line", "line", "line"};
        QTest::newRow("first gann box") << "gannbox" << 1 << 2 << box;
        // One line for each of the four speed-fan ratios, since a two-anchor pitchfan shares that
        // branch.
        QTest::newRow("pitchfan with two anchors") << "pitchfan" << 1 << 2 << QStringList{"line", "line", "line", "line"};
        // The shaft, two strokes of the arrow head, and the label.
        QTest::newRow("projection with two anchors") << "projection" << 1 << 2 << QStringList{"line", "line", "line", "text"};
    }
    void reachesOnlyLegacyDrawings()
    {
        QFETCH(QString, tool);
        QFETCH(int, version);
        QFETCH(int, anchors);
        QFETCH(QStringList, expected);
        QList<NativeAnchor> points{{100, 100}, {300, 200}, {400, 300}};
        QCOMPARE(primitiveKinds(projectNativeDrawing(legacy(tool, points.mid(0, anchors), {}, version), viewport())), expected);
    }

    // Both ways out of the old construction: a higher version for the box, a third anchor for the
    // pitchfan even at version 1. The check is that the list of kinds differs, which leaves the
    // newer shapes free to change.
    void versionTwoAndThreeAnchorsKeepTheirOwnConstruction()
    {
        const QList<NativeAnchor> two{{100, 100}, {300, 200}};
        const QList<NativeAnchor> three{{100, 100}, {300, 200}, {300, 300}};
        const auto legacyBox = primitiveKinds(projectNativeDrawing(legacy("gannbox", two), viewport()));
        QVERIFY(primitiveKinds(projectNativeDrawing(legacy("gannbox", two, {}, 2), viewport())) != legacyBox);
        const auto legacyFan = primitiveKinds(projectNativeDrawing(legacy("pitchfan", two), viewport()));
        QVERIFY(primitiveKinds(projectNativeDrawing(legacy("pitchfan", three), viewport())) != legacyFan);
    }

    void tooFewAnchorsIsRefused_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("anchors");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("gann box") << "gannbox" << 1 << "gannbox needs 2 anchors";
        QTest::newRow("trend extension") << "fib_trend_ext" << 2 << "fib_trend_ext needs 3 anchors";
        QTest::newRow("trend time") << "fib_trend_time" << 2 << "fib_trend_time needs 3 anchors";
    }
    // The two points given are cut to the row's count, so a three-anchor tool is refused with two
    // valid anchors.
    void tooFewAnchorsIsRefused()
    {
        QFETCH(QString, tool);
        QFETCH(int, anchors);
        QFETCH(QString, sentence);
        const QList<NativeAnchor> points{{100, 100}, {200, 200}};
        QCOMPARE(failure(legacy(tool, points.mid(0, anchors))), sentence);
    }

    // Inner lines alternate, vertical then horizontal, by ratio. At 0.25 they are x = 100 + 200 ·
    // 0.25 = 150 and y = 100 + 100 · 0.25 = 125. Index 8 is the second diagonal, appended last.
    void gannBoxDrawsOutlineInnerLinesAndDiagonals()
    {
        const auto out = projectNativeDrawing(legacy("gannbox_fixed", {{100, 100}, {300, 200}}), viewport());
        QCOMPARE(out.size(), 9);
        QCOMPARE(out[0].points, (QList<QPointF>{{100, 100}, {300, 100}, {300, 200}, {100, 200}}));
        QVERIFY(!out[0].style.fill);
        QCOMPARE(out[1].points, (QList<QPointF>{{150, 100}, {150, 200}}));
        QCOMPARE(out[2].points, (QList<QPointF>{{100, 125}, {300, 125}}));
        QCOMPARE(out[8].points, (QList<QPointF>{{300, 100}, {100, 200}}));
    }

    // A ray from outside the plot starts where it enters; one that never enters adds nothing.
    void fanRaysAreCutToThePlot()
    {
        // The fourth ray has ratio 1 and falls half a pixel per pixel from (−100, 100). It enters
        // the plot at (0, 150) and leaves through the bottom at x = −100 + 400 / 0.5 = 700.
        const auto out = projectNativeDrawing(legacy("fib_speed_resist_fan", {{-100, 100}, {100, 200}}), viewport());
        QCOMPARE(out.size(), 4);
        QCOMPARE(out[3].points.first(), QPointF(0, 150));
        QCOMPARE(out[3].points.last(), QPointF(700, 500));
        // The origin is above the plot and the second anchor higher still, so all seven positive
        // ratios lead further away.
        const auto above = projectNativeDrawing(legacy("gannbox_fan", {{100, -100}, {200, -300}}), viewport());
        QVERIFY(above.isEmpty());
    }

    // Rings keep the stored order and the repeated level: radii 100, 50 and 100, with 0 and −0.5
    // dropped. A full ring has 65 points because the last repeats the first to close it.
    void circlesFollowStoredLevelsAboveZero()
    {
        const auto out =
            projectNativeDrawing(legacy("fib_circles", {{500, 250}, {600, 250}}, QList<double>{1, 0, -0.5, 0.5, 1}), viewport());
        QCOMPARE(out.size(), 3);
        QCOMPARE(out[0].points.size(), 65);
        QCOMPARE(out[0].points.first(), QPointF(600, 250));
        QCOMPARE(out[1].points.first(), QPointF(550, 250));
        QCOMPARE(out[0].points.last(), out[0].points.first());
        const auto arcs = projectNativeDrawing(legacy("fib_speed_resist_arcs", {{500, 250}, {600, 250}}, QList<double>{1}), viewport());
        QCOMPARE(arcs[0].points.size(), 33);
        // Index 16 of 32 steps is a quarter turn. The second anchor is level with the centre here,
        // and the arc still covers the lower half.
        QCOMPARE(arcs[0].points[16], QPointF(500, 350)); // below the centre, y growing downward
        QCOMPARE(arcs[0].points.last(), QPointF(400, 250));
    }

    // Index 64 is one full turn from the start, back in the direction of the second anchor and at
    // its distance of 100. The curve starts two growth steps further in, at 100 / 1.618², about
    // 38.2, compared with a tolerance because it comes out of pow and trigonometry.
    void spiralPassesThroughTheSecondAnchor()
    {
        const auto out = projectNativeDrawing(legacy("fib_spiral", {{500, 250}, {600, 250}}), viewport());
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].points.size(), 129);
        QCOMPARE(out[0].points[64], QPointF(600, 250));
        QVERIFY(qAbs(QLineF(QPointF(500, 250), out[0].points[0]).length() - 100 / (1.618 * 1.618)) < 1e-9);
    }

    void timeZonesOffThePlotAreSkippedWithTheirLabels()
    {
        const auto out = projectNativeDrawing(legacy("fib_timezone", {{-10, 100}, {40, 100}}), viewport());
        QStringList labels;
        for (const NativePrimitive &p : out) {
            if (p.kind == u"text")
                labels.append(p.style.text);
        }
        // x = -10 + 50·n: 0 lies left of the plot, 34 (1690) beyond it.
        QCOMPARE(labels, (QStringList{"1", "2", "3", "5", "8", "13"}));
        // A zone's line is followed by its label, so after the skipped zone 0 the first pair
        // belongs to zone 1, at −10 + 50 = 40.
        QCOMPARE(out[0].points, (QList<QPointF>{{40, 0}, {40, 500}}));
        QCOMPARE(out[1].points.first(), QPointF(40, 12));
        // The first two anchors share a time, so the step is zero and the nine zones pile up on
        // the third anchor's time, 300. Nine lines and nine labels make 18, and index 16 is the
        // last line.
        const auto zero = projectNativeDrawing(legacy("fib_trend_time", {{100, 1}, {100, 2}, {300, 3}}), viewport());
        QCOMPARE(zero.size(), 18);
        QCOMPARE(zero[16].points.first().x(), 300.0);
    }

    // A level's price is 250 + (200 − 300) · level, which puts level 1 at 150. Levels stay in the
    // order given, each as a line and then its label, so index 2 is the line of level 1 and index
    // 5 the label of 0.618.
    void trendExtensionLevelsAndLabels()
    {
        const auto out = projectNativeDrawing(
            legacy("fib_trend_ext", {{100, 300}, {200, 200}, {400, 250}}, QList<double>{0, 1, 0.618}), viewport());
        QCOMPARE(out.size(), 6);
        // Level 0 at A2's price; the second anchor lies left of the third, so the line is 60 px.
        QCOMPARE(out[0].points, (QList<QPointF>{{400, 250}, {460, 250}}));
        QCOMPARE(out[2].points.first(), QPointF(400, 150));
        QCOMPARE(out[3].style.text, QStringLiteral("100.0%"));
        QCOMPARE(out[5].style.text, QStringLiteral("61.8%"));
        // "100.0%" at size 14 without a measurer: 6 · 14 · 0.6 by 14 · 1.3.
        QCOMPARE(out[3].points.last() - out[3].points.first(), QPointF(6 * 14 * 0.6, 14 * 1.3));
    }

    // The label is appended without looking at its text, so an empty one still counts as a
    // primitive.
    void projectionArrowAndTextEvenWhenEmpty()
    {
        const auto out = projectNativeDrawing(legacy("projection", {{100, 100}, {200, 100}}), viewport());
        QCOMPARE(primitiveKinds(out), (QStringList{"line", "line", "line", "text"}));
        QCOMPARE(out[3].points.first(), QPointF(200, 100));
        QCOMPARE(out[3].style.text, QString());
        // Coinciding anchors give the arrow no direction: the shaft remains as one line and the
        // head is left out.
        const auto point = projectNativeDrawing(legacy("projection", {{100, 100}, {100, 100}}, {}, 1, "Goal"), viewport());
        QCOMPARE(primitiveKinds(point), (QStringList{"line", "text"}));
        QCOMPARE(point[1].style.text, QStringLiteral("Goal"));
    }

    // By the estimate of 0.6 of the text size per character, 100 characters at size 14 would take
    // 840 pixels; the box stops at 600.
    void aLongLabelIsCappedAt600Pixels()
    {
        const auto out =
            projectNativeDrawing(legacy("projection", {{100, 100}, {200, 100}}, {}, 1, QString(100, QLatin1Char('x'))), viewport());
        QCOMPARE(out.last().points.last().x() - out.last().points.first().x(), 600.0);
    }
};

// The generated .moc is included after the class, as its Q_OBJECT declaration is in this source
// file.
DEZ_TEST_GUILESS_MAIN(LegacyProjectionTest)
#include "legacy_projection_test.moc"
