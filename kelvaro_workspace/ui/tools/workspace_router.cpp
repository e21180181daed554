/*
 * Turns a workspace path into an open page. openWorkspace() refuses unsuitable paths, and the fund
 * without a signed-in session, before it chooses between the hosted shell's navigation and a push
 * on the nearest page stack. For a push, workspaceTarget() maps the path to a screen, and
 * buildScreen() takes that screen's builder from a process-wide table and adds an app bar where
 * the target asks for one. A builder has to be registered before the page is built to have any
 * effect on it. Each request carries an open function that leads back into openWorkspace(), so
 * paths opened from a screen pass the same checks.
 */
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QHBoxLayout>
#include <QHash>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace dez {

namespace {

const QString kFund = QStringLiteral("/app/fund");
constexpr char32_t kBackGlyph = 0xE5C4; // Material "arrow_back"

// The table is created on first use, so builders can be registered during start-up in any order.
// It has no lock and belongs to the GUI thread.
QHash<WorkspaceScreen, WorkspaceScreenBuilder> &builders()
{
    static QHash<WorkspaceScreen, WorkspaceScreenBuilder> table;
    return table;
}

// Drops query and fragment, so "/app/fund?tab=chat" is still recognised as the fund in the session
// check.
QString pathComponent(const QString &path)
{
    return QUrl(path).path();
}

QWidget *buildScreen(const WorkspaceScreenRequest &request)
{
    // value() gives an empty function for an unregistered screen. That case and a builder that
    // returns null both end in the blank widget below.
    const auto builder = builders().value(request.target.screen);
    // An area that has not handed in its screen yet still gives a page the member can leave.
    QWidget *screen = builder ? builder(request) : nullptr;
    if (!screen)
        screen = new QWidget;
    return request.target.appBar ? underAppBar(request.target.barTitle, screen) : screen;
}

} // namespace

// Adding the screen to the column layout makes it a child of the returned page, which then owns it
// together with the bar.
QWidget *underAppBar(const QString &title, QWidget *screen)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("workspace-app-bar-page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("workspace-app-bar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 16, 6);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("workspace-app-bar-back"));
    back->setIcon(glyphIcon(kBackGlyph, 20, QColor::fromRgba(0xFF2864ED), IconFont::material));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    // The stack is looked up at the click because the page is not on one yet while it is being
    // built. Using the page as context ends the connection with it.
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (auto *stack = DezPageStack::of(page))
            stack->pop();
    });
    row->addWidget(back);
    auto *heading = new DezText(title, TextRole::titleLarge);
    heading->setObjectName(QStringLiteral("workspace-app-bar-title"));
    row->addWidget(heading, 1);
    column->addWidget(bar);
    column->addWidget(screen, 1);
    return page;
}

bool isWorkspacePath(const QString &path)
{
    if (!path.startsWith(u"/app/") || path.contains(u'\n') || path.contains(u'\r') || path.contains(QChar(0)))
        return false;
    // Strict mode makes malformed text invalid, where the default mode would try to repair it.
    const QUrl url(path, QUrl::StrictMode);
    if (!url.isValid() || !url.scheme().isEmpty() || !url.authority().isEmpty())
        return false;
    // A dot segment could climb out of "/app/", whether written plainly or percent-encoded.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/');
    // "/app/%2e%2e/admin" decodes to the segments "", "app", ".." and "admin", and is refused.
    // Whole segments are compared, so a name such as "a..b" passes.
    return !segments.contains(QStringLiteral("..")) && !segments.contains(QStringLiteral("."));
}

// Matches the path component exactly, so a trailing slash makes a different path. The query counts
// only for the bots, and whatever no case takes ends at the tools screen.
WorkspaceTarget workspaceTarget(const QString &path, const QString &title, const QString &selectedBot, bool desktop)
{
    const QUrl url(path);
    WorkspaceTarget target;
    target.path = url.path();
    target.barTitle = title;
    const QString &p = target.path;
    // Returns a copy of the target as it stands, so bot, page and barTitle must be set before this
    // is called.
    const auto screen = [&target](WorkspaceScreen s, bool appBar) {
        target.screen = s;
        target.appBar = appBar;
        return target;
    };
    if (p == kFund)
        return screen(WorkspaceScreen::privateFund, desktop);
    if (p == u"/app/affiliates")
        return screen(WorkspaceScreen::affiliates, true);
    if (p == u"/app/scale-up")
        return screen(WorkspaceScreen::scaleUp, true);
    if (p == u"/app/order-flow")
        return screen(WorkspaceScreen::orderFlowStudio, false);
    if (p == u"/app/smart-calendar")
        return screen(WorkspaceScreen::smartCalendar, false);
    if (p == u"/app/updates")
        return screen(WorkspaceScreen::appUpdates, false);
    if (p == u"/app/academy")
        return screen(WorkspaceScreen::academy, true);
    if (p == u"/app/feed")
        return screen(WorkspaceScreen::feed, true);
    if (p == u"/app/assistant")
        return screen(WorkspaceScreen::assistant, false);
    if (p == u"/app/bots") {
        // A bot named in the query wins over the store's selection, which is used only when the
        // query names none.
        const QString asked = QUrlQuery(url).queryItemValue(QStringLiteral("bot"), QUrl::FullyDecoded);
        const QString bot = asked.isEmpty() ? selectedBot : asked;
        if (bot == u"tressane") {
            target.bot = bot;
            return screen(WorkspaceScreen::tressaneWorkspace, false);
        }
        static const QStringList accepted{QStringLiteral("dar-udada-ziredo"), QStringLiteral("tavio-quick-scalp"),
                                          QStringLiteral("tavio-semi-auto")};
        // An unknown or empty id falls back to this fixed bot, not to the selected one:
        // "?bot=other" gives "dar-udada-ziredo" even while "tavio-quick-scalp" is selected.
        target.bot = accepted.contains(bot) ? bot : QStringLiteral("dar-udada-ziredo");
        return screen(WorkspaceScreen::botWorkspace, false);
    }
    if (p == u"/app/terminal")
        return screen(WorkspaceScreen::terminal, true);
    if (p == u"/app/strategy")
        return screen(WorkspaceScreen::research, true);
    // Asked after the literal paths above, so those win if the page table knows the same path.
    if (const auto page = dezPageOfPath(p)) {
        target.page = page;
        return screen(WorkspaceScreen::nativePage, true);
    }
    if (p == u"/app/setup") {
        target.barTitle = QStringLiteral("Getting started");
        return screen(WorkspaceScreen::gettingStarted, true);
    }
    return screen(WorkspaceScreen::tools, false);
}

void openDezPage(const WorkspaceScreenRequest &request, DezPage page)
{
    if (const auto path = dezPagePath(page); path && request.open)
        request.open(dezPageName(page), *path);
}

// A second builder for a screen replaces the first. An empty one removes the entry, and the screen
// then builds as a blank page.
void setWorkspaceScreenBuilder(WorkspaceScreen screen, WorkspaceScreenBuilder builder)
{
    if (builder)
        builders().insert(screen, std::move(builder));
    else
        builders().remove(screen);
}

// Title and path are taken by value because the coroutine keeps its own copies across the await,
// when the caller's strings may be gone.
QCoro::Task<> openWorkspace(const QWidget *context, DezStore *store, QString title, QString path)
{
    if (!isWorkspacePath(path))
        co_return;
    // Stands before both ways of opening, so the hosted shell is not handed the fund either. A
    // null store counts as not signed in.
    if (pathComponent(path) == kFund && (!store || store->preview() || !store->signedIn()))
        co_return;
    if (auto *navigation = WorkspaceNavigation::maybeOf(context)) {
        navigation->openPage(title, path);
        co_return;
    }
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack)
        co_return;
    WorkspaceScreenRequest request;
    request.target = workspaceTarget(path, title, store ? store->selectedBot() : QString(), nativeDesktop());
    request.title = title;
    request.store = store;
    request.context = const_cast<QWidget *>(context);
    // Weak pointers, because a screen can call open long after the store, the calling view or the
    // stack was destroyed.
    const QPointer<DezStore> held(store);
    const QPointer<QWidget> caller(const_cast<QWidget *>(context));
    const QPointer<DezPageStack> heldStack(stack);
    request.open = [held, caller, heldStack](const QString &nextTitle, const QString &nextPath) {
        // The caller may be gone; its page stack still takes the page. A closed page's answer
        // matters to nobody here.
        const QWidget *from = caller ? static_cast<const QWidget *>(caller)
                                     : heldStack ? heldStack->topPage() : nullptr;
        // With neither caller nor stack left there is nowhere to push, and nothing happens. A
        // destroyed store arrives as null, which openWorkspace() accepts.
        if (from)
            startDetached(openWorkspace(from, held, nextTitle, nextPath));
    };
    // Named before the await: g++ 12 destroys temporaries of an await expression twice.
    PageBuilder builder = [request] { return buildScreen(request); };
    DezRoute route = workspacePageRoute(context, std::move(builder));
    auto pushed = stack->push(std::move(route));
    // Suspends until the page is closed. The raw store, context and stack pointers may dangle by
    // then, so nothing after this point may use them.
    co_await std::move(pushed);
}

} // namespace dez
