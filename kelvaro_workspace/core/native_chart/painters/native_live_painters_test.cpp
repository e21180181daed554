/*
 * Checks the live stroke, the position lines and the kept forecast bars by drawing into a
 * recording device and reading back the paths, lines and pens that reached it. Data rows put
 * values on both sides of each limit, so a shifted threshold fails under a row's name. The
 * forecast tests compare lists by shared storage rather than by value, because nativeForecastBars
 * keeps one entry for the whole run. Each call there may replace that entry, so the order of calls
 * within a test matters.
 */
#include "kelvaro_workspace/core/native_chart/painters/native_live_painters.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QPainter>
#include <QtTest>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::RecordingPaintDevice;

namespace {

// Returns the lines in the order they were drawn. The tests rely on that order: first() is a dash,
// and last() is the connector when there is one.
QList<RecordedPaint> paintLines(const NativePositionLines &lines)
{
    RecordingPaintDevice device(QSize(100, 100));
    {
        // The inner scope ends the painter before the recorded calls are read and before the
        // device goes away; a QPainter must not outlive its device.
        QPainter p(&device);
        lines.paint(p, QSizeF(100, 100));
    }
    return device.calls(RecordedPaint::Line);
}

// Bars that differ in time alone, step seconds apart. Two calls with equal arguments give equal
// lists with separate storage.
QList<Bar> bars(int count, double step = 300)
{
    QList<Bar> out;
    for (int i = 0; i < count; ++i)
        out.append(Bar{1700000000 + step * i, 10, 12, 9, 11, 1});
    return out;
}

} // namespace

// Qt Test runs the slot with the _data suffix first to fill a table, then its twin once per row.
// QFETCH looks a column up by the exact name and type given to addColumn, so both must change
// together.
class NativeLivePaintersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLiveStrokeNeedsTwoPointsAndIsStrokedWithRoundEnds_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<int>("paths");
        QTest::newRow("none") << QList<QPointF>{} << 0;
        QTest::newRow("one point") << QList<QPointF>{{4, 4}} << 0;
        QTest::newRow("two points") << QList<QPointF>{{4, 4}, {40, 20}} << 1;
    }
    void aLiveStrokeNeedsTwoPointsAndIsStrokedWithRoundEnds()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(int, paths);
        RecordingPaintDevice device(QSize(100, 100));
        {
            QPainter p(&device);
            NativeLiveStroke(points, QColor(0x56, 0x79, 0xEF), 3, 0.35).paint(p, QSizeF(100, 100));
        }
        const QList<RecordedPaint> calls = device.calls(RecordedPaint::Path);
        QCOMPARE(calls.size(), qsizetype(paths));
        if (paths == 0)
            return;
        const RecordedPaint &stroke = calls.first();
        QCOMPARE(stroke.path.elementCount(), 2); // one straight segment
        QCOMPARE(QPointF(stroke.path.elementAt(1)), QPointF(40, 20));
        QCOMPARE(stroke.pen.capStyle(), Qt::RoundCap);
        QCOMPARE(stroke.pen.joinStyle(), Qt::RoundJoin);
        QCOMPARE(stroke.pen.widthF(), 3.0);
        // The opacity travels in the pen colour: 0.35 * 255 = 89.25, recorded as 89.
        QCOMPARE(stroke.pen.color().alpha(), qRound(0.35 * 255));
        QCOMPARE(stroke.brush.style(), Qt::NoBrush);
    }

    void aLiveStrokeRepaintsForAnotherListOrLook()
    {
        const QList<QPointF> points{{0, 0}, {5, 5}};
        const NativeLiveStroke old(points, Qt::red, 2, 1);
        QVERIFY(!NativeLiveStroke(points, Qt::red, 2, 1).shouldRepaint(old));
        // The points are equal but the list was built separately, and that alone calls for a
        // repaint.
        QVERIFY(NativeLiveStroke(QList<QPointF>{{0, 0}, {5, 5}}, Qt::red, 2, 1).shouldRepaint(old));
        QVERIFY(NativeLiveStroke(points, Qt::red, 2, 0.35).shouldRepaint(old));
    }

    void positionLinesOutsideThePaintedAreaDrawNothing_data()
    {
        QTest::addColumn<double>("lineY");
        QTest::addColumn<bool>("drawn");
        // Both edges count as inside. The limit is the height of 80 handed to the painter, not the
        // device's 100, so 80.5 is refused although the device has room for it.
        QTest::newRow("top edge") << 0.0 << true;
        QTest::newRow("bottom edge") << 80.0 << true;
        QTest::newRow("just above") << -0.5 << false;
        QTest::newRow("just below") << 80.5 << false;
    }
    void positionLinesOutsideThePaintedAreaDrawNothing()
    {
        QFETCH(double, lineY);
        QFETCH(bool, drawn);
        // The label sits far away, so a drawn line also draws its connector.
        const QList<RecordedPaint> calls = paintLines(NativePositionLines({{lineY, 40, Qt::blue, false}}, 23, 80, 15));
        QCOMPARE(calls.isEmpty(), !drawn);
    }

    void positionLinesAreDashedFiveOnFiveOffAndCutAtTheWidth()
    {
        const QList<RecordedPaint> calls = paintLines(NativePositionLines({{10, 10, Qt::blue, false}}, 23, 80, 15));
        QList<QLineF> dashes;
        for (const RecordedPaint &call : calls)
            dashes.append(call.line);
        // Dashes start at 0, 10 and 20. The third would end at 25 and is cut at the width of 23.
        // The label shares the line's y, so no connector follows.
        QCOMPARE(dashes, (QList<QLineF>{QLineF(0, 10, 5, 10), QLineF(10, 10, 15, 10), QLineF(20, 10, 23, 10)}));
        QCOMPARE(calls.first().pen.color().alpha(), qRound(0.6 * 255));
        QCOMPARE(calls.first().pen.widthF(), 1.0);
    }

    void aConnectorJoinsALabelMoreThanTwoPixelsAway_data()
    {
        QTest::addColumn<double>("labelY");
        QTest::addColumn<bool>("connector");
        // The line is at 10, so a label at 12 is exactly 2 px away and gets nothing. The distance
        // has no sign: a label at 2, above the line, is joined too.
        QTest::newRow("2 px") << 12.0 << false;
        QTest::newRow("2.5 px") << 12.5 << true;
        QTest::newRow("above") << 2.0 << true;
    }
    void aConnectorJoinsALabelMoreThanTwoPixelsAway()
    {
        QFETCH(double, labelY);
        QFETCH(bool, connector);
        const QList<RecordedPaint> calls = paintLines(NativePositionLines({{10, labelY, Qt::blue, true}}, 23, 80, 15));
        // A width of 23 holds three dashes; the connector is the fourth line and is drawn last.
        QCOMPARE(calls.size(), connector ? 4 : 3);
        if (connector)
            QCOMPARE(calls.last().line, QLineF(15, 10, 15, labelY));
        QCOMPARE(calls.first().pen.color().alpha(), qRound(0.35 * 255)); // a moved level is fainter
    }

    void forecastBarsAreKeptWhileTheBarsStayTheSameList()
    {
        const QList<Bar> m5 = bars(5);
        const QList<NativeForecastBar> first = nativeForecastBars(m5, QStringLiteral("M5"));
        QCOMPARE(first.size(), qsizetype(5));
        // Shared storage proves the kept list came back; equal contents could also come from a
        // rebuild.
        QVERIFY(nativeForecastBars(m5, QStringLiteral("M5")).isSharedWith(first));

        // An equal list that is another list, or another timeframe, builds anew.
        QList<Bar> copy;
        for (const Bar &bar : m5)
            copy.append(bar);
        // This call also replaces the kept entry, which now belongs to the copy.
        QVERIFY(!nativeForecastBars(copy, QStringLiteral("M5")).isSharedWith(first));
        const QList<NativeForecastBar> m15 = nativeForecastBars(copy, QStringLiteral("M15"));
        // The bars are 300 s apart, yet each spans 15 * 60 = 900 s: the end comes from the
        // timeframe, not from the next bar's start.
        QCOMPARE(m15.first().end - m15.first().start, 900.0);

        // A live update of the newest close rebuilds the list it scores against.
        QList<Bar> live = copy;
        // Holding this result keeps its storage alive, so a rebuilt list cannot turn up at the
        // same address and look shared.
        const QList<NativeForecastBar> before = nativeForecastBars(live, QStringLiteral("M15"));
        // Until here live shares its storage with copy. Writing through last() detaches it, so
        // both the storage and the newest close now differ from the kept entry.
        live.last().close = 11.5;
        QCOMPARE(nativeForecastBars(live, QStringLiteral("M15")).last().close, 11.5);
        QVERIFY(!nativeForecastBars(live, QStringLiteral("M15")).isSharedWith(before));
    }

    void forecastBarsSpanTheirTimeframe()
    {
        const QList<Bar> h1 = bars(3, 3600);
        const QList<NativeForecastBar> out = nativeForecastBars(h1, QStringLiteral("H1"));
        // The second bar starts 3600 s after the first and ends 3600 s later; of its prices only
        // high 12, low 9 and close 11 are carried over.
        QCOMPARE(out.at(1), (NativeForecastBar{h1[1].time, h1[1].time + 3600, 12, 9, 11}));
        QVERIFY(nativeForecastBars(h1, QStringLiteral("X9")).isEmpty());
        // The unknown timeframe left the kept entry as it was.
        QVERIFY(nativeForecastBars(h1, QStringLiteral("H1")).isSharedWith(out));
        QVERIFY(nativeForecastBars({}, QStringLiteral("H1")).isEmpty());
    }
};

DEZ_TEST_MAIN(NativeLivePaintersTest)
#include "native_live_painters_test.moc"
