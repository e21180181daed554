#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_pane.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"
#include "kelvaro_workspace/core/native_chart/painters/native_order_block.h"

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace dez {

// A background overlay's full-height band between two times, in either theme's colour.
struct NativeCompanyBackground {
    double from = 0;
    double to = 0;
    QColor light;
    QColor dark;
};

// The maker's indicator output of one chart answer, read against the chart's bars: overlays (as
// normalised overlay maps), order-block zones, the moving average, tables, sub-panes and bar
// colours. Built once per answer and never changed; its lists are shared, so copies are cheap.
class NativeCompanyChartData {
public:
    static constexpr qsizetype kMostOverlays = 4000;
    static constexpr qsizetype kMostOverlayPoints = 2048;
    static constexpr qsizetype kMostPoints = 32000;
    static constexpr qsizetype kMostShapes = 4000;
    static constexpr qsizetype kMostAverageBars = 30000;
    static constexpr qsizetype kMostTables = 8;
    static constexpr qsizetype kMostTableRows = 20;
    static constexpr double kIconUp = 61656;   // U+F0D8, the upward triangle of an "icon" overlay
    static constexpr double kIconDown = 61655; // U+F0D7, the downward one

    NativeCompanyChartData() = default;

    // Never fails on any content of the answer; what the chart cannot show raises
    // needsExistingChart. The caller adds "nativeShowEma" and may append its own overlays first.
    static NativeCompanyChartData read(const QJsonObject &answer, const QList<Bar> &bars);

    const QList<QJsonObject> &overlays() const { return m_overlays; }
    // The same overlays read once with the answer, in their order: a paint reads none of their maps.
    const QList<ChartOverlay> &chartOverlays() const { return m_chartOverlays; }
    const QList<NativeCompanyBackground> &backgrounds() const { return m_backgrounds; }
    const QList<NativeOrderBlock> &orderBlocks() const { return m_orderBlocks; }
    bool needsExistingChart() const { return m_needsExistingChart; }
    // One entry per bar, or empty.
    const QList<std::optional<double>> &emaValues() const { return m_emaValues; }
    const QList<QJsonObject> &tables() const { return m_tables; }
    const QList<NativeCompanyPane> &panes() const { return m_panes; }
    const QHash<int, QColor> &barColors() const { return m_barColors; }

private:
    QList<QJsonObject> m_overlays;
    QList<ChartOverlay> m_chartOverlays;
    QList<NativeCompanyBackground> m_backgrounds;
    QList<NativeOrderBlock> m_orderBlocks;
    bool m_needsExistingChart = false;
    QList<std::optional<double>> m_emaValues;
    QList<QJsonObject> m_tables;
    QList<NativeCompanyPane> m_panes;
    QHash<int, QColor> m_barColors;
};

} // namespace dez
