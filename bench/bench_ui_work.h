#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <vector>

// The UI thread's own work for one event and what it sets off: its processor time, so that a
// machine busy with other programs does not count against the screen, with the wall clock beside it.
struct UiWork {
    std::vector<double> work; // ms of the UI thread's processor time
    std::vector<double> wall; // ms

    static double threadMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
    static double slowest(const std::vector<double> &values)
    {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }

    // Runs the body once and keeps its figures.
    template<typename Body>
    void time(Body body)
    {
        QElapsedTimer clock;
        clock.start();
        const double started = threadMs();
        body();
        work.push_back(threadMs() - started);
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    double workMedian() const { return median(work); }
    double workSlowest() const { return slowest(work); }
    double wallMedian() const { return median(wall); }
    double wallSlowest() const { return slowest(wall); }
};
