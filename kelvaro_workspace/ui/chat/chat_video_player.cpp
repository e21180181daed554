/*
 * Plays a downloaded video over its parent, or shows a sentence and a button leading out of the
 * application when that fails. The constructor builds the controls, then the player, then starts a
 * detached preparation. A missing player, a failed preparation, a failed start and a reported
 * error all end in fail(), while place() lays out the children after a resize and after either
 * outcome. The callbacks hold the view through a QPointer, since it can be closed and deleted
 * while they wait.
 */
#include "kelvaro_workspace/ui/chat/chat_video_player.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "platform/video_player.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace dez {

namespace {

const QString kCannotPlay = QStringLiteral("This video could not be played here.");
constexpr char32_t kVideoCloseGlyph = 0xE5CD; // Material "close"

std::function<bool()> &placeHook()
{
    static std::function<bool()> hook;
    return hook;
}

ChatVideoPlayerMaker &makerHook()
{
    static ChatVideoPlayerMaker hook;
    return hook;
}

// Waits for the preparation and then calls one of the two callbacks, unless the view is gone or
// has another player by then. They run outside the try block, so a failure thrown by onReady is
// not mistaken for a failed preparation.
QCoro::Task<> preparePlayer(QPointer<ChatVideoPlayer> self, VideoPlayer *player, std::function<void()> onReady,
                            std::function<void()> onFailed)
{
    bool ready = false;
    try {
        co_await player->initialise();
        ready = true;
    } catch (const VideoFailure &) {
        // Told on the view below, when it is still shown.
    }
    // After the wait the player may have died with the view, so its pointer is only compared,
    // never followed.
    if (!self || self->player() != player)
        co_return;
    if (ready)
        onReady();
    else
        onFailed();
}

} // namespace

bool chatVideoPlaysHere()
{
    if (placeHook())
        return placeHook()();
    const DezPlatform platform = runningPlatform();
    return platform == DezPlatform::android || platform == DezPlatform::iOS || platform == DezPlatform::macOS;
}

void setChatVideoPlaysHere(std::function<bool()> here)
{
    placeHook() = std::move(here);
}

void setChatVideoPlayerMaker(ChatVideoPlayerMaker maker)
{
    makerHook() = std::move(maker);
}

ChatVideoPlayer::ChatVideoPlayer(QString file, std::function<void()> onOpenOutside, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-video-player"));
    // The close button and Escape merely call close(); this attribute turns that into deletion,
    // which ends the player too.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_spinner = new ChatSpinner(36, this);
    m_spinner->setColour(Qt::white);
    m_errorText = new DezText(QString(), TextRole::bodyMedium, this);
    m_errorText->setObjectName(QStringLiteral("chat-video-error"));
    m_errorText->setColour(Qt::white);
    m_errorText->setAlignment(Qt::AlignHCenter);
    m_errorText->hide();
    m_outside = new QPushButton(QStringLiteral("Open outside the app"), this);
    m_outside->setObjectName(QStringLiteral("chat-video-outside"));
    m_outside->setFlat(true);
    m_outside->hide();
    connect(m_outside, &QPushButton::clicked, this, [onOpenOutside] {
        if (onOpenOutside)
            onOpenOutside();
    });
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("chat-video-close"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setIcon(glyphIcon(kVideoCloseGlyph, 20, Qt::white, IconFont::material));
    m_close->setIconSize(QSize(20, 20));
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);
    if (parent)
        setGeometry(parent->rect());
    try {
        m_player = makerHook() ? makerHook()(file) : makeVideoPlayer(QUrl::fromLocalFile(file));
    } catch (const VideoFailure &) {
        // No player on this system: said below.
    }
    // A maker can throw or return null, and both leave m_player empty. The early return keeps
    // prepare() from working without a player.
    if (!m_player) {
        fail();
        return;
    }
    QPointer<ChatVideoPlayer> self(this);
    // Set before prepare(), so that an error reported during the preparation is seen as well.
    m_player->onReport = [self] {
        if (self) {
            if (self->m_player && !self->m_player->error().isEmpty())
                self->fail();
            self->update();
        }
    };
    prepare();
}

// m_player is destroyed after this body but before the QWidget base, while a QPointer to the view
// still reads as set. A report in between would reach a half destroyed view.
ChatVideoPlayer::~ChatVideoPlayer()
{
    if (m_player)
        m_player->onReport = nullptr;
}

void ChatVideoPlayer::prepare()
{
    QPointer<ChatVideoPlayer> self(this);
    VideoPlayer *player = m_player.get();
    startDetached(preparePlayer(self, player, [self] {
        if (!self || !self->m_player)
            return;
        try {
            self->m_player->play();
        } catch (const VideoFailure &) {
            self->fail();
            return;
        }
        if (QWidget *picture = self->m_player->picture()) {
            self->m_picture = picture;
            picture->setParent(self);
            // setParent() hides a widget, so it has to be shown again; lowering it keeps the
            // controls on top.
            picture->show();
            picture->lower();
        }
        self->m_spinner->hide();
        self->place();
    }, [self] {
        if (self)
            self->fail();
    })); // a failed preparation is shown by the view
}

void ChatVideoPlayer::fail()
{
    m_error = kCannotPlay;
    m_errorText->setText(m_error);
    m_errorText->show();
    m_outside->show();
    m_spinner->hide();
    if (m_picture)
        m_picture->hide();
    place();
    update();
}

void ChatVideoPlayer::place()
{
    const QPoint centre = rect().center();
    m_spinner->move(centre - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    // A view 640 wide gives the text 420, one 400 wide gives 368; below 32 the result is negative
    // and is raised to 0.
    const int textWidth = std::min(width() - 32, 420);
    m_errorText->setFixedWidth(std::max(0, textWidth));
    m_errorText->adjustSize();
    m_outside->adjustSize();
    const int block = m_errorText->height() + 8 + m_outside->height();
    m_errorText->move(centre.x() - m_errorText->width() / 2, centre.y() - block / 2);
    m_outside->move(centre.x() - m_outside->width() / 2, m_errorText->y() + m_errorText->height() + 8);
    m_close->adjustSize();
    m_close->move(width() - m_close->width() - 12, 12);
    m_close->raise();
    // In a view of 640 by 480 the picture gets 640 by 408, starting at 56 and so leaving the top
    // strip to the close button.
    if (m_picture && m_error.isEmpty())
        m_picture->setGeometry(rect().adjusted(0, 56, 0, -16));
}

void ChatVideoPlayer::resizeEvent(QResizeEvent *)
{
    place();
}

void ChatVideoPlayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void ChatVideoPlayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // 0xDE is 222 of 255. fromRgba() keeps this alpha, which the plain QColor constructor from a
    // QRgb ignores.
    painter.fillRect(rect(), QColor::fromRgba(0xDE000000)); // black at 87 %
}

} // namespace dez

#include "moc_chat_video_player.cpp"
