// Profile picture preparation of a 4000 x 3000 camera photo (detailed pixels, so the JPEG quality
// steps have work to do): decode, crop, shrink to 640 x 640 and encode; and the cover rules on
// noise that only fits after several quality steps and shrink rounds. The baseline is the decoding
// of the same file alone. It runs in a worker, so the budget is the member's wait before the
// upload starts: at most 1500 ms for the photo.
#include "bench/bench_quickest.h"
#include "kelvaro_workspace/core/social/profile_picture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {

constexpr double kPhotoBudgetMs = 1500;
double g_photoMs = std::numeric_limits<double>::max();
double g_decodeMs = std::numeric_limits<double>::max();

QByteArray jpegOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(image);
    return out;
}

// Gradients under fine noise, like a sharp photo.
QImage photo(int width, int height, int noise)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = noise ? int(random.bounded(noise)) : 0;
            line[x] = qRgb((x * 255 / width + n) & 0xFF, (y * 255 / height + n) & 0xFF, ((x + y) / 16 + n) & 0xFF);
        }
    }
    return image;
}

const QByteArray &photoFile()
{
    static const QByteArray bytes = jpegOf(photo(4000, 3000, 64));
    return bytes;
}

const QByteArray &noisyCover()
{
    static const QByteArray bytes = jpegOf(photo(2400, 1200, 256));
    return bytes;
}

} // namespace

static void BM_DecodeOnly(benchmark::State &state)
{
    for (auto _ : state)
        timeQuickest(g_decodeMs, [] { benchmark::DoNotOptimize(QImage::fromData(photoFile(), "JPEG")); });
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
