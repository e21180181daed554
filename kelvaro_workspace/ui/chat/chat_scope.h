#pragma once

#include "kelvaro_workspace/core/chat/chat_controller.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace dez {


// Hands the chat controller of a hosted workspace to every view below the widget it is
// installed on. Views read it when they need it and follow its changed() themselves.
class ChatScope : public QObject {
    Q_OBJECT
public:
    static ChatScope *install(QWidget *host, ChatController *controller);
    // The controller of the nearest scope above the widget (the widget included), or none.
    static ChatController *read(const QWidget *context);

    ChatController *controller() const { return m_controller; }

private:
    explicit ChatScope(QWidget *host);
    QPointer<ChatController> m_controller;
};

// Opens the chat list: on the desktop it shows or hides the chat list panel of the chat layer;
// on a phone it pushes the list's page.
// Nothing happens without a controller above the context or while chat is off for the member.
void openChatList(const QWidget *context);

} // namespace dez
