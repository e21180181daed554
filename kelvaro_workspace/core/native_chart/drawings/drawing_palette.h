#pragma once

#include "kelvaro_workspace/core/native_chart/model/chart_json.h"

#include <QJsonValue>
#include <QStringList>

#include <optional>

namespace dez {

// The drawing toolbar of one chart: favourite tools, switches and its stored position. An
// immutable value, saved inside the chart layout.
class NativeDrawingPalette {
public:
    struct Settings {
        QStringList favorites = {QStringLiteral("trend_line"), QStringLiteral("horizontal_line"),
                                 QStringLiteral("vertical_line"), QStringLiteral("rectangle"),
                                 QStringLiteral("fib_retracement"), QStringLiteral("long_position")};
        bool showDrawings = true;
        bool showFavorites = true; // stored only
        bool magnet = false;
        bool stayInDrawingMode = false;
        bool lockDrawings = false;
        bool hideDrawings = false;
        double floatingX = 0.48; // stored only
        double floatingY = 0.035; // stored only
        friend bool operator==(const Settings &, const Settings &) = default;
    };
    // What copyWith may change.
    struct Changes {
        std::optional<QStringList> favorites;
        std::optional<bool> showDrawings;
        std::optional<bool> magnet;
        std::optional<bool> stayInDrawingMode;
        std::optional<bool> lockDrawings;
        std::optional<bool> hideDrawings;
    };

    NativeDrawingPalette(); // the defaults
    // Throws FormatError "Invalid drawing toolbar preferences".
    explicit NativeDrawingPalette(Settings settings);
    // Null gives the defaults. Favourites that are no tool of the catalogue are dropped, so a
    // tool retired in another version does not cost the whole layout; anything else invalid
    // throws FormatError "Invalid drawing toolbar preferences".
    static NativeDrawingPalette read(const QJsonValue &value);
    NativeJsonObject toJson() const;
    NativeDrawingPalette copyWith(const Changes &changes) const;

    const QStringList &favorites() const { return m_settings.favorites; }
    bool showDrawings() const { return m_settings.showDrawings; }
    bool showFavorites() const { return m_settings.showFavorites; }
    bool magnet() const { return m_settings.magnet; }
    bool stayInDrawingMode() const { return m_settings.stayInDrawingMode; }
    bool lockDrawings() const { return m_settings.lockDrawings; }
    bool hideDrawings() const { return m_settings.hideDrawings; }
    double floatingX() const { return m_settings.floatingX; }
    double floatingY() const { return m_settings.floatingY; }
    const Settings &settings() const { return m_settings; }

    friend bool operator==(const NativeDrawingPalette &, const NativeDrawingPalette &) = default;

private:
    Settings m_settings;
};

} // namespace dez
