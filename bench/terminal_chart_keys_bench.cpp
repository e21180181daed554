// The terminal's display key: asked several times per redraw (the guards of every load, the
// view cache, the snapshot cache key), it is JSON text plus SHA-256 of the preferences and the
// alert rules. The memo gives the held digest while the inputs stay equal.
#include "kelvaro_workspace/core/terminal/terminal_chart_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Every family with n settings, and n alert rules.
QJsonObject preferences(int n)
{
    QJsonObject prefs;
    for (const QString &family : dez::terminalStudyFamilies()) {
        QJsonObject settings;
        for (int i = 0; i < n; ++i)
            settings.insert(QString(QStringLiteral("setting") + QString::number(i)), i * 1.5);
        prefs.insert(family, settings);
        prefs.insert(family + QStringLiteral("Enabled"), true);
    }
    prefs.insert(QStringLiteral("manual"), QJsonObject{{QStringLiteral("symbols"), QJsonObject()}});
    return prefs;
}

QJsonArray rules(int n)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(QJsonObject{{QStringLiteral("id"), QString(QStringLiteral("rule-") + QString::number(i))},
                                {QStringLiteral("kind"), QStringLiteral("indicator")},
                                {QStringLiteral("enabled"), true},
                                {QStringLiteral("price"), 2000 + i}});
    return list;
}

} // namespace

static void BM_DisplayCacheInputs(benchmark::State &state)
{
    const QJsonObject prefs = preferences(int(state.range(0)));
    const QJsonArray alertRules = rules(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(dez::displayCacheInputs(QStringLiteral("XAU_USD"), QStringLiteral("M5"), prefs, alertRules, true));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DisplayCacheInputs)->RangeMultiplier(4)->Range(4, 256)->Complexity();

// A redraw's repeated ask: the same preferences object and the store's rules.
static void BM_DisplayCacheInputsMemo(benchmark::State &state)
{
    const QJsonObject prefs = preferences(int(state.range(0)));
    const QJsonArray alertRules = rules(int(state.range(0)));
    dez::DisplayCacheInputsMemo memo;
    for (auto _ : state)
        benchmark::DoNotOptimize(memo.digest(QStringLiteral("XAU_USD"), QStringLiteral("M5"), prefs, alertRules, true));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DisplayCacheInputsMemo)->RangeMultiplier(4)->Range(4, 256)->Complexity();

// The worst case of the memo: inputs equal to the held ones but built anew each time.
static void BM_DisplayCacheInputsMemoRebuiltInputs(benchmark::State &state)
{
    const int n = int(state.range(0));
    dez::DisplayCacheInputsMemo memo;
    const QJsonObject prefs = preferences(n);
    const QJsonArray alertRules = rules(n);
    const QByteArray prefsText = QJsonDocument(prefs).toJson();
    const QByteArray rulesText = QJsonDocument(alertRules).toJson();
    for (auto _ : state) {
        state.PauseTiming();
        const QJsonObject freshPrefs = QJsonDocument::fromJson(prefsText).object();
        const QJsonArray freshRules = QJsonDocument::fromJson(rulesText).array();
        state.ResumeTiming();
        benchmark::DoNotOptimize(memo.digest(QStringLiteral("XAU_USD"), QStringLiteral("M5"), freshPrefs, freshRules, true));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_DisplayCacheInputsMemoRebuiltInputs)->RangeMultiplier(4)->Range(4, 256)->Complexity();

BENCHMARK_MAIN();
