#include "kelvaro_workspace/ui/accounts/account_overview.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/performance.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/ui/accounts/account_tab.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/social/trader_card_view.h"
#include "kelvaro_workspace/ui/social/trader_profile.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr quint32 kOverviewBlue = 0xFF2864ED;
constexpr quint32 kOverviewGreen = 0xFF087D74;
constexpr quint32 kOverviewError = 0xFFC3465B;

QWidget *overviewCard(QWidget *content, const QString &key)
{
    auto *card = new GlassCard(content);
    card->setObjectName(key);
    return card;
}

} // namespace

const QStringList &AccountOverview::tabLabels()
{
    static const QStringList labels{QStringLiteral("Trader card"), QStringLiteral("Posts"), QStringLiteral("Account")};
    return labels;
}

AccountOverview::AccountOverview(Inputs inputs, QWidget *settings, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("account-overview"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    m_tabs = new QStackedWidget(this);
    m_accountTab = new AccountTab({m_in.slots, m_in.member, m_in.openPath}, settings);
    m_tabs->addWidget(m_accountTab);
    m_column->addWidget(m_tabs);
    m_column->addStretch(1);
    remakeCard();
    rebuild();
    QPointer self(this);
    // After the first frame: the month when it is missing, then the posts.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (!self->m_in.month && self->m_in.reloadMonth)
            self->m_in.reloadMonth();
        self->readPosts();
    });
}

void AccountOverview::setInputs(Inputs inputs)
{
    const bool monthLost = m_in.month && !inputs.month;
    m_in = std::move(inputs);
    m_accountTab->setInputs({m_in.slots, m_in.member, m_in.openPath});
    remakeCard();
    rebuild();
    if (monthLost) {
        QPointer self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->m_in.month && self->m_in.reloadMonth)
                self->m_in.reloadMonth();
        });
    }
}

QDate AccountOverview::month() const
{
    const QDate today = cambodiaNow().date();
    return QDate(today.year(), today.month(), 1);
}

void AccountOverview::remakeCard()
{
    if (!m_in.month) {
        m_card.reset();
        m_cardFrom.reset();
        return;
    }
    // The statistics are worked out once per month answer.
    if (m_card && m_cardFrom && *m_cardFrom == *m_in.month)
        return;
    m_card.emplace(Performance::fromJson(*m_in.month), month());
    m_cardFrom = m_in.month;
}

QList<TraderBadge> AccountOverview::badges() const
{
    std::optional<QDateTime> joined;
    const std::optional<double> created = number(m_in.member.value(u"created_at"));
    if (created && *created > 0)
        joined = QDateTime::fromMSecsSinceEpoch(qint64(*created)).toLocalTime();
    const TraderCard card = m_card ? *m_card : TraderCard(Performance::fromJson(QJsonObject()), month());
    return card.badges(joined, m_state.posts ? int(m_state.posts->size()) : 0);
}

bool AccountOverview::canDecorate() const
{
    return m_state.decorations && m_in.openShop && !m_state.alias.isEmpty();
}

void AccountOverview::decorate()
{
    if (!canDecorate())
        return;
    QPointer self(this);
    m_in.openShop(m_state.alias, m_state.authorBadge == u"owner", m_state.photo, [self](std::optional<FeedWear> wear) {
        if (!self)
            return;
        self->m_state.wear = std::move(wear);
        self->rebuild();
    });
}

void AccountOverview::selectTab(int tab)
{
    if (tab < 0 || tab > 2 || tab == m_state.tab)
        return;
    m_state.tab = tab;
    rebuild();
}

void AccountOverview::readPosts()
{
    if (!m_in.readPosts) {
        m_state.posts = QList<QJsonObject>();
        rebuild();
        return;
    }
    m_state.postsError.clear();
    rebuild();
    startDetached(postsRead(this, m_in.readPosts)); // the failure becomes the posts error
}

QCoro::Task<> AccountOverview::postsRead(QPointer<AccountOverview> self, std::function<QCoro::Task<QJsonObject>()> read)
{
    try {
        auto reading = read();
        const QJsonObject page = co_await std::move(reading);
        if (!self)
            co_return;
        self->takePage(page);
    } catch (const Failure &failure) {
        if (!self)
            co_return;
        self->m_state.postsError = failure.sentence();
        self->rebuild();
    }
}

void AccountOverview::takePage(const QJsonObject &page)
{
    QList<QJsonObject> mine;
    for (const QJsonObject &post : objects(page.value(u"items")))
        if (post.value(u"mine") == QJsonValue(true))
            mine.append(post);
    m_state.posts = std::move(mine);
    m_state.hasMore = !textValue(page.value(u"nextCursor"), QString()).isEmpty() && page.value(u"nextCursor").isString();
    m_state.authorBadge = textValue(page.value(u"authorBadge"), QString());
    m_state.decorations = object(page.value(u"features")).value(u"decorations") == QJsonValue(true);
    m_state.wear = m_state.decorations ? FeedWear::of(page.value(u"wear")) : std::nullopt;
    m_state.alias = page.value(u"author").isString() ? page.value(u"author").toString() : QString();
    m_state.photo = feedPhoto(page);
    m_state.page = page;
    m_state.authorId = feedAuthorId(page);
    rebuild();
    readCounts();
}

void AccountOverview::readCounts()
{
    if (!m_in.readTrader || m_state.authorId.isEmpty())
        return;
    startDetached(countsRead(this, m_in.readTrader, m_state.authorId)); // a failed counts read is silent
}

QCoro::Task<> AccountOverview::countsRead(QPointer<AccountOverview> self,
                                          std::function<QCoro::Task<QJsonObject>(QString)> read, QString authorId)
{
    QJsonObject answer;
    try {
        auto reading = read(authorId);
        answer = co_await std::move(reading);
    } catch (const Failure &) {
        co_return; // the counts stay as they were
    }
    // An answer for an author the overview no longer shows is dropped.
    if (!self || self->m_state.authorId != authorId)
        co_return;
    const QJsonObject trader = object(answer.value(u"trader"));
    self->m_state.trader = trader;
    const auto count = [&trader](QStringView key) -> std::optional<qint64> {
        const std::optional<double> n = number(trader.value(key));
        if (!n)
            return std::nullopt;
        return qint64(std::trunc(*n));
    };
    self->m_state.followers = count(u"followers");
    self->m_state.following = count(u"following");
    self->rebuild();
}

void AccountOverview::rebuild()
{
    QPointer self(this);
    // Later, not now: a button of the old rows may be the one whose click led here.
    if (m_top) {
        m_top->hide();
        m_top->deleteLater();
    }
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("account-overview-top"));
    auto *top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(14);

    if (!m_in.error.isEmpty()) {
        auto *content = new QWidget;
        auto *row = new QVBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        auto *sentence = new DezText(m_in.error, TextRole::bodyMedium, content);
        sentence->setObjectName(QStringLiteral("account-overview-error"));
        sentence->setColour(QColor::fromRgba(kOverviewError), true);
        row->addWidget(sentence);
        auto *retry = new QPushButton(QStringLiteral("Retry profile"), content);
        retry->setObjectName(QStringLiteral("account-overview-retry"));
        retry->setProperty("dezButton", QStringLiteral("outlined"));
        retry->setAutoDefault(false);
        connect(retry, &QPushButton::clicked, this, [self] {
            if (self && self->m_in.onRetryProfile)
                self->m_in.onRetryProfile();
        });
        row->addWidget(retry, 0, Qt::AlignLeft);
        top->addWidget(overviewCard(content, QStringLiteral("account-overview-error-card")));
    }
    if (!m_in.notice.isEmpty()) {
        auto *notice = new DezText(m_in.notice, TextRole::bodyMedium);
        notice->setObjectName(QStringLiteral("account-overview-notice"));
        notice->setColour(QColor::fromRgba(kOverviewGreen), true);
        top->addWidget(overviewCard(notice, QStringLiteral("account-overview-notice-card")));
    }

    TraderProfileHeader::Inputs head;
    head.followers = m_state.followers;
    head.following = m_state.following;
    const auto openList = [self](bool followers) {
        if (self && self->m_in.openFollows && !self->m_state.authorId.isEmpty())
            self->m_in.openFollows(self->m_state.authorId, followers);
    };
    head.onFollowers = [openList] { openList(true); };
    head.onFollowing = [openList] { openList(false); };
    head.authorBadge = m_state.authorBadge;
    head.wear = m_state.wear;
    if (canDecorate())
        head.onDecorate = [self] {
            if (self)
                self->decorate();
        };
    head.profile = m_in.profile;
    head.profileRead = m_in.profileLoaded;
    head.account = m_in.member;
    head.own = true;
    head.card = m_card;
    if (m_state.posts) {
        head.posts = m_state.posts->size();
        qint64 likes = 0;
        for (const QJsonObject &post : *m_state.posts)
            likes += qint64(std::trunc(number(post.value(u"likeCount")).value_or(0)));
        head.likes = likes;
    }
    head.morePosts = m_state.hasMore;
    head.onEdit = m_in.onEdit;
    head.onPublicProfile = m_in.onPublicProfile;
    auto *header = new TraderProfileHeader(std::move(head), m_top);
    header->setObjectName(QStringLiteral("account-overview-header"));
    top->addWidget(header);

    // The tab strip: icon-less labels over a hairline, the chosen one in blue with its line.
    auto *strip = new QWidget(m_top);
    strip->setObjectName(QStringLiteral("account-overview-tabs"));
    auto *tabsRow = new QHBoxLayout(strip);
    tabsRow->setContentsMargins(0, 0, 0, 0);
    tabsRow->setSpacing(4);
    for (int i = 0; i < tabLabels().size(); ++i) {
        auto *tab = new QPushButton(tabLabels().at(i), strip);
        tab->setObjectName(QStringLiteral("profile-tab-") + QString::number(i));
        tab->setProperty("dezButton", QStringLiteral("segment"));
        tab->setCheckable(true);
        tab->setChecked(i == m_state.tab);
        tab->setAutoDefault(false);
        if (i == m_state.tab)
            tab->setStyleSheet(QStringLiteral("color: %1; border-bottom: 2px solid %1;")
                                   .arg(dezTone(this, QColor::fromRgba(kOverviewBlue)).name()));
        connect(tab, &QPushButton::clicked, this, [self, i] {
            if (self)
                self->selectTab(i);
        });
        tabsRow->addWidget(tab);
    }
    tabsRow->addStretch(1);
    top->addWidget(strip);
    top->addWidget(new Hairline(m_top));
    m_column->insertWidget(0, m_top);

    // Tab content: the card and the posts are made again; the account tab keeps its card.
    if (m_cardPage) {
        m_tabs->removeWidget(m_cardPage);
        m_cardPage->hide();
        m_cardPage->deleteLater();
    }
    if (m_postsPage) {
        m_tabs->removeWidget(m_postsPage);
        m_postsPage->hide();
        m_postsPage->deleteLater();
    }
    TraderCardView::Inputs card;
    card.card = m_card;
    card.badges = badges();
    card.onOpen = m_in.openPath;
    card.error = m_in.monthError;
    card.onRetry = m_in.reloadMonth;
    if (m_in.cardTop && m_state.trader)
        card.sharing = m_in.cardTop(*m_state.trader, [self] {
            if (self)
                self->readCounts();
        });
    card.published = false;
    m_cardPage = new TraderCardView(std::move(card));
    m_cardPage->setObjectName(QStringLiteral("account-overview-card"));
    m_postsPage = new TraderPostsView(
        m_state.posts, m_state.hasMore,
        [self] {
            if (self && self->m_in.openPath)
                self->m_in.openPath(QStringLiteral("/app/feed"));
        },
        !m_state.authorId.isEmpty(), m_state.postsError,
        [self] {
            if (self)
                self->readPosts();
        });
    m_tabs->insertWidget(0, m_cardPage);
    m_tabs->insertWidget(1, m_postsPage);
    m_tabs->setCurrentIndex(m_state.tab);
}

} // namespace dez

#include "moc_account_overview.cpp"
