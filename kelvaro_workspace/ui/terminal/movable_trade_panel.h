#pragma once

#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

// The floating panel that carries the trade dock over the chart in the narrow layout. It lies
// over its parent (the chart area), stays inside it, starts in the lower right corner and keeps
// its place between visits as fractions of the area, saved at the end of each drag.
class MovableTradePanel : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QJsonObject &)> onLayout;
        std::function<void(const QRectF &)> onBounds;
        // The greatest height the content may take in the area.
        std::function<void(int)> onMaxHeight;
        // The height that shows the whole content; its size hint without it.
        std::function<int()> contentHeight;
    };

    MovableTradePanel(QJsonObject layout, Callbacks callbacks, QWidget *area);

    // The content the panel carries; it keeps its own size, limited to the area.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    void setLayout(QJsonObject layout) { m_layout = std::move(layout); }
    const QJsonObject &layout() const { return m_layout; }

    // The content's rendered size, the default size before it was laid out.
    QSizeF panel() const;
    // Where the panel is shown now.
    QPointF visible() const;
    QSizeF area() const { return m_area; }
    const std::optional<QPointF> &offset() const { return m_offset; }

    // Forgets the dragged and saved place.
    void resetPosition();
    // After the next drawn frame: pins the place and reports the rectangle.
    void resized();
    // The layout pass: records the area and places the content.
    void layoutPass();

    // The drag callbacks handed to the content.
    void dragStart();
    void dragMove(QPointF delta);
    void dragFinish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QJsonObject m_layout;
    Callbacks m_callbacks;
    QPointer<QWidget> m_content;
    std::optional<QPointF> m_offset;
    QSizeF m_area;
    QSize m_shownSize;
    bool m_firstShown = false;
    bool m_resizeQueued = false;
};

} // namespace dez
