/*
 * Draws a three-quarter arc whose start angle comes from an endless one-second animation. The
 * animation runs between showEvent and hideEvent; each value it yields is stored in m_angle and
 * requests a repaint, and paintEvent reads it from there.
 */
#include "kelvaro_dez_next/signin/busy_circle.h"

#include <QPainter>
#include <QVariantAnimation>

namespace dez {

BusyCircle::BusyCircle(int diameter, QColor colour, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_colour(colour)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void BusyCircle::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

QSize BusyCircle::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void BusyCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A tenth of the diameter, but at least 2: a diameter of 24 gives 2.4, one of 10 gives 2.
    const qreal stroke = qMax(2.0, m_diameter / 10.0);
    QPen pen(m_colour, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen straddles the arc's line, so the box is inset by a whole stroke to keep the arc from
    // being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // A quarter-circle gap turning clockwise.
    painter.drawArc(box, int(-m_angle * 16), 270 * 16);
}

void BusyCircle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void BusyCircle::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

} // namespace dez

#include "moc_busy_circle.cpp"
