/*
 * Shows the chatroom as a single row and as a page of its open topics, and offers the menus that
 * mute them. The row and the page rebuild their content from the controller in refresh, once at
 * construction and again on each changed signal, so the widgets inside are short-lived snapshots.
 * A click on a topic asks the controller for its thread and hands that to the onOpen callback.
 * Menus run as detached coroutines that can outlast the row they were opened from, which is why
 * they hold guarded pointers and copies.
 */
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/chat/chat_topic_icon.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QContextMenuEvent>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace dez {

namespace {

constexpr char32_t kMutedGlyph = 0xE7F6; // notifications_off
constexpr char32_t kMoreGlyph = 0xE5D4;  // more_vert
constexpr char32_t kBackGlyph = 0xE5C4;  // arrow_back

// The key becomes the object name, by which ChatGroupRow::resizeEvent finds its options button
// again. The icon colour is read from the parent's theme once, while the button is built.
QToolButton *iconButton(char32_t glyph, const QString &tip, const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph, 20, dezThemeOf(parent).mutedColour(), IconFont::material));
    button->setIconSize(QSize(20, 20));
    return button;
}

// Text that does not fit is elided, which suits titles and previews of unknown length.
DezText *line(const QString &text, TextRole role, bool strong, bool muted, QWidget *parent)
{
    auto *out = new DezText(text, role, parent);
    out->setFit(DezText::Fit::elide);
    if (strong)
        out->setWeight(700);
    out->setMuted(muted);
    return out;
}

// Offers the choices, then runs the chosen mute and shows its sentence when it failed.
QCoro::Task<> muteFromMenu(QWidget *context, ChatController *controller, QList<QPair<QString, bool>> choices, QPoint position,
                           std::function<QCoro::Task<std::optional<QString>>(bool)> mute)
{
    // Guarded pointers, since the row or the controller can be destroyed while the menu is open; a
    // refresh of the topics page, for example, deletes its rows.
    const QPointer<QWidget> view(context);
    const QPointer<ChatController> owner(controller);
    QList<QPair<QString, QString>> labelled;
    // The menu hands back a string, so the wanted state travels as "on" or "off" and is turned
    // into a bool again below.
    for (const auto &choice : choices)
        labelled.append({choice.first, choice.second ? QStringLiteral("on") : QStringLiteral("off")});
    auto choosing = chatChoose(context, labelled, position, QStringLiteral("chat-mute-menu"));
    const std::optional<QString> chosen = co_await std::move(choosing);
    // Stops when nothing was chosen or the controller has gone. The mute callbacks of this file
    // use their controller pointer without a check and depend on this one.
    if (!chosen || !owner)
        co_return;
    // "on" calls mute(true) and "off" calls mute(false). No suspension lies between the owner
    // check and this call, so the controller is still there when the callback starts.
    auto muting = sayChatOutcome(view, mute(*chosen == u"on"));
    co_await std::move(muting);
}

} // namespace

// Preview "hi" from sender "ann" gives "ann: hi", and "You: hi" when that sender is the signed-in
// profile. An empty sender leaves the preview alone, and an empty preview gives an empty string,
// which ChatTopicRow takes as the sign to show the topic's own line.
QString chatLastLine(const ChatController *controller, const ChatInboxItem &item)
{
    if (item.lastPreview.isEmpty())
        return QString();
    const bool mine = controller && controller->me() && item.lastSender == controller->me()->profile.id;
    const QString label = mine ? QStringLiteral("You") : item.lastSender;
    return label.isEmpty() ? item.lastPreview : label + QStringLiteral(": ") + item.lastPreview;
}

// Keeps one notice per window, made on first use and reused afterwards. A null context shows
// nothing.
void showChatNotice(QWidget *context, const QString &sentence)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    // The name has to match the one set below, or each call would add another notice to the
    // window. Only direct children are searched, and the notice is created as one.
    auto *notice = window->findChild<BriefNotice *>(QStringLiteral("chat-notice"), Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new BriefNotice(window);
        notice->setObjectName(QStringLiteral("chat-notice"));
    }
    notice->showNotice(QStringLiteral("chat"), sentence, 4000);
}

ChatRowEnd::ChatRowEnd(qint64 lastAt, qint64 unread, bool muted, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-row-end"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // ChatGroupRow passes 0 when the chatroom has no latest topic, and then no time is shown.
    if (lastAt > 0) {
        auto *time = new DezText(chatListTime(lastAt), TextRole::labelSmall, this);
        time->setObjectName(QStringLiteral("chat-row-time"));
        time->setMuted(true);
        column->addWidget(time, 0, Qt::AlignRight);
    }
    // Muting wins over the count: a muted room with 5 unread messages shows the bell icon and no
    // number.
    if (muted) {
        auto *icon = new DezIcon(kMutedGlyph, 16, IconFont::material, this);
        icon->setObjectName(QStringLiteral("chat-row-muted"));
        icon->setColour(dezThemeOf(parent).outlineColour());
        icon->setToolTip(QStringLiteral("Muted"));
        column->addWidget(icon, 0, Qt::AlignRight);
    } else if (unread > 0) {
        auto *count = new ChatCount(unread, this);
        column->addWidget(count, 0, Qt::AlignRight);
    }
}

ChatTeamOnly::ChatTeamOnly(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-team-only"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 1, 6, 1);
    auto *text = new DezText(QStringLiteral("Team only"), TextRole::labelSmall, this);
    text->setColour(dezThemeOf(parent).primary());
    row->addWidget(text);
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the tint would be missing.
    setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha in the colour's name; the plain form would drop it and paint the
    // full primary colour behind text of the same colour. The id selector limits the rule to this
    // widget.
    setStyleSheet(QStringLiteral("QWidget#chat-team-only { background: %1; border-radius: 6px; }")
                      .arg(withOpacity(dezThemeOf(parent).primary(), 0.10).name(QColor::HexArgb)));
}

// --- The chatroom's row ---

ChatGroupRow::ChatGroupRow(ChatController *controller, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("chatroom-row"));
    setCursor(Qt::PointingHandCursor);
    // The constructor installs the layout on this widget, so layout() is valid from here on.
    // refresh depends on that and therefore runs last.
    new QHBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    if (controller)
        connect(controller, &ChatController::changed, this, &ChatGroupRow::refresh);
    installChatLongPress(this, [this](QPoint at) {
        startDetached(showChatroomMenu(this, m_controller, at)); // its sentence shows as a notice
    });
    refresh();
}

// Replaces the whole body instead of updating it, so title, subtitle, count and mute state come
// from the same moment.
void ChatGroupRow::refresh()
{
    if (m_content) {
        layout()->removeWidget(m_content);
        // Deferred, because a refresh can be reached while a child of the old body, such as the
        // options button, is still handling its click.
        m_content->deleteLater();
        m_content = nullptr;
    }
    const std::optional<ChatGroup> group = m_controller ? m_controller->chatroom() : std::nullopt;
    // Without a chatroom the row hides but stays connected, so a later changed signal can bring it
    // back. Below the return the controller is known to be set, since the group came from it.
    setVisible(bool(group));
    if (!group)
        return;
    const bool desktop = nativeDesktop();
    const qint64 unread = m_controller->chatroomUnread();
    const std::optional<ChatOpenTopic> latest = m_controller->chatroomLatest();
    // With a latest topic "News" whose last message is the user's own "hi", this reads "News ·
    // You: hi"; otherwise the chatroom's own line stands in.
    const QString subtitle = latest ? latest->topic.title + QStringLiteral(" · ") + chatLastLine(m_controller, latest->item)
                                    : group->line;

    m_content = new QFrame(this);
    m_content->setObjectName(QStringLiteral("chatroom-row-body"));
    if (!desktop)
        m_content->setStyleSheet(QStringLiteral("QFrame#chatroom-row-body { border: 1px solid %1; border-radius: 14px; }")
                                     .arg(dezThemeOf(this).outlineColour().name()));
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(desktop ? 8 : 12, 6, desktop ? 4 : 12, 6);
    row->setSpacing(desktop ? 10 : 12);
    row->addWidget(new ChatTopicIcon(ChatGlyph::group, std::nullopt, desktop ? 36 : 48, m_content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Unread messages make the title bold and, below, take the muted colour off the subtitle, so
    // both lines change together.
    DezText *title = line(group->title, TextRole::titleSmall, unread >= 1, false, m_content);
    title->setObjectName(QStringLiteral("chatroom-title"));
    texts->addWidget(title);
    if (!subtitle.isEmpty()) {
        DezText *below = line(subtitle, TextRole::bodySmall, false, unread <= 0, m_content);
        below->setObjectName(QStringLiteral("chatroom-subtitle"));
        texts->addWidget(below);
    }
    row->addLayout(texts, 1);
    row->addWidget(new ChatRowEnd(latest ? latest->item.lastAt : 0, unread, m_controller->chatroomMuted(), m_content));
    QToolButton *more = iconButton(kMoreGlyph, QStringLiteral("Chatroom options"), QStringLiteral("chatroom-more"), m_content);
    const QPointer<ChatGroupRow> self(this);
    // The button is captured as a plain pointer, which holds because it is the sender and exists
    // while it emits. Its bottom left corner in screen coordinates puts the menu at the button's
    // lower edge.
    connect(more, &QToolButton::clicked, this, [self, more] {
        if (self)
            startDetached(showChatroomMenu(self, self->m_controller, more->mapToGlobal(more->rect().bottomLeft())));
    });
    // On a phone the options need room; a long press reaches the menu too.
    more->setVisible(desktop || width() >= 330);
    row->addWidget(more);
    layout()->addWidget(m_content);
}

// refresh may run before the row has its final width, so the choice is made again here. On a phone
// a 320-pixel row hides the options button and a 330-pixel row shows it; the limit in refresh has
// to stay the same.
void ChatGroupRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content && !nativeDesktop()) {
        if (auto *more = m_content->findChild<QToolButton *>(QStringLiteral("chatroom-more")))
            more->setVisible(width() >= 330);
    }
}

// A tap counts on release and only inside the row, so pressing and then dragging out cancels it.
void ChatGroupRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

void ChatGroupRow::contextMenuEvent(QContextMenuEvent *event)
{
    startDetached(showChatroomMenu(this, m_controller, event->globalPos())); // its sentence shows as a notice
}

// --- One topic ---

ChatTopicRow::ChatTopicRow(ChatController *controller, ChatOpenTopic topic, std::function<void(ChatThread *)> onOpen,
                           QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_topic(std::move(topic))
    , m_onOpen(std::move(onOpen))
{
    // The topic's key makes the name distinct per topic, while the names inside the row repeat
    // from row to row.
    setObjectName(QStringLiteral("chatroom-topic-") + m_topic.topic.key);
    setCursor(Qt::PointingHandCursor);
    installChatLongPress(this, [this](QPoint at) {
        startDetached(showChatTopicMenu(this, m_controller, m_topic.item, at)); // its sentence shows as a notice
    });
    const bool desktop = nativeDesktop();
    const ChatInboxItem &item = m_topic.item;
    // A muted topic is not highlighted even with unread messages. The value is fixed at
    // construction, as the row has no refresh and is replaced by the page instead.
    m_highlighted = !item.muted && item.unread > 0;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(desktop ? 10 : 14, 8, desktop ? 10 : 14, 8);
    row->setSpacing(12);
    row->addWidget(ChatTopicIcon::topic(m_topic.topic, desktop ? 34 : 40, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    DezText *title = line(m_topic.topic.title, TextRole::titleSmall, m_highlighted, false, this);
    title->setObjectName(QStringLiteral("chatroom-topic-title"));
    texts->addWidget(title);
    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    // The tag sits before the preview, which takes the remaining width and is elided first.
    if (m_topic.topic.policy == u"announce")
        second->addWidget(new ChatTeamOnly(this));
    const QString last = chatLastLine(controller, item);
    // A topic without a last message shows its own descriptive line, so the second line is not
    // left blank.
    DezText *below = line(last.isEmpty() ? m_topic.topic.line : last, TextRole::bodySmall, false, !m_highlighted, this);
    below->setObjectName(QStringLiteral("chatroom-topic-line"));
    second->addWidget(below, 1);
    texts->addLayout(second);
    row->addLayout(texts, 1);
    row->addWidget(new ChatRowEnd(item.lastAt, item.unread, item.muted, this));
}

void ChatTopicRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_controller) {
        // The room is opened at release, not when the row is built. If the controller returns no
        // thread, onOpen is not called and the page stays as it is.
        ChatThread *thread = m_controller->openRoom(m_topic.room);
        if (thread && m_onOpen)
            m_onOpen(thread);
    }
    QWidget::mouseReleaseEvent(event);
}

void ChatTopicRow::contextMenuEvent(QContextMenuEvent *event)
{
    startDetached(showChatTopicMenu(this, m_controller, m_topic.item, event->globalPos())); // its sentence shows as a notice
}

// --- The topics ---

ChatTopicsView::ChatTopicsView(ChatController *controller, std::function<void(ChatThread *)> onOpen,
                               std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onOpen(std::move(onOpen))
    , m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("chatroom-topics-view"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    if (controller)
        connect(controller, &ChatController::changed, this, &ChatTopicsView::refresh);
    // Needs m_column and both callbacks in place, as the back button and the topic rows are built
    // from them.
    refresh();
}

// Takes the largest room's member count, not the sum, so a person in several topics is not counted
// again. Rooms of 12, 40 and 7 give "3 topics · 40 members"; one room with one member gives "1
// topic · 1 member".
QString ChatTopicsView::summary(const QList<ChatOpenTopic> &topics)
{
    if (topics.isEmpty())
        return QString();
    const qsizetype n = topics.size();
    qint64 m = 0;
    for (const ChatOpenTopic &topic : topics)
        m = std::max(m, topic.room.members);
    return QString::number(n) + (n == 1 ? QStringLiteral(" topic") : QStringLiteral(" topics")) + QStringLiteral(" · ")
        + QString::number(m) + (m == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
}

// Rebuilds the page from nothing: header, rows and scroll area are new widgets each time, arranged
// differently for desktop and phone.
void ChatTopicsView::refresh()
{
    // takeAt passes ownership of the layout item to the caller, but the item does not own its
    // widget, so the two are released separately. The widget's deletion is deferred because a
    // click inside it may have led here.
    while (QLayoutItem *old = m_column->takeAt(0)) {
        if (QWidget *widget = old->widget())
            widget->deleteLater();
        delete old;
    }
    const bool desktop = nativeDesktop();
    const std::optional<ChatGroup> group = m_controller ? m_controller->chatroom() : std::nullopt;
    const QList<ChatOpenTopic> topics = m_controller ? m_controller->topics() : QList<ChatOpenTopic>();
    const QString title = group ? group->title : QStringLiteral("Kelvaro Chatroom");
    const QString summaryText = summary(topics);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("chatroom-header"));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(desktop ? 8 : 16, 10, 12, 10);
    headerColumn->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    // A phone gets no back button from this page, and neither does a desktop page created without
    // a callback.
    if (desktop && m_onBack) {
        QToolButton *back = iconButton(kBackGlyph, QStringLiteral("Back to Chats"), QStringLiteral("chatroom-back"), header);
        // The handler keeps its own copy of the callback, so it does not reach through the view's
        // member while it runs.
        const std::function<void()> onBack = m_onBack;
        connect(back, &QToolButton::clicked, this, [onBack] { onBack(); });
        top->addWidget(back);
    }
    top->addWidget(new ChatTopicIcon(ChatGlyph::group, std::nullopt, desktop ? 36 : 58, header));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *heading = new DezText(title, desktop ? TextRole::titleMedium : TextRole::titleLarge, header);
    heading->setObjectName(QStringLiteral("chatroom-topics-title"));
    heading->setWeight(700);
    heading->setMaxLines(2);
    names->addWidget(heading);
    // The summary stands beside the icon on desktop and under the description on a phone. The two
    // conditions exclude each other, so at most one widget bears this name.
    if (desktop && !summaryText.isEmpty()) {
        DezText *count = line(summaryText, TextRole::bodySmall, false, true, header);
        count->setObjectName(QStringLiteral("chatroom-topics-summary"));
        names->addWidget(count);
    }
    top->addLayout(names, 1);
    headerColumn->addLayout(top);
    if (group && !group->line.isEmpty()) {
        auto *about = new DezText(group->line, TextRole::bodySmall, header);
        about->setObjectName(QStringLiteral("chatroom-topics-line"));
        about->setMuted(true);
        headerColumn->addWidget(about);
    }
    if (!desktop && !summaryText.isEmpty()) {
        DezText *count = line(summaryText, TextRole::bodySmall, false, true, header);
        count->setObjectName(QStringLiteral("chatroom-topics-summary"));
        headerColumn->addWidget(count);
    }

    // Made without a parent; the scroll area, or the page widget on a phone, takes ownership
    // further down.
    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(desktop ? 0 : 12, 0, desktop ? 0 : 12, 12);
    rowColumn->setSpacing(0);
    // Topic rows go into holder: the plain column on desktop, the bordered card inside it on a
    // phone.
    QWidget *holder = rows;
    if (!desktop) {
        // On a phone the rows sit in one rounded card.
        holder = new QFrame(rows);
        holder->setObjectName(QStringLiteral("chatroom-topics-card"));
        // The id selector keeps the border on the card itself; a bare QFrame rule would also reach
        // frames nested in it.
        holder->setStyleSheet(QStringLiteral("QFrame#chatroom-topics-card { border: 1px solid %1; border-radius: 14px; }")
                                  .arg(dezThemeOf(this).outlineColour().name()));
        new QVBoxLayout(holder);
        holder->layout()->setContentsMargins(0, 0, 0, 0);
        holder->layout()->setSpacing(0);
        rowColumn->addWidget(holder);
    }
    // The cast is valid because both possible holders were given a QVBoxLayout above; another
    // layout type would break it.
    auto *holderColumn = static_cast<QVBoxLayout *>(holder->layout());
    if (topics.isEmpty()) {
        auto *note = new DezText(QStringLiteral("No topic is open right now."), TextRole::bodyMedium, holder);
        note->setObjectName(QStringLiteral("chatroom-topics-none"));
        note->setMuted(true);
        note->setAlignment(Qt::AlignHCenter);
        holderColumn->addWidget(note);
    }
    for (qsizetype i = 0; i < topics.size(); ++i) {
        // Dividers go between rows only, so 3 topics on a phone get 2 of them. Desktop rows follow
        // each other without any.
        if (i > 0 && !desktop) {
            holderColumn->addWidget(new KitDivider(KitInk::text, 3, holder));
        }
        holderColumn->addWidget(new ChatTopicRow(m_controller, topics.at(i), m_onOpen, holder));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rowColumn->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("chatroom-topics"));
    // Lets the content follow the viewport's width, which the eliding lines need to know where to
    // cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    if (desktop) {
        // On desktop the header stays outside the scroll area and remains visible while the topics
        // move.
        m_column->addWidget(header);
        m_column->addWidget(new KitDivider(KitInk::text, 3, this));
        scroll->setWidget(rows);
    } else {
        // One scrolling list: the header scrolls with the rows.
        auto *all = new QWidget;
        auto *allColumn = new QVBoxLayout(all);
        allColumn->setContentsMargins(0, 0, 0, 0);
        // The header was created as a child of the view; moving it here makes it belong to the
        // scrolled page and be deleted with it.
        header->setParent(all);
        allColumn->addWidget(header);
        allColumn->addWidget(rows, 1);
        // Set only after the layout is filled, since QScrollArea expects the widget's layout to
        // exist before this call.
        scroll->setWidget(all);
    }
    m_column->addWidget(scroll, 1);
}

// --- Menus ---

QCoro::Task<> showChatroomMenu(QWidget *context, ChatController *controller, QPoint position)
{
    if (!controller || !context)
        co_return;
    // The bool is the state to set, not the present one. A partly muted chatroom is offered both
    // entries, one with nothing muted only the first, and a fully muted one only the second.
    QList<QPair<QString, bool>> choices;
    if (!controller->chatroomMuted())
        choices.append({QStringLiteral("Mute the whole Chatroom"), true});
    if (controller->chatroomPartlyMuted())
        choices.append({QStringLiteral("Unmute the whole Chatroom"), false});
    const QPointer<ChatController> owner(controller);
    // The lambda holds a guarded pointer and uses it unchecked; muteFromMenu tests the same
    // controller just before calling it.
    auto muting = muteFromMenu(context, controller, choices, position,
                               [owner](bool muted) { return owner->muteChatroom(muted); });
    co_await std::move(muting);
}

// The item is taken by value, so the coroutine keeps its own copy when the topic row that opened
// the menu is replaced.
QCoro::Task<> showChatTopicMenu(QWidget *context, ChatController *controller, ChatInboxItem item, QPoint position)
{
    if (!controller || !context)
        co_return;
    // Offers one entry, the opposite of the state in the copied item: a muted topic gives "Unmute"
    // with false.
    const QList<QPair<QString, bool>> choices{{item.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"), !item.muted}};
    const QPointer<ChatController> owner(controller);
    // The lambda copies the item as well, so the mute applies to the topic the menu was opened
    // for, whatever the page shows by then.
    auto muting = muteFromMenu(context, controller, choices, position,
                               [owner, item](bool muted) { return owner->mute(item, muted); });
    co_await std::move(muting);
}

} // namespace dez

#include "moc_chat_topics_view.cpp"
