/*
 * Draws a pill-shaped on/off button and leaves its meaning to the owner: setState stores the
 * state, the word and the press callback, and painting reads shown values that move toward that
 * state. One animation carries knob and tint from where they are drawn to their new place, the
 * other turns the busy ring. The size depends on the enclosing widgets, so fitSize runs again
 * whenever the switch may have a new ancestor. A shown knob position below zero means none has
 * been placed, and animateTo then jumps.
 */
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>

namespace dez {

namespace {
// Lengths in logical pixels. spinnerInset is taken off the knob on each side, so the busy ring is
// 36 - 2 * 10 = 16 across at normal size and 22 - 2 * 5 = 12 when slim.
struct Measures {
    int width;
    int height;
    double knob;
    double knobTop;
    double icon;
    double spinnerInset;
};
constexpr Measures kNormal{134, 46, 36, 4, 19, 10};
constexpr Measures kSlim{128, 30, 22, 3, 13, 5};
constexpr int kMoveMs = 320;
} // namespace

BotPowerSwitchDensity::BotPowerSwitchDensity(QWidget *parent)
    : QWidget(parent)
{
}

bool BotPowerSwitchDensity::slim(const QWidget *context)
{
    for (const QWidget *w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (qobject_cast<const BotPowerSwitchDensity *>(w))
            return true;
    }
    return false;
}

BotPowerSwitch::BotPowerSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_move(new QVariantAnimation(this))
    , m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("bot-power-switch"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_move->setDuration(kMoveMs);
    m_move->setEasingCurve(QEasingCurve::OutCubic);
    // Runs from 0 to 1 as a fraction of the way. The handler reads knobLeft() and colour() afresh
    // at each step, so only the starting point has to be stored.
    m_move->setStartValue(0.0);
    m_move->setEndValue(1.0);
    connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        m_shownKnob = m_fromKnob + (knobLeft() - m_fromKnob) * t;
        m_shownColour = mixColours(m_fromColour, colour(), t);
        update();
    });
    m_spin->setDuration(900);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_spinAngle = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_press)
            m_press();
    });
    setEnabled(false);
    fitSize();
}

void BotPowerSwitch::setState(bool on, bool busy, const QString &label, const QString &tooltip,
                              std::function<void()> press)
{
    // Compared before the members are overwritten, so a refresh that repeats the same state
    // neither restarts the movement nor announces anything.
    const bool moved = on != m_on || busy != m_busy;
    m_on = on;
    m_busy = busy;
    m_label = label;
    m_press = std::move(press);
    // Emits toggled but not clicked, so bringing the checked flag into line cannot run the press.
    setChecked(on);
    setEnabled(bool(m_press));
    setToolTip(tooltip);
    setAccessibleName(label);
    setAccessibleDescription(tooltip);
    if (busy && m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
    else if (!busy)
        m_spin->stop();
    if (moved || m_shownKnob < 0)
        animateTo();
    if (busy && moved) {
        // Announced while a command waits, so assistive technology hears the change.
        QAccessibleEvent announcement(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announcement);
    }
    update();
}

QColor BotPowerSwitch::colour() const
{
    return argb(m_busy ? kBusy : m_on ? kOn : kOff);
}

bool BotPowerSwitch::slim() const
{
    return BotPowerSwitchDensity::slim(this);
}

double BotPowerSwitch::knobDiameter() const
{
    return slim() ? kSlim.knob : kNormal.knob;
}

double BotPowerSwitch::knobLeft() const
{
    const Measures &m = slim() ? kSlim : kNormal;
    // Only m_on decides the side, so a busy switch keeps its knob in place. At normal size that is
    // 5 when off and 134 - 36 - 5 = 93 when on.
    return m_on ? m.width - m.knob - 5 : 5;
}

// The label moves against the knob. At normal size with the knob halfway, at 49, travelled is (49
// - 5) / (93 - 5) = 0.5 and the label starts at 43 + (5 - 43) * 0.5 = 24.
double BotPowerSwitch::shownLabelLeft() const
{
    const Measures &m = slim() ? kSlim : kNormal;
    const double offLabel = 7 + m.knob;
    const double onKnob = m.width - m.knob - 5;
    if (m_shownKnob < 0)
        return m_on ? 5 : offLabel;
    // How far the knob has travelled from the left stop toward the right one.
    const double travelled = std::clamp((m_shownKnob - 5) / (onKnob - 5), 0.0, 1.0);
    return offLabel + (5 - offLabel) * travelled;
}

QSize BotPowerSwitch::sizeHint() const
{
    const Measures &m = slim() ? kSlim : kNormal;
    return {m.width, m.height};
}

void BotPowerSwitch::fitSize()
{
    // Reached on every show, so an unchanged size must return here; going on would reset the knob
    // and cut a running movement short.
    if (size() == sizeHint() && minimumSize() == sizeHint() && maximumSize() == sizeHint())
        return;
    setFixedSize(sizeHint());
    // The old position belongs to the other set of measures, so it is dropped and animateTo places
    // the knob directly.
    m_shownKnob = -1;
    animateTo();
}

bool BotPowerSwitch::event(QEvent *event)
{
    // A control that a slim region takes after the switch was made, or shown elsewhere first (the
    // header's Bot control is made before the header), moves the switch without telling it: it
    // looks at its region again whenever it is shown.
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Polish:
    case QEvent::Show:
        fitSize();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void BotPowerSwitch::animateTo()
{
    m_move->stop();
    if (m_shownKnob < 0 || platformAccessibility().reducedMotion || !isVisible()) {
        m_shownKnob = knobLeft();
        m_shownColour = colour();
        return;
    }
    // Starting from the drawn values lets a change that comes in mid-movement turn round without a
    // leap.
    m_fromKnob = m_shownKnob;
    m_fromColour = m_shownColour;
    m_move->start();
}

void BotPowerSwitch::paintEvent(QPaintEvent *)
{
    const Measures &m = slim() ? kSlim : kNormal;
    const QColor tint = m_shownColour.isValid() ? m_shownColour : colour();
    const double knobX = m_shownKnob < 0 ? knobLeft() : m_shownKnob;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient soft(track.topLeft(), track.bottomRight());
    soft.setColorAt(0, withOpacity(tint, 0.10));
    soft.setColorAt(1, withOpacity(tint, 0.22));
    p.setPen(QPen(withOpacity(tint, 0.7), 1));
    p.setBrush(soft);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const QRectF knob(knobX, m.knobTop, m.knob, m.knob);
    QRadialGradient fill(knob.topLeft() + QPointF(m.knob * 0.3, m.knob * 0.3), m.knob);
    fill.setColorAt(0, mixColours(tint, Qt::white, 0.35));
    fill.setColorAt(1, tint);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(knob);

    p.setBrush(Qt::NoBrush);
    if (m_busy) {
        const QRectF ring = knob.adjusted(m.spinnerInset, m.spinnerInset, -m.spinnerInset, -m.spinnerInset);
        p.setPen(QPen(Qt::white, slim() ? 1.6 : 2.2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree and grow anticlockwise; the minus sign turns the
        // three-quarter ring clockwise.
        p.drawArc(ring, int(-m_spinAngle * 16), 270 * 16);
    } else {
        // The power glyph: an open ring with a bar through its gap.
        const double s = m.icon;
        const QRectF glyph(knob.center().x() - s / 2, knob.center().y() - s / 2, s, s);
        p.setPen(QPen(Qt::white, slim() ? 1.6 : 2.0, Qt::SolidLine, Qt::RoundCap));
        // Starting at 120 degrees and spanning 300, the arc ends at 60, which leaves a gap centred
        // on the top for the bar.
        p.drawArc(glyph.adjusted(s * 0.1, s * 0.15, -s * 0.1, -s * 0.05), 120 * 16, 300 * 16);
        p.drawLine(QPointF(glyph.center().x(), glyph.top()), QPointF(glyph.center().x(), glyph.center().y()));
    }

    QFont font = p.font();
    font.setPointSizeF(12);
    font.setBold(true);
    p.setFont(font);
    const double left = shownLabelLeft();
    // At normal size the area is 134 - 36 - 14 = 84 wide: it spans 43 to 127 when off, and 5 to 89
    // when on, short of the knob at 93.
    const QRectF area(left, 0, width() - m.knob - 14, height());
    const QColor ink = dezThemeOf(this).dark ? mixColours(tint, Qt::white, 0.55) : tint;
    const double textWidth = QFontMetricsF(font).horizontalAdvance(m_label);
    // Centring a label that is too wide would cut both ends, so it is left-aligned and fades out
    // over the last fifth of the area.
    if (textWidth > area.width()) {
        QLinearGradient fade(area.topLeft(), area.topRight());
        fade.setColorAt(0, ink);
        fade.setColorAt(0.8, ink);
        fade.setColorAt(1, withOpacity(ink, 0));
        p.setPen(QPen(QBrush(fade), 1));
        p.setClipRect(area);
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    } else {
        p.setPen(ink);
        p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_label);
    }
}

} // namespace dez

#include "moc_bot_power_switch.cpp"
