#include "testing/routes/demo_routes.h"

#include "testing/server_double.h"

namespace dez::testing {

void addDemoRoutes(ServerDouble &server)
{
    // No screen of the application reads from the server yet.
    Q_UNUSED(server);
}

} // namespace dez::testing
