// The opening of the Smart Calendar, Trading Bots, P&L Calendar, Positions, History, Analytics,
// Scale Up and My Account pages, each made in its place in a 1280×800 window under the desktop
// theme's style sheet (as the shell makes them), over the demo's data for the demo member (the
// server double runs in a child process of this program, so its work is not counted). The figure
// is the UI thread's processor time from the construction until its data has arrived and the page
// that shows it is painted; the data comes from the store's cache after the first opening, as it
// does when a member comes back to the page (Scale Up reads its plan anew each time). Beside it,
// the baseline: the same window with nothing in it, measured in the same run. Also, for the
// calendar, the work of a switch between its upcoming and released lists, which rebuilds the page
// as an answer that changes it does and which the member waits for in one piece.
// Budget, held on the median: the calendar's switch, one piece of work, at most 50 ms (the longest
// stall of the window a member may notice); the openings of the two calendars, the bots, Positions,
// History, Analytics and Scale Up 50 ms too. My Account's opening waits on three answers of its
// own (profile, counts, posts), each shown as it comes, so the whole opening is held to the goal
// of a first paint with its data: 100 ms. Trading Bots opens as the shell opens a tab: made in its
// held page, off screen in the shell's stack (of the shell's page area in the tour's window), which
// then shows it; beside its opening to its first paint, the pieces it leaves for after that paint
// and the work of the answers it asks for once shown (its Bots and the account's contracts), each a
// piece the member may notice, held to 50 ms.
#include "bench/bench_child_double.h"
#include "bench/bench_demo_member.h"
#include "bench/bench_ui_work.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/bots/bot_workspace.h"
#include "kelvaro_workspace/ui/bots/desktop_bot_studio.h"
#include "kelvaro_workspace/ui/bots/hosted_bot_page.h"
#include "kelvaro_workspace/ui/bots/inline_bot_settings.h"
#include "kelvaro_workspace/ui/accounts/account_overview.h"
#include "kelvaro_workspace/ui/accounts/account_settings_card.h"
#include "kelvaro_workspace/ui/calendar/desktop_calendar.h"
#include "kelvaro_workspace/ui/calendar/smart_calendar_page.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/pages/native_page.h"
#include "kelvaro_workspace/ui/pages/scale_up_page.h"
#include "kelvaro_workspace/ui/social/creator_profile.h"
#include "platform/dez_origin.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QApplication>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

using namespace dez;
using namespace dez::testing;

namespace {

constexpr int kBuilds = 7;
constexpr int kSwitches = 8;
constexpr double kOpenBudgetMs = 50.0;
constexpr double kAccountOpenBudgetMs = 100.0;
constexpr double kSwitchBudgetMs = 50.0;
const QString kAccount = QStringLiteral("acc-ready");
const QSize kWindow(1280, 800);
// The shell's page area in the tour's 1440×900 window, beside its sidebar and under its header.
const QSize kShellPageArea(1208, 860);

// A window of the workspace's size under the desktop theme, with a slot the page is made in.
struct Window {
    std::unique_ptr<QWidget> window;
    QWidget *slot = nullptr;
    QWidget *page = nullptr;

    Window()
        : window(std::make_unique<QWidget>())
    {
        installDezTheme(window.get(), dezTheme(false, true));
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        slot = new QWidget(window.get());
        auto *inSlot = new QVBoxLayout(slot);
        inSlot->setContentsMargins(0, 0, 0, 0);
        box->addWidget(slot);
        window->resize(kWindow);
        window->show();
    }
};

// The shell's stack, of the shell's page area, showing another page, with a held page off screen
// in it.
struct ShellStack {
    Window shell;
    QStackedWidget *stack = nullptr;
    QWidget *held = nullptr;
    QWidget *page = nullptr;

    ShellStack()
    {
        stack = new QStackedWidget(shell.slot);
        stack->addWidget(new QWidget(stack));
        held = new QWidget(stack);
        (new QVBoxLayout(held))->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(held);
        shell.slot->layout()->addWidget(stack);
        shell.window->resize(kShellPageArea);
    }
};

using Build = std::function<QWidget *(QWidget *slot)>;
using Ready = std::function<bool(QWidget *)>;

// Each opening in a window shown already, as the shell's slot is; the last one stays.
std::unique_ptr<Window> openings(const char *name, const Build &build, const Ready &ready, UiWork &figures)
{
    std::unique_ptr<Window> kept;
    for (int i = 0; i < kBuilds; ++i) {
        kept.reset();
        kept = std::make_unique<Window>();
        settleUiWork();
        bool arrived = false;
        figures.time([&] {
            kept->page = build(kept->slot);
            kept->slot->layout()->addWidget(kept->page);
            arrived = waitUntilReady([&] { return ready(kept->page); }, 60000);
            drainUiWork();
        });
        if (!arrived) {
            std::fprintf(stderr, "workspace_pages_bench: %s did not show its data\n", name);
            return nullptr;
        }
    }
    return kept;
}

// The work of a tab's opening in its pieces: to its first paint, what it leaves for after it, and
// the answers it asked for.
struct TabPieces {
    UiWork opened;
    UiWork afterPaint;
    UiWork answered;
};

// Each opening of a tab's page as the shell makes it: built in the held page, then shown and
// painted (the posted events only: the pieces left for an idle turn come after); then the rest of
// the events; then the answers it asked for, until done says they are shown.
std::unique_ptr<ShellStack> tabOpenings(const char *name, const Build &build, const Ready &ready, const Ready &done,
                                        TabPieces &pieces)
{
    std::unique_ptr<ShellStack> kept;
    for (int i = 0; i < kBuilds; ++i) {
        kept.reset();
        kept = std::make_unique<ShellStack>();
        settleUiWork();
        bool arrived = false;
        pieces.opened.time([&] {
            kept->page = build(kept->held);
            kept->held->layout()->addWidget(kept->page);
            kept->stack->setCurrentWidget(kept->held);
            arrived = waitUntilReady([&] { return ready(kept->page); }, 60000);
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::sendPostedEvents();
        });
        pieces.afterPaint.time([] { drainUiWork(); });
        pieces.answered.time([&] {
            arrived = arrived && waitUntilReady([&] { return done(kept->page); }, 60000);
            drainUiWork();
        });
        if (!arrived) {
            std::fprintf(stderr, "workspace_pages_bench: %s did not show its data\n", name);
            return nullptr;
        }
    }
    return kept;
}

bool report(const char *screen, const char *what, const UiWork &figures, double budget, const UiWork &bare)
{
    const double held = figures.workMedian();
    std::printf("%-16s %-26s UI-thread work median %7.2f ms, slowest %7.2f ms (budget %.0f ms%s); a bare window: "
                "work median %5.2f ms\n",
                screen, what, held, figures.workSlowest(), budget, held <= budget ? "" : ", OVER", bare.workMedian());
    return held <= budget;
}

bool calendarShown(QWidget *widget)
{
    auto *page = static_cast<SmartCalendarPage *>(widget);
    return page->content()->findChild<QWidget *>(QStringLiteral("calendar-summary")) != nullptr;
}

bool accountShown(QWidget *widget)
{
    auto *page = static_cast<NativeCreatorProfile *>(widget);
    return page->profileRead() && page->overview() && page->overview()->state().posts.has_value();
}

bool pnlCalendarShown(QWidget *widget)
{
    return widget->findChild<DesktopPnlCalendar *>() != nullptr;
}

// A native page's view of the store showing its data (not its skeleton).
Ready viewShown(const char *name)
{
    return [name](QWidget *widget) {
        const auto *view = widget->findChild<ResourceView *>(QLatin1String(name));
        return view && view->content() && view->look().kind != ResourceViewLook::Kind::skeleton;
    };
}

bool scaleUpShown(QWidget *widget)
{
    return widget->findChild<QWidget *>(QStringLiteral("scale-up-hero")) != nullptr;
}

bool botsShown(QWidget *widget)
{
    return widget->findChild<InlineBotSettings *>() != nullptr
        && widget->findChild<QWidget *>(QStringLiteral("desktop-bot-side")) != nullptr;
}

// The Bot's screen has read its Bots and the account's contracts, and shows them.
bool botsAnswered(QWidget *widget)
{
    const auto *studio = static_cast<DesktopBotStudio *>(widget);
    const auto *bot = studio->workspace() ? qobject_cast<BotWorkspace *>(studio->workspace()->screen()) : nullptr;
    return bot && !bot->loading() && bot->contractsLoaded();
}

} // namespace

int main(int argc, char **argv)
{
    if (servesAsChild(argc, argv)) {
        QCoreApplication app(argc, argv);
        return serveDemoDouble("workspace_pages_bench");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLifecycle::instance().reset();
    // The hosted workspace's store of the demo member on its first account.
    DemoMemberStore run("workspace_pages_bench", kAccount);
    if (!run.store())
        return 2;
    DezStore &store = *run.store();

    bool within = true;
    UiWork bare;
    if (!openings("a bare window", [](QWidget *slot) { return new QWidget(slot); }, [](QWidget *) { return true; }, bare))
        return 2;
    // --only calendar|bots|pnl|positions|history|analytics|scale-up|account measures one page (for a profile of it).
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype only = arguments.indexOf(QStringLiteral("--only"));
    const auto measured = [&arguments, only](const char *page) {
        return only < 0 || only + 1 >= arguments.size() || arguments.at(only + 1) == QLatin1String(page);
    };

    if (measured("calendar")) {
        UiWork opened;
        std::unique_ptr<Window> shown = openings(
            "Smart Calendar", [&store](QWidget *slot) { return new SmartCalendarPage(&store, true, std::nullopt, slot); },
            calendarShown, opened);
        if (!shown)
            return 2;
        // The other list and back, as the member's chips ask: each shows in one rebuild.
        auto *page = static_cast<SmartCalendarPage *>(shown->page);
        UiWork switched;
        for (int i = 0; i < kSwitches; ++i) {
            settleUiWork();
            switched.time([&] {
                page->setShowReleased(i % 2 == 0);
                drainUiWork();
            });
        }
        within = report("Smart Calendar", "opening", opened, kOpenBudgetMs, bare) && within;
        within = report("Smart Calendar", "the other list", switched, kSwitchBudgetMs, bare) && within;
    }

    // A page's openings held to the openings' budget; false when it never shows its data.
    const auto heldOpening = [&within, &bare](const char *screen, const Build &build, const Ready &ready) {
        UiWork opened;
        if (!openings(screen, build, ready, opened))
            return false;
        within = report(screen, "opening", opened, kOpenBudgetMs, bare) && within;
        return true;
    };
    if (measured("bots")) {
        TabPieces pieces;
        if (!tabOpenings("Trading Bots", [&store](QWidget *slot) { return new DesktopBotStudio(&store, true, slot); },
                         botsShown, botsAnswered, pieces))
            return 2;
        within = report("Trading Bots", "opening", pieces.opened, kOpenBudgetMs, bare) && within;
        within = report("Trading Bots", "after its first paint", pieces.afterPaint, kOpenBudgetMs, bare) && within;
        within = report("Trading Bots", "its answers", pieces.answered, kOpenBudgetMs, bare) && within;
    }

    // The P&L Calendar of the month, as the shell's calendar page shows it, and Scale Up with its plan.
    if (measured("pnl")
        && !heldOpening(
            "P&L Calendar",
            [&store](QWidget *slot) { return new NativePage(&store, DezPage::calendar, true, true, [](DezPage) {}, slot); },
            pnlCalendarShown))
        return 2;
    // Positions, History and Analytics, as the shell's sidebar opens them.
    for (const auto &[key, screen, page, view] : {std::tuple{"positions", "Positions", DezPage::positions, "positions-live"},
                                                  std::tuple{"history", "History", DezPage::history, "history-view"},
                                                  std::tuple{"analytics", "Analytics", DezPage::analytics, "analytics-view"}}) {
        const DezPage shown = page;
        if (measured(key)
            && !heldOpening(
                screen,
                [&store, shown](QWidget *slot) { return new NativePage(&store, shown, true, true, [](DezPage) {}, slot); },
                viewShown(view)))
            return 2;
    }
    if (measured("scale-up")
        && !heldOpening("Scale Up", [&store](QWidget *slot) { return new ScaleUpPage(store.api(), slot); }, scaleUpShown))
        return 2;

    // My Account: the member's own profile over the account view, as the tools page shows it.
    if (measured("account")) {
        runTask(store.load(QStringLiteral("tools:/api/account"), QStringLiteral("/api/account")));
        runTask(store.load(QStringLiteral("account-slots"), QStringLiteral("/api/accounts/summary")));
        UiWork opened;
        std::unique_ptr<Window> shown = openings(
            "My Account",
            [&store](QWidget *slot) {
                return new NativeCreatorProfile(&store, [] { return AccountSettingsFields(); }, [](const QString &) {}, slot);
            },
            accountShown, opened);
        if (!shown)
            return 2;
        within = report("My Account", "opening", opened, kAccountOpenBudgetMs, bare) && within;
    }

    AppLifecycle::instance().reset();
    return within ? 0 : 1;
}
