/*
 * Shows the GIF or voice note that belongs to a reply. Library media bring their own addresses,
 * while stored media get theirs from the store's FeedMediaBook, which may not have it yet. The
 * first show therefore subscribes to the book and starts its loading, and each change rebuilds the
 * view. Playing a voice waits for the book, then hands the address to the shared player.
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
#include "kelvaro_workspace/ui/feed/feed_reply_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "platform/app_folders.h"

#include <chrono>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace dez {

// Fits a GIF to a height of 180 and then to a width of at most 240. 1600 by 900 would be 320 wide,
// so it becomes 240 by 135; 100 by 300 is held at a ratio of 0.5 and becomes 90 by 180. A size
// that is not positive counts as 4:3, giving 240 by 180.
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
    // Show events come repeatedly; the flag keeps the connection single. Without a store it stays
    // unset and nothing is watched.
    if (m_watching || !m_store)
        return;
    m_watching = true;
    FeedMediaBook *book = FeedMediaBook::of(m_store);
    // Connected before ensure() starts, so that a change sent during the loading is not missed.
    connect(book, &FeedMediaBook::changed, this, &FeedReplyMediaView::redraw);
    if (!m_media.library())
        startDetached(book->ensure()); // never fails
}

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
        // The same prefixed key is passed to toggle() in play(); the two must stay equal for the
        // line to follow its playback.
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
        // No address gives the placeholder; a later change of the book brings another redraw,
        // which asks again.
        const std::optional<QUrl> address = m_store ? FeedMediaBook::of(m_store)->uri(m_media.stored()) : std::nullopt;
        inside = address ? static_cast<QWidget *>(new ReplyPicture(*address, {}, QImage(), box.height()))
                         : static_cast<QWidget *>(new GifUnshown(box.height()));
    }
    // The frame has its final size from the start, so the layout does not jump when the picture
    // arrives.
    QWidget *framed = replyBox(inside, box);
    framed->setObjectName(QStringLiteral("feed-reply-gif-box"));
    framed->setAccessibleName(QStringLiteral("GIF"));
    column->addWidget(framed, 0, Qt::AlignLeft);
}

// Static and given a guarded pointer because the view can be destroyed while the coroutine is
// suspended. The caller has to check the pointer first, as the code before the first wait uses it
// directly.
QCoro::Task<> FeedReplyMediaView::play(QPointer<FeedReplyMediaView> self)
{
    if (!self->m_store)
        co_return;
    FeedMediaBook *book = FeedMediaBook::of(self->m_store);
    co_await book->ensure();
    if (!self || !self->m_store)
        co_return;
    // The book is looked up afresh after the wait, not through the pointer taken before it.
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
    // Success leaves error empty, so it also clears an earlier message. An unchanged result skips
    // the rebuild and keeps the present voice line.
    if (error != self->m_error) {
        self->m_error = error;
        self->redraw();
    }
}

} // namespace dez
