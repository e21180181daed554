/*
 * Drives a FeedStoryComposer through mouse clicks, key presses and direct calls, against a
 * scripted server and a picker that hands out prepared files, then reads back what the form shows
 * and what it posts. Each test builds its own Fixture, which signs in, adds the routes and sets
 * the picker before a composer is opened. Widgets are looked up by object name, so renaming one in
 * the composer breaks these tests. Picks and shares finish later on the event loop, so their
 * results are awaited with the QTRY macros, while flags that change at once are checked directly.
 */
#include "kelvaro_workspace/ui/feed/feed_story_composer.h"

#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/media/feed_media_pick.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/ui/feed/feed_full_page.h"
#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/feed_upload_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/story_routes.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kPath = QStringLiteral("/api/kelvaro-feed");

// Encodes a one-colour picture in memory, so the tests need no file on disk. The fill is needed
// because a new QImage holds uninitialised pixels.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Hands out the files a test puts in, or fails when told.
class GivenPicker : public FeedMediaPicker {
public:
    // Records the limit it was asked for before it may fail, so a test can check the request
    // either way. The throw happens inside a coroutine, so it reaches the caller at its co_await
    // and not at the call itself.
    QCoro::Task<QList<FeedPickedFile>> photos(int max) override
    {
        asked.append(max);
        if (fails)
            throw std::runtime_error("no dialog");
        co_return pictures;
    }
    QCoro::Task<std::optional<FeedPickedFile>> video() override { co_return std::nullopt; }

    QList<FeedPickedFile> pictures;
    QList<int> asked;
    bool fails = false;
};

// The scripted world around a composer. Members are destroyed in reverse order, so the book goes
// before the store it was built on. A composer made by open() uses both, so it must be declared
// after the Fixture in a test and thus be destroyed first.
struct Fixture {
    Fixture()
    {
        store.signIn();
        media.feedPass = QStringLiteral("story-pass");
        FeedUploadRoutes uploading;
        uploading.media = &media;
        uploading.partBytes = 100000;
        uploads = &addFeedUploadRoutes(store.server, uploading);
        StoryRoutes scripted;
        scripted.memberId = QStringLiteral("m1");
        scripted.memberName = QStringLiteral("Member One");
        scripted.media = &media;
        stories = &addStoryRoutes(store.server, scripted);
        book = std::make_unique<FeedStoryBook>(store.store.get());
        setFeedMediaPicker(&picker);
        // The picture is 300 by 500, a ratio of 0.6 against 0.75 for a 3:4 tile, which is the case
        // where the preview crops the photo to cover.
        picker.pictures = {FeedPickedFile{QStringLiteral("/pictures/desk.png"), QStringLiteral("desk.png"), std::nullopt,
                                          png(300, 500)}};
    }
    // The picker is set globally by address, so it has to be unset before the member it points to
    // is destroyed.
    ~Fixture() { setFeedMediaPicker(nullptr); }

    // The composer has no parent, so the returned pointer owns it. It is shown because isVisible()
    // is false for children of a hidden window, and several tests rely on that call to tell shown
    // parts from hidden ones.
    std::unique_ptr<FeedStoryComposer> open(QStringList markets = {})
    {
        auto composer = std::make_unique<FeedStoryComposer>(store.store.get(), book.get(), std::move(markets));
        composer->resize(600, 900);
        composer->show();
        return composer;
    }
    // Reads the server's request log and not its stored stories, so a share that was answered with
    // an error counts too. Requests to the same path with another action are left out.
    QList<QJsonObject> published() const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &request : store.server.requests(kPath))
            if (request.method == u"POST" && request.json().value(u"action").toString() == u"story")
                bodies.append(request.json());
        return bodies;
    }

    StoreFixture store;
    MediaRoutes media;
    FeedUploadRoutes *uploads = nullptr;
    StoryRoutes *stories = nullptr;
    std::unique_ptr<FeedStoryBook> book;
    GivenPicker picker;
};

// Searches the whole tree below the composer by object name and type, hidden widgets included. The
// result is null when nothing matches, so calling isVisible() on it also relies on the widget
// being there.
template <typename T = QWidget>
T *part(const QWidget &composer, const QString &key)
{
    return composer.findChild<T *>(key);
}

// QVERIFY2 returns from this helper and not from the test that called it: a missing button marks
// the test as failed, yet its next lines still run.
void click(const QWidget &composer, const QString &key)
{
    auto *button = part<QAbstractButton>(composer, key);
    QVERIFY2(button, qPrintable(key));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces the whole caption in one step, as a paste over everything would, so the length limit is
// tried without typing.
void write(const QWidget &composer, const QString &text)
{
    part<QPlainTextEdit>(composer, QStringLiteral("feed-story-words"))->setPlainText(text);
}

// Awaits the page's result and stores it through the pointer, which happens once the task ends.
// The target must therefore outlive the task; until then it keeps its old value.
QCoro::Task<> compose(QWidget *context, DezStore *store, FeedStoryBook *book, bool *result)
{
    const QStringList markets{QStringLiteral("XAUUSD")};
    auto opening = showFeedStoryComposer(context, store, book, markets);
    *result = co_await std::move(opening);
}

} // namespace

class FeedStoryComposerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The default kind is a photo, so the tile asks for one. The length line and the style buttons
    // exist from the start but stay hidden, since they belong to the video and the take.
    void opensOnAPhotoWithNothingToShare()
    {
        Fixture f;
        auto composer = f.open();
        QCOMPARE(composer->kind(), QStringLiteral("image"));
        QVERIFY(!composer->picked());
        QVERIFY(!composer->shareButton()->isEnabled());
        QCOMPARE(composer->shareButton()->text(), QStringLiteral("Share story"));
        QCOMPARE(composer->preview()->showing(), QStringLiteral("pick"));
        QCOMPARE(part<DezText>(*composer, QStringLiteral("feed-story-pick-title"))->text(), QStringLiteral("Choose a photo"));
        QVERIFY(!part(*composer, QStringLiteral("feed-story-pick-length"))->isVisible());
        QVERIFY(!part(*composer, QStringLiteral("feed-story-style-night"))->isVisible());
    }

    // The rows sit on both sides of the size step and separate two ways of reading the text.
    // Readiness and the shown text use the trimmed words, the size uses the untrimmed count: 58
    // letters and 2 spaces show as 58 letters but count as 60, which gives 13.5. Four spaces trim
    // to nothing, so the placeholder shows and sharing stays off.
    void aTakeIsPreviewedAtTheSizeOfItsLength_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("size");
        QTest::newRow("only spaces") << QStringLiteral("    ") << false << QStringLiteral("Your take shows here") << 17.0;
        QTest::newRow("59 characters") << QString(59, u'a') << true << QString(59, u'a') << 17.0;
        QTest::newRow("60 characters") << QString(60, u'a') << true << QString(60, u'a') << 13.5;
        QTest::newRow("trailing spaces count") << QString(58, u'a') + QStringLiteral("  ") << true << QString(58, u'a') << 13.5;
    }
    void aTakeIsPreviewedAtTheSizeOfItsLength()
    {
        QFETCH(QString, words);
        QFETCH(bool, ready);
        QFETCH(QString, shown);
        QFETCH(double, size);
        Fixture f;
        auto composer = f.open();
        click(*composer, QStringLiteral("feed-story-kind-text"));
        QCOMPARE(composer->preview()->showing(), QStringLiteral("take"));
        QVERIFY(part(*composer, QStringLiteral("feed-story-style-ember"))->isVisible());
        write(*composer, words);
        QCOMPARE(composer->shareButton()->isEnabled(), ready);
        QCOMPARE(composer->preview()->takeText(), shown);
        QCOMPARE(composer->preview()->shownTakeSize(), size);
    }

    // A second click on the chosen mood clears it, while a click on the other mood replaces it
    // without clearing first.
    void choicesToggleAndTheFieldsStopAtTheirLimits()
    {
        Fixture f;
        auto composer = f.open({QStringLiteral("XAUUSD"), QStringLiteral("EURUSD")});
        click(*composer, QStringLiteral("feed-story-mood-bull"));
        QCOMPARE(composer->mood(), QStringLiteral("bull"));
        click(*composer, QStringLiteral("feed-story-mood-bull"));
        QCOMPARE(composer->mood(), QString());
        click(*composer, QStringLiteral("feed-story-mood-bull"));
        click(*composer, QStringLiteral("feed-story-mood-bear"));
        QCOMPARE(composer->mood(), QStringLiteral("bear"));

        auto *symbol = part<QLineEdit>(*composer, QStringLiteral("feed-story-symbol"));
        symbol->setText(QStringLiteral("GBP"));
        // A market pill replaces what was typed in the symbol field and does not add to it: GBP
        // becomes EURUSD.
        QTest::mouseClick(part(*composer, QStringLiteral("feed-story-market-EURUSD")), Qt::LeftButton);
        QCOMPARE(symbol->text(), QStringLiteral("EURUSD"));
        // Six letters are already there and 30 more are typed, 36 in total, of which 20 are kept.
        QTest::keyClicks(symbol, QString(30, u'X'));
        QCOMPARE(symbol->text().size(), 20);

        // The limit also holds for text set in one go: 300 characters come back as 280, and the
        // counter reads the cut length.
        write(*composer, QString(300, u'w'));
        QCOMPARE(composer->words().size(), 280);
        QCOMPARE(part<DezText>(*composer, QStringLiteral("feed-story-words-count"))->text(), QStringLiteral("280/280"));
    }

    // The limit is in milliseconds and the label in whole seconds, rounded down: 45500 ms is 45.5
    // s and reads as 45, so the label does not promise more than is allowed. With no limit from
    // the server the label falls back to 60.
    void theVideoTileNamesTheStoryLengthLimit_data()
    {
        QTest::addColumn<QJsonValue>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no server limit") << QJsonValue() << QStringLiteral("Up to 60 seconds");
        QTest::newRow("45.5 seconds") << QJsonValue(45500) << QStringLiteral("Up to 45 seconds");
    }
    void theVideoTileNamesTheStoryLengthLimit()
    {
        QFETCH(QJsonValue, limit);
        QFETCH(QString, expected);
        Fixture f;
        QJsonObject media{{QStringLiteral("pass"), QStringLiteral("p1")}};
        // The key is left out altogether for the null row, so that row stands for a server that
        // names no limit and not for one that sends null.
        if (!limit.isNull())
            media.insert(QStringLiteral("storyVideoMs"), limit);
        FeedMediaBook::of(f.store.store.get())->learn(QJsonObject{{QStringLiteral("media"), media}});
        auto composer = f.open();
        click(*composer, QStringLiteral("feed-story-kind-video"));
        QCOMPARE(part<DezText>(*composer, QStringLiteral("feed-story-pick-title"))->text(), QStringLiteral("Choose a video"));
        QCOMPARE(part<DezText>(*composer, QStringLiteral("feed-story-pick-length"))->text(), expected);
    }

    // Photo and video have separate slots, so a change of kind hides the photo without dropping
    // it, and sharing follows the slot of the current kind.
    void aPickedPhotoStaysInItsOwnSlotAcrossKinds()
    {
        Fixture f;
        auto composer = f.open();
        const QString opened = composer->storyId();
        QTest::mouseClick(composer->preview(), Qt::LeftButton);
        QTRY_VERIFY(composer->picked());
        QCOMPARE(f.picker.asked, QList<int>{1});
        // A new pick makes it another story, so the id changes here, unlike on a retry of the same
        // content.
        QVERIFY(composer->storyId() != opened);
        QCOMPARE(composer->preview()->showing(), QStringLiteral("picked"));
        QVERIFY(composer->preview()->covers()); // 300 by 500 is narrower than 3:4
        QVERIFY(part(*composer, QStringLiteral("feed-story-repick"))->isVisible());
        QVERIFY(composer->shareButton()->isEnabled());

        click(*composer, QStringLiteral("feed-story-kind-video"));
        QCOMPARE(composer->preview()->showing(), QStringLiteral("pick"));
        QVERIFY(!composer->shareButton()->isEnabled());
        click(*composer, QStringLiteral("feed-story-kind-image"));
        QCOMPARE(composer->preview()->showing(), QStringLiteral("picked"));
        QVERIFY(composer->shareButton()->isEnabled());

        // A picker that fails keeps the photo and says so; a change of kind clears the notice.
        f.picker.fails = true;
        click(*composer, QStringLiteral("feed-story-repick"));
        // The member sees a fixed sentence; the text of the exception, "no dialog", is not shown.
        QTRY_COMPARE(composer->notice(), QStringLiteral("That could not be opened. Try again."));
        QVERIFY(composer->picked());
        QVERIFY(part(*composer, QStringLiteral("feed-story-notice"))->isVisible());
        click(*composer, QStringLiteral("feed-story-kind-text"));
        QCOMPARE(composer->notice(), QString());
    }

    void aTakeSendsItsStyleAndAPhotoDoesNot()
    {
        Fixture f;
        auto composer = f.open();
        click(*composer, QStringLiteral("feed-story-kind-text"));
        click(*composer, QStringLiteral("feed-story-style-gold"));
        click(*composer, QStringLiteral("feed-story-mood-bull"));
        write(*composer, QStringLiteral("  Gold holds 2,650  "));
        part<QLineEdit>(*composer, QStringLiteral("feed-story-symbol"))->setText(QStringLiteral(" xauusd "));
        const QString id = composer->storyId();
        composer->share();
        // The flag is set before share() returns, so it can be checked here without waiting.
        QVERIFY(composer->sharing());
        QVERIFY(!part(*composer, QStringLiteral("feed-story-progress"))->isVisible()); // a take has no upload to show
        QCOMPARE(composer->shareButton()->text(), QStringLiteral("Sharing\u2026"));
        QTRY_VERIFY(composer->shared());
        // value() gives an empty object when the list is too short, so a lost request shows up as
        // a failed comparison and not as a crash. The body holds the cleaned fields: the text is
        // trimmed, and the symbol is trimmed and put in capitals.
        const QJsonObject take = f.published().value(0);
        QCOMPARE(take.value(u"id").toString(), id);
        QCOMPARE(take.value(u"style").toString(), QStringLiteral("gold"));
        QCOMPARE(take.value(u"text").toString(), QStringLiteral("Gold holds 2,650"));
        QCOMPARE(take.value(u"symbol").toString(), QStringLiteral("XAUUSD"));
        QCOMPARE(take.value(u"mood").toString(), QStringLiteral("bull"));

        auto photo = f.open();
        // The gold style is chosen on the take first and the kind switched after, so the composer
        // holds a chosen style that the photo's request has to leave out.
        click(*photo, QStringLiteral("feed-story-kind-text"));
        click(*photo, QStringLiteral("feed-story-style-gold"));
        click(*photo, QStringLiteral("feed-story-kind-image"));
        photo->pick();
        QTRY_VERIFY(photo->picked());
        photo->share();
        QTRY_VERIFY(photo->shared());
        QVERIFY(!f.published().value(1).contains(u"style"));
        // This check also proves that the second request exists, because an empty object would
        // have no style either.
        QVERIFY(!f.published().value(1).value(u"media").toString().isEmpty());
    }

    void aFailedShareKeepsTheFormAndRetriesTheSameStoryWithoutUploadingAgain()
    {
        Fixture f;
        auto composer = f.open();
        composer->pick();
        QTRY_VERIFY(composer->picked());
        write(*composer, QStringLiteral("Desk at the open"));
        // The id is read after the pick, since picking replaces it, and before the first share,
        // since the retry must repeat it.
        const QString id = composer->storyId();
        // The scripted error answers one POST; the next one falls through to the story route and
        // succeeds.
        f.store.server.routeOnce(QStringLiteral("POST"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Try again soon.")}}, 503));
        composer->share();
        QTRY_COMPARE(composer->notice(), QStringLiteral("Try again soon."));
        QVERIFY(!composer->sharing());
        QVERIFY(composer->shareButton()->isEnabled());
        QCOMPARE(composer->words(), QStringLiteral("Desk at the open"));
        QCOMPARE(f.uploads->stored.size(), 1);

        composer->share();
        QTRY_VERIFY(composer->shared());
        // Still one stored upload after two shares: the second reuses the first one's media, which
        // is why both bodies name the same value. The two published bodies are the refused one and
        // the accepted one.
        QCOMPARE(f.uploads->stored.size(), 1);
        QCOMPARE(f.published().size(), 2);
        QCOMPARE(f.published().at(1).value(u"id").toString(), id);
        QCOMPARE(f.published().at(1).value(u"media"), f.published().at(0).value(u"media"));
    }

    // The form belongs to the member who first tried to share it. After the sign-in as m2, share()
    // returns without starting, so sharing() is false at once and the log keeps its single request
    // from before.
    void aShareAfterTheMemberChangedDoesNothing()
    {
        Fixture f;
        auto composer = f.open();
        click(*composer, QStringLiteral("feed-story-kind-text"));
        write(*composer, QStringLiteral("A take"));
        f.store.server.routeOnce(QStringLiteral("POST"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Try again soon.")}}, 503));
        composer->share();
        QTRY_COMPARE(composer->notice(), QStringLiteral("Try again soon."));
        f.store.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}});
        composer->share();
        QVERIFY(!composer->sharing());
        QCOMPARE(f.published().size(), 1);
    }

    // Follows the whole path from opening the page to its result. The held answer keeps the share
    // running for as long as the test needs, so the refusals do not depend on timing.
    void theFullPageCannotBeLeftWhileSharingAndClosesWithTheStoryShared()
    {
        Fixture f;
        DezPageStack stack;
        auto *root = new QWidget;
        stack.setRoot(root);
        stack.resize(900, 900);
        stack.show();
        RunningTask opening(compose(root, f.store.store.get(), f.book.get(), &m_result));
        // The page is already on the stack here, because the coroutine runs up to its first wait
        // as soon as it is called.
        auto *page = qobject_cast<FeedFullPage *>(stack.topPage());
        QVERIFY(page);
        auto *composer = page->findChild<FeedStoryComposer *>(QStringLiteral("feed-story-composer"));
        QVERIFY(composer);
        QCOMPARE(page->findChild<DezText *>(QStringLiteral("feed-full-title"))->text(), QStringLiteral("New story"));
        click(*composer, QStringLiteral("feed-story-kind-text"));
        write(*composer, QStringLiteral("Gold holds"));
        // The answer waits, so the share is still running when Escape and Close are tried.
        f.store.server.routeOnce(QStringLiteral("POST"), kPath, DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}).held());
        QTest::mouseClick(composer->shareButton(), Qt::LeftButton);
        // A held request means the share has reached the server and is waiting, which is the state
        // the next checks need.
        QTRY_COMPARE(f.store.server.heldCount(), 1);
        QVERIFY(page->busy());
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(!page->leave());
        // Depth 2 is the root and the composer's page. After the release the page closes itself
        // and 1 is left.
        QCOMPARE(stack.depth(), 2);
        f.store.server.releaseAll();
        QVERIFY(opening.finish());
        QVERIFY(m_result);
        QCOMPARE(stack.depth(), 1);
    }

private:
    // Written through a pointer by compose(). It is a member and not a local because a failed
    // check leaves the test early, and the pointer must stay valid until the task is gone.
    bool m_result = false;
};

// The test class is declared in a source file, so its moc output has to be included below the
// class for the slots to be found.
DEZ_TEST_MAIN(FeedStoryComposerTest)
#include "feed_story_composer_test.moc"
