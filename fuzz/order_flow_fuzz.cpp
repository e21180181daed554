// Order-flow frames (snapshots and sequenced updates of both protocol versions) through the
// controller's frame step, without a socket. The input is {"frames": [frames in arrival order]}, or
// one frame alone; its "settings" map is also read as a stored chart layout, which must read back
// as the same settings once written. The controller's own reader of frame texts is held to Qt's:
// the input itself as one frame text, and each frame as Qt writes it, must leave two controllers
// alike. The order-flow studies then run over what the frames left, and the chart actions move the
// chart to a big trade and back. What the frames left is then laid out and painted on an image in
// each chart mode, with the price stretch, offset and right edge of the input's "chart" map.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/core/order_flow/flow_hunt_study.h"
#include "kelvaro_workspace/core/order_flow/flow_lasting_walls.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"
#include "kelvaro_workspace/core/order_flow/order_flow_server.h"
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/core/order_flow/flow_layout.h"
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"
#include "testing/order_flow_same.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include <limits>
#include <QWebSocket>

using namespace dez;
using namespace dez::flow;

namespace {
QCoro::Task<bool> granted()
{
    co_return true;
}

QCoro::Task<std::unique_ptr<QWebSocket>> noSocket()
{
    throw OrderFlowServerError(QStringLiteral("no socket while fuzzing"));
    co_return std::unique_ptr<QWebSocket>();
}

std::unique_ptr<OrderFlowController> fuzzController()
{
    return std::make_unique<OrderFlowController>([] { return granted(); }, [] { return noSocket(); },
                                                 std::make_shared<MemoryFlowPreferences>(), [] { return true; },
                                                 std::make_shared<ManualFlowTime>());
}

// The studies over what the frames left: they never fail and keep their own bounds.
void study(const OrderFlowController &controller, const QJsonObject &frame)
{
    const FlowStrongContext context = FlowStrongContext::read(object(frame.value(QStringLiteral("data"))));
    fuzz::expect(context.isUnavailable() || (context.levels.size() <= 4 && context.coverage.size() <= 3),
                 "strong levels past their bounds");
    for (const FlowStrongLevel &level : context.levels)
        fuzz::expect(level.bottom < level.top && level.from <= level.confirmedAt, "a strong level out of order");
    const FlowSeries &series = controller.series();
    const QList<FlowWall> &walls = controller.walls();
    fuzz::expect(walls.size() <= 6, "more than six walls");
    const QJsonObject snapshot = controller.snapshot().value_or(QJsonObject());
    (void)flowKeyLevels(snapshot, series, context.levels, walls);
    const auto lasting = flowLastingWalls(series, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    fuzz::expect(lasting.second.size() <= 34, "more than 34 lasting walls");
    fuzz::expect(flowBigTrades(series, controller.largeBubble()).size() <= 120, "more than 120 big trades");
    (void)flowLargeTrades(flowRows(snapshot.value(QStringLiteral("tape"))), controller.settings().largeTrade,
                          flowQuantityUnits(controller.snapshot()));
    (void)flowImbalanceSeries(controller.snapshot());

    fuzz::expect(controller.zoneAreas().size() <= 80, "more than 80 remembered areas");
    fuzz::expect(controller.largeTrades().size() <= 200, "more than 200 large trades");
    const FlowHuntStudy &hunt = controller.hunt();
    fuzz::expect(&controller.hunt() == &hunt, "the hunt study is worked out again without a change");
    fuzz::expect(hunt.bars.size() <= 600, "more than 600 bars hunted");
    fuzz::expect(hunt.above.size() <= 3 && hunt.below.size() <= 3, "more than three stop zones on a side");
    const int bars = int(hunt.bars.size());
    for (const FlowSetup &setup : hunt.setups) {
        fuzz::expect(setup.risk() > 0 && setup.enteredAt >= 0 && setup.enteredAt < bars, "a set-up out of its bars");
        fuzz::expect(!setup.endedAt() || (*setup.endedAt() > setup.enteredAt && *setup.endedAt() < bars),
                     "a set-up that ended outside its bars");
    }
    for (const auto &zones : {hunt.completed, hunt.broken}) {
        for (const FlowStopZone &zone : zones) {
            fuzz::expect(zone.settledAt && zone.huntedAt && *zone.huntedAt <= *zone.settledAt, "a settled zone out of order");
            (void)controller.zoneAreaOf(zone, hunt);
            (void)zone.label();
        }
    }
}

// The chart actions that pin the chart, over what the frames left.
void act(OrderFlowController &controller)
{
    const QList<FlowBigTrade> big = flowBigTrades(controller.series(), controller.largeBubble());
    if (!big.isEmpty()) {
        controller.showTrade(big.first());
        (void)controller.hunt();
        (void)controller.walls();
        controller.live();
    }
    controller.toggleTape();
    (void)controller.tape();
    controller.toggleTape();
}

// The chart's own bounds on what the member can do to it: stretch 0.05 to 20, a drag of the prices.
struct ChartView {
    double stretch = 1;
    double offset = 0;
    std::optional<qint64> right;
    static ChartView of(const QJsonObject &chart)
    {
        ChartView view;
        view.stretch = std::clamp(flowOptionalNum(chart.value(QStringLiteral("stretch"))).value_or(1), 0.05, 20.0);
        view.offset = std::clamp(flowNum(chart.value(QStringLiteral("offset"))), -1e7, 1e7);
        if (const auto right = flowOptionalNum(chart.value(QStringLiteral("right"))))
            view.right = std::clamp<qint64>(flowTruncateOrZero(*right), -(qint64(1) << 62), qint64(1) << 62);
        return view;
    }
};

// Lays the chart out and paints it as the studio's chart does, in each mode; every loop of the
// painter has to end, whatever the frames held.
void draw(OrderFlowController &controller, const ChartView &view)
{
    if (!controller.snapshot())
        return;
    static QImage image(640, 420, QImage::Format_ARGB32_Premultiplied);
    const FlowSeries &series = controller.series();
    const QJsonObject &snapshot = *controller.snapshot();
    const qint64 tf = std::max<qint64>(series.timeframe() > 0 ? series.timeframe() : controller.settings().timeframe, 1);
    const std::optional<FlowBar> newest = series.newest();
    for (const QString mode : {QStringLiteral("footprint"), QStringLiteral("heatmap"), QStringLiteral("combined")}) {
        FlowSettings settings = controller.settings();
        settings.mode = mode;
        const double plotWidth = image.width() - FlowLayout::kPriceColumn;
        FlowLayout::Inputs li;
        li.barWidth = flowBarWidthFor(plotWidth, settings);
        li.rowsMode = mode != u"heatmap" && li.barWidth >= 14;
        // Four bars past the newest, as the chart leaves room for the live bar.
        qint64 live = 0;
        if (!newest || __builtin_add_overflow(newest->at / tf * tf, 4 * std::min<qint64>(tf, qint64(1) << 60), &live))
            live = series.at();
        li.right = view.right.value_or(live);
        li.depthWidth = settings.walls ? 54 : 0;
        li.stretch = view.stretch;
        li.offset = view.offset;
        li.size = image.size();
        li.strong = flowSelectedStrongLevels(controller.strongContext(), snapshot, settings);
        for (const FlowWall &wall : controller.walls())
            li.fit.append(double(wall.peak));
        const FlowLayout layout = FlowLayout::compute(li, series, settings);

        FlowPainterInputs in;
        in.snapshot = snapshot;
        const bool hunt = settings.hunt && mode == u"heatmap";
        in.hunt = hunt ? &controller.hunt() : nullptr;
        if (hunt) {
            const auto [threshold, walls] = flowLastingWalls(series, layout.viewport.leftAt(), layout.viewport.rightAt);
            in.lasting = walls;
            in.lastingThreshold = threshold;
        }
        in.walls = settings.walls ? controller.walls() : QList<FlowWall>();
        if (layout.depthWidth > 0)
            in.column = series.columnAt(series.at());
        if (const auto quote = series.quoteAt(series.at()))
            in.refPrice = (double(quote->bid) + double(quote->ask)) / 2;
        in.largeBubble = controller.largeBubble();
        in.shownTrade = controller.shownTrade();
        in.largeTrades = controller.largeTrades();
        in.settings = settings;
        in.mode = mode;
        in.layout = layout;
        in.series = &series;
        if (mode != u"footprint" && !hunt) {
            const qint64 from = layout.viewport.leftAt() - 8 * series.heatSpan();
            const qint64 to = layout.viewport.rightAt + series.heatSpan();
            const double d = layout.high - layout.low;
            in.image = flowHeatImageOf(FlowHeatSource::of(series, from, to), from, to, layout.low - d / 2,
                                       layout.high + d / 2, settings.minDepth,
                                       flowHeatColours(true, settings.contrast, settings.intensity));
        }
        in.strong = li.strong;
        QPainter canvas(&image);
        FlowPainter(std::move(in)).paint(canvas, QSizeF(image.size()));
    }
}

// Once one of the two was told of a fault (Qt's reader refused a frame the other took as
// unreadable), their states may differ for good; what the frames left must not.
void takeAlike(OrderFlowController &own, OrderFlowController &qt, const QString &text, bool &told)
{
    told = testing::takeFlowTextBothWays(own, qt, text) || told;
    QCoreApplication::processEvents();
    fuzz::expect(testing::flowDifference(own, qt, !told).isEmpty(), "the frame reader and Qt's differ");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The painter lays out text, which needs the fonts of a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size <= fuzz::kMaxInput) {
        auto own = fuzzController();
        auto qt = fuzzController();
        bool told = false;
        takeAlike(*own, *qt, QString::fromUtf8(fuzz::bytes(data, size)), told);
    }
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    FlowSettings settings;
    settings.restore(object(input.value(QStringLiteral("settings"))));
    FlowSettings again;
    again.restore(settings.toStored().object());
    fuzz::expect(again == settings, "order-flow settings do not read back as stored");
    (void)settings.view();
    (void)settings.serverOptions();

    const QList<QJsonObject> frames = fuzz::framesOf(input);
    OrderFlowController controller([] { return granted(); }, [] { return noSocket(); },
                                   std::make_shared<MemoryFlowPreferences>(), [] { return true; },
                                   std::make_shared<ManualFlowTime>());
    for (const QJsonObject &frame : frames) {
        try {
            controller.accept(frame);
        } catch (const Failure &) {
            // A frame whose payload cannot be applied is refused.
        }
        QCoreApplication::processEvents();
        (void)controller.dataState();
        (void)controller.serverNow();
        study(controller, frame);
        act(controller);
    }
    draw(controller, ChartView::of(object(input.value(QStringLiteral("chart")))));
    controller.dispose();
    auto own = fuzzController();
    auto qt = fuzzController();
    bool told = false;
    for (const QJsonObject &frame : frames)
        takeAlike(*own, *qt, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)), told);
    own.reset();
    qt.reset();
    QCoreApplication::processEvents();
    return 0;
}
