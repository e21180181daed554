/*
 * Each test builds a FeedRail from small hand-made posts, then reads its titles, finds its
 * children by object name and clicks them with QTest. The helpers at the top make the posts,
 * either from a JSON page or from an id plus a few fields. Callbacks in Inputs are lambdas that
 * note the symbol, post id or count they were called with, so a click can be checked by what
 * arrived. Object names such as feed-live-p2 end in a post id or a symbol, and renaming them in
 * the rail breaks the lookups here.
 */
#include "kelvaro_workspace/ui/feed/feed_rail.h"

#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/test_main.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

// Keeps the order of the JSON array. Text that does not parse gives an empty array, and so the
// same empty list as a page without posts: a typo in a literal shows up as missing cards.
QList<QJsonObject> railPosts(const QByteArray &json)
{
    QList<QJsonObject> posts;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array())
        posts.append(value.toObject());
    return posts;
}

// The extra fields are laid over the id and author, and insert() replaces a key that is already
// there. A post has no symbol, likes, votes or trade unless the test passes them.
QJsonObject railPost(const QString &id, const QJsonObject &extra)
{
    QJsonObject post{{QStringLiteral("id"), id}, {QStringLiteral("author"), QStringLiteral("Ann Lee")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        post.insert(it.key(), it.value());
    return post;
}

// Holds an opening price but no current price and no move; the live trades test counts on that
// when it expects no trailing text.
QJsonObject openTrade()
{
    return {{QStringLiteral("state"), QStringLiteral("open")}, {QStringLiteral("side"), QStringLiteral("buy")},
            {QStringLiteral("open"), 1.1}, {QStringLiteral("symbol"), QStringLiteral("EURUSD")}};
}

// Gives an empty string when no such child exists, so a missing label fails the comparison instead
// of crashing the run. The view itself must not be null.
QString textIn(const QWidget *view, const QString &key)
{
    const auto *text = view->findChild<DezText *>(key);
    return text ? text->text() : QString();
}

} // namespace

// Each slot builds its own rails on the stack, so nothing carries over from one test to the next.
class FeedRailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before the test of the same name and then runs that test once for each
    // row. The values streamed into a row must match the columns in order and type.
    void cardsFollowThePageAndTheFeatures_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("trades");
        QTest::addColumn<bool>("votes");
        QTest::addColumn<QStringList>("titles");
        // One post is enough for all the cards that need posts: it has an open trade, 3 and 1
        // votes, a symbol and 2 likes.
        const QByteArray full = R"([
            {"id":"a","symbol":"EURUSD","topic":"idea","bullCount":3,"bearCount":1,"likeCount":2,
             "trade":{"state":"open","side":"buy","open":1.1,"symbol":"EURUSD"}}])";
        QTest::newRow("everything") << full << true << true
                                    << QStringList{QStringLiteral("Live trades"), QStringLiteral("Market sentiment"),
                                                   QStringLiteral("Trending markets"), QStringLiteral("Most liked"),
                                                   QStringLiteral("Verified by Dez"), QStringLiteral("Community rules")};
        // The same post with both features off: its trade and votes are still in the data, but
        // their cards go, and the "Verified by Dez" card goes with trades.
        QTest::newRow("trades and votes off") << full << false << false
                                              << QStringList{QStringLiteral("Trending markets"), QStringLiteral("Most liked"),
                                                             QStringLiteral("Community rules")};
        // Votes are on here, yet without posts there is nothing to count, so the sentiment card
        // stays away.
        QTest::newRow("empty page") << QByteArray("[]") << false << true << QStringList{QStringLiteral("Community rules")};
        // "Verified by Dez" follows the trades flag alone, while "Live trades" also needs an open
        // trade on the page.
        QTest::newRow("empty page, trades") << QByteArray("[]") << true << true
                                            << QStringList{QStringLiteral("Verified by Dez"), QStringLiteral("Community rules")};
        // Neither a post without vote counts nor one with zero likes earns a card; the symbol
        // alone still makes the market trend.
        QTest::newRow("no votes, no likes") << QByteArray(R"([{"id":"b","symbol":"XAUUSD","topic":"idea","likeCount":0}])")
                                            << true << true
                                            << QStringList{QStringLiteral("Trending markets"), QStringLiteral("Verified by Dez"),
                                                           QStringLiteral("Community rules")};
    }
    void cardsFollowThePageAndTheFeatures()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, trades);
        QFETCH(bool, votes);
        QFETCH(QStringList, titles);
        // The braces fill Inputs by position: posts, onAuthor, social, trades, votes, onMarket,
        // onThread, onBlocked, onSupport. A field added in the middle would shift every value
        // after it. An empty {} leaves that callback unset.
        FeedRail rail({railPosts(page), {}, false, trades, votes, {}, {}, {}, {}});
        QCOMPARE(rail.titles(), titles);
        QCOMPARE(bool(rail.findChild<QWidget *>(QStringLiteral("feed-rail-verified"))), trades);
    }

    void trendingRowsBreakTiesAlphabetically()
    {
        // EURUSD and XAUUSD tie at two posts each, and GBPUSD has one.
        const QList<QJsonObject> posts{railPost(QStringLiteral("1"), {{QStringLiteral("symbol"), QStringLiteral("EURUSD")}}),
                                       railPost(QStringLiteral("2"), {{QStringLiteral("symbol"), QStringLiteral("XAUUSD")}}),
                                       railPost(QStringLiteral("3"), {{QStringLiteral("symbol"), QStringLiteral("EURUSD")}}),
                                       railPost(QStringLiteral("4"), {{QStringLiteral("symbol"), QStringLiteral("XAUUSD")}}),
                                       railPost(QStringLiteral("5"), {{QStringLiteral("symbol"), QStringLiteral("GBPUSD")}})};
        QStringList picked;
        FeedRail rail({posts, {}, false, false, false, [&picked](const QString &symbol) { picked.append(symbol); }, {}, {}, {}});
        QStringList order;
        QList<double> shares;
        // Rows are found by the symbol in their name, so both lists below follow the order of this
        // loop.
        for (const char *symbol : {"EURUSD", "XAUUSD", "GBPUSD"}) {
            auto *row = rail.findChild<QAbstractButton *>(QStringLiteral("feed-trending-") + QLatin1String(symbol));
            QVERIFY(row);
            order.append(textIn(row, QStringLiteral("feed-trending-count")));
            shares.append(row->findChild<QWidget *>(QStringLiteral("feed-trending-bar"))->property("share").toDouble());
        }
        QCOMPARE(order, (QStringList{QStringLiteral("2 posts"), QStringLiteral("2 posts"), QStringLiteral("1 post")}));
        // The bar is measured against the busiest market, not the whole page: 2 of 2 is 1.0 and 1
        // of 2 is 0.5, where a share of all five posts would give 0.4 and 0.2.
        QCOMPARE(shares, (QList<double>{1.0, 1.0, 0.5}));
        QTest::mouseClick(rail.findChild<QAbstractButton *>(QStringLiteral("feed-trending-GBPUSD")), Qt::LeftButton);
        QCOMPARE(picked, QStringList{QStringLiteral("GBPUSD")});
    }

    void liveTradesListFiveAndCountAll()
    {
        QList<QJsonObject> posts;
        // Seven open trades, p0 to p6. Only p0 has an author id; the others carry an empty string,
        // which must count as having none.
        for (int i = 0; i < 7; ++i)
            posts.append(railPost(QStringLiteral("p%1").arg(i), {{QStringLiteral("trade"), openTrade()},
                                                                 {QStringLiteral("authorId"), i == 0 ? QStringLiteral("m0") : QString()}}));
        QStringList threads;
        QStringList authors;
        FeedRail rail({posts, [&authors](const QJsonObject &post) { authors.append(post.value(QLatin1String("id")).toString()); },
                       true, true, false, {},
                       [&threads](const QJsonObject &post) { threads.append(post.value(QLatin1String("id")).toString()); }, {}, {}});
        // The note counts all seven trades, though the rows end at the fifth, p4.
        QCOMPARE(textIn(&rail, QStringLiteral("feed-rail-note")), QStringLiteral("7 open"));
        QVERIFY(rail.findChild<QWidget *>(QStringLiteral("feed-live-p4")));
        QVERIFY(!rail.findChild<QWidget *>(QStringLiteral("feed-live-p5")));
        QVERIFY(rail.findChild<QWidget *>(QStringLiteral("feed-rail-author-p0")));
        QVERIFY(!rail.findChild<QWidget *>(QStringLiteral("feed-rail-author-p1"))); // neither own nor with an author id
        QVERIFY(!rail.findChild<QWidget *>(QStringLiteral("feed-trade-line-trailing"))); // no move, no price
        QTest::mouseClick(rail.findChild<QAbstractButton *>(QStringLiteral("feed-live-p2")), Qt::LeftButton);
        QCOMPARE(threads, QStringList{QStringLiteral("p2")});
    }

    void sentimentRowReadsTheBullishShare()
    {
        const QList<QJsonObject> posts = railPosts(R"([
            {"id":"a","symbol":"EURUSD","topic":"idea","bullCount":3,"bearCount":1},
            {"id":"b","symbol":"XAUUSD","topic":"idea","bullCount":1,"bearCount":2}])");
        FeedRail rail({posts, {}, false, false, true, {}, {}, {}, {}});
        const auto *eurusd = rail.findChild<QWidget *>(QStringLiteral("feed-sentiment-EURUSD"));
        QVERIFY(eurusd);
        // 3 bullish of 3 + 1 votes is 75%.
        QCOMPARE(textIn(eurusd, QStringLiteral("feed-sentiment-share")), QStringLiteral("75% bullish"));
        // The counts are looked for among all the labels under the row, so this check does not
        // depend on an object name.
        QStringList lines;
        for (const DezText *text : eurusd->findChildren<DezText *>())
            lines.append(text->text());
        QVERIFY(lines.contains(QStringLiteral("3 bullish \u00B7 1 bearish")));
        const auto *xauusd = rail.findChild<QWidget *>(QStringLiteral("feed-sentiment-XAUUSD"));
        const DezText *share = xauusd->findChild<DezText *>(QStringLiteral("feed-sentiment-share"));
        // 1 of 3 votes is 33.3%, shown as 33%. With the bears ahead the share takes the loss
        // colour, compared below as resolved for this very label.
        QCOMPARE(share->text(), QStringLiteral("33% bullish"));
        QCOMPARE(share->resolvedColour(), feedColour(share, FeedTone::loss));
    }

    void mostLikedShowsTheBodyWithoutATitle()
    {
        // Post a has an empty title, so its body stands in, line break included. Post b has a
        // title but no likes and must get no row.
        const QList<QJsonObject> posts = railPosts(R"([
            {"id":"a","likeCount":1,"title":"","body":"Gold looks heavy\nunder 2400"},
            {"id":"b","likeCount":0,"title":"Not liked"}])");
        FeedRail rail({posts, {}, false, false, false, {}, {}, {}, {}});
        QVERIFY(!rail.findChild<QWidget *>(QStringLiteral("feed-liked-b")));
        const DezText *words = rail.findChild<QWidget *>(QStringLiteral("feed-liked-a"))->findChild<DezText *>(QStringLiteral("feed-liked-words"));
        QCOMPARE(words->text(), QStringLiteral("Gold looks heavy\nunder 2400"));
    }

    void rulesNameThePostingNameAndOpenTheLinks()
    {
        // Declared before the rail whose callbacks hold references to them, so they outlive it.
        int blocked = 0;
        int support = 0;
        FeedRail social({{}, {}, true, false, false, {}, {}, [&blocked] { ++blocked; }, [&support] { ++support; }});
        QStringList texts;
        for (const DezText *text : social.findChildren<DezText *>())
            texts.append(text->text());
        QVERIFY(texts.contains(QStringLiteral("Members post under their profile name and picture.")));
        QTest::mouseClick(social.findChild<QAbstractButton *>(QStringLiteral("feed-rail-blocked")), Qt::LeftButton);
        QTest::mouseClick(social.findChild<QAbstractButton *>(QStringLiteral("feed-rail-support")), Qt::LeftButton);
        QCOMPARE(blocked, 1);
        QCOMPARE(support, 1);

        // The same card with social off must speak of an alias instead of the profile name.
        FeedRail alias({{}, {}, false, false, false, {}, {}, {}, {}});
        // Emptied first, so that lines gathered from the first rail cannot satisfy the check on
        // the second.
        texts.clear();
        for (const DezText *text : alias.findChildren<DezText *>())
            texts.append(text->text());
        QVERIFY(texts.contains(QStringLiteral("Members post under a private alias.")));
    }
};

DEZ_TEST_MAIN(FeedRailTest)
#include "feed_rail_test.moc"
