#pragma once

#include "testing/routes/account_routes.h"
#include "testing/routes/auth_routes.h"

#include <QStringList>

namespace dez::testing {

// The front door of the demo run: an approved member with three broker accounts in different
// states and an active membership, and a member whose registration awaits approval.
class FrontDoorRoutes {
public:
    static constexpr const char *kMemberEmail = "demo@kelvaro.test";
    static constexpr const char *kMemberPassword = "demo-password-1";
    static constexpr const char *kPendingEmail = "waiting@kelvaro.test";
    static constexpr const char *kPendingPassword = "demo-password-2";

    explicit FrontDoorRoutes(ServerDouble &server);

    // One "demo sign-in: EMAIL PASSWORD" line per member.
    QStringList signInLines() const;

    AuthRoutes auth;
    AccountRoutes accounts;
    QJsonObject pendingMember;
};

} // namespace dez::testing
