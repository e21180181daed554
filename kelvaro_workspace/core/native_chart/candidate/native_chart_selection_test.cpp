#include "kelvaro_workspace/core/native_chart/candidate/native_chart_selection.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

NativeDrawing lineDrawing(const QString &id, bool locked = false)
{
    NativeDrawing::Fields fields;
    fields.locked = locked;
    return NativeDrawing(id, QStringLiteral("trend_line"), {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}}, fields);
}

QStringList idsOf(const QList<NativeDrawing> &drawings)
{
    QStringList ids;
    for (const NativeDrawing &d : drawings)
        ids.append(d.id());
    return ids;
}

std::unique_ptr<NativeChartCandidateState> mountedChart(const QList<NativeDrawing> &drawings)
{
    auto chart = std::make_unique<NativeChartCandidateState>(chartParams());
    chart->mount();
    chart->commitDrawings(drawings);
    return chart;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QPointF>)

class NativeChartSelectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theToolbarStaysInsideThePlot_data()
    {
        QTest::addColumn<std::optional<QPointF>>("offset");
        QTest::addColumn<double>("plotLeft");
        QTest::addColumn<double>("plotWidth");
        QTest::addColumn<double>("height");
        QTest::addColumn<QRectF>("place");
        const double t = 36;
        QTest::newRow("default, axis left") << std::optional<QPointF>() << 78.0 << 700.0 << 500.0 << QRectF(138, 12, 620, 44);
        QTest::newRow("narrow plot") << std::optional<QPointF>() << 78.0 << 100.0 << 500.0 << QRectF(126, 12, 48, 44);
        QTest::newRow("wide plot") << std::optional<QPointF>() << 0.0 << 800.0 << 500.0 << QRectF(60, 12, 620, 44);
        QTest::newRow("far right") << std::optional(QPointF(5000, 40)) << 0.0 << 800.0 << 500.0 << QRectF(172, 40, 620, 44);
        QTest::newRow("above the pane") << std::optional(QPointF(100, -50)) << 0.0 << 800.0 << 500.0 << QRectF(100, 8, 620, 44);
        QTest::newRow("low pane pins the top") << std::optional(QPointF(100, 30)) << 0.0 << 800.0 << t + 56 << QRectF(100, 8, 620, 44);
    }
    void theToolbarStaysInsideThePlot()
    {
        QFETCH(std::optional<QPointF>, offset);
        QFETCH(double, plotLeft);
        QFETCH(double, plotWidth);
        QFETCH(double, height);
        QFETCH(QRectF, place);
        QCOMPARE(nativeSelectionToolbarRect(offset, plotLeft, plotWidth, height, 36), place);
    }

    void textSizesIncludeTheDrawingsOwn()
    {
        const QList<double> odd = nativeDrawingTextSizeChoices(13);
        QCOMPARE(odd.size(), qsizetype(16));
        QCOMPARE(odd.mid(0, 5), (QList<double>{8, 10, 12, 13, 14}));
        QCOMPARE(nativeDrawingTextSizeChoices(14).size(), qsizetype(15));
        QCOMPARE(nativeDrawingTextSizeChoices(120).constLast(), 120.0);
    }

    // A locked drawing, or drawings locked by the palette, are not deleted from the bar either.
    void deletingRefusesLockedDrawings_data()
    {
        QTest::addColumn<bool>("drawingLocked");
        QTest::addColumn<bool>("paletteLocked");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("unlocked") << false << false << true;
        QTest::newRow("drawing locked") << true << false << false;
        QTest::newRow("palette locks") << false << true << false;
    }
    void deletingRefusesLockedDrawings()
    {
        QFETCH(bool, drawingLocked);
        QFETCH(bool, paletteLocked);
        QFETCH(bool, deleted);
        auto chart = mountedChart({lineDrawing(QStringLiteral("a"), drawingLocked), lineDrawing(QStringLiteral("b"))});
        if (paletteLocked) {
            NativeDrawingPalette::Changes lock;
            lock.lockDrawings = true;
            chart->updateDrawingPalette(chart->palette().copyWith(lock));
        }
        NativeChartCandidateProbe::select(*chart, QStringLiteral("a"));
        QCOMPARE(chart->canDeleteSelectedDrawing(), deleted);
        chart->deleteSelectedDrawing();
        const QStringList kept = deleted ? QStringList{QStringLiteral("b")} : QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(idsOf(chart->drawings()), kept);
        QCOMPARE(chart->selectedDrawing().has_value(), !deleted);
        chart->dispose();
    }

    void lockingAndDuplicatingWorkOnTheSelection()
    {
        auto chart = mountedChart({lineDrawing(QStringLiteral("a"))});
        NativeChartCandidateProbe::select(*chart, QStringLiteral("a"));
        chart->toggleSelectedDrawingLock();
        QVERIFY(chart->drawings().first().locked());
        chart->duplicateSelectedDrawing();
        QCOMPARE(chart->drawings().size(), qsizetype(2));
        const NativeDrawing &copy = chart->drawings().last();
        QVERIFY(copy.id().startsWith(u"drawing-"));
        QVERIFY(copy.id().endsWith(u"-0"));
        QCOMPARE(copy.anchors(), chart->drawings().first().anchors());
        QCOMPARE(chart->selectedDrawingId(), std::optional(copy.id()));
        // One undo takes the copy back.
        chart->travelActiveDrawingHistory();
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("a")});
        chart->dispose();
    }

    // At the drawing limit the copy is refused and nothing stays selected.
    void aDuplicateAtTheLimitLeavesNoSelection()
    {
        QList<NativeDrawing> full;
        for (int i = 0; i < 1000; ++i)
            full.append(lineDrawing(QStringLiteral("d%1").arg(i)));
        auto chart = mountedChart(full);
        NativeChartCandidateProbe::select(*chart, QStringLiteral("d3"));
        chart->duplicateSelectedDrawing();
        QCOMPARE(chart->drawings().size(), qsizetype(1000));
        QCOMPARE(chart->chartNotice(), std::optional(NativeChartCandidateState::kDrawingLimit));
        QVERIFY(!chart->selectedDrawing());
        chart->dispose();
    }
};

DEZ_TEST_GUILESS_MAIN(NativeChartSelectionTest)
#include "native_chart_selection_test.moc"
