#include "kelvaro_workspace/ui/feed/kelvaro_feed_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/feed/feed_compose.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/feed_timeline.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_pages.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/feed/feed_blocks_dialog.h"
#include "kelvaro_workspace/ui/feed/feed_composer.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_head.h"
#include "kelvaro_workspace/ui/feed/feed_home_strip.h"
#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_post_options.h"
#include "kelvaro_workspace/ui/feed/feed_rail.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_open.h"
#include "kelvaro_workspace/ui/feed/feed_share_choice.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "kelvaro_workspace/ui/feed/feed_thread.h"
#include "kelvaro_workspace/ui/feed/feed_story_composer.h"
#include "kelvaro_workspace/ui/feed/feed_story_tray.h"
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/row_bands.h"
#include "kelvaro_workspace/ui/shop/feed_shop_dialog.h"
#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/ui/social/trader_list.h"
#include "kelvaro_workspace/ui/social/trader_profile_page.h"
#include "kelvaro_workspace/ui/social/trader_social.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <optional>

namespace dez {

namespace {
constexpr int kColumnWidth = 720;
constexpr int kCardPieceMs = 16; // a frame
constexpr char32_t kPageRefreshGlyph = 0xE5D5;  // refresh
constexpr char32_t kPageDecorGlyph = 0xEA12;    // storefront
constexpr char32_t kPageMarketGlyph = 0xE6E1;   // show_chart
constexpr char32_t kPageRisingGlyph = 0xE8E5;   // trending_up
constexpr char32_t kPageFallingGlyph = 0xE8E3;  // trending_down
constexpr char32_t kPageFollowGlyph = 0xE7EF;   // group
constexpr char32_t kPageEmptyGlyph = 0xE0B9;    // forum
constexpr char32_t kPageArrowGlyph = 0xE5D8;    // arrow_upward

bool pageHolds(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

struct PageTopic {
    QString key;
    QString label;
};

const QList<PageTopic> &pageTopics()
{
    static const QList<PageTopic> topics{{QString(), QStringLiteral("All posts")},
                                         {QStringLiteral("idea"), QStringLiteral("Trade idea")},
                                         {QStringLiteral("journal"), QStringLiteral("Trade journal")},
                                         {QStringLiteral("question"), QStringLiteral("Question")}};
    return topics;
}

struct PageResult {
    QString key;
    QString label;
    QString empty; // what "No post here has a …" ends with
};

const QList<PageResult> &pageResults()
{
    static const QList<PageResult> results{
        {QStringLiteral("live"), QStringLiteral("Live trades"), QStringLiteral("trade that is open now")},
        {QStringLiteral("win"), QStringLiteral("Wins"), QStringLiteral("winning trade")},
        {QStringLiteral("loss"), QStringLiteral("Losses"), QStringLiteral("losing trade")},
        {QStringLiteral("pnl"), QStringLiteral("P&L"), QStringLiteral("shared P&L")}};
    return results;
}

QPushButton *pageChip(const QString &label, const QString &key, bool selected, std::function<void()> onTap)
{
    auto *chip = new QPushButton(QString(label).replace(u'&', QStringLiteral("&&")));
    chip->setObjectName(key);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgba(128,128,128,0.45); border-radius: 15px;"
                                       " padding: 5px 12px; }"
                                       "QPushButton:checked { background: rgba(40,100,237,0.16); border-color: #2864ED; }"));
    QObject::connect(chip, &QPushButton::clicked, chip, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    return chip;
}

int heightAt(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// The old view may be the sender of the tap that rebuilt it: it goes once the tap is over.
void pageDropLater(QLayout *slot, QWidget *view)
{
    if (!view)
        return;
    slot->removeWidget(view);
    view->hide();
    view->deleteLater();
}

// Everything the head, the empty state and the rail show, so that a change of none of it (a live
// count a card already shows) makes none of them again.
QJsonArray partsShown(const FeedTimeline &t, const FeedSelf *self, bool wide)
{
    const FeedTimelineView &view = t.view();
    QJsonArray features;
    for (const char *feature : {"stories", "media", "badges", "trades", "pnl", "decorations", "levels", "votes"})
        features.append(t.can(QLatin1String(feature)));
    QStringList results(view.results.cbegin(), view.results.cend());
    results.sort();
    QJsonArray live;
    for (const FeedLiveTrade &trade : view.live)
        live.append(trade.post);
    QJsonArray trending;
    for (const auto &[symbol, count] : view.trending)
        trending.append(QJsonArray{symbol, count});
    QJsonArray sentiment;
    for (const FeedMarketVotes &votes : view.sentiment)
        sentiment.append(QJsonArray{votes.symbol, votes.bulls, votes.bears});
    QJsonArray liked;
    for (const QJsonObject &post : view.liked)
        liked.append(post);
    const FeedPulse &p = view.pulse;
    const QJsonArray pulse{p.posts, p.live, p.wins, p.losses, p.evens, p.shared, p.likes, p.replies, p.more};
    const QJsonArray member{self ? self->author() : QString(), self ? self->authorId() : QString(),
                            self ? self->avatarWord() : QString(), self ? self->photo() : QString(),
                            self && self->founder(),
                            self && self->wear() ? QJsonValue(self->wear()->toJson()) : QJsonValue()};
    return QJsonArray{member, features, wide, t.live(), t.loading(), t.sparse(), t.following(), t.mine(),
                      t.topic(), t.resultFilter(), t.symbolFilter(), t.error().isEmpty(), view.shown.isEmpty(),
                      QJsonArray::fromStringList(results), live, pulse, trending, sentiment, liked};
}

} // namespace

KelvaroFeedPage::KelvaroFeedPage(DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_timeline(new FeedTimeline(store, this))
{
    setObjectName(QStringLiteral("kelvaro-feed-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_signIn = new QLabel(QStringLiteral("Sign in with your approved Dez membership."));
    m_signIn->setObjectName(QStringLiteral("feed-sign-in"));
    m_signIn->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_signIn);
    // One clock for every worn decoration on the page.
    m_body = new FeedDecorMotion;
    outer->addWidget(m_body, 1);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(0);
    m_headSlot = new QVBoxLayout;
    m_headSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_headSlot);
    column->addSpacing(8);
    m_notice = new FeedNotice;
    m_notice->hide();
    column->addWidget(m_notice);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("feed-progress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->hide();
    column->addWidget(m_progress);
    m_emptySlot = new QVBoxLayout;
    m_emptySlot->setContentsMargins(0, 8, 0, 0);
    column->addLayout(m_emptySlot);
    column->addSpacing(4);
    m_list = new QVBoxLayout;
    m_list->setSpacing(12);
    column->addLayout(m_list);
    m_older = new QPushButton(QStringLiteral("Older posts"));
    m_older->setObjectName(QStringLiteral("feed-older"));
    connect(m_older, &QPushButton::clicked, this, [this] { startDetached(m_timeline->load(true)); });
    column->addSpacing(12);
    column->addWidget(m_older, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The centred column takes the width its content asks for: a short list (one narrow card under
    // a filter) must not narrow it, or the head's fixed-height parts are squeezed over each other.
    column->addSpacerItem(new QSpacerItem(kColumnWidth, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    auto *scroll = centredScrollArea(content, kColumnWidth);
    scroll->setObjectName(QStringLiteral("feed-post-column-scroll"));
    scroll->setVerticalScrollBar(new RowBandScrollBar(Qt::Vertical)); // as tall as the window
    m_listScroll = scroll;

    // Floats over the top of the list, outside the scrolled content.
    m_fresh = new QPushButton(scroll);
    m_fresh->setObjectName(QStringLiteral("feed-fresh"));
    m_fresh->setCursor(Qt::PointingHandCursor);
    m_fresh->setStyleSheet(QStringLiteral("QPushButton { background: #2864ED; color: white; border-radius: 17px;"
                                          " padding: 8px 16px; font-weight: 600; }"
                                          "QPushButton:disabled { background: rgba(40,100,237,0.5); }"));
    m_fresh->setIcon(glyphIcon(kPageArrowGlyph, 16, Qt::white, IconFont::material));
    m_fresh->hide();
    connect(m_fresh, &QPushButton::clicked, this, [this] {
        const QPointer<KelvaroFeedPage> me(this);
        startDetached([](QPointer<KelvaroFeedPage> page) -> QCoro::Task<> {
            auto loading = page->m_timeline->showFresh();
            co_await std::move(loading);
            if (page)
                page->m_listScroll->verticalScrollBar()->setValue(0);
        }(me));
    });

    auto *railContent = new QWidget;
    m_railSlot = new QVBoxLayout(railContent);
    m_railSlot->setContentsMargins(0, 16, 16, 24);
    m_railScroll = transparentScrollArea(railContent);
    m_railScroll->setObjectName(QStringLiteral("feed-rail-scroll"));
    m_railScroll->setVerticalScrollBar(new RowBandScrollBar(Qt::Vertical));
    m_railScroll->setWidgetResizable(true);
    m_railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_railScroll->setFixedWidth(FeedRail::kWidth + 16);
    m_railScroll->hide();

    auto *box = new QHBoxLayout(m_body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addStretch(0);
    box->addWidget(scroll, 1);
    box->addWidget(m_railScroll);
    box->addStretch(0);
    content->setMinimumWidth(std::min(kColumnWidth, 480));

    m_pieces = new QTimer(this);
    m_pieces->setObjectName(QStringLiteral("feed-card-pieces"));
    m_pieces->setSingleShot(true);
    m_pieces->setInterval(kCardPieceMs);
    connect(m_pieces, &QTimer::timeout, this, [this] {
        if (!m_timeline->current())
            return;
        // Under a page pushed over the workspace (a story, a thread) the column waits: laying it
        // out again would redraw the page on top of it.
        if (feedCovered(this)) {
            m_pieces->start();
            return;
        }
        placeCards(true);
    });
    connect(m_timeline, &FeedTimeline::changed, this, &KelvaroFeedPage::refresh);
    connect(m_timeline, &FeedTimeline::changed, this, &KelvaroFeedPage::followStories);
    connect(m_timeline, &FeedTimeline::storiesDue, this, [this] { startDetached(stories()->load()); });
    if (store)
        connect(store, &DezStore::changed, this, &KelvaroFeedPage::followStore);
    m_wasCurrent = m_timeline->current();
    refresh();
}

KelvaroFeedPage::~KelvaroFeedPage()
{
    m_timeline->dispose();
    if (m_stories)
        m_stories->dispose();
}

FeedPostBook *KelvaroFeedPage::book() const
{
    return m_timeline->book();
}

bool KelvaroFeedPage::following() const
{
    return m_timeline->following();
}

void KelvaroFeedPage::showFollowing(bool on)
{
    m_timeline->showFollowing(on);
}

// Only a change of whether the page is current rebuilds it; the store changes often.
void KelvaroFeedPage::followStore()
{
    const bool now = m_timeline->current();
    if (now == m_wasCurrent)
        return;
    m_wasCurrent = now;
    refresh();
}

void KelvaroFeedPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_answered)
        settleParts();
    linkChat();
}

bool KelvaroFeedPage::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        linkChat();
    return QWidget::event(event);
}

void KelvaroFeedPage::linkChat()
{
    ChatController *chat = ChatScope::read(this);
    if (chat == m_chat)
        return;
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    m_chat = chat;
    if (chat) {
        connect(chat, &ChatController::feedEvent, this, [this](const QJsonObject &event) { m_timeline->heard(event); });
        connect(chat, &ChatController::changed, this, &KelvaroFeedPage::chatChanged);
    }
    chatChanged();
}

void KelvaroFeedPage::chatChanged()
{
    m_timeline->setLive(m_chat && m_chat->feedLive());
}

void KelvaroFeedPage::followStories()
{
    if (m_timeline->loading() || !m_timeline->can(QStringLiteral("stories")))
        return;
    FeedStoryBook *book = stories();
    // The book keeps its last groups when a load fails; the tray shows what it has.
    if (!book->loaded() && !book->loading())
        startDetached(book->load());
}

FeedStoryBook *KelvaroFeedPage::stories()
{
    if (!m_stories)
        m_stories = new FeedStoryBook(m_store, this);
    return m_stories;
}

void KelvaroFeedPage::reload()
{
    if (m_timeline->can(QStringLiteral("stories")))
        startDetached(stories()->load());
    startDetached(m_timeline->load());
}

QWidget *KelvaroFeedPage::buildTray(const QString &author, bool founder, const QString &photo, const QString &word,
                                    QList<FeedLiveTrade> live)
{
    const QPointer<KelvaroFeedPage> me(this);
    FeedStoryTray::Inputs tray;
    tray.store = m_store;
    tray.book = stories();
    tray.name = author;
    tray.founder = founder;
    tray.photo = photo;
    tray.word = word;
    tray.live = std::move(live);
    tray.wide = m_wide;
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
    tray.onThread = threadOpener();
    return new FeedStoryTray(std::move(tray));
}

FeedPostAction KelvaroFeedPage::threadOpener()
{
    const QPointer<KelvaroFeedPage> me(this);
    return [me](const QJsonObject &post) {
        if (me) // the thread is a page of its own; nothing waits here
            startDetached(thread(me, post));
    };
}

FeedPostAction KelvaroFeedPage::authorOpener()
{
    const QPointer<KelvaroFeedPage> me(this);
    return [me](const QJsonObject &post) {
        if (!me || !me->m_store)
            return;
        if (pageHolds(post, "mine"))
            me->openOwn();
        else if (const QString author = feedText(post, QStringLiteral("authorId")); !author.isEmpty())
            traderProfileOpener(me->m_store)(me, author);
    };
}

void KelvaroFeedPage::openOwn()
{
    if (m_store) // the account page shows itself; nothing waits here
        startDetached(openOwnProfile(this, m_store, TraderLinks()));
}

QCoro::Task<> KelvaroFeedPage::addStory(QPointer<KelvaroFeedPage> self)
{
    // The story book takes the shared story itself; the tray follows the book.
    auto composing = showFeedStoryComposer(self, self->m_store, self->stories(), feedMemberMarkets(self->m_store));
    co_await std::move(composing);
}

QCoro::Task<> KelvaroFeedPage::messageMember(QPointer<KelvaroFeedPage> self, QPointer<ChatController> chat,
                                             QString memberId)
{
    if (!chat)
        co_return;
    auto opening = chat->openMember(memberId);
    const ChatOpened opened = co_await std::move(opening);
    if (self && opened.refused)
        self->say(*opened.refused);
}

namespace {
// The story viewer names no member for the member's own stories: that is the own profile.
QCoro::Task<> storyProfile(QWidget *context, QPointer<DezStore> store, QString memberId)
{
    if (!store)
        co_return;
    if (memberId.isEmpty())
        co_await openOwnProfile(context, store, TraderLinks());
    else
        co_await openTraderProfile(context, store, std::move(memberId));
}
} // namespace

QCoro::Task<> KelvaroFeedPage::watchStories(std::shared_ptr<FeedStoryGroup> group)
{
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    FeedStoryViewer::MessageOpener onMessage;
    const QPointer<ChatController> chat = ChatScope::read(this);
    // Messaging needs the member's own feed id and a chat that is connected now.
    if (self && !self->authorId().isEmpty() && chat && chat->enabled() && chat->connected()) {
        const QPointer<KelvaroFeedPage> me(this);
        // The workspace's own opener brings the conversation on screen from over the viewer.
        if (MemberChatOpener open = memberChatOpener())
            onMessage = [open](QWidget *context, QString memberId) { open(context, memberId); };
        else
            onMessage = [me, chat](QWidget *, QString memberId) { startDetached(messageMember(me, chat, std::move(memberId))); };
    }
    const QPointer<DezStore> profiles(m_store);
    FeedStoryViewer::ProfileOpener onProfile;
    if (self && !self->authorId().isEmpty()) // profiles need the member's own feed id
        onProfile = [profiles](QWidget *context, QString memberId) -> QCoro::Task<> {
            return storyProfile(context, profiles, std::move(memberId));
        };
    return openFeedStories(this, m_store, stories(), std::move(onProfile), std::move(onMessage), std::move(group));
}

QCoro::Task<> KelvaroFeedPage::decorate(QString author, bool founder, QString photo)
{
    const QPointer<KelvaroFeedPage> me(this);
    auto onWear = [me](std::optional<FeedWear> wear) {
        if (me)
            me->wearNow(std::move(wear));
    };
    co_await showFeedShop(this, author, onWear, founder, photo, m_store.get());
}

void KelvaroFeedPage::wearNow(std::optional<FeedWear> wear)
{
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    FeedPostBook *book = m_timeline->book();
    if (!self || !book || !m_timeline->current() || self->wear() == wear)
        return;
    self->wearNow(wear);
    // The member's own cards show the new look at once, without a reload.
    const QJsonValue worn = wear && !wear->isEmpty() ? QJsonValue(wear->toJson()) : QJsonValue(QJsonValue::Null);
    const QList<QJsonObject> posts = book->posts();
    for (const QJsonObject &post : posts)
        if (post.value(u"mine") == QJsonValue(true))
            book->patch(feedText(post, QStringLiteral("id")), QJsonObject{{QStringLiteral("wear"), worn}});
    buildHead();
}

void KelvaroFeedPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFresh();
    const bool wide = width() >= kWideFrom;
    if (wide == m_wide)
        return;
    m_wide = wide;
    refresh();
}

void KelvaroFeedPage::placeFresh()
{
    m_fresh->adjustSize();
    const QWidget *viewport = m_listScroll->viewport();
    m_fresh->move(viewport->x() + (viewport->width() - m_fresh->width()) / 2, viewport->y() + 12);
    m_fresh->raise();
}

void KelvaroFeedPage::buildHead()
{
    pageDropLater(m_headSlot, m_headView);
    m_headView = new QWidget;
    m_headView->setObjectName(QStringLiteral("feed-head"));
    auto *head = new QVBoxLayout(m_headView);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    FeedTimeline *t = m_timeline;
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    const QString author = self ? self->author() : QString();
    const QString selfId = self ? self->authorId() : QString();
    const QString word = self ? self->avatarWord() : QString();
    const bool badges = t->can(QStringLiteral("badges"));
    const bool trades = t->can(QStringLiteral("trades"));
    const bool pnl = t->can(QStringLiteral("pnl"));
    const bool founder = badges && self && self->founder();
    const QString photo = badges && self ? self->photo() : QString();
    // The worn frame only while decorations are on.
    const std::optional<FeedLook> look = t->can(QStringLiteral("decorations")) && self && self->wear()
        ? self->wear()->frame : std::nullopt;
    const FeedTimelineView &view = t->view();
    const QList<FeedStart> starts = t->sparse() ? feedStarts(t->can(QStringLiteral("levels")), pnl, trades) : QList<FeedStart>{};
    const QPointer<KelvaroFeedPage> me(this);
    QList<FeedHeadAction> actions;
    if (t->can(QStringLiteral("decorations")) && !author.isEmpty()) {
        actions.append({kPageDecorGlyph, QStringLiteral("Decorations"), QStringLiteral("feed-decorations"),
                        [me, author, founder, photo] {
                            if (me)
                                startDetached(me->decorate(author, founder, photo));
                        },
                        true});
    }
    const FeedHeadAction refresh{kPageRefreshGlyph, QStringLiteral("Refresh feed"), QStringLiteral("feed-refresh"),
                                 [me] {
                                     if (me)
                                         me->reload();
                                 },
                                 !t->loading()};
    // Narrow, the head carries what the rail offers beside the posts; with stories, in one menu.
    const FeedHeadAction block{0xE14B, QStringLiteral("Blocked traders"), QStringLiteral("feed-blocked-traders"),
                               [me] {
                                   if (me)
                                       startDetached(blocked(me));
                               },
                               true};
    const FeedHeadAction support{0xE0C6, QStringLiteral("Community support"), QStringLiteral("feed-support"),
                                 [me] { startDetached(showFeedSupport(me)); }, true};
    if (m_wide)
        actions.append(refresh);
    else if (t->can(QStringLiteral("stories")))
        actions.append(feedMoreAction(this, {refresh, block, support}));
    else
        actions << block << support << refresh;
    const FeedKindAction onCompose = author.isEmpty() ? FeedKindAction{} : [me](const QString &kind) {
        if (me)
            startDetached(composed(me, std::nullopt, kind));
    };
    auto onStart = [me](const FeedStart &tile) {
        if (me)
            startDetached(composed(me, std::nullopt, tile.topic, QString(), tile.start));
    };
    // The member's own profile, once the feed knows who the member is.
    const std::function<void()> onFace = selfId.isEmpty() ? std::function<void()>{} : [me] {
        if (me)
            me->openOwn();
    };
    if (t->can(QStringLiteral("stories"))) {
        head->addWidget(new FeedHeadLine(t->live(), m_wide, actions));
        head->addWidget(buildTray(author, founder, photo, word, view.live));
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
        bar.onFace = onFace;
        if (t->can(QStringLiteral("media"))) {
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
        auto *hero = new FeedHero(view.pulse, t->live(), actions, !m_wide);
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
        bar.onFace = onFace;
        head->addWidget(new FeedComposeBar(std::move(bar)));
        if (FeedPulseCard::worthShowing(view.pulse, view.live)) {
            head->addSpacing(12);
            head->addWidget(new FeedPulseCard({view.pulse, view.live, threadOpener(), badges, !m_wide,
                                               selfId.isEmpty() ? FeedPostAction{} : authorOpener()}));
        }
    }
    if (!selfId.isEmpty()) {
        head->addSpacing(10);
        head->addWidget(new FeedScopeTabs(t->following(), [me](bool on) {
            if (me)
                me->showFollowing(on);
        }, [me] {
            if (me) // the search shows itself; nothing waits here
                startDetached(openTraderSearch(me, me->m_store));
        }, m_wide));
    }
    head->addSpacing(12);
    head->addWidget(buildChips());
    if (!m_wide) {
        if (QWidget *trending = buildTrending()) {
            head->addSpacing(8);
            head->addWidget(trending);
        }
    }
    m_headSlot->addWidget(m_headView);
    showAdopted(m_headView);
}

QWidget *KelvaroFeedPage::buildChips()
{
    FeedTimeline *t = m_timeline;
    const QPointer<KelvaroFeedPage> me(this);
    QList<QWidget *> chips;
    for (const PageTopic &topic : pageTopics()) {
        const QString key = topic.key;
        chips.append(pageChip(topic.label, QStringLiteral("feed-topic-") + (key.isEmpty() ? QStringLiteral("all") : key),
                              t->topic() == key, [me, key] {
                                  if (me)
                                      me->m_timeline->filter(key);
                              }));
    }
    if (!t->following()) {
        const bool on = t->mine();
        chips.append(pageChip(QStringLiteral("My posts"), QStringLiteral("feed-mine"), on, [me, on] {
            if (me)
                me->m_timeline->showMine(!on);
        }));
    }
    const QSet<QString> &present = t->view().results;
    for (const PageResult &result : pageResults()) {
        const bool selected = t->resultFilter() == result.key;
        // A selected chip stays, so it can be turned off after a reload without its result.
        if (!selected && !present.contains(result.key))
            continue;
        const QString key = result.key;
        chips.append(pageChip(result.label, QStringLiteral("feed-result-") + key, selected, [me, key, selected] {
            if (!me)
                return;
            me->m_timeline->pickResult(selected ? QString() : key);
            me->m_listScroll->verticalScrollBar()->setValue(0);
        }));
    }
    QWidget *market = nullptr;
    if (!t->symbolFilter().isEmpty()) {
        market = new QWidget;
        market->setObjectName(QStringLiteral("feed-market-chip"));
        auto *line = new QHBoxLayout(market);
        line->setContentsMargins(10, 2, 4, 2);
        line->setSpacing(4);
        line->addWidget(new FeedPill(kPageMarketGlyph, t->symbolFilter()));
        auto *clear = new QToolButton;
        clear->setObjectName(QStringLiteral("feed-market-clear"));
        clear->setText(QStringLiteral("×"));
        clear->setToolTip(QStringLiteral("Show every market"));
        clear->setAutoRaise(true);
        const QString symbol = t->symbolFilter();
        connect(clear, &QToolButton::clicked, this, [me, symbol] {
            if (me)
                me->m_timeline->pickSymbol(symbol);
        });
        line->addWidget(clear);
    }
    QWidget *row;
    if (m_wide) {
        if (market)
            chips.append(market);
        row = kitWrapRow(chips, 8, 8);
    } else {
        // One row that scrolls sideways, the market first.
        if (market)
            chips.prepend(market);
        auto *strip = new QWidget;
        auto *line = new QHBoxLayout(strip);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        for (QWidget *chip : std::as_const(chips))
            line->addWidget(chip);
        line->addStretch(1);
        auto *scroll = transparentScrollArea(strip);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setFixedHeight(strip->sizeHint().height() + 12);
        row = scroll;
    }
    row->setObjectName(QStringLiteral("feed-chips"));
    return row;
}

QWidget *KelvaroFeedPage::buildTrending()
{
    const FeedTimelineView &view = m_timeline->view();
    if (view.trending.isEmpty())
        return nullptr;
    const QPointer<KelvaroFeedPage> me(this);
    auto *strip = new QWidget;
    auto *line = new QHBoxLayout(strip);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new QLabel(QStringLiteral("Trending")));
    for (const auto &[symbol, count] : view.trending) {
        std::optional<FeedMarketVotes> votes;
        for (const FeedMarketVotes &v : view.sentiment) {
            if (v.symbol == symbol)
                votes = v;
        }
        QString label = symbol + QStringLiteral(" · ") + QString::number(count);
        char32_t icon = kPageMarketGlyph;
        std::optional<QColor> tint;
        if (votes && votes->bulls + votes->bears > 0) {
            label += QStringLiteral(" · ") + QString::number(feedBullishPercent(votes->bulls, votes->bears))
                + QStringLiteral("% bullish");
            const bool rising = votes->bulls >= votes->bears;
            icon = rising ? kPageRisingGlyph : kPageFallingGlyph;
            tint = feedColour(this, rising ? FeedTone::win : FeedTone::loss);
        }
        const QString picked = symbol;
        auto *pill = new FeedPill(icon, label, tint, [me, picked] {
            if (me)
                me->m_timeline->pickSymbol(picked);
        });
        pill->setObjectName(QStringLiteral("feed-trending-") + symbol);
        line->addWidget(pill);
    }
    line->addStretch(1);
    auto *scroll = transparentScrollArea(strip);
    scroll->setObjectName(QStringLiteral("feed-trending"));
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(strip->sizeHint().height() + 12);
    return scroll;
}

void KelvaroFeedPage::buildEmpty()
{
    pageDropLater(m_emptySlot, m_emptyView);
    m_emptyView = nullptr;
    FeedTimeline *t = m_timeline;
    if (t->loading() || !t->view().shown.isEmpty() || !t->error().isEmpty())
        return;
    const bool narrowed = !t->symbolFilter().isEmpty() || !t->resultFilter().isEmpty();
    if (t->following() && !narrowed) {
        QString title = QStringLiteral("No posts from traders you follow yet");
        if (!t->topic().isEmpty()) {
            QString kind = QStringLiteral("post");
            for (const PageTopic &topic : pageTopics()) {
                if (topic.key == t->topic())
                    kind = topic.label.toLower();
            }
            title = QStringLiteral("No ") + kind + QStringLiteral(" from traders you follow yet");
        }
        const QPointer<KelvaroFeedPage> me(this);
        m_emptyView = new TraderListNote(kPageFollowGlyph, title,
                                         QStringLiteral("Follow traders and what they post shows up here, newest first."),
                                         QStringLiteral("Find traders"), [me] {
                                             if (me) // the search shows itself; nothing waits here
                                                 startDetached(openTraderSearch(me, me->m_store));
                                         });
    } else {
        QString line;
        if (!t->resultFilter().isEmpty()) {
            for (const PageResult &result : pageResults()) {
                if (result.key == t->resultFilter())
                    line = QStringLiteral("No post here has a ") + result.empty + u'.';
            }
        } else if (t->mine()) {
            line = QStringLiteral("You have not posted yet.");
        } else if (!t->symbolFilter().isEmpty()) {
            line = QStringLiteral("No post names ") + t->symbolFilter() + QStringLiteral(" yet.");
        } else {
            line = QStringLiteral("No posts yet. Start the conversation.");
        }
        auto *card = new QWidget;
        auto *box = new QVBoxLayout(card);
        box->setContentsMargins(16, 28, 16, 28);
        auto *icon = new QLabel(QString::fromUcs4(&kPageEmptyGlyph, 1));
        icon->setFont(materialIconsFont(28));
        icon->setAlignment(Qt::AlignCenter);
        box->addWidget(icon);
        auto *text = new QLabel(line);
        text->setObjectName(QStringLiteral("feed-empty-text"));
        text->setTextFormat(Qt::PlainText); // a market's name comes from the server
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        box->addWidget(text);
        m_emptyView = card;
    }
    m_emptyView->setObjectName(QStringLiteral("feed-empty"));
    m_emptySlot->addWidget(m_emptyView);
    showAdopted(m_emptyView);
}

void KelvaroFeedPage::buildRail()
{
    pageDropLater(m_railSlot, m_railView);
    m_railView = nullptr;
    m_railScroll->setVisible(m_wide);
    // Beside the rail the list keeps its own width, so the two stand together in the middle.
    m_listScroll->setMaximumWidth(m_wide ? kColumnWidth + 16 : QWIDGETSIZE_MAX);
    if (!m_wide)
        return;
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    const QPointer<KelvaroFeedPage> me(this);
    FeedRail::Inputs rail;
    rail.social = self && !self->authorId().isEmpty();
    rail.trades = m_timeline->can(QStringLiteral("trades"));
    rail.votes = m_timeline->can(QStringLiteral("votes"));
    rail.onMarket = [me](const QString &symbol) {
        if (!me)
            return;
        me->m_timeline->pickSymbol(symbol);
        me->m_listScroll->verticalScrollBar()->setValue(0);
    };
    rail.onBlocked = [me] {
        if (me)
            startDetached(blocked(me));
    };
    rail.onSupport = [me] { startDetached(showFeedSupport(me)); };
    rail.onThread = threadOpener();
    if (rail.social)
        rail.onAuthor = authorOpener();
    // The kept view: a rebuild does not go over the posts again.
    m_railView = new FeedRail(std::move(rail), m_timeline->view());
    m_railSlot->addWidget(m_railView);
    showAdopted(m_railView);
}

void KelvaroFeedPage::say(const QString &sentence)
{
    m_notice->setText(sentence);
    m_notice->setVisible(!sentence.isEmpty());
}

void KelvaroFeedPage::refresh()
{
    const bool current = m_timeline->current();
    m_signIn->setVisible(!current);
    m_body->setVisible(current);
    if (!current)
        return;
    FeedTimeline *t = m_timeline;
    say(t->error());
    m_progress->setVisible(t->loading());
    if (!t->loading())
        m_answered = true;
    // A page not shown yet has no width of its own: its parts wait for its show, so that an
    // opening makes them once at the width it shows at. Before the first answer the features
    // are not known, so a head made then would be made again in its other form.
    if (isVisible() && m_answered)
        refreshParts();
    else
        m_partsStale = true;
    placeCards(false);
    m_older->setVisible(!t->cursor().isEmpty());
    m_older->setEnabled(!t->loading());
    const int fresh = t->view().freshCount;
    m_fresh->setVisible(fresh > 0 || t->updated());
    m_fresh->setEnabled(!t->loading());
    m_fresh->setText(fresh == 1 ? QStringLiteral("1 new post")
                     : fresh > 1 ? QString::number(fresh) + QStringLiteral(" new posts")
                                 : QStringLiteral("Feed updated"));
    placeFresh();
}

int KelvaroFeedPage::cardRoom() const
{
    // A page not on screen has no screenful: it makes every card.
    const int tall = m_listScroll->viewport()->height();
    if (!isVisible() || tall <= 0)
        return std::numeric_limits<int>::max();
    const int across = m_list->geometry().width() > 0 ? m_list->geometry().width() : kColumnWidth - 32;
    int room = tall;
    if (m_headView)
        room -= heightAt(m_headView, across);
    return room;
}

void KelvaroFeedPage::placeCards(bool piece)
{
    // The cards the first screenful shows are made at once, the others a card a frame after it,
    // so that an opening paints before it has made the posts below the fold.
    const int across = m_list->geometry().width() > 0 ? m_list->geometry().width() : kColumnWidth - 32;
    std::optional<int> room; // worked out at the first post without a card
    bool onePiece = piece;
    bool waiting = false;
    bool made = false;
    QList<FeedPostCard *> placed;
    QHash<QString, FeedPostCard *> kept;
    for (const QJsonObject &post : m_timeline->view().shown) {
        const QString id = feedText(post, QStringLiteral("id"));
        FeedPostCard *card = m_cards.take(id);
        if (!card) {
            if (!room) {
                room = piece ? 0 : cardRoom();
                for (const FeedPostCard *above : std::as_const(placed)) {
                    if (*room <= 0 || *room == std::numeric_limits<int>::max())
                        break;
                    *room -= heightAt(above, across) + m_list->spacing();
                }
            }
            if (*room <= 0 && !onePiece) {
                waiting = true;
                continue;
            }
            onePiece = false;
            card = makeCard(post);
            made = true;
            if (*room > 0 && *room != std::numeric_limits<int>::max())
                *room -= heightAt(card, across) + m_list->spacing();
        } else if (card->post() != post) {
            card->setPost(post);
        }
        // A card already in its place stays: moving it lays the whole column out again.
        const int at = int(placed.size());
        const QLayoutItem *held = m_list->itemAt(at);
        if (!held || held->widget() != card)
            m_list->insertWidget(at, card);
        placed.append(card);
        kept.insert(id, card);
    }
    for (FeedPostCard *gone : std::as_const(m_cards))
        gone->deleteLater();
    m_cards = kept;
    // A new card shows itself on the next turn of the loop, and the column it makes taller is laid
    // out after that: done before the paint already asked for, the column is painted once, at its
    // height and with its scroll bar, not first squeezed into the window and then again.
    if (made && isVisible()) {
        QMetaObject::invokeMethod(this, [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); },
                                  Qt::QueuedConnection);
    }
    if (waiting)
        m_pieces->start();
    else
        m_pieces->stop();
}

void KelvaroFeedPage::refreshParts()
{
    m_partsStale = false;
    // The head, the empty state and the rail are made again only when what they show changed.
    const QJsonArray shown = partsShown(*m_timeline, m_store ? FeedSelf::of(m_store) : nullptr, m_wide);
    if (m_headView && shown == m_partsShown)
        return;
    m_partsShown = shown;
    buildHead();
    buildEmpty();
    buildRail();
}

void KelvaroFeedPage::settleParts()
{
    if (m_partsStale && m_timeline->current())
        refreshParts();
}

QWidget *KelvaroFeedPage::head()
{
    settleParts();
    return m_headView;
}

QWidget *KelvaroFeedPage::rail()
{
    settleParts();
    return m_railView;
}

QWidget *KelvaroFeedPage::emptyState()
{
    settleParts();
    return m_emptyView;
}

FeedPostCard *KelvaroFeedPage::makeCard(const QJsonObject &post)
{
    const QString id = feedText(post, QStringLiteral("id"));
    const QPointer<KelvaroFeedPage> self(this);
    auto current = [self, id]() -> std::optional<QJsonObject> {
        if (!self)
            return std::nullopt;
        for (const QJsonObject &p : self->m_timeline->posts()) {
            if (feedText(p, QStringLiteral("id")) == id)
                return p;
        }
        return std::nullopt;
    };
    FeedTimeline *t = m_timeline;
    FeedPostCard::Inputs in;
    in.post = post;
    in.store = m_store;
    in.votes = t->can(QStringLiteral("votes"));
    in.trades = t->can(QStringLiteral("trades"));
    in.badges = t->can(QStringLiteral("badges"));
    in.pnl = t->can(QStringLiteral("pnl"));
    in.decorations = t->can(QStringLiteral("decorations"));
    in.onLike = [self, current] {
        if (const auto p = current())
            self->m_timeline->like(*p);
    };
    in.onVote = [self, current](const QString &side) {
        if (const auto p = current())
            self->m_timeline->vote(*p, side);
    };
    in.onRepost = [self, current] {
        if (const auto p = current())
            startDetached(reposted(self, *p));
    };
    in.onShare = [self, current](const QString &key) {
        if (const auto p = current())
            self->choose(*p, key);
    };
    in.onOptions = [self, current] {
        if (const auto p = current())
            startDetached(options(self, *p));
    };
    in.onOpenPost = [self](const QString &postId) {
        if (self)
            startDetached(openFeedPost(self, self->m_store, postId, traderProfileOpener(self->m_store)));
    };
    // Authors, reposters and mentions open their trader profiles, once the member has a feed id.
    const bool profiles = m_store && !FeedSelf::of(m_store)->authorId().isEmpty();
    const QString authorOf = profiles ? feedText(post, QStringLiteral("authorId")) : QString();
    const QString reposterOf = profiles ? feedText(post.value(u"repostedBy").toObject(), QStringLiteral("id")) : QString();
    if (!authorOf.isEmpty())
        in.onAuthor = [self, authorOf] {
            if (self)
                traderProfileOpener(self->m_store)(self, authorOf);
        };
    if (!reposterOf.isEmpty())
        in.onReposter = [self, reposterOf] {
            if (self)
                traderProfileOpener(self->m_store)(self, reposterOf);
        };
    in.onOpenMember = [self](const QString &memberId) {
        if (self && !memberId.isEmpty())
            traderProfileOpener(self->m_store)(self, memberId);
    };
    in.onReply = [self, current] {
        if (const auto p = current())
            startDetached(thread(self, *p));
    };
    in.onMarket = [self](const QString &symbol) {
        if (!self)
            return;
        self->m_timeline->pickSymbol(symbol);
        self->m_listScroll->verticalScrollBar()->setValue(0);
    };
    // Following the author from the card: only a trader the member does not follow yet.
    FeedSelf *me = m_store ? FeedSelf::of(m_store) : nullptr;
    const QString selfId = me ? me->authorId() : QString();
    const QString authorId = feedText(post, QStringLiteral("authorId"));
    const QJsonValue known = post.value(u"authorFollowing");
    if (m_store && !selfId.isEmpty() && !authorId.isEmpty() && authorId != selfId && !pageHolds(post, "mine")
        && known.isBool()) {
        TraderFollows *follows = TraderFollows::of(m_store);
        if (!follows->busy(authorId) && !follows->following(authorId, known.toBool())) {
            in.onFollow = [self, authorId] {
                if (self && self->m_store)
                    startDetached([](QPointer<KelvaroFeedPage> page, QString trader) -> QCoro::Task<> {
                        auto following = setTraderFollowing(page, page->m_store, trader, true);
                        co_await std::move(following);
                    }(self, authorId));
            };
        }
    }
    return new FeedPostCard(std::move(in));
}

QCoro::Task<> KelvaroFeedPage::reposted(QPointer<KelvaroFeedPage> self, QJsonObject post)
{
    auto reposting = self->m_timeline->repost(std::move(post));
    const std::optional<QString> sentence = co_await std::move(reposting);
    if (self && sentence)
        self->m_timeline->setError(*sentence);
}

void KelvaroFeedPage::choose(const QJsonObject &post, const QString &key)
{
    // Reposts and quotes go through the timeline, which places their answers; the rest is shared.
    if (key == u"repost") {
        startDetached(reposted(QPointer(this), post));
    } else if (key == u"quote") {
        startDetached(composed(QPointer(this), post, QString()));
    } else {
        QJsonObject features;
        for (const char *name : {"votes", "trades", "badges", "pnl", "decorations"})
            features.insert(QLatin1String(name), m_timeline->can(QLatin1String(name)));
        startDetached([](QPointer<KelvaroFeedPage> self, QJsonObject post, QString key, QJsonObject features) -> QCoro::Task<> {
            auto sharing = feedShareChosen(self, self->m_store, post, key, features);
            co_await std::move(sharing);
        }(QPointer(this), post, key, features));
    }
}

QCoro::Task<> KelvaroFeedPage::composed(QPointer<KelvaroFeedPage> self, std::optional<QJsonObject> quoted, QString kind,
                                        QString attach, QString start)
{
    if (!self || !self->m_store || !self->m_timeline->current())
        co_return;
    std::optional<QJsonObject> post;
    if (quoted) {
        auto quoting = showFeedQuote(self, self->m_store, *quoted);
        post = co_await std::move(quoting);
    } else {
        auto composing = openFeedCompose(self, self->m_store, kind, attach, start);
        post = co_await std::move(composing);
    }
    if (self && post)
        self->m_timeline->posted(*post);
}

QCoro::Task<> KelvaroFeedPage::options(QPointer<KelvaroFeedPage> self, QJsonObject post)
{
    if (!self)
        co_return;
    auto asking = showFeedPostOptions(self, self->m_store, post);
    const std::optional<QJsonObject> answer = co_await std::move(asking);
    if (!self || !answer || !self->m_timeline->current())
        co_return;
    if (pageHolds(*answer, "blocked"))
        co_await self->m_timeline->load(); // the blocked author's posts leave the list
    else if (self && pageHolds(post, "mine"))
        self->m_timeline->remove(feedText(post, QStringLiteral("id")));
}

QCoro::Task<> KelvaroFeedPage::thread(QPointer<KelvaroFeedPage> self, QJsonObject post)
{
    if (!self || !self->m_timeline->current())
        co_return;
    const QString id = feedText(post, QStringLiteral("id"));
    FeedSelf *me = FeedSelf::of(self->m_store);
    FeedThreadInputs in;
    in.store = self->m_store;
    in.owner = self->m_store->owner();
    in.post = post;
    in.card = [self, id](std::function<void()> focusReply) -> QWidget * {
        if (!self)
            return nullptr;
        for (const QJsonObject &p : self->m_timeline->posts()) {
            if (feedText(p, QStringLiteral("id")) != id)
                continue;
            FeedPostCard *card = self->makeCard(p);
            FeedPostCard::Inputs inputs = card->inputs();
            inputs.full = true;
            inputs.onReply = std::move(focusReply);
            card->setInputs(std::move(inputs));
            return card;
        }
        return nullptr;
    };
    in.cardSource = self->m_timeline;
    in.mentions = me->mentionsOn();
    in.viewerId = me->authorId();
    in.decorations = self->m_timeline->can(QStringLiteral("decorations"));
    in.badges = self->m_timeline->can(QStringLiteral("badges"));
    in.media = self->m_timeline->can(QStringLiteral("media"));
    in.onCount = [self, id](qint64 count) {
        if (self)
            self->m_timeline->update(id, QJsonObject{{QStringLiteral("commentCount"), count}});
    };
    in.onBlocked = [self] {
        if (self)
            startDetached(self->m_timeline->load());
    };
    in.events = self->m_chat;
    const QPointer<DezStore> profiles(self->m_store);
    if (!me->authorId().isEmpty())
        in.onAuthor = [self, profiles](const QJsonObject &reply) {
            const QString author = feedText(reply, QStringLiteral("authorId"));
            if (self && profiles && !author.isEmpty())
                traderProfileOpener(profiles)(self, author);
        };
    co_await showFeedThread(self, std::move(in));
}

QCoro::Task<> KelvaroFeedPage::blocked(QPointer<KelvaroFeedPage> self)
{
    if (!self || !self->m_timeline->current())
        co_return;
    QString failure;
    auto asking = showFeedBlocks(self, self->m_store, self->m_store->owner(), &failure);
    const FeedBlocksDialog::Outcome outcome = co_await std::move(asking);
    if (!self || !self->m_timeline->current())
        co_return;
    if (outcome == FeedBlocksDialog::Outcome::unblocked)
        co_await self->m_timeline->load();
    else if (outcome == FeedBlocksDialog::Outcome::failed)
        self->m_timeline->setError(failure);
}

} // namespace dez

#include "moc_kelvaro_feed_page.cpp"
