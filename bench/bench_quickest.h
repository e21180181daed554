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
