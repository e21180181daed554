/*
 * Keeps a workspace with one page on show, either a tab or one extra page named by its path, and
 * moves between them. A move such as select, openDesktop or backPage changes m_tab, m_extraPath
 * and m_held and then calls refresh, which builds what is missing and brings the right page to the
 * front. select and openDesktop store the old position before the change and report the new path
 * after refresh; setConfig does neither, since there the creator asked for the move. Views come
 * from the builders in the configuration first and from the shell's own pages last. In the phone
 * arrangement some pages are pushed onto m_phonePages instead, which leaves m_tab and the history
 * as they were.
 */
#include "kelvaro_workspace/ui/shell/dez_shell.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/academy/academy_page.h"
#include "kelvaro_workspace/ui/bots/desktop_bot_studio.h"
#include "kelvaro_workspace/ui/calendar/journal_page.h"
#include "kelvaro_workspace/ui/calendar/smart_calendar_page.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"
#include "kelvaro_workspace/ui/pages/scale_up_page.h"
#include "kelvaro_workspace/ui/shop/affiliates_page.h"
#include "kelvaro_workspace/ui/chat/chat_header_button.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/stack_page.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"
#include "kelvaro_workspace/ui/shell/desktop_frame.h"
#include "kelvaro_workspace/ui/shell/dez_menu.h"
#include "kelvaro_workspace/ui/shell/shell_refresh.h"
#include "kelvaro_workspace/ui/pages/kelvaro_originals.h"
#include "kelvaro_workspace/ui/pages/native_page.h"
#include "kelvaro_workspace/ui/research/company_strategy_library.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QUrlQuery>
#include <QVariantAnimation>

namespace dez {

namespace {

const QString kNotAvailable = QStringLiteral("This part of Kelvaro Dez is not available yet.");

// The guarded pointer is taken by value, so the coroutine's frame holds its own copy after the
// caller has returned. If the store is already gone, the task ends without loading.
QCoro::Task<> loadBots(QPointer<DezStore> store)
{
    if (store)
        co_await store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"));
}
} // namespace

QWidget *dezShellPlainPage(const QString &title, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("shell-plain-page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    // This stretch and the matching one below the text share the spare height, which keeps the two
    // lines in the vertical middle.
    column->addStretch();
    auto *heading = new DezText(title, TextRole::headlineSmall, page);
    heading->setObjectName(QStringLiteral("shell-plain-title"));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto *line = new DezText(kNotAvailable, TextRole::bodyMedium, page);
    line->setObjectName(QStringLiteral("pending-sentence"));
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    column->addStretch();
    return page;
}

// The builder is only stored here; the first call of update runs it, so a page that is never
// updated costs no view.
HeldPage::HeldPage(Builder builder, QWidget *parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The first call builds the view with the right state already passed in, so setActive is not
// called for it. While m_view is null, because the builder gave none or the view was destroyed,
// each further call runs the builder again and raises m_builds.
void HeldPage::update(bool active)
{
    if (!m_view) {
        m_active = active;
        m_view = m_builder(active);
        ++m_builds;
        if (m_view)
            layout()->addWidget(m_view);
        return;
    }
    if (active == m_active)
        return; // kept as it is: off screen it stays frozen
    m_active = active;
    // The slot is looked up by its normalized signature, so a view without it is skipped quietly
    // rather than making invokeMethod print a warning.
    if (m_view->metaObject()->indexOfSlot("setActive(bool)") >= 0)
        QMetaObject::invokeMethod(m_view, "setActive", Q_ARG(bool, active));
}

OriginalDezShell::OriginalDezShell(DezShellConfig config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("dez-shell"));
    Q_ASSERT(m_config.store);
    // Each page of the shell opens where the member last scrolled it.
    new PageScrollBucket(this);
    const QUrl url(m_config.path);
    // The URL is parsed first so that a query does not spoil the match with a tab's path. A path
    // that belongs to no tab leaves tab 0 selected beneath the extra page.
    m_tab = dezShellTabOfPath(url.path()).value_or(0);
    // Tab 0 is held from the start, whichever tab opens. The set drops the duplicate when m_tab is
    // 0 too.
    m_held = {0, m_tab};
    if (!dezShellTabOfPath(url.path())) {
        m_extraPath = m_config.path;
        m_extraTitle = dezShellExtraTitle(url.path());
    }

    m_stack = new QStackedWidget(this);
    // The stack's order is a rule for the rest of the class: index i belongs to tab i, and the
    // slot for extra pages comes after all tabs. Code that swaps a tab's widget has to put the new
    // one at the same index.
    for (int i = 0; i < kDezShellTabs; ++i) {
        m_slots[i] = new QWidget(m_stack); // a placeholder until the tab is first selected
        m_stack->addWidget(m_slots[i]);
    }
    m_extraSlot = new QWidget(m_stack);
    auto *extraLayout = new QVBoxLayout(m_extraSlot);
    extraLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_extraSlot);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The callbacks below can be held by other objects, so they go through a guarded pointer and
    // do nothing once the shell is destroyed.
    QPointer self(this);
    WorkspaceNavigation::install(this, [self](const QString &title, const QString &path) {
        if (self)
            self->openDesktop(title, path);
    });
    WorkspacePageBack::install(this, [self] {
        if (self)
            self->backPage();
    });

    QWidget *botPanel = m_config.botPanel ? m_config.botPanel() : nullptr;
    m_frame = new DesktopShellFrame(this, m_stack, botPanel, this);
    column->addWidget(m_frame);
    // The phone arrangement: its pages pushed above a root that holds the tab layout.
    m_phonePages = new DezPageStack(this);
    m_phonePages->setObjectName(QStringLiteral("phone-pages"));
    m_phoneRoot = new QWidget;
    m_phoneRoot->setObjectName(QStringLiteral("phone-root"));
    markPhoneArrangement(m_phoneRoot, true);
    auto *rootLayout = new QVBoxLayout(m_phoneRoot);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    m_phoneHolder = new QWidget;
    m_phoneHolder->setObjectName(QStringLiteral("phone-holder"));
    auto *holderLayout = new QVBoxLayout(m_phoneHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    m_phoneEdge = new EdgeBackRegion(
        [self] {
            if (self)
                self->backPage();
        },
        m_phoneHolder, false, m_phoneRoot);
    rootLayout->addWidget(m_phoneEdge);
    m_phonePages->setRoot(m_phoneRoot);
    m_phonePages->hide();
    column->addWidget(m_phonePages);

    // 180 ms would cover the whole range; a tab change fades in from 0.6, so the rest of it.
    m_fade = new QVariantAnimation(this);
    // The fade covers 0.4 of the opacity range, and 0.4 of 180 ms is 72 ms.
    m_fade->setDuration(72);
    m_fade->setStartValue(0.6);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_fading)
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_fading->graphicsEffect()))
                effect->setOpacity(value.toDouble());
    });
    connect(m_fade, &QVariantAnimation::finished, this, &OriginalDezShell::fadeDone);

    // Noted before the store's signal is connected, so that the first notice is compared with the
    // account the pages were built for.
    m_stackAccount = m_config.store->accountId();
    connect(m_config.store, &DezStore::changed, this, &OriginalDezShell::storeChanged);
    // The refresher gets a function, not a snapshot: tab and extra path are read each time it
    // asks, so it sees the page on show at that moment.
    m_refresh = new ShellRefresh(
        m_config.store,
        [self]() -> ShellOnShow {
            if (!self)
                return {};
            return ShellOnShow{dezShellTabPage(self->m_tab), self->m_extraPath.has_value(),
                               self->m_extraPath.value_or(QString()), nativeDesktop()};
        },
        this);
    m_refresh->start();
    // Runs from the event loop, after the constructor has returned. With the shell as context
    // object, the call is dropped if the shell is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Without an age limit: read only when the view is empty or stale. Failures stay in the view.
        startDetached(loadBots(QPointer(m_config.store)));
    });
    // Comes last because it uses the stack, the frame, the phone pages and the fade made above.
    refresh();
}

// This body runs while the members and child objects still exist; the QObject base deletes the
// children later, so both calls here can still use them.
OriginalDezShell::~OriginalDezShell()
{
    popPhonePages(); // their waiters hear the end before the pages go
    m_refresh->dispose();
}

QAbstractButton *OriginalDezShell::notificationButton() const
{
    return m_frame->header()->notifications();
}

ChatHeaderButton *OriginalDezShell::chatButton() const
{
    return m_frame->header()->findChild<ChatHeaderButton *>(QStringLiteral("desktop-chat"));
}

QString OriginalDezShell::pathOnShow() const
{
    return m_extraPath.value_or(dezShellTabPath(m_tab));
}

// Gives null both for an index outside the tabs, such as -1, and for a tab that has not been held
// yet.
HeldPage *OriginalDezShell::heldPage(int tab) const
{
    return tab >= 0 && tab < kDezShellTabs ? m_pages[tab].data() : nullptr;
}

bool OriginalDezShell::fundOffered() const
{
    return m_config.store->signedIn() && !m_config.store->preview();
}

// The new callbacks take effect even when the path stays the same. A raised pathRequest repeats a
// request for an unchanged path: with "/app/overview" configured and the member gone elsewhere,
// the same path with a new number brings the shell back. A move made here is neither remembered
// nor reported.
void OriginalDezShell::setConfig(DezShellConfig config)
{
    const QString oldPath = m_config.path;
    const int oldRequest = m_config.pathRequest;
    config.store = m_config.store; // the shell lives and dies with one store
    m_config = std::move(config);
    if (m_config.path == oldPath && m_config.pathRequest == oldRequest)
        return;
    if (m_config.path == pathOnShow())
        return;
    if (const auto tab = dezShellTabOfPath(m_config.path)) {
        m_tab = *tab;
        m_held.insert(*tab);
        m_extraPath.reset();
    } else {
        m_extraPath = m_config.path;
        m_extraTitle = dezShellExtraTitle(QUrl(m_config.path).path());
    }
    refresh();
}

// Has to run before m_tab or the extra path changes, since it stores the position being left. The
// 31st entry pushes out the oldest one, so Back loses the far end of the trail and not the recent
// steps.
void OriginalDezShell::remember()
{
    m_history.append(Position{m_tab, m_extraPath, m_extraTitle});
    while (m_history.size() > kHistoryLimit)
        m_history.removeFirst();
}

void OriginalDezShell::report(const QString &path)
{
    if (m_config.onPathChanged)
        m_config.onPathChanged(path);
}

void OriginalDezShell::select(int tab)
{
    // Choosing the tab already on show does nothing and leaves no history entry. With an extra
    // page open the same tab passes: at tab 2 under an extra page, select(2) closes that page and
    // shows tab 2.
    if (tab < 0 || tab >= kDezShellTabs || (tab == m_tab && !m_extraPath))
        return;
    remember();
    m_tab = tab;
    m_extraPath.reset();
    // refresh makes pages for held tabs, so the tab has to be in the set before the call;
    // m_pages[tab] then exists for the fade below.
    m_held.insert(tab);
    m_frame->closeDrawer();
    refresh();
    report(dezShellTabPath(tab));
    // A change without a fade still calls fadeDone, because an earlier fade may be running and its
    // page must get its full opacity and own effects back.
    if (m_phoneOn && !platformAccessibility().reducedMotion)
        fadeIn(m_pages[tab]);
    else
        fadeDone();
}

// Any running fade is finished first, so the page it worked on is restored before m_fading and
// m_restedEffects are filled for the new one.
void OriginalDezShell::fadeIn(QWidget *page)
{
    m_fade->stop();
    fadeDone();
    if (!page)
        return;
    // Qt draws no effect inside another: the page's own effects rest while it fades.
    for (QWidget *w : page->findChildren<QWidget *>()) {
        QGraphicsEffect *effect = w->graphicsEffect();
        // Effects that are already disabled are not listed, so fadeDone does not switch on
        // something the page itself had turned off.
        if (effect && effect->isEnabled()) {
            effect->setEnabled(false);
            m_restedEffects.append(effect);
        }
    }
    auto *effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0.6);
    // The page takes ownership of the effect, which is why fadeDone needs no delete of its own.
    page->setGraphicsEffect(effect);
    m_fading = page;
    m_fade->start();
}

// Fully in: the page draws as itself again, with its own effects.
void OriginalDezShell::fadeDone()
{
    // Reached from the animation's finished signal, where the stop changes nothing, and from
    // callers that cut a fade short. Stopping early does not emit finished, so the clean-up has to
    // be done here.
    m_fade->stop();
    // Setting a null effect deletes the opacity effect. This precedes the loop below, so the
    // page's own effects are not switched on inside another effect.
    if (m_fading)
        m_fading->setGraphicsEffect(nullptr);
    m_fading.clear();
    // The list is emptied before the loop starts, and the guarded pointers skip effects that were
    // deleted with their widgets during the fade.
    for (const QPointer<QGraphicsEffect> &effect : std::exchange(m_restedEffects, {}))
        if (effect)
            effect->setEnabled(true);
}

// The first match wins: routes the creator opens outside the shell, then the feed on a phone, then
// tabs, then an extra page. Without an onOpenRoute callback the setup and automation paths fall
// through to the later steps.
void OriginalDezShell::openDesktop(const QString &title, const QString &path)
{
    const QUrl url(path);
    const QString part = url.path();
    if (m_config.onOpenRoute && (part == QStringLiteral("/app/setup") || part == QStringLiteral("/app/automation"))) {
        m_config.onOpenRoute(path);
        return;
    }
    if (m_phoneOn && part == u"/app/feed") {
        openFeed();
        return;
    }
    if (const auto tab = dezShellTabOfPath(part)) {
        // The path of tab 4 followed by "?bot=abc" selects bot "abc" in the store before the tab
        // is shown. On other tabs the query is ignored.
        const QString bot = QUrlQuery(url).queryItemValue(QStringLiteral("bot"));
        if (*tab == 4 && !bot.isEmpty())
            m_config.store->selectBot(bot);
        select(*tab);
        return;
    }
    const QString text = url.toString();
    // Opening the same path under the same title again adds no history entry, so Back does not
    // have to step through copies of one page. A new title for the same path counts as a move.
    if (m_extraPath == text && title == m_extraTitle)
        return;
    remember();
    m_extraPath = text;
    m_extraTitle = title;
    m_frame->closeDrawer();
    refresh();
    report(text);
}

// A page that has a tab always goes to that tab. Of the others, just the journal, the calendar and
// the accounts are handled, in both arrangements; for anything else the call does nothing.
void OriginalDezShell::navigate(DezPage page)
{
    if (const auto tab = dezShellTabOfPage(page)) {
        // Pages pushed in the phone arrangement lie above the tab layout and would cover the newly
        // selected tab, so they go first. This happens even if select then finds the tab already
        // on show.
        popPhonePages();
        select(*tab);
        return;
    }
    if (m_phoneOn) {
        QPointer self(this);
        auto onOpen = [self](DezPage to) {
            if (self)
                self->navigate(to);
        };
        if (page == DezPage::journal)
            pushPhonePage(QStringLiteral("Journal"), new JournalPage(m_config.store), QString(), -1, false);
        else if (page == DezPage::calendar)
            pushPhonePage(QStringLiteral("P&L Calendar"), new NativePage(m_config.store, page, false, true, onOpen), QString(), -1, false);
        else if (page == DezPage::accounts)
            pushPhonePage(QStringLiteral("Trading Accounts"), new NativePage(m_config.store, page, false, true, onOpen), QString(), -1, false);
        return;
    }
    // The desktop frame opens these as extra pages.
    switch (page) {
    case DezPage::accounts:
        openDesktop(QStringLiteral("Trading Accounts"), QStringLiteral("/app/accounts"));
        break;
    case DezPage::journal:
        openDesktop(QStringLiteral("Journal"), QStringLiteral("/app/journal"));
        break;
    case DezPage::calendar:
        openDesktop(QStringLiteral("P&L Calendar"), QStringLiteral("/app/calendar"));
        break;
    default:
        break;
    }
}

void OriginalDezShell::backPage()
{
    // With an empty history Back leads to the default position, which is tab 0 without an extra
    // page. The position being left is not stored, so there is no way forward again.
    const Position to = m_history.isEmpty() ? Position{} : m_history.takeLast();
    m_tab = to.tab;
    m_extraPath = to.extraPath;
    m_extraTitle = to.extraTitle;
    m_held.insert(m_tab);
    refresh();
    report(pathOnShow());
}

void OriginalDezShell::openFeed()
{
    if (!fundOffered())
        return;
    // This method and openDesktop call each other without looping. On a phone openDesktop sends
    // the feed path here and the page is pushed; otherwise this method calls openDesktop, whose
    // feed branch is skipped, and the feed becomes an extra page.
    if (!m_phoneOn) {
        openDesktop(QStringLiteral("Kelvaro Feed"), QStringLiteral("/app/feed"));
        return;
    }
    const QString path = QStringLiteral("/app/feed");
    pushPhonePage(QString(), extraPageFor(m_phonePages, QStringLiteral("Kelvaro Feed"), path), QStringLiteral("feed-navigation-region"), 3, true);
}

void OriginalDezShell::openFund()
{
    if (!fundOffered())
        return;
    if (!m_phoneOn) {
        openDesktop(QStringLiteral("Private fund"), QStringLiteral("/app/fund"));
        return;
    }
    pushPhonePage(QString(), extraPageFor(m_phonePages, QStringLiteral("Private fund"), QStringLiteral("/app/fund")),
                  QStringLiteral("fund-navigation-region"), -1, false);
}

void OriginalDezShell::openAcademy()
{
    if (!fundOffered())
        return;
    if (!m_phoneOn) {
        openDesktop(QStringLiteral("Academy"), QStringLiteral("/app/academy"));
        return;
    }
    pushPhonePage(QStringLiteral("Academy"), extraPageFor(m_phonePages, QStringLiteral("Academy"), QStringLiteral("/app/academy")),
                  QStringLiteral("academy-navigation-region"), -1, false);
}

void OriginalDezShell::openBots()
{
    m_config.store->openBots();
    navigate(DezPage::bots);
}

void OriginalDezShell::openMenu()
{
    // The menu's actions may run long after this method has returned, so each one checks that the
    // shell still exists.
    QPointer self(this);
    DezMenuInputs inputs;
    inputs.store = m_config.store;
    inputs.activity = m_config.activity;
    inputs.chat = ChatScope::read(this);
    inputs.openChats = [self] {
        if (self)
            openChatList(self);
    };
    inputs.openFeed = [self] {
        if (self)
            self->openFeed();
    };
    inputs.openFund = [self] {
        if (self)
            self->openFund();
    };
    inputs.openAcademy = [self] {
        if (self)
            self->openAcademy();
    };
    inputs.navigate = [self](DezPage page) {
        if (self)
            self->navigate(page);
    };
    inputs.openUpdates = [self] {
        if (self)
            startDetached(openWorkspace(self, self->m_config.store, QStringLiteral("App updates"), QStringLiteral("/app/updates")));
    };
    m_frame->runThenRefocus(showDezMenu(this, std::move(inputs)));
}

// Asks the configured builders in the same order as extraPageFor, but the shell's own studio gets
// a callback to close the pane, which the studio built by extraPageFor does not.
QWidget *OriginalDezShell::studioContent(QWidget *context)
{
    const QString path = QStringLiteral("/app/order-flow");
    if (m_config.pageBuilder) {
        if (QWidget *view = m_config.pageBuilder(context, path))
            return view;
    }
    if (m_config.extraPages) {
        if (QWidget *view = m_config.extraPages(context, QStringLiteral("Order Flow Studio"), path))
            return view;
    }
    if (!m_config.store)
        return dezShellPlainPage(QStringLiteral("Order Flow Studio"));
    // The pane closes from the studio's own bar.
    QPointer<DesktopShellFrame> frame(m_frame);
    return new flow::OrderFlowStudioPage(m_config.store, true, [frame] {
        if (frame)
            frame->toggleStudio();
    });
}

void OriginalDezShell::storeChanged()
{
    // Every notice of the store lays the frame out again, so it follows the stored layout at once.
    if (m_config.store->accountId() == m_stackAccount) {
        if (!m_phoneOn)
            m_frame->relayout();
        else if (fundOffered() != m_phoneFeedInBar)
            refresh(); // the dock's places and the trade strip follow the member's state; the rest follows the store itself
        return;
    }
    // Another account: every held page starts afresh, and so does the extra page.
    m_stackAccount = m_config.store->accountId();
    // The new account is noted before anything is dropped, so further notices for it take the
    // short way above. m_held, the current position and the history stay, and the refresh at the
    // end therefore rebuilds the visited tabs at once, not on their next selection.
    for (int i = 0; i < kDezShellTabs; ++i)
        dropHeld(i);
    // The view has to be cleared here: its path and title are unchanged, so rebuildExtra would
    // otherwise keep the view of the previous account.
    if (m_extraView) {
        m_extraView->deleteLater();
        m_extraView = nullptr;
    }
    refresh();
}

void OriginalDezShell::dropHeld(int tab)
{
    if (!m_pages[tab])
        return;
    auto *placeholder = new QWidget(m_stack);
    // The placeholder goes in before the page comes out, which keeps the indexes right. For tab 2
    // it takes index 2 and moves the page to 3; removing the page brings tab 3 back to index 3.
    m_stack->insertWidget(tab, placeholder);
    m_stack->removeWidget(m_pages[tab]);
    // removeWidget does not delete the page. Deletion waits for the event loop, so code of the
    // page that is still running can finish.
    m_pages[tab]->deleteLater();
    m_pages[tab] = nullptr;
    m_slots[tab] = placeholder;
}

void OriginalDezShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateWideTouch();
    // A refresh goes through all held pages, so a resize asks for one just when the arrangement
    // has to switch, not at each step of dragging the window edge.
    if (phoneLayout() != m_phoneOn)
        refresh();
}

// The arrangement depends on whether the window is shown, so it can change here without a resize.
void OriginalDezShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (phoneLayout() != m_phoneOn)
        refresh();
}

void OriginalDezShell::updateWideTouch()
{
    setWideTouchLayout(!isDesktopPlatform(runningPlatform()) && wideTouchLayoutFor(QSizeF(size())));
}

// The first builder that gives a view wins: pageBuilder, then tabPages, then the shell's own
// pages. A null result passes the request on, and the plain page at the end means that this method
// always returns a widget.
QWidget *OriginalDezShell::tabView(QWidget *context, int tab, bool active)
{
    if (m_config.pageBuilder) {
        if (QWidget *view = m_config.pageBuilder(context, dezShellTabPath(tab)))
            return view;
    }
    if (m_config.tabPages) {
        if (QWidget *view = m_config.tabPages(context, tab, active))
            return view;
    }
    const DezPage page = dezShellTabPage(tab);
    if (m_config.store) {
        if (page == DezPage::more && !m_phoneOn)
            return featureDirectory(context);
        if (page == DezPage::more) {
            QPointer self(this);
            auto *more = new NativePage(m_config.store, page, true, active, [self](DezPage to) {
                if (self)
                    self->navigate(to);
            }, context);
            more->setSignOut(m_config.signOut);
            return more;
        }
        // Made in its held page: moved in once made, the whole page would be styled again.
        if (page == DezPage::dashboard || page == DezPage::positions || page == DezPage::history || page == DezPage::analytics) {
            QPointer self(this);
            return new NativePage(m_config.store, page, true, active, [self](DezPage to) {
                if (self)
                    self->navigate(to);
            }, context);
        }
        if (page == DezPage::terminal)
            return new TerminalPage(m_config.store, std::nullopt, active, context);
        if (page == DezPage::bots)
            return new DesktopBotStudio(m_config.store, active, context);
        if (page == DezPage::strategy)
            return new CompanyStrategyLibrary(m_config.store);
    }
    return dezShellPlainPage(dezShellTabTitle(tab));
}

// The "more" page on the desktop: the features by task. A native page goes to its tab or page,
// any other feature opens as a workspace path.
QWidget *OriginalDezShell::featureDirectory(QWidget *context)
{
    QPointer self(this);
    DezStore *store = m_config.store;
    // The last tab, index 7 of eight, is left out of the tab branch, so its path goes on to
    // openWorkspace. The calendar and the journal have no such branch of their own and are sent
    // through navigate, which knows them as pages.
    auto open = [self, context, store](const QString &title, const QString &path) {
        if (!self)
            return;
        if (const std::optional<int> tab = dezShellTabOfPath(path); tab && *tab != kDezShellTabs - 1) {
            self->navigate(dezShellTabPage(*tab));
            return;
        }
        if (path == QStringLiteral("/app/calendar") || path == QStringLiteral("/app/journal")) {
            self->navigate(path == QStringLiteral("/app/calendar") ? DezPage::calendar : DezPage::journal);
            return;
        }
        startDetached(openWorkspace(context, store, title, path));
    };
    // The directory is taller than most windows: it scrolls rather than squeezing its card grids.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(kDesktopPageMargins);
    column->addWidget(new DesktopFeatureDirectory(std::move(open), m_config.signOut, store->preview()));
    return transparentScrollArea(page);
}

QWidget *OriginalDezShell::extraPage(QWidget *context)
{
    return extraPageFor(context, m_extraTitle, m_extraPath.value_or(QString()));
}

// Serves both the extra slot and the pages pushed on a phone, so it takes title and path as
// arguments instead of reading the members. The builders get the whole path, while the comparisons
// below use the part before the query: "/app/journal?x=1" still opens the journal.
QWidget *OriginalDezShell::extraPageFor(QWidget *context, const QString &title, const QString &path)
{
    if (m_config.pageBuilder) {
        if (QWidget *view = m_config.pageBuilder(context, path))
            return view;
    }
    if (m_config.extraPages) {
        if (QWidget *view = m_config.extraPages(context, title, path))
            return view;
    }
    if (QUrl(path).path() == u"/app/calendar" && m_config.store) {
        QPointer self(this);
        return new NativePage(m_config.store, DezPage::calendar, true, true, [self](DezPage to) {
            if (self)
                self->navigate(to);
        });
    }
    if (QUrl(path).path() == u"/app/order-flow" && m_config.store)
        return new flow::OrderFlowStudioPage(m_config.store, true);
    if (QUrl(path).path() == u"/app/smart-calendar" && m_config.store)
        return new SmartCalendarPage(m_config.store, true);
    if (QUrl(path).path() == u"/app/scale-up" && m_config.store)
        return new ScaleUpPage(m_config.store->api());
    if (QUrl(path).path() == u"/app/affiliates" && m_config.store)
        return new AffiliatesPage(m_config.store->api());
    if (QUrl(path).path() == u"/app/journal" && m_config.store)
        return new JournalPage(m_config.store);
    if (QUrl(path).path() == u"/app/academy" && m_config.store)
        return new AcademyPage(m_config.store);
    if (QUrl(path).path() == u"/app/assistant" && m_config.store)
        return new DezAssistantPage(m_config.store, true);
    return dezShellPlainPage(title);
}

void OriginalDezShell::rebuildExtra()
{
    // Path and title together identify the view, so the same path under a new title is built
    // again. The key is stored on the view itself and disappears with it.
    const QString key = m_extraPath.value_or(QString()) + u'\n' + m_extraTitle;
    if (m_extraPath && m_extraView && m_extraView->property("shellKey").toString() == key)
        return;
    if (m_extraView) {
        // The old view is hidden at once but deleted later, and the pointer is cleared now so that
        // the next view can take its place in the slot.
        m_extraView->hide();
        deleteAfterNextFrame(m_extraView);
        m_extraView = nullptr;
    }
    if (!m_extraPath)
        return; // an extra page never survives being left
    m_extraView = extraPage(m_extraSlot);
    if (!m_extraView)
        return;
    m_extraView->setProperty("shellKey", key);
    m_extraSlot->layout()->addWidget(m_extraView);
    // From one page of the slot to another the slot stays shown: the new page comes at once.
    kitShowPlaced(m_extraView);
}

void OriginalDezShell::refresh()
{
    // These two calls come before the rest because tabView and the last step here both read
    // m_phoneOn.
    updateWideTouch();
    followArrangement();
    for (int tab : std::as_const(m_held)) {
        if (m_pages[tab])
            continue;
        // The lambda reads m_pages[tab] when it is called, not now. That works because the entry
        // is set below, before the loop that calls update and so runs the builder.
        auto *page = new HeldPage([this, tab](bool active) { return tabView(m_pages[tab], tab, active); }, m_stack);
        page->setObjectName(QStringLiteral("shell-page-%1").arg(tab));
        // Same swap as in dropHeld, the other way round: the page enters at the tab's index before
        // the placeholder leaves. Afterwards m_slots and m_pages name the same widget.
        m_stack->insertWidget(tab, page);
        m_stack->removeWidget(m_slots[tab]);
        m_slots[tab]->deleteLater();
        m_slots[tab] = page;
        m_pages[tab] = page;
    }
    // At most one page is active, and none while an extra page is open. Pages are told in index
    // order, so on a move from tab 5 to tab 2 the new tab becomes active before the old one is
    // told to rest.
    for (int tab = 0; tab < kDezShellTabs; ++tab) {
        if (m_pages[tab])
            m_pages[tab]->update(tab == m_tab && !m_extraPath);
    }
    rebuildExtra();
    // Switched after the pages and the extra view are built, so the widget brought to the front
    // already has its content.
    m_stack->setCurrentWidget(m_extraPath ? m_extraSlot : m_slots[m_tab]);
    if (m_phoneOn)
        rebuildPhone();
    else if (m_frame)
        m_frame->relayout();
}

} // namespace dez

#include "moc_dez_shell.cpp"
