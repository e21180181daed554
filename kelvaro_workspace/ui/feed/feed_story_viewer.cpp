/*
 * Plays the stories of a book as one flat run of pages, with a clock that moves stills on by
 * itself. Buttons, keys and the clock all pass through go(), which checks the range and has
 * turnTo() swap the page; shown() then marks the story watched, rewinds the clock and lets run()
 * start it. The held, over and closed flags decide in run() whether the clock or the video plays,
 * so a change of held or over takes effect only once run() is called. After leave() has set the
 * closed flag, further moves and notices are ignored.
 */
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"

#include "kelvaro_workspace/core/base/creators_media.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_story_faces.h"
#include "kelvaro_workspace/ui/feed/feed_story_page.h"
#include "kelvaro_workspace/ui/feed/feed_story_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimeLine>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace dez {

const QString FeedStoryViewer::kReported = QStringLiteral("Thanks. The team will look at it.");

// The group only picks where to start; the run covers the whole book. With a null or empty book
// there is no page and the viewer stays black.
FeedStoryViewer::FeedStoryViewer(DezStore *store, FeedStoryBook *stories, std::shared_ptr<FeedStoryGroup> group,
                                 ProfileOpener onProfile, MessageOpener onMessage, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_book(stories)
    , m_onProfile(std::move(onProfile))
    , m_onMessage(std::move(onMessage))
    , m_still(new QTimeLine(kStillMs, this))
    , m_noticeTimer(new QTimer(this))
    , m_notice(new QLabel(this))
    , m_pages(new QWidget(this))
    , m_turn(new QVariantAnimation(this))
    , m_up(new FeedStoryRound(storyglyph::up, 44, 26, QColor::fromRgbF(1, 1, 1, 0.12), QStringLiteral("Previous story"), this))
    , m_down(new FeedStoryRound(storyglyph::down, 44, 26, QColor::fromRgbF(1, 1, 1, 0.12), QStringLiteral("Next story"), this))
{
    setObjectName(QStringLiteral("feed-story-viewer"));
    setFocusPolicy(Qt::StrongFocus);
    m_pages->setObjectName(QStringLiteral("feed-story-pages"));
    m_up->setObjectName(QStringLiteral("feed-story-up"));
    m_down->setObjectName(QStringLiteral("feed-story-down"));
    connect(m_up, &QAbstractButton::clicked, this, [this] { previous(); });
    connect(m_down, &QAbstractButton::clicked, this, [this] { next(); });

    // A snapshot of the book, group after group: groups of two and three stories give indexes 0 to
    // 4, with the second group starting at 2. Turning past a group's end thus leads straight into
    // the next one.
    if (stories) {
        for (const auto &g : stories->groups())
            for (const auto &story : g->items)
                m_all.append({g, story});
    }
    // Stories are matched by pointer. Where none matches, as with a group the book no longer
    // holds, m_at stays 0 and the viewer starts at the first story.
    const std::shared_ptr<FeedStory> start = group ? group->next() : nullptr;
    for (int i = 0; i < m_all.size(); ++i)
        if (m_all.at(i).second == start)
            m_at = i;

    // QTimeLine eases in and out by default, which would make the progress bars speed up and slow
    // down. At 40 ms a tick, the six seconds take about 150 updates.
    m_still->setEasingCurve(QEasingCurve::Linear);
    m_still->setUpdateInterval(40);
    connect(m_still, &QTimeLine::valueChanged, this, [this](qreal value) {
        // The clock times stills only, so a late tick must not overwrite the progress of a video.
        const auto pair = now();
        if (!pair || pair->second->video())
            return;
        m_progress = value;
        if (m_page)
            m_page->refreshBars();
    });
    // A still that has run its time moves on by itself; after the last one next() closes the
    // viewer.
    connect(m_still, &QTimeLine::finished, this, [this] { next(); });

    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(3000);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice->clear();
        m_notice->hide();
    });
    m_notice->setObjectName(QStringLiteral("feed-story-notice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    // Taps on the notice go through to the page below it.
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 13pt; background: rgba(0, 0, 0, 190);"
                                           " border-radius: 10px; padding: 10px 14px; }"));
    m_notice->hide();

    m_turn->setDuration(kTurnMs);
    m_turn->setEasingCurve(QEasingCurve::OutCubic);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { place(); });
    // The old page is needed until the slide has ended, and is then deleted here. A slide cut
    // short never gets this far, so turnTo() cleans up for itself.
    connect(m_turn, &QVariantAnimation::finished, this, [this] {
        delete m_leaving;
        m_leaving = nullptr;
        place();
    });

    // The first page appears without a slide, and its story is not marked watched until the viewer
    // is really shown.
    if (!m_all.isEmpty()) {
        m_page = new FeedStoryPage(this, m_all.at(m_at), m_pages);
        m_page->setCurrent(true);
    }
    place();
}

FeedStoryViewer::~FeedStoryViewer()
{
    // The clock and the timer are children, deleted only later by the base class, so both are
    // stopped here while the viewer's members still exist.
    m_closed = true;
    m_noticeTimer->stop();
    m_still->stop();
}

// Empty when there are no stories, which callers must check for.
std::optional<FeedStoryViewer::Pair> FeedStoryViewer::now() const
{
    if (m_at < 0 || m_at >= m_all.size())
        return std::nullopt;
    return m_all.at(m_at);
}

QWidget *FeedStoryViewer::currentPage() const
{
    return m_page;
}

QString FeedStoryViewer::notice() const
{
    return m_notice->text();
}

void FeedStoryViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    // A widget can be shown more than once; the flag keeps a later show from restarting the story.
    if (!m_started) {
        m_started = true;
        // After the first frame, as the page has been drawn once.
        QTimer::singleShot(0, this, [this] { shown(); });
    }
}

void FeedStoryViewer::shown()
{
    const auto pair = now();
    if (!pair || m_closed)
        return;
    if (m_book)
        m_book->watched(pair->first, pair->second);
    m_progress = 0;
    // The clock is stopped and rewound before run(), which resumes from the current time and would
    // otherwise carry on where the last story left off.
    m_still->stop();
    m_still->setCurrentTime(0);
    if (m_page)
        m_page->refreshBars();
    run();
}

void FeedStoryViewer::run()
{
    const auto pair = now();
    if (pair && pair->second->video() && m_page) {
        // Where the video plays here it holds while the story is held.
        if (auto *stage = m_page->findChild<FeedVideoStage *>())
            stage->setPaused(m_held || m_over || m_closed);
    }
    // A video needs no clock, so it remains stopped after shown() and cannot turn the page early.
    if (!pair || pair->second->video() || m_closed)
        return;
    if (m_held || m_over) {
        if (m_still->state() == QTimeLine::Running)
            m_still->setPaused(true);
        return;
    }
    // A hold at 2500 ms leaves 3500 ms to run, as the clock goes on from where it paused. One that
    // has reached its end is not started again.
    if (m_still->state() == QTimeLine::Paused)
        m_still->setPaused(false);
    else if (m_still->state() == QTimeLine::NotRunning && m_still->currentTime() < m_still->duration())
        m_still->resume();
}

void FeedStoryViewer::go(int index)
{
    // previous() on the first story asks for -1 and is ignored, whereas going past the last story
    // closes the viewer.
    if (index < 0 || m_closed)
        return;
    if (index >= m_all.size()) {
        leave();
        return;
    }
    turnTo(index, true);
}

// The index must lie within m_all; go() and gone() see to that before calling.
void FeedStoryViewer::turnTo(int index, bool animated)
{
    // Stopping the animation does not emit finished(), so the page still sliding out has to be
    // deleted here.
    if (m_turn->state() == QAbstractAnimation::Running)
        m_turn->stop();
    delete m_leaving;
    m_leaving = nullptr;
    m_turnDirection = index >= m_at ? 1 : -1;
    FeedStoryPage *old = m_page;
    m_at = index;
    m_page = new FeedStoryPage(this, m_all.at(index), m_pages);
    m_page->setCurrent(true);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_page->show();
    if (old) {
        old->setCurrent(false);
        if (animated) {
            // Set before the slide starts, because place() reads the animation's value only while
            // there is a leaving page.
            m_leaving = old;
            m_turn->start();
        } else {
            delete old;
        }
    }
    place();
    shown();
}

void FeedStoryViewer::hold(bool value)
{
    if (value == m_held)
        return;
    m_held = value;
    run();
}

void FeedStoryViewer::leave()
{
    if (m_closed)
        return;
    // Set first, so that a second call, for instance from a listener of left(), returns at once.
    m_closed = true;
    m_still->stop();
    m_noticeTimer->stop();
    Q_EMIT left();
    DezPageStack *stack = DezPageStack::of(this);
    // pop() takes the top page, so with another page above this one it would close the wrong one.
    if (stack && stack->topPage() == this)
        stack->pop();
}

void FeedStoryViewer::say(const QString &text)
{
    if (m_closed)
        return;
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
    // Each notice gets its full three seconds, even when it replaces one already on view.
    m_noticeTimer->stop();
    m_noticeTimer->start();
    place();
}

void FeedStoryViewer::gone(const std::shared_ptr<FeedStory> &story)
{
    int found = -1;
    for (int i = 0; i < m_all.size(); ++i)
        if (m_all.at(i).second == story)
            found = i;
    if (found < 0)
        return;
    // Removing the only story would leave nothing to show, so the viewer closes instead.
    if (m_all.size() == 1) {
        leave();
        return;
    }
    // Showing index 3 while the story at 1 goes, m_at becomes 2 and still means the same story. If
    // the shown story itself goes, its successor moves into its index, or the new last story is
    // taken.
    m_all.removeAt(found);
    // The clock may have moved on while the server answered: the story shown stays shown.
    if (found < m_at)
        --m_at;
    if (m_at >= m_all.size())
        m_at = int(m_all.size()) - 1;
    // The page is rebuilt without a slide in either case, so the clock starts over even if the
    // shown story stayed.
    turnTo(m_at, false);
}

void FeedStoryViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        leave();
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        next();
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        previous();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void FeedStoryViewer::resizeEvent(QResizeEvent *)
{
    place();
}

void FeedStoryViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void FeedStoryViewer::place()
{
    QRect frame = rect();
    const bool roomy = wide();
    if (roomy) {
        const int tall = std::max(1, height() - 32);
        // A 9:16 frame with 16 pixels above and below. At 1000 by 832, tall is 800 and across is
        // min(450, 840) = 450. The 160 keeps at least about 80 free on each side, enough for the
        // 17 gap and the 44 wide buttons.
        const int across = std::max(1, int(std::min(tall * 9.0 / 16.0, double(width() - 160))));
        frame = QRect((width() - across) / 2, 16, across, tall);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(0, 0, across, tall), 18, 18);
        m_pages->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
        const int middle = frame.center().y();
        m_up->move(frame.right() + 17, middle - 5 - 44);
        m_down->move(frame.right() + 17, middle + 5);
    } else {
        // Drops the rounded mask left from a wider size; the pages then fill the whole viewer.
        m_pages->clearMask();
    }
    m_up->setVisible(roomy);
    m_down->setVisible(roomy);
    m_up->setEnabled(m_at >= 1);
    m_down->setEnabled(m_at < m_all.size() - 1);
    m_pages->setGeometry(frame);
    const int tall = frame.height();
    // Forward with t at 0.25 and a height of 800, the new page sits at 600 and the old one at
    // -200; going back flips both signs. With no page leaving, t is 1 and the new page rests at 0.
    const double t = m_leaving ? m_turn->currentValue().toDouble() : 1.0;
    if (m_page)
        m_page->setGeometry(0, int(std::round(m_turnDirection * (1 - t) * tall)), frame.width(), tall);
    if (m_leaving)
        m_leaving->setGeometry(0, int(std::round(-m_turnDirection * t * tall)), frame.width(), tall);
    if (!m_notice->text().isEmpty()) {
        const int across = std::max(40, width() - 48);
        // The width limit must be set before adjustSize(), which wraps the text to it. The notice
        // is raised because m_pages was created after it and would cover it.
        m_notice->setMaximumWidth(across);
        m_notice->adjustSize();
        const QSize size = m_notice->size();
        m_notice->move((width() - size.width()) / 2, int(height() * 0.55));
        m_notice->raise();
    }
}

QCoro::Task<> openFeedStories(QWidget *context, DezStore *store, FeedStoryBook *stories,
                              FeedStoryViewer::ProfileOpener onProfile, FeedStoryViewer::MessageOpener onMessage,
                              std::shared_ptr<FeedStoryGroup> group)
{
    DezPageStack *stack = DezPageStack::rootOf(context);
    if (!stack || !stories)
        co_return;
    // The route may build its page after the store or the book is gone; the guarded pointers then
    // give the viewer null instead of a dangling address.
    const QPointer<DezStore> kept(store);
    const QPointer<FeedStoryBook> book(stories);
    auto builder = [kept, book, onProfile, onMessage, group]() -> QWidget * {
        return new FeedStoryViewer(kept, book, group, onProfile, onMessage);
    };
    DezRoute route = workspaceViewerRoute(context, builder, 180, 140, true);
    co_await stack->push(std::move(route));
}

} // namespace dez

#include "moc_feed_story_viewer.cpp"
