/*
 * Scales the points of an equity curve to a rectangle and draws grid, fading area and line in that
 * order, so the line ends up on top. The painter is a small value that shares its point list
 * through a pointer; the widget holds one and swaps it for a new one when the palette changes.
 * Whether that swap causes a repaint is decided by comparing the two painters.
 */
#include "kelvaro_workspace/ui/research/research_equity_painter.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace dez {

// A null pointer becomes an empty list, so paint() can dereference m_points without a check.
ResearchEquityPainter::ResearchEquityPainter(Points points, QColor gridColor)
    : m_points(points ? std::move(points) : std::make_shared<const QList<QJsonObject>>())
    , m_gridColor(gridColor)
{
}

void ResearchEquityPainter::paint(QPainter &canvas, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(QPen(withOpacity(m_gridColor, 0.40), 0.6));
    for (int i = 0; i < 4; ++i) {
        const double y = h * i / 3.0;
        canvas.drawLine(QPointF(0, y), QPointF(w, y));
    }

    QList<QPointF> usable; // (time, value)
    usable.reserve(m_points->size());
    for (const QJsonObject &point : *m_points) {
        const std::optional<double> value = number(point.value(QStringLiteral("value")));
        const std::optional<double> time = number(point.value(QStringLiteral("time")));
        if (value && time)
            usable.append(QPointF(*time, *value));
    }
    // One point gives no line and no time range. The early return has to undo the save() above as
    // well.
    if (usable.size() < 2) {
        canvas.restore();
        return;
    }
    double lo = usable.first().y();
    double hi = lo;
    for (const QPointF &p : usable) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    // The lower bound prevents a division by zero when the values are all equal: the curve then
    // lies flat, 10 px above the bottom.
    const double span = std::max(hi - lo, 0.00001);
    // The first and last usable points bound the time axis, so the list is expected in time order;
    // it isn't sorted here. Equal times give a range of 1 and put the points at x = 0.
    const double t0 = usable.first().x();
    const double tspan = std::max(usable.last().x() - t0, 1.0);

    QPainterPath line;
    for (qsizetype i = 0; i < usable.size(); ++i) {
        // The 10 px kept free above and below hold the stroke inside the picture. At a height of
        // 190 the highest value lies at y = 10 and the lowest at y = 180.
        const QPointF at((usable[i].x() - t0) / tspan * w, (1 - (usable[i].y() - lo) / span) * (h - 20) + 10);
        if (i == 0)
            line.moveTo(at);
        else
            line.lineTo(at);
    }
    QPainterPath area = line;
    area.lineTo(w, h);
    area.lineTo(0, h);
    area.closeSubpath();
    const QColor blue = argb(tone::accentBlue);
    QLinearGradient fade(QPointF(0, 0), QPointF(0, h));
    fade.setColorAt(0, withOpacity(blue, 0.23));
    fade.setColorAt(1, withOpacity(blue, 0.01));
    canvas.setPen(Qt::NoPen);
    canvas.fillPath(area, fade);
    QPen stroke(blue, 2.2);
    stroke.setJoinStyle(Qt::RoundJoin);
    canvas.strokePath(line, stroke);
    canvas.restore();
}

bool ResearchEquityPainter::shouldRepaint(const ResearchEquityPainter &old) const
{
    return old.m_points.get() != m_points.get() || old.m_gridColor != m_gridColor;
}

ResearchEquityCurve::ResearchEquityCurve(const QList<QJsonObject> &points, int height, QWidget *parent)
    : QWidget(parent)
    , m_painter(std::make_shared<const QList<QJsonObject>>(points), dezThemeOf(this).outlineColour())
{
    setObjectName(QStringLiteral("research-equity-curve"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ResearchEquityCurve::setPainter(ResearchEquityPainter painter)
{
    // Compared before the assignment, which overwrites the old painter.
    const bool repaint = painter.shouldRepaint(m_painter);
    m_painter = std::move(painter);
    if (repaint)
        update();
}

void ResearchEquityCurve::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    m_painter.paint(canvas, QSizeF(size()));
}

// The painter keeps its grid colour by value, so a new theme needs a new painter. It gets the same
// list pointer, which leaves the colour alone to decide on a repaint.
void ResearchEquityCurve::changeEvent(QEvent *event)
{
    // The theme arrives with the palette once the curve stands in the page.
    if (event->type() == QEvent::PaletteChange)
        setPainter(ResearchEquityPainter(m_painter.points(), dezThemeOf(this).outlineColour()));
    QWidget::changeEvent(event);
}

} // namespace dez

#include "moc_research_equity_painter.cpp"
