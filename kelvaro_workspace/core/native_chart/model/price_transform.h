#pragma once

#include <QString>

#include <optional>

namespace dez {

enum class NativePriceScaleMode { regular, log, percentage, indexed100 };

std::optional<NativePriceScaleMode> nativePriceScaleMode(QStringView text);
QString nativePriceScaleModeText(NativePriceScaleMode mode);

// Maps prices to the vertical axis of a pane and back. A plain value built per frame: the
// mapping calls do no allocation.
class NativePriceTransform {
public:
    // Throws FormatError for an unknown mode, a bad range, or a missing reference in the
    // percentage modes.
    NativePriceTransform(QStringView priceScaleMode, double low, double high, bool invertScale,
                         std::optional<double> referencePrice = std::nullopt);
    NativePriceTransform(NativePriceScaleMode mode, double low, double high, bool invertScale,
                         std::optional<double> referencePrice = std::nullopt);

    NativePriceScaleMode mode() const { return m_mode; }
    QString priceScaleMode() const { return nativePriceScaleModeText(m_mode); }
    std::optional<double> referencePrice() const { return m_reference; }
    bool invertScale() const { return m_invert; }
    double logBase() const { return m_logBase; }
    double domainLow() const { return m_domainLow; }
    double domainHigh() const { return m_domainHigh; }

    double forward(double price) const;
    double inverse(double value) const;
    // 0 at the top edge of the pane, 1 at the bottom edge.
    double project(double price) const
    {
        const double t = (forward(price) - m_domainLow) / (m_domainHigh - m_domainLow);
        return m_invert ? t : 1 - t;
    }
    double unproject(double fraction) const
    {
        const double g = m_invert ? fraction : 1 - fraction;
        return inverse(m_domainLow + g * (m_domainHigh - m_domainLow));
    }
    // The axis text of a price; the price text failures pass through.
    QString format(int digits, QStringView precisionKey, double price) const;

    NativePriceTransform withDomainBounds(double low, double high) const; // throws FormatError
    NativePriceTransform withInverted(bool invert) const;

    friend bool operator==(const NativePriceTransform &, const NativePriceTransform &) = default;

private:
    NativePriceScaleMode m_mode = NativePriceScaleMode::regular;
    std::optional<double> m_reference;
    bool m_invert = false;
    double m_logBase = 1e-4;
    double m_domainLow = 0;
    double m_domainHigh = 1;
};

} // namespace dez
