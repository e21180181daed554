/*
 * Paints the founder's marks: a gradient seal with a tick, a pill with a word, and a round picture
 * with initials. The two free painting functions do the gradient work and leave the painter's
 * state as they found it, so widgets can call them in the middle of their own painting. The seal
 * widget wraps one of them, the avatar and the pill's small square use the other, and the badge
 * sets a seal and a pill side by side. Sizes may be fractional, and widgets round them up to whole
 * pixels.
 */
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"

#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace dez {

namespace {

// Both gradient functions read this pair, so a change here recolours the seal, the avatar and the
// pill's square together.
constexpr quint32 kFounderFrom = 0xFF2F6FED;
constexpr quint32 kFounderTo = 0xFF7B3FE4;
const QString kFounderTip = QStringLiteral("Verified \u00B7 Founder of Kelvaro Dez");

// The "Founder" pill: the gradient square with its K and the word in the seal tone.
class FounderPill : public QWidget {
public:
    explicit FounderPill(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("feed-founder-badge"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(3, 2, 7, 2);
        row->setSpacing(4);
        auto *initial = new QWidget(this);
        initial->setFixedSize(14, 14);
        // The square is a plain QWidget, so its painting is done from this widget's eventFilter
        // instead of a subclass.
        initial->installEventFilter(this);
        m_initial = initial;
        row->addWidget(initial);
        m_word = new DezText(QStringLiteral("Founder"), TextStyle{11, 700}, this);
        m_word->setFit(DezText::Fit::elide);
        row->addWidget(m_word);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_initial && event->type() == QEvent::Paint) {
            QPainter p(m_initial);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath square;
            square.addRoundedRect(QRectF(m_initial->rect()), 4, 4);
            // fillFeedFounderGradient draws a sharp rectangle here, and the clip set beforehand is
            // what rounds its corners.
            p.setClipPath(square);
            fillFeedFounderGradient(p, m_initial->rect(), false);
            QFont font = TextStyle{9.5, 900}.font();
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(m_initial->rect()), Qt::AlignCenter, QStringLiteral("K"));
            // Returning true ends the paint event here, so the square's own empty paintEvent does
            // not run.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        // The tone is looked up at each paint, so a change between dark and light is picked up by
        // the next repaint without any signal.
        const QColor seal = feedSealTone(dezThemeOf(this).dark);
        keepColour(m_word, seal);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = seal;
        fill.setAlphaF(0.12f);
        QColor border = seal;
        border.setAlphaF(0.45f);
        // A pen one pixel wide straddles the line it follows. Moving the box in by half a pixel
        // keeps the whole border inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    QWidget *m_initial;
    DezText *m_word;
};

} // namespace

void fillFeedFounderGradient(QPainter &painter, const QRectF &area, bool round)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, argb(kFounderFrom));
    gradient.setColorAt(1, argb(kFounderTo));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    if (round)
        painter.drawEllipse(area);
    else
        painter.drawRect(area);
    painter.restore();
}

// With s = 24 the radius r is 12: a disc of radius 9.6 carries twelve circles of radius 2.88, one
// every 30 degrees, centred 9.12 from the middle. Their outer edge lies at 0.76 r + 0.24 r = r, so
// the scallops just touch the square.
void paintFeedOwnerSeal(QPainter &painter, const QRectF &area)
{
    const double s = std::min(area.width(), area.height());
    // An empty area leaves before save(), so the painter is not touched.
    if (s <= 0)
        return;
    const double r = s / 2;
    const QPointF c = area.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(c - QPointF(r, r), c + QPointF(r, r));
    gradient.setColorAt(0, argb(kFounderFrom));
    gradient.setColorAt(1, argb(kFounderTo));
    QPainterPath rosette;
    rosette.addEllipse(c, 0.8 * r, 0.8 * r);
    for (int k = 0; k < 12; ++k) {
        const double angle = k * 30 * std::numbers::pi / 180;
        const QPointF at = c + QPointF(std::cos(angle), std::sin(angle)) * 0.76 * r;
        rosette.addEllipse(at, 0.24 * r, 0.24 * r);
    }
    // The circles overlap the disc and each other. The default odd-even rule would leave holes
    // where they do, so the winding rule is set before simplified() merges them into one outline.
    rosette.setFillRule(Qt::WindingFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(rosette.simplified());
    QPen tick(Qt::white, 0.11 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    // The tick's points and its pen width scale with s. At s = 24 the pen is 2.64 wide and the
    // corner of the tick lies 1.2 left of the centre and 3.6 below it.
    const QPointF points[3] = {c + QPointF(-0.19 * s, 0.01 * s), c + QPointF(-0.05 * s, 0.15 * s), c + QPointF(0.20 * s, -0.13 * s)};
    painter.drawPolyline(points, 3);
    painter.restore();
}

FeedOwnerSeal::FeedOwnerSeal(std::optional<double> size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setObjectName(QStringLiteral("feed-owner-seal"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Verified"));
    if (m_size) {
        // A fractional size is rounded up, so 16.5 gives a square of 17. Without a size the widget
        // expands and the painting centres the seal at the shorter side.
        const int side = int(std::ceil(*m_size));
        setFixedSize(side, side);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
}

QSize FeedOwnerSeal::sizeHint() const
{
    const int side = m_size ? int(std::ceil(*m_size)) : 24;
    return {side, side};
}

void FeedOwnerSeal::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFeedOwnerSeal(painter, rect());
}

FeedOwnerBadge::FeedOwnerBadge(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feed-owner-badge"));
    // The tip is set on the badge alone. Qt passes a tooltip request up from a child that has no
    // tip, so it appears over the seal and the pill too.
    setToolTip(kFounderTip);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new FeedOwnerSeal(kSealSize, this));
    row->addWidget(new FounderPill(this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

FeedOwnerAvatar::FeedOwnerAvatar(double size, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_initials(feedOwnerInitials(name))
{
    setObjectName(QStringLiteral("feed-owner-avatar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // m_size is already set by the initialiser list, which sizeHint() relies on.
    setFixedSize(sizeHint());
}

QSize FeedOwnerAvatar::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void FeedOwnerAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc keeps the exact size while the widget is rounded up: at 40.5 the widget is 41 wide
    // and the disc ends half a pixel before its edge.
    const QRectF disc(0, 0, m_size, m_size);
    fillFeedFounderGradient(p, disc, true);
    // A name that yields no initials, such as one made of spaces, gets the person icon at half the
    // disc's size.
    if (m_initials.isEmpty()) {
        paintGlyph(p, disc, feedglyph::person, 0.5 * m_size, Qt::white, IconFont::material);
        return;
    }
    p.setFont(TextStyle{0.36 * m_size, 700}.font());
    p.setPen(Qt::white);
    p.drawText(disc, Qt::AlignCenter | Qt::TextSingleLine, m_initials);
}

} // namespace dez

#include "moc_feed_owner_marks.cpp"
