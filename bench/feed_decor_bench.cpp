// A feed page of 30 decorated faces at 25 frames a second: every tick repaints each face's frame
// (the nine effects in turn) and a post skin's blurred glow, border and inside glow for every third
// face, at the clock's time of that tick. Beside it, the baseline: a plain raster fill of the same
// areas. Budget: one tick's repaint at most 8 ms of UI-thread work (half a 60 Hz frame; a tick at
// 25 fps comes every 40 ms).
#include "bench/bench_quickest.h"
#include "kelvaro_workspace/ui/feed/feed_frame_painter.h"
#include "kelvaro_workspace/ui/feed/feed_skin_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {
constexpr double kTickBudgetMs = 8;
constexpr int kFaces = 30;
constexpr int kFrameSide = 72; // a 48 px face
const QSize kCard(360, 120);
double g_tickMs = std::numeric_limits<double>::infinity();
double g_fillMs = std::numeric_limits<double>::infinity();

const dez::decor::Colours kColours{QColor(0xFF6A00), QColor(0xFFD000), QColor(0xFFF3B0)};
const QStringList kFrames{QStringLiteral("ring"),    QStringLiteral("flame"),  QStringLiteral("shimmer"),
                          QStringLiteral("frost"),   QStringLiteral("candles"), QStringLiteral("ticker"),
                          QStringLiteral("pulse"),   QStringLiteral("bolt"),   QStringLiteral("scope")};
const QStringList kSkins{QStringLiteral("neon"), QStringLiteral("ember"), QStringLiteral("ice"), QStringLiteral("foil")};

QImage &canvas()
{
    static QImage image(kCard.width() + 80, kFaces * (kCard.height() + 40), QImage::Format_ARGB32_Premultiplied);
    return image;
}

void paintTick(double t)
{
    QPainter painter(&canvas());
    for (int i = 0; i < kFaces; ++i) {
        painter.save();
        painter.translate(40, 20 + i * (kCard.height() + 40));
        if (i % 3 == 0) {
            const QString skin = kSkins[(i / 3) % kSkins.size()];
            for (const auto part : {dez::FeedSkinPart::around, dez::FeedSkinPart::inside, dez::FeedSkinPart::edge})
                dez::FeedSkinPainter::paintAt(painter, kCard, skin, kColours, t, 18, part);
        }
        painter.translate(10, 10);
        dez::FeedFramePainter::paintAt(painter, QSizeF(kFrameSide, kFrameSide), kFrames[i % kFrames.size()], kColours, t);
        painter.restore();
    }
}

void decoratedTick(benchmark::State &state)
{
    double t = 0;
    for (auto _ : state) {
        timeQuickest(g_tickMs, [&] { paintTick(t); });
        t += 0.04;
    }
}
BENCHMARK(decoratedTick)->Unit(benchmark::kMillisecond);

void plainFill(benchmark::State &state)
{
    for (auto _ : state) {
        timeQuickest(g_fillMs, [] {
            QPainter painter(&canvas());
            for (int i = 0; i < kFaces; ++i)
                painter.fillRect(QRect(QPoint(40, 20 + i * (kCard.height() + 40)), kCard), QColor(0x202020));
        });
    }
}
BENCHMARK(plainFill)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    runOffscreenBenchmarks(argc, argv);
    std::printf("30 decorated faces, one 25 fps tick, quickest of the runs: %.2f ms (budget %.0f ms); a plain fill "
                "of the same cards %.2f ms\n",
                g_tickMs, kTickBudgetMs, g_fillMs);
    return g_tickMs > kTickBudgetMs ? 1 : 0;
}
