// Fund picture preparation of a 4000 x 3000 camera photo, the transfer screenshot a phone makes:
// decode, shrink to 2000 x 1500 and encode within 560000 bytes; and a noisy 2000 x 2000 picture
// that fits only after several quality steps. The baseline is the decoding of the same file
// alone. It runs in a worker, so the budget is the member's wait before the upload starts: at
// most 1500 ms for the photo.
#include "bench/bench_photo.h"
#include "kelvaro_workspace/core/fund/fund_picture.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {

constexpr double kFundPhotoBudgetMs = 1500;
double g_fundPhotoMs = std::numeric_limits<double>::max();
double g_fundDecodeMs = std::numeric_limits<double>::max();

const QByteArray &noisyScreenshot()
{
    static const QByteArray bytes = benchJpegOf(benchPhoto(2000, 2000, 256));
    return bytes;
}

} // namespace

static void BM_FundDecodeOnly(benchmark::State &state)
{
    benchDecodeCameraPhoto(state, g_fundDecodeMs);
}
BENCHMARK(BM_FundDecodeOnly)->Unit(benchmark::kMillisecond);

static void BM_PrepareFundPhoto(benchmark::State &state)
{
    for (auto _ : state)
        timeQuickest(g_fundPhotoMs, [] {
            benchmark::DoNotOptimize(dez::prepareFundPictureNow(benchCameraPhoto()).bytes.size());
        });
}
BENCHMARK(BM_PrepareFundPhoto)->Unit(benchmark::kMillisecond);

static void BM_PrepareNoisyFundPicture(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(dez::prepareFundPictureNow(noisyScreenshot()).bytes.size());
}
BENCHMARK(BM_PrepareNoisyFundPicture)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("4000 x 3000 photo, quickest of the runs: prepared for the fund in %.0f ms (budget %.0f ms); "
                "decoding alone %.0f ms\n",
                g_fundPhotoMs, kFundPhotoBudgetMs, g_fundDecodeMs);
    return g_fundPhotoMs > kFundPhotoBudgetMs ? 1 : 0;
}
