#include "kelvaro_workspace/ui/academy/academy_video.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/academy/academy_cover.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "platform/url_launcher.h"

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

constexpr char32_t kVideoCloseGlyph = 0xE1B2; // x
constexpr char32_t kVideoBackGlyph = 0xE048;  // arrow-left
constexpr char32_t kVideoOpenGlyph = 0xE89E;  // Material "open_in_new"
const QString kVideoUnopened = QStringLiteral("This video could not be opened. Try again.");

QString twoDigits(qint64 n)
{
    return QString::number(n).rightJustified(2, u'0');
}

AcademyVideoOutside &outsideHook()
{
    static AcademyVideoOutside hook;
    return hook;
}

} // namespace

QString academyClock(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    if (s < 3600)
        return QString::number(s / 60) + u':' + twoDigits(s % 60);
    return QString::number(s / 3600) + u':' + twoDigits(s % 3600 / 60) + u':' + twoDigits(s % 60);
}

bool academyVideoPlaysHere()
{
    const DezPlatform platform = runningPlatform();
    return platform == DezPlatform::android || platform == DezPlatform::iOS || platform == DezPlatform::macOS;
}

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

AcademyVideo::AcademyVideo(AcademyLibrary *library, AcademyBook book, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_book(std::move(book))
{
    setObjectName(QStringLiteral("academy-video"));
    setFocusPolicy(Qt::StrongFocus);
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
    m_outside = new QPushButton(QStringLiteral("Play in the browser"), block);
    m_outside->setIcon(glyphIcon(kVideoOpenGlyph, 18, Qt::white, IconFont::material));
    m_outside->setObjectName(QStringLiteral("academy-video-outside"));
    m_outside->setCursor(Qt::PointingHandCursor);
    m_outside->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;"
                                            "padding:8px 12px;font-weight:600;}"
                                            "QPushButton:hover{background:rgba(255,255,255,24);border-radius:8px;}"
                                            "QPushButton:disabled{color:rgba(255,255,255,110);}"));
    connect(m_outside, &QPushButton::clicked, this, [this] { startDetached(playOutside()); });
    blockColumn->addWidget(m_outside, 0, Qt::AlignHCenter);
    centre->addWidget(block, 0, Qt::AlignHCenter);
    centre->addStretch();
    column->addWidget(middle, 1);

    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &AcademyVideo::lifecycleChanged);
    rebuild();
}

AcademyVideo::~AcademyVideo()
{
    m_closed = true;
    disconnect(m_lifecycle);
    // Sent after the close; the library keeps what does not go out for its next send. A disposed
    // library has sent its places once already.
    QPointer<AcademyLibrary> library = m_library;
    QTimer::singleShot(0, library.data(), [library] {
        if (library && !library->disposed())
            startDetached(library->flush());
    });
}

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

qint64 AcademyVideo::second() const
{
    return 1; // no player, no position: 0 held within 1 .. the length
}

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

void AcademyVideo::rebuild()
{
    m_words->setText(m_message.isEmpty() ? QStringLiteral("This computer plays the video in your browser. ")
                                               + academyClock(m_book.pages) + QStringLiteral(" long.")
                                         : m_message);
    m_outside->setEnabled(!m_opening);
    Q_EMIT changed();
}

void AcademyVideo::close()
{
    DezPageStack *stack = DezPageStack::of(this);
    if (stack && stack->topPage() == this)
        stack->pop();
}

void AcademyVideo::lifecycleChanged(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed && m_library && !m_library->disposed())
        startDetached(m_library->flush());
}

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
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Playback keys: without a player in the application there is nothing to move.
        break;
    default:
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
    const int room = std::max(60, height() - 48 - 48 - 160);
    if (m_cover->heightForWidth(w) > room)
        w = std::max(60, int(double(room - AcademyCover::kGap) * double(m_book.width) / double(std::max<qint64>(1, m_book.height))) + AcademyCover::kGap);
    m_cover->setFixedSize(w, m_cover->heightForWidth(w));
    m_block->setFixedWidth(std::max(w, 320));
}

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
