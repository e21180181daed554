#pragma once

namespace dez::flow {

class OrderFlowStudioPage;

// Gives a started studio page its strips and panels: the side column, the strips under the chart
// and the phone tabs, each reading the page's controller.
void installFlowPanels(OrderFlowStudioPage &page);

} // namespace dez::flow
