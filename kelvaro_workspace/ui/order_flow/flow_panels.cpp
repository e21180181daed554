#include "kelvaro_workspace/ui/order_flow/flow_panels.h"

#include "kelvaro_workspace/ui/order_flow/flow_side_panel.h"
#include "kelvaro_workspace/ui/order_flow/flow_strips.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"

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
    give(QStringLiteral("side"), [&] { return new FlowSidePanel(controller); });
    give(QStringLiteral("cvd"), [&] { return new FlowCvd(controller, page.cursor()); });
    give(QStringLiteral("imbalance"), [&] { return new FlowImbalance(controller, page.cursor()); });
    give(QStringLiteral("Tape"), [&] { return new FlowTape(controller); });
}

} // namespace dez::flow
