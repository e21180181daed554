/*
 * Shows what a chat message carries: file rows, pictures, voice rows and a photo viewer that
 * covers its parent. Setters store a value and ask for a repaint, and the paint methods work from
 * the stored state. Two parts follow shared objects: a picture looks again in ChatPictures when
 * its address arrives, and a voice row reads its state afresh whenever the one voice player
 * reports a change. Sent and received items differ in their background tint.
 */
#include "kelvaro_workspace/ui/chat/chat_attachments.h"

#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

constexpr char32_t kPlayGlyph = 0xE037;   // play_arrow
constexpr char32_t kPauseGlyph = 0xE034;  // pause
constexpr char32_t kBrokenGlyph = 0xE3AD; // broken_image

// Sent items get 14 % of the primary colour, received ones 6 % of the text colour. The paint
// methods ask for it each time, so a repaint uses the theme of that moment.
QColor sideTint(const QWidget *widget, bool mine)
{
    const DezTheme &theme = dezThemeOf(widget);
    return mine ? withOpacity(theme.primary(), 0.14) : withOpacity(theme.textColour(), 0.06);
}

// "m:ss" of whole seconds.
QString clockText(qint64 ms)
{
    // Negative times count as 0 and part seconds are dropped: 65999 ms gives 65 seconds, "1:05".
    // Minutes are not turned into hours, so an hour reads "60:00".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Scales the picture down to fit, never up, then holds each side within its limits. 1200 × 900
// gives a scale of 0.25 and 300 × 225, or 210 × 157.5 when compact. A strip of 3000 × 300 would be
// 300 × 30 and is raised to 70 high; the box then no longer has the picture's shape, which
// ChatPicture::paintEvent deals with by cutting.
QSizeF chatPictureSize(std::optional<qint64> width, std::optional<qint64> height, bool compact)
{
    const double w = width && *width > 0 ? double(*width) : 4.0;
    const double h = height && *height > 0 ? double(*height) : 3.0;
    const double widest = compact ? 210.0 : 300.0;
    const double scale = std::min({widest / w, 280.0 / h, 1.0});
    return QSizeF(std::clamp(w * scale, 90.0, widest), std::clamp(h * scale, 70.0, 280.0));
}

// --- File row ---

ChatFileRow::ChatFileRow(char32_t icon, const QString &title, const QString &subtitle, bool mine, bool compact,
                         std::function<void()> onTap, std::optional<double> progress, QWidget *parent)
    : ChatTapRow(onTap, parent), m_mine(mine)
{
    setObjectName(QStringLiteral("chat-file-row"));
    // Set early because the last line of the constructor reads it back as the upper limit of the
    // row's width.
    setMaximumWidth(compact ? 230 : 320);
    // The base class got a copy of onTap, not the moved value, so it can still be tested here.
    if (!onTap)
        unsetCursor();
    const DezTheme &theme = dezThemeOf(parent ? parent : this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 12, 8);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *glyph = new DezIcon(icon, 22, IconFont::material, this);
    glyph->setColour(theme.primary());
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new DezText(title, TextRole::bodySmall, this);
    m_title->setObjectName(QStringLiteral("chat-file-title"));
    m_title->setSize(13);
    m_title->setWeight(600);
    m_title->setFit(DezText::Fit::elide);
    texts->addWidget(m_title);
    auto *under = new DezText(subtitle, TextRole::bodySmall, this);
    under->setObjectName(QStringLiteral("chat-file-subtitle"));
    under->setSize(11.5);
    under->setMuted(true);
    under->setFit(DezText::Fit::elide);
    texts->addWidget(under);
    row->addLayout(texts, 1);
    column->addLayout(row);
    m_bar = chatThinBar(QStringLiteral("chat-file-progress"), this);
    column->addWidget(m_bar);
    // Needs the bar, so it comes after it is made. Without a progress the bar is hidden from the
    // start.
    setProgress(progress);
    // The added numbers are the icon (22), the gap beside it (10) and the side margins (10 + 12).
    // Texts 60 wide come to 114 and are raised to 150; texts 400 wide come to 454 and are cut to
    // the limit of 320, or 230 when compact, where they are elided.
    const int natural = std::max(m_title->sizeHint().width(), under->sizeHint().width()) + 22 + 10 + 22;
    setFixedWidth(std::min(maximumWidth(), std::max(150, natural)));
}

// No value hides the bar, while 0.0 shows it empty. The bar counts in thousandths: 0.256 becomes
// 256, and anything above 1 stays at 1000.
void ChatFileRow::setProgress(std::optional<double> progress)
{
    m_bar->setVisible(bool(progress));
    if (progress)
        m_bar->setValue(int(std::lround(std::clamp(*progress, 0.0, 1.0) * 1000)));
}

QString ChatFileRow::title() const
{
    return m_title->text();
}

// Paints the tinted ground alone; the icon, the texts and the bar are child widgets and draw
// themselves over it.
void ChatFileRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sideTint(this, m_mine));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

// --- Picture ---

ChatPicture::ChatPicture(QSizeF size, std::optional<QUrl> address, char32_t icon, bool mine, std::function<void()> onTap,
                         QWidget *parent)
    : ChatTapRow(onTap, parent), m_address(std::move(address)), m_icon(icon), m_mine(mine)
{
    setObjectName(QStringLiteral("chat-picture"));
    setFixedSize(size.toSize());
    if (!onTap)
        unsetCursor();
    // The constructor's address was moved into the member, so the member is what counts from here.
    // The connection comes before the first look, and as the signal tells of any picture, other
    // addresses are passed over. Without an address the image can come from setImage() alone.
    if (m_address) {
        connect(&ChatPictures::instance(), &ChatPictures::arrived, this, [this](const QUrl &address) {
            if (m_address && address == *m_address)
                take();
        });
        take();
    }
}

// Must not be called without an address, which both callers check. No image counts as failed only
// if the address is not loading either; until then the given icon stays. An image already held is
// kept when a later look finds none.
void ChatPicture::take()
{
    ChatPictures &pictures = ChatPictures::instance();
    const QImage image = pictures.picture(*m_address);
    if (!image.isNull())
        m_image = image;
    m_failed = image.isNull() && !pictures.loading(*m_address);
    update();
}

// Clears an earlier failure, so an empty image given here shows the icon and not the broken one.
void ChatPicture::setImage(const QImage &image)
{
    m_image = image;
    m_failed = false;
    update();
}

void ChatPicture::setBadge(bool play, const QString &duration)
{
    m_play = play;
    m_duration = duration;
    update();
}

// Shown as a ring inside the play badge when there is one, otherwise as a bar along the lower
// edge. No value shows neither.
void ChatPicture::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    update();
}

void ChatPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    // Set before anything is drawn, so the image, the label and the progress bar are all cut to
    // the rounded corners.
    painter.setClipPath(clip);
    const QRectF box(rect());
    if (m_image.isNull()) {
        painter.fillRect(box, sideTint(this, m_mine));
        paintGlyph(painter, box, m_failed ? kBrokenGlyph : m_icon, 30, dezThemeOf(this).mutedColour(), IconFont::material);
    } else {
        // Cover the box, cutting what stands out.
        const QSizeF drawn = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // An image of 400 × 200 in a box of 300 × 225 is drawn at 450 × 225, starting at -75, so
        // 75 pixels are lost on either side.
        const QRectF target(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        painter.drawImage(target, m_image);
    }
    if (m_play) {
        const QRectF badge(box.center() - QPointF(22, 22), QSizeF(44, 44));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawEllipse(badge);
        if (m_progress) {
            painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting
            // at 90 degrees with a negative span fills clockwise from the top: 0.25 gives -1440, a
            // quarter turn.
            painter.drawArc(badge.adjusted(6, 6, -6, -6), 90 * 16, -int(std::lround(*m_progress * 360 * 16)));
        } else {
            paintGlyph(painter, badge, kPlayGlyph, 28, Qt::white, IconFont::material);
        }
    }
    if (!m_duration.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // The offsets leave the label 6 pixels from the right and lower edges, with 5 pixels on
        // either side of the text.
        const QRectF label(box.right() - metrics.horizontalAdvance(m_duration) - 16, box.bottom() - 24,
                           metrics.horizontalAdvance(m_duration) + 10, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRoundedRect(label, 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, m_duration);
    }
    if (!m_play && m_progress) {
        painter.fillRect(QRectF(box.left(), box.bottom() - 3, box.width() * std::clamp(*m_progress, 0.0, 1.0), 3),
                         dezThemeOf(this).primary());
    }
}

// --- Voice row ---

ChatVoiceRow::ChatVoiceRow(ChatAttachment attachment, bool mine, bool compact, bool fetching, std::function<void()> onPlay,
                           QWidget *parent)
    : QWidget(parent), m_attachment(std::move(attachment)), m_mine(mine), m_fetching(fetching)
{
    setObjectName(QStringLiteral("chat-voice-row"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 12, 4);
    row->setSpacing(6);
    // While the sound is being fetched a spinner takes the button's place and m_play is null,
    // which refresh() has to check for.
    if (fetching) {
        row->addWidget(new ChatSpinner(18, this));
        m_play = nullptr;
    } else {
        m_play = new QToolButton(this);
        m_play->setObjectName(QStringLiteral("chat-voice-play"));
        m_play->setAutoRaise(true);
        m_play->setIconSize(QSize(22, 22));
        connect(m_play, &QToolButton::clicked, this, [onPlay] {
            if (onPlay)
                onPlay();
        });
        row->addWidget(m_play);
    }
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("chat-voice-slider"));
    // Thousandths of the length, whatever the recording's duration; fraction() and the handlers
    // below divide by 1000.
    m_slider->setRange(0, 1000);
    m_slider->setFixedWidth(compact ? 96 : 140);
    // The player is asked to move once, on release, and not during the drag. With 90000 ms and the
    // handle at 250 it goes to 22500 ms. If another recording has taken over the player meanwhile,
    // nothing is sought and refresh() puts the handle back to the start.
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        // Moves the shared player; the slider follows the player again from its next report.
        if (current() && durationMs() > 0)
            chatVoicePlayer().seek(qint64(std::llround(durationMs() * (m_slider->value() / 1000.0))));
        refresh();
    });
    // Comes from the member's drag and not from setValue() in refresh(), so the time previews
    // where a release would land.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        m_time->setText(clockText(qint64(std::llround(durationMs() * (value / 1000.0)))));
    });
    row->addWidget(m_slider);
    m_time = new DezText(QString(), TextRole::bodySmall, this);
    m_time->setObjectName(QStringLiteral("chat-voice-time"));
    m_time->setSize(11.5);
    m_time->setMuted(true);
    m_time->setFit(DezText::Fit::elide);
    m_time->setMinimumWidth(34);
    row->addWidget(m_time);
    setFixedHeight(40);
    connect(&chatVoicePlayer(), &ChatVoicePlayer::stateChanged, this, &ChatVoiceRow::refresh);
    // Comes last, as it sets the button, the slider and the time, which must exist by then.
    refresh();
}

// One player serves the rows, so a row tells by the key whether the player's state is about its
// own recording.
bool ChatVoiceRow::current() const
{
    return chatVoicePlayer().state().key == m_attachment.key;
}

// The player's own length wins once it is known for this recording. Before that the length sent
// with the attachment is used, and 0 if there is none, which keeps the slider disabled.
qint64 ChatVoiceRow::durationMs() const
{
    const ChatVoiceState &state = chatVoicePlayer().state();
    if (current() && state.durationMs > 0)
        return state.durationMs;
    return m_attachment.durationMs.value_or(0);
}

double ChatVoiceRow::fraction() const
{
    return m_slider->value() / 1000.0;
}

QString ChatVoiceRow::timeText() const
{
    return m_time->text();
}

// A row that is not the player's current one shows position 0, the play icon and a disabled
// slider, so starting one recording resets the row of another.
void ChatVoiceRow::refresh()
{
    const ChatVoiceState &state = chatVoicePlayer().state();
    const bool now = current();
    const qint64 duration = durationMs();
    const qint64 position = now ? state.positionMs : 0;
    const bool playing = now && state.playing;
    if (m_play) {
        m_play->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        m_play->setIcon(glyphIcon(playing ? kPauseGlyph : kPlayGlyph, 22, dezThemeOf(this).primary(), IconFont::material));
    }
    m_slider->setEnabled(now && duration > 0);
    // During a drag the player's reports must move neither the handle nor the previewed time.
    // Otherwise 15000 of 60000 ms puts the handle at 250, and a length of 0 skips the division.
    // The text shows the position once playing has begun, and the whole length at 0.
    if (!m_slider->isSliderDown()) {
        const double share = duration > 0 ? std::clamp(double(position) / double(duration), 0.0, 1.0) : 0.0;
        m_slider->setValue(int(std::lround(share * 1000)));
        m_time->setText(clockText(now && position > 0 ? position : duration));
    }
}

void ChatVoiceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sideTint(this, m_mine));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

// --- Photo viewer ---

ChatPhotoViewer::ChatPhotoViewer(std::function<void()> onOpenOutside, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-photo-viewer"));
    // Closing deletes the viewer, whether by the button or by Escape, so a pointer kept to it is
    // dead afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without focus the viewer would not get the key press that closes it.
    setFocusPolicy(Qt::StrongFocus);
    m_buttons = new QWidget(this);
    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *outside = new QPushButton(QStringLiteral("Save or open"), m_buttons);
    outside->setObjectName(QStringLiteral("chat-photo-outside"));
    connect(outside, &QPushButton::clicked, this, [onOpenOutside] {
        if (onOpenOutside)
            onOpenOutside();
    });
    row->addWidget(outside);
    auto *close = new QPushButton(QStringLiteral("Close"), m_buttons);
    close->setObjectName(QStringLiteral("chat-photo-close"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(close);
    if (parent)
        setGeometry(parent->rect());
}

// An empty image counts as broken. While there is no image and m_broken is not set, the paint
// shows the photo icon in its place.
void ChatPhotoViewer::setImage(const QImage &image)
{
    m_image = image;
    m_broken = image.isNull();
    update();
}

void ChatPhotoViewer::setBroken()
{
    m_image = QImage();
    m_broken = true;
    update();
}

void ChatPhotoViewer::resizeEvent(QResizeEvent *)
{
    // Resized first, because the place at the top right is worked out from the width of the
    // buttons.
    m_buttons->adjustSize();
    m_buttons->move(width() - m_buttons->width() - 16, 16);
}

void ChatPhotoViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor(0, 0, 0, 222)); // 87 %
    // The larger margin at the top keeps the fitted photo clear of the buttons.
    const QRectF area = QRectF(rect()).adjusted(24, 64, -24, -24);
    if (m_image.isNull()) {
        if (m_broken)
            paintGlyph(painter, area, kBrokenGlyph, 64, QColor(255, 255, 255, 180), IconFont::material);
        else
            paintGlyph(painter, area, 0xE410, 48, QColor(255, 255, 255, 120), IconFont::material); // photo
        return;
    }
    // Fitted first, then enlarged: 1000 × 500 in an area of 800 × 600 is 800 × 400, and 1600 × 800
    // at zoom 2. The pan is added in widget pixels, so the zoom does not scale it.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatio) * m_zoom;
    const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2) + m_pan, fitted);
    painter.drawImage(target, m_image);
}

void ChatPhotoViewer::wheelEvent(QWheelEvent *event)
{
    const double step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    // A step in and a step out cancel, as 1.25 × 0.8 is 1. The lower limit is exactly 1.0, which
    // makes the comparison below reliable; there the photo fits again and is put back in the
    // middle.
    m_zoom = std::clamp(m_zoom * step, 1.0, 5.0);
    if (m_zoom == 1.0)
        m_pan = QPointF();
    update();
}

void ChatPhotoViewer::mousePressEvent(QMouseEvent *event)
{
    // Keeps the distance from pan to pointer, so the photo does not jump when a drag begins. With
    // a pan of (20, 0), a press at (100, 100) stores (80, 100); moving to (130, 100) gives a pan
    // of (50, 0).
    m_grab = event->position() - m_pan;
}

void ChatPhotoViewer::mouseMoveEvent(QMouseEvent *event)
{
    // At zoom 1 the photo fits and must stay centred, so a drag is ignored there.
    if (m_zoom > 1.0 && (event->buttons() & Qt::LeftButton)) {
        m_pan = event->position() - m_grab;
        update();
    }
}

void ChatPhotoViewer::keyPressEvent(QKeyEvent *event)
{
    // Other keys go to the base class, which lets them pass on to the parent.
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

} // namespace dez

#include "moc_chat_attachments.cpp"
