#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawing_projection.h"
#include "kelvaro_workspace/core/native_chart/drawings/volume_drawing.h"
#include "kelvaro_workspace/core/native_chart/studies/native_volume_profile.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace dez {

// One point of an anchored VWAP: the average price up to and including the bar at time, and one
// band unit there (a volume-weighted standard deviation or 1 % of the VWAP).
struct NativeAnchoredVwapPoint {
    double time = 0;
    double vwap = 0;
    double deviation = 0;
    friend bool operator==(const NativeAnchoredVwapPoint &, const NativeAnchoredVwapPoint &) = default;
};

// What a volume drawing measures over the chart's bars; with a message the data is not available
// and the message says why.
struct NativeVolumeDrawingData {
    std::optional<QString> message;
    double start = 0;
    double end = 0;
    QList<NativeAnchoredVwapPoint> vwap;
    std::optional<chart::NativeVolumeProfile> profile;
};

// The data of a fixed-range or anchored profile or an anchored VWAP. Throws NativeChartArgumentError
// "Two range anchors required", "Valid volume required" or "Finite source required".
NativeVolumeDrawingData nativeVolumeDrawingData(const NativeDrawing &drawing, const QList<Bar> &bars);
// Throws NativeStudyArgumentError when the profile calculation refuses its rows.
chart::NativeVolumeProfile nativeDrawingVolumeProfile(const QList<Bar> &bars, const NativeVolumeDrawingSettings &settings,
                                                      double start, double end);
QList<NativeAnchoredVwapPoint> nativeAnchoredVwap(const QList<Bar> &bars, const NativeVolumeDrawingSettings &settings,
                                                  double start);
// "open", "high", "low", "close", "volume", "hl2", "hlcc4", "ohlc4"; anything else is hlc3.
double nativeVwapSource(const Bar &bar, const QString &source);

// The volume data of one chart view's drawings, kept while the bar list and the data key stay:
// a paint then costs no pass over the bars. At most 32 entries, the oldest dropped first.
class NativeVolumeDrawingCache {
public:
    static constexpr int kMostEntries = 32;
    NativeVolumeDrawingData resolve(const NativeDrawing &drawing, const QList<Bar> &bars, const QString &dataKey);
    qsizetype size() const { return m_entries.size(); }

private:
    // The list the entries hold for, kept shared: a bar changed in place by its owner then detaches
    // the owner's list, so a changed list never passes for this one.
    QList<Bar> m_bars;
    bool m_holds = false;
    QString m_dataKey;
    QList<std::pair<QString, NativeVolumeDrawingData>> m_entries; // oldest first
};

// The primitives of a volume drawing: its profile or VWAP with labels, or the one message that
// says why it cannot be measured. Throws NativeChartArgumentError as its data does, and for
// non-finite geometry.
QList<NativePrimitive> projectNativeVolumeDrawing(const NativeDrawing &drawing, const NativeDrawingViewport &viewport);

} // namespace dez
