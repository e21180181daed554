#pragma once

#include <QBrush>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <QStringList>

#include <memory>
#include <optional>

namespace dez::testing {

// One drawing call as the painter handed it to its engine, in device coordinates.
struct RecordedPaint {
    enum Kind { Line, Rect, Path, Polygon, Ellipse, Text };
    Kind kind = Line;
    QLineF line;
    QRectF rect;        // rectangles, ellipses; the bounds of paths, polygons and text runs
    QPainterPath path;
    QPolygonF polygon;
    QString text;
    QPointF baseline;   // where a text run starts, on its baseline
    QFont font;
    QPen pen;
    QBrush brush;
    std::optional<QRectF> clip; // the clip in force, when any
    double opacity = 1;
    int engineCall = 0; // which call of the engine drew it: lines or rectangles handed over together share one
};

// The calls of one kind, and the runs of the text calls, of a list kept after its device is gone.
QList<RecordedPaint> recordedOfKind(const QList<RecordedPaint> &calls, RecordedPaint::Kind kind);
QStringList recordedTexts(const QList<RecordedPaint> &calls);

// A paint device that keeps every call a QPainter makes on it, so painter tests can ask what was
// drawn where and in which colour instead of comparing pixels.
class RecordingPaintDevice : public QPaintDevice {
public:
    explicit RecordingPaintDevice(QSize size = QSize(800, 600));
    ~RecordingPaintDevice() override;

    QPaintEngine *paintEngine() const override;
    const QList<RecordedPaint> &calls() const;
    QList<RecordedPaint> calls(RecordedPaint::Kind kind) const;
    QStringList texts() const;
    // The first text call whose run equals the text, or nothing.
    const RecordedPaint *text(const QString &text) const;
    void clear();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    QSize m_size;
    std::unique_ptr<Engine> m_engine;
};

} // namespace dez::testing
