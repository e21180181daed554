// The picture of a member's own post for sharing: the card drawn off screen in the dark theme on
// its 420-pixel canvas and captured at three times its size (1260 pixels wide), the UI thread's
// part of the work (the PNG encoding runs in a worker). Beside it, the baseline: a plain raster
// fill of an image of the same size. Budget: the capture at most 16 ms of UI-thread work (a
// screen's first paint).
#include "bench/bench_quickest.h"
#include "kelvaro_workspace/ui/feed/feed_share_choice.h"

#include <QApplication>
#include <QImage>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {
constexpr double kCaptureBudgetMs = 16;
double g_captureMs = std::numeric_limits<double>::infinity();
double g_fillMs = std::numeric_limits<double>::infinity();
QSize g_size;

const QJsonObject kPost{{QStringLiteral("id"), QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11")},
                        {QStringLiteral("author"), QStringLiteral("Sokha Lim")},
                        {QStringLiteral("authorId"), QStringLiteral("sokha")},
                        {QStringLiteral("mine"), true},
                        {QStringLiteral("topic"), QStringLiteral("idea")},
                        {QStringLiteral("symbol"), QStringLiteral("XAU_USD")},
                        {QStringLiteral("title"), QStringLiteral("Gold at the London low")},
                        {QStringLiteral("body"), QStringLiteral("Gold holds the London low. Watching 2,318 for a long with the "
                                                                "stop under the Asian range and the target at the weekly high.")},
                        {QStringLiteral("createdAt"), 1741204800000.0},
                        {QStringLiteral("likeCount"), 12},
                        {QStringLiteral("commentCount"), 4},
                        {QStringLiteral("repostCount"), 2},
                        {QStringLiteral("bullCount"), 9},
                        {QStringLiteral("bearCount"), 3}};
const QJsonObject kFeatures{{QStringLiteral("votes"), true}, {QStringLiteral("trades"), true}, {QStringLiteral("badges"), true}};

void capture(benchmark::State &state)
{
    for (auto _ : state) {
        timeQuickest(g_captureMs, [] {
            const QImage image = dez::feedPostPictureImage(kPost, kFeatures);
            g_size = image.size();
            benchmark::DoNotOptimize(image.constBits());
        });
    }
}
BENCHMARK(capture)->Unit(benchmark::kMillisecond);

void fill(benchmark::State &state)
{
    for (auto _ : state) {
        timeQuickest(g_fillMs, [] {
            QImage image(g_size.isEmpty() ? QSize(1260, 1200) : g_size, QImage::Format_ARGB32_Premultiplied);
            image.fill(0xFF131519);
            benchmark::DoNotOptimize(image.constBits());
        });
    }
}
BENCHMARK(fill)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("post picture %d x %d, quickest of the runs: captured in %.2f ms (budget %.0f ms); a plain fill of the "
                "same image %.2f ms\n",
                g_size.width(), g_size.height(), g_captureMs, kCaptureBudgetMs, g_fillMs);
    return g_captureMs > kCaptureBudgetMs ? 1 : 0;
}
