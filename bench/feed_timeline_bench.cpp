// The feed page's view of 1,000 loaded posts: the posts narrowed by a market, the results present,
// the live trades, the pulse, the trending markets, the market votes and the most liked posts,
// worked out once per change of the timeline (every later read in the same rebuild takes the kept
// view). Measured: a derive from nothing (a new page of posts), and the derive after a live like
// changed one post, where the kept facts of the other 999 are reused. Beside them, the baseline: a
// bare pass that reads every post's id. Budget: one derive at most 8 ms of UI-thread work (half a
// 60 Hz frame).
#include "bench/bench_quickest.h"
#include "kelvaro_workspace/core/feed/feed_timeline.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>

namespace {
constexpr double kDeriveBudgetMs = 8;
constexpr int kPosts = 1000;
double g_deriveMs = std::numeric_limits<double>::infinity();
double g_likeMs = std::numeric_limits<double>::infinity();
double g_readMs = std::numeric_limits<double>::infinity();

const QList<QJsonObject> &posts()
{
    static const QList<QJsonObject> list = [] {
        static const char *const symbols[] = {"XAU_USD", "EUR_USD", "USD_JPY", "GBP_USD", "BTC_USD", "NAS100", "US30"};
        QList<QJsonObject> out;
        for (int i = 0; i < kPosts; ++i) {
            QJsonObject post{{QStringLiteral("id"), QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 10, QChar(u'0'))},
                             {QStringLiteral("authorId"), QStringLiteral("t%1").arg(i % 40)},
                             {QStringLiteral("topic"), i % 3 == 0 ? QStringLiteral("idea") : QStringLiteral("journal")},
                             {QStringLiteral("symbol"), QLatin1String(symbols[i % 7])},
                             {QStringLiteral("likeCount"), i % 17},
                             {QStringLiteral("commentCount"), i % 5},
                             {QStringLiteral("bullCount"), i % 4},
                             {QStringLiteral("bearCount"), i % 3}};
            if (i % 4 == 0) {
                post.insert(QStringLiteral("trade"),
                            QJsonObject{{QStringLiteral("state"), i % 8 == 0 ? QStringLiteral("open") : QStringLiteral("closed")},
                                        {QStringLiteral("side"), QStringLiteral("buy")},
                                        {QStringLiteral("symbol"), QLatin1String(symbols[i % 7])},
                                        {QStringLiteral("open"), 100.0 + i},
                                        {QStringLiteral("result"), i % 3 ? QStringLiteral("win") : QStringLiteral("loss")}});
            }
            if (i % 10 == 5) {
                post.insert(QStringLiteral("pnl"), QJsonObject{{QStringLiteral("period"), QStringLiteral("month")},
                                                               {QStringLiteral("net"), 120.5},
                                                               {QStringLiteral("currency"), QStringLiteral("USD")}});
            }
            out.append(post);
        }
        return out;
    }();
    return list;
}

const QJsonObject kFeatures{{QStringLiteral("trades"), true}, {QStringLiteral("pnl"), true}, {QStringLiteral("votes"), true}};

void deriveView(benchmark::State &state)
{
    const QSet<QString> fresh{QStringLiteral("fresh-1"), QStringLiteral("fresh-2")};
    for (auto _ : state) {
        timeQuickest(g_deriveMs, [&] {
            const dez::FeedTimelineView view =
                dez::feedTimelineView(posts(), QStringLiteral("XAU_USD"), QString(), fresh, true, kFeatures);
            benchmark::DoNotOptimize(view.freshCount);
        });
    }
}
BENCHMARK(deriveView)->Unit(benchmark::kMillisecond);

void deriveAfterALike(benchmark::State &state)
{
    QList<QJsonObject> list = posts();
    dez::FeedFactsMemo memo;
    memo.read(list);
    int at = 0;
    for (auto _ : state) {
        // As the book patches a post: a new object for that post, the others untouched.
        QJsonObject post = list.at(at);
        post.insert(QStringLiteral("likeCount"), post.value(u"likeCount").toInt() + 1);
        list[at] = post;
        at = (at + 37) % kPosts;
        timeQuickest(g_likeMs, [&] {
            const dez::FeedTimelineView view =
                dez::feedTimelineView(memo.read(list), QStringLiteral("XAU_USD"), QString(), {}, true, kFeatures);
            benchmark::DoNotOptimize(view.freshCount);
        });
    }
}
BENCHMARK(deriveAfterALike)->Unit(benchmark::kMillisecond);

void readIds(benchmark::State &state)
{
    for (auto _ : state) {
        timeQuickest(g_readMs, [] {
            qsizetype length = 0;
            for (const QJsonObject &post : posts())
                length += post.value(u"id").toString().size();
            benchmark::DoNotOptimize(length);
        });
    }
}
BENCHMARK(readIds)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("feed view of %d posts, quickest of the runs: a derive from nothing %.2f ms, after one like %.2f ms "
                "(budget %.0f ms each); reading every post's id %.2f ms\n",
                kPosts, g_deriveMs, g_likeMs, kDeriveBudgetMs, g_readMs);
    return g_deriveMs > kDeriveBudgetMs || g_likeMs > kDeriveBudgetMs ? 1 : 0;
}
