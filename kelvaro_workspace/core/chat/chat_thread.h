#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QObject>
#include <QString>

#include <optional>

namespace dez {

class ChatController;

// One open conversation of a chat controller: with one member (a peer) or in one room. It tells
// its watchers through changed() after every change, and never once it was disposed.
class ChatThread : public QObject {
    Q_OBJECT
public:
    ChatThread(ChatController *controller, ChatProfile peer, QObject *parent = nullptr);
    ChatThread(ChatController *controller, ChatRoom room, QObject *parent = nullptr);
    ~ChatThread() override;

    ChatController *controller() const { return m_controller; }
    const std::optional<ChatProfile> &peer() const { return m_peer; }
    const std::optional<ChatRoom> &room() const { return m_room; }
    // "peer:" and the peer's id, or "room:" and the room's id.
    QString key() const;
    bool minimized() const { return m_minimized; }
    bool disposed() const { return m_disposed; }

    void setMinimized(bool minimized);
    // The room's newer record, from a home read.
    void setRoom(ChatRoom room);
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void notify();

    ChatController *m_controller;
    std::optional<ChatProfile> m_peer;
    std::optional<ChatRoom> m_room;
    bool m_minimized = false;
    bool m_disposed = false;
};

} // namespace dez
