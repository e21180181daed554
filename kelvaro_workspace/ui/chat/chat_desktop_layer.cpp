/*
 * Shows the open conversations of one chat controller above a page: a list panel, windows along
 * the bottom edge and a column of bubbles. The layer looks its controller up through the chat
 * scope, and the controller's signals run rebuild(), which makes or drops the panel, then
 * layoutChats(), which matches widgets to threads, then placePanel(), which sets the geometry and
 * the mask. Buttons and taps do not move widgets themselves; they call the controller, and the
 * change comes back along that path. The mask leaves the page its own input outside the shown
 * parts, so an application-wide event filter notices the presses that close the panel.
 */
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_list_view.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/chat/chat_thread_header.h"
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

constexpr char32_t kLayerMinimiseGlyph = 0xE931; // minimize
constexpr char32_t kLayerCloseGlyph = 0xE5CD;    // close
// A press held this long runs the long-press action, and the release after it no longer counts as
// a tap.
constexpr int kBubbleHoldMs = 500;

// The key becomes the object name, by which the window's buttons can be looked up. The size serves
// both for drawing the glyph and as the icon size, so the icon is not scaled.
QToolButton *layerButton(char32_t glyph, const QString &tip, const QString &key, QColor colour, int size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(glyphIcon(glyph, size, colour, IconFont::material));
    button->setIconSize(QSize(size, size));
    return button;
}

// Takes a part off the screen now and frees it later: it may be handling the press that ended it.
template <typename T>
void dropChatPart(QPointer<T> &part)
{
    if (!part)
        return;
    // Hidden at once because deleteLater() frees the widget only when control is back in the event
    // loop.
    part->hide();
    // Without its name the dying widget cannot be found in place of a new one made for the same
    // thread in the meantime.
    part->setObjectName(QString());
    part->deleteLater();
    part = nullptr;
}

} // namespace

void chatAnnounce(ChatController *controller, const ChatInboxItem &item)
{
    // The callbacks set in findController() pass on a guarded pointer, which is null once the
    // controller is gone.
    if (!controller || controller->disposed())
        return;
    // The second argument is true for a direct conversation only; a room joins as a bubble without
    // being loaded.
    controller->peek(item, item.kind == u"direct");
    playDezSound(DezSound::message);
}

// --- Bubble face ---

ChatBubbleFace::ChatBubbleFace(ChatThread *thread, int size, std::function<void()> onTap, std::function<void()> onLongPress,
                               QWidget *parent)
    : QWidget(parent)
    , m_thread(thread)
    , m_size(size)
    , m_onTap(std::move(onTap))
    , m_onLongPress(std::move(onLongPress))
{
    // The key keeps its prefix, as in "chat-bubble-peer:ana-lopez".
    setObjectName(thread ? QStringLiteral("chat-bubble-") + thread->key() : QString());
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    m_avatar = new ChatAvatar({}, this);
    // Presses fall through the avatar to the face, whose handlers tell a tap from a hold.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a long-press action there is no timer, so m_held stays false and a release inside
    // the face is a tap however long the press lasted.
    if (m_onLongPress) {
        m_hold = new QTimer(this);
        m_hold->setSingleShot(true);
        m_hold->setInterval(kBubbleHoldMs);
        connect(m_hold, &QTimer::timeout, this, [this] {
            // Set before the action runs, so the release that follows is not taken for a tap as
            // well.
            m_held = true;
            if (m_onLongPress)
                m_onLongPress();
        });
    }
    if (thread) {
        // The unread count is asked of the controller, so the face follows the controller's
        // changes besides those of its thread.
        connect(thread, &ChatThread::changed, this, &ChatBubbleFace::refresh);
        if (thread->controller())
            connect(thread->controller(), &ChatController::changed, this, &ChatBubbleFace::refresh);
    }
    refresh();
}

void ChatBubbleFace::refresh()
{
    // The guarded pointer is null after the thread is deleted; the face then keeps its last look.
    if (!m_thread)
        return;
    ChatAvatar::Look look;
    const bool topic = bool(m_thread->topic());
    // The raised circle keeps a ring of surface around the avatar, wide enough for its badge.
    look.size = topic ? m_size : m_size - 2 * ChatAvatar::kBadgeReach;
    // A thread with a peer shows that person's profile; one without is drawn as a room, with its
    // topic if it has one.
    if (m_thread->peer()) {
        look.profile = m_thread->peer();
    } else {
        look.room = true;
        look.announce = m_thread->room() && m_thread->room()->announce();
        look.topic = m_thread->topic();
    }
    look.unread = m_thread->controller() ? m_thread->controller()->unreadOf(m_thread) : 0;
    m_avatar->setLook(look);
    // The badge reaches past the square; the avatar widget is centred on the face.
    const QSize hint = m_avatar->sizeHint();
    // Taking off the square's own offset inside the avatar widget centres the square, not the
    // widget with its badge. The margin is 0 for a topic and kBadgeReach on each side otherwise.
    const QRectF square = m_avatar->square();
    m_avatar->setGeometry(int((m_size - look.size) / 2 - square.x()), int((m_size - look.size) / 2 - square.y()),
                          hint.width(), hint.height());
    update();
}

void ChatBubbleFace::paintEvent(QPaintEvent *)
{
    // A topic's avatar fills the whole face, so no circle is painted behind it.
    if (!m_thread || m_thread->topic())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DezTheme &theme = dezThemeOf(this);
    painter.setPen(QPen(theme.outlineColour(), 1));
    painter.setBrush(theme.surface());
    // The half pixel keeps the one-pixel outline inside the widget: at size 42 the ellipse runs
    // from 0.5 to 41.5, and the pen covers 0 to 42.
    painter.drawEllipse(QRectF(0.5, 0.5, m_size - 1, m_size - 1));
}

void ChatBubbleFace::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_held = false;
    if (m_hold)
        m_hold->start();
    // An accepted press stays with the face instead of going on to its parent, and the matching
    // release comes back here.
    event->accept();
}

void ChatBubbleFace::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    if (m_hold)
        m_hold->stop();
    // Moving off the face before letting go cancels the tap. The result is worked out and m_held
    // reset before the action runs, because no member may be touched after it.
    const bool tapped = !m_held && rect().contains(event->position().toPoint());
    m_held = false;
    if (tapped && m_onTap)
        m_onTap(); // may take this face away
}

// --- Desktop bubble ---

ChatBubble::ChatBubble(ChatThread *thread, QWidget *parent) : QWidget(parent), m_thread(thread)
{
    setObjectName(QStringLiteral("chat-desktop-bubble"));
    // The face starts at (6, 6) and is 42 high, so the height of 48 ends exactly at its lower
    // edge; the width leaves kBadgeReach more to the right of it.
    setFixedSize(kReach + kFace + ChatAvatar::kBadgeReach, kReach + kFace);
    // The actions below hold a guard on the thread and not the bubble, since the call they make
    // can lead to the bubble being dropped.
    const QPointer<ChatThread> shown(thread);
    // Passing false takes the thread out of the minimised state; the layout that follows can then
    // give it a window.
    m_face = new ChatBubbleFace(thread, kFace, [shown] {
        if (shown && shown->controller())
            shown->controller()->minimize(shown, false);
    }, {}, this);
    m_face->move(kReach, kReach);
    m_face->setToolTip(thread ? thread->title() : QString());
    const DezTheme &theme = dezThemeOf(parent);
    auto *close = layerButton(kLayerCloseGlyph, QStringLiteral("Close chat"), QStringLiteral("chat-bubble-close"),
                              theme.textColour(), 12, this);
    close->setAutoRaise(false);
    close->setFixedSize(20, 20);
    // The radius is half of the fixed 20 by 20 size, which makes the badge a circle.
    close->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 10px; padding: 0; }")
                             .arg(theme.surface().name(), theme.outlineColour().name()));
    // Its corner lies kReach outside the face's top-left corner on both axes.
    close->move(0, 0);
    connect(close, &QToolButton::clicked, this, [shown] {
        if (shown && shown->controller())
            shown->controller()->close(shown);
    });
    // Shown by enterEvent() and hidden again by leaveEvent().
    close->hide();
    m_close = close;
}

void ChatBubble::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_close->show();
    // The badge covers 0 to 20 on both axes and the face begins at 6, so the badge must lie on top
    // to get the clicks where they overlap.
    m_close->raise();
    QWidget::enterEvent(event);
}

void ChatBubble::leaveEvent(QEvent *event)
{
    // Going from the face to the badge does not lead here: both are children, and the pointer is
    // still within the bubble.
    m_hovering = false;
    m_close->hide();
    QWidget::leaveEvent(event);
}

// --- Window ---

ChatWindow::ChatWindow(ChatThread *thread, QWidget *parent) : QFrame(parent), m_thread(thread)
{
    setObjectName(QStringLiteral("chat-window-") + (thread ? thread->key() : QString()));
    const DezTheme &theme = dezThemeOf(parent);
    auto *column = new QVBoxLayout(this);
    // One pixel is left free at the left, top and right for the outline that paintEvent() draws;
    // the bottom has no outline and needs none.
    column->setContentsMargins(1, 1, 1, 0);
    column->setSpacing(0);
    const QPointer<ChatThread> shown(thread);
    QToolButton *minimise = layerButton(kLayerMinimiseGlyph, QStringLiteral("Minimise"), QStringLiteral("chat-window-minimise"),
                                        theme.textColour(), 18, this);
    connect(minimise, &QToolButton::clicked, this, [shown] {
        if (shown && shown->controller())
            shown->controller()->minimize(shown);
    });
    QToolButton *close = layerButton(kLayerCloseGlyph, QStringLiteral("Close chat"), QStringLiteral("chat-window-close"),
                                     theme.textColour(), 18, this);
    connect(close, &QToolButton::clicked, this, [shown] {
        if (shown && shown->controller())
            shown->controller()->close(shown);
    });
    // The two buttons are made first because the header takes them in its constructor.
    column->addWidget(new ChatThreadHeader(thread, {minimise, close}, this));
    auto *divider = new KitDivider(KitInk::outline, 1, this);
    divider->setObjectName(QStringLiteral("chat-window-divider"));
    column->addWidget(divider);
    m_view = new ChatThreadView(thread, true, true, this);
    // The stretch gives the conversation all the height that the header and the divider leave.
    column->addWidget(m_view, 1);
}

void ChatWindow::paintEvent(QPaintEvent *)
{
    // Painted here rather than by a style sheet: the key's ":" cannot stand in a selector.
    // Docked: only the top corners are rounded, so the window sits on the bottom edge.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DezTheme &theme = dezThemeOf(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
    const double r = 12;
    QPainterPath path;
    // The path starts and ends one pixel below the box and is not closed, so the stroke draws no
    // bottom line. At 328 by 452 the box runs from (0.5, 0.5) to (327.5, 452), and the sides run
    // on to 453, past the widget's edge.
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + r);
    path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
    path.lineTo(box.right() - r, box.top());
    path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
    path.lineTo(box.right(), box.bottom() + 1);
    painter.fillPath(path, theme.surface());
    painter.setPen(QPen(theme.outlineColour(), 1));
    painter.drawPath(path);
}

// --- Layer ---

ChatDesktopLayer::ChatDesktopLayer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-desktop-layer"));
    setAttribute(Qt::WA_TranslucentBackground);
    // An explicit hide() keeps the layer from appearing along with its parent; placePanel() shows
    // it once there is something to cover.
    hide();
    // Installed on the application because a press outside the mask goes to the page and is not
    // delivered to the layer.
    qApp->installEventFilter(this);
    findController();
    // The shell is often built before it is placed under the workspace's scope.
    QTimer::singleShot(0, this, &ChatDesktopLayer::findController);
}

ChatDesktopLayer::~ChatDesktopLayer()
{
    // Taken off while the members that eventFilter() reads still exist.
    qApp->removeEventFilter(this);
}

// Each window needs one step, besides 60 at the right and 16 to spare. A width of 1000 gives 924 /
// 336 = 2 and 1200 gives 1124 / 336 = 3. The second window fits from 748 and the third from 1084;
// a layer without width still counts as 1.
int ChatDesktopLayer::capacityFor(int width)
{
    return std::clamp((width - kWindowRight - 16) / kWindowStep, 1, 3);
}

ChatListView *ChatDesktopLayer::list() const
{
    return m_list;
}

QRect ChatDesktopLayer::panelRect() const
{
    // The 14 is the 6 above the panel and 8 below it. A layer 700 high gives the full 540, one 300
    // high gives 286, and one under 14 gives 0 instead of a negative height.
    const int height = std::max(0, std::min(this->height() - 14, kPanelHeight));
    return QRect(width() - kPanelRight - kPanelWidth, kPanelTop, kPanelWidth, height);
}

QList<ChatWindow *> ChatDesktopLayer::windows() const
{
    QList<ChatWindow *> out;
    for (const QPointer<ChatWindow> &window : m_windowOrder) {
        // The guard is null if the widget was deleted elsewhere, so callers get only living
        // windows.
        if (window)
            out.append(window);
    }
    return out;
}

QList<ChatBubble *> ChatDesktopLayer::bubbles() const
{
    QList<ChatBubble *> out;
    for (const QPointer<ChatBubble> &bubble : m_bubbleOrder) {
        if (bubble)
            out.append(bubble);
    }
    return out;
}

bool ChatDesktopLayer::event(QEvent *event)
{
    // A new parent can lie under another chat scope, so the controller is looked up again.
    if (event->type() == QEvent::ParentChange)
        findController();
    return QWidget::event(event);
}

void ChatDesktopLayer::findController()
{
    ChatController *found = ChatScope::read(this);
    // Running again with the same controller must change nothing, or the signals would be
    // connected twice.
    if (found == m_controller)
        return;
    // The stored handles cut just the links to the previous controller; a handle not yet connected
    // is harmless here.
    disconnect(m_watchPanel);
    disconnect(m_watchChat);
    m_controller = found;
    if (found) {
        m_watchPanel = connect(found, &ChatController::panelOpenChanged, this, &ChatDesktopLayer::rebuild);
        m_watchChat = connect(found, &ChatController::changed, this, &ChatDesktopLayer::rebuild);
        // The controller holds these callbacks and may outlive the layer, so they capture a guard
        // on the controller and nothing of the layer.
        const QPointer<ChatController> chat(found);
        found->onDirectMessage = [chat](const ChatInboxItem &item, const ChatMessage &) { chatAnnounce(chat, item); };
        // A wide tablet announces direct messages only.
        if (desktopPointer())
            found->onRoomActivity = [chat](const ChatInboxItem &item) { chatAnnounce(chat, item); };
        else
            found->onRoomActivity = nullptr;
    }
    rebuild();
}

// Brings the panel in line with the controller, then the windows and bubbles. It runs on every
// change signal, so whatever is still wanted has to be kept and not made anew.
void ChatDesktopLayer::rebuild()
{
    const bool on = m_controller && !m_controller->disposed() && m_controller->enabled();
    const bool open = on && m_controller->panelOpen();
    if (!open) {
        if (m_panel) {
            m_panel->hide(); // its shadow is drawn outside the layer's mask while it is shown
            m_panel->deleteLater(); // the list starts afresh next time, with an empty search
        }
        // Cleared by hand because the deletion is deferred: a panel opened again in the same turn
        // must find no old one here.
        m_panel = nullptr;
        m_list = nullptr;
    }
    // An existing panel is left alone, so a change in the chats does not empty its search field.
    if (open && !m_panel) {
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("chat-panel"));
        const DezTheme &theme = dezThemeOf(this);
        // The selector names this one frame, which keeps the border off any frames inside it.
        card->setStyleSheet(QStringLiteral("QFrame#chat-panel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(theme.surface().name(), theme.outlineColour().name()));
        auto *shadow = new QGraphicsDropShadowEffect(card);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 60));
        card->setGraphicsEffect(shadow);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(1, 1, 1, 1);
        const QPointer<ChatDesktopLayer> self(this);
        m_list = new ChatListView(m_controller, [self](ChatThread *thread) {
            if (!self)
                return;
            // The list opened the conversation already, as the newest window; the panel makes way.
            if (self->m_controller)
                self->m_controller->setPanelOpen(false);
            // The panel is already hidden by now if the controller signalled the closing; its
            // deferred deletion lets this callback of its own list finish.
            Q_EMIT self->conversationOpened(thread);
        }, {}, card);
        column->addWidget(m_list);
        m_panel = card;
        // A child added to a parent already on screen stays hidden until it is shown.
        m_panel->show();
    }
    // With no usable controller every part goes, and the layer hides without a layout.
    if (!on) {
        for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
            dropChatPart(it.value());
        for (auto it = m_bubbles.begin(); it != m_bubbles.end(); ++it)
            dropChatPart(it.value());
        m_windows.clear();
        m_bubbles.clear();
        m_windowOrder.clear();
        m_bubbleOrder.clear();
        hide();
        return;
    }
    layoutChats();
}

void ChatDesktopLayer::layoutChats()
{
    // A change signalled during a layout would come back here through rebuild(). The flag makes
    // that nested run return, so the hashes are not altered under the loops below.
    if (!m_controller || m_laying)
        return;
    m_laying = true;
    const int capacity = capacityFor(width());
    // A layer not laid out yet says nothing of the room there will be.
    if (width() > 0)
        m_controller->setMaxOpen(capacity);

    // Windows: the newest of the threads not minimised that fit; every other thread is a bubble,
    // also one that no longer fits (it is not minimised, so it comes back when there is room).
    const QList<ChatThread *> threads = m_controller->threads();
    QList<ChatThread *> shown;
    for (ChatThread *thread : threads) {
        if (!thread->minimized())
            shown.append(thread);
    }
    // Threads come oldest first, so the end of the list is the newest: with room for two, ana, tom
    // and gold leave tom and gold.
    if (shown.size() > capacity)
        shown = shown.mid(shown.size() - capacity);
    QList<ChatThread *> bubbled;
    for (ChatThread *thread : threads) {
        if (!shown.contains(thread))
            bubbled.append(thread);
    }
    // Beyond six the oldest get no bubble. They stay open in the controller and come back when a
    // place falls free.
    if (bubbled.size() > kMostBubbles)
        bubbled = bubbled.mid(bubbled.size() - kMostBubbles);
    std::reverse(bubbled.begin(), bubbled.end()); // the most recently opened at the top

    // Parts no longer wanted go before new ones are made. The keys are only compared and not
    // followed, since a closed thread may already be gone.
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (!shown.contains(it.key())) {
            dropChatPart(it.value());
            it = m_windows.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_bubbles.begin(); it != m_bubbles.end();) {
        if (!bubbled.contains(it.key())) {
            dropChatPart(it.value());
            it = m_bubbles.erase(it);
        } else {
            ++it;
        }
    }

    const int W = width();
    const int H = height();
    // Normally 452; a layer 300 high gives 284, which keeps 16 free above the window.
    const int windowHeight = std::max(0, std::min(H - 16, kWindowHeight));
    m_windowOrder.clear();
    const qsizetype n = shown.size();
    for (qsizetype i = 0; i < n; ++i) {
        ChatThread *thread = shown.at(i);
        // A new thread gets an empty entry here and then a window. One that already has a window
        // keeps it, with its view, and is merely moved.
        QPointer<ChatWindow> &window = m_windows[thread];
        if (!window) {
            window = new ChatWindow(thread, this);
            window->show();
        }
        // The last thread is the newest and stands furthest right. With two windows the offsets
        // are 396 and 60, so at width 1000 they begin at 276 and 612, with a gap of 8.
        const int right = int(n - i - 1) * kWindowStep + kWindowRight;
        window->setGeometry(W - right - kWindowWidth, H - windowHeight, kWindowWidth, windowHeight);
        window->raise(); // over the panel
        m_windowOrder.append(window);
    }
    m_bubbleOrder.clear();
    const qsizetype bubbleCount = bubbled.size();
    for (qsizetype i = 0; i < bubbleCount; ++i) {
        ChatThread *thread = bubbled.at(i);
        QPointer<ChatBubble> &bubble = m_bubbles[thread];
        if (!bubble) {
            bubble = new ChatBubble(thread, this);
            bubble->show();
        }
        // From the bottom: each face has 8 of space above it; the column is 8 from the right and
        // 10 from the bottom.
        const int fromBottom = int(bubbleCount - 1 - i);
        // At height 700 the lowest face starts at 648 and the one above it at 598.
        const int faceTop = H - 10 - ChatBubble::kFace - fromBottom * (ChatBubble::kFace + 8);
        const int faceLeft = W - 8 - ChatBubble::kFace;
        // The bubble begins kReach before its face on both axes, so this shift puts the face
        // itself at the computed place.
        bubble->move(faceLeft - ChatBubble::kReach, faceTop - ChatBubble::kReach);
        bubble->raise(); // over the windows
        m_bubbleOrder.append(bubble);
    }
    placePanel(); // showing the layer may deliver its pending resize, which finds this layout done
    m_laying = false;
}

// Places the panel and gathers the region the layer covers, which becomes its mask. It runs last,
// once the windows and bubbles have their geometry.
void ChatDesktopLayer::placePanel()
{
    QRegion region;
    if (m_panel) {
        const QRect at = panelRect();
        m_panel->setGeometry(at);
        // The extra pixels, most of them below, leave room in the mask for part of the shadow,
        // which falls downwards.
        region += at.adjusted(-1, -1, 1, 6);
    }
    for (ChatWindow *window : windows())
        region += window->geometry();
    for (ChatBubble *bubble : bubbles())
        region += bubble->geometry();
    // What the layer no longer covers shows the page again.
    if (parentWidget() && region != m_region)
        parentWidget()->update(m_region.translated(pos()));
    // Kept in the layer's own coordinates, hence the shift by pos() when the parent repaints the
    // old area.
    m_region = region;
    // Qt takes an empty mask for no mask at all, and the layer would then cover the whole page, so
    // it is hidden instead.
    if (region.isEmpty()) {
        hide();
        return;
    }
    // Only the panel, the windows and the bubbles take input; the rest stays the page's.
    setMask(region);
    if (!isVisible())
        show();
    // Siblings added or raised since the last layout would otherwise lie over the chats.
    raise();
}

void ChatDesktopLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can change how many windows fit, so the threads are divided again; the panel is
    // placed anew as part of the same run.
    layoutChats();
}

// Takes a point in layer coordinates. The panel's place counts whether or not there is a panel, so
// the caller checks m_panel first.
bool ChatDesktopLayer::takesInput(QPoint at) const
{
    if (panelRect().contains(at))
        return true;
    for (ChatWindow *window : windows()) {
        if (window->geometry().contains(at))
            return true;
    }
    for (ChatBubble *bubble : bubbles()) {
        if (bubble->geometry().contains(at))
            return true;
    }
    return false;
}

bool ChatDesktopLayer::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees every event of the application, so the type is tested first.
    if (event->type() != QEvent::MouseButtonPress || !m_panel || !isVisible() || !m_controller)
        return QWidget::eventFilter(watched, event);
    auto *target = qobject_cast<QWidget *>(watched);
    // The press is also offered to objects that are not widgets, and other top-level windows such
    // as dialogs have their own; neither closes the panel.
    if (!target || target->window() != window())
        return QWidget::eventFilter(watched, event);
    // A press on this window, over the layer and outside what it shows, closes the panel; the
    // press goes on.
    const QPoint at = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    if (rect().contains(at) && !takesInput(at))
        m_controller->setPanelOpen(false);
    // The base filter lets the event through, so the page still gets the press that closed the
    // panel.
    return QWidget::eventFilter(watched, event);
}

namespace {

// Keeps the layer over the whole of its content.
class ChatLayerHost : public QWidget {
public:
    explicit ChatLayerHost(QWidget *content)
    {
        setObjectName(QStringLiteral("chat-layer-host"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
        // Made after the content, so it lies above it, and kept out of the column, which would
        // otherwise give it a place of its own.
        m_layer = new ChatDesktopLayer(this);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // No layout manages the layer, so its size is set here; the resulting resize lays out the
        // chats.
        m_layer->setGeometry(rect());
        m_layer->raise();
    }

private:
    ChatDesktopLayer *m_layer;
};

} // namespace

// The caller must place the returned widget and not the content, which on a native desktop becomes
// a child of the host.
QWidget *chatDesktopOver(QWidget *content)
{
    if (!nativeDesktop())
        return content;
    return new ChatLayerHost(content);
}

} // namespace dez

#include "moc_chat_desktop_layer.cpp"
