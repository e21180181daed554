#pragma once

namespace dez::testing {

class AccountRoutes;
class ServerDouble;
class TerminalRoutes;

// The terminal page of the demo run: the front door's approved accounts trade in the compact
// terminal (their engine licence carries the trading generation), each market quotes at its own
// price, the ready account holds one gold position, and the trading stream of every open
// terminal moves once a second.
void addTerminalPageDemo(ServerDouble &server, TerminalRoutes &terminal, AccountRoutes &members);

} // namespace dez::testing
