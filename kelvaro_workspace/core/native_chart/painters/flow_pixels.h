#pragma once

#include <QLineF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <functional>

class QColor;
class QImage;
class QPainter;
class QPen;

namespace dez::flow {

// The pixels of the image a painter draws on, written straight. Qt 6.4's raster engine hands every
// blend of more than about a hundred runs (a tall shape has one or more a row) to its thread pool
// and waits; on a busy machine the waits cost more than the drawing. Only a premultiplied ARGB
// image, painted over at full opacity, moved and scaled evenly and cut by a whole-pixel rectangle
// at most, is written here (active()); the lines and rectangles below then land as the painter
// would draw them (a shape cut by the clip may round its last row one step apart). On any other
// canvas they are handed to the painter.
class FlowPixels {
public:
    explicit FlowPixels(QPainter &canvas);
    bool active() const { return m_bits; }
    QPainter &canvas() const { return m_canvas; }
    const QTransform &device() const { return m_device; }
    double scale() const { return m_device.m11(); }
    // The device pixels that may be written: the image, cut by the painter's clip.
    const QRect &clip() const { return m_clip; }

    quint32 *row(int y) const { return reinterpret_cast<quint32 *>(m_bits + qsizetype(y) * m_stride); }
    // Lays count premultiplied pixels over a row from x on, as the painter lays an image; they
    // must lie inside clip().
    void blend(int x, int y, const quint32 *source, int count) const;
    // Lays a premultiplied colour over count pixels of a row at coverage 0..255, as the painter
    // lays a solid run; what lies outside clip() is left.
    void blend(int x, int y, int count, quint32 colour, int coverage) const;

    // A line of a solid pen and a filled rectangle, antialiased when the painter is; along a device
    // axis they are written here, else drawn by the painter.
    void line(const QLineF &line, const QPen &pen) const;
    void fill(const QRectF &rect, const QColor &colour) const;

    // Runs draw once for each band of at most bandRows device rows that bounds crosses, the painter
    // cut to that band. The engine rasterizes a shape alike under every clip and keeps the band's
    // runs, few enough that it blends them itself instead of on its thread pool: the pixels are
    // those of one whole drawing. What draw lays must lie inside bounds. On any other canvas draw
    // runs once.
    void inBands(const QRectF &bounds, const std::function<void()> &draw) const;
    // A translucent rounded fill of this many rows stays under the hundred runs.
    static constexpr int bandRows = 16;

private:
    // Lays the colour at a coverage over every pixel of the area the clip keeps.
    void blendRect(QRect area, quint32 colour, int coverage) const;
    // Writes the straight shape Qt's rasterizer makes of a line from a to b with a width given as a
    // share of its length; false when the shape does not lie along a device axis.
    bool axisShape(QPointF a, QPointF b, double width, bool squareCap, quint32 colour) const;
    // The same for a pen at most a device pixel wide, at opacity 0..256.
    bool thinLine(const QLineF &line, int opacity, bool caps, const QColor &colour) const;

    QPainter &m_canvas;
    QTransform m_device;
    QRect m_clip;
    QSize m_size;
    bool m_clipped = false;
    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
};

} // namespace dez::flow
