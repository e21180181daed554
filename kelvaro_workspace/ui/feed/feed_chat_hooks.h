#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace dez {

// Sends a feed post into chat, from the view that asked (the feed's "Send in chat").
using FeedShareToChat = std::function<void(QWidget *context, const QJsonObject &post)>;

// The feed's share-to-chat hook: empty unless a workspace with chat is open. The feed reads it when
// the member shares, and offers "Send in chat" only while it is set.
const FeedShareToChat &feedShareToChat();
// Installs the hook for an owner; a later owner takes it over.
void installFeedShareToChat(QObject *owner, FeedShareToChat hook);
// Removes the hook, only when it is still the owner's own.
void removeFeedShareToChat(QObject *owner);
// The owner of the hook in force, or none.
QObject *feedShareToChatOwner();

} // namespace dez
