/*
 * Gives a reply its GIF and voice buttons, and the row that shows a recording, its preparation or
 * the finished draft. The FeedReplyAttach controller holds that state: clicks call into it, and
 * its changed signal makes the buttons and the row read it again. Playback goes a separate way,
 * through the shared chat voice player, in which a voice line finds itself by key. A redraw of the
 * row throws its content away and builds it anew, keeping just the notice.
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
#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_reply_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "platform/app_folders.h"

#include <chrono>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace dez {

// A null attach is allowed: nothing is connected, active() stays false and both buttons are drawn
// faint.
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
    // active() is asked again at the click, so the handler relies on the controller's present
    // state and not on the last redraw. An empty onGif makes the click do nothing.
    connect(gif, &QPushButton::clicked, this, [this, onGif = std::move(onGif)] {
        if (active() && onGif)
            onGif();
    });
    auto *voice = replyIconButton(kReplyMicGlyph, QStringLiteral("Record a voice note"), QStringLiteral("feed-reply-voice"), this);
    connect(voice, &QToolButton::clicked, this, [this] {
        // The click does not wait for the recording; the buttons learn of its progress through the
        // changed signal.
        if (active())
            startDetached(m_attach->record());
    });
    line->addWidget(gif);
    line->addWidget(voice);
    m_buttons = {gif, voice};
    if (attach)
        connect(attach, &FeedReplyAttach::changed, this, &FeedReplyAttachButtons::redraw);
    // Sets the first look by hand, since changed may not fire until much later.
    redraw();
}

bool FeedReplyAttachButtons::active() const
{
    // A draft is not looked at here, so the buttons stay usable while one is attached; only a
    // running recording or its preparation blocks them.
    return m_enabled && m_attach && !m_attach->recording() && !m_attach->preparing();
}

void FeedReplyAttachButtons::redraw()
{
    // Inactive buttons stay in place, in faint ink, and do nothing. The ink is painted faint
    // rather than through an effect: an effect inside a fading page cannot be drawn.
    const bool on = active();
    const QColor ink = feedColour(this, FeedTone::ink);
    const QColor shown = on ? ink : withOpacity(ink, 0.3);
    for (QWidget *button : std::as_const(m_buttons)) {
        button->setEnabled(on);
        // The mic is the one QToolButton in m_buttons; whatever is not one is styled as the GIF
        // button, so a new kind of button needs its own branch.
        if (auto *voice = qobject_cast<QToolButton *>(button)) {
            const QPixmap glyph = glyphIcon(kReplyMicGlyph, 18, shown, IconFont::material).pixmap(18, 18);
            QIcon icon;
            icon.addPixmap(glyph, QIcon::Normal);
            // Without a pixmap of its own for the disabled state, Qt would derive a greyed one and
            // change the faint ink a second time.
            icon.addPixmap(glyph, QIcon::Disabled);
            voice->setIcon(icon);
        } else {
            // Replaces the whole style sheet set in the constructor, so border, padding and font
            // have to be repeated. HexArgb keeps the alpha, which the default colour name would
            // drop; the single arg() fills both places marked %1.
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1.5px solid %1; border-radius: 4px; padding: 0 4px;"
                                                 " font-weight: 700; font-size: 10px; }")
                                      .arg(shown.name(QColor::HexArgb)));
        }
    }
}

// The key names this voice in the shared player and has to equal the key that onPlay starts it
// with, or the line never shows itself as playing. durationMs stands in until the player knows a
// length.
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
    // The bar counts in thousandths: a progress of 0.25 is shown as 250.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    m_bar = bar;
    m_time = new DezText(QString(), TextStyle{12, 500}, this);
    m_time->setObjectName(QStringLiteral("feed-voice-time"));
    line->addWidget(play);
    line->addWidget(bar, 1);
    line->addWidget(m_time);
    // The signal comes for whichever voice the player holds; the key comparisons in the methods
    // below keep a line from showing another's state.
    connect(&chatVoicePlayer(), &ChatVoicePlayer::stateChanged, this, &FeedVoiceLine::redraw);
    redraw();
}

bool FeedVoiceLine::playing() const
{
    const ChatVoiceState &state = chatVoicePlayer().state();
    return state.key == m_key && state.playing;
}

double FeedVoiceLine::progress() const
{
    const ChatVoiceState &state = chatVoicePlayer().state();
    const bool active = state.key == m_key;
    // The player's own length wins once it is above zero. With 8000 stored, 8200 reported and a
    // position of 2050, the result is 2050 / 8200 = 0.25; a line that is not the current one gets
    // position 0.
    const qint64 total = active && state.durationMs > 0 ? state.durationMs : m_durationMs;
    const qint64 position = active ? state.positionMs : 0;
    // Guards the division when neither length is known.
    if (total < 1)
        return 0;
    return std::clamp(double(position) / double(total), 0.0, 1.0);
}

QString FeedVoiceLine::timeText() const
{
    const ChatVoiceState &state = chatVoicePlayer().state();
    const bool active = state.key == m_key;
    // Shows the elapsed time once playback has moved by at least a millisecond, and the full
    // length before that or when another voice is current.
    return feedVoiceLength(active && state.positionMs >= 1 ? state.positionMs : m_durationMs);
}

void FeedVoiceLine::redraw()
{
    const bool on = playing();
    // The cast holds because the constructor stores a QToolButton here, and the cast of m_bar
    // below holds in the same way.
    auto *play = static_cast<QToolButton *>(m_play);
    play->setIcon(glyphIcon(on ? kReplyPauseGlyph : kReplyPlayGlyph, 18, Qt::white, IconFont::material));
    play->setToolTip(on ? QStringLiteral("Pause") : QStringLiteral("Play the voice note"));
    play->setAccessibleName(play->toolTip());
    static_cast<QProgressBar *>(m_bar)->setValue(int(progress() * 1000));
    m_time->setText(timeText());
}

FeedReplyAttachRow::FeedReplyAttachRow(FeedReplyAttach *attach, bool enabled, QWidget *parent)
    : QWidget(parent)
    , m_attach(attach)
    , m_enabled(enabled)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The notice is a child from the start but enters the layout only in redraw(), and only when
    // it has text.
    m_notice = new FeedNotice(QString(), this);
    m_notice->setObjectName(QStringLiteral("feed-reply-attach-notice"));
    m_notice->hide();
    if (attach)
        connect(attach, &FeedReplyAttach::changed, this, &FeedReplyAttachRow::redraw);
    redraw();
}

// Rebuilds the row for one state at a time, with recording before preparing before draft. It runs
// on every changed signal, so the elapsed time and its bar move by being built again.
void FeedReplyAttachRow::redraw()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    // takeAt() hands over the layout item, which is deleted here; that does not delete the widget
    // in it. Spacers have no widget and just go.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && widget != m_notice) {
            // Deletion waits for the event loop, so the old content is hidden now to keep it from
            // showing together with the new.
            widget->hide();
            widget->deleteLater(); // may be the sender of the tap that changed the controller
        }
        delete item;
    }
    // The old content is on its way out, and the visibility check at the end must see only what
    // this pass builds.
    m_content = nullptr;
    FeedReplyAttach *a = m_attach;
    if (!a) {
        setVisible(false);
        return;
    }
    // The handlers capture this guarded pointer, so a click after the controller's end does
    // nothing.
    const QPointer<FeedReplyAttach> attach(a);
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
        // A limit of zero or less gives an empty bar in place of a division by zero. 15000 of
        // 60000 ms gives 0.25, so 250.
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
        line->addWidget(new KitSpinner(16, 2));
        line->addWidget(new DezText(QStringLiteral("Getting it ready…"), TextStyle{12, 500}, row));
        line->addStretch(1);
        m_content = row;
    } else if (a->draft()) {
        const FeedReplyDraft &draft = *a->draft();
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("feed-reply-attached"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        // Voice is tested first, then a picked GIF, then a file taken as an image. A draft with
        // none of these still gets the remove button.
        const bool voice = draft.file && draft.file->kind == u"voice";
        if (voice) {
            // A missing duration becomes 0, which keeps the bar empty until the player reports a
            // length.
            line->addWidget(new FeedVoiceLine(FeedReplyAttach::kDraftKey, draft.file->durationMs.value_or(0), [attach] {
                if (attach)
                    startDetached(attach->hear());
            }), 1);
        } else if (draft.pick) {
            const FeedGifPick pick = *draft.pick;
            auto *picture = new ReplyPicture(QUrl(pick.url), QUrl(pick.preview), QImage(), 76);
            // The box is 76 high and as wide as the GIF's shape asks, with the ratio held between
            // 0.5 and 3. 480 by 270 gives 135; a ratio of 0.5 gives 38, raised to 76; an unknown
            // size takes 4:3, so 101.
            line->addWidget(replyBox(picture, QSize(std::max(76, int(76.0 * (pick.width > 0 && pick.height > 0
                                                                             ? std::clamp(double(pick.width) / pick.height, 0.5, 3.0)
                                                                             : 4.0 / 3.0))), 76)));
            line->addStretch(1);
        } else if (draft.file) {
            const QImage image = QImage::fromData(draft.file->bytes);
            QWidget *inside = image.isNull() ? static_cast<QWidget *>(new GifUnshown(76))
                                             : static_cast<QWidget *>(new ReplyPicture({}, {}, image, 76));
            // The width follows the image at height 76, from 40 up to the 228 set below: 200 by
            // 100 gives 152, and 50 by 200 gives 19, raised to 40. Bytes that do not decode get a
            // box 100 wide.
            const int width = image.isNull() ? 100 : std::max(40, image.width() * 76 / std::max(1, image.height()));
            line->addWidget(replyBox(inside, QSize(std::min(width, 228), 76)));
            line->addStretch(1);
        }
        auto *remove = replyIconButton(kReplyCloseGlyph, voice ? QStringLiteral("Remove the voice note") : QStringLiteral("Remove the GIF"),
                                       QStringLiteral("feed-reply-attached-remove"), row);
        // Unlike the two recording buttons, this one obeys the enabled flag.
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
    // The notice lives through every redraw, so a sentence is read out once, when it comes.
    m_notice->setText(a->notice());
    // The loop above took the notice out of the layout, so it is added again after the content,
    // with a gap only when there is content to part it from.
    if (!a->notice().isEmpty()) {
        if (m_content)
            column->addSpacing(4);
        column->addWidget(m_notice);
    }
    m_notice->setVisible(!a->notice().isEmpty());
    // With neither content nor notice the whole row hides and takes no room in the layout around
    // it.
    setVisible(m_content || !a->notice().isEmpty());
}

} // namespace dez
