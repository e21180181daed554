#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>

class QWidget;

namespace dez {

// Moving and resizing a frameless window: a band along its edges resizes it (over the content
// too), and a move can be started from the caption. The system's move and resize loops are used
// where the window system has them; elsewhere the window follows the pointer by our own means.
class WindowEdges : public QObject {
    Q_OBJECT
public:
    // The thickness of the resize band, in logical pixels (the padded border plus the sizing frame).
    static constexpr int kThickness = 8;

    explicit WindowEdges(QWidget *window, QObject *parent = nullptr);
    ~WindowEdges() override;

    // The edges that a press at this point of the window resizes; none while maximised.
    Qt::Edges edgesAt(QPoint point) const;
    // Starts moving the window with the pointer, whose button is held.
    void startMove();
    bool following() const { return m_edges != Qt::Edges() || m_moving; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startResize(Qt::Edges edges);
    void follow(QPointF global);
    void stop();
    void showCursorFor(Qt::Edges edges);

    QPointer<QWidget> m_window;
    bool m_moving = false;
    Qt::Edges m_edges;
    QPointF m_startPointer;
    QRect m_startGeometry;
    bool m_cursorOverridden = false;
};

} // namespace dez
