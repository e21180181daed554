#pragma once

#include "kelvaro_dez_next/terminal/chart_geometry.h"

#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace dez::terminal {

// Draws the compact terminal's chart in its one light scheme: background, price and time axes
// with their grid, the study overlays and shapes of the frame, the candles, the concept study's
// moving average, the member's positions, the placed labels, the crosshair, the watermark and the
// last price. It only reads its inputs; the chart canvas makes a new one for every layout.
class NativeChartPainter {
public:
    // chart: the frame's data as the page prepared it (only switched-on layers); studies: the
    // "kelvaro" and "velmora" settings and the two on-chart switches; positions in the chart's symbol.
    // The chart's overlays are read here.
    NativeChartPainter(ChartGeometry geometry, QJsonObject chart, QJsonObject studies, std::optional<QPointF> crosshair,
                       int precision, QList<QJsonObject> positions);
    // The same with the overlays read when the frame arrived (the chart's own "overlays" are not read).
    NativeChartPainter(ChartGeometry geometry, QJsonObject chart, QList<dez::ChartOverlay> overlays, QJsonObject studies,
                       std::optional<QPointF> crosshair, int precision, QList<QJsonObject> positions);

    // size equals the geometry's canvas size. Labels are placed afresh without a cache.
    void paint(QPainter &canvas, QSizeF size, dez::ChartAnnotationCache *labels = nullptr) const;
    // The two halves of paint: all that lies beneath the crosshair, then the crosshair, the
    // watermark and the last price.
    void paintBelowCrosshair(QPainter &canvas, QSizeF size, dez::ChartAnnotationCache *labels = nullptr) const;
    void paintAboveCrosshair(QPainter &canvas) const;
    // True when the picture may differ from the one the old painter drew.
    bool shouldRepaint(const NativeChartPainter &old) const;
    // True when what lies beneath the crosshair may differ.
    bool shouldRepaintBelowCrosshair(const NativeChartPainter &old) const;

    // A text with its top left at the position, wrapped at 110 pixels, at most 3 lines.
    static void label(QPainter &canvas, const QString &text, QPointF position, const QColor &colour, double font = 9);
    void overlay(QPainter &canvas, const QJsonObject &overlay) const;

    // The deployment's mark in the plot: the setting KELVARO_TERMINAL_WATERMARK, else "Kelvaro Dez".
    static QString watermark();

    const ChartGeometry &geometry() const { return m_geometry; }
    const QJsonObject &chart() const { return m_chart; }
    const QList<dez::ChartOverlay> &overlays() const { return m_overlays; }
    const QJsonObject &studies() const { return m_studies; }
    const std::optional<QPointF> &crosshair() const { return m_crosshair; }
    int precision() const { return m_precision; }
    const QList<QJsonObject> &positions() const { return m_positions; }

private:
    void paintAxes(QPainter &canvas) const;
    void paintCandles(QPainter &canvas) const;
    void paintAverage(QPainter &canvas) const;
    void paintLastPrice(QPainter &canvas) const;

    ChartGeometry m_geometry;
    QJsonObject m_chart;
    QList<dez::ChartOverlay> m_overlays;
    QJsonObject m_studies;
    std::optional<QPointF> m_crosshair;
    int m_precision;
    QList<QJsonObject> m_positions;
};

// What the chart view keeps between its paints: the placed labels and the picture beneath the
// crosshair. A crosshair move draws the kept picture and the few marks above it; the picture is
// drawn again only when the chart, its view, its switches or the positions change.
class ChartPaintCache {
public:
    // The painter's picture on the canvas, `size` in logical pixels at `pixelRatio`.
    void paint(QPainter &canvas, const NativeChartPainter &painter, QSizeF size, qreal pixelRatio = 1);
    const dez::ChartAnnotationCache &labels() const { return m_labels; }
    // How many times the picture beneath the crosshair was drawn.
    int pictures() const { return m_pictures; }

private:
    dez::ChartAnnotationCache m_labels;
    std::optional<NativeChartPainter> m_drawn;
    QImage m_picture;
    int m_pictures = 0;
};

} // namespace dez::terminal
