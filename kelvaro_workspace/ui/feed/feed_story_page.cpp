/*
 * Builds one page of the story viewer and turns touches on it into calls on that viewer. The
 * constructor stacks the picture or video, a shade, a surface for gestures, the head with its bars
 * and author, the texts and a column of buttons. Video progress is stored in the viewer, and the
 * bars read it back from there when they paint. A change in the story book leads to
 * refreshActions, which rebuilds the buttons if a value behind them differs and then calls place
 * to fit everything again. Callbacks hold the viewer through a QPointer and test it, so a late
 * click finds null and not a dead object.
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
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// A picture or video fills the frame when it is a portrait, else it is fitted inside.
FeedFit storyFit(const FeedMedia &media)
{
    // Sizes below 1 count as 1, which rules out a division by zero and makes a picture of unknown
    // size, 0 by 0, a square that is fitted inside. 1080 by 1920 gives 0.56 and covers the frame;
    // 1080 by 1350 gives 0.8 and is fitted, and so is exactly 3:4.
    const double aspect = double(std::max<qint64>(media.width, 1)) / double(std::max<qint64>(media.height, 1));
    return aspect < 0.75 ? FeedFit::Cover : FeedFit::Contain;
}

} // namespace

// Dark at the top and the bottom so that the white texts read on any picture; touches pass.
class StoryShade : public QWidget {
public:
    explicit StoryShade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient shade(0, 0, 0, height());
        // On a page 800 px tall the upper shade fades out by 160, the middle stays clear down to
        // 496, and the lower shade then deepens to the bottom edge. Qt::transparent is black
        // without alpha, so the fades stay black all the way.
        shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.6));
        shade.setColorAt(0.2, Qt::transparent);
        shade.setColorAt(0.62, Qt::transparent);
        shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.7));
        p.fillRect(rect(), shade);
    }
};

// One bar per story of the group: done ones white, the shown one filled to the progress.
class StoryBars : public QWidget {
public:
    StoryBars(FeedStoryViewer *viewer, int stories, int shown, QWidget *parent)
        : QWidget(parent), m_viewer(viewer), m_stories(stories), m_shown(shown)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(3);
    }
    // Set by FeedStoryPage::setCurrent. The progress belongs to the viewer and not to a page, so
    // without this flag a page that is not current would fill its bar with the progress of another
    // story.
    bool current = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Without a story there is nothing to draw, and the width below would be divided by zero.
        if (m_stories < 1)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const double gap = 3;
        // The gaps lie between the bars only: four stories on 340 px leave (340 - 9) / 4 = 82.75
        // px for each bar.
        const double each = (width() - gap * (m_stories - 1)) / m_stories;
        const QColor faint = QColor::fromRgbF(1, 1, 1, 0.3);
        for (int i = 0; i < m_stories; ++i) {
            const QRectF bar(i * (each + gap), 0, each, 2.5);
            p.setBrush(i < m_shown ? QColor(Qt::white) : faint);
            p.drawRoundedRect(bar, 1.25, 1.25);
            // The shown bar has just been painted faint, and the white part is laid over it from
            // the left. At half progress a bar of 80 px gets 40 px of white; at 0 nothing is
            // added.
            if (i == m_shown && current && m_viewer) {
                const double done = std::clamp(m_viewer->progress(), 0.0, 1.0);
                if (done > 0) {
                    p.setBrush(Qt::white);
                    p.drawRoundedRect(QRectF(bar.left(), 0, bar.width() * done, 2.5), 1.25, 1.25);
                }
            }
        }
    }

private:
    QPointer<FeedStoryViewer> m_viewer;
    int m_stories;
    int m_shown;
};

// Taps move, a long press holds, a vertical swipe turns the page.
class StorySurface : public QWidget {
public:
    static constexpr int kLongPressMs = 450;

    StorySurface(FeedStoryViewer *viewer, QWidget *parent) : QWidget(parent), m_viewer(viewer), m_long(new QTimer(this))
    {
        m_long->setSingleShot(true);
        m_long->setInterval(kLongPressMs);
        // The flag is set before the viewer is told and stays set until the release, which answers
        // this hold(true) with hold(false) and does not count as a tap.
        connect(m_long, &QTimer::timeout, this, [this] {
            m_holding = true;
            if (m_viewer)
                m_viewer->hold(true);
        });
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A value in m_pressed means that a left press is open; moves and releases without one are
        // ignored. Each press starts with both flags cleared and the timer running, and it ends as
        // a tap, a swipe or a hold.
        m_pressed = event->position();
        m_dragging = false;
        m_holding = false;
        m_long->start();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed || m_holding)
            return;
        // Vertical travel beyond 12 px makes a drag, and it stays one even if the pointer comes
        // back. Stopping the timer keeps a slow swipe from becoming a hold. Sideways movement is
        // not looked at, so such a press still ends as a tap or a hold.
        if (std::abs(event->position().y() - m_pressed->y()) > 12) {
            m_dragging = true;
            m_long->stop();
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed || !m_viewer)
            return;
        const QPointF from = *m_pressed;
        // The press is closed and the timer stopped before the viewer is called, so whatever the
        // call sets off finds no gesture still open here.
        m_pressed.reset();
        m_long->stop();
        if (m_holding) {
            m_holding = false;
            m_viewer->hold(false);
            return;
        }
        const double dy = event->position().y() - from.y();
        // On a page 720 px tall the limit is 120: 130 px upwards goes on, 130 px downwards goes
        // back, and 40 px is dropped without counting as a tap.
        if (m_dragging) {
            // A swipe of a sixth of the page turns it; a shorter one does nothing.
            if (dy < -height() / 6.0)
                m_viewer->next();
            else if (dy > height() / 6.0)
                m_viewer->previous();
            return;
        }
        // The place where the press began decides, not where it was lifted. On a page 400 px wide
        // the limit is 120, so a press at 100 goes back and one at 150 goes on.
        if (from.x() < 0.3 * width())
            m_viewer->previous();
        else
            m_viewer->next();
    }

private:
    QPointer<FeedStoryViewer> m_viewer;
    QTimer *m_long;
    std::optional<QPointF> m_pressed;
    bool m_dragging = false;
    bool m_holding = false;
};

// A part of a page that runs an action on a click, when it has one.
class StoryTap : public QWidget {
public:
    explicit StoryTap(QWidget *parent) : QWidget(parent) {}
    // An empty action is allowed: the part then ignores clicks and shows the plain arrow.
    void setAction(std::function<void()> action)
    {
        m_action = std::move(action);
        setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    bool responds() const { return bool(m_action); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The widget that was pressed also gets the release when the pointer has left it, so the
        // test of the rectangle lets a user back out by dragging away.
        if (m_action && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action();
    }

private:
    std::function<void()> m_action;
};

// The symbol tag of a story: a chart glyph and the symbol in bold white on a dark box.
class StorySymbolChip : public QWidget {
public:
    StorySymbolChip(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // The text starts at 10 + 15 + 6 = 31, the offset that paintEvent uses, and has 10 px
        // after it. Both methods must agree on the font and these offsets, or the symbol is cut.
        // Rounding up saves the last letter: a text 52.3 px wide gives 93.3, so the chip is 94 px
        // wide.
        const QFontMetricsF metrics(TextStyle{12.5, 700}.font());
        return QSize(int(std::ceil(10 + 15 + 6 + metrics.horizontalAdvance(m_symbol) + 10)),
                     int(std::ceil(std::max(15.0, metrics.height()) + 10)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18), 1));
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.45));
        // The pen is 1 px wide and centred on the outline, so an inset of half a pixel keeps the
        // whole border inside the widget and sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        paintGlyph(p, QRectF(10, (height() - 15) / 2.0, 15, 15), storyglyph::chart, 15, Qt::white, IconFont::material);
        p.setPen(Qt::white);
        p.setFont(TextStyle{12.5, 700}.font());
        p.drawText(QRectF(31, 0, width() - 31, height()), Qt::AlignLeft | Qt::AlignVCenter, m_symbol);
    }

private:
    QString m_symbol;
};

FeedStoryPage::FeedStoryPage(FeedStoryViewer *viewer, FeedStoryViewer::Pair pair, QWidget *parent)
    : QWidget(parent)
    , m_viewer(viewer)
    , m_pair(std::move(pair))
{
    // These names refer into m_pair. The parameter has been moved from by now and must not be read
    // any more.
    const auto &[group, story] = m_pair;
    DezStore *store = viewer->store();
    if (story->media && story->video()) {
        const QPointer<FeedStoryViewer> seen(viewer);
        const QPointer<FeedStoryPage> page(this);
        // The report counts only while the viewer holds this very page as its m_page. A video on a
        // page that has been left could otherwise overwrite the progress of the story shown now.
        auto onProgress = [seen, page](double share) {
            if (seen && page && seen->m_page == page.data()) {
                seen->m_progress = std::clamp(share, 0.0, 1.0);
                page->refreshBars();
            }
        };
        // The same test applies here, so a video ending on another page does not skip a story.
        auto onEnd = [seen, page] {
            if (seen && page && seen->m_page == page.data())
                seen->next();
        };
        m_ground = new FeedVideoStage(store, *story->media, true, false, storyFit(*story->media), onProgress, onEnd, this);
        m_ground->setObjectName(QStringLiteral("feed-story-video-") + story->id);
    } else if (story->media) {
        m_ground = new FeedMediaImage(store, *story->media, false, storyFit(*story->media), this);
    } else {
        m_ground = new FeedStoryPicture(store, story, false, this);
    }
    // Later children lie above earlier ones: the shade darkens the picture, and the surface covers
    // both to receive the touches.
    m_shade = new StoryShade(this);
    m_surface = new StorySurface(viewer, this);

    int shownIndex = 0;
    // Stories are matched by pointer, not by id. If the story is not in the group, the index stays
    // 0 and the first bar counts as the shown one.
    for (int i = 0; i < group->items.size(); ++i)
        if (group->items.at(i) == story)
            shownIndex = i;
    m_top = new QWidget(this);
    auto *top = new QVBoxLayout(m_top);
    top->setContentsMargins(10, 10, 6, 0);
    top->setSpacing(10);
    m_bars = new StoryBars(viewer, int(group->items.size()), shownIndex, m_top);
    top->addWidget(m_bars);
    auto *head = new QHBoxLayout;
    head->setSpacing(4);
    m_author = new StoryTap(m_top);
    auto *authorRow = new QHBoxLayout(m_author);
    authorRow->setContentsMargins(0, 0, 0, 0);
    authorRow->setSpacing(10);
    authorRow->addWidget(new FeedFace(group->author, group->ownerBadge, 36, group->authorPhoto, group->authorAvatar,
                                      std::nullopt, m_author));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    m_name = new DezText(group->mine ? QStringLiteral("Your story") : group->author, TextStyle{14, 700}, m_author);
    m_name->setColour(Qt::white);
    // Eliding together with a minimum width of 0 lets a long name shrink; otherwise it could push
    // the two round buttons out of the head.
    m_name->setFit(DezText::Fit::elide);
    m_name->setMinimumWidth(0);
    // The age is worked out once, when the page is built, and does not count on while it is open.
    auto *age = new DezText(feedAgo(story->createdAt), TextStyle{12, 500}, m_author);
    age->setColour(QColor::fromRgbF(1, 1, 1, 0.72));
    names->addWidget(m_name);
    names->addWidget(age);
    authorRow->addLayout(names, 1);
    // Your own story needs no author id to open the profile, but anyone else's does. Without an
    // action the author row stays a plain label.
    if (viewer->hasProfile() && (group->mine || !group->authorId.isEmpty())) {
        const QPointer<FeedStoryViewer> seen(viewer);
        m_author->setAction([seen] {
            if (seen)
                seen->openProfile();
        });
    }
    head->addWidget(m_author, 1);
    m_more = new FeedStoryRound(storyglyph::more, 40, 24, Qt::transparent, QStringLiteral("More"), m_top);
    m_close = new FeedStoryRound(storyglyph::close, 40, 24, Qt::transparent, QStringLiteral("Close"), m_top);
    const QPointer<FeedStoryViewer> seen(viewer);
    connect(m_more, &QAbstractButton::clicked, this, [seen] {
        if (seen)
            seen->openMore();
    });
    connect(m_close, &QAbstractButton::clicked, this, [seen] {
        if (seen)
            seen->leave();
    });
    head->addWidget(m_more);
    head->addWidget(m_close);
    top->addLayout(head);

    m_bottom = new QWidget(this);
    // This also covers the chips and the caption inside, so a tap on them reaches the surface
    // below and still moves between the stories.
    m_bottom->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(8);
    if (!story->symbol.isEmpty() || !story->mood.isEmpty()) {
        QList<QWidget *> chips;
        if (!story->symbol.isEmpty())
            chips.append(new StorySymbolChip(story->symbol, m_bottom));
        if (!story->mood.isEmpty())
            chips.append(new FeedStoryMood(story->mood, true, m_bottom));
        bottom->addWidget(kitWrapRow(chips, 6, 6));
    }
    // A take already shows its text in its picture, so only stories with media get a caption.
    if (!story->take() && !story->text.isEmpty()) {
        m_caption = new DezText(story->text, TextStyle{14, 500}, m_bottom);
        m_caption->setObjectName(QStringLiteral("feed-story-caption"));
        m_caption->setColour(Qt::white);
        m_caption->setMaxLines(5);
        auto *shadow = new QGraphicsDropShadowEffect(m_caption);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.8));
        // The caption takes ownership of the effect, so it needs no deletion of its own.
        m_caption->setGraphicsEffect(shadow);
        bottom->addWidget(m_caption);
    }

    m_actions = new QWidget(this);
    // This has to come after all the other parts are made, because it ends in place(), which reads
    // and moves each of them.
    refreshActions();
    // The page is the context of the connection, so the signal stops reaching it once the page is
    // destroyed. Without a book the buttons stay as they were built.
    if (FeedStoryBook *book = viewer->book())
        connect(book, &FeedStoryBook::changed, this, [this] { refreshActions(); });
}

// Marks the page as the current one or not. The object names go with that role and are cleared on
// the other pages, so a search by name finds the parts of the current page.
void FeedStoryPage::setCurrent(bool current)
{
    m_bars->current = current;
    m_surface->setObjectName(current ? QStringLiteral("feed-story-surface") : QString());
    m_author->setObjectName(current ? QStringLiteral("feed-story-author") : QString());
    m_more->setObjectName(current ? QStringLiteral("feed-story-more") : QString());
    m_close->setObjectName(current ? QStringLiteral("feed-story-close") : QString());
    refreshBars();
}

void FeedStoryPage::refreshBars()
{
    m_bars->update();
}

void FeedStoryPage::refreshActions()
{
    const auto &[group, story] = m_pair;
    // These values decide what the buttons look like; a new one that a button depends on must be
    // added here, or its change will not show. A missing view count becomes -1, so it differs from
    // a count of 0. When nothing differs, the buttons are left alone, along with any click in
    // progress on them.
    const QList<qint64> shown{group->mine, story->liked, story->likeCount, story->viewCount.value_or(-1),
                              m_viewer && m_viewer->hasMessage()};
    if (shown == m_actionsShown)
        return;
    m_actionsShown = shown;
    // The button tapped may be the one being replaced: it goes once its click is over.
    for (QWidget *old : m_actions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Until the deletion runs, the old button is still a child. Without its name it cannot be
        // found in place of the new one, and hidden it does not show through.
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }
    // A widget can have one layout at a time, so the old one must go before the new column is
    // installed. On the first run there is none, and deleting null does nothing.
    delete m_actions->layout();
    auto *column = new QVBoxLayout(m_actions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QPointer<FeedStoryViewer> seen(m_viewer);
    const QColor fill = QColor::fromRgbF(0, 0, 0, 0.38);
    if (group->mine) {
        auto *watchers = new FeedStoryRound(storyglyph::eye, 46, 22, fill, QStringLiteral("Who watched it"), m_actions);
        watchers->setObjectName(QStringLiteral("feed-story-viewers-") + story->id);
        // A missing view count is shown as 0.
        watchers->setLabel(QString::number(story->viewCount.value_or(0)));
        connect(watchers, &QAbstractButton::clicked, this, [seen] {
            if (seen)
                seen->openWatchers();
        });
        column->addWidget(watchers);
        // The button for likes appears from the first like on and opens the same list of watchers
        // as the button above it.
        if (story->likeCount > 0) {
            auto *likes = new FeedStoryRound(storyglyph::heart, 46, 22, fill, QStringLiteral("Likes"), m_actions);
            likes->setObjectName(QStringLiteral("feed-story-likes-") + story->id);
            likes->setGlyph(storyglyph::heart, storyPink());
            likes->setLabel(QString::number(story->likeCount));
            connect(likes, &QAbstractButton::clicked, this, [seen] {
                if (seen)
                    seen->openWatchers();
            });
            column->addWidget(likes);
        }
    } else {
        auto *like = new FeedStoryRound(storyglyph::hollow, 46, 22, fill,
                                        story->liked ? QStringLiteral("Unlike") : QStringLiteral("Like"), m_actions);
        like->setObjectName(QStringLiteral("feed-story-like-") + story->id);
        like->setGlyph(story->liked ? storyglyph::heart : storyglyph::hollow, story->liked ? storyPink() : QColor(Qt::white));
        if (story->likeCount >= 1)
            like->setLabel(QString::number(story->likeCount));
        // The copy keeps the story alive for the click even if the page's pair is gone, and it
        // gives the lambda a plain variable to capture in place of a structured binding.
        const std::shared_ptr<FeedStory> liked = story;
        connect(like, &QAbstractButton::clicked, this, [seen, liked] {
            if (seen && seen->book())
                startDetached(seen->book()->like(liked)); // never fails: a refused like is undone in place
        });
        column->addWidget(like);
        // Writing to the author takes both a viewer that offers messages and an author id; if
        // either is lacking, the column ends with the like button.
        if (m_viewer && m_viewer->hasMessage() && !group->authorId.isEmpty()) {
            auto *message = new FeedStoryRound(storyglyph::speech, 46, 22, fill,
                                               QStringLiteral("Message ") + group->author, m_actions);
            message->setObjectName(QStringLiteral("feed-story-message-") + story->id);
            connect(message, &QAbstractButton::clicked, this, [seen] {
                if (seen)
                    seen->message();
            });
            column->addWidget(message);
        }
    }
    place();
}

// Sets all the geometry by hand from the page's size and the size hints. The actions are measured
// first, because their width decides how much room the texts get.
void FeedStoryPage::place()
{
    const QRect area = rect();
    m_ground->setGeometry(area);
    m_shade->setGeometry(area);
    m_surface->setGeometry(area);
    m_top->setGeometry(0, 0, width(), m_top->sizeHint().height());
    const QSize actions = m_actions->sizeHint();
    // The column is tied to the lower right corner: on a page of 400 by 800, a column of 46 by 104
    // goes to x = 342 and y = 678, and more buttons make it grow upwards.
    m_actions->setGeometry(width() - 12 - actions.width(), height() - 18 - actions.height(), actions.width(),
                           actions.height());
    // On that same page this leaves 400 - 14 - 46 - 24 = 316 px, so the texts end at 330, 12 px
    // before the buttons. The floor of 40 keeps the width positive on a very narrow page.
    const int room = std::max(40, width() - 14 - actions.width() - 24);
    // Chips and caption can wrap, so their height depends on the room just worked out. The block
    // keeps its foot 18 px above the lower edge and grows upwards with each line.
    const int tall = m_bottom->layout()->hasHeightForWidth() ? m_bottom->layout()->heightForWidth(room)
                                                             : m_bottom->sizeHint().height();
    m_bottom->setGeometry(14, height() - 18 - tall, room, tall);
    // The head and the buttons must lie above the surface, which covers the whole page and would
    // otherwise take their clicks.
    m_top->raise();
    m_bottom->raise();
    m_actions->raise();
}

} // namespace dez
