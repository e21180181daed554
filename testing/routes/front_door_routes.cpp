/*
 * Sets up the members who can sign in to the demo and the approved member's broker accounts, on
 * top of the sign-in and account routes. The constructor fills both route sets first and then
 * installs its own GET "/api/account", which picks the answer by the signed-in member. The printed
 * sign-in lines use the same constants as the registered members, so the two cannot drift apart.
 */
#include "testing/routes/front_door_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"

namespace dez::testing {

namespace {
// The id ties three places together: the sign-in member, the account routes and the "id" in the
// member map.
const QString kMemberId = QStringLiteral("demo-member");
const QString kPendingId = QStringLiteral("demo-waiting");
} // namespace

// The route installed at the end captures `this`, so the object has to stay at its address for as
// long as the server answers requests.
FrontDoorRoutes::FrontDoorRoutes(ServerDouble &server)
    : auth(server)
    , accounts(server, kMemberId)
{
    auth.addMember(AuthMember{kMemberId, QLatin1String(kMemberEmail), QLatin1String(kMemberPassword),
                              QStringLiteral("Demo Trader"), true});
    auth.addMember(AuthMember{kPendingId, QLatin1String(kPendingEmail), QLatin1String(kPendingPassword),
                              QStringLiteral("Waiting Member"), true});
    auth.addMember(AuthMember{QLatin1String(kNewcomerId), QLatin1String(kNewcomerEmail), QLatin1String(kNewcomerPassword),
                              QLatin1String(kNewcomerName), true});
    auth.addMember(AuthMember{QLatin1String(kAccountlessId), QLatin1String(kAccountlessEmail),
                              QLatin1String(kAccountlessPassword), QLatin1String(kAccountlessName), true});
    accounts.member = QJsonObject{{QStringLiteral("id"), kMemberId},
                                  {QStringLiteral("name"), QStringLiteral("Demo Trader")},
                                  {QStringLiteral("status"), QStringLiteral("approved")}};
    pendingMember = QJsonObject{{QStringLiteral("id"), kPendingId},
                                {QStringLiteral("name"), QStringLiteral("Waiting Member")},
                                {QStringLiteral("status"), QStringLiteral("pending")}};

    // Ready and paused; Lirunex, whose engine is not installed yet; one awaiting approval.
    accounts.addAccount(QStringLiteral("acc-ready"), QStringLiteral("5100231"), QStringLiteral("KelvaroMarkets-Live"));
    accounts.addAccount(QStringLiteral("acc-lirunex"), QStringLiteral("7730118"), QStringLiteral("Lirunex-Live"));
    // The edits name the id given to addAccount above; broker and licence are changed separately,
    // so the account keeps its other fields.
    accounts.editAccount(QStringLiteral("acc-lirunex"),
                         [](QJsonObject &a) { a.insert(QStringLiteral("broker"), QStringLiteral("Lirunex")); });
    accounts.editLicense(QStringLiteral("acc-lirunex"),
                         [](QJsonObject &l) { l.insert(QStringLiteral("status"), QStringLiteral("pending")); });
    accounts.addAccount(QStringLiteral("acc-review"), QStringLiteral("9021447"), QStringLiteral("KelvaroMarkets-Demo"));
    // Here the account itself is pending and its slot is off, whereas the account before it has
    // only its licence pending.
    accounts.editAccount(QStringLiteral("acc-review"), [](QJsonObject &a) {
        a.insert(QStringLiteral("status"), QStringLiteral("pending"));
        a.insert(QStringLiteral("slotActive"), false);
    });

    // The member awaiting approval reads a registration of their own; a later route wins.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/account"), [this](const LoggedRequest &r) {
        // Only the waiting member gets the "review" key, with an empty object; every other caller
        // gets the approved member's map without it.
        if (auth.memberOf(r) == kPendingId) {
            return DoubleReply::json(QJsonObject{{QStringLiteral("member"), pendingMember},
                                                 {QStringLiteral("review"), QJsonObject()}}).date(deviceNow());
        }
        // Read at the time of the request, so a later change to accounts.member shows in the next
        // answer. Both answers are dated with deviceNow(), the application's own clock.
        QJsonObject shown = accounts.member;
        return DoubleReply::json(QJsonObject{{QStringLiteral("member"), shown}}).date(deviceNow());
    });
}

// The lines come in the order the constructor registers the members: approved, waiting, newcomer,
// accountless.
QStringList FrontDoorRoutes::signInLines() const
{
    return {QStringLiteral("demo sign-in: %1 %2").arg(QLatin1String(kMemberEmail), QLatin1String(kMemberPassword)),
            QStringLiteral("demo sign-in: %1 %2").arg(QLatin1String(kPendingEmail), QLatin1String(kPendingPassword)),
            QStringLiteral("demo sign-in: %1 %2").arg(QLatin1String(kNewcomerEmail), QLatin1String(kNewcomerPassword)),
            QStringLiteral("demo sign-in: %1 %2").arg(QLatin1String(kAccountlessEmail), QLatin1String(kAccountlessPassword))};
}

} // namespace dez::testing
