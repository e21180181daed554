/*
 * Drives the rows above a chart through a whole NativeChartCandidate and checks that they are
 * updated in place rather than made again. A test builds parameters, makes the chart from them,
 * changes its parameters, state or size, and then looks up buttons by object name to read, compare
 * or click them. Such a change can reach the header on a later turn of the event loop, so the
 * tests wait with settled() or a QTRY macro, or force the layout with layoutNow(). Where a test
 * compares the header before and after a change, its snapshot has to come after the chart has
 * settled, or a layout left over from showing would count as a change.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_header.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_view_test_support.h"
#include "testing/menu_press.h"
#include "testing/screen_place.h"
#include "testing/test_main.h"
#include "testing/update_stream.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace dez;
using namespace dez::testing;

namespace {

// Gives a drawing with both its anchors already set, so that committing it puts one whole step
// into the undo history without any clicks on the chart.
NativeDrawing lineDrawing(const QString &id)
{
    return NativeDrawing(id, QStringLiteral("trend_line"), {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}});
}

// The buttons a host puts first, as a terminal hands them with each set of parameters: each run
// says which set it came with.
QList<NativeChartLeadingAction> leadingActions(QString *ran, const QString &set)
{
    QList<NativeChartLeadingAction> actions;
    // Captures the pointer and the set's name by value, as the actions outlive this call; what the
    // pointer points to has to live as long as the chart that holds them.
    const auto action = [ran, set](const QString &key, const QString &tooltip, const QString &label) {
        NativeChartLeadingAction out;
        out.key = key;
        out.tooltip = tooltip;
        out.label = label;
        out.glyph = 0xE020;
        // The set's name is the one thing that differs between two calls, so a button that still
        // runs an older closure shows itself by writing the older name.
        out.run = [ran, set] { *ran = set; };
        return out;
    };
    // The order matters to the callers: the test that changes a tip reaches the focus action as
    // leadingActions[2].
    actions << action(QStringLiteral("native-chart-start-replay"), QStringLiteral("Bar Replay"), QString())
            << action(QStringLiteral("native-chart-company-indicators"), QStringLiteral("Kelvaro Indicators"),
                      QStringLiteral("Kelvaro Indicators"))
            << action(QStringLiteral("native-chart-focus"), QStringLiteral("Focus chart"), QString());
    return actions;
}

// The chart lays out on a later turn of the event loop; a zero timer set after its own fires after it.
bool settled()
{
    bool passed = false;
    // The flag is a local taken by reference, which works because the function stays in the wait
    // below until the timer has set it.
    QTimer::singleShot(0, [&passed] { passed = true; });
    // Gives false when the wait times out, so callers wrap the call in QVERIFY to stop there
    // instead of testing a chart that is not laid out.
    return QTest::qWaitFor([&passed] { return passed; });
}

using dez::testing::pressOpen;

} // namespace

// Each test makes a chart of its own and keeps nothing in the class, so the tests can run alone or
// in another order. A slot ending in _data fills the rows for the test of the same name, which
// runs once for each row.
class NativeChartHeaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A notice that changes nothing the header shows keeps every widget of it and the place its
    // row of buttons is scrolled to; the buttons a host handed again run what it handed last.
    // The pointer leaving takes the zoom buttons away and nothing else.
    void aNoticeWithTheSameDataKeepsEveryWidgetOfTheHeaderAndItsScrollPlace_data()
    {
        QTest::addColumn<QString>("notice");
        // True for the one notice that is meant to hide something; it selects both the expected
        // zoom button and the looser comparison of the header.
        QTest::addColumn<bool>("dropsButtons");
        QTest::newRow("the same parameters") << QStringLiteral("parameters") << false;
        QTest::newRow("a live price the same") << QStringLiteral("price") << false;
        QTest::newRow("a layout") << QStringLiteral("layout") << false;
        QTest::newRow("the pointer leaving") << QStringLiteral("leave") << true;
    }
    void aNoticeWithTheSameDataKeepsEveryWidgetOfTheHeaderAndItsScrollPlace()
    {
        QFETCH(QString, notice);
        QFETCH(bool, dropsButtons);
        // Declared ahead of the chart, so it is destroyed after it and the pointer inside the
        // leading actions stays valid for the chart's whole life.
        QString ran;
        NativeChartCandidateParams p = chartParams(80);
        p.leadingActions = leadingActions(&ran, QStringLiteral("first"));
        // A study gives the chips row something to show, so the comparison also covers a row that
        // is made from a list.
        p.initialStudyConfigurations = {
            chart::NativeStudyConfiguration(QStringLiteral("study-rsi"), QStringLiteral("Relative Strength Index"))};
        NativeChartCandidate chart(p);
        // Wide enough to stay out of the narrow form, which begins below 600, yet too narrow for
        // the row of buttons, so there is something to scroll.
        chart.resize(640, 520);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // The window system's own enter can come late; the pointer goes in first.
        QTest::mouseMove(&chart, QPoint(320, 300));
        chart.state().setHovering(true);
        QVERIFY(settled());
        QVERIFY(shown(&chart, QStringLiteral("chart-zoom-in")));
        auto *row = shown<QWidget>(&chart, QStringLiteral("native-chart-header-row"));
        QVERIFY(row);
        auto *scroll = row->findChild<QScrollArea *>();
        // The scroll range is known only once the row has been laid out, so this waits for it;
        // with a range of zero the scroll place could not be tested.
        QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        // Part way along, where it stays when the zoom buttons at its end go.
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum() / 4);
        // The division is in whole numbers, so a maximum of 3 would give 0. At 0 a header that
        // jumped back to its start would look the same as one that kept its place.
        QVERIFY(scroll->horizontalScrollBar()->value() > 0);
        // Taken after the scrolling, so that the place along the row is part of what has to be
        // kept.
        const ScreenPlace before = ScreenPlace::of(chart.header());

        QString expected = QStringLiteral("first");
        if (notice == u"parameters") {
            // Copies the parameters the chart has now and replaces only the leading actions. Their
            // keys, tips, labels and glyphs are equal to the old ones, so the header has no reason
            // to make the buttons again, yet it must take the new closures.
            NativeChartCandidateParams same = chart.state().params();
            same.leadingActions = leadingActions(&ran, QStringLiteral("second"));
            chart.setParams(same);
            expected = QStringLiteral("second");
        } else if (notice == u"price") {
            // Sends the chart its own bars back, a price update in which no value differs.
            chart.setLiveBars(chart.state().params().bars);
        } else if (notice == u"layout") {
            chart.layoutNow();
        } else {
            chart.state().setHovering(false);
        }
        QVERIFY(settled());
        // The lookup gives null for a button that is not shown, so the negation turns the pointer
        // into the bool the row expects.
        QCOMPARE(!shown(&chart, QStringLiteral("chart-zoom-in")), dropsButtons);
        const ScreenPlace::Changes changes = ScreenPlace::of(chart.header()).since(before);
        // The leaving pointer does hide buttons, so that row allows a change of value; the other
        // three notices must leave the header as it was. The sentence says what differed when the
        // check fails.
        QVERIFY2(dropsButtons ? changes.onlyTheValue() : changes.untouched(), qPrintable(changes.sentence()));

        // Clicked last, after the comparison, so the click cannot disturb it. The text starts
        // empty, so a button that runs nothing fails too: the parameters row must give "second",
        // the other rows "first".
        QTest::mouseClick(shown(&chart, QStringLiteral("native-chart-start-replay")), Qt::LeftButton);
        QTRY_COMPARE(ran, expected);
    }

    // A value the header shows changes on the widget that shows it: the ink of a dark chart, a
    // leading action's tip and icon, the indicators button of a narrow window.
    void aChangedValueIsSetOnTheWidgetThatShowsIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("button");
        QTest::newRow("dark") << QStringLiteral("dark") << QStringLiteral("chart-candles-button");
        QTest::newRow("a leading action's tip") << QStringLiteral("tip") << QStringLiteral("native-chart-focus");
        QTest::newRow("a narrow window") << QStringLiteral("narrow") << QStringLiteral("chart-indicators-button");
    }
    void aChangedValueIsSetOnTheWidgetThatShowsIt()
    {
        QFETCH(QString, change);
        QFETCH(QString, button);
        QString ran;
        NativeChartCandidateParams p = chartParams(80);
        p.leadingActions = leadingActions(&ran, QStringLiteral("first"));
        NativeChartCandidate chart(p);
        // Starts above the narrow limit of 600, so that the later resize to 580 crosses it.
        chart.resize(900, 520);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QVERIFY(settled());
        // Turns null if the button is deleted, so a new button that happened to get the same
        // address could not pass for the old one.
        QPointer<QToolButton> shows = shown(&chart, button);
        QVERIFY(shows);
        // A copy of the icon keeps its cache key after the button has been given another one,
        // which lets the later checks tell a redrawn icon from the old one.
        const QIcon icon = shows->icon();
        const ScreenPlace before = ScreenPlace::of(chart.header());

        NativeChartCandidateParams next = chart.state().params();
        if (change == u"dark") {
            next.dark = true;
            chart.setParams(next);
        } else if (change == u"tip") {
            next.leadingActions[2].tooltip = QStringLiteral("Exit chart focus");
            // A glyph other than the one shared by the three leading actions, so the icon has to
            // be drawn again along with the new tip.
            next.leadingActions[2].glyph = 0xE5D1;
            chart.setParams(next);
        } else {
            // The parameters stay as they are here; the width alone has to bring about the change.
            chart.resize(580, 520);
        }
        QVERIFY(settled());
        const ScreenPlace::Changes changes = ScreenPlace::of(chart.header()).since(before);
        // The value may differ, but the widgets must be the same ones; making the buttons again
        // would fail here even if the result looked right.
        QVERIFY2(changes.onlyTheValue(), qPrintable(changes.sentence()));
        QCOMPARE(shown(&chart, button), shows.data());
        if (change == u"dark") {
            // The ink shows in two places, the text colour in the style sheet and the drawn icon.
            // Checking one alone would miss a button left half in the old ink.
            QVERIFY(shows->styleSheet().contains(nativeChartControlInk(true).name()));
            QVERIFY(shows->icon().cacheKey() != icon.cacheKey());
        } else if (change == u"tip") {
            QCOMPARE(shows->toolTip(), QStringLiteral("Exit chart focus"));
            QVERIFY(shows->icon().cacheKey() != icon.cacheKey());
        } else {
            QCOMPARE(shows->toolButtonStyle(), Qt::ToolButtonIconOnly);
            // The text is taken away as well as hidden by the style, so both are checked.
            QVERIFY(shows->text().isEmpty());
        }
    }

    void indicatorsIsAnIconOnANarrowWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("style");
        // The two rows sit on either side of kNarrowWidth, which is 600: the limit itself still
        // has room for the text, and one pixel less does not.
        QTest::newRow("599") << 599 << int(Qt::ToolButtonIconOnly);
        QTest::newRow("600") << 600 << int(Qt::ToolButtonTextBesideIcon);
    }
    void indicatorsIsAnIconOnANarrowWindow()
    {
        QFETCH(int, width);
        QFETCH(int, style);
        NativeChartCandidate chart(chartParams(60));
        chart.resize(width, 480);
        chart.show();
        QTRY_COMPARE(int(shown(&chart, QStringLiteral("chart-indicators-button"))->toolButtonStyle()), style);
        QToolButton *indicators = shown(&chart, QStringLiteral("chart-indicators-button"));
        // Checked at both widths, since on the narrow one the tip is the only wording the button
        // has left.
        QCOMPARE(indicators->toolTip(), QStringLiteral("Indicators"));
    }

    // The header's rows follow the chart's width (and the window's, for its narrow form): a chart
    // made taller or shorter, as the terminal's notes and study pane come and go under it, places
    // the rows again without setting them to the state once more.
    void aNewHeightKeepsTheHeaderRows_data()
    {
        QTest::addColumn<QSize>("size");
        // How many refreshes the resize may cause. The two rows that change only the height expect
        // 0 and the two that change the width expect 1, so a second, needless refresh fails as
        // well as a missing one.
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("style");
        QTest::newRow("shorter") << QSize(900, 420) << 0 << int(Qt::ToolButtonTextBesideIcon);
        QTest::newRow("taller") << QSize(900, 760) << 0 << int(Qt::ToolButtonTextBesideIcon);
        QTest::newRow("wider") << QSize(1100, 600) << 1 << int(Qt::ToolButtonTextBesideIcon);
        QTest::newRow("narrow") << QSize(560, 600) << 1 << int(Qt::ToolButtonIconOnly);
    }
    void aNewHeightKeepsTheHeaderRows()
    {
        QFETCH(QSize, size);
        QFETCH(int, refreshes);
        QFETCH(int, style);
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 600);
        chart.show();
        QTRY_VERIFY(shown<QWidget>(&chart, QStringLiteral("native-chart-header-row")));
        QVERIFY(settled());
        chart.layoutNow(); // what the showing left to a later turn
        // The counter also holds the refreshes from making and showing the chart, so only the
        // difference across the resize says anything.
        const int before = chart.header()->refreshes();
        chart.resize(size);
        QVERIFY(settled());
        QCOMPARE(chart.header()->refreshes() - before, refreshes);
        // The rows must fit the new width in the rows without a refresh too, where it is still
        // 900.
        QCOMPARE(chart.header()->width(), size.width());
        QCOMPARE(int(shown(&chart, QStringLiteral("chart-indicators-button"))->toolButtonStyle()), style);
    }

    // Turning the tools off shows the row that brings them back; both save the palette.
    void theDrawingsButtonTurnsTheToolsOverAndSaves()
    {
        NativeChartCandidateParams p = chartParams(60);
        // The callback below keeps a reference to this list, so it is declared ahead of the chart
        // and outlives it.
        QList<NativeChartDocument> documents;
        p.onDocumentChanged = [&documents](const NativeChartDocument &d) { documents.append(d); };
        NativeChartCandidate chart(p);
        chart.resize(900, 520);
        QVERIFY(!shown(&chart, QStringLiteral("show-drawing-tools")));
        // The chart is not shown in this test, so isVisible() would be false whatever the state.
        // isVisibleTo() asks instead whether the toolbar would be seen if the chart were.
        QVERIFY(chart.drawingToolbar() && chart.drawingToolbar()->isVisibleTo(&chart));
        QToolButton *drawings = shown(&chart, QStringLiteral("chart-drawings-button"));
        QVERIFY(drawings->isChecked());
        // The header row of 44 and the time row of 44 make 88; there is no study, so the chips row
        // adds nothing.
        QCOMPARE(chart.header()->rowsHeight(), 88);

        QTest::mouseClick(drawings, Qt::LeftButton);
        QTRY_VERIFY(shown(&chart, QStringLiteral("show-drawing-tools")));
        QVERIFY(!chart.state().palette().showDrawings());
        // The state and the saved document are checked apart, since the palette could change on
        // screen without being handed to the host.
        QVERIFY(!documents.constLast().drawingPalette().showDrawings());
        QVERIFY(!shown(&chart, QStringLiteral("chart-drawings-button"))->isChecked());
        QVERIFY(!chart.drawingToolbar()->isVisibleTo(&chart));
        // The row that brings the tools back adds its 40 to the 88 from before.
        QCOMPARE(chart.header()->rowsHeight(), 128);
        // The candles begin right under the rows, so a taller header has to push the main pane
        // down by the same 40.
        QCOMPARE(chart.paneLayout().main.top(), 128.0);

        QToolButton *show = shown(&chart, QStringLiteral("show-drawing-tools"));
        QVERIFY(show->isCheckable() && !show->isChecked());
        QTest::mouseClick(show, Qt::LeftButton);
        QTRY_VERIFY(chart.state().palette().showDrawings());
        // The press hides the very row the button stands in, so the button is looked up anew
        // instead of being used through the old pointer.
        QTRY_VERIFY(!shown(&chart, QStringLiteral("show-drawing-tools")));
        QVERIFY(documents.constLast().drawingPalette().showDrawings());
        QVERIFY(chart.drawingToolbar()->isVisibleTo(&chart));
    }

    void favoritesOfferTheirToolsOnlyWhenThereAreAny()
    {
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 520);
        QToolButton *favorites = shown(&chart, QStringLiteral("chart-favorites-button"));
        QVERIFY(favorites->isEnabled());
        // The menu is made when the member opens it.
        QVERIFY(!favorites->menu());
        QMenu *menu = pressOpen(favorites);
        QVERIFY(menu);
        // Entries are found by object name, made of "favorite:" and the tool's id, so the lookup
        // does not hang on the wording of the menu.
        QAction *rectangle = menu->findChild<QAction *>(QStringLiteral("favorite:rectangle"));
        QVERIFY(rectangle);
        QCOMPARE(rectangle->text(), QStringLiteral("Rectangle"));
        rectangle->trigger();
        QTRY_COMPARE(chart.state().activeTool(), QStringLiteral("rectangle"));

        // Other favourites, once it is made, are put in the same menu.
        NativeDrawingPalette::Changes other;
        // A list of one tool that was not asked for before, which shows whether the menu is
        // refilled or only added to: the rectangle has to go.
        other.favorites = QStringList{QStringLiteral("trend_line")};
        chart.state().updateDrawingPalette(chart.state().palette().copyWith(other));
        // Reads the menu through the pointer from the first press, so the new entries must arrive
        // in that same menu for the comparison below to hold.
        const auto listed = [menu] {
            QStringList names;
            for (const QAction *entry : menu->actions())
                names.append(entry->objectName());
            return names;
        };
        QTRY_COMPARE(listed(), QStringList{QStringLiteral("favorite:trend_line")});
        QCOMPARE(favorites->menu(), menu);

        NativeDrawingPalette::Changes none;
        none.favorites = QStringList();
        chart.state().updateDrawingPalette(chart.state().palette().copyWith(none));
        // With no favourites the button keeps its place in the row and is only disabled; the
        // lookup still has to find it.
        QTRY_VERIFY(!shown(&chart, QStringLiteral("chart-favorites-button"))->isEnabled());
    }

    // A menu of the chart made when the member first opens it is there at the press while the
    // live price moves the chart at every turn, and the price leaves it made: no refresh of the
    // chart makes the button, or its menu, again.
    void theMenusAreMadeAtThePressWhileThePriceMoves_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("favourite tools") << "chart-favorites-button";
        QTest::newRow("a group of drawing tools") << "drawing-tool-group:Lines";
        QTest::newRow("drawing options") << "drawing-toolbar-switches";
    }
    void theMenusAreMadeAtThePressWhileThePriceMoves()
    {
        QFETCH(QString, button);
        NativeChartCandidateParams p = chartParams(60);
        NativeChartCandidate chart(p);
        chart.resize(900, 520);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QVERIFY(shown(&chart, button));
        // Makes sure that the menu does not exist yet, or the test would say nothing about making
        // it at the press.
        QVERIFY(!shown(&chart, button)->menu());
        constexpr qint64 kEveryMs = 50;
        constexpr int kPressAt = 5;
        QList<Bar> bars = p.bars;
        int step = 0;
        // Turns null if a refresh deletes the menu, so the condition further down cannot be met by
        // a menu that is gone.
        QPointer<QMenu> opened;
        UpdateStream prices(kEveryMs, [&] {
            bars.last().close += 0.25;
            // The close rises by 0.25 at every step, so the high is pulled up with it to keep the
            // candle's close from passing its high.
            bars.last().high = std::max(bars.last().high, bars.last().close);
            chart.setLiveBars(bars);
            // The press comes in the same turn as the fifth price, straight after the chart took
            // it, so a refresh is likely to be pending while the menu opens.
            if (++step == kPressAt)
                opened = pressOpen(shown(&chart, button));
        });
        const std::optional<qint64> made = prices.drive({}, 20 * kEveryMs, [&] {
            QToolButton *now = shown(&chart, button);
            // Asks for the menu that the press gave back, still on the button that is shown now
            // and with entries in it; a button made again would have another menu or none.
            return opened && now && now->menu() == opened && !opened->actions().isEmpty();
        });
        // The first price counts as time 0, so the fifth comes at (5 - 1) * 50 = 200 ms. Any later
        // time would mean that the menu was not ready at the press itself.
        QCOMPARE(made, std::optional<qint64>((kPressAt - 1) * kEveryMs));
        QVERIFY(prices.kept());
    }

    void undoAndRedoFollowTheHistory()
    {
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 520);
        QVERIFY(!shown(&chart, QStringLiteral("chart-undo-drawing"))->isEnabled());
        // Goes through the state rather than the mouse; the buttons have to follow the history
        // however a drawing came into it.
        chart.state().commitDrawings({lineDrawing(QStringLiteral("a"))});
        QTRY_VERIFY(shown(&chart, QStringLiteral("chart-undo-drawing"))->isEnabled());
        QVERIFY(!shown(&chart, QStringLiteral("chart-redo-drawing"))->isEnabled());
        QTest::mouseClick(shown(&chart, QStringLiteral("chart-undo-drawing")), Qt::LeftButton);
        QTRY_VERIFY(chart.state().drawings().isEmpty());
        QTRY_VERIFY(shown(&chart, QStringLiteral("chart-redo-drawing"))->isEnabled());
        QTest::mouseClick(shown(&chart, QStringLiteral("chart-redo-drawing")), Qt::LeftButton);
        QTRY_COMPARE(chart.state().drawings().size(), qsizetype(1));

        // While a polyline is placed, the buttons travel its vertices.
        chart.state().selectDrawingTool(QStringLiteral("polyline"));
        // Puts the vertex straight into the draft, which leaves the committed line as the only
        // step in the history.
        NativeChartCandidateProbe::placeVertices(chart.state(), {{1700000400.0, 2301.0}});
        // Lays the chart out at once, so the buttons can be read on the next lines without
        // waiting.
        chart.layoutNow();
        QVERIFY(shown(&chart, QStringLiteral("chart-undo-drawing"))->isEnabled());
        QVERIFY(!shown(&chart, QStringLiteral("chart-redo-drawing"))->isEnabled());
        QTest::mouseClick(shown(&chart, QStringLiteral("chart-undo-drawing")), Qt::LeftButton);
        QTRY_VERIFY(chart.state().draftAnchors().isEmpty());
        // The committed line could still be undone here, so a disabled button shows that the
        // draft's own vertices decide while the polyline is placed.
        QTRY_VERIFY(!shown(&chart, QStringLiteral("chart-undo-drawing"))->isEnabled());
        QVERIFY(shown(&chart, QStringLiteral("chart-redo-drawing"))->isEnabled());
        // The undo took the vertex and left the line alone; had it gone to the history, no drawing
        // would remain.
        QCOMPARE(chart.state().drawings().size(), qsizetype(1));
    }

    // A path or polyline being placed can be finished from its second vertex and cancelled from its
    // first; other tools only cancel, and a freehand stroke offers neither.
    void theHeaderFinishesOrCancelsTheDrawingInProgress_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("vertices");
        QTest::addColumn<bool>("finishShown");
        // Kept apart from finishShown because the button appears before it can be used: one vertex
        // of a polyline shows it disabled, and the second enables it.
        QTest::addColumn<bool>("finishEnabled");
        QTest::addColumn<bool>("cancelShown");
        QTest::newRow("polyline, no vertex") << QStringLiteral("polyline") << 0 << false << false << false;
        QTest::newRow("polyline, one vertex") << QStringLiteral("polyline") << 1 << true << false << true;
        QTest::newRow("path, two vertices") << QStringLiteral("path") << 2 << true << true << true;
        QTest::newRow("trend line, one anchor") << QStringLiteral("trend_line") << 1 << false << false << true;
        // Two anchors would be enough to finish a path, so this row shows that the tool decides
        // and not the number of anchors alone.
        QTest::newRow("brush") << QStringLiteral("brush") << 2 << false << false << false;
    }
    void theHeaderFinishesOrCancelsTheDrawingInProgress()
    {
        QFETCH(QString, tool);
        QFETCH(int, vertices);
        QFETCH(bool, finishShown);
        QFETCH(bool, finishEnabled);
        QFETCH(bool, cancelShown);
        NativeChartCandidate chart(chartParams(60));
        chart.resize(1200, 520);
        chart.state().selectDrawingTool(tool);
        const QList<NativeAnchor> anchors{{1700000400.0, 2301.0}, {1700003400.0, 2309.5}};
        // Takes the first anchors of the list, as many as the row asks for; 0 gives an empty list,
        // a tool that is chosen but not yet started.
        NativeChartCandidateProbe::placeVertices(chart.state(), anchors.mid(0, vertices));
        chart.layoutNow();
        QToolButton *finish = shown(&chart, QStringLiteral("chart-finish-drawing"));
        QToolButton *cancel = shown(&chart, QStringLiteral("chart-cancel-drawing"));
        // A button that is not offered is hidden and comes back as null, so the pointer itself is
        // the answer; the text and the enabled state are read only behind a check for null.
        QCOMPARE(bool(finish), finishShown);
        QCOMPARE(bool(cancel), cancelShown);
        if (finish) {
            QCOMPARE(finish->text(), QStringLiteral("Finish drawing"));
            QCOMPARE(finish->isEnabled(), finishEnabled);
        }
        if (cancel) {
            QCOMPARE(cancel->text(), QStringLiteral("Cancel drawing"));
            QVERIFY(cancel->isEnabled());
        }
        // Finishing is tried where it can be done, and cancelling otherwise. The path with two
        // vertices goes this way, the polyline with one vertex and the trend line are cancelled,
        // and the two rows with neither button press nothing.
        if (finish && finishEnabled) {
            QTest::mouseClick(finish, Qt::LeftButton);
            QTRY_COMPARE(chart.state().drawings().size(), qsizetype(1));
            const NativeDrawing &made = chart.state().drawings().constFirst();
            QCOMPARE(made.tool(), tool);
            QCOMPARE(made.anchors().size(), qsizetype(2));
            // Finishing from the header leaves the shape open, its last vertex not joined to its
            // first.
            QVERIFY(!made.closed());
            QVERIFY(chart.state().draftAnchors().isEmpty());
        } else if (cancel) {
            QTest::mouseClick(cancel, Qt::LeftButton);
            // Cancelling drops the anchors and also puts the tool back to the cursor, so the next
            // click on the chart does not start another drawing.
            QTRY_COMPARE(chart.state().activeTool(), QStringLiteral("cursor"));
            QVERIFY(chart.state().draftAnchors().isEmpty());
            QVERIFY(chart.state().drawings().isEmpty());
        }
    }

    // With "hover", the zoom and navigation buttons show only while the pointer is over the chart.
    void navigationButtonsShowWhileHovered()
    {
        NativeChartCandidate chart(chartParams(200));
        chart.resize(900, 520);
        // The pointer has not been over this chart, so the buttons must be hidden from the start
        // and not only after it leaves.
        QVERIFY(!shown(&chart, QStringLiteral("chart-zoom-in")));
        QVERIFY(!shown(&chart, QStringLiteral("chart-scroll-left")));
        chart.state().setHovering(true);
        QTRY_VERIFY(shown(&chart, QStringLiteral("chart-zoom-in")));
        QVERIFY(shown(&chart, QStringLiteral("chart-scroll-left")));
        const double before = chart.state().view().visibleBars();
        QTest::mouseClick(shown(&chart, QStringLiteral("chart-zoom-in")), Qt::LeftButton);
        // One press shows 1.25 times fewer bars: 100 visible bars would become 80.
        QTRY_COMPARE(chart.state().view().visibleBars(), before / 1.25);
        chart.state().setHovering(false);
        QTRY_VERIFY(!shown(&chart, QStringLiteral("chart-zoom-in")));
    }

    void theTimeFormatButtonSwitchesTheClock()
    {
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 520);
        QToolButton *hours = shown(&chart, QStringLiteral("chart-time-format-button"));
        QCOMPARE(hours->text(), QStringLiteral("24h"));
        QCOMPARE(hours->toolTip(), QStringLiteral("Change 12/24-hour time format"));
        QTest::mouseClick(hours, Qt::LeftButton);
        // The label names the clock in use, not the one a press would bring, so it turns from 24h
        // to 12h together with the setting.
        QTRY_COMPARE(shown(&chart, QStringLiteral("chart-time-format-button"))->text(), QStringLiteral("12h"));
        QCOMPARE(chart.state().appearance().timeHours(), QStringLiteral("12"));
        // The time zone stands on the button beside it and must not change with the clock.
        QVERIFY(shown(&chart, QStringLiteral("chart-timezone-button"))->text().startsWith(u"UTC"));
    }

    // A maximized pane stands alone; its button brings the others back.
    void thePaneButtonMaximizesAndRestores()
    {
        NativeChartCandidateParams p = chartParams(80);
        p.initialStudyConfigurations = {
            chart::NativeStudyConfiguration(QStringLiteral("study-rsi"), QStringLiteral("Relative Strength Index"))};
        NativeChartCandidate chart(p);
        chart.resize(900, 600);
        // The buttons of the study's pane are looked up only once the pointer counts as being over
        // the chart.
        chart.state().setHovering(true);
        QTRY_VERIFY(shown(&chart, QStringLiteral("study-pane-maximize")));
        QToolButton *maximize = shown(&chart, QStringLiteral("study-pane-maximize"));
        QCOMPARE(maximize->toolTip(), QStringLiteral("Maximize indicator pane"));
        QTest::mouseClick(maximize, Qt::LeftButton);
        // An empty rectangle is how the layout says that a pane has no room, which here shows that
        // the study has taken the place of the candles.
        QTRY_VERIFY(chart.paneLayout().main.isEmpty());
        // The same button does both, and its tip is what tells which of the two the next press
        // will do.
        QTRY_COMPARE(shown(&chart, QStringLiteral("study-pane-maximize"))->toolTip(), QStringLiteral("Restore panes"));
        QTest::mouseClick(shown(&chart, QStringLiteral("study-pane-maximize")), Qt::LeftButton);
        QTRY_VERIFY(!chart.paneLayout().main.isEmpty());
        // Comes after the restoring, so it removes the pane from the ordinary layout and not from
        // the maximized one.
        QTest::mouseClick(shown(&chart, QStringLiteral("study-pane-remove")), Qt::LeftButton);
        QTRY_VERIFY(chart.paneLayout().studies.isEmpty());
    }

    // A live price that moves the newest candle, or a new candle, keeps the header's rows; the
    // zoom buttons go on working on the bars the chart has now.
    void aLiveCandleKeepsTheHeaderRows_data()
    {
        QTest::addColumn<bool>("newCandle");
        QTest::newRow("price only") << false;
        QTest::newRow("new candle") << true;
    }
    void aLiveCandleKeepsTheHeaderRows()
    {
        QFETCH(bool, newCandle);
        NativeChartCandidate chart(chartParams(80));
        chart.resize(900, 600);
        chart.show();
        QTRY_VERIFY(shown<QWidget>(&chart, QStringLiteral("native-chart-header-row")));
        // The window system's own enter can come late, so the pointer goes in first.
        QTest::mouseMove(&chart, QPoint(450, 300));
        chart.state().setHovering(true);
        QVERIFY(settled()); // the layouts of showing it
        // Taken once the chart has settled and held as QPointers, so a row or button that is
        // deleted and made again cannot match the old one, even at the same address.
        QPointer<QWidget> row = shown<QWidget>(&chart, QStringLiteral("native-chart-header-row"));
        QPointer<QToolButton> zoomIn = shown(&chart, QStringLiteral("chart-zoom-in"));
        QVERIFY(row && zoomIn);

        QList<Bar> bars = chart.state().params().bars;
        if (newCandle) {
            Bar next = bars.last();
            // The new candle is a copy of the last one moved 300 further in time, so the time and
            // the number of bars are all that differ.
            next.time += 300;
            bars.append(next);
        } else {
            // Runs from right to left: the old close plus 40 goes into the high and then into the
            // close. A close of 2300 would give 2340 for both, so the close does not pass the
            // high.
            bars.last().close = bars.last().high = bars.last().close + 40;
        }
        chart.setLiveBars(bars);
        // Read without waiting: the state has the new bars as soon as the call returns, while the
        // header follows on a later turn.
        QCOMPARE(chart.state().params().bars.size(), bars.size());
        QCOMPARE(chart.state().params().bars.last().close, bars.last().close);
        QVERIFY(settled());
        QCOMPARE(shown<QWidget>(&chart, QStringLiteral("native-chart-header-row")), row.data());
        QCOMPARE(shown(&chart, QStringLiteral("chart-zoom-in")), zoomIn.data());
        // Read after the new bars have been taken, as a new candle may move the view; the zoom is
        // measured from there.
        const double before = chart.state().view().visibleBars();
        QTest::mouseClick(zoomIn, Qt::LeftButton);
        QTRY_COMPARE(chart.state().view().visibleBars(), before / 1.25);
    }
};

// The test class is declared in this source file, so the output of moc for it is included at the
// very end, where the class is already known; without it the class would not link.
DEZ_TEST_MAIN(NativeChartHeaderTest)
#include "native_chart_header_test.moc"
