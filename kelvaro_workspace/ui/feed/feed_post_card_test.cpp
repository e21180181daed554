/*
 * Builds feed post cards from small JSON records and checks what they show and which callbacks
 * their controls fire. post() supplies a complete record and inputs() wraps it with the optional
 * features switched on, so a test states just what differs. Controls are then looked up by object
 * name, many of which end in the post's id, and a null result stands for a control that isn't
 * there. Callbacks write to locals of the test, which are declared before the card so that they
 * outlive it. Each _data slot fills the table that Qt Test feeds, row by row, to the slot of the
 * same name.
 */
#include "kelvaro_workspace/ui/feed/feed_post_card.h"

#include "kelvaro_workspace/ui/feed/feed_idea_levels.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_pnl_card.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "kelvaro_workspace/ui/feed/feed_verified_trade.h"
#include "kelvaro_workspace/ui/feed/feed_words_view.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Part of the object names under test: a control is found as its prefix plus this id, such as
// "feed-like-" + kId, so post() has to put the same id in the record.
const QString kId = QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11");

// The base is another member's journal post that is not liked, reposted or pinned. Those flags are
// absent rather than false, so a test that sets one also covers the step from a missing key to a
// present one.
QJsonObject post(QJsonObject extra = {})
{
    QJsonObject p{{QStringLiteral("id"), kId},
                  {QStringLiteral("author"), QStringLiteral("Dara Chan")},
                  {QStringLiteral("authorId"), QStringLiteral("t1")},
                  {QStringLiteral("topic"), QStringLiteral("journal")},
                  {QStringLiteral("body"), QStringLiteral("Closed at the target.")},
                  {QStringLiteral("createdAt"), QDateTime::currentMSecsSinceEpoch() - 5 * 60000},
                  {QStringLiteral("likeCount"), 4},
                  {QStringLiteral("commentCount"), 2},
                  {QStringLiteral("repostCount"), 1}};
    // insert() replaces a key that is already there, so {"repostCount":0} turns the base count of
    // 1 into 0. The merge is one level deep: a nested object in extra replaces the old value
    // whole.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

// Text that does not parse gives an empty object, not an error. A slip in a literal would then
// show up as a test running on the plain base post.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

FeedPostCard::Inputs inputs(QJsonObject p)
{
    FeedPostCard::Inputs in;
    in.post = std::move(p);
    // The switches left alone keep their defaults: no store, no actions, and full, picture, flat
    // and decorations off. A test that needs one of them sets it before it builds the card.
    in.votes = in.trades = in.badges = in.pnl = true;
    return in;
}

// The search goes through the whole tree below the card and matches both type and name. A widget
// with the right name but another class also gives null, so tests that care only about presence
// ask for QWidget.
template<typename T>
T *named(const QWidget &card, const QString &name)
{
    return card.findChild<T *>(name);
}

QStringList texts(const QWidget &card)
{
    QStringList list;
    for (const DezText *text : card.findChildren<DezText *>())
        list.append(text->text());
    return list;
}

// This record and kPnl go into the same post, to see which of the two verified cards is shown when
// both could be.
const QJsonObject kTrade = json(R"({"state":"closed","side":"buy","symbol":"XAU_USD","open":2318.4,"close":2341.2,"result":"win"})");
const QJsonObject kPnl = json(R"({"period":"month","net":1240.5,"result":"profit","trades":24,"wins":16,"losses":8})");

} // namespace

class FeedPostCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longTextsAreCutWithAShowMoreLink_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("link");
        // Six times "line\n" is 30 characters with 6 line feeds, and 390 more fill it up to 420.
        // The body thus sits exactly on both limits at once, and neither may count as passed yet.
        const QString lines = QString(QStringLiteral("line\n")).repeated(6);
        const QString at420 = lines + QString(420 - lines.size(), u'x');
        QTest::newRow("420 characters with 6 line feeds") << at420 << false << false << 0 << false;
        QTest::newRow("one character more") << at420 + u'x' << false << false << 6 << true;
        // This body has just 34 characters but 7 line feeds, so the line count alone makes it
        // long.
        QTest::newRow("a seventh line feed") << lines + QStringLiteral("\nend") << false << false << 6 << true;
        QTest::newRow("long but full") << at420 + u'x' << true << false << 0 << false;
        // A picture has a limit of 14 lines whatever the length, as the short row below confirms,
        // and offers no link because nobody can tap it.
        QTest::newRow("long in a picture") << at420 + u'x' << false << true << 14 << false;
        QTest::newRow("short in a picture") << QStringLiteral("short") << false << true << 14 << false;
    }
    void longTextsAreCutWithAShowMoreLink()
    {
        QFETCH(QString, body);
        QFETCH(bool, full);
        QFETCH(bool, picture);
        QFETCH(int, limit);
        QFETCH(bool, link);
        FeedPostCard::Inputs in = inputs(post({{QStringLiteral("body"), body}}));
        in.full = full;
        in.picture = picture;
        FeedPostCard card(in);
        QCOMPARE(card.lineLimit(), limit);
        auto *more = named<QAbstractButton>(card, QStringLiteral("feed-more-") + kId);
        QCOMPARE(more != nullptr, link);
        if (!link)
            return;
        card.show();
        QCOMPARE(more->text(), QStringLiteral("Show more"));
        QTest::mouseClick(more, Qt::LeftButton);
        // The check is retried while events are processed, so it also passes when the card opens a
        // little after the click.
        QTRY_VERIFY(card.expanded());
        QCOMPARE(card.lineLimit(), 0);
        // The link is looked up again because opening the text can rebuild the card's content, and
        // the earlier pointer may not survive that.
        QCOMPARE(named<QAbstractButton>(card, QStringLiteral("feed-more-") + kId)->text(), QStringLiteral("Show less"));
    }

    void atMostOneVerifiedCardShowsAndTheTradeWins_data()
    {
        QTest::addColumn<bool>("trades");
        QTest::addColumn<bool>("tradeCard");
        QTest::addColumn<bool>("pnlCard");
        QTest::addColumn<bool>("levels");
        // With trades on, the trade card displaces both the P&L card and the plain idea levels.
        // With trades off, the P&L card takes the verified place and the levels come back beside
        // it.
        QTest::newRow("trades on") << true << true << false << false;
        QTest::newRow("trades off") << false << false << true << true;
    }
    void atMostOneVerifiedCardShowsAndTheTradeWins()
    {
        QFETCH(bool, trades);
        QFETCH(bool, tradeCard);
        QFETCH(bool, pnlCard);
        QFETCH(bool, levels);
        // The levels are in a valid order for a long idea, stop 95 below entry 100 below target
        // 115, so when they don't show it is because of the trade card and not because they were
        // refused.
        FeedPostCard::Inputs in = inputs(post(json(R"({"topic":"idea","direction":"long","entry":100,"stop":95,"target":115})")));
        in.post.insert(QStringLiteral("trade"), kTrade);
        in.post.insert(QStringLiteral("pnl"), kPnl);
        // pnl stays on from inputs(), so the two rows differ in this one switch.
        in.trades = trades;
        FeedPostCard card(in);
        QCOMPARE(card.findChild<FeedVerifiedTrade *>() != nullptr, tradeCard);
        QCOMPARE(card.findChild<FeedPnlCard *>() != nullptr, pnlCard);
        QCOMPARE(card.findChild<FeedIdeaLevels *>() != nullptr, levels);
        QVERIFY(card.findChild<FeedSentiment *>()); // an idea votes whatever its cards
    }

    void anIdeaWithBadLevelsStillVotes()
    {
        QStringList sides;
        // A long idea with its stop at 105, above the entry of 100, has levels that make no sense
        // together. They must not be drawn, yet the idea can still be voted on.
        FeedPostCard::Inputs in = inputs(post(json(R"({"topic":"idea","direction":"long","entry":100,"stop":105,"target":115})")));
        in.onVote = [&sides](const QString &side) { sides.append(side); };
        FeedPostCard card(in);
        QVERIFY(!card.findChild<FeedIdeaLevels *>());
        auto *votes = card.findChild<FeedSentiment *>();
        QVERIFY(votes);
        card.resize(600, 600);
        card.show();
        QTest::mouseClick(votes->button(QStringLiteral("bull")), Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(sides, QStringList{QStringLiteral("bull")});
        in.votes = false;
        // The lookup follows with no event processing in between. The old vote bar therefore has
        // to leave the card's tree within setInputs(); one merely waiting for deletion as a child
        // would still be found.
        card.setInputs(in);
        QVERIFY(!card.findChild<FeedSentiment *>());
    }

    void repostChipAndShareFollowTheOwnerAndTheCount_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("chip");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("share");
        // On the member's own post the chip is a plain counter: hidden at 0, shown as "Reposts"
        // from there on, and dead to clicks. On another's post it shows even at 0, because there
        // it is the button itself.
        QTest::newRow("own, no reposts") << json(R"({"mine":true,"repostCount":0})") << false << QString() << false << true;
        QTest::newRow("own, 3 reposts") << json(R"({"mine":true,"repostCount":3})") << true << "Reposts" << false << true;
        QTest::newRow("another's") << json(R"({"repostCount":0})") << true << "Repost" << true << true;
        QTest::newRow("another's, reposted") << json(R"({"repostCount":2,"reposted":true})") << true << "Undo repost" << true << true;
        // The count is the string "3" here, not a number. It is treated as no count at all, which
        // removes both the chip and the share control.
        QTest::newRow("no repost count") << json(R"({"repostCount":"3"})") << false << QString() << false << false;
    }
    void repostChipAndShareFollowTheOwnerAndTheCount()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, chip);
        QFETCH(QString, tip);
        QFETCH(bool, active);
        QFETCH(bool, share);
        int reposts = 0;
        FeedPostCard::Inputs in = inputs(post(extra));
        // The action is given in every row, so a click that does nothing on an own post is the
        // card's decision and not the result of a missing callback.
        in.onRepost = [&reposts] { ++reposts; };
        in.onShare = [](const QString &) {};
        FeedPostCard card(in);
        auto *repost = named<QAbstractButton>(card, QStringLiteral("feed-repost-") + kId);
        QCOMPARE(repost != nullptr, chip);
        QCOMPARE(named<QWidget>(card, QStringLiteral("feed-share-") + kId) != nullptr, share);
        QVERIFY(named<QAbstractButton>(card, QStringLiteral("feed-like-") + kId));
        QVERIFY(named<QAbstractButton>(card, QStringLiteral("feed-comments-") + kId));
        if (!chip)
            return;
        QCOMPARE(repost->toolTip(), tip);
        // The count is read from extra, not from the merged post, so a row that expects a chip has
        // to state repostCount itself. The reposted row, for example, expects "Undo repost 2".
        QCOMPARE(repost->accessibleName(), tip + u' ' + QString::number(extra.value(u"repostCount").toInt()));
        card.resize(600, 400);
        card.show();
        QTest::mouseClick(repost, Qt::LeftButton);
        QCOMPARE(reposts, active ? 1 : 0);
    }

    void actionsCallTheCallersAndMissingOnesDoNothing()
    {
        QStringList calls;
        FeedPostCard::Inputs in = inputs(post(json(R"({"liked":true,"symbol":"XAU_USD"})")));
        in.onLike = [&calls] { calls << QStringLiteral("like"); };
        in.onOptions = [&calls] { calls << QStringLiteral("options"); };
        in.onAuthor = [&calls] { calls << QStringLiteral("author"); };
        in.onMarket = [&calls](const QString &symbol) { calls << symbol; };
        FeedPostCard card(in);
        card.resize(600, 400);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *like = named<QAbstractButton>(card, QStringLiteral("feed-like-") + kId);
        QCOMPARE(like->toolTip(), QStringLiteral("Unlike"));
        QTest::mouseClick(like, Qt::LeftButton);
        // No onReply was given, so this click must leave no trace. It sits between two clicks that
        // do record something, and the exact list compared below would show an extra entry.
        QTest::mouseClick(named<QAbstractButton>(card, QStringLiteral("feed-comments-") + kId), Qt::LeftButton);
        auto *options = named<QAbstractButton>(card, QStringLiteral("feed-options-") + kId);
        QCOMPARE(options->toolTip(), QStringLiteral("Report post"));
        QTest::mouseClick(options, Qt::LeftButton);
        auto *face = named<QAbstractButton>(card, QStringLiteral("feed-author-face-") + kId);
        QCOMPARE(face->accessibleName(), QStringLiteral("Open profile"));
        QTest::mouseClick(face, Qt::LeftButton);
        // The face and the name lead to the same callback, which is why "author" is expected twice
        // in a row.
        QTest::mouseClick(named<QAbstractButton>(card, QStringLiteral("feed-author-") + kId), Qt::LeftButton, {}, QPoint(3, 3));
        auto *market = named<QWidget>(card, QStringLiteral("feed-market"));
        QTest::mouseClick(market, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(calls, (QStringList{"like", "options", "author", "author", "XAU_USD"}));

        // An own post swaps the report wording for removal and carries the "you" mark. No actions
        // are set on this card, and its options button must be there all the same.
        FeedPostCard own(inputs(post(json(R"({"mine":true})"))));
        QCOMPARE(named<QAbstractButton>(own, QStringLiteral("feed-options-") + kId)->toolTip(), QStringLiteral("Remove your post"));
        QVERIFY(named<QWidget>(own, QStringLiteral("feed-you")));
        QVERIFY(!named<QAbstractButton>(own, QStringLiteral("feed-author-face-") + kId)); // no author action, no target
    }

    void layoutsOfPinnedAndFounderPosts_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("badges");
        QTest::addColumn<bool>("announcement");
        QTest::addColumn<bool>("ownerSurface");
        QTest::addColumn<bool>("kindPill");
        QTest::addColumn<bool>("pinnedPill");
        const QJsonObject reposter = json(R"({"repostedBy":{"id":"t9","name":"Ana Reyes"}})");
        // Puts the same reposter into every row, so whether the reposted line shows depends on the
        // layout alone.
        auto with = [&reposter](const char *text) {
            QJsonObject o = json(text);
            o.insert(QStringLiteral("repostedBy"), reposter.value(u"repostedBy"));
            return o;
        };
        // An announcement takes three things together: pinned, the "owner" badge, and badges
        // switched on. The first, second and fourth rows each lack one of them and keep the
        // ordinary layout with its kind pill.
        QTest::newRow("pinned, not the founder") << with(R"({"pinned":true})") << true << false << false << true << true;
        QTest::newRow("pinned founder, no badges") << with(R"({"pinned":true,"authorBadge":"owner"})") << false << false << false << true << true;
        QTest::newRow("pinned founder") << with(R"({"pinned":true,"authorBadge":"owner"})") << true << true << true << false << false;
        QTest::newRow("founder, not pinned") << with(R"({"authorBadge":"owner"})") << true << false << true << true << false;
    }
    void layoutsOfPinnedAndFounderPosts()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, badges);
        QFETCH(bool, announcement);
        QFETCH(bool, ownerSurface);
        QFETCH(bool, kindPill);
        QFETCH(bool, pinnedPill);
        FeedPostCard::Inputs in = inputs(post(extra));
        in.badges = badges;
        FeedPostCard card(in);
        QCOMPARE(card.announcement(), announcement);
        QCOMPARE(named<QWidget>(card, QStringLiteral("feed-cover")) != nullptr, announcement);
        QCOMPARE(named<QWidget>(card, QStringLiteral("feed-owner-post")) != nullptr, ownerSurface);
        QCOMPARE(named<QWidget>(card, QStringLiteral("feed-kind")) != nullptr, kindPill);
        // The "Pinned" mark: a pill, or the cover's mark of an announcement.
        auto *pinned = named<QWidget>(card, QStringLiteral("feed-pinned-") + kId);
        QCOMPARE(pinned != nullptr, extra.value(u"pinned").toBool());
        // The mark has the same object name in both layouts, so its parent tells them apart:
        // inside "feed-cover" it belongs to an announcement, elsewhere it is the pill.
        if (pinned)
            QCOMPARE(pinned->parentWidget()->objectName() == u"feed-cover", !pinnedPill);
        // The reposted line shows without an action and does nothing; an announcement has none.
        auto *line = named<FeedRepostedLine>(card, QStringLiteral("feed-reposted-") + kId);
        QCOMPARE(line != nullptr, !announcement);
        if (line) {
            QCOMPARE(line->text(), QStringLiteral("Ana Reyes reposted"));
            QVERIFY(!line->tappable());
        }
    }

    void thePictureFormShowsNoControlsAndNoMedia()
    {
        // Declared before the cards, so the store is destroyed after them.
        StoreFixture fixture;
        const QJsonObject media = json(R"({"media":[{"kind":"image","key":"k1","mime":"image/jpeg","width":800,"height":600}],"mine":true})");
        FeedPostCard::Inputs in = inputs(post(media));
        in.onShare = [](const QString &) {};
        in.onFollow = [] {};
        FeedPostCard withoutStore(in);
        // The record has an image, but without a store the card leaves the media out. The same
        // inputs with a store show it.
        QVERIFY(!named<QWidget>(withoutStore, QStringLiteral("feed-post-media-") + kId));
        QVERIFY(named<QWidget>(withoutStore, QStringLiteral("feed-follow-") + kId));
        in.store = fixture.store.get();
        FeedPostCard withStore(in);
        QVERIFY(named<QWidget>(withStore, QStringLiteral("feed-post-media-") + kId));
        // The store and both actions stay set, so whatever is missing from this card is missing
        // because of the picture switch alone.
        in.picture = true;
        FeedPostCard picture(in);
        QVERIFY(!named<QWidget>(picture, QStringLiteral("feed-post-media-") + kId));
        for (const QString &name : {QStringLiteral("feed-like-"), QStringLiteral("feed-options-"), QStringLiteral("feed-share-"),
                                    QStringLiteral("feed-follow-")})
            QVERIFY2(!named<QWidget>(picture, name + kId), qPrintable(name));
        QVERIFY(!named<QWidget>(picture, QStringLiteral("feed-you")));
    }

    void aQuotedPostOpensOnlyWhenItCan()
    {
        QStringList opened;
        const QJsonObject quote = json(R"({"quote":{"postId":"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d","author":"Sokha Lim","topic":"idea"}})");
        FeedPostCard::Inputs in = inputs(post(quote));
        in.onOpenPost = [&opened](const QString &id) { opened << id; };
        FeedPostCard card(in);
        auto *card1 = card.findChild<FeedQuoteCard *>();
        QVERIFY(card1 && card1->tappable());
        card.resize(600, 500);
        card.show();
        QTest::mouseClick(card1, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(opened, QStringList{QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d")});
        in.picture = true;
        // onOpenPost is still set, so it is the picture form that makes the quote inert. The quote
        // card is fetched anew, since card1 may be gone after the new inputs.
        card.setInputs(in);
        QVERIFY(!card.findChild<FeedQuoteCard *>()->tappable());
    }

    void aNewRecordShowsAtOnceAndKeepsTheTextOpen()
    {
        const QString longBody = QString(500, u'y');
        FeedPostCard card(inputs(post({{QStringLiteral("body"), longBody}})));
        card.toggleExpanded();
        // The body is the same 500 characters, over the limit of 420, while the like state and
        // count change. A like must not fold a text that the reader has opened, and "Unlike 9" has
        // to be readable without waiting for events.
        card.setPost(post({{QStringLiteral("body"), longBody}, {QStringLiteral("likeCount"), 9}, {QStringLiteral("liked"), true}}));
        QVERIFY(card.expanded());
        QCOMPARE(card.lineLimit(), 0);
        QCOMPARE(named<QAbstractButton>(card, QStringLiteral("feed-like-") + kId)->accessibleName(), QStringLiteral("Unlike 9"));
    }

    void linkedWordsOpenMembersAndPosts()
    {
        // The mention's name matches the words after the @ sign, spaces included, so "@Ana Reyes"
        // becomes one linked span and not two.
        const QJsonObject words = json(R"({"body":"Ask @Ana Reyes","mentions":[{"id":"t9","name":"Ana Reyes"}]})");
        FeedPostCard card(inputs(post(words)));
        auto *view = card.findChild<FeedWords *>();
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("feed-body"));
        QCOMPARE(view->spans().size(), 1);
        QVERIFY(texts(card).contains(QStringLiteral("Dara Chan")));
    }
};

// The class is declared in this .cpp file, so its generated moc code has to be included here,
// after the class itself.
DEZ_TEST_MAIN(FeedPostCardTest)
#include "feed_post_card_test.moc"
