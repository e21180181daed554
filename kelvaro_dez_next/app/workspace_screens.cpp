/*
 * Registers with the shared workspace code the factories that build this app's widgets.
 * installWorkspaceScreens hands over the window pieces first, then gives the screens a placeholder
 * builder and replaces it screen by screen with a real one. No widget is made at that point: a
 * builder runs when a request arrives, and takes the store, title and target from that request.
 * Several builders answer null when the request has no store. Installation therefore has to come
 * before the first screen is opened.
 */
#include "kelvaro_dez_next/app/workspace_screens.h"

#include "kelvaro_dez_next/app/pending_pages.h"
#include "kelvaro_dez_next/setup/account_balance_card.h"
#include "kelvaro_dez_next/setup/account_setup_card.h"
#include "kelvaro_dez_next/setup/bot_setup_progress_card.h"
#include "kelvaro_dez_next/setup/getting_started_page.h"
#include "kelvaro_dez_next/tools/mt5_connection.h"
#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_dez_next/updates/updates_page.h"
#include "kelvaro_dez_next/updates/updates_scope.h"
#include "kelvaro_dez_next/window/window_channel_client.h"
#include "kelvaro_dez_next/window/window_frame.h"
#include "kelvaro_workspace/core/bots/selected_trading_account.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/academy/academy_page.h"
#include "kelvaro_workspace/ui/bots/bot_workspace.h"
#include "kelvaro_workspace/ui/bots/tressane_power_pill.h"
#include "kelvaro_workspace/ui/bots/tressane_workspace.h"
#include "kelvaro_workspace/ui/calendar/smart_calendar_page.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/feed/kelvaro_feed_page.h"
#include "kelvaro_workspace/ui/fund/private_fund_page.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"
#include "kelvaro_workspace/ui/pages/kelvaro_originals.h"
#include "kelvaro_workspace/ui/pages/native_page.h"
#include "kelvaro_workspace/ui/research/research_page.h"
#include "kelvaro_workspace/ui/shop/affiliates_page.h"
#include "kelvaro_workspace/ui/pages/scale_up_page.h"
#include "kelvaro_workspace/ui/shell/desktop_chrome.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QJsonObject>

namespace dez {

// Fills one DesktopWindowChrome with callbacks and moves it away in the last line, so a new piece
// has to be set before that. The widget factories return widgets without a parent; whoever calls
// them has to give them one or delete them.
void installDesktopWindowChrome()
{
    DesktopWindowChrome chrome;
    chrome.custom = [] { return DezWindow::custom(); };
    // receiver is the context object of the connection, so Qt drops the connection when receiver
    // is destroyed and changed is not called after that. The lambda keeps its own copy of changed
    // and ignores the new value, so a listener that wants the state asks custom() again.
    chrome.watchCustom = [](QObject *receiver, std::function<void()> changed) {
        QObject::connect(DezWindow::notifier(), &DezWindowNotifier::customChanged, receiver,
                         [changed](bool) { changed(); });
    };
    chrome.brand = [](std::function<void()> action, QString tooltip, bool showName) -> QWidget * {
        return new WindowBrand(std::move(action), std::move(tooltip), showName);
    };
    chrome.dragArea = []() -> QWidget * { return new WindowDragArea; };
    chrome.captionButtons = []() -> QWidget * { return new WindowCaptionButtons; };
    // Pins bar to a frame around anchor and reports whether there was one. The walk starts at the
    // parent, so anchor itself does not count even when it is a WindowFrame.
    chrome.pinOverCaption = [](QWidget *anchor, QWidget *bar) {
        // The outermost frame holds the layer above every caption.
        WindowFrame *frame = nullptr;
        // There is no break after a hit, so an outer frame overwrites an inner one. With frame A
        // around frame B around anchor, frame is first B, then A, and A gets the bar. Stopping at
        // the first hit would pick B.
        for (QWidget *up = anchor->parentWidget(); up; up = up->parentWidget()) {
            if (auto *found = qobject_cast<WindowFrame *>(up))
                frame = found;
        }
        // Without a frame the bar is left untouched, and false tells the caller that it was not
        // pinned.
        if (!frame)
            return false;
        frame->pinBar(bar);
        return true;
    };
    chrome.updater = [](const QWidget *view) { return AppUpdateScope::of(view); };
    setDesktopWindowChrome(std::move(chrome));
}

// The placeholder loop has to run before the real builders, because for one screen the later call
// wins. Moved to the end, it would put placeholders over the real screens. The tests run this
// again for each case in one process, so repeated calls must give the same result.
void installWorkspaceScreens()
{
    installDesktopWindowChrome();
    // The bound is inclusive: each value from 0 up to and including tools gets a placeholder. A
    // screen added to the enum after tools would be left out.
    for (int s = 0; s <= int(WorkspaceScreen::tools); ++s) {
        setWorkspaceScreenBuilder(WorkspaceScreen(s), [](const WorkspaceScreenRequest &request) {
            return pending::workspacePage(request.title);
        });
    }
    setWorkspaceScreenBuilder(WorkspaceScreen::gettingStarted, [](const WorkspaceScreenRequest &request) -> QWidget * {
        return new GettingStartedPage(request.store, request.open);
    });
    // The explicit QWidget * return type is needed here and in the similar builders below: one
    // return gives nullptr and the other a NativeTools *, and a lambda cannot deduce one type from
    // the two.
    setWorkspaceScreenBuilder(WorkspaceScreen::tools, [](const WorkspaceScreenRequest &request) -> QWidget * {
        if (!request.store)
            return nullptr;
        return new NativeTools(request.store, request.title, request.target.path, NativeTools::Options{});
    });
    setBotProgressCardBuilder([](const QJsonObject &progress) -> QWidget * {
        return new BotSetupProgressCard(progress.toVariantMap());
    });
    setWorkspaceScreenBuilder(WorkspaceScreen::tressaneWorkspace, [](const WorkspaceScreenRequest &request) -> QWidget * {
        return request.store ? new TressaneWorkspace(request.store) : nullptr;
    });
    // The page a paused Tressane pill opens.
    setTressanePageBuilder([](DezStore *store) -> QWidget * { return new TressaneWorkspace(store); });
    setWorkspaceScreenBuilder(WorkspaceScreen::botWorkspace, [](const WorkspaceScreenRequest &request) -> QWidget * {
        // A bot named in the target wins; the store's shown bot fills in when the target names
        // none. "/app/bots?bot=tavio-semi-auto" opens that bot whichever one the store shows. The
        // store is tested before shownBot() because a request may come without one.
        const QString bot = request.target.bot.isEmpty() && request.store ? request.store->shownBot() : request.target.bot;
        return new BotWorkspace(request.store, bot, BotWorkspace::Options{});
    });
    NativePageParts parts;
    parts.balanceCard = [](const BalanceCardInputs &in) -> QWidget * { return new AccountBalanceCard(in); };
    // in is a const reference, so its fields are copied into settings. compact is the one setting
    // fixed here and not taken from the caller.
    parts.setupCard = [](const SetupCardInputs &in) -> QWidget * {
        AccountSetupCard::Settings settings;
        settings.onOpen = in.onOpen;
        settings.compact = true;
        settings.active = in.active;
        settings.onComplete = in.onComplete;
        settings.footer = in.footer;
        return new AccountSetupCard(in.store, std::move(settings));
    };
    parts.selectedAccount = [](DezStore *store) { return selectedTradingAccount(store); };
    setNativePageParts(std::move(parts));
    setWorkspaceScreenBuilder(WorkspaceScreen::assistant, [](const WorkspaceScreenRequest &request) -> QWidget * {
        return new DezAssistantPage(request.store, false);
    });
    // Pushed as a page of its own, with its own app bar.
    setWorkspaceScreenBuilder(WorkspaceScreen::smartCalendar, [](const WorkspaceScreenRequest &request) -> QWidget * {
        if (!request.store)
            return nullptr;
        return new SmartCalendarPage(request.store, false);
    });
    setWorkspaceScreenBuilder(WorkspaceScreen::academy, [](const WorkspaceScreenRequest &request) -> QWidget * {
        if (!request.store)
            return nullptr;
        return new AcademyPage(request.store);
    });
    setWorkspaceScreenBuilder(WorkspaceScreen::orderFlowStudio, [](const WorkspaceScreenRequest &request) -> QWidget * {
        return new flow::OrderFlowStudioPage(request.store, false);
    });
    // "/app/strategy" outside the shell's own tab: the Tressane strategy's research.
    setWorkspaceScreenBuilder(WorkspaceScreen::research, [](const WorkspaceScreenRequest &request) -> QWidget * {
        if (!request.store)
            return nullptr;
        // The strategy is fixed: a bot named in the target does not change which research opens.
        return new ResearchPage(request.store, QStringLiteral("tressane"));
    });
    // A native page pushed with an app bar of its own, outside the shell.
    setWorkspaceScreenBuilder(WorkspaceScreen::nativePage, [](const WorkspaceScreenRequest &request) -> QWidget * {
        // target.page may be empty and is dereferenced below, so a target without a page has to
        // leave here.
        if (!request.store || !request.target.page)
            return nullptr;
        // The callback can run long after this builder has returned, when the reference to the
        // request is no longer valid. It therefore holds its own copy of the request; a capture by
        // reference would dangle.
        return new NativePage(request.store, *request.target.page, false, true,
                              [request](DezPage page) { openDezPage(request, page); });
    });
    setWorkspaceScreenBuilder(WorkspaceScreen::scaleUp, [](const WorkspaceScreenRequest &request) -> QWidget * {
        // The page gets the store's API client and not the store itself, so the null test has to
        // come before store->api(). The affiliates builder below follows the same rule.
        if (!request.store)
            return nullptr;
        return new ScaleUpPage(request.store->api());
    });
    setWorkspaceScreenBuilder(WorkspaceScreen::affiliates, [](const WorkspaceScreenRequest &request) -> QWidget * {
        if (!request.store)
            return nullptr;
        return new AffiliatesPage(request.store->api());
    });
    // Pushed over the workspace: the chat of the caller's workspace, when it has one, and the router's app bar.
    setWorkspaceScreenBuilder(WorkspaceScreen::privateFund, [](const WorkspaceScreenRequest &request) -> QWidget * {
        if (!request.store)
            return nullptr;
        return new PrivateFundPage(request.store, ChatScope::read(request.context));
    });
    // Takes nothing from the request, not even the store, so this page is also built when there is
    // none.
    setWorkspaceScreenBuilder(WorkspaceScreen::appUpdates, [](const WorkspaceScreenRequest &) -> QWidget * {
        return new AppUpdatesPage(false);
    });
    // The shell's own feed and terminal, pushed under the router's app bar; the feed finds the
    // caller's chat through its scope.
    setWorkspaceScreenBuilder(WorkspaceScreen::feed, [](const WorkspaceScreenRequest &request) -> QWidget * {
        if (!request.store)
            return nullptr;
        return new KelvaroFeedPage(request.store);
    });
    setWorkspaceScreenBuilder(WorkspaceScreen::terminal, [](const WorkspaceScreenRequest &request) -> QWidget * {
        if (!request.store)
            return nullptr;
        return new TerminalPage(request.store, std::nullopt, true);
    });
}

} // namespace dez
