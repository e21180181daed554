#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace dez {

class ChatController;
class ChatMemberSearch;
class DezText;

// One place a post can be sent to: a member, a room, or a chatroom topic with its room.
struct ShareTarget {
    std::optional<ChatProfile> profile;
    std::optional<ChatRoom> room;
    std::optional<ChatTopic> topic;

    // "peer:" and the member's id, else "room:" and the room's id (a topic has its room's key).
    QString key() const;
    // The member's name, else the topic's title, else the room's title.
    QString name() const;
    // "Kelvaro team" or the alias for a member, the topic's line, or "{members} members" for a room.
    QString line() const;
};

// The places listed before any search: the first 8 recent conversations the member may write in,
// then the chatroom topics the member may post to.
struct SharePlaces {
    QList<ShareTarget> recent;
    QList<ShareTarget> topics;
    static SharePlaces of(const ChatController *controller);
};

// The content of the share-to-chat dialog: the places, the member search, one optional line of
// text and the send button. The message id stays the same across failed sends to one place and
// is drawn afresh when another place is chosen, so the server can tell a retry from a new share.
class ShareToChatSheet : public QWidget {
    Q_OBJECT
public:
    static const QString kNoMember; // "No member found by that name."

    ShareToChatSheet(ChatController *controller, QString postId, QString postTitle, QWidget *parent = nullptr);

    const std::optional<ShareTarget> &chosen() const { return m_chosen; }
    const QString &shareId() const { return m_shareId; }
    bool sending() const { return m_sending; }
    const QString &error() const { return m_error; }
    ChatMemberSearch *memberSearch() const { return m_members; }
    QLineEdit *searchField() const { return m_search; }
    QPlainTextEdit *wordsField() const { return m_words; }
    QPushButton *sendButton() const { return m_send; }

    void choose(const ShareTarget &target);
    void send();
    void refresh();

Q_SIGNALS:
    // The post went: the dialog closes with true.
    void sent();
    // The close button.
    void closeAsked();

private:
    static QCoro::Task<> deliver(QPointer<ShareToChatSheet> self);
    QWidget *placeList();
    QWidget *results();
    QWidget *row(const ShareTarget &target);
    QWidget *muted(const QString &text);
    void showSending();
    QString bodySignature() const;

    QPointer<ChatController> m_controller;
    QString m_postId;
    ChatMemberSearch *m_members;
    std::optional<ShareTarget> m_chosen;
    QString m_shareId;
    bool m_sending = false;
    QString m_error;
    QLineEdit *m_search = nullptr;
    QScrollArea *m_body = nullptr;
    DezText *m_errorLine = nullptr;
    QPlainTextEdit *m_words = nullptr;
    QPushButton *m_send = nullptr;
    QWidget *m_spinner = nullptr;
    QString m_bodySignature;
};

// Shares a feed post into chat: nothing while chat is off, "Chat is paused for your account."
// while the member may not write, otherwise the dialog "share-to-chat"; "Sent" once the post went.
// True when it was sent.
QCoro::Task<bool> showShareToChat(QWidget *context, ChatController *controller, QString postId, QString postTitle);

} // namespace dez
