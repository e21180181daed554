/*
 * Checks which entries a post's share menu offers, who may remove the chat hook, and what a share
 * button and a quote card do when used. Posts are written as JSON text and turned into objects, so
 * each case shows the fields it depends on. The chat hook is shared state that outlives a single
 * call, so a test that installs one also removes it before it ends.
 */
#include "kelvaro_workspace/ui/feed/feed_share_views.h"

#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QMenu>
#include <QtTest>

using namespace dez;

namespace {
QJsonObject json(const char *text)
{
    // Malformed text gives an empty object rather than an error, so a typo in a literal shows up
    // as a post with no fields.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QStringList labels(const QList<FeedShareItem> &items)
{
    // Joins key and label, as in "link:Copy link", so one comparison covers both and the menu
    // order too.
    QStringList list;
    for (const FeedShareItem &item : items)
        list.append(item.key + u':' + item.label);
    return list;
}

// A workspace with chat for the length of a test.
struct ChatOpen {
    // The object's address is the owner and is also captured by the hook, so the object must stay
    // where it was built until its destructor removes the hook.
    ChatOpen() { installFeedShareToChat(this, [this](QWidget *, const QJsonObject &post) { shared.append(post); }); }
    ~ChatOpen() { removeFeedShareToChat(this); }
    QList<QJsonObject> shared;
};
} // namespace

class FeedShareViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theMenuOffersWhatThePostAllows_data()
    {
        QTest::addColumn<QJsonObject>("post");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<QStringList>("items");
        // An own post offers a picture but no repost; a post without "mine" gets the reverse.
        QTest::newRow("own") << json(R"({"mine":true,"repostCount":0})") << false
                             << QStringList{"quote:Quote", "link:Copy link", "picture:Share as a picture"};
        QTest::newRow("own with chat") << json(R"({"mine":true,"repostCount":0})") << true
                                       << QStringList{"chat:Send in chat", "quote:Quote", "link:Copy link", "picture:Share as a picture"};
        QTest::newRow("another's") << json(R"({"repostCount":2})") << false
                                   << QStringList{"repost:Repost", "quote:Quote", "link:Copy link"};
        QTest::newRow("another's, reposted") << json(R"({"repostCount":2,"reposted":true})") << false
                                             << QStringList{"repost:Undo repost", "quote:Quote", "link:Copy link"};
        // A null count empties the whole list, even the chat entry, although chat is open in this
        // row.
        QTest::newRow("no repost count") << json(R"({"repostCount":null})") << true << QStringList{};
    }
    void theMenuOffersWhatThePostAllows()
    {
        QFETCH(QJsonObject, post);
        QFETCH(bool, chat);
        QFETCH(QStringList, items);
        // Builds the hook's owner in place and destroys it when the row ends, so a row with chat
        // can't affect the next one.
        std::optional<ChatOpen> open;
        if (chat)
            open.emplace();
        QCOMPARE(labels(feedShareItems(post)), items);
    }

    void aHookGoesOnlyWithItsOwnOwner()
    {
        // Each counter does double duty: its address names the owner, its value counts the calls
        // to that owner's hook.
        int first = 0;
        int second = 0;
        installFeedShareToChat(&first, [&first](QWidget *, const QJsonObject &) { ++first; });
        installFeedShareToChat(&second, [&second](QWidget *, const QJsonObject &) { ++second; });
        removeFeedShareToChat(&first); // the later workspace's hook stays
        QVERIFY(feedShareToChat());
        // The first pair of parentheses fetches the hook, the second calls it; a null context is
        // fine because this hook ignores its arguments.
        feedShareToChat()(nullptr, {});
        QCOMPARE(second, 1);
        removeFeedShareToChat(&second);
        QVERIFY(!feedShareToChat());
    }

    void choosingAnEntryHandsItsKeyToTheCaller()
    {
        QStringList chosen;
        FeedShareButton button(json(R"({"repostCount":1})"), [&chosen](const QString &key) { chosen.append(key); });
        QCOMPARE(button.button()->toolTip(), QStringLiteral("Share"));
        button.show();
        QMenu *menu = button.openMenu();
        QStringList names;
        for (QAction *action : menu->actions())
            names.append(action->objectName());
        QCOMPARE(names, (QStringList{"feed-share-item-repost", "feed-share-item-quote", "feed-share-item-link"}));
        // Index 2 is the link entry, as the name check above has just confirmed.
        menu->actions().at(2)->trigger();
        QCOMPARE(chosen, QStringList{QStringLiteral("link")});
        menu->close();
    }

    void aQuoteCardShowsItsSummary()
    {
        int taps = 0;
        FeedQuoteCard card(json(R"({"postId":"p1","author":"Sokha Lim","authorBadge":"owner","topic":"idea","symbol":"XAU_USD",
            "title":"Gold long","text":"Watching the low","direction":"long","entry":"2318","target":"2345","timeframe":"H1","verified":true})"),
                           [&taps] { ++taps; });
        QCOMPARE(card.objectName(), QStringLiteral("feed-quote-p1"));
        // Author, topic and symbol share the first text, and the direction appears in capitals.
        // The badge adds no text of its own.
        QCOMPARE(card.texts(), (QStringList{"Sokha Lim  Trade idea · XAU_USD", "Gold long", "Watching the low", "LONG", "Entry 2318",
                                            "Target 2345", "H1", "Verified by Kelvaro Dez"}));
        card.resize(400, 200);
        card.show();
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(taps, 1);

        // Without a side, no chip and no levels, whatever else the map holds.
        FeedQuoteCard plain(json(R"({"postId":"p2","author":"Ana","topic":"other","entry":"2318"})"), {});
        // The entry price is dropped because the post has no direction, and the topic "other"
        // reads as "Post".
        QCOMPARE(plain.texts(), QStringList{QStringLiteral("Ana  Post")});
        // The empty braces passed as the action make an empty function, which is what tappable()
        // tests.
        QVERIFY(!plain.tappable());
    }

    void aGoneQuoteSaysSoAlone_data()
    {
        QTest::addColumn<QJsonObject>("quote");
        // The gone flag wins over the author, title and direction that are still present.
        QTest::newRow("gone") << json(R"({"postId":"p1","gone":true,"author":"Ana","title":"Gold","direction":"long"})");
        // A quote that can't be identified counts as gone even without the flag.
        QTest::newRow("no post id") << json(R"({"author":"Ana","title":"Gold"})");
    }
    void aGoneQuoteSaysSoAlone()
    {
        QFETCH(QJsonObject, quote);
        FeedQuoteCard card(quote, [] {});
        QVERIFY(card.gone());
        QCOMPARE(card.objectName(), QStringLiteral("feed-quote-gone"));
        QCOMPARE(card.texts(), QStringList{QStringLiteral("This post is no longer available")});
        // An action was passed in, yet a gone card must not keep it, since tappable() reports
        // whether one is held.
        QVERIFY(!card.tappable());
    }
};

DEZ_TEST_MAIN(FeedShareViewsTest)
#include "feed_share_views_test.moc"
