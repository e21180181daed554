/*
 * Holds the one attachment a feed reply can carry, a voice note or a GIF, from recording or
 * picking it to the JSON fields sent with the reply. Recording and device files pass through a
 * prepare step into m_draft, a library pick goes there directly, and fields() uploads a file the
 * first time it is asked. State shown to the user changes inside set(), which then emits
 * changed(). The flags m_starting, m_recording and m_preparing keep a new recording or device pick
 * from starting while another is under way. Tasks that use the object after a wait hold it by
 * QPointer, since it may be disposed or deleted meanwhile.
 */
#include "kelvaro_workspace/ui/feed/kelvaro_feed_reply_media.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/core/chat/chat_voice_recorder.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/media/feed_upload.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "platform/app_folders.h"

#include <QApplication>

#include <chrono>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>
#include <QUrl>

#include <qcorosignal.h>

namespace dez {

// Names the draft to the shared voice player, so that forgetHeard() can tell the draft's playback
// from another note's.
const QString FeedReplyAttach::kDraftKey = QStringLiteral("feed-reply-draft");

namespace {

// Returns a reference to the pointer, so the getter and the setter share one slot. Being a local
// static, it does not depend on the order in which files are initialised.
FeedGifFilePicker *&pickerSlot()
{
    static FeedGifFilePicker *slot = nullptr;
    return slot;
}

// Needs a store that is not null: on() and limitMs() test it before they call. The limits are
// built anew on each call.
FeedReplyLimits replyLimits(DezStore *store)
{
    return FeedReplyLimits(*FeedMediaBook::of(store));
}

// A GIF larger than the limit is never read whole: one byte past it is enough to refuse it.
std::optional<QByteArray> readReplyGif(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // With a limit of 1000, a 5000-byte file comes back as 1001 bytes and a file of exactly 1000
    // as 1000, so the caller can tell the two apart by size.
    QByteArray bytes = file.read(limit + 1);
    // A failed read also returns bytes, perhaps none, so only error() tells it from a short or
    // empty file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Rethrows to sort the failure by type: a FormatError brings its own sentence for the user,
// anything else gets the caller's words. The pointer must hold an exception, as it does inside a
// catch block.
QString failureText(const std::exception_ptr &failure, const QString &otherwise)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FormatError &error) {
        return error.sentence();
    } catch (...) {
        return otherwise;
    }
}

} // namespace

QCoro::Task<std::optional<QString>> DeviceFeedGifPicker::gif(QWidget *context)
{
    // The dialog belongs to its parent window and goes with it, so it is held by a QPointer and
    // tested again after the wait.
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : QApplication::activeWindow(), QString(),
                                                   QString(), QStringLiteral("GIF (*.gif)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters({QStringLiteral("image/gif")});
    // Returns at once, unlike exec(), so no nested event loop runs; the finished signal resumes
    // this task.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // Read before the dialog goes: it is deleted only once its answer is taken.
    const QStringList chosen = dialog->selectedFiles();
    // Deferred, because the task may have been resumed from within the dialog's own signal.
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.constFirst();
}

FeedGifFilePicker &feedGifFilePicker()
{
    static DeviceFeedGifPicker device;
    return pickerSlot() ? *pickerSlot() : device;
}

// The picker is not owned and must stay alive while it is set. Passing null brings the device's
// own dialog back.
void setFeedGifFilePicker(FeedGifFilePicker *picker)
{
    pickerSlot() = picker;
}

FeedReplyAttach::FeedReplyAttach(DezStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

FeedReplyAttach::~FeedReplyAttach()
{
    dispose();
}

// Hands out a reference to one function shared by all instances, so assigning to it replaces the
// clock everywhere. The default reads 0 from a stopwatch that is not running, since elapsed() has
// no defined value then.
std::function<qint64(const QElapsedTimer &)> &FeedReplyAttach::reading()
{
    static std::function<qint64(const QElapsedTimer &)> read = [](const QElapsedTimer &watch) {
        return watch.isValid() ? watch.elapsed() : 0;
    };
    return read;
}

bool FeedReplyAttach::on() const
{
    return m_store && replyLimits(m_store).replies();
}

// Without a store the limit is 60000 ms, one minute.
qint64 FeedReplyAttach::limitMs() const
{
    return m_store ? replyLimits(m_store).voiceMs() : 60000;
}

qint64 FeedReplyAttach::elapsedMs() const
{
    return reading()(m_stopwatch);
}

// The change runs at once and before the signal, so listeners read the new state and lambdas may
// capture locals by reference. After disposal the change is dropped as well as the signal.
void FeedReplyAttach::set(const std::function<void()> &change)
{
    if (m_disposed)
        return;
    change();
    Q_EMIT changed();
}

void FeedReplyAttach::forgetHeard()
{
    if (!m_heard)
        return;
    // Copied before the reset, which destroys the stored path.
    const QString path = *m_heard;
    m_heard.reset();
    try {
        ChatVoicePlayer &player = chatVoicePlayer();
        // The player is shared, so it is stopped only if it holds this draft. That comes before
        // the file is removed, as some platforms refuse to delete an open file.
        if (player.state().key == kDraftKey)
            player.stop();
    } catch (...) {
        // stopping the player is not worth a notice
    }
    QFile::remove(path); // a copy that cannot go is left to the temporary folder's clean-up
}

void FeedReplyAttach::stopTicking()
{
    if (m_tick) {
        m_tick->stop();
        // Deferred, because tick() can lead here through stop(), while the timer is still emitting
        // its timeout.
        m_tick->deleteLater();
        m_tick = nullptr;
    }
    m_stopwatch.invalidate();
}

QCoro::Task<> FeedReplyAttach::record()
{
    if (m_recording || m_preparing || m_starting || m_disposed)
        co_return;
    co_await recordTask(QPointer<FeedReplyAttach>(this));
}

QCoro::Task<> FeedReplyAttach::recordTask(QPointer<FeedReplyAttach> self)
{
    // Set before the first wait, so a second call during the microphone prompt returns at once.
    self->m_starting = true;
    if (!self->m_recorder)
        self->m_recorder = std::shared_ptr<ChatVoiceRecorder>(chatVoiceRecorder()());
    // A reference of the task's own: dispose() resets the member, but the recorder must last until
    // this task is done with it.
    const std::shared_ptr<ChatVoiceRecorder> recorder = self->m_recorder;
    bool allowed = false;
    bool started = false;
    try {
        auto asking = recorder->allowed();
        allowed = co_await std::move(asking);
        // The prompt can stay open for long, so the object is tested again before the microphone
        // is started.
        if (allowed && self && !self->m_disposed) {
            chatVoicePlayer().stop();
            auto starting = recorder->start();
            co_await std::move(starting);
            started = true;
        }
    } catch (...) {
        started = false;
        allowed = allowed || false;
        // Cleared outside set(), which would skip it after disposal.
        if (self)
            self->m_starting = false;
        if (self)
            self->set([&] { self->m_notice = QStringLiteral("Recording could not start on this device."); });
        co_return;
    }
    if (!self)
        co_return;
    self->m_starting = false;
    if (self->m_disposed) {
        // Closed while the recorder was starting: no tick, and nothing kept.
        if (started)
            startDetached(recorder->cancel());
        co_return;
    }
    // A refusal arrives as a plain false, not as an exception. The earlier draft is kept.
    if (!allowed) {
        self->set([&] {
            self->m_notice = QStringLiteral("Allow the microphone for Kelvaro Dez in your device's settings to record a voice note.");
        });
        co_return;
    }
    // The old draft goes only here, once recording really runs, so a refused or failed start costs
    // the user nothing.
    self->set([&] {
        self->forgetHeard();
        self->m_draft.reset();
        self->m_notice.clear();
        self->m_recording = true;
        self->m_stopwatch.start();
        self->m_tick = new QTimer(self);
        connect(self->m_tick, &QTimer::timeout, self, &FeedReplyAttach::tick);
        self->m_tick->start(kTickMs);
    });
}

void FeedReplyAttach::tick()
{
    if (!m_recording)
        return;
    // Stops 300 ms early to leave time for the stop itself: with a limit of 60000 ms, the first
    // tick at 59700 or later ends the recording.
    if (elapsedMs() >= limitMs() - 300) {
        startDetached(stop());
        return;
    }
    set([] {}); // the running time is drawn again
}

QCoro::Task<> FeedReplyAttach::stop()
{
    if (!m_recording || m_disposed)
        co_return;
    co_await stopTask(QPointer<FeedReplyAttach>(this));
}

QCoro::Task<> FeedReplyAttach::stopTask(QPointer<FeedReplyAttach> self)
{
    // Cleared before waiting, so a tick and "Done" at once stop the recording once.
    self->set([&] {
        self->stopTicking();
        self->m_recording = false;
        // Stays set until the last step below, which keeps record() and gifFromDevice() out while
        // the note is prepared.
        self->m_preparing = true;
    });
    const std::shared_ptr<ChatVoiceRecorder> recorder = self->m_recorder;
    // Read before the wait, because the object and its store pointer may be gone afterwards.
    const FeedReplyLimits limits = replyLimits(self->m_store);
    const qint64 maxBytes = limits.voiceBytes();
    const qint64 maxMs = limits.voiceMs();
    std::optional<ChatOutgoing> prepared;
    QString notice;
    try {
        auto stopping = recorder->stop();
        const std::optional<ChatOutgoing> note = co_await std::move(stopping);
        // No note is not an error: the recording was too short, and the user is told to hold on
        // longer.
        if (!note) {
            notice = QStringLiteral("Hold on a little longer to record a voice note.");
        } else {
            auto preparing = prepareFeedVoice(*note, maxBytes, maxMs);
            prepared = co_await std::move(preparing);
        }
    } catch (...) {
        notice = failureText(std::current_exception(), QStringLiteral("This voice note could not be prepared."));
    }
    if (!self)
        co_return;
    // Success fills prepared and leaves the notice empty; a failure does the reverse and sets no
    // draft. Either way m_preparing must be cleared, or nothing more could be attached.
    self->set([&] {
        if (prepared)
            self->m_draft = FeedReplyDraft{prepared, std::nullopt, std::nullopt};
        if (!notice.isEmpty())
            self->m_notice = notice;
        self->m_preparing = false;
    });
}

// The state changes before the wait, so the recording disappears at once. Nothing of the object is
// touched after the wait, so no QPointer is needed.
QCoro::Task<> FeedReplyAttach::cancel()
{
    if (!m_recording || m_disposed)
        co_return;
    set([this] {
        stopTicking();
        m_recording = false;
    });
    const std::shared_ptr<ChatVoiceRecorder> recorder = m_recorder;
    try {
        auto cancelling = recorder->cancel();
        co_await std::move(cancelling);
    } catch (...) {
        // the recording is thrown away either way
    }
}

QCoro::Task<> FeedReplyAttach::hear()
{
    if (m_disposed || !m_draft || !m_draft->file || m_draft->file->kind != u"voice")
        co_return;
    try {
        // The copy is written once per draft; later calls find m_heard set and only toggle
        // playback.
        if (!m_heard) {
            // The platform's own folder call builds the path, whatever the separator.
            const QString path = QDir(AppFolders::temporary())
                                     .filePath(QStringLiteral("kelvaro-voice-note-")
                                               + QString::number(std::chrono::duration_cast<std::chrono::microseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count())
                                               + QStringLiteral(".m4a"));
            QFile file(path);
            // The written size is compared and the file flushed, so a full disk is noticed here
            // and not as a cut-off note.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_draft->file->bytes) != m_draft->file->bytes.size()
                || !file.flush())
                throw FormatError(QStringLiteral("The voice note could not be played."));
            file.close();
            // Set only after a complete write, so a failed attempt is not taken for a playable
            // copy next time.
            m_heard = path;
        }
        chatVoicePlayer().toggle(kDraftKey, QUrl::fromLocalFile(*m_heard));
    } catch (...) {
        set([this] { m_notice = QStringLiteral("The voice note could not be played."); });
    }
}

QCoro::Task<> FeedReplyAttach::gifFromDevice(QWidget *context)
{
    if (m_recording || m_preparing || m_starting || m_disposed)
        co_return;
    const QPointer<FeedReplyAttach> self(this);
    std::optional<QString> path;
    try {
        auto picking = feedGifFilePicker().gif(context);
        path = co_await std::move(picking);
    } catch (...) {
        if (self)
            self->set([&] { self->m_notice = QStringLiteral("The GIF could not be opened."); });
        co_return;
    }
    // No path means the user closed the dialog, which changes nothing and needs no notice.
    if (!self || !path || self->m_disposed)
        co_return;
    self->set([&] {
        self->m_preparing = true;
        self->m_notice.clear();
    });
    std::optional<ChatOutgoing> prepared;
    QString notice;
    try {
        const qint64 limit = replyLimits(self->m_store).gifBytes();
        const std::optional<QByteArray> bytes = readReplyGif(*path, limit);
        // This text is not for the user: failureText() replaces it with the general sentence, as
        // it is not a FormatError.
        if (!bytes)
            throw std::runtime_error("unreadable");
        prepared = prepareFeedGif(*bytes, limit);
    } catch (...) {
        notice = failureText(std::current_exception(), QStringLiteral("The GIF could not be opened."));
    }
    self->set([&] {
        if (prepared) {
            // Only a GIF that was prepared replaces the draft, and the playable copy of an old
            // voice note goes with it.
            self->forgetHeard();
            self->m_draft = FeedReplyDraft{prepared, std::nullopt, std::nullopt};
        }
        if (!notice.isEmpty())
            self->m_notice = notice; // the draft from before stays
        self->m_preparing = false;
    });
}

void FeedReplyAttach::choose(const FeedGifPick &pick)
{
    set([&] {
        // Otherwise hear() could later find the old note's copy and play it for a new draft.
        forgetHeard();
        m_draft = FeedReplyDraft{std::nullopt, pick, std::nullopt};
        m_notice.clear();
    });
}

// Gives an empty object without a draft, "gif" for a library pick and "media" for an uploaded
// file. A failed upload throws to the caller and stores no key, so the next call tries again.
QCoro::Task<QJsonObject> FeedReplyAttach::fields(DezApi *api)
{
    if (!m_draft)
        co_return QJsonObject{};
    if (m_draft->pick)
        co_return QJsonObject{{QStringLiteral("gif"), m_draft->pick->json()}};
    if (!m_draft->file)
        co_return QJsonObject{};
    // Once a key is kept, sending the reply again reuses it instead of uploading the file twice.
    if (!m_draft->media) {
        const QPointer<FeedReplyAttach> self(this);
        // Copied, because the draft may be replaced or cleared during the upload. The copy also
        // serves to recognise the draft afterwards.
        const ChatOutgoing file = *m_draft->file;
        auto uploading = uploadFeedMedia(api, file, QStringLiteral("reply"));
        const QString key = co_await std::move(uploading);
        // Kept only on the draft it was uploaded for.
        if (self && self->m_draft && self->m_draft->file == file)
            self->m_draft->media = key;
        co_return QJsonObject{{QStringLiteral("media"), key}};
    }
    co_return QJsonObject{{QStringLiteral("media"), *m_draft->media}};
}

void FeedReplyAttach::clear()
{
    set([this] {
        forgetHeard();
        m_draft.reset();
        m_notice.clear();
    });
}

// Changes the members directly rather than through set(), so no changed() goes out, not even from
// the destructor. A second call returns at once.
void FeedReplyAttach::dispose()
{
    if (m_disposed)
        return;
    stopTicking();
    if (m_recording && m_recorder) {
        m_recording = false;
        startDetached(m_recorder->cancel()); // not waited for; a failure changes nothing
    }
    // Drops only this object's share; a task still waiting keeps its own.
    m_recorder.reset();
    forgetHeard();
    m_disposed = true;
}

QCoro::Task<> attachFeedGif(QWidget *context, QPointer<FeedReplyAttach> attach)
{
    if (!attach || !attach->store())
        co_return;
    // Without a GIF library there is nothing to browse, so the device's file dialog opens straight
    // away.
    const std::optional<FeedGifLibrary> library = replyLimits(attach->store()).gifs();
    if (!library) {
        co_await attach->gifFromDevice(context);
        co_return;
    }
    auto showing = showFeedGifPicker(context, *library);
    const std::optional<FeedGifChoice> choice = co_await std::move(showing);
    // The reply may have been closed while the picker was open, and closing the picker gives no
    // choice; both end here quietly.
    if (!attach || !choice)
        co_return;
    if (choice->device)
        co_await attach->gifFromDevice(context);
    else if (choice->pick)
        attach->choose(*choice->pick);
}

} // namespace dez

#include "moc_kelvaro_feed_reply_media.cpp"
