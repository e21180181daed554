// Opening a saved chart layout at its drawing limit: every layout load and every history step
// reads or writes a text like this one.
#include "kelvaro_workspace/core/native_chart/model/chart_document.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {
// Fills one layout up to kMaxDrawings and times its decode and its encode apart. Both benchmarks
// build the document through fullLayout() before their timed loop, so building it is not counted;
// the decode one also encodes it once beforehand to have a text to read.
const QStringList kTools = {QStringLiteral("trend_line"), QStringLiteral("fib_retracement"),
                            QStringLiteral("rectangle"), QStringLiteral("anchored_vwap"),
                            QStringLiteral("parallel_channel"), QStringLiteral("text")};

dez::NativeChartDocument fullLayout()
{
    QList<dez::NativeDrawing> drawings;
    for (int i = 0; i < dez::NativeChartDocument::kMaxDrawings; ++i) {
        // The tools repeat in turn: with six of them, drawing 7 takes index 1, fib_retracement.
        const QString tool = kTools.at(i % kTools.size());
        QList<dez::NativeAnchor> anchors;
        // Drawing 2, anchor 1 lands at time 1700000000 + 600 + 900 = 1700001500 and price 2315.45
        // + 0.74 + 1.25 = 2317.44.
        for (int a = 0; a < 3; ++a)
            anchors.append({1700000000.0 + i * 300 + a * 900, 2315.45 + (i % 50) * 0.37 + a * 1.25});
        dez::NativeDrawing::Fields fields;
        fields.text = QStringLiteral("Level %1").arg(i);
        fields.lineWidth = 1.5 + (i % 4) * 0.5;
        drawings.append(dez::NativeDrawing(QStringLiteral("drawing-%1").arg(i), tool, anchors, fields));
    }
    // The count constructor repeats the same study three times.
    const QList<dez::OrderedJson> studies(3, dez::OrderedJson{{QStringLiteral("name"), QStringLiteral("EMA")},
                                                              {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("length"), 21}}}});
    return dez::NativeChartDocument(QStringLiteral("member-1"), QStringLiteral("acct-9"), QStringLiteral("XAU_USD"),
                                    QStringLiteral("M5"), drawings, studies, dez::NativeChartAppearance(),
                                    dez::NativeDrawingPalette());
}

void decodeFullLayout(benchmark::State &state)
{
    const QString text = fullLayout().encode();
    for (auto _ : state) {
        // decode takes the account before the member, the reverse of the constructor call in
        // fullLayout().
        const auto doc = dez::NativeChartDocument::decode(text, QStringLiteral("acct-9"), QStringLiteral("member-1"),
                                                          QStringLiteral("XAU_USD"), QStringLiteral("M5"));
        benchmark::DoNotOptimize(doc.drawings().size());
    }
    state.counters["bytes"] = double(text.toUtf8().size());
    // Read after the loop, when iterations() holds the full count; the size is in UTF-8 bytes, not
    // QString characters.
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

void encodeFullLayout(benchmark::State &state)
{
    const dez::NativeChartDocument doc = fullLayout();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.encode());
}
} // namespace

BENCHMARK(decodeFullLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeFullLayout)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
