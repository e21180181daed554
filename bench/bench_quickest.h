#pragma once

#include <QElapsedTimer>

#include <algorithm>

// Times one pass of the body and keeps the quickest pass so far in best, in milliseconds: the
// figure a benchmark holds to its budget on a machine that other work shares.
template<typename Body>
void timeQuickest(double &best, Body body)
{
    QElapsedTimer clock;
    clock.start();
    body();
    best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
}

#include <QByteArray>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

// Runs the registered benchmarks of a painting benchmark on the offscreen platform; the caller
// prints its figures against their budgets afterwards.
inline void runOffscreenBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
