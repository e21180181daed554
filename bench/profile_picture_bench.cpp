// Profile picture preparation of a 4000 x 3000 camera photo (detailed pixels, so the JPEG quality
// steps have work to do): decode, crop, shrink to 640 x 640 and encode; and the cover rules on
// noise that only fits after several quality steps and shrink rounds. The baseline is the decoding
// of the same file alone. It runs in a worker, so the budget is the member's wait before the
// upload starts: at most 1500 ms for the photo.
#include "bench/bench_photo.h"
#include "kelvaro_workspace/core/social/profile_picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {

constexpr double kPhotoBudgetMs = 1500;
double g_photoMs = std::numeric_limits<double>::max();
double g_decodeMs = std::numeric_limits<double>::max();

const QByteArray &photoFile()
{
    return benchCameraPhoto();
}

const QByteArray &noisyCover()
{
    static const QByteArray bytes = benchJpegOf(benchPhoto(2400, 1200, 256));
    return bytes;
}

} // namespace

static void BM_DecodeOnly(benchmark::State &state)
{
    benchDecodeCameraPhoto(state, g_decodeMs);
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

static void BM_PreparePhoto(benchmark::State &state)
{
    for (auto _ : state)
        timeQuickest(g_photoMs, [] {
            benchmark::DoNotOptimize(dez::profile_picture::prepare(photoFile(), QStringLiteral("photo")).bytes.size());
        });
}
BENCHMARK(BM_PreparePhoto)->Unit(benchmark::kMillisecond);

static void BM_PrepareNoisyCover(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(dez::profile_picture::prepare(noisyCover(), QStringLiteral("cover")).bytes.size());
}
BENCHMARK(BM_PrepareNoisyCover)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("4000 x 3000 photo, quickest of the runs: prepared in %.0f ms (budget %.0f ms); decoding alone %.0f ms\n",
                g_photoMs, kPhotoBudgetMs, g_decodeMs);
    return g_photoMs > kPhotoBudgetMs ? 1 : 0;
}
