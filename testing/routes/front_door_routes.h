#pragma once

#include "testing/routes/account_routes.h"
#include "testing/routes/auth_routes.h"

#include <QStringList>

namespace dez::testing {

// The front door of the demo run: an approved member with three broker accounts in different
// states and an active membership, a member whose registration awaits approval, an approved
// member new to the feed, whose own answers addNewcomerDemo adds, and an approved member with a
// membership and no trading account yet, whose own answers addAccountlessDemo adds.
class FrontDoorRoutes {
public:
    static constexpr const char *kMemberEmail = "demo@kelvaro.test";
    static constexpr const char *kMemberPassword = "demo-password-1";
    static constexpr const char *kPendingEmail = "waiting@kelvaro.test";
    static constexpr const char *kPendingPassword = "demo-password-2";
    static constexpr const char *kNewcomerEmail = "newcomer@kelvaro.test";
    static constexpr const char *kNewcomerPassword = "demo-password-3";
    static constexpr const char *kNewcomerId = "demo-newcomer";
    static constexpr const char *kNewcomerName = "Nika Chea";
    static constexpr const char *kAccountlessEmail = "starter@kelvaro.test";
    static constexpr const char *kAccountlessPassword = "demo-password-4";
    static constexpr const char *kAccountlessId = "demo-starter";
    static constexpr const char *kAccountlessName = "Sokha Meas";

    explicit FrontDoorRoutes(ServerDouble &server);

    // One "demo sign-in: EMAIL PASSWORD" line per member.
    QStringList signInLines() const;

    AuthRoutes auth;
    AccountRoutes accounts;
    QJsonObject pendingMember;
};

} // namespace dez::testing
