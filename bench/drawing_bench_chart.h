#pragma once

// The plot the drawing benchmarks project into: a full-screen chart pane with the chart's own
// text measurer and price texts.
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_text.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace dez::bench {

inline NativeDrawingViewport drawingBenchViewport()
{
    NativeDrawingViewport v;
    v.layoutKey = 1;
    v.width = 1136;
    v.height = 612;
    v.x = [](double t) { return t; };
    v.y = [](double p) { return p; };
    v.measureText = measureNativeDrawingText;
    v.formatPrice = [](double p) { return QString::number(p, 'f', 2); };
    return v;
}

// Text measurement needs a GUI application.
inline int runDrawingBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

} // namespace dez::bench
