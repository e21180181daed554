#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;

namespace dez {

// The part of a decoration that reaches past its widget's box: a halo, a glow behind a card, a
// frame around a face. Qt clips a widget's painting to its box, so the spill is a layer of its
// own over the widget grown by `room`, placed in the nearest ancestor with space for it (never
// past a scrolling view's viewport or the window), and kept on the widget through every move,
// resize, show and hide. The widget itself keeps its own size in the layout.
class FeedDecorSpill : public QWidget {
    Q_OBJECT
public:
    // `under`: painted beneath the branch that holds the widget; `over`: just above it.
    enum class Layer { under, over };
    // Paints the spill; `box` is the widget's own box in the spill's coordinates.
    using Paint = std::function<void(QPainter &painter, const QRectF &box)>;

    FeedDecorSpill(QWidget *target, QMargins room, Layer layer, Paint paint);

    QWidget *target() const { return m_target; }
    // The widget's box in the spill's coordinates.
    QRect box() const;
    // Finds the place again and follows the widget there.
    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *hostFor() const;
    void watch(QWidget *host);

    QPointer<QWidget> m_target;
    QMargins m_room;
    Layer m_layer;
    Paint m_paint;
    QList<QPointer<QWidget>> m_watched;
    bool m_following = false;
};

} // namespace dez
