#pragma once

#include "kelvaro_workspace/core/server/http_client.h"
#include "testing/run_task.h"
#include "testing/server_double.h"

#include <QJsonObject>

namespace dez::testing {

// Asks a harmless read through the run's network client now and turns the event loop until its
// answer came: a request the client had started before, or an answer the double had sent before,
// has arrived by then.
inline bool laterReadAnswered(ServerDouble &server, HttpClient &client)
{
    const QString path = QStringLiteral("/later-read");
    server.routeOnce(QStringLiteral("GET"), path, DoubleReply::json(QJsonObject{}));
    HttpRequest later;
    later.url = QUrl(server.origin() + path);
    try {
        return runTask(client.send(later)).status == 200;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace dez::testing
