#pragma once

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/drawings/volume_drawing.h"
#include "kelvaro_workspace/core/native_chart/model/chart_json.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// One point of a drawing: chart time in epoch seconds (fractional and beyond the bars allowed)
// and a price.
struct NativeAnchor {
    double time = 0;
    double price = 0;

    static NativeAnchor read(const QJsonValue &value); // throws FormatError
    NativeJsonObject toJson() const;
    friend bool operator==(const NativeAnchor &, const NativeAnchor &) = default;
};

// A tool id that no projection draws: callers keep the drawing unchanged and show nothing for it.
class NativeDrawingUnavailable : public Failure {
public:
    NativeDrawingUnavailable()
        : Failure(QString())
    {
    }
};

// One analysis drawing of a chart: an immutable value that always satisfies its bounds. A change
// is a new drawing made by copyWith.
class NativeDrawing {
public:
    // The named fields of a new drawing; those left as none take the tool's defaults.
    struct Fields {
        std::optional<NativeVolumeDrawingSettings> volumeSettings;
        QString text;
        QString color = QStringLiteral("#5679ef");
        std::optional<QList<double>> levels;
        std::optional<QList<double>> timeLevels; // none: the given levels, else the tool's
        double lineWidth = 1.5;
        double fillOpacity = 0.12;
        double textSize = 14;
        bool visible = true;
        bool locked = false;
        bool showLabels = true;
        bool dashed = false;
        bool closed = false;
        bool arrowStart = false;
        std::optional<bool> arrowEnd; // none: on for "path"
        bool extendLeft = false;
        bool extendRight = false;
        bool reverse = false;
        bool showBackground = true;
        bool showFan = true;
        bool showArcs = true;
        bool showRatios = true;
        bool fullCircles = false;
        std::optional<bool> showGrid; // none: on for "fib_speed_resist_fan"
        std::optional<double> gannPricePerBar;
        std::optional<double> barIntervalSeconds;
        int geometryVersion = 2;
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    // The fields copyWith replaces; the tool never changes.
    struct Changes {
        std::optional<NativeVolumeDrawingSettings> volumeSettings;
        std::optional<QString> id;
        std::optional<QString> text;
        std::optional<QString> color;
        std::optional<QList<NativeAnchor>> anchors;
        std::optional<QList<double>> levels;
        std::optional<QList<double>> timeLevels;
        std::optional<double> lineWidth;
        std::optional<double> fillOpacity;
        std::optional<double> textSize;
        std::optional<bool> visible;
        std::optional<bool> locked;
        std::optional<bool> showLabels;
        std::optional<bool> dashed;
        std::optional<bool> closed;
        std::optional<bool> arrowStart;
        std::optional<bool> arrowEnd;
        std::optional<bool> extendLeft;
        std::optional<bool> extendRight;
        std::optional<bool> reverse;
        std::optional<bool> showBackground;
        std::optional<bool> showFan;
        std::optional<bool> showArcs;
        std::optional<bool> showRatios;
        std::optional<bool> fullCircles;
        std::optional<bool> showGrid;
        std::optional<double> gannPricePerBar;
        std::optional<double> barIntervalSeconds;
        std::optional<int> geometryVersion;
        bool clearGannScale = false; // removes gannPricePerBar, even one given here
    };

    // Throws NativeChartArgumentError "Invalid bounded drawing".
    NativeDrawing(QString id, QString tool, QList<NativeAnchor> anchors);
    NativeDrawing(QString id, QString tool, QList<NativeAnchor> anchors, Fields fields);

    // Throws FormatError ("Drawing schema differs", "Finite time and price required", "Invalid
    // volume drawing settings"), NativeChartTypeError for a mistyped text or number, and
    // NativeChartArgumentError for broken bounds.
    static NativeDrawing read(const QJsonValue &value);
    // Keys in a fixed order; the volume settings only for the three volume tools.
    NativeJsonObject toJson() const;
    NativeDrawing copyWith(const Changes &changes) const;

    const QString &id() const { return m_id; }
    const QString &tool() const { return m_tool; }
    const QList<NativeAnchor> &anchors() const { return m_anchors; }
    const NativeVolumeDrawingSettings &volumeSettings() const { return *m_fields.volumeSettings; }
    const QString &text() const { return m_fields.text; }
    const QString &color() const { return m_fields.color; }
    const QList<double> &levels() const { return *m_fields.levels; }
    const QList<double> &timeLevels() const { return *m_fields.timeLevels; }
    double lineWidth() const { return m_fields.lineWidth; }
    double fillOpacity() const { return m_fields.fillOpacity; }
    double textSize() const { return m_fields.textSize; }
    bool visible() const { return m_fields.visible; }
    bool locked() const { return m_fields.locked; }
    bool showLabels() const { return m_fields.showLabels; }
    bool dashed() const { return m_fields.dashed; }
    bool closed() const { return m_fields.closed; }
    bool arrowStart() const { return m_fields.arrowStart; }
    bool arrowEnd() const { return *m_fields.arrowEnd; }
    bool extendLeft() const { return m_fields.extendLeft; }
    bool extendRight() const { return m_fields.extendRight; }
    bool reverse() const { return m_fields.reverse; }
    bool showBackground() const { return m_fields.showBackground; }
    bool showFan() const { return m_fields.showFan; }
    bool showArcs() const { return m_fields.showArcs; }
    bool showRatios() const { return m_fields.showRatios; }
    bool fullCircles() const { return m_fields.fullCircles; }
    bool showGrid() const { return *m_fields.showGrid; }
    std::optional<double> gannPricePerBar() const { return m_fields.gannPricePerBar; }
    std::optional<double> barIntervalSeconds() const { return m_fields.barIntervalSeconds; }
    int geometryVersion() const { return m_fields.geometryVersion; }

    friend bool operator==(const NativeDrawing &, const NativeDrawing &) = default;

private:
    QString m_id;
    QString m_tool;
    QList<NativeAnchor> m_anchors;
    Fields m_fields; // every none filled in
};

bool isNativePositionDrawing(const NativeDrawing &drawing);
bool isNativeBoxDrawing(const NativeDrawing &drawing);
bool nativeDrawingNeedsGeometryUpgrade(const NativeDrawing &drawing);
// The drawing as the settings editor opens it: legacy-geometry drawings stay as they are.
NativeDrawing upgradeNativeDrawingGeometry(const NativeDrawing &drawing);

} // namespace dez
