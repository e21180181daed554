#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace dez {

// A price band the member moved or stretched by hand: min at the bottom of the plot, max at the top.
struct PriceRange {
    double min = 0;
    double max = 1;

    // Dragging by the whole plot height moves the band by one span.
    PriceRange pan(double delta, double height) const;
    // A factor above 1 narrows the band; anchor is the fraction, from the bottom, that stays put.
    PriceRange zoom(double factor, double anchor = 0.5) const;
    friend bool operator==(const PriceRange &, const PriceRange &) = default;
};

// The time and price under a canvas point.
struct ChartPoint {
    double time = 0;
    double price = 0;
};

// The coordinate system of the overlay-map chart: a 64-pixel price axis on the right and a
// 28-pixel time strip at the bottom. An immutable value built per layout; x and y allocate nothing.
class ChartGeometry {
public:
    static constexpr double kAxisWidth = 64;
    static constexpr double kTimeHeight = 28;

    ChartGeometry(QList<Bar> bars, QSizeF size, double visibleCount, double rightOffset,
                  std::optional<PriceRange> prices = std::nullopt);
    virtual ~ChartGeometry() = default;
    ChartGeometry(const ChartGeometry &) = default;
    ChartGeometry &operator=(const ChartGeometry &) = default;

    static int futureSlots(QSizeF size, double visibleCount);
    static double maximumOffset(qsizetype barCount, QSizeF size, double visibleCount);
    static double offsetForTime(const QList<Bar> &bars, QSizeF size, double time, double visibleCount);

    const QList<Bar> &bars() const { return m_bars; }
    QSizeF size() const { return m_size; }
    double visibleCount() const { return m_visibleCount; }
    double rightOffset() const { return m_rightOffset; }
    int start() const { return m_start; }
    int end() const { return m_end; }
    const QList<Bar> &visible() const { return m_visible; }
    double min() const { return m_min; }
    double max() const { return m_max; }

    double width() const { return std::max(m_size.width() - kAxisWidth, 1.0); }
    double height() const { return std::max(m_size.height() - kTimeHeight, 1.0); }
    double step() const { return width() / m_visibleCount; }
    PriceRange prices() const { return {m_min, m_max}; }

    virtual double x(double time) const;
    virtual double y(double price) const;
    ChartPoint point(QPointF offset) const;
    // "O …  H …\nL …  C …" of the visible bar under the point's x, three decimals.
    QString detail(QPointF offset) const;

private:
    QList<Bar> m_bars;
    QSizeF m_size;
    double m_visibleCount;
    double m_rightOffset;
    int m_start = 0;
    int m_end = 0;
    QList<Bar> m_visible;
    double m_min = 0;
    double m_max = 1;
};

// A ChartGeometry that lends the interactive chart's own mappings, so that anything the
// overlay-map painters draw lands on the chart view's candles.
class NativeCompanyGeometry : public ChartGeometry {
public:
    using Mapping = std::function<double(double)>;

    NativeCompanyGeometry(QList<Bar> bars, int firstIndex, Mapping timeToX, Mapping priceToY, double visibleCount,
                          double plotHeight, double high, double low, double plotWidth);

    double x(double time) const override { return m_timeToX(time); }
    double y(double price) const override { return m_priceToY(price); }

private:
    Mapping m_timeToX;
    Mapping m_priceToY;
};

} // namespace dez
