/*
 * Turns trades into daily totals and draws small charts from plain numbers. dailyResults yields a
 * list that suits DailyBars and ResultLine, whose geometry sits in static functions that take all
 * they need as arguments. The widgets copy their values at construction and have no setters, so
 * new data needs a new widget.
 */
#include "kelvaro_workspace/ui/kit/home_glance.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace dez {

// Adds up trades that share a day: +5 and -2 on one day and +4 on the next give {3, 4}. A single
// trade without a result empties the whole list, so a partial total is never shown.
QList<double> dailyResults(const QList<Trade> &trades)
{
    QList<QString> days;
    QList<double> totals;
    for (const Trade &trade : chronologicalTrades(trades)) {
        const std::optional<double> net = trade.result();
        if (!net)
            return {};
        const qsizetype at = days.indexOf(trade.day);
        if (at < 0) {
            days.append(trade.day);
            totals.append(*net);
        } else {
            totals[at] += *net;
        }
    }
    // Keeps the end of the list: of 9 days, mid(2) leaves the last 7.
    return totals.size() > 7 ? totals.mid(totals.size() - 7) : totals;
}

WinRateRing::WinRateRing(std::optional<double> winRate, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_winRate(winRate)
    , m_color(color)
{
    setFixedSize(40, 40);
}

double WinRateRing::fraction() const
{
    // A missing rate counts as 0, and the clamp keeps a rate of 120 from running past a full ring.
    return std::clamp(m_winRate.value_or(0) / 100.0, 0.0, 1.0);
}

void WinRateRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = dezTone(this, m_color);
    // Inset by half the 5 px pen, so the stroke stays inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    QPen pen(withOpacity(tone, 0.16), 5, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(ring);
    // The arc starts at the top and its negative span runs clockwise: 25 % is -1440 sixteenths.
    if (fraction() > 0) {
        pen.setColor(tone);
        painter.setPen(pen);
        // Qt's angles run counter-clockwise in sixteenths of a degree.
        painter.drawArc(ring, 90 * 16, -int(std::lround(fraction() * 360 * 16)));
    }
}

DailyBars::DailyBars(QList<double> values, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
{
    setFixedSize(sizeHint());
}

QSize DailyBars::sizeHint() const
{
    // Each bar takes 6 px plus a gap of 3, less the last gap: 7 bars need 60 px.
    return m_values.isEmpty() ? QSize(0, 0) : QSize(9 * int(m_values.size()) - 3, 36);
}

// Gains alone stand on the bottom edge, losses alone hang from the top, and a mix shares a
// baseline at 62 % of the height. For {10, -5} and h 36 the baseline is 22.32 and the span 13.68,
// the smaller side, so the bars are 13.68 up and 6.84 down on one scale.
QRectF DailyBars::barRect(const QList<double> &values, int i, double h)
{
    double scale = 0;
    bool up = false;
    bool down = false;
    for (const double v : values) {
        scale = std::max(scale, std::abs(v));
        up = up || v > 0;
        down = down || v < 0;
    }
    const double y0 = up && down ? 0.62 * h : up ? h : 0;
    const double span = up && down ? std::min(y0, h - y0) : h;
    const double value = values.at(i);
    // At least 3 px keeps a tiny result visible. If all values are 0 the height is 0, which also
    // avoids dividing by zero, and paintEvent skips the bar.
    const double height = scale == 0 ? 0 : std::max(std::abs(value) / scale * span, 3.0);
    const double x = 9.0 * i;
    return value >= 0 ? QRectF(x, y0 - height, 6, height) : QRectF(x, y0, 6, height);
}

void DailyBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor gain = dezTone(this, argb(tone::gainGreen));
    const QColor loss = dezTone(this, argb(tone::lossRed));
    for (int i = 0; i < m_values.size(); ++i) {
        const QRectF bar = barRect(m_values, i, height());
        if (bar.height() <= 0)
            continue;
        painter.setBrush(m_values[i] >= 0 ? gain : loss);
        painter.drawRoundedRect(bar, 2, 2);
    }
}

ResultLine::ResultLine(QList<double> values, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
{
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ResultLine::paint(QPainter &painter, const QList<double> &values, QSizeF size)
{
    // One point makes no line and would divide by n - 1 = 0 below.
    const qsizetype n = values.size();
    if (n < 2)
        return;
    const double w = size.width();
    const double h = size.height();
    const auto bounds = std::minmax_element(values.cbegin(), values.cend());
    const double lo = *bounds.first;
    // Equal values would give a range of 0; with 1 instead, the line runs flat at h - 2.
    const double range = *bounds.second == lo ? 1 : *bounds.second - lo;
    // Maps the highest value to 2 and the lowest to h - 2, leaving room for the 2 px pen.
    const auto yOf = [&](double v) { return (h - 4) * (1 - (v - lo) / range) + 2; };
    QPainterPath line;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF point(w * double(i) / double(n - 1), yOf(values[i]));
        i == 0 ? line.moveTo(point) : line.lineTo(point);
    }
    QPainterPath area = line;
    area.lineTo(w, h);
    area.lineTo(0, h);
    area.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(area, withOpacity(Qt::white, 0.10));
    painter.setPen(QPen(withOpacity(Qt::white, 0.28), 1));
    painter.drawLine(QPointF(0, yOf(0)), QPointF(w, yOf(0)));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
    painter.restore();
}

void ResultLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, m_values, size());
}

void ChartPaperPainter::paint(QPainter &painter, QSizeF size)
{
    painter.save();
    painter.setPen(QPen(withOpacity(Qt::white, 0.055), 1));
    // Counts from the right edge, so a partial cell falls on the left: a width of 100 gives lines
    // at 62 and 24.
    for (double x = size.width() - 38; x > 0; x -= 38)
        painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    for (double y = 38; y < size.height(); y += 38)
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    painter.restore();
}

} // namespace dez

#include "moc_home_glance.cpp"
