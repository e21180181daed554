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
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeLine>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

const QString FeedStoryViewer::kReported = QStringLiteral("Thanks. The team will look at it.");

namespace {

const QString kStoryFeedPath = QStringLiteral("/api/kelvaro-feed");
constexpr quint32 kStoryPink = 0xFFFF5A76;

namespace storyglyph {
constexpr char32_t up = 0xE5CE;      // expand_less
constexpr char32_t down = 0xE5CF;    // expand_more
constexpr char32_t more = 0xE5D3;    // more_horiz
constexpr char32_t close = 0xE5CD;   // close
constexpr char32_t eye = 0xE8F4;     // visibility
constexpr char32_t heart = 0xE87D;   // favorite
constexpr char32_t hollow = 0xE87E;  // favorite_border
constexpr char32_t speech = 0xE0CB;  // chat_bubble_outline
constexpr char32_t chart = 0xE6E1;   // show_chart
} // namespace storyglyph

QColor storyPink()
{
    return QColor::fromRgba(kStoryPink);
}

// A picture or video fills the frame when it is a portrait, else it is fitted inside.
FeedFit storyFit(const FeedMedia &media)
{
    const double aspect = double(std::max<qint64>(media.width, 1)) / double(std::max<qint64>(media.height, 1));
    return aspect < 0.75 ? FeedFit::Cover : FeedFit::Contain;
}

// Dark at the top and the bottom so that the white texts read on any picture; touches pass.
class StoryShade : public QWidget {
public:
    explicit StoryShade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient shade(0, 0, 0, height());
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
    bool current = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_stories < 1)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const double gap = 3;
        const double each = (width() - gap * (m_stories - 1)) / m_stories;
        const QColor faint = QColor::fromRgbF(1, 1, 1, 0.3);
        for (int i = 0; i < m_stories; ++i) {
            const QRectF bar(i * (each + gap), 0, each, 2.5);
            p.setBrush(i < m_shown ? QColor(Qt::white) : faint);
            p.drawRoundedRect(bar, 1.25, 1.25);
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
        m_pressed = event->position();
        m_dragging = false;
        m_holding = false;
        m_long->start();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed || m_holding)
            return;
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
        m_pressed.reset();
        m_long->stop();
        if (m_holding) {
            m_holding = false;
            m_viewer->hold(false);
            return;
        }
        const double dy = event->position().y() - from.y();
        if (m_dragging) {
            // A swipe of a sixth of the page turns it; a shorter one does nothing.
            if (dy < -height() / 6.0)
                m_viewer->next();
            else if (dy > height() / 6.0)
                m_viewer->previous();
            return;
        }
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
    void setAction(std::function<void()> action)
    {
        m_action = std::move(action);
        setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    bool responds() const { return bool(m_action); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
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
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        paintGlyph(p, QRectF(10, (height() - 15) / 2.0, 15, 15), storyglyph::chart, 15, Qt::white, IconFont::material);
        p.setPen(Qt::white);
        p.setFont(TextStyle{12.5, 700}.font());
        p.drawText(QRectF(31, 0, width() - 31, height()), Qt::AlignLeft | Qt::AlignVCenter, m_symbol);
    }

private:
    QString m_symbol;
};

QDialog *storyDialog(QWidget *context, const QString &name, const QString &title)
{
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto *heading = new DezText(title, TextStyle{17, 700});
    heading->setObjectName(name + QStringLiteral("-title"));
    column->addWidget(heading);
    return dialog;
}

} // namespace

// One page of the viewer: the story's ground, the shade, the tap surface, the bars and head row
// at the top, the tags and caption at the bottom left and the actions at the bottom right.
class FeedStoryPage : public QWidget {
public:
    FeedStoryPage(FeedStoryViewer *viewer, FeedStoryViewer::Pair pair, QWidget *parent)
        : QWidget(parent)
        , m_viewer(viewer)
        , m_pair(std::move(pair))
    {
        const auto &[group, story] = m_pair;
        DezStore *store = viewer->store();
        if (story->media && story->video()) {
            const QPointer<FeedStoryViewer> seen(viewer);
            const QPointer<FeedStoryPage> page(this);
            auto onProgress = [seen, page](double share) {
                if (seen && page && seen->m_page == page.data()) {
                    seen->m_progress = std::clamp(share, 0.0, 1.0);
                    page->refreshBars();
                }
            };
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
        m_shade = new StoryShade(this);
        m_surface = new StorySurface(viewer, this);

        int shownIndex = 0;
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
        m_name->setFit(DezText::Fit::elide);
        m_name->setMinimumWidth(0);
        auto *age = new DezText(feedAgo(story->createdAt), TextStyle{12, 500}, m_author);
        age->setColour(QColor::fromRgbF(1, 1, 1, 0.72));
        names->addWidget(m_name);
        names->addWidget(age);
        authorRow->addLayout(names, 1);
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
        m_bottom->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *bottom = new QVBoxLayout(m_bottom);
        bottom->setContentsMargins(0, 0, 0, 0);
        bottom->setSpacing(8);
        if (!story->symbol.isEmpty() || !story->mood.isEmpty()) {
            auto *chips = new QHBoxLayout;
            chips->setSpacing(6);
            if (!story->symbol.isEmpty())
                chips->addWidget(new StorySymbolChip(story->symbol, m_bottom));
            if (!story->mood.isEmpty())
                chips->addWidget(new FeedStoryMood(story->mood, true, m_bottom));
            chips->addStretch(1);
            bottom->addLayout(chips);
        }
        if (!story->take() && !story->text.isEmpty()) {
            m_caption = new DezText(story->text, TextStyle{14, 500}, m_bottom);
            m_caption->setObjectName(QStringLiteral("feed-story-caption"));
            m_caption->setColour(Qt::white);
            m_caption->setMaxLines(5);
            auto *shadow = new QGraphicsDropShadowEffect(m_caption);
            shadow->setBlurRadius(8);
            shadow->setOffset(0, 1);
            shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.8));
            m_caption->setGraphicsEffect(shadow);
            bottom->addWidget(m_caption);
        }

        m_actions = new QWidget(this);
        refreshActions();
        if (FeedStoryBook *book = viewer->book())
            connect(book, &FeedStoryBook::changed, this, [this] { refreshActions(); });
    }

    const FeedStoryViewer::Pair &pair() const { return m_pair; }

    void setCurrent(bool current)
    {
        m_bars->current = current;
        m_surface->setObjectName(current ? QStringLiteral("feed-story-surface") : QString());
        m_author->setObjectName(current ? QStringLiteral("feed-story-author") : QString());
        m_more->setObjectName(current ? QStringLiteral("feed-story-more") : QString());
        m_close->setObjectName(current ? QStringLiteral("feed-story-close") : QString());
        refreshBars();
    }

    void refreshBars() { m_bars->update(); }
    QWidget *moreButton() const { return m_more; }

    // Rebuilt whenever the book changes: likes, counts and the like state move in place.
    void refreshActions()
    {
        const auto &[group, story] = m_pair;
        // The button tapped may be the one being replaced: it goes once its click is over.
        for (QWidget *old : m_actions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            old->setObjectName(QString());
            old->hide();
            old->deleteLater();
        }
        delete m_actions->layout();
        auto *column = new QVBoxLayout(m_actions);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        const QPointer<FeedStoryViewer> seen(m_viewer);
        const QColor fill = QColor::fromRgbF(0, 0, 0, 0.38);
        if (group->mine) {
            auto *watchers = new FeedStoryRound(storyglyph::eye, 46, 22, fill, QStringLiteral("Who watched it"), m_actions);
            watchers->setObjectName(QStringLiteral("feed-story-viewers-") + story->id);
            watchers->setLabel(QString::number(story->viewCount.value_or(0)));
            connect(watchers, &QAbstractButton::clicked, this, [seen] {
                if (seen)
                    seen->openWatchers();
            });
            column->addWidget(watchers);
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
            const std::shared_ptr<FeedStory> liked = story;
            connect(like, &QAbstractButton::clicked, this, [seen, liked] {
                if (seen && seen->book())
                    startDetached(seen->book()->like(liked)); // never fails: a refused like is undone in place
            });
            column->addWidget(like);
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

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        const QRect area = rect();
        m_ground->setGeometry(area);
        m_shade->setGeometry(area);
        m_surface->setGeometry(area);
        m_top->setGeometry(0, 0, width(), m_top->sizeHint().height());
        const QSize actions = m_actions->sizeHint();
        m_actions->setGeometry(width() - 12 - actions.width(), height() - 18 - actions.height(), actions.width(),
                               actions.height());
        const int room = std::max(40, width() - 14 - actions.width() - 24);
        const int tall = m_bottom->layout()->hasHeightForWidth() ? m_bottom->layout()->heightForWidth(room)
                                                                 : m_bottom->sizeHint().height();
        m_bottom->setGeometry(14, height() - 18 - tall, room, tall);
        m_top->raise();
        m_bottom->raise();
        m_actions->raise();
    }

    QPointer<FeedStoryViewer> m_viewer;
    FeedStoryViewer::Pair m_pair;
    QWidget *m_ground = nullptr;
    QWidget *m_shade;
    StorySurface *m_surface;
    QWidget *m_top;
    StoryBars *m_bars;
    StoryTap *m_author;
    DezText *m_name;
    FeedStoryRound *m_more;
    FeedStoryRound *m_close;
    QWidget *m_bottom;
    DezText *m_caption = nullptr;
    QWidget *m_actions;
};

FeedStoryRound::FeedStoryRound(char32_t glyph, double side, double glyphSize, QColor fill, const QString &tip,
                               QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_side(side)
    , m_glyphSize(glyphSize)
    , m_fill(fill)
{
    setToolTip(tip);
    setAccessibleName(tip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FeedStoryRound::setGlyph(char32_t glyph, QColor colour)
{
    m_glyph = glyph;
    m_colour = colour;
    update();
}

void FeedStoryRound::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

QSize FeedStoryRound::sizeHint() const
{
    if (m_label.isEmpty())
        return QSize(int(std::ceil(m_side)), int(std::ceil(m_side)));
    const QFontMetricsF metrics(TextStyle{11.5, 700}.font());
    return QSize(int(std::ceil(std::max(m_side, metrics.horizontalAdvance(m_label)))),
                 int(std::ceil(m_side + 3 + metrics.height())));
}

void FeedStoryRound::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - m_side) / 2, 0, m_side, m_side);
    QColor fill = m_fill;
    if (isDown() && fill.alpha() > 0)
        fill.setAlphaF(std::min(1.0, fill.alphaF() + 0.15));
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
    }
    paintGlyph(p, circle, m_glyph, m_glyphSize, isEnabled() ? m_colour : QColor::fromRgbF(1, 1, 1, 0.3), IconFont::material);
    if (!m_label.isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(TextStyle{11.5, 700}.font());
        p.drawText(QRectF(0, m_side + 3, width(), height() - m_side - 3), Qt::AlignHCenter | Qt::AlignTop, m_label);
    }
}

FeedStoryViewers::FeedStoryViewers(DezStore *store, std::shared_ptr<FeedStory> story, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_story(std::move(story))
{
    setObjectName(QStringLiteral("feed-story-watchers"));
    setWindowTitle(QStringLiteral("Watched by"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(new DezText(QStringLiteral("Watched by"), TextStyle{17, 700}));
    m_box = new QWidget;
    m_box->setFixedSize(360, 380);
    auto *boxColumn = new QVBoxLayout(m_box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    auto *rows = new QWidget;
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    m_more = new QPushButton(QStringLiteral("More"), rows);
    m_more->setObjectName(QStringLiteral("feed-story-watchers-more"));
    connect(m_more, &QPushButton::clicked, this, &FeedStoryViewers::more);
    m_scroll = transparentScrollArea(rows);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boxColumn->addWidget(m_scroll, 1);
    m_spinner = new FeedArriving;
    boxColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_empty = new QLabel;
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setObjectName(QStringLiteral("feed-story-watchers-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    boxColumn->addWidget(m_empty, 1);
    column->addWidget(m_box);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("feed-story-watchers-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
    refresh();
    startDetached(read(QPointer<FeedStoryViewers>(this)));
}

QString FeedStoryViewers::emptyText() const
{
    if (!m_rows.isEmpty() || m_loading)
        return QString();
    return m_failure.isEmpty() ? QStringLiteral("No one has watched it yet.") : m_failure;
}

void FeedStoryViewers::more()
{
    if (m_loading || m_cursor.isEmpty())
        return;
    startDetached(read(QPointer<FeedStoryViewers>(this)));
}

QCoro::Task<> FeedStoryViewers::read(QPointer<FeedStoryViewers> self)
{
    self->m_loading = true;
    self->m_failure.clear();
    self->refresh();
    DezQuery query{{QStringLiteral("storyViewers"), self->m_story->id}};
    if (!self->m_cursor.isEmpty())
        query.insert(QStringLiteral("before"), self->m_cursor);
    QPointer<DezStore> store = self->m_store;
    QJsonObject answer;
    QString failure;
    if (!store || !store->api()) {
        failure = QStringLiteral("Please sign in to Kelvaro Dez.");
    } else {
        try {
            auto reading = store->api()->get(kStoryFeedPath, query);
            answer = co_await std::move(reading);
        } catch (const std::exception &) {
            failure = failureSentence(std::current_exception());
        }
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        self->m_rows.append(objects(answer.value(u"items")));
        self->m_cursor = textValue(answer.value(u"nextCursor"), QString());
    } else {
        self->m_failure = failure;
    }
    self->m_loading = false;
    self->refresh();
}

void FeedStoryViewers::refresh()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (item->widget() != m_more)
            delete item->widget();
        delete item;
    }
    for (const QJsonObject &row : std::as_const(m_rows)) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("feed-story-watcher"));
        auto *box = new QHBoxLayout(line);
        box->setContentsMargins(0, 2, 0, 2);
        box->setSpacing(10);
        const QString name = textValue(row.value(u"name"), QStringLiteral("Trader"));
        const QJsonValue photo = row.value(u"photo");
        const QString path = photo.isString() && photo.toString().startsWith(kCreatorsMediaPrefix) ? photo.toString() : QString();
        const QString word = row.value(u"avatar").isString() ? row.value(u"avatar").toString() : QString();
        box->addWidget(new FeedFace(name, row.value(u"badge") == QJsonValue(QStringLiteral("owner")), 34, path, word, std::nullopt));
        auto *title = new DezText(name, TextStyle{14, 600});
        title->setObjectName(QStringLiteral("feed-story-watcher-name"));
        title->setFit(DezText::Fit::elide);
        title->setMinimumWidth(0);
        box->addWidget(title, 1);
        if (row.value(u"liked") == QJsonValue(true)) {
            auto *heart = new DezIcon(storyglyph::heart, 16, IconFont::material);
            heart->setObjectName(QStringLiteral("feed-story-watcher-liked"));
            heart->setColour(storyPink());
            box->addWidget(heart);
        }
        m_list->addWidget(line);
    }
    const bool empty = m_rows.isEmpty();
    m_list->addWidget(m_more, 0, Qt::AlignHCenter);
    m_more->setVisible(!empty && !m_cursor.isEmpty());
    m_more->setEnabled(!m_loading);
    m_list->addStretch(1);
    m_scroll->setVisible(!empty);
    m_spinner->setVisible(empty && m_loading);
    m_empty->setVisible(empty && !m_loading);
    m_empty->setText(emptyText());
    QPalette palette = m_empty->palette();
    palette.setColor(QPalette::WindowText, feedColour(this, FeedTone::muted));
    m_empty->setPalette(palette);
}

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

    if (stories) {
        for (const auto &g : stories->groups())
            for (const auto &story : g->items)
                m_all.append({g, story});
    }
    const std::shared_ptr<FeedStory> start = group ? group->next() : nullptr;
    for (int i = 0; i < m_all.size(); ++i)
        if (m_all.at(i).second == start)
            m_at = i;

    m_still->setEasingCurve(QEasingCurve::Linear);
    m_still->setUpdateInterval(40);
    connect(m_still, &QTimeLine::valueChanged, this, [this](qreal value) {
        const auto pair = now();
        if (!pair || pair->second->video())
            return;
        m_progress = value;
        if (m_page)
            m_page->refreshBars();
    });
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
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 13pt; background: rgba(0, 0, 0, 190);"
                                           " border-radius: 10px; padding: 10px 14px; }"));
    m_notice->hide();

    m_turn->setDuration(kTurnMs);
    m_turn->setEasingCurve(QEasingCurve::OutCubic);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { place(); });
    connect(m_turn, &QVariantAnimation::finished, this, [this] {
        delete m_leaving;
        m_leaving = nullptr;
        place();
    });

    if (!m_all.isEmpty()) {
        m_page = new FeedStoryPage(this, m_all.at(m_at), m_pages);
        m_page->setCurrent(true);
    }
    place();
}

FeedStoryViewer::~FeedStoryViewer()
{
    m_closed = true;
    m_noticeTimer->stop();
    m_still->stop();
}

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
    if (!pair || pair->second->video() || m_closed)
        return;
    if (m_held || m_over) {
        if (m_still->state() == QTimeLine::Running)
            m_still->setPaused(true);
        return;
    }
    if (m_still->state() == QTimeLine::Paused)
        m_still->setPaused(false);
    else if (m_still->state() == QTimeLine::NotRunning && m_still->currentTime() < m_still->duration())
        m_still->resume();
}

void FeedStoryViewer::go(int index)
{
    if (index < 0 || m_closed)
        return;
    if (index >= m_all.size()) {
        leave();
        return;
    }
    turnTo(index, true);
}

void FeedStoryViewer::turnTo(int index, bool animated)
{
    if (m_turn->state() == QAbstractAnimation::Running)
        m_turn->stop();
    delete m_leaving;
    m_leaving = nullptr;
    m_turnDirection = index >= m_at ? 1 : -1;
    FeedStoryPage *old = m_page;
    m_at = index;
    m_page = new FeedStoryPage(this, m_all.at(index), m_pages);
    m_page->setCurrent(true);
    m_page->show();
    if (old) {
        old->setCurrent(false);
        if (animated) {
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
    m_closed = true;
    m_still->stop();
    m_noticeTimer->stop();
    Q_EMIT left();
    DezPageStack *stack = DezPageStack::of(this);
    if (stack && stack->topPage() == this)
        stack->pop();
}

void FeedStoryViewer::say(const QString &text)
{
    if (m_closed)
        return;
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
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
    if (m_all.size() == 1) {
        leave();
        return;
    }
    m_all.removeAt(found);
    // The clock may have moved on while the server answered: the story shown stays shown.
    if (found < m_at)
        --m_at;
    if (m_at >= m_all.size())
        m_at = int(m_all.size()) - 1;
    turnTo(m_at, false);
}

QMenu *FeedStoryViewer::openMore()
{
    const auto pair = now();
    if (!pair || m_closed)
        return nullptr;
    m_over = true;
    run();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("feed-story-more-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto choice = std::make_shared<QString>();
    const auto entry = [menu, choice](const QString &text, const QString &key, const QString &value) {
        QAction *action = menu->addAction(text);
        action->setObjectName(key);
        QObject::connect(action, &QAction::triggered, menu, [choice, value] { *choice = value; });
    };
    if (pair->first->mine) {
        entry(QStringLiteral("Delete story"), QStringLiteral("feed-story-delete"), QStringLiteral("delete"));
    } else {
        entry(QStringLiteral("Report story"), QStringLiteral("feed-story-report"), QStringLiteral("report"));
        if (m_book && m_book->canModerate())
            entry(QStringLiteral("Remove for everyone"), QStringLiteral("feed-story-team-remove"), QStringLiteral("remove"));
    }
    const Pair chosen = *pair;
    connect(menu, &QMenu::aboutToHide, this, [this, choice, chosen] {
        // The chosen entry is triggered after the menu hides: read it on the next turn.
        QTimer::singleShot(0, this, [this, choice, chosen] {
            m_over = false;
            run();
            if (!choice->isEmpty() && !m_closed)
                act(*choice, chosen);
        });
    });
    QWidget *anchor = m_page ? m_page->moreButton() : this;
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return menu;
}

void FeedStoryViewer::act(const QString &choice, Pair pair)
{
    const QPointer<FeedStoryViewer> self(this);
    if (choice == u"report")
        startDetached(reportFlow(self, std::move(pair)));
    else if (choice == u"delete" || choice == u"remove")
        startDetached(removeFlow(self, std::move(pair), choice == u"remove"));
}

QCoro::Task<> FeedStoryViewer::overTask(QPointer<FeedStoryViewer> self, QCoro::Task<> task)
{
    if (self) {
        self->m_over = true;
        self->run();
    }
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception(); // passed on once the viewer runs again
    }
    if (self && !self->m_closed) {
        self->m_over = false;
        self->run();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QString> FeedStoryViewer::askReason(QPointer<FeedStoryViewer> self)
{
    QDialog *dialog = storyDialog(self, QStringLiteral("feed-story-report-dialog"), QStringLiteral("Report this story"));
    auto chosen = std::make_shared<QString>();
    static const QList<std::pair<const char *, const char *>> reasons{
        {"spam", "Spam or scam"}, {"harassment", "Harassment"}, {"privacy", "Personal information"}, {"other", "Other"}};
    for (const auto &[key, text] : reasons) {
        auto *option = new QPushButton(QString::fromUtf8(text));
        option->setObjectName(QStringLiteral("feed-story-reason-") + QLatin1String(key));
        const QString value = QLatin1String(key);
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, chosen, value] {
            *chosen = value;
            dialog->accept();
        });
        dialog->layout()->addWidget(option);
    }
    dialog->open();
    co_await chatDialogClosed(dialog);
    co_return *chosen;
}

QCoro::Task<bool> FeedStoryViewer::askRemoval(QPointer<FeedStoryViewer> self, bool moderator)
{
    QDialog *dialog = storyDialog(self, QStringLiteral("feed-story-remove-dialog"),
                                  moderator ? QStringLiteral("Remove this story?") : QStringLiteral("Delete this story?"));
    auto *text = new DezText(moderator ? QStringLiteral("It disappears for every member. Use this for a story that breaks the rules.")
                                       : QStringLiteral("It disappears for everyone now."),
                             TextStyle{14, 400});
    text->setMaximumWidth(360);
    dialog->layout()->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("feed-story-remove-cancel"));
    auto *confirm = new QPushButton(moderator ? QStringLiteral("Remove") : QStringLiteral("Delete"));
    confirm->setObjectName(QStringLiteral("feed-story-remove-confirm"));
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(buttons);
    auto yes = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, yes] {
        *yes = true;
        dialog->accept();
    });
    dialog->open();
    co_await chatDialogClosed(dialog);
    co_return *yes;
}

QCoro::Task<> FeedStoryViewer::reportFlow(QPointer<FeedStoryViewer> self, Pair pair)
{
    self->m_over = true;
    self->run();
    auto asking = askReason(self);
    const QString reason = co_await std::move(asking);
    if (!self)
        co_return;
    self->m_over = false;
    self->run();
    if (reason.isEmpty() || self->m_closed || !self->m_book)
        co_return;
    auto reporting = self->m_book->report(pair.second, reason);
    const QString answer = co_await std::move(reporting);
    if (!self || self->m_closed)
        co_return;
    if (!answer.isEmpty()) {
        self->say(answer);
        co_return;
    }
    self->gone(pair.second);
    self->say(kReported);
}

QCoro::Task<> FeedStoryViewer::removeFlow(QPointer<FeedStoryViewer> self, Pair pair, bool moderator)
{
    self->m_over = true;
    self->run();
    auto asking = askRemoval(self, moderator);
    const bool yes = co_await std::move(asking);
    if (!self)
        co_return;
    self->m_over = false;
    self->run();
    if (!yes || self->m_closed || !self->m_book)
        co_return;
    auto removing = self->m_book->remove(pair.second);
    const QString answer = co_await std::move(removing);
    if (!self || self->m_closed)
        co_return;
    if (!answer.isEmpty())
        self->say(answer);
    else
        self->gone(pair.second);
}

QCoro::Task<> FeedStoryViewer::watchers(QPointer<FeedStoryViewer> self, std::shared_ptr<FeedStory> story)
{
    auto *dialog = new FeedStoryViewers(self->m_store, std::move(story), self->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await chatDialogClosed(dialog);
}

void FeedStoryViewer::openWatchers()
{
    const auto pair = now();
    if (!pair || m_closed)
        return;
    const QPointer<FeedStoryViewer> self(this);
    startDetached(overTask(self, watchers(self, pair->second)));
}

void FeedStoryViewer::openProfile()
{
    const auto pair = now();
    if (!pair || m_closed || !m_onProfile)
        return;
    const auto &group = pair->first;
    if (!group->mine && group->authorId.isEmpty())
        return;
    const QPointer<FeedStoryViewer> self(this);
    startDetached(overTask(self, m_onProfile(this, group->mine ? QString() : group->authorId)));
}

void FeedStoryViewer::message()
{
    const auto pair = now();
    if (!pair || m_closed || !m_onMessage || pair->first->authorId.isEmpty())
        return;
    QWidget *stack = DezPageStack::rootOf(this);
    QWidget *context = stack ? stack : window();
    const QString author = pair->first->authorId;
    const MessageOpener opener = m_onMessage;
    leave();
    opener(context, author);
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
        const int across = std::max(1, int(std::min(tall * 9.0 / 16.0, double(width() - 160))));
        frame = QRect((width() - across) / 2, 16, across, tall);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(0, 0, across, tall), 18, 18);
        m_pages->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
        const int middle = frame.center().y();
        m_up->move(frame.right() + 17, middle - 5 - 44);
        m_down->move(frame.right() + 17, middle + 5);
    } else {
        m_pages->clearMask();
    }
    m_up->setVisible(roomy);
    m_down->setVisible(roomy);
    m_up->setEnabled(m_at >= 1);
    m_down->setEnabled(m_at < m_all.size() - 1);
    m_pages->setGeometry(frame);
    const int tall = frame.height();
    const double t = m_leaving ? m_turn->currentValue().toDouble() : 1.0;
    if (m_page)
        m_page->setGeometry(0, int(std::round(m_turnDirection * (1 - t) * tall)), frame.width(), tall);
    if (m_leaving)
        m_leaving->setGeometry(0, int(std::round(-m_turnDirection * t * tall)), frame.width(), tall);
    if (!m_notice->text().isEmpty()) {
        const int across = std::max(40, width() - 48);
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
