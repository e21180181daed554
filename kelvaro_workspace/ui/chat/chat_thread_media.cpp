/*
 * Opens chat attachments from the thread view: pictures in a viewer, videos in a player or through
 * the video opener, voice messages in the voice player, and files through the system or a save
 * dialog. Each path turns the attachment into an address with the thread's mediaUri, fetches it
 * through chatMediaFiles and then works on a local file path. The coroutines can outlive the
 * widgets they serve, so they hold a QPointer and check it after a wait before touching the
 * widget. Keys in m_openingVideos and m_fetchingVoices mark work in progress and keep a second
 * click from starting it again.
 */
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"


#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_media_files.h"
#include "kelvaro_workspace/core/chat/chat_outside.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/chat/chat_video.h"
#include "kelvaro_workspace/core/chat/chat_photo.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "platform/clipboard_text.h"
#include "platform/image_picker.h"
#include "platform/url_launcher.h"
#include "kelvaro_workspace/ui/chat/chat_attachments.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/chat/chat_shared_cards.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/chat/chat_thread_parts.h"
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"
#include "kelvaro_workspace/ui/chat/chat_video_player.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtConcurrent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

const QString kVideoFailed = QStringLiteral("This video could not be opened. Try again in a moment.");
const QString kOutsideFailed = QStringLiteral("This attachment could not be opened. Try again in a moment.");
const QString kVoiceFailed = QStringLiteral("This voice message could not be played.");
const QString kSavedOutside = QStringLiteral("The file was saved.");
const QString kNotSavedOutside = QStringLiteral("The file could not be saved there. Try another folder.");

// Runs in a worker, so it returns a QImage rather than a QPixmap, which belongs to the GUI thread.
// A file that cannot be decoded gives a null image, not an exception.
QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file; without it a photo taken with a turned camera
    // would show sideways.
    reader.setAutoTransform(true);
    return reader.read();
}

// The chooser used unless another is set. The name is taken by value, so it lives in the coroutine
// for as long as the dialog is open.
QCoro::Task<QString> saveWithDialog(QWidget *context, QString suggestedName)
{
    auto choosing = chooseSaveFile(QStringLiteral("Save as…"), suggestedName, context);
    co_return co_await std::move(choosing);
}

// Returns a reference to one shared chooser, made on first use, so that setChatSaveChooser can
// replace it in place.
ChatSaveChooser &saveChooser()
{
    static ChatSaveChooser chooser = saveWithDialog;
    return chooser;
}

// The picked file's bytes, read in a worker; none when it cannot be read or is now above the

} // namespace

void setChatSaveChooser(ChatSaveChooser chooser)
{
    // An empty function puts the standard dialog back, so saveOutside can call the chooser without
    // checking it.
    saveChooser() = chooser ? std::move(chooser) : ChatSaveChooser(saveWithDialog);
}

// Empty when there is no controller or no store yet; callers pass it to the fetch as it is.
QString ChatThreadView::mediaOwner() const
{
    const ChatController *chat = controller();
    return chat && chat->store() ? chat->store()->owner() : QString();
}


// Shows the viewer before the picture is fetched and lets showPicture fill it in later. Without an
// address nothing opens and no notice is given.
void ChatThreadView::viewPicture(ChatAttachment attachment)
{
    const std::optional<QUrl> address = m_thread ? m_thread->mediaUri(attachment) : std::nullopt;
    if (!address)
        return;
    // The viewer is made with the window, not this view, so its button may be pressed after the
    // view is gone; the QPointer turns that press into nothing.
    auto *viewer = new ChatPhotoViewer([self = QPointer<ChatThreadView>(this), attachment] {
        if (self)
            startDetached(self->openOutside(attachment)); // its failure is a notice
    }, window());
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    startDetached(showPicture(QPointer<QWidget>(viewer), mediaOwner(), *address, attachment)); // a failure shows the broken picture
}

// Works from its parameters and locals alone and reads no member of the view, so the view may go
// away while the picture loads.
QCoro::Task<> ChatThreadView::showPicture(QPointer<QWidget> viewer, QString owner, QUrl address, ChatAttachment attachment)
{
    QImage image;
    try {
        auto fetching = chatMediaFiles().fetch(owner, address, attachment);
        const QString path = co_await std::move(fetching);
        auto decoding = QtConcurrent::run(readPicture, path);
        image = co_await decoding;
    } catch (const std::exception &) {
        // The viewer shows the broken picture.
    }
    // A closed viewer leaves the pointer null and the picture is dropped. After a failed fetch or
    // decode the image is still null, and that is what the viewer gets.
    if (auto *shown = qobject_cast<ChatPhotoViewer *>(viewer.data()))
        shown->setImage(image);
}

QCoro::Task<> ChatThreadView::playVideo(ChatAttachment attachment)
{
    const std::optional<QUrl> address = m_thread ? m_thread->mediaUri(attachment) : std::nullopt;
    if (!address) {
        notice(kVideoFailed);
        co_return;
    }
    const QString key = attachment.key;
    if (m_openingVideos.contains(key))
        co_return;
    // No value means that no progress has been reported yet. The entry itself is the mark that
    // turns away a second click.
    m_openingVideos.insert(key, std::nullopt);
    chatVoicePlayer().stop();
    updateList();
    const QPointer<ChatThreadView> self(this);
    const QString owner = mediaOwner();
    bool failed = false;
    try {
        auto fetching = chatMediaFiles().fetch(owner, *address, attachment, [self, key](double share) {
            // A report that came after the key was removed would otherwise put it back, and the
            // video could then not be opened again.
            if (!self || !self->m_openingVideos.contains(key))
                return;
            const std::optional<double> was = self->m_openingVideos.value(key);
            // Redraws for the first report, for steps of at least 0.02 and at the end. The step
            // counts from the last stored share: with 0.10 stored, 0.11 is skipped, and 0.13 is
            // stored although it is just 0.02 past the skipped one.
            if (!was || share - *was >= 0.02 || share >= 1.0) {
                self->m_openingVideos.insert(key, share);
                self->updateList();
            }
        });
        const QString file = co_await std::move(fetching);
        if (!self)
            co_return;
        if (chatVideoPlaysHere()) {
            // Not waited for: the view stays usable behind it and it closes itself.
            auto *player = new ChatVideoPlayer(file, [self, attachment] {
                if (self)
                    startDetached(self->openOutside(attachment)); // its failure is a notice
            }, self->window());
            player->show();
            player->raise();
            player->setFocus();
        } else {
            // The file is in the cache now: the opener finds it there.
            auto opening = chatVideoOpener().open(owner, *address, attachment);
            co_await std::move(opening);
        }
    } catch (const std::exception &) {
        failed = true;
    }
    // An exception from the fetch lands here without the check above, and the opener's wait may
    // have outlasted the view, so it is checked again.
    if (!self)
        co_return;
    if (failed)
        self->notice(kVideoFailed);
    // Reached after success and failure alike, so a failed video can be tried again.
    self->m_openingVideos.remove(key);
    self->updateList();
}

QCoro::Task<> ChatThreadView::playVoice(ChatAttachment attachment)
{
    const QString key = attachment.key;
    if (m_fetchingVoices.contains(key))
        co_return;
    const std::optional<QUrl> address = m_thread ? m_thread->mediaUri(attachment) : std::nullopt;
    if (!address) {
        notice(kVoiceFailed);
        co_return;
    }
    const QPointer<ChatThreadView> self(this);
    QUrl source = *address;
    // When the player already holds this voice message there is nothing to fetch, and toggle gets
    // the address as its source; otherwise it gets the downloaded file.
    if (chatVoicePlayer().state().key != key) {
        m_fetchingVoices.insert(key);
        updateList();
        // Stays empty when the fetch throws, so the key is removed in one place for both outcomes
        // before the failure is told.
        std::optional<QString> path;
        try {
            auto fetching = chatMediaFiles().fetch(mediaOwner(), *address, attachment);
            path = co_await std::move(fetching);
        } catch (const std::exception &) {
            // Said below.
        }
        if (!self)
            co_return;
        self->m_fetchingVoices.remove(key);
        self->updateList();
        if (!path) {
            self->notice(kVoiceFailed);
            co_return;
        }
        source = QUrl::fromLocalFile(*path);
    }
    // There is no wait between the last check of the view and this call, so self is still valid in
    // the handler below.
    try {
        chatVoicePlayer().toggle(key, source);
    } catch (const std::exception &) {
        self->notice(kVoiceFailed);
    }
}

// Three endings are told apart by two locals: a path in toSave leads to the save dialog, opened
// ends quietly, and neither gives the failure notice. A missing address falls through to that
// notice too.
QCoro::Task<> ChatThreadView::openOutside(ChatAttachment attachment)
{
    const std::optional<QUrl> address = m_thread ? m_thread->mediaUri(attachment) : std::nullopt;
    const QPointer<ChatThreadView> self(this);
    bool opened = false;
    QString toSave;
    if (address) {
        try {
            // The address carries the thread's media pass: the system gets the downloaded file, never the address.
            auto fetching = chatMediaFiles().fetch(mediaOwner(), *address, attachment);
            const QString cached = co_await std::move(fetching);
            // The name and type are the sender's choice: only a document or media file whose bytes
            // agree with its name is handed to the system; anything else is offered to be saved.
            auto copying = QtConcurrent::run(chatOpenableCopy, cached, attachment.name);
            const QString path = co_await copying;
            // An empty path means the file is not to be handed to the system. The cached file is
            // then offered for saving, and that branch returns before opened, still false, could
            // raise the notice.
            if (path.isEmpty()) {
                toSave = cached;
            } else {
                auto opening = urlLauncher().openFile(path);
                opened = co_await std::move(opening);
            }
        } catch (const std::exception &) {
            // Said below.
        }
    }
    if (!self)
        co_return;
    if (!toSave.isEmpty()) {
        co_await self->saveOutside(toSave, attachment.name);
        co_return;
    }
    if (!opened)
        self->notice(kOutsideFailed);
}

// The sender's name passes through chatSafeFileName before the dialog suggests it.
QCoro::Task<> ChatThreadView::saveOutside(QString cached, QString name)
{
    const QPointer<ChatThreadView> self(this);
    auto choosing = saveChooser()(this, chatSafeFileName(name));
    const QString target = co_await std::move(choosing);
    if (!self || target.isEmpty())
        co_return; // closed without a place
    // Copies in a worker so that a large file does not freeze the window. If the view closes
    // meanwhile the copy still runs on; just the notice is dropped.
    auto saving = QtConcurrent::run(chatSaveCopy, cached, target);
    const bool saved = co_await saving;
    if (self)
        self->notice(saved ? kSavedOutside : kNotSavedOutside);
}

} // namespace dez
