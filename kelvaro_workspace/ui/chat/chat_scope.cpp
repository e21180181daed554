/*
 * Lets a widget find the chat controller of the workspace it sits in, by climbing its parents to
 * the nearest one with a scope attached. The scope is a plain child object of its host and dies
 * with it. Opening the chat list starts from such a lookup, then toggles a panel on the desktop or
 * pushes a page on a phone.
 */
#include "kelvaro_workspace/ui/chat/chat_scope.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/chat/chat_pages.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QWidget>

namespace dez {

ChatScope::ChatScope(QWidget *host) : QObject(host) {}

ChatScope *ChatScope::install(QWidget *host, ChatController *controller)
{
    // Installing again on the same host only swaps the controller. Scopes deeper down are not
    // searched, so a nested host gets its own.
    auto *scope = host->findChild<ChatScope *>(QString(), Qt::FindDirectChildrenOnly);
    if (!scope)
        scope = new ChatScope(host);
    scope->m_controller = controller;
    return scope;
}

ChatController *ChatScope::read(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        // The nearest scope decides, even when its controller is gone: the result is then null and
        // no outer scope is tried.
        if (auto *scope = w->findChild<ChatScope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope->controller();
    }
    return nullptr;
}

namespace {
QCoro::Task<> pushListPage(QPointer<DezPageStack> stack, DezRoute route)
{
    if (stack)
        co_await stack->push(std::move(route));
}
} // namespace

void openChatList(const QWidget *context)
{
    ChatController *controller = ChatScope::read(context);
    if (!controller || !controller->enabled())
        return;
    if (nativeDesktop()) {
        controller->setPanelOpen(!controller->panelOpen());
        return;
    }
    // The builder may run after this function has returned, so it holds a guarded pointer.
    const QPointer<ChatController> chat(controller);
    DezRoute route = chatScreen(context, [chat]() -> QWidget * { return new ChatListPage(chat); });
    startDetached(pushListPage(QPointer(DezPageStack::rootOf(context)), std::move(route))); // its result is not needed
}

} // namespace dez

#include "moc_chat_scope.cpp"
