/*
 * Opens and draws a trader's profile, as a dialog on the desktop or as a route on the page stack,
 * and sends the signed-in owner to the account page instead. The page asks the API for the profile
 * and loads two post books. What it learns sits in members such as m_trader, m_followers and
 * m_chosen, and rebuild() throws the old widgets away and builds new ones from them. Work that
 * waits on the network holds the page through a QPointer and checks current() after the wait,
 * because the page may be gone or the account changed by then.
 */
#include "kelvaro_workspace/ui/social/trader_profile_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/core/social/profile_head_rules.h"
#include "kelvaro_workspace/core/social/trader_card.h"
#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/chat/chat_pages.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_full_page.h"
#include "kelvaro_workspace/ui/feed/feed_open.h"
#include "kelvaro_workspace/ui/feed/feed_post_lists.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/social/trader_card_view.h"
#include "kelvaro_workspace/ui/social/trader_list.h"
#include "kelvaro_workspace/ui/social/trader_profile.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"
#include "kelvaro_workspace/ui/social/trader_social.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// These code points lie in Unicode's private use area, so the picture drawn depends wholly on the
// font that is set on the widget.
constexpr char32_t kProfileMessageGlyph = 0xE0C9; // message
constexpr char32_t kProfileMarketGlyph = 0xE6E1;  // show_chart
constexpr char32_t kProfileInfoGlyph = 0xE88E;    // info
constexpr char32_t kProfileRefreshGlyph = 0xE5D5; // refresh
constexpr char32_t kProfileBackGlyph = 0xE5C4;    // arrow_back
constexpr char32_t kProfileCloseGlyph = 0xE5CD;   // close
constexpr char32_t kProfileMoreGlyph = 0xE5D4;    // more_vert
constexpr char32_t kProfilePostsGlyph = 0xEF42;   // article
constexpr char32_t kProfileIdeasGlyph = 0xE90F;   // lightbulb_outline
constexpr char32_t kProfileTradesGlyph = 0xEF76;  // verified
constexpr char32_t kProfileCardGlyph = 0xEA67;    // badge
constexpr char32_t kProfileMissingGlyph = 0xE7FD; // person

// The title serves both as the name handed to the workspace when the account page opens and as the
// label of the button on the owner's own profile, so a change here shows in both places.
const QString kProfileAccountTitle = QStringLiteral("My Account");
const QString kProfileAccountPath = QStringLiteral("/app/account");

// Accepts nothing but a JSON boolean true. A missing key, the number 1 or the string "true" all
// read as false, so an incomplete answer never switches a feature on.
bool profileTrue(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// Cuts the fraction off towards zero, so 12.9 becomes 12 and -0.5 becomes 0. A value that number()
// cannot read gives 0, which callers therefore treat the same as "nothing there".
qint64 profileWhole(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    return n ? qint64(std::trunc(*n)) : 0;
}

QString profileText(const QJsonObject &map, const char *key, const QString &fallback = {})
{
    return textValue(map.value(QLatin1String(key)), fallback);
}

// The gate for opening a profile: there must be a store, it must be signed in, and it must not be
// in its own preview state. That state belongs to the store and is separate from the page's
// preview flag.
bool profileOpensFor(const DezStore *store)
{
    return store && store->signedIn() && !store->preview();
}

// The corner radius is half the least height, so the ends are fully round: a least height of 38
// gives 19px. The line colour is read once here and written into the style sheet, so a later
// change of theme reaches the button only when it is built again.
QPushButton *profileOutlined(const QString &text, const QString &key, QSize least, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setMinimumSize(least);
    button->setCursor(Qt::PointingHandCursor);
    const QColor line = feedColour(parent, FeedTone::line);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: %2px; padding: 0 14px;"
                                         " font-weight: 700; background: transparent; }")
                              .arg(line.name())
                              .arg(least.height() / 2));
    return button;
}

// The dialog of a profile window; the page asks it to close.
QDialog *profileDialog(QWidget *context, TraderProfilePage *page)
{
    // The dialog deletes itself on closing, and the page goes with it because ProfileWindow makes
    // the page its child. No one else may delete the page after this.
    QDialog *dialog = feedWorkspaceWindow(context);
    dialog->setObjectName(QStringLiteral("trader-profile-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Trader profile"));
    auto *frame = new ProfileWindow(page, dialog);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
    const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QScreen *screen = window && window->screen() ? window->screen() : nullptr;
    // With no screen known, 1280 by 800 stands in, which boxFor() turns into a window of 760 by
    // 752.
    dialog->resize(ProfileWindow::boxFor(screen ? screen->availableSize() : QSize(1280, 800)));
    QObject::connect(page, &TraderProfilePage::closeRequested, dialog, &QDialog::reject);
    return dialog;
}

// Shows the page and finishes when it has been closed. The traderId and links come by value
// because the coroutine outlives the call that started it, and the raw context and store are not
// touched after the first wait.
QCoro::Task<> showProfile(QWidget *context, DezStore *store, QString traderId, TraderLinks links, bool preview)
{
    // The desktop takes the dialog, and so does any place without a page stack, since there is
    // nothing to push a route on.
    if (nativeDesktop() || !DezPageStack::of(context)) {
        auto *page = new TraderProfilePage(store, traderId, links, true, preview);
        QDialog *dialog = profileDialog(context, page);
        dialog->open();
        co_await chatDialogClosed(dialog);
        co_return;
    }
    const QPointer<DezPageStack> stack = DezPageStack::of(context);
    // The route's builder runs when the stack asks for the page, so it captures QPointers rather
    // than the raw store and stack, either of which may be gone by then or by the time the page
    // wants to close.
    const QPointer<DezStore> kept(store);
    DezRoute route = workspacePageRoute(context, [kept, traderId, links, preview, stack]() -> QWidget * {
        auto *page = new TraderProfilePage(kept, traderId, links, false, preview);
        QObject::connect(page, &TraderProfilePage::closeRequested, page, [stack] {
            if (stack)
                stack->pop();
        });
        return page;
    });
    auto pushing = stack->push(std::move(route));
    co_await std::move(pushing);
}

} // namespace

// Fills in a missing openPage from the navigation around the context. Links that already carry one
// come back unchanged, so calling this again further down the path does no harm. Without a context
// or a navigation openPage stays empty, and openOwnProfile() tests for that.
TraderLinks TraderLinks::from(const TraderLinks &links, const QWidget *context)
{
    if (links.openPage)
        return links;
    TraderLinks found{links.message, {}};
    if (WorkspaceNavigation *navigation = context ? WorkspaceNavigation::maybeOf(context) : nullptr) {
        // The links are copied into pages and callbacks that can outlive the navigation. Through
        // the QPointer a late call then does nothing instead of reaching a deleted object.
        const QPointer<WorkspaceNavigation> held(navigation);
        found.openPage = [held](const QString &title, const QString &path) {
            if (held)
                held->openPage(title, path);
        };
    }
    return found;
}

// Makes a callback for lists and posts to open a member's profile. It holds the store weakly, so a
// callback kept after the store has gone simply does nothing.
std::function<void(QWidget *, const QString &)> traderProfileOpener(DezStore *store, TraderLinks links)
{
    const QPointer<DezStore> kept(store);
    return [kept, links](QWidget *context, const QString &memberId) {
        if (kept) // the profile shows itself; nothing waits here
            startDetached(openTraderProfileWith(context, kept, memberId, links));
    };
}

std::function<void(QWidget *, const QString &)> traderProfileOpener(DezStore *store)
{
    const QPointer<DezStore> kept(store);
    return [kept](QWidget *context, const QString &memberId) {
        if (kept) // the profile shows itself; nothing waits here
            startDetached(openTraderProfile(context, kept, memberId));
    };
}

// Adds the chat link when an opener is registered. If there is none the link stays empty, and
// buildAction() then leaves out the Message button.
QCoro::Task<> openTraderProfile(QWidget *context, DezStore *store, QString traderId)
{
    TraderLinks links;
    if (MemberChatOpener opener = memberChatOpener())
        links.message = opener;
    co_await openTraderProfileWith(context, store, std::move(traderId), std::move(links));
}

QCoro::Task<> openTraderProfileWith(QWidget *context, DezStore *store, QString traderId, TraderLinks links)
{
    // An empty id or a store that may not open profiles ends the call silently; the caller gets no
    // error and no window.
    if (traderId.isEmpty() || !profileOpensFor(store))
        co_return;
    if (!context) // a list that knows no place of its own opens over the window in front
        context = QApplication::activeWindow();
    // This has to follow the choice of context above, because the navigation is looked up from
    // that context.
    links = TraderLinks::from(links, context);
    // The owner's own id leads to the account page. The preview goes round this check by calling
    // showProfile() itself.
    if (traderId == store->owner()) {
        co_await openOwnProfile(context, store, std::move(links));
        co_return;
    }
    co_await showProfile(context, store, std::move(traderId), std::move(links), false);
}

// Goes to the account page in one of two ways: through the openPage link on the desktop, after
// clearing what lies over the workspace, or through openWorkspace() everywhere else and when no
// such link was found.
QCoro::Task<> openOwnProfile(QWidget *context, DezStore *store, TraderLinks links)
{
    // A copy of its own, so the link still works below after the windows that held the original
    // have been closed.
    const TraderLinks found = TraderLinks::from(links, context);
    if (nativeDesktop() && found.openPage) {
        // Every window and page over the workspace goes first, so the account page is in view.
        // The context may sit in one of those windows and go with it.
        const QPointer<DezPageStack> stack = context ? DezPageStack::rootOf(context) : nullptr;
        QPointer<QWidget> window = context ? context->window() : nullptr;
        closeFeedWorkspaceWindows(stack);
        // Windows opened over the main window itself, outside the workspace's tree, go as well.
        while (auto *dialog = qobject_cast<QDialog *>(window.data())) {
            window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
            dialog->reject();
        }
        if (stack) {
            // Pops until the stack reports that nothing more could be popped. This has to come
            // before openPage(), or the account page would open underneath the remaining pages.
            while (stack->pop()) {
            }
        }
        found.openPage(kProfileAccountTitle, kProfileAccountPath);
        co_return;
    }
    co_await openWorkspace(context, store, kProfileAccountTitle, kProfileAccountPath);
}

// Shows owners their own profile in the form others see. It calls showProfile() directly, since
// openTraderProfileWith() would recognise the owner's id and open the account page instead.
QCoro::Task<> openTraderProfilePreview(QWidget *context, DezStore *store)
{
    if (!profileOpensFor(store) || store->owner().isEmpty())
        co_return;
    co_await showProfile(context, store, store->owner(), TraderLinks(), true);
}

// Takes ownership of the page and lets it fill the whole frame. The rounded corners come from
// paintEvent() and resizeEvent() together, so the radius of 16 has to stay equal in both.
ProfileWindow::ProfileWindow(QWidget *page, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trader-profile-window"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    page->setParent(this);
    column->addWidget(page);
}

// Leaves a margin around the window and holds it between a least and a greatest size. A screen of
// 1000 by 700 gives 760 by 652. On one 340 wide the clamp asks for 360 and the outer min brings it
// back to 340. The max with 1 keeps a screen size of zero from giving an empty window.
QSize ProfileWindow::boxFor(const QSize &screen)
{
    // A screen narrower than the least box keeps the window on it.
    const int width = std::min(std::clamp(screen.width() - 56, 360, 760), std::max(1, screen.width()));
    const int height = std::min(std::clamp(screen.height() - 48, 360, 920), std::max(1, screen.height()));
    return {width, height};
}

void ProfileWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, palette().window());
}

// The mask cuts the child widgets at the corners too, which painting the background cannot do. It
// is a fixed region, so it has to be made again for each new size.
void ProfileWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// The owner is noted at creation, and current() compares it with the store later, so answers that
// arrive after a change of account are dropped. The queries read m_traderId and not the parameter,
// which has been moved from. The two books differ in their query: one asks for the trader's posts
// with reposts, the other for posts on the idea topic.
TraderProfilePage::TraderProfilePage(DezStore *store, QString traderId, TraderLinks links, bool window, bool preview,
                                     QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_traderId(std::move(traderId))
    , m_links(std::move(links))
    , m_window(window)
    , m_preview(preview)
    , m_owner(store ? store->owner() : QString())
    , m_follows(store ? TraderFollows::of(store) : nullptr)
    , m_all(new FeedPostBook(store, DezQuery{{QStringLiteral("author"), m_traderId}, {QStringLiteral("reposts"), QStringLiteral("1")}},
                             std::nullopt, this))
    , m_ideas(new FeedPostBook(store, DezQuery{{QStringLiteral("author"), m_traderId}, {QStringLiteral("topic"), QStringLiteral("idea")}},
                               std::nullopt, this))
    , m_shares(store && FeedSelf::of(store)->repostsOn())
{
    setObjectName(QStringLiteral("trader-profile-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Worn decorations below share one clock.
    auto *motion = new FeedDecorMotion(this);
    outer->addWidget(motion);
    m_column = new QVBoxLayout(motion);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The notice is a direct child of the page and lies outside the column, so rebuild() does not
    // delete it. rebuild() finds it again by this name and lifts it back to the front.
    if (m_window) {
        auto *snack = new BriefNotice(this);
        snack->setObjectName(QLatin1String(kSnackBarName));
    }
    // The post lists follow their books themselves.
    connect(m_all, &FeedPostBook::changed, this, &TraderProfilePage::learned);
    // A change of follow state updates the small relation label in place, without a rebuild.
    // Before the first answer, and on the owner's own profile, there is no such label and nothing
    // happens.
    if (m_follows)
        connect(m_follows, &TraderFollows::changed, this, [this] {
            if (auto *relation = findChild<TraderRelation *>(QStringLiteral("trader-relation")); relation && m_trader)
                relation->setRelation(m_follows->following(m_traderId, profileTrue(*m_trader, "isFollowing")),
                                      profileTrue(*m_trader, "followsYou"));
        });
    // Builds a first body before any answer exists, so the page is never blank. After that the
    // profile and the main post book load side by side; the ideas book waits until its tab is
    // chosen.
    rebuild();
    // Both keep their failures in the page's state.
    startDetached(read());
    startDetached(m_all->load());
}

// This body runs before QWidget deletes the child widgets, so the books are disposed while the
// lists that show them can still exist.
TraderProfilePage::~TraderProfilePage()
{
    m_all->dispose();
    m_ideas->dispose();
}

// True while the store is there, signed in, and still on the account the page was opened for. The
// coroutines ask this after a wait, before they touch the page's state.
bool TraderProfilePage::current() const
{
    return m_store && m_store->signedIn() && m_store->owner() == m_owner;
}

// Compares the sharing flag with the last one seen and rebuilds on a flip alone, because the book
// reports many changes that do not concern the head. The flag decides whether the block menu is
// offered and whether the symbol pills can be tapped.
void TraderProfilePage::learned()
{
    if (!m_store)
        return;
    const bool flag = FeedSelf::of(m_store)->repostsOn();
    if (flag != m_shares) {
        m_shares = flag;
        rebuild();
    }
}

// The order here is the order of the tabs, and select() turns a tab's index back into a part
// through this same list. A published card comes first and moves the others up by one: posts has
// index 0 without a card and index 1 with one.
QList<TraderProfilePage::Part> TraderProfilePage::parts() const
{
    QList<Part> list;
    if (m_trader && profileTrue(*m_trader, "published"))
        list.append(Part::card);
    list.append({Part::posts, Part::ideas, Part::trades});
    return list;
}

// Gives the chosen part while it is still offered, and the first one otherwise. If a refresh shows
// that the card is no longer published, the page falls back to posts. The choice itself is kept,
// so it applies again should the card return. The list is never empty, which makes first() valid.
TraderProfilePage::Part TraderProfilePage::part() const
{
    const QList<Part> list = parts();
    return m_chosen && list.contains(*m_chosen) ? *m_chosen : list.first();
}

// Trades have no book of their own. They come out of the main book through the filter that
// buildPosts() sets.
FeedPostBook *TraderProfilePage::book() const
{
    return part() == Part::ideas ? m_ideas : m_all;
}

// Ignores an index outside the current tabs and a tap on the tab already shown, so neither costs a
// rebuild.
void TraderProfilePage::select(int index)
{
    const QList<Part> list = parts();
    if (index < 0 || index >= list.size() || list.at(index) == part())
        return;
    m_chosen = list.at(index);
    rebuild();
    // The ideas are fetched on the first visit, and again if a refresh took place while another
    // tab was open. The rebuild comes first, so the list already follows the book when the load
    // begins.
    if (*m_chosen == Part::ideas && (!m_ideas->loaded() || m_stale) && !m_ideas->loading()) {
        m_stale = false;
        startDetached(m_ideas->load()); // the book keeps its failure
    }
}

QCoro::Task<> TraderProfilePage::read()
{
    co_await readFrom(QPointer<TraderProfilePage>(this));
}

// Takes the page as a QPointer argument, which lives in the coroutine's own frame. After a wait
// "this" could point to a deleted page, while self then turns null and can be tested.
QCoro::Task<> TraderProfilePage::readFrom(QPointer<TraderProfilePage> self)
{
    if (!self || !self->current())
        co_return;
    self->m_loading = true;
    self->m_error.clear();
    self->rebuild();
    // The revision is taken before the request goes out and handed to learn() with the answer, so
    // learn() can tell whether the follows changed while the request was on its way.
    const qint64 since = self->m_follows ? self->m_follows->revision() : 0;
    const QString traderId = self->m_traderId;
    try {
        auto reading = self->m_store->api()->get(TraderFollows::kPath, DezQuery{{QStringLiteral("trader"), traderId}});
        const QJsonObject answer = co_await std::move(reading);
        if (!self || !self->current())
            co_return;
        const QJsonObject trader = object(answer.value(u"trader"));
        // An answer without a trader id counts as a missing profile, even though the request
        // itself succeeded.
        if (profileText(trader, "id").isEmpty()) {
            self->m_missing = true;
            self->m_error = QStringLiteral("This profile is not available.");
        } else {
            if (self->m_follows)
                self->m_follows->learn(traderId, profileTrue(trader, "isFollowing"), since);
            self->m_trader = trader;
            self->m_missing = false;
            // Without a readable number the count is left unset rather than 0, and
            // buildNameBlock() then goes back to the profile's own field.
            const std::optional<double> followers = number(trader.value(u"followers"));
            self->m_followers = followers ? std::optional<qint64>(qint64(std::trunc(*followers))) : std::nullopt;
        }
    } catch (const DezApiError &error) {
        if (self && self->current()) {
            // A 404 means there is no such profile, and buildWaiting() then shows a note without a
            // retry. Any other status leads to the error text with "Try again". A failure here
            // does not touch m_trader, so a profile already on screen stays there.
            self->m_missing = error.status() == 404;
            self->m_error = error.message();
        }
    } catch (const std::exception &error) {
        if (self && self->current()) {
            self->m_missing = false;
            self->m_error = QString::fromUtf8(error.what());
        }
    }
    if (self && self->current()) {
        self->m_loading = false;
        self->rebuild();
    }
}

// Reads the profile and the book on show again, and puts off what is out of sight. On the ideas
// tab the main book follows at the end; on any other tab the ideas are only marked stale and load
// when next chosen.
QCoro::Task<> TraderProfilePage::refresh()
{
    const QPointer<TraderProfilePage> self(this);
    const bool onIdeas = part() == Part::ideas;
    m_stale = onIdeas ? false : m_ideas->loaded();
    QPointer<FeedPostBook> shown(book());
    // A QCoro task starts running when it is called, so both requests are under way before the
    // first co_await. Awaiting them in turn costs only the time of the slower one.
    auto reading = read();
    auto loading = shown->load();
    co_await std::move(reading);
    co_await std::move(loading);
    // Posts and trades both draw on this book. It is loaded again only if it had been loaded
    // before.
    if (self && onIdeas && self->m_all->loaded())
        co_await self->m_all->load();
}

void TraderProfilePage::close()
{
    Q_EMIT closeRequested();
}

QCoro::Task<> TraderProfilePage::block(QString name)
{
    co_await blockFrom(QPointer<TraderProfilePage>(this), std::move(name));
}

// Asks first, then sends the block and closes the page. The part up to the first co_await runs
// inside the caller's own call, while the page is certainly alive; after that self is tested again
// before each use.
QCoro::Task<> TraderProfilePage::blockFrom(QPointer<TraderProfilePage> self, QString name)
{
    auto *dialog = new QDialog(self->window());
    dialog->setObjectName(QStringLiteral("trader-block-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Block ") + name + u'?');
    dialog->setModal(true);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 16);
    auto *title = new DezText(QStringLiteral("Block ") + name + u'?', TextStyle{17, 700}, dialog);
    title->setObjectName(QStringLiteral("trader-block-title"));
    column->addWidget(title);
    column->addSpacing(8);
    auto *content = new DezText(QStringLiteral("You will not see each other's posts and replies. You can unblock them under "
                                               "Blocked traders in the Feed."),
                                TextStyle{13.5, 400}, dialog);
    content->setMaximumWidth(380);
    column->addWidget(content);
    column->addSpacing(16);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("trader-block-cancel"));
    cancel->setFlat(true);
    auto *confirm = new QPushButton(QStringLiteral("Block trader"), dialog);
    confirm->setObjectName(QStringLiteral("trader-block-confirm"));
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    // The answer is kept outside the dialog, which has deleted itself by the time the wait ends.
    // It starts as false, so Escape or closing the window counts as Cancel.
    auto answer = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    dialog->open();
    co_await chatDialogClosed(dialog);
    if (!*answer || !self || !self->current())
        co_return;
    try {
        auto sending = self->m_store->api()->post(TraderFollows::kPath, QJsonObject{{QStringLiteral("action"), QStringLiteral("block")},
                                                                                    {QStringLiteral("traderId"), self->m_traderId}});
        co_await std::move(sending);
        if (!self || !self->current())
            co_return;
        // The follows are told before the page closes, so other views that listen to them learn of
        // the block as well. If the request fails this is not reached: the page stays open and the
        // message appears in the notice.
        if (self->m_follows)
            self->m_follows->blocked(self->m_traderId);
        self->close();
    } catch (const DezApiError &error) {
        if (self)
            self->say(error.message());
    } catch (const std::exception &error) {
        if (self)
            self->say(QString::fromUtf8(error.what()));
    }
}

// Hides a notice still on show before putting up the new one, so the latest message replaces the
// older. Where no notice bar is found the text is dropped.
void TraderProfilePage::say(const QString &text)
{
    if (BriefNotice *snack = nearestSnackBar(this)) {
        snack->hideNotice();
        snack->showNotice(QStringLiteral("trader-profile"), text, 4000);
    }
}

// Builds the three figures in the head. The win rate is taken over settled trades alone; open ones
// do not count. With 2 wins and 1 loss, 2 / 3 * 100 is 66.67 and shows as 67%. With none settled
// the test below avoids dividing by zero and a dash is shown.
QList<std::pair<QString, QString>> TraderProfilePage::numbersOf(const QJsonObject &stats)
{
    const qint64 verified = profileWhole(stats.value(u"verifiedTrades"));
    const qint64 wins = profileWhole(stats.value(u"wins"));
    const qint64 losses = profileWhole(stats.value(u"losses"));
    const qint64 open = profileWhole(stats.value(u"open"));
    const QString dash = QStringLiteral("\u2014");
    QString rate = dash;
    if (wins + losses >= 1)
        rate = QString::number(qint64(std::round(double(wins) / double(wins + losses) * 100.0))) + u'%';
    return {{verified < 1 ? dash : profileCount(verified), QStringLiteral("Verified trades")},
            {rate, QStringLiteral("Win rate")},
            {open < 1 ? dash : QString::number(open), QStringLiteral("Open now")}};
}

// Uses the same threshold as the win rate, so the dash there and the general sentence here appear
// together. With 2 wins and 1 loss the text begins "2 won and 1 lost".
QString TraderProfilePage::numbersLine(const QJsonObject &stats)
{
    const qint64 wins = profileWhole(stats.value(u"wins"));
    const qint64 losses = profileWhole(stats.value(u"losses"));
    if (wins + losses < 1)
        return QStringLiteral("Counted from the trades they post in the Feed, as Dez reads them from the broker.");
    return QString::number(wins) + QStringLiteral(" won and ") + QString::number(losses)
        + QStringLiteral(" lost, of the trades they posted in the Feed. Dez read each one from the broker.");
}

// Keeps the first three usable entries in their order and passes over those that are empty or not
// strings. Repeats are not removed: ["A", "", 5, "B", "A", "C"] gives A, B, A.
QStringList TraderProfilePage::symbolsOf(const QJsonObject &stats)
{
    QStringList symbols;
    const QJsonValue list = stats.value(u"symbols");
    if (!list.isArray())
        return symbols;
    for (const QJsonValue &entry : list.toArray()) {
        if (entry.isString() && !entry.toString().isEmpty() && symbols.size() < 3)
            symbols.append(entry.toString());
    }
    return symbols;
}

void TraderProfilePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTop();
}

// The head is not in any layout; it lies over the scroll area and is placed by hand here after
// scrolling, resizing and rebuilding. While the waiting body is shown there is no head and no
// scroll area, and the call does nothing.
void TraderProfilePage::placeTop()
{
    if (!m_top || !m_scroll)
        return;
    m_top->setOffset(m_scroll->verticalScrollBar()->value());
    // The height is read after setOffset(), so a height set there is kept. The width is the
    // viewport's and not the page's, which leaves the scroll bar uncovered.
    m_top->setGeometry(0, 0, m_scroll->viewport()->width(), m_top->height());
    m_top->raise();
}

// Replaces the whole body and head from the current members. buildShown() sets m_scroll and m_top
// as it goes, while buildWaiting() leaves both null, so they have to be cleared before either one
// runs.
void TraderProfilePage::rebuild()
{
    // The scroll area belongs to the old body, so its position is read before the pointer is
    // cleared.
    const int kept = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    QWidget *old = m_body;
    if (m_top) {
        m_top->hide();
        m_top->deleteLater(); // its buttons may be the tap that asked for this
    }
    m_top = nullptr;
    m_scroll = nullptr;
    m_body = m_trader ? buildShown(*m_trader) : buildWaiting();
    m_column->addWidget(m_body);
    if (old) {
        old->hide();
        old->deleteLater(); // the tap that asked for this may still be running inside it
    }
    if (m_scroll) {
        m_scroll->verticalScrollBar()->setValue(kept);
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TraderProfilePage::placeTop);
        connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TraderProfilePage::placeTop);
    }
    // A child created after its parent is visible stays hidden until show() is called. The head
    // needs this itself because no layout shows it.
    if (m_top)
        m_top->show(); // made after the page was shown
    placeTop();
    // placeTop() has just raised the head above everything, so the notice is lifted once more to
    // stay readable.
    if (auto *snack = findChild<BriefNotice *>(QLatin1String(kSnackBarName), Qt::FindDirectChildrenOnly))
        snack->raise();
}

// Builds what stands in until a profile has been read: a title bar with a progress ring while
// loading, or else a note. It returns a widget without a parent, which the column in rebuild()
// then takes over.
QWidget *TraderProfilePage::buildWaiting()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("trader-profile-waiting"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(box);
    bar->setFixedHeight(48);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    const QPointer<TraderProfilePage> self(this);
    // A pushed page has its way back on the left, while a window has a close button on the right.
    // Both end in close(), and whoever opened the page decides what closing means.
    if (!m_window) {
        auto *back = new ProfileOverButton(kProfileBackGlyph, QStringLiteral("Back"), [self] {
            if (self)
                self->close();
        }, bar);
        row->addWidget(back);
    }
    auto *title = new DezText(QStringLiteral("Trader profile"), TextStyle{16, 700}, bar);
    row->addWidget(title, 1);
    if (m_window) {
        auto *close = new ProfileOverButton(kProfileCloseGlyph, QStringLiteral("Close"), [self] {
            if (self)
                self->close();
        }, bar);
        close->setObjectName(QStringLiteral("trader-profile-close"));
        row->addWidget(close);
    }
    column->addWidget(bar);
    column->addWidget(profileHairline(box));
    if (m_loading) {
        column->addStretch();
        auto *ring = new QProgressBar(box);
        ring->setObjectName(QStringLiteral("trader-profile-progress"));
        // Equal limits put a QProgressBar into its busy state, which suits a read whose length is
        // not known.
        ring->setRange(0, 0);
        ring->setTextVisible(false);
        ring->setFixedSize(24, 24);
        column->addWidget(ring, 0, Qt::AlignHCenter);
        column->addStretch();
        return box;
    }
    TraderListNote *note = nullptr;
    if (m_missing) {
        note = new TraderListNote(kProfileMissingGlyph, QStringLiteral("This profile is not available"), QString(), QString(), {}, box);
    } else {
        note = new TraderListNote(kProfileRefreshGlyph, QStringLiteral("The profile could not be read"), m_error,
                                  QStringLiteral("Try again"),
                                  [self] {
                                      if (self)
                                          startDetached(self->read()); // the read keeps its failure
                                  },
                                  box);
    }
    note->setObjectName(QStringLiteral("trader-profile-unavailable"));
    auto *scroll = new QScrollArea(box);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(note);
    column->addWidget(scroll, 1);
    return box;
}

// Chooses one of three actions for the head. The preview has to be tested first: it shows the
// owner's own profile, and the "mine" test would otherwise offer the account page instead of Done.
QWidget *TraderProfilePage::buildAction(const QJsonObject &trader)
{
    const QPointer<TraderProfilePage> self(this);
    if (m_preview) {
        auto *done = profileOutlined(QStringLiteral("Done"), QStringLiteral("trader-profile-preview-done"), QSize(88, 38), nullptr);
        connect(done, &QPushButton::clicked, this, [self] {
            if (self)
                self->close();
        });
        return done;
    }
    if (profileTrue(trader, "mine")) {
        auto *account = profileOutlined(kProfileAccountTitle, QStringLiteral("trader-profile-account"), QSize(104, 38), nullptr);
        connect(account, &QPushButton::clicked, this, [self] {
            if (self) // the account page shows itself; nothing waits here
                startDetached(openOwnProfile(self, self->m_store, self->m_links));
        });
        return account;
    }
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    const QString traderId = m_traderId;
    if (m_links.message) {
        QPushButton *message = nullptr;
        const char32_t glyph = kProfileMessageGlyph;
        // In the window the least width is 0, so the text sets the width. On a pushed page the
        // button is fixed at 38 by 38, and with a radius of 19 its outline is a circle.
        if (m_window) {
            message = profileOutlined(QString::fromUcs4(&glyph, 1) + QStringLiteral("  Message"), QStringLiteral("trader-message"),
                                      QSize(0, 38), row);
            message->setFont(TextStyle{13.5, 700}.font());
        } else {
            message = profileOutlined(QString::fromUcs4(&glyph, 1), QStringLiteral("trader-message"), QSize(38, 38), row);
            message->setFixedSize(38, 38);
            message->setFont(materialIconsFont(18));
        }
        message->setToolTip(QStringLiteral("Message"));
        connect(message, &QPushButton::clicked, this, [self, traderId] {
            if (self && self->m_links.message)
                self->m_links.message(self, traderId);
        });
        line->addWidget(message);
        line->addSpacing(8);
    }
    auto *follow = new FollowButton(m_store, traderId, profileText(trader, "name", QStringLiteral("Trader")),
                                    profileTrue(trader, "isFollowing"), false, row);
    // Takes the new follower count from the answer to the follow request, so the head is right
    // without reading the profile again. An answer without that number changes nothing here. The
    // rebuild removes the very button that is calling, which works because rebuild() deletes the
    // old head later and not at once.
    follow->onChanged = [self](const QJsonObject &answer) {
        if (!self)
            return;
        if (const std::optional<double> followers = number(answer.value(u"followers"))) {
            self->m_followers = qint64(std::trunc(*followers));
            self->rebuild();
        }
    };
    line->addWidget(follow);
    return row;
}

// Lays out the name, handle, relation, bio, links and counts. Parts without data are left out, so
// the block grows with what the trader has filled in.
QWidget *TraderProfilePage::buildNameBlock(const QJsonObject &trader)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    const int side = int(inset());
    column->setContentsMargins(side, 8, side, 0);
    column->setSpacing(6);
    const QString name = profileText(trader, "name", QStringLiteral("Trader"));
    const std::optional<FeedWear> wear = FeedWear::of(trader.value(u"wear"));
    column->addWidget(new ProfileNameLine(name, wear ? wear->tags : QList<FeedLook>{}, profileText(trader, "badge") == u"owner",
                                          profileTrue(trader, "team"), m_window, box));
    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    const QString handle = profileText(trader, "handle");
    // Without a handle the line begins with the word "Trader", and a joinedAt that is missing or
    // not above 0 leaves the joined part off.
    QString handleLine = handle.isEmpty() ? QStringLiteral("Trader") : u'@' + handle;
    const qint64 joined = profileWhole(trader.value(u"joinedAt"));
    if (joined > 0)
        handleLine += QStringLiteral(" \u00B7 Joined ")
            + QLocale().toString(cambodiaFromMillis(double(joined)), QStringLiteral("MMM yyyy"));
    auto *handleText = new DezText(handleLine, TextStyle{13, 400}, box);
    handleText->setObjectName(QStringLiteral("trader-profile-handle"));
    setFeedTone(handleText, FeedTone::muted);
    second->addWidget(handleText);
    if (!profileTrue(trader, "mine")) {
        // The shared follow state goes before the profile's own flag, since the user may have
        // followed or unfollowed after the answer was read. The flag is handed along as well and
        // is used alone when there is no shared state.
        const bool following = m_follows ? m_follows->following(m_traderId, profileTrue(trader, "isFollowing"))
                                         : profileTrue(trader, "isFollowing");
        second->addWidget(new TraderRelation(following, profileTrue(trader, "followsYou"), box));
    }
    second->addStretch();
    column->addLayout(second);
    const QString bio = profileText(trader, "bio");
    if (!bio.isEmpty()) {
        auto *text = new DezText(bio, TextStyle{14, 400, 0, 1.4}, box);
        text->setObjectName(QStringLiteral("trader-profile-bio"));
        text->setMaximumWidth(640);
        column->addWidget(text);
    }
    QList<QWidget *> links;
    if (trader.value(u"links").isArray()) {
        for (const QJsonValue &link : trader.value(u"links").toArray()) {
            // Entries that are not strings are passed over, so one odd value does not cost the
            // trader the remaining links.
            if (link.isString())
                links.append(new ProfileLinkTag(link.toString()));
        }
    }
    if (!links.isEmpty())
        column->addWidget(kitWrapRow(links, 6, 6));
    const QPointer<TraderProfilePage> self(this);
    const qint64 posts = profileWhole(trader.value(u"posts"));
    // A count set by the last read or by the follow button wins over the field in the profile,
    // which is older once the button has been used.
    const qint64 followers = m_followers ? *m_followers : profileWhole(trader.value(u"followers"));
    auto *followersCount = new ProfileCount(profileCount(followers), followers == 1 ? QStringLiteral("Follower") : QStringLiteral("Followers"),
                                            [self] {
                                                if (self)
                                                    openTraderList(self, self->m_store, self->m_traderId, true, [self](const QString &id) {
                                                        // The inner callback tests self again, because the
                                                        // list can still be open when the page behind it has
                                                        // gone. The same links are passed on, so the next
                                                        // profile offers the same actions.
                                                        if (self) // the profile shows itself; nothing waits here
                                                            startDetached(openTraderProfileWith(self, self->m_store, id, self->m_links));
                                                    });
                                            });
    followersCount->setObjectName(QStringLiteral("profile-followers"));
    auto *followingCount = new ProfileCount(profileCount(profileWhole(trader.value(u"following"))), QStringLiteral("Following"), [self] {
        if (self)
            openTraderList(self, self->m_store, self->m_traderId, false, [self](const QString &id) {
                if (self) // the profile shows itself; nothing waits here
                    startDetached(openTraderProfileWith(self, self->m_store, id, self->m_links));
            });
    });
    followingCount->setObjectName(QStringLiteral("profile-following"));
    // This count gets no callback, unlike the two that open a list of traders.
    auto *postsCount = new ProfileCount(profileCount(posts), posts == 1 ? QStringLiteral("Post") : QStringLiteral("Posts"));
    QWidget *counts = kitWrapRow({postsCount, followersCount, followingCount}, 18, 6);
    counts->setObjectName(QStringLiteral("profile-counts"));
    column->addWidget(counts);
    return box;
}

// Shows the figures, up to three symbols, and the sentence that explains them. Without symbols the
// whole "Posts most about" row is left out rather than shown empty.
QWidget *TraderProfilePage::buildNumbers(const QJsonObject &trader)
{
    const QJsonObject stats = object(trader.value(u"stats"));
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    const int side = int(inset());
    column->setContentsMargins(side, 14, side, 4);
    column->setSpacing(8);
    column->addWidget(new ProfileNumbers(numbersOf(stats), box));
    QList<QWidget *> row;
    const QStringList symbols = symbolsOf(stats);
    if (!symbols.isEmpty()) {
        auto *lead = new DezText(QStringLiteral("Posts most about"), TextStyle{12.5, 400});
        setFeedTone(lead, FeedTone::muted);
        row.append(lead);
        const QPointer<TraderProfilePage> self(this);
        for (const QString &symbol : symbols) {
            // The tap stays an empty function unless sharing is on. learned() rebuilds the page
            // when that flag flips, which is how the pills gain or lose their tap.
            std::function<void()> tap;
            if (m_shares)
                tap = [self, symbol] {
                    if (self)
                        self->openSymbol(symbol);
                };
            auto *pill = new FeedPill(kProfileMarketGlyph, symbol, std::nullopt, tap);
            pill->setObjectName(QStringLiteral("profile-symbol-") + symbol);
            row.append(pill);
        }
    }
    auto *line = new DezText(numbersLine(stats), TextStyle{12, 400, 0, 1.4});
    line->setObjectName(QStringLiteral("profile-numbers-line"));
    setFeedTone(line, FeedTone::muted);
    if (!row.isEmpty())
        column->addWidget(kitWrapRow(row, 6, 6));
    column->addWidget(line);
    return box;
}

// Draws the published card, or a note when the card in the profile cannot be read. That note
// speaks of "your" card in the preview and of "their" card otherwise.
QWidget *TraderProfilePage::buildCard(const QJsonObject &trader)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    const int side = int(inset());
    if (TraderCard::readable(trader.value(u"card"))) {
        column->setContentsMargins(side, 14, side, 0);
        const TraderCard card = TraderCard::published(object(trader.value(u"card")));
        const qint64 joined = profileWhole(trader.value(u"joinedAt"));
        // Left unset without a positive joinedAt, so badges() is told that the day is unknown
        // instead of being given the start of 1970.
        std::optional<QDateTime> joinTime;
        if (joined > 0)
            joinTime = QDateTime::fromMSecsSinceEpoch(joined).toLocalTime();
        QList<TraderBadge> badges;
        for (const TraderBadge &badge : card.badges(joinTime, int(profileWhole(trader.value(u"posts"))))) {
            // Only earned badges go on to the view, so visitors do not see the ones still open.
            if (badge.earned)
                badges.append(badge);
        }
        auto *view = new TraderCardView({card, badges, [](const QString &) {}, QString(), {}, nullptr, true}, box);
        view->setObjectName(QStringLiteral("trader-card-published"));
        column->addWidget(view);
        return box;
    }
    column->setContentsMargins(side, 28, side, 28);
    auto *note = new TraderListNote(kProfileCardGlyph,
                                    m_preview ? QStringLiteral("Your trader card cannot be shown right now")
                                              : QStringLiteral("Their trader card cannot be shown right now"),
                                    QStringLiteral("Dez could not read the trading account. The card is back once it can."),
                                    QString(), {}, box);
    note->setObjectName(QStringLiteral("trader-card-unavailable"));
    column->addWidget(note);
    return box;
}

// Builds the list for posts, ideas or trades. The part passed in has to equal part(), because
// book() chooses by part() and not by this argument.
QWidget *TraderProfilePage::buildPosts(Part shown)
{
    QString title = QStringLiteral("No posts yet");
    QString text;
    if (shown == Part::ideas)
        title = QStringLiteral("No trade ideas yet");
    if (shown == Part::trades) {
        title = QStringLiteral("No verified trades yet");
        text = QStringLiteral("A post shows a trade here once Dez has read it from the broker.");
    }
    const char32_t glyph = shown == Part::trades ? kProfileTradesGlyph : kProfilePostsGlyph;
    const QPointer<TraderProfilePage> self(this);
    FeedPostSliver::Inputs in;
    in.book = book();
    in.profileId = m_traderId;
    // The builder runs later, when the list turns out to be empty, so it takes the glyph and texts
    // by value; references to these locals would no longer be valid.
    in.empty = [glyph, title, text]() -> QWidget * { return new TraderListNote(glyph, title, text, QString(), {}); };
    if (shown == Part::trades)
        in.keep = [](const QJsonObject &post) {
            // A post counts under Trades if it carries a readable trade and is not a repost. The
            // main book also holds reposts, and without the second test other people's trades
            // would show as this trader's.
            return FeedTrade::of(post.value(u"trade")).has_value() && !post.value(u"repostedBy").isObject();
        };
    in.flat = !m_window;
    in.openMember = traderProfileOpener(m_store, m_links);
    // Blocking a post's author from its menu closes the profile.
    in.onBlocked = [self] {
        if (self)
            self->close();
    };
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    const int side = m_window ? int(inset()) : 0;
    column->setContentsMargins(side, 8, side, 0);
    auto *sliver = new FeedPostSliver(std::move(in), box);
    // The name follows the tab's index, so the list of posts is "profile-posts-0" without a
    // published card and "profile-posts-1" with one.
    sliver->setObjectName(QStringLiteral("profile-posts-") + QString::number(parts().indexOf(shown)));
    column->addWidget(sliver);
    return box;
}

// The symbol's page gets an opener with this page's links, so a profile opened from there has the
// same message and account actions.
void TraderProfilePage::openSymbol(const QString &symbol)
{
    if (m_store) // the market's page shows itself; nothing waits here
        startDetached(openFeedSymbol(this, m_store, symbol, traderProfileOpener(m_store, m_links)));
}

namespace {

// A pull on the page reads the profile again; the reads keep their failures.
QCoro::Task<> pulledProfile(QPointer<TraderProfilePage> page)
{
    if (page)
        co_await page->refresh();
}

} // namespace

// Builds the scrolling content and the head that floats over it. It returns the body, but it also
// sets m_scroll and m_top, which rebuild() reads straight afterwards.
QWidget *TraderProfilePage::buildShown(const QJsonObject &trader)
{
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(page);
    m_scroll->setObjectName(QStringLiteral("trader-profile-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always present the viewport keeps its width when a tab makes the content longer
    // or shorter, so the head and the columns do not jump sideways.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(m_scroll);
    const QPointer<TraderProfilePage> self(this);
    if (!m_window) {
        // A window has its Refresh button instead; the desktop has no inset above the page.
        auto *pull = new PullRefresh(m_scroll, [self]() { return pulledProfile(self); });
        pull->setTopOffset(48);
    }

    const QString name = profileText(trader, "name", QStringLiteral("Trader"));
    const QString handle = profileText(trader, "handle");
    const QColor colour = chatAvatarColor(profileText(trader, "avatar", QStringLiteral("blue")));
    const std::optional<FeedWear> wear = FeedWear::of(trader.value(u"wear"));
    const bool owner = profileText(trader, "badge") == u"owner";
    const double diameter = m_window ? 104 : 84;
    const QColor surface = palette().window().color();
    ProfileTop::Inputs top;
    top.topPadding = 0;
    top.wide = m_window;
    // Name and handle joined by "@" go to the cover along with the avatar colour, so a trader
    // without a handle gives a text that ends in "@".
    top.cover = new TraderCover(colour, name + u'@' + handle, profileMediaPath(trader, QStringLiteral("cover")));
    top.picture = new ProfilePicture(name, profileMediaPath(trader, QStringLiteral("photo")), colour, diameter,
                                     wear ? wear->frame : std::nullopt, owner ? new ProfilePictureMark(true) : nullptr);
    top.pictureSize = diameter;
    top.framed = wear && wear->frame;
    top.background = surface;
    top.title = name;
    top.action = buildAction(trader);
    if (!m_window) {
        auto *back = new ProfileOverButton(kProfileBackGlyph, QStringLiteral("Back"), [self] {
            if (self)
                self->close();
        });
        back->setObjectName(QStringLiteral("trader-profile-back"));
        top.leading = back;
    }
    // Blocking is offered on another trader's profile alone, and only while sharing is on.
    if (!profileTrue(trader, "mine") && m_shares) {
        auto *more = new ProfileOverMenu({{QStringLiteral("block"), QStringLiteral("Block trader")}}, [self, name](const QString &value) {
            if (self && value == u"block")
                startDetached(self->block(name)); // a failure shows in the snack bar
        });
        more->setObjectName(QStringLiteral("trader-profile-more"));
        top.trailing.append(more);
    }
    if (m_window) {
        auto *refresh = new ProfileOverButton(kProfileRefreshGlyph, QStringLiteral("Refresh"), [self] {
            // The guard drops a tap that arrives while a read is running. read() rebuilds at its
            // start and end, and that is how the button's enabled state follows m_loading.
            if (self && !self->m_loading)
                startDetached(self->refresh()); // the reads keep their failures
        });
        refresh->setObjectName(QStringLiteral("trader-profile-refresh"));
        refresh->setEnabled(!m_loading);
        auto *close = new ProfileOverButton(kProfileCloseGlyph, QStringLiteral("Close"), [self] {
            if (self)
                self->close();
        });
        close->setObjectName(QStringLiteral("trader-profile-close"));
        top.trailing.append({refresh, close});
    }
    // The head's parent is the page itself and not the body, so it can lie over the scroll area.
    // Deleting the old body therefore does not remove it, and rebuild() has to do that separately.
    m_top = new ProfileTop(std::move(top), this);

    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Holds free the space that the head covers at its full height, so the content starts below
    // it. Rounding up matters: an extent of 211.5 needs 212, or the last row would lie under the
    // head.
    column->addSpacing(int(std::ceil(m_top->maxExtent())));
    if (m_preview) {
        auto *banner = new QWidget(content);
        banner->setObjectName(QStringLiteral("trader-profile-preview"));
        const QColor accent = feedColour(this, FeedTone::accent);
        // The selector names the banner's own object, which keeps the tinted background and round
        // corners from spreading to the icon and the text inside it.
        banner->setStyleSheet(QStringLiteral("#trader-profile-preview { background: rgba(%1, %2, %3, 20); border-radius: 12px; }")
                                  .arg(accent.red())
                                  .arg(accent.green())
                                  .arg(accent.blue()));
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(12, 10, 12, 10);
        auto *icon = new QLabel(banner);
        icon->setFont(materialIconsFont(18));
        const char32_t glyph = kProfileInfoGlyph;
        icon->setText(QString::fromUcs4(&glyph, 1));
        row->addWidget(icon);
        row->addWidget(new DezText(QStringLiteral("This is your profile as other Dez members see it."), TextStyle{13, 400}, banner), 1);
        auto *wrap = new QHBoxLayout;
        wrap->setContentsMargins(int(inset()), 8, int(inset()), 0);
        wrap->addWidget(banner);
        column->addLayout(wrap);
    }
    column->addWidget(buildNameBlock(trader));
    column->addWidget(buildNumbers(trader));
    QList<std::pair<char32_t, QString>> tabs;
    // Tabs are added in the order of parts(), because the index a tap reports is looked up in that
    // list by select().
    const QList<Part> list = parts();
    for (Part p : list) {
        switch (p) {
        case Part::posts: tabs.append({kProfilePostsGlyph, QStringLiteral("Posts")}); break;
        case Part::ideas: tabs.append({kProfileIdeasGlyph, QStringLiteral("Ideas")}); break;
        case Part::trades: tabs.append({kProfileTradesGlyph, QStringLiteral("Trades")}); break;
        case Part::card: tabs.append({kProfileCardGlyph, m_window ? QStringLiteral("Trader card") : QStringLiteral("Card")}); break;
        }
    }
    column->addWidget(new ProfileTabs({tabs, int(list.indexOf(part())), [self](int index) {
                                           if (self)
                                               self->select(index);
                                       },
                                       surface, !m_window, inset()},
                                      content));
    // Only the chosen part is built. A change of tab goes through rebuild(), so the other lists
    // cost nothing while they are out of sight.
    column->addWidget(part() == Part::card ? buildCard(trader) : buildPosts(part()));
    column->addSpacing(28);
    column->addStretch();
    // Set last, when the content has its layout and children, so the scroll area can take its size
    // from them. From here on the scroll area owns the content.
    m_scroll->setWidget(content);
    return page;
}

} // namespace dez

#include "moc_trader_profile_page.cpp"
