#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QPainter;

namespace dez {

class DezStore;
struct FeedStory;

// One colour style of a text story: a top-to-bottom gradient.
struct FeedStoryStyle {
    QString key;
    QRgb top;
    QRgb bottom;
};

// The six styles in the order the composer offers them; "night" first, the fallback.
extern const QList<FeedStoryStyle> storyGrounds;
const FeedStoryStyle &feedStoryStyle(const QString &key);

// The small candlestick chart of a ground, from closed formulas: the same story always paints
// the same chart. A bull take climbs, a bear take falls, one without mood drifts sideways.
struct FeedStoryCandle {
    QLineF wick;
    QRectF body;
};

struct FeedStoryChart {
    QList<double> grid; // the y of each grid line
    QList<FeedStoryCandle> candles;
    QPolygonF closes;
    double wickWidth = 1;
    double lineWidth = 1.5;
    QPointF last;
    double dotRadius = 3;
    double haloRadius = 7;
};

// The close of candle i (0 to 17) on a ground `height` tall.
double feedStoryClose(int i, double height, const QString &mood);
FeedStoryChart feedStoryChart(QSizeF size, const QString &mood);
void paintFeedStoryGround(QPainter &painter, const QRectF &area, const FeedStoryStyle &style, const QString &mood);

// The painted background of a take; it fills its space and repaints only when its colours or
// its mood change.
class FeedStoryGround : public QWidget {
    Q_OBJECT
public:
    FeedStoryGround(const QString &style, const QString &mood, QWidget *parent = nullptr);
    void setGround(const QString &style, const QString &mood);
    const FeedStoryStyle &style() const { return *m_style; }
    const QString &mood() const { return m_mood; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const FeedStoryStyle *m_style;
    QString m_mood;
};

// The bull or bear badge: the large form shows the icon and "Bullish" or "Bearish", the small
// one the icon alone. Any mood but "bull" reads as bear.
class FeedStoryMood : public QWidget {
    Q_OBJECT
public:
    FeedStoryMood(const QString &mood, bool large, QWidget *parent = nullptr);
    bool bull() const { return m_bull; }
    QColor colour() const;
    QString word() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont iconFont() const;
    QFont wordFont() const;

    bool m_bull;
    bool m_large;
};

// The face of one story: its picture (the preview when compact; a video always shows its
// preview) or, for a take, its ground with its text centred over it.
class FeedStoryPicture : public QWidget {
    Q_OBJECT
public:
    FeedStoryPicture(DezStore *store, std::shared_ptr<FeedStory> story, bool compact, QWidget *parent = nullptr);

    // The take's size in pixels and the lines it shows (the last one cut with an ellipsis when
    // the text runs longer); none for a story with media.
    double textSize() const;
    QStringList lines() const;
    // The top of the text block.
    double textTop() const;

    static double takeTextSize(const QString &text, bool compact);
    // How many times the take's text was laid out: once per width it is shown at.
    int layouts() const { return m_layouts; }
    // How many times the take was drawn: at most twice for a size, then copied.
    int drawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Line {
        QString text;
        double width;
    };
    // The lines for the current width, laid out once for it.
    const QList<Line> &layOut() const;
    void paintTake(QPainter &painter) const;
    QFont textFont() const;
    double lineHeight() const { return textSize() * 1.25; }

    std::shared_ptr<FeedStory> m_story;
    bool m_compact;
    QWidget *m_media = nullptr;
    mutable int m_laidWidth = -1;
    mutable QList<Line> m_lines;
    mutable int m_layouts = 0;
    // The ground and the take kept for a size painted more than once: a repaint (a fade over it,
    // a card beside it) copies it.
    QPixmap m_picture;
    QSize m_paintedPixels;
    mutable int m_drawn = 0;
};

} // namespace dez
