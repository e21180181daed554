/*
 * Builds the head, the chip rows, the empty state and the rail from the timeline's current view,
 * the member's FeedSelf and the m_wide flag. buildHead, buildEmpty and buildRail each take their
 * old view out of its slot and, where there is something to show, put a new one in. The chips and,
 * on a narrow page, the trending strip are made inside buildHead, so they are replaced together
 * with the head. What a view shows is read once while it is built, so a later change appears only
 * when its builder runs again. Taps go back to m_timeline or start a detached coroutine, through a
 * QPointer because the page may be gone by then.
 */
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

// The page's fixed parts: the head, the topic and result chips, the trending strip, the empty state
// and the rail. They are built again only when their inputs change.

namespace dez {

namespace {
// Code points from the private use range, which show as icons only in an icon font; buildEmpty
// sets materialIconsFont on its label for that reason.
constexpr char32_t kPageRefreshGlyph = 0xE5D5;  // refresh
constexpr char32_t kPageDecorGlyph = 0xEA12;    // storefront
constexpr char32_t kPageMarketGlyph = 0xE6E1;   // show_chart
constexpr char32_t kPageRisingGlyph = 0xE8E5;   // trending_up
constexpr char32_t kPageFallingGlyph = 0xE8E3;  // trending_down
constexpr char32_t kPageFollowGlyph = 0xE7EF;   // group
constexpr char32_t kPageEmptyGlyph = 0xE0B9;    // forum

// The key is what the timeline filters by and what the chip's object name ends with. The label is
// the chip's text and, in lower case, the kind named in the title of buildEmpty's following note.
struct PageTopic {
    QString key;
    QString label;
};

const QList<PageTopic> &pageTopics()
{
    // The order here is the order of the chips. The empty key means no topic filter: its chip is
    // named "feed-topic-all", and it is checked while the timeline's topic is empty.
    static const QList<PageTopic> topics{{QString(), QStringLiteral("All posts")},
                                         {QStringLiteral("idea"), QStringLiteral("Trade idea")},
                                         {QStringLiteral("journal"), QStringLiteral("Trade journal")},
                                         {QStringLiteral("question"), QStringLiteral("Question")}};
    return topics;
}

// The key is compared with the timeline's result filter and looked up among the results its view
// holds, so it must match the words used there.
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

// Makes a chip whose checked state is the filter's state at build time. Qt flips the check by
// itself on a click; onTap is what tells the timeline, and an empty onTap leaves the click without
// further effect.
QPushButton *pageChip(const QString &label, const QString &key, bool selected, std::function<void()> onTap)
{
    // A button takes a single "&" as the mark of a shortcut key and does not draw it. Doubled,
    // "P&L" becomes "P&&L" and shows as "P&L".
    auto *chip = new QPushButton(QString(label).replace(u'&', QStringLiteral("&&")));
    chip->setObjectName(key);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setCursor(Qt::PointingHandCursor);
    // The chip is also the connection's context, so the callback and what it captured go when the
    // chip is deleted.
    QObject::connect(chip, &QPushButton::clicked, chip, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    return chip;
}

// Takes a view out of its slot at once but deletes it only when control returns to the event loop.
// A rebuild can be set off by a click on one of the view's own buttons, and deleting that button
// while its signal is still being delivered would crash. Hiding it keeps the old view from being
// painted over the new one until then. A null view, as on the first build, is left alone.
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

} // namespace

// Gathers the member's details, the actions and the callbacks first, then lays out one of two
// heads with them, followed by the scope tabs, the chips and, when narrow, the trending strip.
void KelvaroFeedPage::buildHead()
{
    pageDropLater(m_headSlot, m_headView);
    m_headView = new QWidget;
    m_headView->setObjectName(QStringLiteral("feed-head"));
    auto *head = new QVBoxLayout(m_headView);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    FeedTimeline *t = m_timeline;
    // Without a store there is no FeedSelf, and the name, id and word below stay empty. That in
    // turn leaves out the decorations action, composing by kind, the face's tap and the scope
    // tabs.
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    const QString author = self ? self->author() : QString();
    const QString selfId = self ? self->authorId() : QString();
    const QString word = self ? self->avatarWord() : QString();
    const bool badges = t->can(QStringLiteral("badges"));
    const bool trades = t->can(QStringLiteral("trades"));
    const bool pnl = t->can(QStringLiteral("pnl"));
    // The founder mark and the photo both hang on the "badges" feature: with it off they are false
    // and empty here, whatever FeedSelf holds.
    const bool founder = badges && self && self->founder();
    const QString photo = badges && self ? self->photo() : QString();
    // The worn frame only while decorations are on.
    const std::optional<FeedLook> look = t->can(QStringLiteral("decorations")) && self && self->wear()
        ? self->wear()->frame : std::nullopt;
    const FeedTimelineView &view = t->view();
    // Starter tiles are offered only while the timeline calls itself sparse; otherwise the bars
    // get an empty list.
    const QList<FeedStart> starts = t->sparse() ? feedStarts(t->can(QStringLiteral("levels")), pnl, trades) : QList<FeedStart>{};
    // The callbacks below capture this guarded pointer rather than the page itself, since a
    // detached task or a late click can outlive the page.
    const QPointer<KelvaroFeedPage> me(this);
    QList<FeedHeadAction> actions;
    if (t->can(QStringLiteral("decorations")) && !author.isEmpty()) {
        // The name, founder flag and photo are copied into the callback, so the shop opens with
        // the values this head was built from.
        actions.append({kPageDecorGlyph, QStringLiteral("Decorations"), QStringLiteral("feed-decorations"),
                        [me, author, founder, photo] {
                            if (me)
                                startDetached(me->decorate(author, founder, photo));
                        },
                        true});
    }
    // The last value is false while the timeline loads, where the other actions pass true. It is
    // read once, so the head has to be built again when loading starts or ends.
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
    // After the decorations action, if there is one, a wide head gets refresh alone, as buildRail
    // gives the rail the blocked traders and support. A narrow head with stories gets a single
    // menu holding all three, and a narrow head without stories gets three separate actions.
    if (m_wide)
        actions.append(refresh);
    else if (t->can(QStringLiteral("stories")))
        actions.append(feedMoreAction(this, {refresh, block, support}));
    else
        actions << block << support << refresh;
    // Stays an empty function while the member's name is unknown. Otherwise the tapped kind goes
    // to composed() with nothing quoted.
    const FeedKindAction onCompose = author.isEmpty() ? FeedKindAction{} : [me](const QString &kind) {
        if (me)
            startDetached(composed(me, std::nullopt, kind));
    };
    // The empty string fills the place of composed()'s attach argument, so that the tile's start
    // lands in the argument after it.
    auto onStart = [me](const FeedStart &tile) {
        if (me)
            startDetached(composed(me, std::nullopt, tile.topic, QString(), tile.start));
    };
    // The member's own profile, once the feed knows who the member is.
    const std::function<void()> onFace = selfId.isEmpty() ? std::function<void()>{} : [me] {
        if (me)
            me->openOwn();
    };
    // With stories the head is a title line, the tray and the post bar. Without them it is the
    // hero, the compose bar and perhaps the pulse card.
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
        // Without the "media" feature both callbacks stay unset. With it, each opens the composer
        // on the "journal" kind and they differ only in the attach word.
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
        // The hero and the pulse card are passed !m_wide, while the head line, the post bar and
        // the scope tabs are passed m_wide. Mixing the two up would give a part the form meant for
        // the other width.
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
        // The spacing is added inside the check, so a pulse with nothing worth showing leaves no
        // gap behind.
        if (FeedPulseCard::worthShowing(view.pulse, view.live)) {
            head->addSpacing(12);
            // Authors can be opened from the card only once the member's own id is known, the same
            // condition buildRail uses for the rail.
            head->addWidget(new FeedPulseCard({view.pulse, view.live, threadOpener(), badges, !m_wide,
                                               selfId.isEmpty() ? FeedPostAction{} : authorOpener()}));
        }
    }
    // The choice between all traders and followed ones needs to know who the member is, so the
    // tabs are left out while the id is empty.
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
        // buildTrending returns null when no market trends, and then the gap above the strip is
        // skipped too.
        if (QWidget *trending = buildTrending()) {
            head->addSpacing(8);
            head->addWidget(trending);
        }
    }
    m_headSlot->addWidget(m_headView);
    kitShowPlaced(m_headView);
}

// Collects the chips in a fixed order: topics, "My posts", then results. The row is returned
// without a parent; the caller must put it in a layout, which takes over its ownership.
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
    // "My posts" is not offered while the timeline shows followed traders.
    if (!t->following()) {
        const bool on = t->mine();
        // The tap asks for the opposite of the state at build time: with the chip on, it calls
        // showMine(false).
        chips.append(pageChip(QStringLiteral("My posts"), QStringLiteral("feed-mine"), on, [me, on] {
            if (me)
                me->m_timeline->showMine(!on);
        }));
    }
    // Results that no post in the view has get no chip. If the view holds only "win" and no result
    // is picked, "Wins" is the one result chip made.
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
            // Tapping the chip that is already on sends an empty key, which means no result
            // filter. With "win" on, the tap sends an empty string; with it off, it sends "win".
            me->m_timeline->pickResult(selected ? QString() : key);
            // The list now holds other posts, so the old scroll position would point at an
            // unrelated place; it starts again from the top.
            me->m_listScroll->verticalScrollBar()->setValue(0);
        }));
    }
    // Stays null unless a symbol is picked, and both layouts below check for that before adding
    // it.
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
        // A copy, so the button keeps acting on the market its chip names even if the timeline's
        // filter has changed since.
        const QString symbol = t->symbolFilter();
        connect(clear, &QToolButton::clicked, this, [me, symbol] {
            if (me)
                me->m_timeline->pickSymbol(symbol);
        });
        line->addWidget(clear);
    }
    QWidget *row;
    // Wide, the market chip comes last in a row that wraps. Narrow, it comes first, where it is in
    // sight without scrolling.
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
        // The stretch takes up the spare width, so a few chips stay at the left at their own size
        // instead of spreading out.
        line->addStretch(1);
        auto *scroll = transparentScrollArea(strip);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The height is fixed at what the strip asks for plus 12 pixels, for example 30 becomes
        // 42. The vertical bar is off, so chips taller than the area would be cut with no way to
        // scroll to the rest.
        scroll->setFixedHeight(strip->sizeHint().height() + 12);
        row = scroll;
    }
    // The name goes on whichever widget the width led to, the wrapped row or the scroll area. The
    // sheet set on it reaches the push buttons inside; the market chip's clear button is a
    // QToolButton, which its selectors do not match.
    row->setObjectName(QStringLiteral("feed-chips"));
    // One sheet for the row, read once, rather than one for every chip.
    row->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgba(128,128,128,0.45); border-radius: 15px;"
                                      " padding: 5px 12px; }"
                                      "QPushButton:checked { background: rgba(40,100,237,0.16); border-color: #2864ED; }"));
    return row;
}

// Makes one pill for each trending market, with its count and, where members have voted, the
// bullish share. Returns null rather than an empty strip, so the caller can leave out the spacing
// as well.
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
        // A market without an entry in the sentiment list leaves votes empty, and its pill keeps
        // the neutral icon and no tint.
        for (const FeedMarketVotes &v : view.sentiment) {
            if (v.symbol == symbol)
                votes = v;
        }
        QString label = symbol + QStringLiteral(" · ") + QString::number(count);
        char32_t icon = kPageMarketGlyph;
        std::optional<QColor> tint;
        // A share of no votes has no meaning, so zero votes are treated like no entry. With a
        // count of 12, 3 bulls and 1 bear, the label reads "ABC · 12 · 75% bullish"; with no votes
        // it stops at "ABC · 12".
        if (votes && votes->bulls + votes->bears > 0) {
            label += QStringLiteral(" · ") + QString::number(feedBullishPercent(votes->bulls, votes->bears))
                + QStringLiteral("% bullish");
            // A tie counts as rising: 2 bulls and 2 bears give the rising icon and the win colour.
            const bool rising = votes->bulls >= votes->bears;
            icon = rising ? kPageRisingGlyph : kPageFallingGlyph;
            tint = feedColour(this, rising ? FeedTone::win : FeedTone::loss);
        }
        // The loop's symbol only refers into the view's list, which may be replaced before the tap
        // comes, so the callback holds its own copy.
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

// Shows a note only when the timeline has settled with nothing in it. There are two forms: an
// invitation to find traders, and a plain card with one sentence.
void KelvaroFeedPage::buildEmpty()
{
    pageDropLater(m_emptySlot, m_emptyView);
    // Cleared because the checks below may return without making a new view, and the pointer would
    // otherwise keep naming one that is about to be deleted.
    m_emptyView = nullptr;
    FeedTimeline *t = m_timeline;
    // While loading, with posts shown or after an error the slot stays empty, so "no posts" is not
    // claimed before the answer is in or when it failed.
    if (t->loading() || !t->view().shown.isEmpty() || !t->error().isEmpty())
        return;
    // The topic is left out on purpose of what counts as narrowed: a topic alone still gets the
    // note about followed traders, with its kind in the title. A market or result filter leads to
    // the plain card even while following.
    const bool narrowed = !t->symbolFilter().isEmpty() || !t->resultFilter().isEmpty();
    if (t->following() && !narrowed) {
        QString title = QStringLiteral("No posts from traders you follow yet");
        if (!t->topic().isEmpty()) {
            // The fallback for a topic missing from the list. For "idea" the title becomes "No
            // trade idea from traders you follow yet".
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
        // The first filter that applies picks the sentence: result, then own posts, then market.
        // With "win" and a market both picked, it reads "No post here has a winning trade." and
        // the market goes unmentioned.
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
        // The length of 1 is needed because the constant is a single code point, not a
        // zero-terminated string.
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
    // Both branches have set the view by now, so the name, the slot and the showing are shared.
    m_emptyView->setObjectName(QStringLiteral("feed-empty"));
    m_emptySlot->addWidget(m_emptyView);
    kitShowPlaced(m_emptyView);
}

// Besides making the rail, this sets the list's width for the current m_wide, so it has to run
// when the page turns wide or narrow and not only when the rail's content changes.
void KelvaroFeedPage::buildRail()
{
    pageDropLater(m_railSlot, m_railView);
    // A narrow page returns before a new rail is made, and the pointer must then be null.
    m_railView = nullptr;
    m_railScroll->setVisible(m_wide);
    // Beside the rail the list keeps its own width, so the two stand together in the middle.
    m_listScroll->setMaximumWidth(m_wide ? kColumnWidth + 16 : QWIDGETSIZE_MAX);
    if (!m_wide)
        return;
    FeedSelf *self = m_store ? FeedSelf::of(m_store) : nullptr;
    const QPointer<KelvaroFeedPage> me(this);
    FeedRail::Inputs rail;
    // False without a store or before the member's id is known, and onAuthor then stays unset
    // further down.
    rail.social = self && !self->authorId().isEmpty();
    rail.trades = m_timeline->can(QStringLiteral("trades"));
    rail.votes = m_timeline->can(QStringLiteral("votes"));
    rail.onMarket = [me](const QString &symbol) {
        if (!me)
            return;
        // As with the result chips, the filter is changed first and the list then goes back to its
        // top.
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
    kitShowPlaced(m_railView);
}

} // namespace dez
