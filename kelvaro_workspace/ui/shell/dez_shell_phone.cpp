// The Dez shell's phone arrangement: header, strips, the page stack and the dock, the extra page
// with its title bar, and the pages pushed above the shell.
#include "kelvaro_workspace/ui/shell/dez_shell.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_sign_in.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shell/account_context_bar.h"
#include "kelvaro_workspace/ui/shell/desktop_frame.h"
#include "kelvaro_workspace/ui/shell/phone_trade_tabs.h"
#include "kelvaro_workspace/ui/shell/tavio_mobile_header.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace dez {

namespace {

// Lowest shell height, in Qt's logical pixels, at which the terminal tab still gets the sample
// banner; the other tabs show it at any height. A 390x844 shell keeps it on the terminal, a
// 390x480 one drops it.
constexpr int kBannerMinHeight = 500;

// The tab layout's ground: opaque behind the terminal, else the backdrop shows through.
class PhoneGround : public QWidget {
public:
    // Opacity is fixed for the life of the widget, which is enough because rebuildPhone() makes a
    // new ground for every body. The theme, in contrast, is read at each paint.
    PhoneGround(bool opaque, QWidget *parent)
        : QWidget(parent)
        , m_opaque(opaque)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_opaque)
            return;
        const bool dark = dezThemeOf(this).dark;
        QPainter(this).fillRect(rect(), dark ? QColor::fromRgba(0xFF0C1017) : QColor(Qt::white));
    }

private:
    bool m_opaque;
};

// The click is connected with the bar as context object, so onBack can't fire once the bar is
// destroyed. The callback may still outlive the shell or page it acts on, so callers pass lambdas
// that test a QPointer first.
QWidget *phoneTitleBar(const QString &title, std::function<void()> onBack, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("phone-title-bar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 12, 6);
    row->setSpacing(6);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("phone-title-back"));
    back->setFixedSize(44, 44);
    back->setIconSize(QSize(22, 22));
    back->setIcon(glyphIcon(0xE06E, 22, dezThemeOf(parent).textColour()));
    back->setToolTip(QStringLiteral("Back"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setAutoRaise(true);
    QObject::connect(back, &QToolButton::clicked, bar, std::move(onBack));
    row->addWidget(back);
    auto *text = new DezText(title, TextRole::titleMedium, bar);
    text->setObjectName(QStringLiteral("phone-title"));
    // The title takes all the width left beside the 44-pixel button, and a longer one is cut with
    // an ellipsis.
    text->setFit(DezText::Fit::elide);
    row->addWidget(text, 1);
    return bar;
}

// The task comes in by value so that the coroutine frame owns it. The caller passes a temporary,
// and a reference to it would dangle as soon as the first suspension returned control.
QCoro::Task<> awaitPhonePage(QCoro::Task<QVariant> page)
{
    co_await std::move(page); // the page's result means nothing to the shell
}

} // namespace

// An item's position in the list is its place number, which dezDockPlace() lights and
// openBarPlace() opens, so the three must change together. Places 3 and 4 vary: Feed or History,
// then Chat or Stats. A null chat counts as chat switched off.
QList<DezDockItem> dezDockItems(bool feedInBar, const ChatController *chat)
{
    QList<DezDockItem> items{
        {QStringLiteral("Home"), 0xE1C1, QColor::fromRgba(0xFF2864ED), 0},
        {QStringLiteral("Trade"), 0xE460, QColor::fromRgba(0xFF087D74), 0},
        {QStringLiteral("Terminal"), 0xE4A8, QColor::fromRgba(0xFF2864ED), 0},
    };
    if (feedInBar)
        items.append({QStringLiteral("Feed"), 0xE116, QColor::fromRgba(0xFFC4610C), 0});
    else
        items.append({QStringLiteral("History"), 0xE1F5, QColor::fromRgba(0xFF8157C8), 0});
    if (chat && chat->enabled())
        items.append({QStringLiteral("Chat"), 0xE565, QColor::fromRgba(0xFFC03A78), int(std::min<qint64>(chat->unread(), 1 << 20))});
    else
        items.append({QStringLiteral("Stats"), 0xE60C, QColor::fromRgba(0xFF8157C8), 0});
    return items;
}

// Maps a tab to the dock place to light. A tab whose own place was taken by Feed or Chat falls
// back to Trade, where the trade strip reaches it: tab 2 gives 1 with the feed in the bar and 3
// without. Tabs 6 and 7 have no place of their own and light Home, as does an unknown tab.
int dezDockPlace(int tab, bool feedInBar, bool chatEnabled)
{
    switch (tab) {
    case 1:
    case 4:
        return 1;
    case 2:
        return feedInBar ? 1 : 3;
    case 3:
        return chatEnabled ? 1 : 4;
    case 5:
        return 2;
    default:
        return 0;
    }
}

// Tabs 1, 3 and 5 fall to the empty default; rebuildPhone() gives them no header.
QString dezPhoneHeaderTitle(int tab)
{
    switch (tab) {
    case 0:
        return QStringLiteral("Kelvaro Dez");
    case 2:
        return QStringLiteral("Trade History");
    case 4:
        return QStringLiteral("Trade Manager");
    case 6:
        return QStringLiteral("Research");
    case 7:
        return QStringLiteral("Your workspace");
    default:
        return QString();
    }
}

// No size is measured here: on a touch platform a resize changes the answer only through the
// wideTouchLayout() flag.
bool OriginalDezShell::phoneLayout() const
{
    // A desktop window keeps the desktop frame at any size.
    return !isDesktopPlatform(runningPlatform()) && !wideTouchLayout();
}

ChatController *OriginalDezShell::chat() const
{
    return ChatScope::read(this);
}

bool OriginalDezShell::chatEnabled() const
{
    const ChatController *c = chat();
    return c && c->enabled();
}

// True on a tab other than the first even with an empty history, because back then still leads to
// tab 0. The back key and the edge swipe both depend on this.
bool OriginalDezShell::canGoBack() const
{
    return !m_history.isEmpty() || m_tab != 0;
}

void OriginalDezShell::keyPressEvent(QKeyEvent *event)
{
    // The system back steps back through the shell while there is somewhere to go, on tabs only.
    if (m_phoneOn && event->key() == Qt::Key_Back && !m_extraPath && canGoBack() && m_phonePages->depth() <= 1) {
        backPage();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Takes a place number, not a tab: place 2 is tab 5. What places 3 and 4 open is decided at the
// tap, from the same two conditions that choose their items in dezDockItems(). Other numbers do
// nothing.
void OriginalDezShell::openBarPlace(int place)
{
    switch (place) {
    case 0:
        select(0);
        break;
    case 1:
        select(1);
        break;
    case 2:
        select(5);
        break;
    case 3:
        if (fundOffered())
            openFeed();
        else
            select(2);
        break;
    case 4:
        if (chatEnabled())
            openChatList(this);
        else
            select(3);
        break;
    default:
        break;
    }
}

bool OriginalDezShell::eventFilter(QObject *watched, QEvent *event)
{
    // The chat layer is a child of the body but not in its layout, so nothing else resizes it
    // here. Comparing with m_phoneBody leaves out a replaced body that is still waiting for
    // deletion, and the event is passed on so the body handles its own resize.
    if (watched == m_phoneBody.data() && event->type() == QEvent::Resize && m_phoneOn)
        m_frame->chatLayer()->setGeometry(m_phoneBody->rect());
    return QWidget::eventFilter(watched, event);
}

// Moves the page stack and the chat layer between the two arrangements. Both exist once and are
// reparented, so they must leave the phone body before it is deleted, or they would be destroyed
// with it. Calls that don't change the arrangement return early.
void OriginalDezShell::followArrangement()
{
    const bool phone = phoneLayout();
    if (phone == m_phoneOn)
        return;
    m_phoneOn = phone;
    // The "more" tab is the feature directory on the desktop and a list of rows on the phone, and
    // the dashboard's tiles carry their glance charts on the phone only.
    dropHeld(kDezShellTabs - 1);
    dropHeld(0);
    ChatDesktopLayer *chatLayer = m_frame->chatLayer();
    if (phone) {
        m_frame->hide();
        m_phonePages->show();
        // Pages built from here on already lie in the phone's arrangement.
        m_phoneHolder->layout()->addWidget(m_stack);
        return; // refresh() builds the phone body
    }
    popPhonePages();
    m_stack->setParent(m_frame);
    m_stack->lower();
    // QWidget::setParent() hides the widget it moves, so the stack, and the chat layer below, need
    // an explicit show(). The stack is lowered and the chat layer becomes the frame's newest
    // child, which leaves chat drawn above the pages.
    m_stack->show();
    chatLayer->setParent(m_frame);
    chatLayer->show();
    if (m_phoneBody) {
        m_phoneBody->hide();
        m_phoneBody->deleteLater();
        m_phoneBody = nullptr;
    }
    m_phonePages->hide();
    m_frame->show();
}

void OriginalDezShell::popPhonePages()
{
    while (m_phonePages && m_phonePages->pop()) {
    }
}

// Builds a whole new body for the current tab or extra page, moves the stack and the chat layer
// into it and then lets the old body go. The flag turns away a nested call made while the body is
// half built.
void OriginalDezShell::rebuildPhone()
{
    if (m_rebuildingPhone)
        return;
    m_rebuildingPhone = true;
    QPointer self(this);
    auto *body = new PhoneGround(!m_extraPath && m_tab == 5, m_phoneHolder);
    // Only a tab with somewhere to go back to takes the swipe; an extra page keeps its own way back.
    m_phoneEdge->setBackEnabled(!m_extraPath && canGoBack());
    body->setObjectName(QStringLiteral("phone-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto back = [self] {
        if (self)
            self->backPage();
    };
    const bool feedInBar = fundOffered();
    m_phoneFeedInBar = feedInBar;
    const bool chatOn = chatEnabled();
    // The old dock goes with the old body. An extra page has none, so the pointer stays null
    // there; on tabs phoneDockRegion() sets it again.
    m_dock = nullptr;
    if (m_extraPath) {
        // Only the path is compared, so a query makes no difference: "/app/fund?x=1" still counts
        // as "/app/fund".
        const QString part = QUrl(*m_extraPath).path();
        // These two bring their own way back, through the shell's WorkspacePageBack.
        if (part != u"/app/account" && part != u"/app/fund")
            column->addWidget(phoneTitleBar(m_extraTitle, back, body));
        column->addWidget(m_stack, 1);
    } else {
        if (m_tab != 1 && m_tab != 3 && m_tab != 5) {
            TavioMobileHeaderInputs header;
            header.store = m_config.store;
            header.title = dezPhoneHeaderTitle(m_tab);
            if (m_tab != 0)
                header.onBack = back;
            header.onMenu = [self] {
                if (self)
                    self->openMenu();
            };
            header.onBots = [self] {
                if (self)
                    self->openBots();
            };
            header.showBotControl = m_tab == 0 || m_tab == 4;
            if (header.showBotControl && m_config.botPanel)
                header.botControl = m_config.botPanel();
            header.activity = m_config.activity;
            column->addWidget(new TavioMobileHeader(std::move(header), body));
        }
        // The height is read while the body is built, so on the terminal the banner follows the
        // height of the latest rebuild.
        if (m_config.store->preview() && (m_tab != 5 || height() >= kBannerMinHeight)) {
            auto *banner = new QWidget(body);
            banner->setObjectName(QStringLiteral("preview-banner"));
            banner->setAttribute(Qt::WA_StyledBackground);
            banner->setStyleSheet(QStringLiteral("#preview-banner { background: #8157C8; }"));
            auto *row = new QHBoxLayout(banner);
            row->setContentsMargins(14, 3, 8, 3);
            auto *text = new DezText(QStringLiteral("Preview · Sample data"), TextRole::labelSmall, banner);
            text->setColour(Qt::white);
            row->addWidget(text, 1);
            auto *signIn = new QPushButton(QStringLiteral("Sign in"), banner);
            signIn->setObjectName(QStringLiteral("preview-sign-in"));
            signIn->setFlat(true);
            signIn->setStyleSheet(QStringLiteral("color: white; font-size: 11px; padding: 2px 8px;"));
            connect(signIn, &QPushButton::clicked, this, [self] {
                if (!self)
                    return;
                // Without a sign-in of the shell's own, the workspace's sign-in page opens over it.
                if (self->m_config.onSignIn)
                    self->m_config.onSignIn();
                else
                    openWorkspaceSignIn(self, self->m_config.store);
            });
            row->addWidget(signIn);
            column->addWidget(banner);
        }
        if (m_tab == 0 || m_tab == 4) {
            auto *bar = new AccountContextBar(m_config.store, m_tab == 0, [self] {
                if (self)
                    self->openBots();
            }, body);
            auto *holder = new QWidget(body);
            auto *h = new QVBoxLayout(holder);
            h->setContentsMargins(14, 6, 14, 6);
            h->addWidget(bar);
            column->addWidget(holder);
        }
        // Reads the last selected segment and clears it in one step, so a body without the strip
        // leaves -1 and no old position. Going from tab 1 to tab 3 hands over 0 as the start and
        // selects 2.
        const int tradeTabFrom = std::exchange(m_tradeTabShown, -1);
        // The strip is needed only when Feed or Chat has pushed History or Stats out of the dock.
        // With neither, the dock reaches all three trade tabs itself.
        if (m_tab >= 1 && m_tab <= 3 && (feedInBar || chatOn)) {
            // The fill moves over from the tab the last body showed selected.
            m_tradeTabShown = m_tab - 1;
            auto *tabs = new PhoneTradeTabs(m_tab - 1, [self](int i) {
                if (self)
                    self->select(i + 1);
            }, body, tradeTabFrom);
            auto *holder = new QWidget(body);
            auto *h = new QVBoxLayout(holder);
            h->setContentsMargins(14, 6, 14, 6);
            h->addWidget(tabs);
            column->addWidget(holder);
        }
        column->addWidget(m_stack, 1);
        column->addWidget(phoneDockRegion(QStringLiteral("phone-navigation-region"), dezDockPlace(m_tab, feedInBar, chatOn), false, nullptr));
    }
    m_stack->show();
    // By now the stack sits in the new body, because adding it to the column reparented it.
    // Deletion is deferred, since a rebuild can start from a click on a button inside the old
    // body, and the chat layer still has to be moved out below.
    if (m_phoneBody) {
        m_phoneBody->hide();
        m_phoneBody->deleteLater();
    }
    m_phoneBody = body;
    m_phoneHolder->layout()->addWidget(body);
    body->show();
    // Chat lies over the whole phone body, as it lies over the desktop's page area.
    ChatDesktopLayer *chatLayer = m_frame->chatLayer();
    chatLayer->setParent(body);
    chatLayer->setGeometry(body->rect());
    chatLayer->show();
    chatLayer->raise();
    body->installEventFilter(this);
    m_rebuildingPhone = false;
}

// The region is returned without a parent, so the caller must put it in a layout at once. A null
// pushed marks the shell's own dock; otherwise it is the pushed page that a tap has to close.
QWidget *OriginalDezShell::phoneDockRegion(const QString &name, int lit, bool onFeed, QWidget *pushed)
{
    auto *region = new QWidget;
    region->setObjectName(name);
    auto *layout = new QVBoxLayout(region);
    layout->setContentsMargins(10, 4, 10, 8);
    QPointer self(this);
    QPointer<QWidget> page(pushed);
    auto tap = [self, page, onFeed](int place) {
        if (!self)
            return;
        if (page) {
            // The feed's own place is already showing, so the tap leaves the page open.
            if (onFeed && place == 3)
                return;
            // Chat opens with the pushed page left in place, unlike the other destinations.
            if (place == 4 && self->chatEnabled()) {
                openChatList(self);
                return;
            }
            // The pushed page closes first; then the place opens on the shell beneath.
            if (self->m_phonePages->topPage() == page.data())
                self->m_phonePages->pop();
        }
        self->openBarPlace(place);
    };
    // The items are worked out anew on each call, while the lit place keeps the value given when
    // the region was made.
    auto build = [self, lit, tap]() {
        return new FloatingDezNavigation(dezDockItems(self->fundOffered(), self->chat()), lit, tap);
    };
    auto *dock = build();
    layout->addWidget(dock);
    if (!pushed)
        m_dock = dock;
    // The dock redraws with the chat controller: its place 4 and unread badge follow it.
    if (ChatController *c = chat()) {
        QPointer<QWidget> guardedRegion(region);
        // With the region as context, the connection ends when the region is destroyed. pushed is
        // only tested for null here and never dereferenced, so it may outlive its page.
        connect(c, &ChatController::changed, region, [guardedRegion, layout, build, self, pushed] {
            if (!guardedRegion || !self)
                return;
            // takeAt() hands over the layout item but not its widget, so each is released
            // separately. The dock goes through deleteLater() because the change may come from one
            // of its own taps, still running at this point.
            QLayoutItem *old = layout->takeAt(0);
            if (old && old->widget())
                old->widget()->deleteLater();
            delete old;
            auto *fresh = build();
            layout->addWidget(fresh);
            if (!pushed)
                self->m_dock = fresh;
        });
    }
    return region;
}

// Wraps the page in a screen and pushes it above the shell; the screen takes ownership of the
// page. An empty title gives no title bar and an empty dockRegion no dock, while lit and onFeed
// matter only with a dock.
void OriginalDezShell::pushPhonePage(const QString &title, QWidget *page, const QString &dockRegion, int lit, bool onFeed)
{
    auto *screen = new QWidget;
    screen->setObjectName(QStringLiteral("phone-pushed-page"));
    markHasAppBar(screen);
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer self(this);
    QPointer<QWidget> guardedScreen(screen);
    if (!title.isEmpty()) {
        column->addWidget(phoneTitleBar(title, [self, guardedScreen] {
            // Pops only while this screen is on top, so a late click can't close some other page.
            if (self && guardedScreen && self->m_phonePages->topPage() == guardedScreen.data())
                self->m_phonePages->pop();
        }, screen));
    }
    page->setParent(screen);
    column->addWidget(page, 1);
    if (!dockRegion.isEmpty())
        column->addWidget(phoneDockRegion(dockRegion, lit, onFeed, screen));
    // The screen was made without a parent and so can't inherit from the shell; it is given the
    // shell's theme directly.
    installDezTheme(screen, dezThemeOf(this));
    // The route's builder returns the screen already made above. The push runs detached, so this
    // call returns while the page is still open.
    startDetached(awaitPhonePage(m_phonePages->push(workspacePageRoute(this, [screen]() -> QWidget * { return screen; }))));
}

} // namespace dez
