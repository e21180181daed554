// The interactive chart's main pane at its limits: 5,000 bars, 10 overlay studies and 1,000
// drawings. A full frame paints the whole scene; a crosshair move draws the kept picture, the
// legend and the crosshair over it, as the chart view does on every pointer move.
// Budgets: a full frame at most 8 ms, a crosshair move at most 1 ms; both printed beside a plain
// raster fill of the same size.

#include "bench/bench_crosshair.h"
#include "bench/bench_quickest.h"

#include "kelvaro_workspace/core/native_chart/painters/native_pane_painters.h"
#include "kelvaro_workspace/core/native_chart/painters/native_scene.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr QSize kPane(1440, 820);
constexpr int kBars = 5000;
constexpr double kFrameBudgetMs = 8;
constexpr double kMoveBudgetMs = 1;

double g_fillMs = std::numeric_limits<double>::infinity();
double g_frameMs = std::numeric_limits<double>::infinity();
double g_moveMs = std::numeric_limits<double>::infinity();

const QList<dez::Bar> &bars()
{
    static const QList<dez::Bar> list = [] {
        QList<dez::Bar> out;
        double close = 2300;
        for (int i = 0; i < kBars; ++i) {
            const double open = close;
            close = open + 2 * std::sin(i / 17.0) + std::cos(i / 5.0);
            out.append(dez::Bar{1700000000 + 300.0 * i, open, std::max(open, close) + 1.5,
                                std::min(open, close) - 1.5, close, double(100 + i % 50)});
        }
        return out;
    }();
    return list;
}

// Ten moving averages of the closes, drawn over the price pane.
QList<dez::chart::NativeStudyInstance> studies()
{
    QList<dez::chart::NativeStudyInstance> out;
    for (int k = 0; k < 10; ++k) {
        const int length = 5 + 7 * k;
        std::vector<double> values(kBars, std::numeric_limits<double>::quiet_NaN());
        double sum = 0;
        for (int i = 0; i < kBars; ++i) {
            sum += bars()[i].close;
            if (i >= length)
                sum -= bars()[i - length].close;
            if (i >= length - 1)
                values[std::size_t(i)] = sum / length;
        }
        const QString id = QStringLiteral("study-") + QString::number(k);
        dez::chart::NativeStudyMap<dez::chart::NativeSeries> series;
        series.insert(QStringLiteral("MA"), dez::chart::NativeSeries(dez::chart::SeriesView{values.data(), values.size()}));
        out.append({dez::chart::NativeStudyConfiguration(id, QStringLiteral("Moving Average")), std::nullopt,
                    std::nullopt, false, std::nullopt});
        out.last().result = dez::chart::NativeStudyResult(QStringLiteral("Moving Average"), series, true);
    }
    return out;
}

// Trend lines, rectangles and labelled horizontal lines over the whole history.
QList<dez::NativeDrawing> drawings()
{
    const QStringList tools{QStringLiteral("trend_line"), QStringLiteral("rectangle"),
                            QStringLiteral("horizontal_line"), QStringLiteral("text")};
    QList<dez::NativeDrawing> out;
    for (int i = 0; i < 1000; ++i) {
        const QString tool = tools[i % tools.size()];
        const int at = (i * 37) % (kBars - 20);
        const dez::Bar &bar = bars()[at];
        dez::NativeDrawing::Fields fields;
        fields.text = i % 4 == 3 || i % 8 == 2 ? QStringLiteral("Level ") + QString::number(i) : QString();
        QList<dez::NativeAnchor> anchors{{bar.time, bar.low}};
        if (tool == u"trend_line" || tool == u"rectangle")
            anchors.append({bars()[at + 15].time, bars()[at + 15].high + 4});
        out.append(dez::NativeDrawing(QStringLiteral("d") + QString::number(i), tool, anchors, fields));
    }
    return out;
}

struct Chart {
    dez::NativeView camera;
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1700000000 + 300LL * kBars, Qt::UTC);
    std::optional<QPointF> hover;
    QList<dez::chart::NativeStudyInstance> overlays = studies();
    QList<dez::NativeDrawing> marks = drawings();

    Chart() { camera.update(kBars, 300, -10, true); }

    dez::NativeScene scene()
    {
        dez::NativeSceneInputs in;
        in.bars = bars();
        in.camera = &camera;
        in.size = QSizeF(kPane);
        in.dark = true;
        in.studies = overlays;
        in.drawings = marks;
        in.appearance = dez::NativeChartAppearance().forRendering(true);
        in.clock = &clock;
        in.hover = &hover;
        in.timeframe = QStringLiteral("M5");
        in.realtimeAnalysis = true;
        in.instrument = QStringLiteral("XAU_USD");
        return dez::NativeScene(std::move(in));
    }
};

void rasterFill(benchmark::State &state)
{
    QImage image(kPane, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        timeQuickest(g_fillMs, [&] {
            QPainter p(&image);
            p.fillRect(QRect(QPoint(0, 0), kPane), QColor(0x11, 0x18, 0x20));
        });
}
BENCHMARK(rasterFill)->Unit(benchmark::kMillisecond);

// A new frame: the camera moved, so the scene is built and painted whole.
void fullFrame(benchmark::State &state)
{
    Chart chart;
    QImage image(kPane, QImage::Format_ARGB32_Premultiplied);
    {
        // The program's first frame loads the fonts and the zone database once; later ones do not.
        QPainter p(&image);
        chart.scene().paint(p, QSizeF(kPane));
    }
    for (auto _ : state) {
        timeQuickest(g_frameMs, [&] {
            const dez::NativeScene scene = chart.scene();
            QPainter p(&image);
            scene.paint(p, QSizeF(kPane));
        });
    }
}
BENCHMARK(fullFrame)->Unit(benchmark::kMillisecond);

void crosshairMove(benchmark::State &state)
{
    Chart chart;
    const dez::NativeScene scene = chart.scene();
    const dez::NativeCrosshair crosshair(&chart.hover, true, scene.inputs().appearance, bars(), &chart.camera, 3);
    timeCrosshairMoves(state, g_moveMs, scene, chart.hover, crosshair, kPane);
}
BENCHMARK(crosshairMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    runOffscreenBenchmarks(argc, argv);
    std::printf("chart main pane %dx%d, %d bars, 10 studies, 1000 drawings, quickest of the runs: full frame %.2f ms "
                "(budget %.0f ms), crosshair move %.3f ms (budget %.0f ms); plain raster fill of the same size %.3f ms\n",
                kPane.width(), kPane.height(), kBars, g_frameMs, kFrameBudgetMs, g_moveMs, kMoveBudgetMs, g_fillMs);
    return g_frameMs > kFrameBudgetMs || g_moveMs > kMoveBudgetMs ? 1 : 0;
}
