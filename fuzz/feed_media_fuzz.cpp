// The media of a feed answer as a workspace store learns them: the media pass and limits with the
// GIF service settings ("media"), the member's own feed identity (the answer itself), the stories
// ("stories"), every post's photos and videos and every reply's voice note or GIF ("items", with
// their "media" and "replies"), one page of the GIF service ("gifPage", read as the search reads
// its answer, for both kinds) and a GIF picked from the device ("gifFile", its bytes as Latin-1). What was read keeps its promises: media of a known kind with
// a key, a story group never empty whose photos stay under the creators' folder, a reply's GIF
// and a picked GIF only on the service's media hosts, and a view address only on the server's
// media path carrying a pass.
#include "fuzz/fuzz_input.h"
#include "fuzz/offline_store.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/media/feed_reply_media.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "testing/run_task.h"

#include <QUrlQuery>

using namespace dez;

namespace {

QByteArray g_gifAnswer;

QCoro::Task<FeedGifAnswer> answerGifs(QUrl)
{
    co_return FeedGifAnswer{200, g_gifAnswer};
}

void checkMedia(const FeedMedia &media, const FeedMediaBook &book)
{
    fuzz::expect((media.kind == u"image" || media.kind == u"video") && !media.key.isEmpty(), "media without a kind or a key");
    fuzz::expect(FeedMedia::of(QJsonObject{{QStringLiteral("kind"), media.kind}, {QStringLiteral("key"), media.key}})
                     .has_value(),
                 "media that does not read again");
    (void)media.length();
    for (const bool thumb : {false, true}) {
        const std::optional<QUrl> address = book.uri(media, thumb);
        fuzz::expect(address.has_value() == !book.pass().isEmpty(), "a view address without a pass");
        if (!address)
            continue;
        const QUrlQuery query(*address);
        fuzz::expect(address->isValid() && address->path() == u"/api/kelvaro-feed/media" && query.hasQueryItem(QStringLiteral("t"))
                         && query.hasQueryItem(QStringLiteral("k")),
                     "a view address off the media path or without its pass");
    }
}

void checkGif(const std::optional<QString> &address, bool still)
{
    fuzz::expect(address && feedGifAddress(*address, still) == address, "a GIF address the service's rules refuse");
}

void checkPick(const FeedGifPick &pick)
{
    checkGif(pick.url, false);
    checkGif(pick.small, false);
    checkGif(pick.preview, true);
    fuzz::expect(pick.width >= 1 && pick.width <= 4000 && pick.height >= 1 && pick.height <= 4000, "a GIF of no size");
    const FeedReplyMedia media = pick.media();
    fuzz::expect(media.library() && !media.voice && media.url == pick.url, "a picked GIF that is not its reply's");
}

void checkReply(const FeedReplyMedia &media)
{
    if (media.voice) {
        fuzz::expect(!media.key.isEmpty() && media.durationMs > 0 && media.url.isEmpty(), "a voice note without its file");
        fuzz::expect(!media.length().isEmpty(), "a voice note without its length");
    } else if (media.library()) {
        checkGif(media.url, false);
        checkGif(media.preview, true);
        fuzz::expect(media.key.isEmpty(), "a service GIF with a stored key");
    } else {
        fuzz::expect(!media.key.isEmpty(), "a stored GIF without its key");
    }
    (void)media.stored();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    (void)fuzz::processStore();
    feedGifFetch() = answerGifs;
    FeedMediaBook::setNow([] { return fuzz::kSeedTimeMs; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    // A book and an identity of their own for every input, as for a store of a new member.
    FeedMediaBook *book = FeedMediaBook::of(fuzz::processStore());
    FeedSelf *self = FeedSelf::of(fuzz::processStore());
    book->learn(*input);
    self->learn(*input);
    fuzz::expect(book->pass().isEmpty() || book->mediaMap() == object(input->value(u"media")), "a pass without its map");
    // A limit is the server's figure as sent, zero or below included; the readers must only survive it.
    for (const qint64 limit : {book->photos(), book->imageBytes(), book->videoMs(), book->storyVideoMs(), book->videoBytes(),
                               book->storyVideoBytes()})
        (void)limit;
    const FeedReplyLimits limits(*book);
    (void)limits.replies();
    (void)limits.voiceMs();
    (void)limits.gifBytes();
    if (const auto library = limits.gifs())
        fuzz::expect(!library->key.isEmpty() && (library->filter == u"medium" || library->filter == u"high"),
                     "GIF settings without a key or with an unknown filter");
    fuzz::expect(self->photo().isEmpty() || self->photo().startsWith(u"/api/creators/media/"), "an own photo outside the creators' folder");

    for (const QJsonValue &value : input->value(u"stories").toArray()) {
        const auto group = FeedStoryGroup::of(value);
        if (!group)
            continue;
        fuzz::expect(!group->items.isEmpty() && group->next(), "a story group without stories");
        fuzz::expect(group->authorPhoto.isEmpty() || group->authorPhoto.startsWith(u"/api/creators/media/"),
                     "an author photo outside the creators' folder");
        (void)group->seen();
        for (const auto &story : group->items) {
            fuzz::expect(!story->id.isEmpty() && (story->media.has_value() != story->take()), "a story without its media or with one too many");
            fuzz::expect(story->mood.isEmpty() || story->mood == u"bull" || story->mood == u"bear", "an unknown mood");
            fuzz::expect(story->likeCount >= 0, "a like count below zero");
            if (story->media) {
                fuzz::expect(story->media->kind == story->kind, "a story of one kind with media of another");
                checkMedia(*story->media, *book);
            }
        }
    }
    for (const QJsonObject &post : objects(input->value(u"items"))) {
        for (const FeedMedia &media : FeedMedia::listOf(post.value(u"media")))
            checkMedia(media, *book);
        for (const QJsonObject &reply : objects(post.value(u"replies")))
            if (const auto media = FeedReplyMedia::of(reply.value(u"media")))
                checkReply(*media);
    }
    if (input->contains(u"gifPage")) {
        g_gifAnswer = stableJson(input->value(u"gifPage"));
        const FeedGifLibrary library{QStringLiteral("key"), QStringLiteral("customer"), QStringLiteral("high")};
        for (const FeedGifKind kind : {FeedGifKind::gifs, FeedGifKind::memes}) {
            try {
                const FeedGifPage page = testing::runTask(searchFeedGifs(library, QString(), kind, 1));
                for (const FeedGifPick &pick : page.picks)
                    checkPick(pick);
            } catch (const FormatError &) {
                // An answer the search cannot read is the search's failure, told to the member.
            }
        }
    }
    if (input->value(u"gifFile").isString()) {
        const QByteArray file = input->value(u"gifFile").toString().toLatin1();
        try {
            const ChatOutgoing outgoing = prepareFeedGif(file, limits.gifBytes());
            fuzz::expect(file.startsWith("GIF87a") || file.startsWith("GIF89a"), "a picked file taken as a GIF without its header");
            (void)outgoing;
        } catch (const FormatError &failure) {
            fuzz::expect(!failure.sentence().isEmpty(), "a refused GIF without its sentence");
        }
    }
    delete book;
    delete self;
    return 0;
}
