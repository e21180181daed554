/*
 * Checks how the chart's drawing edits move through the list, the undo history, the scene revision
 * and the saved documents. Chart mounts a state over an in-memory layout store and collects the
 * documents it reports, so the length of that collection tells how many saves an action caused.
 * NativeChartCandidateProbe puts the state into situations such as a selection, a hover, a
 * half-placed polyline or an open text edit without pointer events. Tests take the save count and
 * the revision just before the action under test and compare them afterwards. Question holds a
 * confirmation open on a gate, so that the chart can change before the answer comes.
 */
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"

#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include "testing/failure_sentence.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Starts a task without waiting for it and reports its end through the flag. The flag is shared,
// so it stays valid for the coroutine even if a failed check ends the test first.
QCoro::Task<> flagged(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The times are fixed and the second price follows the first by 8.5, so two calls with the same id
// and price give equal drawings, and another price gives a changed drawing under the same id.
NativeDrawing lineDrawing(const QString &id, double price = 2301)
{
    return NativeDrawing(id, QStringLiteral("trend_line"), {{1700000400.0, price}, {1700003400.0, price + 8.5}});
}

NativeDrawing textDrawing(const QString &id, const QString &text)
{
    NativeDrawing::Fields fields;
    fields.text = text;
    return NativeDrawing(id, QStringLiteral("text"), {{1700000400.0, 2304.0}}, fields);
}

// Gives distinct ids, drawing-0 upwards, so a long list tests the bound and not the rule against
// repeated ids.
QList<NativeDrawing> lines(int count)
{
    QList<NativeDrawing> out;
    for (int i = 0; i < count; ++i)
        out.append(lineDrawing(QStringLiteral("drawing-%1").arg(i)));
    return out;
}

QStringList idsOf(const QList<NativeDrawing> &drawings)
{
    QStringList ids;
    for (const NativeDrawing &d : drawings)
        ids.append(d.id());
    return ids;
}

// One chart with the layouts it keeps and the documents it hands its host.
struct Chart {
    // Like the document list below, declared before the state, so both are still there while the
    // state is destroyed.
    std::shared_ptr<MemoryLayoutRepository> layouts = std::make_shared<MemoryLayoutRepository>();
    QList<NativeChartDocument> documents;
    std::unique_ptr<NativeChartCandidateState> state;

    explicit Chart(NativeChartCandidateServices services = {})
    {
        NativeChartCandidateParams p = chartParams();
        p.layoutRepository = layouts;
        // The callback holds this object's address, so a Chart must not be moved once it is built.
        p.onDocumentChanged = [this](const NativeChartDocument &d) { documents.append(d); };
        state = std::make_unique<NativeChartCandidateState>(std::move(p), std::move(services));
        state->mount();
        settle(); // the layout session's open
    }
    NativeChartCandidateState *operator->() { return state.get(); }
};

// A confirmation the test answers.
struct Question {
    // Closed at first: the coroutine waits here until the test opens it.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // Stays empty until the chart really asks, which is how a test tells that no question was put.
    std::optional<NativeChartConfirmation> asked;
    bool answer = false;

    // Records the question at once, then waits. The answer is read after the gate opens, so a test
    // can set it while the dialog is showing.
    static QCoro::Task<bool> run(Question *question, NativeChartConfirmation asked)
    {
        question->asked = std::move(asked);
        // A local copy keeps the gate alive for as long as the coroutine waits on it.
        const std::shared_ptr<Gate> gate = question->gate;
        co_await *gate;
        co_return question->answer;
    }
    NativeChartCandidateServices services()
    {
        NativeChartCandidateServices s;
        // The callback points back at this object, so a Question has to be declared before the
        // Chart that uses it.
        s.confirm = [this](NativeChartConfirmation asked) { return run(this, std::move(asked)); };
        return s;
    }
};

} // namespace

// Lets the hint rows carry an optional string as a test column. The macro belongs at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

class NativeChartDrawingCommitsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The bound is inclusive: 1,000 drawings pass and 1,001 do not. An empty notice marks the row
    // that must be accepted.
    void aCommitStaysWithinTheChartsBounds_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("repeatedId");
        QTest::addColumn<QString>("notice");
        QTest::newRow("1,000 drawings") << 1000 << false << QString();
        QTest::newRow("1,001 drawings") << 1001 << false << NativeChartCandidateState::kDrawingLimit;
        QTest::newRow("one id twice") << 3 << true << NativeChartCandidateState::kDrawingStorageLimit;
    }
    void aCommitStaysWithinTheChartsBounds()
    {
        QFETCH(int, count);
        QFETCH(bool, repeatedId);
        QFETCH(QString, notice);
        QList<NativeDrawing> next = lines(count);
        // The last of the three takes the first one's id at another price. A commit refuses such a
        // list whole, where applyMarketDrawings would keep the first of the two.
        if (repeatedId)
            next.last() = lineDrawing(next.first().id(), 2290);
        Chart chart;
        // Gives the refused rows something to lose: a drawing, a selection and one undo step.
        chart->commitDrawings({lineDrawing(QStringLiteral("first"))});
        NativeChartCandidateProbe::select(*chart.state, QStringLiteral("first"));
        const qsizetype saved = chart.documents.size();
        const qint64 revision = chart->sceneRevision();

        chart->commitDrawings(next);
        if (notice.isEmpty()) {
            QCOMPARE(chart->drawings(), next);
            QCOMPARE(chart.documents.size(), saved + 1);
            QCOMPARE(chart.documents.constLast().drawings().size(), 1000);
            QVERIFY(!chart->selectedDrawingId()); // its drawing is gone
            QVERIFY(!chart->chartNotice());
            return;
        }
        // Nothing changes but the notice: the list, the selection, the history and what is saved.
        QCOMPARE(chart->chartNotice(), std::optional(notice));
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("first")});
        QCOMPARE(chart->selectedDrawingId(), std::optional(QStringLiteral("first")));
        QCOMPARE(chart.documents.size(), saved);
        QCOMPARE(chart->sceneRevision(), revision);
        QCOMPARE(idsOf(chart->drawingHistory().current().drawings()), QStringList{QStringLiteral("first")});
        // One undo must reach the empty chart. Had the refused list been recorded as a state, this
        // step would land on "first" instead.
        chart->travelDrawingHistory(false);
        QVERIFY(chart->drawings().isEmpty());
    }

    // Committing the list already shown must not grow the history, yet it still saves once, moves
    // the scene revision by one and ends a measurement.
    void anEqualCommitAddsNoStateButSavesAndRepaints()
    {
        Chart chart;
        chart->commitDrawings({lineDrawing(QStringLiteral("a"))});
        // Going back and forth leaves the chart on a state reached by redo, with an empty chart
        // below it and nothing above.
        chart->travelDrawingHistory(false);
        chart->travelDrawingHistory(true);
        QVERIFY(!chart->drawingHistory().canRedo());
        const qsizetype saved = chart.documents.size();
        const qint64 revision = chart->sceneRevision();
        NativeChartCandidateProbe::measure(*chart.state, lineDrawing(QStringLiteral("measure")));
        chart->commitDrawings({lineDrawing(QStringLiteral("a"))});
        QCOMPARE(chart.documents.size(), saved + 1);
        QCOMPARE(chart->sceneRevision(), revision + 1);
        QVERIFY(!chart->measurement());
        // Still one state to step back to: the empty chart.
        chart->travelDrawingHistory(false);
        QVERIFY(chart->drawings().isEmpty());
        QVERIFY(!chart->drawingHistory().canUndo());
    }

    // The palette is part of a state, so the same drawings record one; undo brings back only drawings.
    void undoAfterAPaletteChangeKeepsThePalette()
    {
        Chart chart;
        chart->commitDrawings({lineDrawing(QStringLiteral("a"))});
        NativeDrawingPalette::Changes magnet;
        magnet.magnet = true;
        // Saves the magnet but adds no undo state; the commit of the same list that follows is
        // what records it.
        chart->updateDrawingPalette(chart->palette().copyWith(magnet));
        QVERIFY(chart.documents.constLast().drawingPalette().magnet());
        chart->commitDrawings({lineDrawing(QStringLiteral("a"))});
        chart->commitDrawings({lineDrawing(QStringLiteral("a")), lineDrawing(QStringLiteral("b"))});

        // The states are now: empty, a, a with the magnet, and a with b and the magnet. The first
        // undo goes from the last to the third, the second to the one without the magnet, and both
        // show a alone.
        chart->travelDrawingHistory(false);
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("a")});
        chart->travelDrawingHistory(false);
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("a")});
        QVERIFY(!chart->drawingHistory().current().drawingPalette().magnet());
        // The history's state has no magnet, but the chart and the document it saves keep the one
        // in use now.
        QVERIFY(chart->palette().magnet());
        QVERIFY(chart.documents.constLast().drawingPalette().magnet());
        QCOMPARE(idsOf(chart.documents.constLast().drawings()), QStringList{QStringLiteral("a")});
    }

    // Walks two commits down and up again. Every step that moves saves once, and a step with
    // nowhere to go saves nothing.
    void undoAndRedoStepThroughCommits()
    {
        Chart chart;
        chart->commitDrawings({lineDrawing(QStringLiteral("a"))});
        chart->commitDrawings({lineDrawing(QStringLiteral("a")), lineDrawing(QStringLiteral("b"))});
        // Selection, hover and measurement are all set, because the step must clear the three of
        // them.
        NativeChartCandidateProbe::select(*chart.state, QStringLiteral("a"));
        NativeChartCandidateProbe::hover(*chart.state, lineDrawing(QStringLiteral("a")));
        NativeChartCandidateProbe::measure(*chart.state, lineDrawing(QStringLiteral("measure")));
        const qsizetype saved = chart.documents.size();

        chart->travelActiveDrawingHistory();
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("a")});
        // The selection goes although its drawing is still there.
        QVERIFY(!chart->selectedDrawingId());
        QVERIFY(!NativeChartCandidateProbe::hovered(*chart.state));
        QVERIFY(!chart->measurement());
        QCOMPARE(chart.documents.size(), saved + 1);
        QCOMPARE(idsOf(chart.documents.constLast().drawings()), QStringList{QStringLiteral("a")});

        chart->travelActiveDrawingHistory();
        QVERIFY(chart->drawings().isEmpty());
        chart->travelActiveDrawingHistory(); // nothing older: nothing happens, nothing is saved
        QCOMPARE(chart.documents.size(), saved + 2);
        chart->travelActiveDrawingHistory(true);
        chart->travelActiveDrawingHistory(true);
        QCOMPARE(idsOf(chart->drawings()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        chart->travelActiveDrawingHistory(true);
        // Two undos and two redos made the four saves; the undo below the oldest state and the
        // redo past the newest added none.
        QCOMPARE(chart.documents.size(), saved + 4);
    }

    // While a polyline is placed, undo and redo take its vertices back and forth.
    void undoWhilePlacingAPolylineStepsThroughItsVertices()
    {
        Chart chart;
        // A finished drawing lies in the history as well, so an undo that went to the wrong place
        // would be seen.
        chart->commitDrawings({lineDrawing(QStringLiteral("a"))});
        chart->selectDrawingTool(QStringLiteral("polyline"));
        const QList<NativeAnchor> vertices{{1700000400, 2301}, {1700000700, 2305}, {1700001000, 2302}};
        NativeChartCandidateProbe::placeVertices(*chart.state, vertices);
        const qsizetype saved = chart.documents.size();

        chart->travelActiveDrawingHistory();
        // The last vertex placed is the first taken back, and it waits in the redo list.
        QCOMPARE(chart->draftAnchors(), vertices.first(2));
        QCOMPARE(chart->draftRedoAnchors(), QList<NativeAnchor>{vertices.at(2)});
        // The remembered tap goes with the vertex, so the next tap is not paired with one made
        // before the undo.
        QVERIFY(!NativeChartCandidateProbe::vertexTapKept(*chart.state));
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("a")});
        QVERIFY(chart->drawingHistory().canUndo());
        chart->travelActiveDrawingHistory(true);
        QCOMPARE(chart->draftAnchors(), vertices);
        QVERIFY(chart->draftRedoAnchors().isEmpty());
        // Taken back to none, the redo list still holds them: undo stays with the vertices.
        for (int i = 0; i < 4; ++i)
            chart->travelActiveDrawingHistory();
        // Two undos would not tell much; four on three vertices also cover the step with nothing
        // left to take, which must not spill over to the drawing "a".
        QVERIFY(chart->draftAnchors().isEmpty());
        QCOMPARE(chart->draftRedoAnchors().size(), 3);
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("a")});
        QCOMPARE(chart.documents.size(), saved);

        // Once the placing is over, undo steps through the drawings again.
        chart->selectDrawingTool(QStringLiteral("polyline"));
        chart->travelActiveDrawingHistory();
        QVERIFY(chart->drawings().isEmpty());
    }

    // Follows the sets a session delivers through arrival, undo, refusal and a closed chart. The
    // arriving set replaces the user's own drawings and their history.
    void marketDrawingsStartANewHistory()
    {
        Chart chart;
        chart->commitDrawings({lineDrawing(QStringLiteral("mine"))});
        NativeChartCandidateProbe::select(*chart.state, QStringLiteral("mine"));
        NativeChartCandidateProbe::moveActionBar(*chart.state, QPointF(40, 12));
        NativeChartCandidateProbe::hover(*chart.state, lineDrawing(QStringLiteral("mine")));
        const qsizetype saved = chart.documents.size();

        // A set that repeats an id is shown with the first drawing of that id.
        chart->applyMarketDrawings(
            {lineDrawing(QStringLiteral("m1")), lineDrawing(QStringLiteral("m2")), lineDrawing(QStringLiteral("m1"), 2200)});
        QCOMPARE(idsOf(chart->drawings()), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
        // The repeated m1 came at 2200; equality with the default price of 2301 shows that the
        // first one was kept.
        QCOMPARE(chart->drawings().constFirst(), lineDrawing(QStringLiteral("m1")));
        QVERIFY(!chart->selectedDrawingId());
        QVERIFY(!NativeChartCandidateProbe::actionBarMoved(*chart.state));
        QVERIFY(!NativeChartCandidateProbe::hovered(*chart.state));
        QCOMPARE(chart.documents.size(), saved); // they came from the session
        // The new history starts at the delivered set, so this undo has nowhere to go and both
        // drawings stay.
        chart->travelActiveDrawingHistory();
        QCOMPARE(chart->drawings().size(), 2);

        // A selection whose drawing arrives again stays, with its action bar where it was.
        NativeChartCandidateProbe::select(*chart.state, QStringLiteral("m2"));
        NativeChartCandidateProbe::moveActionBar(*chart.state, QPointF(40, 12));
        chart->applyMarketDrawings({lineDrawing(QStringLiteral("m2"), 2250)});
        QCOMPARE(chart->selectedDrawingId(), std::optional(QStringLiteral("m2")));
        QVERIFY(NativeChartCandidateProbe::actionBarMoved(*chart.state));

        // A commit on top of the delivered set can be undone, and the undo ends at that set.
        chart->commitDrawings({});
        chart->travelActiveDrawingHistory();
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("m2")});

        // A set over the chart's bound is refused whole; the session keeps it and goes on.
        QVERIFY(failureSentence<NativeChartArgumentError>([&] { chart->applyMarketDrawings(lines(1001)); })
                != QStringLiteral("no failure"));
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("m2")});
        // The undone commit can still be redone, so the refused set has not replaced the history.
        QVERIFY(chart->drawingHistory().canRedo());

        chart->dispose();
        // A set that arrives after the chart was disposed must not change the list.
        chart->applyMarketDrawings({lineDrawing(QStringLiteral("late"))});
        QCOMPARE(idsOf(chart->drawings()), QStringList{QStringLiteral("m2")});
    }

    // An arrival equal to what is shown costs no repaint, unless a hover mark has to go; a moved
    // or missing drawing costs exactly one.
    void marketDrawingsRepaintOnlyWhatChanged_data()
    {
        // The prices of "m0", "m1"... as they arrive; the chart shows m0 and m1 at 2301.
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<qint64>("revisions");
        QTest::newRow("the set shown, read again") << QList<double>{2301, 2301} << false << qint64(0);
        QTest::newRow("the set shown, under the pointer") << QList<double>{2301, 2301} << true << qint64(1);
        QTest::newRow("one drawing moved") << QList<double>{2301, 2250} << false << qint64(1);
        QTest::newRow("one drawing gone") << QList<double>{2301} << false << qint64(1);
    }
    void marketDrawingsRepaintOnlyWhatChanged()
    {
        QFETCH(QList<double>, prices);
        QFETCH(bool, hovering);
        QFETCH(qint64, revisions);
        QList<NativeDrawing> arriving;
        for (qsizetype i = 0; i < prices.size(); ++i)
            arriving.append(lineDrawing(QStringLiteral("m%1").arg(i), prices.at(i)));
        Chart chart;
        chart->applyMarketDrawings({lineDrawing(QStringLiteral("m0"))});
        // Leaves a step to undo before the arrival, so the check at the end that none is left
        // proves that the history was replaced.
        chart->commitDrawings({lineDrawing(QStringLiteral("m0")), lineDrawing(QStringLiteral("m1"))});
        QVERIFY(chart->drawingHistory().canUndo());
        if (hovering)
            NativeChartCandidateProbe::hover(*chart.state, lineDrawing(QStringLiteral("m0")));
        const qint64 revision = chart->sceneRevision();

        chart->applyMarketDrawings(arriving);
        QCOMPARE(chart->drawings(), arriving);
        QCOMPARE(chart->sceneRevision(), revision + revisions);
        // Either way the arrival starts a new history.
        QVERIFY(!chart->drawingHistory().canUndo());
        QVERIFY(!NativeChartCandidateProbe::hovered(*chart.state));
    }

    // One row for each wording: two points, a larger count, a position plan, a freehand tool, an
    // open-ended path, and the cursor, which has no hint. The position tool places a single point
    // but gets the plan wording, not a count.
    void choosingAToolShowsItsHint_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::newRow("trend line") << QStringLiteral("trend_line")
                                    << std::optional(QStringLiteral("Drag, or tap two points to place trend line."));
        QTest::newRow("pitchfork") << QStringLiteral("pitchfork")
                                   << std::optional(QStringLiteral("Tap 3 point(s) to place pitchfork."));
        QTest::newRow("long position, one point")
            << QStringLiteral("long_position")
            << std::optional(QStringLiteral(
                   "Tap the entry to place a plan, then drag its stop, target or width. No order is placed."));
        QTest::newRow("brush") << QStringLiteral("brush")
                               << std::optional(QStringLiteral("Press and drag to draw. Press Esc or choose the cursor to stop."));
        QTest::newRow("path") << QStringLiteral("path")
                              << std::optional(QStringLiteral(
                                     "Tap each vertex. Double-tap, right-click or press Esc to finish; Cancel drawing discards it."));
        QTest::newRow("cursor") << QStringLiteral("cursor") << std::optional<QString>();
    }
    void choosingAToolShowsItsHint()
    {
        QFETCH(QString, tool);
        QFETCH(std::optional<QString>, hint);
        Chart chart;
        // Everything up to the stroke gives the chart leftovers of an earlier tool: a vertex in
        // the draft, one in the redo list, a selection, a measurement and a stroke with a spacing
        // of 4. Choosing the next tool must clear them all.
        chart->commitDrawings({lineDrawing(QStringLiteral("a"))});
        chart->selectDrawingTool(QStringLiteral("polyline"));
        NativeChartCandidateProbe::placeVertices(*chart.state, {{1700000400, 2301}, {1700000700, 2305}});
        chart->travelActiveDrawingHistory();
        NativeChartCandidateProbe::select(*chart.state, QStringLiteral("a"));
        NativeChartCandidateProbe::measure(*chart.state, lineDrawing(QStringLiteral("measure")));
        NativeChartCandidateProbe::stroke(*chart.state, {QPointF(1, 1), QPointF(9, 9)}, 4);
        // Made after the polyline was chosen, so it counts the focus request of the tool under
        // test alone.
        QSignalSpy focus(chart.state.get(), &NativeChartCandidateState::focusRequested);

        chart->selectDrawingTool(tool);
        QCOMPARE(chart->activeTool(), tool);
        QCOMPARE(chart->chartNotice(), hint);
        QCOMPARE(focus.size(), 1);
        QVERIFY(!chart->selectedDrawingId());
        QVERIFY(!chart->measurement());
        QVERIFY(chart->draftAnchors().isEmpty());
        QVERIFY(chart->draftRedoAnchors().isEmpty());
        QCOMPARE(NativeChartCandidateProbe::strokePoints(*chart.state), 0);
        QCOMPARE(NativeChartCandidateProbe::strokeSpacing(*chart.state), 2.0);

        // An id outside the catalogue is no tool: the chart stays as it is.
        chart->selectDrawingTool(QStringLiteral("laser_pointer"));
        QCOMPARE(chart->activeTool(), tool);
        QCOMPARE(chart->chartNotice(), hint);
    }

    // The cursor leaves hidden drawings hidden and saves nothing. A drawing tool shows them, and
    // that palette change is the one extra save.
    void choosingAToolShowsHiddenDrawings()
    {
        Chart chart;
        NativeDrawingPalette::Changes hide;
        hide.hideDrawings = true;
        chart->updateDrawingPalette(chart->palette().copyWith(hide));
        const qsizetype saved = chart.documents.size();
        chart->selectDrawingTool(QStringLiteral("cursor"));
        QVERIFY(chart->palette().hideDrawings());
        QCOMPARE(chart.documents.size(), saved);
        chart->selectDrawingTool(QStringLiteral("rectangle"));
        QVERIFY(!chart->palette().hideDrawings());
        QCOMPARE(chart.documents.size(), saved + 1);
        QVERIFY(!chart.documents.constLast().drawingPalette().hideDrawings());
    }

    // Each row gives the mode, the way the edit ends, the typed text, and then the drawings and
    // the save expected. Trimming decides whether a text counts as empty, but the stored words
    // keep their spaces.
    void endingATextEditKeepsWhatWasTyped_data()
    {
        QTest::addColumn<bool>("placing");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected"); // id=text of each drawing
        QTest::addColumn<bool>("committed");
        const QString kept = QStringLiteral("t1=Support");
        QTest::newRow("new words") << false << true << QStringLiteral("Resistance") << QStringList{"t1=Resistance"} << true;
        QTest::newRow("the same words") << false << true << QStringLiteral("Support") << QStringList{kept} << false;
        QTest::newRow("a trailing space is kept") << false << true << QStringLiteral("Support ")
                                                  << QStringList{"t1=Support "} << true;
        QTest::newRow("only spaces delete the drawing") << false << true << QStringLiteral("   ") << QStringList{}
                                                        << true;
        QTest::newRow("cancelled") << false << false << QStringLiteral("Resistance") << QStringList{kept} << false;
        QTest::newRow("a new text") << true << true << QStringLiteral(" Pivot") << QStringList{kept, "t2= Pivot"}
                                    << true;
        QTest::newRow("a new text of spaces") << true << true << QStringLiteral("  ") << QStringList{kept} << false;
        QTest::newRow("a new text cancelled") << true << false << QStringLiteral("Pivot") << QStringList{kept} << false;
    }
    void endingATextEditKeepsWhatWasTyped()
    {
        QFETCH(bool, placing);
        QFETCH(bool, save);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QFETCH(bool, committed);
        Chart chart;
        chart->commitDrawings({textDrawing(QStringLiteral("t1"), QStringLiteral("Support"))});
        // A text being placed is not in the chart's list yet; an existing one is edited as the
        // list holds it.
        NativeChartCandidateProbe::editText(*chart.state,
                                            placing ? textDrawing(QStringLiteral("t2"), QString())
                                                    : chart->drawings().constFirst(),
                                            placing);
        chart->setTextField(typed);
        // Taken after the typing, so the count covers the end of the edit alone.
        const qsizetype saved = chart.documents.size();

        chart->endTextEdit(save);
        QStringList texts;
        for (const NativeDrawing &d : chart->drawings())
            texts.append(d.id() + u'=' + d.text());
        QCOMPARE(texts, expected);
        QCOMPARE(chart.documents.size(), saved + (committed ? 1 : 0));
        QVERIFY(!chart->textEditId());
        // Saving keeps the selection if real words were typed. Cancelling keeps it for an existing
        // text and drops it for a new one, whose drawing was not added.
        const bool selectionKept = save ? !typed.trimmed().isEmpty() : !placing;
        QCOMPARE(chart->selectedDrawingId().has_value(), selectionKept);
        // A second end finds no edit.
        chart->endTextEdit();
        // The first call closed the edit, so the second returns at once and the save count stays
        // where it was.
        QCOMPARE(chart.documents.size(), saved + (committed ? 1 : 0));
    }

    // The new text would be drawing 1,001. The chart refuses it with the limit notice, and the
    // edit is closed all the same.
    void aNewTextOnAFullChartIsRefused()
    {
        Chart chart;
        chart->commitDrawings(lines(1000));
        NativeChartCandidateProbe::editText(*chart.state, textDrawing(QStringLiteral("t2"), QString()), true);
        chart->setTextField(QStringLiteral("One more"));
        chart->endTextEdit();
        QCOMPARE(chart->chartNotice(), std::optional(NativeChartCandidateState::kDrawingLimit));
        QCOMPARE(chart->drawings().size(), 1000);
        QVERIFY(!chart->textEditId());
    }

    // A confirmation counts for the chart it was asked about. A restored layout, another timeframe
    // or a closed chart in the meantime makes the answer void.
    void removingAllDrawingsAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("removed");
        QTest::newRow("confirmed") << true << QString() << true;
        QTest::newRow("cancelled") << false << QString() << false;
        QTest::newRow("confirmed after a layout restore") << true << QStringLiteral("restore") << false;
        QTest::newRow("confirmed after another timeframe") << true << QStringLiteral("timeframe") << false;
        QTest::newRow("confirmed after the chart closed") << true << QStringLiteral("close") << false;
    }
    void removingAllDrawingsAsksFirst()
    {
        QFETCH(bool, answer);
        QFETCH(QString, meanwhile);
        QFETCH(bool, removed);
        // Comes before the chart so that it outlives it; the chart's confirm service points here.
        Question question;
        Chart chart(question.services());
        const QList<NativeDrawing> drawings{lineDrawing(QStringLiteral("a")), lineDrawing(QStringLiteral("b"))};
        chart->commitDrawings(drawings);
        auto done = std::make_shared<bool>(false);
        // The task runs up to the closed gate and returns here, so the question has already been
        // put when the next line looks for it.
        flagged(chart->removeUserDrawings(), done);
        QVERIFY(question.asked);
        QCOMPARE(question.asked->title, QStringLiteral("Remove drawings?"));
        QCOMPARE(question.asked->text, QStringLiteral("Remove user drawings from this chart. You can undo this change."));
        QCOMPARE(question.asked->confirmLabel, QStringLiteral("Remove drawings"));
        if (meanwhile == u"restore") {
            // The same document is restored, so the drawings do not differ; the restore by itself
            // must void the question.
            chart->restoreDocument(chart->document());
        } else if (meanwhile == u"timeframe") {
            NativeChartCandidateParams h1 = chart->params();
            h1.timeframe = QStringLiteral("H1");
            chart->update(h1);
        } else if (meanwhile == u"close") {
            chart->dispose();
        }
        // Lets the saves caused by the change itself come in before they are counted, so that a
        // later one can be blamed on the answer.
        settle();
        const QList<NativeDrawing> before = chart->drawings();
        const qsizetype saved = chart.documents.size();
        // Set before the gate opens, since the waiting coroutine reads it as soon as it goes on.
        question.answer = answer;
        question.gate->open();
        QVERIFY(spinUntil([&done] { return *done; }));
        if (!removed) {
            QCOMPARE(chart->drawings(), before);
            QCOMPARE(chart.documents.size(), saved);
            return;
        }
        QVERIFY(chart->drawings().isEmpty());
        QVERIFY(chart.documents.constLast().drawings().isEmpty());
        // Both drawings return in a single step, as the question promises.
        chart->travelActiveDrawingHistory();
        QCOMPARE(chart->drawings(), drawings);
    }

    // The gate of this question is not opened, so a chart that did ask would leave the task
    // waiting instead of finishing.
    void aChartWithoutDrawingsAsksNothing()
    {
        Question question;
        Chart chart(question.services());
        runTask(chart->removeUserDrawings());
        QVERIFY(!question.asked);
    }

    // Without a stroke there is nothing to repaint: no signal and no new revision. The second
    // column serves as the expected count for both.
    void clearingTheLiveStroke_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("signals");
        QTest::newRow("a stroke in progress") << 3 << 1;
        QTest::newRow("no stroke") << 0 << 0;
    }
    void clearingTheLiveStroke()
    {
        QFETCH(int, points);
        QFETCH(int, signals);
        Chart chart;
        QList<QPointF> stroke;
        for (int i = 0; i < points; ++i)
            stroke.append(QPointF(i * 3, i));
        // A spacing of 8 is set even when there are no points, so the last check shows that it
        // returns to 2 in both rows.
        NativeChartCandidateProbe::stroke(*chart.state, stroke, 8);
        QSignalSpy changed(chart.state.get(), &NativeChartCandidateState::liveStrokeChanged);
        const qint64 revision = chart->liveStrokeRevision();
        chart->clearLiveStroke();
        QCOMPARE(chart->liveStrokeRevision(), revision + signals);
        QCOMPARE(changed.size(), signals);
        QCOMPARE(NativeChartCandidateProbe::strokePoints(*chart.state), 0);
        QCOMPARE(NativeChartCandidateProbe::strokeSpacing(*chart.state), 2.0);
    }
};

DEZ_TEST_MAIN(NativeChartDrawingCommitsTest)
#include "native_chart_drawing_commits_test.moc"
