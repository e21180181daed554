/*
 * Keeps a header button in step with the chat controller of the scope around it. The controller is
 * looked up on construction, once more when the event loop next runs, and on a change of parent,
 * and each lookup ends in a refresh. That refresh decides visibility first, then tooltip and
 * badge, so a hidden button keeps its old count until it shows again.
 */
#include "kelvaro_workspace/ui/chat/chat_header_button.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QEvent>
#include <QTimer>

#include <cmath>

namespace dez {

namespace {
constexpr char32_t kChatGlyph = 0xE0CB; // Material "chat_bubble_outline"
} // namespace

ChatHeaderButton::ChatHeaderButton(std::function<void()> onPressed, double iconSize, QWidget *parent)
    : QToolButton(parent)
    , m_onPressed(std::move(onPressed))
    , m_badge(new ChatCount(0, this))
{
    setObjectName(QStringLiteral("chat-open"));
    setAutoRaise(true);
    setIcon(glyphIcon(kChatGlyph, iconSize, argb(tone::accentBlue), IconFont::material));
    const int side = int(std::ceil(iconSize));
    setIconSize(QSize(side, side));
    setMinimumSize(side + 20, side + 14);
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    findController();
    // The header is often built before it is placed under the workspace's scope.
    QTimer::singleShot(0, this, &ChatHeaderButton::findController);
}

bool ChatHeaderButton::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        findController();
    const bool handled = QToolButton::event(event);
    if (event->type() == QEvent::Resize)
        placeBadge();
    return handled;
}

void ChatHeaderButton::findController()
{
    ChatController *found = ChatScope::read(this);
    // Only a different controller moves the connection, so repeated lookups don't stack up several
    // refreshes for one change.
    if (found != m_controller) {
        disconnect(m_watch);
        m_controller = found;
        if (found)
            m_watch = connect(found, &ChatController::changed, this, &ChatHeaderButton::refresh);
    }
    refresh();
}

void ChatHeaderButton::refresh()
{
    const bool shown = m_controller && !m_controller->disposed() && m_controller->enabled();
    setVisible(shown);
    if (!shown)
        return;
    const qint64 count = m_controller->unread();
    setToolTip(count < 1 ? QStringLiteral("Chats") : QString::number(count) + QStringLiteral(" unread in Chats"));
    m_badge->setCount(count);
    m_badge->setVisible(count > 0);
    placeBadge();
}

void ChatHeaderButton::placeBadge()
{
    // Size comes before position, since the right edge is worked out from the badge's width: a
    // button 40 wide with a badge 16 wide puts it at x 24. A badge wider than the button starts at
    // 0.
    m_badge->resize(m_badge->sizeHint());
    m_badge->move(std::max(0, width() - m_badge->width()), 0);
}

} // namespace dez

#include "moc_chat_header_button.cpp"
