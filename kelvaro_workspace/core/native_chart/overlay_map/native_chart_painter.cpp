/*
 * Draws the overlay-map chart in fixed layers, from background and grid through trades, overlays,
 * candles and labels to the crosshair and price tag. NativeChartPainter::paint sets that order,
 * and later layers cover earlier ones. Positions on the plot come from the shared ChartGeometry,
 * which maps times to x and prices to y, with y growing downwards. Content inside the plot is
 * painted under a clip, while axis texts and the price tag lie outside it. Several layers read the
 * first or last bar, so paint returns early when no bar is in view.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/native_chart_painter.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_accelerator.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_book_overlays.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/position_marks.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <cmath>

namespace dez {

namespace {
constexpr qint64 kServiceOffset = 25200; // the service shows every time in UTC+7
constexpr QRgb kAccent = 0x2864ED;
constexpr QRgb kWin = 0x168D70;
constexpr QRgb kLoss = 0xCE405B;

// The constants carry no alpha byte; QColor::fromRgb ignores alpha and starts opaque, and the
// opacity is then set on its own.
QColor rgb(QRgb value, double opacity = 1)
{
    QColor c = QColor::fromRgb(value);
    c.setAlphaF(float(opacity));
    return c;
}

QColor axisColour(bool dark, double opacity = 1) { return rgb(dark ? 0x8291AD : 0x718099, opacity); }
QColor wickColour(bool dark) { return rgb(dark ? 0xC1C7D0 : 0x383633); }

// Seconds between bars, taken from the first two bars alone, so a gap later in the data does not
// change it. With fewer than two bars it falls back to 300.
double barSpacing(const QList<Bar> &bars) { return bars.size() < 2 ? 300 : bars[1].time - bars[0].time; }
} // namespace

NativeChartPainter::NativeChartPainter(ChartGeometry geometry, QJsonObject chartData, QJsonObject preferences,
                                       QList<QJsonObject> drawings, std::optional<QPointF> crosshair, bool dark,
                                       QString fontFamily, Options options)
    : m_geometry(std::move(geometry))
    , m_chartData(std::move(chartData))
    , m_preferences(std::move(preferences))
    , m_drawings(std::move(drawings))
    , m_crosshair(crosshair)
    , m_dark(dark)
    , m_fontFamily(std::move(fontFamily))
    , m_options(std::move(options))
{
}

QString NativeChartPainter::attribution() { return QStringLiteral("Kelvaro Dez"); }

void NativeChartPainter::overlay(QPainter &canvas, const QJsonObject &overlay) const
{
    paintOverlay(canvas, m_geometry, overlay, m_dark);
}

void NativeChartPainter::label(QPainter &canvas, const QString &text, QPointF offset, const QColor &color,
                               double font) const
{
    paintChartLabel(canvas, text, offset, color, font, m_fontFamily);
}

void paintOverlayMapGrid(QPainter &canvas, const ChartGeometry &g, int precision, bool dark, const QString &family)
{
    const auto label = [&](const QString &text, QPointF at, const QColor &colour) {
        paintChartLabel(canvas, text, at, colour, 9, family);
    };
    const double w = g.width();
    const double h = g.height();
    canvas.save();
    canvas.setPen(QPen(axisColour(dark, 0.12), 0.5));
    for (int i = 0; i <= 6; ++i)
        canvas.drawLine(QPointF(0, h * i / 6), QPointF(w, h * i / 6));
    for (int i = 0; i <= 4; ++i)
        canvas.drawLine(QPointF(w * i / 4, 0), QPointF(w * i / 4, h));
    canvas.restore();
    const QColor axis = axisColour(dark);
    for (int i = 0; i <= 6; ++i) {
        // Row 0 is the top of the plot and so the highest price. With a range of 1998 to 2010 the
        // rows step by 2, and row 1 reads 2008. The text is raised by 6 pixels to sit beside its
        // line rather than under it.
        const double price = g.max() - (g.max() - g.min()) * i / 6;
        label(QString::number(price, 'f', precision), QPointF(w + 5, h * i / 6 - 6), axis);
    }
    // The time texts below read the last bar for slots beyond the data, so they need bars; the
    // grid and the price texts above do not.
    if (g.visible().isEmpty())
        return;
    const QList<Bar> &bars = g.bars();
    const qsizetype n = bars.size();
    const double s = barSpacing(bars);
    for (int i = 0; i <= 4; ++i) {
        const qsizetype k = g.start() + qsizetype(std::floor(i * g.visibleCount() / 4));
        // A slot may lie to the right of the newest bar, and its time is then extended by the bar
        // spacing. With 110 bars, slot 120 is 11 spacings after the last bar, whose index is 109.
        const double time = k < n ? bars[k].time : bars[n - 1].time + double(k - n + 1) * s;
        // The offset is added first and the result formatted as UTC, so the machine's own time
        // zone has no influence: 1709280000 is 08:00 UTC and shows as "15:00".
        const QString text = QDateTime::fromSecsSinceEpoch(qint64(std::floor(time)) + kServiceOffset, Qt::UTC)
                                 .toString(QStringLiteral("HH:mm"));
        // On a plot narrower than a time text the texts start at its left edge.
        label(text, QPointF(std::max(0.0, std::min(w * i / 4, w - 35)), h + 7), axis);
    }
}

// Draws a trade as a line from entry to exit, a filled triangle at the entry and a ring at the
// exit. Precondition: at least one visible bar, because the first and last are read at once; paint
// returns before calling this when there is none.
void NativeChartPainter::paintClosedTrades(QPainter &canvas) const
{
    const ChartGeometry &g = m_geometry;
    const double first = g.visible().first().time;
    const double last = g.visible().last().time;
    const QList<QJsonObject> &history = m_options.tradeHistory;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < std::min<qsizetype>(history.size(), 100); ++i) {
        const QJsonObject &trade = history[i];
        const auto openAt = brokerTradeTime(trade.value(u"openAt"));
        const auto closedAt = brokerTradeTime(trade.value(u"closedAt"));
        const auto open = number(trade.value(u"open"));
        const auto close = number(trade.value(u"close"));
        if (!openAt || !closedAt || !open || !close || !(*open > 0) || !(*close > 0))
            continue;
        // Keeps a trade whose time span touches the visible bars. One that opened before the first
        // and closed after the last is kept too, since its line crosses the view.
        if (*closedAt < *openAt || *closedAt < first || *openAt > last)
            continue;
        // Any side other than "buy", a missing one included, is handled as a sell from here on.
        const bool buy = textValue(trade.value(u"side"), QString()).toLower() == u"buy";
        const bool won = buy ? *close >= *open : *close < *open;
        const QColor result = rgb(won ? kWin : kLoss);
        const QPointF entry(g.x(*openAt), g.y(*open));
        const QPointF exit(g.x(*closedAt), g.y(*close));
        QColor faded = result;
        faded.setAlphaF(0.65f);
        canvas.setPen(QPen(faded, 1));
        canvas.drawLine(entry, exit);
        const double d = buy ? 1 : -1; // a buy's triangle hangs below its entry pointing up
        // For an entry at y 100, a buy has its tip at 105 and its base at 111, a sell its tip at
        // 95 and its base at 89, pointing down.
        const QPolygonF triangle{QPointF(entry.x(), entry.y() + 5 * d), QPointF(entry.x() - 4, entry.y() + 11 * d),
                                 QPointF(entry.x() + 4, entry.y() + 11 * d)};
        canvas.setPen(Qt::NoPen);
        // The triangle's colour tells the side, whereas the line and the ring tell the result, so
        // a losing buy shows both colours. The brush is cleared afterwards to leave the ring
        // hollow.
        canvas.setBrush(rgb(buy ? kWin : kLoss));
        canvas.drawPolygon(triangle);
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(result, 1.5));
        canvas.drawEllipse(exit, 3, 3);
    }
    canvas.restore();
}

void paintOverlayMapCandles(QPainter &canvas, const ChartGeometry &g, bool dark)
{
    const QPen wick(wickColour(dark), 1);
    const QPen outline(wickColour(dark), 0.7);
    canvas.save();
    for (const Bar &bar : g.visible()) {
        const double x = g.x(bar.time);
        canvas.setPen(wick);
        canvas.drawLine(QPointF(x, g.y(bar.high)), QPointF(x, g.y(bar.low)));
        const double top = std::min(g.y(bar.open), g.y(bar.close));
        // The extra 0.7 pixel gives a bar with equal open and close a body that can still be seen;
        // without it the rectangle would have no height. The body is 0.6 of a step wide, leaving a
        // gap between neighbours.
        const double bottom = std::max(g.y(bar.open), g.y(bar.close)) + 0.7;
        const QRectF body(QPointF(x - 0.3 * g.step(), top), QPointF(x + 0.3 * g.step(), bottom));
        canvas.fillRect(body, rgb(bar.close >= bar.open ? 0x9AD7CA : 0x9A50C8));
        canvas.setPen(outline);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(body);
    }
    canvas.restore();
}

void paintOverlayMapAverage(QPainter &canvas, const ChartGeometry &g, const QJsonObject &chartData,
                            const QJsonObject &preferences, bool dark)
{
    // A study switched off hides its line; a missing switch does not.
    if (preferences.value(u"kelvaroEnabled") == QJsonValue(false))
        return;
    // Unlike the study switch above, this setting must be exactly true; a missing value or a
    // number such as 1 leaves the line out.
    if (object(preferences.value(u"kelvaro")).value(u"ema") != QJsonValue(true) || !chartData.value(u"e200").isArray())
        return;
    const QJsonArray values = chartData.value(u"e200").toArray();
    QPainterPath path;
    bool started = false;
    // The values run parallel to the bars, one index for both. A list shorter than the visible
    // range just ends the line early.
    for (qsizetype i = g.start(); i < g.end() && i < values.size(); ++i) {
        const auto value = number(values.at(i));
        // An unreadable value, such as a null, adds no point and does not break the path: the
        // values on either side of it are joined by a straight line.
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
    canvas.setPen(QPen(overlayInk(QStringLiteral("#d6b76b"), dark), 1));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(path);
    canvas.restore();
}

void NativeChartPainter::paintLabels(QPainter &canvas, const QList<QJsonObject> &overlays) const
{
    for (const QJsonObject &o : overlays)
        paintChartAcceleratorMarker(canvas, m_geometry, o, m_dark);
    // Both branches take the same inputs, so the cache decides only whether placed labels can be
    // kept between paints. The pointer is borrowed: the painter never deletes it, and it has to
    // outlive this call.
    const QList<ChartAnnotation> placed =
        m_options.labelCache ? m_options.labelCache->annotations(m_geometry, overlays, m_dark, m_options.labelExclusions,
                                                                 m_fontFamily)
                             : chartAnnotations(m_geometry, overlays, m_dark, m_options.labelExclusions, m_fontFamily);
    for (const ChartAnnotation &a : placed) {
        paintAnnotationLeader(canvas, a.overlay, a.anchor, a.bounds, a.color);
        a.paint(canvas);
    }
}

void paintOverlayMapLastPrice(QPainter &canvas, const ChartGeometry &g, int precision, const QString &family)
{
    // Takes the newest loaded bar, not the newest visible one, so the tag stays at the latest
    // price when the view is scrolled back. Needs at least one bar.
    const double close = g.bars().last().close;
    const double y = g.y(close);
    // Written as a negated range so that a NaN position is rejected too.
    if (!(y >= 0 && y <= g.height()))
        return;
    canvas.save();
    canvas.setPen(QPen(rgb(kAccent, 0.6), 0.5));
    canvas.drawLine(QPointF(0, y), QPointF(g.width(), y));
    QPainterPath tag;
    tag.addRoundedRect(QRectF(g.width(), y - 9, 64, 18), 3, 3);
    canvas.fillPath(tag, rgb(kAccent));
    canvas.restore();
    paintChartLabel(canvas, QString::number(close, 'f', precision), QPointF(g.width() + 4, y - 6), Qt::white, 9, family);
}

void NativeChartPainter::paint(QPainter &canvas, QSizeF size) const
{
    const ChartGeometry &g = m_geometry;
    QLinearGradient background(QPointF(0, 0), QPointF(0, size.height()));
    background.setColorAt(0, m_dark ? rgb(0x141B23) : QColor(Qt::white));
    background.setColorAt(1, m_dark ? rgb(0x28251C) : rgb(0xFFEDBB));
    canvas.fillRect(QRectF(QPointF(0, 0), size), background);
    paintOverlayMapGrid(canvas, g, m_options.precision, m_dark, m_fontFamily);
    if (g.visible().isEmpty())
        return;

    // The clip starts only after the grid, whose axis texts lie outside the plot. The early return
    // above comes before this save, so save and restore stay paired.
    canvas.save();
    canvas.setClipRect(QRectF(0, 0, g.width(), g.height()));
    paintClosedTrades(canvas);
    QList<QJsonObject> overlays = objects(m_chartData.value(u"overlays"));
    overlays.append(positionLines(g, m_options.tradePositions));
    // These types go under the candles. Icons wait for a later pass over the candles, and
    // paintLabels gets the full list at the end.
    for (const QJsonObject &line : overlays) {
        const QString type = textValue(line.value(u"type"), QString());
        if (type == u"rectangle" || type == u"trend_line" || type == u"horizontal_line" || type == u"polyline")
            overlay(canvas, line);
    }
    // The plain shapes are a fallback for when there is no overlay at all. Position lines have
    // already been appended, so one of them is enough to leave the shapes out. The member's
    // drawings are added in both cases.
    QList<QJsonObject> shapes = overlays.isEmpty() ? objects(m_chartData.value(u"shapes")) : QList<QJsonObject>();
    shapes.append(m_drawings);
    paintShapes(canvas, g, shapes, m_fontFamily);
    paintOverlayMapCandles(canvas, g, m_dark);
    paintOverlayMapAverage(canvas, g, m_chartData, m_preferences, m_dark);
    paintPositionTags(canvas, g, m_options.tradePositions, m_options.precision, m_dark, m_fontFamily);

    // A caption's own triangle stands in for its companion icon.
    QSet<QString> captions;
    // Collected in a pass of its own because an icon may stand before its caption in the list.
    for (const QJsonObject &o : overlays) {
        if (NativeAcceleratorCaption::read(o))
            captions.insert(textValue(o.value(u"key"), QString()));
    }
    for (const QJsonObject &icon : overlays) {
        if (textValue(icon.value(u"type"), QString()) != u"icon")
            continue;
        const QString key = textValue(icon.value(u"key"), QString());
        // "triangle" has 8 letters, so chopping them leaves the caption's key: the icon
        // "abctriangle" is skipped when a caption "abc" exists, and drawn otherwise.
        if (key.endsWith(u"triangle") && captions.contains(key.chopped(8)))
            continue;
        overlay(canvas, icon);
    }
    paintLabels(canvas, overlays);

    if (m_crosshair) {
        canvas.save();
        // Width 0 is Qt's cosmetic pen, one pixel wide whatever the canvas scale.
        canvas.setPen(QPen(axisColour(m_dark, 0.6), 0));
        canvas.drawLine(QPointF(m_crosshair->x(), 0), QPointF(m_crosshair->x(), g.height()));
        canvas.drawLine(QPointF(0, m_crosshair->y()), QPointF(g.width(), m_crosshair->y()));
        canvas.restore();
    }
    label(canvas, attribution(), QPointF(std::max(g.width() / 2 - 48, 0.0), g.height() - 38), rgb(kAccent, 0.35), 11);
    canvas.restore();
    // Must follow the restore above: the price tag begins at the plot's right edge, and the clip
    // would cut it away.
    paintOverlayMapLastPrice(canvas, g, m_options.precision, m_fontFamily);
}

} // namespace dez
