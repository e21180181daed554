/*
 * Draws a make-believe candlestick chart from fixed sine curves and shows it in a widget.
 * feedArtCandles turns a clock value into a scroll phase and returns candles with x positions and
 * levels; paintFeedChartArt maps those levels to pixels, over a glow and grid and under a trend
 * line and halo. FeedChartArt repaints that picture as its clock changes or, when not animated,
 * keeps one pixmap drawn at value 0 and shares it through QPixmapCache. Nothing is random, so
 * equal arguments give an equal picture, and a cached copy stays valid.
 */
#include "kelvaro_workspace/ui/feed/feed_chart_art.h"

#include "kelvaro_workspace/core/feed/feed_clock.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

constexpr double kArtSlot = 18;
constexpr quint32 kArtGlow = 0xFFA070FF;
constexpr quint32 kArtRising = 0xFF5EE6C0;
constexpr quint32 kArtFalling = 0xFFC9B8FF;

// Maps a candle number to a level. The three sines add at most 0.2 + 0.11 + 0.1 = 0.41 to the
// middle 0.5, so a level stays within 0.09 to 0.91.
double artLevel(double k)
{
    return 0.5 + 0.2 * std::sin(0.17 * k) + 0.11 * std::sin(0.61 * k + 1.3) + 0.1 * std::sin(2.1 * k + 0.4);
}

// artLevel without its fastest sine, so the trend follows the candles smoothly; the shared terms
// must change together.
double artTrend(double u)
{
    return 0.5 + 0.2 * std::sin(0.17 * u) + 0.11 * std::sin(0.61 * u + 1.3);
}

QColor artWhite(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// The vertical band the levels are drawn in.
struct ArtBand {
    double from;
    double height;
    double y(double u) const { return from + (1 - u) * height; }
};

// Keeps 14% of the space below the top free at either end. With height 100 and top 0.42 the span
// is 58, so level 1 lies at y 50.12 and level 0 at 91.88.
ArtBand artBandOf(QSizeF area, double top)
{
    const double h = area.height();
    const double span = (1 - top) * h;
    return {top * h + 0.14 * span, 0.72 * span};
}

} // namespace

QList<FeedArtCandle> feedArtCandles(QSizeF area, double left, double top, double value)
{
    Q_UNUSED(top);
    QList<FeedArtCandle> candles;
    const double w = area.width();
    if (w <= 0 || area.height() <= 0)
        return candles;
    const double l = left * w;
    // The chart moves 5 pixels per clock unit, so one slot of 18 takes 3.6 units. k0 counts whole
    // slots passed and f is the part of the next: at 7.3, p is about 2.03, k0 is 2 and f about
    // 0.03.
    const double p = value * 5 / 18;
    const double k0 = std::floor(p);
    const double f = p - k0;
    const int n = int(std::ceil((w - l) / kArtSlot));
    // Counts down so that candles come out left to right, t = 0 being the newest. For width 600,
    // left 0.3 and value 0, n is 24; the first candle kept is t = 23 at x = 174, and the newest
    // stands at 588.
    for (int t = n + 2; t >= 0; --t) {
        const double x = (w - 30) - (t - 1 + f) * kArtSlot;
        if (x < l - kArtSlot)
            continue;
        FeedArtCandle candle;
        candle.x = x;
        // When f wraps to 0, k0 rises by one and t + 1 takes over the x and index that t had, so
        // the drift shows no jump.
        candle.index = qint64(k0) + n - t + 2;
        const double k = double(candle.index);
        candle.open = artLevel(k);
        candle.newest = t == 0;
        // The newest candle grows from its open toward the next level as f rises; a finished close
        // equals the next candle's open.
        candle.close = candle.newest ? candle.open + (artLevel(k + 1) - candle.open) * f : artLevel(k + 1);
        candle.opacity = 0.68 * std::clamp((x - l) / (0.4 * (w - l)), 0.0, 1.0);
        candles.append(candle);
    }
    return candles;
}

void paintFeedChartArt(QPainter &painter, QSizeF area, double left, double top, double value)
{
    const double w = area.width();
    const double h = area.height();
    if (w <= 0 || h <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double l = left * w;
    const double t = top * h;

    QRadialGradient glow(QPointF(0.9 * w, 0.25 * h), std::max(0.4 * w, h));
    QColor violet = QColor::fromRgba(kArtGlow);
    violet.setAlphaF(0.4f);
    glow.setColorAt(0, violet);
    violet.setAlphaF(0);
    glow.setColorAt(1, violet);
    painter.fillRect(QRectF(QPointF(0, 0), area), glow);

    QLinearGradient gridFade(QPointF(l, 0), QPointF(w, 0));
    gridFade.setColorAt(0, artWhite(0));
    gridFade.setColorAt(1, artWhite(0.07));
    painter.setPen(QPen(QBrush(gridFade), 1));
    for (double y = 15 + t; y < h; y += 27)
        painter.drawLine(QPointF(l, y), QPointF(w, y));

    const ArtBand band = artBandOf(area, top);
    const QList<FeedArtCandle> candles = feedArtCandles(area, left, top, value);
    QPainterPath trendPath;
    QPointF last;
    const double p = value * 5 / 18;
    const double f = p - std::floor(p);
    for (const FeedArtCandle &candle : candles) {
        const double k = double(candle.index);
        QColor colour = QColor::fromRgba(candle.close >= candle.open ? kArtRising : kArtFalling);
        colour.setAlphaF(float(candle.opacity));
        // Wicks reach 0.02 to 0.06 beyond the body, so levels of 0.09 to 0.91 keep them between
        // 0.03 and 0.97, inside the band.
        const double high = std::max(candle.open, candle.close) + 0.02 + 0.04 * (0.5 + 0.5 * std::sin(2.7 * k));
        const double low = std::min(candle.open, candle.close) - (0.02 + 0.04 * (0.5 + 0.5 * std::sin(2.7 * (k + 5))));
        painter.setPen(QPen(colour, 1.3));
        painter.drawLine(QPointF(candle.x, band.y(high)), QPointF(candle.x, band.y(low)));
        const double yTop = band.y(std::max(candle.open, candle.close));
        const double bodyHeight = std::max(2.0, band.y(std::min(candle.open, candle.close)) - yTop);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(candle.x - 5.4, yTop, 10.8, bodyHeight), 2, 2);
        const QPointF point(candle.x, band.y(candle.newest ? artTrend(k + f) : artTrend(k + 1)));
        if (trendPath.elementCount() == 0)
            trendPath.moveTo(point);
        else
            trendPath.lineTo(point);
        last = QPointF(candle.x, band.y(candle.close));
    }
    // The newest candle has the greatest x, so if any was kept it was too, and last holds its
    // close.
    if (!candles.isEmpty()) {
        QLinearGradient trendFade(QPointF(l, 0), QPointF(w, 0));
        trendFade.setColorAt(0, artWhite(0));
        trendFade.setColorAt(1, artWhite(0.8));
        QPen trendPen(QBrush(trendFade), 2);
        trendPen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(trendPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(trendPath);
        painter.setPen(QPen(artWhite(0.45), 1));
        painter.drawLine(last, QPointF(w, last.y()));
        // As a goes from 0 to 1 the halo widens from radius 7 to 11 and pales from opacity 0.22 to
        // 0.1.
        const double a = 0.5 + 0.5 * std::sin(2.2 * value);
        painter.setPen(Qt::NoPen);
        painter.setBrush(artWhite(0.1 + 0.12 * (1 - a)));
        painter.drawEllipse(last, 7 + 4 * a, 7 + 4 * a);
        painter.setBrush(artWhite(1));
        painter.drawEllipse(last, 3.2, 3.2);
    }
    painter.restore();
}

FeedChartArt::FeedChartArt(bool animate, double left, double top, QWidget *parent)
    : QWidget(parent)
    , m_animate(animate)
    , m_left(left)
    , m_top(top)
    , m_clock(new FeedClock(false, {}, this))
{
    setObjectName(QStringLiteral("feed-chart-art"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration only: nothing here for a screen reader to announce.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    connect(m_clock, &FeedClock::changed, this, qOverload<>(&QWidget::update));
}

FeedChartArt::~FeedChartArt()
{
    m_clock->dispose();
}

void FeedChartArt::setValues(bool animate, double left, double top)
{
    // Compared before the members are overwritten. paintEvent checks the kept pixmap only for size
    // and ratio, so a new placement has to drop it here.
    const bool moved = left != m_left || top != m_top;
    if (moved || animate != m_animate)
        m_still = QPixmap();
    m_animate = animate;
    m_left = left;
    m_top = top;
    runClock();
    if (moved)
        update();
}

// Called on show, on hide and on new values, because the answer of feedMoves can change with them;
// the tests expect a stopped clock after hide() and under reduced motion.
void FeedChartArt::runClock()
{
    m_clock->run(m_animate && feedMoves(this));
}

void FeedChartArt::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    runClock();
}

void FeedChartArt::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    runClock();
}

void FeedChartArt::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_animate) {
        ++m_drawn;
        paintFeedChartArt(p, size(), m_left, m_top, m_clock->value());
        return;
    }
    // A still chart is the picture at phase 0, whatever its clock once counted.
    const double ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels: 360 by 110 at ratio 1.5 needs 540 by 165. A null
    // pixmap has size 0 by 0, so the first paint of a visible size gets past the check below.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_still.size() != pixels || m_still.devicePixelRatio() != ratio) {
        // The still picture depends on its size and placement alone: a card made again (the feed
        // opened again, a thread's card) copies the one drawn before.
        const QString key = QStringLiteral("feed-chart-art:%1x%2@%3:%4:%5")
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(ratio)
                                .arg(m_left)
                                .arg(m_top);
        if (!QPixmapCache::find(key, &m_still)) {
            ++m_drawn;
            m_still = QPixmap(pixels);
            // With the ratio set, the painter works in logical units, which is why size() and not
            // pixels goes to the paint call.
            m_still.setDevicePixelRatio(ratio);
            m_still.fill(Qt::transparent);
            QPainter into(&m_still);
            paintFeedChartArt(into, size(), m_left, m_top, 0);
            into.end();
            QPixmapCache::insert(key, m_still);
        }
    }
    p.drawPixmap(0, 0, m_still);
}

} // namespace dez

#include "moc_feed_chart_art.cpp"
