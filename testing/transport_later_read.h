#pragma once

#include "kelvaro_dez_next/auth/dez_transport.h"
#include "testing/run_task.h"
#include "testing/server_double.h"

#include <QJsonObject>

namespace dez::testing {

// Asks a harmless read through the transport now and turns the event loop until its answer came:
// a request the client had started before, or an answer the double had sent before, has arrived
// by then.
inline bool laterReadAnswered(ServerDouble &server, const DezTransport &transport)
{
    const QString path = QStringLiteral("/api/mobile/auth-settings");
    server.routeOnce(QStringLiteral("GET"), path, DoubleReply::json(QJsonObject{}), QUrlQuery(QStringLiteral("later=1")));
    DezRequest later;
    later.query.insert(QStringLiteral("later"), QStringLiteral("1"));
    try {
        runTask(transport.request(path, later));
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

} // namespace dez::testing
