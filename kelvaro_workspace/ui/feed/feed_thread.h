#pragma once

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/feed/feed_full_page.h"
#include "kelvaro_workspace/ui/feed/kelvaro_feed_reply_media.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace dez {

class ChatController;
class DezStore;
class DezText;
class FeedMentioner;
class FeedNotice;

// How a thread is opened: its post, the card above the replies, the feed's switches and what
// the opener wants to hear back.
struct FeedThreadInputs {
    QPointer<DezStore> store;
    QString owner; // the store's owner when the thread opened
    QJsonObject post;
    // The post's card, given the action that focuses the reply field; none once the post is gone.
    std::function<QWidget *(std::function<void()> focusReply)> card;
    // Whose changed() rebuilds the card (the post book or the feed page's timeline).
    QPointer<QObject> cardSource;
    bool mentions = false;
    std::function<void(const QJsonObject &reply)> onAuthor;
    QString viewerId;
    bool decorations = false;
    bool badges = false;
    bool media = false;
    std::function<void(qint64 count)> onCount;
    std::function<void()> onBlocked;
    QPointer<ChatController> events;
};

// One post with its replies as a full page: the card, the replies newest first with "Older
// comments", and the reply bar with mentions and a voice note or GIF. Follows the lobby's
// "comments" events of its post. Answers that come after the page closed, the member signed out
// or the store changed hands are dropped.
class FeedThreadView : public FeedFullPage {
    Q_OBJECT
public:
    static const QString kPath; // "/api/kelvaro-feed"

    explicit FeedThreadView(FeedThreadInputs inputs, QWidget *parent = nullptr);
    ~FeedThreadView() override;

    const QList<QJsonObject> &replies() const { return m_replies; }
    const QString &cursor() const { return m_cursor; }
    const QString &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    bool paged() const { return m_paged; }
    const QString &clientId() const { return m_clientId; }
    QPlainTextEdit *field() const { return m_field; }
    QPushButton *sendButton() const { return m_send; }
    FeedReplyAttach *attach() const { return m_attach; }
    FeedMentioner *mentioner() const { return m_mentioner; }
    bool current() const;

    void load(bool append = false);
    // Sends the reply in the field; nothing while it cannot be sent.
    void reply();
    void heard(const QJsonObject &event);
    // The "Replies" heading: "Replies", the count and "+" while older replies remain.
    QString heading() const;

private Q_SLOTS:
    void rebuildCard();

private:
    FeedThreadView(FeedThreadInputs inputs, QWidget *body, QWidget *bar, QWidget *parent);
    static Parts frame(const FeedThreadInputs &inputs, QWidget *body, QWidget *bar);
    void refresh();
    void rebuildReplies();
    void rebuildBar();
    void fitField();
    bool canSend() const;
    QWidget *replyRow(const QJsonObject &reply);
    QWidget *authorLine(const QJsonObject &reply);
    static QCoro::Task<> read(QPointer<FeedThreadView> self, bool append);
    static QCoro::Task<> send(QPointer<FeedThreadView> self);
    static QCoro::Task<> options(QPointer<FeedThreadView> self, QJsonObject reply);

    FeedThreadInputs m_in;
    QString m_postId;
    QList<QJsonObject> m_replies;
    QString m_cursor;
    QString m_error;
    QString m_sentBody;
    QString m_clientId;
    std::optional<FeedReplyDraft> m_sentDraft;
    bool m_loading = true;
    bool m_sending = false;
    bool m_paged = false;
    qint64 m_readNumber = 0;

    QVBoxLayout *m_cardSlot;
    QWidget *m_cardView = nullptr;
    DezText *m_heading;
    QWidget *m_errorRow;
    FeedNotice *m_notice;
    QPushButton *m_retry;
    QProgressBar *m_progress;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    QList<QWidget *> m_rows;
    QPushButton *m_older;

    QPlainTextEdit *m_field;
    QPushButton *m_send;
    FeedReplyAttach *m_attach;
    FeedMentioner *m_mentioner;
    QVBoxLayout *m_attachSlot;
    QWidget *m_attachRow = nullptr;
    QWidget *m_attachButtons = nullptr;
    QHBoxLayout *m_buttonSlot;
    int m_barShape = -1;
};

// The thread of one post as a full page over the workspace; completes when it is closed.
QCoro::Task<> showFeedThread(QWidget *context, FeedThreadInputs inputs);

} // namespace dez
