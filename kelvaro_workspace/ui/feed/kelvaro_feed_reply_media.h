#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/feed/media/feed_reply_media.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace dez {

class ChatVoiceRecorder;
class DezApi;
class DezStore;
class DezText;
class FeedNotice;

// The attachment being composed: a prepared file (a voice note or a GIF file) or a GIF of the
// GIF service; `media` is the storage key once the file was uploaded, kept for every later send.
struct FeedReplyDraft {
    std::optional<ChatOutgoing> file;
    std::optional<FeedGifPick> pick;
    std::optional<QString> media;
};

// Where a GIF file of the device comes from; the chosen file's path, or none.
class FeedGifFilePicker {
public:
    virtual ~FeedGifFilePicker() = default;
    virtual QCoro::Task<std::optional<QString>> gif(QWidget *context) = 0;
};

// The open-file dialog with the one filter "GIF".
class DeviceFeedGifPicker : public FeedGifFilePicker {
public:
    QCoro::Task<std::optional<QString>> gif(QWidget *context) override;
};

// The process's GIF file picker, a DeviceFeedGifPicker unless another was put in its place.
FeedGifFilePicker &feedGifFilePicker();
// Puts another picker in its place (tests); none gives the dialog back. The caller keeps it.
void setFeedGifFilePicker(FeedGifFilePicker *picker);

// The attachment of the reply a member writes in a post's thread: at most one voice note or one
// GIF. It records with the chat's recorder, plays the note back before it is sent, takes a GIF
// of the service or a GIF file, and gives the reply request's fields, uploading a file once.
// Every change says changed(); after dispose() nothing changes and nobody is told.
class FeedReplyAttach : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 200;
    static const QString kDraftKey; // "feed-reply-draft"

    explicit FeedReplyAttach(DezStore *store, QObject *parent = nullptr);
    ~FeedReplyAttach() override;

    bool on() const;
    qint64 limitMs() const;
    qint64 elapsedMs() const;
    bool recording() const { return m_recording; }
    bool preparing() const { return m_preparing; }
    const QString &notice() const { return m_notice; }
    const std::optional<FeedReplyDraft> &draft() const { return m_draft; }
    const std::optional<QString> &heardCopy() const { return m_heard; }
    bool disposed() const { return m_disposed; }
    DezStore *store() const { return m_store; }

    // Report their failures in notice() only.
    QCoro::Task<> record();
    QCoro::Task<> stop();
    QCoro::Task<> cancel();
    QCoro::Task<> hear();
    QCoro::Task<> gifFromDevice(QWidget *context = nullptr);
    void choose(const FeedGifPick &pick);
    // The fields the reply request carries; throws the upload's failure.
    QCoro::Task<QJsonObject> fields(DezApi *api);
    void clear();
    void dispose();

    // How elapsed time is read from the stopwatch (tests put a clock of their own here).
    static std::function<qint64(const QElapsedTimer &)> &reading();

Q_SIGNALS:
    void changed();

private:
    void set(const std::function<void()> &change);
    void forgetHeard();
    void tick();
    void stopTicking();
    static QCoro::Task<> recordTask(QPointer<FeedReplyAttach> self);
    static QCoro::Task<> stopTask(QPointer<FeedReplyAttach> self);

    QPointer<DezStore> m_store;
    std::shared_ptr<ChatVoiceRecorder> m_recorder;
    QTimer *m_tick = nullptr;
    QElapsedTimer m_stopwatch;
    bool m_disposed = false;
    std::optional<QString> m_heard;
    bool m_recording = false;
    bool m_preparing = false;
    bool m_starting = false;
    QString m_notice;
    std::optional<FeedReplyDraft> m_draft;
};

// The GIF window's answer: the member asked for a device file, or chose a GIF.
struct FeedGifChoice {
    bool device = false;
    std::optional<FeedGifPick> pick;
};

// What the GIF button runs: the GIF window when the server names a GIF service, else the file.
QCoro::Task<> attachFeedGif(QWidget *context, QPointer<FeedReplyAttach> attach);
// The GIF window as a dialog over the context's window; none when closed without a choice.
QCoro::Task<std::optional<FeedGifChoice>> showFeedGifPicker(QWidget *context, FeedGifLibrary library);

// "GIF" and the microphone: the two attach buttons of the reply bar.
class FeedReplyAttachButtons : public QWidget {
    Q_OBJECT
public:
    FeedReplyAttachButtons(FeedReplyAttach *attach, bool enabled, std::function<void()> onGif, QWidget *parent = nullptr);
    bool active() const;

private:
    void redraw();
    QPointer<FeedReplyAttach> m_attach;
    bool m_enabled;
    QList<QWidget *> m_buttons;
};

// One voice note as a pill: the play button, the progress and the time, following the shared
// voice player while it holds this line's key.
class FeedVoiceLine : public QWidget {
    Q_OBJECT
public:
    FeedVoiceLine(QString key, qint64 durationMs, std::function<void()> onPlay, QWidget *parent = nullptr);
    QString timeText() const;
    double progress() const;
    bool playing() const;

private:
    void redraw();
    QString m_key;
    qint64 m_durationMs;
    QWidget *m_play;
    QWidget *m_bar;
    DezText *m_time;
};

// Under the reply field: the running recording, "Getting it ready…", the composed attachment
// with its remove button, and the last failure.
class FeedReplyAttachRow : public QWidget {
    Q_OBJECT
public:
    FeedReplyAttachRow(FeedReplyAttach *attach, bool enabled, QWidget *parent = nullptr);

private:
    void redraw();
    QPointer<FeedReplyAttach> m_attach;
    bool m_enabled;
    QWidget *m_content = nullptr;
    FeedNotice *m_notice = nullptr;
};

// The box a reply's GIF takes: 180 high at its aspect (held between 0.5 and 3), at most 240 wide.
QSize feedReplyGifBox(qint64 width, qint64 height);

// A sent reply's voice note or GIF.
class FeedReplyMediaView : public QWidget {
    Q_OBJECT
public:
    FeedReplyMediaView(DezStore *store, FeedReplyMedia media, QWidget *parent = nullptr);
    const QString &error() const { return m_error; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void redraw();
    static QCoro::Task<> play(QPointer<FeedReplyMediaView> self);

    QPointer<DezStore> m_store;
    FeedReplyMedia m_media;
    QString m_error;
    bool m_watching = false;
    QWidget *m_content = nullptr;
};

} // namespace dez
