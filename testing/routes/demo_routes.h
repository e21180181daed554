#pragma once

namespace dez::testing {

class ServerDouble;

// The answers of the demo run (scripts/run --demo): each area adds the routes of its screens.
void addDemoRoutes(ServerDouble &server);

} // namespace dez::testing
