#pragma once

// Shared by the chart view tests: a gate a coroutine waits at, an in-memory layout repository
// whose reads and writes the test holds and releases, a chart's parameters, and a probe that
// leaves a chart as its gestures would.

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"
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

namespace dez {

// What the pointer gestures leave in a chart: a selection, a measurement, a hover, vertices of a
// path being placed, a freehand stroke, an on-chart text edit.
struct NativeChartCandidateProbe {
    static void select(NativeChartCandidateState &chart, std::optional<QString> id)
    {
        chart.m_selectedDrawingId = std::move(id);
    }
    static void measure(NativeChartCandidateState &chart, const NativeDrawing &measurement)
    {
        chart.m_interaction.transientDrawing = measurement;
    }
    static void hover(NativeChartCandidateState &chart, const NativeDrawing &drawing)
    {
        chart.m_interaction.hoverHit = NativeDrawingHit{drawing, std::nullopt};
    }
    static bool hovered(const NativeChartCandidateState &chart) { return chart.m_interaction.hoverHit.has_value(); }
    static void moveActionBar(NativeChartCandidateState &chart, QPointF offset)
    {
        chart.m_interaction.toolbarOffset = offset;
    }
    static bool actionBarMoved(const NativeChartCandidateState &chart)
    {
        return chart.m_interaction.toolbarOffset.has_value();
    }
    static void placeVertices(NativeChartCandidateState &chart, const QList<NativeAnchor> &anchors)
    {
        chart.m_interaction.draftAnchors = anchors;
        chart.m_interaction.lastVertexTapTime = 1;
        chart.m_interaction.hoverAnchor = anchors.isEmpty() ? std::nullopt : std::optional(anchors.constLast());
    }
    static bool vertexTapKept(const NativeChartCandidateState &chart)
    {
        return chart.m_interaction.lastVertexTapTime.has_value() || chart.m_interaction.hoverAnchor.has_value();
    }
    static void stroke(NativeChartCandidateState &chart, const QList<QPointF> &points, double spacing)
    {
        chart.m_interaction.liveStroke = points;
        chart.m_interaction.liveStrokeSpacing = spacing;
    }
    static double strokeSpacing(const NativeChartCandidateState &chart) { return chart.m_interaction.liveStrokeSpacing; }
    static qsizetype strokePoints(const NativeChartCandidateState &chart) { return chart.m_interaction.liveStroke.size(); }
    // A drag under way: the moved copy of a stored drawing, or a position the drag creates.
    static void drag(NativeChartCandidateState &chart, const NativeDrawing &result, bool newPosition)
    {
        chart.m_interaction.dragResult = result;
        chart.m_interaction.newPositionDrag = newPosition;
    }
    // The editor opened on a drawing of the list, or on a new text drawing not yet in it.
    static void editText(NativeChartCandidateState &chart, const NativeDrawing &drawing, bool placing)
    {
        chart.m_interaction.textEditId = drawing.id();
        chart.m_selectedDrawingId = drawing.id();
        chart.m_interaction.placingText = placing ? std::optional(drawing) : std::nullopt;
        chart.m_interaction.textField = placing ? QString() : drawing.text();
    }
};

} // namespace dez
