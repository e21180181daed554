/*
 * Sets up two extra members on a server that already has its front door: a newcomer with one
 * trading account, and a member with none. Each function first opens a RouteScope whose test asks
 * the front door's auth who sent the request, then adds that member's routes while the scope is
 * open. The route objects made with new are deleted when the server is destroyed, so what the
 * functions return must not be used after that. Order matters: the account comes first, since the
 * bots, the desk and the engine are built on it.
 */
#include "testing/routes/newcomer_routes.h"

#include "testing/routes/account_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/creator_profile_routes.h"
#include "testing/routes/feed_comment_routes.h"
#include "testing/routes/feed_compose_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/tressane_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/server_double.h"

#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>

namespace dez::testing {

namespace {
// Names the account in the account list and in the Bot suite; the two must agree for the suite to
// belong to the account.
const QString kAccountId = QStringLiteral("acc-newcomer");
const QString kTressane = QStringLiteral("tressane");
} // namespace

// The documents, feed and comments in `from` are dereferenced at once and must be set. `frontDoor`
// is needed for longer, as its auth is asked again whenever the scope's test runs.
NewcomerRoutes addNewcomerDemo(ServerDouble &server, const FrontDoorRoutes &frontDoor, const NewcomerInputs &from,
                               qint64 nowMillis)
{
    const QString id = QLatin1String(FrontDoorRoutes::kNewcomerId);
    const QString name = QLatin1String(FrontDoorRoutes::kNewcomerName);
    const AuthRoutes *auth = &frontDoor.auth;
    // Declared before the first route and alive until the function returns, so all the
    // registrations below happen within it. The test holds a plain pointer to the auth but its own
    // copy of the id.
    RouteScope scope(server, [auth, id](const LoggedRequest &request) { return auth->memberOf(request) == id; });

    // The registration and the account list name the newcomer, as the home checks.
    auto *accounts = new AccountRoutes(server, id);
    // The same id and name go into the feed and the creator profile below, so that the newcomer is
    // one person on all pages.
    accounts->member = QJsonObject{{QStringLiteral("id"), id},
                                   {QStringLiteral("name"), name},
                                   {QStringLiteral("status"), QStringLiteral("approved")}};
    accounts->addAccount(kAccountId, QStringLiteral("6204418"), QStringLiteral("KelvaroMarkets-Live"));
    // The account's Bot suite has Tressane selected, paused.
    offerDemoBots(*accounts);
    // Holds to the account routes made above, so it is created after them and deleted before them.
    auto *bots = new BotRoutes(server, *accounts);
    bots->advanceCommands = true;
    // The engine id is made from the account id, here "engine-acc-newcomer". The suite is
    // installed, ready and not pending, so the paused mode is its settled state and not a step on
    // the way.
    bots->addSuite(QJsonObject{{QStringLiteral("accountId"), kAccountId},
                               {QStringLiteral("engineId"), QString(QStringLiteral("engine-") + kAccountId)},
                               {QStringLiteral("installed"), true},
                               {QStringLiteral("generation"), 1},
                               {QStringLiteral("selected"), kTressane},
                               {QStringLiteral("mode"), QStringLiteral("paused")},
                               {QStringLiteral("pending"), false},
                               {QStringLiteral("ready"), true},
                               {QStringLiteral("ownBook"), 0}});
    // The trade ticket's desk of the account, whose book the workspace views show; Tressane's
    // own answers come after it, as in the demo member's run.
    WorkspaceHostRoutes &host = addWorkspaceHostDemo(server, *accounts);
    // The ticket demo is set up first, as its result is the book handed to the host. It reads the
    // account list, which is why the account had to be added earlier.
    showDeskBook(host, addTicketDemo(server, accounts->accounts));
    // Tressane's own answers for the account: a paused engine, its rules and a flat book.
    auto *tressane = new TressaneRoutes(server, *accounts, *from.documents);
    addTressaneDemoAccounts(*tressane, *accounts);
    // Deleted in the reverse order of their making: the engine and bot routes were both given the
    // account routes, which therefore go last.
    QObject::connect(&server, &QObject::destroyed, [accounts, bots, tressane] {
        delete tressane;
        delete bots;
        delete accounts;
    });

    FeedRoutes &feed = addFeedRoutes(server, demoNewcomerFeed(*from.feed, id, name));
    // Takes the address of the newcomer's own feed, so the feed has to be added first. The uploads
    // are the ones passed in by the caller.
    addFeedComposeRoutes(server, demoFeedCompose(&feed, from.uploads, accounts->accounts, nowMillis));
    // The same threads under the posts, none of their replies the newcomer's; its own go to its feed.
    FeedCommentRoutes threads = *from.comments;
    // Without this the copied threads would still point at the feed they were taken from, and the
    // newcomer's replies would count there.
    threads.feed = &feed;
    // The loops go by reference to change the entries themselves. They work on the copy, so the
    // source threads keep their own "mine" marks.
    for (QList<QJsonObject> &list : threads.comments) {
        for (QJsonObject &comment : list)
            comment.insert(QStringLiteral("mine"), false);
    }
    addFeedCommentRoutes(server, std::move(threads));
    // A fresh profile: the texts, links and pictures are empty, and only the name, handle and
    // avatar are filled in.
    CreatorProfileRoutes profile;
    profile.memberId = id;
    profile.profile = QJsonObject{{QStringLiteral("name"), name},
                                  {QStringLiteral("handle"), QStringLiteral("nika-chea")},
                                  {QStringLiteral("bio"), QString()},
                                  {QStringLiteral("avatar"), QStringLiteral("amber")},
                                  {QStringLiteral("links"), QJsonArray()},
                                  {QStringLiteral("photo"), QString()},
                                  {QStringLiteral("cover"), QString()}};
    addCreatorProfileRoutes(server, std::move(profile));
    return NewcomerRoutes{accounts, &feed};
}

// Answers for a member who has paid but added no trading account. No addAccount call is made here,
// and the returned reference lets a test add one later; it holds until the server is destroyed.
AccountRoutes &addAccountlessDemo(ServerDouble &server, const FrontDoorRoutes &frontDoor)
{
    const QString id = QLatin1String(FrontDoorRoutes::kAccountlessId);
    const AuthRoutes *auth = &frontDoor.auth;
    // The same kind of test as for the newcomer, with this member's id, so `frontDoor` has to
    // outlive the server's use of it here too.
    RouteScope scope(server, [auth, id](const LoggedRequest &request) { return auth->memberOf(request) == id; });
    // An approved registration and an active membership with an empty account list.
    auto *accounts = new AccountRoutes(server, id);
    accounts->member = QJsonObject{{QStringLiteral("id"), id},
                                   {QStringLiteral("name"), QLatin1String(FrontDoorRoutes::kAccountlessName)},
                                   {QStringLiteral("status"), QStringLiteral("approved")}};
    // The set-up path of no account: the first step is to add one.
    const auto step = [](const char *id, const char *label, const char *state) {
        // Builds one row of the path; the state is "complete", "current" or "waiting" in the steps
        // below.
        return QJsonObject{{QStringLiteral("id"), QLatin1String(id)},
                           {QStringLiteral("label"), QLatin1String(label)},
                           {QStringLiteral("state"), QLatin1String(state)}};
    };
    // The steps are out of the usual run: the first is still current while the second is already
    // complete, because the membership was bought before an account was added. This has to agree
    // with the active access set further down. The last three wait for the account.
    accounts->setup.insert(
        QString(),
        QJsonObject{{QStringLiteral("journey"),
                     QJsonObject{{QStringLiteral("state"), QStringLiteral("action_required")},
                                 {QStringLiteral("title"), QStringLiteral("Add your trading account")},
                                 {QStringLiteral("detail"),
                                  QStringLiteral("Add the MT5 account you trade with. Dez checks it before anything trades.")},
                                 {QStringLiteral("pollAfter"), 30},
                                 {QStringLiteral("steps"),
                                  QJsonArray{step("referral", "Trading account added", "current"),
                                             step("membership", "Membership active", "complete"),
                                             step("slot", "Slot assigned", "waiting"),
                                             step("signin", "Connect MT5", "waiting"),
                                             step("terminal", "Verify the terminal", "waiting")}},
                                 {QStringLiteral("action"),
                                  QJsonObject{{QStringLiteral("label"), QStringLiteral("Open Trading accounts")},
                                              {QStringLiteral("href"), QStringLiteral("/app/accounts")}}}}}});
    // The workspace views of no account: billing, the profile and the calendars read these. The
    // membership is active, with one slot that no account holds yet.
    WorkspaceHostRoutes &host = addWorkspaceHostDemo(server, *accounts);
    // One object serves as both the offered plan and the member's own, so the two cannot differ.
    // The price is in cents: 2990 is 29.90.
    const QJsonObject starter{{QStringLiteral("id"), QStringLiteral("starter")},
                              {QStringLiteral("name"), QStringLiteral("Dez Starter")},
                              {QStringLiteral("description"), QStringLiteral("One account with the hosted terminal and Bots.")},
                              {QStringLiteral("price_cents"), 2990},
                              {QStringLiteral("slots"), 1},
                              {QStringLiteral("published"), true}};
    host.billingExtras.insert(QStringLiteral("plans"), QJsonArray{starter});
    // The expiry is counted from the device clock at set-up, 30 days ahead. The LL keeps the
    // product, 2592000000 ms, from overflowing a 32-bit int.
    host.billingExtras.insert(QStringLiteral("access"),
                              QJsonObject{{QStringLiteral("active"), true},
                                          {QStringLiteral("plan"), starter},
                                          {QStringLiteral("expiresAt"), deviceNowMillis() + 30LL * 24 * 3600 * 1000}});
    // Empty although the plan includes one slot: the list has a row for no account, which matches
    // the "waiting" slot step above.
    host.billingExtras.insert(QStringLiteral("slots"), QJsonArray());
    host.billingExtras.insert(QStringLiteral("ownerId"), id);
    QObject::connect(&server, &QObject::destroyed, [accounts] { delete accounts; });
    return *accounts;
}

} // namespace dez::testing
