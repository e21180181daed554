/*
 * Builds the chat pages, opens a conversation with a member, and keeps the phone's column of
 * bubbles for minimised conversations. Each page adds itself to the controller's openPages count
 * while it lives; the bubble layer rebuilds its column on changes and shows none while that count
 * is above zero. A conversation's page also registers as its thread's route, so that opening the
 * same member again returns to it. Leaving that page closes the conversation unless it was first
 * kept as a bubble. Two process-wide hooks let other code reach the current chat openers.
 */
#include "kelvaro_workspace/ui/chat/chat_pages.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"
#include "kelvaro_workspace/ui/chat/chat_list_view.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/chat/chat_thread_header.h"
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dez {

namespace {

constexpr char32_t kPageBackGlyph = 0xE5C4;   // arrow_back
constexpr char32_t kPageBubbleGlyph = 0xE6DD; // bubble_chart

// The owner is only compared as an address, never dereferenced, so it may point at an object
// already being destroyed.
struct OpenerHook {
    const void *owner = nullptr;
    MemberChatOpener opener;
};

OpenerHook &openerHook()
{
    static OpenerHook hook;
    return hook;
}

// A slot of its own with the same ownership rule, so installing one opener leaves the other alone.
struct MentionHook {
    const void *owner = nullptr;
    FeedChatOpener opener;
};

MentionHook &mentionHook()
{
    static MentionHook hook;
    return hook;
}

QToolButton *pageButton(char32_t glyph, const QString &tip, const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph, 20, dezThemeOf(parent).textColour(), IconFont::material));
    button->setIconSize(QSize(20, 20));
    return button;
}

// A page's top bar with the way back; the caller adds its title and actions.
QHBoxLayout *pageBar(QWidget *page, QVBoxLayout *column, int height)
{
    auto *bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("chat-page-bar"));
    bar->setFixedHeight(height);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);
    QToolButton *back = pageButton(kPageBackGlyph, QStringLiteral("Back"), QStringLiteral("chat-page-back"), bar);
    // The stack is looked up at the click, not here: the page is still being constructed and has
    // not been pushed yet. The guard covers a page that has gone by then.
    const QPointer<QWidget> owner(page);
    QObject::connect(back, &QToolButton::clicked, page, [owner] {
        if (DezPageStack *stack = owner ? DezPageStack::of(owner) : nullptr)
            stack->pop();
    });
    row->addWidget(back);
    column->addWidget(bar);
    return row;
}

// The stack comes as a guarded pointer held by value, because this frame can outlive the caller
// that started it detached.
QCoro::Task<> pushChatPage(QPointer<DezPageStack> stack, DezRoute route)
{
    if (!stack)
        co_return;
    auto pushing = stack->push(std::move(route));
    co_await std::move(pushing);
}

void pushThreadPage(QWidget *context, DezPageStack *stack, ChatThread *thread, const DezTheme *look = nullptr)
{
    if (!stack || !thread)
        return;
    // The builder may run after the thread has been deleted; it then hands the page null, not a
    // dangling pointer.
    const QPointer<ChatThread> shown(thread);
    DezRoute route = chatScreen(context, [shown]() -> QWidget * { return new ChatThreadPage(shown); }, look);
    startDetached(pushChatPage(QPointer(stack), std::move(route))); // the page's result is not needed
}

void pushTopicsPage(QWidget *context, ChatController *controller)
{
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack || !controller)
        return;
    const QPointer<ChatController> chat(controller);
    DezRoute route = chatScreen(context, [chat]() -> QWidget * { return new ChatTopicsPage(chat); });
    startDetached(pushChatPage(QPointer(stack), std::move(route))); // the page's result is not needed
}

// True when there is no desktop pointer and the window is not wide enough for the wide touch
// layout. Without a context there is no window to measure, and the pointer alone decides.
bool phoneLayout(const QWidget *context)
{
    const QWidget *window = context ? context->window() : nullptr;
    return !desktopPointer() && !(window && wideTouchLayoutFor(QSizeF(window->size())));
}

} // namespace

DezRoute chatScreen(const QWidget *context, PageBuilder page, const DezTheme *look)
{
    return workspacePageRoute(context, std::move(page), look);
}

// Gives a copy, so a caller can keep using it while the hook is replaced. It is a
// default-constructed opener when nothing is installed.
MemberChatOpener memberChatOpener()
{
    return openerHook().opener;
}

// Replaces whatever is there; the last one to install wins.
void installMemberChatOpener(const void *owner, MemberChatOpener opener)
{
    openerHook() = OpenerHook{owner, std::move(opener)};
}

void removeMemberChatOpener(const void *owner)
{
    // Only the current owner can clear the slot. If A installs, then B, a late removal by A leaves
    // B's opener in place.
    if (openerHook().owner == owner)
        openerHook() = OpenerHook{};
}

FeedChatOpener feedChatOpener()
{
    return mentionHook().opener;
}

void installFeedChatOpener(const void *owner, FeedChatOpener opener)
{
    mentionHook() = MentionHook{owner, std::move(opener)};
}

void removeFeedChatOpener(const void *owner)
{
    // The same check as for the member opener: an owner that was already replaced clears nothing.
    if (mentionHook().owner == owner)
        mentionHook() = MentionHook{};
}

namespace {

// Everything that may be destroyed while the controller opens the conversation is held through
// guarded pointers and tested again after the wait. The result is one of four: a notice, the pages
// cleared away on the desktop, a return to the page already open, or a new page.
QCoro::Task<> openMemberChat(QPointer<QWidget> context, QPointer<ChatController> controller, QString memberId)
{
    if (!context || !controller)
        co_return;
    // Taken before waiting: the window for the notice, the root stack and the look.
    const QPointer<QWidget> window(context->window());
    const QPointer<DezPageStack> root(DezPageStack::rootOf(context));
    const DezTheme *look = &dezThemeOf(context);
    const bool desktop = nativeDesktop();
    auto opening = controller->openMember(memberId);
    const ChatOpened opened = co_await std::move(opening);
    if (!controller || controller->disposed())
        co_return;
    // No thread means the opening did not succeed. A refusal is told in the window if that still
    // exists; without one this ends silently.
    if (!opened.thread) {
        if (opened.refused && window)
            showChatNotice(window, *opened.refused);
        co_return;
    }
    if (!root)
        co_return;
    if (desktop) {
        // The conversation is the newest window already; the pages over the workspace make way:
        // those of the root stack, and those over the desktop layers that show this chat.
        while (root->pop()) {
        }
        if (window) {
            for (ChatDesktopLayer *layer : window->findChildren<ChatDesktopLayer *>()) {
                // A window can hold layers of another controller; the pages over those stay.
                if (layer->controller() != controller)
                    continue;
                // Works outward, emptying the stack around the layer and then the one around that,
                // until there is none further out.
                for (DezPageStack *stack = DezPageStack::of(layer); stack; stack = DezPageStack::of(stack)) {
                    while (stack->pop()) {
                    }
                }
            }
        }
        co_return;
    }
    // The conversation already has a page, so those above it are popped instead of pushing a
    // second one. With list, conversation, topics on the stack, one pop uncovers it. A pop that
    // fails ends the loop, so a page that is not in this stack cannot keep it running.
    if (QObject *page = opened.thread->route()) {
        while (root->topPage() != page && root->pop()) {
        }
        co_return;
    }
    if (!context) {
        controller->close(opened.thread); // no open conversation without its page
        co_return;
    }
    pushThreadPage(context, root, opened.thread, look);
}

} // namespace

QCoro::Task<> openChatWithMember(QWidget *context, ChatController *controller, QString memberId)
{
    return openMemberChat(QPointer(context), QPointer(controller), std::move(memberId));
}

int chatPhoneBubbleTop(double fraction, int screenHeight, int topInset, int bottomInset, int shown)
{
    const int lowest = topInset + 8;
    // A screen too low for the bubbles would put the bound above the top: the top wins.
    const int highest = std::max(lowest, screenHeight - bottomInset - 150 - 56 * shown);
    return std::clamp(int(std::lround(fraction * screenHeight)), lowest, highest);
}

// --- Pages ---

ChatListPage::ChatListPage(ChatController *controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("chat-list-page"));
    // Paired with the destructor. The bubble layer listens to this count and takes its column away
    // while it is above zero.
    if (m_controller)
        m_controller->setOpenPages(m_controller->openPages() + 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pageBar(this, column, 44)->addStretch(1);
    // The callbacks reach the page through this guard and look up its stack when they run, since
    // the page is in no stack yet.
    const QPointer<ChatListPage> self(this);
    const QPointer<ChatController> chat(controller);
    auto *list = new ChatListView(controller, [self](ChatThread *thread) {
        if (self)
            pushThreadPage(self, DezPageStack::of(self), thread);
    }, [self, chat] {
        if (self)
            pushTopicsPage(self, chat);
    }, this);
    column->addWidget(list, 1);
}

ChatListPage::~ChatListPage()
{
    // A disposed controller is left untouched, and the count never goes below zero.
    if (m_controller && !m_controller->disposed())
        m_controller->setOpenPages(std::max(0, m_controller->openPages() - 1));
}

ChatTopicsPage::ChatTopicsPage(ChatController *controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("chat-topics-page"));
    // Counted separately from the list page: while both exist the count is 2, and closing this one
    // leaves 1, so the bubbles stay away.
    if (m_controller)
        m_controller->setOpenPages(m_controller->openPages() + 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pageBar(this, column, 44)->addStretch(1);
    const QPointer<ChatTopicsPage> self(this);
    column->addWidget(new ChatTopicsView(controller, [self](ChatThread *thread) {
        if (self)
            pushThreadPage(self, DezPageStack::of(self), thread);
    }, {}, this), 1);
}

ChatTopicsPage::~ChatTopicsPage()
{
    if (m_controller && !m_controller->disposed())
        m_controller->setOpenPages(std::max(0, m_controller->openPages() - 1));
}

ChatThreadPage::ChatThreadPage(ChatThread *thread, QWidget *parent)
    : QWidget(parent)
    , m_thread(thread)
    , m_controller(thread ? thread->controller() : nullptr)
{
    setObjectName(QStringLiteral("chat-thread-page"));
    if (m_controller)
        m_controller->setOpenPages(m_controller->openPages() + 1);
    // Lets openMemberChat find this page and return to it instead of opening another.
    if (m_thread)
        m_thread->setRoute(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout *bar = pageBar(this, column, 52);
    bar->addWidget(new ChatThreadHeader(thread, {}, this), 1);
    QToolButton *keep = pageButton(kPageBubbleGlyph, QStringLiteral("Keep as a bubble"), QStringLiteral("chat-to-bubble"), this);
    connect(keep, &QToolButton::clicked, this, &ChatThreadPage::keepAsBubble);
    bar->addWidget(keep);
    m_view = new ChatThreadView(thread, false, false, this);
    column->addWidget(m_view, 1);
}

// The order matters. The destructor reads m_kept, so it is set before the pop, and the thread is
// minimised first so that it is already a candidate for the column when this page lowers the
// count.
void ChatThreadPage::keepAsBubble()
{
    m_kept = true;
    if (m_thread && m_controller)
        m_controller->minimize(m_thread);
    if (DezPageStack *stack = DezPageStack::of(this))
        stack->pop();
}

ChatThreadPage::~ChatThreadPage()
{
    const QPointer<ChatController> controller = m_controller;
    if (controller && !controller->disposed())
        controller->setOpenPages(std::max(0, controller->openPages() - 1));
    // Cleared only if it still names this page; another page may have registered for the thread
    // since.
    if (m_thread && m_thread->route() == this)
        m_thread->setRoute(nullptr);
    if (m_kept || !controller)
        return;
    // Left without "Keep as a bubble": the conversation ends with its page, after this turn.
    const QPointer<ChatThread> thread = m_thread;
    // The controller is the timer's context, so the call is dropped if the controller dies first.
    // The test for membership keeps a thread that was closed in the meantime from being closed
    // again.
    QTimer::singleShot(0, controller, [controller, thread] {
        if (controller && !controller->disposed() && thread && controller->threads().contains(thread.data()))
            controller->close(thread);
    });
}

// --- Phone bubbles ---

namespace {

// The column of phone bubbles; dragging it moves it.
class PhoneBubbleColumn : public QWidget {
public:
    PhoneBubbleColumn(ChatPhoneBubbles *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
    {
        setObjectName(QStringLiteral("chat-phone-bubbles"));
    }

protected:
    // Sees the mouse events of the faces before they do. The press and small movements pass
    // through so that a tap still works; once the pointer has moved far enough, moves and the
    // release are swallowed and the column moves instead.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_last = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            m_moved = false;
            return false;
        case QEvent::MouseMove: {
            const QPoint now = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // m_last stays at the press until this is passed, so slow movement adds up: three
            // steps of 2 pixels reach 6 and start the drag, and its first dy covers the whole
            // distance.
            if (!m_moved && (now - m_last).manhattanLength() < 6)
                return false;
            m_moved = true;
            // Measured in global coordinates, because the column moves under the pointer and local
            // ones would shift with it.
            const int dy = now.y() - m_last.y();
            m_last = now;
            if (m_owner)
                m_owner->drag(dy, m_owner->mapFromGlobal(now).x());
            return true;
        }
        case QEvent::MouseButtonRelease:
            // Hands back whether this press became a drag and clears the flag in the same step.
            return std::exchange(m_moved, false); // a drag is no tap
        default:
            return false;
        }
    }

public:
    // Mouse events go to the face under the pointer and not to the column behind it, so each face
    // has to be watched.
    void watch(QWidget *face) { face->installEventFilter(this); }

private:
    QPointer<ChatPhoneBubbles> m_owner;
    QPoint m_last;
    bool m_moved = false;
};

} // namespace

ChatPhoneBubbles::ChatPhoneBubbles(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("chat-phone-scope"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Only the child is in the layout and fills the widget. The bubble column is positioned by
    // hand above it.
    column->addWidget(child);
    findController();
    // Often built before it is placed under the workspace's scope.
    QTimer::singleShot(0, this, &ChatPhoneBubbles::findController);
}

bool ChatPhoneBubbles::event(QEvent *event)
{
    // Under a new parent another chat scope or theme may apply, so both are read again.
    if (event->type() == QEvent::ParentChange)
        findController();
    return QWidget::event(event);
}

// Can be called repeatedly: signals are reconnected only when the controller differs, while the
// look and the column are refreshed each time.
void ChatPhoneBubbles::findController()
{
    m_look = &dezThemeOf(this);
    ChatController *found = ChatScope::read(this);
    if (found != m_controller) {
        // The old connections are dropped one by one through their handles, so a former controller
        // can no longer rebuild this column.
        for (const QMetaObject::Connection &connection : std::as_const(m_watch))
            disconnect(connection);
        m_watch.clear();
        m_controller = found;
        if (found) {
            m_watch.append(connect(found, &ChatController::changed, this, &ChatPhoneBubbles::changed));
            m_watch.append(connect(found, &ChatController::openPagesChanged, this, &ChatPhoneBubbles::changed));
            m_watch.append(connect(found, &ChatController::shownThreadChanged, this, &ChatPhoneBubbles::takeShowRequest));
        }
    }
    changed();
    // A request made before the connections existed sent its signal unheard, so it is looked for
    // here as well.
    takeShowRequest();
}

// The one place that decides whether there is a column at all. It needs a controller and the phone
// layout; otherwise a column left from before is removed.
void ChatPhoneBubbles::changed()
{
    if (!m_controller || !phoneLayout(this)) {
        removeColumn();
        return;
    }
    const QPointer<ChatController> chat(m_controller);
    // The handler holds only the guarded controller and not this widget, so it stays valid if the
    // widget goes first. Assigning it again on each change simply replaces it.
    m_controller->onDirectMessage = [chat](const ChatInboxItem &item, const ChatMessage &) { chatAnnounce(chat, item); };
    rebuildColumn();
}

void ChatPhoneBubbles::removeColumn()
{
    if (!m_column)
        return;
    // Hidden at once because the deletion waits for the event loop; a rebuild would otherwise show
    // the old column together with the new one.
    m_column->hide();
    m_column->deleteLater(); // a face of it may be handling the press that ended it
    m_column = nullptr;
}

// Starts by removing the old column, so each early return below leaves none on screen.
void ChatPhoneBubbles::rebuildColumn()
{
    removeColumn();
    ChatController *chat = m_controller;
    if (!chat || !chat->enabled() || chat->openPages() > 0)
        return;
    QList<ChatThread *> candidates;
    for (ChatThread *thread : chat->threads()) {
        if (thread->minimized())
            candidates.append(thread);
    }
    if (candidates.isEmpty())
        return;
    // Keeps the end of the list: with one candidate more than kMostBubbles, mid(1) drops the
    // first.
    if (candidates.size() > kMostBubbles)
        candidates = candidates.mid(candidates.size() - kMostBubbles);
    std::reverse(candidates.begin(), candidates.end()); // the newest at the top
    auto *column = new PhoneBubbleColumn(this, this);
    // Installed before the faces are made, so that a theme they look up while being built is
    // already this one.
    if (m_look)
        installDezTheme(column, *m_look);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    const QPointer<ChatPhoneBubbles> self(this);
    for (ChatThread *thread : std::as_const(candidates)) {
        const QPointer<ChatThread> shown(thread);
        auto *face = new ChatBubbleFace(thread, kFace, [self, shown] {
            if (!self || !shown || !self->m_controller)
                return;
            // Taken out of the bubbles before its page opens. If this rebuilds the column, the
            // face handling the tap still lives, because removeColumn only schedules the deletion.
            self->m_controller->minimize(shown, false);
            self->showThread(shown);
        }, [self, shown] {
            if (self && shown && self->m_controller)
                self->m_controller->close(shown);
        }, column);
        column->watch(face);
        stack->addWidget(face);
    }
    stack->addSpacing(8);
    // Set before placing, because columnTop works out its lower limit from this number.
    m_shown = int(candidates.size());
    m_column = column;
    // The size is settled before placing, since the right-hand position depends on the column's
    // width.
    column->adjustSize();
    placeColumn();
    column->show();
    column->raise();
}

// Derived from a fraction and not from a stored pixel position, so the column keeps its relative
// place when the height changes.
int ChatPhoneBubbles::columnTop() const
{
    // The workspace fills the application's window on a phone, so its area is the screen.
    return chatPhoneBubbleTop(m_fraction, height(), 0, 0, m_shown);
}

void ChatPhoneBubbles::placeColumn()
{
    if (!m_column)
        return;
    // Leaves 8 pixels to the edge on either side: at width 400 a column 48 wide stands at 344 on
    // the right and at 8 on the left.
    const int x = m_right ? width() - 8 - m_column->width() : 8;
    m_column->move(x, columnTop());
}

void ChatPhoneBubbles::drag(int dy, int x)
{
    // The height is the divisor below.
    if (height() <= 0)
        return;
    // Starts from the position shown and not from the stored fraction, so pulling past a limit
    // builds up no hidden distance to drag back. At height 800 with the top at 400, a dy of 40
    // stores 440 / 800 = 0.55.
    m_fraction = std::clamp(double(columnTop() + dy) / height(), 0.05, 0.9);
    // The column snaps to the side the pointer is on: at width 400 an x of 201 puts it on the
    // right, and 200 still on the left.
    m_right = x > width() / 2;
    placeColumn();
}

void ChatPhoneBubbles::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout can change with the size (a tablet turned): the column follows.
    changed();
}

void ChatPhoneBubbles::takeShowRequest()
{
    ChatThread *thread = m_controller ? m_controller->shownThread() : nullptr;
    if (!thread)
        return;
    // Cleared before the page opens, so that a signal caused by the clearing finds no thread and
    // returns above. It is also cleared outside the phone layout, so an old request does not open
    // a page after a later resize.
    m_controller->setShownThread(nullptr);
    // On the desktop the conversation is a window already.
    if (phoneLayout(this))
        showThread(thread);
}

void ChatPhoneBubbles::showThread(ChatThread *thread)
{
    // The root stack of the application, or the workspace's own when it is the outermost.
    DezPageStack *stack = DezPageStack::rootOf(this);
    // If the child is no page stack either, this stays null and pushThreadPage does nothing.
    if (!stack)
        stack = qobject_cast<DezPageStack *>(m_child);
    pushThreadPage(this, stack, thread, m_look);
}

} // namespace dez

#include "moc_chat_pages.cpp"
