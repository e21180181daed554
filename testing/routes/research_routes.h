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
// A body with "action" "review" is answered as one JSON object instead: the historical setup of
// its "trade" (candles of its "timeframe" around the trade, the focus on its entry and exit, the
// trade itself), or a refusal that a test sets.
class ResearchRoutes {
public:
    explicit ResearchRoutes(ApiServerDouble &server, int stepMs = 350);

    void setSessionCookie(QByteArray cookie) { m_state->sessionCookie = std::move(cookie); }
    // Later reviews are refused with the status and {"error": sentence}; 0 answers them again.
    void refuseReviews(int status, QString sentence = {})
    {
        m_state->reviewStatus = status;
        m_state->reviewError = std::move(sentence);
    }
    // Later review answers arrive after that many milliseconds.
    void setReviewDelay(int ms) { m_state->reviewDelayMs = ms; }

private:
    struct State {
        QByteArray sessionCookie;
        int stepMs = 350;
        int reviewStatus = 0;
        QString reviewError;
        int reviewDelayMs = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The result a run of that request gives: the same request always gives the same report.
QJsonObject demoResearchResult(const QJsonObject &request);
// The setup a review of that request gives.
QJsonObject demoResearchReview(const QJsonObject &request);
void addResearchDemo(ApiServerDouble &server);

} // namespace dez::testing
