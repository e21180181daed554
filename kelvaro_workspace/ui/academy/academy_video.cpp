/*
 * Shows one academy video on a black page and either streams it in place or hands its address to
 * the browser, a choice fixed at construction. When playing in place, open() renews the media
 * pass, makes and initialises a player, seeks to the saved place and starts it; the player's
 * reports then run through follow(), which records places in the library. State changes end in
 * rebuild(), which derives what is visible from the message, the player and the started flag.
 * Waits can outlast the view or its player, so coroutines check a QPointer, m_closed and m_held
 * before going on. The destructor records the last place and asks the library to send it.
 */
#include "kelvaro_workspace/ui/academy/academy_video.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/academy/academy_cover.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "platform/url_launcher.h"
#include "platform/video_player.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

// The first two glyphs are drawn with lucideFont and the last two through glyphIcon with
// IconFont::material, so a code point cannot move from one pair to the other.
constexpr char32_t kVideoCloseGlyph = 0xE1B2; // x
constexpr char32_t kVideoBackGlyph = 0xE048;  // arrow-left
constexpr char32_t kVideoOpenGlyph = 0xE89E;  // Material "open_in_new"
constexpr char32_t kVideoRetryGlyph = 0xE5D5; // Material "refresh"
// Serves both modes: the pass could not be renewed, or the browser did not open.
const QString kVideoUnopened = QStringLiteral("This video could not be opened. Try again.");
const QString kVideoUnplayable = QStringLiteral("This video could not be played here.");
const QString kVideoStopped = QStringLiteral("This video stopped. Check the connection and try again.");

// Pads on the left only, so 5 gives "05" and a number of two or more digits stays whole.
QString twoDigits(qint64 n)
{
    return QString::number(n).rightJustified(2, u'0');
}

// An empty function means the default is used. The function-local static is built on first use,
// and the returned reference lets the setter replace it.
AcademyVideoOutside &outsideHook()
{
    static AcademyVideoOutside hook;
    return hook;
}

std::function<bool()> &hereHook()
{
    static std::function<bool()> hook;
    return hook;
}

AcademyVideoPlayer &playerHook()
{
    static AcademyVideoPlayer hook;
    return hook;
}

std::unique_ptr<VideoPlayer> madePlayer(const QUrl &address)
{
    return playerHook() ? playerHook()(address) : makeVideoPlayer(address);
}

QPushButton *videoAction(const QString &text, char32_t glyph, const QString &name, QWidget *parent)
{
    auto *action = new QPushButton(text, parent);
    action->setIcon(glyphIcon(glyph, 18, Qt::white, IconFont::material));
    action->setObjectName(name);
    action->setCursor(Qt::PointingHandCursor);
    action->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;"
                                         "padding:8px 12px;font-weight:600;}"
                                         "QPushButton:hover{background:rgba(255,255,255,24);border-radius:8px;}"
                                         "QPushButton:disabled{color:rgba(255,255,255,110);}"));
    return action;
}

} // namespace

// For 3725 the hour branch gives 3725 / 3600 = 1, then 125 / 60 = 2 and 3725 % 60 = 5, so
// "1:02:05"; 75 gives "1:15". The leading unit is not padded.
QString academyClock(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    if (s < 3600)
        return QString::number(s / 60) + u':' + twoDigits(s % 60);
    return QString::number(s / 3600) + u':' + twoDigits(s % 3600 / 60) + u':' + twoDigits(s % 60);
}

bool academyVideoPlaysHere()
{
    if (hereHook())
        return hereHook()();
    const DezPlatform platform = runningPlatform();
    return platform == DezPlatform::android || platform == DezPlatform::iOS || platform == DezPlatform::macOS;
}

// Takes the address by value so that the coroutine owns it while it waits; a reference could
// outlive the caller's URL.
QCoro::Task<bool> academyVideoOutside(QUrl address)
{
    if (outsideHook()) {
        auto opening = outsideHook()(std::move(address));
        co_return co_await std::move(opening);
    }
    auto opening = urlLauncher().open(std::move(address));
    co_return co_await std::move(opening);
}

void setAcademyVideoOutside(AcademyVideoOutside outside)
{
    outsideHook() = std::move(outside);
}

void setAcademyVideoPlaysHere(std::function<bool()> here)
{
    hereHook() = std::move(here);
}

void setAcademyVideoPlayer(AcademyVideoPlayer maker)
{
    playerHook() = std::move(maker);
}

// m_here is settled before the body runs and decides which controls exist: m_retry and m_spinner
// when it is true, m_outside when it is false. The others stay null, so code that uses them must
// branch on m_here or test the pointer.
AcademyVideo::AcademyVideo(AcademyLibrary *library, AcademyBook book, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_book(std::move(book))
    , m_here(academyVideoPlaysHere())
{
    setObjectName(QStringLiteral("academy-video"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background with this attribute, so paintEvent() has to cover the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(48);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(4);
    m_close = new QToolButton(bar);
    m_close->setObjectName(QStringLiteral("academy-video-close"));
    m_close->setToolTip(QStringLiteral("Close the video"));
    m_close->setText(glyphText(nativeDesktop() ? kVideoCloseGlyph : kVideoBackGlyph));
    m_close->setFont(lucideFont(20));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(36, 36);
    // Without focus of its own, a click on the button does not take the keyboard away from the
    // view, whose keyPressEvent() handles the shortcuts.
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setStyleSheet(QStringLiteral("QToolButton{%1color:white;border:none;border-radius:18px;}"
                                          "QToolButton:hover{background:rgba(255,255,255,30);}")
                               .arg(lucideFontRule(20)));
    connect(m_close, &QToolButton::clicked, this, &AcademyVideo::close);
    row->addWidget(m_close);
    TextStyle titleStyle;
    titleStyle.size = 15;
    titleStyle.weight = 600;
    auto *title = new DezText(m_book.title, titleStyle, bar);
    title->setObjectName(QStringLiteral("academy-video-title"));
    title->setColour(Qt::white);
    title->setFit(DezText::Fit::elide);
    row->addWidget(title, 1);
    column->addWidget(bar);

    // The replacement block: the cover, the sentence and the action, centred in the rest.
    auto *middle = new QWidget(this);
    m_middle = middle;
    auto *centre = new QVBoxLayout(middle);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch();
    m_block = new QWidget(middle);
    auto *block = m_block;
    auto *blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(16);
    m_cover = new AcademyCover(m_book, m_library, false, block);
    blockColumn->addWidget(m_cover, 0, Qt::AlignHCenter);
    TextStyle wordsStyle;
    wordsStyle.size = 14;
    m_words = new DezText(QString(), wordsStyle, block);
    m_words->setObjectName(QStringLiteral("academy-video-words"));
    m_words->setColour(argb(0xFFC4C7CF));
    m_words->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    blockColumn->addWidget(m_words);
    if (m_here) {
        m_retry = videoAction(QStringLiteral("Try again"), kVideoRetryGlyph, QStringLiteral("academy-video-retry"), block);
        connect(m_retry, &QPushButton::clicked, this, [this] { startDetached(open()); });
        blockColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
        // The spinner is a child of the middle but is in no layout; placePicture() centres it by
        // hand.
        m_spinner = new AcademySpinner(Qt::white, middle);
        m_spinner->setObjectName(QStringLiteral("academy-video-spinner"));
    } else {
        m_outside = videoAction(QStringLiteral("Play in the browser"), kVideoOpenGlyph, QStringLiteral("academy-video-outside"), block);
        connect(m_outside, &QPushButton::clicked, this, [this] { startDetached(playOutside()); });
        blockColumn->addWidget(m_outside, 0, Qt::AlignHCenter);
    }
    centre->addWidget(block, 0, Qt::AlignHCenter);
    centre->addStretch();
    column->addWidget(middle, 1);

    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &AcademyVideo::lifecycleChanged);
    // Sets the first visible state before open() begins, so the spinner stands while the pass is
    // renewed.
    rebuild();
    if (m_here)
        startDetached(open());
}

// The QPointer that open() and playOutside() hold is still set while this body runs, so m_closed
// is raised first: a wait that ends during the teardown sees it and stops.
AcademyVideo::~AcademyVideo()
{
    m_closed = true;
    disconnect(m_lifecycle);
    // The place where the member left, taken before the player goes: whole seconds reached, at
    // most the length.
    qint64 left = 0;
    // For a video m_book.pages is the length in seconds, while the player counts milliseconds: a
    // position of 95400 gives 95. A player that never started leaves 0, which is not recorded.
    if (m_player && m_playingStarted)
        left = m_player->ended() ? m_book.pages : std::min<qint64>(std::max<qint64>(0, m_player->position() / 1000), m_book.pages);
    const qint64 kept = m_keptSecond;
    releasePlayer();
    // Sent after the close; the library keeps what does not go out for its next send. A disposed
    // library has sent its places once already.
    QPointer<AcademyLibrary> library = m_library;
    const AcademyBook book = m_book;
    // Runs from the event loop when this view is already gone, so it captures copies and never
    // `this`. The library is checked again because it may have been destroyed or disposed in
    // between.
    QTimer::singleShot(0, library.data(), [library, book, left, kept] {
        if (!library || library->disposed())
            return;
        // A place that keep() already passed on is not recorded twice, but the flush still
        // follows, so that earlier places go out too.
        if (left > 0 && left != kept)
            library->turned(book, left);
        startDetached(library->flush());
    });
}

// The builder may run after this call returns, so it holds a copy of the book and a QPointer to
// the library, which reads as null once the library is destroyed.
DezRoute AcademyVideo::route(const QWidget *context, const AcademyBook &book, AcademyLibrary *library)
{
    QPointer<AcademyLibrary> held(library);
    const DezTheme *look = &dezThemeOf(context);
    PageBuilder builder = [held, book]() -> QWidget * { return new AcademyVideo(held, book); };
    return workspacePageRoute(context, std::move(builder), look);
}

QCoro::Task<> openAcademyVideo(QWidget *context, AcademyBook book, AcademyLibrary *library)
{
    DezRoute route = AcademyVideo::route(context, book, library);
    auto pushing = pushAcademyRoute(context, std::move(route));
    co_await std::move(pushing);
}

// A position of 61900 gives 61, and 400 is raised to 1. The upper bound is itself at least 1,
// because std::clamp needs a low bound no greater than the high one, even for a book of length 0.
qint64 AcademyVideo::second() const
{
    const qint64 at = m_player ? std::max<qint64>(0, m_player->position()) / 1000 : 0;
    return std::clamp<qint64>(at, 1, std::max<qint64>(1, m_book.pages));
}

// With a length of 100, a saved 2 or 97 gives 0, while 3 and 96 are kept. Below a length of 7 no
// place passes both tests, so such a video starts at 0.
qint64 AcademyVideo::startPlace(qint64 saved, qint64 length)
{
    return saved > 2 && saved < length - 3 ? saved : 0;
}

// The count rises first, so an open() that is still waiting finds its number out of date. The
// player is then moved out of m_player and its callback cleared before it is destroyed, so nothing
// that runs meanwhile can reach it through this view or call follow().
void AcademyVideo::releasePlayer()
{
    ++m_held;
    m_playingStarted = false;
    m_wasPlaying = false;
    std::unique_ptr<VideoPlayer> gone = std::move(m_player);
    if (gone)
        gone->onReport = nullptr;
    // A wait on the player's initialisation may end while it goes; by then it is no longer held.
    gone.reset();
}

// Each call replaces the attempt before it. releasePlayer() raises m_held, say to 1, and making
// the player raises it to 2; another open() during the initialisation makes it 3, so the first
// call sees 2 != 3 and leaves without touching the newer one's state. After a wait, members are
// reached through `self`, since the view may be gone.
QCoro::Task<> AcademyVideo::open()
{
    QPointer<AcademyVideo> self(this);
    if (m_closed || !m_library)
        co_return;
    // An empty message brings the spinner back and hides the block while the new attempt runs.
    setMessage(QString());
    releasePlayer();
    const quint64 opening = m_held;
    bool fresh = false;
    try {
        auto renewing = m_library->renewPass();
        fresh = co_await std::move(renewing);
    } catch (const std::exception &) {
        // A renewal that failed is no fresh pass; the sentence below says so.
    }
    if (!self || self->m_closed || self->m_held != opening)
        co_return;
    if (!fresh || !self->m_library) {
        self->setMessage(kVideoUnopened);
        co_return;
    }
    try {
        self->m_player = madePlayer(self->m_library->videoUri(self->m_book));
        ++self->m_held;
        const quint64 held = self->m_held;
        VideoPlayer *player = self->m_player.get();
        try {
            auto initialising = player->initialise();
            co_await std::move(initialising);
            // Must come before any use of `player`: the raw pointer is good only while m_held
            // still matches, because releasePlayer() destroys the object behind it.
            if (!self || self->m_closed || self->m_held != held)
                co_return;
            // Starting the record at the resumed place means that resuming alone is not reported
            // as progress; follow() measures its 30 seconds from here.
            self->m_keptSecond = startPlace(self->m_library ? self->m_library->placeOf(self->m_book) : 0, self->m_book.pages);
            if (self->m_keptSecond > 0)
                player->seek(self->m_keptSecond * 1000);
            // Capturing `this` holds because releasePlayer(), which the destructor also calls,
            // clears the callback. It is set, with the started flag, before play(), so a report
            // raised by play() itself already finds the view in its playing state.
            player->onReport = [this] { follow(); };
            self->m_playingStarted = true;
            player->play();
            self->rebuild();
        } catch (const std::exception &) {
            // A failure of a replaced player is dropped, as its sentence would cover the newer
            // attempt. A player that is still held stays in m_player, with its picture hidden by
            // the message, until a retry or the close releases it.
            if (self && !self->m_closed && self->m_held == held)
                self->setMessage(kVideoUnplayable);
        }
    } catch (const std::exception &) {
        // The player could not be made.
        if (self && !self->m_closed)
            self->setMessage(kVideoUnplayable);
    }
}

// Runs on each report of the player. It tells a pause from a standstill by comparing with
// m_wasPlaying, so that flag is updated only after the comparison.
void AcademyVideo::follow()
{
    if (!m_player || m_closed)
        return;
    // The first sentence stands; later reports of an error do not replace it.
    if (!m_player->error().isEmpty() && m_message.isEmpty())
        setMessage(kVideoStopped);
    const bool playing = m_player->playing();
    if (m_player->ended()) {
        // Played to the end: the full length, which the shelf shows as watched.
        keep(m_book.pages);
    } else {
        const qint64 s = second();
        // Records at the moment of pausing, or while playing once the place is 30 seconds from the
        // last record in either direction. With 40 recorded, 69 is not yet kept, but 70 is, and so
        // is a jump back to 10.
        if ((m_wasPlaying && !playing) || (playing && std::abs(s - m_keptSecond) >= 30))
            keep(s);
    }
    m_wasPlaying = playing;
    rebuild();
}

// Zero or less is no place worth recording, and a repeated second is not sent to the library
// again.
void AcademyVideo::keep(qint64 second)
{
    if (second <= 0 || second == m_keptSecond)
        return;
    m_keptSecond = second;
    if (m_library && !m_library->disposed())
        m_library->turned(m_book, second);
}

void AcademyVideo::jump(qint64 seconds)
{
    if (!m_player || !m_playingStarted)
        return;
    // The player's own duration in milliseconds is preferred; until it is known, the book's length
    // in seconds is converted. From 4000 a jump of -10 gives -6000 and is held at 0; from 595000
    // in a 600000 video, +10 stops at 600000.
    const qint64 end = m_player->duration() > 0 ? m_player->duration() : m_book.pages * 1000;
    m_player->seek(std::clamp<qint64>(m_player->position() + seconds * 1000, 0, std::max<qint64>(0, end)));
}

// m_opening lets one request run at a time, and rebuild() disables the button meanwhile.
// Exceptions are swallowed inside, so a failure also reaches the lines that clear the flag and
// show the sentence.
QCoro::Task<> AcademyVideo::playOutside()
{
    QPointer<AcademyVideo> self(this);
    if (m_opening || !m_library)
        co_return;
    m_opening = true;
    rebuild();
    bool opened = false;
    try {
        auto renewing = m_library->renewPass();
        const bool fresh = co_await std::move(renewing);
        if (self && fresh && self->m_library) {
            // The address carries the pass: it goes to the browser and nowhere else.
            auto outside = academyVideoOutside(self->m_library->videoUri(self->m_book));
            opened = co_await std::move(outside);
        }
    } catch (const std::exception &) {
        // A launcher that failed is a browser that did not open; the sentence below says so.
    }
    if (!self || self->m_closed)
        co_return;
    // Cleared before setMessage(), whose rebuild() then enables the button again.
    self->m_opening = false;
    if (!opened)
        self->setMessage(kVideoUnopened);
    self->rebuild();
}

void AcademyVideo::setMessage(const QString &message)
{
    m_message = message;
    rebuild();
}

// Derives the widgets' state afresh, so it may be called after any change. In the application, one
// of three shows: the block if there is a message, the picture once playing has started, otherwise
// the spinner. changed() is emitted on each call, even if nothing differs.
void AcademyVideo::rebuild()
{
    if (m_here) {
        // The picture once it plays, the spinner until then, the block with the sentence and
        // "Try again" when something is to be said.
        m_words->setText(m_message);
        const bool showing = m_message.isEmpty() && m_player && m_playingStarted;
        QWidget *picture = m_player ? m_player->picture() : nullptr;
        // The picture is adopted once and lies outside the layout, so it needs placing by hand. In
        // Qt setParent() hides a widget, which is why the visibility is set afterwards.
        if (picture && picture->parentWidget() != m_middle) {
            picture->setParent(m_middle);
            placePicture();
        }
        if (picture)
            picture->setVisible(showing);
        m_block->setVisible(!m_message.isEmpty());
        m_spinner->setVisible(m_message.isEmpty() && !showing);
        m_retry->setEnabled(!m_message.isEmpty());
    } else {
        m_words->setText(m_message.isEmpty() ? QStringLiteral("This computer plays the video in your browser. ")
                                                   + academyClock(m_book.pages) + QStringLiteral(" long.")
                                             : m_message);
        m_outside->setEnabled(!m_opening);
    }
    Q_EMIT changed();
}

// Works on the middle's current size, so it has to run again after each resize. The spinner comes
// first because it needs its place even when there is no picture.
void AcademyVideo::placePicture()
{
    if (m_spinner)
        m_spinner->move((m_middle->width() - m_spinner->width()) / 2, (m_middle->height() - m_spinner->height()) / 2);
    QWidget *picture = m_player ? m_player->picture() : nullptr;
    if (!picture || picture->parentWidget() != m_middle)
        return;
    // The video at its own shape, as large as the room allows.
    const QSize room = m_middle->size().shrunkBy(QMargins(24, 24, 24, 24));
    // Sides of at least 1 keep the scaling valid for a book without dimensions. In a middle of
    // 1048 x 648 the room is 1000 x 600, so a 1920 x 1080 video becomes 1000 x 562, placed at (24,
    // 43).
    const QSize shape(int(std::max<qint64>(1, m_book.width)), int(std::max<qint64>(1, m_book.height)));
    const QSize fitted = shape.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    picture->setGeometry(QRect(QPoint((m_middle->width() - fitted.width()) / 2, (m_middle->height() - fitted.height()) / 2), fitted));
}

// Pops only when this view is on top, so a call while another page covers it does not remove that
// page.
void AcademyVideo::close()
{
    DezPageStack *stack = DezPageStack::of(this);
    if (stack && stack->topPage() == this)
        stack->pop();
}

// Any state other than resumed sends the places recorded so far, as the application may not get
// another chance.
void AcademyVideo::lifecycleChanged(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed && m_library && !m_library->disposed())
        startDetached(m_library->flush());
}

// Handled keys are accepted, which keeps them from travelling on to the parent widget. Holding
// Right therefore moves 10 seconds once and its repeats are swallowed here.
void AcademyVideo::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat()) {
        // A held key acts once.
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Left || event->key() == Qt::Key_Right
            || event->key() == Qt::Key_Space || event->key() == Qt::Key_K) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Space:
    case Qt::Key_K:
        // Play or pause; without a player in the application there is nothing to do.
        if (m_player && m_playingStarted) {
            try {
                if (m_player->playing())
                    m_player->pause();
                else
                    m_player->play();
            } catch (const std::exception &) {
                // A sentence already on show, such as the one from follow(), is kept.
                if (m_message.isEmpty())
                    setMessage(kVideoUnplayable);
            }
        }
        break;
    case Qt::Key_Left:
        jump(-10);
        break;
    case Qt::Key_Right:
        jump(10);
        break;
    default:
        // Returns before the accept below, so the base class decides whether the key goes on to
        // the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AcademyVideo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cover keeps the video's shape: at most 420 px wide, and never taller than the room left.
    int w = std::min(420 + AcademyCover::kGap, std::max(60, width() - 48));
    // Takes off the 48 px bar, the middle's two 24 px margins and another 160 px: a height of 700
    // leaves 444. The floor of 60 keeps small windows from giving a negative size.
    const int room = std::max(60, height() - 48 - 48 - 160);
    // A cover that is too tall gets its width from the height instead. With 400 px left after
    // kGap, a 720 x 1280 video gives 400 * 720 / 1280 = 225, plus kGap. The divisor is at least 1,
    // so a book without a height does not divide by zero.
    if (m_cover->heightForWidth(w) > room)
        w = std::max(60, int(double(room - AcademyCover::kGap) * double(m_book.width) / double(std::max<qint64>(1, m_book.height))) + AcademyCover::kGap);
    m_cover->setFixedSize(w, m_cover->heightForWidth(w));
    // The block may be wider than the cover, so the sentence keeps 320 px beside a narrow portrait
    // video.
    m_block->setFixedWidth(std::max(w, 320));
    if (m_here)
        QTimer::singleShot(0, this, &AcademyVideo::placePicture); // once the middle has its size
}

// Takes the keyboard as soon as the page shows, so the shortcuts work without a click first.
void AcademyVideo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void AcademyVideo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

} // namespace dez

#include "moc_academy_video.cpp"
