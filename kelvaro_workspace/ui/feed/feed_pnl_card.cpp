/*
 * Turns one profit-and-loss summary into a finished card: a coloured band on top, then a headline
 * with an optional win-rate ring, a split bar, four figures and the seal lines. The constructor
 * builds all of it once from the summary it takes over, and nothing here updates a label later, so
 * a changed summary needs a new card. The band, the ring and the card frame paint themselves from
 * values fixed at construction, while theme colours are asked for at each paint. The ring's
 * drawing is a free function, so it can also paint onto an image without a widget.
 */
#include "kelvaro_workspace/ui/feed/feed_pnl_card.h"

#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_split_bar.h"
#include "kelvaro_workspace/ui/feed/feed_verified_trade.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace dez {

namespace {

// The band's icon and its gradient ends: from at the left edge, to at the right.
struct PnlBandLook {
    char32_t icon;
    quint32 from;
    quint32 to;
};

// Matches the exact word. Anything but "profit" and "loss", an empty result included, gets the
// even look. FeedPnlCard::tone() makes the same three-way choice, so a new result word has to be
// handled in both.
PnlBandLook pnlBandLook(const QString &result)
{
    if (result == u"profit")
        return {feedglyph::buy, 0xFF0A8F7C, 0xFF0B6F8F};
    if (result == u"loss")
        return {feedglyph::sell, 0xFFC3465B, 0xFF8F3554};
    return {feedglyph::even, 0xFF5B6678, 0xFF454F61};
}

class PnlBand : public QWidget {
public:
    PnlBand(const FeedPnl &pnl, QWidget *parent)
        : QWidget(parent)
        , m_look(pnlBandLook(pnl.result))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(7);
        auto *icon = new DezIcon(m_look.icon, 16, IconFont::material, this);
        icon->setColour(Qt::white);
        row->addWidget(icon);
        auto *title = new DezText(pnl.title(), TextStyle{12, 800, 0.8}, this);
        title->setColour(Qt::white);
        row->addWidget(title);
        // The word form is spaced wide, an amount slightly tight.
        auto *standing = new DezText(pnl.standing(), TextStyle{pnl.net ? 20.0 : 17.0, 800, pnl.net ? -0.3 : 2.0}, this);
        standing->setObjectName(QStringLiteral("feed-pnl-result"));
        standing->setColour(Qt::white);
        // With no minimum width the layout may squeeze this label below its text, and the fit mode
        // then shrinks a long amount to suit.
        standing->setFit(DezText::Fit::shrink);
        standing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        standing->setMinimumWidth(0);
        // The stretch hands all spare width to the standing, and its right alignment puts it at
        // the far edge.
        row->addWidget(standing, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Must come before the fill, because a clip affects only what is painted after it.
        clipFeedCardBand(p, rect());
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, argb(m_look.from));
        gradient.setColorAt(1, argb(m_look.to));
        p.fillRect(rect(), gradient);
    }

private:
    PnlBandLook m_look;
};

// Takes the rate in percent and keeps it as a fraction for painting: 40 becomes 0.4. The fraction
// is clamped, so a rate of 120 draws a full circle, while the label is made from the rate as
// given.
class PnlRing : public QWidget {
public:
    PnlRing(double rate, QWidget *parent)
        : QWidget(parent)
        , m_fraction(std::clamp(rate / 100, 0.0, 1.0))
    {
        setObjectName(QStringLiteral("feed-pnl-ring"));
        setFixedSize(54, 54);
        auto *box = new QVBoxLayout(this);
        // The stroke covers the outer 6 pixels, so a margin of 10 keeps the label clear of it and
        // leaves it 34 of the 54 pixels.
        box->setContentsMargins(10, 10, 10, 10);
        auto *text = new DezText(feedPnlShare(rate), TextStyle{12.5, 700}, this);
        text->setObjectName(QStringLiteral("feed-pnl-rate"));
        text->setFit(DezText::Fit::shrink);
        text->setAlignment(Qt::AlignCenter);
        text->setMinimumWidth(0);
        box->addWidget(text);
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintFeedPnlRing(p, rect(), m_fraction, feedColour(this, FeedTone::line), feedColour(this, FeedTone::win));
    }

private:
    double m_fraction;
};

QWidget *pnlFigure(const QString &label, const QString &value, FeedTone tone, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *box = new QVBoxLayout(cell);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(1);
    auto *name = new DezText(label, TextStyle{11, 500}, cell);
    name->setFit(DezText::Fit::elide);
    name->setMinimumWidth(0);
    setFeedTone(name, FeedTone::muted);
    auto *figure = new DezText(value, TextStyle{13.5, 700}, cell);
    figure->setObjectName(QStringLiteral("feed-pnl-figure"));
    figure->setFit(DezText::Fit::elide);
    figure->setMinimumWidth(0);
    setFeedTone(figure, tone);
    box->addWidget(name);
    box->addWidget(figure);
    cell->setMinimumWidth(0);
    // Ignoring the width hint leaves the column widths to the stretch factors alone. Otherwise a
    // long label or value would pull its column wider than its share.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return cell;
}

} // namespace

// Expects a fraction from 0 to 1 and does not clamp it; PnlRing does that beforehand. The caller's
// pen, brush and hints are restored at the end.
void paintFeedPnlRing(QPainter &painter, const QRectF &area, double fraction, QColor line, QColor win)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 6-wide pen falls outside the path, so an inset of 3 keeps the whole stroke
    // within the area.
    const QRectF ring = area.adjusted(3, 3, -3, -3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(line, 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(ring);
    // At zero the plain circle stays uncovered. Otherwise the arc starts at 90 * 16, which is 12
    // o'clock, and the negative span turns it clockwise: 0.25 gives -1440, a quarter ending at 3
    // o'clock.
    if (fraction > 0) {
        painter.setPen(QPen(win, 6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles counter-clockwise from 3 o'clock in sixteenths of a degree.
        painter.drawArc(ring, 90 * 16, -int(std::lround(fraction * 360 * 16)));
    }
    painter.restore();
}

// The argument is moved into m_pnl first, so the body must read m_pnl and never pnl.
FeedPnlCard::FeedPnlCard(FeedPnl pnl, QWidget *parent)
    : QWidget(parent)
    , m_pnl(std::move(pnl))
{
    setObjectName(QStringLiteral("feed-pnl-") + m_pnl.period);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum); // as tall as its content, in any list
    setAttribute(Qt::WA_TranslucentBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(new PnlBand(m_pnl, this));

    // The inner layouts start without a parent and are adopted by addLayout, while the widgets
    // placed in them get the card as parent right away.
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 12);
    body->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(3);
    auto *headline = new DezText(m_pnl.headline(), TextStyle{15, 700}, this);
    headline->setObjectName(QStringLiteral("feed-pnl-headline"));
    headline->setMaxLines(2);
    left->addWidget(headline);
    if (const QString through = m_pnl.through(); !through.isEmpty()) {
        auto *text = new DezText(through, TextStyle{11.5, 500}, this);
        text->setObjectName(QStringLiteral("feed-pnl-through"));
        text->setFit(DezText::Fit::elide);
        setFeedTone(text, FeedTone::muted);
        left->addWidget(text);
    }
    // The order here is the order in the bar, and zero counts are left out. With 5 trades, 2 won
    // and 1 lost, the parts are 2, 2 and 1. If wins and losses add up to more than the trades, the
    // middle part is dropped.
    QList<FeedSplitBar::Part> parts;
    if (m_pnl.wins > 0)
        parts.append({FeedTone::win, double(m_pnl.wins)});
    if (const qint64 others = m_pnl.trades - m_pnl.wins - m_pnl.losses; others > 0)
        parts.append({FeedTone::line, double(others)});
    if (m_pnl.losses > 0)
        parts.append({FeedTone::loss, double(m_pnl.losses)});
    // A neutral part of weight 1 stands in when there are no trades, so the bar still has
    // something to draw.
    if (m_pnl.trades == 0)
        parts.append({FeedTone::line, 1});
    m_split = new FeedSplitBar(parts, 6, this);
    m_split->setObjectName(QStringLiteral("feed-pnl-split"));
    left->addSpacing(4);
    left->addWidget(m_split);
    left->addStretch();
    top->addLayout(left, 1);
    // A rate of 0 is still a rate and gets its ring. With no rate the whole column is left out,
    // m_ring stays null and the headline side takes the full width.
    if (const auto rate = m_pnl.shownWinRate()) {
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        m_ring = new PnlRing(*rate, this);
        column->addWidget(m_ring, 0, Qt::AlignHCenter);
        auto *caption = new DezText(QStringLiteral("Win rate"), TextStyle{10.5, 500}, this);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setFeedTone(caption, FeedTone::muted);
        column->addWidget(caption, 0, Qt::AlignHCenter);
        top->addLayout(column);
    }
    body->addLayout(top);

    auto *figures = new QHBoxLayout;
    figures->setSpacing(8);
    // Labels longer than 6 characters get stretch 5, the others 3. "Trades" has exactly 6 and
    // stays narrow; "Profit factor" is the wide one.
    const auto addFigure = [&](const QString &label, const QString &value, FeedTone tone) {
        figures->addWidget(pnlFigure(label, value, tone, this), label.size() > 6 ? 5 : 3);
    };
    addFigure(QStringLiteral("Trades"), QString::number(m_pnl.trades), FeedTone::ink);
    // A zero count stays in the ink colour, so green and red appear just where there is something
    // to count.
    addFigure(QStringLiteral("Won"), QString::number(m_pnl.wins), m_pnl.wins == 0 ? FeedTone::ink : FeedTone::win);
    addFigure(QStringLiteral("Lost"), QString::number(m_pnl.losses), m_pnl.losses == 0 ? FeedTone::ink : FeedTone::loss);
    addFigure(QStringLiteral("Profit factor"), m_pnl.profitFactor ? feedPnlFactor(*m_pnl.profitFactor) : QStringLiteral("\u2014"),
              m_pnl.profitFactor ? FeedTone::ink : FeedTone::muted);
    body->addLayout(figures);

    // The seal always leads; the clock line follows when there is a time to show.
    QList<FeedSealLine> lines{{feedglyph::verified, m_pnl.seal(), FeedTone::accent, true}};
    if (const QString asOf = m_pnl.asOf(); !asOf.isEmpty())
        lines.append({feedglyph::clock, asOf, FeedTone::muted});
    body->addWidget(feedSealSection(lines, this));
    box->addLayout(body);
}

// Goes by the result word and not by the sign of the net amount, so a summary without an amount
// still gets its colour.
FeedTone FeedPnlCard::tone() const
{
    return m_pnl.result == u"profit" ? FeedTone::win : m_pnl.result == u"loss" ? FeedTone::loss : FeedTone::muted;
}

// A parent paints before its children, so the frame lies beneath the band and the labels.
void FeedPnlCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintFeedCardFrame(p, rect(), feedColour(this, tone()));
}

} // namespace dez

#include "moc_feed_pnl_card.cpp"
