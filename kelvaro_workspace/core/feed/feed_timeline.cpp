/*
 * Turns a page of posts into everything the timeline shows and keeps that page in step with the
 * server. Each post is read once into facts, and one pass over them yields the shown posts,
 * tallies, rankings and fresh count. FeedTimeline holds one FeedPostBook per scope (topic, mine,
 * following); a scope change replaces the book and loads again, while symbol and result filters
 * only rebuild the view. State changes end in touch(), which drops the cached view and emits
 * changed(). Work stops once the signed-in owner differs from the one at construction.
 */
#include "kelvaro_workspace/core/feed/feed_timeline.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/feed/feed_pnl.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QJsonValue>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace dez {

namespace {

// Only a JSON true counts; 1 or "true" leaves the flag off.
bool timelineFlag(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    return value.isBool() && value.toBool();
}

// "live" for an open trade, else the trade's result; empty without a readable trade.
QString timelineResult(const FeedPostFacts &facts)
{
    if (!facts.trade)
        return {};
    return facts.trade->isOpen ? QStringLiteral("live") : facts.trade->result;
}

// Both filters have to pass, and an empty filter lets everything through. "pnl" is tested apart
// because a post can carry it beside a trade, whose result would hide it.
bool timelinePasses(const FeedPostFacts &facts, const QString &result, const QString &symbolFilter,
                    const QString &resultFilter)
{
    if (!symbolFilter.isEmpty() && facts.symbol != symbolFilter)
        return false;
    if (resultFilter.isEmpty())
        return true;
    if (resultFilter == u"pnl")
        return facts.pnl;
    return result == resultFilter;
}

// Most first, ties by symbol as written (UTF-16 code units), as the rail and the pills list them.
template <typename Entry, typename Weight>
void timelineRank(QList<Entry> &list, Weight weight)
{
    std::stable_sort(list.begin(), list.end(), [&weight](const Entry &a, const Entry &b) {
        const qint64 wa = weight(a);
        const qint64 wb = weight(b);
        if (wa != wb)
            return wa > wb;
        return a.first < b.first;
    });
}

} // namespace

// Values of the wrong type become empty or 0 here, so the later passes need no checks. The post
// itself is kept too, as FeedFactsMemo compares it to notice a change.
FeedPostFactsRef feedPostFacts(const QJsonObject &post)
{
    auto facts = std::make_shared<FeedPostFacts>();
    facts->post = post;
    facts->id = feedText(post, QStringLiteral("id"));
    facts->symbol = feedText(post, QStringLiteral("symbol"));
    facts->idea = feedText(post, QStringLiteral("topic")) == u"idea";
    if (const QJsonValue trade = post.value(u"trade"); trade.isObject())
        facts->trade = FeedTrade::of(trade);
    if (const QJsonValue pnl = post.value(u"pnl"); pnl.isObject())
        facts->pnl = FeedPnl::of(pnl).has_value();
    facts->likes = feedCount(post, QStringLiteral("likeCount"));
    facts->replies = feedCount(post, QStringLiteral("commentCount"));
    facts->bulls = feedCount(post, QStringLiteral("bullCount"));
    facts->bears = feedCount(post, QStringLiteral("bearCount"));
    return facts;
}

// Only the posts of this call are remembered, so the memo never outgrows the page. Posts with the
// same or an empty id share one entry, which costs a second reading but cannot give wrong facts,
// since the whole post is compared.
QList<FeedPostFactsRef> FeedFactsMemo::read(const QList<QJsonObject> &posts)
{
    QList<FeedPostFactsRef> list;
    list.reserve(posts.size());
    QHash<QString, FeedPostFactsRef> kept;
    kept.reserve(posts.size());
    for (const QJsonObject &post : posts) {
        const QString id = feedText(post, QStringLiteral("id"));
        FeedPostFactsRef facts = m_known.value(id);
        // An unchanged post shares its data with the one read before, so this is a pointer compare.
        if (!facts || facts->post != post)
            facts = feedPostFacts(post);
        list.append(facts);
        kept.insert(id, facts);
    }
    m_known = std::move(kept);
    return list;
}

// Reads all facts anew; FeedTimeline passes remembered facts to the other overload.
FeedTimelineView feedTimelineView(const QList<QJsonObject> &posts, const QString &symbolFilter,
                                  const QString &resultFilter, const QSet<QString> &freshIds, bool more,
                                  const QJsonObject &features)
{
    QList<FeedPostFactsRef> facts;
    facts.reserve(posts.size());
    for (const QJsonObject &post : posts)
        facts.append(feedPostFacts(post));
    return feedTimelineView(facts, symbolFilter, resultFilter, freshIds, more, features);
}

// One pass over the facts; the tallies agree with FeedPulse, feedLiveTrades, feedTrending and
// feedSentiment, which read the JSON again each.
FeedTimelineView feedTimelineView(const QList<FeedPostFactsRef> &posts, const QString &symbolFilter,
                                  const QString &resultFilter, const QSet<QString> &freshIds, bool more,
                                  const QJsonObject &features)
{
    const bool trades = timelineFlag(features, QStringLiteral("trades"));
    const bool pnl = timelineFlag(features, QStringLiteral("pnl"));
    const bool votes = timelineFlag(features, QStringLiteral("votes"));
    FeedTimelineView view;
    FeedPulse &pulse = view.pulse;
    pulse.posts = posts.size();
    pulse.more = more;
    // Ids are collected only when there are fresh ones to compare them with at the end.
    QSet<QString> ids;
    if (!freshIds.isEmpty())
        ids.reserve(posts.size());
    QList<std::pair<QString, qint64>> trending;
    // Maps a symbol to its position in the list beside it, which saves a search per post. The
    // positions hold only until the list is sorted after the loop.
    QHash<QString, qsizetype> trendingAt;
    QList<std::pair<QString, std::pair<qint64, qint64>>> sentiment;
    QHash<QString, qsizetype> sentimentAt;
    QList<const FeedPostFacts *> liked;
    for (const FeedPostFactsRef &ref : posts) {
        const FeedPostFacts &post = *ref;
        if (!freshIds.isEmpty())
            ids.insert(post.id);
        const QString result = timelineResult(post);
        if (timelinePasses(post, result, symbolFilter, resultFilter))
            view.shown.append(post.post);
        if (trades && !result.isEmpty())
            view.results.insert(result);
        // A post with a trade and a pnl offers both results to filter by, though below it counts
        // only once.
        if (pnl && post.pnl)
            view.results.insert(QStringLiteral("pnl"));

        pulse.likes += post.likes;
        pulse.replies += post.replies;
        // The trade wins over the pnl: a closed win with a pnl adds to wins alone, but with trades
        // switched off the same post adds to shared. A result other than the three named adds to
        // no tally.
        if (trades && post.trade) {
            if (post.trade->isOpen) {
                ++pulse.live;
                view.live.append({post.post, *post.trade});
            } else if (post.trade->result == u"win") {
                ++pulse.wins;
            } else if (post.trade->result == u"loss") {
                ++pulse.losses;
            } else if (post.trade->result == u"even") {
                ++pulse.evens;
            }
        } else if (pnl && post.pnl) {
            ++pulse.shared;
        }

        if (!post.symbol.isEmpty()) {
            if (const auto found = trendingAt.constFind(post.symbol); found != trendingAt.constEnd()) {
                ++trending[*found].second;
            } else {
                // Inserted before the append, so the current size is the position the new entry
                // will get.
                trendingAt.insert(post.symbol, trending.size());
                trending.append({post.symbol, 1});
            }
            // Only ideas with at least one vote are weighed; a market seen in other posts alone
            // can trend but has no sentiment.
            if (votes && post.idea && post.bulls + post.bears > 0) {
                if (const auto found = sentimentAt.constFind(post.symbol); found != sentimentAt.constEnd()) {
                    sentiment[*found].second.first += post.bulls;
                    sentiment[*found].second.second += post.bears;
                } else {
                    sentimentAt.insert(post.symbol, sentiment.size());
                    sentiment.append({post.symbol, {post.bulls, post.bears}});
                }
            }
        }
        // Plain pointers are enough, as the caller's list keeps the facts alive through this call.
        if (post.likes > 0)
            liked.append(&post);
    }
    timelineRank(trending, [](const auto &entry) { return entry.second; });
    view.trending = trending.mid(0, 5);
    timelineRank(sentiment, [](const auto &entry) { return entry.second.first + entry.second.second; });
    for (qsizetype i = 0; i < std::min<qsizetype>(sentiment.size(), 50); ++i)
        view.sentiment.append({sentiment[i].first, sentiment[i].second.first, sentiment[i].second.second});
    // The stable sort leaves posts with equal likes in page order, which settles who gets the
    // three places.
    std::stable_sort(liked.begin(), liked.end(), [](const FeedPostFacts *a, const FeedPostFacts *b) { return a->likes > b->likes; });
    for (qsizetype i = 0; i < std::min<qsizetype>(liked.size(), 3); ++i)
        view.liked.append(liked[i]->post);
    // A fresh id that has meanwhile reached the page is no longer counted.
    for (const QString &id : freshIds) {
        if (!ids.contains(id))
            ++view.freshCount;
    }
    return view;
}

// The owner is fixed here and stays empty for a preview or signed-out store, which makes current()
// false for good. The delay ranges from 1,500 to 4,999 ms, as bounded() excludes its upper limit.
FeedTimeline::FeedTimeline(DezStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_owner(store && store->signedIn() && !store->preview() ? store->owner() : QString())
    , m_delay([] { return 1500 + int(QRandomGenerator::global()->bounded(3500)); })
{
    if (store) {
        TraderFollows *follows = TraderFollows::of(store);
        // Taken before the first load, so that a later change can be told apart as a block or a
        // mere follow.
        m_followRevision = follows->blocks();
        connect(follows, &TraderFollows::changed, this, &FeedTimeline::followsChanged);
    }
    // The accessors use the book without a null check, so one has to exist even when nothing will
    // be loaded.
    newScope();
    if (current())
        startDetached(load());
}

FeedTimeline::~FeedTimeline()
{
    dispose();
}

// May be called more than once, and the destructor does so again. The flag is set first, so
// touch() stays silent while the book shuts down. The book itself is kept, because the accessors
// still read it afterwards.
void FeedTimeline::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_book)
        m_book->dispose();
    delete m_changeTimer;
    m_changeTimer = nullptr;
    delete m_storiesTimer;
    m_storiesTimer = nullptr;
}

// Guards nearly every entry point: after a sign-out, a switch to preview or another account, calls
// do nothing and late answers are dropped.
bool FeedTimeline::current() const
{
    return !m_disposed && m_store && !m_owner.isEmpty() && m_store->signedIn() && !m_store->preview()
        && m_store->owner() == m_owner;
}

DezStore *FeedTimeline::store() const
{
    return m_store.data();
}

const QList<QJsonObject> &FeedTimeline::posts() const
{
    return m_book->posts();
}

const QString &FeedTimeline::cursor() const
{
    return m_book->cursor();
}

bool FeedTimeline::loading() const
{
    // Loading until the first load ended.
    return m_book->loading() || (!m_book->loaded() && m_book->error().isEmpty() && current());
}

// A failed like or vote covers a load error until the next load, like or vote clears it.
QString FeedTimeline::error() const
{
    return m_reactionError.isEmpty() ? m_book->error() : m_reactionError;
}

const QJsonObject &FeedTimeline::features() const
{
    // A new scope keeps the flags of the last answer until its own first answer.
    return m_book->loaded() ? m_book->answerFeatures() : m_features;
}

bool FeedTimeline::can(const QString &feature) const
{
    return timelineFlag(features(), feature);
}

// Built on first use and kept until touch() drops it, so the reference must not be held across a
// change. Whatever alters the filters, the fresh ids or the book has to call touch(), or the old
// view is served.
const FeedTimelineView &FeedTimeline::view() const
{
    if (!m_view)
        m_view = feedTimelineView(m_facts.read(posts()), m_symbolFilter, m_resultFilter, m_freshIds,
                                  !cursor().isEmpty(), features());
    return *m_view;
}

void FeedTimeline::touch()
{
    if (m_disposed)
        return;
    // Dropped before the signal, so a listener that asks for the view at once gets the new one.
    m_view.reset();
    ++m_revision;
    Q_EMIT changed();
}

// A scope is a query of its own: a new book, so a late answer of the old scope lands nowhere.
void FeedTimeline::newScope()
{
    DezQuery query;
    if (!m_topic.isEmpty())
        query.insert(QStringLiteral("topic"), m_topic);
    if (m_mine)
        query.insert(QStringLiteral("mine"), QStringLiteral("1"));
    if (m_following)
        query.insert(QStringLiteral("following"), QStringLiteral("1"));
    FeedPostBook *old = m_book;
    // Has to be read while m_book still points to the old book, since features() asks it.
    if (old)
        m_features = features();
    m_book = new FeedPostBook(m_store, query, std::nullopt, this);
    m_book->setOnlyMine(m_mine);
    if (old) {
        // Disposed at once but deleted later, as a load of the old book may still be on its way
        // back.
        old->dispose();
        old->deleteLater();
    }
    m_freshIds.clear();
    // Every state change of the book is one of the timeline.
    connect(m_book, &FeedPostBook::changed, this, &FeedTimeline::touch);
}

// Appending needs a cursor and an idle book, so a page is not requested twice. A plain load may
// overtake a running one; run() then drops the earlier answer.
QCoro::Task<> FeedTimeline::load(bool append)
{
    if (!current())
        co_return;
    if (append && (cursor().isEmpty() || m_book->loading()))
        co_return;
    m_reactionError.clear();
    co_await run(QPointer<FeedTimeline>(this), QPointer<FeedPostBook>(m_book), append);
}

// Works on guarded pointers and not on this, because the timeline or the book can be gone when the
// wait ends.
QCoro::Task<> FeedTimeline::run(QPointer<FeedTimeline> self, QPointer<FeedPostBook> book, bool append)
{
    // Read before the call to know this load's number. If load 1 is still waiting when load 2
    // starts, it resumes to a count of 2 and leaves.
    const qint64 number = book->loadCount() + 1;
    auto loading = book->load(append);
    co_await std::move(loading);
    // Only the latest load of the scope still shown is taken.
    if (!self || !book || self->m_book != book || book->loadCount() != number || !self->current())
        co_return;
    if (book->error().isEmpty()) {
        self->m_appended = append;
        // A new first page settles what was waiting: the fresh ids and the note that the list has
        // changed. Appended older pages settle neither.
        if (!append) {
            self->m_freshIds.clear();
            self->m_updated = false;
        }
        // Judged only in the unfiltered scope, where 5 posts and no further page are sparse and 6
        // are not. Other scopes keep the last verdict.
        if (self->m_topic.isEmpty() && !self->m_mine && !self->m_following)
            self->m_sparse = book->posts().size() < 6 && book->cursor().isEmpty();
    }
    self->touch();
}

QCoro::Task<> FeedTimeline::showFresh()
{
    co_await load();
}

// The order is the same in the three scope setters: set the field, make the book, announce the
// emptied list, then load. The symbol and result filters survive a change of topic.
void FeedTimeline::filter(const QString &topic)
{
    if (!current() || topic == m_topic)
        return;
    m_topic = topic;
    newScope();
    touch();
    startDetached(load());
}

void FeedTimeline::showMine(bool on)
{
    if (!current() || on == m_mine)
        return;
    m_mine = on;
    newScope();
    touch();
    startDetached(load());
}

// Following and mine exclude each other from this side, and the local filters are cleared both
// when switching on and off.
void FeedTimeline::showFollowing(bool on)
{
    if (!current() || on == m_following)
        return;
    m_following = on;
    if (on)
        m_mine = false;
    m_symbolFilter.clear();
    m_resultFilter.clear();
    newScope();
    touch();
    startDetached(load());
}

void FeedTimeline::pickSymbol(const QString &symbol)
{
    if (!current())
        return;
    // A second tap on the same market shows every market again.
    m_symbolFilter = m_symbolFilter == symbol ? QString() : symbol;
    touch();
}

// Filters what is already loaded without asking the server. Choosing the same result again does
// nothing, unlike a market.
void FeedTimeline::pickResult(const QString &result)
{
    if (!current() || result == m_resultFilter)
        return;
    m_resultFilter = result;
    touch();
}

void FeedTimeline::posted(const QJsonObject &post)
{
    if (!current() || feedText(post, QStringLiteral("id")).isEmpty())
        return;
    // In the following scope, or under another topic, the post is not placed by hand: the scope is
    // widened and the load that follows fetches the list.
    if (m_following) {
        showFollowing(false);
        return;
    }
    if (!m_topic.isEmpty() && feedText(post, QStringLiteral("topic")) != m_topic) {
        filter(QString());
        return;
    }
    // Cleared so that a filter cannot hide the post just written.
    m_symbolFilter.clear();
    m_resultFilter.clear();
    // Holds back the book's own signal, so listeners hear once, from touch() below, when m_sparse
    // is already up to date.
    const QSignalBlocker quiet(m_book);
    m_book->place(post);
    if (m_topic.isEmpty() && !m_mine)
        m_sparse = posts().size() < 6 && cursor().isEmpty();
    touch();
}

void FeedTimeline::update(const QString &postId, const QJsonObject &changes)
{
    if (current())
        m_book->patch(postId, changes);
}

void FeedTimeline::remove(const QString &postId)
{
    if (current())
        m_book->remove(postId);
}

void FeedTimeline::setError(const QString &sentence)
{
    if (!current())
        return;
    m_reactionError = sentence;
    touch();
}

// One request per post at a time: a second tap is ignored until the book has finished the first.
void FeedTimeline::like(const QJsonObject &post)
{
    const QString id = feedText(post, QStringLiteral("id"));
    if (!current() || id.isEmpty() || m_book->liking(id))
        return;
    m_reactionError.clear();
    startDetached(react(QPointer<FeedTimeline>(this), m_book->like(post)));
}

void FeedTimeline::vote(const QJsonObject &post, const QString &side)
{
    const QString id = feedText(post, QStringLiteral("id"));
    if (!current() || id.isEmpty() || m_book->voting(id))
        return;
    m_reactionError.clear();
    startDetached(react(QPointer<FeedTimeline>(this), m_book->vote(post, side)));
}

// The result goes to the caller and not into error(). The post is taken by value because the
// coroutine can outlive the caller's object. The member's own posts are refused.
QCoro::Task<std::optional<QString>> FeedTimeline::repost(QJsonObject post)
{
    const QString id = feedText(post, QStringLiteral("id"));
    if (!current() || id.isEmpty() || m_book->reposting(id) || timelineFlag(post, QStringLiteral("mine")))
        co_return std::nullopt;
    auto reposting = m_book->repost(post);
    co_return co_await std::move(reposting);
}

// A sentence from the book becomes the timeline's error; if the timeline is gone meanwhile it is
// dropped.
QCoro::Task<> FeedTimeline::react(QPointer<FeedTimeline> self, QCoro::Task<std::optional<QString>> reaction)
{
    const std::optional<QString> sentence = co_await std::move(reaction);
    if (self && sentence)
        self->setError(*sentence);
}

void FeedTimeline::setLive(bool live)
{
    if (live == m_live || m_disposed)
        return;
    m_live = live;
    touch();
}

// The returned timer doubles as the mark that something is already waiting, so the caller must
// store it and clear it when it fires.
QTimer *FeedTimeline::schedule(void (FeedTimeline::*due)())
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, due);
    timer->start(m_delay());
    return timer;
}

// Count, vote and trade events patch the post in place. A new post is only announced by its id,
// and larger changes wait for a timer.
void FeedTimeline::heard(const QJsonObject &event)
{
    if (!current())
        return;
    const QString kind = feedText(event, QStringLiteral("kind"));
    const QString id = feedText(event, QStringLiteral("post"));
    if (kind == u"likes") {
        // The member's own like in flight brings its own count.
        if (!m_book->liking(id))
            update(id, QJsonObject{{QStringLiteral("likeCount"), feedCount(event, QStringLiteral("likeCount"))}});
    } else if (kind == u"comments") {
        update(id, QJsonObject{{QStringLiteral("commentCount"), feedCount(event, QStringLiteral("commentCount"))}});
    } else if (kind == u"votes") {
        // As with likes, the member's own vote in flight is left to bring its counts.
        if (!m_book->voting(id))
            update(id, QJsonObject{{QStringLiteral("bullCount"), feedCount(event, QStringLiteral("bullCount"))},
                                   {QStringLiteral("bearCount"), feedCount(event, QStringLiteral("bearCount"))}});
    } else if (kind == u"trade") {
        if (event.value(u"trade").isObject())
            update(id, QJsonObject{{QStringLiteral("trade"), event.value(u"trade")}});
    } else if (kind == u"post") {
        // The event does not settle whether a post belongs to the mine or following scope, so
        // there it is ignored, as is an id already noted.
        if (id.isEmpty() || m_mine || m_following || m_freshIds.contains(id))
            return;
        if (!m_topic.isEmpty() && feedText(event, QStringLiteral("topic")) != m_topic)
            return;
        for (const QJsonObject &post : posts()) {
            if (feedText(post, QStringLiteral("id")) == id)
                return;
        }
        m_freshIds.insert(id);
        touch();
    } else if (kind == u"stories") {
        // Further events during the wait find the timer set and add nothing, so a burst ends in
        // one signal.
        if (can(QStringLiteral("stories")) && !m_storiesTimer)
            m_storiesTimer = schedule(&FeedTimeline::storiesTimerDue);
    } else if (kind == u"changed") {
        if (!m_changeTimer)
            m_changeTimer = schedule(&FeedTimeline::changeDue);
    }
}

void FeedTimeline::storiesTimerDue()
{
    // Runs inside the timer's own signal, so the timer may not be deleted directly. Clearing the
    // field lets the next event start a new wait.
    m_storiesTimer->deleteLater();
    m_storiesTimer = nullptr;
    if (current())
        Q_EMIT storiesDue();
}

void FeedTimeline::changeDue()
{
    m_changeTimer->deleteLater();
    m_changeTimer = nullptr;
    if (!current())
        return;
    // Older pages or a load under way: the list is not moved under the member.
    if (m_appended || m_book->loading()) {
        m_updated = true;
        touch();
        return;
    }
    startDetached(load());
}

void FeedTimeline::followsChanged()
{
    if (!current())
        return;
    // An unchanged value means the signal was about follows alone, which needs a redraw but no new
    // posts.
    const qint64 blocks = TraderFollows::of(m_store)->blocks();
    if (blocks == m_followRevision) {
        touch(); // follow buttons change
        return;
    }
    // A block elsewhere hides the blocked member's posts here too.
    m_followRevision = blocks;
    startDetached(load());
}

} // namespace dez

#include "moc_feed_timeline.cpp"
