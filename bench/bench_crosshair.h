#pragma once

#include "bench/bench_quickest.h"

#include "kelvaro_workspace/core/native_chart/painters/native_pane_painters.h"
#include "kelvaro_workspace/core/native_chart/painters/native_scene.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <optional>

// Crosshair moves as the chart view paints them: the picture of everything beneath, painted
// once, then the legend and the crosshair over it. Each round moves the hover point the scene
// reads; the quickest round is kept in best, in milliseconds.
inline void timeCrosshairMoves(benchmark::State &state, double &best, const dez::NativeScene &scene,
                               std::optional<QPointF> &hover, const dez::NativeCrosshair &crosshair, QSize pane)
{
    QImage base(pane, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&base);
        scene.paint(p, QSizeF(pane), dez::NativeScene::Layer::base);
    }
    QImage screen(pane, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        hover = QPointF(100 + (step * 7) % (pane.width() - 240), 100 + (step * 3) % (pane.height() - 220));
        ++step;
        timeQuickest(best, [&] {
            QPainter p(&screen);
            p.drawImage(QPoint(0, 0), base);
            scene.paint(p, QSizeF(pane), dez::NativeScene::Layer::legend);
            crosshair.paint(p, QSizeF(pane));
        });
    }
}
