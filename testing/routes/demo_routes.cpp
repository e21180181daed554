#include "testing/routes/demo_routes.h"

#include "testing/routes/terminal_routes.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/setup_routes.h"
#include "testing/routes/activity_routes.h"
#include "testing/server_double.h"

#include <QDateTime>

namespace dez::testing {

void addDemoRoutes(ServerDouble &server)
{
    addTerminalDemoRoutes(server);
    static AccountRoutes *accounts = new AccountRoutes(server, QStringLiteral("demo-member")); // lives as long as the run
    addSetupDemo(server, *accounts);
    addActivityRoutes(server, demoActivityItems(QDateTime::currentMSecsSinceEpoch()));
}

} // namespace dez::testing
