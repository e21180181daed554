#pragma once

namespace dez::flow {

class OrderFlowStudioPage;

// Gives a started studio page its strips and panels for the layout it shows: the side column and
// the ladder on the desktop, the tabs on the phone, the strips under the chart on both, each reading
// the page's controller. Called again after a change of layout, it adds what that layout lacks.
void installFlowPanels(OrderFlowStudioPage &page);

} // namespace dez::flow
