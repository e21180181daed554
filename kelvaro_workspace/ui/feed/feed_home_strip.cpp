/*
 * Builds the feed's home widgets: a scrolling strip of live trade chips, a card that pairs this
 * strip with a tally of verified results, and a row of start tiles. One FeedClock belongs to the
 * strip and is shared by the rings of its chips; its changed signal repaints them, and the strip
 * starts it on show and stops it on hide. The card's arrange() and the tiles' place() run from the
 * constructor and again from resizeEvent, so both follow the width. Optional callbacks decide
 * which parts get a tap action.
 */
#include "kelvaro_workspace/ui/feed/feed_home_strip.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_rows.h"
#include "kelvaro_workspace/ui/feed/feed_split_bar.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QConicalGradient>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr char32_t kStripEvenGlyph = feedglyph::even;
constexpr char32_t kStripPnlGlyph = 0xE6E1; // show_chart
// The widest a chip may get; long market and author texts are elided within it.
constexpr int kStripChipWidest = 232;

// True only for a JSON true. A missing key, null, the number 1 and the string "true" all count as
// false.
bool stripHolds(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// The live tone of the strip: the feed's win green, toned for a dark theme.
QColor stripLiveTone(const QWidget *context)
{
    return feedColour(context, FeedTone::win);
}

// A dot in the live tone inside a faint ring.
class StripLiveDot : public QWidget {
public:
    StripLiveDot() { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tone = stripLiveTone(this);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tone, 0.22));
        p.drawEllipse(QRectF(rect()));
        p.setBrush(tone);
        p.drawEllipse(QRectF(rect()).center(), 3.5, 3.5);
    }
};

// The stadium chip of one live entry, tinted with the live tone.
class StripChip : public FeedTapArea {
public:
    using FeedTapArea::FeedTapArea;

protected:
    // The own painter must end before the base class paints, because only one painter may be
    // active on a widget at a time. The order also puts the tint below whatever FeedTapArea draws.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tone = stripLiveTone(this);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(tone, 0.28), 1));
        p.setBrush(withOpacity(tone, 0.06));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.end();
        FeedTapArea::paintEvent(event);
    }
};

DezText *stripHeadTitle(const QString &text)
{
    auto *title = new DezText(text, TextStyle{13, 800});
    title->setFit(DezText::Fit::elide);
    return title;
}

DezText *stripMuted(const QString &text, double size = 11.5)
{
    auto *line = new DezText(text, TextStyle{size, 500});
    line->setFit(DezText::Fit::elide);
    line->setMinimumWidth(0);
    setFeedTone(line, FeedTone::muted);
    return line;
}

// The note has the stretch, so it takes the width left by the lead and the title and is elided
// there.
QHBoxLayout *stripHead(QWidget *lead, const QString &title, const QString &note)
{
    auto *head = new QHBoxLayout;
    head->setSpacing(7);
    head->addWidget(lead, 0, Qt::AlignVCenter);
    head->addWidget(stripHeadTitle(title), 0, Qt::AlignVCenter);
    head->addWidget(stripMuted(note, 12), 1, Qt::AlignVCenter);
    return head;
}

// Builds one chip: the ringed face at the left, then side, market and move on one line above the
// author's name. `in` is a reference that does not last, so the post and the callbacks are copied
// into the lambdas that run later. Without onThread the chip itself gets no tap action.
QWidget *stripChip(const FeedLiveTrade &entry, int index, FeedClock *clock, const FeedLiveStrip::Inputs &in)
{
    const QJsonObject post = entry.post;
    const QString id = feedText(post, QStringLiteral("id"));
    const FeedPostAction onThread = in.onThread;
    auto *chip = new StripChip(Qt::Horizontal, onThread ? std::function<void()>([onThread, post] { onThread(post); }) : nullptr, 26);
    if (in.keyed)
        chip->setObjectName(QStringLiteral("feed-live-") + id);
    chip->setMaximumWidth(kStripChipWidest);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // the strip scrolls instead of squeezing chips
    chip->setFixedHeight(FeedLiveStrip::kHeight - 6);
    chip->box()->setContentsMargins(3, 2, 14, 2);
    chip->box()->setSpacing(8);

    // The author can be opened when there is a handler and someone to open: a post with an author
    // id, or one marked mine, which counts even without an id.
    const bool opens = bool(in.onAuthor) && (!feedAuthorId(post).isEmpty() || stripHolds(post, "mine"));
    const FeedPostAction onAuthor = in.onAuthor;
    const std::function<void()> openAuthor = opens ? std::function<void()>([onAuthor, post] { onAuthor(post); }) : nullptr;
    const QString author = feedText(post, QStringLiteral("author"));
    // `badges` governs both the owner mark and the photo; without it the face is given neither.
    auto *face = new FeedFace(author, in.badges && feedOwner(post), 38, in.badges ? feedPhoto(post) : QString(),
                              feedAvatarWord(post), std::nullopt);
    // Each ring starts 0.9 radians further than the one before, so neighbouring sweeps stand at
    // different angles: index 2 starts at 1.8 radians, about 103 degrees.
    auto *ring = new FeedLiveRing(clock, index * 0.9, face);
    // The ring sits in a tap area of its own that carries the author action, while the chip around
    // it carries the thread action. The name further down gets the same author action.
    if (opens) {
        auto *button = new FeedTapArea(Qt::Horizontal, openAuthor, std::nullopt);
        button->setObjectName(QStringLiteral("feed-live-author-") + id);
        button->setAccessibleName(QStringLiteral("Open profile"));
        button->box()->addWidget(ring);
        button->setFixedSize(FeedLiveRing::kSize, FeedLiveRing::kSize);
        chip->box()->addWidget(button, 0, Qt::AlignVCenter);
    } else {
        chip->box()->addWidget(ring, 0, Qt::AlignVCenter);
    }

    auto *words = new QVBoxLayout;
    words->setSpacing(1);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *side = new DezText(entry.trade.buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), TextStyle{11, 800});
    setFeedTone(side, entry.trade.buy ? FeedTone::win : FeedTone::loss);
    top->addWidget(side);
    auto *market = new DezText(feedMarketOf(entry.trade.symbol), TextStyle{12.5, 700});
    market->setFit(DezText::Fit::elide);
    market->setMinimumWidth(0);
    top->addWidget(market, 1);
    // The move is optional; without one the figure is left out and the market has the rest of the
    // line. A move of exactly 0 takes the win tone.
    if (const auto move = entry.trade.shownMove()) {
        auto *figure = new DezText(feedMove(*move), TextStyle{12, 700});
        figure->setObjectName(QStringLiteral("feed-live-move"));
        setFeedTone(figure, *move >= 0 ? FeedTone::win : FeedTone::loss);
        top->addWidget(figure);
    }
    words->addLayout(top);
    DezText *name = stripMuted(author);
    if (opens) {
        auto *button = new FeedTapArea(Qt::Horizontal, openAuthor, 4);
        button->box()->addWidget(name);
        words->addWidget(button);
    } else {
        words->addWidget(name);
    }
    chip->box()->addLayout(words, 1);
    return chip;
}

} // namespace

// Draws a faint full circle and over it an arc that fades at both ends. `phase` is a fixed offset
// in radians, and `clockValue` turns the arc by 1.5 radians per unit. The painter's state is saved
// and restored, so the caller's pen and transform survive.
void paintFeedLiveRing(QPainter &painter, const QRectF &area, QColor colour, double phase, double clockValue)
{
    // The 2.5 pixel pen reaches 1.25 beyond the radius, so taking off 1.5 keeps the stroke inside
    // the area: a side of 48 gives a radius of 22.5 and an outer edge at 23.75 of 24.
    const double radius = std::min(area.width(), area.height()) / 2 - 1.5;
    const QPointF centre = area.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(colour, 0.22), 2.5));
    painter.drawEllipse(centre, radius, radius);
    painter.translate(centre);
    // The painter wants degrees: a phase of 0.9 at clock value 2 makes 3.9 radians, about 223
    // degrees clockwise.
    painter.rotate((phase + clockValue * 1.5) * 180.0 / M_PI);
    // A sweep that starts at the turned zero angle and runs with the clock's direction.
    QConicalGradient sweep(QPointF(0, 0), 0);
    // Keeps the red, green and blue of the colour with zero alpha, so the arc fades in opacity
    // alone. It is strongest at 0.34 of the turn, about 122 degrees, and clear from 0.68 to the
    // end, which hides the seam where the gradient starts over.
    QColor clear = colour;
    clear.setAlpha(0);
    sweep.setColorAt(0, clear);
    sweep.setColorAt(0.34, colour);
    sweep.setColorAt(0.68, clear);
    sweep.setColorAt(1, clear);
    painter.scale(1, -1); // the conical gradient turns counter-clockwise; the sweep turns clockwise
    painter.setPen(QPen(QBrush(sweep), 2.5));
    painter.drawEllipse(QPointF(0, 0), radius, radius);
    painter.restore();
}

FeedLiveRing::FeedLiveRing(FeedClock *clock, double phase, QWidget *face, QWidget *parent)
    : QWidget(parent)
    , m_phase(phase)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    if (face) {
        face->setParent(this);
        // Lets clicks pass through the face to the ring, which does not handle them, so they reach
        // the tap area that holds it.
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize inner = face->sizeHint();
        face->setGeometry((kSize - inner.width()) / 2, (kSize - inner.height()) / 2, inner.width(), inner.height());
    }
    setClock(clock);
}

// Changes the clock that drives the repaints. The old connection is cut first, otherwise the ring
// would go on repainting for the former clock too. With a null clock the ring stands still at its
// phase.
void FeedLiveRing::setClock(FeedClock *clock)
{
    if (clock == m_clock)
        return;
    disconnect(m_tick);
    m_clock = clock;
    if (clock)
        m_tick = connect(clock, &FeedClock::changed, this, qOverload<>(&QWidget::update));
    update();
}

void FeedLiveRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintFeedLiveRing(p, QRectF(rect()), stripLiveTone(this), m_phase, m_clock ? m_clock->value() : 0);
}

// The clock is made in the initialiser list because stripChip hands it to each ring below. The
// strip is its parent.
FeedLiveStrip::FeedLiveStrip(Inputs in, QWidget *parent)
    : QWidget(parent)
    , m_clock(new FeedClock(false, {}, this))
{
    setFixedHeight(kHeight);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // At most kMostChips entries become chips; the rest of in.live is left out of the strip.
    const qsizetype shown = std::min<qsizetype>(in.live.size(), kMostChips);
    for (qsizetype i = 0; i < shown; ++i) {
        QWidget *chip = stripChip(in.live.at(i), int(i), m_clock, in);
        m_chips.append(chip);
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    // Takes the spare width, so a few chips stay together at the left.
    row->addStretch(1);
    QScrollArea *scroll = transparentScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(scroll);
}

FeedLiveStrip::~FeedLiveStrip()
{
    // The clock still exists at this point: as a child object it is deleted after this body, by
    // the base class destructor.
    m_clock->dispose();
}

void FeedLiveStrip::runClock()
{
    // The clock needs both a visible strip and leave from feedMoves. Showing and a change of
    // parent ask again, while hiding stops it without asking.
    m_clock->run(isVisible() && feedMoves(this));
}

void FeedLiveStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    runClock();
}

void FeedLiveStrip::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_clock->run(false);
}

void FeedLiveStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        runClock();
}

bool FeedPulseCard::worthShowing(const FeedPulse &pulse, const QList<FeedLiveTrade> &live)
{
    // The constructor uses the same two conditions to build the live and the results part, so the
    // card has content exactly when this is true. Keep them in step.
    return !live.isEmpty() || pulse.verified() > 0;
}

FeedPulseCard::FeedPulseCard(Inputs in, QWidget *parent)
    : GlassCard(nullptr, parent)
{
    setObjectName(QStringLiteral("feed-pulse"));
    auto *body = new QWidget;
    m_grid = new QGridLayout(body);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(18);
    m_grid->setVerticalSpacing(12);

    if (!in.live.isEmpty()) {
        m_live = new QWidget;
        m_live->setObjectName(QStringLiteral("feed-pulse-live"));
        auto *column = new QVBoxLayout(m_live);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        // The head counts all live entries while the strip caps its chips, so this number can be
        // larger than the chips shown.
        column->addLayout(stripHead(new StripLiveDot, QStringLiteral("Live now"),
                                    feedCounted(in.live.size(), QStringLiteral("position"), QStringLiteral("positions"))
                                        + QStringLiteral(" followed by Dez")));
        m_strip = new FeedLiveStrip({in.live, in.onThread, in.onAuthor, in.badges, in.keyed});
        column->addWidget(m_strip);
    }
    const FeedPulse &pulse = in.pulse;
    if (pulse.verified() > 0) {
        m_results = new QWidget;
        m_results->setObjectName(QStringLiteral("feed-pulse-results"));
        auto *column = new QVBoxLayout(m_results);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *seal = new DezIcon(feedglyph::verified, 16, IconFont::material);
        seal->setColour(feedSealTone(dezThemeOf(this).dark));
        column->addLayout(stripHead(seal, QStringLiteral("Verified results"), QStringLiteral("on this page")));
        QList<QWidget *> pills;
        // Counts of zero get no pill: 3 wins, 0 losses, 1 break-even and nothing shared give two
        // pills.
        if (pulse.wins > 0)
            pills.append(new FeedPill(feedglyph::win, feedCounted(pulse.wins, QStringLiteral("win"), QStringLiteral("wins")), argb(tone::gainGreen)));
        if (pulse.losses > 0)
            pills.append(new FeedPill(feedglyph::loss, feedCounted(pulse.losses, QStringLiteral("loss"), QStringLiteral("losses")), argb(tone::lossRed)));
        if (pulse.evens > 0)
            pills.append(new FeedPill(kStripEvenGlyph, QString::number(pulse.evens) + QStringLiteral(" break-even")));
        if (pulse.shared > 0)
            pills.append(new FeedPill(kStripPnlGlyph, QString::number(pulse.shared) + QStringLiteral(" P&L shared"), argb(tone::violet)));
        QWidget *tally = kitWrapRow(pills, 6, 6);
        tally->setObjectName(QStringLiteral("feed-tally"));
        column->addWidget(tally);
        // A split needs two sides: 3 wins and 1 loss give the bar the weights 3 and 1, while 3
        // wins and no loss give no bar.
        if (pulse.wins > 0 && pulse.losses > 0) {
            auto *bar = new FeedSplitBar({{FeedTone::win, double(pulse.wins)}, {FeedTone::loss, double(pulse.losses)}}, 5);
            bar->setObjectName(QStringLiteral("feed-tally-bar"));
            bar->setGap(2);
            column->addWidget(bar);
        }
        column->addStretch(1);
    }
    // The divider exists only when both parts do, so code that uses m_divider must check for both
    // first, as arrange does.
    if (m_live && m_results)
        m_divider = feedDivider();
    setChild(body);
    // Starts stacked; a resizeEvent switches to side by side once the card is wide enough.
    arrange(false);
}

void FeedPulseCard::arrange(bool side)
{
    // m_arranged lets the first call through even when `side` equals the starting value of m_side.
    // After that only a change of form does any work, so ordinary resizes end here.
    if (m_arranged && side == m_side)
        return;
    m_arranged = true;
    m_side = side;
    for (QWidget *w : {m_live, m_divider, m_results}) {
        // removeWidget only takes the widget out of the grid; it is neither deleted nor hidden and
        // can be added again below.
        if (w)
            m_grid->removeWidget(w);
    }
    // A wide card with just one part falls through to the stacked form, where that part gets the
    // full width.
    if (m_live && m_results && side) {
        m_divider->hide();
        m_results->setFixedWidth(kResultsWidth);
        m_grid->addWidget(m_live, 0, 0);
        m_grid->addWidget(m_results, 0, 1);
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, 0);
        return;
    }
    int row = 0;
    for (QWidget *w : {m_live, m_divider, m_results}) {
        if (!w)
            continue;
        // Undoes the setFixedWidth of the side by side form, which had set both the minimum and
        // the maximum.
        if (w == m_results) {
            m_results->setMinimumWidth(0);
            m_results->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        w->setVisible(true);
        // The row advances only for parts that exist: results alone land in row 0, and all three
        // take rows 0, 1 and 2.
        m_grid->addWidget(w, row++, 0);
    }
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 0);
}

void FeedPulseCard::resizeEvent(QResizeEvent *event)
{
    GlassCard::resizeEvent(event);
    arrange(width() >= kSideBySideWidth);
}

namespace {

class StartTile : public FeedTapArea {
public:
    StartTile(const FeedStart &start, std::function<void()> action)
        : FeedTapArea(Qt::Vertical, std::move(action), 14)
        , m_tone(argb(start.tone))
    {
        setObjectName(QStringLiteral("feed-start-") + start.id);
        setAccessibleName(start.title);
        box()->setContentsMargins(12, 12, 12, 10);
        box()->setSpacing(6);
        box()->addWidget(new FeedGlyphBox(start.icon, m_tone, 30, 9, 17, true));
        auto *title = new DezText(start.title, TextStyle{13, 700});
        title->setMaxLines(2);
        box()->addWidget(title);
        auto *hint = new DezText(start.hint, TextStyle{11.5, 400});
        hint->setMaxLines(2);
        setFeedTone(hint, FeedTone::muted);
        box()->addWidget(hint);
        box()->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = dezThemeOf(this).dark;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(m_tone, dark ? 0.38 : 0.26), 1));
        p.setBrush(withOpacity(m_tone, dark ? 0.13 : 0.06));
        p.drawRoundedRect(box, 14, 14);
        // As in StripChip, this painter has to end before the base class paints on the same
        // widget.
        p.end();
        FeedTapArea::paintEvent(event);
    }

private:
    QColor m_tone;
};

} // namespace

FeedStartTiles::FeedStartTiles(QList<FeedStart> starts, StartAction onStart, QWidget *parent)
    : QWidget(parent)
    , m_content(new QWidget)
{
    setObjectName(QStringLiteral("feed-start-tiles"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const FeedStart &start : starts) {
        // Copies the start into the lambda, because `starts` is gone once the constructor returns.
        // Without onStart the tile gets a null action.
        auto *tile = new StartTile(start, onStart ? std::function<void()>([onStart, start] { onStart(start); }) : nullptr);
        tile->setParent(m_content);
        m_tiles.append(tile);
    }
    m_scroll = transparentScrollArea(m_content);
    // place() sizes the content itself, and a resizable scroll area would overrule it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_scroll);
    place();
}

void FeedStartTiles::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Shares the width evenly among the tiles, or gives them the fixed width kScrolled and lets them
// scroll when even the least width does not fit. Four tiles need 4 * kLeast + 3 * kGap, and one
// pixel less switches to scrolling. The tiles have no layout, so this is where they get their
// geometry.
void FeedStartTiles::place()
{
    const int n = int(m_tiles.size());
    const int room = std::max(0, width());
    m_scrolls = n > 0 && room < n * kLeast + (n - 1) * kGap;
    // Testing n == 0 before the division avoids dividing by zero. kWidest caps the share, so a few
    // tiles on a wide page leave room at the right instead of stretching.
    m_tileWidth = m_scrolls || n == 0 ? kScrolled : std::min(kWidest, (room - (n - 1) * kGap) / n);
    m_scroll->setHorizontalScrollBarPolicy(m_scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int tileHeight = kHeight - (m_scrolls ? 8 : 0); // room for the sideways scroll bar
    int x = 0;
    for (QWidget *tile : std::as_const(m_tiles)) {
        tile->setGeometry(x, 0, m_tileWidth, tileHeight);
        tile->show();
        x += m_tileWidth + kGap;
    }
    // x ends one gap past the last tile, hence x - kGap. Without tiles x is still 0 and the
    // content takes `room`, which is never negative.
    m_content->resize(std::max(room, x - kGap), tileHeight);
}

} // namespace dez

#include "moc_feed_home_strip.cpp"
