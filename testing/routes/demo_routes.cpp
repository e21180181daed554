#include "testing/routes/demo_routes.h"

#include "testing/routes/terminal_routes.h"
#include "testing/server_double.h"

namespace dez::testing {

void addDemoRoutes(ServerDouble &server)
{
    addTerminalDemoRoutes(server);
}

} // namespace dez::testing
