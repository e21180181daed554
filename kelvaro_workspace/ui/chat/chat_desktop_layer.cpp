#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/chat/chat_list_view.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

ChatDesktopLayer::ChatDesktopLayer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-desktop-layer"));
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    qApp->installEventFilter(this);
    findController();
    // The shell is often built before it is placed under the workspace's scope.
    QTimer::singleShot(0, this, &ChatDesktopLayer::findController);
}

ChatDesktopLayer::~ChatDesktopLayer()
{
    qApp->removeEventFilter(this);
}

ChatListView *ChatDesktopLayer::list() const
{
    return m_list;
}

QRect ChatDesktopLayer::panelRect() const
{
    const int height = std::max(0, std::min(this->height() - 14, kPanelHeight));
    return QRect(width() - kPanelRight - kPanelWidth, kPanelTop, kPanelWidth, height);
}

bool ChatDesktopLayer::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        findController();
    return QWidget::event(event);
}

void ChatDesktopLayer::findController()
{
    ChatController *found = ChatScope::read(this);
    if (found == m_controller)
        return;
    disconnect(m_watchPanel);
    disconnect(m_watchChat);
    m_controller = found;
    if (found) {
        m_watchPanel = connect(found, &ChatController::panelOpenChanged, this, &ChatDesktopLayer::rebuild);
        m_watchChat = connect(found, &ChatController::changed, this, &ChatDesktopLayer::rebuild);
    }
    rebuild();
}

void ChatDesktopLayer::rebuild()
{
    const bool open = m_controller && !m_controller->disposed() && m_controller->enabled() && m_controller->panelOpen();
    if (!open) {
        if (m_panel)
            m_panel->deleteLater(); // the list starts afresh next time, with an empty search
        m_panel = nullptr;
        m_list = nullptr;
        hide();
        return;
    }
    if (!m_panel) {
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("chat-panel"));
        const DezTheme &theme = dezThemeOf(this);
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
            // The list opened the conversation already; the panel makes way for its window.
            if (self->m_controller) {
                self->m_controller->setPanelOpen(false);
                // The hosted workspace shows the controller's chosen thread as a page over the shell.
                self->m_controller->setShownThread(thread);
            }
            Q_EMIT self->conversationOpened(thread);
        }, {}, card);
        column->addWidget(m_list);
        m_panel = card;
        m_panel->show();
    }
    show();
    raise();
    placePanel();
}

void ChatDesktopLayer::placePanel()
{
    if (!m_panel)
        return;
    const QRect at = panelRect();
    m_panel->setGeometry(at);
    // Only the panel takes input; the rest of the page area stays the page's.
    setMask(QRegion(at.adjusted(-1, -1, 1, 6)));
}

void ChatDesktopLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

bool ChatDesktopLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !m_panel || !isVisible() || !m_controller)
        return QWidget::eventFilter(watched, event);
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != window())
        return QWidget::eventFilter(watched, event);
    // A press on this window, over the layer and outside the panel, closes it; the press goes on.
    const QPoint at = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    if (rect().contains(at) && !panelRect().contains(at))
        m_controller->setPanelOpen(false);
    return QWidget::eventFilter(watched, event);
}

} // namespace dez

#include "moc_chat_desktop_layer.cpp"
