/*
 * Paints the compact chart in two layers, one beneath the crosshair and one above it, so that a
 * crosshair move can reuse the lower one. A NativeChartPainter holds the inputs of one picture and
 * hands most of the drawing to shared chart functions. ChartPaintCache keeps the lower layer as an
 * image together with the painter that drew it, and asks each new painter whether that image still
 * holds. An input that newly affects the lower layer must also enter shouldRepaintBelowCrosshair,
 * or the cache goes on showing the old image.
 */
#include "kelvaro_dez_next/terminal/chart_painter.h"

#include "kelvaro_dez_next/terminal/chart_annotations.h"
#include "kelvaro_dez_next/terminal/chart_overlays.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"
#include "kelvaro_dez_next/terminal/position_marks.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_chart_painter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace dez::terminal {

namespace {
constexpr quint32 kAxis = 0xFF718099;
constexpr quint32 kAccent = 0xFF2864ED;

QColor colour(quint32 argb, double opacity = 1)
{
    QColor c = QColor::fromRgba(argb);
    // The opacity replaces the alpha in argb instead of scaling it: kAxis at 0.6 ends with an
    // alpha of 153 out of 255.
    c.setAlphaF(float(opacity));
    return c;
}

// Equal here means one shared buffer, not equal values: copies of a QList share their data until
// one is written to. This needs no walk over the bars, and separately built lists with the same
// bars merely cause an extra repaint.
bool sameBars(const QList<Bar> &a, const QList<Bar> &b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}
} // namespace

NativeChartPainter::NativeChartPainter(ChartGeometry geometry, QJsonObject chart, QJsonObject studies,
                                       std::optional<QPointF> crosshair, int precision, QList<QJsonObject> positions)
    : m_geometry(std::move(geometry))
    , m_chart(std::move(chart))
    , m_studies(std::move(studies))
    , m_crosshair(crosshair)
    , m_precision(precision)
    , m_positions(std::move(positions))
{
    // The compact chart outlines no rectangle.
    m_overlays = dez::readChartOverlays(objects(m_chart.value(u"overlays")), false);
}

// A list handed in here can share its buffer from painter to painter, which lets the repaint check
// skip the comparison by value.
NativeChartPainter::NativeChartPainter(ChartGeometry geometry, QJsonObject chart, QList<dez::ChartOverlay> overlays,
                                       QJsonObject studies, std::optional<QPointF> crosshair, int precision,
                                       QList<QJsonObject> positions)
    : m_geometry(std::move(geometry))
    , m_chart(std::move(chart))
    , m_overlays(std::move(overlays))
    , m_studies(std::move(studies))
    , m_crosshair(crosshair)
    , m_precision(precision)
    , m_positions(std::move(positions))
{
}

QString NativeChartPainter::watermark()
{
    const QString set = qEnvironmentVariable("KELVARO_TERMINAL_WATERMARK").trimmed();
    // Only the first line of the setting is used. Trimming comes first, so leading blank lines
    // cannot leave the mark empty.
    return set.isEmpty() ? QStringLiteral("Kelvaro Dez") : set.section(u'\n', 0, 0);
}

void NativeChartPainter::label(QPainter &canvas, const QString &text, QPointF position, const QColor &colour, double font)
{
    paintChartLabel(canvas, text, position, colour, font);
}

void NativeChartPainter::overlay(QPainter &canvas, const QJsonObject &overlay) const
{
    paintOverlay(canvas, m_geometry, overlay);
}

void NativeChartPainter::paintAxes(QPainter &canvas) const
{
    paintOverlayMapGrid(canvas, m_geometry.frame(), m_precision, false);
}

void NativeChartPainter::paintCandles(QPainter &canvas) const
{
    paintOverlayMapCandles(canvas, m_geometry.frame(), false);
}

void NativeChartPainter::paintAverage(QPainter &canvas) const
{
    paintOverlayMapAverage(canvas, m_geometry.frame(), m_chart, m_studies, false);
}

void NativeChartPainter::paintLastPrice(QPainter &canvas) const
{
    paintOverlayMapLastPrice(canvas, m_geometry.frame(), m_precision);
}

void NativeChartPainter::paint(QPainter &canvas, QSizeF size, dez::ChartAnnotationCache *labels) const
{
    paintBelowCrosshair(canvas, size, labels);
    paintAboveCrosshair(canvas);
}

void NativeChartPainter::paintBelowCrosshair(QPainter &canvas, QSizeF size, dez::ChartAnnotationCache *labels) const
{
    const ChartGeometry &g = m_geometry;
    QLinearGradient background(QPointF(0, 0), QPointF(0, size.height()));
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, QColor::fromRgba(0xFFFFEDBB));
    canvas.fillRect(QRectF(QPointF(0, 0), size), background);
    paintAxes(canvas);
    // Grid and prices are already drawn, so a chart without bars still shows its axes.
    if (g.visible().isEmpty())
        return;

    canvas.save();
    canvas.setClipRect(QRectF(0, 0, g.width(), g.height()));
    // The frame's overlays were read when it arrived; the position lines follow the view.
    const QList<dez::ChartOverlay> marks = dez::readChartOverlays(positionLines(g, m_positions), false);
    // Goes over both lists once per pass: shapes that are not icons lie beneath the candles, icons
    // lie on top of them and of the position tags.
    const auto paintKinds = [&](bool icons) {
        // One saved state for all the shapes, each of which sets its own pen and brush.
        canvas.save();
        for (const QList<dez::ChartOverlay> *list : {&m_overlays, &marks}) {
            for (const dez::ChartOverlay &overlay : *list) {
                const dez::OverlayShape &shape = overlay.lightShape;
                if (shape.kind != dez::OverlayShape::Kind::none && (shape.kind == dez::OverlayShape::Kind::icon) == icons)
                    dez::paintOverlayShape(canvas, g.frame(), shape, false);
            }
        }
        canvas.restore();
    };
    paintKinds(false);
    // The test is for empty lists, not for drawable shapes: one overlay of kind none is enough to
    // keep the chart's own shapes away.
    if (m_overlays.isEmpty() && marks.isEmpty())
        paintShapes(canvas, g, objects(m_chart.value(u"shapes")));
    paintCandles(canvas);
    paintAverage(canvas);
    paintPositionTags(canvas, g, m_positions, m_precision);
    paintKinds(true);
    // The placement needs a cache to work on; a caller that brings none gets this one, which ends
    // with the call.
    dez::ChartAnnotationCache once;
    // Without position lines the frame's own list goes to the labels, which then compare it in one step.
    paintAnnotations(canvas, chartAnnotations(g, marks.isEmpty() ? m_overlays : m_overlays + marks, labels ? *labels : once));
    canvas.restore();
}

void NativeChartPainter::paintAboveCrosshair(QPainter &canvas) const
{
    const ChartGeometry &g = m_geometry;
    if (g.visible().isEmpty())
        return;
    canvas.save();
    canvas.setClipRect(QRectF(0, 0, g.width(), g.height()));
    if (m_crosshair) {
        canvas.save();
        // Width 0 makes a cosmetic pen, one device pixel wide at any scale.
        canvas.setPen(QPen(colour(kAxis, 0.6), 0));
        canvas.drawLine(QPointF(m_crosshair->x(), 0), QPointF(m_crosshair->x(), g.height()));
        canvas.drawLine(QPointF(0, m_crosshair->y()), QPointF(g.width(), m_crosshair->y()));
        canvas.restore();
    }
    // In a plot of 736 by 372 the text is placed at 320, 334. The limit at 0 holds for plots
    // narrower than 96.
    label(canvas, watermark(), QPointF(std::max(g.width() / 2 - 48, 0.0), g.height() - 38), colour(kAccent, 0.35), 11);
    canvas.restore();
    // Drawn after the plot's clip is lifted, so it is not cut at the plot's edge.
    paintLastPrice(canvas);
}

bool NativeChartPainter::shouldRepaint(const NativeChartPainter &old) const
{
    return m_crosshair != old.m_crosshair || shouldRepaintBelowCrosshair(old);
}

bool NativeChartPainter::shouldRepaintBelowCrosshair(const NativeChartPainter &old) const
{
    const ChartGeometry &a = m_geometry;
    const ChartGeometry &b = old.m_geometry;
    if (!sameBars(a.bars(), b.bars()) || a.size() != b.size() || a.visibleBars() != b.visibleBars()
        || a.rightOffset() != b.rightOffset() || a.min() != b.min() || a.max() != b.max())
        return true;
    // receivedAt stands for the frame's whole content: neither the shapes nor the average's values
    // are compared, so changed data must come with another receivedAt.
    if (m_precision != old.m_precision || m_chart.value(u"receivedAt") != old.m_chart.value(u"receivedAt"))
        return true;
    // Comparing the addresses first makes shared lists cheap; lists read separately from the same
    // overlays can still compare equal by value.
    if (m_overlays.constData() != old.m_overlays.constData() && m_overlays != old.m_overlays)
        return true;
    for (QStringView flag : {u"kelvaroEnabled", u"velmoraEnabled"}) {
        if (m_studies.value(flag) != old.m_studies.value(flag))
            return true;
    }
    if (object(m_studies.value(u"kelvaro")).value(u"ema") != object(old.m_studies.value(u"kelvaro")).value(u"ema"))
        return true;
    // Positions are compared by value: a new state whose positions read the same draws the same marks.
    return m_positions != old.m_positions;
}

void ChartPaintCache::paint(QPainter &canvas, const NativeChartPainter &painter, QSizeF size, qreal pixelRatio)
{
    const QSize pixels = (size * pixelRatio).toSize();
    // m_drawn is tested first, since the last condition dereferences it.
    if (!m_drawn || m_picture.size() != pixels || m_picture.devicePixelRatio() != pixelRatio
        || painter.shouldRepaintBelowCrosshair(*m_drawn)) {
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // The ratio is set before the QPainter is made, so that the layer is drawn in logical
        // coordinates: 800 by 400 at a ratio of 1.5 fills 1200 by 600 pixels.
        m_picture.setDevicePixelRatio(pixelRatio);
        // A new QImage holds undefined pixels, and those outside the clip are not painted over.
        m_picture.fill(Qt::transparent);
        QPainter picture(&m_picture);
        picture.setRenderHints(canvas.renderHints());
        if (canvas.hasClipping())
            picture.setClipPath(canvas.clipPath()); // the canvas's rounded corners
        // m_labels outlives the image, so a new frame with the same labels can keep their places.
        painter.paintBelowCrosshair(picture, size, &m_labels);
        m_drawn = painter;
        ++m_pictures;
    }
    // The picture carries the clip's soft edge already: it goes on unclipped.
    canvas.save();
    // With the clip on, the soft edge would count twice: a pixel covered by half would end up
    // covered by a quarter.
    canvas.setClipping(false);
    canvas.drawImage(QPointF(0, 0), m_picture);
    canvas.restore();
    painter.paintAboveCrosshair(canvas);
}

} // namespace dez::terminal
