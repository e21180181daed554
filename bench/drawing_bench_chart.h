#pragma once

// The plot the drawing benchmarks project into: a full-screen chart pane with the chart's own
// text measurer and price texts.
#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_text.h"

#include <QGuiApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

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

// A freehand stroke of 500 points from (t, p).
inline QList<NativeAnchor> drawingBenchStroke(double t, double p)
{
    QList<NativeAnchor> points;
    for (int k = 0; k < 500; ++k)
        points.append({t + k * 0.3, p + 20 * std::sin(k / 15.0)});
    return points;
}

// 1000 drawings taking the tools in turn, spread over the plot, every fourth with a label; anchors
// gives a drawing its points from its tool and its place (t, p).
inline QList<NativeDrawing> drawingBenchSet(
    const QStringList &tools, const std::function<QList<NativeAnchor>(const QString &tool, double t, double p)> &anchors)
{
    QList<NativeDrawing> out;
    for (int i = 0; i < 1000; ++i) {
        const QString tool = tools[i % tools.size()];
        const double t = 100 + (i * 37) % 700;
        const double p = 100 + (i * 13) % 300;
        NativeDrawing::Fields fields;
        fields.text = i % 4 == 0 ? QStringLiteral("Level ") + QString::number(i) : QString();
        out.append(NativeDrawing(QStringLiteral("d") + QString::number(i), tool, anchors(tool, t, p), fields));
    }
    return out;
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
