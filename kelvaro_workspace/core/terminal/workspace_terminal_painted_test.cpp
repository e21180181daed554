/*
 * Drives the terminal page state with taps and drags at computed pixel positions and checks the
 * view, drawings and position requests that result. A desk fixture supplies a signed-in state,
 * sample positions and a chart geometry with known prices, so expected pixels and prices can be
 * worked out by hand. Gestures follow the order pointer down, scale start, scale update and scale
 * end, usually with one geometry throughout. Requests on positions show up either as a draft in
 * the state or as an entry in the fixture's recorded sheets.
 */
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/routes/workspace_terminal_fixture.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kPaintedLogin = QStringLiteral("5001234");
const QString kPaintedServer = QStringLiteral("Kelvaro-Live");
// Plot 736 × 572 with the prices fixed at 1900 to 2100: 2000 lies at y 286.
const QSizeF kPaintedArea(800, 600);
// The candles' part of the 800 × 600 area; x from 736 on counts as the price axis.
constexpr double kPlotWidth = 736;
constexpr double kPlotHeight = 572;

// Bars are 300 seconds apart and share the same prices, so only their times differ. A count of 0
// gives an empty chart.
QList<Bar> paintedBars(int count = 100)
{
    QList<Bar> bars;
    for (int i = 0; i < count; ++i)
        bars.append(Bar{1700000000.0 + i * 300.0, 1995, 2005, 1990, 2000, 10});
    return bars;
}

// The same mapping tradeHit uses, for the fixed range only: 2050 lies at y 143, 2000 at 286 and
// 1950 at 429.
double lineY(double price)
{
    return kPlotHeight - (price - 1900) / 200 * kPlotHeight;
}

// A signed-in terminal with a broker login, so positions can be reviewed from the painted chart.
struct PaintedDesk : WorkspaceTerminalFixture {
    PaintedDesk()
    {
        start(true);
        // The account's login and server equal those in position(), which ties the sample
        // positions to this broker login.
        f.store->updateResource(QStringLiteral("billing"),
                                QJsonObject{{QStringLiteral("accounts"),
                                             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")},
                                                                    {QStringLiteral("login"), kPaintedLogin},
                                                                    {QStringLiteral("server"), kPaintedServer}}}}});
        // Shows all 100 sample candles, which is also the starting count the pinch and pan tests
        // calculate from.
        state->setVisibleBars(100);
        // Replaces the real sheet with a recorder, so a test can see which action was asked for
        // without any window.
        state->openPositionSheet = [this](QJsonObject position, QString action) -> QCoro::Task<> {
            return recordSheet(this, std::move(position), std::move(action));
        };
    }
    // A coroutine keeps its parameters in its own frame, whereas a lambda's captures live in the
    // lambda object. Passing the desk, position and action as parameters keeps them available for
    // as long as the coroutine runs.
    static QCoro::Task<> recordSheet(PaintedDesk *desk, QJsonObject position, QString action)
    {
        desk->sheets.append({position, action});
        co_return;
    }
    // Passing Undefined for stop or target leaves the key out altogether, which is how a test gets
    // a position without that level. The ticket also forms the identifier, which must not be empty
    // for tradeHit to accept the position.
    QJsonObject position(QJsonValue stop = 1950, QJsonValue target = 2050, QString ticket = QStringLiteral("880101"),
                         double entry = 2000) const
    {
        QJsonObject p{{"ticket", ticket},         {"identifier", QString(u"p-" + ticket)}, {"symbol", "XAUUSD"},
                      {"side", "buy"},            {"openPrice", entry},          {"volume", 0.1},
                      {"login", kPaintedLogin},   {"server", kPaintedServer},    {"chartInstrument", "XAU_USD"},
                      {"tickSize", 0.01},         {"chartBookObservedAt", double(clock.nowMillis() - 1000)}};
        if (!stop.isUndefined())
            p.insert(QStringLiteral("stopLoss"), stop);
        if (!target.isUndefined())
            p.insert(QStringLiteral("takeProfit"), target);
        return p;
    }
    // Reads the candle count and offset from the state at the time of the call, so a geometry made
    // earlier does not follow later changes. Passing nullopt for the prices leaves the range
    // automatic.
    ChartGeometry geometry(std::optional<PriceRange> prices = PriceRange{1900, 2100}, int count = 100) const
    {
        return ChartGeometry(paintedBars(count), kPaintedArea, state->visibleBars(), state->rightOffset(), prices);
    }
    QList<QPair<QJsonObject, QString>> sheets;
};

} // namespace

class TerminalPaintedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lifecycle object is shared by the whole process. Qt Test calls this after each test
    // function and data row, so no state carries over to the next.
    void cleanup() { AppLifecycle::instance().reset(); }

    void aPositionLineIsHitWithinFourteenPixels_data()
    {
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("hit");
        QTest::newRow("13 px above") << -13.0 << true << true;
        QTest::newRow("13 px below") << 13.0 << true << true;
        // The reach is exclusive: a distance of exactly 14 is already a miss.
        QTest::newRow("14 px below") << 14.0 << true << false;
        // Distance 0 would hit for certain, so a miss here can only come from the preference.
        QTest::newRow("on the line, positions hidden") << 0.0 << false << false;
    }
    void aPositionLineIsHitWithinFourteenPixels()
    {
        QFETCH(double, dy);
        QFETCH(bool, shown);
        QFETCH(bool, hit);
        PaintedDesk x;
        x.state->setOpenPositions({x.position()});
        if (!shown)
            x.state->setPrefs(QJsonObject{{"manual", QJsonObject{{"showPositions", false}}}});
        const std::optional<PaintedTradeHit> found = x.state->tradeHit(x.geometry(), QPointF(300, lineY(2000) + dy));
        QCOMPARE(found.has_value(), hit);
        if (hit) {
            QCOMPARE(found->level, QStringLiteral("openPrice"));
            QCOMPARE(found->price, 2000.0);
        }
    }

    // The entry line's last 26 pixels before the price axis close the position; elsewhere a tap
    // opens the position's ticket.
    void aTapOnTheEntryLineClosesOnlyNearThePriceAxis_data()
    {
        QTest::addColumn<double>("fromAxis");
        QTest::addColumn<bool>("closes");
        QTest::newRow("20 px from the axis") << 20.0 << true;
        QTest::newRow("30 px from the axis") << 30.0 << false;
    }
    void aTapOnTheEntryLineClosesOnlyNearThePriceAxis()
    {
        QFETCH(double, fromAxis);
        QFETCH(bool, closes);
        PaintedDesk x;
        x.state->setOpenPositions({x.position()});
        // The tap is 3 pixels below the line, at y 289, while the expected anchor is 286: the
        // anchor follows the line's price, not the finger.
        x.state->tapChart(x.geometry(), QPointF(kPlotWidth - fromAxis, lineY(2000) + 3), {});
        if (closes) {
            // Closing leaves a draft in the state and opens no sheet. A plain "modify" tap does
            // the reverse, while a "modify" that carries dragged levels becomes a draft, as the
            // placeholder test shows.
            QVERIFY(x.state->positionDraft());
            QCOMPARE(x.state->positionDraft()->value(u"action").toString(), QStringLiteral("close"));
            QCOMPARE(x.state->positionDraft()->value(u"anchorY").toDouble(), lineY(2000));
            QVERIFY(x.sheets.isEmpty());
        } else {
            QVERIFY(!x.state->positionDraft());
            QCOMPARE(x.sheets.size(), 1);
            QCOMPARE(x.sheets.first().second, QStringLiteral("modify"));
        }
        QVERIFY(!x.state->crosshair()); // a hit line does not move the crosshair
    }

    // Runs a whole line drag: grab the placeholder at 1976, move it to 1960 and let go. The line
    // must be released at the end and the new stop must appear in a draft.
    void theFirstPositionsPlaceholderStopCanBeDragged()
    {
        PaintedDesk x;
        // No stop: the placeholder lies 12 % of the 200 span (24) under the entry.
        x.state->setOpenPositions({x.position(QJsonValue::Undefined, 2050)});
        const ChartGeometry g = x.geometry();
        // The placeholder is at 2000 - 24 = 1976; 4 pixels below it is well within reach.
        const QPointF start(300, lineY(1976) + 4);
        x.state->pointerDown(start);
        x.state->scaleStart(g, start, 1);
        QVERIFY(x.state->lineDrag());
        QCOMPARE(x.state->lineDrag()->level, QStringLiteral("stopLoss"));
        x.state->scaleUpdate(g, QPointF(300, lineY(1960)), 1);
        QCOMPARE(x.state->visibleBars(), 100.0); // a line drag does not pan
        x.state->scaleEnd(g);
        QVERIFY(!x.state->lineDrag());
        QVERIFY(x.state->positionDraft());
        const QJsonObject draft = *x.state->positionDraft();
        QCOMPARE(draft.value(u"action").toString(), QStringLiteral("modify"));
        // The price has gone to pixels and back, so it is compared with a small tolerance.
        QVERIFY(std::abs(draft.value(u"stop").toDouble() - 1960) < 1e-6);
        QCOMPARE(draft.value(u"anchorY").toDouble(), lineY(draft.value(u"stop").toDouble()));
    }

    void onlyTheFirstPositionGetsPlaceholders()
    {
        PaintedDesk x;
        // The second position has no stop. The first one's stop at 1950 lies about 74 pixels from
        // 1976, so only a placeholder for the second could be hit there.
        x.state->setOpenPositions({x.position(1950, 2050), x.position(QJsonValue::Undefined, 2050, "880102")});
        QVERIFY(!x.state->tradeHit(x.geometry(), QPointF(300, lineY(1976)), true));
    }

    // The press is exactly on the stop line at 1950, so it would grab the line if positions were
    // shown. Hidden, the same movement has to pan the chart.
    void hiddenPositionsTurnALineDragIntoAPan()
    {
        PaintedDesk x;
        x.state->setOpenPositions({x.position()});
        x.state->setPrefs(QJsonObject{{"manual", QJsonObject{{"showPositions", false}}}});
        const ChartGeometry g = x.geometry();
        x.state->pointerDown(QPointF(300, lineY(1950)));
        x.state->scaleStart(g, QPointF(300, lineY(1950)), 1);
        QVERIFY(!x.state->lineDrag());
        // Moving right by two candle widths must raise the offset by exactly two candles.
        x.state->scaleUpdate(g, QPointF(300 + 2 * g.step(), lineY(1950)), 1);
        QCOMPARE(x.state->rightOffset(), 2.0);
    }

    void aPinchStopsAtFifteenCandlesAndAtTheCandleCount_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("visible");
        // 100 / 20 would be 5 candles, which is raised to the minimum of 15.
        QTest::newRow("zoom in far") << 20.0 << 15.0;
        // 100 / 0.05 would be 2000 candles, which is cut to the 100 there are.
        QTest::newRow("zoom out far") << 0.05 << 100.0;
        QTest::newRow("twice as close") << 2.0 << 50.0;
    }
    void aPinchStopsAtFifteenCandlesAndAtTheCandleCount()
    {
        QFETCH(double, scale);
        QFETCH(double, visible);
        PaintedDesk x;
        const ChartGeometry g = x.geometry();
        // Two pointers make it a pinch, which never grabs a position line.
        x.state->scaleStart(g, QPointF(300, 300), 2);
        x.state->scaleUpdate(g, QPointF(300, 300), scale);
        QCOMPARE(x.state->visibleBars(), visible);
    }

    void aLevelPanKeepsTheAutomaticPriceRange_data()
    {
        QTest::addColumn<double>("wobble");
        QTest::addColumn<bool>("fixed");
        // The limit is 6 pixels: 5 counts as wobble, while 7 is a deliberate vertical move that
        // fixes the range. Both rows move 60 pixels sideways, so the pan itself must happen either
        // way.
        QTest::newRow("5 px") << 5.0 << false;
        QTest::newRow("7 px") << 7.0 << true;
    }
    void aLevelPanKeepsTheAutomaticPriceRange()
    {
        QFETCH(double, wobble);
        QFETCH(bool, fixed);
        PaintedDesk x;
        // No fixed prices here, since a range in the state from the start would follow even the
        // smallest movement.
        const ChartGeometry g = x.geometry(std::nullopt);
        x.state->pointerDown(QPointF(300, 300));
        x.state->scaleStart(g, QPointF(300, 300), 1);
        x.state->scaleUpdate(g, QPointF(360, 300 + wobble), 1);
        QCOMPARE(x.state->priceRange().has_value(), fixed);
        QVERIFY(x.state->rightOffset() > 0);
    }

    void draggingThePriceAxisUpAThirdNarrowsThePricesByE()
    {
        PaintedDesk x;
        const ChartGeometry g = x.geometry();
        // Ten pixels past the plot, so the gesture counts as a price axis drag.
        x.state->pointerDown(QPointF(kPlotWidth + 10, 300));
        x.state->scaleStart(g, QPointF(kPlotWidth + 10, 300), 1);
        x.state->scaleUpdate(g, QPointF(kPlotWidth + 10, 300 - kPlotHeight / 3), 1);
        QVERIFY(x.state->priceRange());
        const PriceRange range = *x.state->priceRange();
        // A move of -h/3 gives exp(3 / 3) = e, so 200 shrinks to about 73.6. The middle stays at
        // 2000 and the candle count is untouched.
        QVERIFY(std::abs((range.max - range.min) - 200 / std::exp(1.0)) < 1e-6);
        QVERIFY(std::abs((range.max + range.min) / 2 - 2000) < 1e-6);
        QCOMPARE(x.state->visibleBars(), 100.0);
    }

    void aDoubleTapGoesBackToTheAutomaticRange()
    {
        PaintedDesk x;
        const ChartGeometry g = x.geometry();
        x.state->tapChart(g, QPointF(200, 200), {});
        x.state->scaleStart(g, QPointF(kPlotWidth + 5, 300), 1);
        // Dragging 50 pixels up narrows the span from 200 to about 154 and so fixes a range for
        // the double tap to remove.
        x.state->scaleUpdate(g, QPointF(kPlotWidth + 5, 250), 1);
        QVERIFY(x.state->priceRange());
        x.state->doubleTapChart();
        QVERIFY(!x.state->priceRange());
        QVERIFY(!x.state->crosshair());
    }

    void theCrosshairReadsTheLabelUnderIt_data()
    {
        QTest::addColumn<QPointF>("tap");
        QTest::addColumn<QString>("value"); // "-" for none
        // The bounds start at (100, 100); grown by 5 they start at (95, 95), so 96 is inside and
        // 90 is not.
        QTest::newRow("inside the box grown by 5") << QPointF(96, 96) << "BOS";
        QTest::newRow("beyond it") << QPointF(90, 90) << "-";
    }
    void theCrosshairReadsTheLabelUnderIt()
    {
        QFETCH(QPointF, tap);
        QFETCH(QString, value);
        PaintedDesk x;
        ChartAnnotation label;
        label.overlay = QJsonObject{{"type", "text"}, {"text", "BOS"}};
        label.bounds = QRectF(100, 100, 50, 20);
        x.state->tapChart(x.geometry(), tap, {label});
        // The crosshair goes to the tapped point in both rows; only the value depends on the
        // label.
        QVERIFY(x.state->crosshair() && *x.state->crosshair() == tap);
        QCOMPARE(x.state->crosshairValue().value_or(QStringLiteral("-")), value);
    }

    void aHorizontalToolPlacesALineAndReturnsToTheCrosshair()
    {
        PaintedDesk x;
        const ChartGeometry g = x.geometry();
        x.state->chartTool(QStringLiteral("horizontal"));
        x.state->tapChart(g, QPointF(200, lineY(2010)), {});
        QCOMPARE(x.state->nativeDrawings().size(), 1);
        const QJsonObject line = x.state->nativeDrawings().first();
        QCOMPARE(line.value(u"kind").toString(), QStringLiteral("line"));
        QVERIFY(std::abs(line.value(u"price").toDouble() - 2010) < 1e-6);
        // The line runs one day, 86400 seconds, from the tapped time.
        QCOMPARE(line.value(u"to").toDouble(), line.value(u"time").toDouble() + 86400);
        QCOMPARE(line.value(u"color").toString(), QStringLiteral("#0a84ff"));
        // The tool is good for one line; the next tap moves the crosshair again.
        QCOMPARE(x.state->activeTool(), QStringLiteral("crosshair"));
    }

    void aBoxTakesTwoTapsAndAToolChangeDropsTheFirst()
    {
        PaintedDesk x;
        const ChartGeometry g = x.geometry();
        // Starts with a trend so that a first point is pending when the tool changes. If it
        // survived, the next tap would finish a box at once with a corner at 2050.
        x.state->chartTool(QStringLiteral("trend"));
        x.state->tapChart(g, QPointF(100, lineY(2050)), {});
        QVERIFY(x.state->drawingDraft());
        x.state->chartTool(QStringLiteral("box"));
        QVERIFY(!x.state->drawingDraft());
        x.state->tapChart(g, QPointF(200, lineY(2040)), {});
        // The first box tap only sets a corner; nothing is drawn until the second.
        QVERIFY(x.state->nativeDrawings().isEmpty());
        x.state->tapChart(g, QPointF(400, lineY(1980)), {});
        QCOMPARE(x.state->nativeDrawings().size(), 1);
        const QJsonObject box = x.state->nativeDrawings().first();
        QCOMPARE(box.value(u"kind").toString(), QStringLiteral("box"));
        // The first tap gives "top" and "from", the second "bottom" and "to". Tapping from upper
        // left to lower right makes them come out in order.
        QVERIFY(std::abs(box.value(u"top").toDouble() - 2040) < 1e-6);
        QVERIFY(std::abs(box.value(u"bottom").toDouble() - 1980) < 1e-6);
        QVERIFY(box.value(u"from").toDouble() < box.value(u"to").toDouble());
        QVERIFY(!x.state->drawingDraft());
        QCOMPARE(x.state->activeTool(), QStringLiteral("crosshair"));
        x.state->undoDrawing();
        QVERIFY(x.state->nativeDrawings().isEmpty());
    }

    void aTapOnAnEmptyChartDoesNothing()
    {
        PaintedDesk x;
        // With the horizontal tool active, a tap that got past the check for bars would add a
        // line, so an empty list shows that it stopped early.
        x.state->chartTool(QStringLiteral("horizontal"));
        x.state->tapChart(x.geometry(PriceRange{1900, 2100}, 0), QPointF(200, 200), {});
        QVERIFY(x.state->nativeDrawings().isEmpty());
        QVERIFY(!x.state->crosshair());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the class.
DEZ_TEST_GUILESS_MAIN(TerminalPaintedTest)
#include "workspace_terminal_painted_test.moc"
