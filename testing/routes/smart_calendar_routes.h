#pragma once

#include "testing/server_double.h"

#include <QByteArray>
#include <QJsonObject>

#include <memory>

namespace dez::testing {

// The smart calendar on the server double: GET "/api/smart-calendar" answers the set answer as
// JSON with the set status. With a session cookie set, a request without exactly that Cookie
// header gets 401 {"error": "Please sign in to Kelvaro Dez."}.
class SmartCalendarRoutes {
public:
    explicit SmartCalendarRoutes(ServerDouble &server);

    void setAnswer(QJsonObject answer, int status = 200)
    {
        m_state->answer = std::move(answer);
        m_state->status = status;
    }
    void setSessionCookie(QByteArray cookie) { m_state->sessionCookie = std::move(cookie); }

private:
    struct State {
        QJsonObject answer;
        int status = 200;
        QByteArray sessionCookie;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A fresh calendar around the given moment: two released USD releases (one with its AI note and
// breakdown, one still inside its reaction window), four upcoming ones over two days, and two
// saved notes of earlier releases.
QJsonObject demoSmartCalendar(qint64 nowMs);
void addSmartCalendarDemo(ServerDouble &server);

} // namespace dez::testing
