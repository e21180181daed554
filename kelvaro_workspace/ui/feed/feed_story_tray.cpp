/*
 * Builds a sideways scrolling row of story and live position cards and makes it again when the
 * story book's content changes. rebuild fills the row: it stores a snapshot of the book, drops the
 * old cards except the live ones, then takes widgets from ownCard, liveCard, storyCard and
 * hintCard in strip order. bookChanged compares a fresh snapshot with the stored one and either
 * rebuilds or marks the strip stale, which leaves the work to uncovered. Cards are placed by pixel
 * arithmetic on the fixed cardSize, and their clicks leave through the callbacks in Inputs.
 */
#include "kelvaro_workspace/ui/feed/feed_story_tray.h"

#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_story_faces.h"
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {
constexpr int kTrayRadius = 16;
constexpr quint32 kTrayUnseen = 0xFF4D8DFF;
constexpr char32_t kTrayPlus = 0xE145;  // add
constexpr char32_t kTrayPlay = 0xE037;  // play_arrow
constexpr char32_t kTrayHint = 0xE412;  // photo_camera

QColor trayTone(const QWidget *context, quint32 colour)
{
    return dezTone(context, argb(colour));
}

// The shade over a story's picture, above the picture and below the card's words.
class TrayShade : public QWidget {
public:
    explicit TrayShade(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, int(255 * 0.45)));
        // The middle stays clear so the picture shows through: on a card 188 high the dark top
        // fades out by about y 56 and the dark foot starts at about y 109. Qt::transparent is
        // black with no alpha, so the fade brings in no other colour.
        shade.setColorAt(0.3, Qt::transparent);
        shade.setColorAt(0.58, Qt::transparent);
        shade.setColorAt(1, QColor::fromRgba(0xB8000000));
        p.fillRect(rect(), shade);
    }
};

// A member's round face in a dark circle with a ring, highlighted while stories wait unseen.
class TrayRingFace : public QWidget {
public:
    static constexpr int kFace = 28;
    static constexpr int kSide = kFace + 8;

    TrayRingFace(const QString &name, const QString &photo, const QString &word, bool founder, std::optional<QColor> ring,
                 QWidget *parent)
        : QWidget(parent)
        , m_ring(ring)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kSide, kSide);
        auto *face = new FeedFace(name, founder, kFace, photo, word, std::nullopt, this);
        // The 4 pixel margin is half of the 8 that kSide adds to the face. The ring takes the
        // outer 2 pixels and the dark disc shows in the 2 between ring and face.
        face->setGeometry(4, 4, kFace, kFace);
    }

    void setHighlighted(bool on) { m_highlighted = on; }
    bool highlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A ring colour given to the constructor wins over the highlight, so setHighlighted
        // changes nothing on a face built with one, such as that of a live card.
        const QColor ring = m_ring ? *m_ring
                                   : m_highlighted ? argb(kTrayUnseen) : withOpacity(Qt::white, 0.38);
        p.setPen(QPen(ring, 2));
        p.setBrush(QColor(0, 0, 0, int(255 * 0.35)));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    std::optional<QColor> m_ring;
    bool m_highlighted = false;
};

// A filled disc with a white glyph, for the plus of the add card.
class TrayDisc : public QWidget {
public:
    TrayDisc(int side, double glyph, int ringWidth, QColor ring, QWidget *parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_ringWidth(ringWidth)
        , m_ring(ring)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(m_ringWidth > 0 ? QPen(m_ring, m_ringWidth) : Qt::NoPen);
        p.setBrush(argb(tone::accentBlue));
        // The pen is centred on the outline, so the disc shrinks by half the ring's width to keep
        // the ring inside the widget. A ring of 2 gives an inset of 1, and no ring gives none.
        const double inset = m_ringWidth / 2.0;
        p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
        p.setFont(materialIconsFont(m_glyph));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&kTrayPlus, 1));
    }

private:
    double m_glyph;
    int m_ringWidth;
    QColor m_ring;
};

// A glyph of the material font as a small label.
DezText *trayGlyph(char32_t glyph, double size, QColor colour, QWidget *parent)
{
    TextStyle style;
    style.size = size;
    auto *text = new DezText(QString::fromUcs4(&glyph, 1), style, parent);
    QFont font = materialIconsFont(size);
    text->setFont(font);
    text->setStyleSheet(materialIconsFontRule(size));
    text->setColour(colour);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return text;
}

DezText *trayText(const QString &words, double size, int weight, QColor colour, QWidget *parent)
{
    TextStyle style;
    style.size = size;
    style.weight = weight;
    auto *text = new DezText(words, style, parent);
    text->setColour(colour);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return text;
}

// The name at the foot of a story card: white, bold, at most two lines.
DezText *trayName(const QString &name, QWidget *card, int right)
{
    auto *text = trayText(name, 11.5, 700, Qt::white, card);
    text->setLineHeight(1.2);
    text->setMaxLines(2);
    text->setFit(DezText::Fit::wrap);
    const int width = card->width() - 9 - right;
    const int height = text->heightForWidth(width);
    text->setGeometry(9, card->height() - 9 - height, width, height);
    return text;
}
} // namespace

FeedTrayCard::FeedTrayCard(QSize size, QColor fill, std::optional<QColor> edge, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_fill(fill)
    , m_edge(edge)
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kTrayRadius, kTrayRadius);
    // The mask clips child widgets to the rounded corners, which the painting in paintEvent could
    // not do for them, and it also keeps presses on the cut corners off the card. It is worked out
    // once from the given size, which is why the size is fixed above.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

QColor FeedTrayCard::edge() const
{
    return m_edge ? *m_edge : feedColour(this, FeedTone::line);
}

// The line is decoration: its shape depends on the card's size and on the direction, not on any
// prices. Nine points run from edge to edge, with a small sine wave on a straight slope. For a
// rising card of 118 by 188 the first point is at y 0.54 * 188, about 101.5, and the last at about
// 69.6, higher on screen because y grows downwards. A falling card swaps the slope but keeps the
// wave.
QList<QPointF> FeedStoryTray::driftPoints(QSizeF size, bool rising)
{
    QList<QPointF> points;
    for (int i = 0; i <= 8; ++i) {
        const double t = rising ? 1.0 - i / 8.0 : i / 8.0;
        points.append({i / 8.0 * size.width(), (0.34 + 0.2 * t + 0.035 * std::sin(1.7 * i)) * size.height()});
    }
    return points;
}

void FeedTrayCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the 1 pixel edge on whole pixels inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, kTrayRadius, kTrayRadius);
    p.fillPath(shape, m_fill);
    if (drift) {
        // The clip holds the drift line and its fill inside the rounded shape. It must be undone
        // before the edge is drawn, or the outer half of that stroke would be cut away.
        p.save();
        p.setClipPath(shape);
        const QList<QPointF> points = FeedStoryTray::driftPoints(size(), rising);
        QPainterPath line(points.first());
        for (int i = 1; i < points.size(); ++i)
            line.lineTo(points[i]);
        QPainterPath area2 = line;
        // Going down to both bottom corners turns the open line into a closed area, so the faint
        // tint fills what lies under it. The stroke below uses the open line and so draws no sides
        // or bottom.
        area2.lineTo(width(), height());
        area2.lineTo(0, height());
        area2.closeSubpath();
        p.fillPath(area2, withOpacity(*drift, 0.05));
        QPen pen(withOpacity(*drift, 0.45), 1.6);
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(line, pen);
        p.restore();
    }
    if (isDown())
        p.fillPath(shape, withOpacity(feedColour(this, FeedTone::ink), 0.08));
    p.setPen(QPen(edge(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

FeedStoryTray::FeedStoryTray(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("feed-stories"));
    // These heights must agree with those in cardSize, or the cards are cut off or leave a gap.
    const int height = m_in.wide ? 188 : 164;
    setFixedHeight(height);
    auto *content = new QWidget;
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    auto *scroll = transparentScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(scroll);
    if (m_in.book)
        connect(m_in.book, &FeedStoryBook::changed, this, &FeedStoryTray::bookChanged);
    // The first build comes last because it needs m_row, and because it stores the snapshot that
    // later changes are compared with.
    rebuild();
}

FeedStoryTray::BookShown FeedStoryTray::bookShown() const
{
    BookShown shown;
    if (!m_in.book)
        return shown;
    shown.loaded = m_in.book->loaded();
    shown.groups = m_in.book->groups();
    for (const auto &group : shown.groups) {
        // The groups are compared by pointer, so a story marked seen inside the same group object
        // would go unnoticed. Copying the marks out as values is what makes that change visible.
        for (const auto &story : group->items)
            shown.seen.append(story->seen);
    }
    return shown;
}

void FeedStoryTray::bookChanged()
{
    if (bookShown() == m_shown)
        return;
    // Under the story viewer (the seen mark of the story it opens) the strip is made again once
    // the viewer is closed, not while the viewer's first frames are drawn over it.
    if (!feedCovered(this)) {
        rebuild();
        return;
    }
    m_stale = true;
    // Several changes may arrive while the strip is covered, and the unique connection keeps them
    // from adding up to several calls. It stays in place after the rebuild, when m_stale makes
    // later pops do nothing.
    if (DezPageStack *stack = DezPageStack::rootOf(this))
        connect(stack, &DezPageStack::routePopped, this, &FeedStoryTray::uncovered, Qt::UniqueConnection);
}

void FeedStoryTray::uncovered()
{
    // A pop may close one page and leave another above the strip. The mark is then kept and the
    // next pop tries again.
    if (!m_stale || feedCovered(this))
        return;
    m_stale = false;
    rebuild();
}

QSize FeedStoryTray::cardSize() const
{
    return m_in.wide ? QSize(118, 188) : QSize(102, 164);
}

// The key is a card's object name, such as "feed-story-mine" or "feed-story-" and the author's id.
// Children of a card are not searched, so "feed-story-add" finds the add card but gives null when
// that name belongs to the plus button on the member's own story card.
QWidget *FeedStoryTray::card(const QString &key) const
{
    for (QWidget *card : m_cards) {
        if (card->objectName() == key)
            return card;
    }
    return nullptr;
}

QString FeedStoryTray::storyLabel(const FeedStoryGroup &group)
{
    const qsizetype count = group.items.size();
    QString label = group.author + QStringLiteral(", ")
                    + (count == 1 ? QStringLiteral("a story") : QString::number(count) + QStringLiteral(" stories"));
    if (group.seen())
        label += QStringLiteral(", watched");
    return label;
}

void FeedStoryTray::rebuild()
{
    m_shown = bookShown();
    // The live cards show the strip's own positions, which the book does not change: they stay.
    QList<QWidget *> live = m_liveCards;
    for (QWidget *card : std::as_const(m_cards)) {
        if (live.contains(card))
            continue;
        // The old card disappears now but is deleted later, from the event loop, so a rebuild that
        // starts inside a card's click does not destroy the button that is still sending it.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    QList<std::shared_ptr<FeedStoryGroup>> others;
    if (m_in.book) {
        for (const auto &group : m_in.book->groups()) {
            if (!group->mine)
                others.append(group);
        }
    }
    m_cards.append(ownCard());
    // Live cards are made in the first rebuild, up to kMostLive of them, and the same widgets are
    // put back in later ones. With no live positions the list stays empty and the loop adds
    // nothing.
    if (live.isEmpty()) {
        for (int i = 0; i < m_in.live.size() && i < kMostLive; ++i)
            live.append(liveCard(m_in.live[i]));
        m_liveCards = live;
    }
    m_cards.append(live);
    for (const auto &group : std::as_const(others))
        m_cards.append(storyCard(group));
    // Waiting for loaded keeps the strip from saying there are no stories before the book has
    // answered. The member's own story does not count here, and without a book there is no hint.
    if (others.isEmpty() && m_in.book && m_in.book->loaded())
        m_cards.append(hintCard());
    // takeAt hands over the layout item, and deleting that leaves its widget alone, so the live
    // cards survive to be added again. The old stretch goes too; otherwise a new one would pile up
    // with each rebuild.
    while (QLayoutItem *item = m_row->takeAt(0))
        delete item;
    for (QWidget *card : std::as_const(m_cards))
        m_row->addWidget(card, 0, Qt::AlignTop);
    m_row->addStretch(1);
    // The strip's old cards went at once: the new ones come in the same frame, laid out.
    kitShowPlaced(m_row->parentWidget());
}

// Gives one of two cards: without a story of the member's own the whole card adds one, and with
// one the card opens it while a small plus adds another. The card is made without a parent and
// gets one when rebuild puts it in the row.
QWidget *FeedStoryTray::ownCard()
{
    const std::shared_ptr<FeedStoryGroup> mine = m_in.book ? m_in.book->mine() : nullptr;
    const QColor accent = trayTone(this, tone::accentBlue);
    const auto onAdd = m_in.onAdd;
    if (!mine) {
        auto *card = new FeedTrayCard(cardSize(), withOpacity(accent, 0.10), withOpacity(accent, 0.45),
                                      QStringLiteral("Add a story"));
        card->setObjectName(QStringLiteral("feed-story-add"));
        connect(card, &QAbstractButton::clicked, card, [onAdd] {
            if (onAdd)
                onAdd();
        });
        const QString name = m_in.name.isEmpty() ? QStringLiteral("Trader") : m_in.name;
        // The column is a 62 high box for face and plus, a gap of 12, a title of 17, a gap of 2
        // and a hint of 14, which makes 107. On a card 188 high it starts at (188 - 107) / 2 = 40.
        // The same numbers come back in the positions below and must change together.
        const int columnHeight = 62 + 12 + 17 + 2 + 14;
        const int top = (card->height() - columnHeight) / 2;
        const int left = (card->width() - 64) / 2;
        auto *face = new FeedFace(name, m_in.founder, 54, m_in.photo, m_in.word, std::nullopt, card);
        face->setObjectName(QStringLiteral("feed-story-add-face"));
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        face->setGeometry(left + 5, top, 54, 54);
        auto *plus = new TrayDisc(24, 14, 2, dezThemeOf(this).surface(), card);
        plus->move(left + 64 - 24, top + 62 - 24);
        auto *title = trayText(QStringLiteral("Add story"), 12.5, 700, feedColour(this, FeedTone::ink), card);
        title->setAlignment(Qt::AlignHCenter);
        title->setGeometry(0, top + 62 + 12, card->width(), 17);
        auto *hint = trayText(QStringLiteral("Gone in 24h"), 10.5, 400, feedColour(this, FeedTone::muted), card);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setGeometry(0, top + 62 + 12 + 17 + 2, card->width(), 14);
        return card;
    }
    auto *card = new FeedTrayCard(cardSize(), dezThemeOf(this).surface(), std::nullopt, QStringLiteral("Your story"));
    card->setObjectName(QStringLiteral("feed-story-mine"));
    // The card shows the last story in the group, so the group must hold at least one. Siblings
    // stack in the order they are made: picture, shade, then ring, plus and name on top.
    auto *picture = new FeedStoryPicture(m_in.store, mine->items.last(), true, card);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setGeometry(card->rect());
    auto *shade = new TrayShade(card);
    shade->setGeometry(card->rect());
    auto *ring = new TrayRingFace(mine->author, mine->authorPhoto, mine->authorAvatar, mine->ownerBadge, std::nullopt, card);
    ring->move(8, 8);
    // This is a real button on top of the card and takes its own presses, so a click on it adds a
    // story without also opening the member's own.
    auto *plus = new FeedStoryRound(kTrayPlus, 28, 16, argb(tone::accentBlue), QStringLiteral("Add a story"), card);
    plus->setObjectName(QStringLiteral("feed-story-add"));
    plus->setGeometry(card->width() - 6 - 28, 6, 28, 28);
    connect(plus, &QAbstractButton::clicked, plus, [onAdd] {
        if (onAdd)
            onAdd();
    });
    trayName(QStringLiteral("Your story"), card, 9);
    const auto onOpen = m_in.onOpen;
    // The closure holds the group by shared pointer, so the group lives as long as the card can be
    // clicked, even if the book drops it.
    connect(card, &QAbstractButton::clicked, card, [onOpen, mine] {
        if (onOpen)
            onOpen(mine);
    });
    return card;
}

QWidget *FeedStoryTray::liveCard(const FeedLiveTrade &pair)
{
    const QColor up = trayTone(this, tone::gainGreen);
    const QColor down = trayTone(this, tone::lossRed);
    const std::optional<double> shown = pair.trade.shownMove();
    const double move = shown.value_or(0);
    // A position with no move to show counts as zero and so takes the gain colour and a rising
    // line; its figure is left out further down. The tone follows the move, while the BUY or SELL
    // word below is coloured by the side of the trade.
    const QColor tone = move >= 0 ? up : down;
    const QString author = feedText(pair.post, QStringLiteral("author"));
    const QString market = feedMarketOf(pair.trade.symbol);
    const QString label = author + QStringLiteral(", live ") + (pair.trade.buy ? QStringLiteral("buy") : QStringLiteral("sell"))
                          + u' ' + market;
    auto *card = new FeedTrayCard(cardSize(), withOpacity(tone, 0.09), withOpacity(tone, 0.5), label);
    card->setObjectName(QStringLiteral("feed-live-") + feedText(pair.post, QStringLiteral("id")));
    card->drift = tone;
    card->rising = move >= 0;
    const int inner = card->width() - 18;
    auto *ring = new TrayRingFace(author, feedPhoto(pair.post), feedAvatarWord(pair.post), feedOwner(pair.post), up, card);
    ring->move(9 - 4, 8 - 4 + 2);
    auto *liveMark = trayText(QStringLiteral("LIVE"), 9.5, 800, Qt::white, card);
    liveMark->setObjectName(QStringLiteral("feed-live-mark"));
    liveMark->setLetterSpacing(0.5);
    liveMark->setAlignment(Qt::AlignCenter);
    liveMark->setAutoFillBackground(false);
    const QSize markSize = liveMark->sizeHint() + QSize(12, 5);
    liveMark->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(up.name(QColor::HexArgb)));
    liveMark->setGeometry(card->width() - 9 - markSize.width(), 8 + (28 - markSize.height()) / 2, markSize.width(),
                          markSize.height());
    // The words are stacked from the foot upwards, with bottom as the running edge. On a card 188
    // high the name is at 165 to 179, the move at 138 to 162, the market at 120 to 138 and the
    // side at 106 to 120. Without a move its 24 pixels are not taken, so the market and side sit
    // that much lower.
    int bottom = card->height() - 9;
    auto *name = trayText(author, 11, 400, feedColour(this, FeedTone::muted), card);
    name->setFit(DezText::Fit::elide);
    name->setGeometry(9, bottom - 14, inner, 14);
    bottom -= 14 + 3;
    if (shown) {
        auto *moveText = trayText(feedMove(*shown), 19, 800, tone, card);
        moveText->setObjectName(QStringLiteral("feed-live-move"));
        moveText->setFit(DezText::Fit::shrink);
        moveText->setLineHeight(1.25);
        moveText->setGeometry(9, bottom - 24, inner, 24);
        bottom -= 24;
    }
    auto *code = trayText(market, 13.5, 800, feedColour(this, FeedTone::ink), card);
    code->setFit(DezText::Fit::elide);
    code->setGeometry(9, bottom - 18, inner, 18);
    bottom -= 18;
    auto *side = trayText(pair.trade.buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), 10, 800, pair.trade.buy ? up : down,
                          card);
    side->setObjectName(QStringLiteral("feed-live-side"));
    side->setLetterSpacing(0.5);
    side->setGeometry(9, bottom - 14, inner, 14);
    const QJsonObject post = pair.post;
    const auto onThread = m_in.onThread;
    connect(card, &QAbstractButton::clicked, card, [onThread, post] {
        if (onThread)
            onThread(post);
    });
    return card;
}

QWidget *FeedStoryTray::storyCard(const std::shared_ptr<FeedStoryGroup> &group)
{
    // The card shows the story that next picks, while the edge, the dimming and the ring follow
    // the seen state of the whole group. The picture, mood, play mark and symbol therefore have to
    // come from this one story.
    const std::shared_ptr<FeedStory> shown = group->next();
    const bool seen = group->seen();
    auto *card = new FeedTrayCard(cardSize(), dezThemeOf(this).surface(),
                                  seen ? std::nullopt : std::optional<QColor>(argb(kTrayUnseen)), storyLabel(*group));
    card->setObjectName(QStringLiteral("feed-story-") + group->authorId);
    auto *picture = new FeedStoryPicture(m_in.store, shown, true, card);
    picture->setObjectName(QStringLiteral("feed-story-picture"));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setGeometry(card->rect());
    if (seen) {
        // The effect sits on the picture alone, so the face and words of a watched card keep their
        // full strength. The picture takes ownership of it.
        auto *dim = new QGraphicsOpacityEffect(picture);
        dim->setOpacity(0.72);
        picture->setGraphicsEffect(dim);
    }
    auto *shade = new TrayShade(card);
    shade->setGeometry(card->rect());
    auto *ring = new TrayRingFace(group->author, group->authorPhoto, group->authorAvatar, group->ownerBadge, std::nullopt, card);
    ring->setObjectName(QStringLiteral("feed-story-ring"));
    ring->setHighlighted(!seen);
    ring->move(8, 8);
    if (!shown->mood.isEmpty()) {
        auto *mood = new FeedStoryMood(shown->mood, false, card);
        mood->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize size = mood->sizeHint();
        mood->setGeometry(card->width() - 7 - size.width(), 9, size.width(), size.height());
    }
    // A video's play glyph sits in the bottom right corner, so the name and symbol give way to it.
    // On a card 118 wide the glyph starts at x 96 and the name ends at 118 - 26 = 92.
    const int right = shown->video() ? 26 : 9;
    if (shown->video()) {
        auto *play = trayGlyph(kTrayPlay, 13, Qt::white, card);
        play->setObjectName(QStringLiteral("feed-story-play"));
        play->setGeometry(card->width() - 8 - 14, card->height() - 9 - 14, 14, 14);
    }
    DezText *name = trayName(group->author, card, right);
    if (!shown->symbol.isEmpty()) {
        auto *symbol = trayText(shown->symbol, 10, 700, withOpacity(Qt::white, 0.7), card);
        symbol->setLetterSpacing(0.3);
        symbol->setFit(DezText::Fit::elide);
        // The symbol goes 3 pixels above the name, whose top depends on whether it wrapped to two
        // lines, so the name has to be placed first.
        symbol->setGeometry(9, name->y() - 3 - 13, card->width() - 9 - right, 13);
    }
    const auto onOpen = m_in.onOpen;
    connect(card, &QAbstractButton::clicked, card, [onOpen, group] {
        if (onOpen)
            onOpen(group);
    });
    return card;
}

// A plain widget with nothing to click, wider than the other cards to fit a sentence but just as
// high. Unlike them it uses a layout, with a stretch at both ends to centre the words vertically.
QWidget *FeedStoryTray::hintCard()
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("feed-story-hint"));
    card->setFixedSize(m_in.wide ? 250 : 214, cardSize().height());
    card->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one object, so the border does not spread to the labels inside it.
    card->setStyleSheet(QStringLiteral("#feed-story-hint { border: 1px solid %1; border-radius: 16px; }")
                            .arg(feedColour(this, FeedTone::line).name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(trayGlyph(kTrayHint, 20, feedColour(this, FeedTone::muted), card), 0, Qt::AlignLeft);
    column->addSpacing(10);
    column->addWidget(trayText(QStringLiteral("No stories yet"), 13, 700, feedColour(this, FeedTone::ink), card));
    column->addSpacing(4);
    auto *words = trayText(QStringLiteral("Share a chart, a setup or a quick take on the market. Members see it for a day."),
                           11.5, 400, feedColour(this, FeedTone::muted), card);
    words->setLineHeight(1.4);
    words->setFit(DezText::Fit::wrap);
    column->addWidget(words);
    column->addStretch(1);
    return card;
}

} // namespace dez

#include "moc_feed_story_tray.cpp"
