/*
 * Drives a whole NativeChartCandidate widget with synthetic mouse events and direct state changes,
 * then checks the outcome in the chart's state or in child widgets looked up by object name. Each
 * test builds its own chart with chartParams or withAppearance and gives it a fixed 900 by 560
 * size, so no test depends on another. Expected positions are worked out from the chart's own pane
 * layout and axis widgets, so pane offsets are not repeated as numbers here.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_view_test_support.h"
#include "testing/test_main.h"

#include <QTest>
#include <QToolButton>

using namespace dez;
using namespace dez::testing;

namespace {

// Lays the changes over the complete default JSON before reading it, so a test names just the keys
// it cares about and the others keep their defaults. A key that is already there is replaced.
NativeChartCandidateParams withAppearance(int bars, const QJsonObject &changes)
{
    NativeChartCandidateParams p = chartParams(bars);
    QJsonObject json = NativeChartAppearance().toJson();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        json.insert(it.key(), it.value());
    p.initialAppearance = NativeChartAppearance::read(json);
    return p;
}

// Takes its arguments by value because a coroutine copies its parameters into its own frame. The
// list therefore stays alive while the task runs, which a lambda's captures would not guarantee.
QCoro::Task<> noteAlert(std::shared_ptr<QList<double>> prices, double price)
{
    prices->append(price);
    co_return;
}

} // namespace

// QTest runs the private slots as tests and uses a slot ending in _data to supply rows to its
// namesake. Since Q_OBJECT stands in a .cpp file, the .moc include at the end is needed for
// linking.
class NativeChartPaneControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A double click on the time axis shows 100 bar slots ending with the last bar and stops
    // following; on the price axis it gives the prices back to the automatic range.
    void doubleClicksOnTheAxesResetThem()
    {
        NativeChartCandidate chart(chartParams(40));
        chart.resize(900, 560);
        chart.show();
        QWidget *time = shown<QWidget>(&chart, QStringLiteral("native-time-axis"));
        QWidget *price = shown<QWidget>(&chart, QStringLiteral("native-price-axis"));
        QVERIFY(time && price);
        QCOMPARE(time->accessibleName(), QStringLiteral("Time scale"));
        QCOMPARE(price->accessibleDescription(),
                 QStringLiteral("Drag vertically to scale. Double-tap for automatic price scale."));
        // The event goes to the chart, not to the axis widget. geometry() is in the parent's
        // coordinates, so its centre serves as a position within the chart.
        QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, time->geometry().center());
        QCOMPARE(chart.state().view().visibleBars(), 100.0);
        QCOMPARE(chart.state().view().rightOffset(), 0.0);
        QVERIFY(!chart.state().view().follow());

        // A manual range has to be in place first, and the next check proves it is. Without it the
        // final check would pass even if the double click did nothing.
        chart.state().view().setPrices(NativePriceRange(2200, 2400), *chart.state().view().transform());
        QVERIFY(chart.state().view().priceRange());
        QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, price->geometry().center());
        QVERIFY(!chart.state().view().priceRange());
    }

    void theLogBadgeSwitchesTheScale_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // The two rows cover both directions of the badge: from another mode it turns log on, and
        // from log it goes back to regular.
        QTest::newRow("percentage") << QStringLiteral("percentage") << QStringLiteral("log");
        QTest::newRow("log") << QStringLiteral("log") << QStringLiteral("regular");
    }
    void theLogBadgeSwitchesTheScale()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        NativeChartCandidate chart(withAppearance(60, {{"scaleModesVisibility", "always"}, {"priceScaleMode", from}}));
        chart.resize(900, 560);
        QToolButton *log = shown(&chart, QStringLiteral("scale-badge-log"));
        QVERIFY(log);
        // The badge is bold just when log is the current mode, so it is plain in the first row and
        // bold in the second.
        QCOMPARE(log->font().bold(), from == u"log");
        QTest::mouseClick(log, Qt::LeftButton);
        // The view and the stored appearance must end up with the same mode. The first check keeps
        // the event loop running until the change arrives, so the second can compare at once.
        QTRY_COMPARE(chart.state().view().priceScaleMode(), to);
        QCOMPARE(chart.state().appearance().priceScaleMode(), to);
    }

    // The alert button follows the pointer beside the price axis and asks at the pointer's price.
    void thePriceAlertButtonFollowsThePointer()
    {
        NativeChartCandidateParams p = withAppearance(60, {{"plusButton", true}});
        auto prices = std::make_shared<QList<double>>();
        p.onCreatePriceAlert = [prices](double price) { return noteAlert(prices, price); };
        NativeChartCandidate chart(p);
        chart.resize(900, 560);
        chart.show();
        const QRectF main = chart.paneLayout().main;
        chart.grab(); // a first frame, as before any pointer move
        chart.state().setCrosshair(QPointF(100, 5));
        QToolButton *alert = shown(&chart, QStringLiteral("chart-create-price-alert"));
        QVERIFY(alert);
        QCOMPARE(alert->toolTip(), QStringLiteral("Create price alert"));
        // With the crosshair at y 5 the button is expected exactly at the top of the main pane.
        QCOMPARE(alert->y(), int(main.top()));
        QWidget *axis = shown<QWidget>(&chart, QStringLiteral("native-price-axis"));
        QCOMPARE(alert->x(), axis->x());
        QVERIFY(shown<QWidget>(&chart, QStringLiteral("native-chart-price"))->accessibleName().startsWith(u"Chart price 23"));
        QTest::mouseClick(alert, Qt::LeftButton);
        // The callback is a coroutine, so the check waits for its price to arrive. Exactly one
        // entry also shows that one click asks once.
        QTRY_COMPARE(prices->size(), qsizetype(1));
        QVERIFY(prices->first() > 2290 && prices->first() < 2320);

        // Ten pixels more than the main pane's height is outside its range, and there the button
        // must disappear.
        chart.state().setCrosshair(QPointF(100, main.height() + 10));
        QVERIFY(!shown(&chart, QStringLiteral("chart-create-price-alert")));
    }

    // A notice sits below the selection bar's place while a drawing is selected.
    void theNoticeMakesRoomForTheSelectionBar()
    {
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 560);
        chart.show();
        const double top = chart.paneLayout().main.top();
        chart.state().setChartNotice(QStringLiteral("Saved drawings could not be read."));
        chart.layoutNow();
        QWidget *notice = shown<QWidget>(&chart, QStringLiteral("native-chart-notice"));
        QVERIFY(notice);
        QCOMPARE(notice->y(), int(top) + 68);
        QCOMPARE(notice->x(), 60);
        chart.state().commitDrawings({NativeDrawing(QStringLiteral("a"), QStringLiteral("trend_line"),
                                                    {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}})});
        // The drawing has to be committed first, since the selection refers to it by its id.
        NativeChartCandidateProbe::select(chart.state(), QStringLiteral("a"));
        chart.state().setChartNotice(QStringLiteral("Saved drawings could not be read."));
        chart.layoutNow();
        // The selected drawing moves the notice from 68 to 118 below the pane's top, which leaves
        // 50 pixels for the selection bar.
        QCOMPARE(shown<QWidget>(&chart, QStringLiteral("native-chart-notice"))->y(), int(top) + 118);
        chart.state().setChartNotice(std::nullopt);
        chart.layoutNow();
        QVERIFY(!shown<QWidget>(&chart, QStringLiteral("native-chart-notice")));
    }
};

DEZ_TEST_MAIN(NativeChartPaneControlsTest)
#include "native_chart_pane_controls_test.moc"
