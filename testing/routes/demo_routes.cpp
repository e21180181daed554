#include "testing/routes/demo_routes.h"

#include "testing/routes/front_door_routes.h"
#include "testing/server_double.h"

#include <cstdio>

namespace dez::testing {

void addDemoRoutes(ServerDouble &server)
{
    // The demo's routes live as long as its server, which is the whole process.
    auto *frontDoor = new FrontDoorRoutes(server);
    for (const QString &line : frontDoor->signInLines())
        std::printf("%s\n", qPrintable(line));
}

} // namespace dez::testing
