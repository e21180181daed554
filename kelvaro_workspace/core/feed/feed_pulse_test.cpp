/*
 * Checks the figures derived from a page of posts: the tallies and counters of FeedPulse, the ways
 * offered to start a post, votes and post counts per market, the bullish percentage and the open
 * trades. Small helpers build posts from JSON text or plain arguments. Data-driven tests come in
 * pairs: Qt Test runs the function ending in _data first, then the test once for each row. The
 * page used by two of the tests is a constant, so no test depends on another having run.
 */
#include "kelvaro_workspace/core/feed/feed_pulse.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

// Malformed JSON, or a top level that is no array, gives an empty list. An element that is no
// object becomes an empty post and still counts as one.
QList<QJsonObject> pulsePosts(const QByteArray &json)
{
    QList<QJsonObject> posts;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array())
        posts.append(value.toObject());
    return posts;
}

// All four keys are written on each call, so a topic left out is an empty text here and not a
// missing key, and votes left out are a numeric 0.
QJsonObject pulsePost(const QString &symbol, const QString &topic = QString(), qint64 bulls = 0, qint64 bears = 0)
{
    return {{QStringLiteral("symbol"), symbol},
            {QStringLiteral("topic"), topic},
            {QStringLiteral("bullCount"), bulls},
            {QStringLiteral("bearCount"), bears}};
}

// Key and text go into one string, so a single list comparison checks keys, wording, order and
// number together.
QStringList counterTexts(const QList<FeedCounter> &counters)
{
    QStringList texts;
    for (const FeedCounter &counter : counters)
        texts.append(counter.key + u'=' + counter.text);
    return texts;
}

// Post 2 carries both a closed win and a pnl, post 5 a result outside win, loss and even, and post
// 6 a state that is neither open nor closed, next to a pnl. The counts mix a fraction, a negative
// number and text. Changing an entry shifts the expected numbers of both tests that read this
// page.
constexpr const char *kMixedPage = R"([
    {"id":"1","likeCount":3.9,"commentCount":"2","trade":{"state":"open","side":"buy","open":1.1}},
    {"id":"2","likeCount":-1,"trade":{"state":"closed","side":"sell","open":1.2,"result":"win"},
     "pnl":{"period":"day","result":"profit"}},
    {"id":"3","trade":{"state":"closed","side":"buy","open":1.2,"result":"loss"}},
    {"id":"4","trade":{"state":"closed","side":"buy","open":1.2,"result":"even"}},
    {"id":"5","trade":{"state":"closed","side":"buy","open":1.2,"result":"odd"}},
    {"id":"6","trade":{"state":"pending","side":"buy","open":1.2},"pnl":{"period":"month","result":"loss"}},
    {"id":"7","likeCount":"x","commentCount":1}
])";

} // namespace

class FeedPulseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Post 2 separates the rows: with trades on it is a win, with trades off its pnl makes it
    // shared, so shared goes from 1 (post 6 alone) to 2. Post 5 is in none of these five tallies.
    void countsTradesAndPnlOncePerPost_data()
    {
        QTest::addColumn<bool>("tradesOn");
        QTest::addColumn<bool>("pnlOn");
        QTest::addColumn<QList<qint64>>("expected"); // live, wins, losses, evens, shared
        QTest::newRow("both on") << true << true << QList<qint64>{1, 1, 1, 1, 1};
        QTest::newRow("trades off") << false << true << QList<qint64>{0, 0, 0, 0, 2};
        QTest::newRow("pnl off") << true << false << QList<qint64>{1, 1, 1, 1, 0};
    }
    void countsTradesAndPnlOncePerPost()
    {
        QFETCH(bool, tradesOn);
        QFETCH(bool, pnlOn);
        QFETCH(QList<qint64>, expected);
        // The pnl switch is passed before the trades switch, the reverse of the columns; both are
        // bool, so a swap would still compile.
        const FeedPulse pulse(pulsePosts(kMixedPage), false, pnlOn, tradesOn);
        QCOMPARE(pulse.posts, 7);
        // The list needs its own parentheses, as the macro would otherwise split it at its commas.
        QCOMPARE((QList<qint64>{pulse.live, pulse.wins, pulse.losses, pulse.evens, pulse.shared}), expected);
        // 3.9 is cut to 3, the -1 is added as it stands and the text "x" adds 0, which makes 2.
        QCOMPARE(pulse.likes, 3 - 1 + 0);
        QCOMPARE(pulse.replies, 1); // a count written as text is not a number
    }

    // The mixed page also has 2 likes and 1 reply, but three counters come before them and fill
    // the list. The single post has no trade or result, so its likes and replies move up, and a
    // count of 1 takes the singular.
    void countersKeepTheFirstThree_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all present") << QByteArray(kMixedPage) << false << false
                                     << QStringList{QStringLiteral("posts=7 posts"), QStringLiteral("live=1 live trade"),
                                                    QStringLiteral("results=4 verified results")};
        QTest::newRow("compact, more") << QByteArray(kMixedPage) << true << true
                                       << QStringList{QStringLiteral("posts=7+ posts"), QStringLiteral("live=1 live"),
                                                      QStringLiteral("results=4 verified")};
        QTest::newRow("one post") << QByteArray(R"([{"likeCount":1,"commentCount":1}])") << false << false
                                  << QStringList{QStringLiteral("posts=1 post"), QStringLiteral("likes=1 like"),
                                                 QStringLiteral("replies=1 reply")};
        QTest::newRow("no posts") << QByteArray("[]") << false << false << QStringList{};
    }
    void countersKeepTheFirstThree()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, more);
        QFETCH(bool, compact);
        QFETCH(QStringList, expected);
        QCOMPARE(counterTexts(FeedPulse(pulsePosts(page), more, true, true).counters(compact)), expected);
    }

    void thirtyPostsWithMoreReadAsAPlus()
    {
        const QList<QJsonObject> posts(30, QJsonObject{});
        // value(0) gives an empty counter for an empty list, so a missing counter fails the
        // comparison without reading out of range.
        QCOMPARE(FeedPulse(posts, true, true, true).counters(false).value(0).text, QStringLiteral("30+ posts"));
    }

    void startsFollowTheFeatures_data()
    {
        QTest::addColumn<bool>("levels");
        QTest::addColumn<bool>("pnlOn");
        QTest::addColumn<bool>("tradesOn");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("ideaHint");
        QTest::newRow("everything") << true << true << true
                                    << QStringList{QStringLiteral("pnl"), QStringLiteral("position"), QStringLiteral("result"),
                                                   QStringLiteral("idea"), QStringLiteral("question")}
                                    << QStringLiteral("Direction, entry, stop, target");
        QTest::newRow("nothing") << false << false << false
                                 << QStringList{QStringLiteral("idea"), QStringLiteral("question")}
                                 << QStringLiteral("What you see in the market");
    }
    void startsFollowTheFeatures()
    {
        QFETCH(bool, levels);
        QFETCH(bool, pnlOn);
        QFETCH(bool, tradesOn);
        QFETCH(QStringList, ids);
        QFETCH(QString, ideaHint);
        const QList<FeedStart> starts = feedStarts(levels, pnlOn, tradesOn);
        QStringList shown;
        for (const FeedStart &start : starts) {
            shown.append(start.id);
            if (start.id == u"idea")
                QCOMPARE(start.hint, ideaHint);
        }
        // A failed QCOMPARE leaves the function, so the at() calls below run only when the five
        // expected starts are there.
        QCOMPARE(shown, ids);
        if (tradesOn) {
            QCOMPARE(starts.at(1).topic, QStringLiteral("idea"));
            QCOMPARE(starts.at(1).start, QStringLiteral("trade"));
            QCOMPARE(starts.at(2).topic, QStringLiteral("journal"));
        }
    }

    // BTCUSD adds up over two posts to 3 + 1 bulls and 2 + 0 bears, so its 6 votes lead. The
    // journal post and the post without a market stay out despite 18 votes each, and eurusd is
    // kept apart from EURUSD.
    void sentimentSumsIdeasPerMarket()
    {
        const QList<QJsonObject> posts{
            pulsePost(QStringLiteral("XAUUSD"), QStringLiteral("idea"), 2, 1),
            pulsePost(QStringLiteral("EURUSD"), QStringLiteral("idea"), 1, 2),
            pulsePost(QStringLiteral("GBPUSD"), QStringLiteral("idea"), 0, 0), // no votes: not a market here
            pulsePost(QStringLiteral("USDJPY"), QStringLiteral("journal"), 9, 9),
            pulsePost(QString(), QStringLiteral("idea"), 9, 9),
            pulsePost(QStringLiteral("eurusd"), QStringLiteral("idea"), 1, 0),
            pulsePost(QStringLiteral("BTCUSD"), QStringLiteral("idea"), 3, 2),
            pulsePost(QStringLiteral("BTCUSD"), QStringLiteral("idea"), 1, 0),
        };
        const QList<FeedMarketVotes> expected{
            {QStringLiteral("BTCUSD"), 4, 2},
            {QStringLiteral("EURUSD"), 1, 2}, // ties with XAUUSD on 3 votes and comes first by its text
            {QStringLiteral("XAUUSD"), 2, 1},
            {QStringLiteral("eurusd"), 1, 0},
        };
        QCOMPARE(feedSentiment(posts), expected);
        QCOMPARE(feedSentiment(posts, 2), expected.mid(0, 2));
        QCOMPARE(feedSentiment(posts, 50).size(), 4);
    }

    // 2 of 3 is 66.67 and goes up to 67; without votes the result is 0, although there is nothing
    // to divide by.
    void bullishPercentRoundsHalvesUp_data()
    {
        QTest::addColumn<qint64>("bulls");
        QTest::addColumn<qint64>("bears");
        QTest::addColumn<qint64>("percent");
        QTest::newRow("3 of 4") << 3LL << 1LL << 75LL;
        QTest::newRow("1 of 8 is 12.5") << 1LL << 7LL << 13LL;
        QTest::newRow("2 of 3") << 2LL << 1LL << 67LL;
        QTest::newRow("none") << 0LL << 0LL << 0LL;
    }
    void bullishPercentRoundsHalvesUp()
    {
        QFETCH(qint64, bulls);
        QFETCH(qint64, bears);
        QFETCH(qint64, percent);
        QCOMPARE(feedBullishPercent(bulls, bears), percent);
    }

    // Seven different symbols compete for five places. The two with 2 posts lead, then the single
    // ones follow by their text: USDCAD comes sixth and eurusd last, since lower-case letters sort
    // after capitals, so both are cut. The post without a symbol is not counted.
    void trendingCountsSymbolsAsWritten()
    {
        const QList<QJsonObject> posts{pulsePost(QStringLiteral("XAUUSD")), pulsePost(QStringLiteral("EURUSD")),
                                       pulsePost(QStringLiteral("GBPUSD")), pulsePost(QStringLiteral("XAUUSD")),
                                       pulsePost(QStringLiteral("EURUSD")), pulsePost(QString()),
                                       pulsePost(QStringLiteral("eurusd")), pulsePost(QStringLiteral("AUDUSD")),
                                       pulsePost(QStringLiteral("NZDUSD")), pulsePost(QStringLiteral("USDCAD"))};
        const QList<std::pair<QString, qint64>> expected{
            {QStringLiteral("EURUSD"), 2}, {QStringLiteral("XAUUSD"), 2}, {QStringLiteral("AUDUSD"), 1},
            {QStringLiteral("GBPUSD"), 1}, {QStringLiteral("NZDUSD"), 1},
        };
        QCOMPARE(feedTrending(posts), expected);
    }

    // Post b is closed and post c has text where the trade object belongs, so only a and d remain,
    // in page order.
    void liveTradesKeepOpenTradesInOrder()
    {
        const QList<FeedLiveTrade> live = feedLiveTrades(pulsePosts(R"([
            {"id":"a","trade":{"state":"open","side":"buy","open":1.1,"symbol":"EURUSD"}},
            {"id":"b","trade":{"state":"closed","side":"buy","open":1.1,"result":"win"}},
            {"id":"c","trade":"open"},
            {"id":"d","trade":{"state":"open","side":"sell","open":2,"symbol":"XAUUSD"}}
        ])"));
        QCOMPARE(live.size(), 2);
        QCOMPARE(live.at(0).post.value(QLatin1String("id")).toString(), QStringLiteral("a"));
        QCOMPARE(live.at(1).trade.symbol, QStringLiteral("XAUUSD"));
        QVERIFY(!live.at(1).trade.buy);
    }
};

DEZ_TEST_GUILESS_MAIN(FeedPulseTest)
#include "feed_pulse_test.moc"
