/*
 * Opens the member's store behind a splash and then hosts either the shell or the set-up path over
 * it, with the chat and the member activity around them. open() runs detached: it gets the store,
 * wires the activity and the chat, and calls showShell(), while a failure leads to a page with a
 * retry. Callbacks and coroutines hold the host weakly and test it again after a wait, because it
 * can be destroyed at any of those points. The store outlives what reads it: the destructor takes
 * down the shell, the chat and the activity first, and releases the store only if the host made
 * it.
 */
#include "kelvaro_workspace/ui/shell/workspace_host.h"

#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_workspace/ui/kit/member_activity_scope.h"
#include "kelvaro_workspace/ui/shell/workspace_onboarding.h"

#include "kelvaro_workspace/ui/calendar/smart_calendar_page.h"
#include "kelvaro_workspace/ui/pages/member_notifications_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/ui/social/trader_profile_page.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"
#include "kelvaro_workspace/ui/chat/chat_pages.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/chat/share_to_chat.h"
#include "kelvaro_workspace/ui/feed/feed_open.h"
#include "kelvaro_workspace/ui/feed/kelvaro_feed_page.h"
#include "kelvaro_workspace/ui/fund/private_fund_page.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/liquid_glass.h"
#include "kelvaro_workspace/ui/kit/stack_page.h"
#include "platform/deep_links.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/tools/own_account_view.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <chrono>

namespace dez {

const QString RaduvideWorkspace::kOpening = QStringLiteral("Opening Kelvaro Dez…");
const QString RaduvideWorkspace::kOpenFailed = QStringLiteral("This workspace could not open. Return Home and try again.");
const QString RaduvideWorkspace::kRetry = QStringLiteral("Retry opening workspace");
const QString RaduvideWorkspace::kTressaneFailed =
    QStringLiteral("Refresh the saved Tressane account status before trying again.");
const QString RaduvideWorkspace::kReopenReview = QStringLiteral("Reopen this account’s current Bot review.");
// Names the host's notice in BriefNotice, so that showToast() can tell whether the notice on show
// is its own.
const QString RaduvideWorkspace::kToastKey = QStringLiteral("member-activity-toast");

namespace {
const QString kNotAvailable = QStringLiteral("This part of Kelvaro Dez is not available yet.");
constexpr char32_t kRetryGlyph = 0xE5D5; // Material "refresh"

// A row ties a section to its title and path. The same table serves both directions,
// raduvidePath() and raduvideSection().
struct PageRow {
    DezSection section;
    const char *title;
    const char *path;
};

// Sections and paths must both stay unique here, since the lookups take the first match. A section
// without a row leads to the overview, and a path without one has no section.
constexpr PageRow kPageRows[] = {
    {DezSection::home, "Kelvaro Dez", "/app/overview"},
    {DezSection::trade, "Trade Manager", "/app/bots"},
    {DezSection::features, "All features", "/app/features"},
    {DezSection::terminal, "Terminal", "/app/terminal"},
    {DezSection::strategy, "Kelvaro Strategy Dez", "/app/strategy"},
    {DezSection::history, "History", "/app/history"},
    {DezSection::analytics, "Analytics", "/app/analytics"},
    {DezSection::calendar, "P&L Calendar", "/app/calendar"},
    {DezSection::smartCalendar, "Smart Calendar", "/app/smart-calendar"},
    {DezSection::journal, "Journal", "/app/journal"},
    {DezSection::positions, "Positions", "/app/positions"},
    {DezSection::accounts, "Trading accounts", "/app/accounts"},
    {DezSection::connection, "MT5 Connection", "/app/automation"},
    {DezSection::billing, "Plans & Billing", "/app/billing"},
    {DezSection::profile, "My account", "/app/account"},
    {DezSection::notifications, "Notifications", "/app/notifications"},
    {DezSection::updates, "App updates", "/app/updates"},
    {DezSection::fund, "Private fund", "/app/fund"},
};

QString trimmedText(const QJsonObject &post, const char *key)
{
    return textValue(post.value(QLatin1String(key)), QString()).trimmed();
}

} // namespace

// Builds the panel without a parent, for showDezPanel() to place. The action text is the label of
// the closing button.
QWidget *hostReviewDialog(const QString &title, int width, QWidget *body, const QString &action)
{
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("host-review-dialog"));
    auto *column = new QVBoxLayout(dialog);
    auto *heading = new DezText(title, TextRole::titleLarge, dialog);
    heading->setObjectName(QStringLiteral("host-review-title"));
    column->addWidget(heading);
    auto *scroll = new QScrollArea(dialog);
    scroll->setFixedWidth(width);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the body, which then goes with the dialog.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    auto *close = new QPushButton(action, dialog);
    close->setObjectName(QStringLiteral("host-review-close"));
    // The panel to close is found from the button itself, and it closes with an empty result.
    QObject::connect(close, &QPushButton::clicked, dialog, [close] { closeDezPanel(close, QVariant()); });
    column->addWidget(close, 0, Qt::AlignRight);
    return dialog;
}

namespace {

// A free coroutine with its arguments by value, so they live in its own frame. If the host has
// gone it throws the sentence to show, so the caller does not take the review for done.
QCoro::Task<> replacementReview(QPointer<RaduvideWorkspace> host, QString accountId)
{
    if (!host)
        throw StateError(RaduvideWorkspace::kReopenReview);
    co_await host->reviewReplacementBot(std::move(accountId));
}

// The release a news alert links to: the "event" query of the calendar's path.
std::optional<QString> smartCalendarEvent(const QString &path)
{
    // A path without the query gives no value, while "?event=" gives an empty text. The value is
    // fully decoded, so "a%20b" arrives as "a b".
    const QUrlQuery query(QUrl(path).query());
    if (!query.hasQueryItem(QStringLiteral("event")))
        return std::nullopt;
    return query.queryItemValue(QStringLiteral("event"), QUrl::FullyDecoded);
}

// Stands in where no builder supplies a panel, so a review still opens with a sentence in it.
QWidget *sentencePage(const QString &text)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *line = new DezText(text, TextRole::bodyMedium, page);
    line->setObjectName(QStringLiteral("pending-sentence"));
    column->addWidget(line);
    return page;
}
} // namespace

std::map<DezSection, QPair<QString, QString>> raduvidePages()
{
    std::map<DezSection, QPair<QString, QString>> pages;
    for (const PageRow &row : kPageRows)
        pages.emplace(row.section, qMakePair(QString::fromUtf8(row.title), QString::fromUtf8(row.path)));
    return pages;
}

// An absent section and one without a row both end at the overview, so the shell gets a path in
// either case.
QString raduvidePath(std::optional<DezSection> section)
{
    if (section) {
        for (const PageRow &row : kPageRows) {
            if (row.section == *section)
                return QString::fromUtf8(row.path);
        }
    }
    return QStringLiteral("/app/overview");
}

std::optional<DezSection> raduvideSection(const QString &route)
{
    // The query is cut off first, so "/app/smart-calendar?event=7" still finds its section. The
    // rest must match exactly; "/app/bots/" finds none.
    const QString path = QUrl(route).path();
    for (const PageRow &row : kPageRows) {
        if (QLatin1String(row.path) == path)
            return row.section;
    }
    return std::nullopt;
}

// Takes the first that is not empty: the title, the start of the body, the author, and in the end
// the word "Post".
QString sharedPostTitle(const QJsonObject &post)
{
    const QString title = trimmedText(post, "title");
    if (!title.isEmpty())
        return title;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Line breaks and runs of spaces become one space, since the result is used as a title.
    const QString body = trimmedText(post, "body").replace(space, QStringLiteral(" "));
    if (body.isEmpty()) {
        const QString author = trimmedText(post, "author");
        return author.isEmpty() ? QStringLiteral("Post") : QStringLiteral("Post by ") + author;
    }
    // Characters are code points: a cut must never split an emoji or another surrogate pair.
    const QList<uint> points = body.toUcs4();
    // Up to 80 characters the body is used whole, without an ellipsis.
    if (points.size() <= 80)
        return body;
    QList<uint> cut = points.mid(0, 80);
    const qsizetype lastSpace = cut.lastIndexOf(uint(' '));
    // Cuts at the last space only if it lies past position 40. With the last space at 74 the title
    // ends after that word; with it at 12 a very long word follows, and all 80 characters are kept
    // so that most of the text is not lost.
    if (lastSpace > 40)
        cut.resize(lastSpace);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(cut.constData()), cut.size()).trimmed()
        + QStringLiteral("…");
}

RaduvideWorkspace::RaduvideWorkspace(RaduvideWorkspaceInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("raduvide-workspace"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The views inside reach the member activity through the kit's scope, not through the host.
    MemberActivityScope::install(this, [this] { return m_activity.data(); });
    showSplash();
    // The number marks this attempt. open() drops its result if a newer attempt has raised the
    // number in the meantime.
    startDetached(open(QPointer(this), ++m_generation));
}

RaduvideWorkspace::~RaduvideWorkspace()
{
    // Set first, so that allowed() already refuses for anything the steps below call back.
    m_disposed = true;
    disconnect(m_links);
    removeFeedShareToChat(this); // only when it is still this host's
    removeMemberChatOpener(this);
    removeFeedChatOpener(this);
    if (m_shell)
        delete m_shell.data(); // before the store it reads
    // The chat and the activity were built on the raw store pointer. Both are disposed of and
    // deleted before the store can be released.
    if (m_chat) {
        m_chat->dispose();
        delete m_chat.data();
    }
    if (m_activity) {
        m_activity->dispose();
        delete m_activity.data();
    }
    // A store of the lease stays with the lease; the one the host made is the host's to release.
    if (m_store && m_ownsStore)
        m_store->dispose();
}

// Takes over just the inputs that may change while the workspace stands. The store, the account,
// the member and the page builders stay as they were given to the constructor.
void RaduvideWorkspace::setInputs(RaduvideWorkspaceInputs inputs)
{
    m_in.accounts = std::move(inputs.accounts);
    // Kept before it is overwritten, to tell a new route request from a repeated one.
    const int request = m_in.pathRequest;
    m_in.section = inputs.section;
    m_in.pathRequest = inputs.pathRequest;
    m_in.actionAllowed = std::move(inputs.actionAllowed);
    m_in.memberCurrent = std::move(inputs.memberCurrent);
    m_in.onOpenRoute = std::move(inputs.onOpenRoute);
    m_in.onPathChanged = std::move(inputs.onPathChanged);
    m_in.refreshAndOpen = std::move(inputs.refreshAndOpen);
    m_in.signOut = std::move(inputs.signOut);
    // Before the shell exists the new values simply wait in m_in, where showShell() picks them up.
    if (!m_shell)
        return;
    // This fills the path from the section's row. A page such as /app/feed has no row, so
    // m_shownSection still names the section before it; with an unchanged request the path on show
    // replaces the row's.
    DezShellConfig config = shellConfig();
    // No new route and the section the shell last showed: the home only restates where the member
    // went, who may since have opened a page the table lacks. They stay there.
    if (m_in.pathRequest == request && m_shownSection && m_in.section == m_shownSection)
        config.path = m_shell->pathOnShow();
    m_shell->setConfig(std::move(config));
}

bool RaduvideWorkspace::allowed() const
{
    // A missing actionAllowed counts as permission, and a host being destroyed refuses whatever
    // the callback would say.
    return !m_disposed && (!m_in.actionAllowed || m_in.actionAllowed());
}

void RaduvideWorkspace::retry()
{
    // Works from the failure page alone. A second click finds the splash on show and does not
    // start another attempt.
    if (m_store || m_shown != Shown::failure)
        return;
    showSplash();
    startDetached(open(QPointer(this), ++m_generation));
}

// Tries the given store first, then the lease's storeFor, then createStore. An exception and a
// null store end on the same failure page. It is static and holds the host weakly, because the
// host may be destroyed during either wait.
QCoro::Task<> RaduvideWorkspace::open(QPointer<RaduvideWorkspace> self, int generation)
{
    std::shared_ptr<DezStore> store = self->m_in.store;
    bool own = false;
    bool failed = false;
    try {
        if (!store && self->m_in.storeFor) {
            auto asking = self->m_in.storeFor();
            store = co_await std::move(asking);
            if (!self)
                co_return; // the lease keeps what it gave
        }
        if (!store && self->m_in.createStore) {
            auto creating = self->m_in.createStore();
            store = co_await std::move(creating);
            // This store belongs to the host, so there is no early return here when the host has
            // gone: the test after the try block has to run and dispose of it.
            own = true;
        }
        if (!store)
            failed = true;
    } catch (const std::exception &error) {
        // Whatever refused (the lease, the store's first read), the member sees one sentence.
        qWarning("The workspace could not open: %s", error.what());
        // An exception is only recorded here. Whether the failure page may still be shown is
        // decided below, once it is known that the host still stands.
        failed = true;
    }
    // The order counts: a host that is gone is found first, and the members are not touched. An
    // attempt that was overtaken or is no longer allowed ends here as well.
    if (!self || self->m_disposed || generation != self->m_generation || !self->allowed()) {
        if (store && own)
            store->dispose(); // nobody else will ever hold it
        co_return;            // the opening screen stays
    }
    if (failed) {
        self->showFailure();
        co_return;
    }
    self->m_store = store;
    // Decides what the destructor does with the store: one from the lease is left alone, one made
    // here is disposed of.
    self->m_ownsStore = own;
    auto *activity = new MemberActivity(store.get(), self);
    const QPointer<RaduvideWorkspace> host = self;
    activity->onOpenInbox = [host] {
        if (host && host->m_in.onOpenRoute)
            host->m_in.onOpenRoute(QStringLiteral("/app/notifications"));
    };
    // A social notice opens what it names in the feed: its post, else its chat. The notifications
    // page hands the whole notice, a push its data alone.
    activity->onOpenNotice = [host](const QJsonObject &notice) {
        // The navigator is looked up at the time of the call, as showShell() makes a new one each
        // time. Without it the notice is reported as not opened.
        auto *navigator = host ? host->findChild<DezPageStack *>(QStringLiteral("host-navigator")) : nullptr;
        if (!navigator)
            return false;
        // Brings both forms to one shape: bare push data is wrapped as the "data" of a new object,
        // and a notice that already has a "data" object goes on as it is.
        const QJsonObject whole = notice.value(u"data").isObject() ? notice : QJsonObject{{QStringLiteral("data"), notice}};
        return openFeedNotice(navigator, host->m_store.get(), whole, traderProfileOpener(host->m_store.get()));
    };
    self->m_activity = activity;
    auto *chat = new ChatController(store.get(), self);
    self->m_chat = chat;
    // "View profile" in a conversation and the chat list opens the member's trader profile.
    const QPointer<DezStore> profiles(store.get());
    chat->openProfile = [profiles](QObject *context, const QString &memberId) {
        if (profiles) // the profile shows itself; nothing waits here
            startDetached(openTraderProfile(qobject_cast<QWidget *>(context), profiles, memberId));
    };
    // A post shared into a conversation opens with its replies over the workspace.
    chat->openPost = [profiles](QObject *context, const QString &postId) {
        if (profiles)
            startDetached(openFeedPost(qobject_cast<QWidget *>(context), profiles, postId, traderProfileOpener(profiles)));
    };
    // The phone push state of the member's settings: the token first, then whether it is on.
    const QPointer<ChatController> followed(chat);
    auto followPush = [activity, followed] {
        if (!followed)
            return;
        // The token is handed over only while push is on. Switching push off passes on just the
        // off state.
        if (activity->pushEnabled())
            followed->setPhoneToken(activity->pushToken());
        followed->setPhoneNotifications(activity->pushEnabled());
    };
    connect(activity, &MemberActivity::changed, chat, followPush);
    // The signal reports later changes only, so the present state is passed on once here.
    followPush();
    // Connected before the chat starts, so that the change which enables it reaches chatChanged()
    // and the hooks are installed.
    connect(chat, &ChatController::changed, self, &RaduvideWorkspace::chatChanged);
    // A chat notice opens its conversation: the controller finds it and names it the thread to show.
    activity->onOpenPeer = [followed](const QString &peer) {
        if (followed)
            startDetached(followed->openFromNotification(peer)); // a conversation not found stays closed
    };
    activity->onOpenRoom = [followed](const QString &room) {
        if (followed)
            startDetached(followed->openRoomFromNotification(room)); // a room not joined stays closed
    };
    // The chat layers show the conversation a notice names: a window on the desktop, a page on
    // a phone (ChatPhoneBubbles takes the request).
    // A failed chat home read is kept in the controller's error; nothing else waits for it.
    startDetached(chat->start());
    // The activity's toast (a chart alert, a fresh result) shows over whatever page is open; the
    // activity's timer ends it, or the member closes it.
    self->m_toast = new BriefNotice(self);
    connect(activity, &MemberActivity::changed, self, &RaduvideWorkspace::showToast);
    connect(self->m_toast, &BriefNotice::closed, activity, &MemberActivity::dismissToast);
    // Comes after the activity and the chat are in place, because the scope, the shell's
    // configuration and the set-up pages all read them.
    self->showShell();
    // The billing view may arrive or change later, and with it whether the set-up path or the
    // shell belongs on show.
    connect(store.get(), &DezStore::changed, self, &RaduvideWorkspace::followSetupPath);
    // Links are taken up only after showShell(), since linkArrived() drops a link while neither
    // the shell nor the set-up path exists. The connection is kept for the destructor to cut.
    self->m_links = connect(&DeepLinks::instance(), &DeepLinks::received, self, &RaduvideWorkspace::linkArrived);
    // A link that came with the program's start, before any workspace was open.
    for (const QString &link : DeepLinks::instance().take())
        self->linkArrived(link);
    if (self->m_in.account) {
        DezLoadOptions billing;
        billing.background = true;
        billing.maxAge = std::chrono::seconds(15);
        // Both views carry their own failures; the host does not wait for them.
        startDetached(store->load(QStringLiteral("billing"), QStringLiteral("/api/billing"), billing));
        // The key carries the account's id. runTressaneReview() writes a changed status back under
        // the same key.
        startDetached(store->load(QStringLiteral("tressane:") + self->m_in.account->id, QStringLiteral("/api/tressane")));
    }
}

namespace {
// The id and title are held by value in the coroutine's frame, as the feed that started the share
// does not wait for it.
QCoro::Task<> shareToChat(QWidget *context, QPointer<ChatController> chat, QString postId, QString title)
{
    if (chat)
        co_await showShareToChat(context, chat, std::move(postId), std::move(title));
}
} // namespace

void RaduvideWorkspace::chatChanged()
{
    if (!m_chat || !m_activity || m_chat->disposed())
        return;
    const bool enabled = m_chat->enabled();
    // The controller's signal covers more than being switched on or off. m_chatHooks remembers
    // what is installed, so the hooks are set or removed only on a real change.
    if (enabled == m_chatHooks)
        return;
    m_chatHooks = enabled;
    if (!enabled) {
        // The hooks are removed in this host's name, the same way the destructor does it.
        removeFeedShareToChat(this);
        removeMemberChatOpener(this);
        removeFeedChatOpener(this);
        return;
    }
    // The installed hooks may be called from elsewhere after the chat has ended, so they hold it
    // weakly and also ask whether it is disposed of.
    const QPointer<ChatController> chat(m_chat);
    installMemberChatOpener(this, [chat](QWidget *context, const QString &memberId) {
        if (chat && !chat->disposed()) // a refusal is shown by the opener itself
            startDetached(openChatWithMember(context, chat, memberId));
    });
    const QPointer<MemberActivity> activity(m_activity);
    // The room and peer are put into the form of a mention notice, so a conversation opened from
    // the feed goes through the activity's own openConversation().
    installFeedChatOpener(this, [activity](const QString &room, const QString &peer) {
        if (activity)
            activity->openConversation(QJsonObject{{QStringLiteral("social"), QStringLiteral("mention")},
                                                   {QStringLiteral("room"), room},
                                                   {QStringLiteral("peer"), peer}});
    });
    // The chat gets the post's id and a short title made from it by sharedPostTitle(), not the
    // whole post.
    installFeedShareToChat(this, [chat](QWidget *context, const QJsonObject &post) {
        if (!chat || chat->disposed())
            return;
        // The feed does not wait: the sheet tells the member itself how the share went.
        startDetached(shareToChat(context, chat, feedText(post, QStringLiteral("id")), sharedPostTitle(post)));
    });
}

// The page and m_shown change together, here and nowhere else in this code. retry() and
// followSetupPath() rely on m_shown to know what is on show.
void RaduvideWorkspace::place(QWidget *widget, Shown shown)
{
    m_shown = shown;
    replaceStackPage(m_stack, m_page, widget);
}

void RaduvideWorkspace::showSplash()
{
    place(new DezStartupSplash(kOpening), Shown::splash);
}

void RaduvideWorkspace::showFailure()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("host-failure"));
    auto *column = new QVBoxLayout(page);
    // This stretch and the one after the button keep the sentence and the button in the middle of
    // the height.
    column->addStretch();
    auto *text = new DezText(kOpenFailed, TextRole::bodyLarge, page);
    text->setObjectName(QStringLiteral("host-failure-text"));
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto *retryButton = new QPushButton(kRetry, page);
    // The kit's own refresh glyph: the desktop's icon theme may have none.
    retryButton->setIcon(glyphIcon(kRetryGlyph, 18, retryButton->palette().buttonText().color(), IconFont::material));
    retryButton->setObjectName(QStringLiteral("host-retry"));
    connect(retryButton, &QPushButton::clicked, this, &RaduvideWorkspace::retry);
    column->addWidget(retryButton, 0, Qt::AlignHCenter);
    column->addStretch();
    place(page, Shown::failure);
}

HostFlowActions RaduvideWorkspace::flowActions()
{
    QPointer self(this);
    HostFlowActions actions;
    actions.openSetup = [self] {
        if (self && self->m_in.onOpenRoute)
            self->m_in.onOpenRoute(QStringLiteral("/app/setup"));
    };
    // Hands on the task of a static coroutine and is not a coroutine itself, so the lambda may be
    // gone while the review still runs. A lost host is dealt with inside runTressaneReview().
    actions.reviewTressane = [self]() -> QCoro::Task<> { return runTressaneReview(self); };
    // A lost host is dealt with inside replacementReview(), which throws.
    actions.reviewReplacementBot = [self](QString accountId) -> QCoro::Task<> {
        return replacementReview(self, std::move(accountId));
    };
    return actions;
}

// Builds the whole configuration anew, for a new shell as well as for setInputs(). Whatever the
// shell needs has to be set here, or the next setInputs() would lose it.
DezShellConfig RaduvideWorkspace::shellConfig()
{
    QPointer self(this);
    DezShellConfig config;
    config.store = m_store.get();
    config.path = raduvidePath(m_in.section);
    config.pathRequest = m_in.pathRequest;
    config.onOpenRoute = m_in.onOpenRoute;
    config.onPathChanged = [self](const QString &path) {
        if (!self)
            return;
        // A path without a row leaves the last section in place. This comes before the home is
        // told, as the home may answer with setInputs(), which compares against it.
        if (const std::optional<DezSection> section = raduvideSection(path))
            self->m_shownSection = section;
        if (self->m_in.onPathChanged)
            self->m_in.onPathChanged(path);
    };
    config.signOut = m_in.signOut;
    config.activity = m_activity;
    // Without an account or a builder the panel callback stays empty and the shell is given no bot
    // panel.
    if (m_in.account && m_in.botPanel) {
        config.botPanel = [self]() -> QWidget * {
            if (!self)
                return nullptr;
            // The panel gets a question to ask and not a fixed answer, so a permission withdrawn
            // later, or a host that has gone, still counts.
            auto allowed = [self] { return self && self->allowed(); };
            return self->m_in.botPanel(self->m_store.get(), *self->m_in.account, true, false, allowed);
        };
    }
    config.pageBuilder = [self](QWidget *context, const QString &path) -> QWidget * {
        return self ? self->hostPage(context, path) : nullptr;
    };
    config.tabPages = m_in.tabPages;
    config.extraPages = [self](QWidget *context, const QString &title, const QString &path) -> QWidget * {
        if (!self)
            return nullptr;
        // The home's own builder goes first and may decline with null. The feed, the fund and the
        // tools page follow, and null at the end means that the host has no page for the path.
        if (self->m_in.extraPages) {
            if (QWidget *page = self->m_in.extraPages(context, title, path))
                return page;
        }
        if (QUrl(path).path() == u"/app/feed" && self->m_store)
            return new KelvaroFeedPage(self->m_store.get());
        // The store only: the page finds the workspace's chat through its scope.
        if (QUrl(path).path() == u"/app/fund" && self->m_store)
            return new PrivateFundPage(self->m_store.get());
        // The tools page is used only where the router sends this path to the tools screen, which
        // it decides from the title, the selected bot and the kind of platform too.
        const bool tools = workspaceTarget(path, title, self->m_store ? self->m_store->selectedBot() : QString(),
                                           nativeDesktop()).screen == WorkspaceScreen::tools;
        if (tools && self->m_in.toolsPage && self->m_store)
            return self->m_in.toolsPage(self->m_store.get(), title, path, {});
        return nullptr;
    };
    return config;
}

QWidget *RaduvideWorkspace::hostPage(QWidget *context, const QString &path)
{
    // Compared without its query, so a calendar link with an event still counts as the host's
    // page. The full path is kept for reading that event below.
    const QString part = QUrl(path).path();
    static const QStringList ownPages{QStringLiteral("/app/smart-calendar"), QStringLiteral("/app/notifications"),
                                      QStringLiteral("/app/updates"), QStringLiteral("/app/account")};
    if (!ownPages.contains(part))
        return nullptr; // the shell builds its own page
    // A builder from the home goes before the pages made here, and null from it means that it has
    // none for this path.
    if (m_in.hostPages) {
        if (QWidget *page = m_in.hostPages(context, path))
            return page;
    }
    // The tools page is preferred if the home supplies one. Both ways carry signOut, as the member
    // signs out from this page.
    if (part == u"/app/account" && m_store) {
        if (m_in.toolsPage)
            return m_in.toolsPage(m_store.get(), QStringLiteral("My Account"), path, m_in.signOut);
        return new OwnAccountPage(m_store.get(), m_in.signOut);
    }
    if (part == u"/app/notifications" && m_activity)
        return new MemberNotificationsPage(m_activity, m_store.get());
    if (part == u"/app/smart-calendar" && m_store)
        return new SmartCalendarPage(m_store.get(), true, smartCalendarEvent(path));
    // Reached by the updates page, which has no widget of its own here, and by the other paths
    // when what they need is missing. A plain page with the title is better than none.
    return dezShellPlainPage(dezShellExtraTitle(part));
}

// Asks afresh each time whether the member belongs on the set-up path, from the billing view, the
// member's choices and what this host has already shown. Without a store the answer is no, and a
// missing onboardingExempt counts as not exempt.
bool RaduvideWorkspace::setupStands()
{
    if (!m_store)
        return false;
    const bool exempt = m_in.onboardingExempt && m_in.onboardingExempt();
    return setupPathStands(m_store->resource(QStringLiteral("billing"))->data(), freeTerminalChoices().contains(m_in.memberId),
                           m_setupLeft, m_store->preview(), m_setupShown, exempt);
}

void RaduvideWorkspace::followSetupPath()
{
    if (m_disposed || !m_store || m_shown != Shown::shell)
        return;
    // m_setupPath is set while the path is on show and null over the shell, so comparing the two
    // tells whether what is on show still fits.
    if (setupStands() == bool(m_setupPath))
        return;
    // Not inside the store's own notification, which the pages being replaced still hear.
    QPointer self(this);
    // The conditions are tested again when the timer fires. Several store changes can queue
    // several of these calls; the first one switches the page and the rest then find nothing to
    // do.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_disposed && self->m_shown == Shown::shell && self->setupStands() != bool(self->m_setupPath))
            self->showShell();
    });
}

QList<SetupPathPage> RaduvideWorkspace::setupPages()
{
    QPointer self(this);
    // Left empty while the chat is off, so the set-up pages are built without it.
    std::function<void()> chat;
    if (m_chat && m_chat->enabled())
        chat = [self] {
            if (self && self->m_setupPath)
                openChatList(self->m_setupPath);
        };
    const auto free = [self] {
        if (!self)
            return;
        // The choice is stored outside the host, by member id, and setupStands() reads it from
        // there. It is therefore recorded before the path is judged again.
        freeTerminalChoices().insert(self->m_in.memberId);
        self->followSetupPath();
    };
    return setupPathPages(m_store->resource(QStringLiteral("billing"))->data(), chat, free);
}

QWidget *RaduvideWorkspace::setupPath()
{
    // setupStands() takes this into account from now on, so it is set before the page is built.
    m_setupShown = true;
    QPointer self(this);
    WorkspaceOnboarding::Inputs in;
    in.store = m_store.get();
    in.name = m_store->member() ? textValue(m_store->member()->value(u"name"), QString()) : QString();
    if (m_in.account) {
        in.login = m_in.account->login;
        in.server = m_in.account->server;
    }
    in.onReady = [self] {
        if (!self)
            return;
        // Set before the route is opened and the path judged again. Otherwise setupStands() would
        // still answer as if the member had not left the path.
        self->m_setupLeft = true;
        if (self->m_in.refreshAndOpen)
            self->m_in.refreshAndOpen(QStringLiteral("/app/overview"));
        self->followSetupPath();
    };
    in.pages = setupPages();
    if (m_chat && m_chat->enabled())
        in.onHelp = [self] {
            if (self && self->m_setupPath)
                openChatList(self->m_setupPath);
        };
    in.onSignOut = [self] {
        if (self && self->m_in.signOut)
            self->m_in.signOut();
    };
    in.changeServer = m_in.changeServerPage;
    auto *page = new WorkspaceOnboarding(std::move(in));
    page->setObjectName(QStringLiteral("setup-path:") + m_store->accountId());
    m_setupPath = page;
    // The pages were built with the chat as it stood, so they are built again when it changes.
    // With the page as context the connection ends when the page does.
    if (m_chat)
        connect(m_chat, &ChatController::changed, page, [self] {
            if (self && self->m_setupPath)
                self->m_setupPath->setPages(self->setupPages());
        });
    return page;
}

// Builds a complete new scope with its own navigator and puts it in place of the page on show. It
// is used for the first opening and for each switch between the set-up path and the shell.
void RaduvideWorkspace::showShell()
{
    // Made in place, not moved in after: a moved tree is styled again whole.
    auto *scope = new QWidget(this);
    scope->setObjectName(QStringLiteral("host-scope"));
    // Installed before the children are made, so they find the theme from the start.
    installDezTheme(scope, dezTheme(m_store->dark(), desktopPointer(), runningPlatform()));
    ChatScope::install(scope, m_chat);
    // The member's glass level, for the dock and every surface of the shell, as it changes.
    const auto glass = [store = QPointer<DezStore>(m_store.get()), scope] {
        if (store)
            LiquidGlassScope::install(scope, LiquidGlassScope{int(store->glassLevel()), platformAccessibility().highContrast});
    };
    // Applied once now and again at each change of the store. The scope is the connection's
    // context, so the lambda is not called after the scope has gone.
    glass();
    connect(m_store.get(), &DezStore::changed, scope, glass);
    auto *column = new QVBoxLayout(scope);
    column->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new DezPageStack;
    navigator->setObjectName(QStringLiteral("host-navigator"));
    column->addWidget(new ChatPhoneBubbles(navigator, scope));
    if (m_in.installFlowActions)
        m_in.installFlowActions(scope, flowActions());
    // Judged once for this build. An existing shell is deleted before the set-up path is made, and
    // m_shell is then null, which setInputs() and linkArrived() rely on.
    if (setupStands()) {
        // A member without a connected account is led through the set-up first.
        if (m_shell)
            delete m_shell.data();
        navigator->setRoot(chatDesktopOver(setupPath()));
    } else {
        // Cleared before the new scope is in place, so followSetupPath() and linkArrived() see the
        // shell as the page on show.
        m_setupPath = nullptr;
        // The shell is made with its frame as parent, and m_shell is set within the same call.
        navigator->setRoot([this](QWidget *frame) { return m_shell = new OriginalDezShell(shellConfig(), frame); });
    }
    place(scope, Shown::shell);
}

void RaduvideWorkspace::linkArrived(const QString &link)
{
    const auto payment = PaymentReturn::parse(link);
    // The set-up path is where a new member pays for the membership: the link comes back there too.
    QWidget *shown = m_shell ? static_cast<QWidget *>(m_shell) : m_setupPath.data();
    // Links that are not a payment return end here, as does a link that arrives with nothing on
    // show or without permission.
    if (!payment || !shown || !allowed())
        return;
    const QString key = payment->key();
    // The same return can arrive twice. While its page is open the second one is ignored;
    // closePaymentPage() makes the key free again.
    if (m_paymentKey == key)
        return;
    auto *navigator = DezPageStack::of(shown);
    if (!navigator)
        return;
    // Recorded only once a navigator is found, so a link that could not be shown is not taken for
    // one already open.
    m_paymentKey = key;
    QPointer self(this);
    QPointer<DezPageStack> nav(navigator);
    PaymentReturnPageHooks hooks;
    hooks.storeFor = m_in.storeFor;
    hooks.memberCurrent = m_in.memberCurrent;
    hooks.open = [self, nav](const QString &path) {
        if (!nav)
            return;
        // pop() answers false when nothing is left above the root. The payment page and whatever
        // lies over the workspace are gone before the new route opens.
        while (nav->pop()) {
        }
        if (self && self->m_in.refreshAndOpen)
            self->m_in.refreshAndOpen(path);
    };
    hooks.close = [nav] {
        if (nav)
            nav->pop();
    };
    // The route gets copies of the builder and the payment, so building the page does not depend
    // on the host or on this call's locals.
    const PaymentReturnPageBuilder builder = m_in.paymentReturnPage;
    const PaymentReturn shownReturn = *payment;
    auto route = workspacePageRoute(shown, [builder, shownReturn, hooks]() -> QWidget * {
        // Without a builder, or if it declines, a plain page appears with a Back button that uses
        // the same close hook.
        if (builder) {
            if (QWidget *page = builder(shownReturn, hooks))
                return page;
        }
        QWidget *page = dezShellPlainPage(QStringLiteral("Payment"));
        auto *back = new QPushButton(QStringLiteral("Back"), page);
        back->setObjectName(QStringLiteral("payment-back"));
        QObject::connect(back, &QPushButton::clicked, page, hooks.close);
        page->layout()->addWidget(back);
        return page;
    });
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame, while captures would end with the temporary lambda at the first wait.
    startDetached([](QPointer<RaduvideWorkspace> self, QPointer<DezPageStack> nav, DezRoute route,
                     QString key) -> QCoro::Task<> {
        // The push is started but not yet awaited, so the page on top can be recorded as the
        // payment page. Waiting for it first would come too late, as the key is released after
        // that wait.
        auto pushing = nav->push(std::move(route));
        if (self)
            self->m_paymentPage = nav->topPage();
        co_await std::move(pushing);
        if (self)
            self->closePaymentPage(key);
    }(self, nav, std::move(route), key));
}

void RaduvideWorkspace::closePaymentPage(const QString &key)
{
    // With a second payment opened over the first, the key already belongs to the second. Closing
    // the first then leaves it alone.
    if (m_paymentKey == key)
        m_paymentKey.reset();
}

void RaduvideWorkspace::showSnack(const QString &text)
{
    m_snack = text;
    auto *bar = new QLabel(text, this);
    // The text is shown as written, so anything that looks like markup in it is not interpreted.
    bar->setTextFormat(Qt::PlainText);
    bar->setObjectName(QStringLiteral("host-snack"));
    bar->adjustSize();
    // Centred, 24 px above the lower edge: a bar 300 wide in a host of 800 starts at 250. It is a
    // free child outside the layout, so it needs its size set and its place worked out here.
    bar->move((width() - bar->width()) / 2, height() - bar->height() - 24);
    bar->show();
    bar->raise();
    QPointer self(this);
    // The bar's own timer, which goes with the bar.
    auto *timer = new QTimer(bar);
    timer->setSingleShot(true);
    timer->setInterval(kSnackMs);
    connect(timer, &QTimer::timeout, bar, [self, bar] {
        // The timer is a child of the bar and is just sending its signal, so the bar must not be
        // deleted directly here.
        bar->deleteLater();
        if (self)
            self->m_snack.clear();
    });
    timer->start();
}

BriefNotice *RaduvideWorkspace::toast() const
{
    return m_toast;
}

void RaduvideWorkspace::showToast()
{
    // Runs at each change of the activity, whatever changed, and brings the notice into line with
    // the toast the activity holds now.
    const std::optional<QJsonObject> toast = m_activity ? m_activity->toast() : std::nullopt;
    if (!m_toast)
        return;
    if (!toast) {
        m_toast->hideNotice();
        return;
    }
    QStringList lines{textValue(toast->value(u"title"), QString()).trimmed(),
                      textValue(toast->value(u"body"), QString()).trimmed()};
    // Drops an empty title or body, so a toast with just one of them shows no blank line. With
    // both empty the notice is hidden.
    lines.removeAll(QString());
    if (lines.isEmpty()) {
        m_toast->hideNotice();
        return;
    }
    const QString text = lines.join(u'\n');
    // The same toast is not shown a second time, so a change elsewhere in the activity does not
    // disturb the notice on show.
    if (m_toast->key() != kToastKey || m_toast->text() != text)
        m_toast->showNotice(kToastKey, text);
}

QCoro::Task<> RaduvideWorkspace::reviewTressane()
{
    return runTressaneReview(QPointer(this));
}

// Reads the saved control state and opens its review, and returns quietly if something it needs is
// missing. Static with a weak host, as the wait for the controls and the open panel can both
// outlast the host.
QCoro::Task<> RaduvideWorkspace::runTressaneReview(QPointer<RaduvideWorkspace> self)
{
    if (!self || self->m_reviewRunning || !self->m_in.tressaneControls || !self->m_in.account || !self->allowed()
        || !self->m_store)
        co_return;
    // Set before the first wait, so a second click cannot open another review.
    // reviewReplacementBot() tests the same flag, so the two kinds of review exclude each other.
    self->m_reviewRunning = true;
    bool failed = false;
    try {
        auto reading = self->m_in.tressaneControls();
        const QJsonObject controls = co_await std::move(reading);
        // Permission is asked for again, since it may have been withdrawn while the controls were
        // being read.
        if (self && self->allowed()) {
            const QString key = QStringLiteral("tressane:") + self->m_in.account->id;
            const QPointer<DezStore> store(self->m_store.get());
            // Holds the store weakly and the key by value, because the panel may report a status
            // after the host has gone.
            auto onChange = [store, key](const QJsonObject &status) {
                if (store)
                    store->updateResource(key, status);
            };
            // The saved settings say whether entries are on; the Start review opens while they are not.
            const bool stopped = object(controls.value(QStringLiteral("settings"))).value(QStringLiteral("enabled"))
                != QJsonValue(true);
            // Only a JSON true counts as switched on. A missing setting, or the text "true", gives
            // stopped as true and opens the Start review.
            QWidget *body = self->m_in.tressanePanel ? self->m_in.tressanePanel(controls, onChange, stopped) : nullptr;
            if (!body)
                body = sentencePage(kNotAvailable);
            auto showing = showDezPanel([body] { return hostReviewDialog(QStringLiteral("Tressane For Life"), 640, body,
                                                                    QStringLiteral("Close")); },
                                        self);
            // Lasts until the panel is closed, which keeps m_reviewRunning set for as long as the
            // review is open.
            co_await std::move(showing);
        }
    } catch (const std::exception &) {
        // The control state could not be read: say so and change nothing.
        failed = true;
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so a failed reading does not block the next
    // attempt.
    self->m_reviewRunning = false;
    if (failed)
        self->showSnack(kTressaneFailed);
}

// Refuses with an exception where runTressaneReview() returns quietly, so the replacement flow
// that awaits it can show the sentence.
QCoro::Task<> RaduvideWorkspace::reviewReplacementBot(QString accountId)
{
    const QPointer<RaduvideWorkspace> self(this);
    // A copy and not a pointer into m_in.accounts, since setInputs() may replace that list while
    // the review runs.
    std::optional<HostedAccount> reviewed;
    for (const HostedAccount &account : m_in.accounts) {
        if (account.id == accountId) {
            reviewed = account;
            break;
        }
    }
    // The store must still belong to the member this host was made for. An account id that is not
    // in the list, or another review already running, is refused with the same sentence.
    if (m_reviewRunning || !reviewed || !allowed() || !m_store || m_store->owner() != m_in.memberId
        || !m_in.createReviewStore)
        throw StateError(kReopenReview);
    co_await runReplacementReview(self, *reviewed);
}

QCoro::Task<> RaduvideWorkspace::runReplacementReview(QPointer<RaduvideWorkspace> self, HostedAccount reviewed)
{
    self->m_reviewRunning = true;
    // Asked again by the review store's factory, by the panel and after the wait below. It turns
    // false once the host has gone, permission is withdrawn, the owner differs or the account is
    // no longer in the list.
    auto current = [self, reviewed] {
        return self && self->allowed() && self->m_store && self->m_store->owner() == self->m_in.memberId
            && self->m_in.accounts.contains(reviewed);
    };
    std::shared_ptr<DezStore> reviewStore;
    std::exception_ptr failure;
    try {
        auto creating = self->m_in.createReviewStore(reviewed, current);
        reviewStore = co_await std::move(creating);
        // If the state has moved on during the wait no dialog opens. The review then ends without
        // an error, and the store is still disposed of below.
        if (self && current() && reviewStore) {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->addWidget(new DezText(reviewed.login + QStringLiteral(" · ") + reviewed.server, TextRole::bodyMedium, body));
            // The panel works on the review's own store and on the account under review, not on
            // the workspace's store.
            QWidget *panel = self->m_in.botPanel ? self->m_in.botPanel(reviewStore.get(), reviewed, false, true, current) : nullptr;
            column->addWidget(panel ? panel : sentencePage(kNotAvailable));
            auto *note = new DezText(QStringLiteral("Only Stop/Pause is available in this review. Confirm any close or "
                                                    "cancellation in its own review. Returning refreshes replacement "
                                                    "eligibility."),
                                     TextRole::bodySmall, body);
            note->setObjectName(QStringLiteral("host-review-note"));
            column->addWidget(note);
            const QString title = QStringLiteral("Stop review · #") + reviewed.login;
            QWidget *root = self->window();
            auto showing = showDezPanel([=] { return hostReviewDialog(title, 560, body, QStringLiteral("Return to replacement")); },
                                        root);
            // The review store has to live until the panel closes, and this wait holds it for that
            // long.
            co_await std::move(showing);
        }
    } catch (...) {
        // Kept and thrown again at the end, so that the store is disposed of and the flag cleared
        // first.
        failure = std::current_exception();
    }
    // The review store is this review's alone: it goes whatever happened.
    if (reviewStore)
        reviewStore->dispose();
    // The host may have gone while the panel was open. Clearing the flag before the exception goes
    // on lets the member try the review again.
    if (self)
        self->m_reviewRunning = false;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace dez

#include "moc_workspace_host.cpp"
