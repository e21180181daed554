/*
 * Serves an HTML page whose load script is chosen at each request from the object's current
 * fields.
 */
#include "testing/routes/challenge_routes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace dez::testing {

ChallengeRoutes::ChallengeRoutes(ServerDouble &server)
{
    server.route(QStringLiteral("GET"), QStringLiteral("/mobile-verification"), [this](const LoggedRequest &) {
        // QJsonDocument cannot hold a bare string, so the token travels in an array:
        // ["solved-challenge"] loses its brackets and stays a quoted, escaped script literal.
        const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{token}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        const QString onLoad = script.isEmpty() ? QStringLiteral("window.DezCaptcha.postMessage(") + quoted + u')' : script;
        return DoubleReply::text(page(body, onLoad), 200, QByteArrayLiteral("text/html; charset=utf-8"));
    });
}

QByteArray ChallengeRoutes::page(const QString &body, const QString &onLoad)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Security check</title></head>"
                          "<body><p>Security check</p>%1<script>window.addEventListener('load', function () {%2});"
                          "</script></body></html>")
        .arg(body, onLoad)
        .toUtf8();
}

} // namespace dez::testing
