/*
 * Shows a line of words on a rounded pill, with an optional halo, moving gradient, glitch or light
 * band. paintTag does the drawing from a look, an effect key and an optional animation time. For
 * the effects that reach past the pill, the widget hands that work to a layer above it and paints
 * nothing itself once the layer has a parent. The clock binding is bound on show, and its ticks
 * then ask for new frames.
 */
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"

#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_decor_paint.h"
#include "kelvaro_workspace/ui/feed/feed_decor_spill.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace dez {

using namespace decor;

namespace {

QFont tagFont(bool large)
{
    QFont font;
    font.setPixelSize(large ? 13 : 10);
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return font;
}

QMarginsF tagPadding(bool large)
{
    return large ? QMarginsF(13, 4, 13, 4) : QMarginsF(8, 1, 8, 1);
}

QPainterPath pill(const QRectF &rect)
{
    QPainterPath path;
    // Half the shorter side makes the ends full half circles: a pill 200 by 40 gets a radius of
    // 20.
    const double r = std::min(rect.height(), rect.width()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void drawText(QPainter &p, const QRectF &area, const QString &text, bool large, QColor colour, double dx)
{
    p.setFont(tagFont(large));
    p.setPen(colour);
    const QRectF inner = area.marginsRemoved(tagPadding(large)).translated(dx, 0);
    // The extra half pixel keeps a small rounding difference from eliding words that just fit.
    const QString shown = QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, inner.width() + 0.5);
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace

// m_look is initialised before the members that read it, so the text, the effect and the motion
// come from the stored look and not from the moved-from parameter. Keep that order in the class.
FeedDecorTag::FeedDecorTag(FeedLook look, bool large, QWidget *parent)
    : QWidget(parent)
    , m_look(std::move(look))
    , m_large(large)
    , m_text(m_look.text.trimmed())
    , m_effect(m_look.effectAs(FeedDecorKind::tag))
    , m_binding(new FeedDecorClockBinding(this, m_look.movesAs(FeedDecorKind::tag)))
{
    connect(m_binding, &FeedDecorClockBinding::tick, this, qOverload<>(&QWidget::update));
    setToolTip(QString());
    if (!m_text.isEmpty()
        && (m_effect == QStringLiteral("glow") || m_effect == QStringLiteral("flame") || m_effect == QStringLiteral("glitch"))) {
        m_spill = new FeedDecorSpill(this, QMargins(kSpill, kSpill, kSpill, kSpill), FeedDecorSpill::Layer::over,
                                     [this](QPainter &painter, const QRectF &box) {
                                         paintTag(painter, box, m_effect, m_look, m_large, seenAt(clock()));
                                     });
        // The layer is a widget of its own and does the drawing for these effects, so it needs its
        // own update at each tick.
        connect(m_binding, &FeedDecorClockBinding::tick, m_spill, qOverload<>(&QWidget::update));
    }
}

FeedDecorTag::~FeedDecorTag()
{
    // The layer lives in some ancestor or has no parent, so it is not among the children that Qt
    // deletes with the tag, and its paint function uses this tag. If the ancestor has deleted it
    // first, the pointer is null and nothing happens.
    delete m_spill;
}

FeedClock *FeedDecorTag::clock() const
{
    return m_binding->clock();
}

QSize FeedDecorTag::sizeHint() const
{
    if (m_text.isEmpty())
        return {0, 0};
    if (!m_hint) {
        const QFont font = tagFont(m_large);
        const QMarginsF padding = tagPadding(m_large);
        const double width = QFontMetricsF(font).horizontalAdvance(m_text) + padding.left() + padding.right();
        // The height comes from the pixel size and not from font metrics: a large tag has 1.6 * 13
        // + 8 = 28.8, rounded up to 29, and a small one 16 + 2 = 18.
        const double height = 1.6 * font.pixelSize() + padding.top() + padding.bottom();
        m_hint = QSize(int(std::ceil(width)), int(std::ceil(height)));
    }
    return *m_hint;
}

void FeedDecorTag::changeEvent(QEvent *event)
{
    // The tag's font is drawn from the application's.
    if (event->type() == QEvent::FontChange) {
        m_hint.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void FeedDecorTag::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Binding waits for the show because a tag may be built without a parent and placed in its
    // surroundings later.
    m_binding->bind();
}

void FeedDecorTag::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty() || width() <= 0 || height() <= 0)
        return;
    // The whole tag is painted on its layer, which lies over it and is painted with it; asking the
    // layer for a paint from here would paint both again at every frame.
    if (m_spill && m_spill->parentWidget())
        return;
    // A tag whose layer has no parent yet comes here too, and is then clipped to its own box.
    QPainter painter(this);
    paintTag(painter, rect(), m_effect, m_look, m_large, seenAt(clock()));
}

void FeedDecorTag::paintTag(QPainter &p, const QRectF &area, const QString &effect, const FeedLook &look, bool large,
                            std::optional<double> t)
{
    const QString text = look.text.trimmed();
    if (text.isEmpty() || area.width() <= 0 || area.height() <= 0)
        return;
    const auto &c = look.colors;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    int glitch = 0;
    if (effect == QStringLiteral("glitch") && t) {
        const double g = phase(2.6, *t);
        // The pill rests for the first 82 percent of the cycle, then runs through four short
        // states; g = 0.92 gives state 3.
        glitch = g < 0.82 ? 0 : g < 0.86 ? 1 : g < 0.90 ? 2 : g < 0.94 ? 3 : 4;
    }
    if (glitch) {
        struct Shift {
            double dx, dy, angle;
        };
        // The index is glitch - 1, since state 0 never gets here. State 4 has no shift at all and
        // differs from the resting pill only by its ghosts.
        static constexpr std::array<Shift, 4> shifts{{{-1.5, 0.5, -8}, {1.5, -0.5, 6}, {-1, 0, 0}, {0, 0, 0}}};
        const Shift shift = shifts[size_t(glitch - 1)];
        p.save();
        p.translate(shift.dx, shift.dy);
        // Moving the centre to the origin and back makes the shear lean the pill about its middle
        // instead of pushing it sideways.
        const QPointF centre = area.center();
        p.translate(centre);
        p.shear(std::tan(shift.angle * std::numbers::pi / 180), 0);
        p.translate(-centre);
        // State 2 keeps the upper 58 percent and state 3 the lower 62 percent. For a pill from y =
        // 20 to y = 60 that means down to 43.2, and from 35.2 on. The clip also cuts the ghosts
        // and the words drawn later.
        if (glitch == 2)
            p.setClipRect(QRectF(QPointF(area.left() - 6, area.top() - 2),
                                 QPointF(area.right() + 6, area.bottom() - 0.42 * area.height())));
        else if (glitch == 3)
            p.setClipRect(QRectF(QPointF(area.left() - 6, area.top() + 0.38 * area.height()),
                                 QPointF(area.right() + 6, area.bottom() + 2)));
    }

    // Halo.
    if (effect == QStringLiteral("glow") && t) {
        // b drives the alpha, the growth and the blur together: at b = 1 they are 0.75, one pixel
        // and 6. Near zero the blur is skipped, as next to nothing would show.
        const double b = ease(tri(phase(1.5, *t)));
        if (b > 0.02) {
            QColor halo = c[0];
            halo.setAlphaF(float(0.75 * b));
            const QRectF grown = area.adjusted(-b, -b, b, b);
            blurredFill(p, grown, grown.height() / 2, halo, 6 * b);
        }
    } else if (effect == QStringLiteral("flame")) {
        QColor halo = c[0];
        halo.setAlphaF(0.55f);
        blurredFill(p, area, area.height() / 2, halo, 5);
    }

    // Body.
    QBrush body;
    if (effect == QStringLiteral("flame")) {
        const double w = area.width();
        const double s = t ? phase(1.5, *t) : 0;
        // The pattern is two pill widths long and slides left by exactly that length in one cycle,
        // so with the repeating spread the jump from s = 1 back to 0 cannot be seen.
        QLinearGradient gradient(area.left() - 2 * s * w, 0, area.left() - 2 * s * w + 2 * w, 0);
        gradient.setSpread(QGradient::RepeatSpread);
        gradient.setColorAt(0, c[0]);
        gradient.setColorAt(0.5, c[1]);
        gradient.setColorAt(1, c[0]);
        body = QBrush(gradient);
    } else {
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, c[0]);
        gradient.setColorAt(1, c[1]);
        body = QBrush(gradient);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(pill(area));

    // Ghosts: flat-coloured copies of the words.
    const QColor cyan = QColor::fromRgba(0xFF00E5FF);
    const QColor yellow = QColor::fromRgba(0xFFFFEA00);
    const auto ghost = [&](QColor colour, double dx) { drawText(p, area, text, large, colour, dx); };
    switch (glitch) {
    case 1:
        ghost(cyan, 2);
        ghost(yellow, -2);
        break;
    case 2:
        ghost(cyan, -2);
        ghost(yellow, 2);
        break;
    case 3:
        ghost(cyan, 1);
        break;
    case 4:
        ghost(cyan, 1);
        ghost(yellow, -1);
        break;
    default:
        break;
    }

    // The real words come after the ghosts so that they stay on top.
    drawText(p, area, text, large, c[2], 0);

    if (effect == QStringLiteral("shine")) {
        const double band = 0.4 * area.width();
        double left = area.left();
        p.save();
        p.setClipPath(pill(area));
        if (t) {
            const double ph = phase(2.6, *t);
            const double f = ph < 0.6 ? ease(ph / 0.6) : 1;
            // The band is 0.4 of the width and travels from 0.56 widths left of the pill to 1.16
            // widths, so it starts and ends out of sight. At width 200 it goes from -112 to 232.
            // It crosses in the first 60 percent of the cycle and waits outside for the rest.
            left = area.left() + band * (-1.4 + 4.3 * f);
            const QPointF centre(left + band / 2, area.center().y());
            p.translate(centre);
            p.shear(std::tan(-20 * std::numbers::pi / 180), 0);
            p.translate(-centre);
        }
        QLinearGradient gradient(left, 0, left + band, 0);
        gradient.setColorAt(0, QColor(255, 255, 255, 0));
        gradient.setColorAt(0.5, QColor(255, 255, 255, 0xD9));
        gradient.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(left, area.top(), band, area.height()), gradient);
        p.restore();
    }

    // This matches the extra save of the glitch branch; the restore after it matches the save at
    // the top.
    if (glitch)
        p.restore();
    p.restore();
}

} // namespace dez

#include "moc_feed_decor_tag.cpp"
