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
constexpr int kCardPieceMs = 16; // a frame
constexpr char32_t kPageArrowGlyph = 0xE5D8;    // arrow_upward

bool pageHolds(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

int heightAt(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// The old view may be the sender of the tap that rebuilt it: it goes once the tap is over.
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

// Of the parts shown, what the head shows: never the most liked posts (the rail lists them), the
// pulse only in its hero (a head without stories), the markets only narrow. A like heard for a
// post the rail lists makes the rail again, not the head with its tray of stories.
QJsonArray headShown(QJsonArray shown, bool stories, bool wide)
{
    enum { kPulse = 15, kTrending = 16, kSentiment = 17, kLiked = 18 };
    shown[kLiked] = QJsonValue();
    if (stories)
        shown[kPulse] = QJsonValue();
    if (wide) {
        shown[kTrending] = QJsonValue();
        shown[kSentiment] = QJsonValue();
    }
    return shown;
}

// Of the parts shown, what the rail shows: whether the member has a feed id, the features, the
// width, the live trades, the markets and the most liked posts. The feed going live, a load or a
// filter changes none of it.
QJsonArray railShown(const QJsonArray &shown)
{
    enum { kMember = 0, kFeatures = 1, kWide = 2, kLive = 14, kTrending = 16, kSentiment = 17, kLiked = 18 };
    const bool social = !shown[kMember].toArray().at(1).toString().isEmpty();
    return QJsonArray{social, shown[kFeatures], shown[kWide], shown[kLive], shown[kTrending], shown[kSentiment],
                      shown[kLiked]};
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
    // The column grows at its foot as the cards below the fold are made: only what a growth
    // uncovers is painted, not the whole screenful above it again.
    content->setAttribute(Qt::WA_StaticContents);
    scroll->widget()->setAttribute(Qt::WA_StaticContents);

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
    QLayout *column = m_list->parentWidget()->layout();
    column->setEnabled(false);
    if (isVisible() && m_answered)
        refreshParts();
    else
        m_partsStale = true;
    placeCards(false);
    // The button under the cards comes and goes with them: laid out in the same pass, or shown
    // after it, it would lay the column out again in its old box.
    const bool older = !t->cursor().isEmpty();
    if (m_older->isHidden() == older) {
        m_older->setVisible(older);
        m_grown = true;
    }
    column->setEnabled(true);
    if (m_grown && isVisible())
        growColumn();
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
    // Less what stands above the cards: the column's margin, the head, the notice and the gaps.
    const QLayout *column = m_list->parentWidget()->layout();
    int room = tall - column->contentsMargins().top();
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem *item = column->itemAt(i);
        if (item->layout() == m_list)
            break;
        const int high = item->hasHeightForWidth() ? item->heightForWidth(across) : -1;
        room -= high >= 0 ? high : item->sizeHint().height();
    }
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
    QHash<QString, int> heldNow;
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
        } else if (card->post() != post || m_held.value(id) != reactionsHeld(id)) {
            makeCard(post, card);
        }
        // A card already in its place stays: moving it lays the whole column out again.
        const int at = int(placed.size());
        const QLayoutItem *held = m_list->itemAt(at);
        if (!held || held->widget() != card)
            m_list->insertWidget(at, card);
        placed.append(card);
        kept.insert(id, card);
        heldNow.insert(id, reactionsHeld(id));
    }
    for (FeedPostCard *gone : std::as_const(m_cards))
        gone->deleteLater();
    m_cards = kept;
    m_held = heldNow;
    // The new cards are shown and the column grown to them before the paint already asked for; a
    // refresh holding the column does it once it lets go.
    if (made && isVisible()) {
        m_grown = true;
        if (m_list->parentWidget()->layout()->isEnabled())
            growColumn();
    }
    // A card still to come keeps its turn: what is heard meanwhile puts it off no further.
    if (!waiting)
        m_pieces->stop();
    else if (!m_pieces->isActive())
        m_pieces->start();
}

void KelvaroFeedPage::growColumn()
{
    m_grown = false;
    kitShowPlaced(m_list->parentWidget());
}

void KelvaroFeedPage::refreshParts()
{
    m_partsStale = false;
    // The head, the empty state and the rail are made again only when what they show changed.
    const QJsonArray shown = partsShown(*m_timeline, m_store ? FeedSelf::of(m_store) : nullptr, m_wide);
    if (m_headView && shown == m_partsShown)
        return;
    m_partsShown = shown;
    m_grown = true;
    const QJsonArray head = headShown(shown, m_timeline->can(QStringLiteral("stories")), m_wide);
    if (!m_headView || head != m_headShown)
        buildHead();
    m_headShown = head;
    buildEmpty();
    const QJsonArray rail = railShown(shown);
    if (rail != m_railShown)
        buildRail();
    m_railShown = rail;
}

void KelvaroFeedPage::settleParts()
{
    if (m_partsStale && m_timeline->current())
        refreshParts();
    if (m_grown && isVisible())
        growColumn();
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

int KelvaroFeedPage::reactionsHeld(const QString &postId) const
{
    const FeedPostBook *book = m_timeline->book();
    return (book->liking(postId) ? 1 : 0) | (book->voting(postId) ? 2 : 0) | (book->reposting(postId) ? 4 : 0);
}

FeedPostCard *KelvaroFeedPage::makeCard(const QJsonObject &post, FeedPostCard *into)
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
    // A reaction waiting for its answer is not offered again until it came.
    const int held = reactionsHeld(id);
    if (!(held & 1))
        in.onLike = [self, current] {
            if (const auto p = current())
                self->m_timeline->like(*p);
        };
    if (!(held & 2))
        in.onVote = [self, current](const QString &side) {
            if (const auto p = current())
                self->m_timeline->vote(*p, side);
        };
    if (!(held & 4))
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
    if (into) {
        into->setInputs(std::move(in));
        return into;
    }
    return new FeedPostCard(std::move(in));
}

QCoro::Task<> KelvaroFeedPage::reposted(QPointer<KelvaroFeedPage> self, QJsonObject post)
{
    auto reposting = self->m_timeline->repost(std::move(post));
    const std::optional<QString> sentence = co_await std::move(reposting);
    if (self && sentence)
        feedSay(self, *sentence); // a snack bar, as everywhere a repost fails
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
            inputs.onMarket = {}; // a market inside a thread narrows nothing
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
