// One frame of an academy page turn in a 1440×900 window: the fold computed anew and the page,
// the page beneath, the shadows, the blurred flap shadow and the flap's back painted. A frame
// walks along a whole turn, so that short and long folds are both measured. Beside it, the
// baseline: the two pages drawn flat into the same window. As in the reader, the turn starts from a
// page lying still in a window already painted, with its pages laid in a worker beforehand (their
// cost is printed beside, off the UI thread). Every frame's time is kept: the median
// frame is held to 8 ms of UI-thread work (half a 60 Hz frame) and the slowest to 16 ms (one frame),
// for a member feels the slow ones.
#include "bench/bench_quickest.h"
#include "kelvaro_workspace/ui/academy/academy_page_turn.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr double kMedianBudgetMs = 8;
constexpr double kSlowestBudgetMs = 16;
std::vector<double> g_frameMs;
std::vector<double> g_flatMs;
double g_layMs = 0;

template<typename Body>
void timeFrame(std::vector<double> &times, Body body)
{
    QElapsedTimer clock;
    clock.start();
    body();
    times.push_back(double(clock.nsecsElapsed()) / 1e6);
}

struct Spread {
    double quickest = 0, median = 0, slowest = 0;
};

Spread spreadOf(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return {times.front(), median, times.back()};
}

// A 16:9 book on a desktop window of 1440×900: the stage's insets leave a page of 1296×729.
const QSizeF kPage(1296, 729);

dez::PagePicture page(QColor colour)
{
    auto image = std::make_shared<QImage>(1600, 900, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::white);
    QPainter p(image.get());
    p.fillRect(QRectF(0, 0, 1600, 180), colour);
    p.fillRect(QRectF(200, 400, 1200, 200), colour.darker());
    return image;
}

void pageTurnFrame(benchmark::State &state)
{
    const dez::PagePicture face = page(QColor(0x28, 0x64, 0xED));
    const dez::PagePicture under = page(QColor(0x08, 0x7D, 0x74));
    QImage window(1440, 900, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    {
        // What the reader's worker does while the page lies still.
        const QSize laid = dez::PageTurnPainter::laidSize(QTransform::fromTranslate(72, 68), kPage);
        QElapsedTimer clock;
        clock.start();
        for (const dez::PagePicture &picture : {face, under})
            dez::PageTurnPainter::keepLaidPage(picture, laid, Qt::white, dez::PageTurnPainter::layPage(picture, laid, Qt::white));
        g_layMs = double(clock.nsecsElapsed()) / 1e6;
    }
    const int frames = 30; // a 500 ms turn at 60 frames a second
    int frame = 0;
    for (auto _ : state) {
        const double t = double(frame % frames) / (frames - 1);
        const double eased = t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
        const double x = 1 - 2 * eased;
        const double y = 1 - 0.16 * std::sin(M_PI * eased);
        timeFrame(g_frameMs, [&] {
            dez::PageTurnPainter painter(face, under,
                                         dez::PageFold(kPage, false, QPointF(x * kPage.width(), y * kPage.height())),
                                         Qt::white, 3, QColor(0, 0, 0, 36));
            QPainter canvas(&window);
            canvas.translate(72, 68);
            painter.paint(canvas, kPage);
        });
        benchmark::DoNotOptimize(window.constBits());
        ++frame;
    }
}
BENCHMARK(pageTurnFrame)->Unit(benchmark::kMillisecond);

void flatPages(benchmark::State &state)
{
    const dez::PagePicture face = page(QColor(0x28, 0x64, 0xED));
    const dez::PagePicture under = page(QColor(0x08, 0x7D, 0x74));
    QImage window(1440, 900, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    for (auto _ : state) {
        timeFrame(g_flatMs, [&] {
            QPainter canvas(&window);
            canvas.setRenderHint(QPainter::SmoothPixmapTransform);
            canvas.drawImage(QRectF(QPointF(72, 68), kPage), *under);
            canvas.drawImage(QRectF(QPointF(72, 68), kPage), *face);
        });
        benchmark::DoNotOptimize(window.constBits());
    }
}
BENCHMARK(flatPages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    runOffscreenBenchmarks(argc, argv);
    const Spread turn = spreadOf(g_frameMs);
    const Spread flat = spreadOf(g_flatMs);
    std::printf("page-turn frames at 1440x900 (%zu frames): median %.2f ms (budget %.0f ms), slowest %.2f ms (budget "
                "%.0f ms), quickest %.2f ms; the two pages drawn flat: median %.2f ms, slowest %.2f ms; laying both pages "
                "beforehand (a worker's): %.2f ms\n",
                g_frameMs.size(), turn.median, kMedianBudgetMs, turn.slowest, kSlowestBudgetMs, turn.quickest, flat.median,
                flat.slowest, g_layMs);
    return turn.median > kMedianBudgetMs || turn.slowest > kSlowestBudgetMs ? 1 : 0;
}
