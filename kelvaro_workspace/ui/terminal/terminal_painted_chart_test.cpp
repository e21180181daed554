/*
 * Drives a real terminal page in preview mode with mouse, wheel and button input, and checks what
 * reaches the page state and then the painted chart. Values held by the state are checked straight
 * after the input, while the chart's copy is checked with a retry, as it follows at a later
 * redraw. Tests that aim at the chart first wait until it is visible and has bars, because the
 * positions depend on its size and the wheel does nothing without bars. The table of label zones
 * calls the plain function and needs no page.
 */
#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"

#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/terminal/desktop_terminal.h"
#include "kelvaro_workspace/ui/terminal/terminal_drawing_rail.h"
#include "kelvaro_workspace/ui/terminal/terminal_indicator_controls.h"
#include "kelvaro_workspace/ui/terminal/terminal_tool_row.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QMenu>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The sample workspace's terminal in a wide window: the painted chart with the drawing rail.
struct PaintedPage {
    PaintedPage()
    {
        // The lifecycle is one shared instance, so it is reset before the store and the page start
        // to use it.
        AppLifecycle::instance().reset();
        f.store->startPreview();
        page = std::make_unique<TerminalPage>(f.store.get(), std::nullopt, true);
        page->resize(1200, 700);
        // The tests wait for isVisible(), which stays false for the chart as long as its window is
        // not shown.
        page->show();
    }
    TerminalPaintedChart *chart() const { return page->paintedChart(); }
    QPoint plot(double fx, double fy) const
    {
        // The fractions cover the widget less 64 at the right and 28 at the bottom, which keeps
        // the points clear of those strips. In a chart of 1064 by 628, plot(0.5, 0.5) is (500,
        // 300).
        const QSize size = chart()->size();
        return QPoint(int((size.width() - 64) * fx), int((size.height() - 28) * fy));
    }

    // The order of these members matters: the routes are built on the fixture's server, so f comes
    // before them, and page comes last so that it is destroyed first, while the store it was given
    // still exists.
    TempFolders folders;
    StoreFixture f;
    WorkspaceChartRoutes chart_{f.server};
    DocumentRoutes documents{f.server};
    std::unique_ptr<TerminalPage> page;
};

} // namespace

class TerminalPaintedChartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, failed ones included, so no
    // lifecycle state carries over into the next.
    void cleanup() { AppLifecycle::instance().reset(); }

    void aClickPlacesTheCrosshairAndADoubleClickClearsIt()
    {
        PaintedPage x;
        QTRY_VERIFY(x.chart()->isVisible() && !x.chart()->data().bars.isEmpty());
        QTest::mouseClick(x.chart(), Qt::LeftButton, {}, x.plot(0.5, 0.5));
        QTRY_VERIFY(x.chart()->data().crosshair);
        // The crosshair is held in floating point and the click was in whole pixels, hence
        // toPoint().
        QCOMPARE(x.chart()->data().crosshair->toPoint(), x.plot(0.5, 0.5));
        QTest::mouseDClick(x.chart(), Qt::LeftButton, {}, x.plot(0.5, 0.5));
        QTRY_VERIFY(!x.chart()->data().crosshair);
    }

    void aDragPansTowardsOlderCandles()
    {
        PaintedPage x;
        QTRY_VERIFY(x.chart()->isVisible() && !x.chart()->data().bars.isEmpty());
        const double before = x.page->state().rightOffset();
        // Each move covers 0.2 of the plot's width, well past the drag distance, so the first one
        // already starts the pan. The height stays the same throughout, which leaves the prices
        // alone.
        QTest::mousePress(x.chart(), Qt::LeftButton, {}, x.plot(0.3, 0.5));
        QTest::mouseMove(x.chart(), x.plot(0.5, 0.5));
        QTest::mouseMove(x.chart(), x.plot(0.7, 0.5));
        QTest::mouseRelease(x.chart(), Qt::LeftButton, {}, x.plot(0.7, 0.5));
        // A growing right offset is what brings older candles into view.
        QVERIFY(x.page->state().rightOffset() > before);
        QTRY_COMPARE(x.chart()->data().rightOffset, x.page->state().rightOffset());
        QVERIFY(!x.page->state().priceRange()); // a level pan keeps the automatic scale
    }

    void theWheelZoomsTheCandles()
    {
        PaintedPage x;
        QTRY_VERIFY(x.chart()->isVisible() && !x.chart()->data().bars.isEmpty());
        const double before = x.page->state().visibleBars();
        // The pixel delta is null, so the angle delta of 120 counts: one notch up, a pinch of 1.1,
        // which must leave fewer bars in view.
        QWheelEvent wheel(QPointF(x.plot(0.5, 0.5)), QPointF(x.chart()->mapToGlobal(x.plot(0.5, 0.5))), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(x.chart(), &wheel);
        QVERIFY(x.page->state().visibleBars() < before);
    }

    void theRailChoosesAToolAndItsDrawingCanBeUndone()
    {
        PaintedPage x;
        QTRY_VERIFY(x.chart()->isVisible() && !x.chart()->data().bars.isEmpty());
        TerminalDrawingRail *rail = x.page->drawingRail();
        QTRY_VERIFY(rail->isVisible());
        QCOMPARE(rail->toolButton(QStringLiteral("horizontal"))->toolTip(), QStringLiteral("Horizontal tool"));
        QToolButton *undo = rail->button(QStringLiteral("Undo drawing"));
        QVERIFY(!undo->isEnabled());
        rail->toolButton(QStringLiteral("horizontal"))->click();
        QCOMPARE(x.page->state().activeTool(), QStringLiteral("horizontal"));
        QTest::mouseClick(x.chart(), Qt::LeftButton, {}, x.plot(0.4, 0.4));
        // One click is enough for a horizontal line, and the tool then falls back to the
        // crosshair, so each choice on the rail serves for one drawing.
        QCOMPARE(x.page->state().nativeDrawings().size(), 1);
        QCOMPARE(x.page->state().activeTool(), QStringLiteral("crosshair"));
        QTRY_COMPARE(x.chart()->data().drawings.size(), 1);
        // The button is enabled by a page refresh that comes after the drawing is stored, so this
        // has to retry.
        QTRY_VERIFY(undo->isEnabled());
        undo->click();
        QVERIFY(x.page->state().nativeDrawings().isEmpty());
        QTRY_VERIFY(!undo->isEnabled());
    }

    // The labels keep out of the legend's corner and of the quick-trade panel over the narrow
    // layout, which counts where it opens until it has said where it lies.
    void labelsKeepOutOfThePanelAndTheLegend_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("dockVisible");
        QTest::addColumn<QRectF>("panel");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("labels");
        QTest::addColumn<QList<QRectF>>("zones");
        const QRectF corner(0, 0, 182, 44);
        const QRectF placed(12, 300, 260, 180);
        // In the area of 700 by 600 an unplaced panel counts from x 700 - 264 = 436 and y 600 -
        // 245 = 355, which leaves 10 free at the right and 25 below.
        QTest::newRow("narrow, panel not placed yet")
            << true << true << QRectF() << false << false << QList<QRectF>{corner, QRectF(436, 355, 254, 220)};
        QTest::newRow("narrow, panel placed") << true << true << placed << false << false << QList<QRectF>{corner, placed};
        // A placed rectangle is passed although the dock is hidden, to show that it is ignored;
        // the wide row does the same with the dock visible.
        QTest::newRow("narrow, dock hidden") << true << false << placed << false << false << QList<QRectF>{corner};
        QTest::newRow("wide") << false << true << placed << false << false << QList<QRectF>{corner};
        // Both flags are set on purpose, to pin down which of the two heights takes precedence.
        QTest::newRow("compact height") << false << false << QRectF() << true << true
                                        << QList<QRectF>{QRectF(0, 0, 182, 32)};
        QTest::newRow("indicator labels") << false << false << QRectF() << false << true
                                          << QList<QRectF>{QRectF(0, 0, 182, 112)};
    }
    void labelsKeepOutOfThePanelAndTheLegend()
    {
        QFETCH(bool, narrow);
        QFETCH(bool, dockVisible);
        QFETCH(QRectF, panel);
        QFETCH(bool, compact);
        QFETCH(bool, labels);
        QFETCH(QList<QRectF>, zones);
        TerminalLabelExclusionInputs in;
        in.area = QSizeF(700, 600);
        in.narrow = narrow;
        in.tradeDockVisible = dockVisible;
        in.tradePanel = panel;
        in.compactHeight = compact;
        in.indicatorLabels = labels;
        // The order counts in this comparison: the corner comes first, then the panel.
        QCOMPARE(terminalLabelExclusions(in), zones);
    }

    // The indicator block sits 8 from the painted chart's left edge and 4 from its top.
    void theIndicatorControlsSitInThePaintedChartsCorner()
    {
        PaintedPage x;
        QTRY_VERIFY(x.chart()->isVisible() && !x.chart()->data().bars.isEmpty());
        TerminalIndicatorControls *controls = x.page->indicatorControls();
        QTRY_VERIFY(controls->isVisible());
        // pos() is relative to the parent, so the offset below only means something if both
        // widgets share one.
        QCOMPARE(controls->parentWidget(), x.chart()->parentWidget());
        QCOMPARE(controls->pos(), x.chart()->pos() + QPoint(8, 4));
    }

    void theRailShowsOnlyBesideThePaintedChart()
    {
        PaintedPage x;
        QTRY_VERIFY(x.page->drawingRail()->isVisible());
        QCOMPARE(x.page->desktop()->findChild<QWidget *>(QStringLiteral("desktop-drawing-rail"))->width(), 44);
        x.page->resize(700, 700); // the narrow layout has no rail
        QTRY_VERIFY(!x.page->drawingRail()->isVisible());
    }

    void theNarrowToolRowDrivesThePaintedChart()
    {
        PaintedPage x;
        QTRY_VERIFY(x.chart()->isVisible() && !x.chart()->data().bars.isEmpty());
        TerminalToolRow *row = x.page->toolRow();
        QVERIFY(!row->isVisible()); // the wide layout has the rail instead
        x.page->resize(700, 700);
        QTRY_VERIFY(row->isVisible());
        QVERIFY(!row->button(QStringLiteral("Undo drawing"))->isEnabled());
        QVERIFY(!row->button(QStringLiteral("Focus open trades"))->isEnabled());
        QToolButton *older = row->button(QStringLiteral("Load older candles"));
        QCOMPARE(older->toolTip(), QStringLiteral("Load older candles"));
        QVERIFY(!older->isEnabled()); // the sample has no older history

        QAction *box = nullptr;
        // Matched by the entry's data, which is the code the state uses for the tool; the visible
        // text is checked separately.
        for (QAction *entry : row->toolsMenu()->actions()) {
            if (entry->data().toString() == u"box")
                box = entry;
        }
        // Ends the test here if the entry is missing, before the pointer is used.
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Box"));
        box->trigger();
        QCOMPARE(x.page->state().activeTool(), QStringLiteral("box"));
        // The state switches at once, the row only when the page hands it new inputs.
        QTRY_COMPARE(row->inputs().activeTool, QStringLiteral("box"));

        // A zoom, then the row's reset: the painted chart's own 48 bars, not the menu's 100.
        QWheelEvent wheel(QPointF(x.plot(0.5, 0.5)), QPointF(x.chart()->mapToGlobal(x.plot(0.5, 0.5))), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // The box tool is still active here; the wheel goes straight to the pinch calls and zooms
        // all the same.
        QApplication::sendEvent(x.chart(), &wheel);
        // Without a real zoom first, the check for 48 below could pass even if the reset button
        // did nothing.
        QVERIFY(x.page->state().visibleBars() != 48);
        row->button(QStringLiteral("Reset chart view"))->click();
        QCOMPARE(x.page->state().visibleBars(), 48.0);
        QCOMPARE(x.page->state().rightOffset(), 0.0);
    }
};

DEZ_TEST_MAIN(TerminalPaintedChartTest)
#include "terminal_painted_chart_test.moc"
