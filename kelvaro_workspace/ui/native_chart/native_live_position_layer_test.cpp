/*
 * Tests the position layer inside a whole chart, using one made-up buy position. withPosition
 * prepares the chart's parameters and Window shows the chart, with a shared list to which the
 * review callback appends. The tests drive the layer either by screen points or by mouse events on
 * a label, then count what has reached the list. Reviews arrive through a coroutine, so the tests
 * wait for them with spinUntil or let pending events run before looking.
 */
#include "kelvaro_workspace/ui/native_chart/native_live_position_layer.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/native_chart/native_selection_toolbar.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

using namespace dez;
using namespace dez::testing;

namespace {

using Reviews = std::shared_ptr<QList<NativeProtectionReview>>;

// The parameters are taken by value so that the coroutine's frame owns them and nothing depends on
// the caller's variables.
QCoro::Task<> keep(Reviews reviews, NativeProtectionReview review)
{
    reviews->append(std::move(review));
    co_return;
}

NativeChartCandidateParams withPosition(Reviews reviews)
{
    NativeChartCandidateParams p = chartParams(60);
    // The scope is the chart's own identity, and the position below is read against it, so the
    // layer counts the position as belonging to this chart.
    p.brokerScope = p.identity();
    p.liveData = true;
    // No stop or target is given, so the layer works with suggested levels. The tick size matters
    // as well: without one above zero the layer would not be editable.
    const QJsonObject map{{QStringLiteral("login"), QStringLiteral("5001234")},
                          {QStringLiteral("server"), QStringLiteral("Kelvaro-Live")},
                          {QStringLiteral("chartInstrument"), QStringLiteral("XAU_USD")},
                          {QStringLiteral("identifier"), QStringLiteral("p-7")},
                          {QStringLiteral("ticket"), QStringLiteral("88120")},
                          {QStringLiteral("side"), QStringLiteral("buy")},
                          {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                          {QStringLiteral("openPrice"), 2303.0},
                          {QStringLiteral("volume"), 0.1},
                          {QStringLiteral("tickSize"), 0.01},
                          {QStringLiteral("profit"), 12.5},
                          {QStringLiteral("currency"), QStringLiteral("USD")},
                          {QStringLiteral("chartBookObservedAt"), double(QDateTime::currentMSecsSinceEpoch())}};
    p.brokerPositions = {*NativeBrokerPosition::read(map, *p.brokerScope)};
    // The lambda only passes its captured list on to keep and is no coroutine itself, so a started
    // task does not rely on the lambda staying alive.
    p.onReviewProtection = [reviews](NativeProtectionReview review) { return keep(reviews, std::move(review)); };
    return p;
}

// The layout gives the chart to the window, which deletes it. The callback shares ownership of the
// list, so the list stays valid for as long as the chart can call it.
struct Window {
    QWidget window;
    NativeChartCandidate *chart = nullptr;
    Reviews reviews = std::make_shared<QList<NativeProtectionReview>>();
    Window()
    {
        window.resize(1000, 700);
        auto *layout = new QVBoxLayout(&window);
        chart = new NativeChartCandidate(withPosition(reviews));
        layout->addWidget(chart);
        window.show();
        // Laying out at once means the label rectangles can be read as soon as the constructor
        // returns.
        chart->layoutNow();
    }
    NativeLivePositionLayer *layer() { return chart->positionLayer(); }
    QPointF stopLabel()
    {
        // Handle rectangles are in layer coordinates, while the drag methods take screen points.
        return QPointF(layer()->mapToGlobal(layer()->handleRects().value(NativeProtectionLevel::stopLoss).center().toPoint()));
    }
};

} // namespace

class NativeLivePositionLayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPositionWithoutProtectionOffersToAddIt()
    {
        Window w;
        QVERIFY(w.layer());
        QVERIFY(w.layer()->editable());
        // Stop and target both have a handle although the broker has neither level; the entry
        // label has none.
        QCOMPARE(w.layer()->handleRects().size(), 2);
        auto *header = w.chart->findChild<QToolButton *>(QStringLiteral("position-header"));
        QVERIFY(header);
        // With a single position the header carries no count and no arrow.
        QCOMPARE(header->text(), QStringLiteral("Position #88120"));
        QVERIFY(w.chart->findChild<QWidget *>(QStringLiteral("position-label:stopLoss")));
        const NativeBrokerPosition shown = *w.layer()->position();
        // The suggested stop lies below a buy's entry.
        QVERIFY(w.layer()->levelPrice(shown, NativeProtectionLevel::stopLoss) < shown.entry());
    }

    // The header of the shown position sits under the chart's legend line, where it hides
    // neither the symbol's name nor the drawing tools' column at the plot's left edge.
    void theHeaderLeavesTheLegendInSight()
    {
        Window w;
        auto *header = w.chart->findChild<QToolButton *>(QStringLiteral("position-header"));
        QVERIFY(header && header->isVisibleTo(w.chart));
        QVERIFY(w.chart->state().palette().showDrawings());
        const QRectF main = w.chart->paneLayout().main;
        const double inset = 56; // the legend starts right of the drawing tools' column
        const QRectF legend(main.left() + inset, main.top() + 7, 240, QFontMetricsF(nativeChartFont(12)).height());
        const QRectF chip(header->geometry());
        QVERIFY2(!chip.intersects(legend), qPrintable(QStringLiteral("header at %1, %2").arg(chip.left()).arg(chip.top())));
        QVERIFY(chip.left() >= main.left() + inset);
        // The upper bound keeps the header near the legend, so the test cannot pass with a header
        // that is merely somewhere out of the way.
        QVERIFY(chip.top() < main.top() + 60);
    }

    // A selected drawing's bar opens clear of the legend line and of the position header under
    // it; dragged onto the header, the bar lies over it, also once the camera has moved.
    void theSelectionBarLeavesTheLegendAndTheHeaderInSight()
    {
        Window w;
        NativeChartCandidate &chart = *w.chart;
        chart.state().commitDrawings({NativeDrawing(QStringLiteral("a"), QStringLiteral("trend_line"),
                                                    {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}})});
        NativeChartCandidateProbe::select(chart.state(), QStringLiteral("a"));
        chart.layoutNow();
        QWidget *bar = chart.selectionToolbar();
        auto *header = chart.findChild<QToolButton *>(QStringLiteral("position-header"));
        QVERIFY(bar && bar->isVisible());
        QVERIFY(header && header->isVisibleTo(&chart));
        const QRectF main = chart.paneLayout().main;
        const double inset = 56; // the legend starts right of the drawing tools' column
        const QRectF legend(main.left() + inset, main.top() + 7, main.width() - inset, QFontMetricsF(nativeChartFont(12)).height());
        const QRectF place(bar->geometry());
        QVERIFY2(!place.intersects(legend), qPrintable(QStringLiteral("bar at %1 to %2 over the legend at %3 to %4")
                                                           .arg(place.top()).arg(place.bottom()).arg(legend.top()).arg(legend.bottom())));
        QVERIFY2(!place.intersects(QRectF(header->geometry())),
                 qPrintable(QStringLiteral("bar at %1 to %2 over the header at %3 to %4")
                                .arg(place.top()).arg(place.bottom()).arg(header->geometry().top()).arg(header->geometry().bottom() + 1)));

        // The offset is measured from the plot's corner, so this puts the bar's corner on the
        // header's.
        chart.state().setToolbarOffset(QPointF(header->geometry().topLeft()) - main.topLeft());
        chart.layoutNow();
        // A rebuild of the layer raises the header, so the stacking order is checked after the
        // camera has moved and the resulting events have run.
        chart.state().view().panTime(double(chart.state().params().bars.size()), 40, main.width());
        QCoreApplication::processEvents();
        QVERIFY(header->isVisibleTo(&chart));
        // childAt returns the innermost widget at the point, which may be a button in the bar, so
        // descendants of the bar are accepted too.
        QWidget *top = chart.childAt(header->geometry().center());
        QVERIFY2(top && (top == bar || bar->isAncestorOf(top)), top ? top->metaObject()->className() : "nothing");
    }

    void aDraggedStopIsHandedOnForReview_data()
    {
        QTest::addColumn<double>("dy");
        QTest::addColumn<int>("reviews");
        QTest::newRow("moved 30 pixels down") << 30.0 << 1;
        // With no travel previewAt restores the starting level, and finishManagedDrag then sees no
        // change to review.
        QTest::newRow("released where it started") << 0.0 << 0;
    }
    void aDraggedStopIsHandedOnForReview()
    {
        QFETCH(double, dy);
        QFETCH(int, reviews);
        Window w;
        const QPointF start = w.stopLabel();
        const double before = w.layer()->levelPrice(*w.layer()->position(), NativeProtectionLevel::stopLoss);
        QVERIFY(w.layer()->beginFromGlobal(start));
        w.layer()->updateFromGlobal(start + QPointF(0, dy));
        w.layer()->finishManagedDrag();
        QVERIFY(spinUntil([&] { return w.reviews->size() == reviews; }));
        QVERIFY(!w.layer()->dragLevel());
        if (!reviews)
            return;
        const NativeProtectionReview &review = w.reviews->constFirst();
        QCOMPARE(review.level, NativeProtectionLevel::stopLoss);
        // Moving down the screen means a lower price.
        QVERIFY(review.price < before);
        // A price such as 2295.37 should give 229537 ticks, but 0.01 has no exact binary form, so
        // a tiny deviation from a whole number is allowed.
        const double ticks = review.price / 0.01;
        QVERIFY(std::abs(ticks - std::round(ticks)) < 1e-6);
    }

    void aLabelDraggedWithThePointerAsksForOneReview()
    {
        Window w;
        QWidget *label = w.chart->findChild<QWidget *>(QStringLiteral("position-label:stopLoss"));
        QVERIFY(label);
        const QPoint centre = label->rect().center();
        QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, centre);
        // Points are relative to the label, which moves along with the level, so the travel on
        // screen need not equal dy. It only has to end at least 3 pixels away for the release to
        // count as a drag.
        for (int dy = 5; dy <= 30; dy += 5)
            QTest::mouseMove(label, centre + QPoint(0, dy));
        // The label the pointer holds is the same one after every move.
        QCOMPARE(w.chart->findChild<QWidget *>(QStringLiteral("position-label:stopLoss")), label);
        QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, centre + QPoint(0, 30));
        QVERIFY(spinUntil([&] { return w.reviews->size() == 1; }));
        QCOMPARE(w.reviews->constFirst().level, NativeProtectionLevel::stopLoss);
    }

    void nothingIsDraggedWhileADrawingToolIsActive()
    {
        Window w;
        w.chart->state().selectDrawingTool(QStringLiteral("trend_line"));
        w.chart->layoutNow();
        QVERIFY(!w.layer()->editable());
        // The handle rectangle is kept while the layer is read only, so the point still lies on
        // the label and the refusal comes from editable.
        QVERIFY(!w.layer()->beginFromGlobal(w.stopLabel()));
    }

    void cancellingTheDrawingInteractionDropsTheDrag()
    {
        Window w;
        QVERIFY(w.layer()->beginFromGlobal(w.stopLabel()));
        w.chart->state().cancelDrawingInteraction();
        QVERIFY(!w.layer()->dragLevel());
        // Finishing after the cancel finds no level and asks for nothing; the events are run so
        // that a review started by mistake would reach the list before it is checked.
        w.layer()->finishManagedDrag();
        QCoreApplication::processEvents();
        QVERIFY(w.reviews->isEmpty());
    }
};

DEZ_TEST_MAIN(NativeLivePositionLayerTest)

#include "native_live_position_layer_test.moc"
