#include "kelvaro_workspace/ui/feed/feed_post_column.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_composer.h"
#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_post_options.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr int kColumnWidth = 720;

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
    // Until the feed page comes, the column opens the composer itself.
    auto *compose = new QPushButton(QStringLiteral("New post"));
    compose->setObjectName(QStringLiteral("feed-column-compose"));
    connect(compose, &QPushButton::clicked, this, [this] { startDetached(composed(QPointer(this), std::nullopt)); });
    column->addWidget(compose, 0, Qt::AlignRight);
    m_notice = new FeedNotice;
    m_notice->hide();
    column->addWidget(m_notice);
    m_list = new QVBoxLayout;
    m_list->setSpacing(12);
    column->addLayout(m_list);
    m_older = new QPushButton(QStringLiteral("Older posts"));
    m_older->setObjectName(QStringLiteral("feed-older"));
    connect(m_older, &QPushButton::clicked, this, [this] { startDetached(m_book->load(true)); });
    column->addWidget(m_older, 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto *scroll = centredScrollArea(content, kColumnWidth);
    scroll->setObjectName(QStringLiteral("feed-post-column-scroll"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(scroll);
    content->setMinimumWidth(std::min(kColumnWidth, 480));
    connect(m_book, &FeedPostBook::changed, this, &FeedPostColumn::refresh);
    refresh();
    // The book keeps its own failure for the notice.
    startDetached(m_book->load());
}

FeedPostColumn::~FeedPostColumn()
{
    m_book->dispose();
}

void FeedPostColumn::say(const QString &sentence)
{
    m_notice->setText(sentence);
    m_notice->setVisible(!sentence.isEmpty());
}

void FeedPostColumn::refresh()
{
    if (!m_book->error().isEmpty())
        say(m_book->error());
    QHash<QString, FeedPostCard *> kept;
    int at = 0;
    for (const QJsonObject &post : m_book->posts()) {
        const QString id = feedText(post, QStringLiteral("id"));
        FeedPostCard *card = m_cards.take(id);
        if (!card)
            card = makeCard(post);
        else if (card->post() != post)
            card->setPost(post);
        m_list->insertWidget(at++, card);
        kept.insert(id, card);
    }
    for (FeedPostCard *gone : std::as_const(m_cards))
        gone->deleteLater();
    m_cards = kept;
    m_older->setVisible(!m_book->cursor().isEmpty());
    m_older->setEnabled(!m_book->loading());
}

FeedPostCard *FeedPostColumn::makeCard(const QJsonObject &post)
{
    const QString id = feedText(post, QStringLiteral("id"));
    const QPointer<FeedPostColumn> self(this);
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
    auto *card = new FeedPostCard(std::move(in));
    return card;
}

void FeedPostColumn::react(QCoro::Task<std::optional<QString>> reaction)
{
    startDetached(settle(QPointer<FeedPostColumn>(this), std::move(reaction)));
}

QCoro::Task<> FeedPostColumn::settle(QPointer<FeedPostColumn> self, QCoro::Task<std::optional<QString>> reaction)
{
    const std::optional<QString> sentence = co_await std::move(reaction);
    if (self && sentence)
        self->say(*sentence);
}

void FeedPostColumn::choose(const QJsonObject &post, const QString &key)
{
    if (key == u"chat") {
        if (const FeedShareToChat hook = feedShareToChat())
            hook(this, post);
    } else if (key == u"repost") {
        if (!m_book->reposting(feedText(post, QStringLiteral("id"))))
            react(m_book->repost(post));
    } else if (key == u"quote") {
        startDetached(composed(QPointer(this), post));
    } else if (key == u"link") {
        QGuiApplication::clipboard()->setText(feedPostLink(feedText(post, QStringLiteral("id"))));
    }
}

QCoro::Task<> FeedPostColumn::composed(QPointer<FeedPostColumn> self, std::optional<QJsonObject> quoted)
{
    if (!self || !self->m_store)
        co_return;
    std::optional<QJsonObject> post;
    if (quoted) {
        auto quoting = showFeedQuote(self, self->m_store, *quoted);
        post = co_await std::move(quoting);
    } else {
        auto composing = openFeedCompose(self, self->m_store, QStringLiteral("idea"));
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
    const std::optional<QJsonObject> answer = co_await std::move(asking);
    if (!self || !answer)
        co_return;
    if (columnHolds(*answer, "blocked"))
        co_await self->m_book->load(); // the blocked author's posts leave the list
    else if (self)
        self->m_book->remove(feedText(post, QStringLiteral("id")));
}

} // namespace dez

#include "moc_feed_post_column.cpp"
