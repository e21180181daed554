#pragma once

#include <QImage>
#include <QList>
#include <QScrollBar>
#include <QStyle>

namespace dez {

// A scroll bar that draws itself in bands of rows, as its style draws it whole. Qt 6.4's raster
// engine hands every blend of more than about a hundred runs (a tall fill has one or more a row)
// to its global thread pool and waits for it, and the hand-over costs the UI thread more than
// the blending: a band of rows on an image of its own is blended by the engine itself. A band
// lands as drawn only when the style covers it whole (the platform style's groove is opaque);
// otherwise, under a style sheet, and while a button is held on the bar, Qt draws it. The bands
// are kept for the next paint of the same bar: a screen that lays itself out as its answers
// arrive paints the bar again and again as it was.
class RowBandScrollBar : public QScrollBar {
public:
    static constexpr int kBandRows = 48;

    explicit RowBandScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Everything the style reads to draw the bar, so that equal keys draw equal bands.
    struct Drawn {
        QRect rect;
        int state = 0;
        int direction = 0;
        qint64 palette = 0;
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        int value = 0;
        int singleStep = 0;
        int pageStep = 0;
        bool upsideDown = false;
        int active = 0;
        const QStyle *style = nullptr;
        double ratio = 0;
        friend bool operator==(const Drawn &, const Drawn &) = default;
    };

    QStyle::SubControl m_hover = QStyle::SC_None;
    Drawn m_drawn;
    QList<QImage> m_bands; // as drawn for m_drawn; empty when Qt drew the bar
    bool m_held = false;
};

} // namespace dez
