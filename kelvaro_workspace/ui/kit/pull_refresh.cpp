/*
 * Watches a scroll area through event filters and turns upward scrolling at its top into a
 * refresh. Wheel events add up in m_pulled and move the indicator; a full pull, or a direct call,
 * goes through trigger(), which starts the action as a detached coroutine. When the action ends,
 * run() clears the running flag, hides the indicator and emits finished(). The single-shot timer
 * drops a pull that receives no further movement.
 */
#include "kelvaro_workspace/ui/kit/pull_refresh.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

namespace dez {

// The round indicator at the top edge: an arc that grows with the pull, then turns while the
// refresh runs.
class PullIndicator : public QWidget {
public:
    static constexpr int kSize = 36;

    explicit PullIndicator(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pull-refresh-indicator"));
        // The indicator lies over the content, so mouse events have to pass through to what is
        // beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kSize, kSize);
        m_spin.setInterval(33);
        // Twelve degrees every 33 ms makes a full turn in 30 ticks, about one second.
        connect(&m_spin, &QTimer::timeout, this, [this] {
            m_turn = (m_turn + 12) % 360;
            update();
        });
        hide();
    }

    void showPull(double fraction)
    {
        m_fraction = fraction;
        m_spin.stop();
        show();
        raise();
        update();
    }
    void spin()
    {
        m_fraction = 0.8;
        if (!m_spin.isActive())
            m_spin.start();
        show();
        raise();
    }
    void stop()
    {
        m_spin.stop();
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(QColor(0, 0, 0, 28), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
        QPen arc(argb(tone::accentBlue), 2.5);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        const QRectF ring = disc.adjusted(8, 8, -8, -8);
        // Qt measures arcs in sixteenths of a degree, and a negative span runs clockwise, here
        // from twelve o'clock. A half pull gives 150 degrees, or 2400 units; the lower clamp keeps
        // at least 15 degrees visible.
        const int span = int(std::clamp(m_fraction, 0.05, 1.0) * 300 * 16);
        p.drawArc(ring, (90 - m_turn) * 16, -span);
    }

private:
    QTimer m_spin;
    double m_fraction = 0;
    int m_turn = 0;
};

PullRefresh::PullRefresh(QScrollArea *area, Action action)
    : QObject(area)
    , m_area(area)
    , m_action(std::move(action))
{
    m_indicator = new PullIndicator(area);
    m_letGo.setSingleShot(true);
    m_letGo.setInterval(kLetGoMs);
    connect(&m_letGo, &QTimer::timeout, this, &PullRefresh::letGo);
    // Wheel events are taken from the viewport, resizes from the area itself, so both need the
    // filter.
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
}

PullRefresh::~PullRefresh() = default;

double PullRefresh::pull() const
{
    return std::min(1.0, m_pulled / kFullPull);
}

void PullRefresh::trigger()
{
    if (m_running || !m_area)
        return;
    // Set before the action starts, so a second trigger during the run returns at once.
    m_running = true;
    m_pulled = 0;
    m_letGo.stop();
    place();
    m_indicator->spin();
    startDetached(run(QPointer(this)));
}

// Static and given a weak pointer, because the object can be destroyed with its scroll area while
// the action is awaited.
QCoro::Task<> PullRefresh::run(QPointer<PullRefresh> self)
{
    try {
        if (self->m_action)
            co_await self->m_action();
    } catch (const std::exception &) {
        // Failures of a refresh live in the views it read.
    }
    if (!self)
        co_return;
    // The flag and the indicator are reset before the signal, so a handler of finished() can
    // trigger again without its new spin being stopped here.
    self->m_running = false;
    self->m_indicator->stop();
    Q_EMIT self->finished();
}

void PullRefresh::letGo()
{
    m_pulled = 0;
    if (!m_running)
        m_indicator->stop();
}

void PullRefresh::place()
{
    if (!m_area)
        return;
    m_indicator->move((m_area->width() - PullIndicator::kSize) / 2, m_topOffset);
}

void PullRefresh::setTopOffset(int offset)
{
    m_topOffset = offset;
    place();
}

bool PullRefresh::eventFilter(QObject *watched, QEvent *event)
{
    // Only these two: other events also come while the area is being destroyed.
    if (event->type() == QEvent::Resize) {
        if (m_area && watched == static_cast<QObject *>(m_area.data()))
            place();
        return false;
    }
    if (event->type() != QEvent::Wheel || !m_area || watched != m_area->viewport())
        return false;
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // A touchpad says how far it moved; a wheel says notches of 120.
    const double up = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() * 48.0 / 120.0;
    const QScrollBar *bar = m_area->verticalScrollBar();
    // Above the top, or when scrolling down, the list scrolls as usual; a downward move also
    // cancels a partial pull.
    if (up <= 0 || bar->value() > bar->minimum()) {
        if (up < 0 && !m_running)
            letGo();
        return false;
    }
    if (m_running)
        return false;
    // One notch of 120 adds 48, so two notches reach 96 and start the refresh. Each step restarts
    // the let-go timer.
    m_pulled += up;
    m_letGo.start();
    if (m_pulled >= kFullPull) {
        trigger();
        // Returning true consumes the event, so the scroll area does not handle it as well.
        return true;
    }
    place();
    m_indicator->showPull(pull());
    return true;
}

} // namespace dez
