/*
 * Drives the candidate chart state through the gestures that place, change and remove drawings,
 * and checks what ends up in its list, draft, selection and undo history. A fixture mounts the
 * state with fake menu and settings services and fixes the view, so a test can turn times and
 * prices into pixels with a geometry of the same view. Tests hand those pixels or ready anchors to
 * the state, run its menu coroutine to the end, then read the state back. The geometry has to be
 * taken after the fixture has set the view, or pixels and bars would not match.
 */
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"

#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Bars 113 and 116 of the last ten on screen.
constexpr double kT1 = 1700000100.0 + 300 * 113;
// Three bars, or 900 seconds, after kT1. At 54 pixels a bar the test line is 162 pixels wide, so
// its middle lies 81 pixels from either anchor.
constexpr double kT2 = 1700000100.0 + 300 * 116;

// Runs several rounds because handling one posted event can post another, which a single pass
// might leave waiting.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A rising line from 2302 to 2305 with both anchors exactly on bars. Tests rebuild its pixels from
// these same numbers, so a change here must be carried into the points they press.
NativeDrawing lineDrawing(const QString &id, bool locked = false)
{
    NativeDrawing::Fields fields;
    fields.locked = locked;
    return NativeDrawing(id, QStringLiteral("trend_line"), {{kT1, 2302.0}, {kT2, 2305.0}}, fields);
}

// The menu the test answers; it records what it offered.
struct Menu {
    QStringList offered;
    std::optional<QString> answer;
    std::function<void()> whileOpen;

    // A static coroutine with its items taken by value: the coroutine frame then owns the list,
    // whatever happens to the caller's copy. The menu is a plain pointer and must outlive the
    // task.
    static QCoro::Task<std::optional<QString>> run(Menu *menu, QList<NativeChartMenuItem> items, QPointF)
    {
        for (const NativeChartMenuItem &item : items)
            menu->offered.append(item.label);
        // Runs after the offer is recorded and before the answer is given, which is the moment
        // when a real menu stands open and the chart can change behind it.
        if (menu->whileOpen)
            menu->whileOpen();
        // With no answer set this returns an empty optional, the same as a menu closed without a
        // choice.
        co_return menu->answer;
    }
};

// Both services capture this, so a Chart must stay where it was constructed; the tests keep it as
// a local variable and do not move it.
struct Chart {
    std::shared_ptr<MemoryLayoutRepository> layouts = std::make_shared<MemoryLayoutRepository>();
    std::unique_ptr<NativeChartCandidateState> state;
    Menu menu;
    int settingsOpened = 0;

    Chart()
    {
        NativeChartCandidateParams p = chartParams();
        p.layoutRepository = layouts;
        NativeChartCandidateServices services;
        // The lambda is no coroutine itself, it only hands on the task of Menu::run. Nothing in
        // that task's frame therefore depends on the lambda's captures staying alive.
        services.menu = [this](QList<NativeChartMenuItem> items, QPointF at) { return Menu::run(&menu, std::move(items), at); };
        // Answers with the drawing it was given, unchanged, as if the dialog had been accepted
        // without an edit.
        services.drawingSettings = [this](NativeDrawingSettingsRequest request) {
            ++settingsOpened;
            return answerSettings(std::move(request));
        };
        state = std::make_unique<NativeChartCandidateState>(std::move(p), std::move(services));
        state->mount();
        // Lets the events posted while mounting run before the view is set by hand below.
        settle();
        // Ten bars across the plot: 54 pixels a bar.
        state->view().update(120, 10, 0);
    }
    static QCoro::Task<std::optional<NativeDrawing>> answerSettings(NativeDrawingSettingsRequest request)
    {
        co_return request.drawing;
    }
    // Built anew from the state's present view on each call. The size is fixed at 600 by 400, and
    // ten bars of 54 pixels take 540 of that width.
    NativeViewGeometry geometry() const
    {
        return NativeViewGeometry(state->params().bars, state->view(), QSizeF(600, 400), state->appearance(),
                                  state->params().precision);
    }
    // chart->x reaches the state under test, while chart.x reaches the fixture's own members such
    // as menu and geometry().
    NativeChartCandidateState *operator->() { return state.get(); }
    // Lays the given changes over the present palette, so a test names just the switch it turns.
    void palette(NativeDrawingPalette::Changes changes) { state->updateDrawingPalette(state->palette().copyWith(changes)); }
};

} // namespace

// Qt Test runs each private slot as a test and calls it once per row of the _data slot with the
// same name. Each run builds its own Chart, so nothing carries over from one row to the next.
class NativeChartPlacementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theMagnetSnapsWithinTwelvePixels_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("snaps");
        // Twelve pixels both ways is about 17 pixels in a straight line and still snaps: the limit
        // holds for each axis by itself, not for the distance, and twelve itself is inside.
        QTest::newRow("12 px both ways") << 12.0 << -12.0 << true;
        // The two misses are off on one axis each, so a check that looked at the other axis alone
        // would wrongly snap.
        QTest::newRow("12.5 px across") << 12.5 << 0.0 << false;
        QTest::newRow("12.5 px up") << 0.0 << -12.5 << false;
    }
    void theMagnetSnapsWithinTwelvePixels()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(bool, snaps);
        Chart chart;
        NativeDrawingPalette::Changes magnet;
        magnet.magnet = true;
        chart.palette(magnet);
        const NativeViewGeometry g = chart.geometry();
        const Bar bar = chart->params().bars.at(115);
        // Pixels grow downward, so a negative dy puts the point above the high.
        const QPointF point(g.x(bar.time) + dx, g.y(bar.high) + dy);
        const NativeAnchor anchor = chart->drawingAnchor(point, g, QStringLiteral("trend_line"));
        if (snaps) {
            QCOMPARE(anchor.time, bar.time);
            QCOMPARE(anchor.price, bar.high);
        } else {
            // A miss on one axis frees both coordinates: the anchor is the plain time and price
            // under the pointer.
            QCOMPARE(anchor.time, g.time(point.x()));
            QCOMPARE(anchor.price, g.price(point.y()));
        }
    }

    void aVolumeToolAnchorsOnTheNearestClose()
    {
        Chart chart; // the magnet is off
        const NativeViewGeometry g = chart.geometry();
        const Bar bar = chart->params().bars.at(112);
        // A third of the way from bar 112 to the next, so 112 is the nearest, and well above its
        // high. The expected price is still the close, so neither the pointer's height nor the
        // high decides it.
        const QPointF between(g.x(bar.time + 100), g.y(bar.high + 20));
        const NativeAnchor anchor = chart->drawingAnchor(between, g, QStringLiteral("anchored_vwap"));
        QCOMPARE(anchor.time, bar.time);
        QCOMPARE(anchor.price, bar.close);
    }

    void aDrawingNeedsItsAnchorsBeforeItIsMade_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("anchors");
        QTest::addColumn<bool>("made");
        QTest::newRow("path with one vertex") << QStringLiteral("path") << 1 << false;
        QTest::newRow("path with two") << QStringLiteral("path") << 2 << true;
        QTest::newRow("trend line with one") << QStringLiteral("trend_line") << 1 << false;
        QTest::newRow("trend line with two") << QStringLiteral("trend_line") << 2 << true;
    }
    void aDrawingNeedsItsAnchorsBeforeItIsMade()
    {
        QFETCH(QString, tool);
        QFETCH(int, anchors);
        QFETCH(bool, made);
        Chart chart;
        chart->selectDrawingTool(tool);
        // Anchors lie two bars apart and one price unit higher each: the second is at kT1 + 600
        // and 2302.
        for (int i = 0; i < anchors; ++i)
            chart->addDraftAnchor(NativeAnchor{kT1 + 600 * i, 2301.0 + i});
        chart->finishDrawing();
        // A refused finish is no cancel: the member can add the missing anchor and finish again.
        if (!made) {
            QVERIFY(chart->drawings().isEmpty());
            QCOMPARE(chart->draftAnchors().size(), anchors); // the draft stays
            QCOMPARE(chart->activeTool(), tool);
            return;
        }
        QCOMPARE(chart->drawings().size(), 1);
        const NativeDrawing &drawing = chart->drawings().constFirst();
        QCOMPARE(drawing.tool(), tool);
        QCOMPARE(drawing.color(), QStringLiteral("#5679ef"));
        // The drawing remembers the spacing of the bars it was made on, here 300 seconds.
        QCOMPARE(drawing.barIntervalSeconds(), std::optional(300.0));
        // The rest of the id holds the clock and a counter, so the prefix is the part a test can
        // name.
        QVERIFY(drawing.id().startsWith(QStringLiteral("drawing-")));
        QCOMPARE(chart->selectedDrawingId(), std::optional(drawing.id()));
        QVERIFY(chart->draftAnchors().isEmpty());
        QCOMPARE(chart->activeTool(), NativeChartCandidateState::kCursor);
        QVERIFY(chart->drawingHistory().canUndo());
    }

    void aMeasurementIsShownButNeverSaved()
    {
        Chart chart;
        // The measure tool takes the same route of draft anchors and finishDrawing as a stored
        // drawing, but its result goes to measurement() and leaves no undo step.
        chart->selectDrawingTool(NativeChartCandidateState::kMeasure);
        chart->addDraftAnchor(NativeAnchor{kT1, 2301.0});
        chart->addDraftAnchor(NativeAnchor{kT2, 2306.0});
        chart->finishDrawing();
        QVERIFY(chart->measurement());
        QVERIFY(chart->drawings().isEmpty());
        QVERIFY(!chart->drawingHistory().canUndo());
        QCOMPARE(chart->activeTool(), NativeChartCandidateState::kCursor);
        // Committing drawings clears the measurement, even when the commit has nothing to do with
        // it.
        chart->commitDrawings({lineDrawing(QStringLiteral("a"))});
        QVERIFY(!chart->measurement());
    }

    void aTextIsSavedOnlyWhenItIsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("typed") << QStringLiteral("Breakout") << true;
        QTest::newRow("left empty") << QString() << false;
        // Spaces alone count as empty, so no invisible text is left on the chart.
        QTest::newRow("only spaces") << QStringLiteral("   ") << false;
    }
    void aTextIsSavedOnlyWhenItIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, saved);
        Chart chart;
        QSignalSpy focus(chart.state.get(), &NativeChartCandidateState::textFocusRequested);
        chart->selectDrawingTool(QStringLiteral("text"));
        chart->addDraftAnchor(NativeAnchor{kT1, 2301.0});
        chart->finishDrawing();
        QVERIFY(chart->drawings().isEmpty()); // not before the text is saved
        // Finishing the text tool opens the editor on a drawing that is not in the list yet.
        QVERIFY(chart->editedTextDrawing());
        // Keeps the event loop running until the signal arrives, so the test holds whether the
        // request comes at once or from a posted event.
        QTRY_COMPARE(focus.size(), 1);
        chart->setTextField(typed);
        // Losing the focus ends the edit: it either commits the typed text or drops the drawing.
        chart->textEditorFocusChanged(false);
        QCOMPARE(chart->drawings().size(), saved ? 1 : 0);
        if (saved)
            QCOMPARE(chart->drawings().constFirst().text(), typed);
    }

    void aLongStrokeEndsWithBoundedAnchors()
    {
        Chart chart;
        chart->selectDrawingTool(QStringLiteral("brush"));
        // The zigzag keeps any three neighbouring points off a straight line, so the stroke cannot
        // shrink just by dropping repeated or collinear points; the bounds below have to come from
        // a real limit.
        for (int i = 0; i < 5000; ++i)
            chart->addFreehandPoint(QPointF(i * 3.0, (i % 2) * 10.0));
        QVERIFY(chart->liveStroke().size() <= 4000);
        const NativeViewGeometry g = chart.geometry();
        const QList<NativeAnchor> anchors = chart->liveStrokeAnchors(g);
        QVERIFY2(anchors.size() <= 2001, qPrintable(QString::number(anchors.size())));
        // Thinning must keep the last point, or the saved stroke would stop short of where the
        // pointer was lifted.
        QCOMPARE(anchors.constLast().time, g.time(chart->liveStroke().constLast().x()));
    }

    void theDrawingMenuOffersWhatTheDrawingAllows_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("paletteLocks");
        QTest::addColumn<QStringList>("offered");
        const QString edit = QStringLiteral("Edit drawing");
        const QString copy = QStringLiteral("Duplicate drawing");
        // Delete is offered only in this row, where neither lock is on.
        QTest::newRow("unlocked") << false << false
                                  << QStringList{edit, QStringLiteral("Lock drawing"), copy, QStringLiteral("Delete drawing")};
        QTest::newRow("locked") << true << false << QStringList{edit, QStringLiteral("Unlock drawing"), copy};
        // The palette's lock takes the delete entry away but leaves the drawing's own flag alone,
        // so the entry still reads Lock and not Unlock.
        QTest::newRow("palette locks") << false << true << QStringList{edit, QStringLiteral("Lock drawing"), copy};
    }
    void theDrawingMenuOffersWhatTheDrawingAllows()
    {
        QFETCH(bool, locked);
        QFETCH(bool, paletteLocks);
        QFETCH(QStringList, offered);
        Chart chart;
        chart->commitDrawings({lineDrawing(QStringLiteral("a"), locked)});
        if (paletteLocks) {
            NativeDrawingPalette::Changes lock;
            lock.lockDrawings = true;
            chart.palette(lock);
        }
        const NativeViewGeometry g = chart.geometry();
        // The first anchor's pixel, from the same geometry that the call receives, so the hit test
        // finds the line.
        const QPointF onLine(g.x(kT1), g.y(2302.0));
        runTask(chart->showDrawingContextMenu(onLine, onLine, g));
        QCOMPARE(chart.menu.offered, offered);
        // The test selects nothing itself: opening the menu selected the drawing, and closing it
        // without a choice keeps it so.
        QCOMPARE(chart->selectedDrawingId(), std::optional(QStringLiteral("a")));
    }

    void aMenuChoiceActsOnTheDrawingItWasMadeFor_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("replacedMeanwhile");
        QTest::addColumn<int>("count");
        QTest::newRow("duplicate") << QStringLiteral("copy") << false << 2;
        QTest::newRow("delete") << QStringLiteral("delete") << false << 0;
        // The replacement keeps the id "a" and changes the colour. The count of 1 shows that the
        // same id is not enough: a choice made for the older content is not carried out on the
        // newer.
        QTest::newRow("delete after the drawing changed") << QStringLiteral("delete") << true << 1;
    }
    void aMenuChoiceActsOnTheDrawingItWasMadeFor()
    {
        QFETCH(QString, choice);
        QFETCH(bool, replacedMeanwhile);
        QFETCH(int, count);
        Chart chart;
        const NativeDrawing line = lineDrawing(QStringLiteral("a"));
        chart->commitDrawings({line});
        chart.menu.answer = choice;
        NativeChartCandidateState *state = chart.state.get();
        if (replacedMeanwhile) {
            // Called from inside the state's own menu request. The line is captured by value, and
            // the state outlives runTask because the fixture owns it.
            chart.menu.whileOpen = [state, line] {
                NativeDrawing::Changes moved;
                moved.color = QStringLiteral("#ff0000");
                state->replaceDrawing(line.copyWith(moved));
            };
        }
        const NativeViewGeometry g = chart.geometry();
        const QPointF onLine(g.x(kT1), g.y(2302.0));
        runTask(chart->showDrawingContextMenu(onLine, onLine, g));
        QCOMPARE(chart->drawings().size(), count);
        if (choice == u"copy") {
            // Duplicating appends the copy, so it is the last in the list.
            const NativeDrawing &copy = chart->drawings().constLast();
            QVERIFY(copy.id() != line.id());
            QCOMPARE(copy.anchors(), line.anchors()); // exactly on the one it copies
            QCOMPARE(chart->selectedDrawingId(), std::optional(copy.id()));
        }
    }

    void aSecondaryTapEndsAPathOrDropsTheTool()
    {
        Chart chart;
        const NativeViewGeometry g = chart.geometry();
        // With two anchors the polyline can stand, so the tap finishes and stores it. The trend
        // line further down has one of its two, so the same tap drops the draft and the tool.
        chart->selectDrawingTool(QStringLiteral("polyline"));
        chart->addDraftAnchor(NativeAnchor{kT1, 2301.0});
        chart->addDraftAnchor(NativeAnchor{kT2, 2303.0});
        runTask(chart->showDrawingContextMenu(QPointF(10, 10), QPointF(10, 10), g));
        QCOMPARE(chart->drawings().size(), 1);

        chart->selectDrawingTool(QStringLiteral("trend_line"));
        chart->addDraftAnchor(NativeAnchor{kT1, 2301.0});
        // Attached after the first tap, so it counts signals from the second alone.
        QSignalSpy cancelled(chart.state.get(), &NativeChartCandidateState::managedDragCancelled);
        runTask(chart->showDrawingContextMenu(QPointF(10, 10), QPointF(10, 10), g));
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(chart->activeTool(), NativeChartCandidateState::kCursor);
        QVERIFY(chart->draftAnchors().isEmpty());
        QCOMPARE(chart->drawings().size(), 1);
        // Neither tap opened the menu: while a tool is active the tap belongs to the tool.
        QVERIFY(chart.menu.offered.isEmpty());
    }

    void aDragMovesTheDrawingOnlyWhenItIsFree_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("paletteLocks");
        QTest::addColumn<bool>("begins");
        QTest::newRow("free") << false << false << true;
        QTest::newRow("locked drawing") << true << false << false;
        QTest::newRow("palette locks") << false << true << false;
    }
    void aDragMovesTheDrawingOnlyWhenItIsFree()
    {
        QFETCH(bool, locked);
        QFETCH(bool, paletteLocks);
        QFETCH(bool, begins);
        Chart chart;
        const NativeDrawing line = lineDrawing(QStringLiteral("a"), locked);
        chart->commitDrawings({line});
        if (paletteLocks) {
            NativeDrawingPalette::Changes lock;
            lock.lockDrawings = true;
            chart.palette(lock);
        }
        const NativeViewGeometry g = chart.geometry();
        // The middle of the line: the body, not a handle.
        const QPointF middle((g.x(kT1) + g.x(kT2)) / 2, (g.y(2302.0) + g.y(2305.0)) / 2);
        QCOMPARE(chart->beginDrawingDrag(middle, g), begins);
        // For the locked rows the refusal is the whole result; there is no drag to update.
        if (!begins)
            return;
        // Takes the pointer's new position, not a distance. Thirty pixels down means a lower
        // price, hence the first anchor under 2302.
        chart->updateDrawingDrag(middle + QPointF(0, 30));
        QVERIFY(chart->dragResult());
        QVERIFY(chart->dragResult()->anchors().constFirst().price < 2302.0);
        QCOMPARE(chart->drawings().constFirst(), line); // the list waits for the end of the gesture
    }
};

DEZ_TEST_MAIN(NativeChartPlacementTest)

#include "native_chart_placement_test.moc"
