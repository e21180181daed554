// The analysis read of a chart without a layout of its own looks through the layouts folder (at
// most 500 files of at most 2 MB) for the one earlier layout of the same chart. It runs in a
// worker; this measures the whole read as the chart view waits for it.
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"

#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

const QString kOwner = QStringLiteral("member-1");
const QString kAccount = QStringLiteral("acct-9");

dez::NativeChartDocument layout(const QString &symbol, int drawings)
{
    QList<dez::NativeDrawing> list;
    for (int i = 0; i < drawings; ++i)
        list.append(dez::NativeDrawing(QStringLiteral("d%1").arg(i), QStringLiteral("trend_line"),
                                       {{1700000000.0 + i, 2300.25}, {1700000600.0 + i, 2310.5}}));
    return dez::NativeChartDocument(kOwner, kAccount, symbol, QStringLiteral("M5"), list, {},
                                    dez::NativeChartAppearance(), dez::NativeDrawingPalette());
}

} // namespace

// n layout files of other markets (200 drawings each) and one earlier layout of this chart.
static void BM_ReadAnalysisScan(benchmark::State &state)
{
    const int n = int(state.range(0));
    dez::testing::TempFolders folders;
    const QString folder = folders.support() + QStringLiteral("/native-chart-layouts-v1");
    QDir().mkpath(folder);
    const QByteArray other = layout(QStringLiteral("EUR_USD"), 200).encode().toUtf8();
    for (int i = 0; i < n; ++i) {
        const auto identity = dez::NativeChartIdentity(kOwner, kAccount, QStringLiteral("EUR_USD"), QStringLiteral("M5"),
                                                       QStringLiteral("1:1"), QString::number(7000 + i), QStringLiteral("Live"));
        QFile file(folder + u'/' + dez::NativeLayoutRepository::fileName(identity));
        file.open(QIODevice::WriteOnly);
        file.write(other);
    }
    const auto earlier = dez::NativeChartIdentity(kOwner, kAccount, QStringLiteral("XAU_USD"), QStringLiteral("M5"),
                                                  QStringLiteral("1:1"), QStringLiteral("5001234"), QStringLiteral("Live"));
    QFile file(folder + u'/' + dez::NativeLayoutRepository::fileName(earlier));
    file.open(QIODevice::WriteOnly);
    file.write(layout(QStringLiteral("XAU_USD"), 20).encode().toUtf8());
    file.close();
    dez::NativeLayoutRepository repo;
    const auto identity = dez::NativeChartIdentity::analysis(kOwner, QStringLiteral("XAU_USD"), QStringLiteral("M5"), kAccount,
                                                             QStringLiteral("1:1"));
    for (auto _ : state) {
        const auto found = dez::testing::runTask(repo.readAnalysis(identity, std::nullopt), 60000);
        benchmark::DoNotOptimize(found.has_value());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ReadAnalysisScan)->Arg(10)->Arg(100)->Arg(499)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the read reports back on the event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
