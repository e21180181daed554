#pragma once

namespace dez::testing {

class AccountRoutes;
class DocumentRoutes;
class FrontDoorRoutes;
class ServerDouble;
struct FeedCommentRoutes;
struct FeedRoutes;
struct FeedUploadRoutes;

// What the demo's second member reads: the newcomer of the front door, with one connected account
// whose Bot suite runs Tressane, and a feed without stories and with fewer posts than a page, so
// that the feed's head offers the hero, the compose bar, the pulse card and the start tiles.
struct NewcomerRoutes {
    AccountRoutes *accounts = nullptr;
    FeedRoutes *feed = nullptr;
};

// The demo member's feed side, which the newcomer's is made from, and the workspace documents.
struct NewcomerInputs {
    const FeedRoutes *feed = nullptr;
    const FeedCommentRoutes *comments = nullptr;
    FeedUploadRoutes *uploads = nullptr;
    DocumentRoutes *documents = nullptr;
};

// Installs the newcomer's own answers in front of every route installed before; every other
// member's request passes them by. Install it after the demo's other routes. Its routes live as
// long as the server.
NewcomerRoutes addNewcomerDemo(ServerDouble &server, const FrontDoorRoutes &frontDoor, const NewcomerInputs &from,
                               qint64 nowMillis);

// Installs the answers of the member with a membership and no trading account yet, in front of
// every route installed before, as addNewcomerDemo does; gives its account routes.
AccountRoutes &addAccountlessDemo(ServerDouble &server, const FrontDoorRoutes &frontDoor);

} // namespace dez::testing
