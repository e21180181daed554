/*
 * Lets a feed reply carry a voice note or a GIF, and draws such media in replies. One controller
 * moves between idle, recording, preparing and holding a draft; it makes its changes through
 * set(), whose changed() signal makes the button pair and the row redraw from its state. Sending
 * asks fields() for the JSON, which uploads a file on first use and keeps the key. Waiting work
 * holds a QPointer and tests it after the wait, because the owner can go in between. Playback runs
 * through one shared player, and widgets find their own note in it by key.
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
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace dez {

// The shared player's key for the unsent voice note. hear() plays under it, the attached row's
// FeedVoiceLine follows it and forgetHeard() stops it, so the three must use the same value or the
// line would stay still while the note plays.
const QString FeedReplyAttach::kDraftKey = QStringLiteral("feed-reply-draft");

namespace {

constexpr char32_t kReplyMicGlyph = 0xE029;    // mic
constexpr char32_t kReplyStopGlyph = 0xE876;   // done
constexpr char32_t kReplyCancelGlyph = 0xE872; // delete
constexpr char32_t kReplyCloseGlyph = 0xE5CD;  // close
constexpr char32_t kReplyPlayGlyph = 0xE037;   // play_arrow
constexpr char32_t kReplyPauseGlyph = 0xE034;  // pause

// Returns a reference to the pointer itself, so setFeedGifFilePicker() can assign through it while
// feedGifFilePicker() reads it. Null means the device's own picker is used.
FeedGifFilePicker *&pickerSlot()
{
    static FeedGifFilePicker *slot = nullptr;
    return slot;
}

// Built anew at each call from the store's FeedMediaBook; nothing is cached here.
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
    // With a limit of 1000, a file of 5000 bytes gives 1001 bytes here, which is already over the
    // limit for prepareFeedGif(), while a file of exactly 1000 bytes comes through complete.
    QByteArray bytes = file.read(limit + 1);
    // read() gives back what it got before an error, so the bytes alone do not tell a short file
    // from a failed read; the error state does.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Turns a caught failure into the line shown to the user. A FormatError carries its own sentence;
// anything else gives the caller's general one, so technical error texts do not reach the screen.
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

// Shows a file dialog and waits for its finished signal without blocking the event loop. Empty
// means there is nothing to attach: cancelled, nothing selected, or the dialog destroyed during
// the wait.
QCoro::Task<std::optional<QString>> DeviceFeedGifPicker::gif(QWidget *context)
{
    // A QPointer, because the dialog is a child of the window it was opened over and is destroyed
    // with it, possibly during the wait below.
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : QApplication::activeWindow(), QString(),
                                                   QString(), QStringLiteral("GIF (*.gif)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters({QStringLiteral("image/gif")});
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // Read before the dialog goes: it is deleted only once its answer is taken.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.constFirst();
}

// The replacement if one is set, otherwise a device picker created on first use that lives as long
// as the program.
FeedGifFilePicker &feedGifFilePicker()
{
    static DeviceFeedGifPicker device;
    return pickerSlot() ? *pickerSlot() : device;
}

// The pointer is stored as it is and not owned, so the picker must outlive its use. Passing null
// brings the device picker back.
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

// The clock behind elapsedMs(), handed out by reference so that assigning to it changes the
// reading for all controllers at once. The default gives 0 for an invalid stopwatch, the state
// stopTicking() leaves it in.
std::function<qint64(const QElapsedTimer &)> &FeedReplyAttach::reading()
{
    static std::function<qint64(const QElapsedTimer &)> read = [](const QElapsedTimer &watch) {
        return watch.isValid() ? watch.elapsed() : 0;
    };
    return read;
}

// Whether replies may carry media at all; without a store the answer is no.
bool FeedReplyAttach::on() const
{
    return m_store && replyLimits(m_store).replies();
}

// The longest voice note in milliseconds, with 60000 standing in when there is no store. tick()
// and the recording row's bar both measure against it.
qint64 FeedReplyAttach::limitMs() const
{
    return m_store ? replyLimits(m_store).voiceMs() : 60000;
}

qint64 FeedReplyAttach::elapsedMs() const
{
    return reading()(m_stopwatch);
}

// Runs a change and then announces it once, so listeners see the finished state and not a
// half-made one. After dispose() neither the change nor the signal happens, which lets late
// coroutines call this without a test of their own.
void FeedReplyAttach::set(const std::function<void()> &change)
{
    if (m_disposed)
        return;
    change();
    Q_EMIT changed();
}

// Drops the temporary copy that hear() wrote for playback. It has to run whenever the draft is
// replaced or removed; otherwise hear() would find m_heard still set and play the old note for a
// new draft.
void FeedReplyAttach::forgetHeard()
{
    if (!m_heard)
        return;
    const QString path = *m_heard;
    // Cleared first, so even if stopping the player throws, the controller no longer points at a
    // file that is about to be removed.
    m_heard.reset();
    try {
        ChatVoicePlayer &player = chatVoicePlayer();
        // The player is shared with the rest of the program, so it is stopped only when it holds
        // the draft; a note playing elsewhere goes on. This comes before the removal because some
        // platforms refuse to delete an open file.
        if (player.state().key == kDraftKey)
            player.stop();
    } catch (...) {
        // stopping the player is not worth a notice
    }
    QFile::remove(path); // a copy that cannot go is left to the temporary folder's clean-up
}

// Ends the running time. The timer goes through deleteLater() because this can run inside its own
// timeout: tick() calls stop(), which gets here before the signal has returned.
void FeedReplyAttach::stopTicking()
{
    if (m_tick) {
        m_tick->stop();
        m_tick->deleteLater();
        m_tick = nullptr;
    }
    m_stopwatch.invalidate();
}

// Starts a recording unless one is running, starting or being prepared. The work is in a static
// task that takes a QPointer, so that nothing after a wait goes through a bare this.
QCoro::Task<> FeedReplyAttach::record()
{
    if (m_recording || m_preparing || m_starting || m_disposed)
        co_return;
    co_await recordTask(QPointer<FeedReplyAttach>(this));
}

QCoro::Task<> FeedReplyAttach::recordTask(QPointer<FeedReplyAttach> self)
{
    // Set before the first wait, so a second tap while the permission question is open returns at
    // once in record(). Each way out that still has the controller resets it.
    self->m_starting = true;
    // Created on the first recording and kept for later ones, until dispose() lets it go.
    if (!self->m_recorder)
        self->m_recorder = std::shared_ptr<ChatVoiceRecorder>(chatVoiceRecorder()());
    // An own share of the recorder: dispose() resets m_recorder and can run during either wait,
    // and the object must outlast the call in progress.
    const std::shared_ptr<ChatVoiceRecorder> recorder = self->m_recorder;
    bool allowed = false;
    bool started = false;
    try {
        auto asking = recorder->allowed();
        allowed = co_await std::move(asking);
        // The answer to the permission question may take long, so the controller is tested again
        // before the microphone is opened.
        if (allowed && self && !self->m_disposed) {
            // Whatever the shared player has going is stopped first, so that it does not sound
            // into the recording.
            chatVoicePlayer().stop();
            auto starting = recorder->start();
            co_await std::move(starting);
            started = true;
        }
    } catch (...) {
        started = false;
        allowed = allowed || false;
        if (self)
            self->m_starting = false;
        if (self)
            self->set([&] { self->m_notice = QStringLiteral("Recording could not start on this device."); });
        co_return;
    }
    if (!self)
        co_return;
    self->m_starting = false;
    // The object still exists but was disposed of. set() would do nothing now, so the recorder is
    // dealt with directly.
    if (self->m_disposed) {
        // Closed while the recorder was starting: no tick, and nothing kept.
        if (started)
            startDetached(recorder->cancel());
        co_return;
    }
    // A refusal is not a failure: it gets its own notice, and a draft from before stays in place.
    if (!allowed) {
        self->set([&] {
            self->m_notice = QStringLiteral("Allow the microphone for Kelvaro Dez in your device's settings to record a voice note.");
        });
        co_return;
    }
    // Reached once the recorder is really running. Only here is the earlier draft given up, so a
    // refusal or a failed start does not cost the user what was attached. All of it sits in one
    // set(), so the row goes straight from the old draft to the recording.
    self->set([&] {
        self->forgetHeard();
        self->m_draft.reset();
        self->m_notice.clear();
        self->m_recording = true;
        self->m_stopwatch.start();
        // A new timer for each recording, owned by the controller; stopTicking() is its
        // counterpart.
        self->m_tick = new QTimer(self);
        connect(self->m_tick, &QTimer::timeout, self, &FeedReplyAttach::tick);
        self->m_tick->start(kTickMs);
    });
}

// Runs every kTickMs during a recording. It either ends the recording near the limit or announces
// an empty change, which is what moves the time and the bar in the row.
void FeedReplyAttach::tick()
{
    if (!m_recording)
        return;
    // Stops 300 ms early, so that the time until the recorder has really stopped does not push the
    // note over the limit. With a limit of 60000 the first tick at or after 59700 ends it.
    if (elapsedMs() >= limitMs() - 300) {
        startDetached(stop());
        return;
    }
    set([] {}); // the running time is drawn again
}

// Ends the recording and turns it into a draft. A call when nothing is being recorded returns
// without effect.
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
        self->m_preparing = true;
    });
    const std::shared_ptr<ChatVoiceRecorder> recorder = self->m_recorder;
    // The limits are read now because the controller, and the store pointer with it, may be gone
    // after the wait.
    const FeedReplyLimits limits = replyLimits(self->m_store);
    const qint64 maxBytes = limits.voiceBytes();
    const qint64 maxMs = limits.voiceMs();
    std::optional<ChatOutgoing> prepared;
    QString notice;
    try {
        auto stopping = recorder->stop();
        const std::optional<ChatOutgoing> note = co_await std::move(stopping);
        // No note from the recorder is treated as a recording that was too short: the user is told
        // so and nothing is prepared.
        if (!note) {
            notice = QStringLiteral("Hold on a little longer to record a voice note.");
        } else {
            // The note is fitted to both limits here, before it becomes a draft. A failure is
            // thrown and ends up as a notice, with prepared left empty.
            auto preparing = prepareFeedVoice(*note, maxBytes, maxMs);
            prepared = co_await std::move(preparing);
        }
    } catch (...) {
        notice = failureText(std::current_exception(), QStringLiteral("This voice note could not be prepared."));
    }
    if (!self)
        co_return;
    // The outcome is taken over in one change: draft or notice, and the end of the preparing
    // state. Leaving m_preparing set would block recording and GIFs from then on.
    self->set([&] {
        if (prepared)
            self->m_draft = FeedReplyDraft{prepared, std::nullopt, std::nullopt};
        if (!notice.isEmpty())
            self->m_notice = notice;
        self->m_preparing = false;
    });
}

// Throws the running recording away. The state is cleared before the wait, so a stop or a second
// cancel arriving meanwhile finds no recording and returns. The draft from before does not come
// back; it was dropped when the recording started.
QCoro::Task<> FeedReplyAttach::cancel()
{
    if (!m_recording || m_disposed)
        co_return;
    set([this] {
        stopTicking();
        m_recording = false;
    });
    // Held locally for the same reason as in recordTask(): dispose() may release the member during
    // the wait.
    const std::shared_ptr<ChatVoiceRecorder> recorder = m_recorder;
    try {
        auto cancelling = recorder->cancel();
        co_await std::move(cancelling);
    } catch (...) {
        // the recording is thrown away either way
    }
}

// Plays the unsent voice note. The player wants an address, while the draft holds bytes, so the
// first call writes them to a temporary file and later calls reuse it through m_heard. Anything
// but a voice draft is ignored.
QCoro::Task<> FeedReplyAttach::hear()
{
    if (m_disposed || !m_draft || !m_draft->file || m_draft->file->kind != u"voice")
        co_return;
    try {
        if (!m_heard) {
            // The platform's own folder call builds the path, whatever the separator.
            const QString path = QDir(AppFolders::temporary())
                                     .filePath(QStringLiteral("kelvaro-voice-note-")
                                               + QString::number(std::chrono::duration_cast<std::chrono::microseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count())
                                               + QStringLiteral(".m4a"));
            QFile file(path);
            // Three things can go wrong: opening, a short write, and the flush. QFile buffers what
            // it is given, so a full disk may show itself only at the flush.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_draft->file->bytes) != m_draft->file->bytes.size()
                || !file.flush())
                throw FormatError(QStringLiteral("The voice note could not be played."));
            file.close();
            // Remembered only once the whole file is written, so after a failure the next call
            // writes it again instead of playing a broken copy.
            m_heard = path;
        }
        chatVoicePlayer().toggle(kDraftKey, QUrl::fromLocalFile(*m_heard));
    } catch (...) {
        set([this] { m_notice = QStringLiteral("The voice note could not be played."); });
    }
}

// Lets the user pick a GIF file and makes it the draft. The file is checked against the limit
// before the old draft is touched, so a failed attempt leaves the earlier attachment as it was and
// adds a notice.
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
        // A picker that throws gives a notice, while one that comes back empty, as on a cancel,
        // changes nothing at all.
        if (self)
            self->set([&] { self->m_notice = QStringLiteral("The GIF could not be opened."); });
        co_return;
    }
    // The picker may have been open for long; a controller destroyed or disposed of meanwhile gets
    // no draft.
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
        // Thrown to reach the handler below. Not being a FormatError, it makes failureText()
        // choose the general sentence, and its own text is never shown.
        if (!bytes)
            throw std::runtime_error("unreadable");
        prepared = prepareFeedGif(*bytes, limit);
    } catch (...) {
        notice = failureText(std::current_exception(), QStringLiteral("The GIF could not be opened."));
    }
    // Nothing is awaited between the check after the picker and this point, so self is not tested
    // again.
    self->set([&] {
        if (prepared) {
            // The playback copy belongs to the draft being replaced, so it goes just before the
            // new one is set, and only if there is a new one.
            self->forgetHeard();
            self->m_draft = FeedReplyDraft{prepared, std::nullopt, std::nullopt};
        }
        if (!notice.isEmpty())
            self->m_notice = notice; // the draft from before stays
        self->m_preparing = false;
    });
}

// Makes a GIF from the library the draft. It is held as a pick, not as bytes, so sending it later
// needs no upload.
void FeedReplyAttach::choose(const FeedGifPick &pick)
{
    set([&] {
        forgetHeard();
        m_draft = FeedReplyDraft{std::nullopt, pick, std::nullopt};
        m_notice.clear();
    });
}

// The part of the reply's JSON that describes the attachment: empty without one, "gif" for a
// library pick, "media" with a key for an uploaded file. The upload happens here on the first
// call. If it throws, the failure goes to the caller and the draft stays, so sending can be tried
// again.
QCoro::Task<QJsonObject> FeedReplyAttach::fields(DezApi *api)
{
    if (!m_draft)
        co_return QJsonObject{};
    if (m_draft->pick)
        co_return QJsonObject{{QStringLiteral("gif"), m_draft->pick->json()}};
    if (!m_draft->file)
        co_return QJsonObject{};
    if (!m_draft->media) {
        const QPointer<FeedReplyAttach> self(this);
        // A copy, because the draft can be changed or cleared while the upload runs. It is also
        // what the draft is compared with afterwards.
        const ChatOutgoing file = *m_draft->file;
        auto uploading = uploadFeedMedia(api, file, QStringLiteral("reply"));
        const QString key = co_await std::move(uploading);
        // Kept only on the draft it was uploaded for.
        if (self && self->m_draft && self->m_draft->file == file)
            self->m_draft->media = key;
        co_return QJsonObject{{QStringLiteral("media"), key}};
    }
    // Uploaded by an earlier call, for example before a send that failed later on; the key is used
    // again instead of sending the bytes twice.
    co_return QJsonObject{{QStringLiteral("media"), *m_draft->media}};
}

// Removes the attachment together with its playback copy and any notice.
void FeedReplyAttach::clear()
{
    set([this] {
        forgetHeard();
        m_draft.reset();
        m_notice.clear();
    });
}

// Ends the controller's work without emitting changed(); a second call does nothing. The recording
// is cancelled before m_recorder is let go, since the call needs it, and m_disposed then makes
// set() a no-op for tasks still waiting.
void FeedReplyAttach::dispose()
{
    if (m_disposed)
        return;
    stopTicking();
    if (m_recording && m_recorder) {
        m_recording = false;
        startDetached(m_recorder->cancel()); // not waited for; a failure changes nothing
    }
    m_recorder.reset();
    forgetHeard();
    m_disposed = true;
}

// The way from the GIF button to a draft. Without a library the file dialog opens directly; with
// one the GIF window comes first and may itself lead to the file dialog. The controller is passed
// as a QPointer because it can vanish while a window is open.
QCoro::Task<> attachFeedGif(QWidget *context, QPointer<FeedReplyAttach> attach)
{
    if (!attach || !attach->store())
        co_return;
    const std::optional<FeedGifLibrary> library = replyLimits(attach->store()).gifs();
    if (!library) {
        co_await attach->gifFromDevice(context);
        co_return;
    }
    auto showing = showFeedGifPicker(context, *library);
    const std::optional<FeedGifChoice> choice = co_await std::move(showing);
    // No choice means the window was closed, and the draft stays as it is.
    if (!attach || !choice)
        co_return;
    if (choice->device)
        co_await attach->gifFromDevice(context);
    else if (choice->pick)
        attach->choose(*choice->pick);
}

// ---- views ----

namespace {

QColor replyError(const QWidget *context)
{
    return feedColour(context, FeedTone::loss);
}

// A flat icon button. It has no text, so the tip doubles as the accessible name; the key becomes
// the object name under which the button can be found.
QToolButton *replyIconButton(char32_t glyph, const QString &tip, const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph, 18, feedColour(parent, FeedTone::ink), IconFont::material));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A box of the given height with "GIF" in its middle: a GIF that cannot be shown.
class GifUnshown : public QWidget {
public:
    // The height is a minimum, so the layout it is placed in may still stretch it.
    explicit GifUnshown(int height, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("feed-gif-unshown"));
        setMinimumHeight(height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QFont font = painter.font();
        font.setBold(true);
        font.setPointSize(12);
        painter.setFont(font);
        painter.setPen(feedColour(this, FeedTone::muted));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("GIF"));
    }
};

// A picture loaded from the network (or given), cropped to fill; a fallback picture first, and
// "GIF" when neither can be had.
class ReplyPicture : public QWidget {
public:
    // Takes an address, a second address to fall back on and a ready image. Callers leave empty
    // what they do not have, and paintEvent() tries them in its own order.
    ReplyPicture(QUrl address, QUrl still, QImage given, int height, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_address(std::move(address))
        , m_still(std::move(still))
        , m_given(std::move(given))
    {
        setMinimumHeight(height);
        // The signal is not filtered by address: any picture that arrives repaints this one, and
        // the repaint looks its own up again. Having this as the context ends the connection with
        // the widget.
        connect(&FeedPictures::instance(), &FeedPictures::arrived, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Order of preference: the given image, the main address, then the fallback. The fallback
        // is asked for only while the main one yields nothing, so a small preview can fill the box
        // until the full picture is there.
        QImage image = m_given;
        if (image.isNull() && m_address.isValid())
            image = FeedPictures::instance().picture(m_address.toString(), m_address);
        if (image.isNull() && m_still.isValid())
            image = FeedPictures::instance().picture(m_still.toString(), m_still);
        QPainter painter(this);
        if (image.isNull()) {
            QFont font = painter.font();
            font.setBold(true);
            font.setPointSize(12);
            painter.setFont(font);
            painter.setPen(feedColour(this, FeedTone::muted));
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("GIF"));
            return;
        }
        // Scales to cover the widget and centres the surplus. A 320x180 image in a 100x76 box
        // becomes 135x76 and starts at x = -17, so about the same amount is cut off on the left
        // and on the right.
        const QSize filled = image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(rect());
        painter.drawImage(target, image);
    }

private:
    QUrl m_address;
    QUrl m_still;
    QImage m_given;
};

// Puts a widget into a rounded box of fixed size. The layout makes the box its parent; the box
// itself has none yet, so the caller must place it in a layout, which then owns it.
QWidget *replyBox(QWidget *inside, QSize size)
{
    auto *box = new QWidget;
    box->setFixedSize(size);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.10); border-radius: 10px;"));
    auto *line = new QVBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(inside);
    return box;
}

} // namespace

// The two buttons that start an attachment. The voice button works on the controller directly,
// while the GIF button calls onGif and leaves the choosing to the owner. The enabled flag is fixed
// here; the rest of the state comes from the controller.
FeedReplyAttachButtons::FeedReplyAttachButtons(FeedReplyAttach *attach, bool enabled, std::function<void()> onGif,
                                               QWidget *parent)
    : QWidget(parent)
    , m_attach(attach)
    , m_enabled(enabled)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    auto *gif = new QPushButton(QStringLiteral("GIF"), this);
    gif->setObjectName(QStringLiteral("feed-reply-gif"));
    gif->setToolTip(QStringLiteral("Reply with a GIF"));
    gif->setStyleSheet(QStringLiteral("QPushButton { border: 1.5px solid palette(text); border-radius: 4px; padding: 0 4px;"
                                      " font-weight: 700; font-size: 10px; }"));
    gif->setFixedHeight(20);
    // active() is asked again at the click, not just when the buttons are drawn. For the voice
    // button this is also what keeps a missing controller from being used.
    connect(gif, &QPushButton::clicked, this, [this, onGif = std::move(onGif)] {
        if (active() && onGif)
            onGif();
    });
    auto *voice = replyIconButton(kReplyMicGlyph, QStringLiteral("Record a voice note"), QStringLiteral("feed-reply-voice"), this);
    connect(voice, &QToolButton::clicked, this, [this] {
        if (active())
            startDetached(m_attach->record());
    });
    line->addWidget(gif);
    line->addWidget(voice);
    m_buttons = {gif, voice};
    // Without a controller there is nothing to follow, and both buttons stay faint since active()
    // is false.
    if (attach)
        connect(attach, &FeedReplyAttach::changed, this, &FeedReplyAttachButtons::redraw);
    redraw();
}

// True when a new attachment may be started. The time between the tap and the start of the
// recorder does not count here; record() and gifFromDevice() turn a call away themselves during
// it.
bool FeedReplyAttachButtons::active() const
{
    return m_enabled && m_attach && !m_attach->recording() && !m_attach->preparing();
}

void FeedReplyAttachButtons::redraw()
{
    // Inactive buttons stay in place, faint, and do nothing.
    for (QWidget *button : std::as_const(m_buttons)) {
        button->setEnabled(active());
        // setGraphicsEffect() deletes the effect the button had before, so making a new one at
        // each redraw does not pile them up.
        auto *faint = new QGraphicsOpacityEffect(button);
        faint->setOpacity(active() ? 1.0 : 0.3);
        button->setGraphicsEffect(faint);
    }
}

// A play button, a bar and a time for one voice note, used both for the unsent draft and for notes
// in replies. It keeps no playback state: each redraw asks the shared player and compares keys, so
// when another note starts, this line falls back to its resting look by itself.
FeedVoiceLine::FeedVoiceLine(QString key, qint64 durationMs, std::function<void()> onPlay, QWidget *parent)
    : QWidget(parent)
    , m_key(std::move(key))
    , m_durationMs(durationMs)
{
    setMaximumWidth(280);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("FeedVoiceLine { background: rgba(128,128,128,0.10); border-radius: 20px; }"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(6, 4, 12, 4);
    line->setSpacing(8);
    auto *play = new QToolButton(this);
    play->setObjectName(QStringLiteral("feed-voice-play"));
    play->setFixedSize(32, 32);
    play->setStyleSheet(QStringLiteral("QToolButton { background: #2864ED; border-radius: 16px; }"));
    connect(play, &QToolButton::clicked, this, [onPlay = std::move(onPlay)] {
        if (onPlay)
            onPlay();
    });
    m_play = play;
    auto *bar = new QProgressBar(this);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    m_bar = bar;
    m_time = new DezText(QString(), TextStyle{12, 500}, this);
    m_time->setObjectName(QStringLiteral("feed-voice-time"));
    line->addWidget(play);
    line->addWidget(bar, 1);
    line->addWidget(m_time);
    connect(&chatVoicePlayer(), &ChatVoicePlayer::stateChanged, this, &FeedVoiceLine::redraw);
    redraw();
}

// The key alone is not enough, since a paused note still holds the player; both conditions have to
// be met for the pause icon.
bool FeedVoiceLine::playing() const
{
    const ChatVoiceState &state = chatVoicePlayer().state();
    return state.key == m_key && state.playing;
}

// The share played, from 0 to 1. The player's own length is preferred once it knows one, because
// the length given at construction may be missing or rounded. At 15000 of 60000 ms this is 0.25,
// which redraw() shows as 250 of 1000.
double FeedVoiceLine::progress() const
{
    const ChatVoiceState &state = chatVoicePlayer().state();
    const bool active = state.key == m_key;
    const qint64 total = active && state.durationMs > 0 ? state.durationMs : m_durationMs;
    const qint64 position = active ? state.positionMs : 0;
    // An unknown length gives 0 and avoids a division by zero.
    if (total < 1)
        return 0;
    return std::clamp(double(position) / double(total), 0.0, 1.0);
}

// Shows the position while this note is under way and the whole length otherwise. A position of 0
// counts as not started, so the length stays visible until playback has moved.
QString FeedVoiceLine::timeText() const
{
    const ChatVoiceState &state = chatVoicePlayer().state();
    const bool active = state.key == m_key;
    return feedVoiceLength(active && state.positionMs >= 1 ? state.positionMs : m_durationMs);
}

void FeedVoiceLine::redraw()
{
    const bool on = playing();
    // The casts here and for the bar rely on the constructor having stored exactly these widget
    // types.
    auto *play = static_cast<QToolButton *>(m_play);
    play->setIcon(glyphIcon(on ? kReplyPauseGlyph : kReplyPlayGlyph, 18, Qt::white, IconFont::material));
    play->setToolTip(on ? QStringLiteral("Pause") : QStringLiteral("Play the voice note"));
    play->setAccessibleName(play->toolTip());
    static_cast<QProgressBar *>(m_bar)->setValue(int(progress() * 1000));
    m_time->setText(timeText());
}

// The strip that shows the controller's state above or below the reply: recording, preparing, the
// attached draft or a notice. The flag affects only the remove button.
FeedReplyAttachRow::FeedReplyAttachRow(FeedReplyAttach *attach, bool enabled, QWidget *parent)
    : QWidget(parent)
    , m_attach(attach)
    , m_enabled(enabled)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (attach)
        connect(attach, &FeedReplyAttach::changed, this, &FeedReplyAttachRow::redraw);
    redraw();
}

// Builds the row again from scratch on each changed(), which during a recording means on each
// tick. Nothing inside it may therefore be kept by pointer from one change to the next.
void FeedReplyAttachRow::redraw()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once because deleteLater() waits for the event loop, and until then the
            // old row would be seen beside the new one. The layout item does not own the widget
            // and is deleted separately.
            widget->hide();
            widget->deleteLater(); // may be the sender of the tap that changed the controller
        }
        delete item;
    }
    m_content = nullptr;
    FeedReplyAttach *a = m_attach;
    if (!a) {
        setVisible(false);
        return;
    }
    // The click handlers below hold this instead of the raw pointer, so a click after the
    // controller is gone does nothing.
    const QPointer<FeedReplyAttach> attach(a);
    // The order of the branches sets what wins: a running recording, then preparing, then the
    // draft. While a new GIF is being prepared the earlier draft still exists but is not drawn.
    if (a->recording()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("feed-reply-recording"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto *dot = new QLabel;
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(replyError(this).name()));
        line->addWidget(dot);
        auto *time = new DezText(feedVoiceLength(a->elapsedMs()) + QStringLiteral(" / ") + feedVoiceLength(a->limitMs()),
                                 TextStyle{12, 600}, row);
        time->setObjectName(QStringLiteral("feed-reply-recording-time"));
        line->addWidget(time);
        auto *bar = new QProgressBar;
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        // The part of the allowed time already used. At 15000 of 60000 ms the bar stands at 250 of
        // 1000; a limit of 0 leaves it empty.
        const double share = a->limitMs() > 0 ? std::clamp(double(a->elapsedMs()) / double(a->limitMs()), 0.0, 1.0) : 0.0;
        bar->setValue(int(share * 1000));
        bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(replyError(this).name()));
        line->addWidget(bar, 1);
        // These two work whatever the row's enabled flag says.
        auto *cancel = replyIconButton(kReplyCancelGlyph, QStringLiteral("Throw the recording away"),
                                       QStringLiteral("feed-reply-voice-cancel"), row);
        connect(cancel, &QToolButton::clicked, row, [attach] {
            if (attach)
                startDetached(attach->cancel());
        });
        line->addWidget(cancel);
        auto *done = new QPushButton(glyphIcon(kReplyStopGlyph, 16, feedColour(this, FeedTone::accent), IconFont::material),
                                     QStringLiteral("Done"), row);
        done->setObjectName(QStringLiteral("feed-reply-voice-stop"));
        connect(done, &QPushButton::clicked, row, [attach] {
            if (attach)
                startDetached(attach->stop());
        });
        line->addWidget(done);
        m_content = row;
    } else if (a->preparing()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("feed-reply-preparing"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto *spin = new QProgressBar;
        // A range from 0 to 0 makes the bar a busy indicator, as the progress of the preparation
        // is not known.
        spin->setRange(0, 0);
        spin->setTextVisible(false);
        spin->setFixedSize(16, 16);
        line->addWidget(spin);
        line->addWidget(new DezText(QStringLiteral("Getting it ready…"), TextStyle{12, 500}, row));
        line->addStretch(1);
        m_content = row;
    } else if (a->draft()) {
        const FeedReplyDraft &draft = *a->draft();
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("feed-reply-attached"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        const bool voice = draft.file && draft.file->kind == u"voice";
        if (voice) {
            // The line carries the same key that hear() plays under, so it follows the playback it
            // starts. A missing duration is passed as 0, and the player's own length takes over
            // once it is known.
            line->addWidget(new FeedVoiceLine(FeedReplyAttach::kDraftKey, draft.file->durationMs.value_or(0), [attach] {
                if (attach)
                    startDetached(attach->hear());
            }), 1);
        } else if (draft.pick) {
            const FeedGifPick pick = *draft.pick;
            auto *picture = new ReplyPicture(QUrl(pick.url), QUrl(pick.preview), QImage(), 76);
            // 76 high, with the width taken from the proportions. 480x270 gives 135 wide; a tall
            // GIF with a ratio of 0.5 would give 38 and is widened to 76; unknown sizes count as
            // 4:3 and give 101.
            line->addWidget(replyBox(picture, QSize(std::max(76, int(76.0 * (pick.width > 0 && pick.height > 0
                                                                             ? std::clamp(double(pick.width) / pick.height, 0.5, 3.0)
                                                                             : 4.0 / 3.0))), 76)));
            line->addStretch(1);
        } else if (draft.file) {
            // Decodes the file for a still preview. If Qt cannot read it the file remains attached
            // and only the word "GIF" is shown in its place.
            const QImage image = QImage::fromData(draft.file->bytes);
            QWidget *inside = image.isNull() ? static_cast<QWidget *>(new GifUnshown(76))
                                             : static_cast<QWidget *>(new ReplyPicture({}, {}, image, 76));
            // Width in proportion to a height of 76, kept between 40 and 228. 300x150 gives 152,
            // while 1000x100 would give 760 and is cut to 228. An undecodable file gets a box 100
            // wide.
            const int width = image.isNull() ? 100 : std::max(40, image.width() * 76 / std::max(1, image.height()));
            line->addWidget(replyBox(inside, QSize(std::min(width, 228), 76)));
            line->addStretch(1);
        }
        auto *remove = replyIconButton(kReplyCloseGlyph, voice ? QStringLiteral("Remove the voice note") : QStringLiteral("Remove the GIF"),
                                       QStringLiteral("feed-reply-attached-remove"), row);
        remove->setEnabled(m_enabled);
        connect(remove, &QToolButton::clicked, row, [attach] {
            if (attach)
                attach->clear();
        });
        line->addWidget(remove);
        m_content = row;
    }
    if (m_content)
        column->addWidget(m_content);
    // Notices are separate from the content, so one can stand below a draft that survived a failed
    // attempt, or alone.
    if (!a->notice().isEmpty()) {
        if (m_content)
            column->addSpacing(4);
        auto *notice = new QLabel(a->notice());
        notice->setTextFormat(Qt::PlainText);
        notice->setObjectName(QStringLiteral("feed-reply-attach-notice"));
        notice->setWordWrap(true);
        notice->setAccessibleDescription(a->notice()); // read out when it changes
        notice->setStyleSheet(QStringLiteral("color: %1;").arg(replyError(this).name()));
        column->addWidget(notice);
    }
    // With neither content nor notice the row is hidden and takes no space in the layout around
    // it.
    setVisible(m_content || !a->notice().isEmpty());
}

// The size of a GIF in a reply: 180 high unless that makes it wider than 240, in which case the
// width is held and the height follows. 1600x900 would be 320 wide and becomes 240x135; a ratio of
// 0.5 gives 90x180. Ratios are held between 0.5 and 3, and unknown sizes count as 4:3, giving
// 240x180.
QSize feedReplyGifBox(qint64 width, qint64 height)
{
    const double aspect = width > 0 && height > 0 ? std::clamp(double(width) / double(height), 0.5, 3.0) : 4.0 / 3.0;
    double w = 180 * aspect;
    double h = 180;
    if (w > 240) {
        w = 240;
        h = 240 / aspect;
    }
    return QSize(int(std::lround(w)), int(std::lround(h)));
}

// Shows the media of an existing reply, either a voice note or a GIF. It draws at once with what
// is known; following the book for addresses begins when the view is first shown.
FeedReplyMediaView::FeedReplyMediaView(DezStore *store, FeedReplyMedia media, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_media(std::move(media))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    redraw();
}

void FeedReplyMediaView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times. The flag keeps the signal from being connected twice,
    // which would make each change redraw twice.
    if (m_watching || !m_store)
        return;
    m_watching = true;
    FeedMediaBook *book = FeedMediaBook::of(m_store);
    connect(book, &FeedMediaBook::changed, this, &FeedReplyMediaView::redraw);
    // A library GIF brings its own addresses. Stored media need one from the book, and when that
    // arrives the changed() signal leads to a redraw.
    if (!m_media.library())
        startDetached(book->ensure()); // never fails
}

// Rebuilds the view for the current media. A GIF without an address gets a placeholder of the same
// size as the picture, so the feed does not jump when the address comes in.
void FeedReplyMediaView::redraw()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QPointer<FeedReplyMediaView> self(this);
    if (m_media.voice) {
        // The key must match the one play() hands to the player, or the bar would not move. The
        // "feed:" prefix keeps it apart from the draft's key.
        column->addWidget(new FeedVoiceLine(QStringLiteral("feed:") + m_media.key, m_media.durationMs, [self] {
            if (self)
                startDetached(play(self));
        }));
        if (!m_error.isEmpty()) {
            auto *error = new QLabel(m_error);
            error->setTextFormat(Qt::PlainText); // may be the server's sentence
            error->setObjectName(QStringLiteral("feed-reply-media-error"));
            error->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(replyError(this).name()));
            column->addWidget(error);
        }
        return;
    }
    const QSize box = feedReplyGifBox(m_media.width, m_media.height);
    QWidget *inside = nullptr;
    if (m_media.library()) {
        inside = new ReplyPicture(QUrl(m_media.url), QUrl(m_media.preview), QImage(), box.height());
    } else {
        const std::optional<QUrl> address = m_store ? FeedMediaBook::of(m_store)->uri(m_media.stored()) : std::nullopt;
        inside = address ? static_cast<QWidget *>(new ReplyPicture(*address, {}, QImage(), box.height()))
                         : static_cast<QWidget *>(new GifUnshown(box.height()));
    }
    QWidget *framed = replyBox(inside, box);
    framed->setObjectName(QStringLiteral("feed-reply-gif-box"));
    framed->setAccessibleName(QStringLiteral("GIF"));
    column->addWidget(framed, 0, Qt::AlignLeft);
}

// Plays the reply's voice note. The address is looked up after ensure() has finished, since the
// book may not know it before. The caller tests self before the call; from the first wait on it is
// tested here.
QCoro::Task<> FeedReplyMediaView::play(QPointer<FeedReplyMediaView> self)
{
    if (!self->m_store)
        co_return;
    FeedMediaBook *book = FeedMediaBook::of(self->m_store);
    co_await book->ensure();
    if (!self || !self->m_store)
        co_return;
    const std::optional<QUrl> address = FeedMediaBook::of(self->m_store)->uri(self->m_media.stored());
    QString error;
    if (!address) {
        error = QStringLiteral("Could not be played. Try again.");
    } else {
        try {
            chatVoicePlayer().toggle(QStringLiteral("feed:") + self->m_media.key, *address);
        } catch (...) {
            error = QStringLiteral("Could not be played. Try again.");
        }
    }
    // Rebuilds only when the message changes. An empty error counts as a change too, so a
    // successful try removes the message left by a failed one.
    if (error != self->m_error) {
        self->m_error = error;
        self->redraw();
    }
}

namespace {

// A ready search: the label is what the chip shows and also ends its object name, the query is
// what is searched for.
struct GifShelfChip {
    const char *label;
    const char *query;
};

// The window opens with the query "meme" already chosen, and a chip is marked when its query
// equals the chosen one, so one entry here has to keep that query. An empty query is a valid
// entry.
constexpr GifShelfChip kGifShelf[] = {
    {"Memes", "meme"},        {"Trending", ""},          {"Funny", "funny"},         {"Reactions", "reaction"},
    {"Trading", "trading meme"}, {"Stonks", "stonks"},   {"To the moon", "to the moon"}, {"Rekt", "rekt"},
    {"Crypto", "crypto meme"}, {"Money", "money"},        {"Win", "winning"},         {"Fail", "fail"},
    {"Bull", "bull market"},  {"Bear", "bear market"},    {"Profit", "profit"},       {"Loss", "loss"},
    {"Diamond hands", "diamond hands"}, {"Patience", "waiting"}, {"Coffee", "coffee"}, {"Cats", "cat meme"},
    {"Dogs", "dog meme"},
};

} // namespace

// The GIF window: a search of the GIF service with a shelf of ready queries, GIFs or memes, a
// grid that loads further pages near its end, and "From this device".
class FeedGifWindow : public QDialog {
public:
    FeedGifWindow(FeedGifLibrary library, QWidget *parent)
        : QDialog(parent)
        , m_library(std::move(library))
    {
        setObjectName(QStringLiteral("feed-gif-window"));
        setWindowTitle(QStringLiteral("GIFs"));
        const QWidget *app = parent ? parent->window() : nullptr;
        const QSize around = app ? app->size() : QSize(1000, 800);
        const bool narrow = around.width() < 600;
        const int sides = narrow ? 10 : 40;
        // Fits the window into the one it belongs to. Around 1000x800 it becomes 520x640; around
        // 400x700 the narrow margins apply and it becomes 380x640. The lower bounds of 280 and 320
        // win even when the surrounding window is smaller.
        const int width = std::min(520, around.width() - 2 * sides);
        const int height = std::clamp(around.height() - (narrow ? 48 : 80), 320, 640);
        resize(std::max(280, width), height);

        auto *column = new QVBoxLayout(this);
        auto *top = new QHBoxLayout;
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("feed-gif-search"));
        m_search->setPlaceholderText(QStringLiteral("Search KLIPY"));
        m_search->addAction(glyphIcon(0xE8B6, 16, feedColour(this, FeedTone::muted), IconFont::material), QLineEdit::LeadingPosition);
        top->addWidget(m_search, 1);
        m_clear = replyIconButton(kReplyCloseGlyph, QStringLiteral("Clear"), QStringLiteral("feed-gif-clear"), this);
        m_clear->hide();
        top->addWidget(m_clear);
        auto *close = replyIconButton(kReplyCloseGlyph, QStringLiteral("Close"), QStringLiteral("feed-gif-close"), this);
        top->addWidget(close);
        column->addLayout(top);

        auto *kinds = new QWidget;
        kinds->setObjectName(QStringLiteral("feed-gif-kinds"));
        auto *kindLine = new QHBoxLayout(kinds);
        kindLine->setContentsMargins(0, 0, 0, 0);
        m_gifs = new QPushButton(QStringLiteral("GIFs"));
        m_gifs->setObjectName(QStringLiteral("feed-gif-kind-gifs"));
        m_memes = new QPushButton(QStringLiteral("Meme pictures"));
        m_memes->setObjectName(QStringLiteral("feed-gif-kind-memes"));
        for (QPushButton *kind : {m_gifs, m_memes}) {
            // A click flips a checkable button by itself, so the marks of both kinds and of the
            // chips are put right in redraw().
            kind->setCheckable(true);
            kindLine->addWidget(kind, 1);
        }
        column->addWidget(kinds);

        auto *shelf = new QWidget;
        auto *shelfLine = new QHBoxLayout(shelf);
        shelfLine->setContentsMargins(0, 0, 0, 0);
        shelfLine->setSpacing(6);
        for (const GifShelfChip &chip : kGifShelf) {
            auto *button = new QPushButton(QString::fromUtf8(chip.label));
            button->setObjectName(QStringLiteral("feed-gif-shelf-") + QString::fromUtf8(chip.label));
            button->setCheckable(true);
            const QString query = QString::fromUtf8(chip.query);
            connect(button, &QPushButton::clicked, this, [this, query] {
                // Clearing the field would otherwise start the typing delay and redraw through
                // textChanged. With the signal held back, the search and the redraw are called
                // here directly, once the new shelf query is set.
                const QSignalBlocker quiet(m_search);
                m_search->clear();
                m_shelf = query;
                ask(query);
                redraw();
            });
            m_chips.append({button, query});
            shelfLine->addWidget(button);
        }
        auto *shelfScroll = new QScrollArea;
        shelfScroll->setWidget(shelf);
        shelfScroll->setWidgetResizable(true);
        shelfScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        shelfScroll->setFrameShape(QFrame::NoFrame);
        shelfScroll->setFixedHeight(shelf->sizeHint().height() + 14);
        column->addWidget(shelfScroll);

        m_progress = new QProgressBar;
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(2);
        column->addWidget(m_progress);

        m_gridHost = new QWidget;
        m_grid = new QGridLayout(m_gridHost);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(6);
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(QStringLiteral("feed-gif-grid"));
        m_scroll->setWidget(m_gridHost);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        column->addWidget(m_scroll, 1);
        m_empty = new QWidget;
        auto *emptyColumn = new QVBoxLayout(m_empty);
        m_emptyText = new QLabel;
        m_emptyText->setObjectName(QStringLiteral("feed-gif-empty"));
        m_emptyText->setAlignment(Qt::AlignCenter);
        m_emptyText->setWordWrap(true);
        emptyColumn->addStretch(1);
        emptyColumn->addWidget(m_emptyText);
        m_retry = new QPushButton(QStringLiteral("Try again"));
        m_retry->setObjectName(QStringLiteral("feed-gif-retry"));
        emptyColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
        emptyColumn->addStretch(1);
        column->addWidget(m_empty, 1);

        auto *foot = new QHBoxLayout;
        auto *device = new QPushButton(glyphIcon(0xE2C7, 16, feedColour(this, FeedTone::ink), IconFont::material),
                                       QStringLiteral("From this device"));
        device->setObjectName(QStringLiteral("feed-gif-device"));
        foot->addWidget(device);
        foot->addStretch(1);
        auto *powered = new QLabel(QStringLiteral("Powered by KLIPY"));
        QFont small = powered->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        powered->setFont(small);
        foot->addWidget(powered);
        column->addLayout(foot);

        m_debounce = new QTimer(this);
        // Each change of the text starts the 450 ms again, so only a pause searches. Letters typed
        // at 0 and 200 ms lead to one search at 650 ms.
        m_debounce->setSingleShot(true);
        m_debounce->setInterval(450);
        connect(m_debounce, &QTimer::timeout, this, [this] {
            const QString typed = m_search->text();
            // A field holding nothing but spaces counts as empty and goes back to the chosen
            // chip's query.
            ask(typed.trimmed().isEmpty() ? m_shelf : typed);
        });
        connect(m_search, &QLineEdit::textChanged, this, [this] {
            m_debounce->start();
            redraw();
        });
        // Enter searches without the delay; ask() stops the timer, so the same words are not
        // searched a second time when it would have run out.
        connect(m_search, &QLineEdit::returnPressed, this, [this] {
            const QString typed = m_search->text();
            ask(typed.trimmed().isEmpty() ? m_shelf : typed);
        });
        connect(m_clear, &QToolButton::clicked, this, [this] {
            const QSignalBlocker quiet(m_search);
            m_search->clear();
            ask(m_shelf);
            redraw();
        });
        connect(close, &QToolButton::clicked, this, &QDialog::reject);
        // Leaves the window with the wish to pick a file instead. The choice is set before
        // accept(), because the finished signal is what makes the caller read it.
        connect(device, &QPushButton::clicked, this, [this] {
            m_choice = FeedGifChoice{true, std::nullopt};
            accept();
        });
        connect(m_gifs, &QPushButton::clicked, this, [this] { pickKind(FeedGifKind::gifs); });
        connect(m_memes, &QPushButton::clicked, this, [this] { pickKind(FeedGifKind::memes); });
        // Goes to startLoad() directly, since ask() would return at once for an unchanged query.
        connect(m_retry, &QPushButton::clicked, this, [this] { startLoad(true); });
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            const QScrollBar *bar = m_scroll->verticalScrollBar();
            // Asks for the next page within the last 320 pixels: with a maximum of 1000, from 681
            // on. m_loading keeps the many values of one scroll from starting several loads.
            if (m_hasMore && !m_loading && value > bar->maximum() - 320)
                startLoad(false);
        });
        // A timer still running when the window closes would start a search nobody sees.
        connect(this, &QDialog::finished, this, [this] { m_debounce->stop(); });
        if (!narrow)
            m_search->setFocus();
        m_narrow = narrow;
        // Has to come after all the widgets are built: the load runs at once up to its first wait
        // and calls redraw() on the way, which uses nearly all of them.
        startLoad(true);
        redraw();
    }

    const std::optional<FeedGifChoice> &choice() const { return m_choice; }
    const QString &query() const { return m_query; }
    int pages() const { return m_pages; }

private:
    // Starts a search for the trimmed text unless it is the current query. It stops the timer in
    // either case, so a waiting search cannot follow an explicit one.
    void ask(const QString &text)
    {
        m_debounce->stop();
        const QString asked = text.trimmed();
        if (asked == m_query)
            return;
        m_query = asked;
        startLoad(true);
    }

    // Changes between GIFs and memes, keeping the query. It redraws even when the kind is the
    // same, because the click has already unchecked the button that should stay marked.
    void pickKind(FeedGifKind kind)
    {
        m_debounce->stop();
        if (kind != m_kind) {
            m_kind = kind;
            startLoad(true);
        }
        redraw();
    }

    void startLoad(bool fresh) { startDetached(load(QPointer<FeedGifWindow>(this), fresh)); }

    // Loads one page: the first of a new search if fresh, otherwise the next one to append.
    // Searches may overlap when the user types on; the number taken at the start decides which of
    // them may still change the window.
    static QCoro::Task<> load(QPointer<FeedGifWindow> self, bool fresh)
    {
        const int generation = ++self->m_generation;
        const QString query = self->m_query;
        const FeedGifKind kind = self->m_kind;
        self->m_loading = true;
        self->m_error.clear();
        if (fresh) {
            self->m_results.clear();
            self->m_pages = 0;
            self->m_hasMore = false;
        }
        // Needed before the wait: with the results just emptied, this redraw throws the old tiles
        // away. Otherwise a new search with as many results as the old one would leave the old
        // pictures standing.
        self->redraw();
        try {
            // Pages are counted from 1, so with two pages received this asks for the third.
            auto searching = searchFeedGifs(self->m_library, query, kind, self->m_pages + 1);
            const FeedGifPage page = co_await std::move(searching);
            // A newer load has begun or the window is gone, so the answer is dropped. The loading
            // mark is left alone, as it now belongs to the newer load.
            if (!self || self->m_generation != generation)
                co_return;
            // Counted only after success, so a page that failed is asked for again under the same
            // number.
            ++self->m_pages;
            self->m_results.append(page.picks);
            // An empty page ends the paging even if the service announces more; otherwise
            // scrolling could ask on and on without gaining anything.
            self->m_hasMore = page.hasNext && !page.picks.isEmpty();
        } catch (const FormatError &error) {
            if (self && self->m_generation == generation)
                self->m_error = error.sentence();
        } catch (...) {
            // Not the search's own failure: it is passed on, but the window stops waiting first.
            if (self && self->m_generation == generation) {
                self->m_loading = false;
                self->redraw();
            }
            throw;
        }
        if (self && self->m_generation == generation) {
            self->m_loading = false;
            self->redraw();
        }
    }

    // Brings all widgets in line with the state. With no results the window shows either the busy
    // bar or the empty text; with results it shows the grid, also while a further page is loading.
    void redraw()
    {
        const QString typed = m_search->text();
        m_clear->setVisible(!typed.isEmpty());
        // No chip is marked while there is text in the field, since the results then belong to the
        // typed words.
        for (const auto &[button, query] : std::as_const(m_chips))
            button->setChecked(typed.isEmpty() && query == m_shelf);
        m_gifs->setChecked(m_kind == FeedGifKind::gifs);
        m_memes->setChecked(m_kind == FeedGifKind::memes);
        m_progress->setVisible(m_loading && m_results.isEmpty());
        m_scroll->setVisible(!m_results.isEmpty());
        m_empty->setVisible(m_results.isEmpty() && !m_loading);
        m_emptyText->setText(!m_error.isEmpty() ? m_error
                             : m_kind == FeedGifKind::memes ? QStringLiteral("No memes for these words.")
                                                            : QStringLiteral("No GIFs for these words."));
        m_retry->setVisible(!m_error.isEmpty());
        // New tiles only for new results: a page appended keeps the tiles already shown.
        if (m_results.size() < m_tiles.size()) {
            for (QWidget *tile : std::as_const(m_tiles))
                tile->deleteLater();
            m_tiles.clear();
        }
        const int available = std::max(176, m_scroll->viewport()->width());
        // As many columns as are needed to keep tiles at 170 or less with gaps of 6, and at least
        // two. For 540 pixels this is 721 / 176 = 4 columns, and the tiles are (540 - 18) / 4 =
        // 130 wide and 97 high.
        const int columns = std::max(2, (available + 6 + 175) / 176);
        const int tileWidth = std::min(170, (available - (columns - 1) * 6) / columns);
        for (qsizetype i = m_tiles.size(); i < m_results.size(); ++i) {
            // A copy, as the click handler keeps it and m_results may have been emptied or moved
            // by then.
            const FeedGifPick pick = m_results.at(i);
            auto *tile = new QPushButton;
            tile->setObjectName(QStringLiteral("feed-gif-%1").arg(i));
            tile->setAccessibleName(pick.title.isEmpty() ? QStringLiteral("GIF") : pick.title);
            tile->setFixedSize(tileWidth, tileWidth * 3 / 4);
            tile->setFlat(true);
            auto *picture = new ReplyPicture(QUrl(pick.small), {}, QImage(), tileWidth * 3 / 4);
            auto *inner = new QVBoxLayout(tile);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(picture);
            // Lets mouse events pass through the picture to the button around it, which is what
            // handles the click.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(tile, &QPushButton::clicked, this, [this, pick] {
                m_choice = FeedGifChoice{false, pick};
                accept();
            });
            // Filled row by row: with 4 columns, tile 5 goes to row 1, column 1, counted from 0.
            m_grid->addWidget(tile, int(i / columns), int(i % columns));
            m_tiles.append(tile);
        }
    }

    FeedGifLibrary m_library;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QPushButton *m_gifs;
    QPushButton *m_memes;
    QList<std::pair<QPushButton *, QString>> m_chips;
    QProgressBar *m_progress;
    QScrollArea *m_scroll;
    QWidget *m_gridHost;
    QGridLayout *m_grid;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QPushButton *m_retry;
    QTimer *m_debounce;
    // Runs parallel to m_results: the tile at an index shows the pick at the same index, and
    // redraw() adds tiles from the current count onwards.
    QList<QWidget *> m_tiles;
    QList<FeedGifPick> m_results;
    // The query of the chosen chip, which an empty search field falls back to. m_query is the one
    // last searched and can be typed words; at the start the two are equal, so the first load fits
    // the marked chip.
    QString m_shelf = QStringLiteral("meme");
    QString m_query = QStringLiteral("meme");
    QString m_error;
    int m_pages = 0;
    // Raised by each load. A load that finds another value after its wait has been overtaken.
    int m_generation = 0;
    bool m_loading = false;
    bool m_hasMore = false;
    bool m_narrow = false;
    FeedGifKind m_kind = FeedGifKind::gifs;
    std::optional<FeedGifChoice> m_choice;
};

// Opens the GIF window and waits until it is closed. Empty means closed without a choice;
// otherwise it holds either a pick or the wish to use a file.
QCoro::Task<std::optional<FeedGifChoice>> showFeedGifPicker(QWidget *context, FeedGifLibrary library)
{
    auto *window = new FeedGifWindow(std::move(library), context ? context->window() : nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The window deletes itself on closing and may be gone when the wait ends, so the choice is
    // copied out on finished into memory that the handler and this coroutine share.
    auto choice = std::make_shared<std::optional<FeedGifChoice>>();
    QObject::connect(window, &QDialog::finished, window, [window, choice] { *choice = window->choice(); });
    window->open();
    co_await chatDialogClosed(window);
    co_return *choice;
}

} // namespace dez

#include "moc_kelvaro_feed_reply_media.cpp"
