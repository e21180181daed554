#pragma once

#include <QJsonObject>

#include <functional>

class QWidget;

namespace dez {

// Sends a post in chat; installed by the hosted workspace while chat is on for the member.
using FeedShareToChat = std::function<void(QWidget *context, const QJsonObject &post)>;
// The hook in force, or an empty function while no workspace with chat is open. The feed reads it
// when the member shares, and offers "Send in chat" only while it is set.
FeedShareToChat feedShareToChat();
// Installs a hook on behalf of an owner; a later install of another owner replaces it.
void installFeedShareToChat(const void *owner, FeedShareToChat hook);
// Removes the hook only while it is still the one this owner installed.
void removeFeedShareToChat(const void *owner);

} // namespace dez
