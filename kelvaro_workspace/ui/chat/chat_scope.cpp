#include "kelvaro_workspace/ui/chat/chat_scope.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"

#include <QWidget>

namespace dez {

ChatScope::ChatScope(QWidget *host) : QObject(host) {}

ChatScope *ChatScope::install(QWidget *host, ChatController *controller)
{
    auto *scope = host->findChild<ChatScope *>(QString(), Qt::FindDirectChildrenOnly);
    if (!scope)
        scope = new ChatScope(host);
    scope->m_controller = controller;
    return scope;
}

ChatController *ChatScope::read(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *scope = w->findChild<ChatScope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope->controller();
    }
    return nullptr;
}

void openChatList(const QWidget *context)
{
    ChatController *controller = ChatScope::read(context);
    if (!controller || !controller->enabled())
        return;
    controller->setPanelOpen(!controller->panelOpen());
}

} // namespace dez

#include "moc_chat_scope.cpp"
