/*
 * Turns the posts of a FeedPostBook into cards and keeps them in step with the book. FeedBookCards
 * binds a card's actions to book calls, and the comment thread uses it again to draw its post.
 * FeedPostSliver rebuilds its column on the book's changed signal, while scrolling, the older
 * button and the retry button ask the book to load more. Handlers hold the book and the widgets
 * through QPointer and test them when they run, since either may be gone by then.
 * FeedOwnPostsSliver adds a book of its own and reports its posts to the host.
 */
#include "kelvaro_workspace/ui/feed/feed_post_lists.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/feed/feed_open.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_post_options.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_share_choice.h"
#include "kelvaro_workspace/ui/feed/feed_thread.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace dez {

namespace {

// True for a JSON true alone: a missing key, a null, the number 1 or the string "true" gives
// false.
bool listFlag(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// The member behind an item: the store's owner for the member's own, else its author id.
QString listAuthor(const FeedPostBook *book, const QJsonObject &item)
{
    // An own item gives an empty id when there is no book or store; the profile openers below take
    // an empty id as nobody to open.
    if (listFlag(item, "mine"))
        return book && book->store() ? book->store()->owner() : QString();
    return feedText(item, QStringLiteral("authorId"));
}

// Waits for a book action in the background and shows the text it answers with, if it has one and
// the widget still exists by then.
void sayLater(QPointer<QWidget> where, QCoro::Task<std::optional<QString>> task)
{
    // The lambda takes its values as parameters and captures nothing: parameters are kept in the
    // coroutine's frame, while captures would die with this temporary lambda at the end of the
    // statement, before the task resumes.
    startDetached([](QPointer<QWidget> where, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<> {
        const std::optional<QString> text = co_await std::move(task);
        if (where && text)
            feedSay(where, *text);
    }(std::move(where), std::move(task)));
}

// Looks a post up by walking the book's current posts. An empty object means there is no book or
// the id is no longer in it, so callers test isEmpty().
QJsonObject listPost(const FeedPostBook *book, const QString &id)
{
    if (book) {
        for (const QJsonObject &post : book->posts()) {
            if (feedText(post, QStringLiteral("id")) == id)
                return post;
        }
    }
    return {};
}

// Shows the options dialog and carries out its answer. The arguments are taken by value because
// they must last across the wait for the member's choice.
QCoro::Task<> listOptions(QPointer<QWidget> where, QPointer<FeedPostBook> book, std::function<void()> onBlocked,
                          QJsonObject post)
{
    if (!book || !book->store())
        co_return;
    auto asking = showFeedPostOptions(where, book->store(), post);
    const std::optional<QJsonObject> answer = co_await std::move(asking);
    // The book or its store may have gone while the dialog was open, so both are tested again. No
    // answer means nothing was chosen.
    if (!answer || !book || !book->store())
        co_return;
    // A block comes first and applies to the post's author. Any other answer removes the post if
    // it is the member's own, and does nothing for someone else's.
    if (listFlag(*answer, "blocked")) {
        TraderFollows::of(book->store())->blocked(listAuthor(book, post));
        if (onBlocked)
            onBlocked();
    } else if (listFlag(post, "mine")) {
        book->remove(feedText(post, QStringLiteral("id")));
    }
}

} // namespace

// Builds the card in two steps: first with just the post, so that the widget exists and can serve
// as the fallback context, then with the full inputs, whose handlers capture that context.
FeedPostCard *FeedBookCards::card(QWidget *context, const QJsonObject &post, bool flat, bool full,
                                  std::function<void()> reply) const
{
    FeedPostBook *b = book;
    const QPointer<FeedPostBook> held = book;
    FeedPostCard::Inputs first;
    first.post = post;
    auto *card = new FeedPostCard(std::move(first));
    // Without a context the card itself is where its dialogs and notices open.
    const QPointer<QWidget> where(context ? context : card);
    const QString id = feedText(post, QStringLiteral("id"));
    // Handlers outlive this call, so they capture a copy of the struct and not `this`. The copy
    // holds the book weakly and doesn't keep it alive.
    const FeedBookCards self = *this;
    // Reads the post again from the book at the moment of a click, so a handler acts on the
    // current counts. If the book has dropped the post, the one the card was built with is used.
    auto latest = [held, id, post] {
        const QJsonObject now = listPost(held, id);
        return now.isEmpty() ? post : now;
    };
    // A profile can be opened if the id isn't empty, isn't the profile this list stands on, and
    // the host gave an opener.
    auto opens = [self](const QString &member) { return !member.isEmpty() && member != self.profileId && self.openMember; };

    FeedPostCard::Inputs in;
    in.post = post;
    in.flat = flat;
    in.full = full;
    in.store = b ? b->store() : nullptr;
    if (b) {
        in.votes = b->can(QStringLiteral("votes"));
        in.trades = b->can(QStringLiteral("trades"));
        in.badges = b->can(QStringLiteral("badges"));
        in.pnl = b->can(QStringLiteral("pnl"));
        in.decorations = b->can(QStringLiteral("decorations"));
    }
    // Like, vote and repost follow one pattern: the handler is left out while that action is in
    // flight for this post, and asks again on each call, so a second click before the answer sends
    // nothing.
    if (b && !b->liking(id)) {
        in.onLike = [held, where, latest] {
            if (held && !held->liking(feedText(latest(), QStringLiteral("id"))))
                sayLater(where, held->like(latest()));
        };
    }
    if (b && !b->voting(id)) {
        in.onVote = [held, where, latest](const QString &side) {
            if (held && !held->voting(feedText(latest(), QStringLiteral("id"))))
                sayLater(where, held->vote(latest(), side));
        };
    }
    // The member's own posts get no repost handler at all.
    if (b && !listFlag(post, "mine") && !b->reposting(id)) {
        in.onRepost = [held, where, latest] {
            if (held && !held->reposting(feedText(latest(), QStringLiteral("id"))))
                sayLater(where, held->repost(latest()));
        };
    }
    // Without a reply of the caller's, replying opens the post's comment thread.
    in.onReply = reply ? std::move(reply) : std::function<void()>([self, where, latest] {
        if (where)
            startDetached(self.thread(where, latest()));
    });
    const QString author = listAuthor(b, post);
    if (opens(author))
        in.onAuthor = [self, where, author] { self.openMember(where, author); };
    const QJsonValue by = post.value(u"repostedBy");
    const QString reposter = by.isObject() ? feedText(by.toObject(), QStringLiteral("id")) : QString();
    if (opens(reposter))
        in.onReposter = [self, where, reposter] { self.openMember(where, reposter); };
    // The id is known only when the handler is called, so the test against the current profile
    // happens inside it.
    if (openMember) {
        in.onOpenMember = [self, where, opens](const QString &member) {
            if (opens(member))
                self.openMember(where, member);
        };
    }
    in.onOpenPost = [held, where, openMember = openMember](const QString &postId) {
        if (where && held && held->store())
            startDetached(openFeedPost(where, held->store(), postId, openMember));
    };
    in.onShare = [held, where, latest](const QString &key) {
        if (!held || !held->store())
            return;
        FeedShareHooks hooks;
        hooks.repost = [held, where](const QJsonObject &post) -> QCoro::Task<std::optional<QJsonObject>> {
            if (held)
                sayLater(where, held->repost(post));
            // The hook answers at once with nothing; the repost runs on by itself and sayLater
            // shows its result.
            co_return std::nullopt;
        };
        hooks.onQuoted = [held, where](const QJsonObject &quoted) {
            // A list of the member's own posts takes the new quote in directly. In any other list
            // the quote wouldn't show, so a notice tells where it went.
            if (held && held->query().value(QStringLiteral("mine")) == u"1")
                held->insert(quoted);
            else if (where)
                feedSay(where, QStringLiteral("Your post is in the Feed"));
        };
        startDetached([](QPointer<QWidget> where, QPointer<FeedPostBook> held, QJsonObject post, QString key,
                         FeedShareHooks hooks) -> QCoro::Task<> {
            auto sharing = feedShareChosen(where, held->store(), post, key, held->features(), std::move(hooks));
            co_await std::move(sharing);
        }(where, held, latest(), key, std::move(hooks)));
    };
    in.onOptions = [held, where, latest, onBlocked = onBlocked] {
        startDetached(listOptions(where, held, onBlocked, latest()));
    };
    card->setInputs(std::move(in));
    // FeedPostSliver::card() finds cards by this name, so the prefix must stay the same in both
    // places.
    card->setObjectName(QStringLiteral("feed-post-") + id);
    return card;
}

namespace {

// Gathers what a thread view needs from the book and the cards. With no book the store is null,
// the owner is empty and the optional features keep their defaults.
FeedThreadInputs listThread(const FeedBookCards &cards, QWidget *context, const QJsonObject &post)
{
    FeedPostBook *book = cards.book;
    const QPointer<FeedPostBook> held = cards.book;
    DezStore *store = book ? book->store() : nullptr;
    const QString id = feedText(post, QStringLiteral("id"));
    FeedThreadInputs in;
    in.store = store;
    in.owner = store ? store->owner() : QString();
    in.post = post;
    in.cardSource = book;
    // Draws the post from the book's current copy, or gives null once the book no longer has it.
    // The null context makes the card its own place for dialogs, and focusReply takes over its
    // reply action.
    in.card = [cards, held, id](std::function<void()> focusReply) -> QWidget * {
        const QJsonObject now = listPost(held, id);
        return now.isEmpty() ? nullptr : cards.card(nullptr, now, false, true, std::move(focusReply));
    };
    in.mentions = store && FeedSelf::of(store)->mentionsOn();
    in.viewerId = in.owner;
    if (book) {
        in.decorations = book->can(QStringLiteral("decorations"));
        in.badges = book->can(QStringLiteral("badges"));
        in.media = book->can(QStringLiteral("media"));
    }
    const QString postAuthor = listAuthor(book, post);
    if (cards.openMember) {
        in.onAuthor = [cards, held, postAuthor](const QJsonObject &entry) {
            const QString author = listAuthor(held, entry);
            // An entry written by the post's own author opens nothing.
            if (!author.isEmpty() && author != postAuthor)
                cards.openMember(nullptr, author);
        };
    }
    in.onBlocked = [held] {
        if (held && held->store())
            TraderFollows::of(held->store())->blocked();
    };
    // Writes the thread's comment count back into the book, so the card in the list behind it
    // shows the same number.
    in.onCount = [held, id](qint64 count) {
        if (held)
            held->patch(id, QJsonObject{{QStringLiteral("commentCount"), count}});
    };
    in.events = context ? ChatScope::read(context) : nullptr;
    return in;
}

} // namespace

// The view is created without a parent, so the caller must place it or delete it.
FeedThreadView *FeedBookCards::page(QWidget *context, const QJsonObject &post) const
{
    return new FeedThreadView(listThread(*this, context, post));
}

// listThread() copies what it needs before the first wait, so this struct may be a temporary that
// is gone while the thread is still open.
QCoro::Task<> FeedBookCards::thread(QWidget *context, QJsonObject post) const
{
    co_await showFeedThread(context, listThread(*this, context, post));
}

FeedPostSliver::FeedPostSliver(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("feed-post-sliver"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    if (m_in.book)
        connect(m_in.book.data(), &FeedPostBook::changed, this, &FeedPostSliver::refresh);
    // A book seeded with a first answer may already be loaded and send no signal, so the first
    // state is drawn here.
    refresh();
}

bool FeedPostSliver::event(QEvent *event)
{
    // The section may be put into a scroll area after it was built, so the search for a scroll bar
    // runs again on a new parent and on each show.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchScroll();
    return QWidget::event(event);
}

void FeedPostSliver::watchScroll()
{
    QScrollBar *bar = nullptr;
    // The nearest scroll area among the ancestors wins; the loop ends as soon as a bar is found.
    for (QWidget *up = parentWidget(); up && !bar; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up))
            bar = area->verticalScrollBar();
    }
    // Show events repeat, and connecting the same bar again would run scrolled() twice for each
    // move.
    if (bar == m_bar)
        return;
    if (m_bar)
        disconnect(m_bar, nullptr, this, nullptr);
    m_bar = bar;
    if (bar) {
        connect(bar, &QScrollBar::valueChanged, this, &FeedPostSliver::scrolled);
        connect(bar, &QScrollBar::rangeChanged, this, &FeedPostSliver::scrolled);
    }
}

// Asks for the next page when the end of the scroll is near. It runs on range changes too, because
// the distance to the end also changes when content is added or removed.
void FeedPostSliver::scrolled()
{
    FeedPostBook *book = m_in.book;
    if (!m_bar || !book)
        return;
    const double offset = m_bar->value();
    const double below = m_bar->maximum() - offset;
    // With a maximum of 2000 and an offset of 1600, 400 is left, which is under kPageAhead (480),
    // so a page is asked for and 1600 is remembered. Going up and back down to 1600 asks for
    // nothing; 1601 or more may. Since the start value is -1, a list too short to scroll can ask
    // once at offset 0.
    if (below >= kPageAhead || offset <= m_lastAsked)
        return;
    // These tests come before the offset is stored, so a scroll during a load doesn't use that
    // offset up. After an error, scrolling asks for nothing more and the retry button is the way
    // on.
    if (!book->loaded() || book->loading() || book->cursor().isEmpty() || !book->error().isEmpty())
        return;
    m_lastAsked = offset;
    const QPointer<FeedPostSliver> self(this);
    // The load starts on the next turn of the event loop, so that a refresh it causes doesn't
    // rebuild the column inside the scroll bar's own signal.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_in.book)
            startDetached(self->m_in.book->load(true));
    });
}

// Applies the keep filter in book order; without a filter every post passes. The filter changes
// the view alone, so the book's cursor still counts posts that are hidden here.
QList<QJsonObject> FeedPostSliver::shown() const
{
    QList<QJsonObject> posts;
    if (!m_in.book)
        return posts;
    for (const QJsonObject &post : m_in.book->posts()) {
        if (!m_in.keep || m_in.keep(post))
            posts.append(post);
    }
    return posts;
}

// Null if there is no such card. A card just dropped by refresh() can still be found, hidden,
// until its deferred deletion has run.
FeedPostCard *FeedPostSliver::card(const QString &postId) const
{
    return findChild<FeedPostCard *>(QStringLiteral("feed-post-") + postId);
}

QWidget *FeedPostSliver::note(const QString &text)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("feed-posts-note"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    auto *words = new DezText(text, TextStyle{12.5, 400, 0, 0, true});
    words->setFit(DezText::Fit::wrap);
    line->addWidget(words, 1);
    auto *again = new QPushButton(QStringLiteral("Try again"));
    again->setObjectName(QStringLiteral("feed-posts-again"));
    setKitButtonLook(again, KitButtonLook::text);
    FeedPostBook *book = m_in.book;
    again->setEnabled(book && !book->loading());
    const QPointer<FeedPostBook> held = book;
    connect(again, &QPushButton::clicked, row, [held] {
        // With posts already read, the retry goes for the next page; with none it starts from the
        // first.
        if (held)
            startDetached(held->load(!held->posts().isEmpty()));
    });
    line->addWidget(again);
    return row;
}

// Rebuilds the column from the book's state. Notes, spinners and buttons are made anew each time,
// while cards are carried over from m_kept.
void FeedPostSliver::refresh()
{
    // Deletion is deferred because this can run from a click on a button inside one of these
    // parts. Hiding them first takes them out of the layout's space at once.
    for (QWidget *part : std::as_const(m_parts)) {
        part->hide();
        part->deleteLater();
    }
    m_parts.clear();
    // The kept cards leave the column for now; they come back in the order of the posts.
    for (const KeptCard &kept : std::as_const(m_kept))
        m_column->removeWidget(kept.box);
    // The old button sat in one of the parts just dropped, so the pointer must not outlive it.
    m_older = nullptr;
    FeedPostBook *book = m_in.book;
    auto add = [this](QWidget *part, int top = 0, int bottom = 0, int sides = 0) {
        auto *box = new QWidget;
        auto *inside = new QVBoxLayout(box);
        inside->setContentsMargins(sides, top, sides, bottom);
        inside->addWidget(part);
        m_column->addWidget(box);
        m_parts.append(box);
    };
    auto ring = [](double side, double stroke) {
        auto *spin = new KitSpinner(side, stroke);
        spin->setObjectName(QStringLiteral("feed-posts-progress"));
        auto *centre = new QWidget;
        auto *line = new QHBoxLayout(centre);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        line->addWidget(spin);
        line->addStretch(1);
        return centre;
    };
    const QList<QJsonObject> posts = book && book->loaded() ? shown() : QList<QJsonObject>{};
    // Cards are kept by post id, so a card keeps its own state while the list around it changes.
    QHash<QString, KeptCard> kept;
    const FeedBookCards cards{m_in.book, m_in.profileId, m_in.openMember, m_in.onBlocked};
    for (qsizetype i = 0; i < posts.size(); ++i) {
        const QJsonObject &post = posts.at(i);
        const QString id = feedText(post, QStringLiteral("id"));
        // take() moves a card still in use out of m_kept, so what stays there after the loop has
        // no post any more. With p1 and p2 kept and posts p1 and p3, p1 is reused, p3 is built and
        // p2 is left over.
        KeptCard card = m_kept.take(id);
        if (!card.box) {
            card.card = cards.card(this, post, m_in.flat);
            card.box = new QWidget;
            auto *inside = new QVBoxLayout(card.box);
            inside->setSpacing(0);
            inside->addWidget(card.card);
            if (m_in.flat) {
                auto *divider = new QWidget;
                divider->setFixedHeight(1);
                divider->setAttribute(Qt::WA_StyledBackground);
                // HexArgb keeps the colour's alpha, which the default name() drops.
                divider->setStyleSheet(QStringLiteral("background: %1;").arg(feedColour(this, FeedTone::line).name(QColor::HexArgb)));
                inside->addWidget(divider);
            }
        } else if (card.card->post() != post) {
            // Just the post is replaced; the handlers stay valid because they read the current
            // post from the book when called.
            card.card->setPost(post);
        }
        // Margins are set on every pass because a card's place can change: when the first post is
        // removed, the second becomes index 0 and its top margin goes from 10 to 14.
        if (m_in.flat)
            card.box->layout()->setContentsMargins(0, 0, 0, 0);
        else
            card.box->layout()->setContentsMargins(16, i == 0 ? 14 : 10, 16, 0);
        m_column->addWidget(card.box);
        card.box->show();
        kept.insert(id, card);
    }
    for (const KeptCard &gone : std::as_const(m_kept)) {
        gone.box->hide();
        gone.box->deleteLater();
    }
    m_kept = kept;
    if (!book)
        return;
    // Until the first answer there is either an error note or a spinner, and no footer.
    if (!book->loaded()) {
        if (!book->error().isEmpty())
            add(note(QStringLiteral("The posts could not be read. ") + book->error()));
        else
            add(ring(22, 2.4), 28, 28);
        return;
    }
    // Empty is judged after the filter, so this can stand above an "Older posts" button when the
    // posts read so far were all filtered out.
    if (posts.isEmpty() && m_in.empty)
        add(m_in.empty());
    // The footer.
    if (book->loading()) {
        // Loading is tested before the error and the error before the cursor, so the footer shows
        // a single state at a time.
        add(ring(20, 2.2), 18, 18);
    } else if (!book->error().isEmpty()) {
        add(note(book->error()));
    } else if (!book->cursor().isEmpty()) {
        m_older = new QPushButton(QStringLiteral("Older posts"));
        m_older->setObjectName(QStringLiteral("feed-posts-older"));
        setKitButtonLook(m_older, KitButtonLook::outlined);
        const QPointer<FeedPostBook> held = book;
        connect(m_older, &QPushButton::clicked, this, [held] {
            if (held)
                startDetached(held->load(true));
        });
        auto *centre = new QWidget;
        auto *line = new QHBoxLayout(centre);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        line->addWidget(m_older);
        line->addStretch(1);
        add(centre, 12, 12);
    } else {
        auto *gap = new QWidget;
        gap->setFixedHeight(8);
        add(gap);
    }
}

FeedOwnPostsSliver::FeedOwnPostsSliver(DezStore *store, QJsonObject first,
                                       std::function<void(const QList<QJsonObject> &, bool)> onChanged, QWidget *parent)
    : FeedOwnPostsSliver(new FeedPostBook(store, DezQuery{{QStringLiteral("mine"), QStringLiteral("1")}}, std::move(first)),
                         std::move(onChanged), parent)
{
}

namespace {

// The book must not be null. The profile id is the store's owner, and no opener is set, so authors
// on these cards lead nowhere.
FeedPostSliver::Inputs ownInputs(FeedPostBook *book)
{
    FeedPostSliver::Inputs in;
    in.book = book;
    in.profileId = book->store() ? book->store()->owner() : QString();
    // Items in the answer that aren't marked as the member's own are left out of the list.
    in.keep = [](const QJsonObject &post) { return listFlag(post, "mine"); };
    in.flat = true;
    in.empty = [] {
        auto *note = new QWidget;
        note->setObjectName(QStringLiteral("feed-own-posts-empty"));
        auto *column = new QVBoxLayout(note);
        column->setContentsMargins(16, 24, 16, 24);
        column->addWidget(new DezText(QStringLiteral("You have not posted yet"), TextStyle{15, 700}), 0, Qt::AlignHCenter);
        auto *text = new DezText(QStringLiteral("Share a trade idea, a journal note or a question with other members."),
                                 TextStyle{13, 400, 0, 0, true});
        text->setFit(DezText::Fit::wrap);
        column->addWidget(text, 0, Qt::AlignHCenter);
        return note;
    };
    return in;
}

} // namespace

// The public constructor creates the book first and delegates here, because the base class needs
// it in its inputs.
FeedOwnPostsSliver::FeedOwnPostsSliver(FeedPostBook *book, std::function<void(const QList<QJsonObject> &, bool)> onChanged,
                                       QWidget *parent)
    : FeedPostSliver(ownInputs(book), parent)
    , m_book(book)
{
    // Takes ownership of the book. The base class has already connected its refresh, so the column
    // is rebuilt before the host hears of a change.
    book->setParent(this);
    // The seeding above told nobody; every later change of the book is reported.
    connect(book, &FeedPostBook::changed, this, [this, onChanged = std::move(onChanged)] {
        // Changes during a load are skipped; the host hears of settled states.
        if (!onChanged || m_book->loading())
            return;
        QList<QJsonObject> mine;
        for (const QJsonObject &post : m_book->posts()) {
            if (listFlag(post, "mine"))
                mine.append(post);
        }
        onChanged(mine, !m_book->cursor().isEmpty());
    });
}

FeedOwnPostsSliver::~FeedOwnPostsSliver()
{
    // The book is a child of this widget, so it is still alive here and is deleted later by the
    // base destructor.
    m_book->dispose();
}

} // namespace dez

#include "moc_feed_post_lists.cpp"
