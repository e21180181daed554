/*
 * Resets the client's trading command channel, or does nothing without a client.
 */
#include "kelvaro_workspace/core/trading_quote_reset.h"

#include "kelvaro_workspace/core/dez_api.h"

namespace dez {

void resetTradingQuotes(DezApi *api)
{
    if (api)
        api->resetCommandChannel();
}

} // namespace dez
