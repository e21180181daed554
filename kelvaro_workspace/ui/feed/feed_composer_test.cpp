/*
 * Drives the feed composer as a member would, by typing, clicking and publishing against a test
 * server, and checks what was sent and what the page handed back. A fixture signs in, registers
 * routes for feed, uploads and composing, and opens the composer on a page stack. The composer's
 * coroutine runs detached and leaves its outcome in a shared slot that the tests poll. Much of the
 * work finishes on later turns of the event loop, so checks on it wait with QTRY macros, while
 * checks placed straight after a call pin what must happen before that call returns.
 */
#include "kelvaro_workspace/ui/feed/feed_composer.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/core/feed/media/feed_media_pick.h"
#include "kelvaro_workspace/ui/feed/feed_full_page.h"
#include "kelvaro_workspace/ui/feed/feed_mentions.h"
#include "kelvaro_workspace/ui/feed/feed_pickers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include "testing/routes/feed_compose_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/feed_upload_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Same value as FeedComposer::kPath in the header. posts() filters the request log by it, so if
// the composer's path changes without this one, the post counts here drop to zero.
const QString kPath = QStringLiteral("/api/kelvaro-feed");

// Encodes a small solid picture in memory, so a picked file carries real PNG bytes and no test
// depends on a file on disk.
QByteArray png()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Stands in for the system file dialog and answers at once with generated files. The paths it
// gives are made up; the content travels in the bytes beside them.
class GivenPictures : public FeedMediaPicker {
public:
    QCoro::Task<QList<FeedPickedFile>> photos(int max) override
    {
        QList<FeedPickedFile> files;
        // Stops at the smaller of count and max. With count 6 and a max of 4 it returns 0.png to
        // 3.png.
        for (int i = 0; i < count && i < max; ++i)
            files.append(FeedPickedFile{QStringLiteral("/p/%1.png").arg(i), QStringLiteral("%1.png").arg(i), std::nullopt, png()});
        co_return files;
    }
    // Answers as if nothing was picked, so a video cannot be attached through this picker.
    QCoro::Task<std::optional<FeedPickedFile>> video() override { co_return std::nullopt; }
    int count = 1;
};

// Awaits the composer and stores its outcome in two layers: an empty outer optional means still
// open, and an empty inner one means closed without a post. Both parameters are taken by value so
// that they live in the coroutine frame; the slot therefore survives even if the fixture goes
// first.
QCoro::Task<> keep(QCoro::Task<std::optional<QJsonObject>> task, std::shared_ptr<std::optional<std::optional<QJsonObject>>> into)
{
    // Fills the outer optional even when the task yields none, which is how a test can tell a
    // closed page from one still waiting.
    into->emplace(co_await std::move(task));
}

// Member order matters here. The route members are initialised from store.server, so the store
// must be declared before them, and destruction runs the other way round: the window and its pages
// go before the picker, the routes and the store they use.
struct Fixture {
    Fixture()
    {
        store.signIn(QStringLiteral("acc-1"));
        // Two accounts, so that a test can switch from acc-1 to acc-2 while a composer is open.
        // The second carries nothing but its id.
        store.store->updateResource(
            QStringLiteral("account-slots"),
            QJsonObject{{QStringLiteral("accounts"),
                         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")}, {QStringLiteral("broker"), QStringLiteral("Exness")},
                                                {QStringLiteral("login"), QStringLiteral("81235678")}},
                                    QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-2")}}}}});
        // Hands out the address of a member, so the registration must not outlive this fixture;
        // the destructor withdraws it.
        setFeedMediaPicker(&picker);
        window.resize(1100, 900);
        stack = new DezPageStack(&window);
        stack->resize(window.size());
        // The empty root counts as one page, so a stack depth of 1 means that the composer's page
        // is gone.
        stack->setRoot(new QWidget);
        window.show();
    }
    // The destructor body runs before the members are destroyed, so the registered pointer is
    // cleared while the picker still exists.
    ~Fixture() { setFeedMediaPicker(nullptr); }

    // Leaves the feature switches at their default of false and the kind at "idea". Each test
    // turns on just what it needs, so a control that appears can be traced to one switch.
    FeedComposer::Inputs inputs() const
    {
        FeedComposer::Inputs in;
        in.store = store.store.get();
        in.owner = store.store->owner();
        in.author = QStringLiteral("Mara Sok");
        return in;
    }
    // Looks for the page straight after starting the task, so openFeedComposer has to push it
    // before it first suspends. Returns null if there is no page on top or it holds no composer.
    // The outcome goes to the fixture's single slot, so open one composer per fixture.
    FeedComposer *open(FeedComposer::Inputs in)
    {
        startDetached(keep(openFeedComposer(stack, std::move(in)), result));
        QWidget *page = stack->topPage();
        return page ? page->findChild<FeedComposer *>() : nullptr;
    }
    // Reads the request log, not the stored posts, so a publish that the server refused counts
    // too. The action is checked because other requests may share the path.
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> sent;
        for (const LoggedRequest &request : store.server.requests(kPath)) {
            if (request.method == u"POST" && request.json().value(u"action").toString() == u"post")
                sent.append(request.json());
        }
        return sent;
    }
    int uploadsBegun() const
    {
        int begun = 0;
        // Adds 1 for a "begin" request and 0 for anything else on the media path, so the further
        // requests of one upload do not raise the count.
        for (const LoggedRequest &request : store.server.requests(QStringLiteral("/api/kelvaro-feed/media")))
            begun += request.method == u"POST" && request.json().value(u"action").toString() == u"begin";
        return begun;
    }
    // A rebuilt row hides its old buttons and deletes them later; a new one is not shown until the
    // next turn of the loop, so the live one is the one nobody hid.
    template <typename T = QPushButton>
    static T *button(QWidget *in, const char *name)
    {
        // Being hidden is not enough to rule a button out, since a new child that was not shown
        // yet also reports hidden. An old button is hidden with the explicit flag set and is
        // skipped; a new one is hidden without the flag and is returned.
        for (T *b : in->findChildren<T *>(QLatin1String(name)))
            if (!(b->isHidden() && b->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                return b;
        return nullptr;
    }

    StoreFixture store;
    // The lambda is called on the spot to fill the routes. m1 is the member who writes, and t2 is
    // the one the mention test finds by typing "@an".
    FeedRoutes &feed = addFeedRoutes(store.server, [] {
        FeedRoutes r;
        r.memberId = QStringLiteral("m1");
        r.memberName = QStringLiteral("Mara Sok");
        r.members.insert(QStringLiteral("t2"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Ann Lee")}});
        return r;
    }());
    FeedUploadRoutes &uploads = addFeedUploadRoutes(store.server, FeedUploadRoutes{});
    // Runs at once and reads feed and uploads through this, so it must stay below both; placed
    // above them it would use references that are not bound yet.
    FeedComposeRoutes &compose = addFeedComposeRoutes(store.server, [this] {
        FeedComposeRoutes r;
        r.feed = &feed;
        r.uploads = &uploads;
        r.accounts.insert(QStringLiteral("acc-1"), QJsonObject{{QStringLiteral("broker"), QStringLiteral("Exness")}});
        r.accounts.insert(QStringLiteral("acc-2"), QJsonObject{});
        // One closed trade, on acc-1. Its ticket 501 is what the test looks for in the row name
        // "feed-choice-501".
        r.closedTrades.insert(QStringLiteral("acc-1"),
                              {QJsonObject{{QStringLiteral("ticket"), 501}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                           {QStringLiteral("side"), QStringLiteral("buy")}, {QStringLiteral("open"), 2300},
                                           {QStringLiteral("close"), 2310}, {QStringLiteral("net"), 100},
                                           {QStringLiteral("currency"), QStringLiteral("USD")},
                                           {QStringLiteral("result"), QStringLiteral("win")}}});
        // Holds a net of 88 for the day, which the P&L test expects to be missing from the
        // published post once the amount is switched off.
        r.pnl.insert(QStringLiteral("acc-1"),
                     {{QStringLiteral("day"), QJsonObject{{QStringLiteral("net"), 88.0}, {QStringLiteral("result"), QStringLiteral("profit")},
                                                          {QStringLiteral("trades"), 3}, {QStringLiteral("currency"), QStringLiteral("USD")}}}});
        return r;
    }());
    GivenPictures picker;
    QWidget window;
    DezPageStack *stack;
    // Shared with keep(), which holds its own reference, so a late outcome still has somewhere to
    // land.
    std::shared_ptr<std::optional<std::optional<QJsonObject>>> result = std::make_shared<std::optional<std::optional<QJsonObject>>>();
};

} // namespace

// A friend of FeedComposer. Each slot builds its own Fixture, so requests, posts and picked files
// do not carry over between tests.
class FeedComposerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPhotoPostWithoutTextIsPublishedOnceThoughTriedTwice()
    {
        Fixture x;
        FeedComposer::Inputs in = x.inputs();
        in.mediaOn = true;
        FeedComposer *composer = x.open(in);
        QVERIFY(composer);
        QVERIFY(!composer->publishButton()->isEnabled());
        composer->bodyField()->setPlainText(QStringLiteral("   "));
        QVERIFY(!composer->publishButton()->isEnabled()); // spaces say nothing

        QTest::mouseClick(Fixture::button(composer, "feed-attach-photo"), Qt::LeftButton);
        QTRY_COMPARE(composer->attachments().size(), 1);
        // The attachment is listed before its preparation ends, so a size of 1 does not yet mean
        // that the post can be published.
        QTRY_VERIFY(!composer->preparing());
        // With a photo attached the text is no longer required, although the body still holds
        // nothing but spaces.
        QCOMPARE(composer->findChild<DezText *>(QStringLiteral("feed-composer-body-label"))->text(), QStringLiteral("Post (optional)"));
        QVERIFY(composer->publishButton()->isEnabled());
        QCOMPARE(Fixture::button(composer, "feed-attach-photo")->text(), QStringLiteral("Photo 1/4"));
        // One photo is enough to shut out a video; the two kinds are not mixed in one post.
        QVERIFY(!Fixture::button(composer, "feed-attach-video")->isEnabled());

        // The first publish fails after the upload; the second sends the same id without uploading again.
        x.store.server.routeOnce(QStringLiteral("POST"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("The feed is resting.")}}, 503));
        composer->publish();
        // Checked without waiting: publish() must mark itself as running before it returns, or a
        // quick second click could start another.
        QVERIFY(composer->publishing());
        QCOMPARE(composer->publishButton()->text(), QStringLiteral("Publishing…"));
        QTRY_VERIFY(!composer->publishing());
        QVERIFY(!composer->notice().isEmpty());
        // The refused request is in the log, so the count is 1 although nothing was published.
        QCOMPARE(x.posts().size(), 1);
        const QString id = x.posts().constFirst().value(u"id").toString();
        QCOMPARE(id.size(), 36);
        QCOMPARE(x.uploadsBegun(), 1);

        // Text and photo are unchanged since the failure, so this counts as the same post. A new
        // id here could leave the member with two posts if the first had in fact been stored.
        composer->publish();
        QTRY_VERIFY(x.result->has_value());
        QCOMPARE(x.posts().size(), 2);
        const QJsonObject again = x.posts().constLast();
        QCOMPARE(again.value(u"id").toString(), id);
        // The body goes out as typed, with its three spaces; they are ignored when deciding
        // whether there is text, not removed.
        QCOMPARE(again.value(u"body").toString(), QStringLiteral("   "));
        QCOMPARE(again.value(u"media").toArray().size(), 1);
        // Still 1, so the retry reused the finished upload.
        QCOMPARE(x.uploadsBegun(), 1);
        QVERIFY(x.result->value().has_value());
        QCOMPARE(x.result->value()->value(u"id").toString(), id);
        QCOMPARE(x.result->value()->value(u"media").toArray().size(), 1);
        QCOMPARE(x.stack->depth(), 1);
    }

    void photoAndVideoButtonsFollowTheAttachments()
    {
        Fixture x;
        // Set before the click, because the picker reads count when it is asked for photos.
        x.picker.count = 6;
        FeedComposer::Inputs in = x.inputs();
        in.mediaOn = true;
        FeedComposer *composer = x.open(in);
        QTest::mouseClick(Fixture::button(composer, "feed-attach-photo"), Qt::LeftButton);
        QTRY_COMPARE(composer->attachments().size(), 4); // the limit, though six were chosen
        QTRY_VERIFY(!composer->preparing());
        QPushButton *photo = Fixture::button(composer, "feed-attach-photo");
        QCOMPARE(photo->text(), QStringLiteral("Photo 4/4"));
        QVERIFY(!photo->isEnabled());
        QVERIFY(!Fixture::button(composer, "feed-attach-video")->isEnabled());
        // Removing one tile makes room again.
        QAbstractButton *remove = Fixture::button<QAbstractButton>(composer, "feed-picked-remove-1");
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_COMPARE(composer->attachments().size(), 3);
        // Looks the button up again instead of using the earlier pointer, since a change of
        // attachments rebuilds the row and the old button is deleted later.
        QTRY_VERIFY(Fixture::button(composer, "feed-attach-photo")->isEnabled());
    }

    void startedLevelsMustMakeSenseBeforeAnythingIsSent()
    {
        Fixture x;
        FeedComposer::Inputs in = x.inputs();
        in.levelsOn = true;
        FeedComposer *composer = x.open(in);
        composer->bodyField()->setPlainText(QStringLiteral("Gold long"));
        QTest::mouseClick(Fixture::button(composer, "feed-direction-long"), Qt::LeftButton);
        // Entry 100, stop 110 and target 130 have the stop on the wrong side for a long idea, so
        // publish() must refuse them.
        composer->findChild<QLineEdit *>(QStringLiteral("feed-level-entry"))->setText(QStringLiteral("100"));
        composer->findChild<QLineEdit *>(QStringLiteral("feed-level-stop"))->setText(QStringLiteral("110"));
        composer->findChild<QLineEdit *>(QStringLiteral("feed-level-target"))->setText(QStringLiteral("130"));
        auto *ratio = composer->findChild<DezText *>(QStringLiteral("feed-levels-ratio"));
        // With levels that do not fit the direction, the hint stays in place of a ratio.
        QCOMPARE(ratio->text(), QStringLiteral("Give a direction and the three prices to show risk against reward."));
        composer->publish();
        // Read straight after publish(): the refusal comes from the local check, with no request
        // and no wait.
        QCOMPARE(composer->notice(), QStringLiteral("For a long idea the stop is below the entry and the target above it."));
        QVERIFY(!composer->publishing());
        composer->findChild<QLineEdit *>(QStringLiteral("feed-level-stop"))->setText(QStringLiteral("90"));
        // Risk is 100 - 90 = 10 and reward is 130 - 100 = 30, which gives 3.0. The text follows
        // the edit at once, without a publish.
        QCOMPARE(ratio->text(), QStringLiteral("Risk 1 : Reward 3.0"));
        // As a journal the levels box goes and nothing of it is sent.
        QTest::mouseClick(Fixture::button(composer, "feed-kind-journal"), Qt::LeftButton);
        QVERIFY(!composer->findChild<QWidget *>(QStringLiteral("feed-composer-levels"))->isVisible());
        composer->publish();
        QTRY_COMPARE(x.posts().size(), 1);
        QCOMPARE(x.posts().constFirst().value(u"topic").toString(), QStringLiteral("journal"));
        // The level fields were filled in before the switch, so this shows that the kind decides
        // what is sent, not what the hidden fields contain.
        QVERIFY(!x.posts().constFirst().contains(u"entry"));
    }

    void aTradeChosenForAnotherAccountIsDroppedAtPublish()
    {
        Fixture x;
        FeedComposer::Inputs in = x.inputs();
        in.kind = QStringLiteral("journal");
        in.tradesOn = true;
        in.pnlOn = true;
        FeedComposer *composer = x.open(in);
        composer->bodyField()->setPlainText(QStringLiteral("A clean exit"));
        QCOMPARE(Fixture::button(composer, "feed-attach-trade")->text(), QStringLiteral("Attach a closed trade"));
        QTest::mouseClick(Fixture::button(composer, "feed-attach-trade"), Qt::LeftButton);
        FeedTradePicker *picker = nullptr;
        // The assignment is repeated on each poll until the picker exists; the extra parentheses
        // keep it a single condition.
        QTRY_VERIFY((picker = x.window.findChild<FeedTradePicker *>()));
        // The rows arrive with the server's answer, after the picker itself has appeared, so the
        // row can be looked up only once this holds.
        QTRY_COMPARE(picker->rows().size(), 1);
        QWidget *row = picker->findChild<QWidget *>(QStringLiteral("feed-choice-501"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(composer->form().trade.has_value());
        // Choosing a trade also fills in the market, derived from the trade's symbol.
        QCOMPARE(composer->marketField()->text(), feedMarketOf(QStringLiteral("XAUUSD")));
        QTRY_VERIFY(composer->findChild<QWidget *>(QStringLiteral("feed-picked-trade")));
        // A journal carries either a trade or a P&L, so with a trade attached the other button
        // offers to replace it.
        QCOMPARE(Fixture::button(composer, "feed-share-pnl")->text(), QStringLiteral("Share my P&L instead"));

        // The form still holds a trade from acc-1 while the store now points at acc-2. publish()
        // has to notice the mismatch, drop the trade and send nothing, or a trade could go out
        // under the wrong account.
        x.store.store->setAccount(QStringLiteral("acc-2"));
        composer->publish();
        QCOMPARE(composer->notice(), QStringLiteral("You opened another trading account. Choose the trade again."));
        QVERIFY(!composer->form().trade);
        QVERIFY(x.posts().isEmpty());
    }

    void aSharedPnlGoesWithTheChosenPeriodAndAmount()
    {
        Fixture x;
        FeedComposer::Inputs in = x.inputs();
        in.kind = QStringLiteral("journal");
        in.pnlOn = true;
        in.start = QStringLiteral("pnl"); // opens the picker at once
        FeedComposer *composer = x.open(in);
        FeedPnlPicker *picker = nullptr;
        QTRY_VERIFY((picker = x.window.findChild<FeedPnlPicker *>()));
        // The preview comes from the server, so the test waits for it before attaching.
        QTRY_VERIFY(picker->preview().has_value());
        QVERIFY(picker->amountSwitch()->isChecked());
        picker->amountSwitch()->setChecked(false);
        QTest::mouseClick(picker->attachButton(), Qt::LeftButton);
        QTRY_VERIFY(composer->form().pnl.has_value());
        QVERIFY(!composer->form().pnl->showAmount);
        QCOMPARE(composer->findChild<DezText *>(QStringLiteral("feed-picked-pnl-note"))->text(),
                 QStringLiteral("The post will show this as verified by Kelvaro Dez, without the amount, as it stands when you publish."));
        composer->bodyField()->setPlainText(QStringLiteral("A good day"));
        composer->publish();
        QTRY_VERIFY(x.result->has_value());
        // Compares the whole object: the request names the account, the period and the choice
        // about the amount, and carries no figures of its own.
        QCOMPARE(x.posts().constFirst().value(u"pnl").toObject(),
                 (QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-1")}, {QStringLiteral("period"), QStringLiteral("day")},
                              {QStringLiteral("showAmount"), false}}));
        QVERIFY(!x.result->value()->value(u"pnl").toObject().contains(u"net"));
    }

    void aQuoteOffersOnlyTheWordsAndSendsTheQuotedId()
    {
        Fixture x;
        // Turns on media, trades and P&L for this member, so that their absence below is due to
        // the quote and not to features that were off.
        FeedSelf::of(x.store.store.get())
            ->learn(QJsonObject{{QStringLiteral("author"), QStringLiteral("Mara Sok")},
                                {QStringLiteral("features"), QJsonObject{{QStringLiteral("media"), true}, {QStringLiteral("trades"), true},
                                                                         {QStringLiteral("pnl"), true}}}});
        const QJsonObject quoted{{QStringLiteral("id"), QStringLiteral("q-1")}, {QStringLiteral("topic"), QStringLiteral("journal")},
                                 {QStringLiteral("author"), QStringLiteral("Ann Lee")}, {QStringLiteral("body"), QStringLiteral("Gold")}};
        x.feed.posts.append(quoted);
        // Goes round Fixture::open() because showFeedQuote takes no Inputs from its caller.
        startDetached(keep(showFeedQuote(x.stack, x.store.store.get(), quoted), x.result));
        QWidget *page = x.stack->topPage();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("feed-composer"));
        QCOMPARE(page->findChild<DezText *>(QStringLiteral("feed-full-title"))->text(), QStringLiteral("Quote post"));
        auto *composer = page->findChild<FeedComposer *>();
        // The kind comes from the quoted post; a plain composer would start as "idea".
        QCOMPARE(composer->form().kind, QStringLiteral("journal"));
        QVERIFY(!composer->findChild<QWidget *>(QStringLiteral("feed-composer-media")));
        // The verified box exists but stays hidden, unlike the media row, which is not built at
        // all for a quote.
        QVERIFY(!composer->findChild<QWidget *>(QStringLiteral("feed-composer-verified"))->isVisible());
        QVERIFY(composer->findChild<QWidget *>(QStringLiteral("feed-composer-quote")));
        QCOMPARE(composer->bodyField()->placeholderText(), QStringLiteral("What do you make of this post?"));
        composer->bodyField()->setPlainText(QStringLiteral("Agreed"));
        composer->publish();
        QTRY_VERIFY(x.result->has_value());
        QCOMPARE(x.posts().constFirst().value(u"quoteOf").toString(), QStringLiteral("q-1"));
        QCOMPARE(x.result->value()->value(u"quote").toObject().value(u"postId").toString(), QStringLiteral("q-1"));
    }

    void aMentionPickedInTheTextGoesWithThePost()
    {
        Fixture x;
        FeedComposer::Inputs in = x.inputs();
        in.mentionsOn = true;
        FeedComposer *composer = x.open(in);
        composer->bodyField()->setFocus();
        // Typed key by key, as the mention search follows the text and cursor while the member
        // writes.
        QTest::keyClicks(composer->bodyField(), QStringLiteral("Same level as @an"));
        QTRY_COMPARE(composer->mentioner()->results().size(), 1);
        QWidget *row = composer->findChild<QWidget *>(QStringLiteral("feed-mention-t2"));
        QTRY_VERIFY(row && row->isVisible());
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
        // The pick replaces the typed "@an" with the full name and a trailing space, so writing
        // can go on at once.
        QCOMPARE(composer->bodyField()->toPlainText(), QStringLiteral("Same level as @Ann Lee "));
        composer->publish();
        QTRY_VERIFY(x.result->has_value());
        // The request carries the member's id, not the name shown in the text.
        QCOMPARE(x.posts().constFirst().value(u"mentions").toArray(), QJsonArray{QStringLiteral("t2")});
    }

    void closingThePageMidUploadPostsNothing()
    {
        Fixture x;
        FeedComposer::Inputs in = x.inputs();
        in.mediaOn = true;
        FeedComposer *composer = x.open(in);
        QTest::mouseClick(Fixture::button(composer, "feed-attach-photo"), Qt::LeftButton);
        QTRY_COMPARE(composer->attachments().size(), 1);
        QTRY_VERIFY(!composer->preparing());
        // Holds back the answer to the upload's first request, so publishing stays stuck in the
        // middle until releaseAll().
        x.store.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/kelvaro-feed/media"),
                                 DoubleReply::json(QJsonObject{{QStringLiteral("upload"), QStringLiteral("up-x")},
                                                               {QStringLiteral("parts"), 1},
                                                               {QStringLiteral("partBytes"), 5242880}})
                                     .held());
        composer->publish();
        auto *page = qobject_cast<FeedFullPage *>(x.stack->topPage());
        QVERIFY(page->busy());
        QVERIFY(!page->leave()); // Close and Escape do nothing while publishing
        // Waits until the upload request has reached the server; popping the page earlier would
        // not test a close in mid-upload.
        QTRY_COMPARE(x.store.server.heldCount(), 1);
        // Bypasses leave(), which has just refused, and removes the page while runPublish is still
        // waiting.
        x.stack->pop(); // the page goes another way
        QTRY_VERIFY(x.result->has_value());
        x.store.server.releaseAll();
        QVERIFY(x.store.laterReadAnswered()); // the late answer has been read by then
        // Means something only after the late answer was read; checked earlier, the list would be
        // empty in any case.
        QVERIFY(x.posts().isEmpty());
    }
};

// The test class has Q_OBJECT inside a .cpp file, so the .moc include below must stay, or its
// meta-object code would be missing at link time.
DEZ_TEST_MAIN(FeedComposerTest)

#include "feed_composer_test.moc"
