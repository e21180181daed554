// The labels of one busy footprint frame (1,200 numbers, already seen) through the shared label
// cache, beside laying the same texts out afresh. Budget: 8 ms, half of a 60 Hz frame.
#include "bench/bench_quickest.h"

#include "kelvaro_workspace/ui/order_flow/flow_labels.h"

#include <QStaticText>

#include <cstdio>
#include <limits>

namespace {

constexpr double kBudgetMs = 8.0;
constexpr int kLabels = 1200;

// The step of 0.013 is wider than the three decimals printed, so all 1,200 texts differ, from
// 0.000 to 15.587, and no label repeats within a pass.
QStringList texts()
{
    QStringList out;
    for (int i = 0; i < kLabels; ++i)
        out.append(QString::number(double(i) * 0.013, 'f', 3));
    return out;
}

double g_cachedMs = std::numeric_limits<double>::max();
double g_freshMs = std::numeric_limits<double>::max();

} // namespace

static void BM_FlowLabelsCached(benchmark::State &state)
{
    const QStringList all = texts();
    auto &labels = dez::flow::FlowLabels::shared();
    // A first pass outside the timing, so the timed loop asks for labels already seen. Keep its
    // colour and size equal to those below, or the loop would ask for labels this pass never
    // requested.
    for (const QString &t : all)
        labels.get(t, Qt::white, 9);
    for (auto _ : state) {
        timeQuickest(g_cachedMs, [&] {
            for (const QString &t : all)
                benchmark::DoNotOptimize(labels.get(t, Qt::white, 9)->width());
        });
    }
}
BENCHMARK(BM_FlowLabelsCached)->Unit(benchmark::kMillisecond);

static void BM_FlowLabelsFresh(benchmark::State &state)
{
    const QStringList all = texts();
    // Built once outside the timing, at the same 9 pixels, so the fresh figure covers the text
    // layout and not the making of the font.
    QFont font(QStringLiteral("monospace"));
    font.setPixelSize(9);
    for (auto _ : state) {
        timeQuickest(g_freshMs, [&] {
            for (const QString &t : all) {
                QStaticText text(t);
                // QStaticText puts its layout off until it is needed; prepare() does it here, and
                // with this font rather than the default one.
                text.prepare(QTransform(), font);
                benchmark::DoNotOptimize(text.size().width());
            }
        });
    }
}
BENCHMARK(BM_FlowLabelsFresh)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    runOffscreenBenchmarks(argc, argv);
    std::printf("%d footprint labels: cached %.2f ms (laid out afresh %.2f ms), budget %.1f ms\n", kLabels, g_cachedMs,
                g_freshMs, kBudgetMs);
    return g_cachedMs <= kBudgetMs ? 0 : 1;
}
