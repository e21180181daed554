// The decode of the largest chat frame a link handles (400,000 characters), on the screens'
// thread, beside a bare JSON parse of the same bytes. Budget: 8 ms, half of a 60 Hz frame.
#include "bench/bench_quickest.h"

#include "kelvaro_workspace/core/chat/chat_link.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {

// Builds one frame text of the longest length and times its decode beside a plain JSON parse. Each
// benchmark hands its own global to timeQuickest, and main reads both after the run. The exit code
// is 0 only when the frame decodes and its time is within this budget; the bare parse is printed
// but not judged.
constexpr double kBudgetMs = 8.0;

// A room channel's "message" frame whose message carries many reactions and mentions, padded
// with its body to exactly the longest frame.
QString largestFrame()
{
    QJsonArray reactions;
    QJsonArray mentions;
    for (int i = 0; i < 1200; ++i) {
        reactions.append(QJsonObject{{QStringLiteral("emoji"), QStringLiteral("e%1").arg(i)},
                                     {QStringLiteral("count"), i % 40},
                                     {QStringLiteral("mine"), i % 7 == 0}});
        mentions.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("member-%1").arg(i)},
                                    {QStringLiteral("name"), QStringLiteral("Member number %1").arg(i)}});
    }
    QJsonObject message{{QStringLiteral("seq"), 123456},      {QStringLiteral("at"), 1773000000000.0},
                        {QStringLiteral("id"), QStringLiteral("5d1b6c7e-0f4a-4e1b-9a7d-3c2b1a0f9e8d")},
                        {QStringLiteral("sender"), QStringLiteral("ana-lopez")},
                        {QStringLiteral("kind"), QStringLiteral("text")}, {QStringLiteral("reactions"), reactions},
                        {QStringLiteral("mentions"), mentions},           {QStringLiteral("body"), QString()}};
    QJsonObject frame{{QStringLiteral("t"), QStringLiteral("message")}, {QStringLiteral("message"), message}};
    // Measured with an empty body, so the shortfall to the limit is exactly the body length
    // needed: a bare 150,000 would leave 250,000 of 400,000. The bare text must stay below the
    // limit.
    const qsizetype bare = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)).size();
    // JSON writes 'w' unescaped, so each one adds exactly one character.
    message.insert(QStringLiteral("body"), QString(dez::kLongestChatFrame - bare, u'w'));
    // The frame holds its own value of the message, so the padded one has to be put in again.
    frame.insert(QStringLiteral("message"), message);
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

const QString &frame()
{
    static const QString text = largestFrame();
    return text;
}

// Starts at the maximum so that a measured time can replace it; if a filter leaves the decode
// benchmark out, it stays there and main returns 1.
double g_decodeMs = std::numeric_limits<double>::max();
double g_bareMs = std::numeric_limits<double>::max();

} // namespace

static void BM_ChatFrameDecode(benchmark::State &state)
{
    // This first call to frame() builds the text before the timed loop.
    state.counters["chars"] = double(frame().size());
    for (auto _ : state) {
        timeQuickest(g_decodeMs, [] { benchmark::DoNotOptimize(dez::chatFrame(frame())); });
    }
}
BENCHMARK(BM_ChatFrameDecode)->Unit(benchmark::kMillisecond);

static void BM_BareJsonParse(benchmark::State &state)
{
    for (auto _ : state) {
        // The conversion to UTF-8 is timed along with the parse.
        timeQuickest(g_bareMs, [] { benchmark::DoNotOptimize(QJsonDocument::fromJson(frame().toUtf8()).object().size()); });
    }
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A refused frame could also return quickly, so the time counts only once the decode is known
    // to give a result.
    if (!dez::chatFrame(frame())) {
        std::printf("the largest chat frame was not decoded\n");
        return 1;
    }
    std::printf("chat frame of %lld characters: decode %.2f ms (bare parse %.2f ms), budget %.1f ms\n",
                static_cast<long long>(frame().size()), g_decodeMs, g_bareMs, kBudgetMs);
    return g_decodeMs <= kBudgetMs ? 0 : 1;
}
