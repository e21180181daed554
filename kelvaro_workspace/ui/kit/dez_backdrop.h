#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace dez {

// The two faint pools of light in the upper part of the backdrop. It depends only on the size.
struct AmbientLight {
    static void paint(QPainter &painter, QSizeF size);
    static bool shouldRepaint() { return false; }
    // The radius of both spots: a fraction of the shorter side.
    static double radiusFor(QSizeF size) { return 0.95 * std::min(size.width(), size.height()); }
};

// The background behind every route of the Dez app: the page colour, the ambient light, and the
// route stack over them. The light is painted again only when the size changes, at a quarter of it.
class DezBackdrop : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kPageColour = 0xFFF2F4FC;

    explicit DezBackdrop(QWidget *child = nullptr, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    // The sizes it took its light for.
    int paintedSizes() const { return m_paintedSizes; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
    QImage m_cache;
    QSize m_cacheFor;
    int m_paintedSizes = 0;
};

} // namespace dez
