#pragma once

#include "kelvaro_workspace/core/order_flow/flow_hunt_study.h"
#include "kelvaro_workspace/core/order_flow/flow_lasting_walls.h"
#include "kelvaro_workspace/core/order_flow/flow_layout.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/core/order_flow/flow_walls.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QPen>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace dez::flow {

struct FlowLabel;
class FlowPixels;

// A colour at an opacity clamped to 0..1, and the studio's gold: what every layer of the painter uses.
inline QColor flowAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return colour;
}
inline QColor flowGold()
{
    return QColor::fromRgba(FlowPalette::kGold);
}
// A clamp that stays defined when the room is too small: the lower bound wins.
inline double flowClamp(double value, double low, double high)
{
    return std::max(low, std::min(value, high));
}

// How many members an evenly spaced run from `first` by `step` has up to `last` (`last` itself
// included when `closed`), at most `limit`. Every loop of the painters over prices, times or pixels
// counts this way, so that it ends for any finite input, also where the reals lie farther apart
// than the step and adding the step no longer moves the number.
int flowRunLength(double first, double last, double step, int limit, bool closed = true);
// Member i of a run of whole numbers; none where it would leave the 64-bit range.
std::optional<qint64> flowRunMember(qint64 first, int i, qint64 step);

// The heat-map image of a window and the time and price box it covers.
struct FlowHeatImage {
    QImage image;
    qint64 from = 0;
    qint64 span = 1000;
    int width = 0;
    qint64 lowPrice = 0;
    qint64 heatGroup = 1;
    int height = 0;
    double lowXau = 0;
    double highXau = 0;
};

// The heat image of a window from columns copied out of the series; none when nothing rests there
// or the build fails. Made in a worker.
std::shared_ptr<const FlowHeatImage> flowHeatImageOf(const FlowHeatSource &source, qint64 from, qint64 to, double low,
                                                     double high, double minDepth,
                                                     std::shared_ptr<const FlowHeatTable> palette);

// What one frame of an order-flow chart shows; the chart builds it anew on every build.
struct FlowPainterInputs {
    QJsonObject snapshot;
    const FlowHuntStudy *hunt = nullptr; // the controller's, present only in the hunt view
    QList<FlowLastingWall> lasting;
    double lastingThreshold = 0;
    QList<FlowWall> walls;
    std::optional<FlowHeatColumn> column;
    std::optional<double> refPrice;
    double largeBubble = 0;
    std::optional<FlowBigTrade> shownTrade;
    int look = 0;
    QList<FlowLargeTrade> largeTrades;
    FlowSettings settings;
    bool dark = true;
    bool small = false;
    std::optional<double> to;
    QString mode = QStringLiteral("heatmap");
    FlowLayout layout;
    const FlowSeries *series = nullptr; // the controller's, which outlives the frame
    std::shared_ptr<const FlowHeatImage> image;
    QList<FlowStrongLevel> strong;
    int revision = 0;
};

// Draws the whole order-flow chart in one pass: background, grid and axes, missing data, the heat
// image, the bars, the price tags, the last price and the footer.
class FlowPainter {
public:
    explicit FlowPainter(FlowPainterInputs inputs);

    void paint(QPainter &canvas, QSizeF size);
    // Whether the picture of the previous painter is out of date.
    bool shouldRepaint(const FlowPainter &previous) const;

    const FlowPainterInputs &inputs() const { return m_in; }
    QColor buy() const;
    QColor sell() const;
    double step() const;
    QColor bg() const;
    QColor muted() const;
    QColor ink() const;

    // One label through the shared label cache; nothing when wider than maxWidth.
    static void text(QPainter &canvas, const QString &text, QPointF at, QColor colour, double size,
                     std::optional<double> maxWidth = std::nullopt, bool right = false, int weight = 400);
    // A label already taken from the cache, its top-left corner at the point.
    static void draw(QPainter &canvas, const FlowLabel &label, QPointF at);
    static void dashed(QPainter &canvas, QPointF from, QPointF to, const QPen &pen, double dash, double gap);

    // A multiple as the hunt texts write it: "12×", "2.4×".
    static QString times(double multiple);
    // How long a number of bars lasted: "85 s", "2 min".
    static QString lasted(double bars, qint64 timeframe);

    struct Tag {
        double y = 0;
        QString text;
        QColor colour;
        int rank = 0;
    };

private:
    // A labelled price level with its colour.
    struct Level {
        QString label;
        double price = 0;
        QColor colour;
    };

    bool heatDrawn() const;
    double profileGroup() const;
    QList<QPair<QString, double>> profileValues() const;
    QList<Level> sessionValues() const;
    void volumeProfile(QPainter &canvas, bool overHeat);
    void profileLines(QPainter &canvas);
    void profileTags();
    void sessionLevels(QPainter &canvas);
    void sessionTags();
    void vwap(QPainter &canvas);
    void nakedPocs(QPainter &canvas);
    void zones(QPainter &canvas);
    void strongLevels(QPainter &canvas);
    // The stop-band depths in pixels: to the edge of the darker part, and to the far edge.
    std::pair<double, double> depths() const;
    double zoneStartX(const FlowStopZone &zone) const;
    void touches(QPainter &canvas, const FlowStopZone &zone, QColor colour);
    void stopZones(QPainter &canvas);
    void setupBoxes(QPainter &canvas);
    void lastingWalls(QPainter &canvas);
    void depthBars(QPainter &canvas);
    void wallLines(QPainter &canvas);
    // Hunt flags, the featured hunt, set-up chips and resting-zone labels; then the key.
    void huntLabels(QPainter &canvas);
    void huntLegend(QPainter &canvas);
    double chip(QPainter &canvas, const QString &text, QColor colour, double x, double y, bool right = false,
                bool solid = false);
    double centre(int index) const;
    int furthest(const FlowStopZone &zone) const;
    QString distance(double ticks) const;
    QColor huntGold() const;
    // Trade bubbles (appending the large ones' centres), large-trade marks and the picked trade.
    void bubbles(QPainter &canvas, const QList<FlowBar> &visible, QList<QPointF> &centres);
    void largeTradeMarks(QPainter &canvas, const QList<QPointF> &centres);
    void shown(QPainter &canvas, const FlowBigTrade &trade);
    void grid(QPainter &canvas);
    void missing(QPainter &canvas);
    void heatImage(QPainter &canvas);
    void heatLegend(QPainter &canvas);
    void quotes(QPainter &canvas);
    // The bars draw their tall lines and bodies straight onto the image when the canvas allows it.
    void bar(const FlowPixels &pixels, const FlowBar &bar, double rowSize, bool heat);
    void candle(const FlowPixels &pixels, const FlowBar &bar, QColor colour, double x, double width, double alpha);
    void drawTags(QPainter &canvas, QList<double> occupied);
    void footer(QPainter &canvas, const QList<FlowBar> &visible);
    double tickSize() const;

    FlowPainterInputs m_in;
    QList<Tag> m_tags;
    // Rows taken by hunt labels in this frame.
    QList<double> m_labelSlots;
};

} // namespace dez::flow
