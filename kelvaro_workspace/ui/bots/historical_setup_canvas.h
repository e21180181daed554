#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QPushButton;

namespace dez {

// The chart of one historical trade setup from a back-test report: its candles with the maker's
// overlays, framed on the setup, to pan, zoom and inspect while trading is off. Nothing is sent
// and nothing is saved.
class HistoricalSetupCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAxis = 64;
    static constexpr double kTimeStrip = 28;

    // Where the view starts: the setup's candles just left of the empty future slots.
    struct Frame {
        double count = 100;
        double offset = 0;
        std::optional<PriceRange> prices;
    };

    HistoricalSetupCanvas(QJsonObject setup, bool dark, QWidget *parent = nullptr);

    // A setup time in epoch seconds, snapped to whole days for timeframe "D" as its candles are.
    static double setupTime(const QJsonValue &value, const QString &timeframe);
    static Frame frameFor(const QList<Bar> &bars, const QJsonObject &setup, QSizeF plotSize);
    // 3 decimals for "XAU_USD" and "USD_JPY", 5 for the others.
    static int precisionFor(const QString &instrument);

    const QList<Bar> &bars() const { return m_bars; }
    double count() const { return m_count; }
    double offset() const { return m_offset; }
    const std::optional<PriceRange> &prices() const { return m_prices; }
    const std::optional<QPointF> &crosshair() const { return m_crosshair; }
    QWidget *plot() const { return m_plot; }
    QPushButton *focusButton() const { return m_focus; }
    // The geometry the chart is drawn with now.
    ChartGeometry geometry() const;

    // The inputs on the chart, as its events call them (plot coordinates).
    void wheel(double verticalDelta);
    void tap(QPointF at);
    void refocus();
    void dragStart(QPointF at);
    void dragUpdate(QPointF at, double scale = 1);

private:
    class Plot;
    friend class Plot;
    void layoutFrame();
    QSizeF plotSize() const;
    double clampCount(double count) const;
    double clampOffset(double offset) const;

    QJsonObject m_setup;
    bool m_dark;
    QList<Bar> m_bars;
    double m_count = 100;
    double m_offset = 0;
    std::optional<PriceRange> m_prices;
    bool m_focusPending = true;
    std::optional<QPointF> m_crosshair;
    double m_startCount = 100;
    double m_startOffset = 0;
    QPointF m_start;
    double m_pixelsPerBar = 1;
    PriceRange m_startPrices{0, 1};
    bool m_axisDrag = false;
    QWidget *m_plot = nullptr;
    QPushButton *m_focus = nullptr;
};

} // namespace dez
