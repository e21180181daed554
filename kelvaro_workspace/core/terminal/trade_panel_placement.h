#pragma once

#include <QJsonObject>
#include <QPointF>
#include <QSizeF>

namespace dez {

// Where the floating trade panel sits inside the chart area.
constexpr double kTradePanelMargin = 8;
constexpr double kTradePanelRight = 10;
constexpr double kTradePanelBottom = 30;
inline const QSizeF kTradePanelDefaultSize{232, 220};

// Keeps a panel of that size inside the area, never nearer than the margin to an edge; a panel
// larger than the area sits at the margin's corner.
QPointF boundTradePanel(QPointF offset, QSizeF area, QSizeF panel);
// The place of a saved layout ("x" and "y" as fractions of the area), else the lower right
// corner, bounded.
QPointF tradePanelPlace(const QJsonObject &layout, QSizeF area, QSizeF panel);
// The layout to save after a drag: a copy whose "x" and "y" are the place as fractions.
QJsonObject tradePanelLayoutAt(const QJsonObject &layout, QPointF place, QSizeF area);
// The layout after a reset: only "collapsed".
QJsonObject tradePanelLayoutReset(const QJsonObject &layout);

} // namespace dez
