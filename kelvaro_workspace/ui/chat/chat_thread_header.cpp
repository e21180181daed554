/*
 * Shows the strip above an open conversation and runs the menu behind its "More" button. A change
 * signal from the thread or the controller leads to refresh(), which derives a Shape from their
 * present state, has build() make the widgets anew if it differs from the stored one, then writes
 * the values into them. Icons are painted separately, because their colours depend on the theme.
 * The menu is a coroutine that holds its objects through QPointer, since they can be destroyed
 * while it waits for a choice.
 */
#include "kelvaro_workspace/ui/chat/chat_thread_header.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kHeaderMoreGlyph = 0xE5D4;  // more_vert
constexpr char32_t kHeaderMutedGlyph = 0xE7F6; // notifications_off

// The controller's record of the room wins over the thread's own, which serves when there is no
// controller or it does not know the room. If the thread's room says joined but the controller's
// says not, the result is false.
bool roomJoined(const ChatThread *thread)
{
    if (!thread->room())
        return false;
    const ChatRoom *known = thread->controller() ? thread->controller()->room(thread->room()->id) : nullptr;
    return known ? known->joined : thread->room()->joined;
}

} // namespace

// The first match wins, so the order is the ranking: a peer who is online but blocked by the user
// reads "Blocked", not "Active now", and typing outranks both.
QString chatThreadStatus(const ChatThread *thread)
{
    if (!thread)
        return QString();
    const ChatController *controller = thread->controller();
    // Tested before the room, so a topic thread that also has a room shows the chatroom's title
    // and not a member count.
    if (thread->topic()) {
        const bool known = controller && controller->chatroom();
        return known ? controller->chatroom()->title : QStringLiteral("Kelvaro Chatroom");
    }
    if (thread->room())
        return QString::number(thread->room()->members) + QStringLiteral(" members");
    if (!thread->peer())
        return QString();
    if (thread->peerTyping())
        return QStringLiteral("Typing…");
    if (thread->blockedByMe())
        return QStringLiteral("Blocked");
    if (thread->online())
        return QStringLiteral("Active now");
    if (thread->peer()->team)
        return QStringLiteral("Kelvaro team");
    return thread->peer()->alias;
}

namespace {

// The pointers are taken by value so that they live in the coroutine's own frame and turn null if
// their objects are destroyed during a wait.
QCoro::Task<> runThreadMenu(QPointer<QWidget> context, QPointer<ChatThread> thread, QPoint position)
{
    QPointer<ChatController> controller = thread ? thread->controller() : nullptr;
    if (!context || !thread || !controller)
        co_return;
    // The same item supplies the label and, after the wait, the mute call, so the two agree: a
    // muted item offers "Unmute" and leads to mute(item, false).
    const std::optional<ChatInboxItem> item = controller->itemOf(thread);
    if (thread->topic()) {
        if (item)
            co_await showChatTopicMenu(context, controller, *item, position);
        co_return;
    }
    QList<QPair<QString, QString>> choices;
    if (thread->peer() && controller->openProfile)
        choices.append({QStringLiteral("View profile"), QStringLiteral("profile")});
    if (item)
        choices.append({item->muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"), QStringLiteral("mute")});
    if (thread->peer())
        choices.append({thread->blockedByMe() ? QStringLiteral("Unblock member") : QStringLiteral("Block member"),
                        QStringLiteral("block")});
    if (roomJoined(thread))
        choices.append({QStringLiteral("Leave room"), QStringLiteral("leave")});
    if (choices.isEmpty())
        co_return;
    auto choosing = chatChoose(context, choices, position, QStringLiteral("chat-thread-menu"));
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The context, thread or controller may have gone while the menu was open, so the checks made
    // at the start are repeated before anything is carried out. Closing the menu without a choice
    // also ends here.
    if (!chosen || !context || !thread || !controller || controller->disposed())
        co_return;
    if (*chosen == u"profile") {
        if (controller->openProfile && thread->peer())
            controller->openProfile(context, thread->peer()->id);
    } else if (*chosen == u"mute" && item) {
        co_await sayChatOutcome(context, controller->mute(*item, !item->muted));
    } else if (*chosen == u"block") {
        co_await sayChatOutcome(context, thread->block(!thread->blockedByMe()));
    } else if (*chosen == u"leave" && thread->room()) {
        co_await sayChatOutcome(context, controller->joinRoom(*thread->room(), false));
    }
}

} // namespace

QCoro::Task<> showChatThreadMenu(QWidget *context, ChatThread *thread, QPoint position)
{
    return runThreadMenu(QPointer(context), QPointer(thread), position);
}

ChatThreadHeader::ChatThreadHeader(ChatThread *thread, QList<QWidget *> actions, QWidget *parent)
    : QWidget(parent)
    , m_thread(thread)
    , m_controller(thread ? thread->controller() : nullptr)
{
    setObjectName(QStringLiteral("chat-thread-header"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 6, 6, 6);
    m_row->setSpacing(4);
    // The header becomes the Qt parent of these buttons and so destroys them with itself. Entries
    // must not be null. They join the row later, in build().
    for (QWidget *action : actions) {
        action->setParent(this);
        m_actions.append(action);
    }
    if (m_thread)
        connect(m_thread, &ChatThread::changed, this, &ChatThreadHeader::refresh);
    if (m_controller)
        connect(m_controller, &ChatController::changed, this, &ChatThreadHeader::refresh);
    refresh();
}

void ChatThreadHeader::refresh()
{
    // The QPointer is null if no thread was given or it has been destroyed; the header then holds
    // no content.
    if (!m_thread) {
        dropContent();
        return;
    }
    ChatThread *thread = m_thread;
    const ChatController *controller = m_controller;
    const std::optional<ChatInboxItem> item = controller ? controller->itemOf(thread) : std::nullopt;
    const QString status = chatThreadStatus(thread);
    // "More" follows what runThreadMenu() can offer. A peer thread has the button, a room needs to
    // be joined, and a joined topic also needs an inbox item, without which its menu would not
    // open.
    const Shape shape{thread->peer() && thread->peer()->team, item && item->muted, !status.isEmpty(),
                      thread->peer() || (roomJoined(thread) && (!thread->topic() || item))};
    // An empty m_shape differs from any shape, so the first refresh and one after dropContent()
    // both build. Past this point m_who, m_avatar and m_title are set.
    if (shape != m_shape)
        build(shape);

    // The avatar and the lines open the peer's profile while the workspace can show one.
    const bool profile = thread->peer() && controller && controller->openProfile;
    // The object name is also the switch that eventFilter() reads: with an empty name, clicks on
    // this area are passed on.
    m_who->setObjectName(profile ? QStringLiteral("chat-header-profile") : QString());
    m_who->setToolTip(profile ? QStringLiteral("View profile") : QString());
    if (profile)
        m_who->setCursor(Qt::PointingHandCursor);
    else
        m_who->unsetCursor();
    ChatAvatar::Look look;
    look.size = 36;
    if (thread->peer()) {
        look.profile = thread->peer();
        // A blocked peer is not marked online, in line with chatThreadStatus(), where "Blocked"
        // comes before "Active now".
        look.online = thread->online() && !thread->blockedByMe();
    } else {
        look.room = true;
        look.announce = thread->room() && thread->room()->announce();
        look.topic = thread->topic();
    }
    m_avatar->setLook(look);
    m_title->setText(thread->title());
    if (m_status)
        m_status->setText(status);
}

void ChatThreadHeader::build(const Shape &shape)
{
    // Must come before m_shape is stored, because dropContent() resets it; in the other order
    // every refresh would rebuild the widgets.
    dropContent();
    m_shape = shape;
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("chat-header-content"));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_who = new QWidget(content);
    // A plain QWidget has no clicked signal, so the header watches its mouse events through
    // eventFilter().
    m_who->installEventFilter(this);
    auto *whoRow = new QHBoxLayout(m_who);
    whoRow->setContentsMargins(0, 0, 0, 0);
    whoRow->setSpacing(10);
    // The avatar and both text lines start blank; refresh() fills them in right after build()
    // returns.
    m_avatar = new ChatAvatar(ChatAvatar::Look{}, m_who);
    whoRow->addWidget(m_avatar);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(5);
    m_title = chatElidedLine(QString(), TextRole::titleSmall, m_who);
    m_title->setObjectName(QStringLiteral("chat-header-title"));
    m_title->setWeight(700);
    titleRow->addWidget(m_title, 1);
    if (shape.team)
        titleRow->addWidget(new ChatTeamMark(m_who));
    if (shape.muted) {
        m_muted = new QLabel(m_who);
        m_muted->setObjectName(QStringLiteral("chat-header-muted"));
        m_muted->setToolTip(QStringLiteral("Muted"));
        titleRow->addWidget(m_muted);
    }
    lines->addLayout(titleRow);
    if (shape.status) {
        m_status = chatElidedLine(QString(), TextRole::bodySmall, m_who);
        m_status->setObjectName(QStringLiteral("chat-header-status"));
        m_status->setMuted(true);
        lines->addWidget(m_status);
    }
    whoRow->addLayout(lines, 1);
    row->addWidget(m_who, 1);

    if (shape.more) {
        auto *button = new QToolButton(content);
        button->setObjectName(QStringLiteral("chat-header-more"));
        button->setToolTip(QStringLiteral("More"));
        button->setAutoRaise(true);
        button->setIconSize(QSize(18, 18));
        const QPointer<ChatThread> shown(m_thread);
        // The menu opens under the button's lower left corner: a button 30 pixels high gives the
        // point (0, 30), mapped to the screen.
        connect(button, &QToolButton::clicked, this, [this, button, shown] {
            if (shown) // the menu carries out its own choice and shows its refusal
                startDetached(showChatThreadMenu(this, shown, button->mapToGlobal(QPoint(0, button->height()))));
        });
        row->addWidget(button);
        m_more = button;
    }
    m_content = content;
    // Index 0 keeps the content ahead of the trailing buttons, which stay in the row from one
    // build to the next.
    m_row->insertWidget(0, content, 1);
    for (const QPointer<QWidget> &action : std::as_const(m_actions)) {
        // Skips buttons deleted elsewhere and those already placed by an earlier build.
        if (action && m_row->indexOf(action) < 0)
            m_row->addWidget(action);
    }
    // A rebuild in a visible header brings no show event for the header, so the new icons are
    // painted here; otherwise showEvent() does it.
    if (isVisible())
        paintIcons();
}

void ChatThreadHeader::dropContent()
{
    if (m_content) {
        // The old part may be handling the press that changed the thread.
        m_content->hide();
        // Until the deferred deletion runs, old and new content are both children of the header;
        // clearing the name lets a lookup by name find the new one.
        m_content->setObjectName(QString());
        m_content->deleteLater();
    }
    m_content = nullptr;
    m_shape.reset();
    // These point into the dropped content and would dangle once it is deleted. refresh() and
    // paintIcons() also read null in m_status, m_muted and m_more as "not present".
    m_who = nullptr;
    m_avatar = nullptr;
    m_title = nullptr;
    m_status = nullptr;
    m_muted = nullptr;
    m_more = nullptr;
}

// The colour is fixed in each pixmap or icon when it is made, so a theme change needs another
// call.
void ChatThreadHeader::paintIcons()
{
    const DezTheme &theme = dezThemeOf(this);
    if (m_muted)
        m_muted->setPixmap(glyphIcon(kHeaderMutedGlyph, 14, theme.mutedColour(), IconFont::material).pixmap(14, 14));
    if (m_more)
        m_more->setIcon(glyphIcon(kHeaderMoreGlyph, 18, theme.textColour(), IconFont::material));
}

void ChatThreadHeader::showEvent(QShowEvent *event)
{
    // Catches up on theme changes that changeEvent() passed over while the header was hidden.
    paintIcons();
    QWidget::showEvent(event);
}

void ChatThreadHeader::changeEvent(QEvent *event)
{
    // Another theme in force: the window's palette changed, or its style sheet where one is set.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && isVisible())
        paintIcons();
    QWidget::changeEvent(event);
}

bool ChatThreadHeader::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first, which makes the cast to QMouseEvent valid.
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"chat-header-profile"
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (m_thread && m_thread->peer() && m_controller && m_controller->openProfile)
            m_controller->openProfile(this, m_thread->peer()->id);
        // The release is consumed even when the thread, its peer or the profile opener has gone
        // since the last refresh.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dez

#include "moc_chat_thread_header.cpp"
