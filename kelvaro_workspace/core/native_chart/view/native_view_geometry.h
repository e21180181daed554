#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/model/camera.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/model/price_transform.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_axis_metrics.h"

#include <QList>
#include <QSizeF>

#include <memory>
#include <optional>

namespace dez {

// The interactive chart's camera: the chart camera plus the bar interval of its timeframe.
class NativeView : public NativeChartCamera {
public:
    using NativeChartCamera::NativeChartCamera;
    double barInterval() const { return m_barInterval; }
    void setBarInterval(double seconds) { m_barInterval = seconds; }

private:
    double m_barInterval = 300;
};

// What a drawing projection keys its cached stroke layouts on: equal keys, equal mappings.
struct NativeViewLayoutKey {
    double firstIndex = 0;
    double visibleCount = 0;
    double barInterval = 0;
    double plotWidth = 0;
    double plotHeight = 0;
    NativePriceScaleMode mode = NativePriceScaleMode::regular;
    bool inverted = false;
    double logBase = 0;
    std::optional<double> referencePrice;
    double lowerBound = 0;
    double upperBound = 0;
    qsizetype barCount = 0;
    double firstTime = 0;
    double lastTime = 0;
    friend bool operator==(const NativeViewLayoutKey &, const NativeViewLayoutKey &) = default;
};

// The coordinate system of one pane of the interactive chart. All x and y are plot coordinates:
// x = 0 at the plot's left edge, y = 0 at its top. Immutable; the mappings allocate nothing.
class NativeViewGeometry {
public:
    // Fails with what the price transform, the padding, the margin or the axis metrics raise.
    NativeViewGeometry(QList<Bar> bars, const NativeView &view, QSizeF size,
                       const NativeChartAppearance &appearance = NativeChartAppearance::legacy(), int precision = 2,
                       const NativeChartTextMeasurer &measurer = nativeChartFontMeasurer());

    const QList<Bar> &bars() const { return m_bars; }
    QSizeF size() const { return m_size; }
    double visibleCount() const { return m_visibleCount; }
    double barInterval() const { return m_barInterval; }
    double firstIndex() const { return m_firstIndex; }
    int start() const { return m_start; }
    int end() const { return m_end; }
    bool validScaleReference() const { return m_validScaleReference; }
    const NativePriceTransform &transform() const { return m_transform; }
    double low() const { return m_low; }
    double high() const { return m_high; }
    const NativeChartAxisMetrics &metrics() const { return m_metrics; }

    double plotWidth() const { return std::max(m_size.width() - m_metrics.axisWidth, 1.0); }
    double plotHeight() const { return std::max(m_size.height() - m_metrics.timeHeight, 1.0); }
    double barSpacing() const { return plotWidth() / m_visibleCount; }

    double x(double time) const;
    double xIndex(double index) const { return (index - m_firstIndex + 0.5) * barSpacing(); }
    double time(double x) const;
    double barIndexAtTime(double time) const { return m_firstIndex + x(time) / plotWidth() * m_visibleCount - 0.5; }
    double timeAtBarIndex(double index) const { return time(xIndex(index)); }
    double y(double price) const { return m_transform.project(price) * plotHeight(); }
    double price(double y) const { return m_transform.unproject(y / plotHeight()); }
    QString formatPrice(int precision, double price) const;

    bool axisLeft() const { return m_axisLeft; }
    double plotLeft() const { return m_axisLeft ? m_metrics.axisWidth : 0; }
    double axisX() const { return m_axisLeft ? -m_metrics.axisWidth : plotWidth(); }
    double timeHeight() const { return m_metrics.timeHeight; }
    NativeViewLayoutKey layoutKey() const;

private:
    QList<Bar> m_bars;
    QSizeF m_size;
    double m_visibleCount;
    double m_barInterval;
    bool m_axisLeft;
    QString m_pricePrecision;
    NativeChartAxisMetrics m_metrics;
    double m_firstIndex = 0;
    int m_start = 0;
    int m_end = 0;
    bool m_validScaleReference = true;
    NativePriceTransform m_transform{NativePriceScaleMode::regular, 0, 1, false};
    double m_low = 0;
    double m_high = 1;
};

// One geometry kept while the camera and the pane size stay the same. A cache belongs to one
// painter, whose bars and appearance never change; new ones come with a new painter.
class NativeViewGeometryCache {
public:
    const NativeViewGeometry &resolve(const QList<Bar> &bars, const NativeView &view, QSizeF size,
                                      const NativeChartAppearance &appearance, int precision);

private:
    struct Key {
        double visibleCount;
        double rightOffset;
        bool follow;
        std::optional<NativePriceRange> priceRange;
        std::optional<NativePriceTransform> transform;
        QSizeF size;
        friend bool operator==(const Key &, const Key &) = default;
    };
    std::optional<Key> m_key;
    std::optional<NativeViewGeometry> m_geometry;
};

// The overlay-map geometry that maps through this pane, so company overlays meet its candles.
NativeCompanyGeometry nativeCompanyGeometry(const NativeViewGeometry &geometry);

} // namespace dez
