#include "kelvaro_workspace/ui/feed/feed_chat_hooks.h"

namespace dez {

namespace {

struct ShareHook {
    QPointer<QObject> owner;
    FeedShareToChat call;
};

ShareHook &shareHook()
{
    static ShareHook hook;
    return hook;
}

} // namespace

const FeedShareToChat &feedShareToChat()
{
    ShareHook &hook = shareHook();
    if (!hook.owner)
        hook.call = nullptr; // its workspace went without removing it
    return hook.call;
}

void installFeedShareToChat(QObject *owner, FeedShareToChat hook)
{
    shareHook() = ShareHook{QPointer<QObject>(owner), std::move(hook)};
}

void removeFeedShareToChat(QObject *owner)
{
    ShareHook &hook = shareHook();
    if (hook.owner == owner)
        hook = ShareHook{};
}

QObject *feedShareToChatOwner()
{
    return shareHook().owner;
}

} // namespace dez
