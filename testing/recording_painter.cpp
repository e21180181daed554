#include "testing/recording_painter.h"

#include <QPaintEngine>
#include <QTextItem>

namespace dez::testing {

class RecordingPaintDevice::Engine final : public QPaintEngine {
public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QList<RecordedPaint> calls;

    bool begin(QPaintDevice *) override
    {
        m_pen = QPen();
        m_brush = QBrush();
        m_transform = QTransform();
        m_clip.reset();
        m_opacity = 1;
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override
    {
        const auto flags = state.state();
        if (flags & DirtyPen)
            m_pen = state.pen();
        if (flags & DirtyBrush)
            m_brush = state.brush();
        if (flags & DirtyFont)
            m_font = state.font();
        if (flags & DirtyTransform)
            m_transform = state.transform();
        if (flags & DirtyOpacity)
            m_opacity = state.opacity();
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
            if (!state.isClipEnabled() || state.clipOperation() == Qt::NoClip)
                m_clip.reset();
            else if (flags & DirtyClipPath)
                m_clip = (state.clipPath() * m_transform).boundingRect();
            else if (flags & DirtyClipRegion)
                m_clip = QRectF(m_transform.map(state.clipRegion()).boundingRect());
        }
    }

    void drawLines(const QLineF *lines, int count) override
    {
        ++m_engineCalls;
        for (int i = 0; i < count; ++i) {
            RecordedPaint call = started(RecordedPaint::Line);
            call.line = m_transform.map(lines[i]);
            calls.append(call);
        }
    }
    void drawRects(const QRectF *rects, int count) override
    {
        ++m_engineCalls;
        for (int i = 0; i < count; ++i) {
            RecordedPaint call = started(RecordedPaint::Rect);
            call.rect = m_transform.mapRect(rects[i]);
            calls.append(call);
        }
    }
    void drawEllipse(const QRectF &rect) override
    {
        ++m_engineCalls;
        RecordedPaint call = started(RecordedPaint::Ellipse);
        call.rect = m_transform.mapRect(rect);
        calls.append(call);
    }
    void drawPath(const QPainterPath &path) override
    {
        ++m_engineCalls;
        RecordedPaint call = started(RecordedPaint::Path);
        call.path = m_transform.map(path);
        call.rect = call.path.boundingRect();
        calls.append(call);
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        ++m_engineCalls;
        RecordedPaint call = started(RecordedPaint::Polygon);
        for (int i = 0; i < count; ++i)
            call.polygon.append(m_transform.map(points[i]));
        call.rect = call.polygon.boundingRect();
        calls.append(call);
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        ++m_engineCalls;
        RecordedPaint call = started(RecordedPaint::Text);
        call.text = item.text();
        call.baseline = m_transform.map(p);
        call.rect = m_transform.mapRect(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
        call.font = item.font();
        calls.append(call);
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override
    {
        ++m_engineCalls;
        RecordedPaint call = started(RecordedPaint::Rect);
        call.rect = m_transform.mapRect(r);
        calls.append(call);
    }

private:
    RecordedPaint started(RecordedPaint::Kind kind) const
    {
        RecordedPaint call;
        call.kind = kind;
        call.pen = m_pen;
        call.brush = m_brush;
        call.font = m_font;
        call.clip = m_clip;
        call.opacity = m_opacity;
        call.engineCall = m_engineCalls;
        return call;
    }

    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
    QTransform m_transform;
    std::optional<QRectF> m_clip;
    double m_opacity = 1;
    int m_engineCalls = 0;
};

RecordingPaintDevice::RecordingPaintDevice(QSize size) : m_size(size), m_engine(std::make_unique<Engine>()) {}

RecordingPaintDevice::~RecordingPaintDevice() = default;

QPaintEngine *RecordingPaintDevice::paintEngine() const { return m_engine.get(); }

const QList<RecordedPaint> &RecordingPaintDevice::calls() const { return m_engine->calls; }

QList<RecordedPaint> recordedOfKind(const QList<RecordedPaint> &calls, RecordedPaint::Kind kind)
{
    QList<RecordedPaint> found;
    for (const auto &call : calls) {
        if (call.kind == kind)
            found.append(call);
    }
    return found;
}

QStringList recordedTexts(const QList<RecordedPaint> &calls)
{
    QStringList found;
    for (const auto &call : calls) {
        if (call.kind == RecordedPaint::Text)
            found.append(call.text);
    }
    return found;
}

QList<RecordedPaint> RecordingPaintDevice::calls(RecordedPaint::Kind kind) const
{
    return recordedOfKind(m_engine->calls, kind);
}

QStringList RecordingPaintDevice::texts() const
{
    return recordedTexts(m_engine->calls);
}

const RecordedPaint *RecordingPaintDevice::text(const QString &text) const
{
    for (const auto &call : m_engine->calls) {
        if (call.kind == RecordedPaint::Text && call.text == text)
            return &call;
    }
    return nullptr;
}

void RecordingPaintDevice::clear() { m_engine->calls.clear(); }

int RecordingPaintDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        return qRound(m_size.width() * 25.4 / 96);
    case PdmHeightMM:
        return qRound(m_size.height() * 25.4 / 96);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    }
    return 0;
}

} // namespace dez::testing
