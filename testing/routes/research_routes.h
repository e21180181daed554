#pragma once

#include "testing/routes/api_routes.h"

#include <QByteArray>
#include <QJsonObject>

#include <memory>

namespace dez::testing {

// Strategy research on the server double: POST "/api/mobile/research" answers the run as NDJSON
// in chunks, progress lines `stepMs` apart and then one result line made of the request (market,
// timeframe, period and the strategy's "balance" and "rr"). A request whose "start" lies after its
// "end" gets an error line instead. With a session cookie set, a request without exactly that
// Cookie header gets 401 {"error": "Please sign in to Kelvaro Dez."}.
class ResearchRoutes {
public:
    explicit ResearchRoutes(ApiServerDouble &server, int stepMs = 350);

    void setSessionCookie(QByteArray cookie) { m_state->sessionCookie = std::move(cookie); }

private:
    struct State {
        QByteArray sessionCookie;
        int stepMs = 350;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The result a run of that request gives: the same request always gives the same report.
QJsonObject demoResearchResult(const QJsonObject &request);
void addResearchDemo(ApiServerDouble &server);

} // namespace dez::testing
