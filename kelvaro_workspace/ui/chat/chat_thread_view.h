#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/chat/chat_voice_recorder.h"
#include "kelvaro_workspace/core/fund/fund_records.h"

#include <QCoroTask>
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dez {

class ChatController;
class ChatThread;
class DezText;

// One marked stretch of a message's words: a mentioned member or a post link.
struct ChatWordSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    QString member; // the mentioned member's id, for a mention
    QString post;   // the post id, for a link
    friend bool operator==(const ChatWordSpan &, const ChatWordSpan &) = default;
};

// The mentions of a body (the longest name first at each "@"), then, with links, the post links
// that overlap no mention; sorted by start.
QList<ChatWordSpan> chatWordSpans(const QString &body, const QList<ChatMention> &mentions, bool links);
// "9:05 AM" in local time.
QString chatMessageTime(qint64 atMillis);
// "Today", "Yesterday", else "Mon, Jan 5", counted in whole local days back from now.
QString chatDayLabel(qint64 atMillis, qint64 nowMillis);
// "m:ss" of the whole seconds, halves rounded up; none counts as 0.
QString chatVoiceLength(std::optional<qint64> milliseconds);
// The emoji of the composer's panel, in order.
const QStringList &chatPanelEmoji();
// The label of a report reason code; an unknown code is shown as it is.
QString chatReportReasonLabel(const QString &code);

// Asks the member for one file of a kind ("photo", "video" or "file"): its path, or none when
// nothing was chosen.
using ChatFileChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString kind)>;
// Puts another chooser in place of the open-file dialog (tests); none gives the dialog back.
void setChatFileChooser(ChatFileChooser chooser);
// Asks the member where to save a received file, offering its name: the chosen path, or empty.
using ChatSaveChooser = std::function<QCoro::Task<QString>(QWidget *context, QString suggestedName)>;
// Puts another chooser in place of the save-file dialog (tests); none gives the dialog back.
void setChatSaveChooser(ChatSaveChooser chooser);

// The conversation screen of one chat thread: the messages, growing upwards from the composer,
// with day labels, sender lines, quotes, reactions, shared posts, fund applications and the
// messages still being sent; the typing, failure and video lines; the emoji panel and the reply
// banner; and at the bottom the composer, the recording bar or the bar that says why the member
// cannot write. While it is shown the thread is kept read. The page or window around it shows the
// conversation's title.
class ChatThreadView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHighlightMs = 1400;

    ChatThreadView(ChatThread *thread, bool compact, bool autofocus, QWidget *parent = nullptr);
    ~ChatThreadView() override;

    ChatThread *thread() const { return m_thread; }
    // Shows another thread: what belonged to the old one (reply, highlight, fund cards) goes;
    // the composer's text and a recording stay.
    void setThread(ChatThread *thread);
    bool compact() const { return m_compact; }

    QPlainTextEdit *composer() const { return m_compose; }
    bool emojiOpen() const { return m_emojiOpen; }
    void setEmojiOpen(bool open);
    bool recording() const { return m_recording; }
    bool attaching() const { return m_attaching; }
    void setAttaching(bool attaching);
    const std::optional<double> &videoProgress() const { return m_videoProgress; }
    void setVideoProgress(std::optional<double> progress);
    const std::optional<ChatMessage> &replyTarget() const { return m_reply; }
    // The reply target, cleared.
    std::optional<ChatMessage> takeReply();
    std::optional<qint64> highlighted() const { return m_highlighted; }
    // The closed bar's sentence for the thread now; empty while the member's chat identity is
    // not known yet (the bar shows a spinner then).
    static QString closedText(const ChatThread *thread);

    // --- What the member does ---
    void insertEmoji(const QString &emoji);
    // Mentions, in rooms: the list of members under the composer while an "@" word is typed.
    const QList<ChatProfile> &mentionCandidates() const { return m_candidates; }
    const QList<ChatMention> &pickedMentions() const { return m_picked; }
    void pickName(const ChatProfile &profile);
    void closeNames();
    // The picked mentions in the order they were picked, cleared, with the list closed.
    QList<ChatMention> takeMentions();
    void send();
    // The attach menu's choice: "photo", "video" or "file".
    QCoro::Task<> pick(QString kind);
    QCoro::Task<> pickVideo();
    QCoro::Task<> startVoice();
    QCoro::Task<> cancelVoice();
    QCoro::Task<> sendVoice();
    // What a click on an attachment does: the photo viewer, the system's video player, the shared
    // voice player, or for a downloaded file the system's program when it is a document or media
    // file whose bytes agree with its name, else "Save as…" to a place the member picks.
    void viewPicture(ChatAttachment attachment);
    QCoro::Task<> playVideo(ChatAttachment attachment);
    QCoro::Task<> playVoice(ChatAttachment attachment);
    QCoro::Task<> openOutside(ChatAttachment attachment);
    bool fetchingVoice(const QString &key) const { return m_fetchingVoices.contains(key); }
    // Opens the message's menu at a global position and carries out the choice.
    QCoro::Task<> openMenu(qint64 seq, QPoint globalPosition);
    QCoro::Task<> report(ChatMessage message);
    QCoro::Task<> react(ChatMessage message, QString emoji);
    // Brings a loaded message into view and flashes it.
    void showMessage(qint64 seq);
    // The message list's distance from its newest end, in pixels.
    int offsetFromNewest() const;
    void jumpToNewest();

    // One read of each fund application shown; none when it cannot be read.
    QCoro::Task<std::optional<FundApplication>> fundApplication(QString id);

Q_SIGNALS:
    // The view rebuilt itself after a change.
    void rebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct FundRead;
    struct RowLook;
    struct ListInputs;
    // One row of the list as it is on screen.
    struct ListRow {
        QString id; // "m" and the message's seq, or "p" and the pending send's id
        QWidget *widget = nullptr;
        std::shared_ptr<const RowLook> look;
        int height = -1; // at the list's width; none until measured
        QRect at;        // where it was last placed
    };

    void threadChanged();
    void rebuild();
    // Brings the list in line with the thread: rows whose look changed are made again, the others
    // stay as they are.
    void updateList();
    void placeRows();
    void clearRows();
    // Places the rows one under the other at the viewport's width, the newest at the bottom edge:
    // a row is moved or resized only when its place changed, so a change lays out nothing else.
    void fitList();
    // Runs a change of the list and keeps the newest message in view when the member was there,
    // else the first row in sight where it was.
    void keepPlace(const std::function<void()> &change);
    QDate localDay(qint64 atMillis);
    void rebuildBottom();
    void composerChanged();
    void nameTyped();
    void rebuildNames();
    static QCoro::Task<> searchNames(QPointer<ChatThreadView> self, QString query, int counter);
    void scrolled(int value);
    void stopRecording();
    void tick();
    void notice(const QString &sentence);
    // Hands prepared media to the thread with the composer's text as its caption.
    void sendPrepared(ChatThread *pickedFor, const ChatOutgoing &outgoing);
    void follow(ChatThread *thread);

    QWidget *messageRow(const RowLook &look, QWidget *parent);
    QWidget *pendingRow(const ChatPending &pending, QWidget *parent);
    QWidget *bubble(const QString &body, bool mine, const QList<ChatMention> &mentions, const std::optional<ChatReply> &quote,
                    bool removed, QWidget *parent);
    QWidget *words(const QString &body, const QList<ChatMention> &mentions, bool removed, QWidget *parent);
    QWidget *quoteView(const ChatReply &reply, int lines, std::function<void()> onTap, QWidget *parent);
    QWidget *quoteOver(const ChatReply &reply, bool mine, QWidget *parent);
    QWidget *attachmentView(const RowLook &look, QWidget *parent);
    QWidget *outgoingView(const ChatPending &pending, QWidget *parent);
    QString mediaOwner() const;
    QCoro::Task<> saveOutside(QString cached, QString name);
    static QCoro::Task<> showPicture(QPointer<QWidget> viewer, QString owner, QUrl address, ChatAttachment attachment);
    QWidget *emptyView(QWidget *parent);
    QWidget *closedBar(QWidget *parent);
    QWidget *reactionChips(const ChatMessage &message, QWidget *parent);
    QString myId() const;
    ChatController *controller() const;

    static QCoro::Task<> tell(QPointer<ChatThreadView> self, QCoro::Task<std::optional<QString>> action,
                              std::optional<QString> success = std::nullopt);
    static QCoro::Task<std::optional<FundApplication>> readApplication(QPointer<ChatController> controller, QString id);

    QPointer<ChatThread> m_thread;
    QPointer<ChatController> m_watched;
    QMetaObject::Connection m_threadWatch;
    QMetaObject::Connection m_controllerWatch;
    bool m_compact;
    bool m_autofocus;
    bool m_focused = false;
    bool m_emojiOpen = false;
    bool m_attaching = false;
    std::optional<double> m_videoProgress;
    std::shared_ptr<ChatVoiceRecorder> m_recorder;
    bool m_recording = false;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    std::optional<ChatMessage> m_reply;
    std::optional<qint64> m_timeShown;
    std::optional<qint64> m_highlighted;
    QTimer m_highlightTimer;
    QHash<QString, std::shared_ptr<FundRead>> m_fundReads;
    QSet<QString> m_fetchingVoices;
    QList<ChatMention> m_picked;
    std::optional<QString> m_nameQuery;
    int m_nameAt = -1;
    QList<ChatProfile> m_candidates;
    QTimer m_nameTimer;
    int m_nameSearch = 0;
    QScrollArea *m_names = nullptr;
    QHash<QString, std::optional<double>> m_openingVideos; // by key, with the download's progress once known
    bool m_building = false;
    bool m_fitting = false;
    int m_fromNewest = 0; // the list's distance from its newest end
    std::vector<ListRow> m_rows;      // oldest first, the pending sends last
    std::shared_ptr<const ListInputs> m_listInputs; // what the rows were last worked out from
    int m_rowsWidth = -1;             // the width the rows were measured at
    QSet<const QObject *> m_remeasure; // rows whose height may have changed since
    QHash<qint64, QDate> m_days;      // the local day of each message time, worked out once
    QWidget *m_olderSlot = nullptr;   // the far end: a spinner while older messages exist
    QString m_myId;       // the member the list was built for

    QVBoxLayout *m_column = nullptr;
    QWidget *m_area = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listBody = nullptr;
    DezText *m_typing = nullptr;
    QWidget *m_errorRow = nullptr;
    DezText *m_errorText = nullptr;
    QWidget *m_emoji = nullptr;
    QWidget *m_videoRow = nullptr;
    DezText *m_videoText = nullptr;
    QProgressBar *m_videoBar = nullptr;
    QWidget *m_replyRow = nullptr;
    QWidget *m_bottom = nullptr;
    QWidget *m_composerRow = nullptr;
    QToolButton *m_attach = nullptr;
    QToolButton *m_emojiToggle = nullptr;
    QPlainTextEdit *m_compose = nullptr;
    QToolButton *m_send = nullptr;
    QToolButton *m_voice = nullptr;
    QWidget *m_recordingBar = nullptr;
    DezText *m_timer = nullptr;
    QWidget *m_closed = nullptr;
};

// Opens a thread's conversation screen as a page of the page stack that holds the context: a bar
// with the conversation's avatar and title and a way back, and the screen below it.
void openChatThread(QWidget *context, ChatThread *thread);

} // namespace dez
