#pragma once

// Shared by the chart view tests: a gate a coroutine waits at, an in-memory layout repository
// whose reads and writes the test holds and releases, and a chart's parameters.

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"

#include <coroutine>
#include <map>
#include <memory>
#include <vector>

namespace dez::testing {

// Coroutines that await it wait until it is opened; an open gate lets them pass.
class Gate {
public:
    void open()
    {
        m_open = true;
        const auto waiters = std::move(m_waiters);
        for (const auto handle : waiters)
            handle.resume();
    }
    bool isOpen() const { return m_open; }
    int waiting() const { return int(m_waiters.size()); }

    struct Awaiter {
        Gate *gate;
        bool await_ready() const { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->m_waiters.push_back(handle); }
        void await_resume() const {}
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// Layouts kept in memory by file name. Reads wait at `reads`, writes at `writes`, when set.
class MemoryLayoutRepository : public NativeLayoutRepository {
public:
    std::map<QString, NativeChartDocument> files;
    std::shared_ptr<Gate> reads;
    std::shared_ptr<Gate> writes;
    bool failWrites = false;
    bool failReads = false;
    QList<NativeChartDocument> written;

    void plant(const NativeChartIdentity &identity, const NativeChartDocument &document)
    {
        files.insert_or_assign(fileName(identity), document);
    }
    std::optional<NativeChartDocument> stored(const NativeChartIdentity &identity) const
    {
        const auto found = files.find(fileName(identity));
        return found == files.end() ? std::nullopt : std::optional(found->second);
    }

    QCoro::Task<std::optional<NativeChartDocument>> read(NativeChartIdentity identity) override
    {
        const std::shared_ptr<Gate> gate = reads;
        if (gate)
            co_await *gate;
        if (failReads)
            throw FormatError(QStringLiteral("unreadable layout"));
        co_return stored(identity);
    }
    QCoro::Task<> write(NativeChartIdentity identity, NativeChartDocument document,
                        std::function<bool()> isCurrent) override
    {
        const std::shared_ptr<Gate> gate = writes;
        if (gate)
            co_await *gate;
        if (!isCurrent())
            co_return;
        if (failWrites)
            throw StateError(QStringLiteral("disk full"));
        files.insert_or_assign(fileName(identity), document);
        written.append(std::move(document));
    }
};

inline QList<Bar> chartBars(int count, double start = 1700000100, double step = 300)
{
    QList<Bar> bars;
    for (int i = 0; i < count; ++i) {
        const double open = 2300 + (i % 7);
        bars.append(Bar{start + step * i, open, open + 3, open - 2, open + ((i % 2) ? 1.5 : -1.0), 10});
    }
    return bars;
}

inline NativeChartCandidateParams chartParams(int bars = 120)
{
    NativeChartCandidateParams p;
    p.owner = QStringLiteral("member-1");
    p.accountId = QStringLiteral("acct-9");
    p.instrument = QStringLiteral("XAU_USD");
    p.timeframe = QStringLiteral("M5");
    p.generation = QStringLiteral("1:1");
    p.login = QStringLiteral("5001234");
    p.server = QStringLiteral("Kelvaro-Live");
    p.bars = chartBars(bars);
    p.dataRevision = QStringLiteral("1:XAU_USD:M5");
    return p;
}

} // namespace dez::testing
