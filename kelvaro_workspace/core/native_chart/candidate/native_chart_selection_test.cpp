/*
 * Checks the selected drawing's toolbar, its edits and the list of drawings handed to the painter.
 * The placement and text size helpers are called directly with numbers. The other tests mount a
 * state, commit drawings, use a probe to set a selection or a gesture under way, then call the
 * state's methods and compare ids or painted descriptions. The selection must be set before an
 * edit is called, since the edits work on the selected drawing and return early without one.
 */
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_selection.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

// Spans 3000 seconds, between two fixed points. These tests press no pixels, so the anchors matter
// only for comparing a copy with its source.
NativeDrawing lineDrawing(const QString &id, bool locked = false)
{
    NativeDrawing::Fields fields;
    fields.locked = locked;
    return NativeDrawing(id, QStringLiteral("trend_line"), {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}}, fields);
}

// Keeps the list's order, so a comparison also catches drawings that changed places.
QStringList idsOf(const QList<NativeDrawing> &drawings)
{
    QStringList ids;
    for (const NativeDrawing &d : drawings)
        ids.append(d.id());
    return ids;
}

NativeDrawing noteDrawing(const QString &id, const QString &text)
{
    NativeDrawing::Fields fields;
    fields.text = text;
    return NativeDrawing(id, QStringLiteral("text"), {{1700000400.0, 2304.0}}, fields);
}

// Keeps the id and changes just the text, so a dragged version of a drawing can be told from the
// stored one under the same id.
NativeDrawing withText(const NativeDrawing &drawing, const QString &text)
{
    NativeDrawing::Changes typed;
    typed.text = text;
    return drawing.copyWith(typed);
}

// A drawing as a member sees it painted: its id, then its text, a lock and hidden labels.
QString painted(const NativeDrawing &d)
{
    // A text being edited comes out as t "Typed" unlabelled, a plain line as its bare id. Parts
    // that are at their default add nothing, which keeps the expected rows short.
    QString out = d.id();
    if (!d.text().isEmpty())
        out += u" \"" + d.text() + u'"';
    if (d.locked())
        out += u" locked";
    if (!d.showLabels())
        out += u" unlabelled";
    return out;
}

// Commits after mounting, as one step, so a later single undo takes back what the test did and not
// this setup. The caller owns the chart and disposes of it at the end of the test.
std::unique_ptr<NativeChartCandidateState> mountedChart(const QList<NativeDrawing> &drawings)
{
    auto chart = std::make_unique<NativeChartCandidateState>(chartParams());
    chart->mount();
    chart->commitDrawings(drawings);
    return chart;
}

} // namespace

// Lets the test table carry an optional point through addColumn and QFETCH. The macro has to stand
// at global scope, outside the namespaces, and before its first use.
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
        // The same 36 that the test passes as the time strip's height; the low pane row depends on
        // the two being equal.
        const double t = 36;
        // The plot leaves 700 - 68 = 632, cut to the widest 620. The default x is 78 + 60 = 138,
        // within the furthest shift of 700 - 620 - 8 = 72.
        QTest::newRow("default, axis left") << std::optional<QPointF>() << 78.0 << 700.0 << 500.0 << QRectF(138, 12, 620, 44);
        // 100 - 68 = 32 is raised to the least width of 48. The room to shift, 100 - 48 - 8 = 44,
        // is under the least inset of 48, so the inset wins: 78 + 48 = 126.
        QTest::newRow("narrow plot") << std::optional<QPointF>() << 78.0 << 100.0 << 500.0 << QRectF(126, 12, 48, 44);
        QTest::newRow("wide plot") << std::optional<QPointF>() << 0.0 << 800.0 << 500.0 << QRectF(60, 12, 620, 44);
        // The furthest left edge is 800 - 620 - 8 = 172, which leaves 8 pixels free on the right.
        QTest::newRow("far right") << std::optional(QPointF(5000, 40)) << 0.0 << 800.0 << 500.0 << QRectF(172, 40, 620, 44);
        QTest::newRow("above the pane") << std::optional(QPointF(100, -50)) << 0.0 << 800.0 << 500.0 << QRectF(100, 8, 620, 44);
        // A height of 92 less 36 and 48 leaves 8, so the lowest and the highest allowed top meet
        // and the dragged 30 has no effect.
        QTest::newRow("low pane pins the top") << std::optional(QPointF(100, 30)) << 0.0 << 800.0 << t + 56 << QRectF(100, 8, 620, 44);
    }
    void theToolbarStaysInsideThePlot()
    {
        QFETCH(std::optional<QPointF>, offset);
        QFETCH(double, plotLeft);
        QFETCH(double, plotWidth);
        QFETCH(double, height);
        QFETCH(QRectF, place);
        QCOMPARE(nativeSelectionToolbarRect(offset, plotLeft, plotWidth, height, 36, 12), place);
    }

    void textSizesIncludeTheDrawingsOwn()
    {
        const QList<double> odd = nativeDrawingTextSizeChoices(13);
        // Fifteen fixed steps and the drawing's own 13, sorted in between 12 and 14. A size that
        // is already a step, such as 14, is not added twice.
        QCOMPARE(odd.size(), qsizetype(16));
        QCOMPARE(odd.mid(0, 5), (QList<double>{8, 10, 12, 13, 14}));
        QCOMPARE(nativeDrawingTextSizeChoices(14).size(), qsizetype(15));
        // A size above the largest step of 96 is kept and sorts to the end.
        QCOMPARE(nativeDrawingTextSizeChoices(120).constLast(), 120.0);
    }

    // The bar's delete takes the selected drawing also when it or the palette is locked.
    void deletingTakesLockedDrawingsToo_data()
    {
        QTest::addColumn<bool>("drawingLocked");
        QTest::addColumn<bool>("paletteLocked");
        QTest::newRow("unlocked") << false << false;
        QTest::newRow("drawing locked") << true << false;
        QTest::newRow("palette locks") << false << true;
    }
    void deletingTakesLockedDrawingsToo()
    {
        QFETCH(bool, drawingLocked);
        QFETCH(bool, paletteLocked);
        // The second drawing has to survive, which shows that the removal goes by id and does not
        // empty the list.
        auto chart = mountedChart({lineDrawing(QStringLiteral("a"), drawingLocked), lineDrawing(QStringLiteral("b"))});
        if (paletteLocked) {
            NativeDrawingPalette::Changes lock;
            lock.lockDrawings = true;
            chart->updateDrawingPalette(chart->palette().copyWith(lock));
        }
        NativeChartCandidateProbe::select(*chart, QStringLiteral("a"));
        chart->deleteSelectedDrawing();
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("b")});
        // The lookup goes through the stored list, so an id whose drawing is gone counts as no
        // selection.
        QVERIFY(!chart->selectedDrawing());
        chart->dispose();
    }

    // The scene paints the stored drawings as a drag or the text editor has them, and whatever is
    // under way on top, in one order; hiding drawings hides only the stored ones.
    void theScenePaintsWhatIsUnderWay_data()
    {
        // Words separated by spaces, each naming one thing to set up. Their order in the row has
        // no effect, since the test looks for each word in a fixed order of its own.
        QTest::addColumn<QString>("underWay");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("selectionShown");
        QTest::newRow("nothing") << QString() << QStringList{u"a"_s, u"t \"Note\""_s} << true;
        QTest::newRow("palette locks")
            << u"lock"_s << QStringList{u"a locked"_s, u"t \"Note\" locked"_s} << true;
        // The drag's version is chosen before the palette's lock is applied, so "a" is painted
        // without the lock while "t" gets it.
        QTest::newRow("a dragged drawing under a lock")
            << u"lock drag"_s << QStringList{u"a \"moved\""_s, u"t \"Note\" locked"_s} << true;
        QTest::newRow("a text being edited")
            << u"edit"_s << QStringList{u"a"_s, u"t \"Typed\" unlabelled"_s} << false;
        // The text being placed is not in the stored list; it is added after the stored drawings,
        // with the editor's text and without labels.
        QTest::newRow("a text being placed")
            << u"place"_s << QStringList{u"a"_s, u"t \"Note\""_s, u"p \"Typed\" unlabelled"_s} << false;
        QTest::newRow("a new position being dragged")
            << u"position"_s << QStringList{u"a"_s, u"t \"Note\""_s, u"n"_s} << true;
        // The measurement comes first, then the placed text, then the new position. The test sets
        // the text before the measurement, so this order can come only from sceneDrawings().
        QTest::newRow("all at once, in order")
            << u"measure place position"_s
            << QStringList{u"a"_s, u"t \"Note\""_s, u"m"_s, u"p \"Typed\" unlabelled"_s, u"n"_s} << false;
        // The stored "a" and "t" are left out, while what is under way stays visible.
        QTest::newRow("hidden drawings")
            << u"hide measure place position"_s << QStringList{u"m"_s, u"p \"Typed\" unlabelled"_s, u"n"_s} << false;
    }
    void theScenePaintsWhatIsUnderWay()
    {
        QFETCH(QString, underWay);
        QFETCH(QStringList, shown);
        QFETCH(bool, selectionShown);
        // Skipping empty parts makes the first row an empty list, so none of the steps below run.
        const QStringList steps = underWay.split(u' ', Qt::SkipEmptyParts);
        auto chart = mountedChart({lineDrawing(u"a"_s), noteDrawing(u"t"_s, u"Note"_s)});
        if (steps.contains(u"lock"_s) || steps.contains(u"hide"_s)) {
            NativeDrawingPalette::Changes palette;
            palette.lockDrawings = steps.contains(u"lock"_s);
            palette.hideDrawings = steps.contains(u"hide"_s);
            chart->updateDrawingPalette(chart->palette().copyWith(palette));
        }
        // "a" is selected in each row, so where no selection is shown the open text editor is the
        // reason.
        NativeChartCandidateProbe::select(*chart, u"a"_s);
        if (steps.contains(u"drag"_s))
            NativeChartCandidateProbe::drag(*chart, withText(lineDrawing(u"a"_s), u"moved"_s), false);
        // The drawing at index 1 is the note "t", already stored; the placed one below is new and
        // starts without text, so its "Typed" can come only from the editor's field.
        if (steps.contains(u"edit"_s))
            NativeChartCandidateProbe::editText(*chart, chart->drawings().at(1), false);
        if (steps.contains(u"place"_s))
            NativeChartCandidateProbe::editText(*chart, noteDrawing(u"p"_s, QString()), true);
        if (steps.contains(u"edit"_s) || steps.contains(u"place"_s))
            chart->setTextField(u"Typed"_s);
        if (steps.contains(u"measure"_s))
            NativeChartCandidateProbe::measure(*chart, lineDrawing(u"m"_s));
        if (steps.contains(u"position"_s))
            NativeChartCandidateProbe::drag(*chart, lineDrawing(u"n"_s), true);

        QStringList seen;
        for (const NativeDrawing &d : chart->sceneDrawings())
            seen.append(painted(d));
        QCOMPARE(seen, shown);
        QCOMPARE(chart->sceneSelectedDrawingId().has_value(), selectionShown);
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
        // The counter at the end of the id starts at 0 and goes up with each id made, so this is
        // the first one the chart made: toggling the lock replaced the drawing under its old id.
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
        // Exactly at the limit: the chart takes these 1000, and the copy would be the 1001st.
        QList<NativeDrawing> full;
        for (int i = 0; i < 1000; ++i)
            full.append(lineDrawing(QStringLiteral("d%1").arg(i)));
        auto chart = mountedChart(full);
        NativeChartCandidateProbe::select(*chart, QStringLiteral("d3"));
        chart->duplicateSelectedDrawing();
        QCOMPARE(chart->drawings().size(), qsizetype(1000));
        QCOMPARE(chart->chartNotice(), std::optional(NativeChartCandidateState::kDrawingLimit));
        // Duplicating moves the selection to the copy's id before it commits. The refused copy
        // never reaches the list, so the lookup finds nothing, and "d3" is not selected again.
        QVERIFY(!chart->selectedDrawing());
        chart->dispose();
    }
};

DEZ_TEST_GUILESS_MAIN(NativeChartSelectionTest)
#include "native_chart_selection_test.moc"
