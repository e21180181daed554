/*
 * Builds and paints the card of one verified trade, its compact single-line form, and the frame,
 * clip, seal and track pieces the card is made of. FeedVerifiedTrade takes its tone and cells from
 * the trade once, then stacks a head band, the side and symbol, a grid of cells, an optional price
 * track and the seal lines. The painted parts turn a FeedTone into a colour while painting, so
 * they follow the theme of the widget they are in. The grid's columns depend on the width of the
 * whole window, so the card watches its window for resizes from the moment it is shown.
 */
#include "kelvaro_workspace/ui/feed/feed_verified_trade.h"

#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"

#include <QEvent>
#include <QGridLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace dez {

namespace {

// The icon and the two gradient ends of a closed trade's band, each colour written with its alpha
// in the top byte.
struct TradeResultLook {
    char32_t icon;
    quint32 from;
    quint32 to;
};

// A result other than the three known words, an empty one included, gets the closed icon with the
// same greys as "even". The band asks for a look while the trade is live too, but then paints a
// tint and does not use it.
TradeResultLook tradeResultLook(const QString &result)
{
    if (result == u"win")
        return {feedglyph::win, 0xFF0A8F7C, 0xFF0B6F8F};
    if (result == u"loss")
        return {feedglyph::loss, 0xFFC3465B, 0xFF8F3554};
    if (result == u"even")
        return {feedglyph::even, 0xFF5B6678, 0xFF454F61};
    return {feedglyph::closed, 0xFF5B6678, 0xFF454F61};
}

// The head band: a tint of the card tone while live, a gradient once closed.
class FeedTradeBand : public QWidget {
public:
    FeedTradeBand(const FeedTrade &trade, FeedTone tone, QWidget *parent)
        : QWidget(parent)
        , m_open(trade.isOpen)
        , m_tone(tone)
        , m_look(tradeResultLook(trade.result))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(7);
        // Matters for a live trade alone: a stale reading mutes both the pulse and the word, so an
        // old price does not look current.
        const FeedTone signal = trade.stale ? FeedTone::muted : FeedTone::loss;
        if (m_open) {
            row->addWidget(new FeedLivePulse(signal, this));
        } else {
            auto *icon = new DezIcon(m_look.icon, 16, IconFont::material, this);
            icon->setColour(Qt::white);
            row->addWidget(icon);
        }
        auto *word = new DezText(feedTradeBandWord(trade), TextStyle{12, 800, 1.0}, this);
        word->setObjectName(QStringLiteral("feed-trade-result"));
        word->setFit(DezText::Fit::elide);
        if (m_open)
            setFeedTone(word, signal);
        else
            word->setColour(Qt::white);
        row->addWidget(word);

        auto *standing = new QVBoxLayout;
        standing->setSpacing(0);
        // There may be no move to show, and a dash then holds its place so the band keeps its
        // layout.
        const auto move = trade.shownMove();
        auto *moveText = new DezText(move ? feedMove(*move) : QStringLiteral("\u2014"), TextStyle{20, 800}, this);
        moveText->setObjectName(QStringLiteral("feed-trade-move"));
        moveText->setFit(DezText::Fit::shrink);
        moveText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Without a zero minimum the label would insist on its natural width, and the shrinking
        // fit would have no chance to work in a narrow card.
        moveText->setMinimumWidth(0);
        standing->addWidget(moveText);
        // The multiple is optional; m_multiple stays null without it, which paintEvent() checks.
        if (trade.r) {
            auto *multiple = new DezText(feedMultiple(*trade.r), TextStyle{11, 600}, this);
            multiple->setFit(DezText::Fit::shrink);
            multiple->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            multiple->setMinimumWidth(0);
            m_multiple = multiple;
            standing->addWidget(multiple);
        }
        m_move = moveText;
        row->addLayout(standing, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Has to come before the fills, which cover the whole rectangle and would otherwise paint
        // over the card's rounded top corners.
        clipFeedCardBand(p, rect());
        const QColor tone = feedColour(this, m_tone);
        QColor standing = Qt::white;
        if (m_open) {
            p.fillRect(rect(), withOpacity(tone, 0.12));
            standing = tone;
        } else {
            QLinearGradient gradient(rect().topLeft(), rect().topRight());
            gradient.setColorAt(0, argb(m_look.from));
            gradient.setColorAt(1, argb(m_look.to));
            p.fillRect(rect(), gradient);
        }
        // The texts are coloured here because the tone becomes a colour at paint time: the card
        // tone on the live tint, white on the closed gradient, and the multiple at 85 percent of
        // either.
        keepColour(m_move, standing);
        if (m_multiple)
            keepColour(m_multiple, withOpacity(standing, 0.85));
    }

private:
    bool m_open;
    FeedTone m_tone;
    TradeResultLook m_look;
    DezText *m_move = nullptr;
    DezText *m_multiple = nullptr;
};

class TradeTrackStrip : public QWidget {
public:
    TradeTrackStrip(FeedTradeTrack track, FeedTone tone, QWidget *parent)
        : QWidget(parent)
        , m_track(track)
        , m_tone(tone)
    {
        // The dot's outer ring is 14 pixels across, so 18 leaves 2 pixels above and below it.
        setFixedHeight(18);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The values are matched to the fields of FeedTrackColours by position, so a change of
        // order there has to be made here as well.
        const FeedTrackColours colours{feedColour(this, m_tone), feedColour(this, FeedTone::win), feedColour(this, FeedTone::loss),
                                       feedColour(this, FeedTone::line), dezThemeOf(this).surface()};
        paintFeedTradeTrack(p, rect(), m_track, colours);
    }

private:
    FeedTradeTrack m_track;
    FeedTone m_tone;
};

// The strip with its two labels. Stop stands at the left and Target at the right because
// paintFeedTradeTrack() puts fraction 0 at the left end and 1 at the right, for a buy and a sell
// alike.
QWidget *tradeTrackView(FeedTradeTrack track, FeedTone tone, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("feed-trade-track"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(new TradeTrackStrip(track, tone, view));
    auto *labels = new QHBoxLayout;
    auto *stop = new DezText(QStringLiteral("Stop"), TextStyle{10.5, 600}, view);
    setFeedTone(stop, FeedTone::loss);
    auto *target = new DezText(QStringLiteral("Target"), TextStyle{10.5, 600}, view);
    setFeedTone(target, FeedTone::win);
    target->setAlignment(Qt::AlignRight | Qt::AlignTop);
    labels->addWidget(stop);
    labels->addStretch();
    labels->addWidget(target);
    box->addLayout(labels);
    return view;
}

QWidget *tradeCellView(const FeedTradeCell &cell, QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(1);
    auto *label = new DezText(cell.label, TextStyle{11, 500}, view);
    setFeedTone(label, FeedTone::muted);
    auto *value = new DezText(cell.value, TextStyle{13.5, 700}, view);
    // cellValues() finds the values by this name, so the two have to change together.
    value->setObjectName(QStringLiteral("feed-trade-cell"));
    value->setFit(DezText::Fit::elide);
    value->setMinimumWidth(0);
    setFeedTone(value, cell.tone);
    box->addWidget(label);
    box->addWidget(value);
    // Takes up spare height, which keeps label and value at the top when a neighbour in the same
    // row is taller.
    box->addStretch();
    return view;
}

// One seal line: its icon and its text in one colour.
class FeedSealLineView : public QWidget {
public:
    FeedSealLineView(const FeedSealLine &line, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto *icon = new DezIcon(line.icon, 14, IconFont::material, this);
        setFeedTone(icon, line.tone);
        auto *text = new DezText(line.text, TextStyle{11.5, line.strong ? 600 : 500}, this);
        text->setFit(DezText::Fit::elide);
        // Lets the planner in feedSealSection() make a line narrower than its text, which is then
        // elided.
        text->setMinimumWidth(0);
        setFeedTone(text, line.tone);
        row->addWidget(icon);
        row->addWidget(text, 1);
    }
};

} // namespace

void paintFeedCardFrame(QPainter &painter, const QRectF &area, QColor tone)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(tone, 0.35), 1));
    painter.setBrush(withOpacity(tone, 0.05));
    // The half-pixel inset puts the centre of the 1-pixel pen in the middle of a pixel, so the
    // straight edges come out sharp and inside the area.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kFeedCardRadius, kFeedCardRadius);
    painter.restore();
}

// Sets a clip with rounded top corners and a square bottom. The clip stays on the painter after
// the call, so a caller that goes on to draw elsewhere has to save and restore around it.
void clipFeedCardBand(QPainter &painter, const QRectF &band)
{
    QPainterPath shape;
    // The shape reaches a full radius below the band, so its lower corners fall outside and the
    // intersection cuts them off. The 1-pixel inset leaves the frame's line visible, and the
    // radius is smaller by the same 1 to stay parallel to it.
    shape.addRoundedRect(band.adjusted(1, 1, -1, kFeedCardRadius), kFeedCardRadius - 1, kFeedCardRadius - 1);
    QPainterPath box;
    box.addRect(band);
    painter.setClipPath(shape.intersected(box));
}

QWidget *feedSealSection(const QList<FeedSealLine> &lines, QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("feed-seal"));
    auto *box = new QVBoxLayout(section);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto *divider = new QWidget(section);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_TranslucentBackground);
    // Paints the line from outside a plain QWidget. It returns true for a paint event, so the
    // widget's own painting does not run, and it looks the colour up at each paint.
    struct Divider : QObject {
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            auto *widget = static_cast<QWidget *>(watched);
            QPainter p(widget);
            p.fillRect(widget->rect(), feedColour(widget, FeedTone::line));
            return true;
        }
    };
    // The filter is a child of the divider, so the two are deleted together.
    divider->installEventFilter(new Divider(divider));
    box->addWidget(divider);
    auto *wrap = new QWidget(section);
    auto *rows = new RowsLayout(wrap);
    QList<QWidget *> shown;
    for (const FeedSealLine &line : lines) {
        auto *widget = new FeedSealLineView(line, wrap);
        rows->addWidget(widget);
        shown.append(widget);
    }
    // The layout calls this long after the function has returned, so the list is captured by
    // value. The widgets in it belong to `wrap`, which also holds the layout.
    rows->setPlanner([shown](double width) {
        constexpr double gap = 12;
        QList<LayoutRow> plan;
        LayoutRow row;
        double x = 0;
        for (QWidget *widget : shown) {
            const double natural = widget->sizeHint().width();
            // With a width of 200, a line of 120 leaves x at 132. A next line of 60 ends at 192
            // and stays, while one of 90 would end at 222 and starts a new row. An empty row does
            // not wrap, so a line wider than the width still gets a place.
            if (!row.cells.isEmpty() && x + natural > width) {
                plan.append(row);
                row = LayoutRow{};
                row.gapBefore = 4;
                x = 0;
            }
            // Shortens just a first line that is too wide by itself; later ones in a row have
            // already passed the check above.
            const double w = std::min(natural, width - x);
            row.cells.append({widget, x, w});
            x += w + gap;
        }
        // The loop stores a row when the next one begins, so the last is added here. With no lines
        // the plan stays empty.
        if (!row.cells.isEmpty())
            plan.append(row);
        return plan;
    });
    box->addWidget(wrap);
    return section;
}

// Draws back to front: the faint halves, the strong stretch from entry to now, the entry tick,
// then the dot over them all. The fractions are not clamped here, so they have to lie between 0
// and 1 to stay inside the area.
void paintFeedTradeTrack(QPainter &painter, const QRectF &area, const FeedTradeTrack &track, const FeedTrackColours &colours)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves 7 pixels at each end, the radius of the dot's ring, so the dot fits even at 0 or 1.
    // An area 114 wide gives w = 100: fraction 0 lies at 7, 0.5 at 57 and 1 at 107 from the left.
    const double w = area.width() - 14;
    const double y = area.top() + area.height() / 2;
    const auto xOf = [&](double f) { return area.left() + 7 + w * f; };
    const QPointF left(xOf(0), y);
    const QPointF right(xOf(1), y);
    const QPointF entry(xOf(track.entry), y);
    const QPointF now(xOf(track.now), y);
    const auto stroke = [&](QPointF a, QPointF b, QColor colour) {
        painter.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(a, b);
    };
    stroke(left, entry, withOpacity(colours.loss, 0.22));
    stroke(entry, right, withOpacity(colours.win, 0.22));
    // Now at or past the entry counts as win, so a trade exactly at its entry takes the win
    // colour.
    stroke(entry, now, track.now >= track.entry ? colours.win : colours.loss);
    painter.setPen(QPen(colours.line, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(entry.x(), y - 7), QPointF(entry.x(), y + 7));
    painter.setPen(Qt::NoPen);
    // A disc of the surface colour under a smaller one of the card tone leaves a 2-pixel ring that
    // parts the dot from the track.
    painter.setBrush(colours.surface);
    painter.drawEllipse(now, 7, 7);
    painter.setBrush(colours.card);
    painter.drawEllipse(now, 5, 5);
    painter.restore();
}

// A dot whose halo fades in and out. The timer flips the halo's target and the animation moves
// m_haloOpacity towards it, repainting at each step. The animation exists from the start, the
// timer from the first show.
FeedLivePulse::FeedLivePulse(FeedTone tone, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("feed-live-pulse"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(14, 14);
    m_fade->setDuration(700);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_haloOpacity = value.toDouble();
        update();
    });
}

// False until the pulse has been shown once, as there is no timer before that.
bool FeedLivePulse::ticking() const
{
    return m_timer && m_timer->isActive();
}

void FeedLivePulse::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows keep the first timer; a second one would flip the halo twice in each period.
    if (m_timer)
        return;
    m_timer = new QTimer(this); // goes with the pulse
    m_timer->setInterval(kPeriodMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The timer runs on while the pulse is hidden, but the halo then neither flips nor fades.
        if (!isVisible())
            return;
        m_halo = !m_halo;
        m_fade->stop();
        // Starting from the opacity reached so far keeps the halo from jumping if the previous
        // fade was cut short.
        m_fade->setStartValue(m_haloOpacity);
        m_fade->setEndValue(m_halo ? 0.32 : 0.0);
        m_fade->start();
    });
    m_timer->start();
}

void FeedLivePulse::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = feedColour(this, m_tone);
    // The conversion to QRectF gives the true centre, 7 by 7 in a 14-pixel square; the integer
    // centre of a QRect would be 6 by 6 and cut the halo off at one side.
    const QPointF centre = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    if (m_haloOpacity > 0) {
        p.setBrush(withOpacity(colour, m_haloOpacity));
        p.drawEllipse(centre, 7, 7);
    }
    p.setBrush(colour);
    p.drawEllipse(centre, 4, 4);
}

// The tone and the cells are read from m_trade, as the parameter has been moved from by then. This
// relies on m_trade being declared before both in the class.
FeedVerifiedTrade::FeedVerifiedTrade(FeedTrade trade, QWidget *parent)
    : QWidget(parent)
    , m_trade(std::move(trade))
    , m_tone(feedTradeTone(m_trade))
    , m_cells(feedTradeCells(m_trade))
{
    setObjectName(feedTradeKey(m_trade));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum); // as tall as its content, in any list
    setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(new FeedTradeBand(m_trade, m_tone, this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 12);
    body->setSpacing(10);
    auto *market = new QHBoxLayout;
    market->setSpacing(8);
    market->addWidget(new FeedSideChip(m_trade.buy ? feedglyph::buy : feedglyph::sell,
                                       m_trade.buy ? QStringLiteral("BUY") : QStringLiteral("SELL"),
                                       m_trade.buy ? FeedTone::win : FeedTone::loss, true, this));
    auto *symbol = new DezText(m_trade.symbol, TextStyle{14, 700}, this);
    symbol->setObjectName(QStringLiteral("feed-trade-symbol"));
    symbol->setFit(DezText::Fit::elide);
    symbol->setMinimumWidth(0);
    market->addWidget(symbol, 1);
    body->addLayout(market);

    m_grid = new QWidget(this);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(10);
    m_gridLayout->setVerticalSpacing(8);
    body->addWidget(m_grid);
    // A first arrangement, so the grid has content before the card is shown. The card may not be
    // in its final window yet, so showEvent() arranges again.
    arrangeCells();

    // Not each trade has a track; without one the card goes straight from the cells to the seal.
    if (const auto track = feedTradeTrack(m_trade))
        body->addWidget(tradeTrackView(*track, m_tone, this));

    // The seal line comes first for each trade, and at most one note follows it.
    QList<FeedSealLine> lines{{feedglyph::verified, m_trade.seal(), FeedTone::accent, true}};
    switch (feedTradeNote(m_trade)) {
    case FeedTradeNote::calledLive:
        lines.append({feedglyph::calledLive, feedTradeNoteText(m_trade), FeedTone::muted});
        break;
    case FeedTradeNote::lastReading:
        lines.append({feedglyph::clock, feedTradeNoteText(m_trade), FeedTone::muted});
        break;
    case FeedTradeNote::following:
        lines.append({feedglyph::following, feedTradeNoteText(m_trade), FeedTone::muted});
        break;
    case FeedTradeNote::none:
        break;
    }
    body->addWidget(feedSealSection(lines, this));
    box->addLayout(body);
}

// Returns the value labels in the order the cells were added. The pointers hold until
// arrangeCells() next changes the number of columns, which deletes the cells and builds new ones.
QList<DezText *> FeedVerifiedTrade::cellValues() const
{
    QList<DezText *> values;
    for (int i = 0; i < m_gridLayout->count(); ++i) {
        if (QWidget *cell = m_gridLayout->itemAt(i)->widget()) {
            if (auto *value = cell->findChild<DezText *>(QStringLiteral("feed-trade-cell")))
                values.append(value);
        }
    }
    return values;
}

void FeedVerifiedTrade::arrangeCells()
{
    const int perRow = feedTradeCellsPerRow(m_cells.size(), window()->width());
    // Resize events come in quick succession; the cells are rebuilt only when the number per row
    // changes.
    if (perRow == m_perRow)
        return;
    m_perRow = perRow;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here.
    while (QLayoutItem *item = m_gridLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A grid layout keeps its column count after it is emptied. Going from 3 columns to 2 would
    // leave the third with its stretch, taking a share of the width for nothing.
    for (int c = 0; c < m_gridLayout->columnCount(); ++c)
        m_gridLayout->setColumnStretch(c, 0);
    // Fills row by row: with 2 per row, cell 3 goes to row 1, column 1. perRow has to be at least
    // 1 when there are cells.
    for (qsizetype i = 0; i < m_cells.size(); ++i)
        m_gridLayout->addWidget(tradeCellView(m_cells[i], m_grid), int(i / perRow), int(i % perRow), Qt::AlignTop);
    // A last row of one cell keeps half the width, as if an empty cell completed it.
    for (int c = 0; c < perRow; ++c)
        m_gridLayout->setColumnStretch(c, 1);
}

void FeedVerifiedTrade::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *top = window();
    // The card can be moved to another window between two shows, so the filter is taken off the
    // old window and put on the new one.
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top != this)
            top->installEventFilter(this);
    }
    arrangeCells();
}

bool FeedVerifiedTrade::eventFilter(QObject *watched, QEvent *event)
{
    // Follows the window and not the card's own size, because the number of cells per row is
    // worked out from the window's width.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        arrangeCells();
    return QWidget::eventFilter(watched, event);
}

void FeedVerifiedTrade::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Drawn by the card itself and so beneath its children; the band then paints over the top
    // part, inside the frame's line.
    paintFeedCardFrame(p, rect(), feedColour(this, m_tone));
}

// One row with a side chip, a title over an optional subtitle, and an optional trailing text. The
// subtitle can be tapped when the input brings an action for it.
FeedTradeLine::FeedTradeLine(Input input, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feed-trade-line"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const FeedTone side = input.buy ? FeedTone::win : FeedTone::loss;
    auto *chip = new DezText(input.buy ? QStringLiteral("BUY") : QStringLiteral("SELL"), TextStyle{11, 800}, this);
    chip->setObjectName(QStringLiteral("feed-trade-line-side"));
    chip->setFit(DezText::Fit::elide);
    chip->setAlignment(Qt::AlignCenter);
    // One width for BUY and SELL, so the titles of lines set one above another start at the same
    // place.
    chip->setFixedWidth(40);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFeedTone(chip, side);
    // Fills the chip's background ahead of the label's own painting. Its painter ends with the
    // inner block, before the event goes on to the label, since two painters must not be active on
    // one widget at once.
    struct ChipFill : QObject {
        FeedTone tone;
        ChipFill(QObject *parent, FeedTone t) : QObject(parent), tone(t) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                auto *widget = static_cast<QWidget *>(watched);
                QPainter p(widget);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(feedColour(widget, tone), 0.14));
                p.drawRoundedRect(QRectF(widget->rect()), 6, 6);
            }
            return false; // the text paints over the fill
        }
    };
    chip->installEventFilter(new ChipFill(chip, side));
    row->addWidget(chip);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(1);
    auto *title = new DezText(input.title, TextStyle{13, 700}, this);
    title->setFit(DezText::Fit::elide);
    title->setMinimumWidth(0);
    middle->addWidget(title);
    if (!input.subtitle.isEmpty()) {
        auto *subtitle = new DezText(input.subtitle, TextStyle{11.5, input.onSubtitle ? 600 : 400}, this);
        subtitle->setFit(DezText::Fit::elide);
        subtitle->setMinimumWidth(0);
        setFeedTone(subtitle, input.onSubtitle ? FeedTone::ink : FeedTone::muted);
        if (input.onSubtitle) {
            if (!input.subtitleKey.isEmpty())
                subtitle->setObjectName(input.subtitleKey);
            subtitle->setCursor(Qt::PointingHandCursor);
            // Turns the label into a button: the action runs when the left button is released
            // inside it, so dragging off before letting go cancels. The release of another button
            // is swallowed too, while the other events pass through.
            struct Tap : QObject {
                std::function<void()> action;
                Tap(QObject *parent, std::function<void()> a) : QObject(parent), action(std::move(a)) {}
                bool eventFilter(QObject *watched, QEvent *event) override
                {
                    if (event->type() == QEvent::MouseButtonRelease) {
                        auto *mouse = static_cast<QMouseEvent *>(event);
                        if (mouse->button() == Qt::LeftButton
                            && static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint()))
                            action();
                        return true;
                    }
                    return false;
                }
            };
            // Moves the action out of the input, so this has to stay after the checks above that
            // ask whether there is one.
            subtitle->installEventFilter(new Tap(subtitle, std::move(input.onSubtitle)));
        }
        middle->addWidget(subtitle);
    }
    row->addLayout(middle, 1);
    if (input.trailing) {
        auto *trailing = new DezText(*input.trailing, TextStyle{13, 700}, this);
        trailing->setObjectName(QStringLiteral("feed-trade-line-trailing"));
        trailing->setFit(DezText::Fit::elide);
        // Without a colour in the input the text keeps the label's default.
        if (input.trailingColour)
            trailing->setColour(*input.trailingColour, true);
        row->addWidget(trailing);
    }
}

} // namespace dez

#include "moc_feed_verified_trade.cpp"
