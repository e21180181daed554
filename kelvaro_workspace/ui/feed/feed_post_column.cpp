/*
 * Shows the post feed as a scrolling column with a head above it and, when there is room, a rail
 * beside it. The current FeedPostBook holds the posts; its changed signal runs refresh(), which
 * matches the cards to the book by post id and rebuilds head and rail. Taps go the other way: a
 * card's callback looks up the latest record, asks the book to act, and a refusal comes back as a
 * sentence in the notice. Switching scope replaces the book, while the story book is kept. Dialogs
 * and requests run as detached coroutines that may outlive the column, so they hold it by QPointer
 * and test it again after waiting.
 */
#include "kelvaro_workspace/ui/feed/feed_post_column.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/feed/feed_compose.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_head.h"
#include "kelvaro_workspace/ui/feed/feed_home_strip.h"
#include "kelvaro_workspace/ui/feed/feed_composer.h"
#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_post_options.h"
#include "kelvaro_workspace/ui/feed/feed_rail.h"
#include "kelvaro_workspace/ui/chat/chat_pages.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "kelvaro_workspace/ui/feed/feed_story_composer.h"
#include "kelvaro_workspace/ui/feed/feed_story_tray.h"
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/shop/feed_shop_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr int kColumnWidth = 720;
constexpr char32_t kColumnRefreshGlyph = 0xE5D5; // refresh
constexpr char32_t kColumnDecorGlyph = 0xEA12;   // storefront

// Only a real JSON true counts. A missing key, null, 1 or the string "true" all give false.
bool columnHolds(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}
} // namespace

FeedPostColumn::FeedPostColumn(DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_book(new FeedPostBook(store, DezQuery{}, std::nullopt, this))
{
    setObjectName(QStringLiteral("feed-post-column"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    // An empty layout that keeps the head's place above the notice and the list, so buildHead()
    // can swap its one widget without knowing the positions around it. m_railSlot does the same
    // for the rail.
    m_headSlot = new QVBoxLayout;
    m_headSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_headSlot);
    m_notice = new FeedNotice;
    m_notice->hide();
    column->addWidget(m_notice);
    m_list = new QVBoxLayout;
    m_list->setSpacing(12);
    column->addLayout(m_list);
    m_older = new QPushButton(QStringLiteral("Older posts"));
    m_older->setObjectName(QStringLiteral("feed-older"));
    // Passing true asks for the next older posts, where the plain load() used elsewhere starts
    // from the newest.
    connect(m_older, &QPushButton::clicked, this, [this] { startDetached(m_book->load(true)); });
    column->addWidget(m_older, 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto *scroll = centredScrollArea(content, kColumnWidth);
    scroll->setObjectName(QStringLiteral("feed-post-column-scroll"));

    auto *railContent = new QWidget;
    m_railSlot = new QVBoxLayout(railContent);
    m_railSlot->setContentsMargins(0, 16, 16, 24);
    m_railScroll = transparentScrollArea(railContent);
    m_railScroll->setObjectName(QStringLiteral("feed-rail-scroll"));
    m_railScroll->setWidgetResizable(true);
    m_railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The extra 16 pixels match the right margin set on m_railSlot, which leaves the rail its full
    // kWidth.
    m_railScroll->setFixedWidth(FeedRail::kWidth + 16);
    m_railScroll->hide();

    m_listScroll = scroll;
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addStretch(0);
    box->addWidget(scroll, 1);
    box->addWidget(m_railScroll);
    box->addStretch(0);
    content->setMinimumWidth(std::min(kColumnWidth, 480));
    // The book is connected before its first load, so that no change is missed. refresh() runs in
    // between to give the column a head while the answer is still on its way.
    watch(m_book);
    refresh();
    // The book keeps its own failure for the notice.
    startDetached(m_book->load());
}

// Has to be called for each book that becomes m_book. Qt runs the slots in the order they were
// connected, so the cards and head are up to date before the stories are considered. The
// connections go away with the book.
void FeedPostColumn::watch(FeedPostBook *book)
{
    connect(book, &FeedPostBook::changed, this, &FeedPostColumn::refresh);
    connect(book, &FeedPostBook::changed, this, &FeedPostColumn::followStories);
}

void FeedPostColumn::followStories()
{
    // Nothing starts while the posts are loading; the change that ends the load brings control
    // back here, and the stories capability is then tested on the settled book.
    if (m_book->loading() || !m_book->can(QStringLiteral("stories")))
        return;
    FeedStoryBook *book = stories();
    // The book keeps its last groups when a load fails; the tray shows what it has.
    if (!book->loaded() && !book->loading())
        startDetached(book->load());
}

// Made on first use and then shared by the tray, the story composer and the viewer, so a story
// added in one appears in the others. It does not depend on the scope and so stays when
// showFollowing() replaces the post book.
FeedStoryBook *FeedPostColumn::stories()
{
    if (!m_stories)
        m_stories = new FeedStoryBook(m_store, this);
    return m_stories;
}

// Unlike followStories(), this loads the stories again even when they are already there. The two
// loads run side by side and neither waits for the other.
void FeedPostColumn::reload()
{
    if (m_book->can(QStringLiteral("stories")))
        startDetached(stories()->load());
    startDetached(m_book->load());
}

QWidget *FeedPostColumn::buildTray(const QString &author, bool founder, const QString &photo, const QString &word,
                                   QList<FeedLiveTrade> live)
{
    const QPointer<FeedPostColumn> me(this);
    FeedStoryTray::Inputs tray;
    tray.store = m_store;
    tray.book = stories();
    tray.name = author;
    tray.founder = founder;
    tray.photo = photo;
    tray.word = word;
    tray.live = std::move(live);
    tray.wide = m_wide;
    // Without an author name onAdd stays empty, so the tray gets no way to add a story.
    if (!author.isEmpty()) {
        tray.onAdd = [me] {
            if (me && me->m_store)
                startDetached(addStory(me));
        };
    }
    tray.onOpen = [me](std::shared_ptr<FeedStoryGroup> group) {
        if (me)
            startDetached(me->watchStories(std::move(group)));
    };
    return new FeedStoryTray(std::move(tray));
}

// QCoro tasks start running at the call, so self and its store are used straight away and the
// caller must have checked both, as onAdd does. Nothing touches self after the wait.
QCoro::Task<> FeedPostColumn::addStory(QPointer<FeedPostColumn> self)
{
    // The story book takes the shared story itself; the tray follows the book.
    auto composing = showFeedStoryComposer(self, self->m_store, self->stories(), feedMemberMarkets(self->m_store));
    co_await std::move(composing);
}

// The chat and the column are tracked separately because either can go while the conversation is
// being opened. A refusal is shown only if the column is still there to show it.
QCoro::Task<> FeedPostColumn::messageMember(QPointer<FeedPostColumn> self, QPointer<ChatController> chat, QString memberId)
{
    if (!chat)
        co_return;
    auto opening = chat->openMember(memberId);
    const ChatOpened opened = co_await std::move(opening);
    if (self && opened.refused)
        self->say(*opened.refused);
}

// This is a plain function that passes on the viewer's task, not a coroutine, so its own use of
// this ends when it returns.
QCoro::Task<> FeedPostColumn::watchStories(std::shared_ptr<FeedStoryGroup> group)
{
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    FeedStoryViewer::MessageOpener onMessage;
    const QPointer<ChatController> chat = ChatScope::read(this);
    // Messaging needs the member's own feed id and a chat that is connected now.
    if (self && !self->authorId().isEmpty() && chat && chat->enabled() && chat->connected()) {
        // The fallback opener below can run long after this call, while the viewer is open, so it
        // captures guarded pointers instead of this. If the conditions above fail, onMessage stays
        // empty and the viewer is given no opener.
        const QPointer<FeedPostColumn> me(this);
        // The workspace's own opener brings the conversation on screen from over the viewer.
        if (MemberChatOpener open = memberChatOpener())
            onMessage = [open](QWidget *context, QString memberId) { open(context, memberId); };
        else
            onMessage = [me, chat](QWidget *, QString memberId) { startDetached(messageMember(me, chat, std::move(memberId))); };
    }
    // Profiles have no opener in the workspace yet, so the viewer offers none.
    return openFeedStories(this, m_store, stories(), {}, std::move(onMessage), std::move(group));
}

void FeedPostColumn::showFollowing(bool on)
{
    // A tap on the scope already shown must not throw away a loaded book and fetch it again.
    if (on == m_following)
        return;
    m_following = on;
    // A scope is a query of its own: a new book, so a late answer of the old scope lands nowhere.
    FeedPostBook *old = m_book;
    DezQuery query;
    if (on)
        query.insert(QStringLiteral("following"), QStringLiteral("1"));
    m_book = new FeedPostBook(m_store, query, std::nullopt, this);
    // m_book already points to the new book here. Cards that stay on screen also reach the new
    // one, because their callbacks read m_book at the time of the tap. The old object is deleted
    // later, in case one of its own calls is still on the stack.
    old->dispose();
    old->deleteLater();
    watch(m_book);
    refresh();
    startDetached(m_book->load());
}

void FeedPostColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom;
    // Head and rail depend on the width only through m_wide, so they are rebuilt when kWideFrom is
    // crossed and left alone during the rest of a drag.
    if (wide == m_wide)
        return;
    m_wide = wide;
    buildHead();
    buildRail();
}

// The old head or rail may be the sender of the tap that rebuilt them: it goes once the tap is over.
static void columnDropLater(QLayout *slot, QWidget *view)
{
    if (!view)
        return;
    // Out of the layout and hidden at once, the old view takes no room beside its replacement
    // during the short time it still exists.
    slot->removeWidget(view);
    view->hide();
    view->deleteLater();
}

// Runs after each book change, when the width class changes and when the member changes their
// look. It reads everything anew and keeps no widget from before, so a value the head shows needs
// no update path of its own.
void FeedPostColumn::buildHead()
{
    columnDropLater(m_headSlot, m_headView);
    m_headView = new QWidget;
    m_headView->setObjectName(QStringLiteral("feed-head"));
    auto *head = new QVBoxLayout(m_headView);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    const QString author = self ? self->author() : QString();
    const QString selfId = self ? self->authorId() : QString();
    const QString word = self ? self->avatarWord() : QString();
    // Each optional part of the head hangs on a capability the book reports. can() is asked on
    // every build, so a capability that arrives with a later answer appears at the next change.
    const bool badges = m_book->can(QStringLiteral("badges"));
    const bool trades = m_book->can(QStringLiteral("trades"));
    const bool pnl = m_book->can(QStringLiteral("pnl"));
    const bool founder = badges && self && self->founder();
    const QString photo = badges && self ? self->photo() : QString();
    // The worn frame only while decorations are on.
    const std::optional<FeedLook> look = m_book->can(QStringLiteral("decorations")) && self && self->wear()
        ? self->wear()->frame : std::nullopt;
    const QList<QJsonObject> &posts = m_book->posts();
    // Few posts in everyone's scope: the head offers ways to start; other scopes keep what it found.
    if (!m_following && m_book->loaded())
        m_sparse = posts.size() < 6 && m_book->cursor().isEmpty();
    // Three posts with an empty cursor count as sparse, and so does an empty feed. Six posts
    // don't, nor do three with older ones still to fetch. While the book has not loaded, m_sparse
    // keeps its last value, so the start tiles don't flicker during a scope change.
    const QList<FeedStart> starts = m_sparse ? feedStarts(m_book->can(QStringLiteral("levels")), pnl, trades) : QList<FeedStart>{};
    const QPointer<FeedPostColumn> me(this);
    QList<FeedHeadAction> actions;
    if (m_book->can(QStringLiteral("decorations")) && !author.isEmpty()) {
        actions.append({kColumnDecorGlyph, QStringLiteral("Decorations"), QStringLiteral("feed-decorations"),
                        [me, author, founder, photo] {
                            if (me)
                                startDetached(me->decorate(author, founder, photo));
                        }});
    }
    // The last value is false while the book loads. It is fixed for this head; the rebuild on the
    // book's next change brings the new state.
    actions.append({kColumnRefreshGlyph, QStringLiteral("Refresh feed"), QStringLiteral("feed-refresh"),
                    [me] {
                        if (me)
                            me->reload();
                    },
                    !m_book->loading()});
    // An empty action, not one that does nothing, tells the bar that composing is unavailable when
    // no author name is known.
    const FeedKindAction onCompose = author.isEmpty() ? FeedKindAction{} : [me](const QString &kind) {
        if (me)
            startDetached(composed(me, std::nullopt, kind));
    };
    auto onStart = [me](const FeedStart &tile) {
        if (me)
            startDetached(composed(me, std::nullopt, tile.topic, QString(), tile.start));
    };
    // There are two heads. With stories it is a title line, the tray and a post bar; without them
    // it is a hero with figures drawn from the posts, a compose bar and perhaps the pulse card.
    if (m_book->can(QStringLiteral("stories"))) {
        head->addWidget(new FeedHeadLine(false, m_wide, actions));
        head->addWidget(buildTray(author, founder, photo, word, trades ? feedLiveTrades(posts) : QList<FeedLiveTrade>{}));
        head->addSpacing(12);
        FeedPostBar::Inputs bar;
        bar.name = author;
        bar.photo = photo;
        bar.word = word;
        bar.founder = founder;
        bar.wide = m_wide;
        bar.look = look;
        bar.starts = starts;
        bar.onCompose = onCompose;
        bar.onStart = onStart;
        // Both buttons open the composer on a journal post and differ in the attachment they name.
        // Without the media capability their actions stay empty.
        if (m_book->can(QStringLiteral("media"))) {
            bar.onPhoto = [me] {
                if (me)
                    startDetached(composed(me, std::nullopt, QStringLiteral("journal"), QStringLiteral("photo")));
            };
            bar.onVideo = [me] {
                if (me)
                    startDetached(composed(me, std::nullopt, QStringLiteral("journal"), QStringLiteral("video")));
            };
        }
        head->addWidget(new FeedPostBar(std::move(bar)));
    } else {
        // The second argument says whether older posts remain beyond those loaded, so the pulse
        // can tell a partial list from a whole one.
        const FeedPulse pulse(posts, !m_book->cursor().isEmpty(), pnl, trades);
        auto *hero = new FeedHero(pulse, false, actions, !m_wide);
        hero->setMinimumHeight(m_wide ? 150 : 160);
        head->addWidget(hero);
        head->addSpacing(12);
        FeedComposeBar::Inputs bar;
        bar.name = author;
        bar.word = word;
        bar.owner = founder;
        bar.photo = photo;
        bar.look = look;
        bar.starts = starts;
        bar.onCompose = onCompose;
        bar.onStart = onStart;
        head->addWidget(new FeedComposeBar(std::move(bar)));
        const QList<FeedLiveTrade> live = trades ? feedLiveTrades(posts) : QList<FeedLiveTrade>{};
        // The gap is added inside the condition, so a pulse not worth showing leaves no blank
        // strip.
        if (FeedPulseCard::worthShowing(pulse, live)) {
            head->addSpacing(12);
            head->addWidget(new FeedPulseCard({pulse, live, {}, badges, !m_wide, {}}));
        }
    }
    // The tabs need the member's own feed id. Without one there is no way to switch from here and
    // the column stays in its current scope.
    if (!selfId.isEmpty()) {
        head->addSpacing(10);
        head->addWidget(new FeedScopeTabs(m_following, [me](bool on) {
            if (me)
                me->showFollowing(on);
        }, {}, m_wide));
    }
    m_headSlot->addWidget(m_headView);
    showAdopted(m_headView);
}

// The strings are taken by value because the coroutine keeps running after the tap handler and its
// captures may be gone. The shop reports a new look through onWear, possibly after the column has
// closed, hence the guarded pointer.
QCoro::Task<> FeedPostColumn::decorate(QString author, bool founder, QString photo)
{
    const QPointer<FeedPostColumn> me(this);
    auto onWear = [me](std::optional<FeedWear> wear) {
        if (me)
            me->wearNow(std::move(wear));
    };
    co_await showFeedShop(this, author, onWear, founder, photo, m_store.get());
}

void FeedPostColumn::wearNow(std::optional<FeedWear> wear)
{
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    // A look equal to the present one ends here, which spares the patches and the rebuild of the
    // head.
    if (!self || !m_book->current() || self->wear() == wear)
        return;
    self->wearNow(wear);
    // The member's own cards show the new look at once, without a reload.
    const QJsonValue worn = wear && !wear->isEmpty() ? QJsonValue(wear->toJson()) : QJsonValue(QJsonValue::Null);
    // A copy of the list, because patch() changes the book's posts while the loop is running. A
    // look taken off is sent as JSON null: the key has to be in the patch for the old look to be
    // replaced.
    const QList<QJsonObject> posts = m_book->posts();
    for (const QJsonObject &post : posts)
        if (post.value(u"mine") == QJsonValue(true))
            m_book->patch(feedText(post, QStringLiteral("id")), QJsonObject{{QStringLiteral("wear"), worn}});
    // Needed even when none of the loaded posts is the member's own, since then nothing is patched
    // and no change from the book would renew the head.
    buildHead();
}

void FeedPostColumn::buildRail()
{
    columnDropLater(m_railSlot, m_railView);
    // A narrow column returns below without making a new rail. Left as it was, the pointer would
    // refer to a deleted widget the next time columnDropLater() gets it.
    m_railView = nullptr;
    m_railScroll->setVisible(m_wide);
    // Beside the rail the list keeps its own width, so the two stand together in the middle.
    m_listScroll->setMaximumWidth(m_wide ? kColumnWidth + 16 : QWIDGETSIZE_MAX);
    if (!m_wide)
        return;
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    // The rail gets the posts as they are now and is not told of later changes, which is why
    // refresh() builds a new one each time.
    m_railView = new FeedRail({m_book->posts(), {}, self && !self->authorId().isEmpty(), m_book->can(QStringLiteral("trades")),
                               m_book->can(QStringLiteral("votes")), {}, {}, {}, {}});
    m_railSlot->addWidget(m_railView);
    showAdopted(m_railView);
}

FeedPostColumn::~FeedPostColumn()
{
    // The books are children of the column and are deleted after this body has run. They are told
    // to stop first, while the column is still whole. m_stories is null if stories were not asked
    // for.
    m_book->dispose();
    if (m_stories)
        m_stories->dispose();
}

void FeedPostColumn::say(const QString &sentence)
{
    m_notice->setText(sentence);
    // An empty sentence hides the notice, so no blank box is left above the list.
    m_notice->setVisible(!sentence.isEmpty());
}

void FeedPostColumn::refresh()
{
    // An empty error does not clear the notice, so a sentence from a refused like or vote stays
    // readable through the changes that follow it.
    if (!m_book->error().isEmpty())
        say(m_book->error());
    QHash<QString, FeedPostCard *> kept;
    int at = 0;
    for (const QJsonObject &post : m_book->posts()) {
        const QString id = feedText(post, QStringLiteral("id"));
        // Taking each card out of m_cards leaves behind those whose posts are gone. With cards A,
        // B, C and posts B, D, card B is reused, D is made, and A and C remain for deletion below.
        FeedPostCard *card = m_cards.take(id);
        if (!card)
            card = makeCard(post);
        else if (card->post() != post)
            card->setPost(post);
        // Inserting a card that is already in this layout moves it. Since places are filled from 0
        // upwards, the list ends in the book's order and leftover cards are pushed behind it.
        m_list->insertWidget(at++, card);
        kept.insert(id, card);
    }
    // Deleted later because the change may have been started by a tap inside the very card that
    // goes.
    for (FeedPostCard *gone : std::as_const(m_cards))
        gone->deleteLater();
    m_cards = kept;
    // An empty cursor means there is nothing older to ask for. While a load runs the button stays
    // visible but disabled, so a second click can't start another.
    m_older->setVisible(!m_book->cursor().isEmpty());
    m_older->setEnabled(!m_book->loading());
    buildHead();
    buildRail();
}

// The callbacks keep the post's id instead of its record. A record captured here would go stale
// after the first like or edit, so current() finds the present one at each tap.
FeedPostCard *FeedPostColumn::makeCard(const QJsonObject &post)
{
    const QString id = feedText(post, QStringLiteral("id"));
    const QPointer<FeedPostColumn> self(this);
    // Gives nothing when the column is gone or the post has left the list. A value therefore also
    // proves that self is alive, which the callbacks below rely on when they use it without a test
    // of their own.
    auto current = [self, id]() -> std::optional<QJsonObject> {
        if (!self)
            return std::nullopt;
        for (const QJsonObject &p : self->m_book->posts()) {
            if (feedText(p, QStringLiteral("id")) == id)
                return p;
        }
        return std::nullopt;
    };
    FeedPostCard::Inputs in;
    in.post = post;
    in.store = m_store;
    in.votes = m_book->can(QStringLiteral("votes"));
    in.trades = m_book->can(QStringLiteral("trades"));
    in.badges = m_book->can(QStringLiteral("badges"));
    in.pnl = m_book->can(QStringLiteral("pnl"));
    in.decorations = m_book->can(QStringLiteral("decorations"));
    // A second tap while the first like is still under way is dropped, so the two requests can't
    // cross. Votes and reposts are held back in the same way.
    in.onLike = [self, current] {
        if (const auto p = current(); p && !self->m_book->liking(feedText(*p, QStringLiteral("id"))))
            self->react(self->m_book->like(*p));
    };
    in.onVote = [self, current](const QString &side) {
        if (const auto p = current(); p && !self->m_book->voting(feedText(*p, QStringLiteral("id"))))
            self->react(self->m_book->vote(*p, side));
    };
    in.onRepost = [self, current] {
        if (const auto p = current(); p && !columnHolds(*p, "mine") && !self->m_book->reposting(feedText(*p, QStringLiteral("id"))))
            self->react(self->m_book->repost(*p));
    };
    in.onShare = [self, current](const QString &key) {
        if (const auto p = current())
            self->choose(*p, key);
    };
    in.onOptions = [self, current] {
        if (const auto p = current())
            startDetached(options(self, *p));
    };
    // Made without a parent: refresh() puts it into the list's layout, which gives it one.
    auto *card = new FeedPostCard(std::move(in));
    return card;
}

void FeedPostColumn::react(QCoro::Task<std::optional<QString>> reaction)
{
    startDetached(settle(QPointer<FeedPostColumn>(this), std::move(reaction)));
}

// The reaction is moved into this coroutine, which keeps it alive until it ends even if the column
// closes meanwhile. No sentence means there is nothing to tell the member.
QCoro::Task<> FeedPostColumn::settle(QPointer<FeedPostColumn> self, QCoro::Task<std::optional<QString>> reaction)
{
    const std::optional<QString> sentence = co_await std::move(reaction);
    if (self && sentence)
        self->say(*sentence);
}

void FeedPostColumn::choose(const QJsonObject &post, const QString &key)
{
    // A key that matches none of the branches does nothing. The chat hook can be unset, and then
    // this choice has no effect either.
    if (key == u"chat") {
        if (const FeedShareToChat hook = feedShareToChat())
            hook(this, post);
    } else if (key == u"repost") {
        if (!m_book->reposting(feedText(post, QStringLiteral("id"))))
            react(m_book->repost(post));
    } else if (key == u"quote") {
        // The kind is left empty because a quote goes to its own dialog, and composed() does not
        // read the kind on that path.
        startDetached(composed(QPointer(this), post, QString()));
    } else if (key == u"link") {
        QGuiApplication::clipboard()->setText(feedPostLink(feedText(post, QStringLiteral("id"))));
    }
}

// One path for new posts, start tiles and quotes; quoted decides which dialog opens. The arguments
// are held by value since the dialog can stay open long after the caller has returned.
QCoro::Task<> FeedPostColumn::composed(QPointer<FeedPostColumn> self, std::optional<QJsonObject> quoted, QString kind,
                                        QString attach, QString start)
{
    if (!self || !self->m_store)
        co_return;
    // Stays empty when the dialog ends without a post, and the list is then left as it is. The
    // post goes into whichever book is current when the dialog closes, which can differ from the
    // one at the start.
    std::optional<QJsonObject> post;
    if (quoted) {
        auto quoting = showFeedQuote(self, self->m_store, *quoted);
        post = co_await std::move(quoting);
    } else {
        auto composing = openFeedCompose(self, self->m_store, kind, attach, start);
        post = co_await std::move(composing);
    }
    // The published post joins the top of the list at once; the next load places it for good.
    if (self && post && !feedText(*post, QStringLiteral("id")).isEmpty())
        self->m_book->insert(*post);
}

QCoro::Task<> FeedPostColumn::options(QPointer<FeedPostColumn> self, QJsonObject post)
{
    if (!self)
        co_return;
    auto asking = showFeedPostOptions(self, self->m_store, post);
    // The column can close while the question is open, so self is tested again. No answer leaves
    // the post in place.
    const std::optional<QJsonObject> answer = co_await std::move(asking);
    if (!self || !answer)
        co_return;
    // A block can affect several posts at once, so the whole list is loaded again. Other answers
    // concern this post alone, and it is taken out without a request for the list.
    if (columnHolds(*answer, "blocked"))
        co_await self->m_book->load(); // the blocked author's posts leave the list
    else if (self)
        self->m_book->remove(feedText(post, QStringLiteral("id")));
}

} // namespace dez

#include "moc_feed_post_column.cpp"
