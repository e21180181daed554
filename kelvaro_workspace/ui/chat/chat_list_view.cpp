/*
 * Shows the member's conversations, the rooms open to join and the results of a member search in
 * one scroll area, or a topics view in its place. Controller and search changes all lead to
 * refresh(), which compares what is to be shown with what was last built and rebuilds the header
 * or body only on a difference. Rows can therefore vanish during any wait, so the coroutines hold
 * guarded pointers and copies, and look again after each wait. Opening a conversation, room or
 * member ends in the same callback, which receives the thread.
 */
#include "kelvaro_workspace/ui/chat/chat_list_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/chat/chat_member_search.h"
#include "kelvaro_workspace/ui/chat/chat_moderation_dialogs.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace dez {

// Stands in when a finished search found nobody and left no note of its own.
const QString ChatListView::kNoMember =
    QStringLiteral("No member found by that name. Members appear here once they have opened chat.");

namespace {

constexpr char32_t kAddGlyph = 0xE145; // add
constexpr int kRoomNameMost = 60;
// The text box has no length setting of its own, so this limit is kept by a handler in the dialog,
// while the name's limit is set on its field.
constexpr int kRoomAboutMost = 300;

ChatAvatar *avatarOf(std::optional<ChatProfile> profile, bool room, bool announce, QWidget *parent)
{
    ChatAvatar::Look look;
    look.profile = std::move(profile);
    look.room = room;
    look.announce = announce;
    look.size = 36;
    return new ChatAvatar(look, parent);
}

// The nearest list view around a widget, which outlives the rows it rebuilds.
QWidget *listViewAround(QWidget *widget)
{
    // The walk starts at the widget itself, so a list view is its own answer. A row used outside a
    // list falls back to itself.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<ChatListView *>(w))
            return w;
    }
    return widget;
}

// All arguments are taken by value because they must last in the coroutine while the menu is open.
// The pointers turn null if the view or controller goes meanwhile, and the item stays valid though
// its row is rebuilt.
QCoro::Task<> itemMenu(QPointer<QWidget> view, QPointer<ChatController> controller, ChatInboxItem item, QPoint position)
{
    if (!controller || !view)
        co_return;
    const bool direct = item.kind == u"direct";
    QList<QPair<QString, QString>> choices;
    // Needs a known peer as well as a handler able to open a profile, so a room doesn't get this
    // choice.
    if (direct && item.peer && controller->openProfile)
        choices.append({QStringLiteral("View profile"), QStringLiteral("profile")});
    // The label names the change, not the present state, while the key is the same both ways. A
    // muted item reads "Unmute" and later sends mute(item, false).
    choices.append({item.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"), QStringLiteral("mute")});
    if (direct)
        choices.append({QStringLiteral("Remove from list"), QStringLiteral("hide")});
    else
        choices.append({QStringLiteral("Leave room"), QStringLiteral("leave")});
    auto choosing = chatChoose(view, choices, position, QStringLiteral("chat-item-menu"));
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The menu may close without a choice, and the controller may be gone by the time it does.
    if (!chosen || !controller)
        co_return;
    if (*chosen == u"profile") {
        // Asked again because the view and the handler may have changed while the menu was open.
        if (view && item.peer && controller->openProfile) {
            controller->openProfile(view, item.peer->id);
            controller->setPanelOpen(false);
        }
    } else if (*chosen == u"mute") {
        co_await sayChatOutcome(view, controller->mute(item, !item.muted));
    } else if (*chosen == u"hide") {
        co_await sayChatOutcome(view, controller->hide(item));
    } else if (*chosen == u"leave") {
        // The room is looked up now rather than before the menu, so one that has since disappeared
        // from the controller is simply skipped.
        const ChatRoom *room = controller->room(item.room.value_or(QString()));
        if (room) {
            // A copy, since the pointer leads into the controller's own data, which may change
            // before the request is over.
            const ChatRoom left = *room;
            co_await sayChatOutcome(view, controller->joinRoom(left, false));
        }
    }
}

} // namespace

// The last message wins over everything else: "hi" reads "You: hi" in a direct chat if the member
// sent it, and "Ana: hi" in a room if the sender is Ana. A direct chat without a message gives an
// empty string, and such a room gives its member count, 0 if the room isn't known.
QString chatListPreview(const ChatController *controller, const ChatInboxItem &item)
{
    const bool direct = item.kind == u"direct";
    if (!item.lastPreview.isEmpty()) {
        if (direct) {
            // Without a controller or the member's own profile nobody can be recognised as the
            // sender, so the preview stays without "You: ".
            const bool mine = controller && controller->me() && item.lastSender == controller->me()->profile.id;
            return mine ? QStringLiteral("You: ") + item.lastPreview : item.lastPreview;
        }
        // A room row names its sender as sent; without one, the preview alone (no stray ": ").
        return item.lastSender.isEmpty() ? item.lastPreview : item.lastSender + QStringLiteral(": ") + item.lastPreview;
    }
    if (direct)
        return QString();
    const ChatRoom *room = controller ? controller->room(item.room.value_or(QString())) : nullptr;
    return QStringLiteral("Room · ") + QString::number(room ? room->members : 0) + QStringLiteral(" members");
}

// Gives a value only if Create was pressed; cancelling or closing the dialog in another way gives
// nothing. The text is passed on untrimmed, and an empty name is possible.
QCoro::Task<std::optional<ChatNewRoom>> showChatNewRoomDialog(QWidget *context)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("chat-new-room-dialog"));
    // The dialog deletes itself once closed, so nothing after the wait below may touch it or its
    // fields.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("New room"));
    if (context)
        installDezTheme(dialog, dezThemeOf(context));
    dialog->setFixedWidth(360);

    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    column->addWidget(new DezText(QStringLiteral("New room"), TextRole::titleLarge, dialog));
    column->addWidget(new DezText(QStringLiteral("Room name"), TextRole::labelLarge, dialog));
    auto *name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("chat-room-title"));
    name->setAccessibleName(QStringLiteral("Room name"));
    name->setMaxLength(kRoomNameMost);
    column->addWidget(name);
    column->addWidget(new DezText(QStringLiteral("What it is for (optional)"), TextRole::labelLarge, dialog));
    auto *about = new QPlainTextEdit(dialog);
    about->setObjectName(QStringLiteral("chat-room-description"));
    about->setAccessibleName(QStringLiteral("What it is for (optional)"));
    about->setTabChangesFocus(true);
    // Room for two lines of text, with 18 pixels added for the frame and margins around them.
    about->setFixedHeight(about->fontMetrics().lineSpacing() * 2 + 18);
    // Cuts the text after the change, so a paste of 310 characters ends as the first 300. Setting
    // the text fires this signal again, but the inner call finds 300 and returns, which ends the
    // recursion. The cursor is moved because setting the text puts it back at the start.
    QObject::connect(about, &QPlainTextEdit::textChanged, about, [about] {
        const QString text = about->toPlainText();
        if (text.size() <= kRoomAboutMost)
            return;
        about->setPlainText(text.left(kRoomAboutMost));
        about->moveCursor(QTextCursor::End);
    });
    column->addWidget(about);
    auto *announce = new QCheckBox(QStringLiteral("Only the team can post"), dialog);
    announce->setObjectName(QStringLiteral("chat-room-announce"));
    column->addWidget(announce);
    auto *hint = new DezText(QStringLiteral("For announcements"), TextRole::bodySmall, dialog);
    hint->setMuted(true);
    hint->setContentsMargins(24, 0, 0, 0);
    column->addWidget(hint);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("chat-room-cancel"));
    setKitButtonLook(cancel, KitButtonLook::text);
    // Qt makes push buttons in a dialog react to Enter by default. Turning this off on both
    // buttons keeps Enter in the name field from pressing one of them.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto *create = new QPushButton(QStringLiteral("Create room"), dialog);
    create->setObjectName(QStringLiteral("chat-room-create"));
    setKitButtonLook(create, KitButtonLook::filled);
    create->setAutoDefault(false);
    buttons->addWidget(create);
    column->addLayout(buttons);

    // Shared between the Create handler and this coroutine, because the answer must outlast the
    // dialog and its connections. It stays empty on every way out but Create.
    auto made = std::make_shared<std::optional<ChatNewRoom>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(create, &QPushButton::clicked, dialog, [dialog, name, about, announce, made] {
        // Taken as typed: the server judges the name.
        *made = ChatNewRoom{name->text(), about->toPlainText(), announce->isChecked()};
        dialog->accept();
    });
    // The wait is set up before the dialog opens: the task runs at once up to its first
    // suspension, so the signals are already connected when the dialog can first close.
    auto closing = chatDialogClosed(dialog);
    if (window) {
        // The size must be settled before the centre is worked out. With the window's centre at
        // (500, 400) and a dialog of 360 by 300, whose own centre is (179, 149), the corner lands
        // at (321, 251).
        dialog->adjustSize();
        dialog->move(window->geometry().center() - dialog->rect().center());
    }
    // Returns at once and blocks only the parent window; the waiting is done by the coroutine,
    // without a nested event loop.
    dialog->open();
    name->setFocus(Qt::OtherFocusReason);
    co_await std::move(closing);
    co_return *made;
}

// --- One conversation ---

ChatListItem::ChatListItem(ChatController *controller, ChatInboxItem item, std::function<void(ChatThread *)> onOpen,
                           QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_item(std::move(item))
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("chat-item-") + m_item.key());
    setCursor(Qt::PointingHandCursor);
    // Touch has no right button, so a long press leads to the same menu as the context menu event.
    installChatLongPress(this, [this](QPoint at) {
        startDetached(showMenu(at)); // its sentence shows as a notice
    });
    const bool direct = m_item.kind == u"direct";
    // Looked up only to learn whether the room is for announcements. It may be null for a room the
    // controller doesn't know, which then gets the plain room look.
    const ChatRoom *room = !direct && controller ? controller->room(m_item.room.value_or(QString())) : nullptr;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(10);
    row->addWidget(avatarOf(direct ? m_item.peer : std::nullopt, !direct, room && room->announce(), this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // One unread message is enough for the bold title, and the same count decides below whether
    // the preview is greyed.
    texts->addLayout(chatNameRow(m_item.title, m_item.peer && m_item.peer->team, m_item.unread >= 1 ? 700 : 500, this));
    const QString preview = chatListPreview(controller, m_item);
    if (!preview.isEmpty()) {
        DezText *below = chatElidedLine(preview, TextRole::bodySmall, this);
        below->setObjectName(QStringLiteral("chat-item-preview"));
        below->setMuted(m_item.unread <= 0);
        texts->addWidget(below);
    }
    row->addLayout(texts, 1);
    row->addWidget(new ChatRowEnd(m_item.lastAt, m_item.unread, m_item.muted, this));
}

// Hands over the surrounding list view and a copy of the item instead of this row. The menu's
// answer can then still be carried out after a rebuild has deleted the row.
QCoro::Task<> ChatListItem::showMenu(QPoint position)
{
    return itemMenu(QPointer(listViewAround(this)), m_controller, m_item, position);
}

void ChatListItem::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must lie inside the row, so a press can be called off by moving away before
    // letting go.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !m_controller) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Opening changes the controller, which rebuilds the list (this row goes later).
    const std::function<void(ChatThread *)> onOpen = m_onOpen;
    ChatThread *thread = m_controller->openItem(m_item);
    // A null thread means there is nothing to show, and the callback is optional too.
    if (thread && onOpen)
        onOpen(thread);
}

void ChatListItem::contextMenuEvent(QContextMenuEvent *event)
{
    startDetached(showMenu(event->globalPos())); // its sentence shows as a notice
}

// --- The list ---

ChatListView::ChatListView(ChatController *controller, std::function<void(ChatThread *)> onOpen,
                           std::function<void()> onTopics, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onOpen(std::move(onOpen))
    , m_onTopics(std::move(onTopics))
    , m_members(new ChatMemberSearch(controller, false, this))
{
    setObjectName(QStringLiteral("chat-list-view"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_list = new QWidget(this);
    auto *listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(6);
    m_search = chatSearchField(QStringLiteral("chat-search"), m_list);
    // Typing goes only to the search object. Its changed signal, connected further down, brings
    // the view up to date.
    connect(m_search, &QLineEdit::textChanged, m_members, &ChatMemberSearch::typed);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 4);
    searchRow->addWidget(m_search);
    listColumn->addLayout(searchRow);
    // Starts without content; the refresh at the end of the constructor puts the first body in.
    m_body = transparentScrollArea(nullptr, m_list);
    m_body->setObjectName(QStringLiteral("chat-list-body"));
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listColumn->addWidget(m_body, 1);
    // The list and the topics view are neighbours in this column, and refresh() hides the list
    // while topics show.
    m_column->addWidget(m_list);

    connect(m_members, &ChatMemberSearch::changed, this, &ChatListView::refresh);
    if (controller)
        connect(controller, &ChatController::changed, this, &ChatListView::refresh);
    // The signals report only later changes, so the first header and body have to be asked for
    // here.
    refresh();
}

// Safe to call as often as signals arrive, since unchanged input leaves the widgets alone. It
// settles topics or list first, then the header, then the body, and while topics show the list
// behind them isn't updated.
void ChatListView::refresh()
{
    const bool topics = m_controller && m_controller->chatroom() && !m_controller->chatroom()->topics.isEmpty();
    // Both the wish and the topics are needed. If the topics disappear the list returns by itself,
    // but the wish is kept, so topics that come back are shown again.
    if (m_topicsShown && topics) {
        if (!m_topics) {
            const QPointer<ChatListView> self(this);
            m_topics = new ChatTopicsView(m_controller, m_onOpen, [self] {
                if (self)
                    self->showTopics(false);
            }, this);
            m_column->addWidget(m_topics);
        }
        m_list->hide();
        m_topics->show();
        return;
    }
    // The pointer is cleared at once although the deletion waits, so the next showTopics(true)
    // builds a new view rather than reusing one about to go.
    if (m_topics) {
        m_column->removeWidget(m_topics);
        m_topics->deleteLater(); // its own back button may be running
        m_topics = nullptr;
    }
    m_list->show();
    // Everything the header is drawn from: the right to moderate decides its buttons, the member's
    // profile its picture, and the text colour its icon. A change of theme colour therefore
    // rebuilds it as well.
    const auto header = std::make_tuple(m_controller && m_controller->canModerate(),
                                        m_controller ? m_controller->me() : std::optional<ChatMe>(),
                                        dezThemeOf(this).textColour().rgba());
    if (!m_header || m_headerMadeFor != header) {
        m_headerMadeFor = header;
        buildHeader();
    }
    BodyInputs inputs;
    // The conversation list shows only with no results and no search running. A search in progress
    // already replaces it, before the first result is in.
    inputs.list = !m_members->results() && !m_members->searching();
    // Search results show only the search: a conversation's news leaves them as they are.
    if (m_controller && inputs.list) {
        inputs.error = m_controller->error();
        inputs.chatroom = m_controller->chatroom();
        inputs.conversations = m_controller->conversations();
        // Rows look up their room for the member count and the announcement look, so a change in
        // the rooms has to count as a change of the body.
        inputs.rooms = m_controller->rooms();
        inputs.otherRooms = m_controller->otherRooms();
        // Previews depend on this too: the "You: " in front of a message can't be decided until
        // the member's own id is known.
        inputs.me = m_controller->me();
    }
    inputs.results = m_members->results();
    inputs.searching = m_members->searching();
    inputs.note = m_members->note();
    // Equal inputs keep the present rows and buttons, so a controller signal that changes nothing
    // here doesn't replace a row under the pointer. The test for a widget forces the very first
    // build.
    if (m_body->widget() && m_bodyMadeFor == inputs)
        return;
    m_bodyMadeFor = inputs;
    chatReplaceBody(m_body, inputs.list ? conversationList() : searchResults());
}

// Records the wish and leaves the decision to refresh(), so asking for topics when there are none
// keeps the list on screen.
void ChatListView::showTopics(bool shown)
{
    m_topicsShown = shown;
    refresh();
}

void ChatListView::buildHeader()
{
    // The cast relies on the constructor having given this widget a vertical box layout.
    auto *layout = static_cast<QVBoxLayout *>(m_list->layout());
    if (m_header) {
        layout->removeWidget(m_header);
        // Deleted later because a click on one of its buttons may still be in progress when the
        // new header is built.
        m_header->deleteLater();
    }
    m_header = new QWidget(m_list);
    m_header->setObjectName(QStringLiteral("chat-list-header"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 10, 8, 2);
    row->setSpacing(4);
    auto *title = new DezText(QStringLiteral("Chats"), TextRole::titleMedium, m_header);
    title->setWeight(700);
    row->addWidget(title);
    row->addStretch(1);
    const QPointer<ChatListView> self(this);
    if (m_controller && m_controller->canModerate()) {
        auto *add = new QToolButton(m_header);
        add->setObjectName(QStringLiteral("chat-new-room"));
        add->setToolTip(QStringLiteral("New room"));
        add->setAutoRaise(true);
        add->setIcon(glyphIcon(kAddGlyph, 20, dezThemeOf(this).textColour(), IconFont::material));
        add->setIconSize(QSize(20, 20));
        connect(add, &QToolButton::clicked, this, [self] {
            if (self)
                startDetached(createRoom(self)); // its sentence shows as a notice
        });
        row->addWidget(add);
    }
    if (m_controller && m_controller->me()) {
        auto *you = new QToolButton(m_header);
        you->setObjectName(QStringLiteral("chat-profile"));
        you->setToolTip(QStringLiteral("You in chat"));
        you->setAutoRaise(true);
        you->setFixedSize(36, 36);
        auto *inside = new QHBoxLayout(you);
        inside->setContentsMargins(0, 0, 0, 0);
        ChatAvatar::Look look;
        look.profile = m_controller->me()->profile;
        look.size = 24;
        auto *face = new ChatAvatar(look, you);
        // The picture lies on top of the button, so it lets the mouse through for the button to
        // receive the click.
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(face, 0, Qt::AlignCenter);
        // The header may be rebuilt separately from the view, so the button gets a guard of its
        // own; its position is needed to place the menu.
        const QPointer<QToolButton> button(you);
        connect(you, &QToolButton::clicked, this, [self, button] {
            if (!self || !button)
                return;
            QList<QPair<QString, QString>> choices{{QStringLiteral("Your name and picture"), QStringLiteral("name")},
                                                   {QStringLiteral("Blocked members"), QStringLiteral("blocked")}};
            // The right to moderate is asked at the click, so the offer fits the moment the menu
            // opens.
            if (self->m_controller && self->m_controller->canModerate())
                choices.append({QStringLiteral("Reported messages"), QStringLiteral("reports")});
            // The lambda captures nothing on purpose of lifetime: captures live in the lambda
            // object, which is gone after this statement, while parameters are copied into the
            // coroutine and last through its waits.
            startDetached([](QPointer<ChatListView> view, QList<QPair<QString, QString>> offered,
                             QPoint at) -> QCoro::Task<> {
                auto choosing = chatChoose(view, offered, at, QStringLiteral("chat-profile-menu"));
                const std::optional<QString> chosen = co_await std::move(choosing);
                // The view or its controller may have gone while the menu was open, and closing it
                // without a choice ends here as well.
                if (!chosen || !view || !view->m_controller)
                    co_return;
                if (*chosen == u"name")
                    co_await showChatProfileDialog(view, view->m_controller);
                else if (*chosen == u"blocked")
                    co_await showChatBlockedDialog(view, view->m_controller);
                else if (*chosen == u"reports")
                    co_await showChatReportsDialog(view, view->m_controller);
            }(self, choices, button->mapToGlobal(button->rect().bottomLeft())));
        });
        row->addWidget(you);
    }
    // Index 0 keeps the header above the search row and the body, also when it replaces an earlier
    // one.
    layout->insertWidget(0, m_header);
}

// Builds a box without a parent; it gets one when the caller adds it to a layout. The button
// appears only if there is an action text, and without one the callback is dropped.
QWidget *ChatListView::note(const QString &text, const QString &action, std::function<void()> run)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("chat-note"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(4);
    auto *line = new DezText(text, TextRole::bodySmall, box);
    line->setObjectName(QStringLiteral("chat-note-text"));
    line->setMuted(true);
    column->addWidget(line);
    if (!action.isEmpty()) {
        auto *button = new QPushButton(action, box);
        button->setObjectName(QStringLiteral("chat-note-action"));
        setKitButtonLook(button, KitButtonLook::text);
        button->setAutoDefault(false);
        // Tied to the box, so the connection ends when the note is replaced.
        connect(button, &QPushButton::clicked, box, std::move(run));
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    return box;
}

// Builds a whole new body from the controller's present state, from top to bottom: error, topics,
// conversations, rooms to join. Without a controller it is an empty page.
QWidget *ChatListView::conversationList()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("chat-list"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    ChatController *controller = m_controller;
    if (!controller) {
        column->addStretch(1);
        return content;
    }
    const QPointer<ChatListView> self(this);
    const QString error = controller->error();
    // An error stands above the conversations instead of replacing them, so those already loaded
    // stay usable.
    if (!error.isEmpty()) {
        const QPointer<ChatController> owner(controller);
        column->addWidget(note(error, QStringLiteral("Try again"), [owner] {
            if (owner)
                startDetached(owner->refresh()); // a failure lands in the controller's error again
        }));
    }
    const bool topics = controller->chatroom() && !controller->chatroom()->topics.isEmpty();
    if (topics) {
        // A handler given by the owner takes over the opening of topics; only without one does the
        // view switch to its own.
        column->addWidget(new ChatGroupRow(controller, [self] {
            if (!self)
                return;
            if (self->m_onTopics)
                self->m_onTopics();
            else
                self->showTopics(true);
        }, content));
    }
    const QList<ChatInboxItem> conversations = controller->conversations();
    // With an error showing, an empty list may just mean that loading failed, so the view doesn't
    // claim there are no conversations.
    if (conversations.isEmpty() && error.isEmpty()) {
        column->addWidget(note(topics ? QStringLiteral("No private chats yet. Search for a member to start one.")
                                      : QStringLiteral("No conversations yet. Search for a member to start one.")));
    }
    for (const ChatInboxItem &item : conversations)
        column->addWidget(new ChatListItem(controller, item, m_onOpen, content));
    const QList<ChatRoom> rooms = controller->otherRooms();
    if (!rooms.isEmpty()) {
        column->addWidget(chatHeading(QStringLiteral("Rooms you can join"), QStringLiteral("chat-rooms-heading"), 12, content));
        for (const ChatRoom &room : rooms)
            column->addWidget(roomRow(room));
    }
    // Takes up the height left over, so a few rows stay at the top instead of spreading out.
    column->addStretch(1);
    return content;
}

QWidget *ChatListView::roomRow(const ChatRoom &room)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("chat-room-") + room.id);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(10);
    row->addWidget(avatarOf(std::nullopt, true, room.announce(), box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addLayout(chatNameRow(room.title, false, 500, box));
    const QString count = QString::number(room.members) + QStringLiteral(" members");
    // A room with 12 members and the description "Help" reads "12 members · Help"; without a
    // description the count stands alone.
    DezText *below = chatElidedLine(room.description.isEmpty() ? count : count + QStringLiteral(" · ") + room.description,
                              TextRole::bodySmall, box);
    below->setObjectName(QStringLiteral("chat-room-line"));
    below->setMuted(true);
    texts->addWidget(below);
    row->addLayout(texts, 1);
    auto *join = new QPushButton(QStringLiteral("Join"), box);
    join->setObjectName(QStringLiteral("chat-join"));
    setKitButtonLook(join, KitButtonLook::outlined);
    join->setAutoDefault(false);
    const QPointer<ChatListView> self(this);
    const QPointer<QPushButton> button(join);
    // The room is captured by copy because the reference belongs to a list that ends with the
    // building of the body, long before a click.
    connect(join, &QPushButton::clicked, this, [self, button, room] {
        if (self)
            startDetached(ChatListView::join(self, button, room)); // its sentence shows as a notice
    });
    row->addWidget(join);
    return box;
}

// Works without an object of its own and receives guarded pointers, since the view, the button or
// the controller may each disappear while the request runs.
QCoro::Task<> ChatListView::join(QPointer<ChatListView> self, QPointer<QPushButton> button, ChatRoom room)
{
    // The click handler has just checked the view, and nothing has waited yet, so it can be used
    // here without another test.
    if (!self->m_controller)
        co_return;
    // One press, one join: the button waits for the answer.
    if (button)
        button->setEnabled(false);
    QPointer<ChatController> controller = self->m_controller;
    auto joining = controller->joinRoom(room, true);
    const std::optional<QString> outcome = co_await std::move(joining);
    // The button is given back after success and failure alike, unless a rebuild has removed it
    // during the request.
    if (button)
        button->setEnabled(true);
    if (!self || !controller)
        co_return;
    // An outcome is a sentence for the member and means the room isn't opened; no value means the
    // join went through.
    if (outcome) {
        showChatNotice(self, *outcome);
        co_return;
    }
    // The copy dates from when the row was built, so the room is fetched afresh after joining. If
    // the controller no longer has it, nothing is opened.
    const ChatRoom *joined = controller->room(room.id);
    if (!joined)
        co_return;
    ChatThread *thread = controller->openRoom(*joined);
    if (thread && self->m_onOpen)
        self->m_onOpen(thread);
}

QCoro::Task<> ChatListView::createRoom(QPointer<ChatListView> self)
{
    auto asking = showChatNewRoomDialog(self);
    const std::optional<ChatNewRoom> made = co_await std::move(asking);
    // Cancelling gives no value, and the view or its controller may have gone while the dialog was
    // open.
    if (!made || !self || !self->m_controller)
        co_return;
    const QPointer<QWidget> view(self.data());
    // Only the outcome is reported; the new room isn't opened from here, unlike after a join.
    co_await sayChatOutcome(view, self->m_controller->createRoom(made->title, made->description, made->announce));
}

// Has three forms: a spinner, a note, or one row for each member found.
QWidget *ChatListView::searchResults()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("chat-search-results"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    const std::optional<QList<ChatProfile>> &results = m_members->results();
    // The spinner shows only while there is nothing else to show. If earlier results are at hand
    // during a new search, their rows stay, which avoids flicker between keystrokes.
    if (m_members->searching() && (!results || results->isEmpty())) {
        column->addStretch(1);
        column->addWidget(new ChatSpinner(20, content), 0, Qt::AlignCenter);
        column->addStretch(1);
        return content;
    }
    // Reached only when no search is running, so "nobody found" isn't said too early. The search's
    // own note goes first, as it can say more than the general sentence.
    if (!results || results->isEmpty()) {
        column->addWidget(note(m_members->note().isEmpty() ? kNoMember : m_members->note()));
        column->addStretch(1);
        return content;
    }
    for (const ChatProfile &profile : *results)
        column->addWidget(memberRow(profile));
    column->addStretch(1);
    return content;
}

QWidget *ChatListView::memberRow(const ChatProfile &profile)
{
    const QPointer<ChatListView> self(this);
    // Holds its own copy of the profile, because the results it came from may be replaced before
    // the row is tapped.
    auto *box = new ChatTapRow([self, profile] {
        if (!self)
            return;
        // Clearing the field goes through the same signal as typing, so the search object learns
        // of it without a separate call.
        self->m_search->clear(); // the conversation list shows again
        if (!self->m_controller)
            return;
        ChatThread *thread = self->m_controller->openPeer(profile);
        if (thread && self->m_onOpen)
            self->m_onOpen(thread);
    }, nullptr);
    box->setObjectName(QStringLiteral("chat-member-") + profile.id);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(10);
    row->addWidget(avatarOf(profile, false, false, box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addLayout(chatNameRow(profile.name, profile.team, 500, box));
    // Team members get a fixed label here in place of their alias.
    DezText *below = chatElidedLine(profile.team ? QStringLiteral("Kelvaro team") : profile.alias, TextRole::bodySmall, box);
    below->setObjectName(QStringLiteral("chat-member-line"));
    below->setMuted(true);
    texts->addWidget(below);
    row->addLayout(texts, 1);
    return box;
}

} // namespace dez

#include "moc_chat_list_view.cpp"
