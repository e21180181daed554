#pragma once

#include <QJsonObject>
#include <QList>

#include <memory>

namespace dez::testing {

class ServerDouble;

// The affiliate programme of the member: GET "/api/affiliates" and its POST actions "apply" and
// "generate"; GET and POST "/api/affiliates/payout-details" with the saved bank profile. Every
// saved profile gets a new id; a save must name the profile it replaces.
struct AffiliateState {
    QJsonObject answer;      // the programme as GET gives it
    QJsonObject profile;     // the saved payout profile; empty when none
    QList<QJsonObject> saves; // every accepted payout save, as sent
    int nextProfile = 1;
};

class AffiliateRoutes {
public:
    AffiliateRoutes(ServerDouble &server, AffiliateState state);
    AffiliateState &state() { return *m_state; }

private:
    std::shared_ptr<AffiliateState> m_state;
};

// The demo's programme: an active affiliate with a coupon, commissions, a payout date, earnings
// and two broker links; no payout profile saved yet.
AffiliateState demoAffiliates(qint64 nowMillis);
void addAffiliateRoutes(ServerDouble &server, AffiliateState state);

} // namespace dez::testing
