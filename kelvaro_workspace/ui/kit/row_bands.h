#pragma once

#include <QScrollBar>
#include <QStyle>

namespace dez {

// A scroll bar that draws itself in bands of rows, as its style draws it whole. Qt 6.4's raster
// engine hands every blend of more than about a hundred runs (a tall fill has one or more a row)
// to its global thread pool and waits for it, and the hand-over costs the UI thread more than
// the blending: a band of rows on an image of its own is blended by the engine itself. A band
// lands as drawn only when the style covers it whole (the platform style's groove is opaque);
// otherwise, under a style sheet, and while a button is held on the bar, Qt draws it.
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
    QStyle::SubControl m_hover = QStyle::SC_None;
    bool m_held = false;
};

} // namespace dez
