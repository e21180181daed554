// The heat pass of the largest image (2 000 columns by 1 200 rows) and one busy footprint frame.
// Budgets: the column copy that stays on the UI thread 8 ms and the footprint frame 8 ms (half of
// a 60 Hz frame); the heat pass runs in a worker and is held to 100 ms, so that a new image
// follows its data within a few frames. Baselines: a plain fill of the same bytes and pixels.
#include "bench/bench_quickest.h"

#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr double kCopyBudgetMs = 8.0;
constexpr double kHeatBudgetMs = 100.0;
constexpr double kFrameBudgetMs = 8.0;
constexpr int kColumns = 2000;
constexpr int kRows = 1200;

// main() checks the copy, heat and frame figures together, so leaving out either benchmark keeps
// its figures at the largest double and the program returns 1.
double g_copyMs = std::numeric_limits<double>::max();
double g_heatMs = std::numeric_limits<double>::max();
double g_fillMs = std::numeric_limits<double>::max();
double g_frameMs = std::numeric_limits<double>::max();
double g_rasterMs = std::numeric_limits<double>::max();

// A series of heat columns that each rest something on every row, bytes varying.
dez::flow::FlowSeries heatSeries()
{
    QJsonArray columns;
    for (int c = 0; c < kColumns; ++c) {
        QByteArray levels(kRows, '\0');
        // The remainder plus one gives 1 to 255, never 0, so no row is empty. In column 0, row 36
        // gives 253 and row 37 wraps to 5. Values over 127 may turn negative as char, but the byte
        // that base64 encodes is the same.
        for (int r = 0; r < kRows; ++r)
            levels[r] = char(1 + (r * 7 + c * 13) % 255);
        columns.append(QJsonArray{qint64(c) * 1000, 0, QString::fromLatin1(levels.toBase64())});
    }
    dez::flow::FlowSeries series;
    // Bars are left empty, so the series carries heat alone: 2,000 columns of 1000 each, ending at
    // the 2,000,000 that the benchmark asks for.
    series.applyV2(QJsonObject{{QStringLiteral("timeframe"), 1000},
                               {QStringLiteral("group"), 10},
                               {QStringLiteral("at"), qint64(kColumns) * 1000},
                               {QStringLiteral("from"), 0},
                               {QStringLiteral("bars"), QJsonArray()},
                               {QStringLiteral("heat"), QJsonObject{{QStringLiteral("span"), 1000},
                                                                    {QStringLiteral("group"), 1},
                                                                    {QStringLiteral("columns"), columns}}}},
                   true);
    return series;
}

} // namespace

static void BM_FlowHeatPass(benchmark::State &state)
{
    const dez::flow::FlowSeries series = heatSeries();
    // Made once outside the timing, so the heat figure leaves out building the palette.
    const auto palette = dez::flow::flowHeatColours(true, 1, 1);
    for (auto _ : state) {
        // Declared outside both timed blocks because the first fills it and the second reads it,
        // so their order matters. A new one each round means the copy never starts from an already
        // filled source.
        dez::flow::FlowHeatSource source;
        timeQuickest(g_copyMs, [&] { source = dez::flow::FlowHeatSource::of(series, 0, qint64(kColumns) * 1000); });
        // Called directly on the benchmark's own thread, so the figure is the pass itself, without
        // the cost of handing it to a worker.
        timeQuickest(g_heatMs, [&] {
            benchmark::DoNotOptimize(
                dez::flow::flowHeatPixels(source, 0, qint64(kColumns) * 1000, 2, kRows - 3, 0, *palette));
        });
        // 2000 * 1200 * 4 = 9,600,000 bytes. Allocating and zeroing them happens before the timer,
        // so the baseline measures only the memset.
        QByteArray bytes(qsizetype(kColumns) * kRows * 4, '\0');
        timeQuickest(g_fillMs, [&] { std::memset(bytes.data(), 0x5A, size_t(bytes.size())); });
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_FlowHeatPass)->Unit(benchmark::kMillisecond);

static void BM_FlowFootprintFrame(benchmark::State &state)
{
    QJsonArray bars;
    for (int i = 0; i < 20; ++i) {
        // Forty rows 10 apart, matching the series' group, cover 100000 to 100390, within the
        // bar's low and high. Every fifth row carries a 5 as its last value, eight rows a bar.
        QJsonArray rows;
        for (int r = 0; r < 40; ++r)
            rows.append(QJsonArray{100000 + r * 10, 1000 + r * 37, 2000 + r * 11, r % 5 == 0 ? 5 : 0});
        // The close cycles through 100200, 100250 and 100300, so every bar closes above its open.
        bars.append(QJsonObject{{QStringLiteral("at"), i * 5000},
                                {QStringLiteral("open"), 100050},
                                {QStringLiteral("high"), 100400},
                                {QStringLiteral("low"), 100000},
                                {QStringLiteral("close"), 100200 + (i % 3) * 50},
                                {QStringLiteral("buy"), 50000},
                                {QStringLiteral("sell"), 40000},
                                {QStringLiteral("poc"), 100200},
                                {QStringLiteral("rows"), rows}});
    }
    dez::flow::FlowSeries series;
    series.applyV2(QJsonObject{{QStringLiteral("timeframe"), 5000},
                               {QStringLiteral("group"), 10},
                               {QStringLiteral("at"), 100000},
                               {QStringLiteral("from"), 0},
                               {QStringLiteral("bars"), bars}},
                   true);
    dez::flow::FlowLayout::Inputs li;
    li.rowsMode = true;
    // The right edge is 110000, two bar lengths past the end of the last bar. At 72 a bar, those
    // 22 lengths take 1584 of the 1664 width.
    li.right = 20 * 5000 + 10000;
    li.barWidth = 72;
    li.size = QSizeF(1664, 900);
    dez::flow::FlowPainterInputs in;
    in.mode = QStringLiteral("footprint");
    // The mode and row height must be set before compute(), which takes these settings. Forty rows
    // of 20 need 800 of the 900 height.
    in.settings.mode = in.mode;
    in.settings.rowHeight = 20;
    in.layout = dez::flow::FlowLayout::compute(li, series, in.settings);
    in.series = &series;
    QImage image(1664, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        timeQuickest(g_frameMs, [&] {
            QPainter canvas(&image);
            dez::flow::FlowPainter(in).paint(canvas, QSizeF(1664, 900));
        });
        // Timed in the same round and on the same image as the frame; each block also includes
        // opening and closing its painter.
        timeQuickest(g_rasterMs, [&] {
            QPainter canvas(&image);
            canvas.fillRect(image.rect(), Qt::black);
        });
    }
}
BENCHMARK(BM_FlowFootprintFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    runOffscreenBenchmarks(argc, argv);
    std::printf("heat columns copied on the UI thread %.2f ms, budget %.1f ms\n", g_copyMs, kCopyBudgetMs);
    std::printf("heat pass %dx%d in the worker %.2f ms (plain fill of its bytes %.2f ms), budget %.1f ms\n", kColumns,
                kRows, g_heatMs, g_fillMs, kHeatBudgetMs);
    std::printf("footprint frame of 20 bars x 40 rows %.2f ms (plain raster fill %.2f ms), budget %.1f ms\n", g_frameMs,
                g_rasterMs, kFrameBudgetMs);
    // All three budgets must hold for a 0; the two plain fills are only printed.
    return g_copyMs <= kCopyBudgetMs && g_heatMs <= kHeatBudgetMs && g_frameMs <= kFrameBudgetMs ? 0 : 1;
}
