/*
 * Turns a saved layout into a pixel position and back through fractions of the area, so a place
 * survives a resize; both divisions use at least 1, so a zero-sized area never divides by zero.
 */
#include "kelvaro_workspace/core/terminal/trade_panel_placement.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <algorithm>

namespace dez {

QPointF boundTradePanel(QPointF offset, QSizeF area, QSizeF panel)
{
    // std::clamp needs its upper bound no lower than its lower one. A 232 wide panel in a 200 wide
    // area gives -40, raised here to 8.
    const double maxX = std::max(kTradePanelMargin, area.width() - panel.width() - kTradePanelMargin);
    const double maxY = std::max(kTradePanelMargin, area.height() - panel.height() - kTradePanelMargin);
    return {std::clamp(offset.x(), kTradePanelMargin, maxX), std::clamp(offset.y(), kTradePanelMargin, maxY)};
}

QPointF tradePanelPlace(const QJsonObject &layout, QSizeF area, QSizeF panel)
{
    const double width = std::max(area.width(), 1.0);
    const double height = std::max(area.height(), 1.0);
    // Each coordinate falls back on its own: (1000 - 232 - 10) / 1000 = 0.758, multiplied back to
    // 758 below.
    const double fx = number(layout.value(u"x")).value_or((area.width() - panel.width() - kTradePanelRight) / width);
    const double fy = number(layout.value(u"y")).value_or((area.height() - panel.height() - kTradePanelBottom) / height);
    return boundTradePanel(QPointF(fx * area.width(), fy * area.height()), area, panel);
}

QJsonObject tradePanelLayoutAt(const QJsonObject &layout, QPointF place, QSizeF area)
{
    QJsonObject copy = layout;
    copy.insert(QStringLiteral("x"), place.x() / std::max(area.width(), 1.0));
    copy.insert(QStringLiteral("y"), place.y() / std::max(area.height(), 1.0));
    return copy;
}

QJsonObject tradePanelLayoutReset(const QJsonObject &layout)
{
    // A missing or non-boolean "collapsed" becomes false.
    return QJsonObject{{QStringLiteral("collapsed"), layout.value(u"collapsed") == QJsonValue(true)}};
}

} // namespace dez
