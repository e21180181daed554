#pragma once

#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace dez {

class ChartAnnotationCache;

struct NativeChartPainterOptions {
    QList<QRectF> labelExclusions; // canvas areas labels keep free (the screen's floating panels)
    int precision = 3;
    QList<QJsonObject> tradeHistory;
    QList<QJsonObject> tradePositions;
    // The screen's placed labels, when it keeps them between paints.
    ChartAnnotationCache *labelCache = nullptr;
};

// Paints the overlay-map chart: a candle chart whose studies, levels and marks arrive as plain maps
// (the "overlays" and "shapes" of a chart answer), with the member's closed trades, open positions
// and their draggable tags, simple drawings, the concept study's average, placed labels, crosshair,
// attribution mark and last price. Every position comes from the geometry; it keeps nothing between
// paints, so a screen repaints by making a new one.
class NativeChartPainter {
public:
    using Options = NativeChartPainterOptions;

    NativeChartPainter(ChartGeometry geometry, QJsonObject chartData, QJsonObject preferences, QList<QJsonObject> drawings,
                       std::optional<QPointF> crosshair, bool dark, QString fontFamily = QString(), Options options = {});

    // size is used only for the background; everything else follows the geometry.
    void paint(QPainter &canvas, QSizeF size) const;
    bool shouldRepaint(const NativeChartPainter &) const { return true; }

    // One overlay map through the painter's geometry and theme.
    void overlay(QPainter &canvas, const QJsonObject &overlay) const;
    // A text with its top-left corner at the offset in the painter's family, wrapped at 110 pixels,
    // at most 3 lines.
    void label(QPainter &canvas, const QString &text, QPointF offset, const QColor &color, double font = 9) const;

    // The fixed mark painted near the plot's foot.
    static QString attribution();

    const ChartGeometry &geometry() const { return m_geometry; }
    bool dark() const { return m_dark; }

private:
    void paintClosedTrades(QPainter &canvas) const;
    void paintLabels(QPainter &canvas, const QList<QJsonObject> &overlays) const;

    ChartGeometry m_geometry;
    QJsonObject m_chartData;
    QJsonObject m_preferences;
    QList<QJsonObject> m_drawings;
    std::optional<QPointF> m_crosshair;
    bool m_dark;
    QString m_fontFamily;
    Options m_options;
};

// The layers the overlay-map chart shares with the compact terminal's chart.
// Price and time grid with the axis texts; the time texts only while bars are in view.
void paintOverlayMapGrid(QPainter &canvas, const ChartGeometry &geometry, int precision, bool dark,
                         const QString &family = QString());
void paintOverlayMapCandles(QPainter &canvas, const ChartGeometry &geometry, bool dark);
// The concept study's "e200" line when its settings ask for it.
void paintOverlayMapAverage(QPainter &canvas, const ChartGeometry &geometry, const QJsonObject &chartData,
                            const QJsonObject &preferences, bool dark);
// The newest close as a line and an axis tag, while it lies in the plot.
void paintOverlayMapLastPrice(QPainter &canvas, const ChartGeometry &geometry, int precision,
                              const QString &family = QString());

} // namespace dez
