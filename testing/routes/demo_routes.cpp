#include "testing/routes/demo_routes.h"

#include "testing/routes/activity_routes.h"
#include "testing/server_double.h"

#include <QDateTime>

namespace dez::testing {

void addDemoRoutes(ServerDouble &server)
{
    addActivityRoutes(server, demoActivityItems(QDateTime::currentMSecsSinceEpoch()));
}

} // namespace dez::testing
