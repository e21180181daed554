#pragma once

#include <QList>
#include <QPixmap>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace dez {

class FeedClock;

// One candle of the decorative chart, left to right; levels run about 0 to 1.
struct FeedArtCandle {
    double x = 0;
    qint64 index = 0;
    double open = 0;
    double close = 0;
    double opacity = 0;
    bool newest = false;
};

// The candles the art draws in an area at a clock value; none for an empty area.
QList<FeedArtCandle> feedArtCandles(QSizeF area, double left, double top, double value);
// Paints the whole art (glow, grid, candles, trend, price line and halo) into the area.
void paintFeedChartArt(QPainter &painter, QSizeF area, double left, double top, double value);

// A decorative candlestick chart that drifts left while its clock runs; it shows no data.
class FeedChartArt : public QWidget {
    Q_OBJECT
public:
    FeedChartArt(bool animate, double left, double top, QWidget *parent = nullptr);
    ~FeedChartArt() override;

    FeedClock *clock() const { return m_clock; }
    bool animate() const { return m_animate; }
    void setValues(bool animate, double left, double top);
    // How many times the art was drawn: a still one once for the size it shows at.
    int drawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void runClock();

    bool m_animate;
    double m_left;
    double m_top;
    FeedClock *m_clock;
    int m_drawn = 0;
    // The still art at its size: a repaint of the card around it copies it.
    QPixmap m_still;
};

} // namespace dez
