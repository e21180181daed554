#include "kelvaro_dez_next/terminal/chart_painter.h"

#include "kelvaro_dez_next/terminal/chart_annotations.h"
#include "kelvaro_dez_next/terminal/chart_overlays.h"
#include "kelvaro_dez_next/terminal/chart_text.h"
#include "kelvaro_dez_next/terminal/position_marks.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace dez::terminal {

namespace {
constexpr quint32 kAxis = 0xFF718099;
constexpr quint32 kWick = 0xFF383633;
constexpr quint32 kRising = 0xFF9AD7CA;
constexpr quint32 kFalling = 0xFF9A50C8;
constexpr quint32 kAccent = 0xFF2864ED;
constexpr qint64 kCambodiaOffset = 25200; // the service shows every time in UTC+7

QColor colour(quint32 argb, double opacity = 1)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(opacity));
    return c;
}

bool sameBars(const QList<Bar> &a, const QList<Bar> &b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}
} // namespace

NativeChartPainter::NativeChartPainter(ChartGeometry geometry, QJsonObject chart, QJsonObject studies,
                                       std::optional<QPointF> crosshair, int precision, QList<QJsonObject> positions)
    : m_geometry(std::move(geometry))
    , m_chart(std::move(chart))
    , m_studies(std::move(studies))
    , m_crosshair(crosshair)
    , m_precision(precision)
    , m_positions(std::move(positions))
{
}

QString NativeChartPainter::watermark()
{
    const QString set = qEnvironmentVariable("KELVARO_TERMINAL_WATERMARK").trimmed();
    return set.isEmpty() ? QStringLiteral("Kelvaro Dez") : set.section(u'\n', 0, 0);
}

void NativeChartPainter::label(QPainter &canvas, const QString &text, QPointF position, const QColor &colour, double font)
{
    ChartText(text, colour, ChartText::Style{font, 400, 0, 3, false}, 110).paint(canvas, position);
}

void NativeChartPainter::overlay(QPainter &canvas, const QJsonObject &overlay) const
{
    paintOverlay(canvas, m_geometry, overlay);
}

void NativeChartPainter::paintAxes(QPainter &canvas) const
{
    const ChartGeometry &g = m_geometry;
    const QColor axis = colour(kAxis);
    canvas.save();
    canvas.setPen(QPen(colour(kAxis, 0.12), 0.5));
    for (int i = 0; i <= 6; ++i) {
        const double y = g.height() * i / 6;
        canvas.drawLine(QPointF(0, y), QPointF(g.width(), y));
    }
    for (int i = 0; i <= 4; ++i) {
        const double x = g.width() * i / 4;
        canvas.drawLine(QPointF(x, 0), QPointF(x, g.height()));
    }
    canvas.restore();
    for (int i = 0; i <= 6; ++i) {
        const double y = g.height() * i / 6;
        const double price = g.max() - (g.max() - g.min()) * i / 6;
        label(canvas, QString::number(price, 'f', m_precision), QPointF(g.width() + 5, y - 6), axis);
    }
    if (g.visible().isEmpty())
        return;
    const QList<Bar> &bars = g.bars();
    const qsizetype n = bars.size();
    const double s = n < 2 ? 300 : bars[1].time - bars[0].time;
    for (int i = 0; i <= 4; ++i) {
        const double x = g.width() * i / 4;
        const qsizetype k = g.start() + qsizetype(std::floor(i * g.visibleBars() / 4));
        const double time = k < n ? bars[k].time : bars[n - 1].time + double(k - n + 1) * s;
        const QString text = QDateTime::fromSecsSinceEpoch(qint64(std::floor(time)) + kCambodiaOffset, Qt::UTC)
                                 .toString(QStringLiteral("HH:mm"));
        // On a plot narrower than a time label the labels start at its left edge.
        label(canvas, text, QPointF(std::max(0.0, std::min(x, g.width() - 35)), g.height() + 7), axis);
    }
}

void NativeChartPainter::paintCandles(QPainter &canvas) const
{
    const ChartGeometry &g = m_geometry;
    const QPen wick(colour(kWick), 1);
    const QPen outline(colour(kWick), 0.7);
    canvas.save();
    for (const Bar &bar : g.visible()) {
        const double x = g.x(bar.time);
        canvas.setPen(wick);
        canvas.drawLine(QPointF(x, g.y(bar.high)), QPointF(x, g.y(bar.low)));
        const double top = std::min(g.y(bar.open), g.y(bar.close));
        const double bottom = std::max(g.y(bar.open), g.y(bar.close)) + 0.7;
        const QRectF body(QPointF(x - 0.3 * g.step(), top), QPointF(x + 0.3 * g.step(), bottom));
        canvas.fillRect(body, colour(bar.close >= bar.open ? kRising : kFalling));
        canvas.setPen(outline);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(body);
    }
    canvas.restore();
}

void NativeChartPainter::paintAverage(QPainter &canvas) const
{
    // A study switched off hides its line; a missing switch does not.
    if (m_studies.value(u"kelvaroEnabled") == QJsonValue(false))
        return;
    if (object(m_studies.value(u"kelvaro")).value(u"ema") != QJsonValue(true) || !m_chart.value(u"e200").isArray())
        return;
    const QJsonArray values = m_chart.value(u"e200").toArray();
    const ChartGeometry &g = m_geometry;
    QPainterPath path;
    bool started = false;
    for (qsizetype i = g.start(); i < g.end() && i < values.size(); ++i) {
        const auto value = number(values.at(i));
        if (!value)
            continue;
        const QPointF p(g.x(g.bars()[i].time), g.y(*value));
        if (started) {
            path.lineTo(p);
        } else {
            path.moveTo(p);
            started = true;
        }
    }
    if (!started)
        return;
    canvas.save();
    canvas.setPen(QPen(overlayInk(QStringLiteral("#d6b76b")), 1));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(path);
    canvas.restore();
}

void NativeChartPainter::paintLastPrice(QPainter &canvas) const
{
    const ChartGeometry &g = m_geometry;
    const double close = g.bars().last().close;
    const double y = g.y(close);
    if (y < 0 || y > g.height())
        return;
    canvas.save();
    canvas.setPen(QPen(colour(kAccent, 0.6), 0.5));
    canvas.drawLine(QPointF(0, y), QPointF(g.width(), y));
    QPainterPath tag;
    tag.addRoundedRect(QRectF(g.width(), y - 9, 64, 18), 3, 3);
    canvas.fillPath(tag, colour(kAccent));
    canvas.restore();
    label(canvas, QString::number(close, 'f', m_precision), QPointF(g.width() + 4, y - 6), Qt::white);
}

void NativeChartPainter::paint(QPainter &canvas, QSizeF size) const
{
    const ChartGeometry &g = m_geometry;
    QLinearGradient background(QPointF(0, 0), QPointF(0, size.height()));
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, QColor::fromRgba(0xFFFFEDBB));
    canvas.fillRect(QRectF(QPointF(0, 0), size), background);
    paintAxes(canvas);
    if (g.visible().isEmpty())
        return;

    canvas.save();
    canvas.setClipRect(QRectF(0, 0, g.width(), g.height()));
    QList<QJsonObject> overlays = objects(m_chart.value(u"overlays"));
    overlays.append(positionLines(g, m_positions));
    for (const QJsonObject &line : overlays) {
        const QString type = textValue(line.value(u"type"), QString());
        if (type == u"rectangle" || type == u"trend_line" || type == u"horizontal_line" || type == u"polyline")
            overlay(canvas, line);
    }
    if (overlays.isEmpty())
        paintShapes(canvas, g, objects(m_chart.value(u"shapes")));
    paintCandles(canvas);
    paintAverage(canvas);
    paintPositionTags(canvas, g, m_positions, m_precision);
    for (const QJsonObject &icon : overlays) {
        if (textValue(icon.value(u"type"), QString()) == u"icon")
            overlay(canvas, icon);
    }
    paintAnnotations(canvas, chartAnnotations(g, overlays));
    if (m_crosshair) {
        canvas.save();
        canvas.setPen(QPen(colour(kAxis, 0.6), 0));
        canvas.drawLine(QPointF(m_crosshair->x(), 0), QPointF(m_crosshair->x(), g.height()));
        canvas.drawLine(QPointF(0, m_crosshair->y()), QPointF(g.width(), m_crosshair->y()));
        canvas.restore();
    }
    label(canvas, watermark(), QPointF(std::max(g.width() / 2 - 48, 0.0), g.height() - 38), colour(kAccent, 0.35), 11);
    canvas.restore();
    paintLastPrice(canvas);
}

bool NativeChartPainter::shouldRepaint(const NativeChartPainter &old) const
{
    const ChartGeometry &a = m_geometry;
    const ChartGeometry &b = old.m_geometry;
    if (!sameBars(a.bars(), b.bars()) || a.size() != b.size() || a.visibleBars() != b.visibleBars()
        || a.rightOffset() != b.rightOffset() || a.min() != b.min() || a.max() != b.max())
        return true;
    if (m_crosshair != old.m_crosshair || m_precision != old.m_precision
        || m_chart.value(u"receivedAt") != old.m_chart.value(u"receivedAt"))
        return true;
    for (QStringView flag : {u"kelvaroEnabled", u"velmoraEnabled"}) {
        if (m_studies.value(flag) != old.m_studies.value(flag))
            return true;
    }
    if (object(m_studies.value(u"kelvaro")).value(u"ema") != object(old.m_studies.value(u"kelvaro")).value(u"ema"))
        return true;
    // Positions are compared by value: a new state whose positions read the same draws the same marks.
    return m_positions != old.m_positions;
}

} // namespace dez::terminal
