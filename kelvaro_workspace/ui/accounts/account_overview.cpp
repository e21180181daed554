/*
 * Shows a member's own profile in two layouts: a part inside another page, and a full page with a
 * scroll area and a top of its own. What the owner passes in (m_in) and what the reads bring back
 * (m_state) lead to rebuild(), which chooses the layout, and both layouts end in remakeTabPages()
 * for the three tabs. The stack of tabs is one widget that moves between the layouts, while their
 * tops are made separately. The posts are read first and name the author, whose counts are read
 * next. The reads hold a guarded pointer, so an answer that comes after the page is gone is
 * dropped.
 */
#include "kelvaro_workspace/ui/accounts/account_overview.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/performance.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/social/profile_head_rules.h"
#include "kelvaro_workspace/ui/accounts/account_tab.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"
#include "kelvaro_workspace/ui/social/trader_card_view.h"
#include "kelvaro_workspace/ui/social/trader_profile.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <utility>

namespace dez {

namespace {

constexpr quint32 kOverviewBlue = 0xFF2864ED;
constexpr quint32 kOverviewGreen = 0xFF087D74;
constexpr quint32 kOverviewError = 0xFFC3465B;
constexpr char32_t kOverviewBackGlyph = 0xE5C4;    // arrow_back
constexpr char32_t kOverviewCardGlyph = 0xEA67;    // badge
constexpr char32_t kOverviewNoticeGlyph = 0xE86C;  // check_circle
constexpr char32_t kOverviewPostsGlyph = 0xEF42;   // article
constexpr char32_t kOverviewAccountGlyph = 0xE853; // account_circle
// Indexed by tab number, in the same order as tabLabels() and the list of pages in
// remakeTabPages(). A new tab has to be added to all three and to the range in selectTab().
constexpr char32_t kOverviewTabGlyphs[] = {kOverviewCardGlyph, kOverviewPostsGlyph, kOverviewAccountGlyph};
constexpr char32_t kOverviewPublicGlyph = 0xE80B;  // public
constexpr char32_t kOverviewPrivateGlyph = 0xE897; // lock

// The tab pages one over the other, as tall as the tallest. One layout pass asks its height at a
// few widths many times, and each time the stack asks every page, shown or not: the answers are
// kept for the pass (until the event loop turns) or until the pages change.
class TabStack : public QStackedLayout {
public:
    using QStackedLayout::QStackedLayout;

    int heightForWidth(int width) const override
    {
        // The list holds at most four widths, so a plain walk will do.
        for (const auto &[at, height] : m_heights)
            if (at == width)
                return height;
        const int height = QStackedLayout::heightForWidth(width);
        keep();
        m_heights.prepend({width, height});
        // A fifth width pushes out the oldest: after 300, 320, 340, 360 and 380 the answer for 300
        // is gone and would be worked out again.
        if (m_heights.size() > 4)
            m_heights.removeLast();
        return height;
    }
    QSize minimumSize() const override
    {
        // An empty optional means not asked yet; a size of zero is a valid answer and is kept too.
        if (!m_minimum) {
            m_minimum = QStackedLayout::minimumSize();
            keep();
        }
        return *m_minimum;
    }
    QSize sizeHint() const override
    {
        if (!m_hint) {
            m_hint = QStackedLayout::sizeHint();
            keep();
        }
        return *m_hint;
    }
    void invalidate() override
    {
        // Dropped before the call goes on, so that whoever asks after it gets a fresh answer.
        forget();
        QStackedLayout::invalidate();
    }

private:
    // A hidden page tells no parent when it changes: what was kept goes when the loop turns.
    void keep() const
    {
        // One queued call is enough for a turn of the loop, however many answers are kept in it.
        if (m_kept)
            return;
        m_kept = true;
        // The call is queued on the stack itself, so it is dropped if the stack is deleted first.
        // The cast is needed because the size methods are const and invokeMethod takes a plain
        // pointer.
        QMetaObject::invokeMethod(const_cast<TabStack *>(this), [this] { forget(); }, Qt::QueuedConnection);
    }
    void forget() const
    {
        m_heights.clear();
        m_minimum.reset();
        m_hint.reset();
        // After invalidate() an earlier queued call may still be on its way while new answers are
        // kept. It then drops those early, which costs one more calculation and gives no stale
        // size.
        m_kept = false;
    }

    // The kept values are mutable because Qt asks for sizes through const methods.
    mutable QList<std::pair<int, int>> m_heights; // width, height; the latest first
    mutable std::optional<QSize> m_minimum;
    mutable std::optional<QSize> m_hint;
    mutable bool m_kept = false;
};

// A place in a list that says when the list moved it.
class MovedRoom : public QWidget {
public:
    // `moved` is called without a check on each move, so it must not be empty.
    MovedRoom(std::function<void()> moved, QWidget *parent)
        : QWidget(parent)
        , m_moved(std::move(moved))
    {
    }

protected:
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        m_moved();
    }

private:
    std::function<void()> m_moved;
};

// Gives the card its object name; the callers then set its parent themselves.
QWidget *overviewCard(QWidget *content, const QString &key)
{
    auto *card = new GlassCard(content);
    card->setObjectName(key);
    return card;
}

} // namespace

// Built once on first use. The position in the list is the tab number.
const QStringList &AccountOverview::tabLabels()
{
    static const QStringList labels{QStringLiteral("Trader card"), QStringLiteral("Posts"), QStringLiteral("Account")};
    return labels;
}

// Builds what outlives any change of layout: the part's column, the stack of tabs and the account
// tab with the settings given to it. The rest is made by rebuild().
AccountOverview::AccountOverview(Inputs inputs, QWidget *settings, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("account-overview"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_part = new QWidget(this);
    m_partColumn = new QVBoxLayout(m_part);
    m_partColumn->setContentsMargins(0, 0, 0, 0);
    m_partColumn->setSpacing(14);
    m_column->addWidget(m_part);
    m_tabs = new QWidget(m_part);
    m_tabs->setObjectName(QStringLiteral("account-overview-tab-pages"));
    auto *stack = new TabStack(m_tabs);
    stack->setContentsMargins(0, 0, 0, 0);
    m_stack = stack;
    // It joins the stack behind the card page: the first page of a stack is shown at once, and
    // in a shown page that styles and lays out the whole account tab for nothing.
    m_accountTab = new AccountTab({m_in.slots, m_in.member, m_in.openPath}, settings, m_tabs);
    m_partColumn->addWidget(m_tabs);
    m_partColumn->addStretch(1);
    // Comes before the rebuild, because the header and the card page both take m_card.
    remakeCard();
    rebuild();
    QPointer self(this);
    // After the first frame: the month when it is missing, then the posts.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The inputs may have changed since the constructor, so the month is looked at again here
        // and not remembered from there.
        if (!self->m_in.month && self->m_in.reloadMonth)
            self->m_in.reloadMonth();
        self->readPosts();
    });
}

void AccountOverview::setInputs(Inputs inputs)
{
    // Has to be compared before the line below replaces the old inputs.
    const bool monthLost = m_in.month && !inputs.month;
    m_in = std::move(inputs);
    m_accountTab->setInputs({m_in.slots, m_in.member, m_in.openPath});
    remakeCard();
    rebuild();
    // Asks only when a month that was there has gone. Inputs that come back without a month after
    // a failed reload ask nothing, so the two do not chase each other.
    if (monthLost) {
        QPointer self(this);
        // Put off by a turn of the loop, so that the owner is not called back from inside its own
        // call; by then a month may have arrived, so it is checked again.
        QTimer::singleShot(0, this, [self] {
            if (self && !self->m_in.month && self->m_in.reloadMonth)
                self->m_in.reloadMonth();
        });
    }
}

QDate AccountOverview::month() const
{
    // Taken from cambodiaNow() and not from the machine's local date, so near midnight at the end
    // of a month the two can name different months. Any day of a month gives its first: the 17th
    // becomes the 1st.
    const QDate today = cambodiaNow().date();
    return QDate(today.year(), today.month(), 1);
}

void AccountOverview::remakeCard()
{
    if (!m_in.month) {
        // The card and the answer it came from are set and cleared together, so one without the
        // other does not occur.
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

// Works without a month as well: an empty performance then makes a temporary card, so that the
// badges for the join date and the posts can still be worked out.
QList<TraderBadge> AccountOverview::badges() const
{
    std::optional<QDateTime> joined;
    const std::optional<double> created = number(m_in.member.value(u"created_at"));
    // `created_at` is read as milliseconds. A value that is missing, not a number, zero or
    // negative leaves the join date unset.
    if (created && *created > 0)
        joined = QDateTime::fromMSecsSinceEpoch(qint64(*created)).toLocalTime();
    const TraderCard card = m_card ? *m_card : TraderCard(Performance::fromJson(QJsonObject()), month());
    // Posts not read yet count as 0 here, though the rest of the page keeps "not read" and "none"
    // apart.
    return card.badges(joined, m_state.posts ? int(m_state.posts->size()) : 0);
}

bool AccountOverview::canDecorate() const
{
    // Needs three things: the feature switched on in the posts answer, a shop to open and the
    // author's alias. Before the first answer it is false, as the alias is empty.
    return m_state.decorations && m_in.openShop && !m_state.alias.isEmpty();
}

void AccountOverview::decorate()
{
    if (!canDecorate())
        return;
    QPointer self(this);
    // The shop calls back with the wear chosen; an empty one clears what was worn. By then the
    // page may be gone, so the pointer is checked first.
    m_in.openShop(m_state.alias, m_state.authorBadge == u"owner", m_state.photo, [self](std::optional<FeedWear> wear) {
        if (!self)
            return;
        self->m_state.wear = std::move(wear);
        self->rebuild();
    });
}

void AccountOverview::selectTab(int tab)
{
    // Choosing the shown tab again does nothing, which saves a rebuild. The limit 2 is the last
    // index of tabLabels().
    if (tab < 0 || tab > 2 || tab == m_state.tab)
        return;
    m_state.tab = tab;
    rebuild();
}

void AccountOverview::readPosts()
{
    if (!m_in.readPosts) {
        // Without a reader the posts become an empty list and not "not read", so the page shows
        // zero posts and does not go on waiting.
        m_state.posts = QList<QJsonObject>();
        rebuild();
        return;
    }
    // Only a failure shown before changes what the page shows while the posts are read again.
    if (!m_state.postsError.isEmpty()) {
        m_state.postsError.clear();
        rebuild();
    }
    startDetached(postsRead(this, m_in.readPosts)); // the failure becomes the posts error
}

// Static, with a guarded pointer and its own copy of `read`: the function stays alive for the
// whole read even if setInputs() replaces m_in meanwhile.
QCoro::Task<> AccountOverview::postsRead(QPointer<AccountOverview> self, std::function<QCoro::Task<QJsonObject>()> read)
{
    try {
        auto reading = read();
        const QJsonObject page = co_await std::move(reading);
        // The page may have been deleted during the wait, so nothing of it is touched before this
        // check.
        if (!self)
            co_return;
        self->takePage(page);
    } catch (const Failure &failure) {
        if (!self)
            co_return;
        // The posts of an earlier answer stay in the state; only the error is added. Failures of
        // other types are not caught here.
        self->m_state.postsError = failure.sentence();
        self->rebuild();
    }
}

void AccountOverview::takePage(const QJsonObject &page)
{
    // Only items whose `mine` is a JSON true are taken; a 1 or the text "true" would not count.
    QList<QJsonObject> mine;
    for (const QJsonObject &post : objects(page.value(u"items")))
        if (post.value(u"mine") == QJsonValue(true))
            mine.append(post);
    m_state.posts = std::move(mine);
    // There is more only when the cursor is a string with something in it; null, a missing key or
    // a number means this was the last page.
    m_state.hasMore = !textValue(page.value(u"nextCursor"), QString()).isEmpty() && page.value(u"nextCursor").isString();
    m_state.authorBadge = textValue(page.value(u"authorBadge"), QString());
    m_state.decorations = object(page.value(u"features")).value(u"decorations") == QJsonValue(true);
    // With the feature off, the wear is dropped even if the answer still carries one.
    m_state.wear = m_state.decorations ? FeedWear::of(page.value(u"wear")) : std::nullopt;
    m_state.alias = page.value(u"author").isString() ? page.value(u"author").toString() : QString();
    m_state.photo = feedPhoto(page);
    // The whole answer is kept as well: the full page hands it to its own list and compares it to
    // tell whether that list must be made again.
    m_state.page = page;
    m_state.authorId = feedAuthorId(page);
    // The posts show at once. The counts follow in a second read, which needs the author id set
    // just above.
    rebuild();
    readCounts();
}

void AccountOverview::readCounts()
{
    // Without an author there is nobody to ask about; the counts then stay as they are.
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
    // Kept whole beside the counts, because the sharing row and the note about who sees the
    // figures read more of it.
    self->m_state.trader = trader;
    // A key that is missing or holds no number gives an empty value, which the page shows
    // differently from 0. A fraction is cut: 12.9 gives 12.
    const auto count = [&trader](QStringView key) -> std::optional<qint64> {
        const std::optional<double> n = number(trader.value(key));
        if (!n)
            return std::nullopt;
        return qint64(std::trunc(*n));
    };
    // An answer without a count clears the one shown before.
    self->m_state.followers = count(u"followers");
    self->m_state.following = count(u"following");
    self->rebuild();
}

void AccountOverview::rebuild()
{
    if (m_in.fullPage) {
        rebuildWhole();
        return;
    }
    // The scroll area exists just while the full page stands, so it also tells which layout is
    // there now.
    if (m_scroll) {
        // Back from the full page: the tabs return to the column, the page goes.
        m_partColumn->insertWidget(0, m_tabs);
        m_tabs->show();
        m_scroll->hide();
        // Deleted later and not now: the click that led here may still be running in one of its
        // buttons.
        m_scroll->deleteLater();
        m_scroll = nullptr;
        m_pull = nullptr;
        m_wholeColumn = nullptr;
        m_topRoom = nullptr;
        // The full page's top and its tab strip are children of the overview and lie over the
        // scroll area, so they do not go with it.
        if (m_wholeTop) {
            m_wholeTop->hide();
            m_wholeTop->deleteLater();
        }
        if (m_wholeTabs) {
            m_wholeTabs->hide();
            m_wholeTabs->deleteLater();
        }
        // A posts page made as the own list has an empty signature. Without m_postsFrom it then
        // matches nothing and is replaced by the plain view; a plain view made in the full page
        // may stay.
        m_postsFrom.reset();
        m_part->show();
    }
    rebuildPart();
    fitScrollingPage();
}

void AccountOverview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A rebuild while the page was hidden skipped the fitting, so it is done when the page shows.
    if (!m_in.fullPage)
        fitScrollingPage();
}

void AccountOverview::fitScrollingPage()
{
    // In a page that scrolls, the page takes the overview's new height (and its scroll bar) only
    // when the request climbs to it, a turn of the loop later: a paint between lays the page out
    // at the old height and paints it all again at the new one. The page is told now.
    if (!isVisible())
        return;
    // Goes up to the nearest scroll area and stops there whether it fits or not; areas further out
    // are left to the normal course.
    for (QWidget *at = parentWidget(); at; at = at->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(at)) {
            // Only an area that sizes its content, and whose content holds this page, has a height
            // to take over.
            if (area->widgetResizable() && area->widget() && area->widget()->isAncestorOf(this)) {
                QEvent request(QEvent::LayoutRequest);
                // sendEvent works at once and does not take the event over, so the event may live
                // on the stack.
                QCoreApplication::sendEvent(area, &request);
            }
            return;
        }
    }
}

// Made anew for each failure text; the part puts it above the header, the full page below the
// identity.
QWidget *AccountOverview::errorCard(QWidget *parent)
{
    QPointer self(this);
    auto *content = new QWidget;
    auto *row = new QVBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto *sentence = new DezText(m_in.error, TextRole::bodyMedium, content);
    sentence->setObjectName(QStringLiteral("account-overview-error"));
    sentence->setColour(QColor::fromRgba(kOverviewError), true);
    row->addWidget(sentence);
    auto *retry = new QPushButton(QStringLiteral("Retry profile"), content);
    retry->setObjectName(QStringLiteral("account-overview-retry"));
    setKitButtonLook(retry, KitButtonLook::outlined);
    retry->setAutoDefault(false);
    connect(retry, &QPushButton::clicked, this, [self] {
        // Looks at the inputs when clicked, so a function replaced by setInputs() is the one that
        // runs.
        if (self && self->m_in.onRetryProfile)
            self->m_in.onRetryProfile();
    });
    row->addWidget(retry, 0, Qt::AlignLeft);
    QWidget *card = overviewCard(content, QStringLiteral("account-overview-error-card"));
    // The parent is set last, and the caller puts the card into its own layout.
    card->setParent(parent);
    return card;
}

QWidget *AccountOverview::noticeCard(QWidget *parent)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *mark = new DezIcon(kOverviewNoticeGlyph, 20, IconFont::material, content);
    mark->setObjectName(QStringLiteral("account-overview-notice-icon"));
    mark->setColour(QColor::fromRgba(kOverviewGreen), true);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *notice = new DezText(m_in.notice, TextRole::bodyMedium, content);
    notice->setObjectName(QStringLiteral("account-overview-notice"));
    row->addWidget(notice, 1);
    QWidget *card = overviewCard(content, QStringLiteral("account-overview-notice-card"));
    card->setParent(parent);
    return card;
}

// Gathers what both layouts show about the member: the part's header takes all of it, the full
// page uses it for its chips. Since the header keeps a copy, it has to be passed again after each
// change.
TraderProfileHeader::Inputs AccountOverview::headInputs()
{
    QPointer self(this);
    TraderProfileHeader::Inputs head;
    head.followers = m_state.followers;
    head.following = m_state.following;
    // One function serves both lists: true opens the followers, false the following. Inputs and
    // author are read at the click, and without an author the click does nothing.
    const auto openList = [self](bool followers) {
        if (self && self->m_in.openFollows && !self->m_state.authorId.isEmpty())
            self->m_in.openFollows(self->m_state.authorId, followers);
    };
    head.onFollowers = [openList] { openList(true); };
    head.onFollowing = [openList] { openList(false); };
    head.authorBadge = m_state.authorBadge;
    head.wear = m_state.wear;
    // Left empty when decorating is not possible.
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
    // Before the posts are read neither figure is set, so the header can tell "unknown" from 0.
    if (m_state.posts) {
        head.posts = m_state.posts->size();
        qint64 likes = 0;
        // Adds up the posts held so far. A missing count is 0 and a fraction is cut: 3, nothing
        // and 2.7 give 5.
        for (const QJsonObject &post : *m_state.posts)
            likes += qint64(std::trunc(number(post.value(u"likeCount")).value_or(0)));
        head.likes = likes;
    }
    head.morePosts = m_state.hasMore;
    head.onEdit = m_in.onEdit;
    head.onPublicProfile = m_in.onPublicProfile;
    return head;
}

void AccountOverview::rebuildPart()
{
    // The top stays and takes what changed: a button of it may be the one whose click led here,
    // and answers arrive one by one (the profile, the posts, the counts).
    if (!m_top)
        buildPartTop();
    // After the top exists and before the rest, because the cards go into the column of the top.
    placeTopCards();
    m_header->setInputs(headInputs());
    // The chosen tab in blue with its line, the others muted.
    const QColor blue = dezTone(this, QColor::fromRgba(kOverviewBlue));
    const QColor muted = dezThemeOf(this).mutedColour();
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        QPushButton *tab = m_tabButtons.at(i);
        const bool chosen = i == m_state.tab;
        tab->setChecked(chosen);
        const QColor tone = chosen ? blue : muted;
        // The tabs not chosen keep a transparent line of the same 2 px, so that choosing one does
        // not shift the labels.
        const QString sheet = QStringLiteral("color: %1; border-bottom: 2px solid %2;")
                                  .arg(tone.name(), chosen ? tone.name() : QStringLiteral("transparent"));
        // Setting a sheet makes Qt style the button again, so an unchanged one is left alone. The
        // icon depends on the same tone and changes along with it.
        if (tab->styleSheet() != sheet) {
            tab->setIcon(glyphIcon(kOverviewTabGlyphs[i], 16, tone, IconFont::material));
            tab->setStyleSheet(sheet);
        }
    }
    // The row takes the height of its tabs as now styled, so none is cut off at the bottom.
    if (m_tabScroll && m_tabScroll->widget())
        m_tabScroll->setFixedHeight(m_tabScroll->widget()->sizeHint().height());
    remakeTabPages();
    // What the answer made again shows now, and one layout pass lays the page out with it before
    // the next paint.
    m_partColumn->setEnabled(false);
    m_header->showMadeParts();
    // The pointer was set by remakeTabPages() just above, so this is the card page in use now, old
    // or new.
    if (m_cardPage)
        m_cardPage->showMadeParts();
    m_partColumn->setEnabled(true);
    kitShowPlaced(m_part);
    // Each widget shown posts a repaint of itself; when an answer arrives among posted events,
    // those come after the paint the answer asked for and paint the new parts again. Taken now,
    // they join that paint.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

// Runs the first time the part is shown and again after the full page, which throws this top away.
void AccountOverview::buildPartTop()
{
    QPointer self(this);
    m_top = new QWidget(m_part);
    m_top->setObjectName(QStringLiteral("account-overview-top"));
    m_topColumn = new QVBoxLayout(m_top);
    m_topColumn->setContentsMargins(0, 0, 0, 0);
    m_topColumn->setSpacing(14);
    // The cards belong to the top being built, so the texts remembered for an earlier one no
    // longer count.
    m_shownError.clear();
    m_shownNotice.clear();
    m_header = new TraderProfileHeader(headInputs(), m_top);
    m_header->setObjectName(QStringLiteral("account-overview-header"));
    m_topColumn->addWidget(m_header);

    // The tab strip: icons and semi-bold labels in a row that scrolls sideways over a hairline,
    // the chosen one in blue with its line, the others muted.
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("account-overview-tabs"));
    auto *tabsRow = new QHBoxLayout(strip);
    tabsRow->setContentsMargins(0, 0, 0, 0);
    tabsRow->setSpacing(4);
    // The old buttons went with the old top; their pointers must not stay in the list.
    m_tabButtons.clear();
    for (int i = 0; i < tabLabels().size(); ++i) {
        auto *tab = new QPushButton(tabLabels().at(i), strip);
        tab->setObjectName(QStringLiteral("profile-tab-") + QString::number(i));
        setKitButtonLook(tab, KitButtonLook::segment);
        tab->setCheckable(true);
        // Keeps the Enter key in a dialog from pressing a tab.
        tab->setAutoDefault(false);
        tab->setIconSize(QSize(16, 16));
        QFont face = tab->font();
        face.setWeight(QFont::DemiBold);
        tab->setFont(face);
        // The tab number is copied into the function, so each button keeps its own.
        connect(tab, &QPushButton::clicked, this, [self, i] {
            if (self)
                self->selectTab(i);
        });
        tabsRow->addWidget(tab);
        m_tabButtons.append(tab);
    }
    tabsRow->addStretch(1);
    auto *sideways = m_tabScroll = new QScrollArea(m_top);
    sideways->setObjectName(QStringLiteral("account-overview-tabs-scroll"));
    sideways->setFrameShape(QFrame::NoFrame);
    sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setWidgetResizable(true);
    sideways->viewport()->setAutoFillBackground(false);
    sideways->setWidget(strip);
    strip->setAutoFillBackground(false); // setWidget turns it on; the card's ground shows through
    // A first height, taken before the tabs have their sheets; rebuildPart() sets it again after
    // styling them.
    sideways->setFixedHeight(strip->sizeHint().height());
    m_topColumn->addWidget(sideways);
    m_topColumn->addWidget(new Hairline(m_top));
    // Goes in front of the tab pages, which have been in this column since the constructor.
    m_partColumn->insertWidget(0, m_top);
}

// Each card is kept while its text stays the same, so a later answer does not take away a button
// that is being pressed.
void AccountOverview::placeTopCards()
{
    // Above the header: the profile's failure, then the notice, each made again only for a new text.
    const auto place = [this](QPointer<QWidget> &card, QString &shown, const QString &text, int at,
                              QWidget *(AccountOverview::*make)(QWidget *)) {
        // With no card and no text the code goes on, but makes nothing: it stops at the empty text
        // below.
        if (card && shown == text)
            return;
        if (card) {
            card->hide();
            // "Retry profile" in the old card may be the click that led here, so the card is
            // hidden now and deleted later.
            card->deleteLater();
            card = nullptr;
        }
        shown = text;
        if (text.isEmpty())
            return;
        card = (this->*make)(m_top);
        m_topColumn->insertWidget(at, card);
    };
    // The failure comes first, because the place of the notice depends on it: 1 below a failure
    // card, 0 without one.
    place(m_errorCard, m_shownError, m_in.error, 0, &AccountOverview::errorCard);
    place(m_noticeCard, m_shownNotice, m_in.notice, m_errorCard ? 1 : 0, &AccountOverview::noticeCard);
}

// Functions cannot be compared, so they count only as set or not set. Values not read yet are
// null, which differs from 0 or an empty object. Whatever the card page comes to read has to be
// added here, or the page would keep showing the old value.
QJsonObject AccountOverview::cardSignature() const
{
    // Everything the card page reads: the month and its card, the failure; then apart, as each
    // answer changes one of them, the badges' posts and join date and the sharing row's trader.
    return {{QStringLiteral("month"), m_cardFrom ? QJsonValue(*m_cardFrom) : QJsonValue()},
            {QStringLiteral("monthOf"), month().toString(Qt::ISODate)},
            {QStringLiteral("monthError"), m_in.monthError},
            {QStringLiteral("retry"), bool(m_in.reloadMonth)},
            {QStringLiteral("open"), bool(m_in.openPath)},
            {QStringLiteral("badges"),
             QJsonObject{{QStringLiteral("joined"), m_in.member.value(u"created_at")},
                         {QStringLiteral("posts"), m_state.posts ? QJsonValue(qint64(m_state.posts->size())) : QJsonValue()}}},
            {QStringLiteral("sharing"),
             QJsonObject{{QStringLiteral("trader"), m_state.trader ? QJsonValue(*m_state.trader) : QJsonValue()},
                         {QStringLiteral("top"), bool(m_in.cardTop)}}}};
}

QJsonObject AccountOverview::postsSignature() const
{
    // Unread posts become null and an empty list an empty array, so the first answer changes the
    // signature even when it brings no posts.
    QJsonArray posts;
    if (m_state.posts)
        for (const QJsonObject &post : *m_state.posts)
            posts.append(post);
    return {{QStringLiteral("posts"), m_state.posts ? QJsonValue(posts) : QJsonValue()},
            {QStringLiteral("more"), m_state.hasMore},
            {QStringLiteral("author"), !m_state.authorId.isEmpty()},
            {QStringLiteral("error"), m_state.postsError}};
}

// Compares what each page was made from with what it would be made from now, then keeps it,
// updates a part of it or replaces it. New pages go in first, the chosen one is set, and only then
// the old ones leave.
void AccountOverview::remakeTabPages()
{
    QPointer self(this);
    // Tab content: the card and the posts are made again only when what they show changed; the
    // account tab keeps its card.
    const QJsonObject cardFrom = cardSignature();
    // Takes the signature by copy, so removing the two parts does not change the original.
    const auto panelsOf = [](QJsonObject signature) {
        signature.remove(QStringLiteral("badges"));
        signature.remove(QStringLiteral("sharing"));
        return signature;
    };
    // A new posts count or trader makes its own part again; the panels stay.
    const bool keepCard = m_cardPage && panelsOf(m_cardSignature) == panelsOf(cardFrom);
    // Gives null without a maker or before the trader is read. The row gets a way to have the
    // counts read again, which also brings a new trader.
    const auto sharing = [this, self] {
        return m_in.cardTop && m_state.trader ? m_in.cardTop(*m_state.trader, [self] {
            if (self)
                self->readCounts();
        })
                                              : nullptr;
    };
    if (keepCard && m_cardSignature != cardFrom) {
        if (m_cardSignature.value(u"badges") != cardFrom.value(u"badges"))
            m_cardPage->setBadges(badges());
        if (m_cardSignature.value(u"sharing") != cardFrom.value(u"sharing"))
            m_cardPage->setSharing(sharing());
        m_cardSignature = cardFrom;
    }
    // The pages replaced leave only once the new ones stand: taking the shown page out first would
    // show its neighbour for nothing.
    QList<QWidget *> replaced;
    if (m_cardPage && !keepCard)
        replaced.append(m_cardPage);
    // The full page's own-posts list keeps its own book: it is made again only for another answer.
    const bool ownList = m_in.fullPage && m_state.page && m_in.ownPosts;
    const QJsonObject postsFrom = postsSignature();
    // m_postsFrom is set for an own list and empty for a plain view, so it tells which kind stands
    // there. A page of the other kind is not kept.
    bool keepPosts = ownList ? m_postsPage && m_postsFrom && *m_postsFrom == *m_state.page
                             : m_postsPage && !m_postsFrom && m_postsSignature == postsFrom;
    // A posts page behind another tab is made after the frame that shows the chosen one.
    if (!keepPosts && m_state.tab != 1 && !m_in.fullPage && !m_postsNow) {
        // The page counts as kept for now, though there may be none yet; that is fine because
        // another tab is the chosen one.
        m_postsDue = true;
        // Before the first paint nothing is started here; paintEvent() does it when it finds the
        // posts due.
        if (m_painted)
            makePostsLater();
        keepPosts = true;
    }
    // Made in this run, so a timer already on its way finds nothing to do.
    if (!keepPosts)
        m_postsDue = false;
    if (m_postsPage && !keepPosts) {
        replaced.append(m_postsPage);
        m_postsFrom.reset();
    }
    if (!keepCard) {
        TraderCardView::Inputs card;
        card.card = m_card;
        card.badges = badges();
        card.onOpen = m_in.openPath;
        card.error = m_in.monthError;
        card.onRetry = m_in.reloadMonth;
        card.sharing = sharing();
        card.published = false;
        card.staged = true;
        // In the tabs from the start, so that it takes the page's style once.
        m_cardPage = new TraderCardView(std::move(card), m_tabs);
        m_cardPage->setObjectName(QStringLiteral("account-overview-card"));
        m_cardSignature = cardFrom;
        // In front, so the card page has index 0; one that is being replaced moves back by one
        // until it is removed below.
        m_stack->insertWidget(0, m_cardPage);
    }
    // Adds the account tab on the first run only; from then on it stays in the stack.
    if (m_stack->indexOf(m_accountTab) < 0)
        m_stack->addWidget(m_accountTab);
    // Noted before m_postsPage is set to the new page, since its place in the stack is needed
    // afterwards.
    const QPointer<QWidget> oldPosts = keepPosts ? nullptr : m_postsPage.data();
    const auto openFeed = [self] {
        if (self && self->m_in.openPath)
            self->m_in.openPath(QStringLiteral("/app/feed"));
    };
    if (ownList && !keepPosts) {
        auto *posts = new QWidget;
        posts->setObjectName(QStringLiteral("own-profile-posts"));
        auto *column = new QVBoxLayout(posts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new TraderPostsNote(openFeed, !m_state.authorId.isEmpty(), posts));
        column->addWidget(new Hairline(posts));
        // The maker may give no list; the page then has just the note and the line.
        if (QWidget *list = m_in.ownPosts(*m_state.page, [self](const QList<QJsonObject> &mine, bool more) {
                if (self)
                    self->heardPosts(mine, more);
            }))
            column->addWidget(list);
        m_postsPage = posts;
        m_postsFrom = m_state.page;
        // Left empty on purpose: a plain view's signature has its keys, so an own list cannot be
        // mistaken for one.
        m_postsSignature = QJsonObject();
    } else if (!keepPosts) {
        // Made in the tabs: the stack lowers a page it adds behind the shown one, which repaints
        // the page's place in the tabs, the whole 640 by 480 of a window for one made apart.
        m_postsPage = new TraderPostsView(m_state.posts, m_state.hasMore, openFeed, !m_state.authorId.isEmpty(),
                                          m_state.postsError, [self] {
                                              if (self)
                                                  self->readPosts();
                                          }, m_tabs);
        m_postsSignature = postsFrom;
    }
    // The index is looked up now, because a new card page may have moved the old posts page. The
    // first posts page goes to 1, between card and account.
    if (!keepPosts)
        m_stack->insertWidget(oldPosts ? m_stack->indexOf(oldPosts) : 1, m_postsPage);
    // In the order of the tab numbers. The posts page can be missing only while another tab is
    // chosen.
    QWidget *const shown[] = {m_cardPage, m_postsPage, m_accountTab};
    m_stack->setCurrentWidget(shown[m_state.tab]);
    // Taking a page out of a stack does not delete it, so it is hidden and deleted as a step of
    // its own.
    for (QWidget *page : std::as_const(replaced)) {
        m_stack->removeWidget(page);
        page->hide();
        page->deleteLater();
    }
    // In the full page's scrolling column the tabs are as tall as the one shown.
    for (int i = 0; i < m_stack->count(); ++i) {
        // The full page does not put its posts off, so the index in the stack equals the tab
        // number here. The pages not shown get Ignored, so their size hints do not stretch the
        // column.
        const bool sized = !m_in.fullPage || i == m_state.tab;
        m_stack->widget(i)->setSizePolicy(sized ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                         sized ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
}

void AccountOverview::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Marks that a first frame exists. The posts are not made inside the paint, only asked for.
    m_painted = true;
    if (m_postsDue)
        makePostsLater();
}

void AccountOverview::makePostsLater()
{
    // One timer at a time, however many paints and answers come before it fires.
    if (m_postsStep)
        return;
    m_postsStep = true;
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (!self)
            return;
        self->m_postsStep = false;
        // Choosing the posts tab in the meantime makes the page at once and clears the mark.
        if (!self->m_postsDue)
            return;
        // Lets remakeTabPages() past the putting off, for this call alone. It compares again with
        // the state as it is now, so several answers in between lead to one page.
        self->m_postsNow = true;
        self->remakeTabPages();
        self->m_postsNow = false;
    });
}

// The own list reports its posts here, so that the counts above it follow. m_state.page stays
// untouched, so the list still matches the answer it was made from and is not replaced.
void AccountOverview::heardPosts(const QList<QJsonObject> &posts, bool hasMore)
{
    m_state.posts = posts;
    m_state.hasMore = hasMore;
    rebuild();
}

QCoro::Task<> AccountOverview::refresh()
{
    // Goes through a static function with a guarded pointer, so the work in there does not rely on
    // `this` after a wait.
    co_await refreshFrom(QPointer<AccountOverview>(this));
}

QCoro::Task<> AccountOverview::refreshFrom(QPointer<AccountOverview> self)
{
    if (!self)
        co_return;
    // Both start now; the refresh ends when both have.
    std::optional<QCoro::Task<>> posts;
    if (self->m_in.readPosts) {
        if (!self->m_state.postsError.isEmpty()) {
            self->m_state.postsError.clear();
            self->rebuild();
        }
        // A QCoro task runs as soon as it is called, up to its first wait, so the posts are on
        // their way before the owner's refresh begins.
        posts.emplace(postsRead(self, self->m_in.readPosts));
    } else {
        self->readPosts();
    }
    if (self && self->m_in.onRefresh) {
        // Copied, because the refresh may bring new inputs that replace the function while it is
        // still running.
        std::function<QCoro::Task<>()> outer = self->m_in.onRefresh;
        try {
            auto refreshing = outer();
            co_await std::move(refreshing);
        } catch (const Failure &) {
            // A failed re-read comes back through the inputs (the profile's error, the views).
        }
    }
    // Waited for even if the page has gone: the read checks its own pointer and turns a Failure
    // into the posts error itself.
    if (posts)
        co_await std::move(*posts);
}

// The public profile's name comes first, then the account's, then a fixed text, so the result is
// not empty.
QString AccountOverview::displayName() const
{
    const QString name = textValue(m_in.profile.value(u"name"), QString());
    if (!name.isEmpty())
        return name;
    const QString member = textValue(m_in.member.value(u"name"), QString());
    return member.isEmpty() ? QStringLiteral("Your profile") : member;
}

QString AccountOverview::handleLine() const
{
    const QString handle = textValue(m_in.profile.value(u"handle"), QString());
    // An empty handle has two readings: after the profile was read there is none, before that it
    // is just not known yet.
    QString line = !handle.isEmpty() ? u'@' + handle
                   : m_in.profileLoaded ? QStringLiteral("No public handle yet")
                                        : QStringLiteral("Reading the profile\u2026");
    const std::optional<double> created = number(m_in.member.value(u"created_at"));
    // The locale is fixed, so the month's name does not change with the system's language. The
    // result looks like "@handle", a middle dot and "Joined" with month and year.
    if (created && *created > 0)
        line += QStringLiteral(" \u00B7 Joined ") + QLocale(QLocale::English, QLocale::UnitedStates).toString(cambodiaFromMillis(*created), QStringLiteral("MMM yyyy"));
    return line;
}

void AccountOverview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The top and the tab strip lie over the scroll area without a layout, so a new width has to
    // be given to them by hand.
    placeTop();
}

void AccountOverview::placeTop()
{
    // Scrolling, resizing and a moving room may call this in the part layout or while the full
    // page is being built, when one of the two does not exist.
    if (!m_wholeTop || !m_scroll)
        return;
    m_wholeTop->setOffset(m_scroll->verticalScrollBar()->value());
    m_wholeTop->setGeometry(0, 0, m_scroll->viewport()->width(), m_wholeTop->height());
    if (m_wholeTabs && m_tabsRoom) {
        const int at = m_tabsRoom->mapTo(this, QPoint(0, 0)).y();
        // The strip follows its room in the scrolling body until it meets the top, and then stays
        // under it. With a top of 56, a room at 300 puts the strip at 300; scrolled to 20, it is
        // held at 56.
        m_wholeTabs->setGeometry(0, std::max(at, m_wholeTop->height()), m_scroll->viewport()->width(), m_tabsRoom->height());
        m_wholeTabs->raise();
    }
    // Raised after the tabs, so the top lies above them where they meet.
    m_wholeTop->raise();
}

// The frame with its scroll area is made once; the top, the body and the strip are made again on
// each rebuild. The tab pages pass through the same comparison as in the part and may stay.
void AccountOverview::rebuildWhole()
{
    QPointer self(this);
    if (!m_scroll) {
        m_part->hide();
        // The part's top is not kept for the way back: rebuildPart() builds it again when it finds
        // none. Cards and buttons belong to it, so their pointers go too.
        if (m_top) {
            m_top->hide();
            m_top->deleteLater();
            m_top = nullptr;
            m_errorCard = nullptr;
            m_noticeCard = nullptr;
            m_tabButtons.clear();
        }
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("own-profile-scroll"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new FeedDecorMotion;
        content->setObjectName(QStringLiteral("own-profile-content"));
        content->setAutoFillBackground(true);
        m_wholeColumn = new QVBoxLayout(content);
        m_wholeColumn->setContentsMargins(0, 0, 0, 0);
        m_wholeColumn->setSpacing(0);
        m_topRoom = new QWidget(content);
        m_wholeColumn->addWidget(m_topRoom);
        // Adding the tabs to this layout moves them out of the part, which is hidden.
        m_wholeColumn->addWidget(m_tabs);
        m_tabs->show();
        m_wholeColumn->addSpacing(28);
        m_wholeColumn->addStretch(1);
        m_scroll->setWidget(content);
        m_column->addWidget(m_scroll);
        // The range changes when the content grows or shrinks, which can move the tabs' room
        // without any scrolling.
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &AccountOverview::placeTop);
        connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &AccountOverview::placeTop);
        // The function holds the guarded pointer, so a pull that ends late does not reach a page
        // already gone.
        m_pull = new PullRefresh(m_scroll, [self]() -> QCoro::Task<> { return refreshFrom(self); });
        // Below the raised top bar: no top inset on the desktop, plus 48.
        m_pull->setTopOffset(48);
    }
    if (m_wholeTop) {
        m_wholeTop->hide();
        m_wholeTop->deleteLater(); // its buttons may be the tap that asked for this
    }
    const QString name = displayName();
    const QString handle = textValue(m_in.profile.value(u"handle"), QString());
    const QColor colour = argb(profileAvatarColour(m_in.profile));
    const bool owner = m_state.authorBadge == u"owner";
    // No wear, or a wear without a frame, both give the plain picture.
    const std::optional<FeedLook> frame = m_state.wear ? m_state.wear->frame : std::nullopt;
    auto *mark = new ProfilePictureMark(owner);
    mark->setObjectName(owner ? QStringLiteral("profile-owner-mark") : QStringLiteral("profile-approved-mark"));
    ProfileTop::Inputs top;
    top.cover = new TraderCover(colour, name + u'@' + handle, profileMediaPath(m_in.profile, QStringLiteral("cover")));
    top.picture = new ProfilePicture(name, profileMediaPath(m_in.profile, QStringLiteral("photo")), colour, 84, frame, mark,
                                     profileInitials(name));
    top.pictureSize = 84;
    // Tells the top whether the picture has a frame; the same value went into the picture itself.
    top.framed = frame.has_value();
    top.background = palette().window().color();
    top.title = name;
    auto *edit = new QPushButton(QStringLiteral("Edit profile"));
    edit->setObjectName(QStringLiteral("own-profile-edit"));
    setKitButtonLook(edit, KitButtonLook::outlined);
    edit->setAutoDefault(false);
    // Looked at when the top is made; as the top is made again with each rebuild, new inputs bring
    // the button up to date.
    edit->setEnabled(bool(m_in.onEdit));
    connect(edit, &QPushButton::clicked, this, [self] {
        if (self && self->m_in.onEdit)
            self->m_in.onEdit();
    });
    top.action = edit;
    if (m_in.onBack) {
        auto *back = new ProfileOverButton(kOverviewBackGlyph, QStringLiteral("Back"), [self] {
            if (self && self->m_in.onBack)
                self->m_in.onBack();
        });
        back->setObjectName(QStringLiteral("own-profile-back"));
        top.leading = back;
    }
    // "Public profile" is listed even when there is nothing to open and is then disabled below,
    // while "Decorations" is left out altogether when it cannot be used.
    QList<std::pair<QString, QString>> entries{{QStringLiteral("public"), QStringLiteral("Public profile")}};
    if (canDecorate())
        entries.append({QStringLiteral("decorations"), QStringLiteral("Decorations")});
    auto *more = new ProfileOverMenu(entries, [self](const QString &value) {
        if (!self)
            return;
        if (value == u"public") {
            if (self->m_in.onPublicProfile)
                self->m_in.onPublicProfile();
        } else {
            // The only other entry is the decorations; decorate() checks once more whether they
            // are still possible.
            self->decorate();
        }
    });
    more->setObjectName(QStringLiteral("own-profile-more"));
    if (!m_in.onPublicProfile)
        more->setDisabled({QStringLiteral("public")});
    top.trailing.append(more);
    m_wholeTop = new ProfileTop(std::move(top), this);
    // The top lies over the page, so an empty room of its full height keeps the content below it.
    // Rounding up keeps a fraction of a pixel from being covered.
    m_topRoom->setFixedHeight(int(std::ceil(m_wholeTop->maxExtent())));

    if (m_wholeBody) {
        m_wholeBody->hide();
        m_wholeBody->deleteLater();
    }
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("own-profile-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildIdentity(body));
    QList<std::pair<char32_t, QString>> tabs;
    for (int i = 0; i < tabLabels().size(); ++i)
        tabs.append({kOverviewTabGlyphs[i], tabLabels().at(i)});
    if (m_wholeTabs) {
        m_wholeTabs->hide();
        m_wholeTabs->deleteLater(); // its tab may be the tap that asked for this
    }
    auto *strip = new ProfileTabs({tabs, m_state.tab, [self](int index) {
                                       if (self)
                                           self->selectTab(index);
                                   },
                                   palette().window().color(), true, 16},
                                  this);
    strip->setObjectName(QStringLiteral("own-profile-tabs"));
    m_wholeTabs = strip;
    // Holds the strip's place in the scrolling body, since the strip itself lies over the page.
    // When the layout moves the room, for instance because the bio wraps to another line, the
    // strip is placed again.
    auto *room = new MovedRoom([self] {
        if (self)
            self->placeTop();
    }, body);
    room->setObjectName(QStringLiteral("own-profile-tabs-room"));
    // The same height as the strip, which placeTop() in turn reads back from the room.
    room->setFixedHeight(strip->sizeHint().height());
    m_tabsRoom = room;
    column->addWidget(room);
    auto *cards = new QVBoxLayout;
    cards->setContentsMargins(16, 0, 16, 0);
    cards->setSpacing(12);
    if (!m_in.error.isEmpty())
        cards->addWidget(errorCard(body));
    if (!m_in.notice.isEmpty())
        cards->addWidget(noticeCard(body));
    // The gap is added only with a card, so a page without failure and notice has no double space.
    if (cards->count() > 0) {
        column->addSpacing(12);
        column->addLayout(cards);
    }
    column->addSpacing(12);
    m_wholeBody = body;
    // Index 1 is right after the room for the top and before the tab pages.
    m_wholeColumn->insertWidget(1, body);
    remakeTabPages();
    m_wholeTop->show(); // made after the page was shown
    strip->show();
    // Last, when the top, the strip and the room all exist, and the strip is raised above the
    // content.
    placeTop();
}

// Made anew with each rebuild, so it reads the state directly and has nothing to update later.
QWidget *AccountOverview::buildIdentity(QWidget *parent)
{
    QPointer self(this);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("own-profile-identity"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(8);
    const bool owner = m_state.authorBadge == u"owner";
    column->addWidget(new ProfileNameLine(displayName(), m_state.wear ? m_state.wear->tags : QList<FeedLook>{}, owner, false, false, box));
    auto *handle = new DezText(handleLine(), TextStyle{13, 400, 0, 0, true}, box);
    handle->setObjectName(QStringLiteral("own-profile-handle"));
    column->addWidget(handle);
    const QString bio = textValue(m_in.profile.value(u"bio"), QString());
    // Three cases: a bio is shown, a read profile without one invites the member to write it, and
    // a profile not read yet shows neither, so the invitation does not flash up.
    if (!bio.isEmpty()) {
        auto *text = new DezText(bio, TextStyle{14, 400, 0, 1.4}, box);
        text->setObjectName(QStringLiteral("own-profile-bio"));
        text->setFit(DezText::Fit::wrap);
        column->addWidget(text);
    } else if (m_in.profileLoaded) {
        auto *prompt = new ProfileTapText(QStringLiteral("Add a short bio: how you trade and what you share."), TextStyle{14, 400},
                                          [self] {
                                              if (self && self->m_in.onEdit)
                                                  self->m_in.onEdit();
                                          },
                                          box);
        prompt->setObjectName(QStringLiteral("own-profile-bio-prompt"));
        prompt->setColour(QColor::fromRgba(kOverviewBlue), true);
        column->addWidget(prompt);
    }
    // Takes the chips from the same inputs as the part's header, so both layouts show the same
    // ones.
    const QList<QWidget *> chips = TraderProfileHeader::chipsFor(headInputs(), box);
    if (!chips.isEmpty()) {
        QWidget *row = kitWrapRow(chips, 8, 8);
        row->setObjectName(QStringLiteral("profile-chips"));
        column->addWidget(row);
    }

    // Posts and likes once read, then the follows once counted.
    QList<QWidget *> counts;
    const bool read = m_state.posts.has_value();
    const qint64 posts = read ? m_state.posts->size() : 0;
    qint64 likes = 0;
    if (read) {
        for (const QJsonObject &post : *m_state.posts)
            likes += qint64(std::trunc(number(post.value(u"likeCount")).value_or(0)));
    }
    const QString dash = QStringLiteral("\u2014");
    // A dash stands for "not read". With more pages to come the number gets a plus, and the
    // singular is used only for exactly one: "1 Post", but "1+ Posts".
    counts.append(new ProfileCount(read ? QString::number(posts) + (m_state.hasMore ? QStringLiteral("+") : QString()) : dash,
                                   posts == 1 && !m_state.hasMore ? QStringLiteral("Post") : QStringLiteral("Posts")));
    // `read` is part of the test although likes start at 0: with a dash the plural is used.
    counts.append(new ProfileCount(read ? QString::number(likes) : dash, read && likes == 1 ? QStringLiteral("Like") : QStringLiteral("Likes")));
    const auto openList = [self](bool followers) {
        if (self && self->m_in.openFollows && !self->m_state.authorId.isEmpty())
            self->m_in.openFollows(self->m_state.authorId, followers);
    };
    // Left out until counted, unlike posts and likes, which show a dash.
    if (m_state.followers) {
        auto *followers = new ProfileCount(profileCount(*m_state.followers),
                                           *m_state.followers == 1 ? QStringLiteral("Follower") : QStringLiteral("Followers"),
                                           [openList] { openList(true); });
        followers->setObjectName(QStringLiteral("profile-followers"));
        counts.append(followers);
    }
    if (m_state.following) {
        auto *following = new ProfileCount(profileCount(*m_state.following), QStringLiteral("Following"), [openList] { openList(false); });
        following->setObjectName(QStringLiteral("profile-following"));
        counts.append(following);
    }
    QWidget *countRow = kitWrapRow(counts, 18, 2);
    countRow->setObjectName(QStringLiteral("profile-counts"));
    column->addWidget(countRow);

    // This month's three figures, and who sees them.
    const TraderCard *card = m_card ? &*m_card : nullptr;
    auto *numbers = new ProfileNumbers({{card ? QString::number(card->trades()) : dash, QStringLiteral("Trades")},
                                        {card ? profilePercent(card->winRate()) : dash, QStringLiteral("Win rate")},
                                        {card ? QString::number(card->tradingDays()) : dash, QStringLiteral("Days")}},
                                       box);
    column->addWidget(numbers);
    // Only a JSON true counts as published. While the trader is not read yet, the note says that
    // only the member sees the figures.
    const bool published = m_state.trader && m_state.trader->value(u"published") == QJsonValue(true);
    auto *noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    auto *icon = new DezIcon(published ? kOverviewPublicGlyph : kOverviewPrivateGlyph, 14, IconFont::material, box);
    icon->setMuted(true);
    noteRow->addWidget(icon, 0, Qt::AlignTop);
    auto *note = new DezText(published ? QStringLiteral("This month, on the trading account you have open. Your published trader card shows these three.")
                                       : QStringLiteral("This month, on the trading account you have open. Only you see these three."),
                             TextStyle{12, 400, 0, 1.4, true}, box);
    note->setObjectName(QStringLiteral("own-profile-numbers-note"));
    note->setFit(DezText::Fit::wrap);
    noteRow->addWidget(note, 1);
    column->addLayout(noteRow);
    return box;
}

} // namespace dez

#include "moc_account_overview.cpp"
