/*
 * Sends alerts to screen readers and draws a turning arc. Showing the spinner starts its timer and
 * hiding it stops the timer; in between, each tick moves a step counter on and asks for a repaint,
 * and painting works out the arc's angles from that counter.
 */
#include "kelvaro_workspace/ui/kit/kit_spinner.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QAccessible>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace dez {

namespace {
std::function<void(QWidget *)> &announceObserver()
{
    static std::function<void(QWidget *)> observer;
    return observer;
}
} // namespace

void setKitAnnounceObserver(std::function<void(QWidget *region)> observer)
{
    announceObserver() = std::move(observer);
}

void kitAnnounce(QWidget *region)
{
    // Comes before the reader check below, which would otherwise return first when no reader is
    // active.
    if (region && announceObserver())
        announceObserver()(region);
    if (!region || !QAccessible::isActive())
        return;
    QAccessibleEvent event(region, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

namespace {
constexpr int kFrameMs = 16;
constexpr int kStepsPerTurn = 84; // about 1.35 s a turn
} // namespace

KitSpinner::KitSpinner(double diameter, double stroke, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_stroke(stroke)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Loading"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KitSpinner::setColour(QColor colour)
{
    m_colour = colour;
    update();
}

QSize KitSpinner::sizeHint() const
{
    const int side = int(std::ceil(m_diameter));
    return {side, side};
}

void KitSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start(kFrameMs, Qt::PreciseTimer, this);
}

void KitSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void KitSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    // Wraps from 83 to 0, so the phase stays below 1.
    m_step = (m_step + 1) % kStepsPerTurn;
    update();
}

void KitSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_colour.isValid() ? m_colour : dezThemeOf(this).primary();
    QPen pen(colour, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen straddles its path, so taking off one stroke keeps the ring inside: 22 - 2.4 gives
    // 19.6, set in by 1.2.
    const double side = std::min<double>({m_diameter, double(width()), double(height())}) - m_stroke;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    // The arc grows and shrinks between a quarter and three quarters of a turn while it turns.
    const double phase = double(m_step) / kStepsPerTurn;
    // Step 0 gives 90 degrees and step 42 gives 270; the wrap meets 90 again without a jump.
    const double sweep = 90 + 180 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    const double start = 90 - phase * 360;
    // drawArc counts sixteenths of a degree, anticlockwise, hence the minus for a clockwise sweep.
    painter.drawArc(ring, int(start * 16), int(-sweep * 16));
}

} // namespace dez

#include "moc_kit_spinner.cpp"
