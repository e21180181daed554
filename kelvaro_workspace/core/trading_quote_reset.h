#pragma once

namespace dez {

class DezApi;

// Resets the live trading hubs of a server client (its trading command channel), so that the
// next use opens new ones for the account then selected. No result, no failure.
void resetTradingQuotes(DezApi *api);

} // namespace dez
