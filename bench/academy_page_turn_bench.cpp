// One frame of an academy page turn in a 1440×900 window: the fold computed anew and the page,
// the page beneath, the shadows, the blurred flap shadow and the flap's back painted. A frame
// walks along a whole turn, so that short and long folds are both measured.
#include "bench/bench_quickest.h"
#include "kelvaro_workspace/ui/academy/academy_page_turn.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace {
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
    const int frames = 30; // a 500 ms turn at 60 frames a second
    int frame = 0;
    for (auto _ : state) {
        const double t = double(frame % frames) / (frames - 1);
        const double eased = t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
        const double x = 1 - 2 * eased;
        const double y = 1 - 0.16 * std::sin(M_PI * eased);
        dez::PageTurnPainter painter(face, under, dez::PageFold(kPage, false, QPointF(x * kPage.width(), y * kPage.height())),
                                     Qt::white, 3, QColor(0, 0, 0, 36));
        QPainter canvas(&window);
        canvas.translate(72, 68);
        painter.paint(canvas, kPage);
        canvas.end();
        benchmark::DoNotOptimize(window.constBits());
        ++frame;
    }
}
BENCHMARK(pageTurnFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    runOffscreenBenchmarks(argc, argv);
    return 0;
}
