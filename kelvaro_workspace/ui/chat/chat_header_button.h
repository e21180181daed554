#pragma once

#include "kelvaro_workspace/core/chat/chat_controller.h"

#include <QPointer>
#include <QToolButton>

#include <functional>

namespace dez {

class ChatCount;

// The chat button of the workspace header: the chat icon with the unread badge of the chat
// controller above it (ChatScope), following its changes. Without a controller, or while chat
// is off for the member, it takes no space.
class ChatHeaderButton : public QToolButton {
    Q_OBJECT
public:
    explicit ChatHeaderButton(std::function<void()> onPressed, double iconSize = 20, QWidget *parent = nullptr);

    ChatController *controller() const { return m_controller; }
    ChatCount *badge() const { return m_badge; }

protected:
    bool event(QEvent *event) override;

private:
    void findController();
    void refresh();
    void placeBadge();

    std::function<void()> m_onPressed;
    QPointer<ChatController> m_controller;
    QMetaObject::Connection m_watch;
    ChatCount *m_badge;
};

} // namespace dez
