// The maker-indicator reader at its limits, as it runs on the UI thread once per chart answer:
// 4000 overlays with 32,000 points in all (1000 of them order zones with their 4000 shares),
// the moving average over 30,000 bars, 8 tables of 20 rows, and 4 sub-panes of 24 plots (half
// with 512-colour palettes) with a row for every bar.
#include "bench/bench_bars.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"

#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {
// Bar positions are taken modulo kBars - kPointsEach, so kBars has to stay larger than
// kPointsEach: equal values would divide by zero.
constexpr int kBars = 30000;
constexpr int kOverlays = 4000;
constexpr int kPointsEach = 8; // 32,000 in all
constexpr int kZones = 1000;

// Built on the first call and kept, so the times written into the answer are exactly those of the
// bars handed to the reader.
const QList<dez::Bar> &bars()
{
    static const QList<dez::Bar> list = benchBars(kBars);
    return list;
}

QJsonObject point(double time, double price)
{
    return QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("price"), price}};
}

QJsonArray overlays()
{
    QJsonArray out;
    const QStringList types{QStringLiteral("polyline"), QStringLiteral("trend_line"), QStringLiteral("text"),
                            QStringLiteral("arrow_up")};
    for (int i = 0; i < kOverlays; ++i) {
        // Starts lie 7 bars apart, and the modulo leaves room for the points that follow: the
        // highest possible start is 29991, whose last point is bar 29998. With 4000 overlays the
        // last start is 27993, so no two overlays share one.
        const int bar = (i * 7) % (kBars - kPointsEach);
        const bool zone = i < kZones;
        QJsonArray points;
        for (int k = 0; k < kPointsEach; ++k)
            points.append(point(bars()[bar + k].time, bars()[bar + k].close));
        // The second corner lies 40 bars on, further than the modulo reserves. It stays inside the
        // list because zones come first: the last, i = 999, starts at bar 6993 and ends at 7033.
        if (zone) // a zone is a rectangle of two points, the rest of its points go to its label
            points = QJsonArray{point(bars()[bar].time, 2300 + i), point(bars()[bar + 40].time, 2301 + i)};
        out.append(QJsonObject{
            {QStringLiteral("key"), QString((zone ? QStringLiteral("orders:z") : QStringLiteral("levels:l")) + QString::number(i))},
            {QStringLiteral("type"), zone ? QStringLiteral("rectangle") : types[i % types.size()]},
            {QStringLiteral("points"), points},
            {QStringLiteral("text"), QString(QStringLiteral("Level ") + QString::number(i))},
            {QStringLiteral("properties"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#14856c")},
                                                       {QStringLiteral("linewidth"), 2},
                                                       {QStringLiteral("transparency"), 80}}}});
    }
    return out;
}

// Four boxes for each zone, computed with the same formulas as the rectangles in overlays(), so
// start and prices agree. Shape 2005 belongs to zone 5: it starts at bar 35 and spans 2305 to
// 2306, like overlay 5. A change to the bar step or the prices has to be made in both functions.
QJsonArray shapes()
{
    QJsonArray out;
    for (int i = 0; i < 4000; ++i) {
        const int zone = i % kZones;
        const int bar = (zone * 7) % (kBars - kPointsEach);
        out.append(QJsonObject{{QStringLiteral("group"), QStringLiteral("orders")},
                               {QStringLiteral("kind"), QStringLiteral("box")},
                               {QStringLiteral("from"), bars()[bar].time},
                               {QStringLiteral("bottom"), 2300.0 + zone},
                               {QStringLiteral("top"), 2301.0 + zone},
                               {QStringLiteral("buy"), 40}});
    }
    return out;
}

QJsonArray panes()
{
    QJsonArray palette;
    // The factor gives 512 different colours, padded to six hex digits: c = 1 becomes #008003 and
    // c = 511 becomes #ff85fd. The modulo does not wrap in this range.
    for (int c = 0; c < 512; ++c)
        palette.append(QStringLiteral("#%1").arg(c * 32771 % 0xFFFFFF, 6, 16, QLatin1Char('0')));
    QJsonArray out;
    for (int p = 0; p < 4; ++p) {
        QJsonArray plots;
        int columns = 0;
        for (int k = 0; k < 24; ++k) {
            QJsonObject plot{{QStringLiteral("id"), QString::number(k)}, {QStringLiteral("color"), QStringLiteral("#536ac8")}};
            // A plot with a palette takes two columns in each row, the others one: 12 * 2 + 12 =
            // 36 values per row. Counting here keeps the row width in step with the plots.
            if (k % 2 == 0) {
                plot.insert(QStringLiteral("colors"), palette);
                ++columns;
            }
            plots.append(plot);
            ++columns;
        }
        QJsonArray rows;
        for (int i = 0; i < kBars; ++i) {
            QJsonArray values;
            for (int c = 0; c < columns; ++c)
                values.append((i + c) % 512);
            rows.append(QJsonObject{{QStringLiteral("time"), bars()[i].time}, {QStringLiteral("values"), values}});
        }
        out.append(QJsonObject{{QStringLiteral("id"), QString(QStringLiteral("pane") + QString::number(p))},
                               {QStringLiteral("name"), QStringLiteral("Pane")},
                               {QStringLiteral("plots"), plots},
                               {QStringLiteral("rows"), rows}});
    }
    return out;
}

const QJsonObject &answer()
{
    // Built once and shared by both benchmarks, since the panes alone hold 4 * 30000 * 36 =
    // 4,320,000 values.
    static const QJsonObject chart = [] {
        QJsonArray e200;
        QJsonArray colours;
        for (int i = 0; i < kBars; ++i) {
            // The averages carry no times: entry i belongs to bar i, so there is one for every
            // bar. The colours name their bar by time instead.
            e200.append(bars()[i].close);
            colours.append(QJsonObject{{QStringLiteral("time"), bars()[i].time}, {QStringLiteral("color"), QStringLiteral("#ff8398")}});
        }
        QJsonArray tables;
        for (int t = 0; t < 8; ++t) {
            QJsonArray rows;
            for (int r = 0; r < 20; ++r)
                rows.append(QJsonObject{{QStringLiteral("label"), QStringLiteral("Row")}, {QStringLiteral("value"), r}});
            tables.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("sideway-range")}, {QStringLiteral("rows"), rows}});
        }
        return QJsonObject{{QStringLiteral("timeframe"), QStringLiteral("M1")}, {QStringLiteral("nativeShowEma"), true},
                           {QStringLiteral("overlays"), overlays()},         {QStringLiteral("shapes"), shapes()},
                           {QStringLiteral("e200"), e200},                   {QStringLiteral("companyBarColors"), colours},
                           {QStringLiteral("companyTables"), tables},        {QStringLiteral("companyPanes"), panes()}};
    }();
    return chart;
}

void readMaximalAnswer(benchmark::State &state)
{
    // Fetched before the loop, so building the answer and the bars is not timed. The result is
    // destroyed within each pass, so releasing it is.
    const QJsonObject &chart = answer();
    for (auto _ : state) {
        const auto data = dez::NativeCompanyChartData::read(chart, bars());
        benchmark::DoNotOptimize(data.overlays().size() + data.orderBlocks().size() + data.panes().size());
    }
}
BENCHMARK(readMaximalAnswer)->Unit(benchmark::kMillisecond);

// The overlays, zones, average and tables alone: the part every answer of a busy chart carries.
void readMaximalOverlays(benchmark::State &state)
{
    // A copy of its own: removing keys detaches it from the shared answer, which stays whole for
    // the other benchmark.
    QJsonObject chart = answer();
    chart.remove(QStringLiteral("companyPanes"));
    chart.remove(QStringLiteral("companyBarColors"));
    for (auto _ : state) {
        const auto data = dez::NativeCompanyChartData::read(chart, bars());
        benchmark::DoNotOptimize(data.overlays().size());
    }
}
BENCHMARK(readMaximalOverlays)->Unit(benchmark::kMillisecond);

} // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
