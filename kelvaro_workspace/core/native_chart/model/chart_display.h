#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// Small display decisions of the chart view and its painters; none keeps state.

struct NativeChartAxisLabel {
    QString id;
    double center = 0; // along the axis, in pixels
    double extent = 0; // the label's size along the axis
    int priority = 0;  // higher is kept first
};

struct NativeChartAxisLabelPlacement {
    QString id;
    double start = 0;
    double extent = 0;
    friend bool operator==(const NativeChartAxisLabelPlacement &, const NativeChartAxisLabelPlacement &) = default;
};

struct NativeChartLastValueText {
    QString text;
    std::optional<QString> change;
    QStringList lines() const { return change ? QStringList{text, *change} : QStringList{text}; }
};

struct NativeChartBarChange {
    double change = 0;
    std::optional<double> percent;
};

struct NativeChartVisiblePrices {
    double low = 0;
    double high = 0;
};

struct NativeChartPriceBounds {
    double low = 0;
    double high = 0;
};

QList<NativeChartAxisLabelPlacement> nativeChartPlaceAxisLabels(const QList<NativeChartAxisLabel> &labels,
                                                                bool noOverlap, double axisLength);
// Throws FormatError for a display mode or precision that cannot be written.
NativeChartLastValueText nativeChartLastValueText(const QString &scaleText, QStringView symbolValueMode, int digits,
                                                  QStringView pricePrecision, std::optional<double> referenceClose,
                                                  double lastClose);
QString nativeChartTitle(const NativeChartAppearance &appearance, const std::optional<QString> &description,
                         const QString &symbol);
std::optional<NativeChartBarChange> nativeChartBarChange(const QList<Bar> &bars, qsizetype index);
QStringList nativeChartWatermarkLines(bool watermarkTicker, bool watermarkInterval, bool watermarkDescription,
                                      const QString &ticker, const QString &interval,
                                      const std::optional<QString> &description);
std::optional<NativeChartVisiblePrices> nativeChartVisiblePrices(const QList<Bar> &bars, qsizetype start,
                                                                 qsizetype end);
QString nativeChartSymbolLineColor(const NativeChartAppearance &appearance, bool dark, bool rising);
// low and high in price-axis units; throws FormatError for an unusable range.
NativeChartPriceBounds nativeChartPriceBounds(const NativeChartAppearance &appearance, double low, double high,
                                              double barSpacing, double plotHeight);
// Throws NativeChartArgumentError in percentage mode without a usable bar count.
double nativeChartRightMarginBars(const NativeChartAppearance &appearance, double barSpacing, double visibleBars);
bool nativeChartControlsVisible(QStringView mode, bool hovered); // throws FormatError

} // namespace dez
