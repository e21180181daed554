#include "kelvaro_workspace/ui/order_flow/flow_panels.h"

#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/order_flow/flow_book_panels.h"
#include "kelvaro_workspace/ui/order_flow/flow_hunt_panel.h"
#include "kelvaro_workspace/ui/order_flow/flow_list_panels.h"
#include "kelvaro_workspace/ui/order_flow/flow_side_panel.h"
#include "kelvaro_workspace/ui/order_flow/flow_strips.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"

#include <QPointer>

#include <functional>

namespace dez::flow {

void installFlowPanels(OrderFlowStudioPage &page)
{
    OrderFlowController *controller = page.controller();
    if (!controller)
        return;
    // A panel the page was given already stays.
    const auto give = [&page](const QString &name, const std::function<QWidget *()> &make) {
        if (!page.panel(name))
            page.setPanel(name, make());
    };
    // A tap in a panel shows the chart first (the phone's "Chart" tab), then moves it.
    QPointer<OrderFlowStudioPage> guard(&page);
    const auto toPrice = [guard](double price) {
        if (!guard || !guard->controller())
            return;
        guard->showChart();
        guard->controller()->showPrice(price);
    };
    const auto toTrade = [guard](const FlowBigTrade &trade) {
        if (!guard || !guard->controller())
            return;
        guard->showChart();
        guard->controller()->showTrade(trade);
    };
    // Only the panels of the layout on show are made; the others wait until the page changes
    // layout, so that an opening builds no column it does not show.
    const bool phone = page.phone();
    if (!phone) {
        give(QStringLiteral("side"), [&] {
            auto *side = new FlowSidePanel(controller);
            side->setPanel(QStringLiteral("Hunt"), new FlowHuntPanel(controller, toPrice));
            // The tabs behind the first are made when first chosen.
            side->setPanel(QStringLiteral("Key levels"), [controller, toPrice]() -> QWidget * {
                return new FlowKeyLevelsPanel(controller, toPrice);
            });
            side->setPanel(QStringLiteral("Big trades"), [controller, toTrade]() -> QWidget * {
                return new FlowBigTradesPanel(controller, toTrade);
            });
            side->setPanel(QStringLiteral("Profile"), [controller]() -> QWidget * { return new FlowProfilePanel(controller); });
            return side;
        });
        give(QStringLiteral("ladder"), [&] { return new FlowDepthLadder(controller); });
    } else {
        give(QStringLiteral("Hunt"), [&] { return new FlowHuntPanel(controller, toPrice); });
        give(QStringLiteral("Levels"), [&] { return new FlowKeyLevelsPanel(controller, toPrice); });
        give(QStringLiteral("Trades"), [&] { return new FlowBigTradesPanel(controller, toTrade); });
        give(QStringLiteral("Depth"), [&] { return new FlowDepthLadder(controller); });
        give(QStringLiteral("Profile"), [&] { return new FlowProfilePanel(controller); });
    }
    give(QStringLiteral("cvd"), [&] { return new FlowCvd(controller, page.cursor()); });
    give(QStringLiteral("imbalance"), [&] { return new FlowImbalance(controller, page.cursor()); });
    if (phone)
        give(QStringLiteral("Tape"), [&] { return new FlowTape(controller); });
}

} // namespace dez::flow
