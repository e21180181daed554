/*
 * Paints the small widgets of the update screens by hand: a progress bar, line icons, buttons and
 * a card. Painting reads stored state, and setters that change this state ask for a repaint. The
 * button draws its icon through the same static glyph routine as the icon widget, so both share
 * one set of shapes. The progress bar also owns a timer, which runs only while its value is
 * unknown and it is visible.
 */
#include "kelvaro_dez_next/updates/updates_widgets.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace dez {

using namespace updates_colours;

UpdateProgressBar::UpdateProgressBar(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The phase wraps within 0 to 1. At 0.012 per 16 ms tick, one sweep takes about 84 ticks,
        // or 1.3 seconds.
        m_phase = std::fmod(m_phase + 0.012, 1.0);
        update();
    });
}

void UpdateProgressBar::setValue(std::optional<double> value)
{
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    // Compared after clamping, so going from 1.0 to 1.2 changes nothing and causes no repaint.
    if (value == m_value)
        return;
    m_value = value;
    // Must follow the assignment, since the timer's state is chosen from m_value.
    updateTimer();
    update();
}

void UpdateProgressBar::updateTimer()
{
    // The moving bar only runs while someone can see it.
    if (!m_value && isVisible())
        m_timer->start();
    else
        m_timer->stop();
}

void UpdateProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starts the sweep for a bar whose value was already unknown while it was hidden.
    updateTimer();
}

void UpdateProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void UpdateProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const double radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(kDivider);
    p.drawRoundedRect(track, radius, radius);
    p.setBrush(kAccent);
    if (m_value) {
        QRectF fill = track;
        fill.setWidth(track.width() * *m_value);
        if (fill.width() > 0)
            p.drawRoundedRect(fill, radius, radius);
        return;
    }
    const double segment = track.width() * 0.3;
    // The segment enters from beyond the left edge and leaves past the right one, so the wrap is
    // not seen. For a width of 200 the segment is 60 wide: phase 0 starts it at -60, phase 0.5 at
    // 70, and near phase 1 it approaches 200.
    const double start = -segment + (track.width() + segment) * m_phase;
    QRectF fill(start, 0, segment, track.height());
    p.setClipRect(track);
    p.drawRoundedRect(fill, radius, radius);
}

UpdateIcon::UpdateIcon(Kind kind, int size, QColor colour, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_size(size)
    , m_colour(std::move(colour))
{
    setFixedSize(size, size);
}

void UpdateIcon::paintGlyph(QPainter &p, Kind kind, const QRectF &box, const QColor &colour)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 24 by 24 grid scaled by the box's width alone, so the box should be
    // square. An 18 pixel box gives 0.75 pixels per unit and a 1.5 pixel pen; smaller boxes keep
    // that pen width.
    const double u = box.width() / 24.0;
    QPen pen(colour, std::max(1.5, 2 * u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto at = [&](double x, double y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    if (kind == Kind::systemUpdate) {
        // A phone with an arrow pointing down into it.
        p.drawRoundedRect(QRectF(at(6, 2), at(18, 22)), 2 * u, 2 * u);
        p.drawLine(at(12, 7), at(12, 15));
        p.drawPolyline(QPolygonF{at(9, 12), at(12, 15), at(15, 12)});
        p.drawLine(at(10, 19), at(14, 19));
    } else {
        p.drawLine(at(12, 4), at(12, 15));
        p.drawPolyline(QPolygonF{at(7, 10), at(12, 15), at(17, 10)});
        p.drawPolyline(QPolygonF{at(4, 16), at(4, 20), at(20, 20), at(20, 16)});
    }
    p.restore();
}

void UpdateIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintGlyph(p, m_kind, QRectF(rect()), m_colour);
}

UpdateButton::UpdateButton(const QString &text, Style style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    setFont(f);
}

void UpdateButton::setIcon(std::optional<UpdateIcon::Kind> icon)
{
    m_icon = icon;
    // An icon adds 26 pixels to the size hint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize UpdateButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Padding and icon space here must match what paintEvent uses. A text 60 wide needs 96 pixels,
    // or 122 with an icon.
    int width = metrics.horizontalAdvance(text()) + 2 * 18;
    if (m_icon)
        width += 18 + 8;
    return {std::max(44, width), std::max(44, metrics.height() + 2 * 13)};
}

void UpdateButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    // The half pixel inset keeps the one pixel outline inside the widget and on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor content = kAccent;
    if (m_style == Style::filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? kAccent.darker(115) : kAccent);
        content = Qt::white;
    } else {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(isDown() ? QColor::fromRgba(0x142864ED) : QColor(Qt::transparent));
    }
    p.drawRoundedRect(box, 10, 10);
    if (hasFocus()) {
        p.setPen(QPen(kAccent.lighter(140), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int iconWidth = m_icon ? 18 + 8 : 0;
    // Icon, gap and text are centred as one block. In a button 200 wide with a text of 60 and an
    // icon, the icon starts at 57 and the text at 83.
    double x = (width() - textWidth - iconWidth) / 2.0;
    if (m_icon) {
        UpdateIcon::paintGlyph(p, *m_icon, QRectF(x, (height() - 18) / 2.0, 18, 18), content);
        x += iconWidth;
    }
    p.setPen(content);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

UpdateCard::UpdateCard(QWidget *parent)
    : QWidget(parent)
{
    // A layout set on the card stays inside these margins, while paintEvent fills the whole rect.
    setContentsMargins(kPadding, kPadding, kPadding, kPadding);
}

void UpdateCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kCardEdge, 1));
    p.setBrush(kCard);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace dez
