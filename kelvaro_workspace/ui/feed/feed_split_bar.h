#pragma once

#include "kelvaro_workspace/core/feed/feed_text.h"

#include <QList>
#include <QWidget>

namespace dez {

// A thin bar of parts side by side, each as wide as its share of the weights, with no gap between
// them unless one is set.
class FeedSplitBar : public QWidget {
    Q_OBJECT
public:
    struct Part {
        FeedTone tone;
        double weight;
        friend bool operator==(const Part &, const Part &) = default;
    };
    FeedSplitBar(QList<Part> parts, int height, QWidget *parent = nullptr);

    const QList<Part> &parts() const { return m_parts; }
    // A gap between neighbouring parts that have a weight above 0.
    void setGap(double gap);
    // Where each part lies across a width.
    QList<QRectF> partRects(double width) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Part> m_parts;
    int m_height;
    double m_gap = 0;
};

} // namespace dez
