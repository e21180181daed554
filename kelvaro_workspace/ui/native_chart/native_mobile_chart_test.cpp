/*
 * Drives the phone form of the native chart through real widgets: the chart tests build a
 * PhoneChart, tap toolbar buttons and sheet tiles, and read the result from the chart's state, its
 * layout or the open panel. Sheets open and close through the event loop, so taps on the toolbar
 * are followed by polling QTRY checks. Changes made straight on the state or the params are
 * followed by layoutNow() before visibility or geometry is read. Two tests swap the instrument
 * under an open sheet and expect its answers to be dropped. The column rule is tested as a plain
 * function, without a chart.
 */
#include "kelvaro_workspace/ui/native_chart/native_mobile_chart.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/model/price_transform.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_header.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_view_test_support.h"
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace dez;
using namespace dez::testing;

namespace {

// A phone-sized window holding a chart whose host gave market controls.
struct PhoneChart {
    // Owns the chart through its layout, so the chart goes when the fixture does.
    QWidget window;
    NativeChartCandidate *chart = nullptr;
    // A QPointer because the label is handed over to the chart: it reads null if the label is
    // deleted there, instead of dangling.
    QPointer<QLabel> market;

    // Takes the params by value, so a test can prepare callbacks and sections first and the
    // fixture adds the market label to its own copy.
    explicit PhoneChart(NativeChartCandidateParams p = chartParams(80))
    {
        window.resize(420, 760);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        market = new QLabel(QStringLiteral("XAU / USD"));
        market->setObjectName(QStringLiteral("host-market-controls"));
        // Has to be set before the chart is built from the params: a non-null widget here is what
        // makes the chart choose the phone layout.
        p.mobileMarketControls = market.data();
        chart = new NativeChartCandidate(p);
        layout->addWidget(chart);
        window.show();
        // Lays out at once, so a test may look up and click toolbar buttons straight after
        // construction.
        chart->layoutNow();
    }
    // The tests read a null result as "not on show", so a missing button and a hidden one count
    // the same.
    QToolButton *toolbarButton(const QString &name) const { return shown(chart, name); }
    NativeMobileChartTile *tile(const QString &label)
    {
        // Looked up afresh on each call and null while no panel is open, which lets QTRY_VERIFY
        // poll tile() until the sheet has come up. The label is part of the object name and must
        // match exactly.
        DezPanelOverlay *overlay = openDezPanel(&window);
        return overlay ? overlay->findChild<NativeMobileChartTile *>(u"mobile-chart-tile:" + label) : nullptr;
    }
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name. No chart is shared between the tests.
class NativeMobileChartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theHostsMarketControlsChooseThePhoneLayout()
    {
        PhoneChart phone;
        NativeChartCandidate *chart = phone.chart;
        QVERIFY(chart->phoneMode());
        NativeMobileChartToolbar *toolbar = chart->mobileChartToolbar();
        QVERIFY(toolbar);
        QCOMPARE(toolbar->objectName(), QStringLiteral("native-mobile-chart-toolbar"));
        QVERIFY(toolbar->isAncestorOf(phone.market));
        for (const QString &tip : {QStringLiteral("Drawing tools"), QStringLiteral("Indicators"), QStringLiteral("Chart actions")}) {
            // Kept in a named list because begin() and end() must come from the same container;
            // two findChildren() calls would give iterators of different lists.
            const QList<QToolButton *> buttons = toolbar->findChildren<QToolButton *>();
            QVERIFY2(std::any_of(buttons.begin(), buttons.end(), [&tip](QToolButton *b) { return b->toolTip() == tip; }),
                     qPrintable(tip));
        }
        // No desktop rows above the chart, and the toolbar under it takes its own height.
        QVERIFY(!shown<QWidget>(chart, QStringLiteral("native-chart-header-row")));
        QVERIFY(!shown(chart, QStringLiteral("chart-zoom-in")));
        // With no rows above it the main pane starts at y 0, which the rectangle compared below
        // counts on.
        QCOMPARE(chart->header()->rowsHeight(), 0);
        // QRect::bottom() is top + height - 1, hence the + 1. A toolbar 48 high in a chart 760
        // high sits at y 712, its bottom() is 759, and 760 is the chart's height.
        QCOMPARE(toolbar->geometry().bottom() + 1, chart->height());
        QCOMPARE(chart->paneLayout().main, QRectF(0, 0, chart->width(), chart->height() - toolbar->height()));
        // Passes both when the desktop drawing toolbar was not made and when it exists but is
        // hidden.
        QVERIFY(!chart->drawingToolbar() || !chart->drawingToolbar()->isVisibleTo(chart));

        // A host that takes its controls back gets the desktop layout again.
        NativeChartCandidateParams desktop = chart->state().params();
        // Starts from the chart's live params, so the market controls are the only thing that
        // differs and the only possible cause of the switch.
        desktop.mobileMarketControls = nullptr;
        chart->setParams(desktop);
        chart->layoutNow();
        QVERIFY(!chart->phoneMode());
        // The toolbar must be gone, not just hidden: the accessor itself has to return null.
        QVERIFY(!chart->mobileChartToolbar());
        QVERIFY(shown<QWidget>(chart, QStringLiteral("native-chart-header-row")));
    }

    void theToolRowShowsTheToolBeingPlaced()
    {
        PhoneChart phone;
        NativeChartCandidateState &state = phone.chart->state();
        QVERIFY(!shown<QWidget>(phone.chart, QStringLiteral("mobile-chart-tool-row")));
        // A polyline can take any number of points, so it needs a finish control. The test walks
        // its three states: hidden with no anchor, shown but disabled with one, enabled with two.
        state.selectDrawingTool(QStringLiteral("polyline"));
        phone.chart->layoutNow();
        QVERIFY(shown<QWidget>(phone.chart, QStringLiteral("mobile-chart-tool-row")));
        QCOMPARE(shown<QLabel>(phone.chart, QStringLiteral("mobile-chart-tool-label"))->toolTip(), QStringLiteral("Polyline"));
        QVERIFY(!phone.toolbarButton(QStringLiteral("mobile-chart-finish-drawing")));
        state.addDraftAnchor(NativeAnchor{1700003000.0, 2301.0});
        phone.chart->layoutNow();
        QToolButton *finish = phone.toolbarButton(QStringLiteral("mobile-chart-finish-drawing"));
        QVERIFY(finish);
        QVERIFY(!finish->isEnabled());
        state.addDraftAnchor(NativeAnchor{1700006000.0, 2305.0});
        phone.chart->layoutNow();
        // The pointer from the earlier layout is used again on purpose: the toolbar is expected to
        // update its button, not to replace it.
        QVERIFY(finish->isEnabled());
        // The main chart gave the tool row its height.
        QCOMPARE(phone.chart->paneLayout().main.height(), double(phone.chart->height() - phone.chart->mobileChartToolbar()->height()));

        // A freehand tool keeps only the way out.
        state.selectDrawingTool(QStringLiteral("brush"));
        phone.chart->layoutNow();
        QVERIFY(!phone.toolbarButton(QStringLiteral("mobile-chart-finish-drawing")));
        QToolButton *cancel = phone.toolbarButton(QStringLiteral("mobile-chart-cancel-drawing"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Polled, since the cancel may take effect only after the click has been delivered.
        QTRY_COMPARE(state.activeTool(), NativeChartCandidateState::kCursor);
    }

    // The tile names the scale a tap leads to, not the current one. Only log leads back to
    // regular; percentage and indexed100 go to log, just as regular does.
    void theScaleEntryNamesTheOtherScale_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("after");
        QTest::newRow("regular") << "regular" << "Logarithmic price scale" << "log";
        QTest::newRow("log") << "log" << "Regular price scale" << "regular";
        QTest::newRow("percentage") << "percentage" << "Logarithmic price scale" << "log";
        QTest::newRow("indexed") << "indexed100" << "Logarithmic price scale" << "log";
    }
    void theScaleEntryNamesTheOtherScale()
    {
        QFETCH(QString, mode);
        QFETCH(QString, label);
        QFETCH(QString, after);
        PhoneChart phone;
        NativeChartCandidateState &state = phone.chart->state();
        // Set before the sheet is opened, so the label looked up below is the one made for this
        // mode.
        state.changePriceScale(mode);
        QTest::mouseClick(phone.toolbarButton(QStringLiteral("mobile-chart-actions")), Qt::LeftButton);
        QTRY_VERIFY(phone.tile(label));
        QTest::mouseClick(phone.tile(label), Qt::LeftButton);
        // The sheet closing and the scale changing are waited for separately, as the choice may
        // arrive after the panel has gone.
        QTRY_VERIFY(!openDezPanel(&phone.window));
        QTRY_COMPARE(nativePriceScaleModeText(state.view().scaleMode()), after);
    }

    void theChartMenuOffersWhatTheChartCanDoWhenItOpens()
    {
        NativeChartCandidateParams p = chartParams(80);
        NativeMobileChartSection host;
        host.heading = QStringLiteral("Market");
        // Declared before the fixture because the action holds it by reference and must not
        // outlive it.
        bool ran = false;
        // The second action has an empty function, which is what makes its tile disabled.
        host.actions = {{0xE145, QStringLiteral("New order"), [&ran] { ran = true; }}, {0xE8B8, QStringLiteral("Later"), {}}};
        p.mobileChartSections = {host};
        PhoneChart phone(p);
        QTest::mouseClick(phone.toolbarButton(QStringLiteral("mobile-chart-actions")), Qt::LeftButton);
        // Once one tile is found the whole sheet is built, so the checks that follow need no
        // polling.
        QTRY_VERIFY(phone.tile(QStringLiteral("Fit chart")));
        DezPanelOverlay *overlay = openDezPanel(&phone.window);
        QCOMPARE(overlay->findChild<QLabel *>(QStringLiteral("mobile-chart-sheet-title"))->text(), QStringLiteral("Chart actions"));
        // Nothing to undo, remove or alert on: those tiles are disabled; the bars allow go-to-time.
        QVERIFY(!phone.tile(QStringLiteral("Undo drawing"))->isEnabled());
        QVERIFY(!phone.tile(QStringLiteral("Redo drawing"))->isEnabled());
        QVERIFY(!phone.tile(QStringLiteral("Remove user drawings"))->isEnabled());
        QVERIFY(!phone.tile(QStringLiteral("Chart alerts"))->isEnabled());
        QVERIFY(phone.tile(QStringLiteral("Go to date and time"))->isEnabled());
        QVERIFY(phone.tile(QStringLiteral("Chart timezone"))->isEnabled());
        // The host's section follows, a tile without action disabled; its two tiles share the row.
        QVERIFY(!phone.tile(QStringLiteral("Later"))->isEnabled());
        QCOMPARE(phone.tile(QStringLiteral("New order"))->y(), phone.tile(QStringLiteral("Later"))->y());
        QVERIFY(phone.tile(QStringLiteral("New order"))->x() < phone.tile(QStringLiteral("Later"))->x());
        // The sheet may take at most 70 percent of the window: 532 of 760 pixels.
        QVERIFY(overlay->findChild<NativeMobileChartActionsSheet *>()->height() <= int(phone.window.height() * 0.7));
        QTest::mouseClick(phone.tile(QStringLiteral("New order")), Qt::LeftButton);
        QTRY_VERIFY(ran);
        // Checked without waiting: by the time the host's action runs, the sheet must already be
        // closed.
        QVERIFY(!openDezPanel(&phone.window));

        // Closing the sheet answers nothing.
        QTest::mouseClick(phone.toolbarButton(QStringLiteral("mobile-chart-actions")), Qt::LeftButton);
        QTRY_VERIFY(openDezPanel(&phone.window));
        auto *close = openDezPanel(&phone.window)->findChild<QToolButton *>(QStringLiteral("mobile-chart-sheet-close"));
        QCOMPARE(close->toolTip(), QStringLiteral("Close chart panel"));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!openDezPanel(&phone.window));
    }

    void aChoiceAfterTheChartChangedIsDropped()
    {
        PhoneChart phone;
        NativeChartCandidate *chart = phone.chart;
        QTest::mouseClick(phone.toolbarButton(QStringLiteral("mobile-chart-actions")), Qt::LeftButton);
        QTRY_VERIFY(phone.tile(QStringLiteral("Logarithmic price scale")));
        NativeChartCandidateParams eur = chart->state().params();
        eur.instrument = QStringLiteral("EUR_USD");
        // The sheet is still open here and was opened for the former instrument. Its tile can
        // still be tapped and still closes the sheet, but the choice must not reach the new chart.
        chart->setParams(eur);
        QTest::mouseClick(phone.tile(QStringLiteral("Logarithmic price scale")), Qt::LeftButton);
        QTRY_VERIFY(!openDezPanel(&phone.window));
        // That nothing happens cannot be polled for, so the pending events are run first; a late
        // answer would then show in the next check.
        QCoreApplication::processEvents();
        QCOMPARE(chart->state().view().scaleMode(), NativePriceScaleMode::regular);
    }

    void theIndicatorsSheetOffersTheMakersIndicatorsWhenTheHostDoes()
    {
        NativeChartCandidateParams p = chartParams(80);
        bool company = false;
        // Holds the flag by reference, so the flag is declared before the fixture that keeps the
        // callback.
        p.onCompanyIndicators = [&company] { company = true; };
        PhoneChart phone(p);
        QTest::mouseClick(phone.toolbarButton(QStringLiteral("mobile-chart-indicators")), Qt::LeftButton);
        QTRY_VERIFY(phone.tile(QStringLiteral("Kelvaro Indicators")));
        QVERIFY(phone.tile(QStringLiteral("Built-in indicators"))->isEnabled());
        QTest::mouseClick(phone.tile(QStringLiteral("Kelvaro Indicators")), Qt::LeftButton);
        QTRY_VERIFY(company);

        NativeChartCandidateParams without = phone.chart->state().params();
        // Without the callback the tile is expected to stay in the sheet, disabled, rather than
        // disappear.
        without.onCompanyIndicators = nullptr;
        phone.chart->setParams(without);
        QTest::mouseClick(phone.toolbarButton(QStringLiteral("mobile-chart-indicators")), Qt::LeftButton);
        QTRY_VERIFY(phone.tile(QStringLiteral("Kelvaro Indicators")));
        QVERIFY(!phone.tile(QStringLiteral("Kelvaro Indicators"))->isEnabled());
    }

    void tilesFlowAtMost142PixelsWide_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        // Exactly two tiles get two columns whatever the width: 446 pixels each at 900, 56 each at
        // 120.
        QTest::newRow("two tiles, wide") << 2 << 900.0 << 2;
        QTest::newRow("two tiles, narrow") << 2 << 120.0 << 2;
        // At 388 two columns would be (388 - 8) / 2 = 190 wide, over the limit; three are (388 -
        // 16) / 3 = 124. Six tiles get the same three columns and wrap to a second row.
        QTest::newRow("three tiles") << 3 << 388.0 << 3;
        QTest::newRow("six tiles, phone") << 6 << 388.0 << 3;
        QTest::newRow("one column") << 4 << 100.0 << 1;
    }
    void tilesFlowAtMost142PixelsWide()
    {
        QFETCH(int, tiles);
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(nativeMobileTileColumns(tiles, width), columns);
        // Two tiles are left out because their fixed two columns may be wider than 142, as in the
        // 900 pixel row.
        if (tiles != 2)
            QVERIFY((width - 8.0 * (columns - 1)) / columns <= 142);
    }

    void theDrawingSheetChangesThePaletteAndPicksATool()
    {
        PhoneChart phone;
        NativeChartCandidateState &state = phone.chart->state();
        QTest::mouseClick(phone.toolbarButton(QStringLiteral("mobile-chart-drawing-tools")), Qt::LeftButton);
        QTRY_VERIFY(openDezPanel(&phone.window));
        auto *sheet = openDezPanel(&phone.window)->findChild<NativeMobileDrawingSheet *>();
        QVERIFY(sheet);
        // Each change reaches the chart's palette while the sheet stays open.
        sheet->findChild<QCheckBox *>(QStringLiteral("drawing-switch:magnet"))->click();
        // Read right after the click without polling: the sheet has to report a palette change
        // while the click is handled.
        QVERIFY(state.palette().magnet());
        auto *star = sheet->findChild<QToolButton *>(QStringLiteral("mobile-drawing-favorite:pitchfork"));
        QVERIFY(star);
        // Makes sure the star is off beforehand, so that the click adds the favourite instead of
        // removing it.
        QVERIFY(!state.palette().favorites().contains(u"pitchfork"_qs));
        star->click();
        QVERIFY(state.palette().favorites().contains(u"pitchfork"_qs));
        // The favourites part of the sheet is rebuilt after a change, so its new tile is waited
        // for.
        QTRY_VERIFY(sheet->findChild<QToolButton *>(QStringLiteral("mobile-drawing-favorite-tile:pitchfork")));
        QVERIFY(openDezPanel(&phone.window));

        sheet->findChild<QToolButton *>(QStringLiteral("mobile-drawing-tool:rectangle"))->click();
        QTRY_VERIFY(!openDezPanel(&phone.window));
        // Unlike the switches, a tool reaches the chart only as the answer of the closed sheet.
        QTRY_COMPARE(state.activeTool(), QStringLiteral("rectangle"));
        // The toolbar shows the active tool after a layout; only then is its drawing button
        // checked.
        phone.chart->layoutNow();
        QVERIFY(phone.toolbarButton(QStringLiteral("mobile-chart-drawing-tools"))->isChecked());
    }

    void theDrawingSheetOfAnotherChartChangesNothing()
    {
        PhoneChart phone;
        NativeChartCandidate *chart = phone.chart;
        QTest::mouseClick(phone.toolbarButton(QStringLiteral("mobile-chart-drawing-tools")), Qt::LeftButton);
        QTRY_VERIFY(openDezPanel(&phone.window));
        auto *sheet = openDezPanel(&phone.window)->findChild<NativeMobileDrawingSheet *>();
        NativeChartCandidateParams eur = chart->state().params();
        eur.instrument = QStringLiteral("EUR_USD");
        chart->setParams(eur);
        sheet->findChild<QCheckBox *>(QStringLiteral("drawing-switch:lock"))->click();
        // No wait is needed, since a palette change that did reach the chart would have done so
        // during the click.
        QVERIFY(!chart->state().palette().lockDrawings());
        sheet->findChild<QToolButton *>(QStringLiteral("mobile-drawing-tool:rectangle"))->click();
        QTRY_VERIFY(!openDezPanel(&phone.window));
        // Gives a tool chosen in the outdated sheet the chance to arrive before the cursor is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(chart->state().activeTool(), NativeChartCandidateState::kCursor);
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in this .cpp and not
// in a header.
DEZ_TEST_MAIN(NativeMobileChartTest)
#include "native_mobile_chart_test.moc"
