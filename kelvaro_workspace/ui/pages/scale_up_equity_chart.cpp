/*
 * Draws the Scale Up balance chart and formats its dollar scale. paintScaleUpEquity() holds the
 * drawing and works on the painter and box it is given; the widget keeps the ScaleUpEquity it was
 * built with and hands it over at each paint. compactUsd() supplies the scale's labels. There is
 * no setter, so new figures need a new widget.
 */
#include "kelvaro_workspace/ui/pages/scale_up_equity_chart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

constexpr double kLeft = 52;
constexpr double kTop = 10;
// ScaleUpPage::equityCard() repeats these four colours in its legend, so a change here has to be
// made there too.
const QColor kRecorded = QColor::fromRgba(0xFF19BA8E);
const QColor kWins = QColor::fromRgba(0xFF839DFB);
const QColor kLosses = QColor::fromRgba(0xFFDF7891);
const QColor kTarget = QColor::fromRgba(0xFFC59252);

} // namespace

QString compactUsd(double value)
{
    // The sign is put back at the end, so the steps work on the magnitude alone: -12500 gives 12.5
    // and K, then -$12.5K.
    const double magnitude = std::abs(value);
    struct Step {
        double size;
        const char *suffix;
    };
    static const Step steps[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
    QString body;
    for (const Step &s : steps) {
        if (magnitude >= s.size) {
            const double scaled = magnitude / s.size;
            // Three significant digits, as the compact form shows them.
            const int decimals = scaled >= 100 ? 0 : scaled >= 10 ? 1 : 2;
            body = QString::number(scaled, 'f', decimals);
            // Zeros go only after a decimal point: 2.50 becomes 2.5 and 3.00 becomes 3, while 100
            // has no point and keeps its zeros.
            if (body.contains(u'.')) {
                while (body.endsWith(u'0'))
                    body.chop(1);
                if (body.endsWith(u'.'))
                    body.chop(1);
            }
            body += QLatin1String(s.suffix);
            break;
        }
    }
    if (body.isEmpty()) {
        body = QString::number(magnitude, 'f', magnitude >= 100 ? 0 : 2);
        if (body.contains(u'.')) {
            while (body.endsWith(u'0'))
                body.chop(1);
            if (body.endsWith(u'.'))
                body.chop(1);
        }
    }
    // A small negative that rounds to 0 loses its sign: -0.001 shows as $0.
    return (value < 0 && body != u"0" ? QStringLiteral("-$") : QStringLiteral("$")) + body;
}

void paintScaleUpEquity(QPainter &painter, QSizeF size, const ScaleUpEquity &equity)
{
    if (equity.series.isEmpty() || equity.series.first().size() < 2)
        return;
    const double right = size.width() - 12;
    const double plotHeight = size.height() - 35;
    if (right <= kLeft || plotHeight <= 0)
        return;
    const QList<QList<double>> drawn = equity.compare ? equity.series : QList<QList<double>>{equity.series.first()};
    // Starting from the target keeps its line inside the plot even when no balance comes near it.
    double low = equity.target;
    double high = equity.target;
    for (const QList<double> &s : drawn) {
        for (double v : s) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // At least 1, so equal values don't divide by zero. With high 2000, low 1000 and a plot 140
    // high, 1500 lands at 500 * 140 / 1000 + 10 = 80.
    const double span = std::max(high - low, 1.0);
    const auto yOf = [&](double v) { return (high - v) * plotHeight / span + kTop; };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor grid = equity.labels;
    grid.setAlphaF(0.22);
    QFont f = painter.font();
    f.setPointSizeF(10);
    painter.setFont(f);
    const QFontMetricsF metrics(f);
    for (int i = 0; i <= 3; ++i) {
        const double y = kTop + plotHeight * i / 3;
        painter.setPen(QPen(grid, 0));
        painter.drawLine(QPointF(kLeft, y), QPointF(right, y));
        painter.setPen(equity.labels);
        // The label's top stands 6 above its line, so the top one shows whole.
        painter.drawText(QPointF(0, y - 6 + metrics.ascent()), compactUsd(high - i * span / 3));
    }
    const double bottom = size.height() - 25 + 8;
    painter.drawText(QPointF(kLeft, bottom + metrics.ascent()), QStringLiteral("Open"));
    // The first value is the opening balance, so six values end at trade 5.
    painter.drawText(QPointF(right - 48, bottom + metrics.ascent()),
                     QStringLiteral("Trade ") + QString::number(equity.series.first().size() - 1));

    const double targetY = yOf(equity.target);
    painter.setPen(QPen(kTarget, 0));
    // Dashes of 5 with gaps of 4; the last one is cut at the right edge.
    for (double x = kLeft; x < right; x += 9)
        painter.drawLine(QPointF(x, targetY), QPointF(std::min(x + 5, right), targetY));

    const auto polyline = [&](const QList<double> &values, QColor colour, double width, bool dots) {
        QPolygonF points;
        const int n = int(values.size());
        // Needs at least two values, as the step divides by n - 1.
        for (int j = 0; j < n; ++j)
            points.append(QPointF(kLeft + j * (right - kLeft) / (n - 1), yOf(values[j])));
        if (dots) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            for (const QPointF &p : std::as_const(points))
                painter.drawEllipse(p, 3, 3);
            painter.setBrush(Qt::NoBrush);
        }
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(points);
    };
    if (equity.compare && equity.series.size() >= 3) {
        polyline(equity.series[1], kWins, 1.5, false);
        polyline(equity.series[2], kLosses, 1.5, false);
    }
    // Drawn last, so the recorded line and its dots lie over the other two.
    polyline(equity.series.first(), kRecorded, 3, true);
    painter.restore();
}

ScaleUpEquityChart::ScaleUpEquityChart(ScaleUpEquity equity, QWidget *parent)
    : QWidget(parent)
    , m_equity(std::move(equity))
{
    setObjectName(QStringLiteral("scale-up-equity-chart"));
    setFixedHeight(kHeight);
}

void ScaleUpEquityChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintScaleUpEquity(painter, QSizeF(size()), m_equity);
}

} // namespace dez

#include "moc_scale_up_equity_chart.cpp"
