#include "kelvaro_workspace/core/chat/chat_thread.h"

namespace dez {

ChatThread::ChatThread(ChatController *controller, ChatProfile peer, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_peer(std::move(peer))
{
}

ChatThread::ChatThread(ChatController *controller, ChatRoom room, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_room(std::move(room))
{
}

ChatThread::~ChatThread()
{
    dispose();
}

QString ChatThread::key() const
{
    if (m_peer)
        return QStringLiteral("peer:") + m_peer->id;
    return QStringLiteral("room:") + (m_room ? m_room->id : QString());
}

void ChatThread::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void ChatThread::setMinimized(bool minimized)
{
    if (m_disposed)
        return;
    m_minimized = minimized;
    notify();
}

void ChatThread::setRoom(ChatRoom room)
{
    if (m_disposed || !m_room)
        return;
    m_room = std::move(room);
    notify();
}

void ChatThread::dispose()
{
    m_disposed = true;
}

} // namespace dez

#include "moc_chat_thread.cpp"
