#pragma once

#include "kelvaro_workspace/core/native_chart/model/price_transform.h"

#include <QObject>

#include <optional>

namespace dez {

// A manual price range: finite, low below high, each within ±1e15.
class NativePriceRange {
public:
    NativePriceRange(double low, double high); // throws NativeChartArgumentError
    double low() const { return m_low; }
    double high() const { return m_high; }
    friend bool operator==(const NativePriceRange &, const NativePriceRange &) = default;

private:
    double m_low;
    double m_high;
};

// The view window of one chart, measured in bars: bar i spans i … i + 1, and with n bars the
// data ends at n. It holds no bars; callers pass the bar count. Gestures with unusable input
// change nothing and notify nobody, so the camera can never reach an invalid state.
class NativeChartCamera : public QObject {
    Q_OBJECT
public:
    explicit NativeChartCamera(QObject *parent = nullptr);

    double visibleBars() const { return m_visibleBars; }
    double rightOffset() const { return m_rightOffset; }
    bool follow() const { return m_follow; }
    NativePriceScaleMode scaleMode() const { return m_mode; }
    QString priceScaleMode() const { return nativePriceScaleModeText(m_mode); }
    bool inverted() const { return m_inverted; }
    std::optional<double> rightMarginBars() const { return m_rightMarginBars; }
    std::optional<double> rightMarginFraction() const { return m_rightMarginFraction; }
    const std::optional<NativePriceRange> &priceRange() const { return m_priceRange; }
    const std::optional<NativePriceTransform> &transform() const { return m_transform; }

    // The chart view keeps these in step with the appearance; they only shape later moves.
    void setRightMarginBars(std::optional<double> bars) { m_rightMarginBars = bars; }
    void setRightMarginFraction(std::optional<double> fraction) { m_rightMarginFraction = fraction; }

    void update(double barCount, double visibleBars, double rightOffset, bool follow = false);
    void fit(double barCount);
    void zoomTime(double barCount, double factor, double anchor);
    void panTime(double barCount, double dx, double plotWidth);
    void zoomPrice(const NativePriceRange &range, const std::optional<NativePriceTransform> &transform, double factor,
                   double anchor);
    void panPrice(const NativePriceRange &range, const std::optional<NativePriceTransform> &transform, double dy,
                  double plotHeight);
    void setPrices(const NativePriceRange &range, const NativePriceTransform &transform); // throws FormatError
    void resetPrice();
    void setInverted(bool inverted);
    void setScaleMode(QStringView mode); // throws NativeChartArgumentError

Q_SIGNALS:
    void changed();

private:
    bool move(double barCount, double visibleBars, double rightOffset, bool follow);
    NativePriceTransform chosenTransform(const NativePriceRange &range,
                                         const std::optional<NativePriceTransform> &given) const;
    void applyGesture(double low, double high, const NativePriceTransform &transform);

    double m_visibleBars = 100;
    double m_rightOffset = -18;
    bool m_follow = true;
    NativePriceScaleMode m_mode = NativePriceScaleMode::regular;
    bool m_inverted = false;
    std::optional<double> m_rightMarginBars;
    std::optional<double> m_rightMarginFraction;
    std::optional<NativePriceRange> m_priceRange;
    std::optional<NativePriceTransform> m_transform;
};

} // namespace dez
