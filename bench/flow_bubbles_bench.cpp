// One heat-map frame of 5 000 trade bubbles, a fifth of them large and labelled beside their discs,
// so the label places and their collision tests are part of the figure. Budget: 8 ms on the UI
// thread (half of a 60 Hz frame). Baseline: the same frame without bubbles.
#include "bench/bench_quickest.h"

#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <cstdio>
#include <limits>

namespace {

constexpr double kFrameBudgetMs = 8.0;
constexpr int kBars = 50;
constexpr int kPerBar = 100;

// Starting at the largest double means a run in which the benchmark never executes ends over
// budget and returns 1.
double g_bubblesMs = std::numeric_limits<double>::max();
double g_bareMs = std::numeric_limits<double>::max();

// Every value comes from the loop indices, with nothing random, so two runs draw the same frame.
dez::flow::FlowSeries bubbleSeries()
{
    QJsonArray bars;
    for (int i = 0; i < kBars; ++i) {
        QJsonArray bubbles;
        for (int b = 0; b < kPerBar; ++b) {
            // Every fifth bubble is large; the rest spread from faint to middle sizes.
            const double size = b % 5 == 0 ? 30000 + b * 100 : 200 + (b * 37) % 4000;
            // With b below 100 the offsets reach 99 * 47 = 4653, inside the bar's 5000, and the
            // prices stay between 100000 and 100399. Sizes run from 30000 to 39500 for every fifth
            // bubble and from 237 to 3863 for the others.
            bubbles.append(QJsonArray{(b * 47) % 5000, 100000 + (b * 13 + i * 7) % 400, size, b % 2});
        }
        bars.append(QJsonObject{{QStringLiteral("at"), i * 5000},
                                {QStringLiteral("open"), 100100},
                                {QStringLiteral("high"), 100400},
                                {QStringLiteral("low"), 100000},
                                {QStringLiteral("close"), 100200},
                                {QStringLiteral("bubbles"), bubbles}});
    }
    dez::flow::FlowSeries series;
    series.applyV2(QJsonObject{{QStringLiteral("timeframe"), 5000},
                               {QStringLiteral("group"), 10},
                               {QStringLiteral("at"), kBars * 5000},
                               {QStringLiteral("from"), 0},
                               {QStringLiteral("bars"), bars}},
                   true);
    return series;
}

} // namespace

static void BM_FlowBubbleFrame(benchmark::State &state)
{
    const dez::flow::FlowSeries series = bubbleSeries();
    dez::flow::FlowLayout::Inputs li;
    li.right = kBars * 5000;
    li.barWidth = 30;
    li.size = QSizeF(1664, 900);
    dez::flow::FlowPainterInputs in;
    in.mode = QStringLiteral("heatmap");
    in.settings.mode = in.mode;
    in.settings.bubbleFilter = QStringLiteral("all");
    in.layout = dez::flow::FlowLayout::compute(li, series, in.settings);
    // Set after compute(), whose result replaces the whole layout. The range leaves 20 below the
    // lowest bubble price and about as much above the highest, so it holds them all.
    in.layout.low = 99980;
    in.layout.high = 100420;
    in.series = &series;
    // The threshold lies in the gap between the two size groups (3863 and 30000), so exactly 20
    // bubbles a bar, 1,000 in all, reach it.
    in.largeBubble = 25000;
    // Copied once the layout, series and threshold are set, so the two frames differ in the
    // bubbles flag alone. A field set on `in` below this line would not reach the baseline. Both
    // hold a pointer to the local series, which must outlive them.
    dez::flow::FlowPainterInputs bare = in;
    bare.settings.bubbles = false;
    QImage image(1664, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        timeQuickest(g_bubblesMs, [&] {
            QPainter canvas(&image);
            dez::flow::FlowPainter(in).paint(canvas, QSizeF(1664, 900));
        });
        timeQuickest(g_bareMs, [&] {
            QPainter canvas(&image);
            dez::flow::FlowPainter(bare).paint(canvas, QSizeF(1664, 900));
        });
    }
}
BENCHMARK(BM_FlowBubbleFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    runOffscreenBenchmarks(argc, argv);
    std::printf("heat-map frame with %d bubbles %.2f ms (the same frame without bubbles %.2f ms), budget %.1f ms\n",
                kBars * kPerBar, g_bubblesMs, g_bareMs, kFrameBudgetMs);
    // Only the frame with bubbles decides the exit code; the bare frame is printed for comparison.
    return g_bubblesMs <= kFrameBudgetMs ? 0 : 1;
}
