/*
 * Checks the canvas by driving it in two ways: through its public input methods, and through wheel
 * and pinch events sent to the plot widget. Most view tests show the canvas and wait for the
 * expected bar count, because framing happens at the first paint; only then do they send input and
 * compare count, offset, prices or crosshair. The setups come from two helpers that build candles
 * at a fixed step and a focus range on them. Static helpers and labels are checked without showing
 * a window.
 */
#include "kelvaro_workspace/ui/bots/historical_setup_canvas.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {
constexpr double kStart = 1767225600; // 2026-01-01 00:00 UTC
constexpr double kStep = 300;

// `count` five-minute candles (one a day for "D"), priced around 100.
QJsonObject setupWith(int count, const QString &timeframe = u"M5"_s, const QJsonObject &focus = {})
{
    QJsonArray candles;
    const double step = timeframe == u"D" ? 86400 : kStep;
    for (int i = 0; i < count; ++i)
        candles.append(QJsonObject{{u"time"_s, kStart + i * step}, {u"open"_s, 100 + i}, {u"high"_s, 102 + i},
                                   {u"low"_s, 99 + i}, {u"close"_s, 101 + i}, {u"volume"_s, 1}});
    // The trade has "entryFill" but neither "entry" nor "target", so the footer test meets both
    // the fallback price and the dash.
    return QJsonObject{{u"candles"_s, candles}, {u"timeframe"_s, timeframe}, {u"instrument"_s, u"XAU_USD"_s},
                       {u"focus"_s, focus}, {u"trade"_s, QJsonObject{{u"entryFill"_s, 2350.5}, {u"stop"_s, 2340}}}};
}

QJsonObject focusOn(double from, double to, QJsonValue low = {}, QJsonValue high = {})
{
    QJsonObject focus{{u"from"_s, from}, {u"to"_s, to}};
    if (!low.isUndefined())
        focus.insert(u"low"_s, low);
    if (!high.isUndefined())
        focus.insert(u"high"_s, high);
    return focus;
}
} // namespace

// Q_OBJECT in a .cpp file needs the .moc include at the end, or the test slots would have no
// meta-object code.
class HistoricalSetupCanvasTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSetupIsFramed_data()
    {
        QTest::addColumn<int>("inFocus");
        QTest::addColumn<double>("count");
        // The first row lands on the floor of 20 bars, the second goes beyond it.
        QTest::newRow("3 candles") << 3 << 20.0;
        QTest::newRow("40 candles") << 40 << 50.0;
    }
    void theSetupIsFramed()
    {
        QFETCH(int, inFocus);
        QFETCH(double, count);
        // The focus runs from bar 100 to bar 99 + inFocus with both ends counted, which makes
        // exactly inFocus bars.
        const QJsonObject setup = setupWith(200, u"M5"_s, focusOn(kStart + 100 * kStep, kStart + (99 + inFocus) * kStep));
        HistoricalSetupCanvas canvas(setup, false);
        canvas.resize(900, 600);
        canvas.show();
        // The count is 100 until the first paint frames the setup, so the check has to be retried.
        QTRY_COMPARE(canvas.count(), count);
        // The setup's last candle stands just left of the empty future slots.
        const QSizeF size(canvas.plot()->size());
        // For 40 candles the last one is bar 139, which leaves 60 bars after it; the future slots
        // come on top.
        const qsizetype last = 99 + inFocus;
        QCOMPARE(canvas.offset(), double(200 - 1 - last + ChartGeometry::futureSlots(size, count)));
        QVERIFY(!canvas.prices());
    }

    void aDailySetupSnapsItsTimesAsItsCandles()
    {
        // kStart is a UTC midnight. Noon is the first second that goes to the next day, and one
        // second earlier falls back to the same day. Other timeframes keep their time, and text
        // that is no number gives 0.
        QCOMPARE(HistoricalSetupCanvas::setupTime(QJsonValue(kStart + 43200), u"D"_s), kStart + 86400);
        QCOMPARE(HistoricalSetupCanvas::setupTime(QJsonValue(kStart + 43199), u"D"_s), kStart);
        QCOMPARE(HistoricalSetupCanvas::setupTime(QJsonValue(kStart + 43200), u"M5"_s), kStart + 43200);
        QCOMPARE(HistoricalSetupCanvas::setupTime(QJsonValue(u"soon"_s), u"D"_s), 0.0);
    }

    void aFocusBandFixesThePricesOnlyWhenItIsOne_data()
    {
        QTest::addColumn<QJsonValue>("low");
        QTest::addColumn<QJsonValue>("high");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("band") << QJsonValue(100) << QJsonValue(120) << true;
        // Equal ends would make a band without height, so the prices are left open.
        QTest::newRow("low equals high") << QJsonValue(110) << QJsonValue(110) << false;
        QTest::newRow("missing") << QJsonValue() << QJsonValue() << false;
    }
    void aFocusBandFixesThePricesOnlyWhenItIsOne()
    {
        QFETCH(QJsonValue, low);
        QFETCH(QJsonValue, high);
        QFETCH(bool, fixed);
        const QJsonObject setup = setupWith(50, u"M5"_s, focusOn(kStart, kStart + 10 * kStep, low, high));
        // frameFor is static and takes the plot size as an argument, so the result does not depend
        // on a layout or a paint.
        const HistoricalSetupCanvas::Frame frame =
            HistoricalSetupCanvas::frameFor(chartBarsOf(setup), setup, QSizeF(900, 500));
        QCOMPARE(frame.prices.has_value(), fixed);
        if (fixed)
            QCOMPARE(*frame.prices, (PriceRange{100, 120}));
    }

    void withFewCandlesTheZoomStaysWithinItsBounds()
    {
        // Three bars in focus give 20, which is also the upper bound for 12 candles; the lower
        // bound is 15.
        HistoricalSetupCanvas canvas(setupWith(12, u"M5"_s, focusOn(kStart, kStart + 2 * kStep)), false);
        canvas.resize(900, 600);
        canvas.show();
        QTRY_COMPARE(canvas.count(), 20.0);
        // exp(-7.5) would leave about 0.01 bars and exp(7.5) would give tens of thousands, so both
        // turns end on a bound.
        canvas.wheel(-5000);
        QCOMPARE(canvas.count(), 15.0);
        canvas.wheel(5000);
        QCOMPARE(canvas.count(), 20.0);
        // Both updates divide the 20 bars held at dragStart: a scale of 10 asks for 2 bars and a
        // scale of 0.1 for 200.
        canvas.dragStart(QPointF(300, 200));
        canvas.dragUpdate(QPointF(300, 200), 10);
        QCOMPARE(canvas.count(), 15.0);
        canvas.dragUpdate(QPointF(300, 200), 0.1);
        QCOMPARE(canvas.count(), 20.0);
    }

    void aWheelTurnedDownShowsMoreBars()
    {
        // Bars 150 to 160 are 11 bars, and ten more make the 21 awaited below.
        HistoricalSetupCanvas canvas(setupWith(200, u"M5"_s, focusOn(kStart + 150 * kStep, kStart + 160 * kStep)), false);
        canvas.resize(900, 600);
        canvas.show();
        QTRY_COMPARE(canvas.count(), 21.0);
        const QPointF at(200, 200);
        // The null pixel delta makes the plot fall back to the angle. -120 is turned into +120 for
        // the zoom, so 21 bars become about 25.
        QWheelEvent down(at, canvas.plot()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.plot(), &down);
        QVERIFY(canvas.count() > 21.0);
        const double more = canvas.count();
        QWheelEvent up(at, canvas.plot()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.plot(), &up);
        QVERIFY(canvas.count() < more);
    }

    void aPinchOnThePlotZoomsTheBars()
    {
        HistoricalSetupCanvas canvas(setupWith(200, u"M5"_s, focusOn(kStart + 150 * kStep, kStart + 160 * kStep)), false);
        canvas.resize(900, 600);
        canvas.show();
        QTRY_COMPARE(canvas.count(), 21.0);
        // Sets a crosshair first, so that the later check shows the pinch has cleared it.
        canvas.tap(QPointF(200, 200));
        const QPointF at(300, 200);
        const auto pinch = [&](Qt::NativeGestureType type, double value) {
            QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                      canvas.plot()->mapToGlobal(at), value, QPointF());
            QApplication::sendEvent(canvas.plot(), &event);
        };
        pinch(Qt::BeginNativeGesture, 0);
        // The scale becomes 1.5 and 21 / 1.5 = 14, which the lower bound raises to 15.
        pinch(Qt::ZoomNativeGesture, 0.5);
        pinch(Qt::EndNativeGesture, 0);
        // Spreading the fingers by half shows a third fewer bars.
        QCOMPARE(canvas.count(), 15.0);
        QVERIFY(!canvas.crosshair());
        pinch(Qt::BeginNativeGesture, 0);
        // The second gesture starts again at scale 1 from the 15 bars now shown: 15 / 0.75 = 20.
        pinch(Qt::ZoomNativeGesture, -0.25);
        QCOMPARE(canvas.count(), 20.0);
    }

    void aDragOnTheAxisChangesOnlyThePrices()
    {
        HistoricalSetupCanvas canvas(setupWith(200, u"M5"_s, focusOn(kStart + 150 * kStep, kStart + 160 * kStep)), false);
        canvas.resize(900, 600);
        canvas.show();
        QTRY_VERIFY(canvas.count() == 21.0);
        const double width = canvas.plot()->width();
        const double count = canvas.count();
        const double offset = canvas.offset();
        const PriceRange before = canvas.geometry().prices();
        // Ten pixels from the right edge is inside the 64-pixel axis strip, so this drag takes the
        // price branch.
        canvas.dragStart(QPointF(width - 10, 200));
        canvas.dragUpdate(QPointF(width - 10, 150));
        QCOMPARE(canvas.count(), count);
        QCOMPARE(canvas.offset(), offset);
        // The focus had no band, so a value here can only come from the drag.
        QVERIFY(canvas.prices());
        // Dragging up narrows the band.
        QVERIFY(canvas.prices()->max - canvas.prices()->min < before.max - before.min);
    }

    void aDragOnThePlotPansBarsAndPrices()
    {
        HistoricalSetupCanvas canvas(setupWith(200, u"M5"_s, focusOn(kStart + 150 * kStep, kStart + 160 * kStep)), false);
        canvas.resize(900, 600);
        canvas.show();
        QTRY_VERIFY(canvas.count() == 21.0);
        const double offset = canvas.offset();
        const PriceRange before = canvas.geometry().prices();
        canvas.tap(QPointF(200, 200));
        QVERIFY(canvas.crosshair());
        canvas.dragStart(QPointF(300, 200));
        // Moves 100 pixels right and 50 down at the default scale of 1. The offset grows, and the
        // band shifts up without changing its height.
        canvas.dragUpdate(QPointF(400, 250));
        QVERIFY(canvas.offset() > offset);
        QVERIFY(!canvas.crosshair());
        QVERIFY(canvas.prices());
        QVERIFY(canvas.prices()->min > before.min);
        QCOMPARE(canvas.prices()->max - canvas.prices()->min, before.max - before.min);
        // "Focus setup" frames it again.
        canvas.focusButton()->click();
        // The click only marks the focus as pending, so the old offset returns with a later paint.
        QTRY_COMPARE(canvas.offset(), offset);
        QVERIFY(!canvas.prices());
    }

    void theHeaderFooterAndPrecision()
    {
        // The labels are built in the constructor, so the canvas need not be shown.
        HistoricalSetupCanvas canvas(setupWith(30), false);
        QCOMPARE(canvas.findChild<DezText *>(u"historical-setup-title"_s)->text(),
                 u"Kelvaro Tressane For Life · XAU/USD · M5"_s);
        QCOMPARE(canvas.findChild<DezText *>(u"historical-setup-footer"_s)->text(),
                 u"Entry 2350.5 · SL 2340 · TP — · Historical prices, no live orders"_s);
        QCOMPARE(HistoricalSetupCanvas::precisionFor(u"XAU_USD"_s), 3);
        QCOMPARE(HistoricalSetupCanvas::precisionFor(u"USD_JPY"_s), 3);
        QCOMPARE(HistoricalSetupCanvas::precisionFor(u"GBP_USD"_s), 5);
        HistoricalSetupCanvas empty(QJsonObject{{u"candles"_s, QJsonArray()}}, false);
        QCOMPARE(empty.findChild<DezText *>(u"historical-setup-empty"_s)->text(),
                 u"This historical setup has no candles. Return to its report."_s);
        // Without candles the constructor stops after the message and makes no plot.
        QVERIFY(!empty.plot());
    }

private:
    // Reads the bars through a canvas, so frameFor gets the same list the widget would use. The
    // list is returned by value because the canvas ends with this call.
    static QList<Bar> chartBarsOf(const QJsonObject &setup)
    {
        HistoricalSetupCanvas canvas(setup, false);
        return canvas.bars();
    }
};

DEZ_TEST_MAIN(HistoricalSetupCanvasTest)
#include "historical_setup_canvas_test.moc"
