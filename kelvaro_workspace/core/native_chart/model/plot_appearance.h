#pragma once

#include "kelvaro_workspace/core/base/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

enum class NativePlotType { line, histogram, dots };
QString nativePlotTypeName(NativePlotType type);

// The look of one output line of a study. Checked when built; nothing is clamped.
class NativePlotAppearance {
public:
    struct Fields {
        QString color = QStringLiteral("#536ac8");         // "#RRGGBB" only
        QString negativeColor = QStringLiteral("#bd3453"); // "#RRGGBB" only
        bool colorByChange = false;
        double width = 1.5;  // 0.5 … 6; a dot's radius is width + 1
        double opacity = 1;  // 0 … 1; 0 hides the plot
        bool visible = true;
        bool dashed = false;
        NativePlotType type = NativePlotType::line;
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    NativePlotAppearance();
    explicit NativePlotAppearance(Fields fields); // throws FormatError
    // Throws NativeChartTypeError for a required key missing or of the wrong kind, FormatError
    // for an unknown type or a value out of range.
    static NativePlotAppearance read(const QJsonObject &object);
    // The eight keys in the order of jsonKeys().
    OrderedJson toJson() const;
    static const QStringList &jsonKeys();

    const QString &color() const { return m_fields.color; }
    const QString &negativeColor() const { return m_fields.negativeColor; }
    bool colorByChange() const { return m_fields.colorByChange; }
    double width() const { return m_fields.width; }
    double opacity() const { return m_fields.opacity; }
    bool visible() const { return m_fields.visible; }
    bool dashed() const { return m_fields.dashed; }
    NativePlotType type() const { return m_fields.type; }
    const Fields &fields() const { return m_fields; }

    friend bool operator==(const NativePlotAppearance &, const NativePlotAppearance &) = default;

private:
    Fields m_fields;
};

enum class NativeProfilePlacement { left, right };
enum class NativeProfileDisplay { upDown, total, delta };
enum class NativeProfileLineStyle { solid, dashed, dotted };
QString nativeProfilePlacementName(NativeProfilePlacement placement);
QString nativeProfileDisplayName(NativeProfileDisplay display);
QString nativeProfileLineStyleName(NativeProfileLineStyle style);

// The look of a volume profile; written to JSON, never read back on its own.
class NativeProfileAppearance {
public:
    struct Fields {
        NativeProfilePlacement placement = NativeProfilePlacement::right;
        NativeProfileDisplay display = NativeProfileDisplay::upDown;
        double widthFraction = 0.25; // 0.05 … 0.6 of the plot width
        double opacity = 0.3;        // 0 … 1
        std::optional<QString> upColor;    // "#RRGGBB"; none lets the painter choose
        std::optional<QString> downColor;
        std::optional<QString> levelColor;
        bool showPoc = true;
        bool showValueArea = true;
        bool showLabels = true;
        NativeProfileLineStyle lineStyle = NativeProfileLineStyle::solid;
        double lineWidth = 1.5; // 0.5 … 4
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    NativeProfileAppearance();
    explicit NativeProfileAppearance(Fields fields); // throws NativeChartArgumentError
    // The twelve keys in the order of jsonKeys().
    OrderedJson toJson() const;
    static const QStringList &jsonKeys();

    NativeProfilePlacement placement() const { return m_fields.placement; }
    NativeProfileDisplay display() const { return m_fields.display; }
    double widthFraction() const { return m_fields.widthFraction; }
    double opacity() const { return m_fields.opacity; }
    const std::optional<QString> &upColor() const { return m_fields.upColor; }
    const std::optional<QString> &downColor() const { return m_fields.downColor; }
    const std::optional<QString> &levelColor() const { return m_fields.levelColor; }
    bool showPoc() const { return m_fields.showPoc; }
    bool showValueArea() const { return m_fields.showValueArea; }
    bool showLabels() const { return m_fields.showLabels; }
    NativeProfileLineStyle lineStyle() const { return m_fields.lineStyle; }
    double lineWidth() const { return m_fields.lineWidth; }
    const Fields &fields() const { return m_fields; }

    friend bool operator==(const NativeProfileAppearance &, const NativeProfileAppearance &) = default;

private:
    Fields m_fields;
};

} // namespace dez
