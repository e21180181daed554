/*
 * Reads the story feed from JSON and keeps it in a book tied to the member signed in when the book
 * was made. Readers turn an answer into groups of shared story objects; the book then swaps its
 * list, flips a like or marks a story seen, and emits changed(). Network work runs in coroutines
 * that may outlive the book, so they hold a QPointer and look at it again after a wait. Seen marks
 * pass from watched() through a single-shot timer to tell() and sendSeen(), which arms the timer
 * again while marks remain. Once dispose() has run, no further signal or timer starts.
 */
#include "kelvaro_workspace/core/feed/media/feed_stories.h"

#include "kelvaro_workspace/core/base/creators_media.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <cmath>

namespace dez {

const QString FeedStoryBook::kAlreadyPublished = QStringLiteral("This story is already published.");

namespace {

const QString kFeedPath = QStringLiteral("/api/kelvaro-feed");
constexpr qint64 kMostLikes = 1073741824;

// The absent text stands in for a missing or null value only; other values go through
// plainJsonText, so an id sent as the number 7 reads as "7".
QString storyText(const QJsonValue &value, const QString &absent = {})
{
    if (value.isNull() || value.isUndefined())
        return absent;
    return plainJsonText(value);
}

// A whole number of an answer; none past the exact whole numbers of a double.
std::optional<qint64> whole(const QJsonValue &value)
{
    constexpr double kMostExact = 9007199254740992.0; // 2^53
    const auto n = number(value);
    // The range test has to come before the cast below: converting a double such as 1e300 to
    // qint64 is undefined in C++.
    if (!n || std::abs(*n) > kMostExact)
        return std::nullopt;
    // Truncates toward zero, so 3.7 becomes 3.
    return qint64(std::trunc(*n));
}

// Takes the JSON value true alone; the string "true" and the number 1 count as false.
bool exactlyTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

} // namespace

std::optional<FeedStory> FeedStory::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = object(value);
    FeedStory story;
    story.id = storyText(map.value(u"id"));
    story.kind = storyText(map.value(u"kind"));
    // The id is the key for seen marks, likes and removal, so a story without one is refused, as
    // is a kind other than these three.
    if (story.id.isEmpty() || (story.kind != u"image" && story.kind != u"video" && story.kind != u"text"))
        return std::nullopt;
    // A text story skips this block, so media sent with it is ignored. An image or video story
    // needs readable media of its own kind: an "image" story carrying "video" media is refused.
    if (!story.take()) {
        story.media = FeedMedia::of(map.value(u"media"));
        if (!story.media || story.media->kind != story.kind)
            return std::nullopt;
    }
    story.text = storyText(map.value(u"text"));
    story.symbol = storyText(map.value(u"symbol"));
    const QJsonValue mood = map.value(u"mood");
    // The match is exact and case-sensitive, so "Bull" leaves the mood empty.
    if (mood == QJsonValue(QStringLiteral("bull")) || mood == QJsonValue(QStringLiteral("bear")))
        story.mood = mood.toString();
    static const QStringList styles{QStringLiteral("night"), QStringLiteral("dawn"), QStringLiteral("ember"),
                                    QStringLiteral("mint"), QStringLiteral("gold"), QStringLiteral("ink")};
    const QString style = storyText(map.value(u"style"));
    // An unknown style such as "neon" falls back to "night" and does not cost the story. The
    // fallback applies to image and video stories too.
    story.style = styles.contains(style) ? style : QStringLiteral("night");
    story.createdAt = whole(map.value(u"createdAt")).value_or(0);
    story.seen = exactlyTrue(map.value(u"seen"));
    story.liked = exactlyTrue(map.value(u"liked"));
    // A count of -4 becomes 0, and so does one that is missing or too large for whole().
    story.likeCount = std::max<qint64>(0, whole(map.value(u"likeCount")).value_or(0));
    // Stays optional so that "no count sent" can be told from a count of 0.
    story.viewCount = whole(map.value(u"viewCount"));
    return story;
}

// Gives null only for a group without items, which of() never returns.
std::shared_ptr<FeedStory> FeedStoryGroup::next() const
{
    for (const auto &story : items)
        if (!story->seen)
            return story;
    return items.isEmpty() ? nullptr : items.constLast();
}

bool FeedStoryGroup::seen() const
{
    return std::all_of(items.cbegin(), items.cend(), [](const auto &story) { return story->seen; });
}

std::optional<FeedStoryGroup> FeedStoryGroup::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = object(value);
    FeedStoryGroup group;
    const QJsonValue items = map.value(u"items");
    if (items.isArray())
        for (const QJsonValue &item : items.toArray())
            if (auto story = FeedStory::of(item))
                group.items.append(std::make_shared<FeedStory>(std::move(*story)));
    // Items that can't be read are skipped one by one; the group is refused only when none is
    // left, which keeps the rule that a read group has a story to show.
    if (group.items.isEmpty())
        return std::nullopt;
    group.authorId = storyText(map.value(u"authorId"));
    group.author = storyText(map.value(u"author"), QStringLiteral("Trader"));
    const QJsonValue photo = map.value(u"authorPhoto");
    // A photo address outside this prefix is ignored and the field stays empty; the rest of the
    // group is still read.
    if (photo.isString() && photo.toString().startsWith(kCreatorsMediaPrefix))
        group.authorPhoto = photo.toString();
    if (map.value(u"authorAvatar").isString())
        group.authorAvatar = map.value(u"authorAvatar").toString();
    group.ownerBadge = map.value(u"authorBadge") == QJsonValue(QStringLiteral("owner"));
    group.mine = exactlyTrue(map.value(u"mine"));
    return group;
}

// The owner is fixed here, so the store must already be signed in as the right member. With a null
// store the owner is empty and current() is false.
FeedStoryBook::FeedStoryBook(DezStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_owner(store ? store->owner() : QString())
    , m_seenTimer(new QTimer(this))
{
    m_seenTimer->setSingleShot(true);
    connect(m_seenTimer, &QTimer::timeout, this, [this] { startDetached(tell()); });
}

FeedStoryBook::~FeedStoryBook() = default;

std::shared_ptr<FeedStoryGroup> FeedStoryBook::mine() const
{
    for (const auto &group : m_groups)
        if (group->mine)
            return group;
    return nullptr;
}

// The condition for starting a load or like and for applying a load's answer. m_store is a
// QPointer, so it turns null if the store is destroyed first.
bool FeedStoryBook::current() const
{
    return !m_disposed && m_store && m_store->signedIn() && m_store->owner() == m_owner;
}

void FeedStoryBook::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

bool FeedStoryBook::seenPending() const
{
    // Comparing sizes is enough because m_told holds only ids taken from m_seenOrder, which lists
    // the same ids as m_seen. Ids in a request under way count as told: with 45 seen and 20 being
    // sent, 25 are pending.
    return m_told.size() < m_seen.size();
}

int FeedStoryBook::seenDelayMs() const
{
    return m_seenTimer->isActive() ? m_seenTimer->interval() : -1;
}

// A running timer is left alone, so watching story after story does not keep pushing the batch
// back.
void FeedStoryBook::armSeen()
{
    if (!m_disposed && !m_seenTimer->isActive())
        m_seenTimer->start(kSeenDelayMs);
}

QCoro::Task<> FeedStoryBook::load()
{
    if (!current())
        co_return;
    // Numbers this load. If load 2 starts while load 1 waits, answer 1 no longer matches
    // m_generation: it neither replaces the groups nor clears m_loading, which load 2 still needs.
    const quint64 generation = ++m_generation;
    m_loading = true;
    notify();
    auto loading = loadStories(QPointer<FeedStoryBook>(this), generation);
    co_await std::move(loading);
}

// Static, with the book passed as a QPointer, because the book may be destroyed during the wait;
// load() itself touches no member after its co_await.
QCoro::Task<> FeedStoryBook::loadStories(QPointer<FeedStoryBook> self, quint64 generation)
{
    try {
        DezQuery query{{QStringLiteral("stories"), QStringLiteral("1")}};
        auto reading = self->m_store->api()->get(kFeedPath, query);
        const QJsonObject answer = co_await std::move(reading);
        // self is tested first, since the other two conditions read through it.
        if (self && self->current() && generation == self->m_generation) {
            FeedMediaBook::of(self->m_store)->learn(answer);
            self->m_canModerate = exactlyTrue(answer.value(u"canModerate"));
            QList<std::shared_ptr<FeedStoryGroup>> groups;
            const QJsonValue list = answer.value(u"stories");
            if (list.isArray())
                for (const QJsonValue &value : list.toArray())
                    if (auto group = FeedStoryGroup::of(value))
                        groups.append(std::make_shared<FeedStoryGroup>(std::move(*group)));
            // Marks the server has not stored yet survive a reload.
            for (const auto &group : groups)
                for (const auto &story : group->items)
                    if (self->m_seen.contains(story->id))
                        story->seen = true;
            // The list is swapped only once it is complete. A reload makes new story objects;
            // pointers handed out earlier stay valid but are no longer the ones in m_groups.
            self->m_groups = groups;
            self->m_loaded = true;
        }
    } catch (const std::exception &) {
        // A failed load is not shown: the stories the member sees stay.
    }
    // Placed after the catch so that a failed load also ends the loading state.
    if (self && self->current() && generation == self->m_generation) {
        self->m_loading = false;
        self->notify();
    }
}

QCoro::Task<> FeedStoryBook::publish(QString id, QString kind, QString text, QString symbol, QString mood,
                                     QString style, std::shared_ptr<FeedPicked> picked, std::function<void(double)> progress)
{
    // The store is held apart from the book, so a story can still be posted when the book goes
    // away during the wait.
    QPointer<FeedStoryBook> self(this);
    QPointer<DezStore> store = m_store;
    if (!store || !store->api())
        throw DezApiError(QStringLiteral("Please sign in to Kelvaro Dez."), 401);
    DezApi *api = store->api();
    // picked is shared with the caller, so a key stored on it outlasts a failed post. If the
    // upload itself throws, media stays unset and the next try uploads again.
    if (picked && !picked->media) {
        FeedUploadOptions options;
        options.onProgress = progress;
        options.cancelled = [self] { return !self || self->m_disposed; };
        auto uploading = uploadFeedMedia(api, picked->outgoing, QStringLiteral("story"), options);
        const QString media = co_await std::move(uploading);
        picked->media = media; // a retry of the same story does not upload again
    }
    // The upload may take long enough for the store to vanish, so it is tested again and its api
    // fetched afresh below.
    if (!store)
        throw DezApiError(QStringLiteral("Please sign in to Kelvaro Dez."), 401);
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("story")}, {QStringLiteral("id"), id}, {QStringLiteral("kind"), kind}};
    if (picked && picked->media)
        body.insert(QStringLiteral("media"), *picked->media);
    if (!text.trimmed().isEmpty())
        body.insert(QStringLiteral("text"), text.trimmed());
    // Optional fields are left out when blank; " xauusd " is sent as "XAUUSD".
    if (!symbol.trimmed().isEmpty())
        body.insert(QStringLiteral("symbol"), symbol.trimmed().toUpper());
    if (!mood.isEmpty())
        body.insert(QStringLiteral("mood"), mood);
    if (kind == u"text")
        body.insert(QStringLiteral("style"), style);
    try {
        auto posting = store->api()->post(kFeedPath, body);
        co_await std::move(posting);
    } catch (const DezApiError &error) {
        // Only the server's word that this id is already stored means an earlier attempt got
        // through; any other conflict (an account change among them) is a failure.
        if (error.status() != 409 || error.message() != kAlreadyPublished)
            throw;
    }
    // Detached, so publish() finishes without waiting for the reload that brings the new story
    // into the groups.
    if (self && self->current())
        startDetached(self->load());
}

QCoro::Task<> FeedStoryBook::like(std::shared_ptr<FeedStory> story)
{
    // The guard goes by id, so a second tap on the same story does nothing until the first has
    // been answered.
    if (!story || !current() || m_liking.contains(story->id))
        co_return;
    QPointer<FeedStoryBook> self(this);
    const QString id = story->id;
    m_liking.insert(id);
    const bool wasLiked = story->liked;
    const qint64 wasCount = story->likeCount;
    story->liked = !wasLiked;
    // Unliking at a count of 0 would give -1; the clamp keeps it at 0.
    story->likeCount = std::clamp<qint64>(wasCount + (story->liked ? 1 : -1), 0, kMostLikes);
    notify();
    try {
        const QJsonObject body{{QStringLiteral("action"), QStringLiteral("story-like")},
                               {QStringLiteral("story"), id},
                               {QStringLiteral("on"), story->liked}};
        auto posting = m_store->api()->post(kFeedPath, body);
        const QJsonObject answer = co_await std::move(posting);
        // The server's liked state is taken only along with a readable count. An answer without
        // one leaves the values set at the tap.
        if (const auto count = whole(answer.value(u"likeCount"))) {
            story->liked = exactlyTrue(answer.value(u"liked"));
            story->likeCount = std::clamp<qint64>(*count, 0, kMostLikes);
        }
    } catch (const std::exception &) {
        // The tap did not reach the server: the story shows what it showed before.
        story->liked = wasLiked;
        story->likeCount = wasCount;
    }
    if (!self)
        co_return;
    m_liking.remove(id);
    notify();
}

// A null group counts as someone else's. The mark sits on the shared story object at once, while
// the id waits here for the server.
void FeedStoryBook::watched(const std::shared_ptr<FeedStoryGroup> &group, const std::shared_ptr<FeedStory> &story)
{
    if (!story || story->seen || (group && group->mine))
        return;
    story->seen = true;
    // Another object for the same id may still be unseen, so the set keeps the id from being
    // queued twice; the list keeps the viewing order, which a QSet does not.
    if (!m_seen.contains(story->id)) {
        m_seen.insert(story->id);
        m_seenOrder.append(story->id);
    }
    armSeen();
    notify();
}

QCoro::Task<> FeedStoryBook::tell()
{
    m_seenTimer->stop();
    QStringList ids;
    // Picks the oldest untold ids: of s0 to s44, the first call takes s0 to s19 and the next s20
    // to s39.
    for (const QString &id : std::as_const(m_seenOrder)) {
        if (m_told.contains(id))
            continue;
        ids.append(id);
        if (ids.size() == kSeenBatch)
            break;
    }
    // Marks stay queued when the store is signed out or belongs to another member, so they are not
    // sent under the wrong account.
    if (ids.isEmpty() || !m_store || !m_store->signedIn() || m_store->owner() != m_owner)
        co_return;
    auto sending = sendSeen(QPointer<FeedStoryBook>(this), ids);
    co_await std::move(sending);
}

QCoro::Task<> FeedStoryBook::sendSeen(QPointer<FeedStoryBook> self, QStringList ids)
{
    // Marked as told before the post, so that a tell() during the wait picks the ids after these;
    // a failure takes the marks back below.
    for (const QString &id : ids)
        self->m_told.insert(id);
    bool sent = false;
    try {
        const QJsonObject body{{QStringLiteral("action"), QStringLiteral("story-seen")},
                               {QStringLiteral("stories"), QJsonArray::fromStringList(ids)}};
        auto posting = self->m_store->api()->post(kFeedPath, body);
        co_await std::move(posting);
        sent = true;
    } catch (const std::exception &) {
        // Sent again with a later batch.
    }
    if (!self)
        co_return;
    if (!sent) {
        for (const QString &id : ids)
            self->m_told.remove(id); // asked again 2 s on, for as long as the book lives
    }
    if (!self->m_disposed && self->seenPending())
        self->armSeen();
}

// story must not be null, since its id is read before anything is sent.
QCoro::Task<QString> FeedStoryBook::report(std::shared_ptr<FeedStory> story, QString reason)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("story-report")},
                           {QStringLiteral("story"), story->id},
                           {QStringLiteral("reason"), reason}};
    auto acting = act(QPointer<FeedStoryBook>(this), story->id, body);
    co_return co_await std::move(acting);
}

QCoro::Task<QString> FeedStoryBook::remove(std::shared_ptr<FeedStory> story)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("story-remove")}, {QStringLiteral("story"), story->id}};
    auto acting = act(QPointer<FeedStoryBook>(this), story->id, body);
    co_return co_await std::move(acting);
}

QCoro::Task<QString> FeedStoryBook::act(QPointer<FeedStoryBook> self, QString id, QJsonObject body)
{
    if (!self->m_store || !self->m_store->api())
        co_return QStringLiteral("Please sign in to Kelvaro Dez.");
    try {
        auto posting = self->m_store->api()->post(kFeedPath, body);
        co_await std::move(posting);
    } catch (const std::exception &) {
        // The sentence must be built inside the handler, where std::current_exception() still
        // holds the failure.
        co_return failureSentence(std::current_exception());
    }
    if (self && !self->m_disposed)
        self->drop(id);
    co_return QString();
}

// Items are removed from the shared group objects, so a holder of a group sees the change too. A
// group left empty is taken out of the list, as views expect at least one story in each.
void FeedStoryBook::drop(const QString &id)
{
    QList<std::shared_ptr<FeedStoryGroup>> kept;
    for (const auto &group : m_groups) {
        group->items.removeIf([&id](const std::shared_ptr<FeedStory> &story) { return story->id == id; });
        if (!group->items.isEmpty())
            kept.append(group);
    }
    m_groups = kept;
    notify();
}

// Make the id once per story and pass the same one to each retry; that is how publish() can
// recognise an attempt that was already stored.
QString FeedStoryBook::newId()
{
    return controlRequestId();
}

void FeedStoryBook::dispose()
{
    if (m_disposed)
        return;
    // The last marks leave once; a failure of this send is not tried again.
    if (seenPending())
        startDetached(tell());
    // tell() stops the timer as well, but it is not called when nothing is pending.
    m_seenTimer->stop();
    m_disposed = true;
}

} // namespace dez

#include "moc_feed_stories.cpp"
