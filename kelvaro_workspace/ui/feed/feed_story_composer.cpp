/*
 * Builds the form in which a member makes a story from a photo, a video or a written take,
 * previews it and shares it. The composer holds the state: its setters change a field and call
 * refresh(), which rewrites the controls and then has the preview pull what it shows. Picking and
 * sharing run as detached coroutines that hold the composer through a QPointer and test it after
 * the await, because the form may be gone by then. m_picking and m_sharing keep the two from
 * overlapping. showFeedStoryComposer() makes the composer, then the page around it, then calls
 * attach(), and that order matters.
 */
#include "kelvaro_workspace/ui/feed/feed_story_composer.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/media/feed_media_pick.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_full_page.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_story_faces.h"
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

namespace composerglyph {
// Private use code points: they mean nothing as text and need an icon font to draw them.
constexpr char32_t photo = 0xE410;   // photo
constexpr char32_t video = 0xE04B;   // videocam
constexpr char32_t take = 0xE262;    // text_fields
constexpr char32_t market = 0xE6E1;  // show_chart
constexpr char32_t repick = 0xE86A;  // cached
} // namespace composerglyph

// Shown when a pick throws. A pick that ends normally brings its own notice, which pickFlow()
// shows instead.
const QString kPickFailed = QStringLiteral("That could not be opened. Try again.");

// A segment of the kind selector: its glyph and word, filled while chosen.
class KindSegment : public QAbstractButton {
public:
    // The word is kept as the button's own text, which the painting reads back. Auto-exclusion
    // works among buttons of one parent, so the segments must share theirs.
    KindSegment(char32_t glyph, const QString &word, QWidget *parent) : QAbstractButton(parent), m_glyph(glyph)
    {
        setText(word);
        setCheckable(true);
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(38);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = feedColour(this, FeedTone::ink);
        const QColor accent = feedColour(this, FeedTone::accent);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(accent, 0.16));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
        // Being disabled outranks being chosen: during a share the chosen segment keeps its tinted
        // ground but its glyph and word turn to faded ink.
        const QColor colour = isEnabled() ? (isChecked() ? accent : ink) : withOpacity(ink, 0.4);
        const QFont font = TextStyle{13, 600}.font();
        const double word = QFontMetricsF(font).horizontalAdvance(text());
        // Centres glyph, gap and word as one group. In a segment 120 wide with a word of 36 the
        // group takes 60, so the glyph starts at 30 and the word at 54.
        const double start = (width() - (18 + 6 + word)) / 2;
        paintGlyph(p, QRectF(start, (height() - 18) / 2.0, 18, 18), m_glyph, 18, colour, IconFont::material);
        p.setPen(colour);
        p.setFont(font);
        // The two spare pixels keep a rounded text width from cutting the last letter.
        p.drawText(QRectF(start + 24, 0, word + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    char32_t m_glyph;
};

// A mood chip: a trend glyph and its word, tinted while chosen.
class MoodChip : public QAbstractButton {
public:
    // Not auto-exclusive, unlike the kind segments, because a second click on the chosen chip must
    // be able to leave none chosen. The composer's refresh() settles which chip is checked.
    MoodChip(char32_t glyph, const QString &word, QColor tint, QWidget *parent)
        : QAbstractButton(parent), m_glyph(glyph), m_tint(tint)
    {
        setText(word);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const double word = QFontMetricsF(TextStyle{13, 600}.font()).horizontalAdvance(text());
        // Padding, glyph, gap, word, padding, rounded up so the word is not squeezed: a word of
        // 47.3 gives 91.3 and so 92. The first three add up to the 32 at which paintEvent() starts
        // the word, so change both together.
        return QSize(int(std::ceil(12 + 14 + 6 + word + 12)), 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = dezTone(this, m_tint);
        const QColor ink = isChecked() ? tint : feedColour(this, FeedTone::ink);
        p.setPen(QPen(isChecked() ? withOpacity(tint, 0.5) : feedColour(this, FeedTone::line), 1));
        p.setBrush(isChecked() ? withOpacity(tint, 0.14) : QColor(Qt::transparent));
        // A stroke is centred on its path, so half a pixel of inset keeps the 1-px outline inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QColor colour = isEnabled() ? ink : withOpacity(ink, 0.4);
        paintGlyph(p, QRectF(12, (height() - 14) / 2.0, 14, 14), m_glyph, 14, colour, IconFont::material);
        p.setPen(colour);
        p.setFont(TextStyle{13, 600}.font());
        p.drawText(QRectF(32, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    char32_t m_glyph;
    QColor m_tint;
};

// One ground style: a 28-px disc of its gradient, ringed in the accent while chosen.
class StyleSwatch : public QAbstractButton {
public:
    // The key must not be empty, since its first letter is raised for the tooltip and the
    // accessible name. The object name keeps the key as it is.
    StyleSwatch(const FeedStoryStyle &style, QWidget *parent) : QAbstractButton(parent), m_style(style)
    {
        setCheckable(true);
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        QString tip = style.key;
        tip[0] = tip[0].toUpper();
        setToolTip(tip);
        setAccessibleName(tip);
        setObjectName(QStringLiteral("feed-story-style-") + style.key);
    }
    const QString &key() const { return m_style.key; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor::fromRgba(m_style.top));
        fill.setColorAt(1, QColor::fromRgba(m_style.bottom));
        // The inset follows the pen, half its width on each side, so the disc's outer edge stays
        // at 28 px whether the ring is 1 or 2.5 thick.
        const double pen = isChecked() ? 2.5 : 1;
        p.setPen(QPen(isChecked() ? feedColour(this, FeedTone::accent) : feedColour(this, FeedTone::line), pen));
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
    }

private:
    FeedStoryStyle m_style;
};

// The 30-px ring of a preparation: turning without a value, else filled to it.
class PickRing : public QWidget {
public:
    // Twelve degrees every 40 ms makes 30 steps a turn, about 1.2 seconds.
    explicit PickRing(QWidget *parent) : QWidget(parent), m_spin(new QTimer(this))
    {
        setFixedSize(30, 30);
        m_spin->setInterval(40);
        connect(m_spin, &QTimer::timeout, this, [this] {
            m_turn = (m_turn + 12) % 360;
            update();
        });
    }
    // A share of 0 counts as no value yet, so the ring keeps turning until real progress arrives.
    // The timer runs only while the ring is visible; a call made while it is hidden just stores
    // the value, and showEvent() passes it in again to start the turning.
    void setProgress(std::optional<double> progress)
    {
        m_progress = progress;
        const bool turning = isVisible() && (!progress || *progress == 0);
        if (turning && !m_spin->isActive())
            m_spin->start();
        else if (!turning)
            m_spin->stop();
        update();
    }

protected:
    // Without this the timer would go on waking the program for a ring nobody sees.
    void hideEvent(QHideEvent *) override { m_spin->stop(); }
    void showEvent(QShowEvent *) override { setProgress(m_progress); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25);
        const QColor accent = feedColour(this, FeedTone::accent);
        p.setPen(QPen(accent, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, from three o'clock and anticlockwise. Starting
        // at 90 puts the beginning at the top and a negative span runs clockwise: a share of 0.25
        // spans -1440, a quarter turn to three o'clock. Without a value a fixed quarter arc moves
        // round by m_turn.
        if (!m_progress || *m_progress == 0)
            p.drawArc(ring, (90 - m_turn) * 16, -90 * 16);
        else
            p.drawArc(ring, 90 * 16, -int(std::round(std::clamp(*m_progress, 0.0, 1.0) * 360 * 16)));
    }

private:
    QTimer *m_spin;
    // Empty or 0 means turning; any other value is clamped to 0..1 when drawn.
    std::optional<double> m_progress;
    int m_turn = 0;
};

// The take's words laid on its ground: centred white lines, at most eight, the last one cut.
class TakeText : public QWidget {
public:
    explicit TakeText(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void set(const QString &text, bool placeholder, double size)
    {
        m_text = text;
        m_placeholder = placeholder;
        m_size = size;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont font = TextStyle{m_size, 800}.font();
        // Leaves 14 px on either side, 130 of the preview's 158. The floor of 1 keeps the line
        // width positive in a very narrow widget.
        const double room = std::max(1.0, width() - 28.0);
        const double lineHeight = m_size * 1.25;
        QString text = m_text;
        // QTextLayout lays out a single paragraph and breaks it at line separators, not at
        // newlines. The swap is one character for one, so the positions the lines report still
        // index into text.
        text.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(text, font);
        QTextOption option(Qt::AlignHCenter);
        // Falls back to breaking inside a word, so a long run without spaces cannot stick out past
        // the edges.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        const QFontMetricsF metrics(font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            // The eighth line takes all the text that is left, folds its breaks and spaces into
            // single spaces and cuts it with an ellipsis if it is too wide. When the rest fits, no
            // ellipsis appears.
            if (lines.size() == 7) {
                lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, room));
                break;
            }
            // Trimming drops the space or separator at which the line broke, which would pull the
            // centred words off centre. A blank line stays in the list as an empty string and
            // keeps its height.
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        const double tall = lines.size() * lineHeight;
        // Centres the block by its line count: three lines at size 17 are 63.75 tall, so in a
        // height of 280 the first starts at 108.125.
        double y = (height() - tall) / 2;
        p.setFont(font);
        p.setPen(m_placeholder ? QColor::fromRgbF(1, 1, 1, 0.54) : QColor(Qt::white));
        for (const QString &line : std::as_const(lines)) {
            p.drawText(QRectF(14, y, room, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    }

private:
    QString m_text;
    bool m_placeholder = true;
    double m_size = 17;
};

// The row has no parent on return. The caller must add it to a layout, which then owns it and
// gives the child its parent widget.
QHBoxLayout *composerCentred(QWidget *child)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(child);
    row->addStretch(1);
    return row;
}

// Made without a parent; the layout it is added to supplies one.
DezText *composerLabel(const QString &text)
{
    auto *label = new DezText(text, TextStyle{12.5, 600});
    setFeedTone(label, FeedTone::muted);
    return label;
}

} // namespace

// Stacks full-size layers, of which refresh() shows those that fit the state. The composer is
// still inside its own constructor when it creates this widget, so it may only be stored here, not
// asked for anything. The object names set below are also how refresh() and resizeEvent() find the
// parts again.
FeedStoryPreview::FeedStoryPreview(FeedStoryComposer *composer, QWidget *parent)
    : QWidget(parent)
    , m_composer(composer)
    , m_ground(new FeedStoryGround(QStringLiteral("night"), QString(), this))
    , m_take(new TakeText(this))
    , m_pick(new QWidget(this))
    , m_picked(new QWidget(this))
{
    setFixedSize(158, 280);
    m_pick->setObjectName(QStringLiteral("feed-story-pick"));
    // Lets clicks on the icon and the words fall through to this widget, whose mouseReleaseEvent()
    // starts the pick.
    m_pick->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(m_pick);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto *icon = new DezIcon(composerglyph::photo, 30, IconFont::material, m_pick);
    icon->setObjectName(QStringLiteral("feed-story-pick-icon"));
    // Icon and ring share one place in the column: refresh() shows one and hides the other, and a
    // hidden widget takes no room in a layout.
    auto *ring = new PickRing(m_pick);
    ring->setObjectName(QStringLiteral("feed-story-pick-ring"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto *title = new DezText(QString(), TextStyle{13, 700}, m_pick);
    title->setObjectName(QStringLiteral("feed-story-pick-title"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(3);
    auto *length = new DezText(QString(), TextStyle{11.5, 400}, m_pick);
    length->setObjectName(QStringLiteral("feed-story-pick-length"));
    length->setAlignment(Qt::AlignHCenter);
    setFeedTone(length, FeedTone::muted);
    column->addWidget(length);
    column->addStretch(1);

    m_picked->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *play = new FeedPlayMark(40, m_picked);
    play->setObjectName(QStringLiteral("feed-story-play"));
    // A child of the preview rather than of m_picked, because m_picked lets mouse events through
    // and would take its children with it, leaving the button dead.
    auto *repick = new FeedStoryRound(composerglyph::repick, 30, 18, QColor::fromRgbF(0, 0, 0, 0.54),
                                      QStringLiteral("Choose another"), this);
    repick->setObjectName(QStringLiteral("feed-story-repick"));
    m_repick = repick;
    const QPointer<FeedStoryComposer> owner(composer);
    connect(repick, &QAbstractButton::clicked, this, [owner] {
        if (owner)
            owner->pick();
    });
    // The clip in paintEvent() cuts only this widget's own painting; the mask also cuts the child
    // layers to the rounded shape. It can be set once because the size is fixed.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, 158, 280), 16, 16);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

// Short takes are set larger: 59 characters give 17, 60 give 13.5. The callers pass the untrimmed
// words, so spaces at the ends count too.
double FeedStoryPreview::takeSize(const QString &text)
{
    return text.size() < 60 ? 17 : 13.5;
}

// Words made only of spaces count as none and give the placeholder, the same test by which
// refresh() dims it.
QString FeedStoryPreview::takeText() const
{
    const QString trimmed = m_words.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Your take shows here") : trimmed;
}

double FeedStoryPreview::shownTakeSize() const
{
    return takeSize(m_words);
}

// Decides between filling the frame and fitting inside it. A 1080 by 1920 item has a ratio of
// 0.5625 and fills; 1080 by 1440 is exactly 0.75 and is fitted whole. An item without a usable
// size is fitted as well.
bool FeedStoryPreview::covers() const
{
    const auto item = m_composer ? m_composer->picked() : nullptr;
    if (!item || !item->outgoing.width || !item->outgoing.height || *item->outgoing.height <= 0)
        return false;
    return double(*item->outgoing.width) / double(*item->outgoing.height) < 0.75;
}

// Pulls everything afresh from the composer, which calls this at the end of its own refresh(). The
// preview's layers, picture and mood badge follow from that state alone.
void FeedStoryPreview::refresh()
{
    if (!m_composer)
        return;
    const FeedStoryComposer &c = *m_composer;
    m_words = c.words();
    const auto item = c.picked();
    // Three states, tested in this order: the text kind shows the take, a present item shows
    // itself, and otherwise the frame invites a pick. While another item is being picked the
    // earlier one therefore stays on show, without the ring.
    m_showing = c.kind() == u"text" ? QStringLiteral("take") : item ? QStringLiteral("picked") : QStringLiteral("pick");
    const bool take = m_showing == u"take";
    m_ground->setVisible(take);
    m_take->setVisible(take);
    if (take) {
        // The casts hold because the constructor made these very types.
        static_cast<FeedStoryGround *>(m_ground)->setGround(c.style(), c.mood());
        static_cast<TakeText *>(m_take)->set(takeText(), m_words.trimmed().isEmpty(), takeSize(m_words));
    }

    const bool pick = m_showing == u"pick";
    m_pick->setVisible(pick);
    setCursor(pick && !c.picking() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (pick) {
        const bool video = c.kind() == u"video";
        auto *icon = m_pick->findChild<DezIcon *>(QStringLiteral("feed-story-pick-icon"));
        auto *ring = m_pick->findChild<QWidget *>(QStringLiteral("feed-story-pick-ring"));
        icon->setCodePoint(video ? composerglyph::video : composerglyph::photo);
        keepColour(icon, feedColour(this, FeedTone::accent));
        icon->setVisible(!c.picking());
        // Visibility comes before the progress, since setProgress() starts the turning only on a
        // visible ring.
        ring->setVisible(c.picking());
        static_cast<PickRing *>(ring)->setProgress(c.progress());
        auto *title = m_pick->findChild<DezText *>(QStringLiteral("feed-story-pick-title"));
        title->setText(c.picking() ? QStringLiteral("Preparing\u2026")
                                   : video ? QStringLiteral("Choose a video") : QStringLiteral("Choose a photo"));
        setFeedTone(title, FeedTone::ink);
        auto *length = m_pick->findChild<DezText *>(QStringLiteral("feed-story-pick-length"));
        // Whole seconds, rounded down: 59,900 ms reads as 59. Without a store the text falls back
        // to 60.
        const qint64 seconds = c.store() ? FeedMediaBook::of(c.store())->storyVideoMs() / 1000 : 60;
        length->setText(QStringLiteral("Up to ") + QString::number(seconds) + QStringLiteral(" seconds"));
        length->setVisible(video && !c.picking());
    }

    m_picked->setVisible(m_showing == u"picked");
    m_repick->setVisible(m_showing == u"picked" && !c.sharing());
    // Cleared first, so an item with no preview, or one that does not decode, leaves a null image
    // and paintEvent() draws just the black ground.
    m_picture = QImage();
    if (item) {
        if (const auto bytes = item->preview())
            m_picture = QImage::fromData(*bytes);
    }
    m_picked->findChild<QWidget *>(QStringLiteral("feed-story-play"))->setVisible(item && c.kind() == u"video");
    // The badge is rebuilt rather than updated. The pointer must be null after the delete, because
    // resizeEvent() below tests it. In the take state the mood goes to the ground instead, so no
    // badge is made.
    delete m_mood;
    m_mood = nullptr;
    if (m_showing == u"picked" && !c.mood().isEmpty()) {
        m_mood = new FeedStoryMood(c.mood(), false, this);
        m_mood->setObjectName(QStringLiteral("feed-story-preview-mood"));
        m_mood->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a widget already on screen stays hidden until it is shown.
        m_mood->show();
    }
    // A new badge still needs its place, and a widget of fixed size gets no further resize from
    // Qt. The handler ignores its argument, so null will do.
    resizeEvent(nullptr);
    update();
}

// Layers fill the frame and the small parts are placed by hand: a play mark 40 px square lands at
// 59, 120. Raising the repick button and the badge keeps them above the full-size layers.
void FeedStoryPreview::resizeEvent(QResizeEvent *)
{
    m_ground->setGeometry(rect());
    m_take->setGeometry(rect());
    m_pick->setGeometry(rect());
    m_picked->setGeometry(rect());
    if (auto *play = m_picked->findChild<QWidget *>(QStringLiteral("feed-story-play")))
        play->move((width() - play->width()) / 2, (height() - play->height()) / 2);
    const QSize repick = m_repick->sizeHint();
    m_repick->setGeometry(width() - 6 - repick.width(), 6, repick.width(), repick.height());
    m_repick->raise();
    if (m_mood) {
        const QSize mood = m_mood->sizeHint();
        m_mood->setGeometry(8, height() - 8 - mood.height(), mood.width(), mood.height());
        m_mood->raise();
    }
}

// Draws the ground of the pick and picked states. In the take state nothing is painted here, as
// m_ground covers the frame.
void FeedStoryPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 16, 16);
    p.setClipPath(rounded);
    if (m_showing == u"pick") {
        const DezTheme &theme = dezThemeOf(this);
        p.fillRect(rect(), argb(theme.scheme.surfaceContainerHighest));
    } else if (m_showing == u"picked") {
        p.fillRect(rect(), Qt::black);
        if (!m_picture.isNull()) {
            const QSizeF size = m_picture.size();
            const bool cover = covers();
            // The larger factor fills, the smaller one fits. A 1080 by 1920 picture that fills is
            // scaled by 158/1080 to 158 by 280.9, and the surplus is cut evenly at top and bottom.
            // A 1200 by 800 one that fits becomes 158 by 105.3, with black above and below.
            const double scale = cover ? std::max(width() / size.width(), height() / size.height())
                                       : std::min(width() / size.width(), height() / size.height());
            const QSizeF shown = size * scale;
            p.drawImage(QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height()),
                        m_picture);
        }
    }
}

// Acts on release inside the frame, so dragging off before letting go cancels the click.
void FeedStoryPreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_showing == u"pick" && m_composer && !m_composer->picking()
        && !m_composer->sharing() && rect().contains(event->position().toPoint()))
        m_composer->pick();
}

// Creates the controls from top to bottom and ends with the first refresh(), which touches nearly
// all of them. Nothing may trigger refresh() earlier, so the fields get no text while the form is
// being built. The kind is taken as given; image, video and text are the ones the other methods
// know.
FeedStoryComposer::FeedStoryComposer(DezStore *store, FeedStoryBook *stories, QStringList markets, QString kind,
                                     QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_book(stories)
    , m_markets(std::move(markets))
    , m_kind(std::move(kind))
    , m_id(FeedStoryBook::newId())
{
    setObjectName(QStringLiteral("feed-story-composer"));

    auto *form = new QWidget;
    form->setMaximumWidth(kColumn);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    // The large stretch gives the form nearly all the width until it reaches kColumn; beyond that
    // the two spacers share the rest and keep it centred.
    outer->addWidget(form, 1000);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_kinds = new QWidget;
    m_kinds->setObjectName(QStringLiteral("feed-story-kind"));
    auto *kinds = new QHBoxLayout(m_kinds);
    kinds->setContentsMargins(0, 0, 0, 0);
    kinds->setSpacing(4);
    const QList<std::tuple<QString, char32_t, QString>> segments{
        {QStringLiteral("image"), composerglyph::photo, QStringLiteral("Photo")},
        {QStringLiteral("video"), composerglyph::video, QStringLiteral("Video")},
        {QStringLiteral("text"), composerglyph::take, QStringLiteral("Take")}};
    for (const auto &segment : segments) {
        const QString key = std::get<0>(segment);
        auto *button = new KindSegment(std::get<1>(segment), std::get<2>(segment), m_kinds);
        // The key at the end of the name is what refresh() compares with m_kind to find the chosen
        // segment.
        button->setObjectName(QStringLiteral("feed-story-kind-") + key);
        connect(button, &QAbstractButton::clicked, this, [this, key] { setKind(key); });
        kinds->addWidget(button);
    }
    column->addWidget(m_kinds);
    column->addSpacing(14);

    m_preview = new FeedStoryPreview(this);
    column->addLayout(composerCentred(m_preview));

    m_styles = new QWidget;
    auto *styles = new QHBoxLayout(m_styles);
    styles->setContentsMargins(0, 12, 0, 0);
    styles->setSpacing(8);
    styles->addStretch(1);
    for (const FeedStoryStyle &style : storyGrounds) {
        auto *swatch = new StyleSwatch(style, m_styles);
        const QString key = style.key;
        connect(swatch, &QAbstractButton::clicked, this, [this, key] { setStyle(key); });
        styles->addWidget(swatch);
    }
    styles->addStretch(1);
    column->addWidget(m_styles);
    column->addSpacing(14);

    m_wordsLabel = composerLabel(QString());
    column->addWidget(m_wordsLabel);
    column->addSpacing(4);
    m_words = new QPlainTextEdit;
    m_words->setObjectName(QStringLiteral("feed-story-words"));
    m_words->setTabChangesFocus(true);
    m_words->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(m_words);
    m_counter = new DezText(QStringLiteral("0/280"), TextStyle{11, 400});
    m_counter->setObjectName(QStringLiteral("feed-story-words-count"));
    m_counter->setAlignment(Qt::AlignRight);
    setFeedTone(m_counter, FeedTone::muted);
    column->addWidget(m_counter);
    // Cuts on each change, so an over-long paste loses what lies past the limit at the end of the
    // text, wherever it was inserted. The limit counts UTF-16 units, so an emoji outside the basic
    // plane takes two or more.
    connect(m_words, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_words->toPlainText();
        if (text.size() > kMostWords) {
            // The field stops at its limit, as a one-line field with a maximum length does.
            const QSignalBlocker blocker(m_words);
            text.truncate(kMostWords);
            m_words->setPlainText(text);
            // Replacing the whole text puts the cursor back at the start; without this, further
            // typing would land before the first word.
            QTextCursor cursor = m_words->textCursor();
            cursor.movePosition(QTextCursor::End);
            m_words->setTextCursor(cursor);
        }
        refresh();
    });
    column->addSpacing(4);

    column->addWidget(composerLabel(QStringLiteral("Market (optional)")));
    column->addSpacing(4);
    m_symbol = new QLineEdit;
    m_symbol->setObjectName(QStringLiteral("feed-story-symbol"));
    m_symbol->setPlaceholderText(QStringLiteral("XAUUSD"));
    m_symbol->setMaxLength(kMostSymbol);
    // Merely a hint to on-screen keyboards. Letters typed in lower case stay so and reach
    // publish() that way.
    m_symbol->setInputMethodHints(Qt::ImhUppercaseOnly);
    connect(m_symbol, &QLineEdit::textChanged, this, [this] { refresh(); });
    column->addWidget(m_symbol);
    column->addSpacing(10);

    m_moods = new QWidget;
    auto *moods = new QHBoxLayout(m_moods);
    moods->setContentsMargins(0, 0, 0, 0);
    moods->setSpacing(8);
    const QList<std::tuple<QString, char32_t, QString, quint32>> moodChips{
        {QStringLiteral("bull"), feedglyph::buy, QStringLiteral("Bullish"), tone::gainGreen},
        {QStringLiteral("bear"), feedglyph::sell, QStringLiteral("Bearish"), tone::lossRed}};
    for (const auto &chip : moodChips) {
        const QString key = std::get<0>(chip);
        auto *button = new MoodChip(std::get<1>(chip), std::get<2>(chip), argb(std::get<3>(chip)), m_moods);
        button->setObjectName(QStringLiteral("feed-story-mood-") + key);
        // Clicking the chosen mood again clears it: with "bull" set, a click on Bullish passes an
        // empty string. m_mood is read at the click, not when the connection is made.
        connect(button, &QAbstractButton::clicked, this, [this, key] { setMood(m_mood == key ? QString() : key); });
        moods->addWidget(button);
    }
    moods->addStretch(1);
    column->addWidget(m_moods);

    m_pills = new QWidget;
    auto *pills = new QHBoxLayout(m_pills);
    pills->setContentsMargins(0, 8, 0, 0);
    pills->setSpacing(6);
    for (const QString &market : std::as_const(m_markets)) {
        // Setting the text fires textChanged, which runs refresh(), so the pill needs no call of
        // its own.
        auto *pill = new FeedPill(composerglyph::market, market, std::nullopt, [this, market] {
            if (!m_sharing)
                m_symbol->setText(market);
        });
        pill->setObjectName(QStringLiteral("feed-story-market-") + market);
        pills->addWidget(pill);
    }
    pills->addStretch(1);
    m_pills->setVisible(!m_markets.isEmpty());
    column->addWidget(m_pills);

    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("feed-story-progress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(3);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 2px; background: rgba(128, 128, 128, 60); }"
                                        " QProgressBar::chunk { border-radius: 2px; background: #2864ED; }"));
    column->addSpacing(12);
    column->addWidget(m_bar);

    m_noticeText = new DezText(QString(), TextStyle{12.5, 400});
    m_noticeText->setObjectName(QStringLiteral("feed-story-notice"));
    column->addSpacing(10);
    column->addWidget(m_noticeText);
    column->addSpacing(6);
    auto *hint = new DezText(QStringLiteral("Every member can watch it for 24 hours."), TextStyle{11.5, 400});
    hint->setObjectName(QStringLiteral("feed-story-hint-line"));
    setFeedTone(hint, FeedTone::muted);
    column->addWidget(hint);
    column->addStretch(1);

    // Shown once a page's title bar holds it.
    m_share = new QPushButton(QStringLiteral("Share story"), this);
    m_share->setObjectName(QStringLiteral("feed-story-share"));
    m_share->hide();
    connect(m_share, &QPushButton::clicked, this, &FeedStoryComposer::share);
    refresh();
}

// Call this after the page has taken the share button into its parts; showing it sooner would put
// it on the composer itself. The refresh then passes the busy state to the page.
void FeedStoryComposer::attach(FeedFullPage *page)
{
    m_page = page;
    m_share->show();
    refresh();
}

QString FeedStoryComposer::words() const
{
    return m_words->toPlainText();
}

// Photo and video are kept apart, so switching kind and back finds the earlier pick again. A take
// has no item.
std::shared_ptr<FeedPicked> FeedStoryComposer::picked() const
{
    if (m_kind == u"image")
        return m_photo;
    if (m_kind == u"video")
        return m_video;
    return nullptr;
}

// The one test for both the button's enabled state and share() itself. A take needs words other
// than spaces; the other kinds need an item, and their caption may be empty.
bool FeedStoryComposer::ready() const
{
    if (m_sharing || m_picking)
        return false;
    if (m_kind == u"text")
        return !m_words->toPlainText().trimmed().isEmpty();
    return bool(picked());
}

// Refused during a pick or a share, which both rely on the kind staying put. A new kind gets a new
// id, as does a new item; edits to words, market, mood or style keep the old one.
void FeedStoryComposer::setKind(const QString &kind)
{
    if (m_sharing || m_picking || (kind != u"image" && kind != u"video" && kind != u"text"))
        return;
    m_kind = kind;
    m_notice.clear();
    m_id = FeedStoryBook::newId();
    refresh();
}

// An empty string means no mood.
void FeedStoryComposer::setMood(const QString &mood)
{
    if (m_sharing)
        return;
    m_mood = mood;
    refresh();
}

// Stores the key of the style that was looked up, not the argument itself.
void FeedStoryComposer::setStyle(const QString &style)
{
    if (m_sharing)
        return;
    m_style = feedStoryStyle(style).key;
    refresh();
}

// Both flows report here. The full refresh moves the preview's ring during a pick and the bar
// during a share.
void FeedStoryComposer::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    refresh();
}

// The flag goes up before the flow starts, so a second click returns at the guard and two pickers
// cannot be open at once. pickFlow() takes it down again.
void FeedStoryComposer::pick()
{
    if (m_sharing || m_picking || m_kind == u"text")
        return;
    m_picking = true;
    m_progress.reset();
    m_notice.clear();
    refresh();
    startDetached(pickFlow(QPointer<FeedStoryComposer>(this), m_store, m_kind));
}

// The arguments are taken by value because they must live in the coroutine's frame past the
// caller's return. Any use of the composer goes through self.
QCoro::Task<> FeedStoryComposer::pickFlow(QPointer<FeedStoryComposer> self, QPointer<DezStore> store, QString kind)
{
    FeedPickResult result;
    bool failed = false;
    try {
        if (kind == u"video") {
            auto progress = [self](double share) {
                if (self)
                    self->setProgress(share);
            };
            auto picking = pickFeedVideo(store, progress, true);
            result = co_await std::move(picking);
        } else {
            auto picking = pickFeedPhotos(store, 1);
            result = co_await std::move(picking);
        }
    } catch (const std::exception &) {
        failed = true; // the member is told to try again; the earlier item stays
    }
    // The composer may have been destroyed during the await; past this point self is valid, as
    // nothing suspends again.
    if (!self)
        co_return;
    if (failed) {
        self->m_notice = kPickFailed;
    } else {
        // A notice can come along with an item, so both are handled. An empty result, as when
        // nothing was chosen, leaves the earlier item and its id untouched.
        self->m_notice = result.notice;
        if (!result.picked.isEmpty()) {
            auto item = std::make_shared<FeedPicked>(result.picked.first());
            if (kind == u"video")
                self->m_video = item;
            else
                self->m_photo = item;
            self->m_id = FeedStoryBook::newId();
        }
    }
    // Both failure and success come through here. The flag must drop before refresh(), or the kind
    // segments and the share button would stay disabled.
    self->m_picking = false;
    self->m_progress.reset();
    self->refresh();
}

void FeedStoryComposer::share()
{
    if (!ready())
        return;
    // Without a store the owner is an empty string, which is remembered and compared like any
    // other.
    const QString owner = m_store ? m_store->owner() : QString();
    if (!m_owner)
        m_owner = owner;
    if (*m_owner != owner)
        return; // the member changed since the first attempt: this story is not theirs to post
    m_sharing = true;
    m_notice.clear();
    // With an item, 0 brings up the bar at once, moving without a value until a share is reported.
    // A take sends no item, so its progress stays empty and the bar hidden.
    if (picked())
        m_progress = 0.0;
    else
        m_progress.reset();
    refresh();
    startDetached(shareFlow(QPointer<FeedStoryComposer>(this), m_book));
}

// Publishes what the form holds and turns any failure into a notice. After a failure the form
// opens again with its content and the same id, so a retry passes that id to publish() once more.
QCoro::Task<> FeedStoryComposer::shareFlow(QPointer<FeedStoryComposer> self, QPointer<FeedStoryBook> book)
{
    QString failure;
    if (!book) {
        failure = QStringLiteral("Please sign in to Kelvaro Dez.");
    } else {
        // Progress that arrives after the share has ended is dropped, so it cannot leave a stale
        // value behind.
        auto progress = [self](double share) {
            if (self && self->m_sharing)
                self->setProgress(share);
        };
        try {
            // The form's values are read before the first suspension, while the composer is still
            // there.
            auto publishing = book->publish(self->m_id, self->m_kind, self->m_words->toPlainText(), self->m_symbol->text(),
                                            self->m_mood, self->m_style, self->picked(), progress);
            co_await std::move(publishing);
        } catch (const std::exception &) {
            failure = failureSentence(std::current_exception());
        }
    }
    if (!self)
        co_return;
    // Cleared before refresh(), which passes the flag on to the page, so the page is no longer
    // busy when it is popped.
    self->m_sharing = false;
    self->m_progress.reset();
    if (failure.isEmpty()) {
        self->m_shared = true;
        self->refresh();
        Q_EMIT self->done();
        if (self->m_page) {
            // Pops only while this page is on top; otherwise a page opened above it would be
            // closed in its place.
            DezPageStack *stack = DezPageStack::of(self->m_page);
            if (stack && stack->topPage() == self->m_page)
                stack->pop(true);
        }
        co_return;
    }
    self->m_notice = failure;
    self->refresh();
}

// Rewrites the controls from the fields and can be run at any time after construction. It must not
// set the text of m_words or m_symbol, because their change signals lead straight back here.
void FeedStoryComposer::refresh()
{
    const bool take = m_kind == u"text";
    for (auto *segment : m_kinds->findChildren<QAbstractButton *>()) {
        // Qt ignores unchecking the checked button of an exclusive group; the old segment is
        // cleared when the new one is checked.
        segment->setChecked(segment->objectName() == QStringLiteral("feed-story-kind-") + m_kind);
        segment->setEnabled(!m_sharing && !m_picking);
    }
    m_styles->setVisible(take);
    // Keep other buttons out of m_styles: StyleSwatch has no Q_OBJECT of its own, so this search
    // matches by QAbstractButton.
    for (auto *swatch : m_styles->findChildren<StyleSwatch *>()) {
        swatch->setChecked(swatch->key() == m_style);
        swatch->setEnabled(!m_sharing);
    }
    m_wordsLabel->setText(take ? QStringLiteral("Your take") : QStringLiteral("Caption (optional)"));
    m_words->setPlaceholderText(take ? QStringLiteral("Gold holds 2,650 or we see 2,620") : QStringLiteral("Say something about it"));
    m_words->setEnabled(!m_sharing);
    // One to four visible lines.
    const QFontMetrics metrics(m_words->font());
    // Counts paragraphs, which gives the lower bound for the wrapped count below.
    const int lines = std::clamp(int(m_words->document()->blockCount()), 1, 4);
    // The document of a QPlainTextEdit reports its height in lines, not pixels. Two paragraphs
    // that wrap to three lines give 3; six lines give 4, and the rest is scrolled to.
    const int wrapped = std::clamp(int(std::ceil(m_words->document()->size().height())), lines, 4);
    // The padding and frame that the style gives a one-line field, which the words field shares.
    const int chrome = std::max(8, m_symbol->sizeHint().height() - QFontMetrics(m_symbol->font()).height());
    // Three lines at a spacing of 16, a document margin of 4 and a chrome of 10 make 48 + 8 + 10 =
    // 66 px.
    m_words->setFixedHeight(wrapped * metrics.lineSpacing() + int(2 * m_words->document()->documentMargin()) + chrome);
    m_counter->setText(QString::number(m_words->toPlainText().size()) + QStringLiteral("/") + QString::number(kMostWords));
    m_symbol->setEnabled(!m_sharing);
    for (auto *chip : m_moods->findChildren<QAbstractButton *>()) {
        // setChecked() does not emit clicked, so this cannot call setMood() again. With no mood
        // the compared name ends in a bare hyphen and matches neither chip.
        chip->setChecked(chip->objectName() == QStringLiteral("feed-story-mood-") + m_mood);
        chip->setEnabled(!m_sharing);
    }
    m_pills->setEnabled(!m_sharing);
    m_bar->setVisible(m_sharing && m_progress.has_value());
    // Thousandths give the thin bar fine steps: 0.425 sets 425.
    if (m_progress && *m_progress > 0) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::round(std::clamp(*m_progress, 0.0, 1.0) * 1000)));
    } else {
        m_bar->setRange(0, 0); // moving without a value
    }
    m_noticeText->setText(m_notice);
    m_noticeText->setVisible(!m_notice.isEmpty());
    m_noticeText->setColour(argb(dezThemeOf(this).scheme.error));
    m_share->setText(m_sharing ? QStringLiteral("Sharing\u2026") : QStringLiteral("Share story"));
    m_share->setEnabled(ready());
    // Null until attach() has run, so the first refresh() from the constructor skips it.
    if (m_page)
        m_page->setBusy(m_sharing);
    // Last, because the preview reads the composer's state through its getters.
    m_preview->refresh();
}

// Opens the composer on a full page and waits for it to close. Store and book are held in
// QPointers, so if either is destroyed before the builder runs, the composer gets null instead of
// a dangling pointer; without a book, sharing ends in the sign-in notice.
QCoro::Task<bool> showFeedStoryComposer(QWidget *context, DezStore *store, FeedStoryBook *book, QStringList markets)
{
    const QPointer<DezStore> kept(store);
    const QPointer<FeedStoryBook> stories(book);
    auto builder = [kept, stories, markets]() -> QWidget * {
        auto *composer = new FeedStoryComposer(kept, stories, markets, QStringLiteral("image"));
        FeedFullPage::Parts parts;
        parts.title = QStringLiteral("New story");
        parts.action = composer->shareButton();
        parts.body = composer;
        auto *page = new FeedFullPage(parts);
        // Needs the finished page, which has been given the share button through its parts.
        composer->attach(page);
        return page;
    };
    auto opening = openFeedFull(context, builder);
    const QVariant result = co_await std::move(opening);
    // A page that closes without a result gives an invalid value, which counts as not shared.
    co_return result.isValid() && result.toBool();
}

} // namespace dez

#include "moc_feed_story_composer.cpp"
