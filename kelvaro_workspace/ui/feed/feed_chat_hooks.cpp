/*
 * Keeps one hook and its owner's address in a single static slot; the address is only compared,
 * and a copy already handed out stays callable after removal.
 */
#include "kelvaro_workspace/ui/feed/feed_chat_hooks.h"

namespace dez {

namespace {

struct ShareHook {
    const void *owner = nullptr;
    FeedShareToChat hook;
};

ShareHook &shareHook()
{
    static ShareHook hook;
    return hook;
}

} // namespace

FeedShareToChat feedShareToChat()
{
    return shareHook().hook;
}

void installFeedShareToChat(const void *owner, FeedShareToChat hook)
{
    shareHook() = ShareHook{owner, std::move(hook)};
}

void removeFeedShareToChat(const void *owner)
{
    if (shareHook().owner == owner)
        shareHook() = ShareHook{};
}

} // namespace dez
