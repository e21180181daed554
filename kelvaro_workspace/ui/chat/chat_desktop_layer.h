#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace dez {

class ChatController;
class ChatListView;
class ChatThread;

// The chat layer over the desktop shell's page area, for the controller of the nearest chat scope.
// While the controller's panelOpen holds it shows the chat panel at the top right: a card with the
// conversation list, whose chatroom topics open inside it. A press anywhere else on the layer
// closes the panel and still reaches the view below; outside the panel the layer takes no input.
class ChatDesktopLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 344;
    static constexpr int kPanelHeight = 540;
    static constexpr int kPanelTop = 6;
    static constexpr int kPanelRight = 8;

    explicit ChatDesktopLayer(QWidget *parent = nullptr);
    ~ChatDesktopLayer() override;

    ChatController *controller() const { return m_controller; }
    QWidget *panel() const { return m_panel; }
    ChatListView *list() const;
    // Where the panel sits inside the layer.
    QRect panelRect() const;

Q_SIGNALS:
    // The member opened a conversation from the list (the list closed): the conversation windows show it.
    void conversationOpened(ChatThread *thread);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void findController();
    void rebuild();
    void placePanel();

    QPointer<ChatController> m_controller;
    QMetaObject::Connection m_watchPanel;
    QMetaObject::Connection m_watchChat;
    QPointer<QWidget> m_panel;
    QPointer<ChatListView> m_list;
};

} // namespace dez
