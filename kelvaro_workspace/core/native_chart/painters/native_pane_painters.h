#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_pane.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_controller.h"
#include "kelvaro_workspace/core/native_chart/view/native_chart_axis_badges.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace dez {
class NativeCompanyChartData;
}

namespace dez {

// The value scale of a study pane over the visible bars: none when no visible plot has a finite
// value there and the study has no fixed range.
struct NativePaneRange {
    double lower = 0;
    double upper = 0;
};

// One study below the chart: its own value scale, title, guide levels, plots and axis badges. The
// camera is read at each paint; a new painter comes with every build of the view.
class NativePane {
public:
    NativePane(chart::NativeStudyInstance study, QList<Bar> bars, const NativeView *view, bool dark,
               NativeChartAppearance appearance, int precision);

    // The instance's result, or an empty one named after the study while none is calculated.
    chart::NativeStudyResult study() const;
    std::optional<NativePaneRange> range(const NativeViewGeometry &geometry) const;
    // The scale texts at their values, top first.
    static QList<std::pair<double, QString>> scaleValues(const NativePaneRange &range, int priceLabelCount);
    QList<NativeChartAxisBadge> badges(const NativeViewGeometry &geometry, const NativePaneRange &range,
                                       double paneHeight) const;

    void paint(QPainter &canvas, QSizeF size) const;
    bool shouldRepaint(const NativePane &old) const;

private:
    chart::NativeStudyInstance m_study;
    QList<Bar> m_bars;
    const NativeView *m_view;
    bool m_dark;
    NativeChartAppearance m_appearance;
    int m_precision;
};

// One maker's indicator pane below the chart, through a geometry of its own size.
class NativeCompanyPanePainter {
public:
    NativeCompanyPanePainter(std::shared_ptr<const NativeCompanyChartData> data, int paneIndex, QList<Bar> bars,
                             const NativeView *view, bool dark, NativeChartAppearance appearance, int precision);

    void paint(QPainter &canvas, QSizeF size) const;
    bool shouldRepaint(const NativeCompanyPanePainter &old) const;

private:
    std::shared_ptr<const NativeCompanyChartData> m_data; // keeps the pane alive
    int m_paneIndex;
    QList<Bar> m_bars;
    const NativeView *m_view;
    bool m_dark;
    NativeChartAppearance m_appearance;
    int m_precision;
};

// A crosshair label: its box and the text cut inside it.
struct NativeCrosshairLabel {
    QRectF box;
    QString text;
};

// The crosshair lines over the main pane with the price label on the price axis and the date and
// time label on the time strip. It repaints alone on every pointer move, through its own
// geometry cache.
class NativeCrosshair {
public:
    NativeCrosshair(const std::optional<QPointF> *point, bool appDark, NativeChartAppearance appearance,
                    QList<Bar> bars, const NativeView *view, int precision);

    // Both labels in plot coordinates, or none when nothing is drawn.
    std::optional<std::pair<NativeCrosshairLabel, NativeCrosshairLabel>> labels(QSizeF size) const;
    void paint(QPainter &canvas, QSizeF size) const;
    bool shouldRepaint(const NativeCrosshair &old) const;

private:
    const std::optional<QPointF> *m_point;
    bool m_appDark;
    NativeChartAppearance m_appearance;
    QList<Bar> m_bars;
    const NativeView *m_view;
    int m_precision;
    mutable NativeViewGeometryCache m_cache;
    mutable std::optional<NativeChartTimeZone> m_zone;
};

} // namespace dez
