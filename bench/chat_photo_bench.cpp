// Chat photo preparation of a 4000 x 3000 camera photo with fine detail: decode, orient, strip,
// shrink to 2560 pixels, encode as JPEG with a 360-pixel thumbnail. The baseline is the decoding
// of the same file alone. It runs in a worker, so the budget is the member's wait before the
// upload starts: at most 1500 ms.
#include "bench/bench_photo.h"
#include "kelvaro_workspace/core/chat/chat_photo.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {

constexpr double kBudgetMs = 1500;
double g_prepareMs = std::numeric_limits<double>::max();
double g_decodeMs = std::numeric_limits<double>::max();

} // namespace

static void BM_DecodeOnly(benchmark::State &state)
{
    benchDecodeCameraPhoto(state, g_decodeMs);
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

static void BM_PrepareChatPhoto(benchmark::State &state)
{
    for (auto _ : state)
        timeQuickest(g_prepareMs, [] {
            benchmark::DoNotOptimize(dez::chat_photo::preparePhoto(benchCameraPhoto(), QStringLiteral("photo.jpg")).bytes.size());
        });
}
BENCHMARK(BM_PrepareChatPhoto)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("4000 x 3000 chat photo, quickest of the runs: prepared in %.0f ms (budget %.0f ms, in a worker); "
                "decoding alone %.0f ms\n",
                g_prepareMs, kBudgetMs, g_decodeMs);
    return g_prepareMs > kBudgetMs ? 1 : 0;
}
