/*
 * Holds a list of feed posts for one query and keeps it in step with the server, along with what
 * the feed tells about the member. A load passes through run to take, which filters the page,
 * stores the cursor and hands the answer on to FeedSelf and FeedMediaBook. The three reactions
 * share react, which posts a body and merges the answer into the held post through patch. Server
 * calls are coroutines, so the book may be deleted, disposed or superseded while one waits; each
 * checks this again before it touches the book.
 */
#include "kelvaro_workspace/core/feed/feed_post_book.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "platform/dez_origin.h"

#include <QHash>
#include <QJsonArray>

#include <exception>

namespace dez {

const QString FeedPostBook::kPath = QStringLiteral("/api/kelvaro-feed");

namespace {

// Maps each store to its one FeedSelf. The store is used only as a key, and the entry is removed
// when the FeedSelf is destroyed.
QHash<const DezStore *, FeedSelf *> &selfTable()
{
    static QHash<const DezStore *, FeedSelf *> table;
    return table;
}

// Only a JSON true counts. A missing key, the number 1 or the text "true" all read as false.
bool flag(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    return value.isBool() && value.toBool();
}

// Used by take when neither the answer nor FeedSelf has any flags. A feature not listed here then
// reads as off in can.
QJsonObject defaultFeatures()
{
    QJsonObject features;
    for (const char *key : {"votes", "trades", "badges", "pnl", "decorations", "levels"})
        features.insert(QLatin1String(key), true);
    return features;
}

// Rethrows the stored exception to learn its type. DezApiError comes first so that its own message
// is the one returned.
QString sentenceOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DezApiError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

QString feedPostLinkPrefix()
{
    return DezOrigin::current() + QStringLiteral("/feed/p/");
}

QString feedPostLink(const QString &postId)
{
    return feedPostLinkPrefix() + postId;
}

const QRegularExpression &feedPostLinkPattern()
{
    // Made again only when the origin setting changed (tests point it at the server double).
    static QString prefix;
    // Shared by all callers and replaced in place, so a returned reference shows the new pattern
    // once the origin has changed.
    static QRegularExpression pattern;
    const QString now = feedPostLinkPrefix();
    if (prefix != now || !pattern.isValid() || pattern.pattern().isEmpty()) {
        prefix = now;
        pattern = QRegularExpression(
            QRegularExpression::escape(now)
            + QStringLiteral("([a-f0-9]{8}-[a-f0-9]{4}-4[a-f0-9]{3}-[89ab][a-f0-9]{3}-[a-f0-9]{12})(?![A-Za-z0-9-])"));
    }
    return pattern;
}

// The store is the parent, so this object is deleted along with it.
FeedSelf::FeedSelf(DezStore *store)
    : QObject(store)
{
}

FeedSelf *FeedSelf::of(DezStore *store)
{
    FeedSelf *self = selfTable().value(store);
    if (!self) {
        self = new FeedSelf(store);
        selfTable().insert(store, self);
        QObject::connect(self, &QObject::destroyed, [store] { selfTable().remove(store); });
    }
    // The reset happens on this call and not when the member changes. Fetch the object through
    // of() each time, because a kept pointer can still show the previous member's details.
    if (self->m_owner != store->owner()) {
        self->m_owner = store->owner();
        self->m_author.clear();
        self->m_authorId.clear();
        self->m_avatarWord.clear();
        self->m_wear.reset();
        self->m_photo.clear();
        self->m_founder = false;
        self->m_features = {};
        self->m_repostsOn = false;
        self->m_mentionsOn = false;
    }
    return self;
}

void FeedSelf::learn(const QJsonObject &answer)
{
    const QJsonValue author = answer.value(u"author");
    // Without a text author the known identity is left alone. With one, all identity fields are
    // replaced together, so a missing avatar word or photo clears the old value.
    if (author.isString()) {
        m_author = author.toString();
        m_authorId = textValue(answer.value(u"authorId"), QString());
        m_avatarWord = textValue(answer.value(u"authorAvatar"), QString());
        m_wear = FeedWear::of(answer.value(u"wear"));
        m_founder = answer.value(u"authorBadge").toString() == u"owner";
        const QJsonValue photo = answer.value(u"authorPhoto");
        // Only a path on the creators' media route is kept as a photo; anything else counts as
        // none.
        m_photo = photo.isString() && photo.toString().startsWith(u"/api/creators/media/") ? photo.toString() : QString();
    }
    if (answer.value(u"features").isObject())
        m_features = answer.value(u"features").toObject();
    QList<QJsonObject> posts = objects(answer.value(u"items"));
    if (answer.value(u"post").isObject())
        posts.append(answer.value(u"post").toObject());
    // These two flags only turn on here: one post with the field is enough, and later posts
    // without it change nothing. A change of member in of() turns them off.
    for (const QJsonObject &post : posts) {
        if (number(post.value(u"repostCount")))
            m_repostsOn = true;
        if (post.value(u"mentions").isArray())
            m_mentionsOn = true;
    }
}

// The owner is fixed at construction, and current() compares it with the store's owner from then
// on. A null store is allowed and leaves the book never current.
FeedPostBook::FeedPostBook(DezStore *store, DezQuery query, std::optional<QJsonObject> first, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_query(std::move(query))
    , m_owner(store ? store->owner() : QString())
{
    if (first) {
        take(*first, false);
        m_loaded = true;
    }
}

FeedPostBook::~FeedPostBook() = default;

bool FeedPostBook::current() const
{
    return !m_disposed && m_store && m_store->signedIn() && !m_store->preview() && m_store->owner() == m_owner;
}

bool FeedPostBook::can(const QString &feature) const
{
    return flag(m_features, feature);
}

void FeedPostBook::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

QCoro::Task<> FeedPostBook::load(bool append)
{
    // A first-page load may start while another runs and replaces it. An append needs a cursor and
    // an idle book, or the same older page could be requested twice.
    if (!current() || (append && (m_cursor.isEmpty() || m_loading)))
        co_return;
    co_await run(QPointer<FeedPostBook>(this), append);
}

// Static and given a QPointer, because the book may be deleted while the request waits and a plain
// `this` would then dangle.
QCoro::Task<> FeedPostBook::run(QPointer<FeedPostBook> self, bool append)
{
    // Numbers this load. If load 1 is waiting when a refresh makes the count 2, the answer to load
    // 1 fails the test in `taken` and is dropped, and the loading flag is left for load 2 to
    // clear.
    const qint64 number = ++self->m_loadCount;
    self->m_loading = true;
    self->m_error.clear();
    self->notify();
    const QPointer<DezStore> store = self->m_store;
    // Read before the request goes out, so learnAuthors is given the revision from that moment and
    // not from when the answer came.
    const qint64 since = TraderFollows::of(store)->revision();
    DezQuery query = self->m_query;
    if (append)
        query.insert(QStringLiteral("before"), self->m_cursor);
    // Captures `self` by reference to see the QPointer turn null if the book is deleted during the
    // wait.
    auto taken = [&self, number] { return self && self->current() && self->m_loadCount == number; };
    try {
        auto reading = store->api()->get(kPath, query);
        const QJsonObject answer = co_await std::move(reading);
        if (taken()) {
            TraderFollows::of(store)->learnAuthors(objects(answer.value(u"items")), since);
            self->take(answer, append);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (taken()) {
            self->m_error = sentenceOf(failure);
            // Set afresh by each failure, so a later failure with another cause clears an earlier
            // 404. The posts already held stay in place.
            bool missing = false;
            try {
                std::rethrow_exception(failure);
            } catch (const DezApiError &error) {
                missing = error.status() == 404;
            } catch (const std::exception &) {
                // any other failure is not a missing post
            }
            self->m_missing = missing;
        }
    }
    if (taken()) {
        self->m_loading = false;
        self->notify();
    }
}

void FeedPostBook::take(const QJsonObject &answer, bool append)
{
    if (!append)
        m_posts.clear();
    // Starts with the ids already held, so pages may overlap: with A and B held, a page of B and C
    // leaves A, B, C. It also drops repeats within one page.
    QSet<QString> seen;
    for (const QJsonObject &post : std::as_const(m_posts))
        seen.insert(feedText(post, QStringLiteral("id")));
    QList<QJsonObject> candidates;
    const auto one = m_query.constFind(QStringLiteral("one"));
    // A query for one post reads "post" instead of "items", and takes it only when its id is the
    // one asked for.
    if (one != m_query.constEnd()) {
        const QJsonValue post = answer.value(u"post");
        if (post.isObject() && feedText(post.toObject(), QStringLiteral("id")) == *one)
            candidates.append(post.toObject());
    } else {
        candidates = objects(answer.value(u"items"));
    }
    for (const QJsonObject &post : std::as_const(candidates)) {
        const QString id = feedText(post, QStringLiteral("id"));
        if (seen.contains(id) || (m_onlyMine && !flag(post, QStringLiteral("mine"))))
            continue;
        seen.insert(id);
        m_posts.append(post);
    }
    // Replaced by every answer; once it is empty, load(true) does nothing.
    m_cursor = feedText(answer, QStringLiteral("nextCursor"));
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    // Must come before the flags are chosen below. FeedSelf::of has by then dropped a previous
    // member's flags, so the fallback belongs to the present one.
    if (self)
        self->learn(answer);
    if (m_store)
        FeedMediaBook::of(m_store)->learn(answer);
    m_answerFeatures = answer.value(u"features").toObject();
    if (answer.value(u"features").isObject())
        m_features = m_answerFeatures;
    else if (self && !self->features().isEmpty())
        m_features = self->features();
    else
        m_features = defaultFeatures();
    m_missing = false;
    m_loaded = true;
}

// One set per kind of reaction, so a like in flight does not block a vote on the same post.
QSet<QString> &FeedPostBook::flight(Reaction reaction)
{
    switch (reaction) {
    case Reaction::like:
        return m_liking;
    case Reaction::vote:
        return m_voting;
    case Reaction::repost:
        break;
    }
    return m_reposting;
}

// Sends the wanted state, the opposite of the one in the post passed in, not of the copy held
// here. A post without the key counts as not liked, so true is sent. The argument is taken by
// value because a reference could dangle once the coroutine waits.
QCoro::Task<std::optional<QString>> FeedPostBook::like(QJsonObject post)
{
    const QString id = feedText(post, QStringLiteral("id"));
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("like")},
                     {QStringLiteral("postId"), id},
                     {QStringLiteral("liked"), !flag(post, QStringLiteral("liked"))}};
    co_return co_await react(QPointer<FeedPostBook>(this), Reaction::like, id, body);
}

QCoro::Task<std::optional<QString>> FeedPostBook::vote(QJsonObject post, QString side)
{
    const QString id = feedText(post, QStringLiteral("id"));
    // A second tap on the side already chosen takes the vote back.
    const QJsonValue sent = side == feedText(post, QStringLiteral("myVote")) ? QJsonValue(QJsonValue::Null)
                                                                              : QJsonValue(side);
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("vote")},
                     {QStringLiteral("postId"), id},
                     {QStringLiteral("side"), sent}};
    co_return co_await react(QPointer<FeedPostBook>(this), Reaction::vote, id, body);
}

QCoro::Task<std::optional<QString>> FeedPostBook::repost(QJsonObject post)
{
    const QString id = feedText(post, QStringLiteral("id"));
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("repost")},
                     {QStringLiteral("postId"), id},
                     {QStringLiteral("reposted"), !flag(post, QStringLiteral("reposted"))}};
    co_return co_await react(QPointer<FeedPostBook>(this), Reaction::repost, id, body);
}

QCoro::Task<std::optional<QString>> FeedPostBook::react(QPointer<FeedPostBook> self, Reaction reaction, QString postId,
                                                        QJsonObject body)
{
    // No null check is needed yet, as the callers pass `this` and nothing has waited. A post with
    // the same reaction in flight is skipped silently, which looks like success to the caller.
    if (!self->current() || postId.isEmpty() || self->flight(reaction).contains(postId))
        co_return std::nullopt;
    // Marked before the wait, so a second tap finds the id and sends nothing.
    self->flight(reaction).insert(postId);
    self->notify();
    std::optional<QString> sentence;
    try {
        auto posting = self->m_store->api()->post(kPath, body);
        const QJsonObject answer = co_await std::move(posting);
        if (self && self->current()) {
            self->patch(postId, answer); // each key of the answer replaces or adds that of the post
        }
    } catch (...) {
        sentence = sentenceOf(std::current_exception());
    }
    // Runs after success and failure alike, and even when the book is no longer current; an id
    // left in the set would block that reaction for good.
    if (self) {
        self->flight(reaction).remove(postId);
        self->notify();
    }
    co_return sentence;
}

void FeedPostBook::patch(const QString &postId, const QJsonObject &changes)
{
    if (m_disposed)
        return;
    // Stops at the first match, since take, insert and place keep ids unique. The merge is
    // shallow: a nested object in the changes replaces the old one whole.
    for (QJsonObject &post : m_posts) {
        if (feedText(post, QStringLiteral("id")) != postId)
            continue;
        QJsonObject merged = post;
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            if (it.key() != u"id")
                merged.insert(it.key(), it.value());
        }
        post = merged;
        notify();
        // Leaves at once after notifying, because a listener may change the list and make the
        // loop's iterators invalid.
        return;
    }
}

void FeedPostBook::insert(const QJsonObject &post)
{
    if (m_disposed)
        return;
    const QString id = feedText(post, QStringLiteral("id"));
    // The old copy goes first so that the id is held once. Unlike place, this puts the post above
    // pinned ones too.
    m_posts.removeIf([&id](const QJsonObject &p) { return feedText(p, QStringLiteral("id")) == id; });
    m_posts.prepend(post);
    notify();
}

void FeedPostBook::place(const QJsonObject &post)
{
    if (m_disposed)
        return;
    const QString id = feedText(post, QStringLiteral("id"));
    m_posts.removeIf([&id](const QJsonObject &p) { return feedText(p, QStringLiteral("id")) == id; });
    // Counted after the old copy is removed, as that shifts the positions. With P1 and P2 pinned
    // above A, an unpinned B goes in at 2, giving P1, P2, B, A; a pinned post goes in at 0.
    qsizetype at = 0;
    if (!flag(post, QStringLiteral("pinned"))) {
        while (at < m_posts.size() && flag(m_posts.at(at), QStringLiteral("pinned")))
            ++at;
    }
    m_posts.insert(at, post);
    notify();
}

void FeedPostBook::remove(const QString &postId)
{
    if (m_disposed)
        return;
    // Listeners hear of it only when a post was really removed.
    if (m_posts.removeIf([&postId](const QJsonObject &p) { return feedText(p, QStringLiteral("id")) == postId; }) > 0)
        notify();
}

void FeedPostBook::dispose()
{
    // Nothing here sets this back. Requests already sent still finish, but current() is now false,
    // so their answers are dropped and no signal follows.
    m_disposed = true;
}

DezStore *FeedPostBook::store() const
{
    // Null once the store has been destroyed, because m_store is a QPointer.
    return m_store.data();
}

} // namespace dez

#include "moc_feed_post_book.cpp"
