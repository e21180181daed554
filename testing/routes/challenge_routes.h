#pragma once

#include "testing/server_double.h"

#include <QString>

namespace dez::testing {

// The Dez server's security challenge page on the server double: GET "/mobile-verification"
// answers an HTML page whose script runs once the page has loaded. By default it posts the
// token through window.DezCaptcha, as a solved challenge does.
class ChallengeRoutes {
public:
    // Installs the route; the route must not outlive this object.
    explicit ChallengeRoutes(ServerDouble &server);
    ChallengeRoutes(const ChallengeRoutes &) = delete;
    ChallengeRoutes &operator=(const ChallengeRoutes &) = delete;

    QString token = QStringLiteral("solved-challenge");
    QString script; // replaces the default script when set
    QString body;   // more HTML in the page's body, such as frames

    // An HTML page with that body and a script run on load.
    static QByteArray page(const QString &body, const QString &onLoad);
};

} // namespace dez::testing
