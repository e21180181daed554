// The server double in demo mode: listens on 127.0.0.1 and prints "origin <address>" once it
// does, so that scripts/run can point the program at it.
#include "testing/routes/api_routes.h"
#include "testing/routes/demo_routes.h"
#include "testing/server_double.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The streaming double: the research run answers in chunks.
    dez::testing::ApiServerDouble server;
    // Listening first: the demo's data names the double's own address (its pictures, post links).
    if (!server.start()) {
        std::fprintf(stderr, "dez_demo_server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    dez::testing::addDemoRoutes(server);
    std::printf("origin %s\n", qPrintable(server.origin()));
    std::fflush(stdout);
    return application.exec();
}
