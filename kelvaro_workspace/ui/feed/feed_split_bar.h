#pragma once

#include "kelvaro_workspace/core/feed/feed_text.h"

#include <QList>
#include <QWidget>

namespace dez {

// A thin bar of parts side by side, each as wide as its share of the weights, no gap between.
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
    // Where each part lies across a width.
    QList<QRectF> partRects(double width) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Part> m_parts;
    int m_height;
};

} // namespace dez
